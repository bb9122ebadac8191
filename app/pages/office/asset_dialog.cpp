/*
 * Builds the form for one asset and turns its contents into either a full set of fields or a set
 * of changes. The constructor loads the record into the widgets and then snapshots them in
 * loaded_. On an edit, edit_of() works out what to send by comparing the form with that snapshot
 * rather than with the stored record. Most rows are bound to record members by the table in
 * build_form(); the dates and the cost use widgets made here, and the cost is also read and
 * compared by hand.
 */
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
    // The tick alone tells whether the stored text read as a date. When it did not, the field
    // still receives the offered date, but unticked, so that date is a suggestion and not a value.
    const QDate d = AssetsService::parse_date(stored);
    edit->set_date(d.isValid() ? d : offered);
    edit->set_checked(d.isValid());
}

} // namespace

AssetDialog::AssetDialog(const AssetsService& service, const RecordRules& rules, std::optional<qint64> asset_id,
                         QWidget* parent)
    : ServiceFormDialog(service, &AssetsService::get_asset, rules, asset_id, QStringLiteral("Asset"), parent)
{
    // The widgets made below are filled from this record, before the form that holds them is
    // built.
    const AssetRecord r = shown();
    auto* purchase_date = new OptionalDateEdit(this);
    purchase_date->check_box()->setText(QStringLiteral("Known"));
    purchase_date->setFixedHeight(INPUT_HEIGHT);
    load_date(purchase_date, r.purchase_date, date_format::local_today());
    auto* warranty_until = new OptionalDateEdit(this);
    warranty_until->check_box()->setText(QStringLiteral("Under warranty until"));
    warranty_until->setFixedHeight(INPUT_HEIGHT);
    // The suggested end is a year from today: on 10 March 2025 it is 10 March 2026. From 29
    // February, Qt gives 28 February of the next year.
    load_date(warranty_until, r.warranty_until, date_format::local_today().addYears(1));
    // A status written by other means stays on offer, so saving keeps it.
    summarise_by(QStringLiteral("name"));
    saves_through(&AssetsService::add_asset, &AssetsService::update_asset);
    // Each row ties a widget to the members it is read from and written to. The date rows name no
    // stored member because load_date() has already filled them. The name row has no edit member,
    // so edit_of() sets it, and the cost row has neither value nor edit, so current_values() and
    // edit_of() deal with it. The keys "name" and "purchase_cost" are also looked up elsewhere in
    // this class and must be changed together.
    build_form(
        {{.key = QStringLiteral("name"), .label = QStringLiteral("Name *"), .stored = &AssetRecord::name,
          .value = &AssetFields::name, .placeholder = QStringLiteral("e.g. Lift A, DG Set 250 kVA")},
         {.key = QStringLiteral("category"), .label = QStringLiteral("Category"), .stored = &AssetRecord::category,
          .value = &AssetFields::category, .edit = &AssetEdit::category, .kind = FieldKind::Suggest,
          .choices = &ASSET_CATEGORIES},
         {.key = QStringLiteral("make"), .label = QStringLiteral("Make"), .stored = &AssetRecord::make,
          .value = &AssetFields::make, .edit = &AssetEdit::make, .placeholder = QStringLiteral("Manufacturer / brand")},
         {.key = QStringLiteral("model"), .label = QStringLiteral("Model"), .stored = &AssetRecord::model,
          .value = &AssetFields::model, .edit = &AssetEdit::model},
         {.key = QStringLiteral("serial_no"), .label = QStringLiteral("Serial no."), .stored = &AssetRecord::serial_no,
          .value = &AssetFields::serial_no, .edit = &AssetEdit::serial_no},
         {.key = QStringLiteral("location"), .label = QStringLiteral("Location"), .stored = &AssetRecord::location,
          .value = &AssetFields::location, .edit = &AssetEdit::location,
          .placeholder = QStringLiteral("Where it is installed")},
         {.key = QStringLiteral("purchase_date"), .label = QStringLiteral("Purchase date"),
          .value = &AssetFields::purchase_date, .edit = &AssetEdit::purchase_date, .own = purchase_date},
         {.key = QStringLiteral("purchase_cost"), .label = QStringLiteral("Purchase cost"),
          .own = register_ui::rupee_box(this, r.purchase_cost)},
         {.key = QStringLiteral("warranty_until"), .label = QStringLiteral("Warranty"),
          .value = &AssetFields::warranty_until, .edit = &AssetEdit::warranty_until, .own = warranty_until},
         {.key = QStringLiteral("supplier_name"), .label = QStringLiteral("Supplier"),
          .stored = &AssetRecord::supplier_name, .value = &AssetFields::supplier_name,
          .edit = &AssetEdit::supplier_name, .placeholder = QStringLiteral("Who it was purchased from")},
         {.key = QStringLiteral("status"), .label = QStringLiteral("Status"), .stored = &AssetRecord::status,
          .value = &AssetFields::status, .edit = &AssetEdit::status, .kind = FieldKind::Code,
          .choices = &AssetsService::VALID_ASSET_STATUS, .fallback = AssetsService::ASSET_ACTIVE},
         {.key = QStringLiteral("notes"), .label = QStringLiteral("Notes"), .stored = &AssetRecord::notes,
          .value = &AssetFields::notes, .edit = &AssetEdit::notes, .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("Notes (optional)")}},
        QStringLiteral("Purchase cost is informational only \u2014 recording an asset does not post any "
                       "accounting voucher."));
    // Must follow the building and filling of the form. A stored date that does not read as one
    // shows as clear; since the snapshot holds that clear state too, leaving the field alone
    // counts as no change and the stored text survives.
    loaded_ = current_values();
}

AssetDialog::Values AssetDialog::current_values() const
{
    Values v;
    // Fills the members bound by a value entry in the form's rows. The cost has no such entry, so
    // without the line below it would keep its default and never reach the service.
    form_.read(v);
    v.purchase_cost = field<QDoubleSpinBox>(QStringLiteral("purchase_cost"))->value();
    return v;
}

AssetEdit AssetDialog::edit_of(const Values& now) const
{
    AssetEdit e = text_changes(now);
    // The name is always sent, so it is always checked.
    e.name = now.name;
    // Compares with the cost as the box first showed it. Loaded at 5000 and left at 5000, it stays
    // out of the edit; changed to 5500, it is sent as 5500.
    register_ui::set_if_changed(e.purchase_cost, now.purchase_cost, loaded_.purchase_cost);
    return e;
}
