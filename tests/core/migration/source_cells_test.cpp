/*
 * Checks how the cells of a source sheet become amounts, state codes and Dr or Cr sides, and how
 * header texts are matched to the roles of columns. Tables of written forms are run through the
 * readers, each row standing alone.
 */
#include "core/migration/source_cells.h"

#include "tests/support/qstring_print.h"

#include <gtest/gtest.h>

using namespace migration;

namespace {

TEST(SourceCells, AmountsAsWritten)
{
    // An empty cell and an unreadable one both give 0; only readable tells them apart. A side
    // leaves the sign alone: "Rs 7 Cr" is 7 with Cr, not -7. Two minus marks, as in "(-5)", are
    // refused, and so is a last comma group that is not three digits long.
    struct Case {
        QString text;
        double value;
        bool readable;
        QString side;
    } cases[] = {
        {"", 0, true, ""},
        {"  1,25,000.50 ", 125000.5, true, ""},
        {"(500)", -500, true, ""},
        {"500-", -500, true, ""},
        {"-$20", -20, true, ""},
        {"(\u20B9 1,000)", -1000, true, ""},
        {"INR500", 500, true, ""},
        {"Rs 7 Cr", 7, true, "Cr"},
        {"500dr.", 500, true, "Dr"},
        {".5", 0.5, true, ""},
        {"Cr", 0, false, ""},
        {"(-5)", 0, false, ""},
        {"-5-", 0, false, ""},
        {"1,2345", 0, false, ""},
        {"12 500", 0, false, ""},
        {"five", 0, false, ""},
        // Spreadsheets write large numbers with an exponent.
        {"1.5E05", 150000, true, ""},
        {"1e308", 1e308, true, ""},
        {"0x10", 0, false, ""},
        {"1,23", 0, false, ""},
    };
    for (const Case& c : cases) {
        const AmountText a = read_amount_text(c.text);
        EXPECT_EQ(a.value, c.value) << c.text.toStdString();
        EXPECT_EQ(a.readable, c.readable) << c.text.toStdString();
        EXPECT_EQ(a.side, c.side) << c.text.toStdString();
    }
}

TEST(SourceCells, WholeWordsAndExactHeadersOfOtherRoles)
{
    // "pan" inside "company" is no word of its own, so it does not match.
    const std::tuple<QString, QString, bool> words[] = {
        {"opening balance date", "opening balance", true}, {"company", "pan", false},
        {"party pan", "pan", true},                         {"tds %", "tds %", true},
        {"accounts", "account", false},                     {"a/c no.", "a/c no", true},
    };
    for (const auto& [text, option, expected] : words)
        EXPECT_EQ(holds_words(text, option), expected) << text.toStdString() << " / " << option.toStdString();

    // "type" inside "opening type" stays the side's column; the row-type column is no field.
    const HeaderRoles roles({"kind", "opening type", "account type", "name"},
                            {{"name"}, {"type", "account type"}, {"opening type"}}, {0});
    EXPECT_EQ(roles.column(0), 3);
    EXPECT_EQ(roles.column(1), 2);
    EXPECT_EQ(roles.column(2), 1);
    // The one matching header is the column passed over, which leaves -1.
    EXPECT_EQ(HeaderRoles({"kind"}, {{"kind"}}, {0}).column(0), -1);
}

TEST(SourceCells, StateCodesAndSides)
{
    EXPECT_EQ(pad_state_code("7"), "07");
    EXPECT_EQ(pad_state_code(" 27 "), "27");
    EXPECT_EQ(pad_state_code("x"), "x");
    for (const char* credit : {"Cr", "cr.", "CREDIT", "c", " C "})
        EXPECT_EQ(read_side(credit), "Cr") << credit;
    // The empty text and "credit balance" are no exact credit word and fall to Dr.
    for (const char* debit : {"Dr", "dr.", "debit", "d", "", "credit balance"})
        EXPECT_EQ(read_side(debit), "Dr") << debit;
}

} // namespace
