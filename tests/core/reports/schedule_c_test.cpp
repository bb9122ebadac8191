/*
 * Checks the choices offered for tagging a ledger and the lookups by code. Both rest on one table,
 * so a change to its order, line numbers or wording shows up here.
 */
#include "core/reports/schedule_c.h"

#include <gtest/gtest.h>

namespace {

TEST(ScheduleCTest, LineChoicesFollowTheTableWithLineNumberAndLabel)
{
    const auto choices = schedule_c::line_choices();
    ASSERT_EQ(choices.size(), 18);
    EXPECT_EQ(choices.first().first, QStringLiteral("advertising"));
    EXPECT_EQ(choices.first().second, QStringLiteral("line 8 \u2014 Advertising"));
    EXPECT_EQ(choices[4].second, QStringLiteral("line 13 \u2014 Depreciation / sec 179"));
    EXPECT_EQ(choices.last().first, QStringLiteral("other"));
    EXPECT_EQ(choices.last().second, QStringLiteral("line 27a \u2014 Other expenses"));
    // Compares codes index by index, so a choice that is dropped, doubled or moved is caught.
    for (qsizetype i = 0; i < choices.size(); ++i)
        EXPECT_EQ(choices[i].first, QString::fromLatin1(schedule_c::SCHEDULE_C_LINES[size_t(i)].code));
}

TEST(ScheduleCTest, LineLabelOfKnownEmptyAndUnknownCodes)
{
    // An unknown code comes back as its own label, so an outdated tag stays readable. Matching is
    // case-sensitive.
    const struct {
        const char* code;
        const char* label;
    } cases[] = {
        {"car_truck", "Car and truck expenses"},
        {"legal_professional", "Legal & professional services"},
        {"", "Uncategorised"},
        {"boat_fuel", "boat_fuel"},
        {"Car_Truck", "Car_Truck"}, // codes are exact
    };
    for (const auto& c : cases)
        EXPECT_EQ(schedule_c::line_label(QString::fromLatin1(c.code)), QString::fromUtf8(c.label)) << c.code;
    EXPECT_EQ(schedule_c::line_label(QString()), QStringLiteral("Uncategorised"));
    // For an unknown code the result is a null pointer, which a caller must test before using it.
    EXPECT_EQ(schedule_c::find_line(QStringLiteral("nope")), nullptr);
}

} // namespace
