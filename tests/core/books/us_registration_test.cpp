/*
 * Runs tables of typed employer numbers and state codes through a normaliser and a problem check.
 * Both functions get the same input, so they have to agree: refused input normalises to an empty
 * string and yields a problem text, while blank input is empty without being a problem.
 */
#include "core/books/us_registration.h"

#include <gtest/gtest.h>

namespace {

TEST(UsRegistration, EinIsNineDigitsWithOrWithoutItsHyphen)
{
    const struct {
        const char* typed;
        const char* stored; // "" when refused (or blank)
        bool refused;
    } cases[] = {
        {"12-3456789", "12-3456789", false}, {" 123456789 ", "12-3456789", false}, {"", "", false},
        {"   ", "", false},                  {"1-23456789", "", true},            {"12-345678", "", true},
        {"12 3456789", "", true},            {"AB-3456789", "", true},            {"12-34567890", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(us_registration::normalised_ein(QString::fromLatin1(c.typed)), QString::fromLatin1(c.stored));
        const QString problem = us_registration::ein_problem(QString::fromLatin1(c.typed));
        // An empty result alone can't tell blank from refused. "   " gives no problem, but
        // "12-345678", one digit short, gives one, and its text must show the expected form.
        EXPECT_EQ(!problem.isEmpty(), c.refused);
        if (c.refused)
            EXPECT_TRUE(problem.contains(QStringLiteral("12-3456789"))) << problem.toStdString();
    }
}

TEST(UsRegistration, StateIsAPostalCode)
{
    const struct {
        const char* typed;
        const char* stored;
        bool refused;
    } cases[] = {
        {"CA", "CA", false}, {" ny ", "NY", false}, {"dc", "DC", false}, {"PR", "PR", false},
        {"", "", false},     {"XX", "", true},      {"27", "", true},    {"Cal", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Two letters are not enough: "XX" is refused, while " ny " is trimmed and raised to "NY".
        EXPECT_EQ(us_registration::normalised_state(QString::fromLatin1(c.typed)), QString::fromLatin1(c.stored));
        EXPECT_EQ(!us_registration::state_problem(QString::fromLatin1(c.typed)).isEmpty(), c.refused);
    }
}

} // namespace
