// The model client against the LLM stand-in: both roads, the request on the
// wire (parsed, never compared as text), the error mapping, cancelling, the
// reply cap and the time-outs.

#include "ai/ai_client.h"
#include "core/platform/ai_routing.h"
#include "core/platform/http_client.h"
#include "core/platform/installation_identity.h"
#include "core/platform/user_prefs.h"
#include "tests/ai/llm_test_fixture.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/llm_standin.h"
#include "tests/support/test_clock.h"

#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>

#include <future>
#include <thread>

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(AiReplyText, FirstContentTextOrASentence)
{
    EXPECT_EQ(ai::reply_text(json(R"({"content":[{"type":"text","text":"  hi  "},{"text":"x"}]})")),
              QStringLiteral("  hi  "));
    for (const char* reply : {"{}", R"({"content":[]})", R"({"content":[{"type":"image"}]})",
                              R"({"content":[{"text":5}]})", R"({"content":"text"})"}) {
        try {
            ai::reply_text(json(reply));
            ADD_FAILURE() << reply;
        } catch (const ai::AIRouteError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("The AI reply contained no text.")) << reply;
        }
    }
}

const QString kFeature = QStringLiteral("purchase_ai_fill");

// A request with text beyond ASCII, as the callers send it.
QJsonObject payload()
{
    const QString text = QStringLiteral("Invoice \u20B9 2,360 \u2014 caf\u00E9 ") + QString::fromUcs4(U"\U0001F9FE");
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), text}};
    return {{QStringLiteral("model"), QString::fromLatin1(ai::MODEL)},
            {QStringLiteral("max_tokens"), 64},
            {QStringLiteral("messages"), QJsonArray{message}}};
}

using AiCall = LlmTest;

TEST_F(AiCall, OwnKeyRoadSendsTheDirectRequest)
{
    use_own_key(QStringLiteral("sk-own"));
    llm.reply_text(QStringLiteral("done"));
    const QJsonObject reply = ai::call_messages(kFeature, payload(), 5);
    EXPECT_EQ(ai::reply_text(reply), QStringLiteral("done"));

    ASSERT_EQ(llm.requests().size(), 1);
    const HttpStandinRequest r = llm.requests().at(0);
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_EQ(r.path, QStringLiteral("/v1/messages"));
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object(), payload());
    EXPECT_EQ(r.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_EQ(r.headers.value(QStringLiteral("x-api-key")), QStringLiteral("sk-own"));
    EXPECT_EQ(r.headers.value(QStringLiteral("anthropic-version")), QStringLiteral("2023-06-01"));
    for (const char* absent : {"x-feature", "x-license-key", "x-machine-id", "authorization"})
        EXPECT_FALSE(r.headers.contains(QLatin1String(absent))) << absent;
}

TEST_F(AiCall, ServiceRoadSendsTheProxyRequestWithTheInstallationsIdentity)
{
    save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key-123"));
    // A stored own key is not used on this road.
    routing().set_own_key(QStringLiteral("sk-own"));
    use_service();
    llm.reply_text(QStringLiteral("done"));
    EXPECT_EQ(ai::reply_text(ai::call_messages(kFeature, payload(), 5)), QStringLiteral("done"));

    ASSERT_EQ(llm.requests().size(), 1);
    const HttpStandinRequest r = llm.requests().at(0);
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_EQ(r.path, QStringLiteral("/api/v1/ai/proxy"));
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object(), payload());
    EXPECT_EQ(r.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_EQ(r.headers.value(QStringLiteral("x-license-key")), QStringLiteral("acct-key-123"));
    EXPECT_EQ(r.headers.value(QStringLiteral("x-machine-id")), compute_machine_id());
    EXPECT_EQ(r.headers.value(QStringLiteral("x-feature")), kFeature);
    EXPECT_EQ(r.headers.value(QStringLiteral("anthropic-version")), QStringLiteral("2023-06-01"));
    EXPECT_FALSE(r.headers.contains(QStringLiteral("x-api-key")));
}

TEST_F(AiCall, DirectCallBypassesTheRouting)
{
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok")); // locked: no stored key
    llm.reply_text(QStringLiteral("direct"));
    EXPECT_EQ(ai::reply_text(ai::call_direct(QStringLiteral("sk-given"), payload(), 5)), QStringLiteral("direct"));
    ASSERT_EQ(llm.requests().size(), 1);
    EXPECT_EQ(llm.requests().at(0).path, QStringLiteral("/v1/messages"));
    EXPECT_EQ(llm.requests().at(0).headers.value(QStringLiteral("x-api-key")), QStringLiteral("sk-given"));
}

TEST_F(AiCall, LockedRouteFailsBeforeAnythingIsSentEvenWithAnEnvironmentKey)
{
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok"));
    const ScopedEnvVar key("ANTHROPIC_API_KEY", QByteArray("sk-from-environment"));
    try {
        ai::call_messages(kFeature, payload(), 5);
        ADD_FAILURE() << "no error";
    } catch (const ai::FeatureNeedsOwnKey& e) {
        EXPECT_EQ(e.message(), QStringLiteral("This feature needs your own Anthropic key. Open Settings \u2192 AI / "
                                              "Anthropic Key to add one."));
    }
    EXPECT_TRUE(llm.requests().isEmpty());
}

TEST_F(AiCall, SuccessRepliesComeBackWholeOnBothRoads)
{
    for (const bool own : {true, false}) {
        if (own)
            use_own_key(QStringLiteral("sk-own"));
        else
            use_service();
        llm.clear();
        llm.reply(HttpStandinReply{}); // "{}"
        EXPECT_EQ(ai::call_messages(kFeature, payload(), 5), QJsonObject()) << own;
        llm.clear();
        const QByteArray full = LlmStandin::model_reply(QStringLiteral("x"));
        llm.reply(200, full);
        EXPECT_EQ(ai::call_messages(kFeature, payload(), 5), QJsonDocument::fromJson(full).object()) << own;
    }
}

struct ProxyError {
    const char* name;
    HttpStandinReply reply;
    bool unavailable; // AIServiceUnavailable rather than a plain AIRouteError
    QString message;
};
void PrintTo(const ProxyError& c, std::ostream* os) { *os << c.name; }

HttpStandinReply error_reply(int status, const QByteArray& body, int reset_after_bytes = -1)
{
    HttpStandinReply r;
    r.status = status;
    r.body = body;
    r.content_type = QStringLiteral("text/plain");
    r.reset_after_bytes = reset_after_bytes;
    return r;
}

const QString kSmile = QString::fromUcs4(U"\U0001F600");
const QString kFailed500 = QStringLiteral("AI request failed (HTTP 500): ");
const QString kUnavailable =
    QStringLiteral("The AI service isn't configured on the licence server yet. Contact support.");

class AiProxyErrors : public AiCall, public ::testing::WithParamInterface<ProxyError> {};

TEST_P(AiProxyErrors, BecomeTheirSentence)
{
    const ProxyError& c = GetParam();
    use_service();
    llm.reply(c.reply);
    try {
        ai::call_messages(kFeature, payload(), 5);
        ADD_FAILURE() << "no error";
    } catch (const ai::AIRouteError& e) {
        EXPECT_EQ(dynamic_cast<const ai::AIServiceUnavailable*>(&e) != nullptr, c.unavailable);
        EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_EQ(llm.requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AiProxyErrors,
    ::testing::Values(
        ProxyError{"NotConfigured", error_reply(503, "proxy says: AI key missing"), true, kUnavailable},
        ProxyError{"NotConfiguredEmpty", error_reply(503, ""), true, kUnavailable},
        ProxyError{"LongBodyCutAt300", error_reply(500, QByteArray(700, 'x') + QByteArray(300, 'y')), false,
                   kFailed500 + QString(300, QLatin1Char('x'))},
        // 299 letters then a character outside the basic plane: it is the
        // 300th character and stays whole.
        ProxyError{"CutKeepsAPairWhole", error_reply(500, QByteArray(299, 'a') + kSmile.toUtf8() + "zz"), false,
                   kFailed500 + QString(299, QLatin1Char('a')) + kSmile},
        ProxyError{"NotUtf8", error_reply(502, "bad \xff\xfe end"), false,
                   QStringLiteral("AI request failed (HTTP 502): bad \uFFFD\uFFFD end")},
        ProxyError{"BodyCutOff", error_reply(500, QByteArray(100, 'z'), 10), false, kFailed500},
        ProxyError{"Forbidden", error_reply(403, "Licence expired"), false,
                   QStringLiteral("AI request failed (HTTP 403): Licence expired")}),
    [](const ::testing::TestParamInfo<ProxyError>& info) { return std::string(info.param.name); });

TEST_F(AiCall, OwnKeyErrorStatusesStayHttpStatusErrors)
{
    use_own_key(QStringLiteral("sk-bad"));
    const QByteArray body = R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
    for (const auto& [status, reason] : {std::pair{401, "Unauthorized"}, std::pair{503, "Service Unavailable"}}) {
        llm.clear();
        llm.reply(error_reply(status, body));
        try {
            ai::call_messages(kFeature, payload(), 5);
            ADD_FAILURE() << status;
        } catch (const ai::HttpStatusError& e) {
            EXPECT_EQ(e.code(), status);
            EXPECT_EQ(e.reason(), QLatin1String(reason));
            EXPECT_EQ(e.body_text(), QString::fromUtf8(body));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(std::to_string(status)));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(reason));
        }
    }
}

TEST_F(AiCall, NothingSentMeansCannotReachTheService)
{
    use_own_key(QStringLiteral("sk-own"));
    const ScopedEnvVar vendor(ai::ANTHROPIC_URL_ENV, (LlmStandin::closed_origin() + QStringLiteral("/v1/messages")).toUtf8());
    const QString prefix = QStringLiteral("Cannot reach the AI service: ");
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [] { ai::call_messages(kFeature, payload(), 5); },
             [] { ai::post(LlmStandin::closed_origin() + QStringLiteral("/api/v1/ai/proxy"), payload(), {}, 5); },
             // An address credentials may not go to is not sent either.
             [] { ai::post(QStringLiteral("http://192.0.2.1/v1/messages"), payload(), {}, 5); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const ai::AIRouteError& e) {
            EXPECT_TRUE(e.message().startsWith(prefix)) << e.what();
            EXPECT_GT(e.message().size(), prefix.size()) << "the cause is named";
        }
    }
}

TEST_F(AiCall, FailuresAfterSendingAndUnreadableSuccessesPassUnchanged)
{
    use_own_key(QStringLiteral("sk-own"));
    // The stand-in's silence passes on this clock, where the time-out is judged.
    TestClock clock;
    llm.http().use_clock(&clock);
    const auto back_to_real_time = qScopeGuard([this] { llm.http().use_clock(nullptr); });
    const auto expect_transport = [&](const HttpStandinReply& r, double timeout) {
        llm.clear();
        llm.reply(r);
        const qint64 start = clock.elapsed_ms();
        try {
            ai::call_messages(kFeature, payload(), timeout);
            ADD_FAILURE() << "no error";
        } catch (const http_client::TransportError& e) {
            EXPECT_TRUE(e.request_sent()) << e.what();
        }
        return clock.elapsed_ms() - start;
    };
    // Dropped while the reply arrives.
    expect_transport(error_reply(200, LlmStandin::model_reply(QStringLiteral("cut")), 8), 5);
    // Silent past the time-out: the time-out bounds the wait, not more.
    HttpStandinReply silent;
    silent.delay_ms = 4000;
    EXPECT_LT(expect_transport(silent, 1), 3000);

    for (const QByteArray& body : {QByteArray("not json"), QByteArray("[1, 2]")}) {
        llm.clear();
        llm.reply(200, body);
        EXPECT_THROW(ai::call_messages(kFeature, payload(), 5), ai::ReplyNotJson) << body.toStdString();
    }
}

TEST_F(AiCall, RepliesOverTheCapAreRefusedUnread)
{
    use_own_key(QStringLiteral("sk-own"));
    // A valid reply of exactly the cap is read; one over it never is.
    const QByteArray head = R"({"content":[{"type":"text","text":")";
    const QByteArray tail = R"("}]})";
    const QByteArray at_cap = head + QByteArray(ai::MAX_REPLY_BYTES - head.size() - tail.size(), 'a') + tail;
    llm.reply(200, at_cap);
    EXPECT_EQ(ai::reply_text(ai::call_messages(kFeature, payload(), 10)).size(),
              at_cap.size() - head.size() - tail.size());
    llm.clear();
    llm.reply(200, QByteArray(head + QByteArray(17 * 1024 * 1024, 'a') + tail));
    EXPECT_THROW(ai::call_messages(kFeature, payload(), 10), http_client::ReplyTooLarge);
}

TEST_F(AiCall, ACallCancelledFromAnotherThreadEndsAtOnce)
{
    // A stand-in of its own, so its two-minute wait ends with the test; the
    // wait passes on the test's clock.
    TestClock clock;
    LlmStandin slow;
    slow.http().use_clock(&clock);
    slow.reply_text(QStringLiteral("late"), 120 * 1000);
    const ScopedEnvVar vendor(ai::ANTHROPIC_URL_ENV, slow.messages_url().toUtf8());
    use_own_key(QStringLiteral("sk-own"));
    const CancelToken cancel;
    auto call = std::async(std::launch::async, [&] { ai::call_messages(kFeature, payload(), 120, &cancel); });
    while (slow.requests().isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const qint64 at_cancel = clock.elapsed_ms();
    cancel.cancel();
    // Ended within a few looks at the clock, not by the reply or the time-out.
    ASSERT_EQ(call.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_LE(clock.elapsed_ms() - at_cancel, 5 * TestClock::STEP.count());
    EXPECT_THROW(call.get(), http_client::Cancelled);
}

TEST(AiAddresses, ProxyUrlDropsTrailingSlashes)
{
    for (const char* base : {"https://api.example.test/api/v1", "https://api.example.test/api/v1/",
                             "https://api.example.test/api/v1///"})
        EXPECT_EQ(ai::proxy_url(QLatin1String(base)), QStringLiteral("https://api.example.test/api/v1/ai/proxy"))
            << base;
}

TEST(AiAddresses, VendorOverrideIsHttpsOrLoopbackHttpOnly)
{
    const QString vendor = QLatin1String(ai::ANTHROPIC_URL);
    EXPECT_TRUE(vendor.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(vendor.endsWith(QStringLiteral("/v1/messages")));
    const struct {
        const char* value;
        bool kept;
    } cases[] = {
        {"", false},
        {"https://llm.example.test/v1/messages", true},
        {"http://127.0.0.1:8471/v1/messages", true},
        {"http://localhost:8471/v1/messages", true},
        {"http://[::1]:8471/v1/messages", true},
        {"http://llm.example.test/v1/messages", false},
        {"http://127.0.0.1.example.test/v1/messages", false},
        {"ftp://127.0.0.1/v1/messages", false},
        {"https://user:secret@llm.example.test/v1/messages", false},
        {"not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ai::resolve_anthropic_url(QLatin1String(c.value)),
                  QLatin1String(c.kept ? c.value : ai::ANTHROPIC_URL))
            << c.value;
    // Read on every call.
    const ScopedEnvVar one(ai::ANTHROPIC_URL_ENV, QByteArray("http://127.0.0.1:1/v1/messages"));
    EXPECT_EQ(ai::anthropic_url(), QStringLiteral("http://127.0.0.1:1/v1/messages"));
    const ScopedEnvVar two(ai::ANTHROPIC_URL_ENV, QByteArray("http://127.0.0.1:2/v1/messages"));
    EXPECT_EQ(ai::anthropic_url(), QStringLiteral("http://127.0.0.1:2/v1/messages"));
}

} // namespace
