// Registration with the residents' portal stand-in and the sync settings.

#include "app/services/users/auth.h"
#include "core/platform/secret_box.h"
#include "tests/app/services/cloud_sync_fixture.h"

namespace sk = settings_keys;

using CloudSyncSettings = CloudSyncFixture;

// Request paths begin with a slash, so every trailing slash is dropped from the stored address,
// not just one. A blank address counts as none and brings back the default.
TEST_F(CloudSyncSettings, ServerAddressIsTrimmedAndFallsBackToTheDefault)
{
    svc->set_server_url(QStringLiteral("  http://127.0.0.1:9/base//  "));
    EXPECT_EQ(svc->server_url(), QStringLiteral("http://127.0.0.1:9/base"));
    svc->set_server_url(QStringLiteral("   "));
    EXPECT_EQ(svc->server_url(), cloud_sync::default_sync_server());
}

TEST_F(CloudSyncSettings, EnabledReadsTheUsualWordsForOn)
{
    // Spaces and letter case are ignored, but only known words count: "2" is off although it is a
    // non-zero number, and so is an empty value.
    for (const auto& [stored, on] : std::vector<std::pair<QString, bool>>{
             {"yes", true}, {"  TRUE ", true}, {"1", true}, {"2", false}, {"off", false}, {"", false}}) {
        // Written straight to the settings, since set_enabled() takes a bool and could not store
        // these spellings.
        settings().set(QString::fromLatin1(sk::CLOUD_ENABLED), stored);
        EXPECT_EQ(svc->is_enabled(), on) << stored.toStdString();
    }
}

TEST_F(CloudSyncSettings, SlugIsDerivedOnceFromTheName)
{
    // Each name gets a company of its own, because a slug is kept once derived and a second name
    // on the same company would not be tried.
    const auto slug_for = [this](const QString& name) {
        const qint64 id = new_company(name, false);
        return CloudSyncService(test_session(*db, id)).society_slug();
    };
    // Letters become lower case and each run of other characters becomes one hyphen: the comma and
    // space give a single one, and the apostrophe turns "2's" into "2-s".
    EXPECT_EQ(slug_for(QStringLiteral("Green Park, Phase 2's")), QStringLiteral("green-park-phase-2-s"));
    EXPECT_EQ(slug_for(QStringLiteral("  - Sunrise -- Towers -  ")), QStringLiteral("sunrise-towers"));
    const qint64 hindi = new_company(QStringLiteral("\u0917\u0941\u0932\u092E\u094B\u0939\u0930"), false);
    // No Latin letter or digit is left in this name, so the slug falls back to the company's id.
    EXPECT_EQ(CloudSyncService(test_session(*db, hindi)).society_slug(), QStringLiteral("society-%1").arg(hindi));
    // The slug would be 63 letters, a hyphen and "b", 65 characters in all. It is cut to 64 after
    // the outer hyphens were trimmed, so this one ends in a hyphen.
    const QString long_slug = slug_for(QString(63, QLatin1Char('a')) + QStringLiteral(" b"));
    EXPECT_EQ(long_slug, QString(63, QLatin1Char('a')) + QLatin1Char('-'));

    // Kept once derived, whatever the society is called later.
    EXPECT_EQ(svc->society_slug(), QStringLiteral("green-park"));
    exec(QStringLiteral("UPDATE companies SET name='Renamed' WHERE id=?"), {cid});
    EXPECT_EQ(svc->status().society_slug, QStringLiteral("green-park"));
}

// Plain http is accepted only where the traffic stays on this machine; https is accepted for any
// of the hosts tried.
TEST(CloudSyncAddress, OnlyHttpsOrLoopbackHttpIsUsedAndEmptyIsRefused)
{
    for (const char* ok : {"https://portal.example.org", "https://10.0.0.5:8443/x", "http://127.0.0.1:8080",
                           "http://localhost:1", "http://[::1]:9"})
        EXPECT_NO_THROW(cloud_sync::check_base_address(QString::fromLatin1(ok))) << ok;
    // The second address only begins like loopback and is really another host, so comparing the
    // start of the text would let it through. A private network address is not loopback either,
    // and an address without a scheme is refused.
    for (const char* bad : {"http://portal.example.org", "http://127.0.0.1.example.org", "http://10.0.0.1",
                            "ftp://127.0.0.1", "portal.example.org"}) {
        try {
            cloud_sync::check_base_address(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const CloudSyncError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(cloud_sync::ADDRESS_REFUSED_TEXT));
        }
    }
    // A blank address has its own message, so the user learns that nothing is configured and not
    // that an address was refused.
    try {
        cloud_sync::check_base_address(QStringLiteral("  "));
        ADD_FAILURE();
    } catch (const CloudSyncError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No sync server URL is configured."));
    }
}

// The token is looked up before any request is made, so a society that never registered causes no
// traffic at all.
TEST_F(CloudSyncSettings, NoTokenMeansNotBootstrappedAndNothingSent)
{
    EXPECT_THROW(svc->auth_headers(), NotBootstrapped);
    try {
        svc->push();
        ADD_FAILURE();
    } catch (const NotBootstrapped& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(cloud_sync::NOT_BOOTSTRAPPED_TEXT));
    }
    EXPECT_TRUE(portal->requests().isEmpty());
}

using CloudSyncRegistration = CloudSyncFixture;

TEST_F(CloudSyncRegistration, RegisteringStoresTheTokenProtectedAndSwitchesSyncOn)
{
    // Switched off first, so that finding it on afterwards can only be the work of bootstrap().
    svc->set_enabled(false);
    svc->bootstrap();

    const QString token = svc->sync_token();
    ASSERT_FALSE(token.isEmpty());
    // Checks both the protected form and that the token cannot be read inside the stored text.
    EXPECT_TRUE(SecretBox::is_protected(raw_setting(sk::CLOUD_SYNC_TOKEN)));
    EXPECT_FALSE(raw_setting(sk::CLOUD_SYNC_TOKEN).contains(token));
    EXPECT_TRUE(svc->is_enabled());
    EXPECT_EQ(svc->auth_headers(), http_client::Pairs({{"Authorization", "Bearer " + token}}));

    const QJsonObject sent = bodies(QStringLiteral("/api/v1/sync/bootstrap")).value(0);
    // keys() comes back sorted and is compared as a whole, so a field added to or missing from the
    // registration fails here.
    EXPECT_EQ(sent.keys(), QStringList({"account_key", "app_version", "device_id", "society_name", "society_slug",
                                        "state_code"}));
    EXPECT_EQ(sent.value("app_version").toString(), QStringLiteral("0.1.4"));
    EXPECT_EQ(sent.value("society_slug").toString(), QStringLiteral("green-park"));
    EXPECT_EQ(sent.value("account_key").toString(), QStringLiteral("acct-key-green-park"));
    EXPECT_EQ(sent.value("device_id").toString(), compute_machine_id());
    EXPECT_TRUE(portal->society(slug()).value("has_account_key").toBool());
}

// The slug alone does not prove ownership: two companies with the same name derive the same one,
// and the portal must tell them apart.
TEST_F(CloudSyncRegistration, AnotherInstallationCannotTakeOverTheSociety)
{
    svc->bootstrap();
    const QString token = svc->sync_token();

    // A second desktop with the same society name, another account key and no token.
    const qint64 twin = new_company(QStringLiteral("Green Park"), false);
    save_installation_identity(QStringLiteral("IN"), QStringLiteral("someone-else"));
    auto intruder = make_service(twin);
    EXPECT_EQ(intruder->society_slug(), QStringLiteral("green-park"));
    EXPECT_THROW(intruder->bootstrap(), CloudSyncError);
    // The refusal must leave nothing behind that would let the second desktop push.
    EXPECT_TRUE(intruder->sync_token().isEmpty());
    EXPECT_FALSE(intruder->is_enabled());

    // The society's own desktop re-registers with its old token.
    svc->bootstrap();
    // Registering again replaces the token, while the request itself still carried the old one as
    // proof.
    EXPECT_NE(svc->sync_token(), token);
    EXPECT_EQ(portal->requests("/api/v1/sync/bootstrap").last().toObject().value("authorization").toString(),
              "Bearer " + token);
}

TEST_F(CloudSyncRegistration, RefusedOrMalformedRepliesStoreNothing)
{
    svc->bootstrap();
    // Switched off after a good registration, so that a failed attempt which turned sync on or
    // replaced the token would show.
    svc->set_enabled(false);
    const QString token = svc->sync_token();
    struct Case {
        int status;
        QByteArray body;
        QString error;
    };
    const QString html = QStringLiteral("<html>") + QString(300, QLatin1Char('x'));
    // JSON without a usable token gives the reply's own error text, or bootstrap_failed if it has
    // none; an array counts as such a reply. A body that is not JSON is quoted up to 200
    // characters, so the 306 characters of the HTML page are cut.
    const std::vector<Case> cases = {
        {200, R"({"ok": true})", "bootstrap_failed"},
        {200, R"({"ok": true, "sync_token": ""})", "bootstrap_failed"},
        {200, "[1, 2]", "bootstrap_failed"},
        {500, "{}", "bootstrap_failed"},
        {200, R"({"ok": false, "error": "slug taken"})", "slug taken"},
        {502, html.toUtf8(), "Sync server non-JSON: " + html.left(200)},
        {200, "", "Sync server non-JSON: "},
    };
    for (const Case& c : cases) {
        PortalScript s;
        s.path = QStringLiteral("/api/v1/sync/bootstrap");
        s.status = c.status;
        s.body = c.body;
        portal->script(s);
        try {
            svc->bootstrap();
            ADD_FAILURE() << c.body.toStdString();
        } catch (const CloudSyncError& e) {
            EXPECT_EQ(e.message(), c.error) << c.body.toStdString();
        }
        EXPECT_EQ(svc->sync_token(), token);
        EXPECT_FALSE(svc->is_enabled());
    }
}

TEST_F(CloudSyncRegistration, UnreachablePortalIsATransportFailure)
{
    // Nothing is expected to listen on this loopback port, so the connection itself fails and
    // there is no reply to read.
    svc->set_server_url(QStringLiteral("http://127.0.0.1:1"));
    try {
        svc->bootstrap();
        ADD_FAILURE();
    } catch (const CloudSyncError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Couldn't reach the sync server: "))) << e.message().toStdString();
    }
    EXPECT_TRUE(svc->sync_token().isEmpty());
}

TEST_F(CloudSyncRegistration, ActivateAndTheSwitchNeedEditSettings)
{
    // May view the audit log but not edit settings. Both calls must be refused before the portal
    // is contacted, hence the empty request list.
    Actor viewer{3, QStringLiteral("viewer"), {QString::fromLatin1(auth::VIEW_AUDIT)}};
    svc->act_for(viewer);
    EXPECT_THROW(svc->bootstrap(), UserError);
    EXPECT_THROW(svc->set_enabled(true), UserError);
    EXPECT_TRUE(portal->requests().isEmpty());
    EXPECT_FALSE(svc->is_enabled());

    Actor admin{1, QStringLiteral("admin"), {QString::fromLatin1(auth::EDIT_SETTINGS)}};
    svc->act_for(admin);
    svc->bootstrap();
    EXPECT_TRUE(svc->is_enabled());
}

// The address decides where the token and the residents' data go: only a
// role that may edit settings changes it, and a refusal leaves it as it was.
TEST_F(CloudSyncSettings, OnlyARoleThatEditsSettingsChangesTheServerAddress)
{
    const QString before = svc->server_url();
    const QString elsewhere = QStringLiteral("https://elsewhere.example.org");
    const struct {
        const char* role;
        bool allowed;
    } cases[] = {
        {auth::ROLE_TREASURER, false},
        {auth::ROLE_SECRETARY, false},
        {auth::ROLE_AUDITOR, false},
        {auth::ROLE_ADMIN, true},
    };
    // The admin comes last because that case really changes the address; the refusals before it
    // are compared with the old one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        svc->act_for(test_actor(QString::fromLatin1(c.role)));
        if (c.allowed) {
            svc->set_server_url(elsewhere);
            EXPECT_EQ(svc->server_url(), elsewhere);
        } else {
            EXPECT_THROW(svc->set_server_url(elsewhere), UserError);
            EXPECT_EQ(svc->server_url(), before);
        }
    }
    svc->act_for(test_nobody_actor());
    // Tries to set the earlier address, which differs from the current one, so a change that
    // slipped through would be seen.
    EXPECT_THROW(svc->set_server_url(before), UserError);
    EXPECT_EQ(svc->server_url(), elsewhere);
}
