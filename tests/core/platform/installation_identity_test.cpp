#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/platform/installation_identity.h"
#include "core/platform/secret_box.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <thread>
#include <vector>

namespace {

class InstallationIdentityTest : public TempEnvTest {
protected:
    void SetUp() override { country::reset_active(); }
    void TearDown() override { country::reset_active(); }

    void write_raw(const QByteArray& content)
    {
        QFile f(installation_file_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QJsonObject stored() const
    {
        QFile f(installation_file_path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
};

TEST_F(InstallationIdentityTest, MissingFileGivesDefaults)
{
    const InstallationIdentity id = read_installation_identity();
    EXPECT_EQ(QStringLiteral("IN"), id.country_code);
    EXPECT_TRUE(id.account_key.isEmpty());
    EXPECT_FALSE(id.account_key.isNull());
    EXPECT_EQ(16, id.machine_id.size());
    EXPECT_FALSE(QFile::exists(installation_file_path()));
}

TEST_F(InstallationIdentityTest, StoredCountryCodeIsNormalised)
{
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"country_code": " us "})", "US"},
        {R"({"country_code": "in"})", "IN"},
        {R"({"country_code": ""})", "IN"},
        {R"({})", "IN"},
        {R"({"country_code": "   "})", ""}, // blanks only: the registry makes it India
        {R"({"country_code": 7})", "IN"},  // not text: as if missing
    };
    for (const Case& c : cases) {
        write_raw(c.json);
        EXPECT_EQ(QString::fromLatin1(c.expected), read_installation_identity().country_code) << c.json;
        EXPECT_EQ(QString::fromLatin1(c.expected), read_installation_country_code()) << c.json;
    }
    write_raw(R"({"country_code": "   "})");
    EXPECT_EQ(country::INDIA, country::active_profile());
}

TEST_F(InstallationIdentityTest, MachineIdIsStableLowerHex)
{
    const QString a = read_installation_identity().machine_id;
    const QString b = read_installation_identity().machine_id;
    EXPECT_EQ(a, b);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(a, compute_machine_id());
}

TEST_F(InstallationIdentityTest, SaveProtectsTheAccountKeyAndReadsItBack)
{
    const QString key = QStringLiteral("acct-123-ключ");
    save_installation_identity(QStringLiteral(" us "), key);
    const QJsonObject o = stored();
    EXPECT_EQ(QStringLiteral("US"), o.value(QStringLiteral("country_code")).toString());
    const QString on_disk = o.value(QStringLiteral("account_key")).toString();
    EXPECT_TRUE(SecretBox::is_protected(on_disk));
    EXPECT_FALSE(on_disk.contains(key));

    const InstallationIdentity id = read_installation_identity();
    EXPECT_EQ(QStringLiteral("US"), id.country_code);
    EXPECT_EQ(key, id.account_key);
    const auto perms = QFile::permissions(installation_file_path());
    EXPECT_FALSE(perms & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
}

TEST_F(InstallationIdentityTest, SaveKeepsOtherMembersAndEmptyKeyStaysEmpty)
{
    write_raw(R"({"country_code": "IN", "account_key": "old", "installed_by": "setup"})");
    save_installation_identity(QStringLiteral("IN"), QString());
    const QJsonObject o = stored();
    EXPECT_EQ(QStringLiteral("setup"), o.value(QStringLiteral("installed_by")).toString());
    EXPECT_EQ(QString(), o.value(QStringLiteral("account_key")).toString());
    EXPECT_EQ(QString(), read_installation_identity().account_key);
}

// The file is written in the program's JSON text form: non-ASCII escaped,
// members kept; what an older build wrote still reads.
TEST_F(InstallationIdentityTest, SaveWritesTheProgramsJsonTextForm)
{
    write_raw(QStringLiteral(R"({"country_code":"IN","installed_by":"\u20b9 setup"})").toUtf8());
    save_installation_identity(QStringLiteral("IN"), QString());
    QFile f(installation_file_path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains(R"("installed_by": "\u20b9 setup")")) << text.toStdString();
    EXPECT_EQ(QStringLiteral("\u20b9 setup"), stored().value(QStringLiteral("installed_by")).toString());
}

TEST_F(InstallationIdentityTest, SaveReplacesADamagedFile)
{
    write_raw("\x01garbage");
    EXPECT_THROW(read_installation_identity(), UserError);
    save_installation_identity(QStringLiteral("US"), QStringLiteral("k"));
    EXPECT_EQ(QStringLiteral("k"), read_installation_identity().account_key);
}

TEST_F(InstallationIdentityTest, PlainAccountKeyIsProtectedOnFirstRead)
{
    write_raw(R"({"country_code": "US", "account_key": "plain-key", "note": "kept"})");
    EXPECT_EQ(QStringLiteral("plain-key"), read_installation_identity().account_key);
    const QJsonObject o = stored();
    EXPECT_TRUE(SecretBox::is_protected(o.value(QStringLiteral("account_key")).toString()));
    EXPECT_EQ(QStringLiteral("kept"), o.value(QStringLiteral("note")).toString());
    EXPECT_EQ(QStringLiteral("US"), o.value(QStringLiteral("country_code")).toString());
    EXPECT_EQ(QStringLiteral("plain-key"), read_installation_identity().account_key);
}

TEST_F(InstallationIdentityTest, UnreadableStoresThrow)
{
    write_raw(R"(["not", "an", "object"])");
    EXPECT_THROW(read_installation_identity(), UserError);
    EXPECT_THROW(read_installation_country_code(), UserError);

    write_raw(R"({"country_code": "US", "account_key": "sb1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})");
    try {
        read_installation_identity();
        ADD_FAILURE() << "a damaged account key was accepted";
    } catch (const UserError& e) {
        EXPECT_EQ(QStringLiteral("A stored secret could not be read; enter it again."), e.message());
    }
    // The country is still known.
    EXPECT_EQ(QStringLiteral("US"), read_installation_country_code());

    QFile::remove(installation_file_path());
    ASSERT_TRUE(QDir().mkpath(installation_file_path()));
    EXPECT_THROW(read_installation_identity(), UserError);
}

TEST_F(InstallationIdentityTest, ConcurrentReadsAndSavesNeverLoseTheKey)
{
    write_raw(R"({"country_code": "US", "account_key": "plain-key"})");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int j = 0; j < 20; ++j) {
                try {
                    if (i == 0 && j == 10)
                        save_installation_identity(QStringLiteral("US"), QStringLiteral("plain-key"));
                    if (read_installation_identity().account_key != QStringLiteral("plain-key"))
                        ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_TRUE(SecretBox::is_protected(stored().value(QStringLiteral("account_key")).toString()));
}

TEST(ServerUrl, OverridesAreCheckedBeforeUse)
{
    const QString fallback = QString::fromLatin1(DEFAULT_SERVER_URL);
    struct Case {
        const char* value;
        const char* expected; // nullptr: the built-in address
    };
    const Case cases[] = {
        {"", nullptr},
        {"https://staging.example.com/api/v1", "https://staging.example.com/api/v1"},
        {"  https://staging.example.com/api/v1/  ", "https://staging.example.com/api/v1"},
        {"HTTPS://Staging.Example.com/api/v1", "HTTPS://Staging.Example.com/api/v1"},
        {"http://127.0.0.1:8123/api/v1", "http://127.0.0.1:8123/api/v1"},
        {"http://localhost:9000", "http://localhost:9000"},
        {"http://[::1]:9000/api/v1", "http://[::1]:9000/api/v1"},
        {"http://example.com/api/v1", nullptr},
        {"http://localhost.example.com/", nullptr},
        {"http://127.0.0.1.example.com/", nullptr},
        {"http://10.0.0.1/api/v1", nullptr},
        {"https://user:pass@example.com/api/v1", nullptr},
        {"ftp://example.com/", nullptr},
        {"file:///etc/passwd", nullptr},
        {"example.com/api/v1", nullptr},
        {"https://", nullptr},
        {"https://example.com/api/v1?x=1", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected ? QString::fromLatin1(c.expected) : fallback,
                  resolve_server_url(QString::fromLatin1(c.value)))
            << c.value;
}

TEST(ServerUrl, DefaultAddressEndsInApiV1)
{
    EXPECT_TRUE(QString::fromLatin1(DEFAULT_SERVER_URL).startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(QString::fromLatin1(DEFAULT_SERVER_URL).endsWith(QStringLiteral("/api/v1")));
}

TEST(ServerUrl, FixedAtFirstUse)
{
    const QByteArray saved = qgetenv(SERVER_URL_ENV);
    const bool had = qEnvironmentVariableIsSet(SERVER_URL_ENV);
    qputenv(SERVER_URL_ENV, "http://127.0.0.1:4567/api/v1");
    const QString first = server_url();
    qputenv(SERVER_URL_ENV, "https://other.example.com/api/v1");
    const QString second = server_url();
    if (had)
        qputenv(SERVER_URL_ENV, saved);
    else
        qunsetenv(SERVER_URL_ENV);
    EXPECT_EQ(QStringLiteral("http://127.0.0.1:4567/api/v1"), first);
    EXPECT_EQ(first, second);
}

} // namespace
