// The diagnostics bundle and its send to the portal stand-in.

#include "app/services/users/auth.h"
#include "app/services/portal/diagnostics.h"
#include "tests/app/services/cloud_sync_fixture.h"

namespace sk = settings_keys;

using Diagnostics = CloudSyncFixture;

// Fills the install with a token, join code, pincode, one flat and one member, then searches the
// whole rendered bundle text, so a secret is caught under whatever key it might turn up.
TEST_F(Diagnostics, TheBundleCarriesStateButNoSecrets)
{
    svc->bootstrap();
    add_flat(QStringLiteral("A-101"));
    person(QStringLiteral("Asha Rao"), 0, QStringLiteral("98100 00001"), QStringLiteral("asha@example.org"));
    svc->push();
    settings().set(QString::fromLatin1(sk::SOCIETY_PINCODE), QStringLiteral("110001"));
    // 1500 characters go in and the bundle shows 1000, so a long error text is cut somewhere on
    // its way into the bundle.
    diagnostics::record_last_error(test_session(*db, cid), QString(1500, QLatin1Char('e')));

    const diagnostics::DiagBundle bundle = diagnostics::build_bundle(*svc);
    const QString text = json_text::dumps(bundle);
    // A name and a phone are searched by their first part, which also catches a partial leak. An
    // empty string is contained in any text, so the stored token and join values must really be
    // set here or this loop fails.
    for (const QString& secret : {svc->sync_token(), setting(sk::CLOUD_JOIN_CODE), setting(sk::CLOUD_JOIN_TOKEN),
                                  QStringLiteral("110001"), QStringLiteral("Asha"), QStringLiteral("98100"),
                                  QStringLiteral("acct-key")})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();

    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    // The keys are read from the bundle itself because QJsonObject sorts its keys and would lose
    // the order checked below.
    QStringList keys;
    for (const auto& [k, v] : bundle)
        keys << k;
    EXPECT_EQ(keys, QStringList({"app_version", "os", "society_slug", "cloud", "self_claim", "last_error", "counts"}));
    EXPECT_TRUE(o.value("cloud").toObject().value("sync_token_present").toBool());
    EXPECT_TRUE(o.value("self_claim").toObject().value("pin_code_set").toBool());
    EXPECT_TRUE(o.value("self_claim").toObject().value("join_token_present").toBool());
    EXPECT_EQ(o.value("last_error").toString().size(), 1000);
    EXPECT_EQ(o.value("counts").toObject(), QJsonObject({{"flats", 1}, {"members", 1}}));

    const QString ref = diagnostics::send_to_support(*svc, bundle);
    EXPECT_FALSE(ref.isEmpty());
    const QJsonObject sent = portal->requests(QStringLiteral("/api/v1/diag")).last().toObject();
    EXPECT_EQ(sent.value("authorization").toString(), "Bearer " + svc->sync_token());
    EXPECT_EQ(sent.value("json").toObject(), o);
}

TEST_F(Diagnostics, SendWithoutTokenAndItsFailures)
{
    // This test does not bootstrap, so there is no sync token; the bundle is still sent, just
    // without an authorization header.
    const diagnostics::DiagBundle bundle = diagnostics::build_bundle(*svc);
    diagnostics::send_to_support(*svc, bundle);
    EXPECT_TRUE(portal->requests(QStringLiteral("/api/v1/diag")).last().toObject().value("authorization").isNull());

    // Gives the message of a UserError, or an empty string when the send succeeds. Any other
    // exception type passes through and fails the test.
    const auto failure = [&] {
        try {
            diagnostics::send_to_support(*svc, bundle);
        } catch (const UserError& e) {
            return e.message();
        }
        return QString();
    };
    portal->script_status(QStringLiteral("/api/v1/diag"), 500);
    EXPECT_TRUE(failure().startsWith(QStringLiteral("500 "))) << failure().toStdString();
    portal->script_malformed(QStringLiteral("/api/v1/diag"));
    EXPECT_TRUE(failure().startsWith(QStringLiteral("Unexpected response: ")));
    PortalScript s;
    s.path = QStringLiteral("/api/v1/diag");
    s.status = 201;
    s.body = QByteArray(R"({"ref": null})");
    portal->script(s);
    // A successful reply whose ref is null is not a failure: the caller gets an empty reference.
    EXPECT_EQ(diagnostics::send_to_support(*svc, bundle), QString());

    // An actor with an empty permission list is refused; only the presence of a message is
    // checked, not its wording.
    svc->act_for(Actor{3, QStringLiteral("viewer"), {}});
    EXPECT_FALSE(failure().isEmpty());
}

TEST_F(Diagnostics, LastErrorIsClearedByAnEmptyMessage)
{
    diagnostics::record_last_error(test_session(*db, cid), QStringLiteral("push: down"));
    EXPECT_EQ(setting(sk::CLOUD_LAST_ERROR), QStringLiteral("push: down"));
    // An empty message is how the last error is reset, so callers need no separate clearing call.
    diagnostics::record_last_error(test_session(*db, cid), QString());
    EXPECT_EQ(setting(sk::CLOUD_LAST_ERROR), QString());
    const QJsonObject o = QJsonDocument::fromJson(json_text::dumps(diagnostics::build_bundle(*svc)).toUtf8())
                              .object();
    EXPECT_FALSE(o.value("cloud").toObject().value("bootstrapped").toBool());
    EXPECT_FALSE(o.value("self_claim").toObject().value("pin_code_set").toBool());
}
