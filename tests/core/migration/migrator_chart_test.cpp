/*
 * Exercises the import of a chart of accounts from both ends: validate(), which reports what would
 * happen, and apply(), which writes groups, then ledgers, then the company's details. A test
 * builds a payload from small spec helpers, passes it to a Migrator on the fixture's seeded
 * company, and compares counts, warnings and errors before reading the tables. The order of
 * entries in a payload matters, since the first of a repeated name wins and the lists of warnings
 * and skipped entries are compared in order. Several tests hold the two ends against each other,
 * so a change to how apply() treats a name, side or group usually needs the same change in
 * validate().
 */
#include "tests/core/migration/migration_fixture.h"

#include "core/country/money_text.h"
#include "core/reports/reports_engine.h"

using namespace migration;

namespace {

using ChartValidationTest = MigrationFixture;
using ChartApplyTest = MigrationFixture;

// The opening type is passed on exactly as written, so that tests can hand over "dr", "Debit" or
// an empty text and see how it is read.
LedgerSpec ledger_spec(const QString& name, const QString& group, double opening = 0,
                       const QString& type = QStringLiteral("Dr"))
{
    return LedgerSpec{.name = name, .group_name = group, .opening_balance = opening, .opening_type = type};
}

// No parent means a top-level group. An empty nature means the source did not state one, which
// leaves apply() to work it out.
GroupSpec group_spec(const QString& name, const std::optional<QString>& parent = std::nullopt,
                     const QString& nature = {})
{
    return GroupSpec{.name = name, .parent_name = parent, .nature = nature};
}

// Numbers start at 1 and the stem brings its own space: mig_names(8, "Loose ") gives "Loose 1" to
// "Loose 8".
QStringList mig_names(int n, const QString& stem)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << stem + QString::number(i);
    return out;
}

TEST_F(ChartValidationTest, EmptyPayloadIsTheOneError)
{
    const ValidationResult r = migrator().validate(payload());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, QStringList{"Payload is empty — no groups or ledgers to import."});
    EXPECT_TRUE(r.warnings.isEmpty());
    // Comparing the dumped text fixes the order of the keys and the kind of each number: the
    // counts are whole, the amounts are written as 0.0.
    EXPECT_EQ(json_text::dumps(r.counts),
              R"({"groups": 0, "new_groups": 0, "groups_named": 0, "ledgers": 0, "opening_total_dr": 0.0, )"
              R"("opening_total_cr": 0.0, )"
              R"("opening_diff": 0.0})");

    // Either half of a chart is enough. The group here is one the books already hold, so a payload
    // that would add nothing new is still valid.
    MigrationPayload groups_only = payload();
    groups_only.groups << group_spec("Sundry Debtors");
    EXPECT_TRUE(migrator().validate(groups_only).ok);
    MigrationPayload ledgers_only = payload();
    ledgers_only.ledgers << ledger_spec("Acme", "Sundry Debtors");
    EXPECT_TRUE(migrator().validate(ledgers_only).ok);
}

TEST_F(ChartValidationTest, WarningsSayWhatApplyWillDoInOrder)
{
    MigrationPayload p = payload();
    p.ledgers << ledger_spec("", "Sundry Debtors");
    // With the third Acme below, these eight make nine ledgers without a group. The warning names
    // six and sums up the rest as "3 more".
    for (const QString& n : mig_names(8, "Loose "))
        p.ledgers << ledger_spec(n, "");
    // Two of the three are repeats, and the name is listed once for each. The last also lacks a
    // group, so it is counted in both warnings.
    p.ledgers << ledger_spec("Acme", "Sundry Debtors") << ledger_spec("Acme", "Sundry Debtors")
              << ledger_spec("Acme", "");
    p.ledgers << ledger_spec("Beta", "Sundry Debtors", 0, "Debit") << ledger_spec("Gamma", "Sundry Debtors", 0, "dr")
              << ledger_spec("Delta", "Sundry Debtors", 0, "");
    // One letter short of the seeded group. A ledger's group is not matched loosely by itself; a
    // near miss is resolved when the payload also lists that spelling as a group, and here it does
    // not.
    p.ledgers << ledger_spec("Far", "Sundry Debtor");
    p.groups << group_spec("") << group_spec("   ") << group_spec("Mine") << group_spec("Mine");
    // This group exists in the payload alone, which is enough to keep the ledger out of the
    // unknown-group warning that Far gets.
    p.ledgers << ledger_spec("Mine ledger", "Mine");

    const ValidationResult r = migrator().validate(p);
    // Warnings do not make a payload invalid; the rows they name are left out or given a default.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.warnings,
              (QStringList{
                  "1 ledger row(s) had no name — those rows will be skipped.",
                  "9 ledger(s) have no parent group and will be skipped on apply: Loose 1, Loose 2, Loose 3, "
                  "Loose 4, Loose 5, Loose 6, … and 3 more",
                  "2 duplicate ledger name(s) — first occurrence wins: Acme, Acme",
                  // "dr" in any case is Dr; only other words are reported
                  "1 ledger(s) had a non-Dr/Cr opening type — defaulting to Dr: Beta ('Debit')",
                  "1 group(s) had no name — those entries will be skipped.",
                  "1 duplicate group name(s) — first wins: Mine",
                  "Ledger 'Far' is under group 'Sundry Debtor', which neither the file nor the books hold — the "
                  "ledger will be skipped on apply.",
              }));
    // The totals count entries as they came, blanks and repeats included. The ledgers are 1
    // without a name, 8 Loose, 3 Acme, 3 with odd opening types, Far and Mine ledger, 17 in all.
    EXPECT_EQ(count_value(r.counts, "groups"), 4);
    EXPECT_EQ(count_value(r.counts, "ledgers"), 17);
}

// A cloud export names the groups its ledgers sit in; those the books hold
// already (by name, or written another way) are not new, as apply adds none.
TEST_F(ChartValidationTest, NewGroupsAreOnlyThoseApplyWouldAdd)
{
    MigrationPayload p = payload();
    // Seven entries, one new group: four are seeded names, "sundry  debtors" differs from a seeded
    // name in case and spacing, and the repeated Lift Fund counts once.
    for (const char* g : {"Sundry Debtors", "Bank Accounts", "Indirect Expenses", "sundry  debtors", "Sales Accounts",
                          "Lift Fund", "Lift Fund"})
        p.groups << group_spec(QString::fromUtf8(g));
    for (const QString& n : mig_names(5, "L"))
        p.ledgers << ledger_spec(n, "Sundry Debtors");
    // Validation has to come before apply(), which adds Lift Fund to the books; after that the
    // group would no longer be new.
    const ValidationResult r = migrator().validate(p);
    EXPECT_EQ(count_value(r.counts, "groups"), 7);
    EXPECT_EQ(count_value(r.counts, "new_groups"), 1);
    const ApplyResult applied = migrator().apply(p, accountant());
    EXPECT_EQ(count_value(applied.counts, "groups_added"), 1);
}

TEST_F(ChartValidationTest, NoGroupTailOnlyPastSixNames)
{
    // The tail counts the names past the sixth: none for 6 ledgers, 1 for 7, 2 for 8.
    struct Case {
        int count;
        QString tail;
    } cases[] = {{6, ""}, {7, ", … and 1 more"}, {8, ", … and 2 more"}};
    for (const Case& c : cases) {
        MigrationPayload p = payload();
        for (const QString& n : mig_names(c.count, "L"))
            p.ledgers << ledger_spec(n, "");
        // No row lacks a name here, so the warning about missing groups comes first. value(0)
        // gives an empty text when there is no warning, which fails the comparison instead of
        // going out of range.
        EXPECT_EQ(migrator().validate(p).warnings.value(0),
                  QStringLiteral("%1 ledger(s) have no parent group and will be skipped on apply: L1, L2, L3, L4, L5, L6")
                          .arg(c.count)
                      + c.tail);
    }
}

TEST_F(ChartValidationTest, OpeningTotalsTakeTheSideApplyStores)
{
    // The difference is Dr less Cr with its sign kept, and a warning needs more than one rupee:
    // 1.00 passes, 1.01 does not. In the mixed case "dr" 50, "Debit" 20 and the blank 5 make 75
    // Dr, and "CR" makes 30 Cr, leaving 45.
    struct Case {
        const char* name;
        QVector<LedgerSpec> ledgers;
        double dr, cr, diff;
        QString warning; // empty: none
    } cases[] = {
        {"a rupee apart is tolerated", {ledger_spec("A", "Sundry Debtors", 1000), ledger_spec("B", "Sundry Creditors", 999, "Cr")}, 1000, 999, 1.0, ""},
        {"past a rupee warns", {ledger_spec("A", "Sundry Debtors", 1000), ledger_spec("B", "Sundry Creditors", 998.99, "Cr")}, 1000, 998.99, 1.01,
         "Opening balances don't balance: Dr " + fmt_amount(1000) + " vs Cr " + fmt_amount(998.99) + " (diff +"
             + fmt_amount(1.01) + "). The trial balance will be off by this amount until you correct it."},
        {"cr and other words in any case", {ledger_spec("A", "Sundry Debtors", 50, "dr"), ledger_spec("B", "Sundry Debtors", 30, "CR"),
                                           ledger_spec("C", "Sundry Debtors", 20, "Debit"), ledger_spec("D", "Sundry Debtors", 5, "")},
         75, 30, 45, "Opening balances don't balance: Dr " + fmt_amount(75) + " vs Cr " + fmt_amount(30) + " (diff +"
             + fmt_amount(45) + "). The trial balance will be off by this amount until you correct it."},
        {"a negative difference", {ledger_spec("A", "Sundry Creditors", 123456.5, "Cr")}, 0, 123456.5, -123456.5,
         "Opening balances don't balance: Dr " + fmt_amount(0) + " vs Cr " + fmt_amount(123456.5) + " (diff "
             + fmt_amount(-123456.5) + "). The trial balance will be off by this amount until you correct it."},
    };
    for (const Case& c : cases) {
        MigrationPayload p = payload();
        p.ledgers = c.ledgers;
        const ValidationResult r = migrator().validate(p);
        EXPECT_EQ(count_value(r.counts, "opening_total_dr").toDouble(), c.dr) << c.name;
        EXPECT_EQ(count_value(r.counts, "opening_total_cr").toDouble(), c.cr) << c.name;
        // An exact comparison works because the difference is rounded: 1000 - 998.99 in binary
        // floating point is slightly off 1.01.
        EXPECT_EQ(count_value(r.counts, "opening_diff").toDouble(), c.diff) << c.name;
        // Filtered because a case can raise other warnings too, such as the one for the opening
        // type "Debit".
        const QStringList openings = r.warnings.filter("Opening balances");
        EXPECT_EQ(openings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning}) << c.name;
    }
}

TEST_F(ChartApplyTest, RefusedBeforeAnyRunWithoutPermissionOnABookWithVouchersOrForAnEmptyPayload)
{
    MigrationPayload p = payload();
    p.ledgers << ledger_spec("Acme", "Sundry Debtors");
    // An Actor built from nothing holds no permission. The payload itself is good, so the refusal
    // can come from the permission alone.
    EXPECT_EQ(user_error_of([&] { migrator().apply(p, Actor{}); }),
              "You do not have permission to bring books in from another program.");
    EXPECT_EQ(user_error_of([&] { migrator().apply(payload(), accountant()); }),
              "Payload is empty — no groups or ledgers to import.");
    // Inserted last, because one voucher blocks each later apply() on this company and would hide
    // the refusals tested above.
    exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date) VALUES "
                        "(?, 'JOURNAL', '1', '2024-04-01')"),
         {company});
    EXPECT_TRUE(user_error_of([&] { migrator().apply(p, accountant()); }).startsWith("This company already has 1 "));
    // All three refusals came before a run was opened, so the log shows no failed attempt.
    EXPECT_EQ(runs(), 0);
    EXPECT_FALSE(ledger("Acme"));
}

TEST_F(ChartApplyTest, GroupsParentsFirstFoldedOntoTheCompanysAndLedgersUnderThem)
{
    MigrationPayload p = payload();
    // The parent is named in the payload's own spelling. It has to be resolved through the folded
    // group in the next entry, so that Flat Owners ends up under the company's Sundry Debtors.
    p.groups << group_spec("Flat Owners", QStringLiteral("sundry  debtor")) // child before its parent
             << group_spec("sundry  debtor")                                // folds onto Sundry Debtors
             << group_spec("Sundry Debtors")                                // the company's own: silent
             << group_spec("Orphans", QStringLiteral("Nowhere"))
             << group_spec("Flat Owners", QStringLiteral("Capital Account")); // a repeat: first wins
    p.ledgers << ledger_spec("A-101", "Flat Owners", 500) << ledger_spec("Acme", "sundry  debtor")
              << ledger_spec("Lost", "Orphans");
    const ApplyResult r = migrator().apply(p, accountant());

    // The two are Flat Owners and Orphans. The folded group, the company's own group and the
    // repeat add nothing.
    EXPECT_EQ(count_value(r.counts, "groups_added"), 2);
    EXPECT_EQ(count_value(r.counts, "ledgers_added"), 3);
    // Only the group whose name differs from the company's is reported, so the user can see where
    // its ledgers went.
    EXPECT_EQ(count_value(r.counts, "skipped").toStringList(),
              QStringList{"group 'sundry  debtor' (already present as 'Sundry Debtors')"});
    // An unknown parent does not cost the group its place: it is created at the top level, its
    // ledger Lost goes in under it, and the run still completes with this message in its error
    // log.
    EXPECT_EQ(r.errors, QStringList{"Group 'Orphans' references unknown parent 'Nowhere' — created as top-level."});
    EXPECT_EQ(scalar("SELECT p.name FROM account_groups g JOIN account_groups p ON p.id = g.parent_id "
                     "WHERE g.company_id = ? AND g.name = 'Flat Owners'",
                     {company}),
              "Sundry Debtors");
    EXPECT_TRUE(scalar("SELECT parent_id FROM account_groups WHERE company_id = ? AND name = 'Orphans'", {company})
                    .isNull());
    EXPECT_EQ(ledger("Acme")->text(u"group_name"), "Sundry Debtors");
    EXPECT_EQ(ledger("A-101")->real(u"opening_balance"), 500);
    const Row row = run(r.run_id);
    EXPECT_EQ(row.text(u"status"), "COMPLETED");
    // The error log is the list of errors joined by line breaks, so result and run row tell the
    // same story.
    EXPECT_EQ(row.text(u"error_log"), r.errors.join("\n"));
}

TEST_F(ChartApplyTest, ACycleOfParentsEndsWithoutAnError)
{
    MigrationPayload p = payload();
    p.groups << group_spec("A", QStringLiteral("B")) << group_spec("B", QStringLiteral("A"))
             << group_spec("Self", QStringLiteral("Self"));
    const ApplyResult r = migrator().apply(p, accountant());
    // A needs B first, and B needs A, which is not there yet. B is therefore created at the top
    // level with an error, and A then goes under it, so one message is enough to break the ring.
    // Self meets the same end on its own.
    EXPECT_EQ(r.errors, (QStringList{"Group 'B' references unknown parent 'A' — created as top-level.",
                                     "Group 'Self' references unknown parent 'Self' — created as top-level."}));
    EXPECT_EQ(scalar("SELECT p.name FROM account_groups g JOIN account_groups p ON p.id = g.parent_id "
                     "WHERE g.company_id = ? AND g.name = 'A'",
                     {company}),
              "B");
    EXPECT_EQ(run(r.run_id).text(u"status"), "COMPLETED");
}

TEST_F(ChartApplyTest, NatureOfAGroupWithoutOne)
{
    // A company group of its own, with a nature its name does not tell.
    exec(QStringLiteral("INSERT INTO account_groups (company_id, name, nature) VALUES (?, 'Members Funds', 'LIABILITY')"),
         {company});
    // The expected nature is stored on the group itself. An empty one marks an entry that is
    // folded onto the company's Members Funds and so gets no row of its own.
    struct Case {
        GroupSpec group;
        QString nature;
    } cases[] = {
        {group_spec("Revenues"), "INCOME"},                                             // its own standard name
        {group_spec("Office Costs", QStringLiteral("Indirect Expenses")), "EXPENSE"},  // parent's standard name
        {group_spec("Odd One", QStringLiteral("Unheard Of")), "ASSET"},                // nothing known
        {group_spec("Corpus", QStringLiteral("Members Funds")), "LIABILITY"},          // the company's parent
        {group_spec("Sinking", QStringLiteral("members fund")), "LIABILITY"},          // ... after folding
        {group_spec("Child Of Payload", QStringLiteral("Payload Parent")), "INCOME"},  // the payload parent's
        {group_spec("Payload Parent", std::nullopt, "INCOME"), "INCOME"},
        {group_spec("members fund"), ""},                                               // folded, not created
    };
    // All cases go into one payload because they lean on each other: Child Of Payload takes its
    // nature from Payload Parent further down, and Sinking finds its parent through the "members
    // fund" entry at the end.
    MigrationPayload p = payload();
    for (const Case& c : cases)
        p.groups << c.group;
    migrator().apply(p, accountant());
    for (const Case& c : cases) {
        // A folded group has no row under its payload name to read a nature from.
        if (c.nature.isEmpty())
            continue;
        EXPECT_EQ(scalar("SELECT nature FROM account_groups WHERE company_id = ? AND name = ?", {company, c.group.name}).toString(),
                  c.nature)
            << c.group.name.toStdString();
    }
}

TEST_F(ChartApplyTest, LedgersSkippedWithReasonsAndARefusedOneDoesNotStopTheRest)
{
    MigrationPayload p = payload();
    // A ledger the books refuse (its TDS rate is no number) while the rest go in.
    LedgerSpec broken = ledger_spec("Broken", "Sundry Debtors");
    // Nothing else is wrong with this ledger, so it passes the checks that skip rows and fails at
    // the insert. That puts it in the errors and not in the skipped list.
    broken.tds_rate = qQNaN();
    // The first NoGroup is skipped for want of a group, yet it still uses up the name: the second
    // has a good group and is skipped as a duplicate.
    p.ledgers << ledger_spec("NoGroup", "") << ledger_spec("NoGroup", "Sundry Debtors")
              << ledger_spec("Stray", "Sundry Debtor") << broken
              << ledger_spec("HDFC", "bank accounts") << ledger_spec("SBI", "Bank Accounts")
              << ledger_spec("Petty", "Cash-in-Hand") << ledger_spec("Lender", "Sundry Creditors", 900, "cr")
              << ledger_spec("Odd", "Sundry Creditors", 10, "Credit");
    // Added to the payload after the ledger HDFC that uses it, which does not matter because
    // groups are handled before ledgers. This entry lets HDFC's "bank accounts" reach the
    // company's Bank Accounts.
    p.groups << group_spec("bank accounts");
    const ApplyResult r = migrator().apply(p, accountant());

    // Groups are reported first, then ledgers in payload order. Broken is missing from the list
    // because it was refused, not skipped.
    EXPECT_EQ(count_value(r.counts, "skipped").toStringList(),
              (QStringList{"group 'bank accounts' (already present as 'Bank Accounts')", "NoGroup (no parent group in source)",
                           "NoGroup (duplicate name)", "Stray (unknown group Sundry Debtor)"}));
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].startsWith("Could not add ledger 'Broken': ")) << r.errors[0].toStdString();
    // HDFC, SBI, Petty, Lender and Odd, three of which come after the refused ledger.
    EXPECT_EQ(count_value(r.counts, "ledgers_added"), 5);
    // The specs set no bank or cash flag, so these come from the group. HDFC gets its flag
    // although its source wrote the group's name another way.
    EXPECT_EQ(ledger("HDFC")->integer(u"is_bank"), 1);
    EXPECT_EQ(ledger("SBI")->integer(u"is_bank"), 1);
    EXPECT_EQ(ledger("Petty")->integer(u"is_cash"), 1);
    EXPECT_EQ(ledger("Lender")->text(u"opening_type"), "Cr"); // any case
    // "Credit" is not read as Cr. It falls back to Dr, the same default validate() warns about.
    EXPECT_EQ(ledger("Odd")->text(u"opening_type"), "Dr");
    EXPECT_FALSE(ledger("Broken"));
}

// A ledger the company already has takes the payload's opening and group
// while it has no opening or postings of its own; every opening that does not
// reach the books is listed, and the result's difference is the trial
// balance's.
TEST_F(ChartApplyTest, OpeningsReachLedgersOfTheSameNameAndTheResultShowsTheBooksDifference)
{
    // The company's own ledger with an opening of its own keeps it.
    exec(QStringLiteral("UPDATE ledgers SET opening_balance = 700, opening_type = 'Dr' WHERE company_id = ? AND "
                        "name = 'Rent'"),
         {company});
    MigrationPayload p = payload();
    p.groups << group_spec("Office Costs", QStringLiteral("Indirect Expenses"));
    // Between them the rows cover a blank ledger that is filled, one that is also moved, one that
    // keeps its own opening, a new one, an unknown group and a repeat. Zero has an unknown group
    // as well, but no amount that could be lost.
    p.ledgers << ledger_spec("Cash", "Cash-in-Hand", 25000)          // seeded, blank: carried
              << ledger_spec("Salary", "Office Costs", 1200)        // seeded, blank: carried, moved
              << ledger_spec("Rent", "Indirect Expenses", 300)      // its own opening stays
              << ledger_spec("Owner", "Capital Account", 126200, "Cr")
              << ledger_spec("Stray", "Unheard Of", 50000)           // skipped: unknown group
              << ledger_spec("Owner", "Capital Account", 10, "Cr")  // a repeat
              << ledger_spec("Zero", "Unheard Of");                  // nothing to leave out
    const ApplyResult r = migrator().apply(p, accountant());

    EXPECT_EQ(ledger("Cash")->real(u"opening_balance"), 25000);
    EXPECT_EQ(ledger("Cash")->text(u"opening_type"), "Dr");
    EXPECT_EQ(ledger("Salary")->real(u"opening_balance"), 1200);
    EXPECT_EQ(ledger("Salary")->text(u"group_name"), "Office Costs");
    EXPECT_EQ(ledger("Rent")->real(u"opening_balance"), 700);
    // Two rows for two names: the existing ledgers were updated in place, not added a second time.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE company_id = ? AND name IN ('Cash', 'Salary')", {company}), 2);
    // The one added is Owner; the two updated are Cash and Salary.
    EXPECT_EQ(count_value(r.counts, "ledgers_added"), 1);
    EXPECT_EQ(count_value(r.counts, "ledgers_updated"), 2);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
    EXPECT_TRUE(count_value(r.counts, "skipped").toStringList().contains(
        "Rent (already in the books with an opening or postings of its own)"));

    QStringList left_out;
    // Each entry is a JSON object held in a QVariant, flattened to one text so that the whole list
    // can be compared at once.
    for (const QVariant& e : count_value(r.counts, "openings_left_out").toList()) {
        const json_text::Members m = e.value<json_text::Members>();
        left_out << QStringLiteral("%1 %2 %3")
                        .arg(count_value(m, "ledger").toString(), QString::number(count_value(m, "amount").toDouble()),
                             count_value(m, "side").toString());
    }
    // In payload order, with the amounts the source gave: Rent shows the 300 that was turned away,
    // not the 700 in the books. Zero is absent because its opening is 0.
    EXPECT_EQ(left_out, (QStringList{"Rent 300 Dr", "Stray 50000 Dr", "Owner 10 Cr"}));

    // The books: 25,000 + 1,200 + 700 Dr against 1,26,200 Cr.
    const double books = -99300;
    // The books' side is 26,900 Dr less 126,200 Cr, which is -99,300. Rent counts with its own
    // 700, and Stray's 50,000 does not count at all.
    EXPECT_EQ(count_value(r.counts, "opening_diff").toDouble(), books);
    double trial_balance_gap = 0;
    // The trial balance closes the gap with a row on the opposite side, so credit less debit of
    // that row gives back the books' debit less credit. If the row were missing, the gap would
    // stay 0 and the comparison would fail.
    for (const TrialBalanceRow& row : ReportsEngine(CompanySession(*db, company)).trial_balance("2030-03-31"))
        if (row.ledger == ReportsEngine::OPENING_DIFFERENCE)
            trial_balance_gap = row.opening_cr - row.opening_dr;
    EXPECT_EQ(trial_balance_gap, books);
}

TEST_F(ChartApplyTest, AFailureLeavesNothingOfThePayloadAndAFailedRun)
{
    // The company's own row refuses the details update, after groups and ledgers went in.
    exec(QStringLiteral("CREATE TRIGGER no_company_update BEFORE UPDATE ON companies BEGIN "
                        "SELECT RAISE(ABORT, 'company row is read-only'); END"));
    // Counted across all companies, after the fixture's seeding, so equal numbers afterwards mean
    // that no row of the payload remains.
    const qint64 groups_before = count("SELECT COUNT(*) FROM account_groups");
    const qint64 ledgers_before = count("SELECT COUNT(*) FROM ledgers");
    MigrationPayload p = payload();
    p.groups << group_spec("Flat Owners", QStringLiteral("Sundry Debtors"));
    p.ledgers << ledger_spec("A-101", "Flat Owners") << ledger_spec("A-102", "Flat Owners");
    // A detail to fill in makes apply() update the company's row, which sets off the trigger.
    // Without it the run would have no reason to fail.
    p.company.pan = QStringLiteral("AAAPL1234C");

    try {
        migrator().apply(p, accountant());
        FAIL() << "no error";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.message().contains("company row is read-only"));
    }
    // The groups and ledgers had been inserted before the trigger fired, so equal counts show they
    // were rolled back.
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_groups"), groups_before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers"), ledgers_before);
    // The run row outlives that rollback, which means its record cannot be part of the work being
    // undone.
    const QVector<MigrationRun> h = migrator().history();
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0].status, "FAILED");
    // The counts tell how far the run got before it failed, one group and two ledgers, though none
    // of them is in the books now.
    EXPECT_EQ(h[0].counts.value_or(QString()), R"({"groups_added": 1, "ledgers_added": 2})");
    EXPECT_TRUE(h[0].error_log.contains("company row is read-only"));
    // A failed run is audited too, and just once.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'MIGRATION_CHART'"), 1);
}

TEST_F(ChartApplyTest, CompanyDetailsFillOnlyWhatIsUnset)
{
    // The first two cases differ in the company's tax number alone. State 07 without a number is
    // taken for an untouched default and becomes 27; with a number that itself begins with 07 it
    // is a real choice and stays. The third shows each field judged separately: its number is
    // filled while its state and year start are kept.
    struct Case {
        const char* name;
        QString gstin, state, fy_start;            // the company's
        QString want_gstin, want_state, want_fy;   // after the apply
    } cases[] = {
        {"defaults count as unset", "", "07", "04-01", "27AAAPL1234C1Z5", "27", "01-01"},
        {"Delhi's own 07 stays", "07AAAPL1234C1Z5", "07", "04-01", "07AAAPL1234C1Z5", "07", "01-01"},
        {"a chosen state stays", "", "29", "07-01", "27AAAPL1234C1Z5", "29", "07-01"},
    };
    for (const Case& c : cases) {
        const qint64 id = add_company(*db, QString::fromLatin1(c.name));
        // An empty number is stored as null, the state of a company that has none.
        exec(QStringLiteral("UPDATE companies SET gstin = ?, state_code = ?, fy_start = ? WHERE id = ?"),
             {c.gstin.isEmpty() ? QVariant() : c.gstin, c.state, c.fy_start, id});
        AccountTree(*db, id).seed_defaults();
        MigrationPayload p = payload();
        p.ledgers << ledger_spec("Acme", "Sundry Debtors");
        p.company = CompanySpec{.name = QStringLiteral("Never copied"), .gstin = QStringLiteral("27AAAPL1234C1Z5"),
                                .state_code = QStringLiteral("27"), .fy_start = QStringLiteral("01-01")};
        // Built by hand because migrator() is tied to the fixture's company, and each case has one
        // of its own.
        Migrator(CompanySession(*db, id)).apply(p, accountant());
        const Row row = *db->execute(QStringLiteral("SELECT * FROM companies WHERE id = ?"), {id}).fetchone();
        EXPECT_EQ(row.text(u"gstin"), c.want_gstin) << c.name;
        EXPECT_EQ(row.text(u"state_code"), c.want_state) << c.name;
        EXPECT_EQ(row.text(u"fy_start"), c.want_fy) << c.name;
        EXPECT_EQ(row.text(u"name"), QString::fromLatin1(c.name));
        // A new year start remakes the company's years, as the Settings card does.
        QStringList year_starts;
        // mid(5) cuts the year and its dash from a start date, so "2024-01-01" becomes "01-01".
        // With duplicates removed, a single entry means that all years begin on the same day.
        for (const Row& y : db->execute(QStringLiteral("SELECT start_date FROM financial_years WHERE company_id = ?"),
                                        {id})
                                .rows())
            year_starts << y.text(u"start_date").mid(5);
        year_starts.removeDuplicates();
        // Where the year start did not change, no years were made, so the list is empty. The third
        // case takes this path and the first two expect "01-01".
        EXPECT_EQ(year_starts, c.fy_start == c.want_fy ? QStringList() : QStringList{c.want_fy}) << c.name;
    }
}

// The run keeps one opening difference, the books': the payload's own
// (here 250, the one opening the books did not take) is not kept beside it.
TEST_F(ChartApplyTest, CountsKeepListsTheBooksDifferenceAndTheOpeningsLeftOut)
{
    MigrationPayload p = payload();
    // Its group is unknown, so the one ledger is skipped and the books stay balanced at 0, while
    // the payload alone is 250 out.
    p.ledgers << ledger_spec("Only", "Missing Group", 250, "Dr");
    const ApplyResult r = migrator().apply(p, accountant());
    // The raw string needs its own delimiter because the text holds a bracket followed by a quote,
    // which would end a plain one. Besides the order of the keys, this fixes what is left out:
    // validate() would also warn that the payload is 250 out of balance, and that warning is not
    // among those kept, since the stored difference is the books' 0.0.
    EXPECT_EQ(run(r.run_id).text(u"counts"),
              R"j({"groups_added": 0, "ledgers_added": 0, "ledgers_updated": 0, "skipped": ["Only (unknown group )j"
              R"j(Missing Group)"], "warnings": ["Ledger 'Only' is under group 'Missing Group', which neither the file nor )j"
              R"j(the books hold \u2014 the ledger will be skipped on apply."], )j"
              R"j("opening_diff": 0.0, "openings_left_out": [{"ledger": )j"
              R"j("Only", "amount": 250.0, "side": "Dr"}]})j");
}

} // namespace
