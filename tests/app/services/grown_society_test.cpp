// The grown society holds what its description promises, so tests built on
// it test what they say.

#include "tests/app/services/grown_society.h"

#include "app/services/society/society_books.h"
#include "core/platform/money.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

class GrownSocietyTest : public TempEnvTest {
protected:
    // The query must hold exactly one placeholder, which is bound to the society's company id, and
    // must select a single number, since only the scalar of the result is read.
    qint64 count(const GrownSociety& s, const QString& sql) const
    {
        return s.db.execute(sql, {s.company_id}).scalar().toLongLong();
    }
};

TEST_F(GrownSocietyTest, TwoYearsOfBillingUnderBothBasesWithEveryPaymentRoad)
{
    society_books::install();
    const Database db = Database::at_path(env.path(QStringLiteral("grown.db")));
    // Default options: 12 flats, the last of them the shop, and 12 months under each basis. The
    // first period is left empty, so the months billed move with today's date; the checks below
    // therefore count periods and never name one.
    const std::unique_ptr<GrownSociety> s = GrownSociety::grow(db);

    // An assertion that ends the test, because the counts below are worked out from 12 flats.
    ASSERT_EQ(s->flats.size(), 12);
    // Distinct periods, so a month with more than one billing run still counts once: 12 + 12 = 24.
    EXPECT_EQ(count(*s, QStringLiteral("SELECT COUNT(DISTINCT period) FROM rwa_billing_runs WHERE company_id = ? "
                                       "AND kind = 'BILLING' AND status = 'OK'")),
              24);
    // Twelve months of tax invoices, then twelve of demands, one a flat a
    // month (the shop's taxable late fees have tax invoices of their own).
    EXPECT_EQ(count(*s, QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE company_id = ? "
                                       "AND doc_type = 'TAX_INVOICE' AND source <> 'LATE_FEE'")),
              12 * 12);
    // No filter on lifecycle, so demands already paid are counted with the open ones: 12 flats x
    // 12 months = 144.
    EXPECT_EQ(count(*s, QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE company_id = ? "
                                       "AND doc_type = 'PROFORMA'")),
              12 * 12);
    // Only the shop is billed above the exemption limit.
    EXPECT_EQ(count(*s, QStringLiteral("SELECT COUNT(DISTINCT flat_id) FROM rwa_invoices WHERE company_id = ? "
                                       "AND gst_exempt = 0")),
              1);
    // Needs no company filter, as the database file holds one company. Reading one value is enough
    // because the count above expects a single flat.
    EXPECT_EQ(s->db.execute(QStringLiteral("SELECT DISTINCT flat_id FROM rwa_invoices WHERE gst_exempt = 0"))
                  .scalar()
                  .toLongLong(),
              s->shop().id);
    EXPECT_GT(count(*s, QStringLiteral("SELECT COUNT(*) FROM rwa_flats WHERE company_id = ? AND bill_payer = 'TENANT'")),
              0);
    // Demands paid in full and in part, one settled from an advance, one waived.
    EXPECT_GT(count(*s, QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE company_id = ? "
                                       "AND lifecycle = 'CONVERTED'")),
              0);
    // A demand paid in part stays RAISED and carries its paid amount; this is what tells it from
    // one paid in full.
    EXPECT_GT(count(*s, QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE company_id = ? "
                                       "AND lifecycle = 'RAISED' AND paid_amount > 0")),
              0);
    // Matches the wording at the end of the voucher's reference, so a change to that text breaks
    // this check.
    EXPECT_GT(count(*s, QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ? "
                                       "AND reference LIKE '%(from advance)'")),
              0);
    EXPECT_EQ(count(*s, QStringLiteral("SELECT COUNT(*) FROM rwa_invoice_adjustments WHERE company_id = ? "
                                       "AND type = 'WAIVER' AND status = 'APPLIED'")),
              1);
    EXPECT_GT(count(*s, QStringLiteral("SELECT COUNT(*) FROM rwa_late_fees WHERE company_id = ?")), 0);
    // Some flats are left owing.
    EXPECT_GT(s->dues_totals().owing_flats, 0);
    EXPECT_GT(to_cents(s->dues_totals().owed), 0);
}

TEST_F(GrownSocietyTest, ASeedGrowsTheSameBooks)
{
    society_books::install();
    GrownSocietyOptions o;
    o.flats = 6;
    o.accrual_months = 2;
    o.proforma_months = 2;
    // A fixed start keeps the books independent of the day the test runs.
    o.first_period = QStringLiteral("2025-04");
    // Each society gets a file of its own, since grow() needs one that holds no company yet. Both
    // use the same options, seed included.
    const std::unique_ptr<GrownSociety> a = GrownSociety::grow(Database::at_path(env.path(QStringLiteral("a.db"))), o);
    const std::unique_ptr<GrownSociety> b = GrownSociety::grow(Database::at_path(env.path(QStringLiteral("b.db"))), o);
    // Two months by invoice (April, May), then two under proforma (June, July).
    EXPECT_EQ(a->last_period, QStringLiteral("2025-07"));
    EXPECT_EQ(to_cents(a->dues_totals().owed), to_cents(b->dues_totals().owed));
    const QString receipts = QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ? AND voucher_type = 'RECEIPT'");
    // Equal dues alone could come from different payments, so the number of receipts must agree
    // too.
    EXPECT_EQ(count(*a, receipts), count(*b, receipts));
}

} // namespace
