/*
 * Drives the returns page and its two dialogs against a real store, then checks stock, ledger
 * balances, the list and the message boxes. A test first opens the books for a country and tax
 * rate, then builds the page and hands a lambda to script. When the page action opens its dialog,
 * that lambda plays the user, so script has to come before the action. What the page told the user
 * collects in told, and dialogs_run counts the dialogs that opened.
 */
#include "tests/ui/store/counter_page_fixture.h"

#include "core/books/period_locks.h"
#include "core/platform/date_format.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/store/returns_page.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using store::PurchaseReturnDialog;
using store::SaleReturnDialog;
using store::ReturnsPage;

class ReturnsPageTest : public CounterPageFixture {
protected:
    // Matches on the first element of the list held as item data. With no match the combo keeps
    // its current item and the test carries on with that one, so the item must exist.
    static void pick(store::LineBuilder& d, qint64 item)
    {
        for (int i = 0; i < d.item_combo->count(); ++i)
            if (d.item_combo->itemData(i).toList().value(0).toLongLong() == item)
                d.item_combo->setCurrentIndex(i);
    }
    // Reads in model row order, top to bottom, so comparing the result with a list checks sorting
    // and row count as well as text.
    QStringList column(const QTableView* t, int col)
    {
        QStringList out;
        for (int r = 0; r < t->model()->rowCount(); ++r)
            out << cell_text(t, r, col);
        return out;
    }
};

// One refund route: mode is the index set in mode_combo, and box is the tail of the credit note
// message, with digits grouped as the country writes them.
struct CreditCase {
    const char* name;
    const char* country;
    int mode;
    const char* credited; // the ledger the total goes to
    const char* box;
};

class SaleReturnTest : public ReturnsPageTest, public ::testing::WithParamInterface<CreditCase> {};

TEST_P(SaleReturnTest, AReturnCreditsTheChosenLedgerAndTheGoodsComeBack)
{
    const CreditCase& c = GetParam();
    open_under(QString::fromLatin1(c.country), 18);
    ss->add_customer(QStringLiteral("Asha Rao"));
    // At 18% the tea costs 2.5 × 1.18 = 2.95, which the cash tender matches. This ordinary sale
    // must not be counted as a return, hence the 0 in the status text below.
    ss->record_counter_sale({{tea, 1, 2.5}}, {{QStringLiteral("CASH"), 2.95}}, QStringLiteral("2026-04-05"));
    ReturnsPage page(*ss, *se);
    EXPECT_EQ(page.status_note->text(), QStringLiteral("0 sale returns   \u00B7   F2 sale return \u00B7 F9 purchase return"));
    const double before = se->on_hand(sugar);
    script<SaleReturnDialog>(page, [&](SaleReturnDialog& d) {
        d.mode_combo->setCurrentIndex(c.mode);
        // A customer is needed only when the credit goes to a customer's account; cash and bank
        // refunds disable the box.
        EXPECT_EQ(d.cust->isEnabled(), c.mode == 0);
        pick(d, sugar);
        d.qty_spin->setValue(125);
        d.on_add();
    });
    page.sale_return();
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Credit note: ") + QString::fromUtf8(c.box)}));
    EXPECT_EQ(se->on_hand(sugar), before + 125);
    // A credit shows as a negative balance. 125 units at 1000 make 125000, plus 18% tax of 22500,
    // which gives 147500.
    EXPECT_EQ(balance(QString::fromLatin1(c.credited)), -147500.0);
    EXPECT_EQ(column(page.table_view, 0), QStringList({QStringLiteral("RET-00001")}));
    EXPECT_EQ(column(page.table_view, 1), QStringList({TODAY}));
    // The table shows the plain number, while the message box groups it by country.
    EXPECT_EQ(column(page.table_view, 4), QStringList({QStringLiteral("147500.00")}));
    EXPECT_TRUE(page.status_note->text().startsWith(QStringLiteral("1 sale returns   \u00B7")));
    expect_books_agree();
}

// Each route credits a different ledger. The US case expects 147,500.00 and the Indian ones
// 1,47,500.00, so grouping is covered too. The names become test name suffixes, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, SaleReturnTest,
    ::testing::Values(CreditCase{"CustomerUS", "US", 0, "Asha Rao", "RET-00001 \u00B7 total 147,500.00"},
                      CreditCase{"CashIN", "IN", 1, "Cash", "RET-00001 \u00B7 total 1,47,500.00"},
                      CreditCase{"BankIN", "IN", 2, "Bank Account", "RET-00001 \u00B7 total 1,47,500.00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReturnsPageTest, TheListShowsSaleReturnsOnlyNewestFirst)
{
    open_under(QStringLiteral("US"), 0);
    ss->record_counter_sale({{tea, 1, 2.5}}, {{QStringLiteral("CASH"), 2.5}}, QStringLiteral("2026-04-05"));
    ss->return_sale({{tea, 1, 2.5}}, QStringLiteral("2026-04-07"), std::nullopt);
    // Entered second but dated a day earlier, so the expected order proves that newest means last
    // entered, not latest dated. With no tax its amount is 4 × 1234.5 = 4938.00.
    ss->return_sale({{tea, 4, 1234.5}}, QStringLiteral("2026-04-06"), std::nullopt);
    ReturnsPage page(*ss, *se);
    EXPECT_EQ(column(page.table_view, 0), QStringList({QStringLiteral("RET-00002"), QStringLiteral("RET-00001")}));
    EXPECT_EQ(column(page.table_view, 1), QStringList({QStringLiteral("2026-04-06"), QStringLiteral("2026-04-07")}));
    EXPECT_EQ(column(page.table_view, 2), QStringList({QStringLiteral("4938.00"), QStringLiteral("2.50")}));
    EXPECT_TRUE(page.status_note->text().startsWith(QStringLiteral("2 sale returns")));
}

TEST_F(ReturnsPageTest, TheSaleReturnDialogChecksBeforeAnythingIsPosted)
{
    open_under(QStringLiteral("IN"), 18);
    // Set before the page is built. The later check on seen.date shows that the display format
    // does not change the date the dialog hands over.
    date_format::set_format(QStringLiteral("dd/MM/yyyy"));
    ReturnsPage page(*ss, *se);
    QStringList warnings;
    double opened_price = -1;
    SaleReturnDialog::Values seen;
    script<SaleReturnDialog>(page, [&](SaleReturnDialog& d) {
        // Catches the warnings raised while the dialog is open. It lives only inside the lambda,
        // so its texts are copied out before the lambda ends.
        BoxCloser inner;
        opened_price = d.price_spin->value();
        d.on_ok(); // no customers in credit mode
        d.mode_combo->setCurrentIndex(1);
        d.on_ok(); // no lines
        pick(d, tea);
        // A zero price is accepted as a line and refused only when the total is checked. That line
        // stays in the dialog, which is why two lines are counted at the end.
        d.price_spin->setValue(0);
        d.on_add();
        d.on_ok(); // a total of 0
        // Accepting the dialog would have changed the result, so this covers all three refused
        // attempts at once.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        warnings = inner.texts();
        d.price_spin->setValue(2.5);
        d.on_add();
        seen = d.values();
    });
    page.sale_return();
    EXPECT_EQ(opened_price, 1000.0);
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_EQ(warnings[0], QStringLiteral("No customers \u2014 choose a cash/bank refund instead."));
    EXPECT_EQ(warnings[1], QStringLiteral("Add at least one line."));
    EXPECT_TRUE(warnings[2].startsWith(QStringLiteral("The return comes to 0.00."))) << warnings[2].toStdString();
    ASSERT_EQ(seen.lines.size(), 2);
    EXPECT_EQ(seen.date, TODAY);
    EXPECT_EQ(seen.credit_to.refund.name, QStringLiteral("Cash"));
    // The lambda never gets a successful on_ok; the return is posted once it has finished, and
    // just once despite the refusals.
    EXPECT_EQ(sales_of(QStringLiteral("RETURN")), 1);
}

TEST_F(ReturnsPageTest, APurchaseReturnLeavesTheListAsItWas)
{
    open_under(QStringLiteral("US"), 0);
    ReturnsPage page(*ss, *se);
    PurchaseReturnDialog::Values seen;
    script<PurchaseReturnDialog>(page, [&](PurchaseReturnDialog& d) {
        // A purchase return goes out at cost, so the dialog offers no price box and its table has
        // just two columns.
        EXPECT_EQ(d.price_spin, nullptr);
        EXPECT_EQ(d.tbl->columnCount(), 2);
        pick(d, tea);
        d.qty_spin->setValue(40);
        d.on_add();
        seen = d.values();
    });
    // The page must be on screen before the key is sent, because a shortcut needs an active window
    // to fire.
    show_and_wait(&page);
    QTest::keyClick(&page, Qt::Key_F9);
    ASSERT_EQ(seen.lines.size(), 1);
    EXPECT_EQ(seen.lines[0].qty.toDouble(), 40.0);
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Debit note: DN-00001 \u00B7 cost 40.00")}));
    EXPECT_EQ(se->on_hand(tea), 60.0);
    // The debit note reduces stock but is not a sale return, so the list stays empty.
    EXPECT_EQ(held_rows(page.table_view), 0);

    // Without an active supplier nothing opens.
    s->execute(QStringLiteral("UPDATE store_suppliers SET active = 0"));
    s->commit();
    // The F9 dialog above was already counted, so the counter restarts to show that the next call
    // opens none.
    dialogs_run = 0;
    page.on_purchase_return();
    EXPECT_EQ(dialogs_run, 0);
    EXPECT_EQ(told_texts().last(), QStringLiteral("Purchase return: Need a supplier and items first."));
}

TEST_F(ReturnsPageTest, ALockedDateShowsTheBackEndsSentenceAndPostsNothing)
{
    open_under(QStringLiteral("IN"), 0);
    // The lock spans the whole of April 2026. The script leaves the dialog's date alone, so the
    // default date has to fall inside that range for the posting to be refused.
    PeriodLocks(CompanySession(*db, company, {}, {}, Actor::books_owner()))
        .add_lock(QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30"), QStringLiteral("audit"));
    ReturnsPage page(*ss, *se);
    script<SaleReturnDialog>(page, [&](SaleReturnDialog& d) {
        d.mode_combo->setCurrentIndex(2);
        d.on_add();
    });
    page.sale_return();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].icon, QMessageBox::Critical);
    EXPECT_EQ(told[0].title, QStringLiteral("Sale return"));
    EXPECT_TRUE(told[0].text.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << told[0].text.toStdString();
    // The refusal comes after the dialog is filled in, so both the stored returns and the list are
    // checked for leftovers.
    EXPECT_EQ(sales_of(QStringLiteral("RETURN")), 0);
    EXPECT_EQ(held_rows(page.table_view), 0);
}

TEST_F(ReturnsPageTest, WithoutEditAccountsNoReturnIsTaken)
{
    open_under(QStringLiteral("US"), 0);
    Actor clerk;
    clerk.user_id = 7;
    clerk.name = QStringLiteral("clerk");
    clerk.permissions = {QStringLiteral("view_reports")};
    // Shares the database and books with the fixture's engine; only the actor differs, so the
    // refusals come from the missing permission.
    store::StoreEngine clerk_se(*s, CompanySession(*db, company, {}, books, clerk));
    store::StoreSales clerk_ss(clerk_se, 0.0);
    ReturnsPage page(clerk_ss, clerk_se);
    script<SaleReturnDialog>(page, [](SaleReturnDialog&) {});
    EXPECT_FALSE(page.sale_chip->isEnabled());
    EXPECT_FALSE(page.purchase_chip->isEnabled());
    // Called directly because a disabled button ignores clicks; this shows that the actions check
    // the permission themselves.
    page.sale_return();
    page.on_purchase_return();
    EXPECT_EQ(told_texts(), QStringList({QStringLiteral("Sale return: You do not have permission to change the store."),
                                         QStringLiteral("Purchase return: You do not have permission to change the store.")}));
    EXPECT_EQ(dialogs_run, 0);
}
