/*
 * Shows the member list as a table with count tiles and runs the actions on the selected member.
 * reload() masks the service's rows into records_, builds the table from them and then updates the
 * tiles; the selection is read back from records_ by row index. Actions take a copy of the id and
 * name first, because a refresh can replace records_. Adding, editing and flat links go through
 * dialogs that refresh the page when they save, while deactivate and reactivate call the service
 * here and write their own audit entry.
 */
#include "app/pages/register/members_page.h"

#include "app/pages/register/assign_flat_dialog.h"
#include "app/pages/common/audit_hooks.h"
#include "app/pages/register/member_dialog.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/platform/errors.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/reload_on_change.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One permission covers add, assign, unassign, deactivate and reactivate; on_edit() does not ask
// for it.
const QString MEMBERS_PERMISSION = QString::fromLatin1(auth::EDIT_MEMBERS);
// Under the Name cell, beside the id: the member's link text and active flag.


bool has_role(const QString& flats_csv, const QString& role)
{
    // The space and both brackets are part of the match, so "A-101 (OWNER)" has the role OWNER but
    // "A-101 (CO-OWNER)" does not. The comparison is case-sensitive.
    return flats_csv.contains(QStringLiteral(" (") + role + QStringLiteral(")"));
}

} // namespace

MembersPage::MembersPage(const CompanySession& session, QWidget* parent)
    : PermissionedPage(session.actor, parent), owners_(session), flats_(session)
{
    set_audit_context(this, session);
    // The widgets must exist before the first refresh: reload() uses show_inactive_, table_ and
    // filter_edit_ without a null check.
    build_ui();
    refresh();
    // Flats are watched too because the Flats column and three of the tiles depend on flat links.
    reload_while_visible(this, {RecordKind::Members, RecordKind::Flats}, [this] { refresh(); });
}

// The first case that fits wins, and a mode without its own reference falls through: a UPI member
// with no UPI id but a bank account is shown by the account's last four digits. Without a mode the
// result is empty even when bank details exist, and the table then shows a dash.
QString MembersPage::payment_summary(const OwnerRecord& r)
{
    // Trimmed so that a mode of blanks counts as no mode.
    const QString mode = r.preferred_payment_mode.trimmed();
    if (mode == OwnersService::PAY_BY_UPI && !r.upi_id.isEmpty())
        return QStringLiteral("UPI \u00B7 ") + r.upi_id;
    // Long mandate references are cut to 12 characters to fit the column: ABCD1234567890 shows as
    // ABCD12345678.
    if (mode == OwnersService::PAY_BY_NACH && !r.nach_mandate_ref.isEmpty())
        return QStringLiteral("NACH \u00B7 ") + r.nach_mandate_ref.left(12);
    if (!mode.isEmpty() && (!r.bank_account_no.isEmpty() || !r.bank_ifsc.isEmpty()))
        return register_ui::title_case(mode) + QStringLiteral(" \u00B7 \u00B7\u00B7\u00B7\u00B7") +
               r.bank_account_no.right(4);
    if (!mode.isEmpty())
        return register_ui::title_case(mode);
    return QString();
}

// Residence is tested first, so plain "Active" means both resident and active; an active
// non-resident reads "Absentee".
QString MembersPage::status_text(const OwnerRecord& r)
{
    if (!r.is_resident)
        return r.active ? QStringLiteral("Absentee") : QStringLiteral("Absentee (inactive)");
    return r.active ? QStringLiteral("Active") : QStringLiteral("Inactive");
}

void MembersPage::build_ui()
{
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, QStringLiteral("Member Directory"),
                           QStringLiteral("People associated with the society \u2014 owners, tenants, family. "
                                          "Link a person to one or more flats."));

    // The titles and the pointers run in the same order, so a tile moved in one list must be moved
    // in the other.
    page_frame::add_tiles(this, root,
                          {{QStringLiteral("Total members"), QStringLiteral("0"), QString()},
                           {QStringLiteral("Owners"), QStringLiteral("0"), QStringLiteral("good")},
                           {QStringLiteral("Tenants"), QStringLiteral("0"), QString()},
                           {QStringLiteral("Unlinked"), QStringLiteral("0"), QStringLiteral("warn")}},
                          {&kpi_members_, &kpi_owners_, &kpi_tenants_, &kpi_unlinked_});

    page_frame::Bar bar(this, root);
    add_filter(bar, QStringLiteral("\U0001F50D Filter by name / phone / email / flat / UPI\u2026"));
    show_inactive_ = bar.add_button(QStringLiteral("Show inactive"));
    show_inactive_->setCheckable(true);
    // toggled also fires when code sets the button's state, so the list follows the button however
    // it was changed.
    connect(show_inactive_, &QPushButton::toggled, this, [this] { refresh(); });
    add_add_edit(bar, QStringLiteral("+ Add Member"));
    assign_btn_ = bar.add_button(QStringLiteral("Assign to flat\u2026"));
    connect(assign_btn_, &QPushButton::clicked, this, &MembersPage::on_assign);
    unassign_btn_ = bar.add_button(QStringLiteral("Unassign\u2026"));
    unassign_btn_->setToolTip(QStringLiteral("Remove one of the selected member's flat links."));
    connect(unassign_btn_, &QPushButton::clicked, this, &MembersPage::on_unassign);
    deactivate_btn_ = bar.add_button(QStringLiteral("Deactivate"));
    deactivate_btn_->setToolTip(QStringLiteral("Hide the selected member from active lists; their record and flat "
                                               "links are kept."));
    connect(deactivate_btn_, &QPushButton::clicked, this, &MembersPage::on_deactivate);
    reactivate_btn_ = bar.add_button(QStringLiteral("Reactivate"));
    reactivate_btn_->setToolTip(QStringLiteral("Mark the selected inactive member as active again. Visible only when "
                                               "'Show inactive' is on."));
    connect(reactivate_btn_, &QPushButton::clicked, this, &MembersPage::on_reactivate);

    // The headings follow the order of the Column enum, and the chain of text() calls in reload()
    // follows it as well. A new or moved column has to change in all three places.
    add_table(root,
              {QStringLiteral("Name"), QStringLiteral("Phone"), QStringLiteral("Email"), QStringLiteral("PAN"),
               QStringLiteral("Payment"), QStringLiteral("Flats"), QStringLiteral("Status")},
              {COL_NAME, COL_FLATS},
              {{COL_PHONE, 110}, {COL_EMAIL, 180}, {COL_PAN, 100}, {COL_PAYMENT, 170}, {COL_STATUS, 110}});
    // Takes the wording from the Add button itself, so the button must already exist and the hint
    // cannot drift from its label.
    table_utils::set_empty_hint(table_, QStringLiteral("No members to show. Click \u201c%1\u201d to add one.")
                                            .arg(add_btn_->text()));
}

void MembersPage::update_permissions()
{
    // Disabling the buttons is only the visible half: the action slots are public and check the
    // permission again themselves.
    const bool can_edit = actor_.can(MEMBERS_PERMISSION);
    for (QPushButton* b : {add_btn_, assign_btn_, unassign_btn_, deactivate_btn_, reactivate_btn_})
        b->setEnabled(can_edit);
    reactivate_btn_->setVisible(show_inactive_->isChecked());
}

void MembersPage::reload()
{
    const bool include_inactive = show_inactive_->isChecked();
    // The argument is negated because list_owners() is passed true when only active members are
    // wanted.
    const QVector<OwnerListRow> rows = owners_.list_owners(!include_inactive);
    // Lists never show whole identity or account numbers. The service hands
    // the same list back while the file is unchanged: its masked copy stands.
    if (!records_ || !rows.isSharedWith(listed_)) {
        QVector<OwnerListRow> masked;
        masked.reserve(rows.size());
        for (const OwnerListRow& m : rows)
            masked.append(m.masked());
        // A fresh list replaces the old one instead of changing it, so a holder of the previous
        // pointer still sees consistent rows. Pointers from selected_record() do not keep the old
        // list alive.
        records_ = std::make_shared<const QVector<OwnerListRow>>(std::move(masked));
        // Must be set together with records_. Keeping this reference also keeps the service's
        // buffer alive, so a different list cannot turn up at the same address and pass
        // isSharedWith() by chance.
        listed_ = rows;
    }
    using record_table::Look;
    using M = OwnerListRow;
    const QString dim = theme::THEME().value(QStringLiteral("text_dim"));
    // The column lambdas capture dash and dim by value, so they do not refer to locals of this
    // method.
    const QString dash = QStringLiteral("\u2014");
    record_table::RowsOf<M> shown(records_);
    shown.text([](const M& m) { return m.name; })
        .text([](const M& m) { return m.primary_phone; })
        .text([](const M& m) { return m.email; })
        .text([](const M& m) { return m.pan; })
        .text([dash](const M& m) {
            // Runs on the masked row, so the summary can show no more of a number than masked()
            // left in it.
            const QString payment = payment_summary(m);
            return payment.isEmpty() ? dash : payment;
        })
        .text([dash](const M& m) { return m.flats_csv.isEmpty() ? dash : m.flats_csv; },
              [](const M& m) { return Look{{}, {}, false, m.flats_csv}; })
        .text([](const M& m) { return status_text(m); },
              [dim](const M& m) { return Look{m.active ? QString() : dim}; })
        .key([](const M& m) { return m.id; });
    // selected_record() uses the table's source row as an index into records_, so the page must
    // hold the same list the table was built from.
    records_ = shown.records();
    table_->show_rows(shown);
    // The rows were just replaced, so the text still standing in the filter box has to be applied
    // to them again.
    apply_filter(filter_edit_->text());

    // Counts the loaded rows, not those that pass the filter.
    QString line = QStringLiteral("%1 member(s)").arg(rows.size());
    if (include_inactive)
        line += QStringLiteral("  \u00B7  showing inactive too");
    summary_->setText(line);
    update_tiles(rows);
}

void MembersPage::update_tiles(const QVector<OwnerListRow>& rows)
{
    if (!kpi_members_)
        return;
    try {
        const int total = int(rows.size());
        int owners = 0;
        int tenants = 0;
        int unlinked = 0;
        for (const OwnerListRow& m : rows) {
            // Unlinked means no flat text at all. A member linked under a role other than owner or
            // tenant is counted in neither of those tiles, nor here.
            if (m.flats_csv.trimmed().isEmpty())
                ++unlinked;
            // Counts members, not links: "A-101 (OWNER), A-102 (OWNER)" adds one owner. "A-101
            // (OWNER), B-202 (TENANT)" adds one to both tiles, so the tiles need not sum to the
            // total.
            if (has_role(m.flats_csv, QStringLiteral("OWNER")))
                ++owners;
            if (has_role(m.flats_csv, QStringLiteral("TENANT")))
                ++tenants;
        }
        const QString of_members = QStringLiteral("% of members");
        kpi_members_->set_value(QString::number(total));
        kpi_members_->set_delta(show_inactive_->isChecked() ? QStringLiteral("showing inactive too")
                                                            : QStringLiteral("active only"));
        kpi_owners_->set_value(QString::number(owners));
        kpi_owners_->set_delta(QString::number(register_ui::percent_of(owners, total)) + of_members);
        kpi_tenants_->set_value(QString::number(tenants));
        kpi_tenants_->set_delta(QString::number(register_ui::percent_of(tenants, total)) + of_members);
        kpi_unlinked_->set_value(QString::number(unlinked));
        kpi_unlinked_->set_delta(QStringLiteral("not yet assigned to a flat"));
    } catch (...) {
        // The tiles are a summary; the table already holds the facts.
    }
}

const OwnerListRow* MembersPage::selected_record() const
{
    // The row has to be a position in the full list, because a filter shifts positions on screen.
    // The size check covers a row beyond the present list. The pointer returned is good only until
    // reload() replaces records_, so copy what must outlast a dialog.
    const std::optional<int> row = table_->current_source_row();
    return row && records_ && *row < records_->size() ? &records_->at(*row) : nullptr;
}

std::optional<MembersPage::Selected> MembersPage::selected_owner() const
{
    const OwnerListRow* m = selected_record();
    if (!m)
        return std::nullopt;
    // Returned by value, so it survives a refresh while a message box or dialog is open.
    return Selected{m->id, m->name};
}

std::optional<MembersPage::Selected> MembersPage::selected_or_say(const QString& hint)
{
    std::optional<Selected> sel = selected_owner();
    if (!sel)
        QMessageBox::information(this, QStringLiteral("No member selected"), hint);
    return sel;
}

void MembersPage::run_dialog(SaveDialog& dialog)
{
    // Connected before exec(), which returns only after the dialog has closed; a later connection
    // would miss the save.
    connect(&dialog, &SaveDialog::saved, this, &MembersPage::refresh);
    dialog.exec();
}

void MembersPage::on_add()
{
    if (!require_permission(this, actor_, MEMBERS_PERMISSION))
        return;
    run_or_report(this, [&] {
        // No id puts the dialog in add mode.
        MemberDialog dialog(owners_, std::nullopt, actor_, this);
        run_dialog(dialog);
    });
}

void MembersPage::on_edit()
{
    const std::optional<Selected> sel = selected_or_say(QStringLiteral("Pick a row first, then click Edit."));
    if (!sel)
        return;
    // Every role may open the record; the dialog checks the permission on Save.
    run_or_report(this, [&] {
        MemberDialog dialog(owners_, sel->id, actor_, this);
        run_dialog(dialog);
    });
}

void MembersPage::on_assign()
{
    if (!require_permission(this, actor_, MEMBERS_PERMISSION))
        return;
    const std::optional<Selected> sel =
        selected_or_say(QStringLiteral("Pick a member first, then Assign to flat\u2026"));
    if (!sel)
        return;
    run_or_report(this, [&] {
        AssignFlatDialog dialog(flats_, sel->id, sel->name, actor_, this);
        run_dialog(dialog);
    });
}

void MembersPage::on_unassign()
{
    if (!require_permission(this, actor_, MEMBERS_PERMISSION))
        return;
    const std::optional<Selected> sel = selected_or_say(QStringLiteral("Pick a member first, then Unassign\u2026"));
    if (!sel)
        return;
    run_or_report(this, [&] {
        // Copied before any dialog opens, as a refresh could free the record. The dereference
        // holds because selected_or_say() has just found this record and nothing has reloaded the
        // page since.
        const QString flats_csv = selected_record()->flats_csv;
        const QVector<MemberLink> links = links_of_member(flats_, sel->id, flats_csv);
        // The row may show flats and still yield no links, so the result is tested here and not
        // the text. The return leaves only the lambda.
        if (links.isEmpty()) {
            QMessageBox::information(this, QStringLiteral("No flat links"),
                                     QStringLiteral("%1 is not linked to any active flat.").arg(sel->name));
            return;
        }
        UnassignFlatDialog dialog(flats_, sel->id, sel->name, links, actor_, this);
        run_dialog(dialog);
    });
}

void MembersPage::on_deactivate()
{
    if (!require_permission(this, actor_, MEMBERS_PERMISSION))
        return;
    const std::optional<Selected> sel = selected_or_say(QStringLiteral("Pick a row first, then click Deactivate."));
    if (!sel)
        return;
    // No is the default button, so a stray Enter does not deactivate anyone.
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Deactivate member?"),
        QStringLiteral("Deactivate %1?\n\nThe member is hidden from active lists. Their record and flat links are "
                       "kept \u2014 use 'Show inactive' to bring them back if needed.")
            .arg(sel->name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // A failure has already been reported when this returns, and it ends the action: no audit
    // entry is written for a change that did not happen.
    if (!run_or_report(this, [&] { acting(actor_, owners_).deactivate_owner(sel->id); }, QStringLiteral("Deactivate failed")))
        return;
    page_audit(this, actor_, QStringLiteral("deactivate_member"), QStringLiteral("owner"), sel->id,
               QStringLiteral("Deactivated member %1").arg(sel->name), AuditSnapshot{{QStringLiteral("active"), 1}},
               AuditSnapshot{{QStringLiteral("active"), 0}});
    refresh();
}

void MembersPage::on_reactivate()
{
    if (!require_permission(this, actor_, MEMBERS_PERMISSION))
        return;
    const std::optional<Selected> sel = selected_or_say(
        QStringLiteral("Click 'Show inactive', pick the row to reactivate, then click Reactivate."));
    if (!sel)
        return;
    // Read before the update, since it decides whether there is a change to audit and the record
    // may be replaced afterwards.
    const bool was_active = selected_record()->active;
    try {
        OwnerEdit e;
        e.active = true;
        acting(actor_, owners_).update_owner(sel->id, e);
    } catch (const UserError& e) {
        // The service speaks of owners; this page of members.
        QMessageBox::critical(this, QStringLiteral("Reactivate failed"),
                              e.message() == QStringLiteral("Owner not found.") ? QStringLiteral("Member not found.")
                                                                                 : e.message());
        return;
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Reactivate failed"), error_text(e));
        return;
    }
    // Reactivating a member who was already active changes nothing, so it leaves no entry in the
    // audit trail.
    if (!was_active)
        page_audit(this, actor_, QStringLiteral("reactivate_member"), QStringLiteral("owner"), sel->id,
                   QStringLiteral("Reactivated member %1").arg(sel->name),
                   AuditSnapshot{{QStringLiteral("active"), 0}}, AuditSnapshot{{QStringLiteral("active"), 1}});
    refresh();
}
