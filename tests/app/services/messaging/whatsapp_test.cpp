// WhatsApp configuration and the template sender against a local HTTP
// stand-in playing Meta's Cloud API and Twilio's Messages API.

#include "app/services/society/society_books.h"
#include "app/services/users/settings.h"
#include "app/services/messaging/whatsapp_sender.h"
#include "core/platform/database.h"
#include "tests/support/http_standin.h"
#include "tests/support/test_env.h"
#include "tests/app/acting_users.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "tests/support/qstring_print.h"

namespace {

namespace sk = settings_keys;

const QString SID = QStringLiteral("AC0123456789abcdef0123456789ABCDEF");

// A complete configuration for the default provider: provider and template_lang are left as the
// struct initialises them. Tests blank or spoil one field to get a failing variant.
WhatsAppConfig meta_whatsapp_cfg()
{
    WhatsAppConfig c;
    c.access_token = QStringLiteral("EAAG-token");
    c.phone_number_id = QStringLiteral("1098765432");
    c.template_name = QStringLiteral("dues_reminder");
    return c;
}

WhatsAppConfig twilio_cfg()
{
    WhatsAppConfig c;
    c.provider = QStringLiteral("twilio");
    // The sender insists on AC followed by 32 hex digits; this value mixes upper and lower case,
    // and both are accepted.
    c.account_sid = SID;
    c.auth_token = QStringLiteral("tw-secret");
    c.from_number = QStringLiteral("+14155238886");
    c.template_sid = QStringLiteral("HX0123");
    return c;
}

// The error text of a send, or "<sent:id>".
QString outcome(const WhatsAppConfig& c, const QString& to, const WhatsAppSender::Params& p = {})
{
    // The two error types stay distinguishable: the "<not configured>" marker is added for one,
    // while the other is returned as it is. Any further exception type passes through and fails
    // the test.
    try {
        return QStringLiteral("<sent:") + WhatsAppSender(c).send(to, p) + QLatin1Char('>');
    } catch (const WhatsAppNotConfigured& e) {
        return QStringLiteral("<not configured> ") + e.message();
    } catch (const WhatsAppSendError& e) {
        return e.message();
    }
}

// Gives each test a database file of its own with one company in it, whose id scopes the settings.
class WhatsAppConfigTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        db = std::make_unique<Database>(Database::at_path(env.path(QStringLiteral("s.db"))));
        cid = add_company(*db, QStringLiteral("Green Park"));
    }
    // Builds a new service on every call, so a value written through one call and read through
    // another has gone through the shared database.
    SettingsService settings() const { return SettingsService(test_session(*db, cid)).acting_for(test_admin_actor()); }

    std::unique_ptr<Database> db;
    qint64 cid = 0;
};

// With nothing stored, the result must equal a default-constructed configuration, which makes Meta
// the default provider. The missing items are listed in a fixed order.
TEST_F(WhatsAppConfigTest, NothingStoredIsMetaWithEverythingMissing)
{
    const WhatsAppConfig c = WhatsAppConfig::from_settings(settings());
    EXPECT_EQ(c, WhatsAppConfig());
    EXPECT_FALSE(c.is_configured());
    EXPECT_TRUE(c.missing_reason().endsWith(
        QLatin1String("Missing: Access token, Phone number ID, approved template name.")));
}

TEST_F(WhatsAppConfigTest, StoredValuesAreTrimmedAndTheProviderLowerCased)
{
    // The language is stored as three spaces and comes back empty, not as a default; the sender
    // fills in "en" later. The token and the account SID are present, so the reason lists just the
    // other two Twilio values.
    settings().set_many({{QLatin1String(sk::WHATSAPP_PROVIDER), QStringLiteral("  Twilio ")},
                         {QLatin1String(sk::WHATSAPP_META_TEMPLATE_LANG), QStringLiteral("   ")},
                         {QLatin1String(sk::WHATSAPP_AUTH_TOKEN), QStringLiteral(" tok ")},
                         {QLatin1String(sk::WHATSAPP_ACCOUNT_SID), SID}});
    const WhatsAppConfig c = WhatsAppConfig::from_settings(settings());
    EXPECT_EQ(c.provider, QStringLiteral("twilio"));
    EXPECT_EQ(c.template_lang, QString());
    EXPECT_EQ(c.auth_token, QStringLiteral("tok"));
    EXPECT_EQ(c.missing_reason(),
              QStringLiteral("WhatsApp delivery requires a BSP account + Meta-approved template — not yet configured. "
                             "Missing: From number, approved message template (Content SID)."));
}

// Holds two methods together: is_configured() must be true exactly when missing_reason() is empty.
// The same case table drives both checks.
TEST(WhatsAppConfigCheck, ReasonAndConfiguredAlwaysAgree)
{
    struct Case {
        WhatsAppConfig cfg;
        QString reason;
    };
    WhatsAppConfig blank_provider;
    blank_provider.provider = QString();
    WhatsAppConfig sms;
    sms.provider = QStringLiteral("sms");
    // A value that contains an apostrophe is shown in double quotes, so the quoting in the message
    // stays unambiguous.
    WhatsAppConfig quote;
    quote.provider = QStringLiteral("it's");
    // A name from the supported list that has no sender behind it gets its own message, not
    // "Unknown".
    WhatsAppConfig wati;
    wati.provider = QStringLiteral("wati");
    WhatsAppConfig meta_with_no_twilio = meta_whatsapp_cfg();
    const QList<Case> cases = {
        {blank_provider, QStringLiteral("Unknown WhatsApp provider ''. Supported: meta, twilio, wati, gupshup.")},
        {sms, QStringLiteral("Unknown WhatsApp provider 'sms'. Supported: meta, twilio, wati, gupshup.")},
        {quote, QStringLiteral("Unknown WhatsApp provider \"it's\". Supported: meta, twilio, wati, gupshup.")},
        {wati, QStringLiteral("The wati provider is not implemented yet. Switch to 'meta' (recommended) or 'twilio'.")},
        {meta_with_no_twilio, QString()},
        {twilio_cfg(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cfg.missing_reason(), c.reason);
        EXPECT_EQ(c.cfg.is_configured(), c.reason.isEmpty());
    }
}

// Ten bare digits are taken as Indian and get +91, so "(415) 555-2671" becomes +914155552671,
// while the same number with +1 keeps its country code. Other lengths just get a plus, which is
// why the leading zero of 09876543210 stays. A plus is accepted once and at the front only; seven
// and sixteen digits are refused.
TEST(WhatsAppPhone, NormalisedToPlusAndEightToFifteenAsciiDigits)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("98765 43210"), QStringLiteral("+919876543210")},
        {QStringLiteral("+91 98765-43210"), QStringLiteral("+919876543210")},
        {QStringLiteral("919876543210"), QStringLiteral("+919876543210")},
        {QStringLiteral("09876543210"), QStringLiteral("+09876543210")},
        {QStringLiteral("(415) 555-2671"), QStringLiteral("+914155552671")},
        {QStringLiteral("+1 (415) 555-2671"), QStringLiteral("+14155552671")},
        {QStringLiteral("९८७६५४३२१०"), QStringLiteral("+919876543210")}, // Devanagari digits
        {QStringLiteral("abc"), QString()},
        {QString(), QString()},
        {QStringLiteral("+"), QString()},
        {QStringLiteral("98+765"), QString()},
        {QStringLiteral("++919876543210"), QString()},
        {QStringLiteral("1234567"), QString()},
        {QStringLiteral("1234567890123456"), QString()},
        {QStringLiteral("98765²43210"), QStringLiteral("+919876543210")}, // not a decimal digit: dropped
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(whatsapp::normalise_phone(in), out) << in.toStdString();
}

class WhatsAppSenderTest : public ::testing::Test {
protected:
    void SetUp() override { WhatsAppSender::set_test_origins(peer.origin(), peer.origin()); }
    void TearDown() override { WhatsAppSender::set_test_origins(QString(), QString()); }

    HttpStandin peer;
};

TEST_F(WhatsAppSenderTest, MetaGetsTheTemplateAsAsciiJsonWithABearerToken)
{
    peer.reply(200, R"({"messages": [{"id": "wamid.ABC"}]})");
    WhatsAppConfig c = meta_whatsapp_cfg();
    // Left empty to show that the request then carries the language code "en".
    c.template_lang = QString();
    // The names "name" and "amount" do not appear in the request: Meta gets the values by
    // position, so the order of the list decides which placeholder is filled.
    EXPECT_EQ(outcome(c, QStringLiteral("+91 98765 43210"),
                      {{QStringLiteral("name"), QStringLiteral("अनु")}, {QStringLiteral("amount"), QStringLiteral("€1,200.00")}}),
              QStringLiteral("<sent:wamid.ABC>"));
    const HttpStandinRequest r = peer.requests().at(0);
    EXPECT_EQ(r.path, QStringLiteral("/v18.0/1098765432/messages"));
    EXPECT_EQ(r.headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer EAAG-token"));
    EXPECT_EQ(r.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_EQ(r.body,
              QByteArray(R"({"messaging_product": "whatsapp", "to": "919876543210", "type": "template", )"
                         R"("template": {"name": "dues_reminder", "language": {"code": "en"}, "components": )"
                         R"([{"type": "body", "parameters": [{"type": "text", "text": "\u0905\u0928\u0941"}, )"
                         R"({"type": "text", "text": "\u20ac1,200.00"}]}]}})"));

    // No values: no components member.
    peer.reply(200, R"({"messages": [{"id": "wamid.2"}]})");
    outcome(meta_whatsapp_cfg(), QStringLiteral("9876543210"));
    EXPECT_FALSE(peer.requests().at(1).body.contains("components"));
}

TEST_F(WhatsAppSenderTest, TwilioGetsAFormWithBasicAuth)
{
    // A null error_code next to a message SID counts as success.
    peer.reply(201, R"({"sid": "SM42", "error_code": null})");
    EXPECT_EQ(outcome(twilio_cfg(), QStringLiteral("+91 98765 43210"),
                      {{QStringLiteral("a"), QStringLiteral("Anu")}, {QStringLiteral("b"), QStringLiteral("€")}}),
              QStringLiteral("<sent:SM42>"));
    const HttpStandinRequest r = peer.requests().at(0);
    EXPECT_EQ(r.path, QStringLiteral("/2010-04-01/Accounts/") + SID + QStringLiteral("/Messages.json"));
    // Basic authentication is the Base64 form of "SID:token", here with the account SID as the
    // user name.
    EXPECT_EQ(r.headers.value(QStringLiteral("authorization")),
              QStringLiteral("Basic ") + QString::fromLatin1((SID + QStringLiteral(":tw-secret")).toUtf8().toBase64()));
    EXPECT_EQ(r.body, QByteArray("From=whatsapp%3A%2B14155238886&To=whatsapp%3A%2B919876543210&ContentSid=HX0123"
                                 "&ContentVariables=%7B%221%22%3A+%22Anu%22%2C+%222%22%3A+%22%5Cu20ac%22%7D"));
}

TEST_F(WhatsAppSenderTest, NothingIsSentForABadRecordOrNumber)
{
    WhatsAppConfig bad_id = meta_whatsapp_cfg();
    // The phone number ID and the account SID become part of the request path, so a slash in
    // either would change which resource is addressed.
    bad_id.phone_number_id = QStringLiteral("123/../../me");
    WhatsAppConfig bad_sid = twilio_cfg();
    bad_sid.account_sid = QStringLiteral("AC123/x");
    WhatsAppConfig header_injection = meta_whatsapp_cfg();
    // The token goes into a header, where a line break would begin another one.
    header_injection.access_token = QStringLiteral("tok\r\nX-Evil: 1");
    WhatsAppConfig unconfigured = meta_whatsapp_cfg();
    unconfigured.template_name.clear();

    // The expected text is taken from missing_reason() itself, so this checks that the sender
    // passes it on, not how it is worded.
    EXPECT_EQ(outcome(unconfigured, QStringLiteral("9876543210")),
              QStringLiteral("<not configured> ") + unconfigured.missing_reason());
    EXPECT_EQ(outcome(meta_whatsapp_cfg(), QStringLiteral("abc")), QStringLiteral("Invalid phone number: 'abc'"));
    EXPECT_EQ(outcome(meta_whatsapp_cfg(), QString()), QStringLiteral("Invalid phone number: ''"));
    EXPECT_EQ(outcome(bad_id, QStringLiteral("9876543210")),
              QStringLiteral("The Meta phone number ID must be digits only."));
    EXPECT_EQ(outcome(bad_sid, QStringLiteral("9876543210")),
              QStringLiteral("The Twilio Account SID must be AC followed by 32 hex digits."));
    EXPECT_EQ(outcome(header_injection, QStringLiteral("9876543210")),
              QStringLiteral("The WhatsApp access token must not contain line breaks."));
    EXPECT_TRUE(peer.requests().isEmpty());
}

// A Meta error status is reported with the provider's message, then with the raw body, and with
// the status phrase when the body is empty. A success status is not enough by itself: Meta must
// return a message id and Twilio a SID without an error code. Twilio's 63016 is shown as a number
// when no error text comes with it.
TEST_F(WhatsAppSenderTest, RepliesAreJudgedAsTheProviderMeantThem)
{
    struct Case {
        bool meta;
        int status;
        QByteArray body;
        QString expected;
    };
    // 263 characters long: shown whole after an error status, but cut to 200 when a success status
    // carries something other than JSON.
    const QString html = QStringLiteral("<html>") + QString(250, QLatin1Char('y')) + QStringLiteral("</html>");
    const QList<Case> cases = {
        {true, 400, R"({"error": {"message": "(#131030) Recipient not in allowed list"}})",
         QStringLiteral("Meta rejected the message (HTTP 400): (#131030) Recipient not in allowed list")},
        {true, 400, R"({"error": {"error_user_msg": "Template paused"}})",
         QStringLiteral("Meta rejected the message (HTTP 400): Template paused")},
        {true, 502, html.toUtf8(), QStringLiteral("Meta rejected the message (HTTP 502): ") + html},
        {true, 503, "", QStringLiteral("Meta rejected the message (HTTP 503): Service Unavailable")},
        {true, 200, "", QStringLiteral("Meta: unexpected non-JSON response: ")},
        {true, 200, html.toUtf8(), QStringLiteral("Meta: unexpected non-JSON response: ") + html.left(200)},
        {true, 200, R"([{"id": "x"}])", QStringLiteral("Meta: unexpected response shape: [{\"id\": \"x\"}]")},
        {true, 200, R"({"messages": []})", QStringLiteral("Meta: unexpected response shape: {\"messages\": []}")},
        {false, 401, R"({"code": 20003, "message": "Authenticate"})",
         QStringLiteral("Twilio rejected the message (HTTP 401): Authenticate")},
        {false, 201, R"({"sid": "SM1", "error_code": 63016, "error_message": "Outside window"})",
         QStringLiteral("Twilio: Outside window")},
        {false, 201, R"({"sid": "SM1", "error_code": 63016})", QStringLiteral("Twilio: 63016")},
        {false, 201, R"({"status": "queued"})",
         QStringLiteral("Twilio: no message SID in response: {\"status\": \"queued\"}")},
        {false, 201, "oops", QStringLiteral("Twilio: unexpected non-JSON response: oops")},
    };
    for (const Case& c : cases) {
        HttpStandin one;
        WhatsAppSender::set_test_origins(one.origin(), one.origin());
        // Only bodies that start with < are labelled HTML. The empty body and "oops" are labelled
        // JSON, so it is their content that has to be recognised as unusable.
        one.reply(c.status, c.body, c.body.startsWith('<') ? QStringLiteral("text/html") : QStringLiteral("application/json"));
        EXPECT_EQ(outcome(c.meta ? meta_whatsapp_cfg() : twilio_cfg(), QStringLiteral("9876543210")), c.expected)
            << c.body.toStdString();
    }
}

TEST_F(WhatsAppSenderTest, RedirectsAreNotFollowedAndUnreachableIsSaid)
{
    HttpStandin elsewhere;
    peer.reply(HttpStandinReply::redirect(302, elsewhere.origin() + QStringLiteral("/grab")));
    // The redirect is treated like any other rejection, with its status phrase as the text. The
    // bearer token therefore does not travel to the second address.
    EXPECT_EQ(outcome(meta_whatsapp_cfg(), QStringLiteral("9876543210")),
              QStringLiteral("Meta rejected the message (HTTP 302): Found"));
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    const QString dead = HttpStandin::closed_origin();
    WhatsAppSender::set_test_origins(dead, dead);
    // Only the start is compared, since the rest is the reason for the failed connection and may
    // differ between systems.
    EXPECT_TRUE(outcome(meta_whatsapp_cfg(), QStringLiteral("9876543210")).startsWith(QLatin1String("Couldn't reach Meta WhatsApp API: ")));
    EXPECT_TRUE(outcome(twilio_cfg(), QStringLiteral("9876543210")).startsWith(QLatin1String("Couldn't reach Twilio: ")));
}

TEST_F(WhatsAppSenderTest, AnUnverifiedCertificateSendsNothing)
{
    HttpStandin tls{HttpStandin::Tls{}};
    WhatsAppSender::set_test_origins(tls.origin(), tls.origin());
    EXPECT_TRUE(outcome(meta_whatsapp_cfg(), QStringLiteral("9876543210")).startsWith(QLatin1String("Couldn't reach Meta WhatsApp API: ")));
    EXPECT_TRUE(outcome(twilio_cfg(), QStringLiteral("9876543210")).startsWith(QLatin1String("Couldn't reach Twilio: ")));
    EXPECT_TRUE(tls.requests().isEmpty());
}

TEST(WhatsAppEndpoints, FixedHttpsAndOnlyLoopbackOverrides)
{
    EXPECT_TRUE(QString::fromLatin1(WhatsAppSender::META_ENDPOINT).startsWith(QLatin1String("https://")));
    EXPECT_TRUE(QString::fromLatin1(WhatsAppSender::TWILIO_ENDPOINT).startsWith(QLatin1String("https://")));
    // The two origins are tried one at a time with the other left empty, so each argument is shown
    // to be checked. A private network address is refused just like a public host.
    EXPECT_THROW(WhatsAppSender::set_test_origins(QStringLiteral("http://graph.example.com"), QString()), UserError);
    EXPECT_THROW(WhatsAppSender::set_test_origins(QString(), QStringLiteral("http://192.168.1.5:80")), UserError);
}

} // namespace
