// The one HTTP client against the scripted stand-in on 127.0.0.1: what comes
// back, the limits on waiting and on size, cancellation, redirects, the
// https-or-loopback rule and the certificate checks.

#include "core/platform/errors.h"
#include "core/platform/http_client.h"
#include "tests/support/http_standin.h"
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using http_client::Request;
using http_client::Response;

enum class Outcome { Reply, TooLarge, Transport };

struct ReplyCase {
    const char* name;
    HttpStandinReply reply;
    Outcome outcome = Outcome::Reply;
    QString reason;              // expected reason phrase for a reply
    qint64 max_reply_bytes = 0;  // 0: the default cap
    int timeout_seconds = 30;
    qint64 max_ms = 5000;        // longest the call may take, on the test's clock
    int deadline_seconds = 0;    // 0: the default deadline
    int status_seen = 0;         // a transport failure's status line, 0 when none came
};

// Named in test output by its case, not by its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

HttpStandinReply scripted(int status, const QByteArray& body, int pieces = 1, int piece_delay_ms = 0, int delay_ms = 0,
                          int reset_after_bytes = -1)
{
    HttpStandinReply r;
    r.reset_after_bytes = reset_after_bytes;
    r.status = status;
    r.body = body;
    r.content_type = QStringLiteral("text/plain");
    r.pieces = pieces;
    r.piece_delay_ms = piece_delay_ms;
    r.delay_ms = delay_ms;
    return r;
}

class HttpClientReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(HttpClientReplies, ComeBackAsScriptedOrFailWithTheirKind)
{
    const ReplyCase& c = GetParam();
    // The stand-in's pauses pass on this clock, and the client's limits are
    // judged on it: no verdict waits on the machine.
    TestClock clock;
    HttpStandin peer;
    peer.use_clock(&clock);
    peer.reply(c.reply);
    Request r;
    r.url = peer.origin() + QStringLiteral("/api");
    r.timeout_seconds = c.timeout_seconds;
    if (c.max_reply_bytes)
        r.max_reply_bytes = c.max_reply_bytes;
    if (c.deadline_seconds)
        r.deadline_seconds = c.deadline_seconds;

    switch (c.outcome) {
    case Outcome::Reply: {
        const Response res = http_client::send(r);
        EXPECT_EQ(res.status, c.reply.status);
        EXPECT_EQ(res.reason, c.reason);
        EXPECT_EQ(res.body, c.reply.body);
        EXPECT_EQ(res.header(QStringLiteral("content-type")), QStringLiteral("text/plain"));
        break;
    }
    case Outcome::TooLarge:
        EXPECT_THROW(http_client::send(r), http_client::ReplyTooLarge);
        break;
    case Outcome::Transport:
        try {
            http_client::send(r);
            ADD_FAILURE() << "no transport failure";
        } catch (const http_client::TransportError& e) {
            EXPECT_TRUE(e.request_sent()) << e.what();
            EXPECT_EQ(e.reply_status(), c.status_seen) << e.what();
            EXPECT_EQ(e.reply_reason().isEmpty(), c.status_seen == 0) << e.what();
            EXPECT_EQ(dynamic_cast<const http_client::ReplyTooLarge*>(&e), nullptr);
            EXPECT_EQ(dynamic_cast<const http_client::Cancelled*>(&e), nullptr);
        }
        break;
    }
    EXPECT_LT(clock.elapsed_ms(), c.max_ms);
    EXPECT_EQ(peer.requests().size(), 1);
}

const QByteArray KB = QByteArray(1000, 'k');
const QByteArray MB = QByteArray(1000 * 1000, 'm');

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientReplies,
    ::testing::Values(
        ReplyCase{"Ok", scripted(200, "hello"), Outcome::Reply, QStringLiteral("OK")},
        ReplyCase{"NoContent", scripted(204, ""), Outcome::Reply, QStringLiteral("No Content")},
        ReplyCase{"NotFound", scripted(404, "missing"), Outcome::Reply, QStringLiteral("Not Found")},
        ReplyCase{"Unavailable", scripted(503, "later"), Outcome::Reply, QStringLiteral("Service Unavailable")},
        // The cap holds whether the size is announced or only seen arriving.
        ReplyCase{"AtTheCap", scripted(200, KB), Outcome::Reply, QStringLiteral("OK"), 1000},
        ReplyCase{"OverTheCapAnnounced", scripted(200, KB + "x"), Outcome::TooLarge, {}, 1000},
        ReplyCase{"OverTheCapInPieces", scripted(200, KB + KB, 4), Outcome::TooLarge, {}, 1000},
        ReplyCase{"LargeChunkedPastTheCap", scripted(200, MB.repeated(6), 48), Outcome::TooLarge, {}, 2 * 1000 * 1000},
        // The time-out bounds each wait, not the whole transfer.
        ReplyCase{"SlowButMoving", scripted(200, KB, 6, 400), Outcome::Reply, QStringLiteral("OK"), 0, 1},
        ReplyCase{"SilentBeforeReplying", scripted(200, "late", 1, 0, 4000), Outcome::Transport, {}, 0, 1, 3000},
        ReplyCase{"StallsMidBody", scripted(200, KB, 2, 4000), Outcome::Transport, {}, 0, 1, 3000, 0, 200},
        // The connection drops partway: the status that came is kept.
        ReplyCase{"DroppedMidBody", scripted(500, KB, 1, 0, 0, 10), Outcome::Transport, {}, 0, 30, 5000, 0, 500},
        // A byte now and then never trips the wait limit, but the whole
        // request still ends at its deadline.
        ReplyCase{"DripsPastTheDeadline", scripted(200, QByteArray(20, 'd'), 20, 400), Outcome::Transport, {}, 0, 1, 2000,
                  1, 200},
        ReplyCase{"SlowButWithinTheDeadline", scripted(200, QByteArray(4, 'd'), 4, 300), Outcome::Reply,
                  QStringLiteral("OK"), 0, 1, 2500, 2}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(HttpClient, RequestsGoOutAsGiven)
{
    HttpStandin peer;
    Request post;
    post.method = Request::Method::Post;
    post.url = peer.origin() + QStringLiteral("/v1/send");
    post.query = {{QStringLiteral("a b"), QStringLiteral("x&y=\u00fc")}, {QStringLiteral("n"), QStringLiteral("2")}};
    post.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer t0k")}};
    post.body = R"({"x":1})";
    post.content_type = QStringLiteral("application/json");
    http_client::send(post);

    Request upload;
    upload.method = Request::Method::Post;
    upload.url = peer.origin() + QStringLiteral("/upload");
    upload.form_fields = {{QStringLiteral("kind"), QStringLiteral("logo")}};
    upload.file = http_client::FilePart{QStringLiteral("file"), QStringLiteral("logo.png"), QStringLiteral("image/png"),
                                        QByteArray("PNG\0DATA", 8)};
    http_client::send(upload);

    Request get;
    get.url = peer.origin() + QStringLiteral("/plain");
    http_client::send(get);

    const QList<HttpStandinRequest> seen = peer.requests();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].method, QStringLiteral("POST"));
    EXPECT_EQ(seen[0].path, QStringLiteral("/v1/send?a%20b=x%26y%3D%C3%BC&n=2"));
    EXPECT_EQ(seen[0].headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer t0k"));
    EXPECT_EQ(seen[0].headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_FALSE(seen[0].headers.contains(QStringLiteral("expect")));
    EXPECT_EQ(seen[0].body, QByteArray(R"({"x":1})"));

    EXPECT_TRUE(seen[1].headers.value(QStringLiteral("content-type")).startsWith(QLatin1String("multipart/form-data")));
    ASSERT_EQ(seen[1].parts.size(), 2);
    EXPECT_EQ(seen[1].parts.value(QStringLiteral("kind")).content, QByteArray("logo"));
    EXPECT_TRUE(seen[1].parts.value(QStringLiteral("kind")).file_name.isEmpty());
    const HttpStandinRequest::Part file = seen[1].parts.value(QStringLiteral("file"));
    EXPECT_EQ(file.file_name, QStringLiteral("logo.png"));
    EXPECT_EQ(file.content_type, QStringLiteral("image/png"));
    EXPECT_EQ(file.content, QByteArray("PNG\0DATA", 8));

    EXPECT_EQ(seen[2].method, QStringLiteral("GET"));
    EXPECT_TRUE(seen[2].body.isEmpty());
}

TEST(HttpClient, FormEncodingAndTestOverrides)
{
    EXPECT_EQ(http_client::form_encode({{QStringLiteral("a b"), QStringLiteral("x&y=\u00fc~")}, {QStringLiteral("k"), {}}}),
              QByteArray("a+b=x%26y%3D%C3%BC~&k="));

    for (const char* ok : {"http://127.0.0.1:9/x", "https://localhost", "http://[::1]:8"})
        EXPECT_EQ(http_client::checked_test_override(QString::fromLatin1(ok)), QString::fromLatin1(ok));
    EXPECT_EQ(http_client::checked_test_override(QString()), QString());
    for (const char* bad : {"http://example.com/dev", "https://10.0.0.1/x", "ftp://127.0.0.1/x", "http://user@127.0.0.1/"})
        EXPECT_THROW(http_client::checked_test_override(QString::fromLatin1(bad)), UserError) << bad;
}

TEST(HttpClient, OnlyHttpsOrLoopbackAddressesAreUsed)
{
    for (const char* ok : {"https://example.org", "https://10.1.1.1:8443/a", "http://127.0.0.1:80", "http://127.8.9.10",
                           "http://localhost:9", "http://[::1]:9"})
        EXPECT_TRUE(http_client::is_allowed_address(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"http://example.org", "http://127.0.0.1.example.org", "http://128.0.0.1", "ftp://127.0.0.1",
                            "", "127.0.0.1:80"})
        EXPECT_FALSE(http_client::is_allowed_address(QString::fromLatin1(bad))) << bad;
    for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]", " LOCALHOST "})
        EXPECT_TRUE(http_client::is_loopback_host(QString::fromLatin1(host))) << host;
    for (const char* host : {"", "example.org", "128.0.0.1", "127.0.0", "127.0.0.256", "::2", "localhost.example"})
        EXPECT_FALSE(http_client::is_loopback_host(QString::fromLatin1(host))) << host;

    // Refused before anything leaves this computer.
    for (const char* url : {"http://192.0.2.1/api", "http://example.org/api", "ftp://127.0.0.1/api"}) {
        Request r;
        r.url = QString::fromLatin1(url);
        r.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer secret")}};
        EXPECT_THROW(http_client::send(r), http_client::AddressRefused) << url;
    }
}

// A peer on the user's network that is sent no credentials (Tally) may be
// reached over plain http; the moment credentials travel, the rule above holds.
TEST(HttpClient, PlainHttpOnTheNetworkOnlyWithoutCredentials)
{
    struct Case {
        const char* url;
        bool flag;
        const char* header; // sent with a value, or nullptr
        bool allowed;
    };
    const Case cases[] = {
        {"http://192.168.1.20:9000/", true, nullptr, true},
        {"http://tally-pc:9000/", true, "Content-Type", true},
        {"http://192.168.1.20:9000/", false, nullptr, false},
        {"http://192.168.1.20:9000/", true, "Authorization", false},
        {"http://192.168.1.20:9000/", true, "proxy-authorization", false},
        {"http://192.168.1.20:9000/", true, "Cookie", false},
        {"http://user@192.168.1.20:9000/", true, nullptr, false},
        {"ftp://192.168.1.20/", true, nullptr, false},
        {"https://example.org/", false, "Authorization", true},
    };
    for (const Case& c : cases) {
        Request r;
        r.url = QString::fromLatin1(c.url);
        r.plain_http_without_credentials = c.flag;
        if (c.header)
            r.headers = {{QString::fromLatin1(c.header), QStringLiteral("x")}};
        EXPECT_EQ(http_client::is_allowed_request(r), c.allowed) << c.url << " " << (c.header ? c.header : "");
    }
    // Refused before anything leaves this computer.
    Request r;
    r.url = QStringLiteral("http://192.0.2.1/api");
    r.plain_http_without_credentials = true;
    r.headers = {{QStringLiteral("Cookie"), QStringLiteral("session=1")}};
    EXPECT_THROW(http_client::send(r), http_client::AddressRefused);

    HttpStandin peer;
    peer.reply(200, "<ok/>", QStringLiteral("text/xml"));
    Request local;
    local.url = peer.origin() + QStringLiteral("/");
    local.plain_http_without_credentials = true;
    EXPECT_EQ(http_client::send(local).body, QByteArray("<ok/>"));
}

TEST(HttpClient, CredentialsNeverFollowARedirect)
{
    HttpStandin elsewhere;
    HttpStandin first;
    for (int status : {301, 302, 303, 307, 308}) {
        const QString target = elsewhere.origin() + QStringLiteral("/steal");
        first.reply(HttpStandinReply::redirect(status, target));
        Request r;
        r.method = Request::Method::Post;
        r.url = first.origin() + QStringLiteral("/api");
        r.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer secret")}};
        const Response res = http_client::send(r);
        EXPECT_EQ(res.status, status);
        EXPECT_EQ(res.header(QStringLiteral("Location")), target);
    }
    EXPECT_EQ(first.requests().size(), 5);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(HttpClient, AClosedPortFailsBeforeAnythingIsSent)
{
    Request r;
    r.url = HttpStandin::closed_origin() + QStringLiteral("/api");
    r.timeout_seconds = 2;
    try {
        http_client::send(r);
        FAIL();
    } catch (const http_client::TransportError& e) {
        EXPECT_FALSE(e.request_sent()) << e.what();
    }
}

// Cancelled while bytes trickle in, and while the peer says nothing at all
// (when libcurl's own progress calls come only once a second): either way
// the call ends within a fraction of a second of the cancel.
TEST(HttpClient, CancellingStopsATransferAtOnce)
{
    struct Case {
        const char* name;
        HttpStandinReply reply;
    };
    const Case cases[] = {
        {"trickling", scripted(200, KB, 20, 500)},  // ten seconds of trickle
        {"silent", scripted(200, "late", 1, 0, 30000)}, // thirty seconds of nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        HttpStandin peer;
        peer.use_clock(&clock);
        peer.reply(c.reply);
        Request r;
        r.url = peer.origin() + QStringLiteral("/slow");
        r.timeout_seconds = 60;
        http_client::CancelToken token;
        r.cancel = &token;
        // Cancelled a second into the wait, the transfer ends within a few
        // looks at the clock, long before the peer would have finished.
        std::atomic<qint64> at_cancel{-1};
        std::thread canceller([token, &clock, &at_cancel] {
            while (clock.elapsed_ms() < 1000)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            at_cancel = clock.elapsed_ms();
            token.cancel();
        });
        try {
            http_client::send(r);
            ADD_FAILURE() << "not cancelled";
        } catch (const http_client::Cancelled& e) {
            EXPECT_TRUE(e.request_sent());
        }
        canceller.join();
        EXPECT_LE(clock.elapsed_ms() - at_cancel, 5 * TestClock::STEP.count());

        // A token already set sends nothing.
        EXPECT_THROW(http_client::send(r), http_client::Cancelled);
        EXPECT_EQ(peer.requests().size(), 1);
    }
}

TEST(HttpClient, CertificatesAndHostNamesAreChecked)
{
    struct Case {
        const char* name;
        QString san;
        bool trust;
        bool ok;
    };
    const Case cases[] = {
        {"unknown issuer", QStringLiteral("IP:127.0.0.1"), false, false},
        {"trusted issuer", QStringLiteral("IP:127.0.0.1"), true, true},
        {"another host's name", QStringLiteral("DNS:peer.example.org"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpStandin tls{HttpStandin::Tls{c.san}};
        Request r;
        r.url = tls.origin() + QStringLiteral("/api");
        r.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer secret")}};
        r.timeout_seconds = 5;
        if (c.trust)
            r.ca_file = tls.ca_file();
        if (c.ok) {
            EXPECT_EQ(http_client::send(r).status, 200);
            EXPECT_EQ(tls.requests().size(), 1);
        } else {
            try {
                http_client::send(r);
                ADD_FAILURE() << "the certificate was accepted";
            } catch (const http_client::TransportError& e) {
                EXPECT_FALSE(e.request_sent()) << e.what();
            }
            EXPECT_TRUE(tls.requests().isEmpty());
        }
    }
}

} // namespace
