/*
 * Tests the purchasing screens from the list of orders down to the dialogs for lines and
 * suppliers, with a store engine and company books behind them. A test first sets what is to
 * happen in a dialog and then calls the action that opens it, since the action finishes its work
 * with what the dialog returns. Results are read from the store tables, the ledgers and the
 * message boxes the fixture collects. The supplier manager's tests build on the same page and its
 * audit list. Today is 2025-01-28, and the default dates in the dialogs count from it.
 */
#include "ui/store/purchasing_page.h"

#include "tests/ui/store/store_ui_fixture.h"
#include "core/country/country.h"
#include "ui/kit/smart_date_edit.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>

using namespace store;

class PurchasingTest : public StoreUiFixture {
protected:
    // Builds the page on first use, so a test can fill the store beforehand and find it in the
    // first list. What is added later needs a refresh. The permission check is left empty, and
    // audited actions are collected as strings in audited.
    PurchasingPage& page()
    {
        if (!page_) {
            page_ = std::make_unique<PurchasingPage>(*se);
            page_->set_access({{}, [this](const QWidget*, const QString& action, const QString& type,
                                          std::optional<qint64>, const QString& summary) {
                                   audited << action + QLatin1Char(' ') + type + QLatin1Char(' ') + summary;
                               }});
        }
        return *page_;
    }
    // Makes the order through the engine and returns its id, so a page that is already built
    // doesn't list it until refreshed. A line is item, quantity and rate.
    qint64 order(qint64 supplier_id, const QVector<OrderLine>& lines)
    {
        return se->create_po(supplier_id, lines, QStringLiteral("2025-01-10")).po_id;
    }
    // Sets the current cell, which is what receive_selected goes by.
    void select_row(int row) { page().table()->setCurrentIndex(page().table()->model()->index(row, 1)); }
    QString status_of(qint64 po_id)
    {
        return s->execute(QStringLiteral("SELECT status FROM store_purchase_orders WHERE id=?"), {po_id})
            .scalar()
            .toString();
    }
    void TearDown() override
    {
        // The page was built on the fixture's engine, so it is destroyed before the fixture tears
        // down.
        page_.reset();
        StoreUiFixture::TearDown();
    }
    std::unique_ptr<PurchasingPage> page_;
    QStringList audited;
};

TEST_F(PurchasingTest, ListsOrdersNewestFirstAndCountsActiveSuppliers)
{
    // This first call builds the page on an empty store, which is why the orders made below need
    // an explicit refresh.
    EXPECT_EQ(page().status()->text(), QStringLiteral("0 purchase orders  ·  0 suppliers   ·   F2 new PO · F3 receive "
                                                      "· F6 suppliers · F9 direct GRN"));
    const qint64 a = supplier(QStringLiteral("Acme Traders"));
    const qint64 b = supplier(QStringLiteral("Best Foods"));
    se->update_supplier(b, {{QStringLiteral("active"), false}});
    const qint64 i = item(QStringLiteral("A-1"));
    order(a, {{i, 1, 1234.5}});
    order(b, {{i, 0, 0}});
    page().refresh();
    ASSERT_EQ(held_rows(page().table()), 2);
    EXPECT_EQ(row_texts(page().table(), 0), (QStringList{QStringLiteral("PO-00002"), QStringLiteral("Best Foods"),
                                                          QStringLiteral("2025-01-10"), QStringLiteral("OPEN"),
                                                          QStringLiteral("0.00")}));
    EXPECT_EQ(row_texts(page().table(), 1)[4], QStringLiteral("1,234.50"));
    // The inactive supplier is not counted, yet its order is still listed above under its name.
    EXPECT_TRUE(page().status()->text().startsWith(QStringLiteral("2 purchase orders  ·  1 suppliers")));
}

TEST_F(PurchasingTest, MissingPreconditionsSayWhatToDoFirst)
{
    struct Case {
        std::function<void()> setup;
        void (PurchasingPage::*action)();
        QString title, text;
    };
    // The order of the cases matters, as they share one store. The first three need it without
    // suppliers, the fourth adds one, and the fifth relies on that supplier to get past the first
    // check and reach the one for items.
    const Case cases[] = {
        {[] {}, &PurchasingPage::on_create_po, QStringLiteral("Create PO"), QStringLiteral("Add a supplier first (F6).")},
        {[] {}, &PurchasingPage::direct_grn, QStringLiteral("Receive"), QStringLiteral("Add a supplier first (F6).")},
        {[] {}, &PurchasingPage::receive_selected, QStringLiteral("Receive"),
         QStringLiteral("Select a PO, then press F3 (or use F9 for a direct GRN).")},
        {[this] { supplier(); }, &PurchasingPage::on_create_po, QStringLiteral("Create PO"),
         QStringLiteral("Add items first (Inventory · F2).")},
        {[] {}, &PurchasingPage::direct_grn, QStringLiteral("Receive"), QStringLiteral("Add items first (Inventory · F2).")},
    };
    for (const Case& c : cases) {
        c.setup();
        // Emptied for each case, so that the size check below proves one box for one action.
        boxes.seen.clear();
        (page().*c.action)();
        ASSERT_EQ(boxes.seen.size(), 1) << c.text.toStdString();
        EXPECT_EQ(boxes.seen[0].title, c.title);
        EXPECT_EQ(boxes.seen[0].text, c.text);
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
    }
}

TEST_F(PurchasingTest, ReceiveOfAnOrderGoneSinceTheListWasFilledSaysSoWithoutADialog)
{
    const qint64 po = order(supplier(), {{item(QStringLiteral("R-1")), 1, 1}});
    // Builds the list while the order still exists. The row then stays on screen after the delete,
    // as it would if the order were removed elsewhere.
    page();
    select_row(0);
    s->execute(QStringLiteral("DELETE FROM store_purchase_orders WHERE id=?"), {po});
    page().receive_selected();
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Receive"));
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("This PO is no longer in the store. Press ↻ to refresh."));
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
}

TEST_F(PurchasingTest, CreatesAnOrderFromTheLineDialog)
{
    supplier(QStringLiteral("Acme Traders"));
    item(QStringLiteral("A-1"));
    // Has to be set before on_create_po is called, because the dialog opens and closes within that
    // call.
    on_dialog<LineDialog>([](LineDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Create purchase order"));
        // The expected date starts a week after today.
        EXPECT_EQ(d->expected->date(), QDate(2025, 2, 4));
        d->qty_spin->setValue(3);
        d->rate_spin->setValue(2);
        // This turns the typed quantity and rate into a line. Without it on_ok would warn that
        // there are no lines and leave the dialog open.
        d->add_line();
        d->terms_edit->setText(QStringLiteral(" net 30 "));
        d->on_ok();
    });
    page().on_create_po();
    const auto po = s->execute(QStringLiteral("SELECT * FROM store_purchase_orders")).fetchone();
    ASSERT_TRUE(po);
    EXPECT_EQ(po->text(u"po_date"), QStringLiteral("2025-01-28"));
    EXPECT_EQ(po->text(u"expected_date"), QStringLiteral("2025-02-04"));
    EXPECT_EQ(po->text(u"terms"), QStringLiteral("net 30"));
    EXPECT_EQ(po->real(u"subtotal"), 6.0);
    EXPECT_EQ(held_rows(page().table()), 1);
    // An order alone posts nothing to the books; vouchers come with the receipt of goods.
    EXPECT_EQ(live_vouchers(), 0);
}

TEST_F(PurchasingTest, ReceivesAnOrderInTwoDeliveries)
{
    const qint64 sup = supplier(QStringLiteral("Acme Traders"));
    const qint64 a = item(QStringLiteral("A-1"));
    const qint64 b = item(QStringLiteral("B-1"));
    const qint64 po = order(sup, {{a, 10, 2.5}, {b, 4, 1}});
    page().refresh();
    select_row(0);
    // First delivery: only A, so B's prefilled line is deleted.
    on_dialog<LineDialog>([](LineDialog* d) {
        // The order decides who is paid, so the supplier can't be changed in its receipt.
        EXPECT_FALSE(d->sup->isEnabled());
        ASSERT_EQ(d->line_entries.size(), 2);
        // Delete acts on the current row, so the line for B is made current and the table gets the
        // focus before the key is sent.
        d->tbl->setCurrentCell(1, 0);
        d->tbl->setFocus();
        QTest::keyClick(d->tbl, Qt::Key_Delete);
        EXPECT_EQ(d->line_entries.size(), 1);
        d->inv_no->setText(QStringLiteral("INV-7"));
        d->on_ok();
    });
    page().receive_selected();
    // A is complete with 10 of 10 and B stands at 0 of 4, so the order is partly received. The
    // receipt's total is 10 x 2.50 = 25.00.
    EXPECT_EQ(status_of(po), QStringLiteral("PARTIAL"));
    const auto posted = boxes_titled(QStringLiteral("GRN posted"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_TRUE(posted[0].text.startsWith(QStringLiteral("GRN-00001 received · total 25.00 · voucher ")))
        << posted[0].text.toStdString();
    EXPECT_EQ(row_texts(page().table(), 0)[3], QStringLiteral("PARTIAL"));

    // The list has been filled again by the receipt, as the new status in it shows, so the row is
    // selected anew.
    select_row(0);
    on_dialog<LineDialog>([b](LineDialog* d) {
        // The dialog offers what is still outstanding, so A, received in full, no longer has a
        // line.
        ASSERT_EQ(d->line_entries.size(), 1);
        EXPECT_EQ(d->line_entries[0].item_id, b);
        d->on_ok();
    });
    page().receive_selected();
    EXPECT_EQ(status_of(po), QStringLiteral("RECEIVED"));
    // One voucher for each delivery, and not one for the whole order.
    EXPECT_EQ(live_vouchers(), 2);
    expect_books_agree();

    select_row(0);
    // With nothing outstanding a message takes the place of the dialog, so no handler is set for
    // this call.
    page().receive_selected();
    EXPECT_EQ(boxes.seen.last().text, QStringLiteral("This PO is already fully received."));
}

TEST_F(PurchasingTest, ReceiptAgainstAnOrderPostsToItsSupplierEvenWhenInactive)
{
    const qint64 sup = supplier(QStringLiteral("Old Mill"));
    // Gives the dialog another supplier it could choose: if it listed active ones alone, the
    // receipt would be booked to this one.
    supplier(QStringLiteral("Active One"));
    const qint64 a = item(QStringLiteral("A-1"));
    order(sup, {{a, 2, 5}});
    se->update_supplier(sup, {{QStringLiteral("active"), false}});
    page().refresh();
    select_row(0);
    on_dialog<LineDialog>([](LineDialog* d) {
        EXPECT_EQ(d->sup->currentText(), QStringLiteral("Old Mill"));
        EXPECT_FALSE(d->sup->isEnabled());
        d->on_ok();
    });
    page().receive_selected();
    EXPECT_EQ(store_count(QStringLiteral("SELECT supplier_id FROM store_grns")), sup);
    // 2 x 5.00 = 10.00 is owed to the supplier; a credit balance comes out negative here.
    EXPECT_NEAR(balance(QStringLiteral("Old Mill")), -10.0, 1e-9);
}

TEST_F(PurchasingTest, ReceiptIsRefusedWhenTheOrdersSupplierIsGone)
{
    const qint64 sup = supplier(QStringLiteral("Vanished"));
    const qint64 a = item(QStringLiteral("A-1"));
    const qint64 po = order(sup, {{a, 2, 5}});
    // The order now names supplier 999, who is in the store while the list is filled and is
    // deleted before the receipt. Vanished is still there and active, so a receipt that fell back
    // on another supplier would find one; it must be refused instead.
    s->execute(QStringLiteral("UPDATE store_purchase_orders SET supplier_id = 999 WHERE id=?"), {po});
    s->execute(QStringLiteral("INSERT INTO store_suppliers (id, name, ledger_id) VALUES (999, 'Ghost', 0)"));
    page().refresh();
    s->execute(QStringLiteral("DELETE FROM store_suppliers WHERE id = 999"));
    select_row(0);
    page().receive_selected();
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Receive"));
    EXPECT_TRUE(boxes.seen[0].text.contains(QStringLiteral("supplier")));
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_grns")), 0);
}

TEST_F(PurchasingTest, DirectReceiptAndEngineRefusalShownAsCritical)
{
    supplier(QStringLiteral("Acme Traders"));
    item(QStringLiteral("A-1"));
    // The same receipt is entered twice. The first is posted; the second meets a lock on the whole
    // of January, which includes today, and is refused. That leaves one GRN and one box titled
    // Receive.
    for (bool lock_period : {false, true}) {
        if (lock_period)
            exec(QStringLiteral("INSERT INTO period_locks (company_id, lock_from, lock_to, reason) VALUES (?, "
                                "'2025-01-01', '2025-01-31', 'closed')"),
                 {company});
        on_dialog<LineDialog>([](LineDialog* d) {
            EXPECT_TRUE(d->sup->isEnabled());
            // Thirty days after today: 2025-01-28 plus 30 days is 2025-02-27.
            EXPECT_EQ(d->due->date(), QDate(2025, 2, 27));
            d->qty_spin->setValue(4);
            d->rate_spin->setValue(3);
            d->add_line();
            d->on_ok();
        });
        page().direct_grn();
    }
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_grns")), 1);
    const auto refused = boxes_titled(QStringLiteral("Receive"));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].icon, QMessageBox::Critical);
    EXPECT_EQ(refused[0].format, Qt::PlainText);
}

// ------------------------------------------------------------------ line dialog

class LineDialogTest : public StoreUiFixture {};

TEST_F(LineDialogTest, PrefillsWhatIsOutstandingAndFormatsTheLines)
{
    const qint64 sup = supplier();
    const qint64 a = item(QStringLiteral("A-1"));
    const qint64 b = item(QStringLiteral("B-1"));
    const qint64 gone = item(QStringLiteral("Z-9"));
    const qint64 po = se->create_po(sup, {{a, 10, 2.5}, {b, 1, 1}, {gone, 2, 1}}, QStringLiteral("2025-01-01")).po_id;
    // 4 of 10 received leaves 6 of A, worth 15.00 at 2.50.
    s->execute(QStringLiteral("UPDATE store_po_lines SET received_qty = 4 WHERE item_id=?"), {a});
    // Leaves 0.0000000001 of B, the sort of remainder that sums of fractions produce. It counts as
    // fully received, so B gets no line and the table has two rows instead of three.
    s->execute(QStringLiteral("UPDATE store_po_lines SET received_qty = 0.9999999999 WHERE item_id=?"), {b});
    se->update_item(gone, {{QStringLiteral("active"), false}});
    const auto row = purchase_order(*s, po);
    LineDialog d(QStringLiteral("Receive goods (GRN)"), *se, QStringLiteral("GRN"), row);
    ASSERT_EQ(d.tbl->rowCount(), 2);
    EXPECT_EQ(row_texts(d.tbl, 0), (QStringList{QStringLiteral("A-1 — Item A-1"), QStringLiteral("6"),
                                                  QStringLiteral("2.50"), QStringLiteral("15.00")}));
    // An inactive item is not among the names the dialog knows, so its line shows the bare id. It
    // can still be received, and its 2 x 1.00 brings the total to 17.00.
    EXPECT_EQ(row_texts(d.tbl, 1)[0], QString::number(gone));
    EXPECT_EQ(d.total_label->text(), QStringLiteral("Total: 17.00"));
    EXPECT_EQ(d.inv_date->date(), QDate(2025, 1, 28));

    const QVariantMap v = d.values();
    // The keys of a map come sorted. A receipt carries the supplier's invoice number and date and
    // a due date; it has no expected date, which belongs to an order.
    EXPECT_EQ(v.keys(), (QStringList{QStringLiteral("date"), QStringLiteral("due_date"), QStringLiteral("inv_date"),
                                     QStringLiteral("inv_no"), QStringLiteral("lines"), QStringLiteral("note"),
                                     QStringLiteral("supplier_id")}));
    // A line is handed over as item, quantity and rate, with the 6 outstanding and not the 10
    // ordered.
    EXPECT_EQ(v[QStringLiteral("lines")].toList()[0].toList(), (QVariantList{a, 6.0, 2.5}));
}

TEST_F(LineDialogTest, LinesAreAddedOnlyWithAnItemAndAPositiveQuantity)
{
    supplier();
    {
        // With no items in the store there is nothing to pick: the chip is disabled, and calling
        // add_line directly changes nothing either. The item is added after this dialog, and a new
        // one is built to offer it.
        LineDialog none(QStringLiteral("Create purchase order"), *se);
        EXPECT_FALSE(none.add_line_chip->isEnabled());
        none.add_line();
        EXPECT_TRUE(none.line_entries.isEmpty());
    }
    item(QStringLiteral("A-1"));
    LineDialog d(QStringLiteral("Create purchase order"), *se);
    EXPECT_TRUE(d.add_line_chip->isEnabled());
    d.qty_spin->setValue(0);
    d.add_line();
    EXPECT_TRUE(d.line_entries.isEmpty());
    // A rate of 0 is accepted, unlike a quantity of 0. Amounts in the rows have no thousands
    // separator, while the total under them does.
    const struct {
        double qty, rate;
        QString qty_text, amount;
    } cases[] = {{1, 3, QStringLiteral("1"), QStringLiteral("3.00")},
                 {2.5, 0, QStringLiteral("2.5"), QStringLiteral("0.00")},
                 {1234.5, 1, QStringLiteral("1234.5"), QStringLiteral("1234.50")}};
    for (const auto& c : cases) {
        d.qty_spin->setValue(c.qty);
        d.rate_spin->setValue(c.rate);
        d.add_line_chip->click();
        const int r = d.tbl->rowCount() - 1;
        EXPECT_EQ(d.tbl->item(r, 1)->text(), c.qty_text);
        EXPECT_EQ(d.tbl->item(r, 3)->text(), c.amount);
    }
    EXPECT_EQ(d.line_entries.size(), 3); // the same item on every line, unmerged
    // 3.00 + 0.00 + 1234.50.
    EXPECT_EQ(d.total_label->text(), QStringLiteral("Total: 1,237.50"));
    const QVariantMap v = d.values();
    EXPECT_TRUE(v.contains(QStringLiteral("expected_date")));
    // Built without a kind, the dialog is for an order, so it returns an expected date and no
    // invoice number.
    EXPECT_FALSE(v.contains(QStringLiteral("inv_no")));
}

TEST_F(LineDialogTest, SaveWithoutLinesWarnsAndStaysOpen)
{
    supplier();
    LineDialog d(QStringLiteral("Create purchase order"), *se);
    // Shown without running it as a modal dialog, so the test can call on_ok and then see whether
    // it is still visible.
    d.show();
    d.on_ok();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Lines"));
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Add at least one line."));
}

TEST_F(LineDialogTest, SupplierAddedOnTheFlyBecomesCurrentUnlessLocked)
{
    const qint64 first = supplier(QStringLiteral("Acme"));
    const qint64 a = item(QStringLiteral("A-1"));
    const qint64 po = se->create_po(first, {{a, 1, 1}}, QStringLiteral("2025-01-01")).po_id;
    const auto row = purchase_order(*s, po);
    // Without an order the new supplier becomes the chosen one. With an order from Acme it joins
    // the list but the selection stays, or the goods would be booked to a supplier the order
    // doesn't name.
    const struct {
        std::optional<PurchaseOrderRecord> po;
        QString name;
        QString current;
    } cases[] = {{std::nullopt, QStringLiteral("Zed Supplies"), QStringLiteral("Zed Supplies")},
                 {row, QStringLiteral("Bee Supplies"), QStringLiteral("Acme")}};
    for (const auto& c : cases) {
        LineDialog d(QStringLiteral("Receive goods (GRN)"), *se, QStringLiteral("GRN"), c.po);
        const QString name = c.name;
        on_dialog<SupplierDialog>([name](SupplierDialog* sd) {
            sd->name_edit->setText(name);
            sd->primary->click();
        });
        d.on_add_supplier();
        EXPECT_GE(d.sup->findText(c.name), 0);
        EXPECT_EQ(d.sup->currentText(), c.current);
    }
}

// ------------------------------------------------------------------ suppliers

class SupplierManagerTest : public PurchasingTest {};

TEST_F(SupplierManagerTest, ListsActiveSuppliersInByteOrderWithDashes)
{
    supplier(QStringLiteral("apex"));
    supplier(QStringLiteral("Zenith"));
    const qint64 off = supplier(QStringLiteral("Asleep"));
    se->update_supplier(off, {{QStringLiteral("active"), false}});
    se->update_supplier(se->add_supplier(QStringLiteral("Mid")).id,
                        {{QStringLiteral("contact_person"), QStringLiteral("Ravi")}});
    SupplierManager m(*se, &page());
    // Four suppliers are stored and the inactive one is left out. Byte order puts capitals before
    // small letters, so Mid and Zenith come ahead of apex; a field without a value is shown as a
    // dash.
    ASSERT_EQ(m.table()->rowCount(), 3);
    EXPECT_EQ(row_texts(m.table(), 0), (QStringList{QStringLiteral("Mid"), QStringLiteral("Ravi"), QStringLiteral("—"),
                                                     QStringLiteral("—")}));
    EXPECT_EQ(m.table()->item(1, 0)->text(), QStringLiteral("Zenith"));
    EXPECT_EQ(m.table()->item(2, 0)->text(), QStringLiteral("apex"));
    // Nothing has been selected in the new list, so editing asks for a supplier instead of taking
    // the first row.
    m.on_edit();
    EXPECT_EQ(boxes.seen.last().text, QStringLiteral("Select a supplier, then press F3."));
}

TEST_F(SupplierManagerTest, AddsAndEditsThroughTheFormWithAuditEntries)
{
    // The page is the manager's parent, and the manager's audit entries arrive in the list that
    // this page's access function fills.
    SupplierManager m(*se, &page());
    on_dialog<SupplierDialog>([](SupplierDialog* d) {
        d->name_edit->setText(QStringLiteral("  Fresh Farms "));
        d->open_spin->setValue(500);
        d->taxid->setText(QStringLiteral("AAAPL1234C"));
        d->primary->click();
    });
    m.on_add();
    ASSERT_EQ(m.table()->rowCount(), 1);
    // The opening balance is kept on the supplier's ledger in the books, which is found here by
    // the trimmed name.
    EXPECT_NEAR(scalar(QStringLiteral("SELECT opening_balance FROM ledgers WHERE name='Fresh Farms'")).toDouble(), 500,
                1e-9);
    m.table()->setCurrentCell(0, 0);
    on_dialog<SupplierDialog>([](SupplierDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit supplier"));
        // An opening balance can be given at creation alone. When editing, its field is not made
        // and the pointer is null, so code that serves both modes has to check it first.
        EXPECT_EQ(d->open_spin, nullptr);
        d->name_edit->setText(QStringLiteral("Fresh Farms Ltd"));
        d->country_edit->clear();
        d->primary->click();
    });
    m.on_edit();
    EXPECT_EQ(m.table()->item(0, 0)->text(), QStringLiteral("Fresh Farms Ltd"));
    // A cleared country is the company's own (India here).
    EXPECT_EQ(s->execute(QStringLiteral("SELECT country FROM store_suppliers")).scalar(), QStringLiteral("IN"));
    // The rename stays with the store: the books ledger keeps its name.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name='Fresh Farms'")), 1);
    ASSERT_EQ(audited.size(), 2);
    EXPECT_TRUE(audited[0].startsWith(QStringLiteral("add_store_supplier store_supplier")));
    EXPECT_TRUE(audited[1].startsWith(QStringLiteral("update_store_supplier store_supplier")));
}

TEST_F(SupplierManagerTest, BackEndRefusalsAndLinkedLedgersAreExplained)
{
    supplier(QStringLiteral("Acme"));
    SupplierManager m(*se, &page());
    // The cases share one store, so the expected counts build up: Acme is the first supplier, two
    // refusals leave the count at 1, and the two linked ledgers raise it to 2 and then 3. NoIcon
    // stands for no box at all.
    const struct {
        QString name;
        double opening;
        QMessageBox::Icon icon;
        int suppliers_after;
    } cases[] = {
        {QStringLiteral("Acme"), 0, QMessageBox::Critical, 1},             // a second store supplier of that name
        {QStringLiteral("Maintenance Charges"), 0, QMessageBox::Critical, 1}, // a ledger that is no creditor
        {QStringLiteral("Power Co"), 250, QMessageBox::Information, 2},    // an existing creditor, linked as it is
        {QStringLiteral("Lift Services"), 0, QMessageBox::NoIcon, 3},    // linked, nothing typed to drop: no box
    };
    for (const auto& c : cases) {
        boxes.seen.clear();
        const QString name = c.name;
        const double opening = c.opening;
        on_dialog<SupplierDialog>([name, opening](SupplierDialog* d) {
            d->name_edit->setText(name);
            d->open_spin->setValue(opening);
            d->primary->click();
        });
        m.on_add();
        EXPECT_EQ(m.table()->rowCount(), c.suppliers_after) << name.toStdString();
        if (c.icon == QMessageBox::NoIcon) {
            EXPECT_TRUE(boxes.seen.isEmpty()) << name.toStdString();
            continue;
        }
        ASSERT_EQ(boxes.seen.size(), 1) << name.toStdString();
        EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Add supplier"));
        EXPECT_EQ(boxes.seen[0].icon, c.icon);
        EXPECT_EQ(boxes.seen[0].format, Qt::PlainText);
    }
    // The 250 typed for Power Co is dropped: the existing ledger keeps its own opening balance of
    // 0, and the information box is there to tell the user.
    EXPECT_NEAR(scalar(QStringLiteral("SELECT opening_balance FROM ledgers WHERE name='Power Co'")).toDouble(), 0, 1e-9);
}

TEST_F(PurchasingTest, SupplierDialogModesAndRecords)
{
    SupplierDialog create;
    EXPECT_EQ(create.windowTitle(), QStringLiteral("New supplier"));
    EXPECT_EQ(create.primary->text(), QStringLiteral("Add"));
    EXPECT_EQ(create.country_edit->text(), QStringLiteral("IN"));
    create.name_edit->setText(QStringLiteral(" Acme "));
    create.notes_text->setPlainText(QStringLiteral("  line one\nline two  "));
    // Above what the field allows; the spin box holds it at 365, and that is the value returned.
    create.lead->setValue(400);
    const FieldList v = create.values();
    // A new supplier has 19 fields, with the name first and the opening balance last;
    // values_no_name leaves out the name and gives 18. Editing has no opening balance, which makes
    // the counts 18 and 17 further down.
    ASSERT_EQ(v.size(), 19);
    EXPECT_EQ(v.first(), qMakePair(QStringLiteral("name"), QVariant(QStringLiteral("Acme"))));
    EXPECT_EQ(v.last().first, QStringLiteral("opening_balance"));
    EXPECT_EQ(create.values_no_name().size(), 18);
    // Notes lose the blanks at both ends but keep the line break inside. The checks go by key, so
    // they don't depend on a field's place in the list.
    for (const auto& [k, value] : v) {
        if (k == u"notes")
            EXPECT_EQ(value, QStringLiteral("line one\nline two"));
        if (k == u"lead_time_days")
            EXPECT_EQ(value, 365);
    }
    const qint64 id = supplier(QStringLiteral("Acme"));
    // Stores a blank country, which the edit dialog must then show as the company's own, IN.
    se->update_supplier(id, {{QStringLiteral("country"), QString()}, {QStringLiteral("phone"), QStringLiteral("555")}});
    SupplierDialog edit(supplier_row(*s, id));
    EXPECT_EQ(edit.phone_edit->text(), QStringLiteral("555"));
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edit supplier"));
    EXPECT_EQ(edit.primary->text(), QStringLiteral("Save"));
    EXPECT_EQ(edit.country_edit->text(), QStringLiteral("IN"));
    EXPECT_EQ(edit.values().size(), 18);
    EXPECT_EQ(edit.values_no_name().size(), 17);
}

// A new supplier is in the company's own country, and its tax number and
// bank code are asked for by the names that country gives them; a stored
// supplier keeps the country it has.
TEST_F(PurchasingTest, ANewSupplierTakesTheCompanysCountryAndItsNames)
{
    // The active country is shared by the whole process. The guard puts IN back even when an
    // ASSERT leaves the test early, so that later tests find the country they expect.
    const auto restore = qScopeGuard([] { country::set_active(QStringLiteral("IN")); });
    const struct {
        const char* profile;
        const char* tax_label;
        const char* bank_code_label;
    } cases[] = {{"IN", "GSTIN", "IFSC"}, {"US", "Tax ID / EIN", "Routing #"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // Comes before anything is built, because the default country and the labels are settled
        // when SupplierFields and the dialog are created.
        country::set_active(QString::fromLatin1(c.profile));
        const QString code = QString::fromLatin1(c.profile);
        EXPECT_EQ(SupplierFields{}.country, code);

        SupplierDialog create;
        EXPECT_EQ(create.country_edit->text(), code);
        const auto* form = qobject_cast<QFormLayout*>(create.layout());
        ASSERT_NE(form, nullptr);
        // Finds the label through the form layout, so the text checked is the one beside that very
        // field. A field without a label gives an empty string and fails the comparison.
        const auto label_of = [form](QWidget* field) {
            const auto* label = qobject_cast<QLabel*>(form->labelForField(field));
            return label ? label->text() : QString();
        };
        EXPECT_EQ(label_of(create.taxid), QString::fromLatin1(c.tax_label));
        EXPECT_EQ(label_of(create.routing), QString::fromLatin1(c.bank_code_label));
        // A cleared field is not returned as blank: values fills in the company's country, as it
        // does for a new supplier.
        create.country_edit->clear();
        for (const auto& [key, value] : create.values())
            if (key == u"country")
                EXPECT_EQ(value.toString(), code);

        // The code is part of the name because a second supplier of the same name would be
        // refused. DE matches neither profile, so a dialog that replaced the stored country with
        // the active one would be noticed.
        const qint64 id = supplier(QStringLiteral("Far Away %1").arg(code));
        se->update_supplier(id, {{QStringLiteral("country"), QStringLiteral("DE")}});
        SupplierDialog edit(supplier_row(*s, id));
        EXPECT_EQ(edit.country_edit->text(), QStringLiteral("DE"));
    }
}
