// What a run bills by area, and the housing-society GST exemption.

#include "tests/app/services/billing_fixture.h"
#include "core/platform/money.h"

#include "app/models/rwa_schema.h"

// Adds a reading of posted tax to the billing fixture, so the tests can compare the books with
// what the invoices say.
class BillingAreaGstTest : public BillingFixture {
protected:
    // Sums the credit side of the lines marked as tax. A voucher without such lines would give a
    // null sum, which COALESCE turns into 0, so an exempt bill reads as 0.0.
    double tax_on(qint64 voucher_id) const
    {
        return scalar(QStringLiteral("SELECT COALESCE(SUM(cr_amount), 0) FROM voucher_lines WHERE voucher_id = ? "
                                     "AND is_tax_line = 1"),
                      {voucher_id})
            .toDouble();
    }
};

// Three flats cover the three ways to an amount: built-up area times rate, the default for a flat
// without that area, and a fixed amount of its own.
TEST_F(BillingAreaGstTest, FlatsLackingTheBillingAreaAreNamedAndBilledTheDefaultOnlyWhenConfirmed)
{
    FlatFields sized;
    sized.built_up_area_sqft = 1000;
    const qint64 a = add_flat(QStringLiteral("A-1"), sized);
    FlatFields carpet_only;
    carpet_only.area_sqft = 800; // the area the schedule does not bill by
    const qint64 b = add_flat(QStringLiteral("A-2"), carpet_only);
    const qint64 c = add_flat(QStringLiteral("A-3"));
    schedule({{QStringLiteral("enabled"), 1},
              {QStringLiteral("anchor_period"), QStringLiteral("2026-01")},
              {QStringLiteral("rate_per_sqft"), 4},
              {QStringLiteral("default_amount"), 2000}});
    FlatBillingFields fixed;
    fixed.amount = 1500; // a fixed amount needs no area
    svc->acting_for(manager).save_flat_billing(c, fixed);

    // Only A-2 is named. A-3 has no area either, but its fixed amount means that none is needed.
    const BillingPreview preview = svc->preview_period(QStringLiteral("2026-01"));
    EXPECT_EQ(preview.area_missing, QStringList{QStringLiteral("A-2")});

    // Without confirmation the run bills A-1 and A-3 and leaves A-2 out, which makes two invoices
    // and a partial status.
    const RunSummary unconfirmed = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster());
    EXPECT_EQ(unconfirmed.area_missing, QStringList{QStringLiteral("A-2")});
    EXPECT_EQ(unconfirmed.invoices_created, 2);
    EXPECT_EQ(unconfirmed.status, "PARTIAL") << "the period stays due for the flat left out";
    EXPECT_TRUE(unconfirmed.message.contains(QLatin1String("built-up area"))) << unconfirmed.message.toStdString();
    EXPECT_TRUE(unconfirmed.message.contains(QLatin1String("A-2"))) << unconfirmed.message.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE flat_id = ?"), {b}), 0);
    // 1000 square feet at 4 each.
    EXPECT_DOUBLE_EQ(net(a), 4000.0);

    RunOptions confirmed;
    confirmed.area_fallback_confirmed = true;
    // Running the same period again bills only the flat that was left out, so one invoice is
    // created and A-1 and A-3 are not billed twice. A-2 has no area to multiply and gets the
    // default of 2000, yet it is still reported.
    const RunSummary again = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), confirmed);
    EXPECT_EQ(again.status, "OK");
    EXPECT_EQ(again.invoices_created, 1);
    EXPECT_EQ(again.area_missing, QStringList{QStringLiteral("A-2")});
    EXPECT_DOUBLE_EQ(net(b), 2000.0);

    // Ad-hoc amounts do not depend on areas at all.
    RunOptions adhoc;
    // Uses the very flat that lacks the area, so the empty list is due to the given amount and not
    // to the choice of flat.
    adhoc.flat_ids = QVector<qint64>{b};
    adhoc.amount_override = 300;
    EXPECT_TRUE(svc->preview_period(QStringLiteral("2026-02"), adhoc).area_missing.isEmpty());
    EXPECT_EQ(svc->billing_area_basis(), "BUILTUP");
}

// One row of the exemption table. The amount and the expected tax are for a whole billing period,
// while the threshold is for one month.
struct ExemptCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores only.
    const char* name;
    const char* frequency;
    double amount;
    bool ticked;
    double threshold;
    double expected_gst;
};

class BillingGstExemptionTest : public BillingAreaGstTest, public ::testing::WithParamInterface<ExemptCase> {};

// 18 % GST; the exemption is judged per flat and per month of the period.
TEST_P(BillingGstExemptionTest, TaxFollowsTheMonthlyChargeAgainstTheThreshold)
{
    const ExemptCase& t = GetParam();
    const qint64 flat = add_flat(QStringLiteral("A-1"));
    // Both bases must reach the same tax, although they keep it in different places.
    for (const char* basis : {"ACCRUAL", "PROFORMA"}) {
        SCOPED_TRACE(basis);
        // Each basis bills the month afresh: the member's month counts what
        // the books hold of it too.
        exec(QStringLiteral("DELETE FROM rwa_invoices"));
        exec(QStringLiteral("DELETE FROM bill_allocations"));
        exec(QStringLiteral("DELETE FROM bill_references"));
        // Lines go before the vouchers whose ids they hold.
        exec(QStringLiteral("DELETE FROM voucher_lines"));
        exec(QStringLiteral("DELETE FROM vouchers"));
        schedule({{QStringLiteral("enabled"), 1},
                  {QStringLiteral("frequency"), QString::fromLatin1(t.frequency)},
                  {QStringLiteral("anchor_period"), QStringLiteral("2026-01")},
                  {QStringLiteral("default_amount"), t.amount},
                  {QStringLiteral("gst_rate"), 18},
                  {QStringLiteral("gst_exempt_enabled"), t.ticked},
                  {QStringLiteral("gst_exempt_threshold"), t.threshold},
                  {QStringLiteral("billing_basis"), QString::fromLatin1(basis)}});
        // What the catch-up box and the confirmations total: the bills with their tax.
        EXPECT_DOUBLE_EQ(svc->preview_period(QStringLiteral("2026-01")).total, round2(t.amount + t.expected_gst));
        const RunSummary s = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster());
        ASSERT_EQ(s.invoices_created, 1) << s.message.toStdString();
        const InvoiceRecord inv = svc->billing.list_invoices(flat).at(0);
        // Comparing with exactly zero works because the expected values are literals from the
        // table and not computed.
        const bool exempt = t.expected_gst == 0.0;
        EXPECT_EQ(inv.gst_exempt, exempt);
        // A proforma bill carries its tax on the invoice record, while an accrual bill has a
        // voucher and the tax is read from its lines.
        if (QLatin1String(basis) == QLatin1String("PROFORMA")) {
            EXPECT_DOUBLE_EQ(inv.gst_amount, t.expected_gst);
            EXPECT_DOUBLE_EQ(inv.payable(), t.amount + t.expected_gst);
        } else {
            ASSERT_TRUE(inv.voucher_id);
            EXPECT_DOUBLE_EQ(tax_on(*inv.voucher_id), t.expected_gst);
        }
    }
}

// A quarter is divided by three before the comparison: 22500 is 7500 a month and exempt, as the
// limit itself still counts, while 22501 is just above it. Once above, the whole charge is taxed
// and not the excess: 18 % of 22501 is 4050.18, and 18 % of 7500.01 rounds to 1350.
INSTANTIATE_TEST_SUITE_P(
    Cases, BillingGstExemptionTest,
    ::testing::Values(ExemptCase{"below", "MONTHLY", 7000, true, 7500, 0},
                      ExemptCase{"at", "MONTHLY", 7500, true, 7500, 0},
                      ExemptCase{"above_taxes_the_whole_charge", "MONTHLY", 7500.01, true, 7500, 1350},
                      ExemptCase{"quarter_of_7000_a_month", "QUARTERLY", 21000, true, 7500, 0},
                      ExemptCase{"quarter_at_the_limit", "QUARTERLY", 22500, true, 7500, 0},
                      ExemptCase{"quarter_above", "QUARTERLY", 22501, true, 7500, 4050.18},
                      ExemptCase{"edited_threshold", "MONTHLY", 7000, true, 5000, 1260},
                      ExemptCase{"unticked", "MONTHLY", 7000, false, 7500, 1260}),
    [](const ::testing::TestParamInfo<ExemptCase>& i) { return std::string(i.param.name); });

TEST_F(BillingAreaGstTest, NewIndianSchedulesStartExemptAndOlderSchedulesKeepTaxingEveryCharge)
{
    // Read before anything has been saved by the test, so these are the defaults of a new
    // schedule.
    const BillingSchedule fresh = svc->get_schedule();
    EXPECT_TRUE(fresh.gst_exempt_enabled);
    EXPECT_DOUBLE_EQ(fresh.gst_exempt_threshold, auto_billing::RWA_GST_EXEMPT_THRESHOLD);
    // A negative threshold has to be refused with a message; the helper returns that text, and an
    // empty one would mean it was accepted.
    EXPECT_FALSE(user_error_of([&] { schedule({{QStringLiteral("gst_exempt_threshold"), -1}}); }).isEmpty());

    // A schedule stored before the setting existed: the column comes in
    // unticked, so it bills as it did.
    exec(QStringLiteral("ALTER TABLE rwa_billing_schedules DROP COLUMN gst_exempt_enabled"));
    exec(QStringLiteral("ALTER TABLE rwa_billing_schedules DROP COLUMN gst_exempt_threshold"));
    // Applying the schema puts the two dropped columns back. The threshold returns with its usual
    // value but the switch is off, so the exemption stays inactive until someone ticks it.
    apply_rwa_schema(*db);
    db->close(); // statements prepared before the upgrade go with the old connection
    const BillingSchedule upgraded = svc->get_schedule();
    EXPECT_FALSE(upgraded.gst_exempt_enabled);
    EXPECT_DOUBLE_EQ(upgraded.gst_exempt_threshold, auto_billing::RWA_GST_EXEMPT_THRESHOLD);

    // The active country applies beyond this one company, so it is set before the new company is
    // made and put back at the end for whatever runs next.
    country::set_active(QStringLiteral("US"));
    const qint64 other = new_company(QStringLiteral("Elm Street HOA"));
    // A service made for the other company reads that company's own schedule.
    EXPECT_FALSE(BillingRunService({*db, other}).get_schedule().gst_exempt_enabled);
    country::set_active(QStringLiteral("IN"));
}

// An exempt demand is paid and converted without GST taken out of it.
TEST_F(BillingAreaGstTest, AnExemptDemandConvertsIntoATaxFreeInvoice)
{
    const qint64 flat = add_flat(QStringLiteral("A-1"));
    // The rate stays at 18 on purpose: with a rate of 0 the demand would be free of tax even
    // without the exemption.
    schedule({{QStringLiteral("gst_rate"), 18}, {QStringLiteral("gst_exempt_enabled"), 1}});
    const qint64 demand = raise_demand(flat, 2000);
    ASSERT_TRUE(invoice(demand).gst_exempt);
    const PaymentResult paid =
        svc->acting_for(manager).dues().record_payment(demand, 2000, QStringLiteral("2026-01-20"), bank);
    // Full payment turns the demand into an invoice. This is asserted first, because the voucher
    // id read next has a meaning only after the conversion.
    ASSERT_TRUE(paid.converted);
    EXPECT_DOUBLE_EQ(tax_on(paid.tax_voucher_id), 0.0);
    EXPECT_DOUBLE_EQ(invoice(demand).gst_amount, 0.0);
    // The 2000 paid covers the demand exactly, so any tax added in the conversion would leave a
    // balance here.
    EXPECT_DOUBLE_EQ(net(flat), 0.0);
}
