// A proforma society three months into billing, with part payments, a waiver
// and an advance: Home, Flats, RWA Reports and the Dues register show the
// same amount owed and the same maintenance receipts, each labelled by what
// it counts.

#include "app/pages/dues/dues_register_page.h"
#include "app/pages/register/flats_page.h"
#include "app/pages/society/home_page.h"
#include "app/pages/society/rwa_reports_page.h"
#include "app/services/register/flat_dues.h"
#include "core/books/bill_wise.h"
#include "core/country/money_text.h"
#include "core/reports/report_notes.h"
#include "core/platform/date_format.h"
#include "tests/app/pages/billing_page_support.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/new_built.h"
#include "ui/reports/reports_page_aging.h"

#include <QLabel>

namespace {

class DuesScreensAgreeTest : public BillingPageTest {
protected:
    // The query does not look at what has been paid, so skip counts from the flat's first demand
    // by date, with the id deciding between equal dates. Once the first demand is settled, the
    // second is still reached with skip 1.
    qint64 oldest_open(qint64 flat, int skip = 0) const
    {
        return db->execute(QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ? AND doc_type = 'PROFORMA' "
                                          "ORDER BY invoice_date, id LIMIT 1 OFFSET ?"),
                           {flat, skip})
            .scalar()
            .toLongLong();
    }
};

// The three flats are each billed 1,000 a month for three months and then treated differently, so
// that demands, receipts and advances give different totals. A screen that adds up the wrong one
// shows a different figure.
TEST_F(DuesScreensAgreeTest, EveryScreenShowsTheSameOwedAndCollectedFigures)
{
    monthly(1000, months_ago(2), QStringLiteral("PROFORMA"));
    // Bills the oldest month first, up to the current one. The count below is 3 flats times 3
    // months.
    for (int back = 2; back >= 0; --back)
        ASSERT_EQ(svc().acting_for(manager()).run_period(months_ago(back), {}).status, "OK");
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE doc_type = 'PROFORMA'")), 9);

    const QString today = date_format::local_today().toString(Qt::ISODate);
    const CompanySession books(*db, cid, {}, {}, manager());
    VoucherEngine& engine = *books.engine;
    // count() returns the first value of any query as an integer; here that is the bank ledger's
    // id, not a number of rows.
    const qint64 bank =
        count(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = 'Bank OD Account'"), {cid});
    const auto pay = [&](qint64 demand, double amount) {
        AutoBillingService(books).acting_for(manager()).dues().record_payment(demand, amount, today, bank);
    };
    pay(oldest_open(a1), 1000);    // first month paid, 400 of the second
    pay(oldest_open(a1, 1), 400);
    // The waiver lowers what A-2 owes but is not money received, so it counts in the owed figure
    // and not in the collected one. As the payment goes to another demand, both stay partly open.
    svc().acting_for(manager()).dues().adjust(oldest_open(a2), QStringLiteral("WAIVER"), 200); // 200 waived, 300 paid
    pay(oldest_open(a2, 1), 300);
    // B-1: 1,500 ahead, put on account by the treasurer (a receipt naming no
    // bill would pay the flat's demands).
    VoucherDraft ahead = engine.build_receipt(today, *flats().get_flat(b1)->ledger_id, bank, 1500);
    // The allocation names no bill, so the 1,500 lowers what the flat owes while its three demands
    // stay fully open.
    ahead.allocations = {Allocation{std::nullopt, 1500, bill_wise::ON_ACCOUNT}};
    engine.post(ahead);
    // A hall booking is a receipt as well, but not a member's payment.
    const qint64 hall = tree_->add_ledger(QStringLiteral("Hall Hire"), QStringLiteral("Direct Income"));
    engine.post(engine.build_receipt(today, hall, bank, 5000));

    // Each flat starts from 3,000: A-1 paid 1,400, A-2 had 200 waived and paid 300, and B-1 is
    // 1,500 ahead.
    const double owed = 5600;      // 1,600 + 2,500 + 1,500
    // Leaves out the waiver and the 5,000 of hall hire.
    const double collected = 3200; // 1,000 + 400 + 300 + 1,500

    HomePage home(test_session(*db, cid));
    // Set before refresh(), so the page's day is the same local date the receipts were posted on.
    home.set_today([] { return date_format::local_today(); });
    home.refresh();
    EXPECT_EQ(home.overdue_tile()->value_text(), fmt_money_compact(owed));
    EXPECT_EQ(home.overdue_tile()->delta_text(), "3 flat(s) with dues");
    EXPECT_EQ(home.collected_tile()->value_text(), fmt_money_compact(collected));

    AccountTree t = tree();
    FlatsPage flats_page(test_session(*db, cid, test_admin_actor()));
    EXPECT_EQ(flats_page.summary_label()->text(),
              QStringLiteral("3 flat(s)  \u00B7  Total outstanding: %1").arg(fmt_money(owed)));
    const int b1_row = row_with(flats_page.table(), FlatsPage::COL_NO, QStringLiteral("B-1"));
    ASSERT_GE(b1_row, 0);
    // B-1's demands of 3,000 less its advance of 1,500 still leave a debt, so the cell shows what
    // is owed.
    EXPECT_EQ(cell_text(flats_page.table(), b1_row, FlatsPage::COL_OUTSTANDING), fmt_money(1500))
        << "an advance smaller than the demands is no advance";

    RWAReportsPage reports(test_session(*db, cid, test_admin_actor()));
    EXPECT_EQ(reports.dues_tab()->total_label()->text(),
              QStringLiteral("3 flat(s) in arrears \u00B7 Total outstanding %1").arg(fmt_money(owed)));

    auto* dues = make_page()->dues_tab();
    // Two totals stand side by side. The demands alone leave 1,600 + 2,500 + 3,000 = 7,100; taking
    // off B-1's advance gives 5,600. Eight of the nine demands are open because only A-1's first
    // was paid in full.
    EXPECT_EQ(dues->total_lbl->text(),
              QStringLiteral("8 open demand(s) \u00B7 Outstanding on demands %1 \u00B7 Owed by 3 flat(s), after "
                             "advances and other charges, %2")
                  .arg(fmt_money(7100), fmt_money(owed)));
    dues->view->setCurrentIndex(1);
    EXPECT_TRUE(dues->total_lbl->text().endsWith(QStringLiteral("Total ") + fmt_money(owed)))
        << dues->total_lbl->text().toStdString();
    // Only A-1's first demand was paid in full, so 1,000 is the collected figure for converted
    // demands. Part payments appear only in the receipts total at the end of the same label.
    dues->view->setCurrentIndex(2);
    EXPECT_TRUE(dues->total_lbl->text().startsWith(QStringLiteral("Converted demands: collected %1")
                                                       .arg(fmt_money(1000))))
        << dues->total_lbl->text().toStdString();
    EXPECT_TRUE(dues->total_lbl->text().endsWith(
        QStringLiteral("Maintenance receipts (every payment to flat accounts) %1").arg(fmt_money(collected))));

    // The books' receivables count the ledgers only, and say what they leave out.
    FlatDuesService::note_unbooked_demands();
    const ReportsEngine rpt{CompanySession(*db, cid)};
    std::unique_ptr<ReceivablesAgingPage> aging(new_built<ReceivablesAgingPage>(rpt.session()));
    aging->refresh();
    // The status label is found by how its text begins. If no label matches, the string stays
    // empty and the check below fails.
    QString status;
    for (const QLabel* l : aging->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("As on ")))
            status = l->text();
    // The note gives the 7,100 open on the demands themselves, without B-1's advance taken off.
    EXPECT_TRUE(status.contains(
        QStringLiteral("Not counted: %1 of open proforma demands on 3 flat(s)").arg(fmt_money(7100))))
        << status.toStdString();
    // The note is set through a free function and does not belong to the fixture, so it is emptied
    // here to keep it out of tests that run later in the same process.
    report_notes::set_unbooked({});
}

} // namespace
