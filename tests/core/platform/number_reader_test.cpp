// Numbers written outside the program, read whole.

#include "core/platform/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using number_reader::Figure;
using number_reader::Marks;
using number_reader::read_figure;

struct NumberReaderCase {
    const char* text;
    std::optional<double> value; // none: not a number
};

TEST(NumberReader, ReadsFiguresWholeAndNeverDeletesWhatIsNotADigit)
{
    const NumberReaderCase cases[] = {
        // Exponents, as spreadsheets write large numbers.
        {"1e308", 1e308},
        {"1.5E05", 150000.0},
        {"2e3", 2000.0},
        {"1.23E+05", 123000.0},
        {"2.5e-2", 0.025},
        // Grouping: Western, Indian, none.
        {"1,234,567.89", 1234567.89},
        {"12,34,567.89", 1234567.89},
        {"1,23,45,678", 12345678.0},
        {"1234567", 1234567.0},
        {"1,234", 1234.0},
        // Signs, points, currency marks and blanks around the figure.
        {"-250", -250.0},
        {"+250", 250.0},
        {"\u2212250", -250.0},
        {"500.", 500.0},
        {".75", 0.75},
        {"  \u20B9 1,000.00 ", 1000.0},
        {"Rs.2,500.75", 2500.75},
        {"INR 5,000", 5000.0},
        {"$19.99", 19.99},
        {"-\u20B9500", -500.0},
        {"42 rs", 42.0},
        // A point after a written mark belongs to the mark, however many
        // marks and points a bank prints.
        {"INR.500", 500.0},
        {"Rs..500", 500.0},
        {"Rs.Rs.500", 500.0},
        {"INR.1,250.50", 1250.5},
        {"rs. .75", 0.75},
        {"$.50", 0.5},
        // After the rupee sign, a point before three digits or more is the
        // sign's, as it is after "Rs"; before one or two it can be either.
        {"\u20B9.750", 750.0},
        {"\u20B9.1,500.00", 1500.0},
        {"\u20B9 .75", 0.75},
        {"\u20B9.75", std::nullopt},
        {"\u20B9.5", std::nullopt},
        // Digits of another script.
        {"\u0967\u0968\u0969", 123.0},
        // Not numbers: no part is dropped to make one.
        {"12 34", std::nullopt},
        {"0x10", std::nullopt},
        {"1e308x", std::nullopt},
        {"1.234.56", std::nullopt},
        {"1,23", std::nullopt},
        {"1,2345", std::nullopt},
        {"12,345,67", std::nullopt},
        {"--5", std::nullopt},
        {"5-3", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"1e400", std::nullopt},
        {"Amt. 500", std::nullopt},
        {"(500)", std::nullopt}, // parentheses only where the caller allows them
        {"500 Dr", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
    };
    for (const NumberReaderCase& c : cases) {
        const std::optional<double> got = number_reader::read_number(QString::fromUtf8(c.text));
        EXPECT_EQ(got, c.value) << c.text;
    }
    // Rupees or paise is said as such, so a reader can name the row.
    EXPECT_TRUE(number_reader::rupees_or_paise(QStringLiteral("\u20B9.75")));
    EXPECT_TRUE(number_reader::rupees_or_paise(QStringLiteral("\u20B9.75 Dr")));
    EXPECT_FALSE(number_reader::rupees_or_paise(QStringLiteral("\u20B9.750")));
    EXPECT_FALSE(number_reader::rupees_or_paise(QStringLiteral("12 34")));
    // Every zero is plain zero, so no "-0" reaches an amount.
    for (const char* zero : {"-0", "-0.00", "\u22120", "-0e5"}) {
        const std::optional<double> got = number_reader::read_number(QString::fromUtf8(zero));
        ASSERT_TRUE(got) << zero;
        EXPECT_FALSE(std::signbit(*got)) << zero;
    }
}

TEST(NumberReader, MarksAreReadOnlyWhereAllowedAndOneSignAtMost)
{
    const Marks all{.side_word = true, .parentheses = true, .trailing_minus = true};
    struct MarkCase {
        const char* text;
        std::optional<double> signed_value;
        const char* side;
    };
    const MarkCase cases[] = {
        {"1,100.00Dr", 1100.0, "Dr"},
        {"300 cr.", 300.0, "Cr"},
        {"\u20B9 (1,500.00)", -1500.0, ""},
        {"(\u20B91,500)", -1500.0, ""},
        {"1,500.00-", -1500.0, ""},
        {"-20 Cr", -20.0, "Cr"},
        {"(-500)", std::nullopt, ""},
        {"-500-", std::nullopt, ""},
        {"Dr", std::nullopt, ""},
        {"Drawn 40", std::nullopt, ""},
    };
    for (const MarkCase& c : cases) {
        const std::optional<Figure> f = read_figure(QString::fromUtf8(c.text), all);
        ASSERT_EQ(f.has_value(), c.signed_value.has_value()) << c.text;
        if (!f)
            continue;
        EXPECT_EQ(f->signed_value(), *c.signed_value) << c.text;
        EXPECT_EQ(f->side, QLatin1String(c.side)) << c.text;
    }
}

TEST(NumberReader, OnlyTextWithoutAnyAttemptAtAFigureCountsAsEmpty)
{
    for (const char* none : {"", "  ", "-", "\u2014", "nil", "DR", "n/a"})
        EXPECT_TRUE(number_reader::holds_no_figure(QString::fromUtf8(none))) << none;
    for (const char* attempt : {"NaN", "-inf", "Infinity", "\u221E", "12 34", "0x10", "1e400"})
        EXPECT_FALSE(number_reader::holds_no_figure(QString::fromUtf8(attempt))) << attempt;
}

} // namespace

// The plain figures most cells hold read as every other figure does, up to
// the characters around them that make them no number.
TEST(NumberReader, PlainFiguresReadAsTheFullReadingReadsThem)
{
    const Marks all{.side_word = true, .parentheses = true, .trailing_minus = true};
    const NumberReaderCase cases[] = {
        {"007", 7.0},
        {"0,123", 123.0},
        {"1,234.", 1234.0},
        {"+.5", 0.5},
        {"-.5", -0.5},
        {" \t1,23,456.75\r\n", 123456.75},
        {"\v42\f", 42.0},
        {"12345678901234567890", 12345678901234567890.0},
        {"0.1", 0.1},
        {"-0.0", 0.0},
        {"9,99,99,99,999.99", 9999999999.99},
        {"123456789012345678901234567890123456789012345", 1.23456789012345678901234567890123456789012345e44},
        {",123", std::nullopt},
        {"123,", std::nullopt},
        {"1,,234", std::nullopt},
        {"1,234,56", std::nullopt},
        {"12,345.6,7", std::nullopt},
        {"1.2.3", std::nullopt},
        {"- 5", -5.0},
        {"+-5", std::nullopt},
        {"\u00A0500", 500.0},
        {"500\u2007", 500.0},
        {"\u0665,\u0661\u0662\u0663", 5123.0},
        {"\x1F" "5", std::nullopt},
    };
    for (const NumberReaderCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(number_reader::read_number(text), c.value) << c.text;
        const std::optional<Figure> marked = read_figure(text, all);
        EXPECT_EQ(marked ? std::optional<double>(marked->value) : std::nullopt, c.value) << c.text;
        if (marked) {
            EXPECT_FALSE(marked->parenthesised || marked->trailing_minus) << c.text;
            EXPECT_TRUE(marked->side.isEmpty()) << c.text;
        }
    }
    // An empty cell holds no figure, nor does one without an n in it.
    for (const char* none : {"", "--", "Cr", "-\u2014-", "   "})
        EXPECT_TRUE(number_reader::holds_no_figure(QString::fromUtf8(none))) << none;
    for (const char* attempt : {"nan", "- Inf", "INFINITY", "$inf"})
        EXPECT_FALSE(number_reader::holds_no_figure(QString::fromUtf8(attempt))) << attempt;
}
