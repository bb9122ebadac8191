// The texts the preview and result steps build from the engine's figures.

#include "core/country/country.h"
#include "core/country/i18n.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_env.h"
#include "ui/migration/migration_wizard_apply.h"
#include "ui/migration/migration_wizard_preview.h"

#include <gtest/gtest.h>

using namespace migration;

namespace {

// Checks the wording of the migration wizard's preview and result steps by comparing whole strings
// and lists of lines with hand-written ones. Each test fills Counts, ValidationResult or
// ApplyResult by hand and passes them to the functions under migration_preview and
// migration_result, so no import has to run. The fixture's helpers build the repetitive input, and
// money() gives the expected amounts through i18n::format_currency. Most checks are exact, so a
// change of spacing, order or punctuation in those texts has to be made here too.
class MigrationTextsTest : public TempEnvTest {
protected:
    // Runs before each test, so a country set active by an earlier test does not carry over into
    // the amounts.
    void SetUp() override { country::set_active(QStringLiteral("IN")); }

    // The difference is derived as Dr less Cr, so it is negative when credits are larger: 1500 and
    // 2500 give -1000.
    static Counts chart_counts(int ledgers, int groups, double dr, double cr, int new_groups = 0)
    {
        return {{"groups", groups},         {"new_groups", new_groups},       {"ledgers", ledgers},
                {"opening_total_dr", dr}, {"opening_total_cr", cr}, {"opening_diff", dr - cr}};
    }
    // Counts from 1 up to and including n, so the last entry's number is also the length of the
    // list; the stem brings its own trailing space. numbered("row ", 3) gives "row 1", "row 2",
    // "row 3", and 0 gives an empty list.
    static QStringList numbered(const QString& stem, int n)
    {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << stem + QString::number(i);
        return out;
    }
    static QString money(double v) { return i18n::format_currency(v); }
};

TEST_F(MigrationTextsTest, SummaryNamesChartAndVoucherFigures)
{
    const Counts chart = chart_counts(148, 12, 1500, 2500, 3);
    EXPECT_EQ(migration_preview::summary(chart, std::nullopt),
              "<b>148 ledger(s)</b> in <b>12 group(s)</b>, 3 new  ·  Opening Dr: " + money(1500) +
                  "  ·  Opening Cr: " + money(2500) + "  ·  diff " + money(-1000));
    // Groups the books hold already are not called new.
    EXPECT_TRUE(migration_preview::summary(chart_counts(5, 5, 0, 0), std::nullopt)
                    .startsWith("<b>5 ledger(s)</b> in <b>5 group(s)</b>, 0 new  ·  "));
    // Expected amounts come from the same formatter, so they cannot show a wrong format by
    // themselves. This literal pins the sign, grouping and decimals, and leaves the currency mark
    // open.
    EXPECT_TRUE(money(-1000).contains("-1,000.00"));

    // second_line starts at the "<br>" that the voucher part adds. In the first case the types go
    // in as Sales, payment, Journal and come out as Journal, Sales, payment, because capitals sort
    // before small letters.
    struct Case {
        const char* name;
        Counts vouchers;
        QString second_line;
    } cases[] = {
        {"types in character-code order",
         {{"vouchers", 18},
          {"by_type", QVariant::fromValue(json_text::Members{{"Sales", 12}, {"payment", 1}, {"Journal", 5}})},
          {"date_range", QStringList{"2024-04-01", "2025-03-31"}}},
         "<br><b>18 voucher(s)</b> (2024-04-01 → 2025-03-31)  ·  Journal:5, Sales:12, payment:1"},
        {"no dates", {{"vouchers", 1}, {"by_type", QVariant::fromValue(json_text::Members{{"SALES", 1}})},
          {"date_range", QStringList{"", ""}}},
         "<br><b>1 voucher(s)</b> ( → )  ·  SALES:1"},
        {"figures missing", {{"vouchers", 0}}, "<br><b>0 voucher(s)</b> ( → )  ·  "},
        {"markup in a type name", {{"vouchers", 1}, {"by_type", QVariant::fromValue(json_text::Members{{"<i>X", 1}})}},
         "<br><b>1 voucher(s)</b> ( → )  ·  &lt;i&gt;X:1"},
    };
    for (const Case& c : cases) {
        const QString s = migration_preview::summary(chart, c.vouchers);
        // Cuts off the chart line, which is checked above. Without a "<br>" the index is -1 and
        // mid() returns the whole text, so a missing voucher line fails the comparison.
        EXPECT_EQ(s.mid(s.indexOf("<br>")), c.second_line) << c.name;
    }
}

TEST_F(MigrationTextsTest, FindingsPutErrorsFirstThenWarningsThenNotes)
{
    // Only the first line of a note gets a bullet; its further lines keep the indent they came
    // with. Warnings and notes leave the errors flag false.
    struct Case {
        const char* name;
        ValidationResult chart;
        QStringList notes;
        QString text;
        bool errors;
    } cases[] = {
        {"nothing", {true, {}, {}, {}}, {}, "No issues detected.", false},
        {"warnings and a note of several lines",
         {true, {}, {"w1", "w2"}, {}},
         {"Could not auto-map:\n  X (type='Crypto')"},
         "WARNINGS:\n  • w1\n  • w2\nPARSER NOTES:\n  • Could not auto-map:\n  X (type='Crypto')",
         false},
        {"errors above the rest, the last error first",
         {false, {"e1", "e2"}, {"w1"}, {}},
         {"n1"},
         "ERRORS (must fix before applying):\n  • e2\n  • e1\nWARNINGS:\n  • w1\nPARSER NOTES:\n  • n1",
         true},
    };
    for (const Case& c : cases) {
        const migration_preview::Findings got = migration_preview::findings(c.chart, c.notes);
        EXPECT_EQ(got.text, c.text) << c.name;
        EXPECT_EQ(got.errors, c.errors) << c.name;
    }
}

TEST_F(MigrationTextsTest, ResultLinesCapSkippedRowsButNeverWarningsOrErrors)
{
    // The caps are 20 ledger rows and 30 voucher rows, and the tail counts the rest: 25 skipped
    // ledger rows give "... and 5 more". Counts below the caps would break the fixed indexes used
    // in the loop.
    struct Case {
        const char* name;
        int ledgers_skipped;
        int vouchers_skipped;
        QString ledger_tail; // the line after the listed ledger rows; empty: none
        QString voucher_tail;
    } cases[] = {
        {"at the caps", 20, 30, "", ""},
        {"one over", 21, 31, "  ... and 1 more", "  ... and 1 more"},
        {"more over", 25, 40, "  ... and 5 more", "  ... and 10 more"},
    };
    for (const Case& c : cases) {
        // 45 warnings exceed both row caps, so applying either cap to them would shift every later
        // line.
        const ApplyResult chart{
            11,
            {{"groups_added", 2}, {"ledgers_added", 148}, {"skipped", numbered("row ", c.ledgers_skipped)},
             {"warnings", numbered("warning ", 45)}, {"opening_diff", -1000.5}},
            numbered("error ", 3)};
        const ApplyResult vouchers{12,
                                   {{"vouchers_in_payload", 1200},
                                    {"vouchers_added", 1100},
                                    {"duplicate", 0},
                                    {"skipped", numbered("voucher ", c.vouchers_skipped)}},
                                   {}};
        const QStringList lines = migration_result::lines(chart, vouchers, false);
        // The heading gives the full number of skipped rows, 25 for instance, though only 20 are
        // listed.
        EXPECT_EQ(lines.mid(0, 5), (QStringList{"Groups added:   2", "Ledgers added:  148",
                                                "Opening diff:   " + money(-1000.5) + " in the books", "",
                                                QStringLiteral("Ledger rows skipped (%1):").arg(c.ledgers_skipped)}))
            << c.name;
        EXPECT_EQ(lines[5], "  • row 1");
        // The rows begin at index 5, so the twentieth is at 5 + 19 = 24.
        EXPECT_EQ(lines[24], "  • row 20");
        // Index of the next line not yet checked; each block below moves it on by the lines it
        // covers.
        qsizetype at = 25;
        // The tail takes up a line only above the cap, so the index moves only then.
        if (!c.ledger_tail.isEmpty()) {
            EXPECT_EQ(lines[at++], c.ledger_tail) << c.name;
        }
        EXPECT_EQ(lines.mid(at, 2), (QStringList{"", "Warnings:"})) << c.name;
        at += 2;
        EXPECT_EQ(lines[at], "  • warning 1");
        EXPECT_EQ(lines[at + 44], "  • warning 45");
        at += 45;
        EXPECT_EQ(lines.mid(at, 5), (QStringList{"", "Errors during ledger apply:", "  • error 1", "  • error 2",
                                                 "  • error 3"}))
            << c.name;
        at += 5;
        EXPECT_EQ(lines.mid(at, 6),
                  (QStringList{"", "Vouchers in payload:  1200", "Vouchers added:       1100", "Duplicates skipped:   0",
                               "", QStringLiteral("Vouchers skipped (%1):").arg(c.vouchers_skipped)}))
            << c.name;
        at += 6;
        EXPECT_EQ(lines[at + 29], "  • voucher 30");
        at += 30;
        if (!c.voucher_tail.isEmpty()) {
            EXPECT_EQ(lines[at++], c.voucher_tail) << c.name;
        }
        // Nothing may follow the voucher rows: this voucher result has no warnings and no errors,
        // and so gets no headings for them.
        EXPECT_EQ(lines.size(), at) << c.name;
        // Both applies logged a run, 11 and 12, and the voucher one is reported.
        EXPECT_EQ(migration_result::reported_run(chart, vouchers), 12);
    }
}

TEST_F(MigrationTextsTest, ResultNamesTheLedgersUpdatedAndTheOpeningsLeftOut)
{
    // The amount is a QVariant so that an entry can come without one, as the second entry below
    // does.
    const auto entry = [](const char* ledger, QVariant amount, const char* side) {
        return QVariant::fromValue(json_text::Members{{"ledger", ledger}, {"amount", amount}, {"side", side}});
    };
    const ApplyResult chart{
        3,
        {{"groups_added", 1},
         {"ledgers_added", 4},
         {"ledgers_updated", 2},
         {"skipped", QStringList{"Stray (unknown group Nowhere)"}},
         {"warnings", QStringList()},
         {"opening_diff", -50000.0},
         {"openings_left_out", QVariantList{entry("Stray", 50000.0, "Dr"), entry("", QVariant(), "Cr")}}},
        {}};
    // A left-out opening changes the wording of the difference line. An empty ledger name reads
    // "(no name)" and a null amount a dash, not a zero; the empty warnings list gets no heading.
    EXPECT_EQ(migration_result::lines(chart, std::nullopt, false),
              (QStringList{"Groups added:   1", "Ledgers added:  4", "Ledgers updated: 2",
                           "Opening diff:   " + money(-50000) + " in the books, without the openings not carried below", "",
                           "Ledger rows skipped (1):",
                           "  • Stray (unknown group Nowhere)", "", "Openings not carried (2):",
                           "  • Stray: " + money(50000) + " Dr", "  • (no name): \u2014 Cr"}));
}

TEST_F(MigrationTextsTest, ResultOfAChartAloneOrOfASkippedChart)
{
    // With no opening_diff among the figures, the line still appears and shows zero.
    const ApplyResult chart{7, {{"groups_added", 0}, {"ledgers_added", 3}}, {}};
    EXPECT_EQ(migration_result::lines(chart, std::nullopt, false),
              (QStringList{"Groups added:   0", "Ledgers added:  3", "Opening diff:   " + money(0) + " in the books"}));
    EXPECT_EQ(migration_result::reported_run(chart, std::nullopt), 7);

    // Run id 0 stands for no run logged.
    const ApplyResult nothing{0, {{"vouchers_in_payload", 0}, {"vouchers_added", 0}, {"duplicate", 0}}, {}};
    EXPECT_EQ(migration_result::lines(std::nullopt, std::nullopt, true),
              QStringList{"Chart of accounts skipped (re-run — already in place)."});
    EXPECT_EQ(migration_result::reported_run(std::nullopt, std::nullopt), 0);
    // A voucher apply that logged no run reports the chart's.
    EXPECT_EQ(migration_result::reported_run(chart, nothing), 7);
}

} // namespace
