// The sync cycle against the portal stand-in: push then pull, the single
// re-registration a user-started cycle may make, one cycle per society at a
// time, and the image uploads after a confirmed push.

#include "app/services/portal/cloud_sync_images.h"
#include "tests/app/services/cloud_sync_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_clock.h"

#include <QFile>
#include <QThread>

#include <atomic>
#include <thread>

namespace sk = settings_keys;

class CloudSyncCycle : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        add_flat(QStringLiteral("A-101"));
    }
    int calls(const char* path) const { return int(portal->requests(QString::fromLatin1(path)).size()); }
};

TEST_F(CloudSyncCycle, ACleanCycleReportsBothHalves)
{
    svc->bootstrap();
    portal->add_complaint(slug(), {{"title", "Lift"}});
    const SyncReport r = svc->sync_all();
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("; ").toStdString();
    EXPECT_EQ(r.pushed.size(), 6);
    EXPECT_EQ(r.pushed.at(0), qMakePair(QStringLiteral("flats_upserted"), qint64(1)));
    EXPECT_EQ(r.pulled.at(0), qMakePair(QStringLiteral("complaints"), qint64(1)));
}

TEST_F(CloudSyncCycle, AReconnectCycleRegistersAgainOnceWhenTheTokenIsRefused)
{
    svc->bootstrap();
    const QString old_token = svc->sync_token();
    portal->revoke_tokens(slug());
    LogCapture logs;
    const SyncReport r = svc->sync_all(CloudSyncService::Reauth::once);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("; ").toStdString();
    EXPECT_NE(svc->sync_token(), old_token);
    EXPECT_EQ(calls("/api/v1/sync/bootstrap"), 2);
    EXPECT_EQ(calls("/api/v1/sync/snapshot"), 2);
    EXPECT_EQ(calls("/api/v1/sync/changes"), 1);
    EXPECT_TRUE(logs.all().contains(QStringLiteral("re-registering this society")));

    // Refused twice: one error, no third push.
    portal->script_status(QStringLiteral("/api/v1/sync/snapshot"), 401, 2);
    const SyncReport twice = svc->sync_all(CloudSyncService::Reauth::once);
    EXPECT_EQ(twice.errors, QStringList({QStringLiteral("push: ") + cloud_sync::TOKEN_REJECTED_TEXT}));
    EXPECT_EQ(calls("/api/v1/sync/snapshot"), 4);
    EXPECT_EQ(calls("/api/v1/sync/bootstrap"), 3);
}

TEST_F(CloudSyncCycle, ABackgroundCycleNeverRegistersNorSwitchesSyncOn)
{
    // Never activated.
    SyncReport r = svc->sync_all();
    EXPECT_EQ(r.errors, QStringList({QStringLiteral("push: ") + cloud_sync::NOT_BOOTSTRAPPED_TEXT}));
    EXPECT_FALSE(svc->is_enabled());
    // Activated, switched off, then the portal refuses the token.
    svc->bootstrap();
    svc->set_enabled(false);
    portal->revoke_tokens(slug());
    r = svc->sync_all();
    EXPECT_EQ(r.errors, QStringList({QStringLiteral("push: ") + cloud_sync::TOKEN_REJECTED_TEXT}));
    EXPECT_EQ(calls("/api/v1/sync/bootstrap"), 1);
    EXPECT_FALSE(svc->is_enabled());
}

TEST_F(CloudSyncCycle, AFailedPushSkipsThePullAndAFailedPullKeepsThePushCounts)
{
    svc->bootstrap();
    portal->script_status(QStringLiteral("/api/v1/sync/snapshot"), 500);
    SyncReport r = svc->sync_all();
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors.at(0).startsWith(QStringLiteral("push: Push failed: ")));
    EXPECT_TRUE(r.pulled.isEmpty());
    EXPECT_EQ(calls("/api/v1/sync/changes"), 0);

    portal->script_status(QStringLiteral("/api/v1/sync/changes"), 500);
    r = svc->sync_all();
    EXPECT_EQ(r.errors, QStringList({QStringLiteral("pull: Pull failed: HTTP 500")}));
    EXPECT_EQ(r.pushed.size(), 6);
}

TEST_F(CloudSyncCycle, OverlappingCyclesOfOneSocietyRunOneAtATime)
{
    svc->bootstrap();
    portal->add_complaint(slug(), {{"title", "Lift"}});
    // The first cycle's snapshot stays under way until the second has run.
    portal->script_hold(QStringLiteral("/api/v1/sync/snapshot"));
    SyncReport first;
    std::thread worker([&] {
        CloudSyncService own(test_session(Database::at_path(db->path()), cid));
        first = own.sync_all();
        own.db().close();
    });
    while (!CloudSyncService::cycle_running(test_session(*db, cid)))
        QThread::msleep(5);
    const SyncReport second = make_service()->sync_all();
    while (calls("/api/v1/sync/snapshot") == 0)
        QThread::msleep(5);
    portal->release();
    EXPECT_TRUE(second.skipped);
    EXPECT_TRUE(second.errors.isEmpty());
    worker.join();
    EXPECT_FALSE(first.skipped);
    EXPECT_TRUE(first.errors.isEmpty()) << first.errors.join("; ").toStdString();
    EXPECT_FALSE(CloudSyncService::cycle_running(test_session(*db, cid)));
    EXPECT_EQ(calls("/api/v1/sync/snapshot"), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_complaints")), 1);
    // Another society of the same file is not held up.
    EXPECT_FALSE(CloudSyncService::cycle_running(test_session(*db, other)));
}

// Cancelling (a window closing, the company switching) ends a request under
// way at once, even while the portal says nothing at all.
TEST_F(CloudSyncCycle, ACancelStopsTheRequestUnderWay)
{
    svc->bootstrap();
    // Nothing but the cancel can end the call: the portal holds its answer,
    // and the client's own time-out runs on a clock nobody moves.
    const TestClock clock;
    portal->script_hold(QStringLiteral("/api/v1/sync/snapshot"));
    std::atomic<bool> returned{false};
    std::thread canceller([&] {
        while (calls("/api/v1/sync/snapshot") == 0)
            QThread::msleep(5);
        svc->cancel();
        // A cancel that does not end the call fails the test instead of hanging it.
        for (int i = 0; i < 6000 && !returned; ++i)
            QThread::msleep(10);
        portal->release();
    });
    const SyncReport r = svc->sync_all();
    returned = true;
    canceller.join();
    EXPECT_EQ(r.errors, QStringList{QStringLiteral("push: ") + QString::fromUtf8(cloud_sync::CANCELLED_TEXT)});
    EXPECT_TRUE(r.pulled.isEmpty());
    EXPECT_EQ(calls("/api/v1/sync/changes"), 0);
}

// Replies a cycle may not use: a redirect (never followed, its body never
// shown) and a reply past the portal's size cap. The half they hit fails with
// a sentence, and neither stamp moves.
TEST_F(CloudSyncCycle, RedirectsAndOversizedRepliesFailTheirHalfAndMoveNoStamp)
{
    svc->bootstrap();
    svc->sync_all();
    QString pushed = setting(sk::CLOUD_LAST_PUSHED_AT);
    const QString pulled = setting(sk::CLOUD_LAST_PULLED_AT);
    ASSERT_FALSE(pulled.isEmpty());
    const QByteArray moved = R"({"error": "moved", "to": "https://elsewhere.example"})";
    const QByteArray oversized = R"({"ok": true, "pad": ")" + QByteArray(cloud_sync::MAX_REPLY_BYTES, 'x') + R"("})";
    const QString redirect = QString::fromUtf8(cloud_sync::REDIRECT_TEXT);
    struct Case {
        const char* path;
        int status;
        QByteArray body;
        QString error;
    };
    const Case cases[] = {
        {"/api/v1/sync/snapshot", 302, moved, QStringLiteral("push: ") + redirect},
        {"/api/v1/sync/snapshot", 307, moved, QStringLiteral("push: ") + redirect},
        {"/api/v1/sync/changes", 302, moved, QStringLiteral("pull: ") + redirect},
        {"/api/v1/sync/changes", 307, moved, QStringLiteral("pull: ") + redirect},
        {"/api/v1/sync/changes", 200, oversized,
         QStringLiteral("pull: Pull failed (network): the reply is larger than %1 bytes").arg(cloud_sync::MAX_REPLY_BYTES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.status));
        PortalScript s;
        s.path = QString::fromLatin1(c.path);
        s.status = c.status;
        s.body = c.body;
        portal->script(s);
        const SyncReport r = svc->sync_all();
        EXPECT_EQ(r.errors, QStringList{c.error});
        EXPECT_TRUE(r.pulled.isEmpty());
        EXPECT_EQ(setting(sk::CLOUD_LAST_PULLED_AT), pulled);
        if (r.pushed.isEmpty())
            EXPECT_EQ(setting(sk::CLOUD_LAST_PUSHED_AT), pushed);
        else
            pushed = setting(sk::CLOUD_LAST_PUSHED_AT);
    }
}

TEST_F(CloudSyncCycle, ImagesGoWithTheTokenOnlyWhenTheyChanged)
{
    svc->bootstrap();
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("logo-bytes");
    const auto write = [this](const char* suffix, const QByteArray& bytes) {
        QFile f(env.path(QStringLiteral("society") + QLatin1String(suffix)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("_payqr.png", png + "qr");
    svc->push();
    EXPECT_EQ(calls("/api/v1/society/logo"), 0);
    const QJsonArray qr = portal->requests(QStringLiteral("/api/v1/society/payqr"));
    ASSERT_EQ(qr.size(), 1);
    EXPECT_EQ(qr.at(0).toObject().value("authorization").toString(), "Bearer " + svc->sync_token());
    const QJsonObject part = qr.at(0).toObject().value("files").toArray().at(0).toObject();
    EXPECT_EQ(part.value("name").toString(), QStringLiteral("file"));
    EXPECT_EQ(part.value("filename").toString(), QStringLiteral("society_payqr.png"));
    EXPECT_EQ(part.value("content_type").toString(), QStringLiteral("image/png"));
    EXPECT_EQ(settings().get(sk::cloud_payqr_hash(cid)).value_or(QString()).size(), 64);

    // A refused logo is sent again at the next push; an unchanged image never.
    write("_logo.png", png);
    portal->script_status(QStringLiteral("/api/v1/society/logo"), 500);
    svc->push();
    EXPECT_FALSE(settings().get(sk::cloud_logo_hash(cid)));
    svc->push();
    svc->push();
    EXPECT_EQ(calls("/api/v1/society/logo"), 2);
    EXPECT_EQ(calls("/api/v1/society/payqr"), 1);

    // An unreachable portal after the push: logged, the push stands.
    LogCapture logs;
    write("_logo.png", png + "v2");
    svc->set_server_url(QStringLiteral("http://127.0.0.1:1"));
    cloud_sync::upload_logo_if_changed(*svc);
    EXPECT_TRUE(logs.all().contains(QStringLiteral("Society logo upload failed (non-fatal)")));
}
