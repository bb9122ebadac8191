/*
 * Shows the register of units as a filterable table with four summary tiles and a row of action
 * buttons. The constructor builds the widgets once and then calls refresh(); reload() reads flats
 * and balances through the service, works out what is owed, and fills table, footer and tiles from
 * that one read. Its row vector is kept in records_, which the selection helpers index, so table
 * and records_ must be replaced together. Slots that change a unit check the permission, write
 * through the service, record an audit entry and refresh. Wording that depends on the unit noun
 * goes through relabel(), which runs again after the settings are saved.
 */
#include "app/pages/register/flats_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/register/flat_dialog.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/pages/register/unit_settings_dialog.h"
#include "app/services/billing/auto_billing.h"
#include "core/country/money_text.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_table.h"
#include "ui/kit/reload_on_change.h"
#include "ui/kit/navigator.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One permission governs the Add, Delete and Reactivate buttons and is checked again in their
// slots. on_edit() does not test it, because viewing a unit is open to every role.
const QString FLATS_PERMISSION = QString::fromLatin1(auth::EDIT_FLATS);

QColor flats_colour(const char* key) { return QColor(theme::THEME().value(QString::fromLatin1(key))); }

// The area column shows the area the schedule bills by, as a whole number;
// 0 where the flat has none (shown blank).
double billed_area(const FlatListRow& f, bool by_built_up)
{
    // A missing, NaN or infinite area all become 0. NaN in particular must not reach the table as
    // a sort value, since it compares false with everything and would upset the order.
    const std::optional<double> area = by_built_up ? f.built_up_area_sqft : f.area_sqft;
    return area && std::isfinite(*area) ? *area : 0.0;
}

// Inactive wins over any occupancy, so a deactivated rented flat reads "Inactive". An empty
// occupancy counts as owner-occupied. The underscore is turned into a hyphen before title-casing,
// and the copy is needed because replace() changes its string in place.
QString status_text(const FlatListRow& f)
{
    if (!f.active)
        return QStringLiteral("Inactive");
    const QString occupancy = f.occupation_status.isEmpty() ? FlatsService::OWNER_OCCUPIED : f.occupation_status;
    return register_ui::title_case(QString(occupancy).replace(QLatin1Char('_'), QLatin1Char('-')));
}

// Uses the same default for an empty occupancy as status_text(), so that a flat labelled
// owner-occupied is also counted as occupied. Keep the two in step.
bool is_occupied(const FlatListRow& f)
{
    const QString occupancy = f.occupation_status.isEmpty() ? FlatsService::OWNER_OCCUPIED : f.occupation_status;
    return occupancy == FlatsService::OWNER_OCCUPIED || occupancy == FlatsService::RENTED;
}

} // namespace

// The services are built before the body runs because build_ui() already asks settings_ for the
// unit noun. build_ui() must come before refresh(), which writes into the widgets it creates.
FlatsPage::FlatsPage(const CompanySession& session, QWidget* parent)
    : PermissionedPage(session.actor, parent),
      db_(session.db),
      company_id_(session.company_id),
      flats_(session),
      owners_(session),
      settings_(session)
{
    set_audit_context(this, flats_.session());
    build_ui();
    refresh();
    // People and dues written elsewhere (a sync, a billing run) show at once.
    reload_while_visible(this, {RecordKind::Flats, RecordKind::Members, RecordKind::Vouchers}, [this] { refresh(); });
}

// The order here must match the Column enum and the chain of column calls in reload(); a header
// moved alone would stand over another column's data.
QStringList FlatsPage::table_headers() const
{
    return {settings_.unit_noun() + QStringLiteral(" #"),
            QStringLiteral("Block"),
            QStringLiteral("Type"),
            // Named after the area the schedule bills by, which it shows.
            (billed_by_built_up() ? QStringLiteral("Built-up area (") : QStringLiteral("Carpet area ("))
                + settings_.area_unit_label() + QStringLiteral(")"),
            QStringLiteral("Owner"),
            QStringLiteral("Tenant"),
            QStringLiteral("Bill Payer"),
            QStringLiteral("Outstanding"),
            QStringLiteral("Status")};
}

// Creates every widget once. Title, subtitle, filter placeholder and Add button are given empty
// texts here, since relabel() fills them at the end and can do so again later.
void FlatsPage::build_ui()
{
    const QString singular = settings_.unit_noun(false);
    const QString plural = settings_.unit_noun(true);

    auto* root = page_frame::root_layout(this);
    header_ = page_frame::add_header(this, root, QString(), QString());

    // The last argument hands over the addresses of the tile members, in the same order as the
    // tile texts. They start null, and update_tiles() tests for that before it writes.
    page_frame::add_tiles(this, root,
                          {{QStringLiteral("Total ") + plural.toLower(), QStringLiteral("0"), QString()},
                           {QStringLiteral("Occupied"), QStringLiteral("0"), QStringLiteral("good")},
                           {QStringLiteral("Maintenance dues"), fmt_money(0), QStringLiteral("warn")},
                           {QStringLiteral("Inactive"), QStringLiteral("0"), QString()}},
                          {&kpi_total_, &kpi_occupied_, &kpi_dues_, &kpi_inactive_});

    page_frame::Bar bar(this, root);
    add_filter(bar, QString());
    show_inactive_ = bar.add_button(QStringLiteral("Show inactive"));
    // The checked state of this button is the only record of whether inactive units are listed;
    // reload(), update_tiles() and update_permissions() all read it from here.
    show_inactive_->setCheckable(true);
    connect(show_inactive_, &QPushButton::toggled, this, [this] { refresh(); });
    add_add_edit(bar, QString());
    delete_btn_ = bar.add_button(QStringLiteral("Delete"));
    delete_btn_->setToolTip(QStringLiteral("Deactivate the selected %1 (soft-delete; the companion ledger is "
                                           "preserved so existing vouchers stay valid).")
                                .arg(singular.toLower()));
    connect(delete_btn_, &QPushButton::clicked, this, &FlatsPage::on_delete);
    reactivate_btn_ = bar.add_button(QStringLiteral("Reactivate"));
    reactivate_btn_->setToolTip(QStringLiteral("Mark the selected inactive %1 as active again. Visible only when "
                                               "'Show inactive' is on.")
                                    .arg(singular.toLower()));
    connect(reactivate_btn_, &QPushButton::clicked, this, &FlatsPage::on_reactivate);
    ledger_btn_ = bar.add_button(QStringLiteral("Ledger account"));
    ledger_btn_->setToolTip(QStringLiteral("The selected %1's statement: its ledger account, with what it owes in all.")
                                .arg(singular.toLower()));
    connect(ledger_btn_, &QPushButton::clicked, this, &FlatsPage::on_ledger_account);
    settings_btn_ = bar.add_button(QStringLiteral("\u2699 Society"));
    settings_btn_->setToolTip(QStringLiteral("Society-wide settings: unit type (flats vs plots) and area unit."));
    connect(settings_btn_, &QPushButton::clicked, this, &FlatsPage::on_settings);

    // Room for "12,34,567.00 (advance)" after the symbol, "Owner-Occupied" and "Built-up area
    // (sq ft)"; the people columns share the rest.
    add_table(root, table_headers(), {COL_OWNER, COL_TENANT},
              {{COL_NO, 90}, {COL_BLOCK, 70}, {COL_TYPE, 100}, {COL_AREA, 175}, {COL_PAYER, 95}, {COL_OUTSTANDING, 190},
               {COL_STATUS, 135}});

    // Has to stay last: relabel() dereferences the header labels, Add button, filter field and
    // table, which exist only after the steps above.
    relabel();
}

// Asks the billing service on every call and caches nothing, so a schedule changed on another page
// is picked up at the next reload.
bool FlatsPage::billed_by_built_up() const
{
    return BillingRunService(flats_.session()).billing_area_basis() == auto_billing::AREA_BUILTUP;
}

// Rewrites the header, Add button, hints and column titles from the current settings. It touches
// no rows, so a change that also affects cell contents needs a refresh() after it, as in
// on_settings_saved().
void FlatsPage::relabel()
{
    const QString plural = settings_.unit_noun(true);
    const QString singular = settings_.unit_noun(false);
    header_.title->setText(plural);
    header_.subtitle->setText(QStringLiteral("All %1 in the society. Each %2 has its own ledger under Sundry Debtors "
                                            "for maintenance billing.")
                                 .arg(plural.toLower(), singular.toLower()));
    add_btn_->setText(QStringLiteral("+ Add ") + singular);
    // The hint quotes the Add button's own text, so the button must have been renamed first or the
    // hint would name the old label.
    table_utils::set_empty_hint(table_, QStringLiteral("No %1 to show. Click \u201c%2\u201d to add one.")
                                            .arg(plural.toLower(), add_btn_->text()));
    filter_edit_->setPlaceholderText(QStringLiteral("\U0001F50D Filter by %1 no / block / owner / tenant\u2026")
                                         .arg(singular.toLower()));
    table_->records()->set_headers(table_headers());
}

// Ledger account and settings stay enabled for everyone. Reactivate is shown according to the
// toggle alone, so with inactive units listed a read-only user sees it greyed out.
void FlatsPage::update_permissions()
{
    const bool can_edit = actor_.can(FLATS_PERMISSION);
    for (QPushButton* b : {add_btn_, delete_btn_, reactivate_btn_})
        b->setEnabled(can_edit);
    reactivate_btn_->setVisible(show_inactive_->isChecked());
}

// Runs in a fixed order: rows, then balances for those rows, then the total, then the column
// definitions, and last the footer and tiles. Table, footer and tiles therefore describe the same
// moment.
void FlatsPage::reload()
{
    using record_table::Look;
    const bool include_inactive = show_inactive_->isChecked();
    // The argument means "active only", hence the negation of the toggle.
    const QVector<FlatListRow> rows = flats_.list_flats(!include_inactive);
    // Active flats only: the service's own set of them, read without a list of ids.
    std::optional<QVector<qint64>> ids;
    // An unset list asks for the active flats, which would leave the inactive ones without a
    // balance, so their ids are passed explicitly. With no rows at all the list is set but empty,
    // which is not the same as unset.
    if (include_inactive) {
        ids.emplace();
        ids->reserve(rows.size());
        for (const FlatListRow& f : rows)
            ids->append(f.id);
    }
    // Held by shared pointer because owing_of is copied into several column callbacks: each copy
    // then shares one hash and keeps it alive after this method returns.
    const auto balances =
        std::make_shared<const QHash<qint64, FlatBalance>>(flats_.outstanding_balance_for_flats(ids));
    // Sums debts only and does not net advances against them. Balances of 1,200.00 debit, 300.00
    // credit and 0.005 debit give 1,200.00: the credit is an advance and the last is under the
    // threshold.
    double owed = 0.0;
    for (const FlatListRow& f : rows) {
        const auto b = balances->constFind(f.id);
        if (b != balances->constEnd() && b->balance > 0.01 && b->type != QStringLiteral("Cr"))
            owed += b->balance;
    }

    const QString danger = flats_colour("danger").name();
    const QString success = flats_colour("success").name();
    const QString dim = flats_colour("text_dim").name();
    const QString warning = flats_colour("warning").name();
    const QString dash = QStringLiteral("\u2014");
    // The basis may have changed on the Billing page since the last reload.
    const bool by_built_up = billed_by_built_up();
    table_->records()->set_headers(table_headers());
    // What a flat owes: none below a paisa; an advance shows as such and
    // sorts below every debt.
    struct Owing {
        // The defaults describe a flat that owes nothing: an empty cell, sort value 0 and no
        // colour of its own.
        QString text;
        double value = 0.0;
        QString colour;
    };
    // Derives text, sort value and colour from one place so they cannot disagree. A 500.00 debit
    // gives +500 in the danger colour; a 500.00 credit gives "(advance)", -500 and the success
    // colour, so ascending order runs advances, settled flats, debts.
    const auto owing_of = [balances, danger, success](const FlatListRow& f) {
        Owing o;
        const auto b = balances->constFind(f.id);
        if (b != balances->constEnd() && b->balance > 0.01) {
            const bool debit = b->type != QStringLiteral("Cr");
            o.text = fmt_money(b->balance) + (debit ? QString() : QStringLiteral(" (advance)"));
            o.value = debit ? b->balance : -b->balance;
            o.colour = debit ? danger : success;
        }
        return o;
    };
    // Each text() or number() call below adds the next column, nine in all, in the order of the
    // Column enum. Inserting or moving one means changing the enum, table_headers() and the widths
    // in build_ui() as well.
    record_table::RowsOf<FlatListRow> shown(rows);
    shown.text([](const FlatListRow& f) { return f.flat_no; })
        .text([](const FlatListRow& f) { return f.block; })
        .text([](const FlatListRow& f) { return f.flat_type; })
        .number([by_built_up](const FlatListRow& f) { return billed_area(f, by_built_up); },
                [by_built_up](const FlatListRow& f) {
                    // The first callback gives the number to sort by, this one the text to show.
                    // An area of 0 is left blank but still sorts as 0, below every positive area.
                    const double area = billed_area(f, by_built_up);
                    return area == 0.0 ? QString() : fmt_amount(area, 0);
                })
        .text([dash](const FlatListRow& f) { return f.primary_owner_name.isEmpty() ? dash : f.primary_owner_name; })
        .text([dash](const FlatListRow& f) { return f.primary_tenant_name.isEmpty() ? dash : f.primary_tenant_name; })
        .text([](const FlatListRow& f) {
            // A flat with no recorded payer is shown as paid for by its owner.
            return register_ui::title_case(f.bill_payer.isEmpty() ? QStringLiteral("OWNER") : f.bill_payer);
        })
        .number([owing_of](const FlatListRow& f) { return owing_of(f).value; },
                [owing_of](const FlatListRow& f) { return owing_of(f).text; },
                [owing_of](const FlatListRow& f) { return Look{owing_of(f).colour}; })
        .text([](const FlatListRow& f) { return status_text(f); },
              [dim, warning](const FlatListRow& f) {
                  // Inactive is tested first, so a deactivated vacant flat is dimmed and not shown
                  // in the warning colour.
                  return Look{!f.active                                            ? dim
                              : f.occupation_status == FlatsService::VACANT ? warning
                                                                                   : QString()};
              })
        .key([](const FlatListRow& f) { return f.id; });
    // Keeps the very vector the table shows, so that a source row number from the table is a valid
    // index in selected_flat().
    records_ = shown.records();
    table_->show_rows(shown);
    // The new rows know nothing of the text already typed, so the filter is applied to them again.
    apply_filter(filter_edit_->text());

    // Counts the rows loaded, not those the filter lets through; typing in the filter leaves this
    // line as it is.
    QString line = QStringLiteral("%1 flat(s)  \u00B7  Total outstanding: %2")
                       .arg(rows.size())
                       .arg(fmt_money(owed));
    if (include_inactive)
        line += QStringLiteral("  \u00B7  showing inactive too");
    summary_->setText(line);
    update_tiles(rows, *balances, owed);
}

// Works on the rows and balances reload() has just read, so it makes no query of its own. With 40
// rows of which 34 are occupied, the occupied tile shows 85% over "34 of 40".
void FlatsPage::update_tiles(const QVector<FlatListRow>& rows, const QHash<qint64, FlatBalance>& balances,
                             double owed)
{
    // The four tiles are made in one call, so the first pointer stands for all of them.
    if (!kpi_total_)
        return;
    try {
        const int total = int(rows.size());
        int occupied = 0;
        int inactive = 0;
        for (const FlatListRow& f : rows) {
            if (is_occupied(f))
                ++occupied;
            if (!f.active)
                ++inactive;
        }
        int owing = 0;
        for (const FlatBalance& b : balances)
            if (b.balance > 0.01 && b.type == QStringLiteral("Dr"))
                ++owing;

        kpi_total_->set_value(QString::number(total));
        kpi_total_->set_delta(show_inactive_->isChecked() ? QStringLiteral("showing inactive too")
                                                          : QStringLiteral("active only"));
        kpi_occupied_->set_value(QString::number(register_ui::percent_of(occupied, total)) + QStringLiteral("%"));
        kpi_occupied_->set_delta(QStringLiteral("%1 of %2").arg(occupied).arg(total));
        // To the paisa, as the footer under the table says it.
        kpi_dues_->set_value(fmt_money(owed > 0 ? owed : 0.0));
        kpi_dues_->set_delta(QStringLiteral("%1 flat(s) with dues").arg(owing));
        kpi_inactive_->set_value(QString::number(inactive));
        kpi_inactive_->set_delta(QStringLiteral("deactivated / archived"));
    } catch (...) {
        // The tiles are a summary; the table already holds the facts.
    }
}

// Goes through the source row, which is independent of the sorting and filtering of the view. The
// pointer aims into records_ and dies when the next reload replaces that vector, so copy what is
// needed before refreshing or opening a dialog.
const FlatListRow* FlatsPage::selected_flat() const
{
    const std::optional<int> row = table_->current_source_row();
    return row && records_ && *row < records_->size() ? &records_->at(*row) : nullptr;
}

// Returns the id by value, so unlike the pointer from selected_flat() it stays usable across a
// reload.
std::optional<qint64> FlatsPage::selected_flat_id() const
{
    const FlatListRow* f = selected_flat();
    return f ? std::optional<qint64>(f->id) : std::nullopt;
}

QString FlatsPage::no_selection_title() const
{
    return QStringLiteral("No %1 selected").arg(settings_.unit_noun().toLower());
}

// The permission is checked here too, since the slot is public and can be reached without the
// disabled button. Each save signal refreshes the table while the dialog may still be open.
void FlatsPage::on_add()
{
    if (!require_permission(this, actor_, FLATS_PERMISSION))
        return;
    run_or_report(this, [&] {
        FlatDialog dialog(flats_, owners_, std::nullopt, actor_, this, &settings_);
        connect(&dialog, &FlatDialog::saved, this, &FlatsPage::refresh);
        dialog.exec();
    });
}

// Passes the dialog an id and not the record, because a save made while it runs refreshes the page
// and replaces records_.
void FlatsPage::on_edit()
{
    const std::optional<qint64> id = selected_flat_id();
    if (!id) {
        QMessageBox::information(this, no_selection_title(), QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    // Opening is allowed to every role (a read-only one sees the unit with
    // Save disabled); the dialog checks the permission on Save.
    run_or_report(this, [&] {
        FlatDialog dialog(flats_, owners_, id, actor_, this, &settings_);
        connect(&dialog, &FlatDialog::saved, this, &FlatsPage::refresh);
        dialog.exec();
    });
}

void FlatsPage::on_ledger_account()
{
    const FlatListRow* f = selected_flat();
    if (!f) {
        QMessageBox::information(this, no_selection_title(),
                                 QStringLiteral("Pick a row first, then click Ledger account."));
        return;
    }
    Navigator* nav = navigator_of(this);
    // The ledger is opened by its name, so a ledger id without a name is not enough to go on.
    if (!nav || !f->ledger_id || f->ledger_name.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("No ledger"),
                                 QStringLiteral("%1 %2 has no ledger account yet.")
                                     .arg(settings_.unit_noun(false), f->flat_no));
        return;
    }
    nav->open_ledger_account(f->ledger_name);
}

// Deactivates the flat and deletes no row. The sequence is permission, selection, confirmation,
// write, audit, refresh, and each of the first four can end it.
void FlatsPage::on_delete()
{
    if (!require_permission(this, actor_, FLATS_PERMISSION))
        return;
    const std::optional<qint64> id = selected_flat_id();
    if (!id) {
        QMessageBox::information(this, no_selection_title(), QStringLiteral("Pick a row first, then click Delete."));
        return;
    }
    // Copied before the question opens: the message box runs an event loop, in which a reload
    // could replace records_ or move the selection. The id above is held by value for the same
    // reason.
    const QString flat_no = selected_flat()->flat_no;
    // No is the default button, so pressing Enter by reflex leaves the flat active.
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Delete flat?"),
        QStringLiteral("Deactivate flat %1?\n\nThe flat will be hidden from active lists and removed from the "
                       "resident portal on the next cloud sync. Its companion ledger stays in the books so existing "
                       "vouchers remain valid \u2014 use 'Show inactive' to bring it back if needed.")
            .arg(flat_no),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // A failure is reported here and ends the slot, so the audit trail never records a
    // deactivation that did not happen.
    if (!run_or_report(this, [&] { acting(actor_, flats_).deactivate_flat(*id); }, QStringLiteral("Delete failed")))
        return;
    page_audit(this, actor_, QStringLiteral("deactivate_flat"), QStringLiteral("flat"), *id,
               QStringLiteral("Deactivated flat %1").arg(flat_no),
               AuditSnapshot{{QStringLiteral("active"), 1}}, AuditSnapshot{{QStringLiteral("active"), 0}});
    refresh();
}

void FlatsPage::on_reactivate()
{
    if (!require_permission(this, actor_, FLATS_PERMISSION))
        return;
    const std::optional<qint64> id = selected_flat_id();
    if (!id) {
        QMessageBox::information(
            this, no_selection_title(),
            QStringLiteral("Click 'Show inactive', pick the row to reactivate, then click Reactivate."));
        return;
    }
    const QString flat_no = selected_flat()->flat_no;
    // Read before the write, while the record still holds the old state. Reactivating a flat that
    // is already active goes through the service but leaves no audit entry, as nothing changed.
    const bool was_active = selected_flat()->active;
    if (!run_or_report(this, [&] { acting(actor_, flats_).reactivate_flat(*id); }, QStringLiteral("Reactivate failed")))
        return;
    if (!was_active)
        page_audit(this, actor_, QStringLiteral("reactivate_flat"), QStringLiteral("flat"), *id,
                   QStringLiteral("Reactivated flat %1").arg(flat_no),
                   AuditSnapshot{{QStringLiteral("active"), 0}}, AuditSnapshot{{QStringLiteral("active"), 1}});
    refresh();
}

// Prefers the full settings page of the surrounding window. The small dialog opens only when there
// is no navigator or it cannot select a page with that label.
void FlatsPage::on_settings()
{
    if (Navigator* window = navigator_of(this)) {
        if (window->select_page_by_label(QStringLiteral("Society Settings")))
            return;
    }
    UnitSettingsDialog dialog(settings_, actor_, this);
    connect(&dialog, &UnitSettingsDialog::saved, this, &FlatsPage::on_settings_saved);
    dialog.exec();
}

// Both steps are needed: relabel() renews the unit noun and area unit in the texts, refresh()
// renews the rows and footer.
void FlatsPage::on_settings_saved()
{
    relabel();
    refresh();
}
