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

namespace {

QPlainTextEdit* text_box(QWidget* parent, const QString& text, const QString& placeholder)
{
    auto* box = new QPlainTextEdit(text, parent);
    box->setPlaceholderText(placeholder);
    box->setFixedHeight(56);
    return box;
}

} // namespace

VendorDialog::VendorDialog(const VendorsService& service, const RecordRules& rules, std::optional<qint64> vendor_id,
                           QWidget* parent)
    : RecordDialog(rules, vendor_id, QStringLiteral("Vendor"), parent), svc_(service)
{
    if (record_id())
        existing_ = svc_.get_vendor(*record_id());
    QVBoxLayout* root = this->root();

    const VendorRecord r = existing_.value_or(VendorRecord{});
    name_ = register_ui::line_edit(this, r.name, QStringLiteral("e.g. ABC Security Services"));
    service_category_ = register_ui::suggestion_combo(this, VendorsService::VENDOR_CATEGORIES, r.service_category);
    contact_person_ = register_ui::line_edit(this, r.contact_person, QStringLiteral("Who to ask for"));
    phone_ = register_ui::line_edit(this, r.phone);
    alternate_phone_ = register_ui::line_edit(this, r.alternate_phone);
    email_ = register_ui::line_edit(this, r.email);
    address_ = text_box(this, r.address, QStringLiteral("Address (optional)"));
    gstin_ = register_ui::line_edit(this, r.gstin, QStringLiteral("GST identification number"));
    pan_ = register_ui::line_edit(this, r.pan);
    bank_account_no_ = register_ui::line_edit(this, r.bank_account_no);
    bank_ifsc_ = register_ui::line_edit(this, r.bank_ifsc);
    bank_account_holder_ = register_ui::line_edit(this, r.bank_account_holder, QStringLiteral("May differ from the vendor name"));
    rating_ = new QSpinBox(this);
    rating_->setRange(0, 5);
    rating_->setSpecialValueText(QStringLiteral("Not rated"));
    rating_->setSuffix(QStringLiteral(" \u2605"));
    rating_->setFixedHeight(INPUT_HEIGHT);
    rating_->setValue(std::clamp(r.rating.value_or(0), 0, 5));
    notes_ = text_box(this, r.notes, QStringLiteral("Notes (optional)"));

    add_form({{QStringLiteral("Name *"), name_},
              {QStringLiteral("Service category"), service_category_},
              {QStringLiteral("Contact person"), contact_person_},
              {QStringLiteral("Phone"), phone_},
              {QStringLiteral("Alternate phone"), alternate_phone_},
              {QStringLiteral("Email"), email_},
              {QStringLiteral("Address"), address_},
              {QStringLiteral("GSTIN"), gstin_},
              {QStringLiteral("PAN"), pan_},
              {QStringLiteral("Bank account no."), bank_account_no_},
              {QStringLiteral("Bank IFSC"), bank_ifsc_},
              {QStringLiteral("Account holder"), bank_account_holder_},
              {QStringLiteral("Rating"), rating_},
              {QStringLiteral("Notes"), notes_}});
    root->addWidget(register_ui::dialog_note(
        this, QStringLiteral("The vendors master is a contact register only \u2014 recording a vendor does not post any "
                             "accounting voucher.")));

    add_buttons();
    loaded_ = current_values();
}

VendorDialog::Values VendorDialog::current_values() const
{
    Values v;
    v.name = name_->text().trimmed();
    v.service_category = service_category_->currentText().trimmed();
    v.contact_person = contact_person_->text().trimmed();
    v.phone = phone_->text().trimmed();
    v.alternate_phone = alternate_phone_->text().trimmed();
    v.email = email_->text().trimmed();
    v.address = address_->toPlainText().trimmed();
    v.gstin = gstin_->text().trimmed();
    v.pan = pan_->text().trimmed();
    v.bank_account_no = bank_account_no_->text().trimmed();
    v.bank_ifsc = bank_ifsc_->text().trimmed();
    v.bank_account_holder = bank_account_holder_->text().trimmed();
    // 0 reads "Not rated": no rating.
    v.rating = rating_->value() > 0 ? QVariant(rating_->value()) : QVariant();
    v.notes = notes_->toPlainText().trimmed();
    return v;
}

QString VendorDialog::record_summary() const { return name_->text().trimmed(); }

bool VendorDialog::exists(qint64 id) const { return svc_.get_vendor(id).has_value(); }

qint64 VendorDialog::write_new()
{
    rating_->interpretText();
    return acting(svc_).add_vendor(current_values());
}

void VendorDialog::write_edit(qint64 id)
{
    rating_->interpretText();
    const Values v = current_values();
    VendorEdit e;
    e.name = v.name;
    register_ui::set_if_changed(e.service_category, v.service_category, loaded_.service_category);
    register_ui::set_if_changed(e.contact_person, v.contact_person, loaded_.contact_person);
    register_ui::set_if_changed(e.phone, v.phone, loaded_.phone);
    register_ui::set_if_changed(e.alternate_phone, v.alternate_phone, loaded_.alternate_phone);
    register_ui::set_if_changed(e.email, v.email, loaded_.email);
    register_ui::set_if_changed(e.address, v.address, loaded_.address);
    register_ui::set_if_changed(e.gstin, v.gstin, loaded_.gstin);
    register_ui::set_if_changed(e.pan, v.pan, loaded_.pan);
    register_ui::set_if_changed(e.bank_account_no, v.bank_account_no, loaded_.bank_account_no);
    register_ui::set_if_changed(e.bank_ifsc, v.bank_ifsc, loaded_.bank_ifsc);
    register_ui::set_if_changed(e.bank_account_holder, v.bank_account_holder, loaded_.bank_account_holder);
    register_ui::set_if_changed(e.notes, v.notes, loaded_.notes);
    if (v.rating != loaded_.rating)
        e.rating = v.rating;
    acting(svc_).update_vendor(id, e);
}
