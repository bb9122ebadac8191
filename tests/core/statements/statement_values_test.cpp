// Dates and amounts as statement cells print them.

#include "core/statements/statement_record.h"
#include "core/statements/statement_values.h"

#include <gtest/gtest.h>

namespace {

using statements::parse_amount;
using statements::parse_date;
using statements::parse_marked_amount;

// Each raw text read as its ISO date, or (null) as no date at all.
template <size_t N>
void expect_statement_dates(const std::pair<const char*, const char*> (&cases)[N])
{
    for (const auto& [raw, want] : cases) {
        const auto got = parse_date(QString::fromUtf8(raw));
        if (want)
            EXPECT_EQ(got.value_or(QStringLiteral("none")), QLatin1String(want)) << raw;
        else
            EXPECT_FALSE(got.has_value()) << raw << " read as " << got->toStdString();
    }
}

TEST(StatementValues, DatesReadDayFirstInEveryStatementForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2024-04-01", "2024-04-01"},
        {"03/04/2024", "2024-04-03"},
        {"04/13/2024", "2024-04-13"},
        {"04/13/24", "2024-04-13"},
        {"04-13-2024", "2024-04-13"},
        // A month name with a two-digit year, as banks write it.
        {"01-Apr-24", "2024-04-01"},
        {"23-Jan-15", "2015-01-23"},
        {"05-April-69", "1969-04-05"},
        {"01 Apr 24", "2024-04-01"},
        {"01/Apr/24", "2024-04-01"},
        {"31/04/2024", nullptr},
        {"1/4/24", "2024-04-01"},
        {"01 Sept 2024", nullptr},
        {"01 september 2024", "2024-09-01"},
        {"01-APR-2024", "2024-04-01"},
        {"01.04.2024", "2024-04-01"},
        {"01   04 2024", "2024-04-01"},
        {"2024/Apr/01", "2024-04-01"},
        {"29/02/2023", nullptr},
        {"01/01/68", "2068-01-01"},
        {"01/01/69", "1969-01-01"},
        {"01/04/2024 10:32:11", "2024-04-01"},
        {"2024-04-01 00:00:00", "2024-04-01"},
        {"05/04/2024\n06/04/2024", "2024-04-05"},
        {"  ", nullptr},
        {"", nullptr},
        {"Opening Balance", nullptr},
    };
    expect_statement_dates(cases);
}

// Dates are read character by character the way the statement formats
// spell them: digits and ASCII letters only, any run of ASCII blanks for a
// blank, nothing left over, the first line and its first word tried after
// the whole text.
TEST(StatementValues, DatesReadOnlyWhatTheFormatsSpell)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1/13/2024", "2024-01-13"},
        {"13/1/2024", "2024-01-13"},
        {"001/04/2024", nullptr},
        {"01/04/20245", nullptr},
        {"01/04/202", nullptr},
        {"01\t04\n2024", "2024-04-01"},
        {"01 \t 04 \r 2024", "2024-04-01"},
        {"01 Apr\t2024", "2024-04-01"},
        {"01\u00A004 2024", nullptr},
        {"\u00A0 01/04/2024 \u2003", "2024-04-01"},
        {"01/04/2024\u00A0Salary", nullptr},
        {"01/04/2024\tSalary", "2024-04-01"},
        {"  01-Apr-2024  \n  NEFT  ", "2024-04-01"},
        {"NEFT\n01-04-2024", nullptr},
        {"01-aPr-2024", "2024-04-01"},
        {"01-Sep-2024", "2024-09-01"},
        {"01-Sept-2024", nullptr},
        {"01-\u212Aan-2024", nullptr},
        {"01 \u017Feptember 2024", nullptr},
        {"\uFF10\uFF11/04/2024", nullptr},
        {"2024-04-01T10:00:00", nullptr},
        {"0099-01-01", "0099-01-01"},
        {"0000-01-01", nullptr},
        {"29-02-00", "2000-02-29"},
        {"31/12/9999", "9999-12-31"},
        {"2024/Jan/31", "2024-01-31"},
        {"2024-January-31", nullptr},
    };
    expect_statement_dates(cases);
}

struct StatementAmountCase {
    const char* raw;
    std::optional<double> plain;  // parse_amount
    std::optional<double> marked; // parse_marked_amount
};

TEST(StatementValues, AmountsDropCurrencyMarksAndMarkersDecideSignsWhereAsked)
{
    const StatementAmountCase cases[] = {
        {"1,23,456.78", 123456.78, 123456.78},
        {"₹ 1,000.00 Cr", 1000.0, 1000.0},
        {"-250", -250.0, -250.0},
        {"250-", {}, {}},
        {"1.234.56", {}, {}},
        {"-", {}, {}},
        {"+", {}, {}},
        {".", {}, {}},
        {"", {}, {}},
        {"abc", {}, {}},
        // Currency marks go before the digit filter; the abbreviation's point is no decimal point.
        {"Rs.2,500.75", 2500.75, 2500.75},
        {"Rs.1,000", 1000.0, 1000.0},
        {"Rs. 1,000.00", 1000.0, 1000.0},
        {"INR 5,000", 5000.0, 5000.0},
        {"rs 42", 42.0, 42.0},
        {"$19.99", 19.99, 19.99},
        // Words are no currency marks: the figure is not read out of them.
        {"Amt. 500", {}, {}},
        {"500.", 500.0, 500.0},
        // Markers: ignored by the plain reader, decisive where a cell prints a signed figure.
        {"(500.00)", 500.0, -500.0},
        {"₹ (1,500.00)", 1500.0, -1500.0},
        {"20 Dr", 20.0, -20.0},
        {"12,000.50 DR", 12000.5, -12000.5},
        {"1,100.00Dr", 1100.0, -1100.0},
        {"-20 Cr", -20.0, 20.0},
        {"300 cr.", 300.0, 300.0},
        {"Drawn 40", {}, {}},
        // Read whole, never by deleting what is not a digit.
        {"1.5E05", 150000.0, 150000.0},
        {"2e3", 2000.0, 2000.0},
        {"1.23E+05", 123000.0, 123000.0},
        {"1e308", 1e308, 1e308},
        {"12 34", {}, {}},
        {"0x10", {}, {}},
        {"NaN", {}, {}},
        {"-inf", {}, {}},
        {"1e400", {}, {}},
        {"-0", 0.0, 0.0},
        {"1,23", {}, {}},
    };
    for (const StatementAmountCase& c : cases) {
        const QString raw = QString::fromUtf8(c.raw);
        EXPECT_EQ(parse_amount(raw), c.plain) << c.raw;
        EXPECT_EQ(parse_marked_amount(raw), c.marked) << c.raw;
    }
}

TEST(StatementRecord, DefaultsAndFailuresCarryNothingElse)
{
    const statements::ParseResult r = statements::failed(QStringLiteral("nope"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("nope"));
    EXPECT_FALSE(r.bank_name || r.account_number || r.period_from || r.period_to || r.statement_opening
                 || r.statement_closing);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.file_text.isEmpty());
    statements::ParseResult a, b;
    a.lines.append(statements::StatementLine{});
    EXPECT_TRUE(b.lines.isEmpty());
}

} // namespace
