// The feedback request and its web-form fallback, against the maker's-server
// stand-in.
#include "core/help/feedback.h"
#include "core/platform/app_release.h"
#include "tests/support/maker_standin.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_env.h"

#include <QScopeGuard>
#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

using Road = MakerStandin::Road;

// The text holds non-ASCII letters, double quotes and a line break, so the encoders under test
// have something to escape in each of those ways.
feedback::Feedback sample(bool bug = true)
{
    feedback::Feedback f;
    f.bug = bug;
    f.subject = QStringLiteral("Crash on \u20B9 amounts");
    f.description = QStringLiteral("It stops when I post \"r\u00E9c\u00E9piss\u00E9\".");
    f.steps = QStringLiteral("1. Post\n2. Crash");
    f.app_version = QStringLiteral("1.2.0 (build 40)");
    f.os = QStringLiteral("Linux 6.1.0 x86_64");
    return f;
}

TEST(FeedbackText, TheDescriptionCarriesTheStepsWhenThereAreAny)
{
    feedback::Feedback f = sample();
    EXPECT_EQ(f.kind_text(), QStringLiteral("Bug Report"));
    // The steps follow the description after a blank line and a heading; without steps, nothing is
    // added.
    EXPECT_EQ(f.full_description(), f.description + QStringLiteral("\n\nSteps to reproduce:\n1. Post\n2. Crash"));
    f.bug = false;
    f.steps.clear();
    EXPECT_EQ(f.kind_text(), QStringLiteral("Feature Request"));
    EXPECT_EQ(f.full_description(), f.description);
}

TEST(FeedbackText, ThePayloadKeepsItsOrderAndEscapesEveryNonAsciiCharacter)
{
    const QByteArray json = feedback::payload_json(sample(), QStringLiteral("acctarsk"));
    EXPECT_EQ(json, QByteArray(R"j({"kind": "Bug Report", "subject": "Crash on \u20b9 amounts", )j"
                               R"j("description": "It stops when I post \"r\u00e9c\u00e9piss\u00e9\".\n\n)j"
                               R"j(Steps to reproduce:\n1. Post\n2. Crash", "steps": "1. Post\n2. Crash", )j"
                               R"j("product": "acctarsk", "app_version": "1.2.0 (build 40)", )j"
                               R"j("os": "Linux 6.1.0 x86_64"})j"));
    // The cast is needed where char is signed: a byte from 0x80 up would be negative there and
    // pass the comparison.
    for (const char c : json)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(FeedbackText, TheWebFormKeepsItsKeysAndOrder)
{
    feedback::Feedback f = sample(false);
    f.subject = QStringLiteral("Add a & b = c");
    f.description = QStringLiteral("Line one\nr\u00E9sum\u00E9");
    f.steps.clear();
    // Spaces become +, while &, = and the line break are percent-encoded so that they can't split
    // the query; é becomes its two UTF-8 bytes, %C3%A9. Empty steps still send their key with no
    // value.
    EXPECT_EQ(feedback::form_url(QStringLiteral("https://forms.example/viewform"), f),
              QStringLiteral("https://forms.example/viewform?entry.984541397=Feature+Request"
                             "&entry.128865362=Add+a+%26+b+%3D+c"
                             "&entry.140912316=Line+one%0Ar%C3%A9sum%C3%A9"
                             "&entry.1697098567="
                             "&entry.523822359=1.2.0+%28build+40%29"
                             "&entry.700692895=Linux+6.1.0+x86_64"));
}

TEST(FeedbackText, TheAppVersionIsTheReleaseAndBuildOfTheProductSetAtStartUp)
{
    // Read first here, after the product was set, as the society start-up does.
    qputenv(app_release::PRODUCT_ENV, "rwatarsk");
    EXPECT_EQ(feedback::app_version(), QStringLiteral("1.3 (build 40)"));
    qunsetenv(app_release::PRODUCT_ENV);
    // The answer must not change once the variable is gone.
    EXPECT_EQ(feedback::app_version(), QStringLiteral("1.3 (build 40)"));
}

TEST(FeedbackText, OsInfoNamesSystemReleaseAndMachine)
{
    // Splitting at single spaces demands exactly three parts, so neither the release nor the
    // machine name may contain a space. The expected system name ties this test to Linux.
    const QStringList parts = feedback::os_info().split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 3) << feedback::os_info().toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("Linux"));
    EXPECT_FALSE(parts[1].isEmpty());
    EXPECT_EQ(parts[2], QSysInfo::currentCpuArchitecture());
}

// GoogleTest builds a new fixture for each test, so every test starts with its own server and no
// recorded requests.
class FeedbackSendTest : public TempEnvTest {
protected:
    bool send(const QString& base) { return feedback::send(sample(), QStringLiteral("acctarsk"), base); }
    MakerStandin maker;
};

TEST_F(FeedbackSendTest, PostsTheJsonToTheServerBase)
{
    // However many slashes end the base, one comes before "feedback".
    ASSERT_TRUE(send(maker.server_base() + QStringLiteral("//")));
    const QList<MakerStandinRequest> sent = maker.requests();
    // Fatal, because the lines below index the first request.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].road, Road::Feedback);
    EXPECT_EQ(sent[0].method, QStringLiteral("POST"));
    EXPECT_EQ(sent[0].path, QStringLiteral("/api/v1/feedback"));
    EXPECT_EQ(sent[0].headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    // No credentials go along with the feedback.
    EXPECT_FALSE(sent[0].headers.contains(QStringLiteral("authorization")));
    EXPECT_EQ(sent[0].body, feedback::payload_json(sample(), QStringLiteral("acctarsk")));
}

TEST_F(FeedbackSendTest, OnlyStatus200CountsAsSent)
{
    // The 200 case has a body that isn't JSON, so success must rest on the status alone; 201 and
    // 204 show that other success codes don't count.
    const struct {
        const char* name;
        HttpStandinReply reply;
        bool sent;
    } cases[] = {
        {"200", [] { HttpStandinReply r; r.body = "not even JSON"; return r; }(), true},
        {"201", [] { HttpStandinReply r; r.status = 201; return r; }(), false},
        {"204", [] { HttpStandinReply r; r.status = 204; r.body.clear(); return r; }(), false},
        {"400", [] { HttpStandinReply r; r.status = 400; return r; }(), false},
        {"500", [] { HttpStandinReply r; r.status = 500; return r; }(), false},
        // A redirect is not followed, even to the same server.
        {"redirect", HttpStandinReply::redirect(307, QStringLiteral("/api/v1/feedback-v2")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of the case before, so the count below covers this one only.
        maker.clear();
        maker.reply(Road::Feedback, c.reply);
        EXPECT_EQ(send(maker.server_base()), c.sent);
        // Exactly one request also shows that a failed send isn't tried again.
        EXPECT_EQ(maker.requests().size(), 1);
    }
    // These two bases give no status to judge, and send must still answer false.
    EXPECT_FALSE(send(HttpStandin::closed_origin()));
    EXPECT_FALSE(send(QStringLiteral("not an address")));
}

TEST_F(FeedbackSendTest, GivesUpAfterEightSilentSeconds)
{
    // The server's silence passes on the test's clock, where the time-out is judged.
    TestClock clock;
    maker.http().use_clock(&clock);
    // Declared after the clock, so it is destroyed first; the server outlives this function and
    // would otherwise keep a pointer to a dead clock.
    const auto back_to_real_time = qScopeGuard([this] { maker.http().use_clock(nullptr); });
    HttpStandinReply slow;
    // Longer than the upper bound below, so a send that waited for the reply would fail the test.
    slow.delay_ms = 20000;
    maker.reply(Road::Feedback, slow);
    EXPECT_FALSE(send(maker.server_base()));
    // The limit is in seconds and the clock in milliseconds. With the eight seconds of the test's
    // name, the wait must be at least 7000 and under 11000, which leaves room for coarse timing.
    EXPECT_GE(clock.elapsed_ms(), (feedback::TIMEOUT_SECONDS - 1) * 1000);
    EXPECT_LT(clock.elapsed_ms(), (feedback::TIMEOUT_SECONDS + 3) * 1000);
}

} // namespace
