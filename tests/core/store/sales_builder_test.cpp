/*
 * Builds a sales voucher from an amount and a ready tax total and checks how that total is spread
 * over the tax ledgers of the active country. Each case sets the country, builds the draft,
 * compares its lines in order and then posts it.
 */
#include "core/platform/money.h"
#include "tests/core/books/voucher_fixture.h"

// The sales voucher with a tax total worked out by the caller.
struct TaxedSaleCase {
    const char* name;
    const char* country;
    bool outstation;
    double tax;
    std::vector<std::pair<const char*, double>> tax_lines; // ledger name, credit
};

class SalesWithTaxTest : public VoucherFixture, public ::testing::WithParamInterface<TaxedSaleCase> {};

TEST_P(SalesWithTaxTest, TaxLinesCarryTheGivenTotalAndThePartyTheWhole)
{
    const TaxedSaleCase& c = GetParam();
    country::set_active(QString::fromLatin1(c.country));
    auto e = engine();
    const qint64 party = c.outstation ? outstation : debtor;
    const VoucherDraft d = e->build_sales_with_tax(QStringLiteral("2026-04-10"), party, sales, 100.0, c.tax, 18.0,
                                                   QStringLiteral("n"), QStringLiteral("r"));
    // The party and sales lines come first and one more follows for each tax ledger; with no tax
    // the draft has just the two.
    ASSERT_EQ(d.lines.size(), 2 + int(c.tax_lines.size()));
    EXPECT_EQ(d.lines[0].ledger_id, party);
    EXPECT_EQ(d.lines[0].dr_amount, round2(100.0 + c.tax));
    EXPECT_EQ(d.lines[1].cr_amount, 100.0);
    // The rate of 18 passed in does not set the amounts: 7.33 on 100.00 stays 7.33. Split between
    // two ledgers, the odd cent goes to the first, 3.67 and 3.66.
    for (size_t i = 0; i < c.tax_lines.size(); ++i) {
        EXPECT_EQ(d.lines[2 + int(i)].ledger_id, id_of(QString::fromLatin1(c.tax_lines[i].first)));
        EXPECT_EQ(d.lines[2 + int(i)].cr_amount, c.tax_lines[i].second);
    }
    EXPECT_NO_THROW(e->post(d));
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, SalesWithTaxTest,
    ::testing::Values(TaxedSaleCase{"GstLocalOddCent", "IN", false, 1.01, {{"CGST", 0.51}, {"SGST/UTGST", 0.5}}},
                      TaxedSaleCase{"GstLocalNotTheRate", "IN", false, 7.33, {{"CGST", 3.67}, {"SGST/UTGST", 3.66}}},
                      TaxedSaleCase{"GstAcrossStates", "IN", true, 7.33, {{"IGST", 7.33}}},
                      TaxedSaleCase{"UsSalesTax", "US", false, 7.33, {{"Sales Tax Payable", 7.33}}},
                      TaxedSaleCase{"NoTax", "IN", false, 0.0, {}}),
    [](const auto& info) { return std::string(info.param.name); });
