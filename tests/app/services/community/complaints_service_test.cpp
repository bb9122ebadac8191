// Complaint tickets on a real company file holding two societies, portal
// tickets included.

#include "app/services/users/audit.h"
#include "app/services/community/complaints.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

namespace {

// Compared in full, so adding, renaming or reordering a code in the service changes these
// sentences too.
const char kPriority[] = "priority must be one of ('LOW', 'NORMAL', 'HIGH', 'URGENT')";
const char kStatus[] = "status must be one of ('OPEN', 'IN_PROGRESS', 'RESOLVED', 'CLOSED')";

class ComplaintsServiceTest : public RegisterFixture {
protected:
    // Company 0 stands for the fixture's own society. Each call builds a fresh service acting as
    // the admin, so what a test sees between two calls has come through the database, not from a
    // kept object.
    ComplaintsService svc(qint64 company = 0) const { return ComplaintsService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }
    // Goes through add, so its checks apply. No status can be chosen here: a ticket starts as
    // OPEN, and tests move it on with set_status.
    qint64 ticket(const QString& title, const QString& priority = QStringLiteral("NORMAL"), qint64 company = 0) const
    {
        ComplaintFields f;
        f.title = title;
        f.priority = priority;
        return svc(company).add(f);
    }
    // As the portal pull writes one: its own codes, no check.
    qint64 portal_ticket(const QString& category, const QString& priority, const QString& status) const
    {
        // Plain SQL, because add would refuse a priority such as "P1". The cloud_id of 901 lets a
        // test see that a later edit leaves it alone.
        return insert(QStringLiteral("INSERT INTO rwa_complaints (company_id, category, title, description, priority, "
                                     "status, cloud_id) VALUES (?,?,?,?,?,?,?)"),
                      {cid, category, QStringLiteral("Leak in B-2"), QString(""), priority, status, 901});
    }
    void set_status(qint64 id, const char* status) const
    {
        // Nothing but the status is set. A field left unset in the edit is neither checked nor
        // changed, so the missing title causes no refusal.
        ComplaintEdit e;
        e.status = QLatin1String(status);
        svc().update(id, e);
    }
    QVariant column(qint64 id, const char* name) const
    {
        // A column name can't be a bound parameter, so it is put into the text by arg; the id is
        // bound as usual. Pass fixed column names.
        return scalar(QStringLiteral("SELECT %1 FROM rwa_complaints WHERE id=?").arg(QLatin1String(name)), {id});
    }
    void backdate_resolution(qint64 id, const char* stamp) const
    {
        // Bypasses the service, whose update would manage the stamp by itself. An old, fixed time
        // makes a later restamp visible, which two stamps within the same second would not.
        exec(QStringLiteral("UPDATE rwa_complaints SET resolved_at=? WHERE id=?"), {QLatin1String(stamp), id});
    }
};

// One case drives both add and update. The refusals are kept apart because a case may spoil the
// edit alone: "BadStatus" is accepted by add and refused by update.
struct ComplaintCase {
    const char* name;
    std::function<void(ComplaintFields&, ComplaintEdit&)> fill;
    const char* add_refusal;    // "" when accepted
    const char* update_refusal; // "" when accepted
};

class ComplaintChecks : public ComplaintsServiceTest, public ::testing::WithParamInterface<ComplaintCase> {};

TEST_P(ComplaintChecks, RefusalsWriteNothing)
{
    const ComplaintCase& c = GetParam();
    // Written before the case is applied, so it serves both as the row to update and as the single
    // row that must remain after a refused add.
    const qint64 existing = ticket(QStringLiteral("Street light"));
    ComplaintFields f;
    f.title = QStringLiteral("Seepage");
    ComplaintEdit e;
    c.fill(f, e);
    // Looks at the first character: an empty literal starts with the terminating zero, which means
    // the case is accepted.
    if (*c.add_refusal) {
        EXPECT_EQ(user_error_of([&] { svc().add(f); }), QString::fromLatin1(c.add_refusal));
        // Still 1, the "Street light" ticket: the refused add has left no row.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_complaints")), 1);
    } else {
        EXPECT_GT(svc().add(f), 0);
    }
    if (*c.update_refusal) {
        // The three columns read next must hold their first values, so a refusal can't come after
        // part of the edit has been saved.
        EXPECT_EQ(user_error_of([&] { svc().update(existing, e); }), QString::fromLatin1(c.update_refusal));
        EXPECT_EQ(column(existing, "title").toString(), QStringLiteral("Street light"));
        EXPECT_EQ(column(existing, "status").toString(), QStringLiteral("OPEN"));
        EXPECT_EQ(column(existing, "priority").toString(), QStringLiteral("NORMAL"));
    } else {
        // Acceptance means that no exception is thrown; the returned row count isn't looked at.
        svc().update(existing, e);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComplaintChecks,
    ::testing::Values(
        ComplaintCase{"BlankTitle",
                      [](ComplaintFields& f, ComplaintEdit& e) { e.title = f.title = QStringLiteral("  "); },
                      "Title is required.", "Title is required."},
        // The title is checked before the priority.
        ComplaintCase{"BlankTitleAndBadPriority",
                      [](ComplaintFields& f, ComplaintEdit& e) {
                          // A null title given on purpose is refused, unlike a title left unset in
                          // the edit. The bad priority beside it must not be the one reported.
                          e.title = f.title = QString();
                          f.priority = QStringLiteral("ASAP");
                      },
                      "Title is required.", "Title is required."},
        ComplaintCase{"BadPriority",
                      [](ComplaintFields& f, ComplaintEdit& e) { e.priority = f.priority = QStringLiteral("ASAP"); },
                      kPriority, kPriority},
        ComplaintCase{"BadStatus", [](ComplaintFields&, ComplaintEdit& e) { e.status = QStringLiteral("DONE"); }, "",
                      kStatus},
        ComplaintCase{"PriorityBeforeStatus",
                      [](ComplaintFields&, ComplaintEdit& e) {
                          // Both codes are wrong, and the sentence expected is the one about
                          // priority, so status has to be checked after it.
                          e.priority = QStringLiteral("ASAP");
                          e.status = QStringLiteral("DONE");
                      },
                      "", kPriority},
        ComplaintCase{"LowerCaseCodes",
                      [](ComplaintFields& f, ComplaintEdit& e) {
                          // Codes are accepted in any case. That they are stored in capitals is
                          // checked in the next test.
                          e.priority = f.priority = QStringLiteral("urgent");
                          e.status = QStringLiteral("in_progress");
                      },
                      "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComplaintsServiceTest, AddNormalisesCodesAndOptionalTexts)
{
    ComplaintFields f;
    f.title = QStringLiteral("  No water  ");
    // Becomes "PLUMBING", since codes are raised to capitals before they are stored.
    f.category = QStringLiteral("plumbing");
    f.priority = QStringLiteral("urgent");
    const qint64 id = svc().add(f);
    EXPECT_EQ(column(id, "title").toString(), QStringLiteral("No water"));
    EXPECT_EQ(column(id, "category").toString(), QStringLiteral("PLUMBING"));
    EXPECT_EQ(column(id, "priority").toString(), QStringLiteral("URGENT"));
    EXPECT_EQ(column(id, "status").toString(), QStringLiteral("OPEN"));
    // An assignee that was never given is stored as NULL.
    EXPECT_TRUE(column(id, "assigned_to").isNull());
    EXPECT_EQ(column(id, "description").toString(), QString(""));

    // An unknown category is filed under "OTHER" instead of being refused, which is where it
    // differs from an unknown priority.
    f.category = QStringLiteral("Roof");
    EXPECT_EQ(column(svc().add(f), "category").toString(), QStringLiteral("OTHER"));
    EXPECT_EQ(ComplaintsService::VALID_CATEGORIES.size(), 9);

    // Links only to this society's flats and members.
    f.flat_id = add_flat(QStringLiteral("B-1"), {}, other);
    // The flat exists, but in the other society, so it is reported as not found.
    EXPECT_EQ(user_error_of([&] { svc().add(f); }), QStringLiteral("Flat not found."));
    // Cleared first, otherwise the foreign flat would still be refused and the member check might
    // never be reached.
    f.flat_id = std::nullopt;
    f.raised_by_owner = person(QStringLiteral("Outsider"), other);
    EXPECT_EQ(user_error_of([&] { svc().add(f); }), QStringLiteral("Member not found."));
}

TEST_F(ComplaintsServiceTest, PortalCodesSurviveAnEditThatLeavesThem)
{
    // Neither "P1" nor "ACKNOWLEDGED" is in the lists that the service accepts from a user.
    const qint64 id = portal_ticket(QStringLiteral("LIFT"), QStringLiteral("P1"), QStringLiteral("ACKNOWLEDGED"));
    // The dialog hands back every field, the unknown codes unchanged.
    ComplaintEdit e;
    e.category = QStringLiteral("LIFT");
    e.priority = QStringLiteral("P1");
    e.status = QStringLiteral("ACKNOWLEDGED");
    e.title = QStringLiteral("Leak in B-2");
    e.assigned_to = QStringLiteral("Ravi (plumber)");
    // Passes because each code equals the stored one; a code is checked against its list when the
    // edit changes it. Checking them regardless would make portal tickets impossible to edit, even
    // just to assign a plumber.
    EXPECT_EQ(svc().update(id, e), 1);
    EXPECT_EQ(column(id, "category").toString(), QStringLiteral("LIFT"));
    EXPECT_EQ(column(id, "priority").toString(), QStringLiteral("P1"));
    EXPECT_EQ(column(id, "status").toString(), QStringLiteral("ACKNOWLEDGED"));
    EXPECT_EQ(column(id, "assigned_to").toString(), QStringLiteral("Ravi (plumber)"));
    // The edit doesn't carry this column, and the update must not blank it.
    EXPECT_EQ(column(id, "cloud_id").toInt(), 901);

    // A code the user did change is checked like any other.
    e.priority = QStringLiteral("P2");
    // "P2" differs from the stored "P1", so the list applies. The unchanged status still raises no
    // objection.
    EXPECT_EQ(user_error_of([&] { svc().update(id, e); }), QString::fromLatin1(kPriority));
}

TEST_F(ComplaintsServiceTest, ResolvedAtIsStampedOnlyWhenTheTicketBecomesResolved)
{
    const qint64 id = ticket(QStringLiteral("Gate broken"));
    // The lower-case code must also trigger the stamp, so the test for resolution has to work on
    // the capitalised code.
    set_status(id, "resolved");
    EXPECT_EQ(column(id, "status").toString(), QStringLiteral("RESOLVED"));
    EXPECT_FALSE(column(id, "resolved_at").isNull());

    // Saving a resolved ticket again (say, to add notes) keeps its stamp.
    backdate_resolution(id, "2020-01-01 10:00:00");
    ComplaintEdit notes;
    // The status is sent again with its stored value. The stamp depends on the change from another
    // status to RESOLVED, not on RESOLVED being present in the edit.
    notes.status = QStringLiteral("RESOLVED");
    notes.resolution_notes = QStringLiteral("Welded");
    svc().update(id, notes);
    EXPECT_EQ(column(id, "resolved_at").toString(), QStringLiteral("2020-01-01 10:00:00"));

    // Closing a resolved ticket keeps the time at which it was resolved.
    set_status(id, "CLOSED");
    EXPECT_EQ(column(id, "resolved_at").toString(), QStringLiteral("2020-01-01 10:00:00"));
    // Reopening clears the stamp, so the ticket no longer counts as resolved at some time.
    set_status(id, "OPEN");
    EXPECT_TRUE(column(id, "resolved_at").isNull());

    // Goes from OPEN to CLOSED without being RESOLVED, so there is no resolution time to record.
    const qint64 straight = ticket(QStringLiteral("Noise"));
    set_status(straight, "CLOSED");
    EXPECT_TRUE(column(straight, "resolved_at").isNull());
}

TEST_F(ComplaintsServiceTest, ListPutsOpenAndUrgentFirstWithFlatAndRaiser)
{
    const qint64 flat = add_flat(QStringLiteral("A-101"));
    const qint64 raiser = person(QStringLiteral("Asha"));
    ComplaintFields f;
    f.title = QStringLiteral("Linked");
    f.flat_id = flat;
    f.raised_by_owner = raiser;
    // LOW on purpose: being OPEN must still put it ahead of the urgent ticket in progress. Status
    // decides first, and priority orders tickets within the same status.
    f.priority = QStringLiteral("LOW");
    svc().add(f);
    const qint64 busy = ticket(QStringLiteral("Busy urgent"), QStringLiteral("URGENT"));
    set_status(busy, "IN_PROGRESS");
    ticket(QStringLiteral("Open urgent"), QStringLiteral("URGENT"));
    const qint64 closed = ticket(QStringLiteral("Closed"));
    set_status(closed, "CLOSED");
    // Open and urgent, it would come near the top if the list were not limited to the acting
    // society.
    ticket(QStringLiteral("Theirs"), QStringLiteral("URGENT"), other);

    const QVector<ComplaintRecord> rows = svc().list();
    QStringList order;
    for (const ComplaintRecord& r : rows)
        order << r.title;
    // Insertion order was Linked, Busy urgent, Open urgent, Closed, so this order can't come from
    // row ids alone.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Open urgent"), QStringLiteral("Linked"),
                                  QStringLiteral("Busy urgent"), QStringLiteral("Closed")}));
    EXPECT_EQ(rows[1].flat_no, QStringLiteral("A-101"));
    EXPECT_EQ(rows[1].raised_by_name, QStringLiteral("Asha"));
    // A ticket without a flat stays in the list with a null flat number; the lookup of the flat
    // must not drop it.
    EXPECT_TRUE(rows[0].flat_no.isNull());
    // The filter takes codes in any case. An unknown code matches nothing and isn't refused.
    EXPECT_EQ(svc().list(QStringLiteral("closed")).size(), 1);
    EXPECT_EQ(svc().list(QStringLiteral("WHATEVER")).size(), 0);
}

TEST_F(ComplaintsServiceTest, StatsCountLiveUrgentAndRecentResolutions)
{
    // With no tickets the figures must be 0, not an error. Counts can't be negative, so a sum of 0
    // proves all three.
    EXPECT_EQ(svc().stats().open + svc().stats().urgent_open + svc().stats().resolved_30d, 0);
    ticket(QStringLiteral("Open urgent"), QStringLiteral("URGENT"));
    const qint64 busy = ticket(QStringLiteral("Busy urgent"), QStringLiteral("URGENT"));
    set_status(busy, "IN_PROGRESS");
    const qint64 done = ticket(QStringLiteral("Resolved urgent"), QStringLiteral("URGENT"));
    set_status(done, "RESOLVED");
    const qint64 old = ticket(QStringLiteral("Resolved long ago"));
    set_status(old, "RESOLVED");
    // The ticket remains RESOLVED but falls outside the recent window, which separates the two
    // resolution figures.
    backdate_resolution(old, "2001-01-01 00:00:00");
    const qint64 closed = ticket(QStringLiteral("Closed urgent"), QStringLiteral("URGENT"));
    set_status(closed, "CLOSED");
    // Must not raise any of the figures below.
    ticket(QStringLiteral("Theirs"), QStringLiteral("URGENT"), other);

    const ComplaintStats s = svc().stats();
    EXPECT_EQ(s.open, 1);
    EXPECT_EQ(s.in_progress, 1);
    // The fresh and the backdated ticket both count here, while resolved_30d below counts the
    // fresh one alone.
    EXPECT_EQ(s.resolved, 2);
    // "Open urgent" and "Busy urgent": work in progress still counts as live, whereas the urgent
    // tickets that are resolved or closed do not.
    EXPECT_EQ(s.urgent_open, 2);
    EXPECT_EQ(s.resolved_30d, 1);
}

TEST_F(ComplaintsServiceTest, AnotherSocietysTicketIsMissingAndWritesNeedThePermission)
{
    const qint64 theirs = ticket(QStringLiteral("Theirs"), QStringLiteral("NORMAL"), other);
    EXPECT_FALSE(svc().get(theirs));
    ComplaintEdit e;
    e.status = QStringLiteral("CLOSED");
    // For a foreign ticket update throws, as the user's edit would be lost, while delete reports 0
    // rows. Neither reveals that the ticket exists elsewhere.
    EXPECT_EQ(user_error_of([&] { svc().update(theirs, e); }), QStringLiteral("This complaint no longer exists."));
    EXPECT_EQ(svc().delete_complaint(theirs), 0);
    EXPECT_EQ(column(theirs, "status").toString(), QStringLiteral("OPEN"));

    const qint64 mine = ticket(QStringLiteral("Mine"));
    // The last member is the permission set, empty here.
    const Actor treasurer{5, QStringLiteral("treasurer"), {}};
    EXPECT_EQ(user_error_of([&] { svc().acting_for(treasurer).delete_complaint(mine); }),
              QStringLiteral("You do not have permission to change complaints."));
    // The refused delete has left the row in place.
    EXPECT_TRUE(svc().get(mine));
    // The audit log must map these actions to the same permission that guards the writes.
    for (const char* action : {"add_complaint", "update_complaint", "update_complaint_status", "delete_complaint"})
        EXPECT_EQ(AuditLogService::action_permission(QLatin1String(action)), QLatin1String(auth::EDIT_COMPLAINTS));
}

} // namespace
