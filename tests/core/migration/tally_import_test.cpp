// A company pulled live from the Tally stand-in into a fresh company file:
// chart and opening balances, then two years of vouchers that Tally numbered
// afresh each year, every one stored under its year; a second pull of the same
// Day Book finds every voucher again as a duplicate.

#include "core/books/account_tree.h"
#include "core/books/bill_wise.h"
#include "core/books/voucher_engine.h"
#include "core/migration/tally_pull.h"
#include "core/reports/reports_aging.h"
#include "core/reports/reports_gst.h"
#include "tests/core/migration/migration_fixture.h"
#include "tests/support/tally_standin.h"

using namespace migration;

namespace {

using TallyImport = MigrationFixture;

TEST_F(TallyImport, TwoYearsOfVouchersNumberedAfreshAreAllStored)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    const auto pull = [&] {
        return tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1), QDate(2026, 3, 31), tally.host(),
                                tally.port());
    };
    const MigrationPayload p = pull();

    // The target check and the validation come before anything is written. A payload that fails
    // validation stops the test here, since the counts further down would then tell nothing.
    migrator().check_target_compatible();
    ASSERT_TRUE(migrator().validate(p).ok);
    // The chart goes in before the vouchers, because voucher lines carry only ledger names and
    // need those ledgers to be there.
    const ApplyResult chart = migrator().apply(p, accountant());
    EXPECT_TRUE(ledger(QStringLiteral("HDFC Bank Current A/c")));
    EXPECT_TRUE(ledger(QStringLiteral("Kumar Contractors")));
    // Zero means the debit openings, cash 25000 and bank 325000 among them, are fully matched by
    // credit openings.
    EXPECT_EQ(count_value(chart.counts, QStringLiteral("opening_diff")).toDouble(), 0.0);

    const ValidationResult dry = migrator().validate_vouchers(p);
    EXPECT_EQ(dry.warnings, QStringList()) << dry.warnings.join(QLatin1Char('\n')).toStdString();
    const ApplyResult first = migrator().apply_vouchers(p, accountant());
    // Eight is four vouchers from each year. Were the year not part of a voucher's number, the
    // second year's sale numbered 1 would look like the first year's and be counted as a
    // duplicate.
    EXPECT_EQ(count_value(first.counts, QStringLiteral("vouchers_added")).toInt(), 8);
    EXPECT_EQ(count_value(first.counts, QStringLiteral("duplicate")).toInt(), 0);
    EXPECT_EQ(count_value(first.counts, QStringLiteral("skipped")).toStringList(), QStringList());

    // Sales and contras are enough to show three kinds of number: one given by Tally, one taken
    // from a GUID and one made up from the day. Ordering by id makes the comparison depend on the
    // order of insertion.
    QStringList stored;
    for (const Row& r : db->execute(QStringLiteral("SELECT voucher_type, voucher_number FROM vouchers WHERE company_id = ? "
                                                   "AND voucher_type IN ('SALES', 'CONTRA') ORDER BY id"),
                                    {company})
                            .fetchall())
        stored << r.value(QStringLiteral("voucher_type")).toString() + QLatin1Char(' ')
                + r.value(QStringLiteral("voucher_number")).toString();
    // The stored number is the financial year, a slash and the pulled number, which keeps the two
    // sales numbered 1 apart.
    EXPECT_EQ(stored, QStringList({"SALES 2024-25/1", "SALES 2025-26/1", "CONTRA 2025-26/000000a1",
                                   "CONTRA 2025-26/AUTO-20250506-1"}));

    // Pulled again, every voucher is found again, the unnumbered one too.
    const ApplyResult again = migrator().apply_vouchers(pull(), accountant());
    // This holds only if a voucher without a number gets the same made-up number in both pulls; a
    // number that changed between pulls would be stored as a ninth voucher.
    EXPECT_EQ(count_value(again.counts, QStringLiteral("vouchers_added")).toInt(), 0);
    EXPECT_EQ(count_value(again.counts, QStringLiteral("duplicate")).toInt(), 8);
}

// The stand-in's trading company moved into a fresh company as a user would:
// Tally's Cash opening reaches the seeded Cash, the debtor kept under "Delhi
// Debtors" is a party wherever the books ask for one, and the April sale's
// CGST and SGST reach the returns with the debtor's GSTIN.
TEST_F(TallyImport, MigratedBooksKeepTheirOpeningsPartiesAndTax)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    const MigrationPayload p = tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1),
                                                QDate(2026, 3, 31), tally.host(), tally.port());
    const ApplyResult chart = migrator().apply(p, accountant());
    migrator().apply_vouchers(p, accountant());

    EXPECT_EQ(ledger(QStringLiteral("Cash"))->real(u"opening_balance"), 25000);
    EXPECT_EQ(ledger(QStringLiteral("Cash"))->text(u"opening_type"), QStringLiteral("Dr"));
    // A chart can add up and still have lost openings on both sides, so the list of those left out
    // is checked as well as the difference.
    EXPECT_TRUE(count_value(chart.counts, QStringLiteral("openings_left_out")).toList().isEmpty());
    EXPECT_EQ(count_value(chart.counts, QStringLiteral("opening_diff")).toDouble(), 0.0);
    // One engine over the company feeds the trial balance, the GST returns and the ageing, so the
    // figures below come from the same books.
    const ReportsEngine books{CompanySession(*db, company)};
    QStringList tb_ledgers;
    for (const TrialBalanceRow& row : books.trial_balance(QStringLiteral("2026-03-31")))
        tb_ledgers << row.ledger;
    // The trial balance has a separate row name for openings that do not balance; its absence
    // confirms the zero difference from the report's side.
    EXPECT_FALSE(tb_ledgers.contains(QString::fromLatin1(ReportsEngine::OPENING_DIFFERENCE)));

    const GstReports gst(books);
    const Gstr3bReport r3b = gst.gstr3b(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"));
    // The April sale is 5000 with 450 CGST and 450 SGST, so 900 is payable. The earlier year's
    // sale of 10000 falls outside the period and must not add to it.
    EXPECT_EQ(r3b.outward.taxable, 5000);
    EXPECT_EQ(r3b.outward.cgst, 450);
    EXPECT_EQ(r3b.outward.sgst, 450);
    EXPECT_EQ(r3b.total_payable, 900);
    const Gstr1Report r1 = gst.gstr1(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"));
    ASSERT_EQ(r1.invoices.size(), 1);
    EXPECT_EQ(r1.invoices[0].party, QStringLiteral("Mehta & Sons"));
    EXPECT_EQ(r1.invoices[0].gstin, QStringLiteral("07AAACM1234F1Z5"));
    // The place of supply agrees with the first two digits of the debtor's GSTIN.
    EXPECT_EQ(r1.invoices[0].pos, QStringLiteral("07"));
    EXPECT_EQ(r1.invoices[0].category, QStringLiteral("B2B"));
    EXPECT_EQ(r1.total_tax, 900);

    QStringList parties;
    for (const PickListEntry& e : AccountTree(*db, company).get_party_ledgers())
        parties << e.name;
    EXPECT_TRUE(parties.contains(QStringLiteral("Mehta & Sons"))) << parties.join(", ").toStdString();
    const AgingReport owed = PartyAging(books).receivables_aging(QStringLiteral("2025-04-30"));
    // A single row, and the size is asserted first because the next lines index into it.
    ASSERT_EQ(owed.rows.size(), 1);
    EXPECT_EQ(owed.rows[0].ledger, QStringLiteral("Mehta & Sons"));
    // 5000 plus 900 tax makes 5900, so nothing of the earlier year's 11800 sale is still owed at
    // this date.
    EXPECT_EQ(owed.rows[0].total, 5900);
}

// Tally's bill-wise details come across: the invoices a sale opens by name,
// and a receipt from the debtor set against the invoice it pays, in part,
// the rest kept on account; a sale without details opens its own bill.
TEST_F(TallyImport, MigratedBillWiseDetailsOpenAndSettleBills)
{
    // The chart is never applied in this test, so the debtor and the sales ledger are added by
    // hand under the names the vouchers use. Cash is not added, as the fresh company already has
    // it. The debtor's id is kept for the bill queries.
    AccountTree tree(*db, company);
    const qint64 mehta = tree.add_ledger(QStringLiteral("Mehta & Sons"), QStringLiteral("Sundry Debtors"));
    tree.add_ledger(QStringLiteral("Shop Sales"), QStringLiteral("Sales Accounts"));
    // The flag writes only the deemed-positive mark; the caller must give the amount its matching
    // sign, negative for a debit. Names go in as raw XML, which is why the ampersand is written
    // escaped below. Bill details have to sit inside the entry they belong to.
    const auto entry = [](const char* ledger, const char* amount, bool dr, const QByteArray& bills = {}) -> QByteArray {
        return QByteArray("<ALLLEDGERENTRIES.LIST><LEDGERNAME>") + ledger + "</LEDGERNAME><ISDEEMEDPOSITIVE>"
               + (dr ? "Yes" : "No") + "</ISDEEMEDPOSITIVE><AMOUNT>" + amount + "</AMOUNT>" + bills
               + "</ALLLEDGERENTRIES.LIST>";
    };
    const auto bill = [](const char* name, const char* type, const char* amount) -> QByteArray {
        return QByteArray("<BILLALLOCATIONS.LIST><NAME>") + name + "</NAME><BILLTYPE>" + type + "</BILLTYPE><AMOUNT>"
               + amount + "</AMOUNT></BILLALLOCATIONS.LIST>";
    };
    TallyStandin tally;
    // The pull asks for groups, then ledgers, then the Day Book. Two empty replies use up the
    // first two requests so that the vouchers queued next answer the third.
    for (int i = 0; i < 2; ++i)
        tally.then_reply(HttpStandinReply{.body = TallyStandin::envelope(QByteArray()),
                                          .content_type = QStringLiteral("text/xml")});
    tally.then_reply(HttpStandinReply{
        .body = TallyStandin::envelope(
            "<VOUCHER VCHTYPE=\"Sales\"><DATE>20250405</DATE><VOUCHERNUMBER>1</VOUCHERNUMBER>"
            + entry("Mehta &amp; Sons", "-3000.00", true,
                    bill("INV-7", "New Ref", "-1000.00") + bill("INV-8", "New Ref", "-2000.00"))
            + entry("Shop Sales", "3000.00", false) + "</VOUCHER>"
            + "<VOUCHER VCHTYPE=\"Sales\"><DATE>20250410</DATE><VOUCHERNUMBER>2</VOUCHERNUMBER>"
            + "<REFERENCE>INV-9</REFERENCE>" + entry("Mehta &amp; Sons", "-500.00", true)
            + entry("Shop Sales", "500.00", false) + "</VOUCHER>"
            + "<VOUCHER VCHTYPE=\"Receipt\"><DATE>20250502</DATE><VOUCHERNUMBER>1</VOUCHERNUMBER>"
            + entry("Cash", "-2500.00", true)
            + entry("Mehta &amp; Sons", "2500.00", false,
                    bill("INV-8", "Agst Ref", "2000.00") + bill("", "On Account", "500.00"))
            + "</VOUCHER>"),
        .content_type = QStringLiteral("text/xml")});
    const MigrationPayload p =
        tally_http::pull(QStringLiteral("X"), QDate(2025, 4, 1), QDate(2026, 3, 31), tally.host(), tally.port());
    // Stops the test before the third voucher is indexed.
    ASSERT_EQ(p.vouchers.size(), 3);
    EXPECT_EQ(p.vouchers[2].lines[1].bill_allocations,
              (QVector<BillAllocationSpec>{{QStringLiteral("INV-8"), QStringLiteral("Agst Ref"), 2000.0},
                                           {QString(), QStringLiteral("On Account"), 500.0}}));
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    ASSERT_EQ(count_value(r.counts, QStringLiteral("vouchers_added")).toInt(), 3);

    QStringList open;
    for (const OpenBill& b : BillWiseEngine(*db, company).open_bills(mehta))
        open << QStringLiteral("%1 %2/%3").arg(b.bill_number).arg(b.pending_amount).arg(b.bill_amount);
    // The receipt pays off INV-8 in full, 2000 less 2000, so it drops out of the list. INV-7 is
    // untouched, and INV-9 exists because a sale without bill details opens a bill under its
    // reference.
    EXPECT_EQ(open, QStringList({"INV-7 1000/1000", "INV-9 500/500"}));
    // The 500 on account is stored with no bill behind it. INV-9 is also for 500, so the null test
    // is what tells the two apart.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bill_allocations WHERE ledger_id = ? AND bill_ref_id IS NULL "
                                   "AND amount = 500"),
                    {mehta}),
              1);
    // Cancelled, the receipt gives the invoice back.
    VoucherEngine(*db, company, Actor::books_owner())
        .cancel_voucher(count(QStringLiteral("SELECT id FROM vouchers WHERE voucher_type = 'RECEIPT'")));
    // INV-8 is open again beside INV-7 and INV-9. The helper that counts rows is used above to
    // read a single value, the id of the only receipt.
    EXPECT_EQ(BillWiseEngine(*db, company).open_bills(mehta).size(), 3);
}

} // namespace
