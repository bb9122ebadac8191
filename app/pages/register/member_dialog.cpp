/*
 * Adds or edits one member through a form of four tabs. The constructor fills the fields from the
 * stored record, or from a blank one, and then takes loaded_, a snapshot of the form as first
 * shown. On saving, before_write() settles the fields, and write() takes a second snapshot and
 * hands it to save_new() or save_edit(). An edit compares the two snapshots and sends the fields
 * that differ, together with the name. Both paths write an audit entry after the service has
 * accepted the data.
 */
#include "app/pages/register/member_dialog.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

using register_ui::INPUT_HEIGHT;

namespace {

// Shared by the two places in save_edit() that can find the record gone, so the user reads the
// same message from either.
const QString MEMBER_NOT_FOUND = QStringLiteral("Member not found.");

QString member_colour(const char* key) { return theme::THEME().value(QString::fromLatin1(key)); }

// A max_length of 0 means no limit is set.
QLineEdit* member_line_edit(QWidget* parent, const QString& text, const QString& placeholder = {}, int max_length = 0)
{
    auto* e = new QLineEdit(parent);
    // A longer value stored by other means is shown whole rather than cut.
    if (max_length > 0)
        e->setMaxLength(std::max(max_length, int(text.size())));
    e->setText(text);
    if (!placeholder.isEmpty())
        e->setPlaceholderText(placeholder);
    e->setFixedHeight(INPUT_HEIGHT);
    return e;
}

// The tab's form on page: its rows in order, the labels centred on their fields.
QWidget* tab_with(QWidget* page, std::initializer_list<std::pair<QString, QWidget*>> rows)
{
    // Giving the layout its page as parent installs it there. An empty label, as used for the
    // checkbox and the hint, leaves the label side of that row blank.
    auto* form = new QFormLayout(page);
    form->setSpacing(8);
    for (const auto& [label, widget] : rows)
        form->addRow(label, widget);
    register_ui::centre_labels(form);
    return page;
}

// Masks identifying numbers before they enter the audit trail. The keys must match those
// save_edit() passes to its text helper; a key renamed in one place only would let the full number
// through.
QString shown_identifier(const QString& key, const QString& value)
{
    static const QStringList masked = {QStringLiteral("pan"), QStringLiteral("kyc_id_number"),
                                       QStringLiteral("bank_account_no")};
    return masked.contains(key) ? mask_identifier(value) : value;
}

} // namespace

// An owner id of 0 is treated like no id, so the dialog then adds a member. The tabs are built
// before current_values() is called, since that reads every field.
MemberDialog::MemberDialog(const OwnersService& service, std::optional<qint64> owner_id, const Actor& actor, QWidget* parent)
    : SaveDialog(actor, auth::EDIT_MEMBERS, parent), service_(service),
      owner_id_(owner_id && *owner_id != 0 ? owner_id : std::nullopt)
{
    set_audit_context(this, service_.session());
    setWindowTitle(is_edit() ? QStringLiteral("Edit Member") : QStringLiteral("Add Member"));
    setMinimumSize(580, 460);
    setModal(true);

    if (is_edit())
        existing_ = service_.get_owner(*owner_id_);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(20, 20, 20, 20);

    header_ = new QLabel(existing_ ? QStringLiteral("\u270E Edit Member") : QStringLiteral("+ Add Member"), this);
    header_->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:%1;").arg(member_colour("accent")));
    root->addWidget(header_);

    // Without a record the tabs are filled from a default one, so the builders need no separate
    // branch for adding.
    const OwnerRecord record = existing_.value_or(OwnerRecord{});
    tabs_ = new QTabWidget(this);
    tabs_->addTab(build_contact_tab(record), QStringLiteral("Contact"));
    tabs_->addTab(build_kyc_tab(record), QStringLiteral("KYC"));
    tabs_->addTab(build_payment_tab(record), QStringLiteral("Payment"));
    tabs_->addTab(build_other_tab(record), QStringLiteral("Other"));
    root->addWidget(tabs_, 1);

    add_save_buttons(root);
    // Taken from the form and not from the record, so changes made merely by displaying a value do
    // not count as edits. A PAN stored as "abcde1234f" appears in capitals here and again on
    // saving, and the two compare equal.
    loaded_ = current_values();
}

// This and the other tab builders create a page without a parent, and addTab() takes ownership of
// it. The fields are children of their page and are destroyed with it.
QWidget* MemberDialog::build_contact_tab(const OwnerRecord& r)
{
    auto* page = new QWidget;
    name_ = member_line_edit(page, r.name, QStringLiteral("Full name"));
    primary_phone_ = member_line_edit(page, r.primary_phone, QStringLiteral("e.g. 98XXX12345"));
    alt_phone_ = member_line_edit(page, r.alternate_phone);
    email_ = member_line_edit(page, r.email);
    address_ = new QPlainTextEdit(page);
    address_->setPlainText(r.correspondence_address);
    address_->setFixedHeight(60);
    address_->setPlaceholderText(
        QStringLiteral("Mailing address (only if different from the flat \u2014 absentee owners use this)"));
    is_resident_ = new QCheckBox(QStringLiteral("Lives in their own flat (uncheck for absentee owners)"), page);
    is_resident_->setChecked(r.is_resident);

    return tab_with(page, {{QStringLiteral("Name *"), name_}, {QStringLiteral("Primary phone"), primary_phone_},
                           {QStringLiteral("Alternate phone"), alt_phone_}, {QStringLiteral("Email"), email_},
                           {QStringLiteral("Correspondence address"), address_}, {QString(), is_resident_}});
}

QWidget* MemberDialog::build_kyc_tab(const OwnerRecord& r)
{
    auto* page = new QWidget;
    pan_ = member_line_edit(page, r.pan.toUpper(), QStringLiteral("e.g. ABCDE1234F"), PAN_LENGTH);
    // The field accepts more than four digits so that a full number can be pasted.
    // normalise_aadhaar() reduces it when editing finishes and once more before saving.
    aadhaar_ = member_line_edit(page, r.aadhaar_last4, QStringLiteral("XXXX (last 4 digits only)"), AADHAAR_INPUT_LENGTH);
    connect(aadhaar_, &QLineEdit::editingFinished, this, &MemberDialog::normalise_aadhaar);
    auto* hint = new QLabel(QStringLiteral("Aadhaar \u2014 store only the last 4 digits per compliance convention. "
                                           "The full number lives on the physical KYC form filed by the society."),
                            page);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:10px;").arg(member_colour("text_secondary")));

    kyc_type_ = new QComboBox(page);
    kyc_type_->setFixedHeight(INPUT_HEIGHT);
    kyc_type_->addItems(KYC_TYPES);
    // The selection is attempted first, and the type is added only if the list lacks it, so known
    // types do not appear twice.
    if (!r.kyc_id_type.isEmpty() && !select_combo_text(kyc_type_, r.kyc_id_type)) {
        // A type recorded elsewhere stays on offer, so saving keeps it.
        kyc_type_->addItem(r.kyc_id_type);
        kyc_type_->setCurrentIndex(kyc_type_->count() - 1);
    }
    kyc_number_ = member_line_edit(page, r.kyc_id_number);

    return tab_with(page, {{QStringLiteral("PAN"), pan_}, {QStringLiteral("Aadhaar (last 4)"), aadhaar_},
                           {QString(), hint}, {QStringLiteral("Other ID type"), kyc_type_},
                           {QStringLiteral("Other ID number"), kyc_number_}});
}

QWidget* MemberDialog::build_payment_tab(const OwnerRecord& r)
{
    auto* page = new QWidget;
    mode_ = new QComboBox(page);
    mode_->setFixedHeight(INPUT_HEIGHT);
    // The visible label is only for display; the item's data is an empty string, which
    // current_values() reads as no preference.
    mode_->addItem(QStringLiteral("(not set)"), QString());
    // The label is the code with only its first letter kept as it is, so a code "UPI" would read
    // "Upi". The untouched code travels as item data, and that is what gets saved.
    for (const QString& code : OwnersService::VALID_PAYMENT_MODES)
        mode_->addItem(code.left(1) + code.mid(1).toLower(), code);
    // A stored mode outside the list is added as its own entry. Otherwise the box would stand on
    // "(not set)", and the snapshots could not carry the stored code.
    if (!r.preferred_payment_mode.isEmpty())
        select_combo_data_or_add(mode_, r.preferred_payment_mode, r.preferred_payment_mode);
    upi_id_ = member_line_edit(page, r.upi_id, QStringLiteral("e.g. ravi@okhdfcbank or 98XXXXXX10@ybl"));
    bank_acc_ = member_line_edit(page, r.bank_account_no, QStringLiteral("Bank account number (for NACH / transfer)"));
    ifsc_ = member_line_edit(page, r.bank_ifsc, QStringLiteral("e.g. HDFC0001234"), IFSC_LENGTH);
    acc_holder_ = member_line_edit(page, r.bank_account_holder_name,
                            QStringLiteral("Only if account is in a different name (joint, HUF)"));
    nach_ref_ = member_line_edit(page, r.nach_mandate_ref,
                          QStringLiteral("UMRN \u2014 filled when the society registers an auto-debit"));

    return tab_with(page, {{QStringLiteral("Preferred mode"), mode_}, {QStringLiteral("UPI ID"), upi_id_},
                           {QStringLiteral("Bank A/c No."), bank_acc_}, {QStringLiteral("IFSC"), ifsc_},
                           {QStringLiteral("A/c holder name"), acc_holder_},
                           {QStringLiteral("NACH mandate ref"), nach_ref_}});
}

QWidget* MemberDialog::build_other_tab(const OwnerRecord& r)
{
    auto* page = new QWidget;
    emergency_name_ = member_line_edit(page, r.emergency_name);
    emergency_phone_ = member_line_edit(page, r.emergency_phone);
    notes_ = new QPlainTextEdit(page);
    notes_->setPlainText(r.notes);
    notes_->setFixedHeight(100);
    return tab_with(page, {{QStringLiteral("Emergency contact"), emergency_name_},
                           {QStringLiteral("Emergency phone"), emergency_phone_}, {QStringLiteral("Notes"), notes_}});
}

// Runs when the user leaves the field and again from before_write(). A pasted number ending in
// 9012 leaves 9012 in the field.
void MemberDialog::normalise_aadhaar()
{
    // A whole number pasted in keeps only its last 4 digits; anything the
    // service would refuse is left for Save to report.
    try {
        const QString last4 = aadhaar_last4_of(aadhaar_->text().trimmed());
        // Compared with the untrimmed text, so stray spaces are removed as well. Setting the text
        // does not emit editingFinished, so this slot does not trigger itself.
        if (last4 != aadhaar_->text())
            aadhaar_->setText(last4);
    } catch (const UserError&) {
    }
}

// Reads the whole form, trimmed, with PAN and IFSC in capitals. The same function makes the
// baseline and the values to save, so any clean-up added here affects both sides and does not by
// itself look like an edit.
MemberDialog::Values MemberDialog::current_values() const
{
    Values v;
    v.name = name_->text().trimmed();
    v.primary_phone = primary_phone_->text().trimmed();
    v.alternate_phone = alt_phone_->text().trimmed();
    v.email = email_->text().trimmed();
    v.correspondence_address = address_->toPlainText().trimmed();
    v.is_resident = is_resident_->isChecked();
    v.pan = pan_->text().trimmed().toUpper();
    v.aadhaar_last4 = aadhaar_->text().trimmed();
    v.kyc_id_type = kyc_type_->currentText().trimmed();
    v.kyc_id_number = kyc_number_->text().trimmed();
    // Takes the code from the item data, not the label, which has different capitals.
    v.preferred_payment_mode = mode_->currentData().toString().trimmed();
    v.upi_id = upi_id_->text().trimmed();
    v.bank_account_no = bank_acc_->text().trimmed();
    v.bank_ifsc = ifsc_->text().trimmed().toUpper();
    v.bank_account_holder_name = acc_holder_->text().trimmed();
    v.nach_mandate_ref = nach_ref_->text().trimmed();
    v.emergency_name = emergency_name_->text().trimmed();
    v.emergency_phone = emergency_phone_->text().trimmed();
    v.notes = notes_->toPlainText().trimmed();
    return v;
}

// Dropping focus makes a field still being edited emit editingFinished, so its handlers run before
// the values are read. The explicit call then covers an Aadhaar field that did not have the focus.
// It always returns true: values the service refuses surface as errors from write().
bool MemberDialog::before_write()
{
    for (QLineEdit* e : {name_, primary_phone_, alt_phone_, email_, pan_, aadhaar_, kyc_number_, upi_id_, bank_acc_,
                         ifsc_, acc_holder_, nach_ref_, emergency_name_, emergency_phone_})
        e->clearFocus();
    normalise_aadhaar();
    return true;
}

// Takes one snapshot and passes it on, so the data stored and the audit entry come from the same
// values.
void MemberDialog::write()
{
    const Values v = current_values();
    if (is_edit())
        save_edit(v);
    else
        save_new(v);
}

// Hands over every field, blank ones included, since there is no earlier state to compare with.
void MemberDialog::save_new(const Values& v)
{
    OwnerFields f;
    f.name = v.name;
    f.primary_phone = v.primary_phone;
    f.alternate_phone = v.alternate_phone;
    f.email = v.email;
    f.correspondence_address = v.correspondence_address;
    f.is_resident = v.is_resident;
    f.pan = v.pan;
    f.aadhaar_last4 = v.aadhaar_last4;
    f.kyc_id_type = v.kyc_id_type;
    f.kyc_id_number = v.kyc_id_number;
    f.preferred_payment_mode = v.preferred_payment_mode;
    f.upi_id = v.upi_id;
    f.bank_account_no = v.bank_account_no;
    f.bank_ifsc = v.bank_ifsc;
    f.bank_account_holder_name = v.bank_account_holder_name;
    f.nach_mandate_ref = v.nach_mandate_ref;
    f.emergency_name = v.emergency_name;
    f.emergency_phone = v.emergency_phone;
    f.notes = v.notes;
    // The audit entry needs the new id, so the insert must come first; if it throws, nothing is
    // recorded as added.
    const qint64 id = acting(actor_, service_).add_owner(f);
    // There is no "before" for a new member. The entry holds four fields and leaves out the PAN,
    // ID and bank numbers.
    page_audit(this, actor_, QStringLiteral("add_member"), QStringLiteral("owner"), id,
               QStringLiteral("Added member %1").arg(v.name), std::nullopt,
               AuditSnapshot{{QStringLiteral("name"), v.name},
                             {QStringLiteral("primary_phone"), v.primary_phone},
                             {QStringLiteral("email"), v.email},
                             {QStringLiteral("is_resident"), int(v.is_resident)}});
}

// Builds the edit and its audit record side by side. A field left unset in OwnerEdit is one the
// user did not change.
void MemberDialog::save_edit(const Values& v)
{
    // The member may have been removed while the dialog was open, so the record is looked up again
    // before any comparing.
    if (!service_.get_owner(*owner_id_))
        throw UserError(MEMBER_NOT_FOUND);

    // Only what changed is written, so a stored value the form shows
    // differently (a PAN in small letters, an unknown payment mode) stays.
    OwnerEdit e;
    AuditSnapshot before, after;
    // For an unchanged field it returns at once, leaving the optional unset and the audit lists
    // alone. If a phone goes from "111" to "222", the optional receives "222", before gets "111"
    // and after gets "222", both under the same key. The two lists thus stay parallel.
    const auto text = [&](const char* key, const QString& now, const QString& was, std::optional<QString>& out) {
        if (now == was)
            return;
        out = now;
        const QString k = QString::fromLatin1(key);
        before.append({k, shown_identifier(k, was)});
        after.append({k, shown_identifier(k, now)});
    };
    // The name is always checked, changed or not.
    e.name = v.name;
    // The edit already carries the name from the line above; this call matters for the audit,
    // which gets a name entry only if it really changed.
    text("name", v.name, loaded_.name, e.name);
    text("primary_phone", v.primary_phone, loaded_.primary_phone, e.primary_phone);
    text("alternate_phone", v.alternate_phone, loaded_.alternate_phone, e.alternate_phone);
    text("email", v.email, loaded_.email, e.email);
    text("correspondence_address", v.correspondence_address, loaded_.correspondence_address,
         e.correspondence_address);
    // Handled apart because the helper compares strings. The flag is recorded as 0 or 1, as
    // save_new() does.
    if (v.is_resident != loaded_.is_resident) {
        e.is_resident = v.is_resident;
        before.append({QStringLiteral("is_resident"), int(loaded_.is_resident)});
        after.append({QStringLiteral("is_resident"), int(v.is_resident)});
    }
    text("pan", v.pan, loaded_.pan, e.pan);
    text("aadhaar_last4", v.aadhaar_last4, loaded_.aadhaar_last4, e.aadhaar_last4);
    text("kyc_id_type", v.kyc_id_type, loaded_.kyc_id_type, e.kyc_id_type);
    // The optional stays set, so clearing the type still counts as a change; only the string
    // inside turns from empty to null.
    if (e.kyc_id_type && e.kyc_id_type->isEmpty())
        e.kyc_id_type = QString(); // no type is stored as none
    text("kyc_id_number", v.kyc_id_number, loaded_.kyc_id_number, e.kyc_id_number);
    text("preferred_payment_mode", v.preferred_payment_mode, loaded_.preferred_payment_mode,
         e.preferred_payment_mode);
    text("upi_id", v.upi_id, loaded_.upi_id, e.upi_id);
    text("bank_account_no", v.bank_account_no, loaded_.bank_account_no, e.bank_account_no);
    text("bank_ifsc", v.bank_ifsc, loaded_.bank_ifsc, e.bank_ifsc);
    text("bank_account_holder_name", v.bank_account_holder_name, loaded_.bank_account_holder_name,
         e.bank_account_holder_name);
    text("nach_mandate_ref", v.nach_mandate_ref, loaded_.nach_mandate_ref, e.nach_mandate_ref);
    text("emergency_name", v.emergency_name, loaded_.emergency_name, e.emergency_name);
    text("emergency_phone", v.emergency_phone, loaded_.emergency_phone, e.emergency_phone);
    text("notes", v.notes, loaded_.notes, e.notes);

    // Covers a member removed between the lookup above and this update. The service's error is
    // recognised by its exact text, so rewording it there means changing it here too. Other errors
    // pass through unchanged.
    try {
        acting(actor_, service_).update_owner(*owner_id_, e);
    } catch (const UserError& err) {
        if (err.message() == QStringLiteral("Owner not found."))
            throw UserError(MEMBER_NOT_FOUND);
        throw;
    }
    // Saving without changes still calls the service, which checks the name, but it leaves no
    // audit entry because the list of new values is empty.
    if (!after.isEmpty())
        page_audit(this, actor_, QStringLiteral("update_member"), QStringLiteral("owner"), *owner_id_,
                   QStringLiteral("Edited member %1").arg(v.name), before, after);
}
