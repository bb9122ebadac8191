// Snapshot push and change feed of the portal stand-in, through real HTTP.

#include "tests/portal/portal_test_support.h"

namespace {

QJsonObject flat(qint64 id, const QString& no, double dues, qint64 owner = 0)
{
    // An owner of 0 goes out as JSON null, not as the number 0: flat(1, "101", 1500.0, 7) names
    // owner 7, flat(2, "102", 0.0) has a null owner.
    return QJsonObject{{"desktop_id", id},        {"flat_no", no},  {"block", "A"},
                       {"outstanding_inr", dues}, {"active", true}, {"primary_owner_desktop_id", owner ? QJsonValue(owner) : QJsonValue()}};
}

// Each body carries the same single invoice, resident and notice, which is where the counts of 1
// in the tests come from. Changing these rows changes those counts.
QJsonObject snapshot(const QJsonArray& flats, const QJsonArray& flat_ids, const QString& content_hash,
                     const QJsonObject& more = {})
{
    QJsonObject body{{"flats", flats},
                     {"invoices", QJsonArray{QJsonObject{{"desktop_id", 31}, {"flat_desktop_id", 1}, {"amount", 1500.0}}}},
                     {"residents", QJsonArray{QJsonObject{{"desktop_id", 7}, {"name", "Asha Rao"}}}},
                     {"flat_ids", flat_ids},
                     {"resident_ids", QJsonArray{7}},
                     {"notices", QJsonArray{QJsonObject{{"desktop_id", 4}, {"title", "Water cut"}}}},
                     {"polls", QJsonArray()},
                     {"complaint_updates", QJsonArray()},
                     {"profile_resolutions", QJsonArray()},
                     {"society_meta", QJsonObject{{"name", "Green Park"}, {"unit_type", "FLAT"}}},
                     {"content_hash", content_hash}};
    // Runs last, so a key in more replaces the default of that name whole; {"flats", "not a list"}
    // puts a string where the array was.
    for (auto it = more.begin(); it != more.end(); ++it)
        body[it.key()] = it.value();
    return body;
}

// Keeps the stored order. A society without a flats array gives an empty list.
QStringList flat_numbers(const QJsonObject& society)
{
    QStringList out;
    for (const QJsonValue& f : society["flats"].toArray())
        out << f["flat_no"].toString();
    return out;
}

class PortalSync : public PortalTest {
protected:
    // Needed before push or changes, since both send this token. The portal is a member of the
    // fixture, so each test registers on a new one.
    void SetUp() override { token = register_society("green-park"); }
    PortalStandIn::Reply push(const QJsonObject& body) { return portal.call("POST", "/api/v1/sync/snapshot", body, token); }
    QJsonObject changes(const QString& since = {})
    {
        const QString path = since.isEmpty() ? QStringLiteral("/api/v1/sync/changes")
                                             : QStringLiteral("/api/v1/sync/changes?since=") + since;
        // An EXPECT, because gtest's fatal checks only compile in functions returning void; after
        // a wrong status the reply's JSON is still returned.
        const auto reply = portal.call("GET", path, {}, token);
        EXPECT_EQ(reply.status, 200);
        return reply.json();
    }
    QString token;
};

// flat_ids is the full list of flats that exist, flats only the rows that changed. A flat that is
// listed but not sent keeps its stored row; one that is not listed is dropped.
TEST_F(PortalSync, PushStoresRowsAndADeltaKeepsUnsentFlatsAndDropsUnlistedOnes)
{
    const auto first = push(snapshot({flat(1, "101", 1500.0, 7), flat(2, "102", 0.0), flat(3, "103", 250.5)},
                                     {1, 2, 3}, "hash-1"));
    // Fatal, as the join values taken from this reply are compared with the second one below.
    ASSERT_EQ(first.status, 200);
    const QJsonObject r1 = first.json();
    EXPECT_EQ(r1["ok"], true);
    EXPECT_EQ(r1["flats_upserted"], 3);
    EXPECT_EQ(r1["residents_upserted"], 1);
    EXPECT_EQ(r1["notices_upserted"], 1);
    EXPECT_EQ(r1["polls_upserted"], 0);
    const QString join_code = r1["join_code"].toString();
    const QString join_token = r1["join_token"].toString();
    EXPECT_FALSE(join_code.isEmpty());
    EXPECT_FALSE(join_token.isEmpty());

    // Flat 2 changed, flat 3 is gone on the desktop, flat 1 unchanged and not sent.
    const QJsonObject r2 = push(snapshot({flat(2, "102", 800.0)}, {1, 2}, "hash-2")).json();
    // Counts the rows sent in this push, not the flats stored afterwards: 1 here, while two flats
    // remain.
    EXPECT_EQ(r2["flats_upserted"], 1);
    EXPECT_EQ(r2["join_code"], join_code);
    EXPECT_EQ(r2["join_token"], join_token);

    const QJsonObject society = portal.society("green-park");
    // Also settles the order that the two index checks below rely on: 101 at 0, 102 at 1.
    EXPECT_EQ(flat_numbers(society), (QStringList{"101", "102"}));
    EXPECT_EQ(society["flats"][1]["outstanding_inr"], 800.0);
    EXPECT_EQ(society["flats"][0]["outstanding_inr"], 1500.0);
    EXPECT_EQ(society["residents"].toArray().size(), 1);
    EXPECT_EQ(society["invoices"][0]["amount"], 1500.0);
    EXPECT_EQ(society["society_meta"]["name"], "Green Park");
    EXPECT_EQ(society["content_hash"], "hash-2");
}

// The hash is what decides: the second body differs from the first, yet the equal hash makes the
// portal leave its collections alone and say so with content_unchanged.
TEST_F(PortalSync, SameContentHashSkipsRewritingTheFullCollections)
{
    push(snapshot({flat(1, "101", 10.0)}, {1}, "same"));
    // Flat 1 stays listed, so the empty flats array is an ordinary delta and not a removal.
    QJsonObject again = snapshot({}, {1}, "same");
    again["notices"] = QJsonArray(); // would empty the notices if it were applied
    const QJsonObject reply = push(again).json();
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["notices_upserted"], 0);
    EXPECT_EQ(reply["content_unchanged"], true);
    EXPECT_EQ(portal.society("green-park")["notices"].toArray().size(), 1);
}

TEST_F(PortalSync, MalformedSnapshotIsRefusedAndStoresNothing)
{
    // Each body spoils one thing: flats that is no array, a flat without desktop_id, a text among
    // the flat ids, and a society_meta that is no object.
    for (const QJsonObject& bad :
         {snapshot({flat(1, "101", 1.0)}, {1}, "h", {{"flats", "not a list"}}),
          snapshot({QJsonObject{{"flat_no", "no id"}}}, {1}, "h"),
          snapshot({flat(1, "101", 1.0)}, {1}, "h", {{"flat_ids", QJsonArray{"x"}}}),
          snapshot({flat(1, "101", 1.0)}, {1}, "h", {{"society_meta", "text"}})}) {
        const auto reply = push(bad);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json()["ok"], false);
    }
    EXPECT_EQ(portal.call("POST", "/api/v1/sync/snapshot", {}, token).status, 200); // an empty object is a push
    // Read after all five requests, so it shows that neither the four refused ones nor the empty
    // push left flats behind.
    const QJsonObject society = portal.society("green-park");
    EXPECT_TRUE(society["flats"].toArray().isEmpty());
    EXPECT_EQ(society["content_hash"], "");
}

TEST_F(PortalSync, ChangeFeedListsWhatChangedAfterSinceAndOnlyForTheTokensSociety)
{
    // A second society with its own token on the same portal; its complaint must stay out of the
    // first one's feed.
    const QString other = register_society("blue-hills");
    const qint64 complaint = portal.add_complaint("green-park", {{"title", "Leak"}, {"status", "OPEN"}});
    const qint64 pass = portal.add_visitor_pass("green-park", {{"visitor_name", "Ravi"}, {"entry_time", "2026-12-17T09:00:00"}});
    portal.add_profile_request("green-park", {{"name", "Asha R."}, {"resident_desktop_id", 7}});
    portal.add_complaint("blue-hills", {{"title", "Elsewhere"}});

    const QJsonObject all = changes();
    EXPECT_EQ(all["ok"], true);
    // Two complaints are on the portal, so a size of 1 shows the split by society. Fatal, because
    // the lines below index into the array.
    ASSERT_EQ(all["complaints"].toArray().size(), 1);
    EXPECT_EQ(all["complaints"][0]["cloud_id"], complaint);
    EXPECT_EQ(all["complaints"][0]["title"], "Leak");
    EXPECT_EQ(all["visitor_passes"][0]["cloud_id"], pass);
    EXPECT_EQ(all["profile_requests"].toArray().size(), 1);
    EXPECT_TRUE(all["poll_votes"].isArray());
    const QString stamp = all["server_time"].toString();
    ASSERT_FALSE(stamp.isEmpty());

    // Nothing was added after the stamp was given, so the same rows must not come twice.
    const QJsonObject none = changes(stamp);
    EXPECT_TRUE(none["complaints"].toArray().isEmpty());
    EXPECT_TRUE(none["visitor_passes"].toArray().isEmpty());
    // The time moves on even when nothing changed. The stamps are compared as strings, so they
    // have to sort as text in the order they were given out.
    EXPECT_GT(none["server_time"].toString(), stamp);

    // The gate stamps of a pass change on the portal: the pass comes again, once.
    portal.add_visitor_pass("green-park", {{"cloud_id", pass}, {"visitor_name", "Ravi"},
                                           {"entry_time", "2026-12-17T09:00:00"}, {"exit_time", "2026-12-17T11:00:00"}});
    const QJsonObject later = changes(none["server_time"].toString());
    ASSERT_EQ(later["visitor_passes"].toArray().size(), 1);
    EXPECT_EQ(later["visitor_passes"][0]["exit_time"], "2026-12-17T11:00:00");
    EXPECT_TRUE(later["complaints"].toArray().isEmpty());
    // Adding with a cloud_id that exists replaces that pass, so there is still one and not two.
    EXPECT_EQ(portal.society("green-park")["feed_visitor_passes"].toArray().size(), 1);

    const auto theirs = portal.call("GET", "/api/v1/sync/changes", {}, other).json();
    EXPECT_EQ(theirs["complaints"][0]["title"], "Elsewhere");
}

// Lets a test feed the desktop records the portal would not normally make: one with no cloud_id,
// one with a null cloud_id.
TEST_F(PortalSync, RawRecordsReachTheFeedAsGiven)
{
    portal.add_raw_record("green-park", "complaints", {{"title", "No id"}});
    portal.add_raw_record("green-park", "complaints", {{"title", "Null id"}, {"cloud_id", QJsonValue()}});
    const QJsonArray complaints = changes()["complaints"].toArray();
    ASSERT_EQ(complaints.size(), 2);
    EXPECT_FALSE(complaints[0].toObject().contains("cloud_id"));
    // A missing key would read as undefined, for which isNull is false, so this tells the two
    // records apart.
    EXPECT_TRUE(complaints[1]["cloud_id"].isNull());
}

TEST_F(PortalSync, DesktopAnswersToComplaintsShowOnThePortalsCopyWithoutComingBack)
{
    const qint64 id = portal.add_complaint("green-park", {{"title", "Lift"}, {"status", "OPEN"}});
    // Taken before the push, so the last check would see the complaint again if the desktop's own
    // answer counted as a portal change.
    const QString stamp = changes()["server_time"].toString();
    const QJsonObject reply =
        push(snapshot({}, {}, "h", {{"complaint_updates", QJsonArray{QJsonObject{{"cloud_id", id},
                                                                                 {"status", "RESOLVED"},
                                                                                 {"resolution_notes", "Fixed"},
                                                                                 {"resolved_at", "2026-12-17T10:00:00"}}}},
                                    {"profile_resolutions",
                                     QJsonArray{QJsonObject{{"cloud_id", 55}, {"status", "APPLIED"}}}}}))
            .json();
    EXPECT_EQ(reply["complaints_updated"], 1);
    // No request with cloud_id 55 is added here; the resolution is counted and stored all the
    // same.
    EXPECT_EQ(reply["profile_requests_resolved"], 1);
    const QJsonObject society = portal.society("green-park");
    EXPECT_EQ(society["feed_complaints"][0]["status"], "RESOLVED");
    EXPECT_EQ(society["feed_complaints"][0]["resolution_notes"], "Fixed");
    EXPECT_EQ(society["profile_resolutions"][0]["status"], "APPLIED");
    EXPECT_TRUE(changes(stamp)["complaints"].toArray().isEmpty());
}

} // namespace
