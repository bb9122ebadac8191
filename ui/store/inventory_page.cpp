/*
 * Lists the store's items with their stock and value, and lets the user add, edit and adjust them
 * through two modal dialogs. An action opens its dialog, stops unless it was accepted, takes the
 * entries as a map keyed by field name and writes them to the store engine inside store_try,
 * ending with refresh so that the list shows the stored state. The dialogs collect and check but
 * write nothing themselves. The key strings bind the two sides together: a misspelt key yields an
 * invalid QVariant, not an error.
 */
#include "ui/store/inventory_page.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "core/store/catalogue_reads.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace store {

namespace {

// Stands in the list for an empty category and for a reorder level of 0.
const QString INVENTORY_DASH = QStringLiteral("—");

} // namespace

// ------------------------------------------------------------------ page

InventoryPage::InventoryPage(StoreEngine& store_engine, QWidget* parent) : StoreListPage(store_engine, parent)
{
    open_page();
}

void InventoryPage::build_page()
{
    // The handlers capture the page itself, so they may run only while it lives. The key names are
    // repeated in the captions, the tooltips and the status line of refresh, and have to be
    // changed together.
    actions_ = {
        {QStringLiteral("F2"), QStringLiteral("F2  New"), QStringLiteral("F2 — Add a new item"), [this] { on_add_item(); }},
        {QStringLiteral("F3"), QStringLiteral("F3  Edit"), QStringLiteral("F3 — Edit the selected item"),
         [this] { edit_item(); }},
        {QStringLiteral("F4"), QStringLiteral("F4  Adjust"), QStringLiteral("F4 — Adjust stock (count / damage)"),
         [this] { on_adjust(); }},
    };
    // The eight headers follow the order of the eight cells that refresh gives each row. The last
    // argument runs the same edit as F3.
    build_list(TITLE, QStringLiteral("🔍 Filter items…"),
                             {QStringLiteral("SKU"), QStringLiteral("Name"), QStringLiteral("Category"),
                              QStringLiteral("Unit"), QStringLiteral("On hand"), QStringLiteral("Avg cost"),
                              QStringLiteral("Value"), QStringLiteral("Reorder")},
                             1, [this] { edit_item(); });
}

// Reads the rows once and uses them for the table, the total and the low-stock count, so the
// status line agrees with the list. The figures cover the whole reading, whatever the filter
// shows.
void InventoryPage::refresh()
{
    const QVector<InventoryRow> rows = inventory_rows(se);
    // A compensated sum carries the rounding error along, so many small values added to a large
    // total do not lose their last digits.
    NeumaierSum total;
    int low = 0;
    for (const InventoryRow& r : rows) {
        total.add(r.valuation.value);
        // A level of 0 means that none is set, and such an item is not counted even with nothing
        // on hand. Reaching the level is enough: 10 on hand with a level of 10 counts, 11 does
        // not.
        if (r.reorder_level != 0.0 && r.valuation.on_hand <= r.reorder_level)
            ++low;
    }
    table_view->show_rows(
        record_table::RowsOf<InventoryRow>(rows)
            .text([](const InventoryRow& r) { return r.sku; })
            .text([](const InventoryRow& r) { return r.name; })
            .text([](const InventoryRow& r) { return r.category.isEmpty() ? INVENTORY_DASH : r.category; })
            .text([](const InventoryRow& r) { return r.unit; })
            .formatted([](const InventoryRow& r) { return r.valuation.on_hand; }, general_number)
            .number([](const InventoryRow& r) { return r.valuation.avg_cost; },
                    [](const InventoryRow& r) { return QString::number(r.valuation.avg_cost, 'f', 2); })
            .number([](const InventoryRow& r) { return r.valuation.value; },
                    [](const InventoryRow& r) { return QString::number(r.valuation.value, 'f', 2); })
            .number([](const InventoryRow& r) { return r.reorder_level; },
                    [](const InventoryRow& r) {
                        // The dash changes the text alone; the cell's number is still 0.
                        return r.reorder_level != 0.0 ? general_number(r.reorder_level) : INVENTORY_DASH;
                    })
            .key([](const InventoryRow& r) { return r.id; }));
    QString text = QString::number(rows.size()) + QStringLiteral(" items  ·  stock value ") + fmt_amount(total.value()) +
                   QStringLiteral("   ·   F2 new · F3 edit · F4 adjust");
    if (low > 0)
        text += QStringLiteral("  ·  ⚠ ") + QString::number(low) + QStringLiteral(" at/below reorder");
    status_->setText(text);
}

// Read again whenever an item dialog opens, so a category stored a moment ago is already offered.
QStringList InventoryPage::known_categories() { return category_names(se.s); }

QVector<ItemChoice> InventoryPage::items_for_picker() { return active_items(se.s); }

void InventoryPage::on_add_item()
{
    const QString title = QStringLiteral("Add item");
    // Asked before the dialog opens, so nobody fills in a form that will then be refused.
    if (!allowed_or_say(this, QStringLiteral("edit_accounts"), title))
        return;
    ItemDialog dialog(known_categories(), std::nullopt, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QVariantMap d = dialog.values();
    // The lambda borrows the locals by reference, so it has to run before this method returns.
    store_try(this, title, [&] {
        ItemFields f;
        f.barcode = d.value(QStringLiteral("barcode")).toString();
        f.description = d.value(QStringLiteral("description")).toString();
        f.category = d.value(QStringLiteral("category")).toString();
        f.brand = d.value(QStringLiteral("brand")).toString();
        f.unit = d.value(QStringLiteral("unit")).toString();
        f.purchase_unit = d.value(QStringLiteral("purchase_unit")).toString();
        f.units_per_purchase = d.value(QStringLiteral("units_per_purchase"));
        f.sale_price = d.value(QStringLiteral("sale_price"));
        f.mrp = d.value(QStringLiteral("mrp"));
        f.min_price = d.value(QStringLiteral("min_price"));
        f.taxable = d.value(QStringLiteral("taxable")).toBool();
        f.reorder_level = d.value(QStringLiteral("reorder_level"));
        f.reorder_qty = d.value(QStringLiteral("reorder_qty"));
        f.max_level = d.value(QStringLiteral("max_level"));
        const QString sku = d.value(QStringLiteral("sku")).toString();
        const qint64 id = se.add_item(sku, d.value(QStringLiteral("name")).toString(), f);
        // The audit entry needs the id that add_item returns, so it comes second. If add_item
        // throws, neither the entry nor the refresh is reached.
        audit(QStringLiteral("add_store_item"), QStringLiteral("store_item"), id, QStringLiteral("Item ") + sku);
        refresh();
    });
}

void InventoryPage::edit_item()
{
    const QString title = QStringLiteral("Edit item");
    // The record is looked up by id in the store and not taken from the table's cells, so the form
    // starts from what is stored now. The second message covers an item that vanished since the
    // list was loaded.
    const std::optional<ItemRecord> row =
        selected_record(title, QStringLiteral("Select an item, then press F3."),
                        QStringLiteral("This item is no longer in the store. Press ↻ to refresh."),
                        [this](qint64 id) { return item_with_category(se.s, id); });
    if (!row)
        return;
    const qint64 id = row->id;
    ItemDialog dialog(known_categories(), row, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QVariantMap d = dialog.values();
    store_try(this, title, [&] {
        FieldList fields;
        // Walks the dialog's key list so that a field added to KEYS and to values is saved here
        // without another change. on_add_item names its fields one by one and does need that
        // change.
        for (const QString& key : ItemDialog::KEYS) {
            // The SKU is fixed once the item exists, and the category travels as an argument of
            // its own. The other 14 of the 16 keys go into the list.
            if (key != u"sku" && key != u"category")
                fields << qMakePair(key, d.value(key));
        }
        se.update_item(id, fields, d.value(QStringLiteral("category")).toString());
        audit(QStringLiteral("update_store_item"), QStringLiteral("store_item"), id, QStringLiteral("Item ") + row->sku);
        refresh();
    });
}

void InventoryPage::on_adjust()
{
    const QString title = QStringLiteral("Adjust stock");
    if (!allowed_or_say(this, QStringLiteral("edit_accounts"), title))
        return;
    const QVector<ItemChoice> items = items_for_picker();
    // An adjustment has to point at an item, so with an empty picker the dialog is not opened.
    if (items.isEmpty()) {
        store_info(this, title, QStringLiteral("Add an item first (F2)."));
        return;
    }
    // The current row is offered as the starting choice; it may be missing, and the dialog copes
    // with that.
    AdjustDialog dialog(items, selected_id(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QVariantMap d = dialog.values();
    store_try(this, title, [&] {
        // The quantity is a signed change and not the new count: with 10 on hand and 7 counted,
        // the user enters -3.
        se.adjust_stock(d.value(QStringLiteral("item_id")).toLongLong(), d.value(QStringLiteral("qty_delta")).toDouble(),
                        d.value(QStringLiteral("date")).toString(), d.value(QStringLiteral("reason")).toString());
        refresh();
    });
}

// ------------------------------------------------------------------ item dialog

const QStringList ItemDialog::KEYS{
    QStringLiteral("sku"),           QStringLiteral("name"),         QStringLiteral("barcode"),
    QStringLiteral("description"),   QStringLiteral("category"),     QStringLiteral("brand"),
    QStringLiteral("unit"),          QStringLiteral("purchase_unit"), QStringLiteral("units_per_purchase"),
    QStringLiteral("sale_price"),    QStringLiteral("mrp"),          QStringLiteral("min_price"),
    QStringLiteral("taxable"),       QStringLiteral("reorder_level"), QStringLiteral("reorder_qty"),
    QStringLiteral("max_level")};

// Serves both adding and editing. The widgets first get the defaults of a new item, and a given
// record then overwrites them; it also changes the title and the button and locks the SKU.
ItemDialog::ItemDialog(const QStringList& categories, const std::optional<ItemRecord>& existing, QWidget* parent)
    : QDialog(parent), editing_(existing.has_value())
{
    setWindowTitle(editing_ ? QStringLiteral("Edit item") : QStringLiteral("New item"));
    setMinimumWidth(440);
    auto* form = new QFormLayout(this);
    sku_edit = new QLineEdit;
    barcode_edit = new QLineEdit;
    name_edit = new QLineEdit;
    desc = new QLineEdit;
    cat = new QComboBox;
    // Editable, so a category not yet in the list can be typed.
    cat->setEditable(true);
    // The blank first entry is what a new item starts with and lets the user leave the category
    // out.
    cat->addItem(QString());
    cat->addItems(categories);
    brand_ = new QLineEdit;
    unit_edit = new QLineEdit(QStringLiteral("pc"));
    punit_ = new QLineEdit;
    upp = number_box(1000000, 1);
    // With 1, a purchase unit holds one selling unit; a box of 12 pieces would be entered as 12.
    upp->setValue(1);
    price_spin = number_box(10000000);
    mrp_ = number_box(10000000);
    minp_ = number_box(10000000);
    taxable_check = new QCheckBox(QStringLiteral("Taxable"));
    taxable_check->setChecked(true);
    reorder_ = number_box(10000000);
    reqty_ = number_box(10000000);
    maxlvl_ = number_box(10000000);

    form->addRow(widgets::make_label(QStringLiteral("SKU"), true), sku_edit);
    form->addRow(widgets::make_label(QStringLiteral("Barcode")), barcode_edit);
    form->addRow(widgets::make_label(QStringLiteral("Name"), true), name_edit);
    form->addRow(widgets::make_label(QStringLiteral("Description")), desc);
    form->addRow(widgets::make_label(QStringLiteral("Category")), cat);
    form->addRow(widgets::make_label(QStringLiteral("Brand")), brand_);
    form->addRow(widgets::make_label(QStringLiteral("Selling unit")), unit_edit);
    form->addRow(widgets::make_label(QStringLiteral("Purchase unit")), punit_);
    form->addRow(widgets::make_label(QStringLiteral("Units per purchase unit")), upp);
    form->addRow(widgets::make_label(QStringLiteral("Sale price")), price_spin);
    form->addRow(widgets::make_label(QStringLiteral("MRP / list price")), mrp_);
    form->addRow(widgets::make_label(QStringLiteral("Min price (floor)")), minp_);
    form->addRow(widgets::make_label(QString()), taxable_check);
    form->addRow(widgets::make_label(QStringLiteral("Reorder level")), reorder_);
    form->addRow(widgets::make_label(QStringLiteral("Reorder qty")), reqty_);
    form->addRow(widgets::make_label(QStringLiteral("Max level")), maxlvl_);

    if (existing) {
        const ItemRecord& r = *existing;
        sku_edit->setText(r.sku);
        barcode_edit->setText(r.barcode);
        name_edit->setText(r.name);
        desc->setText(r.description);
        cat->setCurrentText(r.category);
        brand_->setText(r.brand);
        // A stored item without a unit is shown as "pc", and saving the form then stores that.
        unit_edit->setText(r.unit.isEmpty() ? QStringLiteral("pc") : r.unit);
        punit_->setText(r.purchase_unit);
        // A stored 0 is shown as 1, since a purchase unit holding nothing has no meaning.
        upp->setValue(r.units_per_purchase == 0.0 ? 1.0 : r.units_per_purchase);
        price_spin->setValue(r.sale_price);
        mrp_->setValue(r.mrp);
        minp_->setValue(r.min_price);
        taxable_check->setChecked(r.taxable);
        reorder_->setValue(r.reorder_level);
        reqty_->setValue(r.reorder_qty);
        maxlvl_->setValue(r.max_level);
        // Read-only matches edit_item, which leaves the SKU out of the update; an edit typed here
        // would otherwise be dropped without a word.
        sku_edit->setReadOnly(true);
    }
    primary = page_parts::dialog_buttons(this, form, editing_ ? QStringLiteral("Save") : QStringLiteral("Add"));
    // The button leads to on_ok and not straight to accept, so the dialog cannot be confirmed by
    // it before the required fields are checked.
    connect(primary, &QPushButton::clicked, this, &ItemDialog::on_ok);
}

void ItemDialog::on_ok()
{
    // The texts are trimmed as in values, so a name of spaces alone counts as missing. The early
    // return leaves the dialog open with the entries kept.
    if (sku_edit->text().trimmed().isEmpty() || name_edit->text().trimmed().isEmpty()) {
        store_warning(this, QStringLiteral("Item"), QStringLiteral("SKU and Name are required."));
        return;
    }
    accept();
}

// Reads the widgets as they stand, which still works after exec because the callers keep the
// dialog on their stack. The names used here must match KEYS and the lookups in on_add_item.
QVariantMap ItemDialog::values() const
{
    // A cleared unit falls back to "pc", so the result always carries one.
    const QString unit = unit_edit->text().trimmed();
    return {
        {QStringLiteral("sku"), sku_edit->text().trimmed()},
        {QStringLiteral("name"), name_edit->text().trimmed()},
        {QStringLiteral("barcode"), barcode_edit->text().trimmed()},
        {QStringLiteral("description"), desc->text().trimmed()},
        {QStringLiteral("category"), cat->currentText().trimmed()},
        {QStringLiteral("brand"), brand_->text().trimmed()},
        {QStringLiteral("unit"), unit.isEmpty() ? QStringLiteral("pc") : unit},
        {QStringLiteral("purchase_unit"), punit_->text().trimmed()},
        {QStringLiteral("units_per_purchase"), upp->value()},
        {QStringLiteral("sale_price"), price_spin->value()},
        {QStringLiteral("mrp"), mrp_->value()},
        {QStringLiteral("min_price"), minp_->value()},
        {QStringLiteral("taxable"), taxable_check->isChecked()},
        {QStringLiteral("reorder_level"), reorder_->value()},
        {QStringLiteral("reorder_qty"), reqty_->value()},
        {QStringLiteral("max_level"), maxlvl_->value()},
    };
}

// ------------------------------------------------------------------ adjustment dialog

AdjustDialog::AdjustDialog(const QVector<ItemChoice>& items, std::optional<qint64> preselect_id, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Adjust stock"));
    setMinimumWidth(460);
    auto* form = new QFormLayout(this);
    item_combo = new QComboBox;
    // The id goes along as the entry's data, so values can return it without parsing the visible
    // text.
    for (const ItemChoice& r : items)
        item_combo->addItem(r.sku + QStringLiteral(" — ") + r.name, r.id);
    if (preselect_id) {
        const int at = item_combo->findData(*preselect_id);
        // findData gives -1 when the selected item is not among the choices; the box then stays on
        // its first entry.
        if (at >= 0)
            item_combo->setCurrentIndex(at);
    }
    // The range reaches below zero because losses are entered as negative quantities.
    qty_spin = number_box(1000000, -1000000);
    date_edit = new SmartDateEdit(store_today());
    // This affects the display only; values writes the date in ISO form whatever the user sees.
    date_edit->setDisplayFormat(date_format::qt_format());
    reason_edit = new QLineEdit;
    reason_edit->setPlaceholderText(QStringLiteral("e.g. breakage, count correction"));
    form->addRow(widgets::make_label(QStringLiteral("Item"), true), item_combo);
    form->addRow(widgets::make_label(QStringLiteral("Qty (+ found / − loss)"), true), qty_spin);
    form->addRow(widgets::make_label(QStringLiteral("Date")), date_edit);
    form->addRow(widgets::make_label(QStringLiteral("Reason")), reason_edit);
    primary = page_parts::dialog_buttons(this, form, QStringLiteral("Post"));
    connect(primary, &QPushButton::clicked, this, &AdjustDialog::on_ok);
}

void AdjustDialog::on_ok()
{
    // A change of 0 is refused here, before anything reaches the store. The exact comparison is
    // enough because the spin box rounds its value to its own decimals.
    if (qty_spin->value() == 0.0) {
        store_warning(this, QStringLiteral("Adjust stock"),
                      QStringLiteral("Enter the quantity found (+) or lost (−); 0 changes nothing."));
        return;
    }
    accept();
}

// The item comes from the data of the current entry, and the date leaves as ISO text, such as
// 2024-03-05, the form on_adjust hands to the engine. The reason may be empty.
QVariantMap AdjustDialog::values() const
{
    return {
        {QStringLiteral("item_id"), item_combo->currentData()},
        {QStringLiteral("qty_delta"), qty_spin->value()},
        {QStringLiteral("date"), date_edit->date().toString(Qt::ISODate)},
        {QStringLiteral("reason"), reason_edit->text().trimmed()},
    };
}

} // namespace store
