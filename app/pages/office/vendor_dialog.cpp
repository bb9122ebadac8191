/*
 * Builds the form for one vendor from a table of field descriptions and turns its contents into
 * values or into an edit. The text fields are tied to the record, the new values and the edit by
 * member pointers, so the base class can move them. The rating has a widget of its own and is
 * carried by hand through current_values and edit_of. The constructor keeps a snapshot in loaded_
 * once the form is built, and edit_of later compares the rating with it.
 */
#include "app/pages/office/vendor_dialog.h"

#include "app/pages/common/register_common.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using register_ui::INPUT_HEIGHT;

VendorDialog::VendorDialog(const VendorsService& service, const RecordRules& rules, std::optional<qint64> vendor_id,
                           QWidget* parent)
    : ServiceFormDialog(service, &VendorsService::get_vendor, rules, vendor_id, QStringLiteral("Vendor"), parent)
{
    // The form starts from this record, and the rating box below is filled from it directly, as it
    // is not bound to a record member.
    const VendorRecord r = shown();
    auto* rating = new QSpinBox(this);
    // Zero is not a rating but the place for "none": a spin box shows its special text at the
    // minimum, so 0 reads "Not rated" and 1 to 5 read as a number with a star.
    rating->setRange(0, 5);
    rating->setSpecialValueText(QStringLiteral("Not rated"));
    rating->setSuffix(QStringLiteral(" \u2605"));
    rating->setFixedHeight(INPUT_HEIGHT);
    // A missing rating becomes 0, and a stored value outside the range is pulled to the nearest
    // end, so 7 would show as 5.
    rating->setValue(std::clamp(r.rating.value_or(0), 0, 5));
    summarise_by(QStringLiteral("name"));
    // These two service methods are the ones used for saving, one for a new vendor and one for an
    // existing one.
    saves_through(&VendorsService::add_vendor, &VendorsService::update_vendor);
    // Each entry names the same field three times, as stored, value and edit, and the three must
    // agree or a text would be saved into another field. The rating has only a key and its own
    // widget, and that key must match the one looked up in current_values.
    build_form(
        {{.key = QStringLiteral("name"), .label = QStringLiteral("Name *"), .stored = &VendorRecord::name,
          .value = &VendorFields::name, .edit = &VendorEdit::name,
          .placeholder = QStringLiteral("e.g. ABC Security Services")},
         {.key = QStringLiteral("service_category"), .label = QStringLiteral("Service category"),
          .stored = &VendorRecord::service_category,
          .value = &VendorFields::service_category, .edit = &VendorEdit::service_category,
          .kind = FieldKind::Suggest, .choices = &VendorsService::VENDOR_CATEGORIES},
         {.key = QStringLiteral("contact_person"), .label = QStringLiteral("Contact person"),
          .stored = &VendorRecord::contact_person,
          .value = &VendorFields::contact_person, .edit = &VendorEdit::contact_person,
          .placeholder = QStringLiteral("Who to ask for")},
         {.key = QStringLiteral("phone"), .label = QStringLiteral("Phone"), .stored = &VendorRecord::phone,
          .value = &VendorFields::phone, .edit = &VendorEdit::phone},
         {.key = QStringLiteral("alternate_phone"), .label = QStringLiteral("Alternate phone"),
          .stored = &VendorRecord::alternate_phone,
          .value = &VendorFields::alternate_phone, .edit = &VendorEdit::alternate_phone},
         {.key = QStringLiteral("email"), .label = QStringLiteral("Email"), .stored = &VendorRecord::email,
          .value = &VendorFields::email, .edit = &VendorEdit::email},
         {.key = QStringLiteral("address"), .label = QStringLiteral("Address"),
          .stored = &VendorRecord::address,
          .value = &VendorFields::address, .edit = &VendorEdit::address, .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("Address (optional)")},
         {.key = QStringLiteral("gstin"), .label = QStringLiteral("GSTIN"), .stored = &VendorRecord::gstin,
          .value = &VendorFields::gstin, .edit = &VendorEdit::gstin,
          .placeholder = QStringLiteral("GST identification number")},
         {.key = QStringLiteral("pan"), .label = QStringLiteral("PAN"), .stored = &VendorRecord::pan,
          .value = &VendorFields::pan, .edit = &VendorEdit::pan},
         {.key = QStringLiteral("bank_account_no"), .label = QStringLiteral("Bank account no."),
          .stored = &VendorRecord::bank_account_no,
          .value = &VendorFields::bank_account_no, .edit = &VendorEdit::bank_account_no},
         {.key = QStringLiteral("bank_ifsc"), .label = QStringLiteral("Bank IFSC"),
          .stored = &VendorRecord::bank_ifsc,
          .value = &VendorFields::bank_ifsc, .edit = &VendorEdit::bank_ifsc},
         {.key = QStringLiteral("bank_account_holder"), .label = QStringLiteral("Account holder"),
          .stored = &VendorRecord::bank_account_holder,
          .value = &VendorFields::bank_account_holder, .edit = &VendorEdit::bank_account_holder,
          .placeholder = QStringLiteral("May differ from the vendor name")},
         {.key = QStringLiteral("rating"), .label = QStringLiteral("Rating"), .own = rating},
         {.key = QStringLiteral("notes"), .label = QStringLiteral("Notes"), .stored = &VendorRecord::notes,
          .value = &VendorFields::notes, .edit = &VendorEdit::notes, .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("Notes (optional)")}},
        QStringLiteral("The vendors master is a contact register only \u2014 recording a vendor does not post any "
               "accounting voucher."));
    // The snapshot reads the widgets, so it must follow build_form. It holds what the form shows
    // and not the raw record: a stored 7 is kept as 5, so leaving the box alone does not count as
    // a change.
    loaded_ = current_values();
}

// Serves both for the snapshot taken at the end of the constructor and for the values as they
// stand when saving, so the two are always built the same way and can be compared.
VendorDialog::Values VendorDialog::current_values() const
{
    Values v;
    form_.read(v);
    // 0 reads "Not rated": no rating.
    const int rating = field<QSpinBox>(QStringLiteral("rating"))->value();
    // A rating of 4 becomes QVariant(4), while 0 becomes an invalid QVariant, so "Not rated" is
    // never passed on as the number 0.
    v.rating = rating > 0 ? QVariant(rating) : QVariant();
    return v;
}

VendorEdit VendorDialog::edit_of(const Values& now) const
{
    VendorEdit e = text_changes(now);
    // The name is set whether or not it changed, so an edit of the phone alone still carries it.
    e.name = now.name;
    // Going from 3 to "Not rated" compares QVariant(3) with an invalid one, finds a difference and
    // assigns the invalid value. An untouched rating is not assigned here at all.
    if (now.rating != loaded_.rating)
        e.rating = now.rating;
    return e;
}
