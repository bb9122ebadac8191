// A column of dates from outside gets one order, day first or month first,
// from its own dates, then the order of its rows, then the country.

#include "core/platform/date_order.h"

#include <gtest/gtest.h>

namespace {

using date_order::Basis;
using date_order::Order;

// Runs each text through read on its own, keeping the given order, because decide also looks at
// how the dates follow one another down the rows. No order is chosen here, so a cell such as
// "3/4/2016" goes in with both its readings.
QVector<date_order::Readings> column_of(std::initializer_list<const char*> texts)
{
    QVector<date_order::Readings> out;
    for (const char* t : texts)
        out.append(date_order::read(QString::fromLatin1(t)));
    return out;
}

// A reading exists only if it makes a real calendar date. "3/14/2016" has no day-first reading
// because there is no month 14, and "31/02/2024" has neither, since 31 is no month and February
// has no 31st. Texts with the year first or the month in letters give the same date both ways, a
// two-digit year 24 becomes 2024, and a time after the date is dropped.
TEST(DateOrder, OneTextReadsEachWayOrOneWayOnly)
{
    struct Case {
        const char* text;
        const char* day_first; // nullptr: none
        const char* month_first;
    };
    const Case cases[] = {
        {"3/4/2016", "2016-04-03", "2016-03-04"},
        {"3/14/2016", nullptr, "2016-03-14"},
        {"14/3/2016", "2016-03-14", nullptr},
        {"04-13-24", nullptr, "2024-04-13"},
        {"05/05/2016", "2016-05-05", "2016-05-05"},
        {"2016-03-04", "2016-03-04", "2016-03-04"},
        {"04 Mar 2016", "2016-03-04", "2016-03-04"},
        {"31/02/2024", nullptr, nullptr},
        {"3/4/2016 10:32", "2016-04-03", "2016-03-04"},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const date_order::Readings r = date_order::read(QString::fromLatin1(c.text));
        // The nullptr check must come before the conversion: fromLatin1 would turn nullptr into a
        // null QString, and an optional holding that is not equal to nullopt.
        EXPECT_EQ(r.day_first, c.day_first ? std::optional<QString>(QString::fromLatin1(c.day_first)) : std::nullopt)
            << c.text;
        EXPECT_EQ(r.month_first,
                  c.month_first ? std::optional<QString>(QString::fromLatin1(c.month_first)) : std::nullopt)
            << c.text;
    }
    // With no order passed, a text that reads two ways is taken day first.
    EXPECT_EQ(date_order::read_date(QStringLiteral("3/4/2016")), QStringLiteral("2016-04-03"));
    EXPECT_EQ(date_order::read_date(QStringLiteral("3/4/2016"), Order::MonthFirst), QStringLiteral("2016-03-04"));
    // The order is only a preference: 14 cannot be a month, so the one possible reading is
    // returned even though the default is day first.
    EXPECT_EQ(date_order::read_date(QStringLiteral("3/14/2016")), QStringLiteral("2016-03-14"));
}

// Evidence is tried in turn: cells that read one way only, then which order keeps the rows in
// sequence, then the country. Where cells or rows decide, the country passed in is the opposite of
// the expected order, so falling back to it would fail the case.
TEST(DateOrder, AColumnIsDecidedWholeNeverCellByCell)
{
    struct Case {
        const char* name;
        QVector<date_order::Readings> column;
        // Which way the rows run, or nullopt if unknown. For "01/02/2024", "02/01/2024", day first
        // gives 1 Feb then 2 Jan, falling, and month first gives 2 Jan then 1 Feb, rising; true
        // therefore picks month first and false day first.
        std::optional<bool> oldest_first;
        Order country;
        Order order;
        Basis basis;
        // True in the cases where only the country decided between two possible readings. A column
        // with no such choice, or an empty one, still returns the country's order but counts as
        // settled, with basis Cells.
        bool unsettled;
    };
    const Case cases[] = {
        // A US bank, newest first: the days above 12 settle every row.
        {"US column", column_of({"3/18/2016", "3/15/2016", "3/14/2016", "3/6/2016", "3/5/2016", "3/4/2016"}),
         std::nullopt, Order::DayFirst, Order::MonthFirst, Basis::Cells, false},
        {"Indian column", column_of({"01/04/2024", "13/04/2024", "02/05/2024"}), std::nullopt, Order::MonthFirst,
         Order::DayFirst, Basis::Cells, false},
        // One cell misprinted the other way is outvoted, not followed.
        {"the many win", column_of({"13/04/2024", "14/04/2024", "04/15/2024"}), std::nullopt, Order::MonthFirst,
         Order::DayFirst, Basis::Cells, false},
        // Read day first these run 3 Apr, 3 May, 2 Apr: out of order.
        {"row order", column_of({"3/4/2016", "3/5/2016", "4/2/2016"}), std::nullopt, Order::DayFirst,
         Order::MonthFirst, Basis::RowOrder, false},
        // Both orders keep two rows in order, one up and one down: the
        // running balance says which way the rows run.
        {"balance says oldest first", column_of({"01/02/2024", "02/01/2024"}), true, Order::DayFirst,
         Order::MonthFirst, Basis::RowOrder, false},
        {"balance says newest first", column_of({"01/02/2024", "02/01/2024"}), false, Order::MonthFirst,
         Order::DayFirst, Basis::RowOrder, false},
        {"nothing says", column_of({"01/02/2024", "02/01/2024"}), std::nullopt, Order::DayFirst, Order::DayFirst,
         Basis::Country, true},
        {"every day 12 or less", column_of({"3/4/2016", "3/5/2016", "3/6/2016", "3/9/2016"}), std::nullopt,
         Order::DayFirst, Order::DayFirst, Basis::Country, true},
        {"US company", column_of({"3/4/2016", "3/5/2016"}), std::nullopt, Order::MonthFirst, Order::MonthFirst,
         Basis::Country, true},
        {"no date reads two ways", column_of({"2024-04-01", "05/05/2024", "01 Apr 2024"}), std::nullopt,
         Order::DayFirst, Order::DayFirst, Basis::Cells, false},
        {"empty", {}, std::nullopt, Order::MonthFirst, Order::MonthFirst, Basis::Cells, false},
    };
    for (const Case& c : cases) {
        const date_order::ColumnOrder got = date_order::decide(c.column, c.oldest_first, c.country);
        EXPECT_EQ(got.order, c.order) << c.name;
        EXPECT_EQ(got.basis, c.basis) << c.name;
        EXPECT_EQ(got.unsettled(), c.unsettled) << c.name;
    }
}

TEST(DateOrder, TheRunningBalanceTellsWhichWayRowsRun)
{
    using Steps = QVector<date_order::BalanceStep>;
    struct Case {
        const char* name;
        // Each row is an amount without a sign and the balance after it, top row first. From 1100
        // to 1050 the change is 50: if that is the lower row's amount the rows run oldest first,
        // if the upper row's, newest first. When both amounts are 50 the change fits either way,
        // so the answer is nullopt.
        Steps rows;
        std::optional<bool> oldest_first;
    };
    const Case cases[] = {
        {"oldest first", {{100, 1100}, {50, 1050}, {25, 1075}}, true},
        {"newest first", {{25, 1075}, {50, 1050}, {100, 1100}}, false},
        {"rows without a balance are passed over", {{100, 1100}, {7, std::nullopt}, {50, 1050}}, true},
        {"equal amounts tell nothing", {{50, 1000}, {50, 950}}, std::nullopt},
        {"no balances", {{50, std::nullopt}, {20, std::nullopt}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(date_order::oldest_first(c.rows), c.oldest_first) << c.name;
}

TEST(DateOrder, TheCountrysFormatAndTheSentences)
{
    EXPECT_EQ(date_order::of_format(QStringLiteral("%m/%d/%Y")), Order::MonthFirst);
    EXPECT_EQ(date_order::of_format(QStringLiteral("%d-%m-%Y")), Order::DayFirst);
    // Month first gives 4 March, 5 March, 2 April, which rises, so the rows decide against the
    // day-first country and the note names them as the reason.
    date_order::ColumnOrder o = date_order::decide(column_of({"3/4/2016", "3/5/2016", "4/2/2016"}), std::nullopt,
                                                   Order::DayFirst);
    EXPECT_EQ(date_order::order_note(o),
              QStringLiteral("Dates were read month first (\"3/4/2016\" as 4 March 2016), as the order of the rows "
                             "shows."));
    // A date that reads the same both ways involved no choice, so there is nothing to tell the
    // user and the note is empty.
    EXPECT_EQ(date_order::order_note(date_order::decide(column_of({"2024-04-01"}), std::nullopt, Order::DayFirst)),
              QString());
}

} // namespace
