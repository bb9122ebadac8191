/*
 * Checks the stock list, the item form and the stock adjustment form against what reaches the
 * store's tables and the company books. Page tests put their rows in the store first; the first
 * call of page() then builds and loads the one page the test shares, and later changes to the
 * tables show only after a refresh. Work on a form is queued with on_dialog() before the call that
 * opens it, while message boxes are collected in boxes.seen. The dialog tests skip the page, build
 * a form directly and read its fields and values().
 */
#include "ui/store/inventory_page.h"

#include "core/platform/user_prefs.h"
#include "tests/ui/store/store_ui_fixture.h"
#include "ui/kit/smart_date_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

using namespace store;

class InventoryPageTest : public StoreUiFixture {
protected:
    // Builds the page on first use, which is also when it loads, so items and movements added
    // before that need no refresh. The empty access set here leaves adding, editing and adjusting
    // open.
    InventoryPage& page()
    {
        if (!page_) {
            page_ = std::make_unique<InventoryPage>(*se);
            page_->set_access({});
        }
        return *page_;
    }
    // Finds a row by the SKU in column 0 and returns its texts. An empty list means that the item
    // is not listed, which the tests use to prove absence.
    QStringList row_of(const QString& sku)
    {
        const QTableView* t = page().table();
        for (int r = 0; r < t->model()->rowCount(); ++r)
            if (cell_text(t, r, 0) == sku)
                return row_texts(t, r);
        return {};
    }
    void move(qint64 item_id, double qty, double cost)
    {
        // Written straight into the table, past the engine: no journal is posted, and the quantity
        // may be negative even though the type says GRN.
        s->execute(QStringLiteral("INSERT INTO store_stock_movements (item_id, move_date, qty, unit_cost, move_type) "
                                  "VALUES (?, '2025-01-02', ?, ?, 'GRN')"),
                   {item_id, qty, cost});
    }
    // Selects by SKU, so it works under any sort order. When the SKU is not listed the selection
    // stays as it was.
    void select_sku(const QString& sku)
    {
        QTableView* t = page().table();
        for (int r = 0; r < t->model()->rowCount(); ++r)
            if (cell_text(t, r, 0) == sku)
                t->setCurrentIndex(t->model()->index(r, 1));
    }
    void TearDown() override
    {
        // The page was built on *se, so it goes before the base fixture takes the store down.
        page_.reset();
        StoreUiFixture::TearDown();
    }
    std::unique_ptr<InventoryPage> page_;
};

TEST_F(InventoryPageTest, ListsActiveItemsWithValuationAndSumsThemUp)
{
    const qint64 rice = item(QStringLiteral("R-1"));
    const qint64 oil = item(QStringLiteral("O-1"));
    const qint64 salt = item(QStringLiteral("S-1"));
    const qint64 gone = item(QStringLiteral("G-1"));
    const qint64 big = item(QStringLiteral("B-1"));
    // The category travels as a separate argument, by name, and appears in the third column.
    se->update_item(rice, {{QStringLiteral("reorder_level"), 5.0}}, QStringLiteral("Grains"));
    se->update_item(oil, {{QStringLiteral("reorder_level"), 5.0}});
    // Switched off but still given stock further down, so both the row count and the stock value
    // would show it if it were included.
    se->update_item(gone, {{QStringLiteral("active"), false}});
    move(rice, 5, 2.5);        // exactly at its level: low
    move(oil, 5.001, 2);       // above: not low
    move(salt, 2, 1), move(salt, -5, 0); // sold more than received
    move(big, 1234567, 0.001); // exponent form on hand
    move(gone, 10, 1);

    // The first call of page() in this test, made only now so that the load finds all the rows
    // above.
    page();
    EXPECT_EQ(held_rows(page().table()), 4);
    EXPECT_TRUE(row_of(QStringLiteral("G-1")).isEmpty());
    const QString d = QStringLiteral("—");
    EXPECT_EQ(row_of(QStringLiteral("R-1")),
              (QStringList{QStringLiteral("R-1"), QStringLiteral("Item R-1"), QStringLiteral("Grains"),
                           QStringLiteral("pc"), QStringLiteral("5"), QStringLiteral("2.50"), QStringLiteral("12.50"),
                           QStringLiteral("5")}));
    EXPECT_EQ(row_of(QStringLiteral("O-1")).mid(2),
              (QStringList{d, QStringLiteral("pc"), QStringLiteral("5.001"), QStringLiteral("2.00"),
                           QStringLiteral("10.00"), QStringLiteral("5")}));
    // 2 received less 5 gives -3 on hand. The item has no reorder level, shown as a dash, and so
    // is not counted as low although it is below zero.
    EXPECT_EQ(row_of(QStringLiteral("S-1"))[4], QStringLiteral("-3"));
    EXPECT_EQ(row_of(QStringLiteral("S-1"))[7], d);
    EXPECT_EQ(row_of(QStringLiteral("B-1"))[4], QStringLiteral("1.23457e+06"));
    EXPECT_EQ(row_of(QStringLiteral("B-1"))[6], QStringLiteral("1234.57"));
    // The total is 12.50 + 10.002 + 1234.567 = 1257.069, shown as 1,257.07; the item at -3 takes
    // nothing off it. Only R-1 is low, since being exactly at the level of 5 counts and 5.001 does
    // not.
    EXPECT_EQ(page().status()->text(),
              QStringLiteral("4 items  ·  stock value 1,257.07   ·   F2 new · F3 edit · F4 adjust  ·  ⚠ 1 at/below "
                             "reorder"));
    // Number columns right-aligned, text left.
    EXPECT_TRUE(cell_data(page().table(), 0, 4, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(cell_data(page().table(), 0, 1, Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
}

TEST_F(InventoryPageTest, EmptyStoreRefusesEditAndAdjustWithoutADialog)
{
    EXPECT_EQ(held_rows(page().table()), 0);
    // With nothing low the reorder warning is left off the line altogether.
    EXPECT_EQ(page().status()->text(), QStringLiteral("0 items  ·  stock value 0.00   ·   F2 new · F3 edit · F4 adjust"));
    page().edit_item();
    // Adjusting asks only that some item exists, while editing needs a selected row, hence the two
    // different messages.
    page().on_adjust();
    ASSERT_EQ(boxes.seen.size(), 2);
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Edit item"));
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Select an item, then press F3."));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.seen[1].title, QStringLiteral("Adjust stock"));
    EXPECT_EQ(boxes.seen[1].text, QStringLiteral("Add an item first (F2)."));
}

TEST_F(InventoryPageTest, EditOfAnItemGoneSinceTheListWasFilledSaysSoWithoutADialog)
{
    const qint64 rice = item(QStringLiteral("R-1"));
    select_sku(QStringLiteral("R-1"));
    // Deleted behind the page's back, so the row is still listed and selected when the edit
    // starts. The page has to look the item up again before it opens a form.
    s->execute(QStringLiteral("DELETE FROM store_items WHERE id=?"), {rice});
    page().edit_item();
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Edit item"));
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("This item is no longer in the store. Press ↻ to refresh."));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
}

TEST_F(InventoryPageTest, FilterHidesRowsAndSortedRowsKeepTheirItem)
{
    item(QStringLiteral("B-2"));
    item(QStringLiteral("A-9"));
    item(QStringLiteral("C-5"));
    // Blanks and case in the search text are ignored, so only A-9 stays visible.
    page().search()->setText(QStringLiteral("  a-9 "));
    int shown = 0;
    for (int r = 0; r < held_rows(page().table()); ++r)
        shown += held_row_shown(page().table(), r) ? 1 : 0;
    EXPECT_EQ(shown, 1);
    // The status line counts the items loaded, not those left by the filter.
    EXPECT_TRUE(page().status()->text().startsWith(QStringLiteral("3 items")));
    page().refresh(); // keeps the text, does not filter the new rows
    EXPECT_EQ(page().search()->text(), QStringLiteral("  a-9 "));
    page().search()->clear();

    // Descending order puts A-9 in the last row although it was added second, so a lookup by the
    // order of adding would return another item's id.
    page().table()->sortByColumn(0, Qt::DescendingOrder);
    select_sku(QStringLiteral("A-9"));
    const qint64 a9 = store_count(QStringLiteral("SELECT id FROM store_items WHERE sku='A-9'"));
    EXPECT_EQ(page().selected_id(), a9);
}

TEST_F(InventoryPageTest, AddsAnItemThroughTheDialogAndShowsADuplicateSkuAsCritical)
{
    // The same SKU is entered twice: the first pass stores the item and the second meets the
    // store's uniqueness rule.
    for (const QString& sku : {QStringLiteral("N-1"), QStringLiteral("N-1")}) {
        on_dialog<ItemDialog>([sku](ItemDialog* d) {
            d->sku_edit->setText(QStringLiteral("  ") + sku);
            d->name_edit->setText(QStringLiteral("Notebook "));
            // No such category exists yet. Typing its name creates it, which the JOIN below
            // confirms, as it gives a row only when the item is linked to a category.
            d->cat->setCurrentText(QStringLiteral("Paper"));
            d->price_spin->setValue(12.5);
            d->taxable_check->setChecked(false);
            d->primary->click();
        });
        page().on_add_item();
    }
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_items")), 1);
    const auto row = s->execute(QStringLiteral("SELECT i.*, c.name AS cat FROM store_items i JOIN store_categories c "
                                               "ON c.id = i.category_id"))
                         .fetchone();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(u"sku"), QStringLiteral("N-1"));
    EXPECT_EQ(row->text(u"name"), QStringLiteral("Notebook"));
    EXPECT_EQ(row->text(u"cat"), QStringLiteral("Paper"));
    EXPECT_EQ(row->real(u"sale_price"), 12.5);
    EXPECT_EQ(row->integer(u"taxable"), 0);
    EXPECT_EQ(held_rows(page().table()), 1);
    // Picks out the boxes with this title; exactly one means that the first pass raised no error.
    const auto critical = boxes_titled(QStringLiteral("Add item"));
    ASSERT_EQ(critical.size(), 1);
    EXPECT_EQ(critical[0].icon, QMessageBox::Critical);
    EXPECT_EQ(critical[0].format, Qt::PlainText);
    // The message carries the database's own error text, so only the word that marks the broken
    // rule is checked, in either case.
    EXPECT_TRUE(critical[0].text.contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive)) << critical[0].text.toStdString();
}

TEST_F(InventoryPageTest, EditKeepsTheSkuAndWritesTheAuditEntry)
{
    const qint64 id = item(QStringLiteral("E-1"));
    QStringList audited;
    // The permission check is left empty, which lets the edit through, and only the audit callback
    // is supplied. An entry without an id would be recorded as -1.
    page().set_access({{}, [&](const QWidget*, const QString& action, const QString& type, std::optional<qint64> eid,
                               const QString&) {
                           audited << QStringLiteral("%1 %2 %3").arg(action, type).arg(eid.value_or(-1));
                       }});
    select_sku(QStringLiteral("E-1"));
    on_dialog<ItemDialog>([](ItemDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit item"));
        EXPECT_EQ(d->primary->text(), QStringLiteral("Save"));
        EXPECT_TRUE(d->sku_edit->isReadOnly());
        // Read-only stops typing but not setText(), so this really changes the field. The stored
        // SKU must stay E-1 all the same.
        d->sku_edit->setText(QStringLiteral("CHANGED"));
        d->name_edit->setText(QStringLiteral("Eraser"));
        d->cat->setCurrentText(QStringLiteral(""));
        d->primary->click();
    });
    page().edit_item();
    EXPECT_EQ(s->execute(QStringLiteral("SELECT sku || '/' || name FROM store_items WHERE id=?"), {id}).scalar(),
              QStringLiteral("E-1/Eraser"));
    // Comparing the whole list also proves that a single save writes a single entry.
    EXPECT_EQ(audited, QStringList{QStringLiteral("update_store_item store_item %1").arg(id)});
    EXPECT_EQ(row_of(QStringLiteral("E-1"))[1], QStringLiteral("Eraser"));
}

TEST_F(InventoryPageTest, AdjustmentPostsItsJournalAndZeroIsRefusedInTheDialog)
{
    const qint64 id = item(QStringLiteral("J-1"));
    move(id, 10, 4.0);
    page().refresh();
    select_sku(QStringLiteral("J-1"));
    on_dialog<AdjustDialog>([id](AdjustDialog* d) {
        // The row selected on the page decides which item the form starts with.
        EXPECT_EQ(d->item_combo->currentData().toLongLong(), id);
        d->primary->click(); // 0: warned, stays open
        EXPECT_TRUE(d->isVisible());
        // Taking 3 from the 10 in stock leaves 7 on hand, and at a cost of 4.00 each it moves
        // 12.00 to Inventory Shrinkage.
        d->qty_spin->setValue(-3);
        d->date_edit->setDate(QDate(2025, 1, 20));
        d->reason_edit->setText(QStringLiteral(" breakage "));
        d->primary->click();
    });
    page().on_adjust();
    const auto warned = boxes_titled(QStringLiteral("Adjust stock"));
    // Both clicks on the button are covered: the zero quantity was warned about once, and the
    // valid one raised no box.
    ASSERT_EQ(warned.size(), 1);
    EXPECT_EQ(warned[0].icon, QMessageBox::Warning);
    EXPECT_EQ(row_of(QStringLiteral("J-1"))[4], QStringLiteral("7"));
    EXPECT_NEAR(balance(QStringLiteral("Inventory Shrinkage")), 12.0, 1e-9);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements WHERE move_type='ADJUST' AND "
                                         "note='breakage' AND move_date='2025-01-20'")),
              1);
}

TEST_F(InventoryPageTest, CancelledDialogsChangeNothing)
{
    item(QStringLiteral("C-1"));
    page();
    const int before = boxes.seen.size();
    // The handler is queued first, as the form is closed from within the call that opens it.
    on_dialog<ItemDialog>([](ItemDialog* d) { d->reject(); });
    page().on_add_item();
    on_dialog<AdjustDialog>([](AdjustDialog* d) { d->reject(); });
    page().on_adjust();
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_items")), 1);
    // Creating an item writes no stock movement, so any row found here would come from the
    // cancelled adjustment.
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_stock_movements")), 0);
    EXPECT_EQ(boxes.seen.size(), before);
}

class ItemDialogTest : public StoreUiFixture {};

TEST_F(ItemDialogTest, CreateModeTrimsAndDefaults)
{
    ItemDialog d({QStringLiteral("Grains"), QStringLiteral("Oils")});
    EXPECT_EQ(d.windowTitle(), QStringLiteral("New item"));
    EXPECT_EQ(d.primary->text(), QStringLiteral("Add"));
    EXPECT_TRUE(d.taxable_check->isChecked());
    // An empty entry comes before the two names given, so an item can be left without a category.
    EXPECT_EQ(d.cat->count(), 3);
    EXPECT_EQ(d.cat->itemText(0), QString());
    d.sku_edit->setText(QStringLiteral(" X-1 "));
    d.name_edit->setText(QStringLiteral(" Oat "));
    // A blank unit falls back to "pc" and is not stored empty.
    d.unit_edit->setText(QStringLiteral("  "));
    // The box also takes text that is not in its list, and trims it.
    d.cat->setCurrentText(QStringLiteral(" Cereal "));
    // The price box keeps two decimals, so 3.456 is handed back as 3.46.
    d.price_spin->setValue(3.456);
    const QVariantMap v = d.values();
    // The map has exactly as many entries as KEYS, so a field added to one must be added to the
    // other.
    EXPECT_EQ(v.size(), ItemDialog::KEYS.size());
    EXPECT_EQ(v[QStringLiteral("sku")], QStringLiteral("X-1"));
    EXPECT_EQ(v[QStringLiteral("name")], QStringLiteral("Oat"));
    EXPECT_EQ(v[QStringLiteral("unit")], QStringLiteral("pc"));
    EXPECT_EQ(v[QStringLiteral("category")], QStringLiteral("Cereal"));
    EXPECT_DOUBLE_EQ(v[QStringLiteral("sale_price")].toDouble(), 3.46);
    EXPECT_EQ(v[QStringLiteral("units_per_purchase")].toDouble(), 1.0);
    EXPECT_EQ(v[QStringLiteral("taxable")], true);
}

TEST_F(ItemDialogTest, RequiredFieldsOfBlanksAreRefused)
{
    const struct {
        QString sku, name;
    } cases[] = {{QStringLiteral("   "), QStringLiteral("Oat")}, {QStringLiteral("X"), QStringLiteral("  ")}};
    for (const auto& c : cases) {
        ItemDialog d({});
        // Shown without exec(), so that isVisible() can tell a form that stayed open from one that
        // closed.
        d.show();
        d.sku_edit->setText(c.sku);
        d.name_edit->setText(c.name);
        d.on_ok();
        EXPECT_TRUE(d.isVisible());
        // Rejected is also the result of a form not yet finished, so together with isVisible() it
        // shows that on_ok() stopped early.
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    ASSERT_EQ(boxes.seen.size(), 2);
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Item"));
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("SKU and Name are required."));
}

TEST_F(ItemDialogTest, EditModeFillsFromTheStoredRow)
{
    const qint64 id = item(QStringLiteral("P-1"));
    // Sets up values the form has to adapt: NULL texts become empty, the empty unit becomes "pc",
    // 0.5 units per purchase comes up as 1.0, and 7.129 is shown as 7.13.
    s->execute(QStringLiteral("UPDATE store_items SET barcode=NULL, description=NULL, unit='', units_per_purchase=0.5, "
                              "taxable=0, sale_price=7.129 WHERE id=?"),
               {id});
    ItemDialog d({}, item_with_category(*s, id));
    EXPECT_EQ(d.barcode_edit->text(), QString());
    EXPECT_EQ(d.desc->text(), QString());
    EXPECT_EQ(d.unit_edit->text(), QStringLiteral("pc"));
    EXPECT_EQ(d.upp->value(), 1.0);
    EXPECT_FALSE(d.taxable_check->isChecked());
    EXPECT_DOUBLE_EQ(d.price_spin->value(), 7.13);
    EXPECT_EQ(d.values()[QStringLiteral("sku")], QStringLiteral("P-1"));
}

class AdjustDialogTest : public StoreUiFixture {
protected:
    // Gives the choices with A-1 first and B-1 second, an order the preselection cases depend on.
    QVector<ItemChoice> items()
    {
        item(QStringLiteral("A-1"));
        item(QStringLiteral("B-1"));
        return active_items(*s);
    }
};

TEST_F(AdjustDialogTest, PreselectsAndReturnsIsoDateAndTrimmedReason)
{
    const QVector<ItemChoice> rows = items();
    const struct {
        std::optional<qint64> preselect;
        int current;
    } cases[] = {{std::nullopt, 0}, {rows[1].id, 1}, {9999, 0}};
    for (const auto& c : cases) {
        AdjustDialog d(rows, c.preselect);
        EXPECT_EQ(d.item_combo->currentIndex(), c.current);
    }
    EXPECT_EQ(AdjustDialog(rows).item_combo->itemText(0), QStringLiteral("A-1 — Item A-1"));

    // Set before the form is built. It changes only how the date is displayed: 5 March 2026 reads
    // 05/03/2026 in the field, while values() still returns 2026-03-05 for the store.
    prefs().set(QStringLiteral("date_display_format"), QStringLiteral("dd/MM/yyyy"));
    AdjustDialog d(rows);
    EXPECT_EQ(d.date_edit->date(), QDate(2025, 1, 28));
    d.date_edit->setDate(QDate(2026, 3, 5));
    EXPECT_EQ(d.date_edit->line_edit()->text(), QStringLiteral("05/03/2026"));
    d.reason_edit->setText(QStringLiteral("   "));
    // The quantity is also kept to two decimals, so -2.345 comes back as -2.35.
    d.qty_spin->setValue(-2.345);
    const QVariantMap v = d.values();
    EXPECT_EQ(v[QStringLiteral("date")], QStringLiteral("2026-03-05"));
    EXPECT_EQ(v[QStringLiteral("reason")], QString());
    EXPECT_DOUBLE_EQ(v[QStringLiteral("qty_delta")].toDouble(), -2.35);
    // With no items to choose from, item_id is an invalid QVariant and not 0, so a caller can tell
    // that nothing was chosen.
    EXPECT_FALSE(AdjustDialog({}).values()[QStringLiteral("item_id")].isValid());
}
