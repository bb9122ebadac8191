/*
 * Checks the TDS report and the deductee register against the month of vouchers that is posted
 * before each test. The expected figures are sums over that book, so a change to it moves them.
 * Both views must account for the same 5310 of tax, one split by rate, the other by deductee and
 * section.
 */
#include "core/reports/reports_tds.h"

#include "tests/core/reports/reports_tax_fixture.h"

namespace {

class TdsReportsTest : public TaxBookFixture {
protected:
    void SetUp() override
    {
        TaxBookFixture::SetUp();
        post_tax_book();
    }
    TdsReports tds() const { return TdsReports(rpt()); }
};

} // namespace

// Rate 1: 100 + 200 (Ravi) + 10 (journal without deductee); rate 10: 5000.
TEST_F(TdsReportsTest, ReportGroupsByRate)
{
    const TdsReport r = tds().tds_report(FROM, TO);
    ASSERT_EQ(r.tds_lines.size(), 2);
    EXPECT_DOUBLE_EQ(r.tds_lines[0].tax_rate, 1.0);
    EXPECT_DOUBLE_EQ(r.tds_lines[0].tds_amount, 310.0);
    EXPECT_EQ(r.tds_lines[0].voucher_count, 3);
    EXPECT_DOUBLE_EQ(r.tds_lines[1].tax_rate, 10.0);
    EXPECT_DOUBLE_EQ(r.tds_lines[1].tds_amount, 5000.0);
    EXPECT_EQ(r.tds_lines[1].voucher_count, 1);
    EXPECT_DOUBLE_EQ(r.total_tds, 5310.0);
    // With the dates swapped no voucher can fall in the range, and the report comes back empty
    // instead of failing.
    EXPECT_TRUE(tds().tds_report(TO, FROM).tds_lines.isEmpty());
}

TEST_F(TdsReportsTest, RegisterByDeducteeAndSection)
{
    const TdsRegisterReport r = tds().tds_register(FROM, TO);
    // Rows are compared by position, so their order counts too. The journal without a deductee
    // adds its tax of 10 but a gross of 0, which is why total gross is 30000 + 50000 = 80000.
    const TdsRegisterParty want[] = {
        {QStringLiteral("(unknown)"), {}, {}, 1, 0, 10, 1, {}},
        {QStringLiteral("Ravi Contractors"), QStringLiteral("ABCPR1234K"), QStringLiteral("194C"), 1, 30000, 300, 2,
         QStringLiteral("Contractor / Sub-contractor")},
        {QStringLiteral("Dr Mehta"), {}, QStringLiteral("194J"), 10, 50000, 5000, 1,
         QStringLiteral("Professional / Technical fees")},
    };
    ASSERT_EQ(r.parties.size(), qsizetype(std::size(want)));
    for (qsizetype i = 0; i < r.parties.size(); ++i) {
        SCOPED_TRACE(i);
        const TdsRegisterParty& p = r.parties[i];
        EXPECT_EQ(p.party, want[i].party);
        EXPECT_EQ(p.pan, want[i].pan);
        EXPECT_EQ(p.section, want[i].section);
        EXPECT_DOUBLE_EQ(p.rate, want[i].rate);
        EXPECT_DOUBLE_EQ(p.gross, want[i].gross);
        EXPECT_DOUBLE_EQ(p.tds, want[i].tds);
        EXPECT_EQ(p.count, want[i].count);
        EXPECT_EQ(p.section_desc, want[i].section_desc);
    }
    EXPECT_DOUBLE_EQ(r.total_gross, 80000.0);
    EXPECT_DOUBLE_EQ(r.total_tds, 5310.0);
}

// The pair keeps the rate of its earliest voucher.
TEST_F(TdsReportsTest, RegisterKeepsFirstRate)
{
    // Dated between the two existing payments but posted after both. Gross becomes 10000 + 20000 +
    // 1000 = 31000 and tax 100 + 200 + 20 = 320.
    post(QStringLiteral("PAYMENT"), QStringLiteral("2025-05-26"),
         {dr(contractor, 1000), cr(bank, 980), tax_line(tds_payable, 0, 20, QStringLiteral("TDS"), 2)});
    const TdsRegisterReport r = tds().tds_register(FROM, TO);
    ASSERT_EQ(r.parties.size(), 3);
    EXPECT_DOUBLE_EQ(r.parties[1].rate, 1.0);
    EXPECT_EQ(r.parties[1].count, 3);
    EXPECT_DOUBLE_EQ(r.parties[1].gross, 31000.0);
    EXPECT_DOUBLE_EQ(r.parties[1].tds, 320.0);
}
