// The program's one money text under each shipped profile: grouping, the
// profile's symbol, rounding to the paisa or cent, and the dashboard's compact
// variant.
#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/user_prefs.h"
#include "tests/support/test_env.h"

#include <limits>

namespace {

enum class Form { Money, Whole, Amount, Compact, Template };

struct MoneyCase {
    const char* country;
    Form form;
    double amount;
    // "¤" (written \u00A4) stands for the profile's own currency symbol.
    const char* expected;
};

void PrintTo(const MoneyCase& c, std::ostream* os) { *os << c.country << " " << c.amount << " -> " << c.expected; }

class MoneyTextTest : public TempEnvTest, public ::testing::WithParamInterface<MoneyCase> {
protected:
    void SetUp() override { country::set_active(QString::fromLatin1(GetParam().country)); }
    void TearDown() override { country::reset_active(); }
};

QString shown(Form form, double amount)
{
    switch (form) {
    case Form::Money:
        return fmt_money(amount);
    case Form::Whole:
        return fmt_money(amount, 0);
    case Form::Amount:
        return fmt_amount(amount);
    case Form::Compact:
        return fmt_money_compact(amount);
    case Form::Template:
        return template_amount(amount);
    }
    return {};
}

TEST_P(MoneyTextTest, ShowsTheAmountTheProfileWay)
{
    const MoneyCase& c = GetParam();
    const QString symbol = country::get_profile(QString::fromLatin1(c.country)).currency_symbol;
    EXPECT_EQ(shown(c.form, c.amount), QString::fromUtf8(c.expected).replace(QChar(0x00A4), symbol));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Profiles, MoneyTextTest,
    ::testing::Values(
        // Zero, and negatives that round to nothing, carry no sign.
        MoneyCase{"IN", Form::Money, 0, "\u00A4 0.00"}, MoneyCase{"US", Form::Money, 0, "\u00A4 0.00"},
        MoneyCase{"IN", Form::Money, -0.0, "\u00A4 0.00"}, MoneyCase{"US", Form::Money, -0.004, "\u00A4 0.00"},
        MoneyCase{"IN", Form::Amount, -0.004, "0.00"},
        // Negatives: the minus after the symbol.
        MoneyCase{"IN", Form::Money, -1234.5, "\u00A4 -1,234.50"},
        MoneyCase{"US", Form::Money, -1234.5, "\u00A4 -1,234.50"},
        MoneyCase{"IN", Form::Money, -125000, "\u00A4 -1,25,000.00"},
        // Paise and cents: the hundredth nearest the exact binary value, ties to even.
        MoneyCase{"IN", Form::Money, 2.675, "\u00A4 2.67"}, MoneyCase{"US", Form::Money, 0.125, "\u00A4 0.12"},
        MoneyCase{"IN", Form::Money, 0.375, "\u00A4 0.38"}, MoneyCase{"US", Form::Money, 999999.995, "\u00A4 999,999.99"},
        MoneyCase{"IN", Form::Money, 99999.999, "\u00A4 1,00,000.00"},
        // Lakhs under India, thousands under the US.
        MoneyCase{"IN", Form::Money, 125000, "\u00A4 1,25,000.00"},
        MoneyCase{"US", Form::Money, 125000, "\u00A4 125,000.00"},
        MoneyCase{"IN", Form::Amount, 125000, "1,25,000.00"}, MoneyCase{"US", Form::Amount, 125000, "125,000.00"},
        // Crores.
        MoneyCase{"IN", Form::Money, 123456789.5, "\u00A4 12,34,56,789.50"},
        MoneyCase{"US", Form::Money, 123456789.5, "\u00A4 123,456,789.50"},
        // Whole units, ties to even.
        MoneyCase{"IN", Form::Whole, 1250.5, "\u00A4 1,250"}, MoneyCase{"US", Form::Whole, 1251.5, "\u00A4 1,252"},
        MoneyCase{"IN", Form::Whole, 236000, "\u00A4 2,36,000"},
        MoneyCase{"IN", Form::Whole, -0.4, "\u00A4 0"},
        // Not a number.
        MoneyCase{"IN", Form::Money, kNaN, "\u2014"}, MoneyCase{"US", Form::Amount, kInf, "\u2014"},
        // The dashboard's compact variant: lakhs and crores under India only.
        MoneyCase{"IN", Form::Compact, 0, "\u00A4 0"}, MoneyCase{"IN", Form::Compact, 2.5, "\u00A4 2"},
        MoneyCase{"IN", Form::Compact, 99999.4, "\u00A4 99,999"},
        MoneyCase{"IN", Form::Compact, 100000, "\u00A4 1.00 L"},
        MoneyCase{"IN", Form::Compact, 150000, "\u00A4 1.50 L"},
        MoneyCase{"IN", Form::Compact, 9999999, "\u00A4 100.00 L"},
        MoneyCase{"IN", Form::Compact, 10000000, "\u00A4 1.00 Cr"},
        MoneyCase{"IN", Form::Compact, 12345678, "\u00A4 1.23 Cr"},
        MoneyCase{"IN", Form::Compact, -2500, "-\u00A4 2,500"},
        MoneyCase{"US", Form::Compact, 150000, "\u00A4 150,000"},
        MoneyCase{"US", Form::Compact, 12345678, "\u00A4 12,345,678"},
        MoneyCase{"US", Form::Compact, kInf, "\u2014"},
        // The templates' "Rs." amounts keep groups of three under every profile.
        MoneyCase{"IN", Form::Template, 1234567.5, "1,234,567.50"},
        MoneyCase{"US", Form::Template, -5, "-5.00"}, MoneyCase{"IN", Form::Template, kNaN, "0.00"}));

// The profile's own symbols: the one place a test names them.
TEST(MoneySymbol, FollowsTheActiveProfile)
{
    const TempEnv env;
    country::set_active(QStringLiteral("IN"));
    EXPECT_EQ(money_symbol(), QStringLiteral("\u20B9"));
    EXPECT_EQ(fmt_money(125000), QStringLiteral("\u20B9 1,25,000.00"));
    country::set_active(QStringLiteral("US"));
    EXPECT_EQ(money_symbol(), QStringLiteral("$"));
    EXPECT_EQ(fmt_money(125000), QStringLiteral("$ 125,000.00"));
    country::reset_active();
}

} // namespace
