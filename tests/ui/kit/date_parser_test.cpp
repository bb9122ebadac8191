#include "ui/kit/date_parser.h"

#include <gtest/gtest.h>

namespace {

// Anchor 15 April 2025 (a 30-day month); "today" is fixed apart from it so a
// word that wrongly used the anchor would show.
const QDate kAnchor(2025, 4, 15);
const QDate kToday(2026, 6, 10);

struct Case {
    const char* text;
    QDate anchor;
    QDate expected; // null: no date
};

const Case kCases[] = {
    // Bare day in the anchor's month; never clamped.
    {"12", kAnchor, QDate(2025, 4, 12)},
    {"012", kAnchor, QDate(2025, 4, 12)},
    {"  12  ", kAnchor, QDate(2025, 4, 12)},
    {"30", kAnchor, QDate(2025, 4, 30)},
    {"31", kAnchor, {}},
    {"0", kAnchor, {}},
    {"32", kAnchor, {}},
    {"150425", kAnchor, {}},
    {"99999999999999999999", kAnchor, {}},
    {"12.", kAnchor, {}},
    // Day and month; any run of separators counts as one.
    {"12/5", kAnchor, QDate(2025, 5, 12)},
    {"12 5", kAnchor, QDate(2025, 5, 12)},
    {"12.5", kAnchor, QDate(2025, 5, 12)},
    {"12-5", kAnchor, QDate(2025, 5, 12)},
    {"12 / 5", kAnchor, QDate(2025, 5, 12)},
    {"12\t5", kAnchor, QDate(2025, 5, 12)},
    {"5/12/2025", kAnchor, QDate(2025, 12, 5)},
    // Day, month, year; two-digit years pivot at 70.
    {"12/5/26", kAnchor, QDate(2026, 5, 12)},
    {"12-5-2026", kAnchor, QDate(2026, 5, 12)},
    {"12.05.26", kAnchor, QDate(2026, 5, 12)},
    {"1/1/69", kAnchor, QDate(2069, 1, 1)},
    {"1/1/70", kAnchor, QDate(1970, 1, 1)},
    {"1/1/99", kAnchor, QDate(1999, 1, 1)},
    {"1/1/0", kAnchor, QDate(2000, 1, 1)},
    {"1/1/123", kAnchor, QDate(123, 1, 1)},
    {"29/2/24", kAnchor, QDate(2024, 2, 29)},
    {"29/2/25", kAnchor, {}},
    {"29/2/1900", kAnchor, {}},
    {"12/13", kAnchor, {}},
    {"0/5", kAnchor, {}},
    {"12/0", kAnchor, {}},
    {"12/5/26/1", kAnchor, {}},
    {"12/5/99999999999", kAnchor, {}},
    {"2025-04-15", kAnchor, {}},
    {"12,5", kAnchor, {}},
    // Month words, in either order, any case.
    {"12 may", kAnchor, QDate(2025, 5, 12)},
    {"May 12", kAnchor, QDate(2025, 5, 12)},
    {"12 MAY", kAnchor, QDate(2025, 5, 12)},
    {"12 may 26", kAnchor, QDate(2026, 5, 12)},
    {"may 12 26", kAnchor, QDate(2026, 5, 12)},
    {"15-Aug-25", kAnchor, QDate(2025, 8, 15)},
    {"15 aug 2025", kAnchor, QDate(2025, 8, 15)},
    {"13-Jun-2026", kAnchor, QDate(2026, 6, 13)},
    {"Sept. 3 24", kAnchor, QDate(2024, 9, 3)},
    {"1 september", kAnchor, QDate(2025, 9, 1)},
    {"31 jun", kAnchor, {}},
    {"may", kAnchor, {}},
    {"may 2025", kAnchor, {}},
    {"12 may june", kAnchor, {}},
    {"1 2 may 26", kAnchor, {}},
    {"12th may", kAnchor, {}},
    {"12may", kAnchor, {}},
    {"12 mayy", kAnchor, {}},
    // Nothing to read.
    {"", kAnchor, {}},
    {"   ", kAnchor, {}},
    {"-", kAnchor, {}},
    {"...", kAnchor, {}},
    {"abc", kAnchor, {}},
    // Words count from today, never from the anchor.
    {" T ", kAnchor, kToday},
    {"today", kAnchor, kToday},
    {".", kAnchor, kToday},
    {"NOW", kAnchor, kToday},
    {"y", kAnchor, kToday.addDays(-1)},
    {"Yest", kAnchor, kToday.addDays(-1)},
    {"yesterday", kAnchor, kToday.addDays(-1)},
    {"tom", kAnchor, kToday.addDays(1)},
    {"Tomorrow", kAnchor, kToday.addDays(1)},
    {"t.", kAnchor, {}},
    {"to day", kAnchor, {}},
    // Without an anchor only the forms that carry their own year still work.
    {"12", QDate(), {}},
    {"12/5", QDate(), {}},
    {"12 may", QDate(), {}},
    {"12/5/26", QDate(), QDate(2026, 5, 12)},
    {"12 may 2026", QDate(), QDate(2026, 5, 12)},
    {"today", QDate(), kToday},
};

TEST(DateParser, AcceptedFormsAndRefusals)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\", anchor "
                                        << c.anchor.toString(Qt::ISODate).toStdString());
        const std::optional<QDate> got = widgets::parse_smart_date(QString::fromUtf8(c.text), c.anchor, kToday);
        if (c.expected.isValid()) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->toString(Qt::ISODate), c.expected.toString(Qt::ISODate));
        } else {
            EXPECT_FALSE(got.has_value()) << "got " << got->toString(Qt::ISODate).toStdString();
        }
    }
}

TEST(DateParser, WordsWithoutAGivenTodayReadTheClock)
{
    const QDate before = QDate::currentDate();
    const std::optional<QDate> got = widgets::parse_smart_date(QStringLiteral("today"), kAnchor);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == before || *got == QDate::currentDate());
}

} // namespace
