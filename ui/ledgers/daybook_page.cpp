/*
 * Builds the voucher list screen and keeps its table, footer line and summary tiles in step. A
 * reload fetches the capped rows and the range totals, then hands the search text to the filter,
 * which picks the rows and passes them to the table filler; that filler in turn sets the footer,
 * the tiles and the buttons. Typing in the search box enters at the filter, so the books are asked
 * again only when the fetched list was cut at the cap. Edit and Delete both start from the
 * selected row, mapped back through the sort to the record behind it. An edit leaves the page as a
 * signal; a delete goes to the engine and ends in a reload.
 */
#include "ui/ledgers/daybook_page.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/books/voucher_engine.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/reports/report_base.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The permission name asked of the engine's actor before a voucher may be cancelled; editing is
// not tied to it here.
const QString EDIT_ACCOUNTS = QStringLiteral("edit_accounts");

// Replaces in a copy, as QString::replace changes its own string. DEBIT_NOTE gives "DEBIT NOTE"; a
// code without an underscore comes back unchanged.
QString type_shown(const QString& code) { return QString(code).replace(QLatin1Char('_'), QLatin1Char(' ')); }

// "DEBIT_NOTE" -> "Debit Note"
QString type_title(const QString& code)
{
    // Lower-cased as a whole first, so that only the initials end up as capitals.
    QStringList words = type_shown(code).toLower().split(QLatin1Char(' '));
    // Two underscores in a row would give an empty word, which has no first character to raise.
    for (QString& w : words)
        if (!w.isEmpty())
            w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// The types that add to the receipts tile. CONTRA and JOURNAL are in neither this set nor the
// payments one, so they move no money tile and do not touch the net figure.
bool in_receipts(const QString& t)
{
    return t == QLatin1String("RECEIPT") || t == QLatin1String("SALES") || t == QLatin1String("CREDIT_NOTE");
}
// The opposite side of in_receipts. The two sets must stay apart: show_range_figures asks
// in_receipts first, so a type listed in both would count only as a receipt.
bool in_payments(const QString& t)
{
    return t == QLatin1String("PAYMENT") || t == QLatin1String("PURCHASE") || t == QLatin1String("DEBIT_NOTE");
}

} // namespace

// The engine has to be in place before build_ui runs, because the From field takes its first date
// from the engine's financial-year start. The refresh comes after it, since it reads the filter
// widgets.
DayBookPage::DayBookPage(const CompanySession& session, QWidget* parent, bool fill_now)
    : ScreenPage(parent), engine_(session.engine)
{
    build_ui();
    if (fill_now)
        refresh();
}

void DayBookPage::build_ui()
{
    QVBoxLayout* root = page_parts::titled_column(
        this, QStringLiteral("Day Book"), QStringLiteral("All posted vouchers \u2014 filter by date, type, or search narration"));

    // Either all four tiles exist or no pointer to one is kept: a throw in this block clears them
    // together. That lets show_range_figures test count_tile alone.
    try {
        const QString zero = fmt_money(0, 0);
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(12);
        ui_.count_tile = new bento::KPITile(QStringLiteral("Vouchers in range"), QStringLiteral("0"));
        ui_.receipts_tile = new bento::KPITile(QStringLiteral("Total receipts"), zero, QString(), QStringLiteral("good"));
        ui_.payments_tile = new bento::KPITile(QStringLiteral("Total payments"), zero, QString(), QStringLiteral("warn"));
        ui_.net_tile = new bento::KPITile(QStringLiteral("Net (Rcpts \u2212 Pmts)"), zero);
        // The same stretch for each tile shares the row's width out equally.
        for (bento::KPITile* t : {ui_.count_tile, ui_.receipts_tile, ui_.payments_tile, ui_.net_tile}) {
            t->setMaximumHeight(96);
            tiles->addWidget(t, 1);
        }
        root->addLayout(tiles);
    } catch (const std::exception&) {
        // The page works without its tiles.
        ui_.count_tile = ui_.receipts_tile = ui_.payments_tile = ui_.net_tile = nullptr;
    }

    QHBoxLayout* row = page_parts::filter_bar(root);
    row->addWidget(widgets::make_label(QStringLiteral("From")));
    ui_.from_edit = page_parts::date_field(report_ui::fy_start(engine_->fy_start));
    row->addWidget(ui_.from_edit);
    row->addWidget(widgets::make_label(QStringLiteral("To")));
    ui_.to_edit = page_parts::date_field(date_format::local_today());
    row->addWidget(ui_.to_edit);
    row->addWidget(widgets::make_label(QStringLiteral("Type")));
    ui_.type_filter = new QComboBox;
    ui_.type_filter->setFixedHeight(30);
    ui_.type_filter->addItem(QStringLiteral("All Types"), QString());
    // The title is what the user sees and the code is the item's data, which refresh passes to the
    // engine: "Debit Note" is shown while DEBIT_NOTE is queried. Titles can change freely, but the
    // codes must stay as the vouchers store them.
    for (const char* code : {"PAYMENT", "RECEIPT", "CONTRA", "JOURNAL", "SALES", "PURCHASE", "DEBIT_NOTE", "CREDIT_NOTE"})
        ui_.type_filter->addItem(type_title(QLatin1String(code)), QString::fromLatin1(code));
    row->addWidget(ui_.type_filter);
    ui_.search_box = new QLineEdit;
    ui_.search_box->setPlaceholderText(QStringLiteral("\U0001F50D Search narration\u2026"));
    ui_.search_box->setFixedHeight(30);
    row->addWidget(ui_.search_box, 2);
    QPushButton* refresh_btn = page_parts::bar_button(row, QStringLiteral("\u21BB Refresh"));
    connect(refresh_btn, &QPushButton::clicked, this, [this] { refresh(); });
    ui_.edit_button = page_parts::bar_button(row, QStringLiteral("\u270E Edit"),
                                       QStringLiteral("Edit the selected voucher (or double-click a row)"));
    // Off until a row is selected; update_action_buttons decides from then on.
    ui_.edit_button->setEnabled(false);
    connect(ui_.edit_button, &QPushButton::clicked, this, [this] { edit_selected(); });
    ui_.delete_button = page_parts::bar_button(row, QStringLiteral("\U0001F5D1 Delete"),
                                         QStringLiteral("Cancel the selected voucher (soft-delete, audit-logged)"));
    ui_.delete_button->setEnabled(false);
    connect(ui_.delete_button, &QPushButton::clicked, this, [this] { delete_selected(); });

    // The column order here is a contract. populate_table adds its columns in the same order, and
    // delete_selected reads the voucher number from column 1.
    ui_.table = table_utils::make_report_view({QStringLiteral("Date"), QStringLiteral("Voucher No."),
                                            QStringLiteral("Type"), QStringLiteral("Amount"),
                                            QStringLiteral("Narration"), QStringLiteral("Ref")},
                                           {4});
    ui_.table->setObjectName(QStringLiteral("card"));
    ui_.table->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Interactive);
    table_utils::make_sortable(ui_.table);
    root->addWidget(ui_.table, 1);

    auto* foot = new QHBoxLayout;
    const QString secondary = theme::at(QStringLiteral("text_secondary"));
    ui_.total_label = new QLabel;
    ui_.total_label->setStyleSheet(QStringLiteral("color:") + secondary + QStringLiteral("; font-size:11px; padding:6px 4px;"));
    foot->addWidget(ui_.total_label);
    foot->addStretch();
    // The number is written out in the text, so a change of FETCH_LIMIT needs a change here too.
    ui_.limit_label = new QLabel(QStringLiteral("Only the newest 1,000 vouchers of this range are shown."));
    ui_.limit_label->setObjectName(QStringLiteral("limit_note"));
    ui_.limit_label->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("warning")) +
                                QStringLiteral("; font-size:11px; padding:6px 4px;"));
    ui_.limit_label->hide();
    foot->addWidget(ui_.limit_label);
    root->addLayout(foot);

    // The shortcuts call the handlers directly and do not look at whether the buttons are enabled.
    // So the handlers must check the selection, the cancelled flag and, for Delete, the permission
    // themselves.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] { edit_selected(); });
    auto* del = new QShortcut(QKeySequence(QKeySequence::Delete), this);
    connect(del, &QShortcut::activated, this, [this] { delete_selected(); });

    // Last, so building the page fetches nothing.
    connect(ui_.from_edit, &SmartDateEdit::dateChanged, this, [this] { refresh(); });
    connect(ui_.to_edit, &SmartDateEdit::dateChanged, this, [this] { refresh(); });
    connect(ui_.type_filter, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // The search goes to filter_table and not to refresh: the rows already fetched are enough
    // unless they were cut at the cap.
    connect(ui_.search_box, &QLineEdit::textChanged, this, [this](const QString& text) { filter_table(text); });
    // This ties the buttons to the selection model the table holds now. A view gets a new
    // selection model when setModel is called, so a model swapped in after this point would no
    // longer reach update_action_buttons.
    connect(ui_.table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { update_action_buttons(); });
    connect(ui_.table, &QTableView::doubleClicked, this, [this] { edit_selected(); });
}

void DayBookPage::refresh()
{
    const bool loaded = run_or_report(this, [this] {
        const QString type = ui_.type_filter->currentData().toString();
        // The dates go to the engine as ISO text, year first. The rows land in a local, so a fetch
        // that throws leaves all_rows_ as it was.
        QVector<VoucherListEntry> rows = engine_->list_vouchers(ui_.from_edit->date().toString(Qt::ISODate),
                                                   ui_.to_edit->date().toString(Qt::ISODate), type, 0, false,
                                                   FETCH_LIMIT);
        all_rows_ = std::move(rows);
        // The tiles sum the whole range, not the rows the list is capped at.
        range_totals_ = engine_->range_totals(ui_.from_edit->date().toString(Qt::ISODate),
                                              ui_.to_edit->date().toString(Qt::ISODate), type);
        // The search box still holds its text: the rows shown must match it.
        filter_table(ui_.search_box->text());
    }, QStringLiteral("Day Book"));
    // The page says it reloads only on a change, so after a failed load it has to ask for another
    // try itself.
    if (!loaded)
        reload_on_next_visit();
}

// Takes one of three routes. With no text, all fetched rows are shown. With text and a complete
// list, the rows are matched in memory. With text and a list cut at the cap, the engine searches.
// Each route ends in populate_table, except a failed search.
void DayBookPage::filter_table(const QString& text)
{
    const QString needle = text.toLower();
    if (needle.isEmpty()) {
        // 1,000 rows back means the fetch reached its cap and the note is shown; 999 means the
        // whole range is here and the note is hidden.
        ui_.limit_label->setVisible(all_rows_.size() >= FETCH_LIMIT);
        populate_table(all_rows_);
        return;
    }
    // A list cut at the cap holds only the newest vouchers: the search then
    // asks the books for the whole range, and the note stays only when its
    // matches reach the cap too.
    QVector<VoucherListEntry> kept;
    // On this route each change of the text runs a query. The engine gets the text as typed; only
    // the in-memory match below uses the lower-cased one.
    if (all_rows_.size() >= FETCH_LIMIT) {
        const bool searched = run_or_report(this, [&] {
            kept = engine_->search_vouchers(ui_.from_edit->date().toString(Qt::ISODate),
                                            ui_.to_edit->date().toString(Qt::ISODate),
                                            ui_.type_filter->currentData().toString(), text, FETCH_LIMIT);
        }, QStringLiteral("Day Book"));
        // The failure has been reported by now. Leaving here keeps the rows, the note and the
        // tiles of the last good result together.
        if (!searched)
            return;
    } else {
        for (const VoucherListEntry& r : all_rows_)
            if (r.matches(needle))
                kept.append(r);
    }
    ui_.limit_label->setVisible(kept.size() >= FETCH_LIMIT);
    populate_table(kept);
}

// Shows exactly the rows given, then derives from them what stands around the table. The search
// box must already hold the text these rows were picked by, because it decides which figures the
// tiles get.
void DayBookPage::populate_table(const QVector<VoucherListEntry>& rows)
{
    using record_table::Look;
    // A new constant snapshot for each fill, set before the table is given its columns.
    // selected_row_info looks up positions in this same vector, so table and lookup must be
    // changed together, never one alone.
    shown_ = std::make_shared<const QVector<VoucherListEntry>>(rows);
    const QString dim = theme::at(QStringLiteral("text_dim"));
    const QString secondary = theme::at(QStringLiteral("text_secondary"));
    // A cancelled voucher's row is dimmed; the type keeps its colour otherwise.
    using Entry = VoucherListEntry;
    const auto row_colour = [dim](const Entry& r) { return Look{r.cancelled ? dim : QString()}; };
    record_table::RowsOf<Entry> shown(shown_);
    // Columns are added in the order of the headers from build_ui. The key is the voucher id and
    // takes no column of its own.
    shown.date([](const Entry& r) { return r.voucher_date; }, row_colour)
        .text([](const Entry& r) { return r.voucher_number; }, row_colour)
        .text([](const Entry& r) { return type_shown(r.voucher_type); },
              [dim, secondary](const Entry& r) {
                  return Look{r.cancelled ? dim : theme::VOUCHER_COLOURS.get(r.voucher_type, secondary)};
              })
        .money([](const Entry& r) { return r.total_amount; }, row_colour)
        .text([](const Entry& r) { return r.narration; }, row_colour)
        .text([](const Entry& r) { return r.reference; }, row_colour)
        .key([](const Entry& r) { return r.id; });
    ui_.table->show_rows(shown);
    // This sums the rows listed. When an unsearched range is cut at the cap, it covers those 1,000
    // rows while the tiles cover the whole range, so the two may differ.
    double total = 0.0;
    for (const VoucherListEntry& r : rows)
        total += r.total_amount;
    ui_.total_label->setText(QString::number(rows.size()) + QStringLiteral(" vouchers  |  Total ") +
                          fmt_money(total));
    // Unsearched, the tiles give the range's figures; a search narrows them
    // to the rows it keeps.
    if (ui_.search_box->text().isEmpty()) {
        show_range_figures(range_totals_);
    } else {
        // Built in the same shape as the engine's range totals so that one function can show both.
        // A type met for the first time starts at zero. Receipts of 100 and 50 and a payment of 30
        // give RECEIPT 150 and PAYMENT 30, and the tiles then show 150, 30 and a net of 120.
        VoucherEngine::RangeTotals kept;
        kept.count = rows.size();
        for (const VoucherListEntry& r : rows)
            kept.by_type[r.voucher_type] += r.total_amount;
        show_range_figures(kept);
    }

    // Run last, as a fill may change or drop the selection that the buttons depend on.
    update_action_buttons();
}

void DayBookPage::show_range_figures(const VoucherEngine::RangeTotals& totals)
{
    // The tiles could not be built, so there is nothing to show the figures on.
    if (!ui_.count_tile)
        return;
    // Neumaier summation carries the rounding error of each addition along, so the result hardly
    // depends on the order in which the types come.
    NeumaierSum receipts;
    NeumaierSum payments;
    for (auto it = totals.by_type.cbegin(); it != totals.by_type.cend(); ++it) {
        if (in_receipts(it.key()))
            receipts.add(it.value());
        else if (in_payments(it.key()))
            payments.add(it.value());
    }
    // Both sides are rounded before the net is taken, so that the net equals the difference of the
    // two figures on screen. Sums of 10.004 and 5.006 show as 10.00 and 5.01 with a net of 4.99;
    // taken from the raw sums it would read 5.00.
    const double in = round2(receipts.value());
    const double out = round2(payments.value());
    ui_.count_tile->set_value(QString::number(totals.count));
    ui_.count_tile->set_delta(QStringLiteral("in selected range"));
    ui_.receipts_tile->set_value(fmt_money(in));
    ui_.receipts_tile->set_delta(QStringLiteral("Receipts + Sales + CN"));
    ui_.payments_tile->set_value(fmt_money(out));
    ui_.payments_tile->set_delta(QStringLiteral("Payments + Purchases + DN"));
    ui_.net_tile->set_value(fmt_money(round2(in - out)));
    ui_.net_tile->set_delta(in >= out ? QStringLiteral("positive = net inflow")
                                      : QStringLiteral("negative = net outflow"));
}

std::pair<std::optional<qint64>, bool> DayBookPage::selected_row_info() const
{
    const QModelIndexList rows = ui_.table->selectionModel()->selectedRows();
    // The selected row counts in the order on screen, while shown_ keeps the order of the fetch.
    // source_row undoes the sort; without it, a sorted table would give another voucher's id.
    const int at = rows.isEmpty() ? -1 : ui_.table->records()->source_row(rows.first().row());
    // Covers no selection, a table not filled yet and a position beyond the list. The flag is
    // false in these cases, so callers must test the id before they trust the flag.
    if (at < 0 || !shown_ || at >= shown_->size())
        return {std::nullopt, false};
    const VoucherListEntry& r = shown_->at(at);
    return {r.id, r.cancelled};
}

bool DayBookPage::may_cancel() const { return engine_->actor.can(EDIT_ACCOUNTS); }

void DayBookPage::update_action_buttons()
{
    const auto [id, cancelled] = selected_row_info();
    // Edit needs a live voucher; Delete needs the permission as well.
    const bool live = id && !cancelled;
    ui_.edit_button->setEnabled(live);
    ui_.delete_button->setEnabled(live && may_cancel());
}

// The common gate of edit and delete. The missing selection is dealt with first, since the
// cancelled flag means nothing without an id. The flag is the one from the last fetch.
std::optional<qint64> DayBookPage::live_selection(const QString& press, const QString& cancelled_title,
                                                  const QString& cancelled_text)
{
    const auto [id, cancelled] = selected_row_info();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("Pick a voucher"),
                                 QStringLiteral("Select a voucher in the table, then press ") + press +
                                     QStringLiteral("."));
        return std::nullopt;
    }
    if (cancelled) {
        QMessageBox::information(this, cancelled_title, cancelled_text);
        return std::nullopt;
    }
    return id;
}

void DayBookPage::edit_selected()
{
    const std::optional<qint64> id =
        live_selection(QStringLiteral("Edit (or F2)"), QStringLiteral("Cannot edit"),
                       QStringLiteral("This voucher is cancelled and cannot be edited."));
    if (!id)
        return;
    // The window opens the voucher form while the signal is delivered.
    run_or_report(this, [this, voucher = *id] { Q_EMIT voucher_edit_requested(voucher); }, QStringLiteral("Day Book"));
}

// The checks run from cheap to final: a live selection, the permission, the reason, and then the
// engine call. Nothing is changed before the last of them.
void DayBookPage::delete_selected()
{
    const std::optional<qint64> id = live_selection(QStringLiteral("Delete"), QStringLiteral("Already cancelled"),
                                                    QStringLiteral("This voucher is already cancelled."));
    if (!id)
        return;
    // Refused before any question: the engine would refuse it anyway.
    if (!may_cancel()) {
        QMessageBox::critical(this, QStringLiteral("Cancel failed"),
                              QStringLiteral("You do not have permission to cancel vouchers."));
        return;
    }
    // This is the row on screen, which is what cell_text is given here, and not the position in
    // shown_. first() has an element because live_selection just found a selected row.
    const int row = ui_.table->selectionModel()->selectedRows().first().row();
    const QString shown_number = ui_.table->cell_text(row, 1);
    // A voucher without a number is named by its id, such as "#42", so the question still says
    // which one is meant.
    const QString number = !shown_number.isEmpty() ? shown_number : QStringLiteral("#") + QString::number(*id);
    const std::optional<QString> reason = page_parts::ask_cancel_reason(this, number);
    if (!reason)
        return;
    // The reason can be captured by reference because the call has finished by the time its result
    // is tested. The reload follows only a successful cancel; after a failure the list stays as it
    // is.
    if (run_or_report(this, [this, voucher = *id, &reason] { engine_->cancel_voucher(voucher, *reason); }, QStringLiteral("Cancel failed")))
        refresh();
}
