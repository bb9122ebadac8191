#include "ui/ledgers/daybook_page.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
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

const QString EDIT_ACCOUNTS = QStringLiteral("edit_accounts");

QString type_shown(const QString& code) { return QString(code).replace(QLatin1Char('_'), QLatin1Char(' ')); }

// "DEBIT_NOTE" -> "Debit Note"
QString type_title(const QString& code)
{
    QStringList words = type_shown(code).toLower().split(QLatin1Char(' '));
    for (QString& w : words)
        if (!w.isEmpty())
            w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

bool in_receipts(const QString& t)
{
    return t == QLatin1String("RECEIPT") || t == QLatin1String("SALES") || t == QLatin1String("CREDIT_NOTE");
}
bool in_payments(const QString& t)
{
    return t == QLatin1String("PAYMENT") || t == QLatin1String("PURCHASE") || t == QLatin1String("DEBIT_NOTE");
}

} // namespace

DayBookPage::DayBookPage(std::shared_ptr<VoucherEngine> engine, QWidget* parent, bool fill_now)
    : ScreenPage(parent), engine_(std::move(engine))
{
    build_ui();
    if (fill_now)
        refresh();
}

void DayBookPage::build_ui()
{
    QVBoxLayout* root = page_parts::titled_column(
        this, QStringLiteral("Day Book"), QStringLiteral("All posted vouchers \u2014 filter by date, type, or search narration"));

    try {
        const QString zero = fmt_money(0, 0);
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(12);
        kpi_count_ = new bento::KPITile(QStringLiteral("Vouchers in range"), QStringLiteral("0"));
        kpi_receipts_ = new bento::KPITile(QStringLiteral("Total receipts"), zero, QString(), QStringLiteral("good"));
        kpi_payments_ = new bento::KPITile(QStringLiteral("Total payments"), zero, QString(), QStringLiteral("warn"));
        kpi_net_ = new bento::KPITile(QStringLiteral("Net (Rcpts \u2212 Pmts)"), zero);
        for (bento::KPITile* t : {kpi_count_, kpi_receipts_, kpi_payments_, kpi_net_}) {
            t->setMaximumHeight(96);
            tiles->addWidget(t, 1);
        }
        root->addLayout(tiles);
    } catch (const std::exception&) {
        // The page works without its tiles.
        kpi_count_ = kpi_receipts_ = kpi_payments_ = kpi_net_ = nullptr;
    }

    QHBoxLayout* row = page_parts::filter_bar(root);
    row->addWidget(widgets::make_label(QStringLiteral("From")));
    from_date_ = page_parts::date_field(report_ui::fy_start(engine_->fy_start));
    row->addWidget(from_date_);
    row->addWidget(widgets::make_label(QStringLiteral("To")));
    to_date_ = page_parts::date_field(date_format::local_today());
    row->addWidget(to_date_);
    row->addWidget(widgets::make_label(QStringLiteral("Type")));
    type_filter_ = new QComboBox;
    type_filter_->setFixedHeight(30);
    type_filter_->addItem(QStringLiteral("All Types"), QString());
    for (const char* code : {"PAYMENT", "RECEIPT", "CONTRA", "JOURNAL", "SALES", "PURCHASE", "DEBIT_NOTE", "CREDIT_NOTE"})
        type_filter_->addItem(type_title(QLatin1String(code)), QString::fromLatin1(code));
    row->addWidget(type_filter_);
    search_box_ = new QLineEdit;
    search_box_->setPlaceholderText(QStringLiteral("\U0001F50D Search narration\u2026"));
    search_box_->setFixedHeight(30);
    row->addWidget(search_box_, 2);
    QPushButton* refresh_btn = page_parts::bar_button(row, QStringLiteral("\u21BB Refresh"));
    connect(refresh_btn, &QPushButton::clicked, this, [this] { refresh(); });
    edit_btn_ = page_parts::bar_button(row, QStringLiteral("\u270E Edit"),
                                       QStringLiteral("Edit the selected voucher (or double-click a row)"));
    edit_btn_->setEnabled(false);
    connect(edit_btn_, &QPushButton::clicked, this, [this] { edit_selected(); });
    delete_btn_ = page_parts::bar_button(row, QStringLiteral("\U0001F5D1 Delete"),
                                         QStringLiteral("Cancel the selected voucher (soft-delete, audit-logged)"));
    delete_btn_->setEnabled(false);
    connect(delete_btn_, &QPushButton::clicked, this, [this] { delete_selected(); });

    table_ = table_utils::make_report_view({QStringLiteral("Date"), QStringLiteral("Voucher No."),
                                            QStringLiteral("Type"), QStringLiteral("Amount"),
                                            QStringLiteral("Narration"), QStringLiteral("Ref")},
                                           {4});
    table_->setObjectName(QStringLiteral("card"));
    table_->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Interactive);
    table_utils::make_sortable(table_);
    root->addWidget(table_, 1);

    auto* foot = new QHBoxLayout;
    const QString secondary = theme::at(QStringLiteral("text_secondary"));
    total_label_ = new QLabel;
    total_label_->setStyleSheet(QStringLiteral("color:") + secondary + QStringLiteral("; font-size:11px; padding:6px 4px;"));
    foot->addWidget(total_label_);
    foot->addStretch();
    limit_label_ = new QLabel(QStringLiteral("Only the newest 1,000 vouchers of this range are shown."));
    limit_label_->setObjectName(QStringLiteral("limit_note"));
    limit_label_->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("warning")) +
                                QStringLiteral("; font-size:11px; padding:6px 4px;"));
    limit_label_->hide();
    foot->addWidget(limit_label_);
    root->addLayout(foot);

    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] { edit_selected(); });
    auto* del = new QShortcut(QKeySequence(QKeySequence::Delete), this);
    connect(del, &QShortcut::activated, this, [this] { delete_selected(); });

    // Last, so building the page fetches nothing.
    connect(from_date_, &SmartDateEdit::dateChanged, this, [this] { refresh(); });
    connect(to_date_, &SmartDateEdit::dateChanged, this, [this] { refresh(); });
    connect(type_filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(search_box_, &QLineEdit::textChanged, this, [this](const QString& text) { filter_table(text); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { update_action_buttons(); });
    connect(table_, &QTableView::doubleClicked, this, [this] { edit_selected(); });
}

void DayBookPage::refresh()
{
    const bool loaded = run_or_report(this, [this] {
        const QString type = type_filter_->currentData().toString();
        QVector<Row> rows = engine_->list_vouchers(from_date_->date().toString(Qt::ISODate),
                                                   to_date_->date().toString(Qt::ISODate), type, 0, false,
                                                   FETCH_LIMIT);
        all_rows_ = std::move(rows);
        limit_label_->setVisible(all_rows_.size() >= FETCH_LIMIT);
        // The search box still holds its text: the rows shown must match it.
        filter_table(search_box_->text());
    }, QStringLiteral("Day Book"));
    if (!loaded)
        reload_on_next_visit();
}

void DayBookPage::filter_table(const QString& text)
{
    const QString needle = text.toLower();
    if (needle.isEmpty()) {
        populate_table(all_rows_);
        return;
    }
    QVector<Row> kept;
    for (const Row& r : all_rows_) {
        if (r.text(u"narration").toLower().contains(needle) || r.text(u"voucher_number").toLower().contains(needle) ||
            r.text(u"reference").toLower().contains(needle))
            kept.append(r);
    }
    populate_table(kept);
}

void DayBookPage::populate_table(const QVector<Row>& rows)
{
    using record_table::Look;
    shown_ = std::make_shared<const QVector<Row>>(rows);
    const QString dim = theme::at(QStringLiteral("text_dim"));
    const QString secondary = theme::at(QStringLiteral("text_secondary"));
    // A cancelled voucher's row is dimmed; the type keeps its colour otherwise.
    const auto row_colour = [dim](const Row& r) { return Look{r.integer(u"is_cancelled") != 0 ? dim : QString()}; };
    record_table::RowsOf<Row> shown(shown_);
    shown.date([](const Row& r) { return r.text(u"voucher_date"); }, row_colour)
        .text([](const Row& r) { return r.text(u"voucher_number"); }, row_colour)
        .text([](const Row& r) { return type_shown(r.text(u"voucher_type")); },
              [dim, secondary](const Row& r) {
                  return Look{r.integer(u"is_cancelled") != 0
                                  ? dim
                                  : theme::VOUCHER_COLOURS.get(r.text(u"voucher_type"), secondary)};
              })
        .money([](const Row& r) { return r.real(u"total_amount"); }, row_colour)
        .text([](const Row& r) { return r.text(u"narration"); }, row_colour)
        .text([](const Row& r) { return r.text(u"reference"); }, row_colour)
        .key([](const Row& r) { return r.integer(u"id"); });
    table_->show_rows(shown);
    double total = 0.0;
    for (const Row& r : rows)
        total += r.real(u"total_amount");
    total_label_->setText(QString::number(rows.size()) + QStringLiteral(" vouchers  |  Total ") +
                          fmt_money(total));

    try {
        double receipts = 0.0;
        double payments = 0.0;
        for (const Row& r : rows) {
            const QString t = r.text(u"voucher_type");
            if (in_receipts(t))
                receipts += r.real(u"total_amount");
            else if (in_payments(t))
                payments += r.real(u"total_amount");
        }
        if (kpi_count_) {
            kpi_count_->set_value(QString::number(rows.size()));
            kpi_count_->set_delta(QStringLiteral("in selected range"));
        }
        if (kpi_receipts_) {
            kpi_receipts_->set_value(fmt_money(receipts));
            kpi_receipts_->set_delta(QStringLiteral("Receipts + Sales + CN"));
        }
        if (kpi_payments_) {
            kpi_payments_->set_value(fmt_money(payments));
            kpi_payments_->set_delta(QStringLiteral("Payments + Purchases + DN"));
        }
        if (kpi_net_) {
            kpi_net_->set_value(fmt_money(receipts - payments));
            kpi_net_->set_delta(receipts >= payments ? QStringLiteral("positive = net inflow")
                                                     : QStringLiteral("negative = net outflow"));
        }
    } catch (const std::exception&) {
        // The tiles are a summary; the table and the total line stand.
    }
    update_action_buttons();
}

std::pair<std::optional<qint64>, bool> DayBookPage::selected_row_info() const
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    const int at = rows.isEmpty() ? -1 : table_->records()->source_row(rows.first().row());
    if (at < 0 || !shown_ || at >= shown_->size())
        return {std::nullopt, false};
    const Row& r = shown_->at(at);
    return {r.integer(u"id"), r.integer(u"is_cancelled") != 0};
}

bool DayBookPage::may_cancel() const { return engine_->actor.can(EDIT_ACCOUNTS); }

void DayBookPage::update_action_buttons()
{
    const auto [id, cancelled] = selected_row_info();
    const bool live = id && !cancelled;
    edit_btn_->setEnabled(live);
    delete_btn_->setEnabled(live && may_cancel());
}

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
    const int row = table_->selectionModel()->selectedRows().first().row();
    const QString shown_number = table_->cell_text(row, 1);
    const QString number = !shown_number.isEmpty() ? shown_number : QStringLiteral("#") + QString::number(*id);
    const std::optional<QString> reason = page_parts::ask_cancel_reason(this, number);
    if (!reason)
        return;
    if (run_or_report(this, [this, voucher = *id, &reason] { engine_->cancel_voucher(voucher, *reason); }, QStringLiteral("Cancel failed")))
        refresh();
}
