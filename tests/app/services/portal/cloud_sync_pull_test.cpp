// The change pull against the portal stand-in: each record kind stored once,
// the stamp the next pull starts from, and what a failed pull leaves.

#include "app/services/portal/cloud_sync_pull.h"
#include "tests/app/services/cloud_sync_fixture.h"
#include "tests/support/log_capture.h"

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
    // Looks a record up by the portal's id within this society. The result is empty when there is
    // no such row, so a test that dereferences it directly relies on the record having been
    // stored.
    std::optional<Row> row(const char* table, qint64 cloud_id) const
    {
        return db->execute(QStringLiteral("SELECT * FROM %1 WHERE company_id=? AND cloud_id=?").arg(QLatin1String(table)),
                           {cid, cloud_id})
            .fetchone();
    }
    // The next pull gets this feed: `records` in the list `kind`, the others empty.
    void script_feed(const char* kind, const QJsonArray& records, const QString& server_time = QString()) const
    {
        // All four lists are present even when empty, so that a test varies only the list it
        // names.
        QJsonObject feed{{"ok", true}, {"complaints", QJsonArray()}, {"poll_votes", QJsonArray()},
                         {"visitor_passes", QJsonArray()}, {"profile_requests", QJsonArray()}};
        feed[QLatin1String(kind)] = records;
        // Without a time the key is left out altogether, not sent as an empty text.
        if (!server_time.isEmpty())
            feed["server_time"] = server_time;
        PortalScript s;
        s.path = QStringLiteral("/api/v1/sync/changes");
        s.status = 200;
        s.body = QJsonDocument(feed).toJson(QJsonDocument::Compact);
        portal->script(s);
    }
    // Returns -1 for a name that is not in the counts, so a missing list cannot pass for a list
    // that stored 0.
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
    // The title is 50 characters over what is kept. The flat and the person are given only by the
    // portal's own ids, 4 and 8, which say nothing about rows here, so both columns are expected
    // to be NULL below.
    const qint64 complaint = portal->add_complaint(
        slug(), {{"title", QString(250, QLatin1Char('t'))}, {"description", "Leak"}, {"flat_id", 4}, {"raised_by_id", 8}});
    const qint64 pass = portal->add_visitor_pass(
        slug(), {{"visitor_name", "Meera"}, {"pass_code", "ABCDEFGHIJKLMNO"}, {"entry_time", "2025-05-01T09:00:00"}});
    const qint64 member = person(QStringLiteral("Old Member"));
    // Two ids for one person: 31 is the portal's, while resident_desktop_id is the local owner
    // row. The stored owner_id must be the local one.
    const qint64 request = portal->add_profile_request(
        slug(), {{"resident_id", 31}, {"resident_desktop_id", member}, {"name", "New Name"}, {"share_phone", true}});
    // Has no cloud_id, so it must be passed over; the complaints count stays at 1.
    portal->add_raw_record(slug(), QStringLiteral("complaints"), {{"title", "no id"}});

    const cloud_sync::Counts result = svc->pull();
    // The whole value is compared, so the order of the names matters as well as the numbers, and
    // lists that brought nothing must still be reported as 0.
    EXPECT_EQ(result, cloud_sync::Counts({{"complaints", 1}, {"poll_votes", 0}, {"visitor_passes", 1},
                                          {"profile_requests", 1}, {"residents", 0}}));
    // The first pull asks for everything: no query at all.
    EXPECT_TRUE(portal->requests(QStringLiteral("/api/v1/sync/changes")).last().toObject().value("query_string")
                    .toString()
                    .isEmpty());

    const Row c = *row("rwa_complaints", complaint);
    EXPECT_EQ(c.text(u"title"), QString(200, QLatin1Char('t')));
    // Category, priority and status were not sent, so these three are the defaults given to a new
    // complaint.
    EXPECT_EQ(c.text(u"category"), QStringLiteral("OTHER"));
    EXPECT_EQ(c.text(u"priority"), QStringLiteral("NORMAL"));
    EXPECT_EQ(c.text(u"status"), QStringLiteral("OPEN"));
    EXPECT_TRUE(c.is_null(u"flat_id"));
    EXPECT_TRUE(c.is_null(u"raised_by_owner"));
    const Row p = *row("rwa_visitor_passes", pass);
    // The code sent has fifteen letters, A to O, and the first twelve are kept.
    EXPECT_EQ(p.text(u"pass_code"), QStringLiteral("ABCDEFGHIJKL"));
    EXPECT_EQ(p.text(u"purpose"), QStringLiteral("GUEST"));
    EXPECT_EQ(p.text(u"origin"), QStringLiteral("WEB"));
    EXPECT_EQ(p.text(u"issued_by"), QStringLiteral("Resident (app)"));
    const Row r = *row("rwa_profile_change_requests", request);
    EXPECT_EQ(r.integer(u"owner_id"), member);
    EXPECT_EQ(r.text(u"status"), QStringLiteral("PENDING"));
    EXPECT_EQ(r.integer(u"share_phone"), 1);
    // A sharing choice the portal did not send is stored as 0, not as consent.
    EXPECT_EQ(r.integer(u"share_email"), 0);

    // The next pull starts from the portal's server_time; a complaint changed
    // on the portal comes again but is not stored twice nor overwritten.
    const QString stamp = setting(sk::CLOUD_LAST_PULLED_AT);
    ASSERT_FALSE(stamp.isEmpty());
    portal->add_complaint(slug(), {{"cloud_id", complaint}, {"title", "Leak"}, {"status", "RESOLVED"}});
    // Stands for the office having dealt with the request. If the resent record were written over
    // the row, the status would fall back to PENDING and the last check would catch it.
    exec(QStringLiteral("UPDATE rwa_profile_change_requests SET status='APPLIED' WHERE cloud_id=?"), {request});
    portal->add_profile_request(slug(), {{"cloud_id", request}, {"name", "Again"}});
    const cloud_sync::Counts again = svc->pull();
    // Only new rows are counted, so a record that comes again adds 0.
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
    // The second copy leaves out entry_time, adds exit_time and changes the name. The stored entry
    // time must survive, the exit time must be filled in, and the name must stay as first stored.
    portal->add_visitor_pass(slug(), {{"cloud_id", pass}, {"visitor_name", "Changed"}, {"exit_time", "2025-05-01T11:00:00"}});
    const cloud_sync::Counts result = svc->pull();
    // A refreshed pass is not a new one, so it is not counted.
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
    // This pass and the next share a code within one feed. The first keeps it and the second loses
    // it, so the check must also see passes stored earlier in the same pull, not just those
    // present before it.
    const qint64 twin = portal->add_visitor_pass(slug(), {{"visitor_name", "Arun"}, {"pass_code", "M3N4P5"}});
    const qint64 again = portal->add_visitor_pass(slug(), {{"visitor_name", "Sita"}, {"pass_code", "M3N4P5"}});
    // Losing the code does not lose the pass: all three are stored and counted.
    EXPECT_EQ(count_of(svc->pull(), "visitor_passes"), 3);
    EXPECT_TRUE(row("rwa_visitor_passes", clash)->is_null(u"pass_code"));
    EXPECT_EQ(row("rwa_visitor_passes", twin)->text(u"pass_code"), QStringLiteral("M3N4P5"));
    EXPECT_TRUE(row("rwa_visitor_passes", again)->is_null(u"pass_code"));
}

TEST_F(CloudSyncPull, AnErrorStatusFailsThePullAndLeavesTheStamp)
{
    // A good pull first, so that there is a real stamp for the failures below to leave unchanged.
    svc->pull();
    const QString stamp = setting(sk::CLOUD_LAST_PULLED_AT);
    // Added after that pull and not delivered by any of the failing ones. If a failure moved the
    // stamp forward, the later pull could miss it.
    portal->add_complaint(slug(), {{"title", "Lift"}});
    for (int status : {500, 404, 403}) {
        PortalScript s;
        s.path = QStringLiteral("/api/v1/sync/changes");
        s.status = status;
        s.body = QByteArray(R"({"ok": false, "error": "down"})");
        portal->script(s);
        try {
            svc->pull();
            // Reached only if the pull returned normally. The try block is used instead of
            // EXPECT_THROW because the message is checked too.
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

    // The status is 200 here, so the body alone must make the pull fail.
    portal->script_malformed(QStringLiteral("/api/v1/sync/changes"), 200);
    try {
        svc->pull();
        ADD_FAILURE();
    } catch (const CloudSyncError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Pull: non-JSON response 200"));
    }
    // A refused token has its own exception type, apart from the error statuses above, so a caller
    // can tell that registering again is what is needed.
    portal->revoke_tokens(slug());
    EXPECT_THROW(svc->pull(), NotBootstrapped);
}

TEST_F(CloudSyncPull, EachListIsCommittedOnItsOwn)
{
    portal->add_complaint(slug(), {{"title", "Lift"}});
    portal->add_visitor_pass(slug(), {{"visitor_name", "Meera"}});
    // Taking the table away makes storing the passes fail after the complaints have been stored.
    exec(QStringLiteral("ALTER TABLE rwa_visitor_passes RENAME TO passes_away"));
    EXPECT_THROW(svc->pull(), std::exception);
    exec(QStringLiteral("ALTER TABLE passes_away RENAME TO rwa_visitor_passes"));
    EXPECT_EQ(rows("rwa_complaints"), 1);
    // One list was kept but the pull as a whole failed, so no stamp is set and the next pull asks
    // for everything again.
    EXPECT_TRUE(setting(sk::CLOUD_LAST_PULLED_AT).isEmpty());

    svc->pull();
    // The complaint came a second time and was recognised by its cloud_id, which is what makes
    // repeating a half-finished pull harmless.
    EXPECT_EQ(rows("rwa_complaints"), 1);
    EXPECT_EQ(rows("rwa_visitor_passes"), 1);
}

// A record the portal should never have sent is skipped with a line in the
// log; the sound record beside it is stored. Ids are never converted blindly
// (1e308 once became -9223372036854775808).
TEST_F(CloudSyncPull, RecordsOfTheWrongShapeAreSkippedAndLoggedTheRestStored)
{
    // Ties a list in the feed to its table and to the text field a record must carry, so one loop
    // can test all three lists.
    struct Kind {
        const char* list;
        const char* table;
        const char* text; // what a sound record of the list carries
    };
    const Kind complaints{"complaints", "rwa_complaints", "title"};
    const Kind passes{"visitor_passes", "rwa_visitor_passes", "visitor_name"};
    const Kind requests{"profile_requests", "rwa_profile_change_requests", "name"};
    struct Case {
        const char* name;
        // Held by reference, so the three Kind objects above must outlive the cases.
        const Kind& kind;
        QJsonValue record;
    };
    // 9.3e18 is just past the largest qint64, about 9.22e18, so it would overflow where a smaller
    // id would not. Digits in text are refused too, as ids must be JSON numbers. The resident id
    // case has a good cloud_id of 76 and is still skipped whole, because a second id in it is out
    // of range.
    const Case cases[] = {
        {"id 1e308", complaints, QJsonObject{{"cloud_id", 1e308}, {"title", "Lift"}}},
        {"id past the int64 range", complaints, QJsonObject{{"cloud_id", 9.3e18}, {"title", "Lift"}}},
        {"negative id", requests, QJsonObject{{"cloud_id", -1}, {"name", "Asha"}}},
        {"zero id", passes, QJsonObject{{"cloud_id", 0}, {"visitor_name", "Meera"}}},
        {"fractional id", complaints, QJsonObject{{"cloud_id", 2.5}, {"title", "Lift"}}},
        {"id as a word", complaints, QJsonObject{{"cloud_id", "seven"}, {"title", "Lift"}}},
        {"id as digits in text", requests, QJsonObject{{"cloud_id", "12"}, {"name", "Asha"}}},
        {"no id", passes, QJsonObject{{"visitor_name", "Meera"}}},
        {"empty title", complaints, QJsonObject{{"cloud_id", 71}, {"title", ""}}},
        {"blank title", complaints, QJsonObject{{"cloud_id", 72}, {"title", "   "}}},
        {"no title", complaints, QJsonObject{{"cloud_id", 73}, {"description", "Leak"}}},
        {"title not a text", complaints, QJsonObject{{"cloud_id", 74}, {"title", QJsonArray{1}}}},
        {"no visitor name", passes, QJsonObject{{"cloud_id", 75}, {"purpose", "GUEST"}}},
        {"resident id 1e308", requests, QJsonObject{{"cloud_id", 76}, {"resident_id", 1e308}, {"name", "Asha"}}},
        {"not an object", complaints, QJsonValue(42)},
    };
    // Raised before use, so the fifteen cases take 501 to 515. That keeps the sound records clear
    // of the bad ones' ids, 71 to 76, and under the limit of 1000 in the last query.
    qint64 sound_id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = rows(c.kind.table);
        ++sound_id;
        // The bad record goes first: a pull that stopped at it would never reach the sound one.
        script_feed(c.kind.list, {c.record, QJsonObject{{"cloud_id", sound_id}, {c.kind.text, "Sound"}}});
        const LogCapture log;
        EXPECT_EQ(count_of(svc->pull(), c.kind.list), 1);
        EXPECT_EQ(rows(c.kind.table), before + 1);
        ASSERT_TRUE(row(c.kind.table, sound_id).has_value());
        EXPECT_EQ(row(c.kind.table, sound_id)->text(QString::fromLatin1(c.kind.text)), QStringLiteral("Sound"));
        // The log counts positions from 1, so the first record in the list is record 1.
        EXPECT_TRUE(log.all().contains(QStringLiteral("portal %1 record 1 skipped: ").arg(QLatin1String(c.kind.list))))
            << log.all().toStdString();
    }
    // A last sweep over all three tables for an id that was converted anyway. The smallest qint64,
    // for example, would be found by the test for ids below 1.
    for (const Kind& k : {complaints, passes, requests})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE cloud_id IS NULL OR cloud_id < 1 OR "
                                       "cloud_id > 1000").arg(QLatin1String(k.table))),
                  0)
            << k.table;
}

TEST(CloudSyncCursor, OnlyATimeNotAheadOfThisClockBeyondTheSkew)
{
    // A fixed time passed in as the present, so the answers do not depend on when the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* server_time;
        bool usable;
    };
    // The cases put the limit at five minutes ahead: 12:04:59 passes and 12:05:01 does not.
    // Offsets are converted before comparing, so 18:00 at +05:30 is 12:30 UTC, half an hour ahead,
    // and is refused. Text that is not a valid date and time is refused as well.
    const Case cases[] = {
        {"2026-03-10T11:59:00.123456Z", true},
        {"2026-03-10T12:04:59Z", true},  // within the skew
        {"2026-03-10T12:04:59", true},   // no zone: the portal's UTC
        {"2026-03-10T12:05:01Z", false},
        {"2026-03-10T13:00:00Z", false},
        {"2026-03-10T17:00:00+05:30", true}, // 11:30 UTC
        {"2026-03-10T18:00:00+05:30", false},
        {"9999-12-31T23:59:59.999999Z", false},
        {"tomorrow", false},
        {"2026-13-40T00:00:00Z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cloud_sync::is_usable_cursor(QString::fromLatin1(c.server_time), now), c.usable) << c.server_time;
}

// A server_time in the future would make the next pull skip the portal's
// real changes: the cursor stays where it was, and the log says why.
TEST_F(CloudSyncPull, AServerTimeInTheFutureIsNotTakenAsTheCursor)
{
    svc->pull();
    const QString stamp = setting(sk::CLOUD_LAST_PULLED_AT);
    ASSERT_FALSE(stamp.isEmpty());
    // The record itself is sound; only the time sent with it is unusable.
    script_feed("complaints", {QJsonObject{{"cloud_id", 41}, {"title", "Lift"}}}, QStringLiteral("9999-12-31T23:59:59.000000Z"));
    {
        const LogCapture log;
        svc->pull();
        EXPECT_TRUE(log.all().contains(QStringLiteral("not taken as the pull cursor"))) << log.all().toStdString();
    }
    EXPECT_EQ(setting(sk::CLOUD_LAST_PULLED_AT), stamp);
    // Refusing the time does not refuse the feed: its complaint is still stored.
    EXPECT_TRUE(row("rwa_complaints", 41).has_value());

    // The next pull asks from the old cursor and takes the portal's own time.
    svc->pull();
    EXPECT_EQ(portal->requests(QStringLiteral("/api/v1/sync/changes")).last().toObject().value("query").toObject()
                  .value("since")
                  .toString(),
              stamp);
    // This compares texts, not times. It works as long as both stamps are written in the same ISO
    // form, where a later time also sorts later.
    EXPECT_GT(setting(sk::CLOUD_LAST_PULLED_AT), stamp);
}
