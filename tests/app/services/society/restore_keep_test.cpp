// A restore of a society's backup against the residents' portal stand-in:
// what belongs to this installation stays, and the restore is in the
// society's audit log of the restored books.

#include "app/services/society/restore_keep.h"
#include "app/services/users/audit.h"
#include "core/backup/backup_manager.h"
#include "tests/app/services/cloud_sync_fixture.h"

#include <QFileInfo>

namespace sk = settings_keys;

namespace {

class RestoreKeepsTheInstallation : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        // An installation without a maker account: the portal knows it by its token alone.
        save_installation_identity(QStringLiteral("IN"), QString());
        society_restore::keep_installation_on_restore();
    }
    backup::BackupManager manager() const
    {
        return backup::BackupManager(db->path(), db->slug(), test_admin_actor(), backup::Locations{env.data_dir()});
    }
    void restore(const QString& set)
    {
        backup::RestoreHooks hooks;
        hooks.close_company = [this] { db->close_all(); };
        manager().restore_backup(set, cid, hooks);
    }
    void mail_account(const QString& host, const QString& password) const
    {
        settings().set_many({{QString::fromLatin1(sk::SMTP_HOST), host},
                             {QString::fromLatin1(sk::SMTP_USER), QStringLiteral("treasurer")},
                             {QString::fromLatin1(sk::SMTP_PASSWORD), password}});
    }
};

} // namespace

// The set was made before cloud sync was activated: it holds the society's
// portal name and nothing of the link.
TEST_F(RestoreKeepsTheInstallation, ALinkMadeAfterTheBackupStaysAndTheSyncGoesOn)
{
    EXPECT_EQ(svc->society_slug(), QStringLiteral("green-park"));
    add_flat(QStringLiteral("A-101"));
    const QString set = manager().create_backup();
    svc->bootstrap();
    mail_account(QStringLiteral("smtp.example.org"), QStringLiteral("s3cret"));
    const QString token = raw_setting(sk::CLOUD_SYNC_TOKEN);
    ASSERT_FALSE(token.isEmpty());

    restore(set);
    const auto after = make_service();
    const SyncStatus status = after->status();
    EXPECT_TRUE(status.bootstrapped);
    EXPECT_TRUE(status.enabled);
    EXPECT_EQ(raw_setting(sk::CLOUD_SYNC_TOKEN), token);
    const SyncReport report = after->sync_all();
    EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(portal->society(QStringLiteral("green-park")).value(QStringLiteral("flats")).toArray().size(), 1);
    // The mail account came back with its password, both as they were set here.
    const SmtpConfig smtp = settings().smtp_config();
    EXPECT_EQ(smtp.host, QStringLiteral("smtp.example.org"));
    EXPECT_EQ(smtp.password, QStringLiteral("s3cret"));

    const QList<AuditEntry> log = AuditLogService(test_session(*db, cid)).list();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.front().action, QStringLiteral("restore_backup"));
    EXPECT_EQ(log.front().username, test_admin_actor().name);
    EXPECT_EQ(log.front().entity_type, QStringLiteral("backup"));
    EXPECT_TRUE(log.front().summary.contains(QFileInfo(set).fileName())) << log.front().summary.toStdString();
    // Nobody of that id is in the restored books: the entry names the user by name alone.
    EXPECT_FALSE(log.front().user_id);
}

// The set holds a link of its own that the portal has revoked since, and a
// mail account of its own: the link is the live one, the account the set's.
TEST_F(RestoreKeepsTheInstallation, AStaleLinkGivesWayAndTheSetsOwnMailAccountStays)
{
    svc->bootstrap();
    mail_account(QStringLiteral("old.example.org"), QStringLiteral("old password"));
    const QString stale = raw_setting(sk::CLOUD_SYNC_TOKEN);
    const QString set = manager().create_backup();
    svc->bootstrap(); // reconnected: the earlier token is revoked
    mail_account(QStringLiteral("new.example.org"), QStringLiteral("new password"));
    const QString live = raw_setting(sk::CLOUD_SYNC_TOKEN);
    ASSERT_NE(live, stale);

    restore(set);
    EXPECT_EQ(raw_setting(sk::CLOUD_SYNC_TOKEN), live);
    const SyncReport report = make_service()->sync_all();
    EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join(QStringLiteral("; ")).toStdString();
    const SmtpConfig smtp = settings().smtp_config();
    EXPECT_EQ(smtp.host, QStringLiteral("old.example.org"));
    EXPECT_EQ(smtp.password, QStringLiteral("old password"));
}
