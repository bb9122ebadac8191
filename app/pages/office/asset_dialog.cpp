#include "app/pages/office/asset_dialog.h"

#include "app/pages/common/register_common.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using register_ui::INPUT_HEIGHT;

namespace {


// A stored date into the field: ticked with the date when it reads as one,
// clear otherwise (the stored text then stays unless the user sets a date).
void load_date(OptionalDateEdit* edit, const QString& stored, const QDate& offered)
{
    const QDate d = AssetsService::parse_date(stored);
    edit->set_date(d.isValid() ? d : offered);
    edit->set_checked(d.isValid());
}

} // namespace

AssetDialog::AssetDialog(const AssetsService& service, const RecordRules& rules, std::optional<qint64> asset_id,
                         QWidget* parent)
    : RecordDialog(rules, asset_id, QStringLiteral("Asset"), parent), svc_(service)
{
    if (record_id())
        existing_ = svc_.get_asset(*record_id());

    QVBoxLayout* root = this->root();

    const AssetRecord r = existing_.value_or(AssetRecord{});
    name_ = register_ui::line_edit(this, r.name, QStringLiteral("e.g. Lift A, DG Set 250 kVA"));
    category_ = register_ui::suggestion_combo(this, ASSET_CATEGORIES, r.category);
    make_ = register_ui::line_edit(this, r.make, QStringLiteral("Manufacturer / brand"));
    model_ = register_ui::line_edit(this, r.model);
    serial_no_ = register_ui::line_edit(this, r.serial_no);
    location_ = register_ui::line_edit(this, r.location, QStringLiteral("Where it is installed"));
    purchase_date_ = new OptionalDateEdit(this);
    purchase_date_->check_box()->setText(QStringLiteral("Known"));
    purchase_date_->setFixedHeight(INPUT_HEIGHT);
    load_date(purchase_date_, r.purchase_date, date_format::local_today());
    purchase_cost_ = register_ui::rupee_box(this, r.purchase_cost);
    warranty_until_ = new OptionalDateEdit(this);
    warranty_until_->check_box()->setText(QStringLiteral("Under warranty until"));
    warranty_until_->setFixedHeight(INPUT_HEIGHT);
    load_date(warranty_until_, r.warranty_until, date_format::local_today().addYears(1));
    supplier_name_ = register_ui::line_edit(this, r.supplier_name, QStringLiteral("Who it was purchased from"));
    status_ = new QComboBox(this);
    status_->setFixedHeight(INPUT_HEIGHT);
    for (const QString& code : AssetsService::VALID_ASSET_STATUS)
        status_->addItem(register_ui::code_label(code), code);
    const QString status = r.status.isEmpty() ? AssetsService::ASSET_ACTIVE : r.status;
    // A status written by other means stays on offer, so saving keeps it.
    select_combo_data_or_add(status_, status, status);
    notes_ = new QPlainTextEdit(r.notes, this);
    notes_->setPlaceholderText(QStringLiteral("Notes (optional)"));
    notes_->setFixedHeight(56);

    add_form({{QStringLiteral("Name *"), name_},
              {QStringLiteral("Category"), category_},
              {QStringLiteral("Make"), make_},
              {QStringLiteral("Model"), model_},
              {QStringLiteral("Serial no."), serial_no_},
              {QStringLiteral("Location"), location_},
              {QStringLiteral("Purchase date"), purchase_date_},
              {QStringLiteral("Purchase cost"), purchase_cost_},
              {QStringLiteral("Warranty"), warranty_until_},
              {QStringLiteral("Supplier"), supplier_name_},
              {QStringLiteral("Status"), status_},
              {QStringLiteral("Notes"), notes_}});
    root->addWidget(register_ui::dialog_note(
        this, QStringLiteral("Purchase cost is informational only \u2014 recording an asset does not post any "
                             "accounting voucher.")));

    add_buttons();
    loaded_ = current_values();
}

AssetDialog::Values AssetDialog::current_values() const
{
    Values v;
    v.name = name_->text().trimmed();
    v.category = category_->currentText().trimmed();
    v.make = make_->text().trimmed();
    v.model = model_->text().trimmed();
    v.serial_no = serial_no_->text().trimmed();
    v.location = location_->text().trimmed();
    v.purchase_date = purchase_date_->iso();
    v.purchase_cost = purchase_cost_->value();
    v.warranty_until = warranty_until_->iso();
    v.supplier_name = supplier_name_->text().trimmed();
    v.status = status_->currentData().toString();
    v.notes = notes_->toPlainText().trimmed();
    return v;
}

QString AssetDialog::record_summary() const { return name_->text().trimmed(); }

bool AssetDialog::exists(qint64 id) const { return svc_.get_asset(id).has_value(); }

bool AssetDialog::check_form()
{
    purchase_cost_->interpretText();
    return true;
}

qint64 AssetDialog::write_new() { return acting(svc_).add_asset(current_values()); }

void AssetDialog::write_edit(qint64 id)
{
    const Values v = current_values();
    AssetEdit e;
    // The name is always sent, so it is always checked.
    e.name = v.name;
    register_ui::set_if_changed(e.category, v.category, loaded_.category);
    register_ui::set_if_changed(e.make, v.make, loaded_.make);
    register_ui::set_if_changed(e.model, v.model, loaded_.model);
    register_ui::set_if_changed(e.serial_no, v.serial_no, loaded_.serial_no);
    register_ui::set_if_changed(e.location, v.location, loaded_.location);
    register_ui::set_if_changed(e.purchase_date, v.purchase_date, loaded_.purchase_date);
    register_ui::set_if_changed(e.warranty_until, v.warranty_until, loaded_.warranty_until);
    register_ui::set_if_changed(e.supplier_name, v.supplier_name, loaded_.supplier_name);
    register_ui::set_if_changed(e.status, v.status, loaded_.status);
    register_ui::set_if_changed(e.notes, v.notes, loaded_.notes);
    if (v.purchase_cost != loaded_.purchase_cost)
        e.purchase_cost = v.purchase_cost;
    acting(svc_).update_asset(id, e);
}
