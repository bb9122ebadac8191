/*
 * Checks how amounts and currency symbols are written for a locale, and how that locale is chosen
 * when the caller names none. A stored display preference comes first if it is text and known,
 * otherwise the active country decides; an explicit argument overrides both. Preferences and the
 * active country are state shared by the process, so the fixture brings both back to a known
 * start. The last test makes sure that money text, which keeps the locale between calls, never
 * shows an outdated one.
 */
#include "core/country/country.h"
#include "core/country/i18n.h"
#include "core/country/money_text.h"
#include "core/platform/user_prefs.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QJsonArray>

#include <clocale>
#include <limits>
#include <functional>
#include <string>
#include <thread>

namespace {

const QString kRupee = QString(QChar(0x20B9));

class I18nTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // Drops preferences still in memory from an earlier test, so that this one starts from
        // what its own environment holds.
        prefs().reload();
        country::reset_active();
    }
    void TearDown() override { country::reset_active(); }
};

struct AmountCase {
    double value;
    const char* locale;
    const char* expected;
};

const AmountCase kAmountCases[] = {
    {1234567.891, "IN", "12,34,567.89"},
    {100000, "IN", "1,00,000.00"},
    {10000000, "IN", "1,00,00,000.00"},
    {999.999, "IN", "1,000.00"},  // the carry adds a group
    {99999.999, "IN", "1,00,000.00"},
    {0, "IN", "0.00"},
    {12, "IN", "12.00"},
    {123, "IN", "123.00"},
    {1234, "IN", "1,234.00"},
    {-1234.5, "IN", "-1,234.50"},
    {1234567.891, "US", "1,234,567.89"},
    {1000, "US", "1,000.00"},
    {999999.995, "US", "999,999.99"}, // below the tie in binary
    {-1234.5, "EU", "-1.234,50"},
    {1234567.891, "GB", "1,234,567.89"},
    {-0.004, "IN", "-0.00"},
    {-0.0, "IN", "0.00"},
    {2.675, "IN", "2.67"},
    {0.125, "IN", "0.12"},
    {0.375, "US", "0.38"},
    {1.005, "US", "1.00"},
    {1234567.891, "xx", "12,34,567.89"},
    {1234567.891, "us", "1,234,567.89"},
    {1234567.891, "eu", "1.234.567,89"},
    {1e15, "IN", "1,00,00,00,00,00,00,000.00"},
    {1e15, "US", "1,000,000,000,000,000.00"},
};

// The Indian form groups the last three digits and then pairs, so 1234567 becomes 12,34,567; the
// US and GB forms use threes throughout, and EU swaps the point and the comma. Locale codes match
// in any case, and an unknown one gets the Indian form.
TEST_F(I18nTest, FormatAmountTable)
{
    for (const AmountCase& c : kAmountCases)
        EXPECT_EQ(QString::fromUtf8(c.expected), i18n::format_amount(c.value, QString::fromLatin1(c.locale)))
            << c.value << " " << c.locale;
}

TEST_F(I18nTest, FormatAmountIgnoresTheCLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later `setlocale` call may overwrite the string that the returned
    // pointer refers to.
    const std::string saved = old ? old : "C";
    bool comma_locale = false;
    // A name that is not installed returns null and leaves the locale as it was. The decimal point
    // is checked as well, so the test counts only when a comma is really in force.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") {
            comma_locale = true;
            break;
        }
    const QString us = i18n::format_amount(1234.5, QStringLiteral("US"));
    // Restored before the skip and the check, both of which may end the test, so that no later
    // test runs under the comma locale.
    std::setlocale(LC_ALL, saved.c_str());
    if (!comma_locale)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(QStringLiteral("1,234.50"), us);
}

TEST_F(I18nTest, NonFiniteAmountsAreAnError)
{
    EXPECT_THROW(i18n::format_amount(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("IN")),
                 std::invalid_argument);
    EXPECT_THROW(i18n::format_currency(std::numeric_limits<double>::infinity(), QStringLiteral("US")),
                 std::invalid_argument);
}

TEST_F(I18nTest, FormatCurrency)
{
    struct Case {
        double value;
        QString locale;
        // No value means the symbol of the locale. A null `QString` is a value: it gives no
        // symbol, but the separating space stays, as in " -1,234.50". The minus sign belongs to
        // the number and follows the symbol.
        std::optional<QString> symbol;
        QString expected;
    };
    const Case cases[] = {
        {-1234.5, QStringLiteral("IN"), std::nullopt, kRupee + QStringLiteral(" -1,234.50")},
        {-1234.5, QStringLiteral("IN"), QStringLiteral("Rs."), QStringLiteral("Rs. -1,234.50")},
        {-1234.5, QStringLiteral("IN"), QString(), QStringLiteral(" -1,234.50")},
        {1234567.891, QStringLiteral("us"), std::nullopt, QStringLiteral("$ 1,234,567.89")},
        {-1234.5, QStringLiteral("EU"), std::nullopt, QStringLiteral("\u20AC -1.234,50")},
        {5, QStringLiteral("SG"), std::nullopt, QStringLiteral("S$ 5.00")},
        {5, QStringLiteral("xx"), std::nullopt, kRupee + QStringLiteral(" 5.00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, i18n::format_currency(c.value, c.locale, c.symbol)) << c.expected.toStdString();
}

TEST_F(I18nTest, CurrencySymbols)
{
    struct Case {
        const char* locale;
        QString symbol;
    };
    // An unknown locale falls back to the rupee, in line with the Indian grouping that amounts
    // get.
    const Case cases[] = {
        {"IN", kRupee},
        {"US", QStringLiteral("$")},
        {"GB", QString(QChar(0x00A3))},
        {"EU", QString(QChar(0x20AC))},
        {"SG", QStringLiteral("S$")},
        {"ae", QString::fromUtf16(u"\u062F.\u0625")},
        {"zz", kRupee},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.symbol, i18n::currency_symbol(QString::fromLatin1(c.locale))) << c.locale;
}

TEST_F(I18nTest, DisplayLocaleFollowsTheCountryWithoutAPreference)
{
    // With no preference stored, the calls without a locale argument must follow each `set_active`
    // right away.
    EXPECT_EQ(QStringLiteral("IN"), i18n::display_locale());
    country::set_active(QStringLiteral("US"));
    EXPECT_EQ(QStringLiteral("US"), i18n::display_locale());
    EXPECT_EQ(QStringLiteral("$"), i18n::currency_symbol());
    EXPECT_EQ(QStringLiteral("1,234,567.89"), i18n::format_amount(1234567.891));
    EXPECT_EQ(QStringLiteral("$ -5.00"), i18n::format_currency(-5));
    country::set_active(QStringLiteral("IN"));
    EXPECT_EQ(QStringLiteral("12,34,567.89"), i18n::format_amount(1234567.891));
}

TEST_F(I18nTest, DisplayLocalePreference)
{
    struct Case {
        QJsonValue stored;
        const char* country;
        const char* expected;
    };
    // Each case sets both the preference and the country, so none depends on the one before. The
    // FR rows run under two countries to show that the country decides, and not a fixed default.
    const Case cases[] = {
        {QStringLiteral(" gb "), "IN", "GB"},
        {QStringLiteral(" gb "), "US", "GB"},
        {QStringLiteral("eu"), "US", "EU"},
        {QStringLiteral("FR"), "US", "US"},  // not in the table: the country decides
        {QStringLiteral("FR"), "IN", "IN"},
        {QStringLiteral(""), "US", "US"},
        {QJsonValue(42), "US", "US"},      // not text: as if absent
        {QJsonArray{QStringLiteral("GB")}, "US", "US"},
    };
    for (const Case& c : cases) {
        prefs().set(QString::fromLatin1(i18n::DISPLAY_LOCALE_KEY), c.stored);
        country::set_active(QString::fromLatin1(c.country));
        EXPECT_EQ(QString::fromLatin1(c.expected), i18n::display_locale())
            << c.stored.toVariant().toString().toStdString() << " / " << c.country;
    }
    prefs().set(QString::fromLatin1(i18n::DISPLAY_LOCALE_KEY), QStringLiteral("gb"));
    EXPECT_EQ(QString(QChar(0x00A3)) + QStringLiteral(" 1,234.50"), i18n::format_currency(1234.5));
    // An explicit locale wins over the preference.
    EXPECT_EQ(QStringLiteral("12,34,567.89"), i18n::format_amount(1234567.891, QStringLiteral("IN")));
    // Removing the preference must hand the choice back to the country; a leftover "gb" would
    // still give GB.
    prefs().remove(QString::fromLatin1(i18n::DISPLAY_LOCALE_KEY));
    country::set_active(QStringLiteral("US"));
    EXPECT_EQ(QStringLiteral("US"), i18n::display_locale());
}

// Money text keeps the display locale between calls; every way the
// preference or the country changes must show in the very next amount,
// whichever thread made the change.
TEST_F(I18nTest, MoneyTextFollowsEveryChangeOfThePreferenceAtOnce)
{
    const QString key = QString::fromLatin1(i18n::DISPLAY_LOCALE_KEY);
    auto rewrite_file = [] {
        // The file object is local, so it is flushed and closed when the lambda returns, before
        // the caller reloads the preferences.
        QFile f(prefs_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"({"display_locale": "SG"})");
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* locale; // whose symbol the next amount carries
    };
    // The steps build on each other and cannot be reordered. "removed" gives IN because no country
    // has been set yet, the country step shows only because the preference is gone by then, and
    // "not text" falls back to the US set three steps earlier.
    const Step steps[] = {
        {"set", [&] { prefs().set(key, QStringLiteral("US")); }, "US"},
        {"set again", [&] { prefs().set(key, QStringLiteral("GB")); }, "GB"},
        {"removed", [&] { prefs().remove(key); }, "IN"},
        {"country", [&] { country::set_active(QStringLiteral("US")); }, "US"},
        {"set by a worker", [&] { std::thread([&] { prefs().set(key, QStringLiteral("EU")); }).join(); }, "EU"},
        {"file rewritten and read again",
         [&] {
             rewrite_file();
             prefs().reload();
         },
         "SG"},
        {"not text", [&] { prefs().set(key, 7); }, "US"},
    };
    for (const Step& s : steps) {
        // Without this call before each change there might be no kept locale to go stale, and the
        // step would prove nothing.
        fmt_money(1234.5); // the locale as it stood, kept
        s.change();
        // The expected text is made with an explicit locale, so it does not depend on the kept one
        // that is being tested.
        EXPECT_EQ(fmt_money(1234.5), i18n::format_currency(1234.5, QString::fromLatin1(s.locale))) << s.what;
        EXPECT_EQ(i18n::display_locale(), QString::fromLatin1(s.locale)) << s.what;
    }
}

} // namespace
