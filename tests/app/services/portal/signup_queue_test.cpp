// The sign-up queue calls against the portal stand-in: the list request, the
// decision requests with their exact bodies, and what each kind of reply
// becomes.

#include "app/services/portal/signup_decisions.h"
#include "app/services/portal/signup_queue.h"
#include "tests/app/services/cloud_sync_fixture.h"

using signup_queue::perform;

// Gives each test an activated society, its token, and a request log emptied after the bootstrap,
// so the counts below cover only the calls the test makes itself.
class SignupQueue : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        svc->bootstrap();
        token = svc->sync_token();
        portal->clear_requests();
    }
    // The extra slashes on the base address must be dropped when the request is built, or the
    // logged paths would not match. The path is dereferenced unchecked, so the id must be one that
    // decision_path accepts.
    signup_queue::QueueRequest decision(const QJsonValue& id, const char* action, const json_text::Members& body) const
    {
        return signup_queue::make_request(portal->base_url() + "//", token, "post",
                                          *signup_queue::decision_path(id, QString::fromLatin1(action)), body);
    }
    qint64 claim(const QString& status, const QJsonObject& extra = {}) const
    {
        QJsonObject c = extra;
        c["status"] = status;
        if (!c.contains("submitted_name"))
            c["submitted_name"] = "Asha Rao";
        return portal->add_claim(slug(), c);
    }
    // Reads the claim back through the list call, which itself adds a request to the log. An
    // unknown id gives an empty object.
    QJsonObject stored_claim(qint64 id) const
    {
        const auto r = perform(signup_queue::list_request(portal->base_url(), token, "ALL"));
        for (const QJsonValue& v : r.result->toObject().value("items").toArray())
            if (v.toObject().value("id").toInteger() == id)
                return v.toObject();
        return {};
    }
    QString token;
};

TEST_F(SignupQueue, TheListAsksForOnePageOfTheChosenStatus)
{
    claim("PENDING");
    claim("APPROVED");
    claim("NEEDS_INFO");
    const auto open = perform(signup_queue::list_request(portal->base_url() + "///", token, "ALL_OPEN"));
    ASSERT_TRUE(open.result) << open.error.toStdString();
    // Two of the three claims are open: PENDING and NEEDS_INFO count, APPROVED does not.
    EXPECT_EQ(open.result->toObject().value("items").toArray().size(), 2);
    EXPECT_FALSE(open.result->toObject().value("society_name").toString().isEmpty());

    const QJsonArray calls = portal->requests("/api/v1/pending");
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject call = calls.at(0).toObject();
    // The whole query string is compared, so the page size, the offset and the order of the
    // parameters are all fixed here.
    EXPECT_EQ(call.value("query_string").toString(), "status_filter=ALL_OPEN&limit=200&offset=0");
    EXPECT_EQ(call.value("authorization").toString(), "Bearer " + token);
}

TEST_F(SignupQueue, DecisionsPostTheirBodiesAndThePortalRecordsThem)
{
    const qint64 a = claim("PENDING");
    const qint64 r = claim("PENDING");
    const qint64 e = claim("PENDING", {{"submitted_email", "old@example.com"}});

    const auto approved = perform(decision(a, "approve", SignupDecisionService::approve_body()));
    ASSERT_TRUE(approved.result) << approved.error.toStdString();
    EXPECT_TRUE(approved.result->toObject().value("ok").toBool());
    EXPECT_TRUE(perform(decision(r, "reject", SignupDecisionService::reject_body("  not a resident  "))).result);
    // The empty email is sent as an empty string, not left out; that is what clears the old
    // address on the portal.
    const EditedSignup edited{" Asha R. Rao ", "98100 00001", "", "TENANT"};
    EXPECT_TRUE(perform(decision(e, "edit-and-approve", SignupDecisionService::edit_body(edited))).result);

    // Taken before the stored_claim calls below, since each of those would add a list request and
    // spoil the count of three.
    const QJsonArray calls = portal->requests();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.at(0)["path"].toString(), QStringLiteral("/api/v1/pending/%1/approve").arg(a));
    EXPECT_EQ(calls.at(0)["json"].toObject(), QJsonObject({{"decided_by", "manager"}}));
    EXPECT_EQ(calls.at(1)["path"].toString(), QStringLiteral("/api/v1/pending/%1/reject").arg(r));
    // The reason is trimmed before it is sent.
    EXPECT_EQ(calls.at(1)["json"].toObject(), QJsonObject({{"reason", "not a resident"}, {"decided_by", "manager"}}));
    EXPECT_EQ(calls.at(1)["content_type"].toString(), "application/json");
    // The members go in the portal's order.
    EXPECT_EQ(json_text::dumps(SignupDecisionService::edit_body(edited)),
              R"({"name": "Asha R. Rao", "phone": "98100 00001", "email": "", "role": "TENANT", "decided_by": "manager"})");

    EXPECT_EQ(stored_claim(a)["status"].toString(), "APPROVED");
    EXPECT_EQ(stored_claim(r)["reject_reason"].toString(), "not a resident");
    const QJsonObject e_now = stored_claim(e);
    EXPECT_EQ(e_now["submitted_name"].toString(), "Asha R. Rao");
    EXPECT_EQ(e_now["submitted_email"].toString(), "");
    EXPECT_EQ(e_now["role_label"].toString(), "TENANT");

    // Decided once only.
    EXPECT_EQ(perform(decision(a, "reject", SignupDecisionService::reject_body("x"))).error,
              "This sign-up is already APPROVED.");
}

TEST(SignupQueuePath, OnlyPlainIdsMakeAnAddress)
{
    // Whole numbers and strings of letters, digits, underscore and hyphen are accepted as ids.
    EXPECT_EQ(signup_queue::decision_path(42, "reject"), "/api/v1/pending/42/reject");
    EXPECT_EQ(signup_queue::decision_path(QStringLiteral("aB_9-x"), "approve"), "/api/v1/pending/aB_9-x/approve");
    // The id becomes one segment of the path. A slash, question mark, space or percent sign could
    // turn it into a different address, and an empty id would leave the segment blank. Fractions,
    // negative numbers, null and objects are no ids either. All of them give no path.
    for (const QJsonValue& bad : {QJsonValue(QStringLiteral("../sync/bootstrap")), QJsonValue(QStringLiteral("7?x=1")),
                                  QJsonValue(QStringLiteral("a b")), QJsonValue(QStringLiteral("%2e")),
                                  QJsonValue(QString()), QJsonValue(1.5), QJsonValue(-3), QJsonValue(),
                                  QJsonValue(QJsonObject{{"id", 1}})})
        EXPECT_FALSE(signup_queue::decision_path(bad, "approve")) << json_text::dumps(bad.toVariant()).toStdString();
}

// One scripted reply and the error text it must become. The name ends up in the test's own name,
// so it has to be unique and free of spaces.
struct SignupReplyCase {
    const char* name;
    int status;
    QByteArray body;
    QString error;
};

class SignupQueueReplies : public SignupQueue, public ::testing::WithParamInterface<SignupReplyCase> {};

TEST_P(SignupQueueReplies, EachFailureHasItsSentence)
{
    const SignupReplyCase& c = GetParam();
    const qint64 id = claim("PENDING");
    PortalScript s;
    s.path = QStringLiteral("/api/v1/pending/%1/approve").arg(id);
    s.status = c.status;
    s.body = c.body;
    s.content_type = c.body.startsWith('<') ? "text/html" : "application/json";
    portal->script(s);
    const auto reply = perform(decision(id, "approve", SignupDecisionService::approve_body()));
    // No case here yields a result, but the error can be empty too: a body of null gives neither.
    // Callers must not take an empty error for success.
    EXPECT_FALSE(reply.result);
    EXPECT_EQ(reply.error, c.error);
    EXPECT_EQ(stored_claim(id)["status"].toString(), "PENDING");
}

// 313 characters long, 6 + 300 + 7. The message quotes the first 200, which are the opening tag
// and 194 letters.
const QByteArray kHtml = "<html>" + QByteArray(300, 'x') + "</html>";

// The cases fix which text wins. 401 has its own sentence whatever the body says; otherwise detail
// comes before error, an empty detail is passed over, and with neither the status number is shown.
// A redirect fails even when its body says ok, and a 200 still fails when the body is empty or is
// not an object.
INSTANTIATE_TEST_SUITE_P(
    Replies, SignupQueueReplies,
    ::testing::Values(
        SignupReplyCase{"Unauthorised", 401, R"({"detail": "bad token"})",
                  QStringLiteral("Sync token rejected \u2014 re-activate cloud sync.")},
        SignupReplyCase{"Detail", 404, R"({"detail": "Sign-up not found.", "error": "nf"})", "Sign-up not found."},
        SignupReplyCase{"ErrorOnly", 409, R"({"detail": "", "error": "already decided"})", "already decided"},
        SignupReplyCase{"EmptyObject", 404, "{}", "HTTP 404"},
        SignupReplyCase{"Html", 502, kHtml, "Non-JSON response: " + QString::fromLatin1(kHtml.left(200))},
        SignupReplyCase{"EmptyBody", 200, "", "Non-JSON response: "},
        SignupReplyCase{"Redirect", 302, R"({"ok": true})", "HTTP 302"},
        SignupReplyCase{"Null", 200, "null", ""},
        SignupReplyCase{"NotAnObject", 200, "[1]", "Unexpected response from the portal."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignupQueue, NothingIsSentWithoutATokenOrToAnotherComputerInClear)
{
    const qint64 id = claim("PENDING");
    auto no_token = decision(id, "approve", SignupDecisionService::approve_body());
    // A token made only of spaces counts as none.
    no_token.sync_token = "  ";
    EXPECT_EQ(perform(no_token).error, signup_queue::NOT_ACTIVATED_TEXT);
    // The token is valid again, so the plain http address of another host is the only thing left
    // to refuse.
    auto clear = no_token;
    clear.sync_token = token;
    clear.base_url = "http://portal.example.com";
    EXPECT_EQ(perform(clear).error, cloud_sync::ADDRESS_REFUSED_TEXT);
    EXPECT_TRUE(portal->requests().isEmpty());

    // Nobody listens on port 1: the client's own wording after "Network error: ".
    auto offline = clear;
    // Plain http is accepted for the local machine, so this request gets past the address check
    // and fails only when connecting.
    offline.base_url = QStringLiteral("http://127.0.0.1:1");
    EXPECT_TRUE(perform(offline).error.startsWith("Network error: ")) << perform(offline).error.toStdString();
}
