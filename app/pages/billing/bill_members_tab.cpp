/*
 * Lets the user pick flats, an amount, a date and a basis, previews the bills, asks for
 * confirmation and hands one request to the page to run. The rows and ticks live in rows_ and
 * ticked_; the table's callbacks read those members live, so a change needs only cells_changed and
 * not a rebuild. The amount column is drawn from a cached state (scheduled_, typed_, overrides_)
 * that refresh_amounts renews when the typed amount, the mode or the rows change. Billing itself
 * reads the input fields again and works from that one reading through preview, question and run.
 */
#include "app/pages/billing/bill_members_tab.h"

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/common/register_common.h"
#include "app/pages/billing/billing_money.h"
#include "app/pages/common/session_host.h"
#include "app/services/register/flats_service.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/reload_on_change.h"
#include "ui/kit/table_utils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Whose bill it is: the tenant of a flat set to "Tenant pays", else the
// owner, else the flat's ledger.
QString payer_name(const FlatListRow& f)
{
    // The role is compared without regard to case. A flat set to tenant but with no tenant name
    // falls through to the owner, so the column does not go blank for a vacant flat.
    if (f.bill_payer.compare(FlatsService::ROLE_TENANT, Qt::CaseInsensitive) == 0 && !f.primary_tenant_name.isEmpty())
        return f.primary_tenant_name;
    return !f.primary_owner_name.isEmpty() ? f.primary_owner_name : f.ledger_name;
}

// Starting text of the amount field: a default of 1500 gives "1500.00", while an unset or zero
// default gives an empty field, so the 0.00 placeholder shows instead of a typed zero.
QString initial_amount_text(const BillingSchedule& s)
{
    const double v = s.default_amount.value_or(0.0);
    return v == 0.0 ? QString() : QString::number(v, 'f', 2);
}

} // namespace

// Builds the controls, connects them, then fills the table. svc refers to the page's own service,
// so the page must outlive the tab. The schedule is read first because the starting basis and the
// starting amount both come from it.
BillMembersTab::BillMembersTab(AutoBillingPage* page_, QWidget* parent)
    : QWidget(parent), page(page_), svc(page_->svc), sched_(page_->svc.get_schedule())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 0);
    outer->setSpacing(10);

    auto* basis_row = new QHBoxLayout();
    auto* raise = new QLabel(QStringLiteral("Raise:"), this);
    raise->setStyleSheet(QStringLiteral("font-weight:bold;"));
    rb_invoice = new QRadioButton(QStringLiteral("Tax Invoice"), this);
    rb_proforma = new QRadioButton(QStringLiteral("Proforma (demand / PI)"), this);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(rb_invoice);
    group->addButton(rb_proforma);
    // An unset basis counts as accrual. The stored text is upper-cased before the comparison, and
    // whatever is not proforma selects Tax Invoice.
    const QString basis = sched_.billing_basis.isEmpty() ? auto_billing::BASIS_ACCRUAL : sched_.billing_basis.toUpper();
    (basis == auto_billing::BASIS_PROFORMA ? rb_proforma : rb_invoice)->setChecked(true);
    basis_row->addWidget(raise);
    basis_row->addWidget(rb_invoice);
    basis_row->addWidget(rb_proforma);
    basis_row->addStretch();
    outer->addLayout(basis_row);

    auto* form = new QFormLayout();
    form->setSpacing(6);
    date_edit = new SmartDateEdit(date_format::local_today(), this);
    date_edit->setMaximumWidth(220);
    form->addRow(QStringLiteral("Date"), date_edit);
    auto* amount_box = new QWidget(this);
    auto* amount_row = new QHBoxLayout(amount_box);
    amount_row->setContentsMargins(0, 0, 0, 0);
    amount_row->addWidget(new QLabel(money_symbol(), amount_box));
    amount_edit = new QLineEdit(initial_amount_text(sched_), amount_box);
    amount_edit->setFixedWidth(120);
    amount_edit->setPlaceholderText(QStringLiteral("0.00"));
    amount_row->addWidget(amount_edit);
    use_sched = new QCheckBox(QStringLiteral("Use each member's scheduled rate"), amount_box);
    amount_row->addWidget(use_sched);
    amount_row->addStretch();
    form->addRow(QStringLiteral("Amount"), amount_box);
    desc_edit = new QLineEdit(QStringLiteral("Maintenance charges"), this);
    desc_edit->setPlaceholderText(QStringLiteral("e.g. Q1 2025-26 Maintenance \u00B7 Diwali fund \u00B7 Water tanker"));
    form->addRow(QStringLiteral("For"), desc_edit);
    register_ui::centre_labels(form);
    outer->addLayout(form);

    const QString dim = QStringLiteral("color:%1; font-size:11px;")
                            .arg(rwa_theme::THEME().value(QStringLiteral("text_secondary")));
    hint = new QLabel(this);
    hint->setWordWrap(true);
    hint->setStyleSheet(dim);
    outer->addWidget(hint);

    auto* filter_row = new QHBoxLayout();
    filter = billing_ui::filter_edit(QStringLiteral("\U0001F50D Filter members\u2026"), this);
    filter_row->addWidget(filter, 3);
    select_all_btn = new QPushButton(QStringLiteral("Select all"), this);
    select_all_btn->setFixedHeight(28);
    none_btn = new QPushButton(QStringLiteral("None"), this);
    none_btn->setFixedHeight(28);
    filter_row->addWidget(select_all_btn);
    filter_row->addWidget(none_btn);
    outer->addLayout(filter_row);

    // The headings stand in the order of the Column enum, and fill_rows supplies its tick, text,
    // text and number columns in that same order; change all three together.
    table = new record_table::RecordTable({QStringLiteral("\u2713"), QStringLiteral("Flat"), QStringLiteral("Bill-payer"),
                                           QStringLiteral("Amount (%1)").arg(money_symbol())},
                                          this);
    table_utils::style_table(table, {C_PAYER});
    table->edit_in_place();
    table->horizontalHeader()->setSectionResizeMode(C_CHK, QHeaderView::Fixed);
    table->setColumnWidth(C_CHK, 32);
    outer->addWidget(table, 1);

    auto* bottom = new QHBoxLayout();
    count_lbl = new QLabel(this);
    count_lbl->setStyleSheet(dim);
    bottom->addWidget(count_lbl);
    bottom->addStretch();
    bill_btn = new QPushButton(QStringLiteral("\U0001F9FE  Bill selected \u2192"), this);
    bill_btn->setObjectName(QStringLiteral("btn_primary"));
    bill_btn->setFixedHeight(36);
    bottom->addWidget(bill_btn);
    outer->addLayout(bottom);

    // Listening to one radio button is enough: the group is exclusive, so choosing either one
    // toggles this one.
    connect(rb_invoice, &QRadioButton::toggled, this, [this] { refresh_hint(); });
    connect(amount_edit, &QLineEdit::textChanged, this, [this] { refresh_amounts(); });
    connect(use_sched, &QCheckBox::toggled, this, [this](bool on) { on_mode(on); });
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& t) { table_utils::apply_text_filter(table, t); });
    connect(select_all_btn, &QPushButton::clicked, this, [this] { set_all(true); });
    connect(none_btn, &QPushButton::clicked, this, [this] { set_all(false); });
    connect(bill_btn, &QPushButton::clicked, this, [this] { bill_selected(); });

    fill_rows();
    // The signals do not fire for the state set above, so the field's enabled state and the hint
    // are set by hand once here.
    on_mode(false);
    refresh_hint();
    // The Billing page is not refreshed on a visit: flats and payers added
    // since are read again when the tab is next shown.
    reload_on_change(this, {RecordKind::Flats, RecordKind::Members}, [this] { refresh(); });
}

// Reads the schedule and the flats again, so scheduled rates are current. The chosen basis, typed
// amount, date and description stay as the user left them, but the ticks start over because
// fill_rows ticks every flat.
void BillMembersTab::refresh()
{
    sched_ = svc.get_schedule();
    fill_rows();
}

QString BillMembersTab::chosen_basis() const
{
    return rb_proforma->isChecked() ? auto_billing::BASIS_PROFORMA : auto_billing::BASIS_ACCRUAL;
}

// Billing period as year and month of the chosen date: 15 April 2025 gives "2025-04". The day
// matters only for the invoice date.
QString BillMembersTab::chosen_period() const { return date_edit->date().toString(QStringLiteral("yyyy-MM")); }

// Gives nothing in scheduled mode, even when the disabled field still holds text, so a leftover
// figure cannot override the members' rates.
std::optional<double> BillMembersTab::custom_amount() const
{
    if (use_sched->isChecked())
        return std::nullopt;
    return billing_money::parse(amount_edit->text());
}

// The argument is ignored and the checkbox is read instead, which lets the constructor call this
// with a fixed value.
void BillMembersTab::on_mode(bool)
{
    amount_edit->setEnabled(!use_sched->isChecked());
    refresh_amounts();
}

void BillMembersTab::refresh_hint()
{
    hint->setText(chosen_basis() == auto_billing::BASIS_PROFORMA
                      ? QStringLiteral("Proforma \u2014 a demand (PI) is raised now; the tax invoice + GST book only "
                                       "when the member pays.")
                      : QStringLiteral("Tax Invoice \u2014 booked now; posts the accounting voucher for each member."));
}

// Works from the cached state, not the widgets, since it runs for each amount cell. A flat without
// an entry in overrides_ gets a default-made FlatBilling, and resolve_amount then decides with the
// schedule.
std::optional<double> BillMembersTab::amount_of(const FlatListRow& f) const
{
    return scheduled_ ? std::optional<double>(svc.resolve_amount(f, sched_, overrides_.value(f.id))) : typed_;
}

void BillMembersTab::refresh_amounts()
{
    // The amounts are worked out as their cells are shown.
    typed_ = custom_amount();
    scheduled_ = use_sched->isChecked();
    // All per-flat settings are fetched in one call here, instead of one per row while painting;
    // with a typed amount they are not needed and the cache is emptied.
    overrides_ = scheduled_ ? svc.all_flat_billing() : QHash<qint64, FlatBilling>();
    table->records()->cells_changed();
}

// Replaces the rows and ticks every flat, whatever was ticked before.
void BillMembersTab::fill_rows()
{
    rows_ = FlatsService(page->session).list_flats(true);
    ticked_.clear();
    for (const FlatListRow& f : std::as_const(rows_))
        ticked_.insert(f.id);
    // The amounts' cache must be renewed before the new rows are shown, because their cells read
    // it.
    refresh_amounts();
    table->show_rows(record_table::RowsOf<FlatListRow>(rows_)
                         .tick([this](const FlatListRow& f) { return ticked_.contains(f.id); },
                               [this](const FlatListRow& f, bool on) {
                                   if (on)
                                       ticked_.insert(f.id);
                                   else
                                       ticked_.remove(f.id);
                                   // Keeps the count and the button text in step with a single
                                   // tick; set_all and fill_rows call it themselves.
                                   update_count();
                               })
                         .text([](const FlatListRow& f) { return f.flat_no.isEmpty() ? QString::number(f.id) : f.flat_no; })
                         .text([](const FlatListRow& f) { return payer_name(f); })
                         .number([this](const FlatListRow& f) { return amount_of(f).value_or(0.0); },
                                 [this](const FlatListRow& f) {
                                     // Without an amount the cell is blank, though its numeric
                                     // value above is 0.0.
                                     const std::optional<double> a = amount_of(f);
                                     return a ? fmt_money(*a) : QString();
                                 })
                         .key([](const FlatListRow& f) { return f.id; }));
    // The filter text outlasts a reload, so it is applied again to the new rows.
    table_utils::apply_text_filter(table, filter->text());
    update_count();
}

// Works on all rows, not just those the filter shows: with 3 of 40 flats visible, Select all ticks
// 40 and None clears 40.
void BillMembersTab::set_all(bool on)
{
    ticked_.clear();
    if (on)
        for (const FlatListRow& f : std::as_const(rows_))
            ticked_.insert(f.id);
    table->records()->cells_changed();
    update_count();
}

QVector<qint64> BillMembersTab::checked_ids() const
{
    // In the table's order, the rows the filter hides included.
    QVector<qint64> ids;
    const record_table::RecordTableModel* m = table->records();
    for (int place = 0; place < m->source_count(); ++place) {
        // Turns a place in the sorted table into an index of rows_; the range check below guards
        // the lookup if the two do not match.
        const int i = m->sorted_source_row(place);
        if (i >= 0 && i < rows_.size() && ticked_.contains(rows_[i].id))
            ids << rows_[i].id;
    }
    return ids;
}

// Counts through checked_ids, so the number on the button is the number of flats a click would
// send, hidden ones included.
void BillMembersTab::update_count()
{
    const int n = int(checked_ids().size());
    count_lbl->setText(QStringLiteral("%1 of %2 selected").arg(n).arg(table->records()->source_count()));
    bill_btn->setText(n > 0 ? QStringLiteral("\U0001F9FE  Bill %1 selected \u2192").arg(n)
                            : QStringLiteral("\U0001F9FE  Bill selected \u2192"));
}

// Checks, previews, asks, then starts the run. Each early return leaves nothing billed.
void BillMembersTab::bill_selected()
{
    if (page->is_running() || !require_permission(this, page->actor(), QLatin1String(auth::MANAGE_BILLING)))
        return;
    // The ids and the inputs below are taken once, before the question opens, so what the user
    // confirms is what is billed.
    const QVector<qint64> ids = checked_ids();
    if (ids.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("No members"), QStringLiteral("Tick at least one member to bill."));
        return;
    }
    const bool scheduled = use_sched->isChecked();
    // Stays empty in scheduled mode, which leaves each flat to its own rate.
    std::optional<double> amount;
    if (!scheduled) {
        amount = custom_amount();
        if (!amount || *amount <= 0) {
            QMessageBox::warning(this, QStringLiteral("Check amount"),
                                 QStringLiteral("Enter a positive amount, or tick 'Use each member's scheduled rate'."));
            return;
        }
    }
    const QString desc = desc_edit->text().trimmed();
    const QString period = chosen_period();
    const QString invoice_date = date_edit->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString basis = chosen_basis();

    RunOptions preview_options;
    preview_options.flat_ids = ids;
    preview_options.amount_override = amount;
    // The already-billed check goes with scheduled rates only. A typed amount, such as a festival
    // fund, can be raised in a month whose maintenance is already billed. The request below
    // carries the same value, so preview and run agree.
    preview_options.dedup = scheduled;
    const BillingPreview preview = svc.preview_period(period, preview_options);
    if (preview.flat_count == 0) {
        QMessageBox::information(this, QStringLiteral("Nothing to bill"),
                                 QStringLiteral("Every selected member is already billed for this period (or the "
                                                "amount is zero)."));
        return;
    }
    const QString kind =
        basis == auto_billing::BASIS_PROFORMA ? QStringLiteral("Proforma demand(s)") : QStringLiteral("Tax invoice(s)");
    QString text = QStringLiteral("Raise %1 %2 on %3?\nTotal: %4\nFor: %5")
                       .arg(preview.flat_count)
                       .arg(kind, invoice_date, fmt_money(preview.total),
                            desc.isEmpty() ? QStringLiteral("Maintenance charges") : desc);
    // A Yes here is the confirmation of the default amount for them.
    if (!preview.area_missing.isEmpty())
        text += QStringLiteral("\n\nNo area to bill by, so billed the default amount: %1")
                    .arg(preview.area_missing.join(QStringLiteral(", ")));
    if (QMessageBox::question(this, QStringLiteral("Confirm billing"), text, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;

    BillRequest bill;
    bill.period = period;
    bill.flat_ids = ids;
    bill.amount_override = amount;
    bill.narration_override = desc;
    bill.invoice_date_override = invoice_date;
    bill.dedup = scheduled;
    bill.basis = basis;
    // Reached only after Yes to a question that named the flats without an area, if there were
    // any.
    bill.area_fallback_confirmed = true;
    page->run_bill(bill);
}
