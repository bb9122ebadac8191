/*
 * Checks which product and release the environment selects, and which name, logo and icon the
 * branding functions hand out. The first test runs a table of values through ProductEnv, which
 * restores the variable afterwards. The branding tests set a value or an active country, apply it
 * and read it back through the getters. Brand and country outlive a single test, so the fixture
 * resets them around each one.
 */
#include "core/platform/app_release.h"
#include "core/platform/branding.h"
#include "core/country/country.h"
#include "core/country/country_branding.h"
#include "core/platform/paths.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// Sets the product variable for one test and puts the old value back.
class ProductEnv {
public:
    ProductEnv()
    {
        // qgetenv gives an empty array for an unset variable as well as an empty one, so the set
        // check is what keeps the two apart.
        if (qEnvironmentVariableIsSet(app_release::PRODUCT_ENV))
            saved_ = qgetenv(app_release::PRODUCT_ENV);
    }
    ~ProductEnv()
    {
        if (saved_)
            qputenv(app_release::PRODUCT_ENV, *saved_);
        else
            qunsetenv(app_release::PRODUCT_ENV);
    }
    // A null value removes the variable, which is a different case from setting it to an empty
    // string.
    void set(const char* value)
    {
        if (value)
            qputenv(app_release::PRODUCT_ENV, value);
        else
            qunsetenv(app_release::PRODUCT_ENV);
    }

private:
    // Holds nullopt when the variable was unset before the test, and the destructor then unsets it
    // again.
    std::optional<QByteArray> saved_;
};

TEST(AppRelease, ProductAndReleaseFromTheEnvironment)
{
    struct Case {
        const char* env; // nullptr: unset
        const char* product;
        const char* release;
    };
    // Blanks are trimmed and case is ignored: " RWATARSK " becomes "rwatarsk" with release 1.3. An
    // unset or empty variable gives the default product, but three blanks count as a value and
    // trim to an empty product, which gets release 1.0.
    const Case cases[] = {
        {nullptr, "acctarsk", "1.2.0"},
        {"", "acctarsk", "1.2.0"},
        {" RWATARSK ", "rwatarsk", "1.3"},
        {"rwatarsk", "rwatarsk", "1.3"},
        {"AccTarsk", "acctarsk", "1.2.0"},
        {"storetarsk", "storetarsk", "1.0"},
        {"   ", "", "1.0"},
    };
    ProductEnv env;
    for (const Case& c : cases) {
        env.set(c.env);
        EXPECT_EQ(QString::fromLatin1(c.product), app_release::current_product()) << (c.env ? c.env : "(unset)");
        EXPECT_EQ(QString::fromLatin1(c.release), app_release::current_release()) << (c.env ? c.env : "(unset)");
    }
    EXPECT_STREQ("ACCTARSK_PRODUCT", app_release::PRODUCT_ENV);
    EXPECT_STREQ("40", app_release::BUILD_VERSION);
}

class BrandingTest : public TempEnvTest {
protected:
    void SetUp() override { country::reset_active(); }
    // Puts back all three brand values, whichever of them the test changed, so that
    // StartValuesAndPaths holds in any test order.
    void TearDown() override
    {
        branding::set_product_name(QString::fromLatin1(branding::DEFAULT_PRODUCT_NAME));
        branding::set_logo_file(QString::fromLatin1(branding::DEFAULT_LOGO_FILE));
        branding::set_icon_file(QString::fromLatin1(branding::DEFAULT_ICON_FILE));
        country::reset_active();
    }
    // Cleaned so that the plain string comparisons with the branding paths do not fail over a
    // redundant separator or dot segment.
    static QString ui_dir() { return QDir::cleanPath(paths::app_root_dir() + QStringLiteral("/ui")); }
};

TEST_F(BrandingTest, StartValuesAndPaths)
{
    EXPECT_EQ(QStringLiteral("Accounts Qelvo"), branding::product_name());
    EXPECT_EQ(ui_dir() + QStringLiteral("/accountsqelvo-logo.png"), branding::logo_path());
    EXPECT_EQ(ui_dir() + QStringLiteral("/accountsqelvo.ico"), branding::icon_path());
    EXPECT_TRUE(QFileInfo(branding::logo_path()).isAbsolute());
}

TEST_F(BrandingTest, ReplacedValuesAreSeenByLaterReaders)
{
    branding::set_product_name(QStringLiteral("RWA Qelvo"));
    branding::set_logo_file(QStringLiteral("rwa-logo.png"));
    EXPECT_EQ(QStringLiteral("RWA Qelvo"), branding::product_name());
    EXPECT_EQ(ui_dir() + QStringLiteral("/rwa-logo.png"), branding::logo_path());
}

TEST_F(BrandingTest, CountryBrandingFollowsTheTaxSystem)
{
    // The country has to be active before the branding is applied, because that call picks the
    // brand from it.
    country::set_active(QStringLiteral("IN"));
    branding::apply_country_branding();
    EXPECT_EQ(QStringLiteral("Accounts Qelvo"), branding::product_name());
    EXPECT_TRUE(branding::logo_path().endsWith(QStringLiteral("/ui/accountsqelvo-logo.png")));

    // The switch happens without a reset in between, so the second call must replace the brand set
    // by the first.
    country::set_active(QStringLiteral("US"));
    branding::apply_country_branding();
    EXPECT_EQ(QStringLiteral("Books Qelvo"), branding::product_name());
    EXPECT_TRUE(branding::logo_path().endsWith(QStringLiteral("/ui/booksqelvo-logo.png")));
    EXPECT_TRUE(branding::icon_path().endsWith(QStringLiteral("/ui/booksqelvo.ico")));
}

TEST_F(BrandingTest, UnreadableCountryLeavesTheBrandAlone)
{
    // A directory with the name of the settings file cannot be opened for reading as a file,
    // whatever rights the test runs with.
    ASSERT_TRUE(QDir().mkpath(env.config_dir() + QStringLiteral("/installation.json")));
    branding::apply_country_branding();
    EXPECT_EQ(QStringLiteral("Accounts Qelvo"), branding::product_name());
}

} // namespace
