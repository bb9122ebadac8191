// The change pull against the portal stand-in: each record kind stored once,
// the stamp the next pull starts from, and what a failed pull leaves.

#include "tests/app/services/cloud_sync_fixture.h"

namespace sk = settings_keys;

class CloudSyncPull : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        svc->bootstrap();
    }
    qint64 rows(const char* table) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE company_id=?").arg(QLatin1String(table)), {cid});
    }
    std::optional<Row> row(const char* table, qint64 cloud_id) const
    {
        return db->execute(QStringLiteral("SELECT * FROM %1 WHERE company_id=? AND cloud_id=?").arg(QLatin1String(table)),
                           {cid, cloud_id})
            .fetchone();
    }
    static qint64 count_of(const cloud_sync::Counts& counts, const char* name)
    {
        for (const auto& [n, c] : counts)
            if (n == QLatin1String(name))
                return c;
        return -1;
    }
};

TEST_F(CloudSyncPull, EachRecordKindIsStoredOnce)
{
    const qint64 complaint = portal->add_complaint(
        slug(), {{"title", QString(250, QLatin1Char('t'))}, {"description", "Leak"}, {"flat_id", 4}, {"raised_by_id", 8}});
    const qint64 pass = portal->add_visitor_pass(
        slug(), {{"visitor_name", "Meera"}, {"pass_code", "ABCDEFGHIJKLMNO"}, {"entry_time", "2025-05-01T09:00:00"}});
    const qint64 member = person(QStringLiteral("Old Member"));
    const qint64 request = portal->add_profile_request(
        slug(), {{"resident_id", 31}, {"resident_desktop_id", member}, {"name", "New Name"}, {"share_phone", true}});
    portal->add_raw_record(slug(), QStringLiteral("complaints"), {{"title", "no id"}});

    const cloud_sync::Counts result = svc->pull();
    EXPECT_EQ(result, cloud_sync::Counts({{"complaints", 1}, {"poll_votes", 0}, {"visitor_passes", 1},
                                          {"profile_requests", 1}, {"residents", 0}}));
    // The first pull asks for everything: no query at all.
    EXPECT_TRUE(portal->requests(QStringLiteral("/api/v1/sync/changes")).last().toObject().value("query_string")
                    .toString()
                    .isEmpty());

    const Row c = *row("rwa_complaints", complaint);
    EXPECT_EQ(c.text(u"title"), QString(200, QLatin1Char('t')));
    EXPECT_EQ(c.text(u"category"), QStringLiteral("OTHER"));
    EXPECT_EQ(c.text(u"priority"), QStringLiteral("NORMAL"));
    EXPECT_EQ(c.text(u"status"), QStringLiteral("OPEN"));
    EXPECT_TRUE(c.is_null(u"flat_id"));
    EXPECT_TRUE(c.is_null(u"raised_by_owner"));
    const Row p = *row("rwa_visitor_passes", pass);
    EXPECT_EQ(p.text(u"pass_code"), QStringLiteral("ABCDEFGHIJKL"));
    EXPECT_EQ(p.text(u"purpose"), QStringLiteral("GUEST"));
    EXPECT_EQ(p.text(u"origin"), QStringLiteral("WEB"));
    EXPECT_EQ(p.text(u"issued_by"), QStringLiteral("Resident (app)"));
    const Row r = *row("rwa_profile_change_requests", request);
    EXPECT_EQ(r.integer(u"owner_id"), member);
    EXPECT_EQ(r.text(u"status"), QStringLiteral("PENDING"));
    EXPECT_EQ(r.integer(u"share_phone"), 1);
    EXPECT_EQ(r.integer(u"share_email"), 0);

    // The next pull starts from the portal's server_time; a complaint changed
    // on the portal comes again but is not stored twice nor overwritten.
    const QString stamp = setting(sk::CLOUD_LAST_PULLED_AT);
    ASSERT_FALSE(stamp.isEmpty());
    portal->add_complaint(slug(), {{"cloud_id", complaint}, {"title", "Leak"}, {"status", "RESOLVED"}});
    exec(QStringLiteral("UPDATE rwa_profile_change_requests SET status='APPLIED' WHERE cloud_id=?"), {request});
    portal->add_profile_request(slug(), {{"cloud_id", request}, {"name", "Again"}});
    const cloud_sync::Counts again = svc->pull();
    EXPECT_EQ(count_of(again, "complaints"), 0);
    EXPECT_EQ(count_of(again, "profile_requests"), 0);
    EXPECT_EQ(portal->requests(QStringLiteral("/api/v1/sync/changes")).last().toObject().value("query").toObject()
                  .value("since")
                  .toString(),
              stamp);
    EXPECT_EQ(rows("rwa_complaints"), 1);
    EXPECT_EQ(row("rwa_complaints", complaint)->text(u"status"), QStringLiteral("OPEN"));
    EXPECT_EQ(row("rwa_profile_change_requests", request)->text(u"status"), QStringLiteral("APPLIED"));
}

TEST_F(CloudSyncPull, AResentPassRefreshesItsStampsButNeverErasesOne)
{
    const qint64 pass = portal->add_visitor_pass(
        slug(), {{"visitor_name", "Meera"}, {"entry_time", "2025-05-01T09:00:00"}, {"valid_until", "2025-05-02"}});
    svc->pull();
    portal->add_visitor_pass(slug(), {{"cloud_id", pass}, {"visitor_name", "Changed"}, {"exit_time", "2025-05-01T11:00:00"}});
    const cloud_sync::Counts result = svc->pull();
    EXPECT_EQ(count_of(result, "visitor_passes"), 0);
    const Row p = *row("rwa_visitor_passes", pass);
    EXPECT_EQ(p.text(u"entry_time"), QStringLiteral("2025-05-01T09:00:00"));
    EXPECT_EQ(p.text(u"exit_time"), QStringLiteral("2025-05-01T11:00:00"));
    EXPECT_EQ(p.text(u"visitor_name"), QStringLiteral("Meera"));
    EXPECT_EQ(rows("rwa_visitor_passes"), 1);
}

// A pass code already used by a pass here would make the gate's check
// ambiguous: the portal's pass comes in without it, and the rest of the pull
// still goes through.
TEST_F(CloudSyncPull, APortalPassWithACodeInUseComesInWithoutIt)
{
    exec(QStringLiteral("INSERT INTO rwa_visitor_passes (company_id, visitor_name, pass_code) VALUES (?, 'Desk', 'K7P2QX')"),
         {cid});
    const qint64 clash = portal->add_visitor_pass(slug(), {{"visitor_name", "Meera"}, {"pass_code", "K7P2QX"}});
    const qint64 twin = portal->add_visitor_pass(slug(), {{"visitor_name", "Arun"}, {"pass_code", "M3N4P5"}});
    const qint64 again = portal->add_visitor_pass(slug(), {{"visitor_name", "Sita"}, {"pass_code", "M3N4P5"}});
    EXPECT_EQ(count_of(svc->pull(), "visitor_passes"), 3);
    EXPECT_TRUE(row("rwa_visitor_passes", clash)->is_null(u"pass_code"));
    EXPECT_EQ(row("rwa_visitor_passes", twin)->text(u"pass_code"), QStringLiteral("M3N4P5"));
    EXPECT_TRUE(row("rwa_visitor_passes", again)->is_null(u"pass_code"));
}

TEST_F(CloudSyncPull, AnErrorStatusFailsThePullAndLeavesTheStamp)
{
    svc->pull();
    const QString stamp = setting(sk::CLOUD_LAST_PULLED_AT);
    portal->add_complaint(slug(), {{"title", "Lift"}});
    for (int status : {500, 404, 403}) {
        PortalScript s;
        s.path = QStringLiteral("/api/v1/sync/changes");
        s.status = status;
        s.body = QByteArray(R"({"ok": false, "error": "down"})");
        portal->script(s);
        try {
            svc->pull();
            ADD_FAILURE() << status;
        } catch (const CloudSyncError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Pull failed: HTTP %1").arg(status));
        }
        EXPECT_EQ(setting(sk::CLOUD_LAST_PULLED_AT), stamp);
    }
    EXPECT_EQ(rows("rwa_complaints"), 0);
    // The next pull asks from the same stamp and gets the complaint.
    svc->pull();
    EXPECT_EQ(rows("rwa_complaints"), 1);

    portal->script_malformed(QStringLiteral("/api/v1/sync/changes"), 200);
    try {
        svc->pull();
        ADD_FAILURE();
    } catch (const CloudSyncError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Pull: non-JSON response 200"));
    }
    portal->revoke_tokens(slug());
    EXPECT_THROW(svc->pull(), NotBootstrapped);
}

TEST_F(CloudSyncPull, EachListIsCommittedOnItsOwn)
{
    portal->add_complaint(slug(), {{"title", "Lift"}});
    portal->add_visitor_pass(slug(), {{"visitor_name", "Meera"}});
    exec(QStringLiteral("ALTER TABLE rwa_visitor_passes RENAME TO passes_away"));
    EXPECT_THROW(svc->pull(), std::exception);
    exec(QStringLiteral("ALTER TABLE passes_away RENAME TO rwa_visitor_passes"));
    EXPECT_EQ(rows("rwa_complaints"), 1);
    EXPECT_TRUE(setting(sk::CLOUD_LAST_PULLED_AT).isEmpty());

    svc->pull();
    EXPECT_EQ(rows("rwa_complaints"), 1);
    EXPECT_EQ(rows("rwa_visitor_passes"), 1);
}
