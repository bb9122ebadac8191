/*
 * Shows one of four views in a single table and carries out the actions on the picked demand or
 * held reduction. refresh() reads the chosen view, refills the table and the id maps behind it,
 * and ends in sync_actions(), which sets the buttons from the selection, the user's rights and any
 * work in progress. Most actions run through change_demand(), which takes a snapshot before and
 * after and writes the audit entry. A payment runs on a worker instead and brings back the
 * register it read after booking, which payment_recorded() shows.
 */
#include "app/pages/dues/dues_register_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/dues/dues_adjust_dialog.h"
#include "app/pages/dues/dues_payment_dialog.h"
#include "app/services/register/flat_dues.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/worker_hook.h"
#include "core/books/account_tree.h"
#include "core/books/voucher_engine.h"
#include "app/services/users/audit.h"
#include "ui/kit/navigator.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/kit/work_progress.h"
#include "ui/kit/record_list_page.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QDebug>
#include <QVBoxLayout>

#include <memory>

namespace {

// Compared with the status the service reports: sync_actions() offers Approve and Reject for it,
// and waive() tells the user that the reduction is held.
const QString PENDING = QStringLiteral("PENDING_APPROVAL");

// Two separate rights: this one covers the actions on demands, the next one the decision on held
// reductions.
QString edit_permission() { return QString::fromLatin1(auth::EDIT_ACCOUNTS); }
QString approve_permission() { return QString::fromLatin1(auth::APPROVE_ADJUSTMENTS); }

// Links of a rich text in the theme's accent: readable on the dark theme too.
QString accent_links(QString html)
{
    return html.replace(QLatin1String("<a href="),
                        QStringLiteral("<a style=\"color:%1\" href=").arg(theme::at("accent")));
}

} // namespace

// The position in this list is the view's identity: refresh(), is_dues_view(), is_waiver_view()
// and show_waiver_log() use 0 to 3 directly. Reordering or inserting a name means changing them as
// well.
const QStringList DuesRegisterTab::VIEWS = {QStringLiteral("Dues register"), QStringLiteral("Aging"),
                                             QStringLiteral("Collection"), QStringLiteral("Waiver log")};

// The members are taken from page_ in the initialiser list, so page_ must not be null and must
// already have its service, books and engine. Building the tab also runs its first reads, through
// the refresh() at the end.
DuesRegisterTab::DuesRegisterTab(AutoBillingPage* page_, QWidget* parent)
    : ScreenPage(parent), page(page_), svc(page_->svc), db(page_->db), tree(page_->tree), engine(page_->engine),
      company_id(page_->company_id), reports(page_->session)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(8);

    basis_line = new QLabel(this);
    basis_line->setObjectName(QStringLiteral("dues_basis_line"));
    basis_line->setTextFormat(Qt::RichText);
    basis_line->setWordWrap(true);
    basis_line->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    basis_line->setVisible(false);
    // Its links in the theme's accent, again on each switch of theme.
    theme_follow::follow_theme(basis_line, [this] {
        // The link colour sits in the HTML and not in the style sheet, so a new theme needs the
        // text built again. basis_html_ is kept without colour for this; colouring an already
        // coloured text would add a second style to its links.
        basis_line->setText(accent_links(basis_html_));
        return QStringLiteral("font-size:12px; padding:6px 4px;");
    });
    // Each link names the report page it opens.
    connect(basis_line, &QLabel::linkActivated, this, [this](const QString& label) {
        // The link target is a page label, so the href texts in refresh() must match the labels
        // the navigator knows. Without a navigator the click does nothing.
        if (Navigator* window = navigator_of(this))
            window->select_page_by_label(label);
    });
    outer->addWidget(basis_line);
    // Everything but the basis line goes into this one widget, so refresh() can hide the whole
    // register in one step.
    register_part = new QWidget(this);
    auto* reg = new QVBoxLayout(register_part);
    reg->setContentsMargins(0, 0, 0, 0);
    reg->setSpacing(8);
    outer->addWidget(register_part, 1);

    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("View:"), this));
    view = new QComboBox(this);
    view->addItems(VIEWS);
    top->addWidget(view);
    top->addWidget(new QLabel(QStringLiteral("As of / to:"), this));
    as_of = new QDateEdit(date_format::local_today(), this);
    as_of->setCalendarPopup(true);
    as_of->setDisplayFormat(date_format::qt_format());
    top->addWidget(as_of);
    filter = new QLineEdit(this);
    filter->setPlaceholderText(QStringLiteral("Filter\u2026"));
    filter->setFixedHeight(28);
    filter->setClearButtonEnabled(true);
    top->addWidget(filter, 1);
    auto* reload = new QPushButton(QStringLiteral("\u21BB"), this);
    reload->setFixedWidth(34);
    reload->setToolTip(QStringLiteral("Reload"));
    top->addWidget(reload);
    reg->addLayout(top);

    table = new record_table::RecordTable({}, this);
    table_utils::style_table(table);
    // Columns fit the rows in view and the next few dozen, as on the reports:
    // measuring every flat's row costs more than showing it.
    table->horizontalHeader()->setResizeContentsPrecision(50);
    reg->addWidget(table, 1);

    total_lbl = new QLabel(this);
    total_lbl->setStyleSheet(QStringLiteral("color:%1;font-size:12px;")
                                 .arg(rwa_theme::THEME().value(QStringLiteral("text_secondary"))));
    reg->addWidget(total_lbl);
    // Shows that a payment is being booked; on_record_payment() starts it and payment_recorded()
    // finishes it.
    progress_ = new WorkProgress(this);
    reg->addWidget(progress_);

    // Must exist before the first action_button() call, which appends its button to this layout.
    actions = new QHBoxLayout();
    btn_pay = action_button(QStringLiteral("Record payment"), &DuesRegisterTab::on_record_payment, true);
    btn_advance = action_button(QStringLiteral("Settle from advance"), &DuesRegisterTab::settle_advance);
    btn_dispute = action_button(QStringLiteral("Dispute / clear"), &DuesRegisterTab::toggle_dispute);
    btn_waive = action_button(QStringLiteral("Waive / settle"), &DuesRegisterTab::waive);
    btn_writeoff = action_button(QStringLiteral("Write off"), &DuesRegisterTab::on_write_off);
    btn_cancel = action_button(QStringLiteral("Cancel demand"), &DuesRegisterTab::on_cancel);
    btn_approve = action_button(QStringLiteral("Approve"), &DuesRegisterTab::on_approve, true);
    btn_reject = action_button(QStringLiteral("Reject"), &DuesRegisterTab::on_reject);
    btn_approve->setToolTip(QStringLiteral("Apply the selected held reduction (someone other than who asked)."));
    btn_reject->setToolTip(QStringLiteral("Turn down the selected held reduction."));
    actions->addStretch();
    reg->addLayout(actions);
    // With the register hidden, the line stands at the top.
    outer->addStretch();

    // Connected only now, after the view list and the date were filled, so filling them triggers
    // no read while the tab is half built.
    connect(view, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { refresh(); });
    connect(as_of, &QDateEdit::dateChanged, this, [this] { refresh(); });
    // Typing filters the rows already in the table and reads nothing from the books.
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& t) { table_utils::apply_text_filter(table, t); });
    connect(reload, &QPushButton::clicked, this, [this] { refresh(); });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DuesRegisterTab::sync_actions);
    // A payment draws a tax-invoice number: none while a billing run writes
    // (one may be going already when this tab is first opened).
    run_busy = page->is_running();
    // Keeps run_busy in step with the page, so the demand buttons go grey when a run starts and
    // come back when it ends, if a demand is still picked.
    connect(page, &AutoBillingPage::run_state_changed, this, [this](bool running) {
        run_busy = running;
        sync_actions();
    });
    // The first fill. It comes after run_busy is set because refresh() ends in sync_actions(),
    // which reads that flag.
    refresh();
}

// The buttons that act on a demand, as one group: refresh() shows or hides them and sync_actions()
// enables them together. A new demand action belongs in this list, or it would stay disabled as
// action_button() made it.
QList<QPushButton*> DuesRegisterTab::demand_buttons() const
{
    return {btn_pay, btn_advance, btn_dispute, btn_waive, btn_writeoff, btn_cancel};
}

// Makes a button, connects it and appends it to the action row, so the order of the calls is the
// order on screen. Each starts disabled and waits for sync_actions().
QPushButton* DuesRegisterTab::action_button(const QString& label, void (DuesRegisterTab::*slot)(), bool primary)
{
    auto* b = new QPushButton(label, this);
    if (primary)
        b->setObjectName(QStringLiteral("btn_primary"));
    b->setFixedHeight(30);
    connect(b, &QPushButton::clicked, this, slot);
    b->setEnabled(false);
    actions->addWidget(b);
    return b;
}

// ------------------------------------------------------------------ views

bool DuesRegisterTab::is_dues_view() const { return view->currentIndex() == 0; }
bool DuesRegisterTab::is_waiver_view() const { return view->currentIndex() == 3; }
// The change of index triggers refresh() through the combo box's signal. If the log is already the
// current view there is no signal, and it is not read again.
void DuesRegisterTab::show_waiver_log() { view->setCurrentIndex(3); }

// Settles first whether the register is shown at all, then which buttons belong to the view, then
// reads the view. The two reads have a try block each, so a failure to learn the billing basis
// still lets the view load.
void DuesRegisterTab::refresh()
{
    // Billed by invoice, the dues are in the books: the line says where, and
    // the register below it is there only for demands the society raised.
    bool any_demand = true;
    try {
        // A basis other than proforma counts as billing by invoice. If this read fails,
        // by_invoice_ keeps its last value and any_demand stays true, so the register remains
        // visible.
        by_invoice_ = svc.get_schedule().billing_basis.toUpper() != auto_billing::BASIS_PROFORMA;
        // Asks for demands only when billing is by invoice. Such a society with no demands sees
        // just the basis line, while a proforma society sees the register even when it is empty.
        any_demand = !by_invoice_ || reports.has_demands();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Report error"), error_text(e));
    }
    // Kept without the accent colour, for the theme callback to colour again; it is empty when
    // billing is by proforma.
    basis_html_ = by_invoice_ ? QStringLiteral("This society bills by invoice: what its flats owe is in the books, on "
                                               "<a href=\"Receivables Aging\">Receivables Aging</a> and "
                                               "<a href=\"Bill-wise Outstanding\">Bill-wise Outstanding</a>%1")
                                    .arg(any_demand ? QStringLiteral("; below, the proforma demands it raised.")
                                                    : QStringLiteral("."))
                              : QString();
    basis_line->setText(accent_links(basis_html_));
    basis_line->setVisible(by_invoice_);
    register_part->setVisible(any_demand);
    const int v = view->currentIndex();
    const QString date = as_of->date().toString(QStringLiteral("yyyy-MM-dd"));
    // The demand buttons belong to the dues register and the two below to the waiver log, so Aging
    // and Collection show none.
    for (QPushButton* b : demand_buttons())
        b->setVisible(v == 0);
    btn_approve->setVisible(v == 3);
    btn_reject->setVisible(v == 3);
    try {
        if (v == 0)
            show_flat_dues();
        else if (v == 1)
            show_aging(date);
        else if (v == 2)
            show_collection(date);
        else
            show_waivers(date);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Report error"), error_text(e));
    }
    // The table was just refilled, so the text in the filter box has to be applied again;
    // otherwise the box would show a filter that the new rows ignore.
    table_utils::apply_text_filter(table, filter->text());
    // fill_rows() cleared the selection, so the buttons must be set again to match.
    sync_actions();
}

// The demand behind the current row, or nothing when another view is open, no row is current or
// the id is not in the last read. The row comes back as a copy, so an action can go on using it
// after a refresh has replaced by_id_.
std::optional<DuesRegisterRow> DuesRegisterTab::picked() const
{
    // By the id in the row, never by its position: the user may have re-sorted.
    const std::optional<qint64> id = register_ui::current_row_id(table);
    if (!id || !is_dues_view() || !by_id_.contains(*id))
        return std::nullopt;
    return by_id_.value(*id);
}

// The counterpart of picked() for the waiver log. Its ids are those of reductions and not of
// demands, which is why they have a map of their own and the view is checked first.
std::optional<AdjustmentLogRow> DuesRegisterTab::selected_adjustment() const
{
    const std::optional<qint64> id = register_ui::current_row_id(table);
    if (!id || !is_waiver_view() || !adj_by_id_.contains(*id))
        return std::nullopt;
    return adj_by_id_.value(*id);
}

// The one place that decides what can be clicked. It must run after each change to the selection,
// the rows, run_busy or recording_, as none of these updates the buttons by itself.
void DuesRegisterTab::sync_actions()
{
    // While a payment or a billing run is going, the demand actions stay off even with a demand
    // picked.
    const bool demand = is_dues_view() && picked().has_value() && !run_busy && !recording_;
    const bool may_edit = page->actor().can(edit_permission());
    for (QPushButton* b : demand_buttons()) {
        b->setEnabled(demand && may_edit);
        // A user without the right reads the reason on the greyed button; for others the tooltip
        // is cleared.
        b->setToolTip(may_edit ? QString() : permission_refusal(edit_permission()));
    }
    const std::optional<AdjustmentLogRow> adj = selected_adjustment();
    // Rows already decided stay in the log but cannot be decided again from here. Whether the
    // request is the user's own is checked later, in decide().
    const bool held = adj && adj->status == PENDING && page->actor().can(approve_permission());
    btn_approve->setEnabled(held);
    btn_reject->setEnabled(held);
}

// Puts a view's headers and rows into the shared table. Columns listed in stretch share the spare
// width; a number outside the table is skipped.
void DuesRegisterTab::fill_rows(const QStringList& headers, const record_table::Rows& rows, const QList<int>& stretch)
{
    // Selection and current row go before the content changes, so that no row of the old view
    // stays picked among the new ones.
    table->clearSelection();
    table->setCurrentIndex(QModelIndex());
    table->records()->set_headers(headers);
    table->show_rows(rows);
    // The previous view's stretched columns must not carry over.
    QHeaderView* header = table->horizontalHeader();
    // The order matters: back to Interactive, then fitted to the contents, and only then
    // stretched, so the stretched columns take the width the fitted ones leave.
    header->setSectionResizeMode(QHeaderView::Interactive);
    table->resizeColumnsToContents();
    for (int col : stretch)
        if (col >= 0 && col < header->count())
            header->setSectionResizeMode(col, QHeaderView::Stretch);
}

// Takes the session as an argument and touches no member or widget, so that the payment's worker
// can call it with its own session just as show_flat_dues() does with the page's.
DuesRegisterTab::DuesRead DuesRegisterTab::read_dues(const CompanySession& books)
{
    // The register lists demands; what the flats owe also takes their
    // advances and charges beyond demands (late fees) into account.
    return {BillingReports(books).dues_register(), FlatDuesService(books.db, books.company_id).totals()};
}

// Reads and shows in one go, for refresh(). After a payment show_dues() is called alone, with
// figures the worker has already read.
void DuesRegisterTab::show_flat_dues() { show_dues(read_dues(svc.session())); }

void DuesRegisterTab::show_dues(const DuesRead& read)
{
    const DuesRegister& reg = read.reg;
    // Built from the same rows the table is about to show, so the key of a row finds its record in
    // picked(). If an id occurred twice, the last row would win.
    QHash<qint64, DuesRegisterRow> by_id;
    by_id.reserve(reg.rows.size());
    for (const DuesRegisterRow& d : reg.rows)
        by_id.insert(d.id, d);
    by_id_ = by_id;
    // The table no longer holds reductions, so their map is emptied with it.
    adj_by_id_.clear();
    using D = DuesRegisterRow;
    fill_rows({QStringLiteral("Flat"), QStringLiteral("PI No"), QStringLiteral("Date"), QStringLiteral("Gross"),
           QStringLiteral("Paid"), QStringLiteral("Outstanding"), QStringLiteral("Status")},
          record_table::RowsOf<D>(reg.rows)
              .text([](const D& d) { return d.flat_no; })
              .text([](const D& d) { return d.pi_number; })
              .text([](const D& d) { return d.invoice_date; })
              .money([](const D& d) { return d.gross; })
              .money([](const D& d) { return d.paid; })
              .money([](const D& d) { return d.outstanding; })
              .text([](const D& d) { return d.lifecycle; },
                    [](const D& d) {
                        // Only a disputed demand is coloured; the empty text leaves the others in
                        // the table's own colour.
                        return record_table::Look{d.lifecycle == LIFECYCLE_DISPUTED
                                                      ? record_table::colour_text(Qt::darkYellow)
                                                      : QString()};
                    })
              .key([](const D& d) { return d.id; }),
          {0});
    const DuesTotals& owed = read.owed;
    // The two amounts need not agree: the first adds up open demands, while the second is what the
    // flats owe once advances are taken off and other charges added.
    total_lbl->setText(QStringLiteral("%1 open demand(s) \u00B7 Outstanding on demands %2 \u00B7 "
                                      "Owed by %3 flat(s), after advances and other charges, %4")
                           .arg(reg.rows.size())
                           .arg(fmt_money(reg.total_outstanding))
                           .arg(owed.owing_flats)
                           .arg(fmt_money(owed.owed)));
}

// Shows what is open for each flat, split by age. The rows carry no key and both maps are emptied,
// so nothing in this view can be picked for an action.
void DuesRegisterTab::show_aging(const QString& as_of_date)
{
    const DuesAgingReport rep = reports.aging(as_of_date);
    by_id_.clear();
    adj_by_id_.clear();
    // Finds an amount by bucket name. A bucket missing from the list counts as 0.0, so a row still
    // fills all its columns.
    const auto bucket = [](const DuesAgingBuckets& b, const QString& name) {
        for (const auto& [k, v] : b)
            if (k == name)
                return v;
        return 0.0;
    };
    record_table::RowsOf<FlatAgingRow> rows(rep.by_flat);
    rows.text([](const FlatAgingRow& f) { return f.flat_no; });
    // Cells and headers both run through AGING_BUCKETS, which keeps them in the same order: three
    // buckets, for example, would make five columns with Flat and Total. The getter holds its own
    // copy of the name because it is stored in rows and outlives the loop step.
    for (const QString& name : BillingReports::AGING_BUCKETS)
        rows.money([bucket, name](const FlatAgingRow& f) { return bucket(f.buckets, name); });
    rows.money([](const FlatAgingRow& f) { return f.total; });
    QStringList headers{QStringLiteral("Flat")};
    headers << BillingReports::AGING_BUCKETS << QStringLiteral("Total");
    fill_rows(headers, rows, {0});
    QStringList parts;
    for (const QString& name : BillingReports::AGING_BUCKETS)
        parts << name + QLatin1Char(' ') + fmt_money(bucket(rep.buckets, name));
    parts << QStringLiteral("Total ") + fmt_money(rep.total);
    // Billed by invoice, no demand open is no zero beside what the flats owe.
    total_lbl->setText(by_invoice_ && to_cents(rep.total) == 0
                           ? QStringLiteral("No proforma demand is open: what the flats owe, billed by invoice, is on "
                                            "Receivables Aging.")
                           : parts.join(QStringLiteral(" \u00B7 ")));
}

void DuesRegisterTab::show_collection(const QString& to_date)
{
    // The fixed early start leaves the date box as the limit that matters: the view shows what was
    // collected up to that day.
    const CollectionReport rep = reports.collection(QStringLiteral("1900-01-01"), to_date);
    by_id_.clear();
    adj_by_id_.clear();
    using C = CollectionRow;
    fill_rows({QStringLiteral("Flat"), QStringLiteral("PI No"), QStringLiteral("Tax invoice"), QStringLiteral("Date"),
           QStringLiteral("Base"), QStringLiteral("GST"), QStringLiteral("Collected")},
          record_table::RowsOf<C>(rep.rows)
              .text([](const C& c) { return c.flat_no; })
              .text([](const C& c) { return c.pi_number; })
              .text([](const C& c) { return c.tax_invoice_number; })
              .text([](const C& c) { return c.date; })
              .money([](const C& c) { return c.base; })
              .money([](const C& c) { return c.gst; })
              .money([](const C& c) { return c.gross; }),
          {0});
    // Read apart from the report, because it counts payments to flat accounts whether or not a
    // demand was converted. It can therefore differ from the collected total beside it.
    const double receipts =
        FlatDuesService(db, company_id).maintenance_receipts(QStringLiteral("1900-01-01"), to_date);
    total_lbl->setText(QStringLiteral("Converted demands: collected %1 \u00B7 Base %2 \u00B7 GST on collection %3 "
                                      "\u00B7 Maintenance receipts (every payment to flat accounts) %4")
                           .arg(fmt_money(rep.total_collected), fmt_money(rep.total_base), fmt_money(rep.total_gst),
                                fmt_money(receipts)));
}

// Lists the reductions with who asked and who decided. Its rows are keyed by the reduction's id,
// which is how Approve and Reject find their record.
void DuesRegisterTab::show_waivers(const QString& to_date)
{
    const AdjustmentsLog log = reports.adjustments_log({}, to_date);
    by_id_.clear();
    QHash<qint64, AdjustmentLogRow> by_id;
    for (const AdjustmentLogRow& a : log.rows)
        by_id.insert(a.id, a);
    // Goes with the rows shown below, as by_id_ does in the dues register; selected_adjustment()
    // looks the current row up here.
    adj_by_id_ = by_id;
    using A = AdjustmentLogRow;
    fill_rows({QStringLiteral("Flat"), QStringLiteral("PI No"), QStringLiteral("Type"), QStringLiteral("Amount"),
           QStringLiteral("Status"), QStringLiteral("By"), QStringLiteral("Approved by"), QStringLiteral("Reason")},
          record_table::RowsOf<A>(log.rows)
              .text([](const A& a) { return a.flat_no; })
              .text([](const A& a) { return a.pi_number; })
              .text([](const A& a) { return a.type; })
              .money([](const A& a) { return a.amount; })
              .text([](const A& a) { return a.status; })
              .text([](const A& a) { return a.created_by; })
              .text([](const A& a) { return a.approved_by; })
              .text([](const A& a) { return a.reason; })
              .key([](const A& a) { return a.id; }),
          {7});
    QStringList parts;
    // The amounts by type and the applied total come from the service and are not added up here.
    for (const auto& [type, amount] : log.by_type)
        parts << type + QLatin1Char(' ') + fmt_money(amount);
    parts << QStringLiteral("Applied total ") + fmt_money(log.total_applied);
    total_lbl->setText(parts.join(QStringLiteral(" \u00B7 ")));
}

// ---------------------------------------------------------------- actions

QVector<PickListEntry> DuesRegisterTab::bank_ledgers() const { return svc.dues().bank_ledgers(); }

// An empty optional means the user cancelled, and the callers then stop. OK with nothing typed
// gives an empty text, which they pass on like any other reason.
std::optional<QString> DuesRegisterTab::ask_reason(const QString& title, const QString& prompt)
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text.trimmed();
}

AuditSnapshot DuesRegisterTab::demand_snapshot(qint64 demand_id) const { return svc.dues().demand_snapshot(demand_id); }

// Runs one change to a demand and records it. If call() throws, its message is shown under
// warn_title, no audit entry is written and the result is false, so the caller knows to skip its
// success message and refresh. call() runs before this returns, which is what lets callers pass
// lambdas that capture their locals by reference.
bool DuesRegisterTab::change_demand(const DuesRegisterRow& row, const QString& warn_title, const QString& action,
                                    const QString& summary, const std::function<AuditSnapshot()>& call)
{
    // Must be read before call() changes the demand, or the audit entry would show the same state
    // twice.
    const AuditSnapshot before = demand_snapshot(row.id);
    AuditSnapshot done;
    try {
        done = call();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, warn_title, error_text(e));
        return false;
    }
    AuditSnapshot after = demand_snapshot(row.id);
    // Adds what the action itself reports, such as the reason or the id of the new reduction, to
    // the demand's state after the change.
    after << done;
    // The three texts are filled in by one arg() call, so a reason that contains something like %2
    // is kept as typed and not taken for a placeholder.
    page_audit(this, page->actor(), action, QStringLiteral("demand"), row.id,
               QStringLiteral("%1 (flat %2): %3").arg(row.pi_number, row.flat_no, summary), before, after);
    return true;
}

namespace {

// One hook for the whole program, made on first use. It belongs to no tab, so a hook set once
// applies to payments from any of them.
WorkerHook& before_payment()
{
    static WorkerHook hook;
    return hook;
}

} // namespace

// What the payment's worker hands back: what was booked, and the register
// after it.
struct DuesRegisterTab::RecordedPayment {
    // The receipt text below starts as a general phrase and is replaced once the booking returns a
    // number, so the messages read well either way.
    PaymentResult result;
    QString receipt = QStringLiteral("The receipt");
    DuesRead register_now;
};

// The hook runs on the worker's thread just before the booking, so it must not touch widgets. It
// is given the job's cancel token.
void DuesRegisterTab::set_before_payment(std::function<void(const CancelToken& stop)> hook)
{
    before_payment().set(std::move(hook));
}

// Stops a payment job still going when the tab is closed. The work itself captures only copies and
// no pointer to the tab, so it does not reach into a destroyed object.
DuesRegisterTab::~DuesRegisterTab() { payment_job_.stop(); }

// Asks for the payment, then books it on a worker while the window stays usable. Three things are
// needed before the dialog opens: a picked demand, the right to edit accounts and at least one
// cash or bank ledger.
void DuesRegisterTab::on_record_payment()
{
    const std::optional<DuesRegisterRow> row = picked();
    // The flag is tested here as well as in sync_actions(), so a second payment cannot start while
    // one is being booked, however this slot is reached.
    if (recording_ || !row || !require_permission(this, page->actor(), edit_permission()))
        return;
    const QVector<PickListEntry> banks = bank_ledgers();
    if (banks.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No cash/bank ledger"),
                             QStringLiteral("Create a Cash or Bank ledger first."));
        return;
    }
    PaymentDialog dlg(row->outstanding, banks, page->actor(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const PaymentValues v = dlg.values();
    if (!engine || !tree) {
        QMessageBox::warning(this, QStringLiteral("Couldn't record payment"),
                             QStringLiteral("The books cannot be posted to from here, so no payment was recorded."));
        return;
    }
    // The receipt, its conversion, their audit entry and their commit, on a
    // worker of its own connection: a commit waits for the disk.
    recording_ = true;
    // Greys the demand buttons at once, before the job starts, since recording_ has just been set.
    sync_actions();
    progress_->start(QStringLiteral("Recording the payment of %1 for flat %2\u2026")
                         .arg(fmt_money(v.amount), row->flat_no),
                     false);
    // The work gets copies of the session, the demand's id and the entered values, so later
    // changes in the window do not affect it. The callback after it receives the outcome and does
    // use the tab.
    payment_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the payment"),
        [books = svc.session(), demand = row->id, v](const CancelToken& stop) {
            before_payment()(stop);
            // Called inside the work and not before it, so the session is made on the worker's own
            // thread.
            const CompanySession here = books.for_worker();
            auto out = std::make_shared<RecordedPayment>();
            // If the booking throws, the lines after it are skipped and the outcome carries the
            // error instead of a result.
            out->result = DuesService(here).record_payment(demand, v.amount, v.receipt_date, v.bank_ledger_id);
            // The receipt's number is what the member is given.
            if (!out->result.receipt_number.isEmpty())
                out->receipt = QStringLiteral("Receipt ") + out->result.receipt_number;
            // The register as it now stands, read here too: what the flats
            // owe is worked out from every flat's ledger.
            out->register_now = read_dues(here);
            // Shared ownership lets the booked result and the fresh register reach the callback
            // without copying the rows.
            return out;
        },
        [this](const JobOutcome<std::shared_ptr<RecordedPayment>>& outcome) { payment_recorded(outcome); });
    // The same three steps as at the top of payment_recorded(), tied here to the end of the job,
    // so that releasing the buttons does not depend on an outcome being delivered.
    JobRunner::when_over(payment_job_, this, [this] {
        recording_ = false;
        progress_->finish();
        sync_actions();
    });
}

// Tells the user how the payment ended and shows the register the worker read. After a failure it
// stops at the message and leaves the table as it was.
void DuesRegisterTab::payment_recorded(const JobOutcome<std::shared_ptr<RecordedPayment>>& outcome)
{
    // Done before any message box opens, as a box blocks until it is closed and the progress bar
    // would run on behind it.
    recording_ = false;
    progress_->finish();
    sync_actions();
    if (!outcome.ok()) {
        QMessageBox::warning(this, QStringLiteral("Couldn't record payment"), outcome.error);
        return;
    }
    // Suppose 5000 is outstanding. Paying 5000 converts the demand and names its new tax invoice;
    // paying 3000 reports a part payment with 2000 left. If the invoice was booked earlier, the
    // same two payments are reported as made against it, the first as paid in full because nothing
    // is left in cents.
    const PaymentResult& result = (*outcome.value)->result;
    const QString& receipt = (*outcome.value)->receipt;
    // The box says what was booked: a demand's tax invoice books when it is
    // paid in full, and one booked before (its receipt was cancelled) is
    // paid against.
    if (result.converted)
        QMessageBox::information(this, QStringLiteral("Converted"),
                                 QStringLiteral("Paid in full. %1 and tax invoice %2 have been booked.")
                                     .arg(receipt, result.tax_invoice_number));
    else if (result.paid_booked_invoice && to_cents(result.outstanding) == 0)
        QMessageBox::information(this, QStringLiteral("Paid in full"),
                                 QStringLiteral("Paid in full. %1 has been booked against tax invoice %2.")
                                     .arg(receipt, result.tax_invoice_number));
    else if (result.paid_booked_invoice)
        QMessageBox::information(this, QStringLiteral("Part payment recorded"),
                                 QStringLiteral("%1 booked against tax invoice %2. Outstanding now %3.")
                                     .arg(receipt, result.tax_invoice_number, fmt_money(result.outstanding)));
    else
        QMessageBox::information(this, QStringLiteral("Part payment recorded"),
                                 QStringLiteral("%1 booked. Outstanding now %2. The tax invoice books when "
                                                "it's fully paid.")
                                     .arg(receipt, fmt_money(result.outstanding)));
    // The register the worker read after the payment, unless another view
    // was chosen meanwhile.
    if (!is_dues_view()) {
        // The worker's figures are for the dues register only, so another view reads its own
        // again.
        refresh();
        return;
    }
    // This path does not go through refresh(), so the filter and the buttons have to be brought up
    // to date here too.
    show_dues((*outcome.value)->register_now);
    table_utils::apply_text_filter(table, filter->text());
    sync_actions();
}

// Turns a demand into a tax invoice out of credit the flat already has. It asks first, because the
// invoice is booked with no further form to cancel.
void DuesRegisterTab::settle_advance()
{
    const std::optional<DuesRegisterRow> row = picked();
    if (!row || !require_permission(this, page->actor(), edit_permission()))
        return;
    // The settlement is dated today; the date box above the table only governs the reports.
    const QString settle_date = date_format::local_today().toString(QStringLiteral("yyyy-MM-dd"));
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Settle from advance"),
        QStringLiteral("Convert this demand to a tax invoice using the flat's existing ledger advance?\n\n"
                       "Outstanding %1.  No new receipt is posted \u2014 the standing credit is consumed.")
            .arg(fmt_money(row->outstanding)),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Declared outside the lambda because change_demand() returns just success or failure, while
    // the message below needs the invoice number.
    PaymentResult result;
    const bool ok = change_demand(*row, QStringLiteral("Couldn't settle from advance"),
                                  QStringLiteral("settle_demand_from_advance"),
                                  QStringLiteral("settled from the flat's advance on %1").arg(settle_date),
                                  [&] {
                                      // Thrown from inside the call so that change_demand() shows
                                      // it like any other refusal and writes no audit entry.
                                      if (!engine || !tree)
                                          throw UserError(QStringLiteral("The books cannot be posted to from here, "
                                                                         "so the demand was not settled."));
                                      result = svc.dues().settle_from_advance(row->id, settle_date);
                                      return AuditSnapshot{{QStringLiteral("settle_date"), settle_date},
                                                           {QStringLiteral("tax_voucher_id"), result.tax_voucher_id}};
                                  });
    if (!ok)
        return;
    QMessageBox::information(
        this, QStringLiteral("Converted"),
        QStringLiteral("Tax invoice %1 booked from the flat's advance. No new receipt was posted.")
            .arg(result.tax_invoice_number));
    refresh();
}

// One button for both directions: a disputed demand is cleared, any other becomes disputed. The
// audit entry gets a different action name for each.
void DuesRegisterTab::toggle_dispute()
{
    const std::optional<DuesRegisterRow> row = picked();
    if (!row || !require_permission(this, page->actor(), edit_permission()))
        return;
    const bool disputed = row->lifecycle.toUpper() == LIFECYCLE_DISPUTED;
    QString reason;
    // Only raising a dispute asks for a reason, and cancelling that question changes nothing.
    // Clearing one sends an empty reason.
    if (!disputed) {
        const std::optional<QString> r =
            ask_reason(QStringLiteral("Dispute demand"), QStringLiteral("Reason for the dispute:"));
        if (!r)
            return;
        reason = *r;
    }
    const bool ok = change_demand(
        *row, QStringLiteral("Couldn't update"),
        disputed ? QStringLiteral("clear_demand_dispute") : QStringLiteral("dispute_demand"),
        disputed ? QStringLiteral("dispute cleared") : QStringLiteral("disputed: %1").arg(reason),
        [&] {
            // Passes the state wanted, which is the opposite of the present one.
            svc.dues().set_dispute(row->id, !disputed, reason);
            return AuditSnapshot{{QStringLiteral("reason"), reason}};
        });
    if (ok)
        refresh();
}

// Reduces a demand by a waiver, concession or settlement. The service decides whether it applies
// at once or is held for approval, and the status it returns tells the two apart.
void DuesRegisterTab::waive()
{
    const std::optional<DuesRegisterRow> row = picked();
    if (!row || !require_permission(this, page->actor(), edit_permission()))
        return;
    AdjustDialog dlg(row->outstanding, page->actor(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const AdjustValues v = dlg.values();
    AdjustmentResult result;
    // The audit summary reads as type and amount, for example WAIVER of 500 in the money format.
    // The entry is written for a held reduction too, with its status among the fields.
    const bool ok = change_demand(*row, QStringLiteral("Couldn't apply"), QStringLiteral("adjust_demand"),
                                  QStringLiteral("%1 of %2").arg(v.type, fmt_money(v.amount)), [&] {
                                      result = svc.dues().adjust(row->id, v.type, v.amount, v.reason);
                                      return AuditSnapshot{{QStringLiteral("adjustment_id"), result.adjustment_id},
                                                           {QStringLiteral("type"), v.type},
                                                           {QStringLiteral("adjustment"), v.amount},
                                                           {QStringLiteral("status"), result.status},
                                                           {QStringLiteral("reason"), v.reason}};
                                  });
    if (!ok)
        return;
    // The request is saved but held, so the user is told why the demand may look unchanged. It
    // then waits in the waiver log for Approve or Reject.
    if (result.status == PENDING)
        QMessageBox::information(this, QStringLiteral("Pending approval"),
                                 QStringLiteral("This adjustment needs approval before it applies."));
    refresh();
}

// Closes a demand that cannot be collected. The user answers twice, first the confirmation and
// then the reason, and backing out of either leaves the demand as it is.
void DuesRegisterTab::on_write_off()
{
    const std::optional<DuesRegisterRow> row = picked();
    if (!row || !require_permission(this, page->actor(), edit_permission()))
        return;
    // A write-off cannot be undone: asked first, as a delete is.
    if (!confirm_plain(this, QStringLiteral("Write off demand?"),
                       QStringLiteral("Write off %1 owed by flat %2 on %3? This closes the demand.")
                           .arg(fmt_money(row->outstanding), row->flat_no, row->pi_number)))
        return;
    close_demand(*row, QStringLiteral("Write off demand"),
                 QStringLiteral("Reason (uncollectible). This closes the demand:"),
                 QStringLiteral("Couldn't write off"), QStringLiteral("write_off_demand"),
                 QStringLiteral("written off"), &DuesService::write_off);
}

// For a demand raised in error. Unlike a write-off it has no separate confirmation; cancelling the
// question for a reason is the way out.
void DuesRegisterTab::on_cancel()
{
    const std::optional<DuesRegisterRow> row = picked();
    if (!row || !require_permission(this, page->actor(), edit_permission()))
        return;
    close_demand(*row, QStringLiteral("Cancel demand"), QStringLiteral("Reason (raised in error):"),
                 QStringLiteral("Couldn't cancel"), QStringLiteral("cancel_demand"), QStringLiteral("cancelled"),
                 &DuesService::cancel);
}

// The shared course of write-off and cancellation, which differ only in their texts and in the
// service method passed as op. The word in done opens the audit summary: with "written off" and
// the reason "flat sold" it reads "written off: flat sold".
void DuesRegisterTab::close_demand(const DuesRegisterRow& row, const QString& title, const QString& prompt,
                                   const QString& warn_title, const QString& action, const QString& done,
                                   void (DuesService::*op)(qint64, const QString&) const)
{
    const std::optional<QString> reason = ask_reason(title, prompt);
    if (!reason)
        return;
    // The service is captured as a pointer, which holds because change_demand() runs the closure
    // before it returns; the id and the reason are copies.
    const bool ok = change_demand(row, warn_title, action, QStringLiteral("%1: %2").arg(done, *reason),
                                  // Explicit captures: with [&] the sanitized build saw
                                  // a bad `this` inside the closure.
                                  [service = &svc.dues(), id = row.id, why = *reason, op] {
                                      (service->*op)(id, why);
                                      return AuditSnapshot{{QStringLiteral("reason"), why}};
                                  });
    // After a failure the table is left alone, since change_demand() has already shown the error.
    if (ok)
        refresh();
}

void DuesRegisterTab::on_approve() { decide(true); }
void DuesRegisterTab::on_reject() { decide(false); }

// Approves or rejects the held reduction picked in the waiver log. It checks the selection and the
// right, then whether the request is the user's own, and only then asks. It writes its own audit
// entry instead of using change_demand(), because it starts from a reduction and not from a
// register row.
void DuesRegisterTab::decide(bool approve)
{
    const std::optional<AdjustmentLogRow> adj = selected_adjustment();
    if (!adj || !require_permission(this, page->actor(), approve_permission()))
        return;
    // Refused before the question: asking first only to refuse afterwards
    // wastes the user's answer. The service keeps the same rule.
    if (auto_billing::decides_own_request(page->actor(), adj->created_by)) {
        QMessageBox::warning(this, approve ? QStringLiteral("Couldn't approve") : QStringLiteral("Couldn't reject"),
                             QString::fromUtf8(auto_billing::OWN_REQUEST_REFUSED));
        return;
    }
    const QString verb = approve ? QStringLiteral("Approve") : QStringLiteral("Reject");
    // The question names the type, amount, demand, flat and requester, so the user can check that
    // the right row is picked; a dash stands for an unknown requester.
    const auto answer = QMessageBox::question(
        this, verb + QStringLiteral(" adjustment"),
        QStringLiteral("%1 the %2 of %3 on %4 (flat %5), asked for by %6?")
            .arg(verb, adj->type, fmt_money(adj->amount), adj->pi_number, adj->flat_no,
                 adj->created_by.isEmpty() ? QStringLiteral("\u2014") : adj->created_by),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Read before the decision, and for the demand the reduction belongs to: invoice_id names the
    // demand, while id names the reduction. The entry is filed under the demand, so the
    // reduction's id and status are added to it.
    AuditSnapshot before = demand_snapshot(adj->invoice_id);
    before << qMakePair(QStringLiteral("adjustment_id"), QVariant(adj->id))
           << qMakePair(QStringLiteral("adjustment_status"), QVariant(adj->status));
    AdjustmentResult result;
    try {
        // One service call serves both answers: true applies the reduction, false turns it down.
        // If it throws, the function ends without an audit entry or a refresh.
        result = svc.dues().approve_adjustment(adj->id, approve);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, approve ? QStringLiteral("Couldn't approve") : QStringLiteral("Couldn't reject"),
                             error_text(e));
        return;
    }
    AuditSnapshot after = demand_snapshot(adj->invoice_id);
    // The same two fields as before the decision, now with the status the service returned, so the
    // entry shows the change from held to decided, along with the amount.
    after << qMakePair(QStringLiteral("adjustment_id"), QVariant(adj->id))
          << qMakePair(QStringLiteral("adjustment_status"), QVariant(result.status))
          << qMakePair(QStringLiteral("adjustment"), QVariant(adj->amount));
    page_audit(this, page->actor(),
               approve ? QStringLiteral("approve_adjustment") : QStringLiteral("reject_adjustment"),
               QStringLiteral("demand"), adj->invoice_id,
               QStringLiteral("%1 (flat %2): %3 of %4 %5")
                   .arg(adj->pi_number, adj->flat_no, adj->type, fmt_money(adj->amount),
                        approve ? QStringLiteral("approved") : QStringLiteral("rejected")),
               before, after);
    // The row in adj_by_id_ still has the old status, so the log is read again; this also clears
    // the selection and greys both buttons.
    refresh();
}
