/*
 * Checks the country profiles, their lookup by code and the cached active profile that the whole
 * process shares. The active profile is read from the installation identity file on first use and
 * kept until it is reset, replaced by `set_active`, or dropped by saving the identity. Tests write
 * the file either through `save_installation_identity`, which resets the cache, or directly, which
 * does not, and that difference is what several of them rely on. The last test reads and changes
 * the cache from several threads at once.
 */
#include "core/country/country.h"
#include "core/platform/installation_identity.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The cache outlives a test, so it is dropped on both sides: before, so that no earlier profile is
// seen, and after, so that none is left behind.
class CountryTest : public TempEnvTest {
protected:
    void SetUp() override { country::reset_active(); }
    void TearDown() override { country::reset_active(); }

    void store_country(const QString& code) { save_installation_identity(code, QString()); }
};

TEST(CountryProfileRecord, DefaultsOfAProfileWithOnlyTheRequiredFields)
{
    // The five values are matched by position and are all strings, so reordering the first fields
    // of the struct would still compile and quietly mix them up.
    const CountryProfile p{QStringLiteral("SG"), QStringLiteral("Singapore"), QStringLiteral("SG"),
                           QStringLiteral("SGD"), QStringLiteral("S$")};
    EXPECT_EQ(QStringLiteral("NONE"), p.tax_system);
    EXPECT_FALSE(p.has_tax());
    EXPECT_TRUE(p.tax_screens.isEmpty());
    EXPECT_EQ(QStringLiteral("%d-%m-%Y"), p.date_format);
    EXPECT_EQ(QStringLiteral("Tax Registration No."), p.registration_label);
    EXPECT_FALSE(p.uses_region_codes);

    CountryProfile same = p;
    EXPECT_EQ(p, same);
    same.tax_screens << QStringLiteral("gst");
    EXPECT_NE(p, same);
}

TEST(CountryProfileRecord, ShippedProfiles)
{
    // Other tests compare whole profiles with `INDIA` and `US` and would pass whatever those held,
    // so the values themselves are pinned here.
    const CountryProfile& in = country::INDIA;
    EXPECT_EQ(QStringLiteral("IN"), in.code);
    EXPECT_EQ(QStringLiteral("India"), in.name);
    EXPECT_EQ(QStringLiteral("INR"), in.currency_code);
    EXPECT_EQ(QString(QChar(0x20B9)), in.currency_symbol);
    EXPECT_EQ(QStringLiteral("IN_GST"), in.tax_system);
    EXPECT_EQ(QStringLiteral("GSTIN"), in.registration_label);
    EXPECT_TRUE(in.uses_region_codes);
    EXPECT_EQ((QStringList{QStringLiteral("gst"), QStringLiteral("tds")}), in.tax_screens);
    EXPECT_TRUE(in.has_tax());

    const CountryProfile& us = country::US;
    EXPECT_EQ(QStringLiteral("US"), us.code);
    EXPECT_EQ(QStringLiteral("United States"), us.name);
    EXPECT_EQ(QStringLiteral("US"), us.locale_code);
    EXPECT_EQ(QStringLiteral("$"), us.currency_symbol);
    EXPECT_EQ(QStringLiteral("%m/%d/%Y"), us.date_format);
    EXPECT_EQ(QStringLiteral("US_SALES_TAX"), us.tax_system);
    EXPECT_EQ(QStringLiteral("EIN"), us.registration_label);
    EXPECT_FALSE(us.uses_region_codes);
    EXPECT_EQ((QStringList{QStringLiteral("schedule_c"), QStringLiteral("1099")}), us.tax_screens);
    EXPECT_TRUE(us.has_tax());
    EXPECT_NE(in, us);
}

TEST(CountryRegistry, LooksUpByCode)
{
    struct Case {
        QString code;
        const CountryProfile* expected;
    };
    // Codes are trimmed and matched without regard to case, but a space inside is kept, so "U S"
    // is unknown. Unknown, empty and null codes all give India, even a well-formed one such as
    // "SG" that has no shipped profile.
    const Case cases[] = {
        {QStringLiteral("US"), &country::US},    {QStringLiteral("us"), &country::US},
        {QStringLiteral(" US "), &country::US},  {QStringLiteral("\tin\n"), &country::INDIA},
        {QStringLiteral("SG"), &country::INDIA}, {QStringLiteral(""), &country::INDIA},
        {QString(), &country::INDIA},            {QStringLiteral("U S"), &country::INDIA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(*c.expected, country::get_profile(c.code)) << c.code.toStdString();
    EXPECT_EQ(country::INDIA, country::get_profile());
    EXPECT_EQ((QStringList{QStringLiteral("IN"), QStringLiteral("US")}), country::available_country_codes());
}

TEST_F(CountryTest, NothingStoredMeansIndia)
{
    EXPECT_EQ(country::INDIA, country::active_profile());
}

TEST_F(CountryTest, ActiveProfileIsCachedUntilReset)
{
    store_country(QStringLiteral("US"));
    EXPECT_EQ(country::US, country::active_profile());

    // A change behind the registry's back (save_installation_identity resets
    // the cache itself) is not seen until the cache is dropped.
    QFile f(installation_file_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"country_code": "IN"})");
    // Closing flushes the buffered text to disk. The file now says IN, so the US answer below can
    // only come from the cache.
    f.close();
    EXPECT_EQ(country::US, country::active_profile());

    country::reset_active();
    EXPECT_EQ(country::INDIA, country::active_profile());
}

TEST_F(CountryTest, SavingTheIdentityResetsTheActiveProfile)
{
    // Caches India first; if saving did not reset the cache, the read after it would still say
    // India.
    EXPECT_EQ(country::INDIA, country::active_profile());
    store_country(QStringLiteral("us"));
    EXPECT_EQ(country::US, country::active_profile());
}

TEST_F(CountryTest, UnreadableIdentityFallsBackToIndiaWithoutCaching)
{
    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(installation_file_path()));
    EXPECT_EQ(country::INDIA, country::active_profile());

    // The folder has to go first, as no file can be created under a path that a folder holds.
    ASSERT_TRUE(QDir(installation_file_path()).removeRecursively());
    store_country(QStringLiteral("US"));
    EXPECT_EQ(country::US, country::active_profile());
}

TEST_F(CountryTest, DamagedIdentityFileFallsBackToIndiaAndRetries)
{
    QFile f(installation_file_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    EXPECT_EQ(country::INDIA, country::active_profile());

    // Written directly and not through `store_country`, whose reset would hide a fallback that had
    // been cached by mistake.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"country_code": "US"})");
    f.close();
    // The earlier fallback was not kept.
    EXPECT_EQ(country::US, country::active_profile());
}

TEST_F(CountryTest, UnreadableAccountKeyDoesNotChangeTheCountry)
{
    QFile f(installation_file_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"country_code": "US", "account_key": "sb1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})");
    f.close();
    // A reader that gave up on the whole file because of the key would answer India here.
    EXPECT_EQ(country::US, country::active_profile());
}

TEST_F(CountryTest, SetActiveReplacesTheCache)
{
    store_country(QStringLiteral("US"));
    EXPECT_EQ(country::US, country::active_profile());
    // An unknown code is not refused: it makes India active and returns it. The file still says
    // US, so the next read shows that the cache wins over the file.
    EXPECT_EQ(country::INDIA, country::set_active(QStringLiteral("xx")));
    EXPECT_EQ(country::INDIA, country::active_profile());
    EXPECT_EQ(country::US, country::set_active(QStringLiteral(" us")));
    EXPECT_EQ(country::US, country::active_profile());
    country::reset_active();
    store_country(QStringLiteral("IN"));
    EXPECT_EQ(country::INDIA, country::active_profile());
}

TEST_F(CountryTest, ConcurrentReadersAndWritersSeeWholeProfiles)
{
    store_country(QStringLiteral("US"));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            // The reference is compared while the main thread keeps swapping the active profile,
            // so it must stay valid and whole after a change. Both profiles are allowed: US also
            // comes from the file after a reset.
            while (!stop) {
                const CountryProfile& p = country::active_profile();
                if (p != country::US && p != country::INDIA)
                    ++bad;
            }
        });
    for (int i = 0; i < 200; ++i) {
        if (i % 3 == 0)
            country::reset_active();
        else
            country::set_active(i % 2 ? QStringLiteral("IN") : QStringLiteral("US"));
    }
    // The last round, i = 199, sets IN (199 % 3 is 1 and 199 is odd). Without this reset the final
    // check would find India and not the stored US.
    country::reset_active();
    // Must come before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(0, bad.load());
    EXPECT_EQ(country::US, country::active_profile());
}

} // namespace
