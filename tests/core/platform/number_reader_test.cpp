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
