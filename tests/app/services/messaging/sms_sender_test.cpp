// The SMS gateway sender against a local HTTP stand-in for the gateway.

#include "app/services/messaging/sms_sender.h"
#include "core/platform/errors.h"
#include "tests/support/http_standin.h"
#include "tests/support/test_env.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include "tests/support/qstring_print.h"

namespace {

class SmsSenderTest : public TempEnvTest {
protected:
    void SetUp() override { Fast2SMSSender::set_test_endpoint(gateway.origin() + QStringLiteral("/dev/bulkV2")); }
    void TearDown() override { Fast2SMSSender::set_test_endpoint(QString()); }

    // The key holds a space, so the exact header comparison in the first test would show any
    // trimming or encoding on the way.
    static SmsConfig cfg(const QString& sender_id = QString(), const QString& route = QStringLiteral("q"))
    {
        SmsConfig c;
        c.api_key = QStringLiteral("KEY-123 secret");
        c.sender_id = sender_id;
        c.route = route;
        return c;
    }

    HttpStandin gateway;
};

// The route is passed empty here, yet the expected body carries route=q, which pins the fallback.
// The given sender ID becomes a last field of its own.
TEST_F(SmsSenderTest, PostsOneFormPerNumberWithTheKeyAsItStands)
{
    gateway.reply(200, R"({"return": true, "message": ["SMS sent successfully."]})");
    Fast2SMSSender(cfg(QStringLiteral("RWAGRN"), QString())).send(QStringLiteral("+91 98765-43210"),
                                                                QStringLiteral("Water cut 10am & 2pm €"));
    // Fatal on purpose: at(0) on the next line needs an entry to exist.
    ASSERT_EQ(gateway.requests().size(), 1);
    const HttpStandinRequest r = gateway.requests().at(0);
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_EQ(r.path, QStringLiteral("/dev/bulkV2"));
    EXPECT_EQ(r.headers.value(QStringLiteral("authorization")), QStringLiteral("KEY-123 secret"));
    // Compared byte for byte, so field order counts as well as encoding: a space becomes +, &
    // becomes %26 and the euro sign its three UTF-8 bytes.
    EXPECT_EQ(r.body, QByteArray("message=Water+cut+10am+%26+2pm+%E2%82%AC&language=english&route=q"
                                 "&numbers=9876543210&sender_id=RWAGRN"));
}

// A leading 91 is dropped only when twelve digits are given: 919876543210 gives 9876543210, while
// the ten-digit 9198765432 stays whole. Prefixes 0 and 0091 are not stripped, so those inputs have
// eleven and fourteen digits and are refused.
TEST_F(SmsSenderTest, NumbersAreNormalisedToTenDigitsOrRefusedBeforeAnyRequest)
{
    struct Case {
        QString in;
        QString out; // empty: refused
    };
    const QList<Case> cases = {
        {QStringLiteral("+91 98765 43210"), QStringLiteral("9876543210")},
        {QStringLiteral("919876543210"), QStringLiteral("9876543210")},
        {QStringLiteral("9198765432"), QStringLiteral("9198765432")},
        {QStringLiteral("(987) 654-3210"), QStringLiteral("9876543210")},
        {QStringLiteral("٩٨٧٦٥٤٣٢١٠"), QStringLiteral("9876543210")}, // Arabic-Indic digits
        {QStringLiteral("09876543210"), QString()},
        {QStringLiteral("00919876543210"), QString()},
        {QStringLiteral("12345"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fast2SMSSender::normalise_number(c.in), c.out) << c.in.toStdString();
        // Refused inputs also go through send(), whose error must quote the number as typed, with
        // '' for a null string. Accepted ones are only normalised, so the request list must still
        // be empty after the loop.
        if (c.out.isEmpty()) {
            EXPECT_EQ(user_error_of([&] { Fast2SMSSender(cfg()).send(c.in, QStringLiteral("x")); }),
                      QStringLiteral("Invalid Indian mobile number: '") + c.in + QLatin1Char('\''));
        }
    }
    EXPECT_TRUE(gateway.requests().isEmpty());
}

// Both the key and the number are bad; expecting the configuration text fixes the order of the two
// checks.
TEST_F(SmsSenderTest, NoKeyIsNotConfiguredEvenForABadNumber)
{
    SmsConfig c = cfg();
    c.api_key.clear();
    // The sentence names where the key is filled in, not the setting's internal key.
    EXPECT_EQ(user_error_of([&] { Fast2SMSSender(c).send(QStringLiteral("12"), QStringLiteral("x")); }),
              QStringLiteral("Fast2SMS not configured \u2014 fill in the API key under Society Settings \u203A "
                             "Messaging \u203A Broadcast settings \u203A SMS (Fast2SMS)."));
    EXPECT_TRUE(gateway.requests().isEmpty());
}

// The JSON "return" flag outranks the HTTP status: a 500 with true is accepted and a 200 with
// false fails. A list of messages is joined with "; ", and without a message the raw body is
// shown.
TEST_F(SmsSenderTest, TheGatewaysVerdictDecides)
{
    struct Case {
        int status;
        QByteArray body;
        QString content_type;
        QString error; // empty: accepted
    };
    // 313 characters long, so the non-JSON case shows the cut at 200; with status 502 the status
    // line is reported instead of the page.
    const QString html = QStringLiteral("<html>") + QString(300, QLatin1Char('x')) + QStringLiteral("</html>");
    const QList<Case> cases = {
        {500, R"({"return": true, "message": "ok"})", QStringLiteral("application/json"), QString()},
        {200, R"({"return": false, "message": "Invalid Authentication"})", QStringLiteral("application/json"),
         QStringLiteral("Fast2SMS: Invalid Authentication")},
        {200, R"({"return": false, "message": ["No balance", "Top up"]})", QStringLiteral("application/json"),
         QStringLiteral("Fast2SMS: No balance; Top up")},
        {200, R"({"return": false})", QStringLiteral("application/json"), QStringLiteral("Fast2SMS: {\"return\": false}")},
        {200, html.toUtf8(), QStringLiteral("text/html"), QStringLiteral("Fast2SMS: non-JSON response: ") + html.left(200)},
        {502, html.toUtf8(), QStringLiteral("text/html"), QStringLiteral("Fast2SMS: HTTP 502 Bad Gateway")},
        {200, R"([1, 2])", QStringLiteral("application/json"), QStringLiteral("Fast2SMS: unexpected response: [1, 2]")},
    };
    for (const Case& c : cases) {
        HttpStandin one;
        Fast2SMSSender::set_test_endpoint(one.origin() + QStringLiteral("/dev/bulkV2"));
        one.reply(c.status, c.body, c.content_type);
        const auto send = [] { Fast2SMSSender(cfg()).send(QStringLiteral("9876543210"), QStringLiteral("x")); };
        if (c.error.isEmpty()) {
            EXPECT_NO_THROW(send()) << c.body.toStdString();
        } else {
            EXPECT_EQ(user_error_of(send), c.error) << c.body.toStdString();
        }
    }
}

TEST_F(SmsSenderTest, ARedirectIsNotFollowedAndTheKeyStaysHome)
{
    HttpStandin elsewhere;
    gateway.reply(HttpStandinReply::redirect(307, elsewhere.origin() + QStringLiteral("/steal")));
    const QString err = user_error_of([&] { Fast2SMSSender(cfg()).send(QStringLiteral("9876543210"), QStringLiteral("x")); });
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(err.contains(QLatin1String("KEY-123")));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(SmsEndpoint, OnlyALoopbackTestAddressIsAccepted)
{
    // One case per rule: a public host, a private address even over https, a scheme other than
    // HTTP, and a user name in front of a loopback host.
    for (const QString& bad : {QStringLiteral("http://example.com/dev"), QStringLiteral("https://10.0.0.1/x"),
                               QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("http://user@127.0.0.1/")})
        EXPECT_THROW(Fast2SMSSender::set_test_endpoint(bad), UserError) << bad.toStdString();
    EXPECT_NO_THROW(Fast2SMSSender::set_test_endpoint(QStringLiteral("http://localhost:1/dev/bulkV2")));
    // This test has no fixture, so it must clear the accepted override itself or later tests would
    // inherit it.
    Fast2SMSSender::set_test_endpoint(QString());
    EXPECT_TRUE(QString::fromLatin1(Fast2SMSSender::ENDPOINT).startsWith(QLatin1String("https://")));
}

} // namespace
