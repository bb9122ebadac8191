// Profile-change requests: pulled from the portal stand-in, listed beside the
// member's details, applied to the member register or rejected, and reported
// back with the next push.

#include "app/services/users/auth.h"
#include "app/services/portal/profile_requests.h"
#include "tests/app/services/cloud_sync_fixture.h"
#include "tests/app/acting_users.h"

#include <QRegularExpression>

class ProfileRequests : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        svc->bootstrap();
    }
    // Company 0 means the fixture's own company. Each call builds a new service acting as an
    // administrator; tests that need another role call acting_for again on the result.
    ProfileRequestService requests(qint64 company = 0) const { return ProfileRequestService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }
    // A request filed on the portal for `member`, pulled; its local id.
    qint64 pulled(const QJsonObject& record)
    {
        // The portal's id and the local id are different numbers. The row is looked up by company
        // and cloud id, and the tests then work with the local id.
        const qint64 cloud_id = portal->add_profile_request(slug(), record);
        svc->pull();
        return scalar(QStringLiteral("SELECT id FROM rwa_profile_change_requests WHERE company_id=? AND cloud_id=?"),
                      {cid, cloud_id})
            .toLongLong();
    }
    Row member(qint64 id) const
    {
        // The result of fetchone is dereferenced unchecked, so the id must belong to an existing
        // row.
        return *db->execute(QStringLiteral("SELECT * FROM rwa_owners WHERE id=?"), {id}).fetchone();
    }
    Row request(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM rwa_profile_change_requests WHERE id=?"), {id}).fetchone();
    }
    // Returns the text of the refusal. A call that goes through gives "(accepted)", which matches
    // none of the expected messages, so a missing refusal shows up as a plain mismatch.
    QString refusal(const std::function<void()>& fn) const
    {
        try {
            fn();
        } catch (const UserError& e) {
            return e.message();
        }
        return QStringLiteral("(accepted)");
    }
};

TEST_F(ProfileRequests, ApproveWritesTheTrimmedValuesOnTheMemberAndThePushReportsIt)
{
    const qint64 m = person(QStringLiteral("Ravi Kumar"), 0, QStringLiteral("9810000001"), QStringLiteral("ravi@old.in"));
    // These two columns are not part of a request. They are filled beforehand to show that
    // approval updates single columns and does not rewrite the whole member row.
    exec(QStringLiteral("UPDATE rwa_owners SET notes='keep', alternate_phone='011' WHERE id=?"), {m});
    // resident_desktop_id is the local member id, and it is what links the request to the member.
    // The padded name and the phone made only of spaces test the trimming.
    const qint64 id = pulled({{"resident_id", 31}, {"resident_desktop_id", m}, {"name", "  Ravi K.  "},
                              {"primary_phone", "   "}, {"email", "ravi@new.in"}, {"share_email", true},
                              {"created_at", "2025-03-04T10:20:30"}});

    const QList<ProfileChangeRequest> listed = requests().list_requests();
    ASSERT_EQ(listed.size(), 1);
    const ProfileChangeRequest& r = listed.first();
    EXPECT_EQ(r.id, id);
    EXPECT_TRUE(r.owner_known());
    EXPECT_EQ(r.cur_name, QStringLiteral("Ravi Kumar"));
    EXPECT_EQ(r.cur_phone, QStringLiteral("9810000001"));
    EXPECT_EQ(r.requested_at, QStringLiteral("2025-03-04T10:20:30"));
    EXPECT_TRUE(r.share_email);
    EXPECT_FALSE(r.share_phone);
    // A blank phone proposed against a stored number counts as a change, so the reader sees that
    // approval would remove it.
    EXPECT_EQ(r.changed_fields(), QStringList({"name", "primary_phone", "email"}));
    EXPECT_EQ(requests().pending_count(), 1);

    // The secretary role is enough to approve; an administrator is not required.
    requests().acting_for(AuthSession(1, "sec", auth::ROLE_SECRETARY, "Sec").actor()).approve(id);

    const Row after = member(m);
    EXPECT_EQ(after.text(u"name"), QStringLiteral("Ravi K."));
    // "   " trims to nothing and is stored as NULL: a blank proposal clears the old number and
    // does not keep it.
    EXPECT_TRUE(after.is_null(u"primary_phone"));
    EXPECT_EQ(after.text(u"email"), QStringLiteral("ravi@new.in"));
    EXPECT_EQ(after.text(u"notes"), QStringLiteral("keep"));
    EXPECT_EQ(after.text(u"alternate_phone"), QStringLiteral("011"));
    const Row req = request(id);
    EXPECT_EQ(req.text(u"status"), QStringLiteral("APPLIED"));
    // A verdict with no pushed_at has not been reported yet. The push further down sends it and
    // fills the column.
    EXPECT_TRUE(req.is_null(u"pushed_at"));
    // The time is stored as text to whole seconds, with a T and no zone, for example
    // 2025-03-04T10:20:30.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match(req.text(u"resolved_at"))
                    .hasMatch());
    EXPECT_EQ(requests().pending_count(), 0);
    EXPECT_EQ(requests().list_requests(QStringLiteral("APPLIED")).size(), 1);

    svc->push();
    const QJsonArray verdicts = portal->society(slug()).value("profile_resolutions").toArray();
    ASSERT_EQ(verdicts.size(), 1);
    EXPECT_EQ(verdicts[0].toObject().value("status").toString(), QStringLiteral("APPLIED"));
    EXPECT_FALSE(request(id).is_null(u"pushed_at"));
}

TEST_F(ProfileRequests, RejectLeavesTheMemberAsItWas)
{
    const qint64 m = person(QStringLiteral("Asha"), 0, QStringLiteral("9810000002"));
    const qint64 linked = pulled({{"resident_desktop_id", m}, {"name", "Asha Rao"}});
    // Without resident_desktop_id the request has no member. It can still be rejected, because a
    // rejection has nothing to write on a member; approving one is refused.
    const qint64 unlinked = pulled({{"name", "Nobody"}});
    requests().reject(linked);
    requests().reject(unlinked);
    EXPECT_EQ(member(m).text(u"name"), QStringLiteral("Asha"));
    EXPECT_EQ(member(m).text(u"primary_phone"), QStringLiteral("9810000002"));
    for (qint64 id : {linked, unlinked}) {
        EXPECT_EQ(request(id).text(u"status"), QStringLiteral("REJECTED"));
        // The row keeps the proposed name after the verdict, so a rejected request can still be
        // read later.
        EXPECT_EQ(request(id).text(u"name"), id == linked ? QStringLiteral("Asha Rao") : QStringLiteral("Nobody"));
    }
    EXPECT_EQ(requests().list_requests(QStringLiteral("REJECTED")).size(), 2);
}

TEST_F(ProfileRequests, RefusalsWriteNothing)
{
    const qint64 m = person(QStringLiteral("Asha"), 0, QStringLiteral("9810000002"));
    // This member belongs to the second company and is used below as a wrong target.
    const qint64 stranger = person(QStringLiteral("Elsewhere"), other);
    const qint64 blank_name = pulled({{"resident_desktop_id", m}, {"name", "   "}, {"email", "a@b.in"}});
    const qint64 unlinked = pulled({{"name", "Nobody"}});
    const qint64 decided = pulled({{"resident_desktop_id", m}, {"name", "Asha R"}});
    requests().reject(decided);
    // Kept to show that a second verdict attempt leaves the time of the first one alone.
    const QString first_verdict = request(decided).text(u"resolved_at");
    const qint64 wrong_company = pulled({{"name", "X"}});
    // The request is the fixture company's but now points to the other company's member. The id
    // exists in the table, so the refusal expected below needs a member lookup that also checks
    // the company.
    exec(QStringLiteral("UPDATE rwa_profile_change_requests SET owner_id=? WHERE id=?"), {stranger, wrong_company});
    // Inserted directly because pulled() files requests for the fixture's own society only. No
    // status is given, so the column default applies, and it is expected to read PENDING at the
    // end.
    const qint64 theirs = insert(QStringLiteral("INSERT INTO rwa_profile_change_requests (company_id, cloud_id, owner_id, "
                                                "name) VALUES (?, 999, ?, 'Theirs')"),
                                 {other, stranger});

    struct Case {
        qint64 id;
        bool approve;
        const char* message;
    };
    // Another company's request gets the same answer as one that does not exist. A decided request
    // refuses both verdicts, while a missing link, a missing member or a blank name is listed for
    // approval only.
    const Case cases[] = {
        {theirs, true, "Profile-change request not found."},
        {theirs, false, "Profile-change request not found."},
        {decided, true, "This request was already rejected."},
        {decided, false, "This request was already rejected."},
        {unlinked, true,
         "This request isn't linked to a member on this device \u2014 sync the member register first, then retry."},
        {wrong_company, true, "The member this request points to no longer exists."},
        {blank_name, true, "The requested name is empty."},
    };
    for (const Case& c : cases) {
        const QString got = refusal([&] { c.approve ? requests().approve(c.id) : requests().reject(c.id); });
        EXPECT_EQ(got, QString::fromUtf8(c.message)) << c.id << (c.approve ? " approve" : " reject");
    }
    EXPECT_EQ(member(m).text(u"name"), QStringLiteral("Asha"));
    // The blank-name request also proposed an email. It must not reach the member, so the name has
    // to be checked before anything is written.
    EXPECT_EQ(member(m).text(u"email"), QString());
    EXPECT_EQ(request(blank_name).text(u"status"), QStringLiteral("PENDING"));
    EXPECT_EQ(request(decided).text(u"resolved_at"), first_verdict);
    EXPECT_EQ(request(theirs).text(u"status"), QStringLiteral("PENDING"));

    // Without edit_members neither verdict is given.
    const ProfileRequestService auditor =
        requests().acting_for(AuthSession(2, "aud", auth::ROLE_AUDITOR, "Aud").actor());
    // The unlinked request is still pending and an administrator could reject it, so only the
    // missing permission can cause this refusal.
    EXPECT_EQ(refusal([&] { auditor.reject(unlinked); }), QStringLiteral("You do not have permission to change members."));
    EXPECT_EQ(request(unlinked).text(u"status"), QStringLiteral("PENDING"));
}

TEST_F(ProfileRequests, AFailedRequestUpdateTakesTheMemberChangeBackWithIt)
{
    const qint64 m = person(QStringLiteral("Asha"), 0, QStringLiteral("9810000002"));
    const qint64 id = pulled({{"resident_desktop_id", m}, {"name", "Asha Rao"}});
    // The trigger makes the database refuse the status change while the member update itself still
    // works. Approval therefore fails between its two writes, or at the first if the request row
    // is written first.
    exec(QStringLiteral("CREATE TRIGGER refuse_verdict BEFORE UPDATE OF status ON rwa_profile_change_requests "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_ANY_THROW(requests().approve(id));
    // A later commit on the same connection must not carry the member change.
    exec(QStringLiteral("UPDATE rwa_settings SET value = value WHERE company_id = ?"), {cid});
    // The old name shows that both writes belong to one transaction that was rolled back, not
    // merely left open.
    EXPECT_EQ(member(m).text(u"name"), QStringLiteral("Asha"));
    EXPECT_EQ(request(id).text(u"status"), QStringLiteral("PENDING"));
}

TEST_F(ProfileRequests, ListOrderAndComparedFields)
{
    const qint64 m = person(QStringLiteral("Asha"), 0, QString(), QString());
    // The phone is NULL and the email is an empty string, while the requests below leave both out.
    // This sets up the comparison of the two kinds of empty.
    exec(QStringLiteral("UPDATE rwa_owners SET primary_phone = NULL, email = '' WHERE id = ?"), {m});
    const qint64 no_date = pulled({{"resident_desktop_id", m}, {"name", "Asha"}});
    // The trailing space is deliberate: the comparison uses the raw text, so "Asha " counts as a
    // change although approval would trim it.
    const qint64 older = pulled({{"resident_desktop_id", m}, {"name", "Asha "}, {"created_at", "2025-01-01T00:00:00"}});
    const qint64 same_a = pulled({{"resident_desktop_id", m}, {"name", "asha"}, {"created_at", "2025-02-01T00:00:00"}});
    const qint64 same_b = pulled({{"resident_desktop_id", m}, {"name", "Asha"}, {"created_at", "2025-02-01T00:00:00"}});

    const QList<ProfileChangeRequest> listed = requests().list_requests();
    QList<qint64> order;
    for (const auto& r : listed)
        order << r.id;
    // The newest request comes first, and of two with the same date the one with the higher local
    // id. A request without a date comes after the dated ones.
    EXPECT_EQ(order, QList<qint64>({same_b, same_a, older, no_date}));
    EXPECT_TRUE(listed[0].changed_fields().isEmpty()); // null and "" count as equal
    // This is "asha" against "Asha": a difference in case alone is a change.
    EXPECT_EQ(listed[1].changed_fields(), QStringList({"name"}));
    EXPECT_EQ(listed[2].changed_fields(), QStringList({"name"}));
    EXPECT_FALSE(listed[3].requested_at.has_value());
    // The status filter is compared exactly. "all" is no wildcard and lower-case "pending" does
    // not match PENDING.
    EXPECT_TRUE(requests().list_requests(QStringLiteral("all")).isEmpty());
    EXPECT_TRUE(requests().list_requests(QStringLiteral("pending")).isEmpty());
    EXPECT_EQ(requests(other).pending_count(), 0);
}

TEST_F(ProfileRequests, AnUnlinkedPendingRequestIsLinkedAtALaterPull)
{
    const qint64 cloud_a = portal->add_profile_request(slug(), {{"resident_id", 40}, {"name", "First"}});
    const qint64 cloud_b = portal->add_profile_request(slug(), {{"resident_id", 41}, {"name", "Second"}});
    // Same resident as the second request. Once this one is decided, the pair shows that a later
    // link reaches the pending request and skips the decided one.
    const qint64 cloud_decided = portal->add_profile_request(slug(), {{"resident_id", 41}, {"name", "Third"}});
    svc->pull();
    // Returns the raw value, so a missing link can be told apart from an id.
    const auto owner_of = [this](qint64 cloud_id) {
        return scalar(QStringLiteral("SELECT owner_id FROM rwa_profile_change_requests WHERE cloud_id=?"), {cloud_id});
    };
    ASSERT_TRUE(owner_of(cloud_a).isNull());
    exec(QStringLiteral("UPDATE rwa_profile_change_requests SET status='REJECTED' WHERE cloud_id=?"), {cloud_decided});

    // The portal sends the first again, now knowing the member.
    const qint64 m = person(QStringLiteral("Asha"));
    // Giving the existing cloud id makes this a repeat of the first request. The changed name is
    // there to show that the repeat does not overwrite the stored proposal.
    portal->add_profile_request(slug(), {{"cloud_id", cloud_a}, {"resident_id", 40}, {"resident_desktop_id", m},
                                         {"name", "Changed on the portal"}});
    // A new request of the second resident arrives linked.
    const qint64 m2 = person(QStringLiteral("Bala"));
    portal->add_profile_request(slug(), {{"resident_id", 41}, {"resident_desktop_id", m2}, {"name", "Fourth"}});
    svc->pull();
    EXPECT_EQ(owner_of(cloud_a).toLongLong(), m);
    // Nobody gave this request a member id. Its link comes from the newer request of the same
    // resident, number 41.
    EXPECT_EQ(owner_of(cloud_b).toLongLong(), m2);
    EXPECT_TRUE(owner_of(cloud_decided).isNull()); // a decided request stays as it was
    // Only the link changes: the stored proposal stays.
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM rwa_profile_change_requests WHERE cloud_id=?"), {cloud_a}).toString(),
              QStringLiteral("First"));
}
