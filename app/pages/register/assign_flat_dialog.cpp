/*
 * Provides two dialogs that link a member to a flat and remove such a link, and a helper that
 * finds a member's links. Both dialogs fill their choices in the constructor, check the choice in
 * before_write(), then change the database and write the audit entry in write(), which relies on
 * that check having passed. In the assign dialog the role steers the form: it shows or hides the
 * tenancy fields, suggests the primary tick and decides which fields are saved. links_of_member()
 * yields the kind of list that the unassign dialog takes.
 */
#include "app/pages/register/assign_flat_dialog.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "ui/kit/error_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

using register_ui::INPUT_HEIGHT;

namespace {


// Whole amounts from 0 upwards. Zero doubles as "not given", see unless_zero().
QDoubleSpinBox* money_box(QWidget* parent, double maximum)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0, maximum);
    box->setDecimals(0);
    box->setPrefix(money_symbol() + QLatin1Char(' '));
    box->setFixedHeight(INPUT_HEIGHT);
    return box;
}

// A box left at 0 is stored as no value rather than as an amount of zero: 0 gives nullopt, 12000
// gives 12000.
std::optional<double> unless_zero(const QDoubleSpinBox* box)
{
    return box->value() == 0 ? std::nullopt : std::optional<double>(box->value());
}

QString link_text(const QString& flat_no, const QString& role, bool primary)
{
    return QStringLiteral("%1 \u2014 %2%3")
        .arg(flat_no, register_ui::title_case(role), primary ? QStringLiteral(" (primary)") : QString());
}

} // namespace

// The combo boxes are filled before their signals are connected, so the handlers do not run on a
// half-built form. The closing call to on_role_change() then brings the fields and the tick into
// line with the first role and flat.
AssignFlatDialog::AssignFlatDialog(const FlatsService& flats, qint64 owner_id, const QString& owner_name, const Actor& actor,
                                   QWidget* parent)
    : SaveDialog(actor, auth::EDIT_MEMBERS, parent, QStringLiteral("Assign"), QStringLiteral("Cannot assign")),
      flats_(flats), owner_id_(owner_id), owner_name_(owner_name)
{
    set_audit_context(this, flats_.session());
    QVBoxLayout* root = add_root(QStringLiteral("Assign %1 to a flat").arg(owner_name), 480);
    form_ = new QFormLayout;
    form_->setSpacing(8);

    flat_combo_ = new QComboBox(this);
    flat_combo_->setFixedHeight(INPUT_HEIGHT);
    for (const FlatListRow& f : flats_.list_flats(true))
        flat_combo_->addItem(f.flat_no, f.id);

    role_ = new QComboBox(this);
    role_->setFixedHeight(INPUT_HEIGHT);
    // The role code is the item data that the comparisons and the saved link use; the title-cased
    // text is for display.
    for (const QString& code : FlatsService::VALID_LINK_ROLES)
        role_->addItem(register_ui::title_case(code), code);

    is_primary_ = new QCheckBox(QStringLiteral("Primary billing contact for this flat in this role"), this);

    // Tenancy dates may be unknown when the link is made: they start unset.
    const auto date_field = [this] {
        auto* d = new OptionalDateEdit(this);
        d->setFixedHeight(INPUT_HEIGHT);
        return d;
    };
    tenancy_from_ = date_field();
    tenancy_to_ = date_field();
    police_ref_ = new QLineEdit(this);
    police_ref_->setFixedHeight(INPUT_HEIGHT);
    police_ref_->setPlaceholderText(QStringLiteral("e.g. PS-Vasant-Kunj/2025/0421"));
    police_date_ = date_field();
    monthly_rent_ = money_box(this, 9999999);
    deposit_ = money_box(this, 99999999);
    // The fields that belong to a tenancy. on_role_change() shows or hides exactly this list, so a
    // new tenant field has to be added here and in the tenant branch of write().
    tenancy_widgets_ = {tenancy_from_, tenancy_to_, police_ref_, police_date_, monthly_rent_, deposit_};

    form_->addRow(QStringLiteral("Flat *"), flat_combo_);
    form_->addRow(QStringLiteral("Role"), role_);
    form_->addRow(QString(), is_primary_);
    form_->addRow(QStringLiteral("Tenancy from"), tenancy_from_);
    form_->addRow(QStringLiteral("Tenancy to"), tenancy_to_);
    form_->addRow(QStringLiteral("Police verif. ref"), police_ref_);
    form_->addRow(QStringLiteral("Police verif. date"), police_date_);
    form_->addRow(QStringLiteral("Monthly rent"), monthly_rent_);
    form_->addRow(QStringLiteral("Security deposit"), deposit_);
    register_ui::centre_labels(form_);
    root->addLayout(form_);
    root->addStretch();

    add_save_buttons(root);

    connect(role_, &QComboBox::currentIndexChanged, this, &AssignFlatDialog::on_role_change);
    // A change of role reaches suggest_primary() through on_role_change(); a change of flat needs
    // its own connection, as the answer depends on both.
    connect(flat_combo_, &QComboBox::currentIndexChanged, this, &AssignFlatDialog::suggest_primary);
    // Once the user has set the tick, it is theirs.
    connect(is_primary_, &QCheckBox::clicked, this, [this] { primary_chosen_ = true; });
    on_role_change();
}

// Ticks the box when the chosen flat has no primary link in the chosen role. A flat with a primary
// owner but no primary tenant gives an unticked box for an owner and a ticked one for a tenant.
void AssignFlatDialog::suggest_primary()
{
    if (primary_chosen_)
        return;
    // The first owner (or tenant) of a flat becomes its billing contact unless
    // the user says otherwise; a flat that already has one keeps it.
    const QString role = role_->currentData().toString();
    const QVariant flat = flat_combo_->currentData();
    // Starts as true so that the other roles, and a form without a flat, end with the box
    // unticked.
    bool has_primary = true;
    if ((role == FlatsService::ROLE_OWNER || role == FlatsService::ROLE_TENANT) && flat.isValid()) {
        has_primary = false;
        for (const FlatLink& l : flats_.owners_for_flat(flat.toLongLong()))
            has_primary = has_primary || (l.is_primary && l.role == role);
    }
    // setChecked() does not emit clicked, so a suggestion does not count as the user's choice and
    // later changes of flat or role can still revise it.
    is_primary_->setChecked(!has_primary);
}

// Gives null while there is no form or when the field has no label, so callers test the result.
QWidget* AssignFlatDialog::label_for(QWidget* field) const { return form_ ? form_->labelForField(field) : nullptr; }

// The label is a widget of its own in the form layout, so it has to be hidden along with its field
// or it would be left standing alone. adjustSize() then fits the dialog to the rows that remain.
void AssignFlatDialog::on_role_change()
{
    const bool is_tenant = role_->currentData().toString() == FlatsService::ROLE_TENANT;
    for (QWidget* w : tenancy_widgets_) {
        w->setVisible(is_tenant);
        if (QWidget* label = label_for(w))
            label->setVisible(is_tenant);
    }
    suggest_primary();
    adjustSize();
}

// With no flats in the register the combo box is empty and its data invalid, which would otherwise
// turn into flat id 0 in write().
bool AssignFlatDialog::before_write()
{
    const QVariant flat = flat_combo_->currentData();
    if (flat.isValid() && !flat.isNull())
        return true;
    QMessageBox::warning(this, QStringLiteral("Pick a flat"), QStringLiteral("Add a flat first."));
    return false;
}

void AssignFlatDialog::write()
{
    const QVariant flat = flat_combo_->currentData();
    const qint64 flat_id = flat.toLongLong();
    const QString flat_no = flat_combo_->currentText();
    LinkFields f;
    f.role = role_->currentData().toString();
    f.is_primary = is_primary_->isChecked();
    // Hidden fields keep their contents. Someone who fills in a rent as tenant and then switches
    // to owner must not save that rent, so the tenancy values are read for a tenant alone.
    if (f.role == FlatsService::ROLE_TENANT) {
        // Takes over text that was typed but not yet committed, so that value() below returns what
        // the user sees in the box.
        monthly_rent_->interpretText();
        deposit_->interpretText();
        f.tenancy_from = tenancy_from_->iso();
        f.tenancy_to = tenancy_to_->iso();
        f.police_verification_ref = police_ref_->text().trimmed();
        f.police_verification_date = police_date_->iso();
        f.monthly_rent = unless_zero(monthly_rent_);
        f.security_deposit = unless_zero(deposit_);
    }
    // The link comes first, because the audit entry needs its id and must not be written if
    // assign_owner() throws.
    const qint64 link_id = acting(actor_, flats_).assign_owner(flat_id, owner_id_, f);
    // A new link has no earlier state, so the before snapshot is empty and the after snapshot
    // describes the link.
    page_audit(this, actor_, QStringLiteral("link_member"), QStringLiteral("flat"), flat_id,
               QStringLiteral("Linked %1 to flat %2 as %3%4")
                   .arg(owner_name_, flat_no, f.role, f.is_primary ? QStringLiteral(" (primary)") : QString()),
               std::nullopt,
               AuditSnapshot{{QStringLiteral("link_id"), link_id},
                             {QStringLiteral("owner_id"), owner_id_},
                             {QStringLiteral("flat_no"), flat_no},
                             {QStringLiteral("role"), f.role},
                             {QStringLiteral("is_primary"), int(f.is_primary)}});
}

// The text serves to narrow the search; the link ids, roles and primary flags come from the
// service. The pattern stops at a role in brackets and not at the first bracket or comma, so "A
// (East) (OWNER)" gives "A (East)". Text without a recognised role gives an empty result.
QVector<MemberLink> links_of_member(const FlatsService& flats, qint64 owner_id, const QString& flats_csv)
{
    // "A-101 (OWNER), B-2 (TENANT)": the flat numbers are what stands before
    // each role in brackets.
    static const QRegularExpression entry(QStringLiteral("(.+?) \\((OWNER|TENANT|FAMILY)\\)(?:, |$)"));
    // A set, because a member can hold two roles in one flat: "A-1 (OWNER), A-1 (TENANT)" gives
    // one number, the flat is looked at once, and the inner loop appends both links.
    QSet<QString> numbers;
    for (auto it = entry.globalMatch(flats_csv); it.hasNext();)
        numbers.insert(it.next().captured(1));
    QVector<MemberLink> out;
    // Saves reading the flats when there is nothing to look for.
    if (numbers.isEmpty())
        return out;
    for (const FlatListRow& f : flats.list_flats(true)) {
        if (!numbers.contains(f.flat_no))
            continue;
        for (const FlatLink& l : flats.owners_for_flat(f.id))
            if (l.owner_id == owner_id)
                out.append({l.link_id, f.id, f.flat_no, l.role, l.is_primary});
    }
    return out;
}

// Keeps its own copy of the links and adds one item for each in the same order. The item's
// position is therefore the index into links_, and sorting or filtering the combo box would break
// that.
UnassignFlatDialog::UnassignFlatDialog(const FlatsService& flats, qint64 owner_id, const QString& owner_name,
                                       const QVector<MemberLink>& links, const Actor& actor, QWidget* parent)
    : SaveDialog(actor, auth::EDIT_MEMBERS, parent, QStringLiteral("Unassign"), QStringLiteral("Cannot unassign")),
      flats_(flats), owner_id_(owner_id), owner_name_(owner_name), links_(links)
{
    set_audit_context(this, flats_.session());
    QVBoxLayout* root = add_root(QStringLiteral("Unassign %1 from a flat").arg(owner_name), 480);
    auto* form = new QFormLayout;
    form->setSpacing(8);
    link_combo_ = new QComboBox(this);
    link_combo_->setFixedHeight(INPUT_HEIGHT);
    for (const MemberLink& l : links_)
        link_combo_->addItem(link_text(l.flat_no, l.role, l.is_primary), l.link_id);
    form->addRow(QStringLiteral("Link *"), link_combo_);
    register_ui::centre_labels(form);
    root->addLayout(form);
    auto* note = new QLabel(QStringLiteral("The person stays in the member register. When the link was the flat's "
                                           "primary one, the next primary link of that role takes its place."),
                            this);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("page_subtitle"));
    root->addWidget(note);
    root->addStretch();

    add_save_buttons(root);
}

// Without links the current index is -1, and the dialog declines to write. This check is what
// makes the unchecked index in write() valid.
bool UnassignFlatDialog::before_write()
{
    const int i = link_combo_->currentIndex();
    return i >= 0 && i < links_.size();
}

// The details for the audit entry come from the copy held by the dialog, so they are still at hand
// after the link has been removed.
void UnassignFlatDialog::write()
{
    const MemberLink link = links_[link_combo_->currentIndex()];
    acting(actor_, flats_).unassign_owner(link.link_id);
    // The reverse of the assign entry: the removed link is the before snapshot and the after
    // snapshot is empty.
    page_audit(this, actor_, QStringLiteral("unlink_member"), QStringLiteral("flat"), link.flat_id,
               QStringLiteral("Unlinked %1 from flat %2 (%3)").arg(owner_name_, link.flat_no, link.role),
               AuditSnapshot{{QStringLiteral("link_id"), link.link_id},
                             {QStringLiteral("owner_id"), owner_id_},
                             {QStringLiteral("flat_no"), link.flat_no},
                             {QStringLiteral("role"), link.role},
                             {QStringLiteral("is_primary"), int(link.is_primary)}},
               std::nullopt);
}
