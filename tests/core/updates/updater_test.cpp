// The update check against the maker's-server stand-in.
#include "core/platform/app_release.h"
#include "core/updates/updater.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/maker_standin.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_env.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

using Road = MakerStandin::Road;

TEST(VerTuple, ReadsTheDigitsOfEachPart)
{
    // A version is split at its dots, and each part keeps only its digits, without leading zeros.
    // "3-rc4" has no dot, so 3 and 4 join to "34"; ".1." has a part without digits on either side,
    // each read as "0"; "007.010" gives "7" and "10". Parts stay text, so their length has no
    // limit.
    const struct {
        const char* version;
        QStringList parts;
    } cases[] = {
        {"1.2.0", {"1", "2", "0"}}, {"1..2", {"1", "0", "2"}},   {"", {"0"}},
        {"2b", {"2"}},              {"rc1", {"1"}},              {"3-rc4", {"34"}},
        {".1.", {"0", "1", "0"}},   {"007.010", {"7", "10"}},
        // Parts longer than any machine integer still compare exactly.
        {"123456789012345678901234567890", {"123456789012345678901234567890"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updater::ver_tuple(QString::fromLatin1(c.version)), c.parts) << c.version;
}

TEST(IsNewer, ComparesNumbersElementByElementWithoutPadding)
{
    // The first differing part decides, by number: 10 is above 9, so "1.10" is newer than "1.9".
    // When one list is the start of the other, the longer one is newer: "1.3.0" beats "1.3", but
    // not the reverse. "1.2.3-rc4" reads as 1, 2, 34 and so equals "1.2.34". The 20-digit parts
    // are beyond 64 bits and still differ by their last digit.
    const struct {
        const char* latest;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.2.1", "1.2.0", true},   {"1.2.0", "1.2.0", false},  {"1.10", "1.9", true},
        {"1.3.0", "1.3", true},     {"1.3", "1.3.0", false},    {"2", "1.9.9", true},
        {"V2.0", "1.9", true},      {"1.2.3-rc4", "1.2.34", false}, {"", "0", false},
        {"1.9", "1.10", false},     {"99999999999999999999.1", "99999999999999999998.9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updater::is_newer(QString::fromLatin1(c.latest), QString::fromLatin1(c.current)), c.newer)
            << c.latest << " vs " << c.current;
}

class UpdateCheckTest : public TempEnvTest {
protected:
    // Blocks until the check is over. The result is without a value when there is no usable
    // answer, and a reply of the wrong shape comes out as an exception.
    std::optional<updater::UpdateInfo> check(double timeout = updater::DEFAULT_TIMEOUT_SECONDS)
    {
        return updater::check_for_update(timeout, maker.server_base());
    }
    MakerStandin maker;
};

TEST_F(UpdateCheckTest, AsksTheServerForTheRunningProductsLatestRelease)
{
    const struct {
        const char* product; // null: none set
        const char* code;
        const char* release;
    } cases[] = {{nullptr, "acctarsk", "1.2.0"}, {"rwatarsk", "rwatarsk", "1.3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Declared inside the loop, so it is destroyed at the end of each round, before the next
        // product is set.
        ScopedEnvVar product(app_release::PRODUCT_ENV, c.product ? QByteArray(c.product) : QByteArray());
        maker.clear();
        // 9.0 is above both running releases, so the reply is a usable one in either round.
        maker.reply(Road::AppVersion, 200, MakerStandin::app_version_body(QStringLiteral("9.0")));
        // Every trailing "/" of the base goes before the path is added.
        const std::optional<updater::UpdateInfo> info =
            updater::check_for_update(updater::DEFAULT_TIMEOUT_SECONDS, maker.server_base() + QStringLiteral("///"));
        // Fatal on purpose: the next line reads through the optional, which must not happen when
        // it has no value.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->current, QString::fromLatin1(c.release));
        const QList<MakerStandinRequest> sent = maker.requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].road, Road::AppVersion);
        EXPECT_EQ(sent[0].method, QStringLiteral("GET"));
        EXPECT_EQ(sent[0].path, QStringLiteral("/api/v1/app-version"));
        // The raw query is compared whole, so the product code is the only parameter sent.
        EXPECT_EQ(sent[0].raw_query, QStringLiteral("product=") + QLatin1String(c.code));
        // The request carries neither a body nor an authorization header; it tells the server only
        // which product is asking.
        EXPECT_TRUE(sent[0].body.isEmpty());
        EXPECT_FALSE(sent[0].headers.contains(QStringLiteral("authorization")));
    }
}

TEST_F(UpdateCheckTest, ReadsTheReplyIntoTheRecordOrNothing)
{
    using Info = updater::UpdateInfo;
    // An Info holds whether the release is newer, the running release, the latest one, the address
    // and the notes. A release that is not newer still gives a record, with false in front;
    // std::nullopt stands for no usable answer. A latest of 0 counts as missing, while the number
    // 1.3 in the next test is an error.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        std::optional<Info> expected;
    } cases[] = {
        {"newer", 200, R"({"latest":"1.3.0","url":"https://x/d","notes":"Faster."})",
         Info{true, "1.2.0", "1.3.0", "https://x/d", "Faster."}},
        {"same release", 200, R"({"latest":"1.2.0"})", Info{false, "1.2.0", "1.2.0", "", ""}},
        {"blanks trimmed", 200, R"({"latest":"  1.4 \n","url":" https://x/d ","notes":"  n  "})",
         Info{true, "1.2.0", "1.4", "https://x/d", "n"}},
        {"null and empty members", 200, R"({"latest":"1.4","url":null,"notes":""})",
         Info{true, "1.2.0", "1.4", "", ""}},
        {"unknown members ignored", 200, R"({"latest":"1.1","extra":[1,2]})", Info{false, "1.2.0", "1.1", "", ""}},
        {"blank latest", 200, R"({"latest":"   ","url":"https://x/d"})", std::nullopt},
        {"no latest", 200, R"({"url":"https://x/d"})", std::nullopt},
        {"null latest", 200, R"({"latest":null})", std::nullopt},
        {"zero latest counts as empty", 200, R"({"latest":0})", std::nullopt},
        {"not found", 404, R"({"latest":"9.0"})", std::nullopt},
        {"server error", 500, R"({"latest":"9.0"})", std::nullopt},
        {"plain text", 200, "latest=9.0", std::nullopt},
        {"html", 200, "<html><body>Maintenance</body></html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        maker.clear();
        maker.reply(Road::AppVersion, c.status, c.body);
        // Compares the whole record at once. The expected running release, 1.2.0, is the one that
        // applies when no product is set.
        EXPECT_EQ(check(), c.expected);
    }
}

TEST_F(UpdateCheckTest, AReplyOfTheWrongShapeFailsWithAnError)
{
    // All four are valid JSON with a wrong type somewhere: a list instead of an object, a number
    // as latest, a list as url, a boolean as notes. Text that is not JSON at all gives nothing
    // instead, as the "plain text" case above shows.
    const QByteArray bodies[] = {R"(["1.3"])", R"({"latest":1.3})", R"({"latest":"1.3","url":["x"]})",
                                 R"({"latest":"1.3","notes":true})"};
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        maker.clear();
        maker.reply(Road::AppVersion, 200, body);
        EXPECT_THROW(check(), updater::UpdateReplyError);
    }
}

TEST_F(UpdateCheckTest, NoServerOrNoAnswerInTimeGivesNothing)
{
    // A refused connection is treated like silence: no result and no exception.
    EXPECT_FALSE(updater::check_for_update(2.0, HttpStandin::closed_origin() + QStringLiteral("/api/v1")));

    // The server's silence passes on the test's clock, where the time-out is judged.
    TestClock clock;
    maker.http().use_clock(&clock);
    const auto back_to_real_time = qScopeGuard([this] { maker.http().use_clock(nullptr); });
    HttpStandinReply slow;
    slow.body = MakerStandin::app_version_body(QStringLiteral("9.0"));
    // The reply would come after 4000 ms, well past the time-out of 1.0 second given to the check.
    slow.delay_ms = 4000;
    maker.reply(Road::AppVersion, slow);
    EXPECT_FALSE(check(1.0));
    // Less than 3000 ms on the test clock means that the check ended by its own time-out and did
    // not sit out the 4000 ms.
    EXPECT_LT(clock.elapsed_ms(), 3000);
}

TEST(TrustedDownloadUrl, OnlyHttpsOnTheMakersHostsIsOpened)
{
    // The accepted hosts come from these two addresses, one for the server and one for the
    // downloads, so a link may lead to either.
    const QString server = QStringLiteral("https://api.qelvo.com/api/v1");
    const QString downloads = QStringLiteral("https://qelvo.com/downloads/AccountsQelvo-Manual.pdf");
    // An accepted link comes back tidied: surrounding blanks are cut and the host is in lower
    // case. The host must match as a whole, so one that merely begins with an accepted name is
    // refused, as is the name appearing in the path. Plain http and a user name before the host
    // are refused even on the right host.
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://api.qelvo.com/releases/1.3", "https://api.qelvo.com/releases/1.3"},
        {"https://QELVO.com/get", "https://qelvo.com/get"},
        {"  https://qelvo.com/get  ", "https://qelvo.com/get"},
        {"http://qelvo.com/get", ""},
        {"https://qelvo.com.evil.example/get", ""},
        {"https://evil.example/qelvo.com", ""},
        {"https://user:pw@qelvo.com/get", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updater::trusted_download_url(QString::fromLatin1(c.url), server, downloads),
                  QString::fromLatin1(c.expected))
            << c.url;
}

} // namespace
