#include "core/platform/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>

namespace {

struct RoundCase {
    double in;
    double out;
};

// Expected values are the doubles nearest to the decimal results.
const RoundCase kRoundCases[] = {
    {0.0, 0.0},
    {1.0, 1.0},
    {0.125, 0.12},       // exact tie, even hundredth below
    {0.375, 0.38},       // exact tie, even hundredth above
    {-0.125, -0.12},
    {2.675, 2.67},       // binary value lies below the tie
    {1.005, 1.0},        // binary value lies below the tie
    {1.015, 1.01},       // below
    {1.025, 1.02},       // below
    {0.285, 0.28},       // below
    {1.045, 1.04},       // below
    {19.995, 20.0},      // binary value lies above the tie
    {-2.675, -2.67},
    {-1.045, -1.04},
    {-19.995, -20.0},
    {0.004, 0.0},
    {-0.004, -0.0},
    {0.005, 0.01},       // above the tie in binary
    {0.015, 0.01},       // below
    {19.999, 20.0},
    {-19.999, -20.0},
    {1234567.891, 1234567.89},
    {-1234567.895, -1234567.9},        // above the tie in magnitude
    {12345678901.235, 12345678901.24}, // above
    {1e15 + 0.125, 1e15 + 0.125}, // doubles are 0.125 apart here: 0.12 comes back as the nearest double
    {4503599627370497.0, 4503599627370497.0}, // beyond 2^52 every double is whole
    {-9007199254740993.0, -9007199254740993.0},
    {1e300, 1e300},
    {0.1 + 0.2, 0.3},
    {5e-324, 0.0},
};

double exact_reference(double x)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    return std::strtod(buf, nullptr);
}

TEST(Round2, TableOfCases)
{
    for (const RoundCase& c : kRoundCases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.in);
        // The table's expectation must agree with glibc's exact conversion.
        EXPECT_EQ(exact_reference(c.in), round2_exact(c.in));
        EXPECT_EQ(round2_exact(c.in), round2(c.in));
        EXPECT_EQ(c.out, round2(c.in));
        EXPECT_EQ(std::signbit(c.in), std::signbit(round2(c.in)));
    }
}

TEST(Round2, NaiveScalingIsNotWhatWeDo)
{
    // std::round(x*100)/100 gets these wrong; round2 must not.
    const double inputs[] = {1.005, 2.675, 0.125, 1.015};
    int naive_differs = 0;
    for (double x : inputs) {
        if (std::round(x * 100) / 100 != round2(x))
            ++naive_differs;
        EXPECT_EQ(exact_reference(x), round2(x)) << x;
    }
    EXPECT_GT(naive_differs, 0);
}

TEST(Round2, NonFiniteComeBackUnchanged)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(inf, round2(inf));
    EXPECT_EQ(-inf, round2(-inf));
    EXPECT_TRUE(std::isnan(round2(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Round2, IsIdempotent)
{
    const double inputs[] = {0.125, 2.675, 1234567.891, -0.015, 99999999.995};
    for (double x : inputs)
        EXPECT_EQ(round2(x), round2(round2(x))) << x;
}

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Round2, FastPathAgreesWithExactPath)
{
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<qint64> mills(-100'000'000'000'000LL, 100'000'000'000'000LL);
    std::uniform_int_distribution<int> exponent(-30, 60);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 300000; ++i) {
        double x = 0;
        switch (i % 4) {
        case 0: // three-decimal amounts: every fifth one sits on a decimal tie
            x = static_cast<double>(mills(rng) >> (i % 40)) / 1000.0;
            break;
        case 1: // half-cent ties exactly
            x = (static_cast<double>(mills(rng) >> (i % 40)) * 10.0 + 5.0) / 1000.0;
            break;
        case 2: // any magnitude
            x = std::ldexp(unit(rng), exponent(rng));
            break;
        default: { // any bit pattern
            const std::uint64_t b = bits(rng);
            std::memcpy(&x, &b, sizeof x);
            if (!std::isfinite(x))
                continue;
        }
        }
        const double fast = round2(x);
        const double exact = round2_exact(x);
        ASSERT_TRUE(same_bits(fast, exact)) << std::setprecision(17) << x << " fast " << fast << " exact " << exact;
    }
}

TEST(Cents, ToCentsAndEquality)
{
    struct Case {
        double in;
        qint64 cents;
    };
    const Case cases[] = {{0.0, 0},      {0.125, 12},        {2.675, 267},           {-2.675, -267},
                          {-0.004, 0},   {1.005, 100},       {1234567.891, 123456789}, {0.1 + 0.2, 30},
                          {-1e12, -100000000000000LL}, {19.995, 2000}};
    for (const Case& c : cases)
        EXPECT_EQ(c.cents, to_cents(c.in)) << std::setprecision(17) << c.in;

    EXPECT_TRUE(amounts_equal(0.1 + 0.2, 0.3));
    EXPECT_TRUE(amounts_equal(100.004, 100.0));
    EXPECT_TRUE(amounts_equal(-0.004, 0.0));
    EXPECT_FALSE(amounts_equal(100.006, 100.0));
    EXPECT_FALSE(amounts_equal(0.125, 0.13)); // the tie goes to 0.12
    EXPECT_FALSE(amounts_equal(-1.0, 1.0));
}

TEST(AmountRange, OnlyWhatTheBooksCanHoldPasses)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0.0, ""},
        {MAX_AMOUNT, ""},
        {-MAX_AMOUNT, ""},
        {1e13, "Taxable value is larger than the books can hold (at most 13 digits before the decimal point)."},
        {-1e308, "Taxable value is larger than the books can hold (at most 13 digits before the decimal point)."},
        {inf, "Taxable value must be a finite number, not infinity."},
        {std::nan(""), "Taxable value must be a finite number, not NaN."}};
    for (const auto& [x, sentence] : cases)
        EXPECT_EQ(amount_range_sentence(x, QStringLiteral("Taxable value")), QString::fromLatin1(sentence)) << x;
    // The cap keeps every paisa exact: one paisa below it is still a different amount.
    EXPECT_EQ(to_cents(MAX_AMOUNT) - to_cents(MAX_AMOUNT - 0.01), 1);
}

} // namespace
