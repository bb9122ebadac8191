/*
 * Checks the tax lines GSTEngine computes and the deductions TDSEngine makes, for India and for
 * the United States. The GST tests create a party, ask for the lines and compare them in order
 * with a table. The TDS tests first take deductions straight from a ledger's settings, then post
 * bills and payments through the voucher engine to see how earlier vouchers change what is
 * deducted. The active country is set before the tax engine is built, and the results depend on
 * it.
 */
#include "tests/core/books/voucher_fixture.h"

#include "core/books/gst_engine.h"
#include "core/books/tds_engine.h"

#include <optional>
#include <vector>

namespace {

// Holds one amount without a side; check places it on credit or debit. The rate is that of the
// line itself, so 9 for each half of an 18% tax.
struct ExpectedLine {
    const char* ledger;
    double amount;
    const char* tax_type;
    double rate;
    const char* narration;
};

class GstTest : public VoucherFixture {
protected:
    // Tax on a sale must stand on the credit side and tax on a purchase on the debit side, with 0
    // opposite. Order counts. A wrong size ends only this helper, not the calling test, so a table
    // loop goes on to its next case.
    void check(const QVector<VoucherLine>& got, const std::vector<ExpectedLine>& want, bool is_sales)
    {
        ASSERT_EQ(got.size(), qsizetype(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            const VoucherLine& l = got[qsizetype(i)];
            SCOPED_TRACE(i);
            // The name is looked up after the lines were computed, so this also works for ledgers
            // that compute_gst has just created.
            EXPECT_EQ(l.ledger_id, id_of(QString::fromUtf8(want[i].ledger)));
            EXPECT_DOUBLE_EQ(is_sales ? l.cr_amount : l.dr_amount, want[i].amount);
            EXPECT_DOUBLE_EQ(is_sales ? l.dr_amount : l.cr_amount, 0.0);
            EXPECT_TRUE(l.is_tax_line);
            EXPECT_EQ(l.tax_type, QString::fromLatin1(want[i].tax_type));
            EXPECT_DOUBLE_EQ(l.tax_rate, want[i].rate);
            EXPECT_EQ(l.line_narration, QString::fromUtf8(want[i].narration));
        }
    }
    // A nullptr leaves the state code unset, while an empty string sets it to an empty text, so
    // both forms of a missing state can be tested.
    qint64 party_in(const char* state)
    {
        LedgerFields f;
        if (state)
            f.state_code = QString::fromLatin1(state);
        // Static, so that each call gives the party a new name.
        static int n = 0;
        return AccountTree(*db, company)
            .add_ledger(QStringLiteral("Party %1").arg(++n), QStringLiteral("Sundry Debtors"), f);
    }
};

} // namespace

TEST_F(GstTest, IndianLinesWithinAndAcrossStates)
{
    // Parties in 07 share the company's state and get two half-rate lines; 27 is another state and
    // gets one IGST line. A missing or empty state is treated as the company's own.
    const struct {
        const char* name;
        const char* party_state; // nullptr: no state code
        double base;
        double rate;
        bool is_sales;
        // The total is rounded before it is halved, and each half is rounded again. 5% of 100.50
        // is 5.025, rounded to 5.03; half is 2.515, which gives 2.52, where 2.5% taken directly
        // would give 2.51. On 1.00 the halves are 0.03 each, 0.06 together against a tax of 0.05.
        // A zero rate gives no lines, but a tax that rounds to 0 still does.
        std::vector<ExpectedLine> lines;
    } cases[] = {
        {"intra-state sale", "07", 1000, 18, true,
         {{"CGST", 90, "CGST", 9, "CGST @9.0%"}, {"SGST/UTGST", 90, "SGST", 9, "SGST @9.0%"}}},
        {"inter-state sale", "27", 1000, 18, true, {{"IGST", 180, "IGST", 18, "IGST @18.0%"}}},
        {"intra-state purchase", "07", 1000, 18, false,
         {{"Input CGST", 90, "CGST", 9, "ITC CGST @9.0%"}, {"Input SGST/UTGST", 90, "SGST", 9, "ITC SGST @9.0%"}}},
        {"inter-state purchase", "27", 1000, 18, false, {{"Input IGST", 180, "IGST", 18, "ITC IGST @18.0%"}}},
        {"party without a state", nullptr, 1000, 18, true,
         {{"CGST", 90, "CGST", 9, "CGST @9.0%"}, {"SGST/UTGST", 90, "SGST", 9, "SGST @9.0%"}}},
        {"party with an empty state", "", 1000, 18, true,
         {{"CGST", 90, "CGST", 9, "CGST @9.0%"}, {"SGST/UTGST", 90, "SGST", 9, "SGST @9.0%"}}},
        // One state written with and without its leading zero.
        {"state 7 is state 07", "7", 1000, 18, true,
         {{"CGST", 90, "CGST", 9, "CGST @9.0%"}, {"SGST/UTGST", 90, "SGST", 9, "SGST @9.0%"}}},
        {"halves are not evened out", "07", 1.00, 5, true,
         {{"CGST", 0.03, "CGST", 2.5, "CGST @2.5%"}, {"SGST/UTGST", 0.03, "SGST", 2.5, "SGST @2.5%"}}},
        {"5% on 100.50", "07", 100.50, 5, true,
         {{"CGST", 2.52, "CGST", 2.5, "CGST @2.5%"}, {"SGST/UTGST", 2.52, "SGST", 2.5, "SGST @2.5%"}}},
        {"18% on 1234.56", "07", 1234.56, 18, true,
         {{"CGST", 111.11, "CGST", 9, "CGST @9.0%"}, {"SGST/UTGST", 111.11, "SGST", 9, "SGST @9.0%"}}},
        {"tax rounding to nothing still gives lines", "07", 0.02, 18, true,
         {{"CGST", 0, "CGST", 9, "CGST @9.0%"}, {"SGST/UTGST", 0, "SGST", 9, "SGST @9.0%"}}},
        {"fractional rate", "27", 1000, 8.875, true, {{"IGST", 88.75, "IGST", 8.875, "IGST @8.875%"}}},
        {"zero rate", "27", 1000, 0, true, {}},
    };
    GSTEngine gst(*db, company);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(gst.compute_gst(c.base, c.rate, party_in(c.party_state), c.is_sales), c.lines, c.is_sales);
    }
}

TEST_F(GstTest, CompanyStateWithoutLeadingZeroMatchesParty)
{
    exec(QStringLiteral("UPDATE companies SET state_code = '7' WHERE id = ?"), {company});
    GSTEngine gst(*db, company);
    // Two lines mean the states matched, one means IGST. The party in 27 shows that dropping the
    // zero does not make every state match.
    EXPECT_EQ(gst.compute_gst(1000, 18, party_in("07")).size(), 2);
    EXPECT_EQ(gst.compute_gst(1000, 18, party_in("27")).size(), 1);
}

TEST_F(GstTest, MissingGstLedgerIsNamed)
{
    // CGST stays in place, so the second call finds its first half and must still fail on the
    // other one.
    exec(QStringLiteral("DELETE FROM ledgers WHERE company_id = ? AND name IN ('IGST', 'SGST/UTGST')"), {company});
    GSTEngine gst(*db, company);
    EXPECT_EQ(user_error_of([&] { gst.compute_gst(1000, 18, outstation); }),
              QStringLiteral("GST ledger 'IGST' not found. Run account seed first."));
    // Both halves are looked up before any line is made.
    EXPECT_EQ(user_error_of([&] { gst.compute_gst(1000, 18, debtor); }),
              QStringLiteral("GST ledger 'SGST/UTGST' not found. Run account seed first."));
}

TEST_F(GstTest, UnitedStatesSalesAndUseTax)
{
    country::set_active(QStringLiteral("US"));
    GSTEngine gst(*db, company);
    // Unlike the Indian case, a tax that rounds to 0 gives no line here, and no ledger is created
    // for it either.
    EXPECT_TRUE(gst.compute_gst(0.02, 18, debtor).isEmpty());
    EXPECT_TRUE(gst.compute_gst(1000, 0, debtor).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Sales Tax Payable'")), 0);

    // The state plays no part: the outstation party and the local debtor both get a single line at
    // the full rate, 8.25% of 1000 being 82.50.
    check(gst.compute_gst(1000, 8.25, outstation), {{"Sales Tax Payable", 82.50, "SALES_TAX", 8.25, "Sales Tax @8.25%"}},
          true);
    check(gst.compute_gst(200, 8.25, debtor), {{"Sales Tax Payable", 16.50, "SALES_TAX", 8.25, "Sales Tax @8.25%"}},
          true);
    check(gst.compute_gst(1000, 8.25, creditor, false),
          {{"Use Tax Receivable", 82.50, "USE_TAX", 8.25, "Use Tax @8.25%"}}, false);

    const struct {
        const char* ledger;
        const char* group;
        const char* side;
    } created[] = {{"Sales Tax Payable", "Duties & Taxes", "Cr"}, {"Use Tax Receivable", "Tax Assets", "Dr"}};
    for (const auto& c : created) {
        // COUNT without GROUP BY returns a row even when nothing matches, so n is what proves the
        // ledger exists. It must be 1 for Sales Tax Payable although two sales used it.
        const auto row = db->execute(QStringLiteral("SELECT g.name AS grp, l.opening_type, l.opening_balance, "
                                                    "COUNT(*) AS n FROM ledgers l JOIN account_groups g ON g.id = "
                                                    "l.group_id WHERE l.company_id = ? AND l.name = ?"),
                                     {company, QString::fromUtf8(c.ledger)})
                             .fetchone();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->integer(u"n"), 1) << c.ledger;
        EXPECT_EQ(row->text(u"grp"), QString::fromUtf8(c.group));
        EXPECT_EQ(row->text(u"opening_type"), QString::fromLatin1(c.side));
        EXPECT_DOUBLE_EQ(row->real(u"opening_balance"), 0.0);
    }
}

TEST_F(GstTest, UnitedStatesLedgerIsCreatedInsideTheCallersTransaction)
{
    country::set_active(QStringLiteral("US"));
    GSTEngine gst(*db, company);
    {
        // There is no commit, so the new ledger must vanish at the end of the scope. It would stay
        // if the engine committed on its own.
        Transaction tx(*db);
        EXPECT_EQ(gst.compute_gst(1000, 8.25, debtor).size(), 1);
    } // rolled back with the caller's work
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name = 'Sales Tax Payable'")), 0);
    EXPECT_FALSE(db->connect().in_transaction());
}

TEST_F(GstTest, UnitedStatesMissingGroupIsNamed)
{
    country::set_active(QStringLiteral("US"));
    // The ledgers go first because they refer to the group by its id.
    exec(QStringLiteral("DELETE FROM ledgers WHERE group_id IN (SELECT id FROM account_groups WHERE name = 'Tax Assets')"));
    exec(QStringLiteral("DELETE FROM account_groups WHERE name = 'Tax Assets'"));
    GSTEngine gst(*db, company);
    EXPECT_EQ(user_error_of([&] { gst.compute_gst(1000, 8.25, creditor, false); }),
              QStringLiteral("Account group 'Tax Assets' not found. Run account seed first."));
}

namespace {

class TdsTest : public VoucherFixture {
protected:
    // A nullptr section and an empty rate both leave the setting unset on the new ledger.
    qint64 contractor(bool applicable, const char* section, std::optional<double> rate)
    {
        LedgerFields f;
        f.is_tds_applicable = applicable;
        if (section)
            f.tds_section = QString::fromLatin1(section);
        f.tds_rate = rate;
        static int n = 0;
        return AccountTree(*db, company)
            .add_ledger(QStringLiteral("Contractor %1").arg(++n), QStringLiteral("Sundry Creditors"), f);
    }
};

} // namespace

TEST_F(TdsTest, DeductionFromTheLedgersSettings)
{
    struct Want {
        double rate;
        double tds;
        double net;
    };
    // A rate on the ledger wins over that of the section, but 0 counts as not set: 194C then gives
    // 1%. Small amounts are not exempt, so 100 still yields 1.00. The net is the gross less the
    // rounded tax: 0.1% of 12345.67 is 12.35, leaving 12333.32. An empty want means no deduction
    // at all.
    const struct {
        const char* name;
        bool applicable;
        const char* section;
        std::optional<double> rate;
        double amount;
        std::optional<Want> want;
    } cases[] = {
        {"section rate", true, "194J", std::nullopt, 50000, Want{10.0, 5000.00, 45000.00}},
        {"ledger rate wins", true, "194J", 2.0, 50000, Want{2.0, 1000.00, 49000.00}},
        {"zero ledger rate falls back", true, "194C", 0.0, 50000, Want{1.0, 500.00, 49500.00}},
        {"no threshold", true, "194C", std::nullopt, 100, Want{1.0, 1.00, 99.00}},
        {"tenth of a percent", true, "194Q", std::nullopt, 12345.67, Want{0.1, 12.35, 12333.32}},
        {"unknown section without rate", true, "999X", std::nullopt, 50000, std::nullopt},
        {"neither section nor rate", true, nullptr, std::nullopt, 50000, std::nullopt},
        {"not marked for TDS", false, "194J", 10.0, 50000, std::nullopt},
    };
    TDSEngine tds(*db, company);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = tds.should_deduct(contractor(c.applicable, c.section, c.rate), c.amount);
        // Stops the test on a mismatch, so the expected values are read only when they exist.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->section, QString::fromLatin1(c.section));
        EXPECT_DOUBLE_EQ(got->rate, c.want->rate);
        EXPECT_DOUBLE_EQ(got->gross, c.amount);
        EXPECT_DOUBLE_EQ(got->tds_amount, c.want->tds);
        EXPECT_DOUBLE_EQ(got->net_amount, c.want->net);
    }
    // A ledger id that does not exist gives no deduction rather than an error.
    EXPECT_FALSE(tds.should_deduct(999999, 100).has_value());
}

// A bill booked by journal with its TDS has had its tax taken: a payment
// settling it deducts nothing more, and only what goes beyond the bills so
// taxed (or bills booked without TDS) attracts TDS at payment.
TEST_F(TdsTest, PaymentDeductsOnlyWhatNoBillHasTaxedAlready)
{
    const struct {
        const char* name;
        const char* bills;      // 50,000 bills in order: T credits TDS Payable 500 with it, U does not
        // This is the amount taken off the vendor's balance, before TDS. For UT, paying 50000
        // clears the plain bill and itself deducts 500.
        double paid_before;     // paid before, oldest bill first
        double payment;
        double tds;             // what the payment deducts
    } cases[] = {
        {"settles a bill whose TDS is booked", "T", 0, 49500, 0},
        {"part of such a bill", "T", 0, 20000, 0},
        {"beyond such a bill", "T", 0, 59500, 100},
        {"after the taxed bill was paid", "T", 49500, 20000, 200},
        {"a bill booked without TDS", "U", 0, 50000, 500},
        {"a later bill without TDS, the taxed one paid", "TU", 49500, 50000, 500},
        {"a taxed bill still open behind a paid plain one", "UT", 50000, 49500, 0},
        {"a plain bill before a taxed one is paid first", "UT", 0, 60000, 500},
    };
    const qint64 expense = id_of(QStringLiteral("Rent"));
    const auto e = engine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new vendor for each case keeps its bills apart from those of earlier cases.
        const qint64 vendor = contractor(true, "194C", std::nullopt);
        for (const char* b = c.bills; *b; ++b) {
            QVector<VoucherLine> bill{dr(expense, 50000)};
            if (*b == 'T')
                bill << cr(vendor, 49500) << cr(tds_payable, 500);
            else
                bill << cr(vendor, 50000);
            e->post(draft(voucher_type::JOURNAL, QStringLiteral("2025-05-01"), bill));
        }
        if (c.paid_before > 0)
            e->post(e->build_payment(QStringLiteral("2025-05-05"), vendor, bank, c.paid_before));
        // TDS Payable is shared by all the cases, so only its growth can be checked. The sum is
        // taken after the earlier payment, whose own TDS must not count. TOTAL gives 0.0 where SUM
        // would give NULL.
        const double tds_before =
            scalar(QStringLiteral("SELECT TOTAL(cr_amount) FROM voucher_lines WHERE ledger_id = ?"), {tds_payable})
                .toDouble();

        const auto deduction = TDSEngine(*db, company).deduction_on_payment(vendor, c.payment);
        // A vendor under TDS gets a result even when nothing is left to deduct; the amount is then
        // 0.
        ASSERT_TRUE(deduction.has_value());
        EXPECT_DOUBLE_EQ(deduction->tds_amount, c.tds);
        EXPECT_DOUBLE_EQ(deduction->net_amount, c.payment - c.tds);

        // The builder works out the same deduction by itself: the bank pays the net and TDS
        // Payable takes the rest.
        const PostedVoucher pv = e->post(e->build_payment(QStringLiteral("2025-05-10"), vendor, bank, c.payment));
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT cr_amount FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                                {pv.voucher_id, bank})
                             .toDouble(),
                         c.payment - c.tds);
        EXPECT_DOUBLE_EQ(
            scalar(QStringLiteral("SELECT TOTAL(cr_amount) FROM voucher_lines WHERE ledger_id = ?"), {tds_payable}).toDouble(),
            tds_before + c.tds);
    }
}

// The amount the user settled on is what is booked, within the payment.
TEST_F(TdsTest, PaymentBooksTheTdsAmountGiven)
{
    const qint64 vendor = contractor(true, "194C", std::nullopt);
    const auto e = engine();
    // The ledger's 1% would be 495; the given 123.45 replaces it, and the bank pays 49500 - 123.45
    // = 49376.55.
    const VoucherDraft d = e->build_payment_with_tds(QStringLiteral("2025-05-10"), vendor, bank, 49500, 123.45);
    ASSERT_EQ(d.lines.size(), 3);
    EXPECT_DOUBLE_EQ(d.lines[1].cr_amount, 49376.55);
    EXPECT_EQ(d.lines[2].ledger_id, tds_payable);
    EXPECT_DOUBLE_EQ(d.lines[2].cr_amount, 123.45);
    // The narration still names the section and rate of the ledger, though the amount was given by
    // hand.
    EXPECT_EQ(d.lines[2].line_narration, QStringLiteral("TDS u/s 194C @1.0%"));
    // An amount of 0 is accepted and simply leaves out the TDS line.
    EXPECT_EQ(e->build_payment_with_tds(QStringLiteral("2025-05-10"), vendor, bank, 49500, 0).lines.size(), 2);
    // The limit is strict: TDS equal to the payment would leave nothing for the bank to pay.
    EXPECT_EQ(user_error_of([&] { e->build_payment_with_tds(QStringLiteral("2025-05-10"), vendor, bank, 100, 100); }),
              QStringLiteral("The TDS amount must be less than the payment."));
    EXPECT_EQ(user_error_of([&] { e->build_payment_with_tds(QStringLiteral("2025-05-10"), vendor, bank, 100, -1); }),
              QStringLiteral("The TDS amount cannot be negative."));
}

TEST_F(TdsTest, NothingIsDeductedOutsideIndia)
{
    // The same settings give 10% in the Indian table above, so only the country can be the cause
    // of the empty result.
    const qint64 ledger = contractor(true, "194J", 10.0);
    country::set_active(QStringLiteral("US"));
    EXPECT_FALSE(TDSEngine(*db, company).should_deduct(ledger, 50000).has_value());
}

TEST_F(TdsTest, PayableLedgerIsFoundByName)
{
    TDSEngine tds(*db, company);
    EXPECT_EQ(tds.get_tds_payable_ledger(), tds_payable);
    // The ledger goes after a lookup that worked, on the same engine, so the second call must read
    // the table again and not reuse the id it found.
    exec(QStringLiteral("DELETE FROM ledgers WHERE id = ?"), {tds_payable});
    EXPECT_EQ(user_error_of([&] { tds.get_tds_payable_ledger(); }), QStringLiteral("TDS Payable ledger not found."));
}
