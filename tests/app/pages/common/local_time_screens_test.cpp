// Every screen that shows a stored UTC stamp shows it in local time. The
// stamp 2026-03-31 20:00 UTC is already 1 April in India: a screen that cut
// the stamp to its date showed the day before.

#include "app/pages/community/complaints_page.h"
#include "app/pages/community/notices_page.h"
#include "app/pages/community/polls_page.h"
#include "app/pages/portal/cloud_sync_page.h"
#include "app/pages/portal/pending_approvals_page.h"
#include "app/pages/portal/profile_requests_page.h"
#include "app/pages/users/users_page.h"
#include "app/services/users/settings.h"
#include "core/platform/date_format.h"
#include "tests/app/acting_users.h"
#include "tests/app/pages/permission_matrix.h"

#include <QTableWidget>
#include <QVBoxLayout>

using namespace pagetest;

namespace {

// Written as a bare date and time with no zone mark. In India it is 2026-04-01 01:30:00, so
// cutting the text after ten characters gives 2026-03-31, the wrong day.
const QString kStamp = QStringLiteral("2026-03-31 20:00:00");
// The same instant spelled with T and Z, for the cases that use portal and cloud stamps.
const QString kPortalStamp = QStringLiteral("2026-03-31T20:00:00Z");

// The accessors and helpers are public because the lambdas in kScreens stand outside the class and
// reach the fixture only through a reference to it.
class LocalTimeScreensTest : public SocietyPageTest {
public:
    qint64 company_id() const { return company; }
    const Database& database() const { return *db; }
    AccountTree* account_tree() { return &*tree; }
    qint64 add_user(const QString& username) const
    {
        return insert_user(username, QString::fromLatin1(auth::ROLE_SECRETARY));
    }
    // Commits before returning, so a page opened afterwards reads the row as stored data.
    void exec(const QString& sql, const QVariantList& params) const
    {
        Transaction tx(*db);
        tx.execute(sql, params);
        tx.commit();
    }
    // The page belongs to the host window, so the returned pointer holds only until the next
    // open() or the end of the fixture.
    template <class P>
    P* open(const std::function<P*(QWidget*)>& make)
    {
        host = host_as(QString::fromLatin1(auth::ROLE_ADMIN));
        auto* layout = new QVBoxLayout(host.get());
        P* page = make(host.get());
        layout->addWidget(page);
        show_and_wait(host.get());
        return page;
    }
    // Inserts (company, a title, the stamp, then `more`) into `into` (a table
    // and its columns) and shows the first row's cell in column col.
    template <class P>
    QString seeded_cell(const QString& into, int col, const QVariantList& more = {})
    {
        // The columns named in `into` must stand in this order: company, title, stamp, then those
        // for `more`. For polls that makes four values, and so the marks "?,?,?,?".
        const QVariantList values = QVariantList{company, QStringLiteral("Row"), kStamp} + more;
        QStringList marks;
        for (qsizetype i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        // Only the table and column names become part of the SQL text; the values are bound to the
        // marks.
        exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(into, marks.join(QLatin1Char(','))), values);
        return first_cell<P>(col);
    }
    // The text of the first row's cell in column col of a page's table.
    template <class P>
    QString first_cell(int col)
    {
        P* page = open<P>([this](QWidget* parent) {
            return new P(test_session(*db, company, test_admin_actor()), parent);
        });
        // An empty table yields a text that matches no expected value, so the case fails readably
        // instead of asking for a cell that is not there.
        return shown_rows(page->table()) > 0 ? cell_text(page->table(), 0, col) : QStringLiteral("(no row)");
    }

private:
    std::unique_ptr<TestSessionHost> host;
};

// Both texts are functions, not strings, so they are worked out inside the test body, once the
// time zone has been set, and not while the static table is being built.
struct ScreenCase {
    const char* name;
    // Without this, gtest would print a failing parameter as raw bytes, since it cannot stream a
    // struct of functions.
    friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }
    std::function<QString(LocalTimeScreensTest&)> shown;
    // What the screen shows in India for the stamp.
    std::function<QString()> expected;
};

// Goes through the app's own date format, so the register cases do not depend on how that format
// writes a day.
QString local_day() { return date_format::format_iso(QStringLiteral("2026-04-01")); }

const ScreenCase kScreens[] = {
    // The community registers: a row holding the stamp, then its date cell.
    {"notices_posted",
     [](LocalTimeScreensTest& t) {
         return t.seeded_cell<NoticeBoardPage>(QStringLiteral("rwa_notices(company_id, title, created_at)"),
                                               NoticeBoardPage::COL_CREATED);
     },
     local_day},
    {"polls_created",
     [](LocalTimeScreensTest& t) {
         // The options are the fourth value, matching options_json as the last column listed.
         return t.seeded_cell<PollsPage>(QStringLiteral("rwa_polls(company_id, title, created_at, options_json)"),
                                         PollsPage::COL_CREATED, {QStringLiteral("[\"Blue\", \"Green\"]")});
     },
     local_day},
    {"complaints_raised",
     [](LocalTimeScreensTest& t) {
         return t.seeded_cell<ComplaintsPage>(QStringLiteral("rwa_complaints(company_id, title, raised_at)"),
                                              ComplaintsPage::COL_RAISED);
     },
     local_day},
    {"users_last_sign_in",
     [](LocalTimeScreensTest& t) {
         // The user is inserted while the parameter list is being evaluated, so the row exists by
         // the time the UPDATE runs.
         t.exec(QStringLiteral("UPDATE rwa_users SET last_login_at = ? WHERE id = ?"),
                {kStamp, t.add_user(QStringLiteral("asha"))});
         auto* page = t.open<UsersPage>([&t](QWidget* parent) {
             return new UsersPage(test_session(t.database(), t.company_id(), test_admin_actor()), parent);
         });
         // Looks the user up by name, because the table may list other users and their order is
         // not assumed.
         for (int r = 0; r < shown_rows(page->table()); ++r)
             if (cell_text(page->table(), r, UsersPage::COL_USERNAME) == QLatin1String("asha"))
                 return cell_text(page->table(), r, UsersPage::COL_LAST_LOGIN);
         return QStringLiteral("(no row)");
     },
     [] { return QStringLiteral("2026-04-01 01:30:00"); }},
    {"profile_requests_asked",
     [](LocalTimeScreensTest& t) {
         t.exec(QStringLiteral("INSERT INTO rwa_profile_change_requests(company_id, cloud_id, name, primary_phone, "
                               "email, status, requested_at) VALUES (?,?,?,?,?,?,?)"),
                {t.company_id(), 7, QStringLiteral("Asha"), QString(), QString(), QStringLiteral("PENDING"),
                 kPortalStamp});
         auto* page = t.open<ProfileRequestsPage>(
             [&t](QWidget* parent) { return new ProfileRequestsPage(test_session(t.database(), t.company_id(), test_admin_actor()), parent); });
         return shown_rows(page->table) > 0 ? cell_text(page->table, 0, 0) : QStringLiteral("(no row)");
     },
     [] { return QStringLiteral("2026-04-01"); }},
    {"cloud_sync_last_push",
     [](LocalTimeScreensTest& t) {
         // The setting is stored before the page is opened, and the label is then read from the
         // finished page.
         SettingsService(test_session(t.database(), t.company_id()))
             .acting_for(test_admin_actor())
             .set(QString::fromLatin1(settings_keys::CLOUD_LAST_PUSHED_AT), kPortalStamp);
         auto* page = t.open<CloudSyncPage>([&t](QWidget* parent) {
             return new CloudSyncPage(test_session(t.database(), t.company_id(), test_admin_actor()), parent);
         });
         return page->pushed_label()->text();
     },
     [] { return QStringLiteral("2026-04-01 01:30:00"); }},
    {"approvals_signed_up", [](LocalTimeScreensTest&) { return fmt_when(kPortalStamp); },
     [] { return QStringLiteral("2026-04-01 01:30"); }},
};

// The parameter is added in a second class because ScreenCase already needs LocalTimeScreensTest
// in its function type, so the fixture has to be declared before the case.
class LocalTimeScreens : public LocalTimeScreensTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(LocalTimeScreens, AStampLateInTheUtcDayShowsTheNextLocalDay)
{
    // A POSIX zone string counts westward, so -5:30 means ahead of UTC: 20:00 plus 5:30 is 25:30,
    // or 01:30 on the next day. It must be set before shown() and expected() run.
    const ScopedTimeZone india("IST-5:30");
    EXPECT_EQ(GetParam().shown(*this), GetParam().expected());
}

INSTANTIATE_TEST_SUITE_P(Screens, LocalTimeScreens, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             // The name becomes part of the test's name, so each must be unique
                             // and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
