/*
 * Checks the voucher value types and text helpers on their own, with no database or engine. Drafts
 * are built in memory to test totals, balance and defaults, and the error types are built or
 * thrown directly to test their messages. Number and date helpers run through tables of inputs,
 * since their exact output or verdict matters at the edges.
 */
#include "core/books/voucher_types.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TotalsCase {
    const char* name;
    std::vector<double> dr;
    std::vector<double> cr;
    double total_dr;
    double total_cr;
    bool balanced;
};

// Gives each amount a line of its own, debits first, and leaves the other side of the line at its
// default.
VoucherDraft draft_of(const TotalsCase& c)
{
    VoucherDraft d;
    d.voucher_type = voucher_type::JOURNAL;
    d.voucher_date = QStringLiteral("2025-05-01");
    for (double a : c.dr) {
        VoucherLine l;
        l.dr_amount = a;
        d.lines << l;
    }
    for (double a : c.cr) {
        VoucherLine l;
        l.cr_amount = a;
        d.lines << l;
    }
    return d;
}

} // namespace

TEST(VoucherRecords, TotalsAreRoundedAndBalanceIsComparedInCents)
{
    // Rounding comes after adding: 100.004 + 200.004 is 300.008, which gives 300.01, while
    // rounding each line first would give 300.00. 0.125 has an exact double, so it is a true tie
    // and goes to 0.12. A draft without lines counts as balanced, 0 against 0.
    const TotalsCase cases[] = {
        {"no lines", {}, {}, 0.0, 0.0, true},
        {"a sub-cent excess rounds away", {100.004}, {100.00}, 100.00, 100.00, true},
        {"one cent apart", {100.01}, {100.00}, 100.01, 100.00, false},
        // The double difference of 2.01 and 2.00 is just below 0.01; a cent
        // is still a cent.
        {"2.01 against 2.00", {2.01}, {2.00}, 2.01, 2.00, false},
        {"0.1 + 0.2 is 0.3", {0.1, 0.2}, {0.3}, 0.3, 0.3, true},
        {"exact tie goes to the even cent", {0.125}, {0.12}, 0.12, 0.12, true},
        {"sums in line order", {100.004, 200.004}, {300.01}, 300.01, 300.01, true},
    };
    for (const TotalsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VoucherDraft d = draft_of(c);
        EXPECT_DOUBLE_EQ(d.total_dr(), c.total_dr);
        EXPECT_DOUBLE_EQ(d.total_cr(), c.total_cr);
        EXPECT_EQ(d.is_balanced(), c.balanced);
    }
}

TEST(VoucherRecords, LineNetIsDebitMinusCredit)
{
    VoucherLine a;
    a.cr_amount = 50;
    EXPECT_DOUBLE_EQ(a.net(), -50.0);
    // The credit of 50 is still set, so the line now has both sides and nets 30 - 50.
    a.dr_amount = 30;
    EXPECT_DOUBLE_EQ(a.net(), -20.0);
}

TEST(VoucherRecords, DraftDefaultsAndSequencesAreNotShared)
{
    VoucherDraft a, b;
    EXPECT_EQ(a.source, QStringLiteral("MANUAL"));
    EXPECT_FALSE(a.ai_confidence.has_value());
    a.lines << VoucherLine{};
    a.allocations << Allocation{};
    EXPECT_TRUE(b.lines.isEmpty());
    EXPECT_TRUE(b.allocations.isEmpty());
    EXPECT_EQ(Allocation{}.alloc_type, QStringLiteral("AGAINST"));
}

TEST(VoucherRecords, ValidationErrorJoinsItsMessages)
{
    // The separator stands only between messages, so a single one appears bare and an empty list
    // gives an empty text.
    const struct {
        QStringList errors;
        const char* text;
    } cases[] = {
        {{QStringLiteral("First."), QStringLiteral("Second.")}, "First. | Second."},
        {{QStringLiteral("Only.")}, "Only."},
        {{}, ""},
    };
    for (const auto& c : cases) {
        const VoucherValidationError e(c.errors);
        EXPECT_EQ(e.errors(), c.errors);
        EXPECT_EQ(e.message(), QString::fromUtf8(c.text));
        EXPECT_STREQ(e.what(), c.text);
    }
}

TEST(VoucherRecords, PeriodLockedErrorIsAValidationError)
{
    try {
        throw PeriodLockedError({QStringLiteral("Period 2025-04-01 to 2025-04-30 is locked. Remove the lock first.")});
    } catch (const VoucherValidationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Period 2025-04-01 to 2025-04-30 is locked. Remove the lock first."));
        return;
    }
    FAIL() << "not caught as VoucherValidationError";
}

TEST(VoucherRecords, DecimalTextIsShortestRoundTrip)
{
    // Whole values keep a .0, and the exponent form starts at 1e16 and below 0.0001, with at least
    // two exponent digits. The sum 0.1 + 0.2 keeps all its digits because nothing shorter reads
    // back as the same double. The audit JSON (1180.0) and the tax narrations (9.0%) show the same
    // form.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {18.0, "18.0"},     {9.0, "9.0"},       {2.5, "2.5"},
        {8.875, "8.875"},   {0.1, "0.1"},       {1180.0, "1180.0"},
        {-2.5, "-2.5"},     {0.0, "0.0"},       {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},    {1.5e16, "1.5e+16"}, {12333.32, "12333.32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimal_text(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(VoucherRecords, IsoDateAcceptsOnlyRealExtendedCalendarDates)
{
    // The shape must be exactly YYYY-MM-DD and the day must exist: 29 February passes in 2024 but
    // not in 2025. Compact and week forms, a leading blank, an added time and the year 0000 are
    // refused.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"2025-05-01", true},  {"2024-02-29", true},  {"2025-02-29", false}, {"2025-02-30", false},
        {"20250501", false},   {"2025-W18-4", false}, {"2025W184", false},   {"01-05-2025", false},
        {"2025-5-1", false},   {"", false},           {" 2025-05-01", false}, {"2025-05-01T10:00", false},
        {"2025-13-01", false}, {"0000-01-01", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_iso_date(QString::fromLatin1(c.text)), c.ok) << c.text;
}
