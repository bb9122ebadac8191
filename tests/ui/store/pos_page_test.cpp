/*
 * Drives the point-of-sale page against a store and its company books, then compares what the page
 * shows with what the store tables and the ledgers hold. Counter tests fill the cart through one
 * helper and complete the sale; invoice tests script the dialog that the page opens. The page's
 * messages land in the fixture's told list, which some tests clear between steps so that a count
 * covers one action. Each test opens the company under a country and a tax rate before it builds
 * the page, since the expected totals and digit grouping depend on both.
 */
#include "tests/ui/store/counter_page_fixture.h"

#include "core/books/period_locks.h"
#include "core/reports/reports_engine.h"
#include "ui/store/pos_page.h"
#include "ui/store/returns_page.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using store::POSPage;
using store::InvoiceDialog;

class POSPageTest : public CounterPageFixture {
protected:
    // Picks the item, sets quantity and price, and presses Return on the page.
    static void ring(POSPage& page, qint64 item, double qty, std::optional<double> price = std::nullopt)
    {
        // The item's id is the first value of the list kept as the combo's item data. An id that
        // isn't listed, such as that of an inactive item, leaves the earlier selection standing.
        for (int i = 0; i < page.item_combo->count(); ++i)
            if (page.item_combo->itemData(i).toList().value(0).toLongLong() == item)
                page.item_combo->setCurrentIndex(i);
        // Quantity and price go in after the item, because picking an item fills in its own price
        // and would overwrite a typed one.
        page.qty_spin->setValue(qty);
        // Without a price the line is sold at the item's own: the sugar rung up in the day test
        // costs 1000.00 that way.
        if (price)
            page.price_spin->setValue(*price);
        // Tests that haven't shown the page themselves get it shown with their first line, before
        // a key is sent.
        if (!page.isVisible())
            show_and_wait(&page);
        page.qty_spin->setFocus();
        QTest::keyClick(page.qty_spin, Qt::Key_Return);
    }
    // Sums the tenders of all sales in the store, so it equals one sale's tender just while a test
    // has recorded a single sale.
    double tender_total() { return s->execute(QStringLiteral("SELECT SUM(amount) FROM store_sale_tenders")).scalar().toDouble(); }
};

// One sale of a single line: the profile and tax percentage, what is typed, and the three results
// it must give. The stored total is compared without a tolerance, because the tender has to be the
// same rounded amount.
struct CartCase {
    const char* country;
    double rate;
    double qty, price;
    const char* totals;
    const char* box;
    double stored_total;
};

class POSCartTest : public POSPageTest, public ::testing::WithParamInterface<CartCase> {};

TEST_P(POSCartTest, TheCartIsPricedByTheBackEndAndTheTenderIsTheStoredTotal)
{
    const CartCase& c = GetParam();
    open_under(QString::fromLatin1(c.country), c.rate);
    const qint64 zinc = se->add_item(QStringLiteral("Z-1"), QStringLiteral("Zinc"));
    const qint64 old = se->add_item(QStringLiteral("O-1"), QStringLiteral("Old stock"));
    se->update_item(old, {{QStringLiteral("active"), false}});
    POSPage page(*ss, *se);
    // No dialog is expected, so there is no handler. The call is still needed here, as it also
    // brings the page's messages to told.
    script<InvoiceDialog>(page, nullptr);
    show_and_wait(&page);

    // Capitals first; the first item's price is filled at once.
    QStringList shown;
    for (int i = 0; i < page.item_combo->count(); ++i)
        shown << page.item_combo->itemText(i);
    EXPECT_EQ(shown, QStringList({QStringLiteral("S-1 \u2014 Item S-1"), QStringLiteral("T-1 \u2014 Item T-1"),
                                  QStringLiteral("Z-1 \u2014 Zinc")}));
    EXPECT_EQ(page.price_spin->value(), 1000.0);
    Q_UNUSED(zinc);

    // A zero quantity adds no line and says nothing: the messages checked after the sale hold the
    // sale's own and no other.
    ring(page, tea, 0);
    EXPECT_TRUE(page.cart.isEmpty());
    ring(page, tea, c.qty, c.price);
    ASSERT_EQ(page.cart_tbl->rowCount(), 1);
    EXPECT_EQ(page.totals->text(), QString::fromUtf8(c.totals));

    page.complete_btn->click();
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Sale: ") + QString::fromUtf8(c.box)}));
    EXPECT_TRUE(page.cart.isEmpty());
    EXPECT_EQ(page.cart_tbl->rowCount(), 0);
    EXPECT_EQ(sales_of(QStringLiteral("COUNTER")), 1);
    EXPECT_EQ(tender_total(), c.stored_total);
    EXPECT_EQ(s->execute(QStringLiteral("SELECT sale_date FROM store_sales")).scalar().toString(), TODAY);
}

// In the first case 3 x 2.50 = 7.50, and 8.25 % of that is 0.61875, rounded to 0.62, which gives
// 8.12. The last case has no tax and is about grouping: 125 x 1000 is shown as 1,25,000.00 under
// IN.
INSTANTIATE_TEST_SUITE_P(
    Profiles, POSCartTest,
    ::testing::Values(CartCase{"US", 8.25, 3, 2.5, "Subtotal 7.50   Tax 0.62   Total 8.12",
                               "Sale recorded \u00B7 8.12 (CASH)", 8.12},
                      // Tax rounded once on the subtotal: the tender is 1.48, not 1.25 x 1.18 = 1.47.
                      CartCase{"IN", 18, 1, 1.25, "Subtotal 1.25   Tax 0.23   Total 1.48",
                               "Sale recorded \u00B7 1.48 (CASH)", 1.48},
                      CartCase{"IN", 0, 125, 1000, "Subtotal 1,25,000.00   Tax 0.00   Total 1,25,000.00",
                               "Sale recorded \u00B7 1,25,000.00 (CASH)", 125000}),
    [](const auto& info) { return std::string(info.param.country) + std::to_string(info.index); });

TEST_F(POSPageTest, EnterAddsTheSameLineAgainAndClearEmptiesTheCart)
{
    open_under(QStringLiteral("US"), 0);
    POSPage page(*ss, *se);
    seam(page);
    show_and_wait(&page);
    ring(page, tea, 2.5, 0.25);
    // The helper pressed Return; this is the other Enter key. The fields keep their values after
    // an add, so the bare key press rings up the same line again.
    QTest::keyClick(page.qty_spin, Qt::Key_Enter);
    ASSERT_EQ(page.cart.size(), 2);
    EXPECT_EQ(page.cart_tbl->item(1, 1)->text(), QStringLiteral("2.5"));
    // 2.5 x 0.25 is 0.625, which binary holds exactly, so this is a true tie and the cell shows
    // the even digit, 0.62.
    EXPECT_EQ(page.cart_tbl->item(1, 3)->text(), QStringLiteral("0.62"));
    page.qty_spin->setValue(1000000);
    page.add_to_cart();
    // Quantities are written in a short general format: 2.5 stays as typed, while a million turns
    // to exponent form.
    EXPECT_EQ(page.cart_tbl->item(2, 1)->text(), QStringLiteral("1e+06"));
    page.clear_cart();
    EXPECT_EQ(page.cart_tbl->rowCount(), 0);
    EXPECT_EQ(page.totals->text(), QStringLiteral("Subtotal 0.00   Tax 0.00   Total 0.00"));
    page.on_complete();
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Sale: Cart is empty.")}));
}

TEST_F(POSPageTest, AFailedSaleKeepsTheCartAndARetryRecordsExactlyOne)
{
    open_under(QStringLiteral("IN"), 18);
    POSPage page(*ss, *se);
    ring(page, tea, 2, 2.5);
    // Makes the sale throw at the vouchers_posted step, to see that nothing of it stays in the
    // store. The hook belongs to the store namespace and not to the page, so it outlives the call
    // and has to be set back to null before the retry.
    store::frame_fault = [](store::FrameStep step) {
        if (step == store::FrameStep::vouchers_posted)
            throw UserError(QStringLiteral("disk full"));
    };
    {
        // The page has no seam yet and opens a real message box, which would wait for a user; the
        // closer answers it and records what it said. Its scope ends before the retry, whose
        // messages go to told.
        BoxCloser boxes;
        page.on_complete();
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen[0].text, QStringLiteral("disk full"));
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        // Plain text keeps Qt from reading markup in an error's wording as rich text.
        EXPECT_EQ(boxes.seen[0].format, Qt::PlainText);
    }
    EXPECT_EQ(page.cart.size(), 1);
    EXPECT_EQ(sales_of(QStringLiteral("COUNTER")), 0);
    store::frame_fault = nullptr;
    seam(page);
    page.on_complete();
    // 2 x 2.50 = 5.00, and 18 % tax of 0.90 makes 5.90. The cart kept from the failed attempt is
    // sold without being rung up again.
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Sale: Sale recorded \u00B7 5.90 (CASH)")}));
    EXPECT_EQ(sales_of(QStringLiteral("COUNTER")), 1);
    EXPECT_TRUE(page.cart.isEmpty());
    expect_books_agree();
}

// The counter's largest line, a million at a crore each, is more than the
// books hold: the sale is refused at the counter, the cart stays, the day closes.
TEST_F(POSPageTest, ASaleBeyondTheBooksLimitIsRefusedAtTheCounter)
{
    open_under(QStringLiteral("IN"), 0);
    POSPage page(*ss, *se);
    seam(page);
    // 1,000,000 x 10,000,000 has 14 digits before the point, one more than the limit. The cart
    // accepts the line; the refusal comes when the sale is completed.
    ring(page, tea, 1000000, 10000000);
    ASSERT_EQ(page.cart.size(), 1);
    page.on_complete();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].icon, QMessageBox::Critical);
    EXPECT_EQ(told[0].text, QStringLiteral("The sale's subtotal is larger than the books can hold (at most 13 digits "
                                           "before the decimal point)."));
    EXPECT_EQ(page.cart.size(), 1);
    EXPECT_EQ(sales_of(QStringLiteral("COUNTER")), 0);

    told.clear();
    // A refused sale keeps its cart, so the large line has to be cleared or it would be part of
    // the next sale too.
    page.clear_cart();
    ring(page, tea, 2, 2.5);
    page.on_complete();
    page.on_close_day();
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(told.back().title, QStringLiteral("Day closed"));
    expect_books_agree();
}

TEST_F(POSPageTest, ARefreshFailingAfterAStoredSaleIsToldAsARefreshFailure)
{
    open_under(QStringLiteral("US"), 0);
    POSPage page(*ss, *se);
    seam(page);
    ring(page, tea, 1, 2.5);
    // The receivable's ledger and its group are gone: only the refresh needs them.
    exec(QStringLiteral("UPDATE ledgers SET name = 'Old counter' WHERE name = 'Counter Sales'"));
    exec(QStringLiteral("UPDATE account_groups SET name = 'Debtors' WHERE name = 'Sundry Debtors'"));
    page.on_complete();
    EXPECT_EQ(sales_of(QStringLiteral("COUNTER")), 1);
    EXPECT_TRUE(page.cart.isEmpty());
    // The refresh runs before the sale is confirmed, so its warning comes first. The confirmation
    // must still follow: a cashier who saw the warning alone could ring up a sale that is already
    // stored.
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0].icon, QMessageBox::Warning);
    EXPECT_EQ(told[0].title, QStringLiteral("Refresh"));
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("Sundry Debtors"))) << told[0].text.toStdString();
    // The status line keeps the reason after the box is closed, in place of a receivable figure
    // that could not be read.
    EXPECT_EQ(page.status_note->text(), told[0].text);
    EXPECT_EQ(told[1].title + told[1].text, QStringLiteral("SaleSale recorded \u00B7 2.50 (CASH)"));
    EXPECT_EQ(told[1].icon, QMessageBox::Information);
}

TEST_F(POSPageTest, F4ClosesEveryOpenDateOldestFirstAndReportsALockedOneWhileLaterDatesClose)
{
    open_under(QStringLiteral("IN"), 0);
    // Goes straight to the sales engine, because the page sells on today's date and this test
    // needs several dates. With a tax rate of 0 the amount is price, subtotal and tender at once.
    const auto sell = [&](const char* date, const char* tender, double amount) {
        ss->record_counter_sale({{tea, 1, amount}}, {{QString::fromLatin1(tender), amount}}, QString::fromLatin1(date));
    };
    // Entered out of date order, so that closing the oldest first can't come from the order of the
    // rows. Today is 2026-04-12.
    sell("2026-04-12", "UPI", 30);
    sell("2026-04-10", "CASH", 10);
    sell("2026-04-11", "CARD", 20);
    sell("2026-04-13", "CASH", 40); // after today: left open
    // Locks a single day that lies between two open ones, so the run has to carry on past a
    // refusal in the middle.
    PeriodLocks(CompanySession(*db, company, {}, {}, Actor::books_owner()))
        .add_lock(QStringLiteral("2026-04-11"), QStringLiteral("2026-04-11"), QStringLiteral("audit"));
    POSPage page(*ss, *se);
    script<InvoiceDialog>(page, nullptr);
    show_and_wait(&page);
    QTest::keyClick(&page, Qt::Key_F4);
    // One box holds all the dates that closed, with a blank line between them, and a second names
    // the one that could not. The 13th is after today and is in neither.
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0].title, QStringLiteral("Day closed"));
    EXPECT_EQ(told[0].text,
              QStringLiteral("2026-04-10\nDaily invoice %1\nSubtotal 10.00  Tax 0.00\nCash 10.00  Card 0.00  UPI 0.00\n"
                             "Outstanding (card/UPI to settle): 0.00\n\n"
                             "2026-04-12\nDaily invoice %2\nSubtotal 30.00  Tax 0.00\nCash 0.00  Card 0.00  UPI 30.00\n"
                             "Outstanding (card/UPI to settle): 30.00")
                  .arg(s->execute(QStringLiteral("SELECT voucher_no FROM store_day_close WHERE close_date = '2026-04-10'"))
                           .scalar()
                           .toString(),
                       s->execute(QStringLiteral("SELECT voucher_no FROM store_day_close WHERE close_date = '2026-04-12'"))
                           .scalar()
                           .toString()));
    EXPECT_TRUE(told[1].text.startsWith(QStringLiteral("2026-04-11: "))) << told[1].text.toStdString();
    EXPECT_EQ(told[1].title, QStringLiteral("Close day"));
    EXPECT_EQ(told[1].icon, QMessageBox::Information);
    // Each date its own close and a voucher of that date.
    const auto closes = s->execute(QStringLiteral("SELECT close_date FROM store_day_close ORDER BY id")).rows();
    ASSERT_EQ(closes.size(), 2);
    EXPECT_EQ(closes[0].text(u"close_date"), QStringLiteral("2026-04-10"));
    // The locked date uses up no number: the 12th is the second close and so DAY-00002, and its
    // voucher carries its own date.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE narration LIKE 'Counter sales 2026-04-12 (DAY-00002)' "
                                   "AND voucher_date = '2026-04-12'")),
              1);
    // 30.00 is the UPI sale of the 12th. The 20.00 by card of the 11th isn't in it, because that
    // day has not been closed.
    EXPECT_TRUE(page.status_note->text().startsWith(
        QStringLiteral("Counter receivable (card/UPI awaiting payout): 30.00   \u00B7   F2 invoice")));

    // Nothing open up to today: the back end's sentence for today.
    exec(QStringLiteral("DELETE FROM period_locks"));
    told.clear();
    // The first call closes the 11th, now unlocked; with one date to report, the text starts at
    // the invoice line with no date above it. The second finds nothing up to today and must not
    // take the sale of the 13th instead.
    page.on_close_day();
    page.on_close_day();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("Daily invoice "))) << told[0].text.toStdString();
    EXPECT_EQ(told_texts()[1], QStringLiteral("Close day: no open counter sales on 2026-04-12"));
}

TEST_F(POSPageTest, WithoutEditAccountsNothingPostsFromTheCounter)
{
    open_under(QStringLiteral("US"), 0);
    Actor clerk;
    clerk.user_id = 7;
    clerk.name = QStringLiteral("clerk");
    clerk.permissions = {QStringLiteral("view_reports")};
    // The clerk's engines work on the same store and company as the owner's, so the refusals below
    // come from the actor in the session and not from different data.
    store::StoreEngine clerk_se(*s, CompanySession(*db, company, {}, books, clerk));
    store::StoreSales clerk_ss(clerk_se, 0.0);
    POSPage page(clerk_ss, clerk_se);
    script<InvoiceDialog>(page, [](InvoiceDialog&) {});
    // Disabled buttons are not enough, as F2 and F4 reach the page as keys. The actions are
    // therefore called directly below, and each has to refuse by itself.
    EXPECT_FALSE(page.complete_btn->isEnabled());
    EXPECT_FALSE(page.invoice_chip->isEnabled());
    EXPECT_FALSE(page.close_chip->isEnabled());
    // The cart is filled so that an empty one can't be the reason for the refusal.
    ring(page, tea, 1, 2.5);
    page.on_complete();
    page.new_invoice();
    page.on_close_day();
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Sale: You do not have permission to change the store."),
                                         QStringLiteral("Invoice: You do not have permission to change the store."),
                                         QStringLiteral("Close day: You do not have permission to change the store.")}));
    EXPECT_EQ(dialogs_run, 0);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales")), 0);

    // The window's check alone is enough to refuse on screen.
    POSPage owner_page(*ss, *se);
    owner_page.set_access({[](const QString&) { return false; }, {}});
    EXPECT_FALSE(owner_page.complete_btn->isEnabled());
}

// ------------------------------------------------------------------ invoice

struct InvoiceCase {
    const char* name;
    const char* country;
    const char* typed;
    const char* box; // %1: the invoice number
};

class POSInvoiceTest : public POSPageTest, public ::testing::WithParamInterface<InvoiceCase> {};

TEST_P(POSInvoiceTest, ANewNameBecomesACustomerAndIsInvoicedOnCredit)
{
    const InvoiceCase& c = GetParam();
    open_under(QString::fromLatin1(c.country), 18);
    POSPage page(*ss, *se);
    QStringList audited;
    // The permission check is left empty, and the audit function turns each entry into one string
    // of action, type and summary.
    page.set_access({{}, [&](const QWidget*, const QString& action, const QString& type, std::optional<qint64>,
                             const QString& summary) { audited << action + QLatin1Char(' ') + type + QLatin1Char(' ') + summary; }});
    bool opened_with_price = false;
    script<InvoiceDialog>(page, [&](InvoiceDialog& d) {
        // The item selected on opening comes with its price.
        opened_with_price = d.entry_row.price->value() == 1000.0;
        d.cust->setText(QString::fromUtf8(c.typed));
        d.phone_edit->setText(QStringLiteral("98100"));
        d.entry_row.qty->setValue(125);
        d.on_add();
    });
    // The script presses OK itself once the handler returns, which is why the handler ends with
    // adding the line.
    page.new_invoice();
    EXPECT_TRUE(opened_with_price);
    // 125 x 1000 = 125,000, and 18 % tax of 22,500 makes 147,500 under both profiles; just the
    // grouping differs.
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Invoice: ") + QString::fromUtf8(c.box).arg(QStringLiteral("INV-00001"))}));
    const Row cust = *s->execute(QStringLiteral("SELECT id, name, phone, ledger_id FROM store_customers")).fetchone();
    EXPECT_EQ(cust.text(u"name"), QStringLiteral("Asha Rao"));
    EXPECT_EQ(cust.text(u"phone"), QStringLiteral("98100"));
    const Row sale = *s->execute(QStringLiteral("SELECT customer_id, customer_ledger_id, sale_date FROM store_sales")).fetchone();
    EXPECT_EQ(sale.integer(u"customer_id"), cust.integer(u"id"));
    EXPECT_EQ(sale.integer(u"customer_ledger_id"), cust.integer(u"ledger_id"));
    EXPECT_EQ(sale.text(u"sale_date"), TODAY);
    EXPECT_EQ(audited, QStringList({QStringLiteral("create store_customer Customer Asha Rao")}));
}

INSTANTIATE_TEST_SUITE_P(Profiles, POSInvoiceTest,
                         ::testing::Values(InvoiceCase{"US", "US", "  Asha Rao ", "%1 \u00B7 total 147,500.00"},
                                           InvoiceCase{"IN", "IN", "Asha Rao", "%1 \u00B7 total 1,47,500.00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(POSPageTest, AKnownCustomerIsInvoicedOnItsOwnLedgerAndAForeignLedgerNameIsRefused)
{
    open_under(QStringLiteral("IN"), 0);
    const qint64 ravi = ss->add_customer(QStringLiteral("Ravi")).ledger_id;
    // Its ledger renamed in the books: the store row still names it.
    exec(QStringLiteral("UPDATE ledgers SET name = 'Ravi K' WHERE id = ?"), {ravi});
    POSPage page(*ss, *se);
    // The script captures this by reference, so assigning to it changes what the second dialog
    // types.
    QString typed = QStringLiteral("Ravi");
    script<InvoiceDialog>(page, [&](InvoiceDialog& d) {
        d.cust->setText(typed);
        d.phone_edit->setText(QStringLiteral("111"));
        d.on_add();
    });
    page.new_invoice();
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Invoice: INV-00001 \u00B7 total 1,000.00")}));
    EXPECT_EQ(s->execute(QStringLiteral("SELECT customer_ledger_id FROM store_sales")).scalar().toLongLong(), ravi);
    // The typed name finds the customer by its store row and makes no second ledger called Ravi.
    // The phone typed for a known customer is not saved either.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Ravi'")), 0);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_customers WHERE phone = '111'")), 0);

    // A name taken by an expense ledger: the back end's sentence, nothing invoiced.
    typed = QStringLiteral("Rent");
    told.clear();
    page.new_invoice();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("A ledger named \"Rent\" already exists"))) << told[0].text.toStdString();
    EXPECT_EQ(sales_of(QStringLiteral("INVOICE")), 1);
}

TEST_F(POSPageTest, TheInvoiceDialogAsksForACustomerAndALineAndNeedsItems)
{
    open_under(QStringLiteral("US"), 0);
    POSPage page(*ss, *se);
    BoxCloser boxes;
    // First a blank name with a line, then a name without lines; the third message comes from the
    // OK pressed after the handler, with both missing. The boxes are the dialog's own, so the
    // closer sees them and told stays empty.
    script<InvoiceDialog>(page, [&](InvoiceDialog& d) {
        d.cust->setText(QStringLiteral("   "));
        d.on_add();
        d.on_ok();
        d.cust->setText(QStringLiteral("Asha"));
        d.line_entries.clear();
        d.on_ok();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        d.cust->clear();
    });
    page.new_invoice();
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(boxes.texts(), QStringList(3, QStringLiteral("Customer and at least one line required.")));
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_customers")), 0);

    s->execute(QStringLiteral("UPDATE store_items SET active = 0"));
    s->commit();
    // The first half has already run a dialog, so the counter starts again to show that the page
    // now refuses before opening one.
    dialogs_run = 0;
    page.new_invoice();
    EXPECT_EQ(dialogs_run, 0);
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Invoice: Add items first (Inventory \u00B7 F2).")}));
}

TEST_F(POSPageTest, ADayAtTheCounterAgreesWithTheTrialBalance)
{
    open_under(QStringLiteral("IN"), 18);
    POSPage pos(*ss, *se);
    script<InvoiceDialog>(pos, [&](InvoiceDialog& d) {
        d.cust->setText(QStringLiteral("Asha Rao"));
        d.on_add(); // one of the first item at its own price
    });
    ring(pos, tea, 2, 2.5);
    pos.on_complete();
    pos.tender_combo->setCurrentText(QStringLiteral("CARD"));
    ring(pos, sugar, 1);
    pos.on_complete();
    // The day is closed before the invoice and the return, and no second close follows, so the
    // figures below show that those two reach the books without one.
    QTest::keyClick(&pos, Qt::Key_F4);
    QTest::keyClick(&pos, Qt::Key_F2);

    store::ReturnsPage returns(*ss, *se);
    script<store::SaleReturnDialog>(returns, [&](store::SaleReturnDialog& d) {
        for (int i = 0; i < d.item_combo->count(); ++i)
            if (d.item_combo->itemData(i).toList().value(0).toLongLong() == tea)
                d.item_combo->setCurrentIndex(i);
        d.on_add();
    });
    returns.sale_return();
    // The return was made on another page, so this one has to read the figures again for its
    // status line.
    pos.refresh();
    // Two sales, the close, the invoice and the return give one message each.
    ASSERT_EQ(told.size(), 5) << told_texts().join(QLatin1Char('\n')).toStdString();

    QHash<QString, double> closing; // Dr positive
    double dr = 0, cr = 0;
    for (const TrialBalanceRow& r : ReportsEngine(CompanySession(*db, company)).trial_balance(TODAY)) {
        // Debit less credit: an asset comes out positive, and Sales is compared with minus the
        // amount sold.
        closing[r.ledger] = r.closing_dr - r.closing_cr;
        dr += r.closing_dr;
        cr += r.closing_cr;
    }
    EXPECT_NEAR(dr, cr, 0.005);
    // Sales: two counter sales and the invoice, less the return.
    const double sold = s->execute(QStringLiteral("SELECT SUM(CASE sale_type WHEN 'RETURN' THEN -subtotal ELSE subtotal END) "
                                                  "FROM store_sales"))
                            .scalar()
                            .toDouble();
    // Before tax: 5.00 of tea, 1000.00 by card and 1000.00 invoiced, less 2.50 returned.
    EXPECT_DOUBLE_EQ(sold, 2002.5);
    EXPECT_NEAR(closing.value(QStringLiteral("Sales")), -sold, 0.005);
    EXPECT_NEAR(closing.value(QStringLiteral("Cash")), 5.90, 0.005);
    // Card takings wait on the counter's ledger, and the status line says so.
    EXPECT_NEAR(closing.value(QStringLiteral("Counter Sales")), 1180.0, 0.005);
    EXPECT_TRUE(pos.status_note->text().startsWith(QStringLiteral("Counter receivable (card/UPI awaiting payout): 1,180.00")));
    // The invoice is 1000.00 plus 180.00 tax; the returned tea takes off 2.50 plus 0.45.
    EXPECT_NEAR(closing.value(QStringLiteral("Asha Rao")), 1180.0 - 2.95, 0.005);
    expect_books_agree();
}
