// The society reports page offscreen: the flats in arrears, the collection
// summary of a period and the hand-over of selected flats to the invoice
// sender, on a society with known bills and receipts.

#include "app/pages/dues/invoice_send_dialog.h"
#include "app/pages/society/rwa_reports_page.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "tests/app/pages/register_test_support.h"
#include "ui/kit/smart_date_edit.h"
#include "tests/app/pages/page_actor.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

namespace {

// Fixture with four flats whose balances are known, so the expected totals can be worked out by
// hand. Tests that post more after seed() add to these figures.
class ReportsPageTest : public RegisterPageTest {
protected:
    void exec(const QString& sql, const QVariantList& params = {}) const
    {
        Transaction tx(*db);
        tx.execute(sql, params);
        tx.commit();
    }
    // A-1 owes 2,000, A-2 owes 10, A-10 owes 300 and is tenant-paid, A-3 is in advance.
    void seed()
    {
        // Added in an order that is neither by amount nor by name, so the page has to do the
        // sorting itself.
        a1 = add_flat(QStringLiteral("A-1"));
        a2 = add_flat(QStringLiteral("A-2"));
        a10 = add_flat(QStringLiteral("A-10"));
        a3 = add_flat(QStringLiteral("A-3"));
        link(a1, person(QStringLiteral("Meera"), QStringLiteral("9800000001")));
        const qint64 tenant = person(QStringLiteral("Tariq"), QStringLiteral("9800000002"));
        link(a10, person(QStringLiteral("Owen")));
        link(a10, tenant, QStringLiteral("TENANT"));
        // A-10 has both an owner and a tenant; this choice makes the dues row show Tariq as tenant
        // instead of Owen.
        flats().set_bill_payer(a10, QStringLiteral("TENANT"));
        post_to_flat(a1, 2000);
        post_to_flat(a2, 10);
        post_to_flat(a10, 300);
        // The negative amount leaves A-3 with 50 in advance: it is absent from the arrears, yet
        // appears as 50 received in the collection summary.
        post_to_flat(a3, -50);
    }
    qint64 a1 = 0, a2 = 0, a10 = 0, a3 = 0;
};

TEST_F(ReportsPageTest, DuesTabListsOwingFlatsLargestFirst)
{
    seed();
    RWAReportsPage page(test_session(*db, cid, test_admin_actor()));
    EXPECT_EQ(page.tabs()->tabText(0), "Dues Outstanding");
    EXPECT_EQ(page.tabs()->tabText(1), "Collection Summary");
    DuesOutstandingTab* tab = page.dues_tab();
    QTableView* t = tab->table();
    EXPECT_EQ(column_texts(t, 0), QStringList({"A-1", "A-10", "A-2"}));
    // 2,000 + 300 + 10 = 2,310, the total checked below. A-3's advance of 50 is not set off
    // against it.
    EXPECT_EQ(column_texts(t, 5), QStringList({fmt_money(2000), fmt_money(300), fmt_money(10)}));
    const int row = row_of(t, QStringLiteral("A-10"));
    EXPECT_EQ(cell_text(t, row, 1), "Tariq");
    EXPECT_EQ(cell_text(t, row, 2), "Tenant");
    EXPECT_EQ(cell_text(t, row, 4), "\u2014");
    // No person is linked to A-2, and the payer still reads as the owner.
    EXPECT_EQ(cell_text(t, row_of(t, QStringLiteral("A-2")), 2), "Owner");
    EXPECT_EQ(tab->total_label()->text(),
              QStringLiteral("3 flat(s) in arrears \u00B7 Total outstanding %1").arg(fmt_money(2310)));

    // The filter hides rows, never the total; it survives a reload.
    tab->filter()->setText(QStringLiteral("a-1"));
    // The match ignores case and takes any part of the number, so "a-1" finds A-1 and A-10 but not
    // A-2.
    EXPECT_EQ(column_texts(t, 0, true), QStringList({"A-1", "A-10"}));
    // A-2 now owes 15 and is hidden by the filter, yet the total must rise from 2,310 to 2,315.
    post_to_flat(a2, 5);
    page.refresh(); // a visit reloads
    EXPECT_EQ(column_texts(t, 0, true), QStringList({"A-1", "A-10"}));
    EXPECT_EQ(tab->total_label()->text(),
              QStringLiteral("3 flat(s) in arrears \u00B7 Total outstanding %1").arg(fmt_money(2315)));
}

TEST_F(ReportsPageTest, CollectionSummaryAndSendHandOver)
{
    seed();
    RWAReportsPage page(test_session(*db, cid, test_admin_actor()));
    CollectionSummaryTab* tab = page.collection_tab();
    // The period is a single day, the one the seeded postings fall on, so both ends of the range
    // must be inclusive for anything to be found.
    tab->from_date()->setDate(QDate(2025, 4, 1));
    tab->to_date()->setDate(QDate(2025, 4, 1));
    tab->refresh();
    EXPECT_EQ(tab->billed_value()->text(), fmt_money(2310));
    EXPECT_EQ(tab->received_value()->text(), fmt_money(50));
    // Billed 2,310 less received 50 leaves 2,260 still to come in, which is shown in the danger
    // colour.
    EXPECT_EQ(tab->net_value()->text(), fmt_money(2260));
    EXPECT_TRUE(tab->net_value()->styleSheet().contains(rwa_theme::THEME().value("danger")));
    // Ordered by number as plain text, so A-10 comes before A-2. A-3 is listed too, since it has
    // money received in the period.
    EXPECT_EQ(column_texts(tab->by_flat(), 0), QStringList({"A-1", "A-10", "A-2", "A-3"}));
    // The 50 came in through a journal posting, so that is the one mode listed.
    EXPECT_EQ(column_texts(tab->by_mode(), 0), QStringList({"Journal"}));

    QSignalSpy spy(tab, &CollectionSummaryTab::send_invoices_requested);
    // Rows 3 and 0 chosen in that order, with two cells of row 0: each flat once, top to bottom.
    QItemSelectionModel* sel = tab->by_flat()->selectionModel();
    // Row 3 is A-3 and row 0 is A-1, so the list handed over must be a1, a3.
    sel->select(tab->by_flat()->model()->index(3, 1), QItemSelectionModel::Select);
    sel->select(tab->by_flat()->model()->index(0, 2), QItemSelectionModel::Select);
    sel->select(tab->by_flat()->model()->index(0, 3), QItemSelectionModel::Select);
    // The page hands the flats to the invoice sender.
    bool sender_opened = false;
    // Set up before the click: a modal dialog holds up the click until it is closed, so nothing
    // after the click could close it.
    when_modal<InvoiceSendDialog>([&](InvoiceSendDialog* d) {
        sender_opened = true;
        d->reject();
    });
    tab->send_button()->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QVector<qint64>>(), QVector<qint64>({a1, a3}));
    EXPECT_TRUE(sender_opened);
    // Sending is a hand-over only, so the figures of the period stay as they were.
    EXPECT_EQ(tab->billed_value()->text(), fmt_money(2310));

    // Nothing selected: a box, and no hand-over.
    sel->clearSelection();
    BoxSeen seen;
    // Armed before the click for the same reason as the dialog above.
    answer_box(&seen);
    tab->send_button()->click();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "No flats selected");
    // Still the one signal of the first click.
    EXPECT_EQ(spy.count(), 1);
}

// A large society's sums (crores) are read in full: each amount and narrow
// column is as wide as its cells and its header with the sort arrow.
TEST_F(ReportsPageTest, AmountColumnsAreWideEnoughForLargeSums)
{
    seed();
    // Nearly six crore billed to A-1 and the same sum credited to A-2, so the billed and the
    // received columns both hold long figures.
    post_to_flat(a1, 59704749.66);
    post_to_flat(a2, -59704749.66);
    RWAReportsPage page(test_session(*db, cid, test_admin_actor()));
    CollectionSummaryTab* collection = page.collection_tab();
    collection->from_date()->setDate(QDate(2025, 4, 1));
    collection->to_date()->setDate(QDate(2025, 4, 1));
    page.resize(1300, 700);
    page.show();
    // Each table with the columns that must show their content in full; the remaining columns are
    // not checked.
    const struct {
        QTableView* table;
        QList<int> columns;
    } cases[] = {{page.dues_tab()->table(), {0, 2, 3, 5}},
                 {collection->by_flat(), {0, 2, 3}},
                 {collection->by_mode(), {1, 2}}};
    // Events are processed after each switch so the newly opened tab gets its layout before its
    // widths are measured.
    for (int tab = 0; tab < 2; ++tab) {
        page.tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        for (const auto& c : cases) {
            // A table on the other tab has no settled widths yet; it is measured when its own tab
            // is open.
            if (!c.table->isVisible())
                continue;
            // Without rows the check against the cells would pass for nothing.
            ASSERT_GT(c.table->model()->rowCount(), 0);
            for (int col : c.columns) {
                const int width = c.table->columnWidth(col);
                // QTableView declares sizeHintForColumn() protected while QAbstractItemView has it
                // public. The cast makes the call possible, and as the method is virtual the
                // table's own version still runs.
                EXPECT_GE(width, static_cast<QAbstractItemView*>(c.table)->sizeHintForColumn(col)) << "column " << col;
                EXPECT_GE(width, c.table->horizontalHeader()->sectionSizeHint(col)) << "header " << col;
            }
        }
    }
}

TEST_F(ReportsPageTest, AVisitLoadsTheTabInViewAndTheOtherWhenOpened)
{
    seed();
    RWAReportsPage page(test_session(*db, cid, test_admin_actor()));
    CollectionSummaryTab* collection = page.collection_tab();
    // Reads the label anew at each call, so the later checks see the text of that moment.
    const auto total_of = [&] { return page.dues_tab()->total_label()->text(); };
    const auto dues_total = [](double owed) {
        return QStringLiteral("3 flat(s) in arrears \u00B7 Total outstanding %1").arg(fmt_money(owed));
    };
    // Building the page loads the tab in view, here the dues.
    EXPECT_EQ(total_of(), dues_total(2310));
    EXPECT_EQ(collection->billed_value()->text(), "\u2014") << "not read before it is opened";

    // The dates are set before the tab is opened, so its first read already covers the day of the
    // postings.
    collection->from_date()->setDate(QDate(2025, 4, 1));
    collection->to_date()->setDate(QDate(2025, 4, 1));
    page.tabs()->setCurrentIndex(1);
    EXPECT_EQ(collection->billed_value()->text(), fmt_money(2310));

    // A visit with the collection in view reloads it; the dues tab catches up when opened.
    post_to_flat(a2, 5);
    page.refresh();
    EXPECT_EQ(collection->billed_value()->text(), fmt_money(2315));
    // The hidden tab keeps its old figure after a visit and is only marked for a reload, which the
    // switch back carries out.
    EXPECT_EQ(total_of(), dues_total(2310));
    page.tabs()->setCurrentIndex(0);
    EXPECT_EQ(total_of(), dues_total(2315));
    // Opening it again without a visit reads nothing new.
    post_to_flat(a2, 5);
    // A-2 has gone up by another 5, but a tab that is already up to date does not read again on a
    // mere switch: 2,315 stays until the next visit gives 2,320.
    page.tabs()->setCurrentIndex(1);
    EXPECT_EQ(collection->billed_value()->text(), fmt_money(2315));
    page.refresh();
    EXPECT_EQ(collection->billed_value()->text(), fmt_money(2320));
}

TEST_F(ReportsPageTest, PeriodOpensOnTheCompanysFinancialYear)
{
    // The start of the year is stored as month and day, and the year is worked out from the date
    // asked about.
    exec(QStringLiteral("UPDATE companies SET fy_start = '01-01' WHERE id = ?"), {cid});
    EXPECT_EQ(financial_year_start(test_session(*db, cid), QDate(2026, 3, 15)), QDate(2026, 1, 1));
    exec(QStringLiteral("UPDATE companies SET fy_start = '04-01' WHERE id = ?"), {cid});
    // 31 March 2026 is one day short of the new year, so its year began on 1 April 2025; 1 April
    // itself already opens the next one.
    EXPECT_EQ(financial_year_start(test_session(*db, cid), QDate(2026, 3, 31)), QDate(2025, 4, 1));
    EXPECT_EQ(financial_year_start(test_session(*db, cid), QDate(2026, 4, 1)), QDate(2026, 4, 1));
}

TEST_F(ReportsPageTest, AFailingReportWarnsAndStaysEmpty)
{
    seed();
    // The lines and the kept totals are both taken away, so neither source can supply a balance.
    exec(QStringLiteral("ALTER TABLE voucher_lines RENAME TO gone_lines"));
    exec(QStringLiteral("ALTER TABLE ledger_total_sums RENAME TO gone_totals"));
    std::unique_ptr<RWAReportsPage> page;
    ASSERT_NO_THROW(page = std::make_unique<RWAReportsPage>(test_session(*db, cid, test_admin_actor())));
    // The page is not shown here, and isVisible() is false for any child of an unshown window.
    // isHidden() tells whether the label itself was hidden.
    EXPECT_FALSE(page->dues_tab()->error_label()->isHidden());
    EXPECT_EQ(shown_rows(page->dues_tab()->table()), 0);
    // The switch starts the second tab's first read, which fails too and must not throw out of the
    // signal.
    ASSERT_NO_THROW(page->tabs()->setCurrentIndex(1));
    EXPECT_FALSE(page->collection_tab()->error_label()->isHidden());
    EXPECT_EQ(page->collection_tab()->billed_value()->text(), "\u2014");
}

} // namespace
