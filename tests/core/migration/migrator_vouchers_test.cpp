/*
 * Runs voucher payloads through the dry run and the import, then compares the warnings, counts and
 * skip reasons they give with the rows in the books. The two are often given the same payload,
 * since the dry run should foretell what the import does; where they differ, the tests pin down
 * how. Vouchers find their ledgers by name among those the company already has, so a test that
 * needs new ledgers applies the chart first. Triggers stand in for a store that refuses a row or
 * gives up a transaction, and payloads of 600 vouchers take the bulk road. Commit and statement
 * counts hold the import to its few transactions.
 */
#include "tests/core/migration/migration_fixture.h"

#include "core/books/period_locks.h"
#include "core/books/voucher_engine.h"
#include "core/country/money_text.h"

#include <sqlite3.h>

using namespace migration;

namespace {

using VoucherValidationTest = MigrationFixture;
using VoucherImportTest = MigrationFixture;

QStringList skipped_of(const ApplyResult& r)
{
    // Each entry is a tag of type, number and date followed by the reason, as in "JOURNAL 3
    // (2024-04-07): no lines". The entries stand in payload order, so tests compare the whole
    // list.
    return count_value(r.counts, "skipped").toStringList();
}

TEST_F(VoucherValidationTest, NoVouchersIsAQuietPass)
{
    const ValidationResult r = migrator().validate_vouchers(payload());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.warnings.isEmpty());
    EXPECT_EQ(json_text::dumps(r.counts), R"({"vouchers": 0})");

    const ApplyResult a = migrator().apply_vouchers(payload(), accountant());
    // Run id 0 means no run was opened: an empty payload returns before anything is written to the
    // run log.
    EXPECT_EQ(a.run_id, 0);
    EXPECT_EQ(json_text::dumps(a.counts), R"({"vouchers_in_payload": 0, "vouchers_added": 0, "duplicate": 0, "skipped": []})");
    EXPECT_EQ(runs(), 0);
}

TEST_F(VoucherValidationTest, CountsAndWarningsDescribeThePayload)
{
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    // This ledger is not in the books, but the payload brings it, so the dry run does not count it
    // as missing.
    p.ledgers << LedgerSpec{.name = "New Party", .group_name = "Sundry Debtors"};
    // 'Rent Payable' is used by both SALES vouchers and by the journal without a date, hence 3x: a
    // voucher that will be skipped or is a duplicate still counts towards the names it uses.
    p.vouchers << voucher("SALES", "1", "2024-04-05", "New Party", "Rent Payable", 100)
               << voucher("SALES", "1", "2024-04-06", "New Party", "Rent Payable", 100) // duplicate pair
               << voucher("RECEIPT", "1", "2024-04-03", "Cash", "Misc", 10)
               << voucher("JOURNAL", "9", "", "Rent", "Rent Payable", 10);
    p.vouchers << VoucherSpec{.voucher_type = "JOURNAL", .voucher_number = "10", .date = "2025-01-01"}; // no lines
    const ValidationResult r = migrator().validate_vouchers(p);
    // Warnings do not make a payload invalid; ok stays true although four kinds of trouble were
    // found.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings,
              (QStringList{"2 ledger name(s) referenced by vouchers are not in the target or in the ledger master "
                           "being imported — vouchers using them will be skipped: 'Rent Payable' (3x), 'Misc' (1x)",
                           "1 voucher(s) have no accounting lines and will be skipped.",
                           "1 duplicate (voucher_type, voucher_number) pair(s) within the payload — first wins.",
                           "1 voucher(s) have no date in the form YYYY-MM-DD and will be skipped."}));
    // The types stand in the order they first appear. The voucher without a date is counted by
    // type but left out of the date range, while the one without lines still sets the range's end,
    // 2025-01-01. Having no lines does not make a voucher unbalanced.
    EXPECT_EQ(json_text::dumps(r.counts),
              R"({"vouchers": 5, "by_type": {"SALES": 2, "RECEIPT": 1, "JOURNAL": 2}, "date_range": ["2024-04-03", "2025-01-01"], )"
              R"("missing_ledger_refs": 2, "unbalanced": 0, "no_lines": 1})");
}

TEST_F(VoucherValidationTest, MissingNamesListTheSixMostUsed)
{
    MigrationPayload p = payload();
    const QStringList names{"A", "B", "C", "D", "E", "F", "G"};
    // The uses come to A 1, B 2, C 3, D 1, E 2, F 3, G 1. Each voucher gets a number of its own,
    // such as 2-0 and 2-1, so no duplicate warning joins the one under test.
    for (int i = 0; i < names.size(); ++i)
        for (int n = 0; n <= i % 3; ++n) // A 1x, B 2x, C 3x, D 1x, ...
            p.vouchers << voucher("JOURNAL", QStringLiteral("%1-%2").arg(i).arg(n), "2024-04-01", names[i], "Cash", 1);
    const QString w = migrator().validate_vouchers(p).warnings.value(0);
    // The count covers all seven names although only six are listed. The order is by use, then by
    // name, so G, used once and last among its equals, is the one left out.
    EXPECT_TRUE(w.startsWith("7 ledger name(s)")) << w.toStdString();
    EXPECT_TRUE(w.endsWith(": 'C' (3x), 'F' (3x), 'B' (2x), 'E' (2x), 'A' (1x), 'D' (1x)")) << w.toStdString();
}

// The books never hold a voucher a paisa out, nor a line of no side or a
// negative amount: the dry run and the import judge alike.
TEST_F(VoucherImportTest, BalanceAndLineRulesAgreeInDryRunAndImport)
{
    struct Case {
        const char* name;
        QVector<VoucherLineSpec> lines;
        // Several refused cases balance perfectly, such as -1500 against -1500 or 1e308 against
        // 1e308, so comparing the two totals would not catch them. The last case has lines of 13
        // digits each, but 6e12 + 6e12 = 1.2e13 has 14.
        QString skip; // after the tag; empty: stored
    } cases[] = {
        {"exact", {line("Rent", 10.50, "Dr"), line("Cash", 10.50, "Cr")}, ""},
        {"a paisa out", {line("Rent", 10.50, "Dr"), line("Cash", 10.49, "Cr")}, ": unbalanced Dr 10.50 != Cr 10.49"},
        {"a paisa out the other way", {line("Rent", 100.01, "Dr"), line("Cash", 100.00, "Cr")},
         ": unbalanced Dr 100.01 != Cr 100.00"},
        // The run log keeps plain figures, never grouped ones.
        {"thousands", {line("Rent", 1180, "Dr"), line("Cash", 1000, "Cr")}, ": unbalanced Dr 1180.00 != Cr 1000.00"},
        {"equal once rounded", {line("Rent", 100.014, "Dr"), line("Cash", 100.006, "Cr")}, ""},
        {"sides in any case", {line("Rent", 5, "dr"), line("Cash", 5, "CR")}, ""},
        {"no side", {line("Rent", 5, "Dr"), line("Cash", 5, "Credit")},
         ": the line on 'Cash' is marked 'Credit', neither Dr nor Cr"},
        {"negative amount", {line("Rent", -1500, "Dr"), line("Cash", -1500, "Cr")},
         ": the line on 'Rent' has a negative amount (-1500.00)"},
        {"not a number", {line("Rent", qQNaN(), "Dr"), line("Cash", 5, "Cr")},
         ": The amount of the line on 'Rent' must be a finite number, not NaN."},
        {"a line beyond the books", {line("Rent", 1e308, "Dr"), line("Cash", 1e308, "Cr")},
         ": The amount of the line on 'Rent' is larger than the books can hold (at most 13 digits before the "
         "decimal point)."},
        {"lines within the limit, their total beyond it",
         {line("Rent", 6e12, "Dr"), line("Salary", 6e12, "Dr"), line("Cash", 6e12, "Cr"),
          line("Bank OD Account", 6e12, "Cr")},
         ": The voucher's total is larger than the books can hold (at most 13 digits before the decimal point)."},
    };
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    int n = 0;
    int expected_unbalanced = 0;
    QStringList expected_skips;
    for (const Case& c : cases) {
        // Numbers run from 1 in the order of the cases, which is how the query on voucher '5'
        // further down finds "equal once rounded". Adding a case before that one shifts it.
        VoucherSpec v{.voucher_type = "JOURNAL", .voucher_number = QString::number(++n), .date = "2024-04-01"};
        v.lines = c.lines;
        p.vouchers << v;
        if (!c.skip.isEmpty()) {
            ++expected_unbalanced;
            expected_skips << QStringLiteral("JOURNAL %1 (2024-04-01)").arg(n) + c.skip;
        }
    }
    // The dry run counts every voucher whose lines break a rule as unbalanced, also one with a
    // wrong side, a negative amount or NaN. Here that is 8 of the 11 cases, which leaves 3 for the
    // import to add.
    EXPECT_EQ(count_value(migrator().validate_vouchers(p).counts, "unbalanced"), expected_unbalanced);
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    EXPECT_EQ(skipped_of(r), expected_skips);
    EXPECT_EQ(count_value(r.counts, "vouchers_added"), int(std::size(cases)) - expected_unbalanced);
    // Stored amounts are rounded like every amount of the books, and balance.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers v WHERE (SELECT ROUND(SUM(dr_amount) - SUM(cr_amount), 2) "
                    "FROM voucher_lines WHERE voucher_id = v.id) != 0"),
              0);
    // The debit came in as 100.014 and the credit as 100.006; both round to 100.01, so the voucher
    // balances as stored, though not as given.
    EXPECT_EQ(scalar("SELECT dr_amount FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id "
                     "WHERE v.voucher_number = '5' AND l.dr_amount > 0")
                  .toDouble(),
              100.01);
}

TEST_F(VoucherImportTest, VouchersAreStoredAsTheSourceNumberedThem)
{
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    VoucherSpec sale{.voucher_type = "SALES", .voucher_number = "12", .date = "2024-04-05", .narration = "Bill 12",
                     .reference_number = QStringLiteral("INV/12")};
    VoucherLineSpec tax = line("CGST", 9, "Cr");
    tax.gst_type = QStringLiteral("CGST");
    VoucherLineSpec tds = line("TDS Payable", 1, "Cr");
    tds.tds_section = QStringLiteral("194C");
    tds.tds_rate = 2.0;
    VoucherLineSpec party = line("Cash", 110, "Dr");
    party.narration = QStringLiteral("paid at the desk");
    // The sides balance: 110 debit against 100 + 9 + 1 credit. The lines are checked by position
    // below, so they must be stored in this order.
    sale.lines = {party, line("Commission Received", 100, "Cr"), tax, tds};
    p.vouchers << sale;
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    // This has to be an ASSERT: the next step dereferences the fetched row, which does not exist
    // if the voucher was skipped.
    ASSERT_EQ(count_value(r.counts, "vouchers_added"), 1) << skipped_of(r).join("\n").toStdString();

    const Row v = *db->execute("SELECT * FROM vouchers").fetchone();
    EXPECT_EQ(v.text(u"voucher_number"), "12");
    EXPECT_EQ(v.text(u"voucher_date"), "2024-04-05");
    EXPECT_EQ(v.text(u"narration"), "Bill 12");
    EXPECT_EQ(v.text(u"reference"), "INV/12");
    // The total is that of one side, 110, and not the 220 of both.
    EXPECT_EQ(v.real(u"total_amount"), 110);
    EXPECT_EQ(v.text(u"source"), "MIGRATION");
    const QVector<Row> lines =
        db->execute("SELECT l.*, g.name AS ledger FROM voucher_lines l JOIN ledgers g ON g.id = l.ledger_id ORDER BY l.id")
            .rows();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].text(u"line_narration"), "paid at the desk");
    EXPECT_EQ(lines[0].integer(u"is_tax_line"), 0);
    EXPECT_EQ(lines[2].text(u"tax_type"), "CGST");
    // The source marked this line as CGST itself and gave no rate, so 0 is stored, although 9 on
    // 100 would work out at 9 percent.
    EXPECT_EQ(lines[2].real(u"tax_rate"), 0.0);
    // A line with a TDS section is stored under the tax type TDS, with the rate the source gave;
    // the section itself is not the type.
    EXPECT_EQ(lines[3].text(u"tax_type"), "TDS");
    EXPECT_EQ(lines[3].real(u"tax_rate"), 2.0);
    EXPECT_EQ(lines[3].real(u"cr_amount"), 1.0);
    // The financial year the voucher falls in is there for the books.
    EXPECT_EQ(scalar("SELECT fy FROM financial_years WHERE company_id = ?", {company}), "2024-25");
}

// A source that marks no tax lines still posts its tax to GST duty ledgers:
// those lines are stored as the voucher form stores its own, head and rate.
TEST_F(VoucherImportTest, LinesOnTheBooksGstLedgersAreTaxLinesAsTheFormWritesThem)
{
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    const auto duty = [](const char* name) {
        return LedgerSpec{.name = name, .group_name = "Duties & Taxes", .is_gst_ledger = true};
    };
    p.ledgers << duty("Output CGST") << duty("Output SGST") << duty("Output IGST 18%")
              << duty("CGST & SGST Payable") // names two heads: no head of its own
              << LedgerSpec{.name = "Mehta & Sons", .group_name = "Sundry Debtors", .state_code = QStringLiteral("07")}
              << LedgerSpec{.name = "Sales", .group_name = "Sales Accounts"};
    // The chart goes in first because the voucher import makes no ledgers; without this step every
    // sale would be skipped for unknown ledgers.
    migrator().apply(p, accountant());
    const auto sale = [](const char* number, double taxable, QVector<VoucherLineSpec> tax) {
        // The party is debited with the taxable value plus all tax, so each sale balances whatever
        // tax lines it is given: 5000 + 450 + 450 = 5900 for the first.
        double total = taxable;
        for (const VoucherLineSpec& t : tax)
            total += t.amount;
        VoucherSpec v{.voucher_type = "SALES", .voucher_number = number, .date = "2025-04-02"};
        v.lines = QVector<VoucherLineSpec>{line("Mehta & Sons", total, "Dr"), line("Sales", taxable, "Cr")} << tax;
        return v;
    };
    // The rate is the tax as a share of the taxable value: 450 of 5000 is 9, 180 of 1000 is 18.
    // Sale 3 comes to 1 percent, so its line keeps the head CGST with rate 0, and sale 4 yields no
    // tax line at all.
    p.vouchers << sale("1", 5000, {line("Output CGST", 450, "Cr"), line("Output SGST", 450, "Cr")})
               << sale("2", 1000, {line("Output IGST 18%", 180, "Cr")})
               << sale("3", 1000, {line("Output CGST", 10, "Cr")})            // at no rate the form knows
               << sale("4", 1000, {line("CGST & SGST Payable", 180, "Cr")})   // on no GST head
               << sale("5", 1000, {line("CGST", 90, "Cr"), line("SGST/UTGST", 90, "Cr")}); // the books' own
    ASSERT_EQ(count_value(migrator().apply_vouchers(p, accountant()).counts, "vouchers_added"), 5);

    // In SQLite a comparison yields 1 or 0, so comparing its result with the bound flag lets one
    // query fetch either the imported lines or the form's own.
    const auto tax_lines = [this](bool migrated) {
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT v.voucher_number, l.tax_type, l.tax_rate, l.cr_amount "
                                                       "FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id "
                                                       "WHERE (v.source = 'MIGRATION') = ? AND l.is_tax_line = 1 "
                                                       "ORDER BY l.id"),
                                        {migrated ? 1 : 0})
                                .rows())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.text(u"voucher_number"), r.text(u"tax_type"), QString::number(r.real(u"tax_rate")),
                            QString::number(r.real(u"cr_amount")));
        return out;
    };
    EXPECT_EQ(tax_lines(true), (QStringList{"1 CGST 9 450", "1 SGST 9 450", "2 IGST 18 180", "3 CGST 0 10",
                                                   "5 CGST 9 90", "5 SGST 9 90"}));

    // The form's own sale of the same goods writes the same tax lines.
    VoucherEngine form(*db, company, accountant());
    const auto id_of = [this](const char* name) { return ledger(QString::fromLatin1(name))->integer(u"id"); };
    // 18 percent on 5000 is split into two heads of 9 percent, 450 each, the same figures as
    // imported sale 1.
    const PostedVoucher posted =
        form.post(form.build_sales("2025-04-03", id_of("Mehta & Sons"), id_of("Sales"), 5000, 18));
    QStringList form_lines;
    // The form numbers its voucher itself, so the number is cut off and only head, rate and amount
    // are compared.
    for (const QString& l : tax_lines(false))
        form_lines << l.section(QLatin1Char(' '), 1);
    EXPECT_EQ(form_lines, (QStringList{"CGST 9 450", "SGST 9 450"})) << posted.voucher_number.toStdString();
}

TEST_F(VoucherImportTest, EachYearsNumbersStayApartAndARepeatIsADuplicate)
{
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    p.vouchers << voucher("SALES", "1", "2023-05-01", "Cash", "Commission Received", 10, "2023-24")
               << voucher("SALES", "1", "2024-05-01", "Cash", "Commission Received", 20, "2024-25")
               << voucher("SALES", "1", "2024-06-01", "Cash", "Commission Received", 30, "2024-25");
    // The first journal 7 is 5 debit against 4 credit and is refused. A refused voucher does not
    // use up its number, so the balanced one after it is stored.
    VoucherSpec unbalanced = voucher("JOURNAL", "7", "2024-06-02", "Rent", "Cash", 5);
    unbalanced.lines[1].amount = 4;
    p.vouchers << unbalanced << voucher("JOURNAL", "7", "2024-06-03", "Rent", "Cash", 5); // the repeat balances

    const ValidationResult check = migrator().validate_vouchers(p);
    // The dry run goes by type, number and year alone and counts two repeats, the third sale and
    // the second journal. The import counts one, because the first journal 7 was not stored.
    EXPECT_EQ(check.warnings.filter("duplicate"),
              QStringList{"2 duplicate (voucher_type, voucher_number) pair(s) within the payload — first wins."});
    const ApplyResult first = migrator().apply_vouchers(p, accountant());
    EXPECT_EQ(count_value(first.counts, "vouchers_added"), 3);
    EXPECT_EQ(count_value(first.counts, "duplicate"), 1);
    QStringList numbers;
    for (const Row& r : db->execute("SELECT voucher_number FROM vouchers ORDER BY id").rows())
        numbers << r.text(u"voucher_number");
    // The sales numbered 1 in two years are kept apart by the year put before the number. The
    // journal, built without a year, keeps its plain number.
    EXPECT_EQ(numbers, (QStringList{"2023-24/1", "2024-25/1", "7"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM financial_years WHERE company_id = ?", {company}), 2);

    // Again: nothing new, every stored voucher a duplicate, the same skips.
    const ApplyResult second = migrator().apply_vouchers(p, accountant());
    EXPECT_EQ(count_value(second.counts, "vouchers_added"), 0);
    // All three sales and the balanced journal now meet a stored voucher, which makes four. The
    // unbalanced journal is still skipped for its own fault and not counted as a duplicate.
    EXPECT_EQ(count_value(second.counts, "duplicate"), 4);
    EXPECT_EQ(skipped_of(second), skipped_of(first));
    // The second import added nothing but is logged as a run all the same, unlike an empty
    // payload.
    EXPECT_EQ(runs(), 2);
}

TEST_F(VoucherImportTest, LedgersAreTheCompanysWhenTheImportRuns)
{
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    // In the ledger master, but the chart apply never made it.
    p.ledgers << LedgerSpec{.name = "Planned Party", .group_name = "Sundry Debtors"};
    p.vouchers << voucher("SALES", "1", "2024-04-05", "Planned Party", "Commission Received", 50);
    VoucherSpec many{.voucher_type = "JOURNAL", .voucher_number = "2", .date = "2024-04-06"};
    // The names are out of alphabetical order on purpose: the skip reason sorts them and names the
    // first three, so Echo and Zeta are left out. Five debits of 1 match the credit of 5, so the
    // ledgers are the only fault.
    for (const char* name : {"Zeta", "Echo", "Alpha", "Delta", "Bravo"})
        many.lines << line(name, 1, "Dr");
    many.lines << line("Cash", 5, "Cr");
    p.vouchers << many << VoucherSpec{.voucher_type = "JOURNAL", .voucher_number = "3", .date = "2024-04-07"};

    // The five are Zeta, Echo, Alpha, Delta and Bravo. 'Planned Party' is not among them, as the
    // dry run trusts the payload's ledger master, but the import looks only at the books and skips
    // its voucher.
    EXPECT_EQ(count_value(migrator().validate_vouchers(p).counts, "missing_ledger_refs"), 5);
    EXPECT_EQ(skipped_of(migrator().apply_vouchers(p, accountant())),
              (QStringList{"SALES 1 (2024-04-05): unknown ledger(s) Planned Party",
                           "JOURNAL 2 (2024-04-06): unknown ledger(s) Alpha, Bravo, Delta",
                           "JOURNAL 3 (2024-04-07): no lines"}));
}

TEST_F(VoucherImportTest, ClosedYearsAndLockedPeriodsHold)
{
    PeriodLocks locks{CompanySession(*db, company, {}, {}, accountant())};
    // The year is put in directly because closing one needs its row to exist before any voucher
    // has been imported. The first year listed must be this one, or voucher 1 would not fall in a
    // closed year.
    exec("INSERT INTO financial_years (company_id, fy, start_date, end_date) VALUES (?, '2023-24', '2023-04-01', "
         "'2024-03-31')",
         {company});
    locks.toggle_year(locks.financial_years().at(0).id, false);
    locks.add_lock("2024-06-01", "2024-06-30", "GST filed");

    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    // One voucher lies in the closed year, one inside the June lock, and one on the day after the
    // lock ends, which must go in.
    p.vouchers << voucher("JOURNAL", "1", "2023-05-01", "Rent", "Cash", 10)
               << voucher("JOURNAL", "2", "2024-06-15", "Rent", "Cash", 10)
               << voucher("JOURNAL", "3", "2024-07-01", "Rent", "Cash", 10);
    EXPECT_EQ(migrator().validate_vouchers(p).warnings,
              QStringList{"2 voucher(s) fall in a closed year or a locked period and will be skipped."});

    // The posting core's own sentences.
    auto posting_sentence = [&](const QString& date) {
        try {
            VoucherEngine(*db, company, accountant()).check_period_lock(date);
        } catch (const PeriodLockedError& e) {
            return e.message();
        }
        return QString();
    };
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    EXPECT_EQ(skipped_of(r), (QStringList{"JOURNAL 1 (2023-05-01): " + posting_sentence("2023-05-01"),
                                          "JOURNAL 2 (2024-06-15): " + posting_sentence("2024-06-15")}));
    // With an empty sentence the comparison above could pass on a skip that gives no reason.
    EXPECT_FALSE(posting_sentence("2024-06-15").isEmpty());
    EXPECT_EQ(count_value(r.counts, "vouchers_added"), 1);
}

TEST_F(VoucherImportTest, AVoucherTheStoreRefusesIsSkippedAloneWithItsReason)
{
    // RAISE(ABORT) undoes only the statement that failed and leaves the transaction open, so the
    // import can drop this one voucher and go on with the next.
    exec("CREATE TRIGGER refuse_salary BEFORE INSERT ON voucher_lines WHEN NEW.ledger_id = (SELECT id FROM ledgers "
         "WHERE name = 'Salary') BEGIN SELECT RAISE(ABORT, 'salary lines are kept elsewhere'); END");
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    p.vouchers << voucher("PAYMENT", "1", "2024-04-01", "Rent", "Cash", 10)
               << voucher("PAYMENT", "2", "2024-04-01", "Salary", "Cash", 10)
               << voucher("PAYMENT", "3", "2024-04-01", "Rent", "Cash", 10);
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    ASSERT_EQ(skipped_of(r).size(), 1);
    EXPECT_TRUE(skipped_of(r)[0].startsWith("PAYMENT 2 (2024-04-01): "));
    EXPECT_TRUE(skipped_of(r)[0].contains("salary lines are kept elsewhere"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 2); // the refused header went with its lines
    EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_lines"), 4);
    // A run that skipped vouchers still counts as completed; FAILED is for a run whose transaction
    // was lost.
    EXPECT_EQ(run(r.run_id).text(u"status"), "COMPLETED");
}

TEST_F(VoucherImportTest, AFailedTransactionLeavesNoVoucherAndAFailedRun)
{
    // The store gives up the whole transaction on the tenth voucher.
    exec("CREATE TRIGGER give_up BEFORE INSERT ON vouchers WHEN NEW.voucher_number = '10' BEGIN "
         "SELECT RAISE(ROLLBACK, 'disk gave up'); END");
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    for (int i = 1; i <= 12; ++i)
        p.vouchers << voucher("JOURNAL", QString::number(i), "2024-04-01", "Rent", "Cash", i);
    try {
        migrator().apply_vouchers(p, accountant());
        // FAIL records the failure and returns from the test, so the checks below run only after
        // the expected error.
        FAIL() << "no error";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.message().contains("disk gave up"));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_lines"), 0);
    // The run row outlives the rollback because it was committed before the vouchers' transaction
    // began.
    const MigrationRun last = migrator().history().at(0);
    EXPECT_EQ(last.status, "FAILED");
    // The counts tell how far the run had come when it failed, nine vouchers before the tenth, and
    // not what the books hold, which is nothing.
    EXPECT_EQ(last.counts.value_or(QString()), R"({"vouchers_added": 9, "duplicate": 0})");
    EXPECT_TRUE(last.error_log.contains("disk gave up"));
    // A transaction left open on this connection would swallow whatever is written next.
    EXPECT_FALSE(db->connect().in_transaction());
}

int count_commit(void* commits)
{
    ++*static_cast<int*>(commits);
    // SQLite turns the commit into a rollback if this hook returns anything but 0.
    return 0;
}

TEST_F(VoucherImportTest, OneDurableCommitForTheVouchersBesideTheRunRows)
{
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    for (int i = 1; i <= 50; ++i)
        p.vouchers << voucher("JOURNAL", QString::number(i), "2024-04-01", "Rent", "Cash", i);
    int commits = 0;
    sqlite3_commit_hook(db->connect().handle(), count_commit, &commits);
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    // The hook holds a pointer to a local variable, so it must be removed before the test ends and
    // before other commits are counted.
    sqlite3_commit_hook(db->connect().handle(), nullptr, nullptr);
    EXPECT_EQ(count_value(r.counts, "vouchers_added"), 50);
    EXPECT_EQ(commits, 3); // run opened, vouchers, run closed
}

// A large import runs about one statement a voucher (its lines go many to a
// statement, with no savepoint each) and still commits once, and the indexes
// it builds again at the end are the ones the books had.
TEST_F(VoucherImportTest, ALargeImportRunsAboutOneStatementAVoucherAndCommitsOnce)
{
    const int n = 600;
    const MigrationPayload p = bulk_payload(n);
    const QStringList indexes = voucher_indexes();
    int commits = 0;
    sqlite3_commit_hook(db->connect().handle(), count_commit, &commits);
    // The counter runs on for the whole thread, so only the difference belongs to the import.
    const quint64 before = Database::statements_run_on_this_thread();
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    const quint64 statements = Database::statements_run_on_this_thread() - before;
    sqlite3_commit_hook(db->connect().handle(), nullptr, nullptr);

    EXPECT_EQ(count_value(r.counts, "vouchers_added"), n);
    EXPECT_EQ(commits, 3); // run opened, vouchers, run closed
    EXPECT_LT(statements, quint64(2 * n)); // a savepoint, a header and its lines each cost four a voucher
    EXPECT_EQ(voucher_indexes(), indexes);
    EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), "ok");
    // INDEXED BY makes SQLite refuse the query if that index is gone or cannot serve it, so this
    // shows that the rebuilt index is there and finds all 600 lines.
    EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_lines INDEXED BY idx_vlines_ledger_amounts WHERE ledger_id = "
                    "(SELECT id FROM ledgers WHERE name = 'Rent')"),
              n);
    // The amounts are 10 + i for i from 1 to n, so the debits total 6000 + 180300 = 186300 for 600
    // vouchers. A line lost or stored twice would change the sum.
    EXPECT_EQ(scalar("SELECT TOTAL(dr_amount) FROM voucher_lines").toDouble(), 10.0 * n + n * (n + 1) / 2);
}

// The store refusing one voucher of a large import undoes the import's first
// pass, and the second skips that voucher alone, with every count as the
// voucher-by-voucher import gives it.
TEST_F(VoucherImportTest, ARefusalInALargeImportSkipsThatVoucherAlone)
{
    exec("CREATE TRIGGER refuse_salary BEFORE INSERT ON voucher_lines WHEN NEW.ledger_id = (SELECT id FROM ledgers "
         "WHERE name = 'Salary') BEGIN SELECT RAISE(ABORT, 'salary lines are kept elsewhere'); END");
    const int n = 600;
    MigrationPayload p = bulk_payload(n);
    // Position 299 holds the 300th voucher. It is replaced, not added, so its refusal comes in the
    // middle of the import, with many vouchers before and after it.
    p.vouchers[299] = voucher("JOURNAL", "300", "2024-04-01", "Salary", "Cash", 10);
    // Date and amount differ from the first journal 5, but type and number within the year decide,
    // so it is a duplicate.
    p.vouchers << voucher("JOURNAL", "5", "2024-04-02", "Rent", "Cash", 1); // a repeat
    const QStringList indexes = voucher_indexes();
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    ASSERT_EQ(skipped_of(r).size(), 1);
    EXPECT_TRUE(skipped_of(r)[0].startsWith("JOURNAL 300 (2024-04-01): "));
    EXPECT_TRUE(skipped_of(r)[0].contains("salary lines are kept elsewhere"));
    // Of 601 vouchers, 599 are added, one is skipped and one is a duplicate. Counts carried over
    // from the undone first pass would show here as too high.
    EXPECT_EQ(count_value(r.counts, "vouchers_added"), n - 1);
    EXPECT_EQ(count_value(r.counts, "duplicate"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), n - 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_lines"), 2 * (n - 1));
    EXPECT_EQ(run(r.run_id).text(u"status"), "COMPLETED");
    EXPECT_EQ(voucher_indexes(), indexes);
}

TEST_F(VoucherImportTest, NeedsPermissionToEditAccounts)
{
    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    p.vouchers << voucher("JOURNAL", "1", "2024-04-01", "Rent", "Cash", 10);
    Actor viewer{9, QStringLiteral("auditor"), {QStringLiteral("view_reports")}};
    EXPECT_EQ(user_error_of([&] { migrator().apply_vouchers(p, viewer); }),
              "You do not have permission to bring books in from another program.");
    // The permission is checked before the run is opened, so a refused user leaves no row in the
    // run log, not even a failed one.
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
}

} // namespace
