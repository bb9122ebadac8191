// The notice board on a real company file holding two societies.

#include "app/services/users/audit.h"
#include "app/services/community/notices.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

#include <QDate>

namespace {

class NoticesServiceTest : public RegisterFixture {
protected:
    // A company of 0 means the fixture's own society. The service acts as the admin, so
    // permissions don't get in the way unless a test switches the actor.
    NoticesService svc(qint64 company = 0) const { return NoticesService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }
    // An empty expiry makes a notice that never expires.
    qint64 notice(const QString& title, const QString& expires = {}, bool pinned = false, qint64 company = 0) const
    {
        NoticeFields f;
        f.title = title;
        f.expires_on = expires;
        f.pinned = pinned;
        return svc(company).add(f);
    }
    QVariant column(qint64 id, const char* name) const
    {
        // The column name is placed in the text because SQL can't bind it; the id is bound.
        return scalar(QStringLiteral("SELECT %1 FROM rwa_notices WHERE id=?").arg(QLatin1String(name)), {id});
    }
    // Keeps the order of the rows, so one comparison covers which notices are listed and in what
    // order.
    QStringList titles(const QVector<NoticeRecord>& rows) const
    {
        QStringList out;
        for (const NoticeRecord& n : rows)
            out << n.title;
        return out;
    }
};

struct NoticeCase {
    const char* name;
    std::function<void(NoticeFields&, NoticeEdit&)> fill;
    // A single sentence serves both calls, as add and update have to refuse alike.
    const char* refusal; // "" when both add and update accept it
};

class NoticeChecks : public NoticesServiceTest, public ::testing::WithParamInterface<NoticeCase> {};

// add and update apply the same rules; a refusal writes nothing.
TEST_P(NoticeChecks, AddAndUpdateShareTheirRules)
{
    const NoticeCase& c = GetParam();
    // Has an expiry of its own, so a refused edit that had still changed the date would be
    // noticed.
    const qint64 existing = notice(QStringLiteral("Water cut"), QStringLiteral("2030-01-01"));
    NoticeFields f;
    f.title = QStringLiteral("Lift service");
    NoticeEdit e;
    c.fill(f, e);
    if (*c.refusal) {
        EXPECT_EQ(user_error_of([&] { svc().add(f); }), QString::fromLatin1(c.refusal));
        EXPECT_EQ(user_error_of([&] { svc().update(existing, e); }), QString::fromLatin1(c.refusal));
        // Still the one existing notice: the refused add wrote no row.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_notices")), 1);
        EXPECT_EQ(column(existing, "title").toString(), QStringLiteral("Water cut"));
        EXPECT_EQ(column(existing, "expires_on").toString(), QStringLiteral("2030-01-01"));
    } else {
        EXPECT_GT(svc().add(f), 0);
        // An accepted case must set at least one field of the edit. An empty edit updates 0 rows
        // and would fail here.
        EXPECT_EQ(svc().update(existing, e), 1);
    }
}

// The two bad dates fail for different reasons: 31-12-2030 has the wrong layout, while 2030-02-30
// has the right layout but names a day that doesn't exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeChecks,
    ::testing::Values(
        NoticeCase{"BlankTitle", [](NoticeFields& f, NoticeEdit& e) { e.title = f.title = QStringLiteral("   "); },
                   "Title is required."},
        NoticeCase{"EmptyTitle", [](NoticeFields& f, NoticeEdit& e) { e.title = f.title = QString(); },
                   "Title is required."},
        NoticeCase{"BadDate",
                   [](NoticeFields& f, NoticeEdit& e) { e.expires_on = f.expires_on = QStringLiteral("31-12-2030"); },
                   "Expiry date must be a date (YYYY-MM-DD)."},
        NoticeCase{"NoSuchDay",
                   [](NoticeFields& f, NoticeEdit& e) { e.expires_on = f.expires_on = QStringLiteral("2030-02-30"); },
                   "Expiry date must be a date (YYYY-MM-DD)."},
        NoticeCase{"GoodDate",
                   [](NoticeFields& f, NoticeEdit& e) { e.expires_on = f.expires_on = QStringLiteral("2030-02-28"); },
                   ""},
        NoticeCase{"Pinned", [](NoticeFields& f, NoticeEdit& e) { f.pinned = true, e.pinned = true; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoticesServiceTest, StoresTitleTrimmedBodyAsTypedAndEmptyOptionalsAsNull)
{
    NoticeFields f;
    f.title = QStringLiteral("  AGM on Sunday  ");
    // Leading and trailing spaces in the body are kept, unlike those in the title, so the layout
    // typed by the user survives.
    f.body = QStringLiteral("  Line one\nLine two  ");
    const qint64 id = svc().add(f);
    EXPECT_EQ(column(id, "title").toString(), QStringLiteral("AGM on Sunday"));
    EXPECT_EQ(column(id, "body").toString(), QStringLiteral("  Line one\nLine two  "));
    EXPECT_TRUE(column(id, "posted_by").isNull());
    EXPECT_TRUE(column(id, "expires_on").isNull());
    EXPECT_EQ(column(id, "pinned").toInt(), 0);

    // An update that clears the expiry stores NULL (never expires), not "",
    // which would compare as long expired.
    const qint64 dated = notice(QStringLiteral("Dated"), QStringLiteral("2030-01-01"));
    NoticeEdit e;
    // An empty text is a value that clears the field; a field left unset would keep its old value.
    e.expires_on = QString("");
    e.title = QStringLiteral(" Renamed ");
    e.posted_by = QString("");
    svc().update(dated, e);
    EXPECT_TRUE(column(dated, "expires_on").isNull());
    EXPECT_TRUE(column(dated, "posted_by").isNull());
    EXPECT_EQ(column(dated, "title").toString(), QStringLiteral("Renamed"));
    // An edit with nothing set writes nothing and returns 0.
    EXPECT_EQ(svc().update(dated, NoticeEdit{}), 0);
}

TEST_F(NoticesServiceTest, ListHidesExpiredByLocalTodayAndPutsPinnedFirst)
{
    // The local date, not the UTC one. In ISO form, text order is also date order, so expiry dates
    // can be compared as strings.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    EXPECT_EQ(NoticesService::today(), today);
    notice(QStringLiteral("Old"), yesterday);
    // A notice is still shown on its expiry date and drops out the day after. With tomorrow passed
    // in, at the end, it is gone and two notices remain.
    notice(QStringLiteral("Last day"), today);
    notice(QStringLiteral("Open ended"));
    notice(QStringLiteral("Pinned"), {}, true);
    // Pinned and without expiry, so nothing but its society keeps it off the list.
    notice(QStringLiteral("Elsewhere"), {}, true, other);
    // Same created_at second for all: the newest row still comes first.
    EXPECT_EQ(titles(svc().list()),
              (QStringList{QStringLiteral("Pinned"), QStringLiteral("Open ended"), QStringLiteral("Last day")}));
    // True includes expired notices: the four of this society, with "Old" among them.
    EXPECT_EQ(titles(svc().list(true)).size(), 4);
    // The date the page and the push pass in is the one compared.
    EXPECT_EQ(titles(svc().list(false, QDate::currentDate().addDays(1).toString(Qt::ISODate))).size(), 2);
}

TEST_F(NoticesServiceTest, AnotherSocietysNoticeIsMissingAndWritesNeedThePermission)
{
    const qint64 theirs = notice(QStringLiteral("Theirs"), {}, false, other);
    EXPECT_FALSE(svc().get(theirs));
    NoticeEdit e;
    e.title = QStringLiteral("Mine now");
    EXPECT_EQ(user_error_of([&] { svc().update(theirs, e); }), QStringLiteral("This notice no longer exists."));
    // Deleting a foreign notice reports 0 rows, where updating it throws.
    EXPECT_EQ(svc().delete_notice(theirs), 0);
    EXPECT_EQ(column(theirs, "title").toString(), QStringLiteral("Theirs"));

    const Actor viewer{7, QStringLiteral("viewer"), {}};
    NoticeFields f;
    f.title = QStringLiteral("Sneaky");
    // The title is valid, so the missing permission is the sole reason for the refusal.
    EXPECT_EQ(user_error_of([&] { svc().acting_for(viewer).add(f); }),
              QStringLiteral("You do not have permission to change notices."));
    // This one permission is enough both to add and to delete; the actor needs no admin rights.
    const Actor secretary{8, QStringLiteral("sec"), {QString::fromLatin1(auth::EDIT_NOTICES)}};
    const qint64 id = svc().acting_for(secretary).add(f);
    EXPECT_EQ(svc().acting_for(secretary).delete_notice(id), 1);
    // Keeps the audit log's view of who may do these actions in step with the permission used by
    // the service.
    for (const char* action : {"add_notice", "update_notice", "delete_notice"})
        EXPECT_EQ(AuditLogService::action_permission(QLatin1String(action)), QLatin1String(auth::EDIT_NOTICES));
}

} // namespace
