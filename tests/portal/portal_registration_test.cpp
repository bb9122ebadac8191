// The portal stand-in's registration and token checks, through real HTTP
// against the program started on 127.0.0.1.

#include "tests/portal/portal_test_support.h"

namespace {

using PortalRegistration = PortalTest;

TEST_F(PortalRegistration, NewSlugGetsATokenAndIsStoredAsSent)
{
    // The extra members are laid over the standard registration, which supplies the app version
    // and device id checked below.
    const auto reply = portal.call("POST", "/api/v1/sync/bootstrap",
                                   registration("green-park", "key-1", {{"society_name", "Green Park"},
                                                                        {"state_code", "07"}}));
    ASSERT_EQ(reply.json()["ok"], true);
    const QString token = reply.json()["sync_token"].toString();
    EXPECT_GE(token.size(), 32);
    const QJsonObject society = portal.society("green-park");
    EXPECT_EQ(society["name"], "Green Park");
    EXPECT_EQ(society["state_code"], "07");
    EXPECT_EQ(society["app_version"], "0.1.4");
    EXPECT_EQ(society["device_id"], "0123456789abcdef");
    // The society record tells only that a key is stored, not what it is.
    EXPECT_EQ(society["has_account_key"], true);
    EXPECT_EQ(society["valid_tokens"], 1);
    // The token is also used once, since its length alone does not show that the server accepts
    // it.
    EXPECT_EQ(portal.call("GET", "/api/v1/sync/changes", {}, token).status, 200);
}

TEST_F(PortalRegistration, MalformedRequestsAreRefusedInTheBody)
{
    // No slug at all, a slug of blanks only, and one that is too long at 201 characters.
    for (const QJsonObject& body : {QJsonObject{}, QJsonObject{{"society_slug", "   "}},
                                    QJsonObject{{"society_slug", QString(201, 'a')}}}) {
        const auto reply = portal.call("POST", "/api/v1/sync/bootstrap", body);
        // The refusal is read from the body: "ok" is false and "error" has a text. A client of
        // this call cannot go by the status alone.
        EXPECT_EQ(reply.json()["ok"], false);
        EXPECT_FALSE(reply.json()["error"].toString().isEmpty());
        EXPECT_FALSE(reply.json().contains("sync_token"));
    }
}

// Taking over a registered slug: only with a valid token of that society or
// the account key it was registered with.
struct TakeOver {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* first_key;   // account key of the first registration
    const char* again_key;   // account key shown again
    // How a token is shown: not at all, the slug's own old token in the header or in the body as
    // previous_token, or a valid token of a different society in the header.
    enum Token { None, OldAsBearer, OldInBody, OtherSocietys } token;
    bool accepted;
};

// Each case gets a new fixture object, and the test registers the slug itself before trying to
// take it over.
class PortalTakeOver : public PortalTest, public ::testing::WithParamInterface<TakeOver> {};

TEST_P(PortalTakeOver, IsAcceptedOnlyWithTheOldTokenOrTheAccountKey)
{
    const TakeOver c = GetParam();
    const QString old_token = register_society("green-park", c.first_key);
    // The second society supplies a token that is valid but for the wrong slug, and serves at the
    // end as a check that others are not touched.
    const QString other_token = register_society("blue-hills", "other-key");
    QJsonObject body = registration("green-park", c.again_key);
    QString bearer;
    // At most one token is shown, in one place, so an accepted case shows which proof was enough.
    if (c.token == TakeOver::OldAsBearer)
        bearer = old_token;
    else if (c.token == TakeOver::OtherSocietys)
        bearer = other_token;
    else if (c.token == TakeOver::OldInBody)
        body["previous_token"] = old_token;
    const auto reply = portal.call("POST", "/api/v1/sync/bootstrap", body, bearer);

    EXPECT_EQ(reply.json()["ok"], c.accepted);
    if (c.accepted) {
        const QString fresh = reply.json()["sync_token"].toString();
        // Taking over replaces the token: the new one works from now on and the old one gets 401,
        // so the earlier device loses its access.
        EXPECT_NE(fresh, old_token);
        EXPECT_EQ(portal.call("GET", "/api/v1/sync/changes", {}, fresh).status, 200);
        EXPECT_EQ(portal.call("GET", "/api/v1/sync/changes", {}, old_token).status, 401);
    } else {
        EXPECT_FALSE(reply.json()["error"].toString().isEmpty());
        EXPECT_FALSE(reply.json().contains("sync_token"));
        // A refused attempt must change nothing: the old token still works and remains the only
        // valid one.
        EXPECT_EQ(portal.call("GET", "/api/v1/sync/changes", {}, old_token).status, 200);
        EXPECT_EQ(portal.society("green-park")["valid_tokens"], 1);
    }
    // Holds in accepted and refused cases alike: what happens to one slug leaves the tokens of
    // another as they were.
    EXPECT_EQ(portal.call("GET", "/api/v1/sync/changes", {}, other_token).status, 200);
}

// Either proof is enough alone: "SameAccountKey" shows no token, and "OldTokenInBody" passes
// without the account key.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortalTakeOver,
    ::testing::Values(TakeOver{"NothingShown", "key-1", "", TakeOver::None, false},
                      TakeOver{"WrongAccountKey", "key-1", "key-2", TakeOver::None, false},
                      TakeOver{"NoKeyStoredAndNoneShown", "", "", TakeOver::None, false},
                      TakeOver{"NoKeyStoredAnyKeyShown", "", "key-9", TakeOver::None, false},
                      TakeOver{"AnotherSocietysToken", "key-1", "", TakeOver::OtherSocietys, false},
                      TakeOver{"SameAccountKey", "key-1", "key-1", TakeOver::None, true},
                      TakeOver{"OldTokenAsBearer", "", "", TakeOver::OldAsBearer, true},
                      TakeOver{"OldTokenInBody", "key-1", "", TakeOver::OldInBody, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortalRegistration, RevokedTokenNoLongerTakesOver)
{
    const QString old_token = register_society("green-park", "");
    // The token did belong to this slug, and the same call with it still valid is accepted above.
    // Only the revocation makes the difference.
    portal.revoke_tokens("green-park");
    const auto reply = portal.call("POST", "/api/v1/sync/bootstrap", registration("green-park", ""), old_token);
    EXPECT_EQ(reply.json()["ok"], false);
}

// Every call that needs the sync token answers 401 with a JSON body without one.
struct BearerCall {
    const char* method;
    const char* path;
};

class PortalBearer : public PortalTest, public ::testing::WithParamInterface<BearerCall> {};

TEST_P(PortalBearer, MissingUnknownOrRevokedTokenGets401)
{
    // The society exists and has a valid token, so the first two refusals are due to the token
    // shown and not to a missing society.
    const QString token = register_society("green-park", "key-1");
    for (const QString& shown : {QString(), QStringLiteral("not-a-token")}) {
        // The calls carry no usable content, not even a file for the upload paths. The answer is
        // still 401, so the token is checked before the content.
        const auto reply = portal.call(GetParam().method, GetParam().path, {}, shown);
        EXPECT_EQ(reply.status, 401) << shown.toStdString();
        EXPECT_EQ(reply.json()["ok"], false);
    }
    portal.revoke_tokens("green-park");
    // The same token was valid until the line above, so revoking takes effect with the very next
    // call.
    EXPECT_EQ(portal.call(GetParam().method, GetParam().path, {}, token).status, 401);
}

// Each entry becomes a test of its own. A new call that needs the token is covered by adding its
// method and path here.
INSTANTIATE_TEST_SUITE_P(Calls, PortalBearer,
                         ::testing::Values(BearerCall{"POST", "/api/v1/sync/snapshot"},
                                           BearerCall{"GET", "/api/v1/sync/changes"},
                                           BearerCall{"GET", "/api/v1/pending"},
                                           BearerCall{"POST", "/api/v1/society/logo"},
                                           BearerCall{"POST", "/api/v1/society/payqr"}));

} // namespace
