// The hand-over of a new visitor pass to the residents' portal stand-in: the
// society's sync address and bearer token, the request's fields, and every
// kind of reply turned into the WhatsApp result.

#include "app/services/portal/visitor_pass_send.h"
#include "tests/app/services/cloud_sync_fixture.h"
#include "tests/app/acting_users.h"
#include "tests/support/test_clock.h"

#include <atomic>
#include <thread>


namespace {

namespace pass_send = visitor_pass_send;

const QString PATH = QString::fromLatin1(pass_send::ENDPOINT_PATH);

// Holds one stored pass for the tests to send. Tests that alter the pass change only this copy in
// memory, and the altered values are what reach the portal.
class VisitorPassSendTest : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        svc->bootstrap();
        VisitorPassFields f;
        f.visitor_name = QStringLiteral("Ravi Kumar");
        f.expected_at = QStringLiteral("2026-05-28T14:00:00");
        pass = VisitorPassesService(test_session(*db, cid)).acting_for(test_admin_actor()).add(f);
    }
    // The default phone has spaces around it so that trimming is exercised by each send that does
    // not name a phone. The flat number is handed over separately from the pass record.
    pass_send::SendResult send(const QString& phone = QStringLiteral(" +91 98100 12345 "), int timeout_s = 30) const
    {
        VisitorPassDispatcher d(test_session(*db, cid));
        d.set_timeout_seconds(timeout_s);
        return d.send(pass, QStringLiteral("A-101"), phone);
    }
    VisitorPassRecord pass;
};

TEST_F(VisitorPassSendTest, SendsThePassWithTheSyncTokenAndNoAccountKey)
{
    const pass_send::SendResult r = send();
    ASSERT_TRUE(r.whatsapp.has_value());
    // An absent sms result differs from a failed or skipped one: it adds no line to the summary,
    // which is why one line is expected below.
    EXPECT_FALSE(r.sms.has_value());
    EXPECT_TRUE(r.any_sent());
    EXPECT_TRUE(r.whatsapp->message_id.startsWith(QStringLiteral("wamid."))) << r.whatsapp->message_id.toStdString();
    EXPECT_EQ(r.summary_lines(), QStringList{QStringLiteral("WHATSAPP sent")});

    const QJsonArray calls = portal->requests(PATH);
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls.first().toObject();
    // The expected token is read back from the stored settings, so the header is checked against
    // what the society has on file.
    EXPECT_EQ(call.value(u"authorization").toString(),
              QStringLiteral("Bearer ") + setting(settings_keys::CLOUD_SYNC_TOKEN));
    const QJsonObject body = call.value(u"json").toObject();
    // The whole object is compared, so an extra field fails as surely as a missing one. The phone
    // is trimmed at its ends but keeps its inner spaces, the date is shortened, and the validity
    // that was never set is sent as an empty text.
    EXPECT_EQ(body, (QJsonObject{{"recipient_phone", "+91 98100 12345"},
                                 {"visitor_name", "Ravi Kumar"},
                                 {"pass_code", pass.pass_code},
                                 {"expected_at", "28 May 14:00"},
                                 {"valid_until", ""},
                                 {"flat_no", "A-101"},
                                 {"ref", QStringLiteral("vp-%1").arg(pass.id)}}));
    // The serialised body is searched as one text, which would find the account key under any
    // field name.
    EXPECT_FALSE(QJsonDocument(body).toJson().contains("acct-key-green-park"));
}

TEST_F(VisitorPassSendTest, NamesAndTextsAreCutToThePortalsLimits)
{
    // A pass without a name is sent under a general word, not with an empty field.
    pass.visitor_name.clear();
    send();
    // Each of these characters takes three bytes in UTF-8, so a limit counted in bytes would keep
    // only 66 of them where 200 are expected.
    pass.visitor_name = QString(250, QChar(0x0939)); // Devanagari: one code point each
    // The text is 25 + 60 = 85 characters long and is not a date that can be shortened, so it is
    // sent as given, cut to 64.
    pass.expected_at = QStringLiteral("2026-05-28T14:00:00+05:30") + QString(60, QLatin1Char('0'));
    send();
    const QJsonArray calls = portal->requests(PATH);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].toObject().value(u"json").toObject().value(u"visitor_name").toString(), QStringLiteral("Visitor"));
    const QJsonObject second = calls[1].toObject().value(u"json").toObject();
    EXPECT_EQ(second.value(u"visitor_name").toString(), QString(200, QChar(0x0939)));
    EXPECT_EQ(second.value(u"expected_at").toString(), pass.expected_at.left(64));
}

// error_or_id holds the expected message id when sent is true and the expected error text when it
// is false.
struct ReplyCase {
    const char* name;
    PortalScript script;
    bool sent;
    QString error_or_id;
};

class VisitorPassReplies : public VisitorPassSendTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(VisitorPassReplies, BecomeTheWhatsAppResult)
{
    // The parameter is const and its script has no path yet, so a copy is completed here.
    PortalScript s = GetParam().script;
    s.path = PATH;
    portal->script(s);
    const pass_send::SendResult r = send();
    ASSERT_TRUE(r.whatsapp.has_value());
    EXPECT_EQ(r.whatsapp->sent, GetParam().sent);
    EXPECT_FALSE(r.whatsapp->skipped);
    EXPECT_EQ(GetParam().sent ? r.whatsapp->message_id : r.whatsapp->error, GetParam().error_or_id);
    EXPECT_EQ(r.summary_lines().size(), 1);
}

PortalScript reply(int status, const QByteArray& body, const QString& type = QStringLiteral("application/json"))
{
    PortalScript s;
    s.status = status;
    s.body = body;
    s.content_type = type;
    return s;
}

const QByteArray LONG_BODY = QByteArray(300, 'x');

// A numeric id becomes text, and "ok": 1 counts as true. A 401 gives the fixed token text whatever
// reason the portal sent. Quoted bodies stop at 200 characters: in html_500 the 12 characters of
// the opening tags leave room for 188 x's. A JSON array is valid JSON but not an object, so it is
// reported like HTML. A refusal without a reason falls back to the status, even when that is 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisitorPassReplies,
    ::testing::Values(
        ReplyCase{"numeric_id", reply(200, R"({"ok": true, "message_id": 12345})"), true, QStringLiteral("12345")},
        ReplyCase{"sent_without_id", reply(202, R"({"ok": 1})"), true, QString()},
        ReplyCase{"refused_token", reply(401, R"({"ok": false, "error": "bad token"})"), false,
                  QString::fromUtf8(cloud_sync::TOKEN_REJECTED_TEXT)},
        ReplyCase{"bad_payload", reply(422, LONG_BODY), false, QStringLiteral("Bad payload: ") + QString(200, 'x')},
        ReplyCase{"html_500", reply(500, QByteArray("<html><body>" + LONG_BODY + "</body></html>"), QStringLiteral("text/html")),
                  false,
                  QStringLiteral("rwatarsk-web non-JSON: ") +
                      QString::fromLatin1(QByteArray("<html><body>" + LONG_BODY).left(200))},
        ReplyCase{"json_array", reply(200, "[1, 2]"), false, QStringLiteral("rwatarsk-web non-JSON: [1, 2]")},
        ReplyCase{"no_reason", reply(200, R"({"ok": false})"), false, QStringLiteral("HTTP 200")},
        ReplyCase{"reason", reply(500, R"({"ok": false, "error": "template <b>missing</b>"})"), false,
                  QStringLiteral("template <b>missing</b>")}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(VisitorPassSendTest, ARevokedTokenIsReportedAsRejected)
{
    // Only the portal's side changes; the society still holds its token, so the request goes out
    // and the refusal comes back in the reply.
    portal->revoke_tokens(slug());
    const pass_send::SendResult r = send();
    EXPECT_EQ(r.whatsapp->summary(),
              QStringLiteral("WHATSAPP failed \u2014 ") + QString::fromUtf8(cloud_sync::TOKEN_REJECTED_TEXT));
}

TEST_F(VisitorPassSendTest, ASlowPortalTimesOutAsUnreachable)
{
    // The portal says nothing; its silence passes on the test's clock, where
    // the client's time-out is judged.
    TestClock clock;
    portal->script_hold(PATH);
    std::atomic<bool> done{false};
    // send() blocks this thread until it gives up, so the clock has to be moved from another one.
    // It passes at most 4000 ms and stops early once done is set, which is atomic because two
    // threads use it.
    std::thread silence([&] { clock.pass(std::chrono::milliseconds(4000), [&] { return done.load(); }); });
    const pass_send::SendResult r = send(QStringLiteral("98100"), 1);
    done = true;
    // The thread refers to clock and done on this stack frame, so it must end before they go away,
    // and before the elapsed time is read.
    silence.join();
    portal->release();
    // The time-out is 1 second. Staying below 3500 of the 4000 ms shows that the time-out ended
    // the wait, not the end of the silence.
    EXPECT_LT(clock.elapsed_ms(), 3500);
    EXPECT_FALSE(r.whatsapp->sent);
    EXPECT_TRUE(r.whatsapp->error.startsWith(QStringLiteral("rwatarsk-web unreachable: ")))
        << r.whatsapp->error.toStdString();
}

TEST_F(VisitorPassSendTest, NothingIsSentWithoutAPhoneATokenOrASafeAddress)
{
    const pass_send::SendResult blank = send(QStringLiteral("   "));
    EXPECT_TRUE(blank.whatsapp->skipped);
    EXPECT_FALSE(blank.any_sent());
    EXPECT_EQ(blank.summary_lines(),
              QStringList{QStringLiteral("WHATSAPP skipped (no resident phone on file for this flat)")});

    svc->set_server_url(QStringLiteral("http://portal.example.com"));
    EXPECT_EQ(send().whatsapp->error, QString::fromUtf8(cloud_sync::ADDRESS_REFUSED_TEXT));

    // The good address is put back so that the missing token is the only thing left to stop the
    // next sends.
    svc->set_server_url(portal->base_url());
    // Never connected: a calm skip, before the phone is even looked at.
    exec(QStringLiteral("DELETE FROM rwa_settings WHERE company_id=? AND key=?"),
         {cid, QString::fromLatin1(settings_keys::CLOUD_SYNC_TOKEN)});
    // The blank phone gets the same text as the good one, which proves that the connection is
    // checked first.
    for (const QString& phone : {QStringLiteral("98100"), QStringLiteral(" ")}) {
        const pass_send::SendResult r = send(phone);
        EXPECT_TRUE(r.whatsapp->skipped);
        EXPECT_TRUE(r.portal_not_connected());
        EXPECT_EQ(r.summary_lines(),
                  QStringList{QStringLiteral("WHATSAPP skipped (the residents' portal is not connected)")});
    }
    // Both results are skips, but only the one caused by the missing connection may report itself
    // as such.
    EXPECT_FALSE(blank.portal_not_connected());
    // Covers every send in this test, the refused address included.
    EXPECT_TRUE(portal->requests(PATH).isEmpty());
}

TEST(VisitorPassSendTexts, ShortDatesAndSummaries)
{
    // A "T" or a space may separate date and time, seconds are dropped, and a date alone reads as
    // midnight. A zone mark or a fraction of a second makes the text come back unchanged, as does
    // an empty one.
    const std::pair<const char*, const char*> dates[] = {
        {"2026-05-28T14:00:00", "28 May 14:00"}, {"2026-05-28T14:00", "28 May 14:00"},
        {"2026-12-01 09:05:59", "01 Dec 09:05"}, {"2026-06-05 23:59", "05 Jun 23:59"},
        {"2026-06-05", "05 Jun 00:00"},          {"2026-05-28T14:00:00Z", "2026-05-28T14:00:00Z"},
        {"2026-05-28T14:00:00.5", "2026-05-28T14:00:00.5"}, {"", ""}};
    for (const auto& [given, shown] : dates)
        EXPECT_EQ(pass_send::short_dt(QLatin1String(given)), QLatin1String(shown)) << given;
    // The two flags are sent and skipped, in that order. A skip without a reason reads "not
    // configured".
    EXPECT_EQ((pass_send::ChannelResult{QStringLiteral("sms"), false, true, {}, {}}).summary(),
              QStringLiteral("SMS skipped (not configured)"));
    EXPECT_EQ((pass_send::ChannelResult{QStringLiteral("whatsapp"), false, false, QStringLiteral("HTTP 500"), {}}).summary(),
              QStringLiteral("WHATSAPP failed \u2014 HTTP 500"));
}

} // namespace
