#pragma once
// A society in a company file beside a fresh residents' portal stand-in on
// 127.0.0.1, with this installation's identity (account key) in place.

#include "app/services/portal/cloud_sync.h"
#include "app/services/users/settings.h"
#include "core/platform/installation_identity.h"
#include "tests/app/services/register_fixture.h"
#include "tests/support/portal_stand_in.h"
#include "tests/app/acting_users.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

class CloudSyncFixture : public RegisterFixture {
protected:
    void SetUp() override
    {
        RegisterFixture::SetUp();
        save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key-green-park"));
        portal = std::make_unique<PortalStandIn>();
        svc = make_service();
    }
    void TearDown() override
    {
        // The service goes before the portal whose address it was given, so it never outlives the
        // server it talks to.
        svc.reset();
        portal.reset();
    }

    std::unique_ptr<CloudSyncService> make_service(qint64 company = 0) const
    {
        // The portal must already exist, as its base URL is read here. Each call gives a separate
        // service on the same portal, so a test can run a second one beside svc.
        auto s = std::make_unique<CloudSyncService>(session(company));
        s->act_for(test_system_actor());
        s->set_server_url(portal->base_url());
        return s;
    }
    // The society registered with the portal, with flats.
    void activate_with_two_flats()
    {
        // Registration comes before the flats are added, so both flats are new to a society that
        // is already registered.
        svc->bootstrap();
        a101 = add_flat(QStringLiteral("A-101"));
        a102 = add_flat(QStringLiteral("A-102"));
    }
    SettingsService settings(qint64 company = 0) const { return SettingsService(session(company)).acting_for(test_admin_actor()); }
    // A setting that was never stored comes back as a null string, so isEmpty cannot tell it from
    // one stored empty.
    QString setting(const char* key) const { return settings().get(QString::fromLatin1(key)).value_or(QString()); }
    // Reads the stored column directly, past SettingsService, so a test can compare the value at
    // rest with what setting returns.
    QString raw_setting(const char* key) const
    {
        return scalar(QStringLiteral("SELECT value FROM rwa_settings WHERE company_id=? AND key=?"),
                      {cid, QString::fromLatin1(key)})
            .toString();
    }
    QString slug() const { return setting(settings_keys::CLOUD_SOCIETY_SLUG); }

    // The bodies the portal received on a path, oldest first.
    QList<QJsonObject> bodies(const QString& path) const
    {
        QList<QJsonObject> out;
        // A request without a JSON object under "json" still adds an empty object, so the list
        // keeps one entry per request.
        for (const QJsonValue& v : portal->requests(path))
            out << v.toObject().value(QStringLiteral("json")).toObject();
        return out;
    }
    // Ids become text in the order of the rows. A row that lacks the key, or holds no integer
    // there, gives "0" and is not dropped.
    static QStringList ids_of(const QJsonArray& rows, const char* key = "desktop_id")
    {
        QStringList out;
        for (const QJsonValue& v : rows)
            out << QString::number(v.toObject().value(QLatin1String(key)).toInteger());
        return out;
    }

    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<CloudSyncService> svc;
    // Both stay 0 until activate_with_two_flats has run.
    qint64 a101 = 0, a102 = 0;
};
