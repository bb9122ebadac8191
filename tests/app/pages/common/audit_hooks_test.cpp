/*
 * Checks how a widget learns who is signed in and what that user may do, and how a screen's action
 * becomes one row of the audit log. The permission tests put widgets under session hosts of chosen
 * roles and ask through page_can, actor_of and require_permission. The audit tests call page_audit
 * and read rwa_audit_log back with entries(). The two halves take the user from different places:
 * page_can looks to the nearest host, while page_audit records the actor it is handed. The company
 * of an entry comes from set_audit_context, which has to be called before page_audit, or else from
 * the host.
 */
#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/session_host.h"
#include "tests/app/acting_users.h"
#include "tests/app/pages/permission_matrix.h"

#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "tests/support/qstring_print.h"

namespace {

using namespace pagetest;

// Reads the log table directly rather than through a log service, so the tests see what was stored
// and not how it would be presented.
class AuditHooksTest : public SocietyPageTest {
protected:
    // The columns that may be NULL are kept as QVariant, so a test can tell a missing id or
    // snapshot from 0 or from empty text.
    struct Entry {
        qint64 company_id = 0;
        QVariant user_id;
        QString username;
        QString action;
        QString entity_type;
        QVariant entity_id;
        QString summary;
        QVariant before_json;
        QVariant after_json;
    };

    // Oldest entry first. Each call queries again, so rows taken before a page_audit do not show
    // its entry. The braces below fill Entry by position: a field added or moved in the struct
    // must be added or moved there too.
    std::vector<Entry> entries() const
    {
        std::vector<Entry> out;
        for (const Row& r : db->execute(QStringLiteral("SELECT * FROM rwa_audit_log ORDER BY id")).rows())
            out.push_back({r.integer(u"company_id"), r[u"user_id"], r.text(u"username"), r.text(u"action"),
                           r.text(u"entity_type"), r[u"entity_id"], r.text(u"summary"), r[u"before_json"],
                           r[u"after_json"]});
        return out;
    }
};

// ---------------------------------------------------------------- permissions

TEST_F(AuditHooksTest, PageCanFollowsTheRoleOfTheNearestHost)
{
    struct Case {
        const char* role;
        const char* permission;
        bool allowed;
    };
    // Each role appears with at least one permission it holds and, apart from the administrator,
    // at least one it lacks, so a check that always gave the same answer would fail.
    const Case cases[] = {
        {auth::ROLE_ADMIN, auth::MANAGE_USERS, true},     {auth::ROLE_ADMIN, auth::EDIT_FLATS, true},
        {auth::ROLE_TREASURER, auth::EDIT_MEMBERS, true}, {auth::ROLE_TREASURER, auth::MANAGE_USERS, false},
        {auth::ROLE_SECRETARY, auth::EDIT_NOTICES, true}, {auth::ROLE_SECRETARY, auth::EDIT_SETTINGS, false},
        {auth::ROLE_AUDITOR, auth::VIEW_AUDIT, true},     {auth::ROLE_AUDITOR, auth::EDIT_FLATS, false},
        {auth::ROLE_AUDITOR, auth::EDIT_ACCOUNTS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " / " + c.permission);
        // A new host for every case, so no role carries over. The page, the field and the dialog
        // are its descendants and are deleted with it.
        TestSessionHost host(AuthSession(1, QStringLiteral("u"), QLatin1String(c.role)), *db, company);
        auto* page = new QWidget(&host);
        auto* field = new QLineEdit(page);
        // Dialogs are found through the widget they were opened over.
        auto* dialog = new QDialog(field);
        // A dialog is a top-level window although it has a parent, so window() would stop at the
        // dialog itself. The host is found only by climbing the parents: dialog, field, page,
        // host.
        EXPECT_EQ(session_host_of(dialog), &host);
        for (const QWidget* w : {static_cast<const QWidget*>(&host), static_cast<const QWidget*>(page),
                                 static_cast<const QWidget*>(dialog)})
            EXPECT_EQ(page_can(w, QLatin1String(c.permission)), c.allowed);
    }
}

// Three ways to have no user: a widget outside any host, a null widget, and a widget in a host
// where nobody is signed in. All must end in the same refusal of every permission.
TEST_F(AuditHooksTest, WithoutAHostOrASignedInUserNothingIsAllowed)
{
    QWidget loose;
    EXPECT_EQ(session_host_of(&loose), nullptr);
    EXPECT_EQ(session_of(&loose), nullptr);
    // This host has a database and a company but no session, so session_of must give null even
    // though a host is found.
    TestSessionHost signed_out(std::nullopt, *db, company);
    QWidget child(&signed_out);
    EXPECT_EQ(session_of(&child), nullptr);
    for (const QWidget* w : {static_cast<const QWidget*>(&loose), static_cast<const QWidget*>(nullptr),
                             static_cast<const QWidget*>(&child)}) {
        // actor_of returns an actor even for a null widget. Its two flags are checked besides the
        // permissions, so that a missing user cannot come back as the system or as an owner.
        const Actor found = actor_of(w);
        EXPECT_FALSE(found.is_system);
        EXPECT_FALSE(found.is_owner);
        for (const QString& p : auth::all_permissions()) {
            EXPECT_FALSE(page_can(w, p)) << p.toStdString();
            EXPECT_FALSE(found.can(p)) << p.toStdString();
        }
    }
}

// The administrator's window encloses the auditor's. A search that went on to the outermost host
// would find "chair" and allow EDIT_FLATS, so both checks tell the two apart.
TEST_F(AuditHooksTest, TheNearestHostWins)
{
    TestSessionHost outer(AuthSession(1, QStringLiteral("chair"), QLatin1String(auth::ROLE_ADMIN)), *db, company);
    auto* inner = new TestSessionHost(AuthSession(2, QStringLiteral("ca"), QLatin1String(auth::ROLE_AUDITOR)), *db,
                                      company);
    // From here the outer host owns the inner one and deletes it.
    inner->setParent(&outer);
    auto* page = new QWidget(inner);
    EXPECT_EQ(session_of(page)->username(), QStringLiteral("ca"));
    EXPECT_FALSE(page_can(page, QLatin1String(auth::EDIT_FLATS)));
}

// The set drops duplicates, so a size equal to the number of permissions proves that no two share
// a sentence. "do this" belongs to the fallback for unknown names, so finding it in the loop means
// a permission without a sentence of its own.
TEST_F(AuditHooksTest, EveryPermissionHasItsOwnRefusalSentence)
{
    QSet<QString> sentences;
    for (const QString& p : auth::all_permissions()) {
        const QString s = permission_refusal(p);
        EXPECT_TRUE(s.startsWith(QStringLiteral("You do not have permission to "))) << s.toStdString();
        EXPECT_TRUE(s.endsWith(QLatin1Char('.'))) << s.toStdString();
        EXPECT_FALSE(s.contains(QStringLiteral("do this"))) << p.toStdString();
        sentences.insert(s);
    }
    EXPECT_EQ(sentences.size(), auth::all_permissions().size());
    EXPECT_EQ(permission_refusal(QLatin1String(auth::EDIT_FLATS)),
              QStringLiteral("You do not have permission to change flats."));
    EXPECT_EQ(permission_refusal(QStringLiteral("launch_rockets")),
              QStringLiteral("You do not have permission to do this."));
}

TEST_F(AuditHooksTest, RequirePermissionRefusesWithASentenceOverTheWidget)
{
    TestSessionHost host(AuthSession(1, QStringLiteral("ca"), QLatin1String(auth::ROLE_AUDITOR)), *db, company);
    auto* page = new QWidget(&host);
    show_and_wait(&host);
    {
        // Every block has its own ModalScript, so the counts cover the boxes of that one call
        // only.
        ModalScript modals;
        EXPECT_FALSE(require_permission(page, QLatin1String(auth::EDIT_MEMBERS)));
        ASSERT_EQ(modals.messages().size(), 1);
        EXPECT_EQ(modals.messages().first().text, QStringLiteral("You do not have permission to change members."));
        EXPECT_EQ(modals.messages().first().icon, QMessageBox::Warning);
    }
    {
        ModalScript modals;
        EXPECT_TRUE(require_permission(page, QLatin1String(auth::VIEW_AUDIT)));
        // Gives a box that was merely queued the chance to open before the test claims that none
        // was shown.
        QApplication::processEvents();
        EXPECT_TRUE(modals.seen().isEmpty());
    }
    // Handed explicitly, the acting user decides, wherever the widget sits.
    QWidget loose;
    {
        ModalScript modals;
        EXPECT_TRUE(require_permission(&loose, test_actor(QLatin1String(auth::ROLE_SECRETARY)),
                                       QLatin1String(auth::EDIT_MEMBERS)));
        QApplication::processEvents();
        EXPECT_TRUE(modals.seen().isEmpty());
    }
    {
        ModalScript modals;
        // The window's auditor may view the audit log, as the second block showed, so this refusal
        // can only come from the actor that was handed in.
        EXPECT_FALSE(require_permission(page, test_nobody_actor(), QLatin1String(auth::VIEW_AUDIT)));
        ASSERT_EQ(modals.messages().size(), 1);
        EXPECT_EQ(modals.messages().first().text, QStringLiteral("You do not have permission to view the audit log."));
    }
}

// ---------------------------------------------------------------- page_audit

TEST_F(AuditHooksTest, AnEntryCarriesTheActorsUserTheScreensCompanyAndTheArguments)
{
    // Both users are administrators, so permission cannot decide between them; only the recorded
    // id and name show whose action it was.
    const qint64 chair = insert_user(QStringLiteral("chair"), QLatin1String(auth::ROLE_ADMIN));
    const qint64 clerk = insert_user(QStringLiteral("clerk"), QLatin1String(auth::ROLE_ADMIN));
    // The window is signed in as someone else: the screen's own actor is recorded.
    TestSessionHost host(session_of_user(clerk), *db, company);
    auto* page = new QWidget(&host);
    set_audit_context(page, test_session(*db, company));

    page_audit(page, session_of_user(chair).actor(), QStringLiteral("add_flat"), QStringLiteral("flat"), 42,
               QStringLiteral("Sharma Electricals"), AuditSnapshot{{QStringLiteral("name"), QStringLiteral("Old")}},
               AuditSnapshot{{QStringLiteral("name"), QStringLiteral("Sharma Electricals")}});

    const auto rows = entries();
    ASSERT_EQ(rows.size(), 1u);
    const Entry& e = rows.front();
    EXPECT_EQ(e.company_id, company);
    EXPECT_EQ(e.user_id.toLongLong(), chair);
    EXPECT_EQ(e.username, QStringLiteral("chair"));
    EXPECT_EQ(e.action, QStringLiteral("add_flat"));
    EXPECT_EQ(e.entity_type, QStringLiteral("flat"));
    EXPECT_EQ(e.entity_id.toLongLong(), 42);
    EXPECT_EQ(e.summary, QStringLiteral("Sharma Electricals"));
    // The snapshots are compared as exact text, including the space after the colon, so a change
    // in how the JSON is written fails here.
    EXPECT_EQ(e.before_json.toString(), QStringLiteral("{\"name\": \"Old\"}"));
    EXPECT_EQ(e.after_json.toString(), QStringLiteral("{\"name\": \"Sharma Electricals\"}"));
}

// Each round builds one arrangement of window, screen and actor, writes a single entry and checks
// whose user and which company it got, or that nothing was written. No entry is expected when no
// company can be found, when the actor is nobody, or when the role lacks the action's permission.
TEST_F(AuditHooksTest, WhereTheUserAndTheCompanyComeFrom)
{
    const qint64 other = add_company(*db, QStringLiteral("Blue Hills"));
    const qint64 chair = insert_user(QStringLiteral("chair"), QLatin1String(auth::ROLE_ADMIN));
    const qint64 clerk = insert_user(QStringLiteral("clerk"), QLatin1String(auth::ROLE_ADMIN));
    enum Who { User, Nobody, System, Auditor };
    struct Case {
        const char* name;
        Who who;                // the actor the screen holds
        bool host;              // the page sits in a window
        bool signed_in;         // that window has a user (never the one recorded)
        bool host_db;           // that window has a database
        qint64 page_company;    // set_audit_context on the page (0: none)
        bool page_is_host;      // the page is its own window, with a user
        qint64 expect_company;  // 0: nothing written
    };
    // The company columns hold codes, because the real ids are known only at run time: -1 is the
    // window's company, -2 the other one, 0 none. In "screen's own company wins" the window holds
    // -1 and the page's context -2, and the entry must carry -2.
    const Case cases[] = {
        {"signed-in window, screen context", User, true, true, true, -1, false, -1},
        {"window without a user", User, true, false, true, -1, false, -1},
        {"screen takes the window's company", User, true, true, true, 0, false, -1},
        {"screen's own company wins", User, true, true, true, -2, false, -2},
        {"window without a database, screen context", User, true, true, false, -1, false, -1},
        {"window without a database, no screen context", User, true, true, false, 0, false, 0},
        {"loose screen with context", User, false, false, false, -1, false, -1},
        {"loose screen without context", User, false, false, false, 0, false, 0},
        {"widget that is its own window", User, false, false, false, 0, true, -1},
        {"nobody known, in a signed-in window", Nobody, true, true, true, -1, false, 0},
        {"nobody known, loose screen", Nobody, false, false, false, -1, false, 0},
        {"a role without the action's permission", Auditor, true, true, true, -1, false, 0},
        {"the program's own work", System, false, false, false, -1, false, -1},
    };
    // Turns a code into the real id; 0 passes through unchanged.
    auto company_of = [&](qint64 code) { return code == -1 ? company : code == -2 ? other : code; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // entries() reads the whole table, so rows left from an earlier round would spoil the
        // count.
        db->execute(QStringLiteral("DELETE FROM rwa_audit_log"));
        db->commit();

        // Owns the widget tree of this round. page is either the top widget itself or its child,
        // so it is never deleted separately.
        std::unique_ptr<QWidget> top;
        QWidget* page = nullptr;
        if (c.page_is_host) {
            top = std::make_unique<TestSessionHost>(session_of_user(clerk), *db, company);
            page = top.get();
        } else if (c.host) {
            // The window's user is the clerk in each signed-in case while the screen's actor is
            // the chair, so an entry naming the clerk would mean that the user was taken from the
            // window.
            top = std::make_unique<TestSessionHost>(c.signed_in ? std::optional(session_of_user(clerk)) : std::nullopt,
                                                    c.host_db ? std::optional(*db) : std::nullopt,
                                                    c.host_db ? company : 0);
            page = new QWidget(top.get());
        } else {
            top = std::make_unique<QWidget>();
            page = top.get();
        }
        if (c.page_company != 0)
            set_audit_context(page, test_session(*db, company_of(c.page_company)));

        // The auditor is given the chair's real user id, so that refusal rests on the role and not
        // on an unknown user.
        const Actor actor = c.who == User     ? session_of_user(chair).actor()
                            : c.who == System ? test_system_actor()
                            : c.who == Auditor ? test_actor(QLatin1String(auth::ROLE_AUDITOR), chair)
                                               : test_nobody_actor();
        page_audit(page, actor, QStringLiteral("add_flat"));

        const auto rows = entries();
        // Ends the round here, because front() on an empty list is undefined.
        if (c.expect_company == 0) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().company_id, company_of(c.expect_company));
        if (c.who == User) {
            EXPECT_EQ(rows.front().user_id.toLongLong(), chair);
            EXPECT_EQ(rows.front().username, QStringLiteral("chair"));
        } else {
            // Only the System case gets here, as the nobody and auditor cases expect no entry. The
            // program's own work has no user row, so the id is NULL and the name says who acted.
            EXPECT_TRUE(rows.front().user_id.isNull());
            EXPECT_EQ(rows.front().username, QStringLiteral("system: test set-up"));
        }
    }
}

// QString compares null and empty as equal, so the two text checks accept either. The id and the
// snapshots have to be truly NULL, not 0 or an empty object.
TEST_F(AuditHooksTest, OnlyPageAndActionLeaveTheRestEmpty)
{
    QWidget page;
    set_audit_context(&page, test_session(*db, company));
    page_audit(&page, test_system_actor(), QStringLiteral("add_flat"));
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().entity_type, QString());
    EXPECT_EQ(rows.front().summary, QString());
    EXPECT_TRUE(rows.front().entity_id.isNull());
    EXPECT_TRUE(rows.front().before_json.isNull());
    EXPECT_TRUE(rows.front().after_json.isNull());
}

// The tab has no context of its own and the window belongs to the first company. The entry must
// get the company set on the screen between them, so the search upwards stops at the nearest
// context before it asks the window.
TEST_F(AuditHooksTest, ATabInsideAScreenUsesTheScreensCompany)
{
    const qint64 other = add_company(*db, QStringLiteral("Blue Hills"));
    TestSessionHost host(std::nullopt, *db, company);
    auto* screen = new QWidget(&host);
    set_audit_context(screen, test_session(*db, other));
    auto* tab = new QWidget(screen);
    page_audit(tab, test_system_actor(), QStringLiteral("add_booking"), QStringLiteral("facility_booking"), 3);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries().front().company_id, other);
}

TEST_F(AuditHooksTest, SettingTheContextAgainReplacesIt)
{
    const qint64 other = add_company(*db, QStringLiteral("Blue Hills"));
    QWidget page;
    set_audit_context(&page, test_session(*db, company));
    set_audit_context(&page, test_session(*db, other));
    // The bare widget has no children of its own, so the one found is the context. Two would mean
    // that the second call had added to the first instead of replacing it.
    EXPECT_EQ(page.children().size(), 1);
    page_audit(&page, test_system_actor(), QStringLiteral("add_flat"));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries().front().company_id, other);
}

TEST_F(AuditHooksTest, ARefusedInsertNeitherThrowsNorUndoesTheAction)
{
    const qint64 flat_user = insert_user(QStringLiteral("kept"), QLatin1String(auth::ROLE_SECRETARY));
    // The trigger makes SQLite refuse each insert into the log, which stands for any failure to
    // write an entry.
    db->execute(QStringLiteral("CREATE TRIGGER no_audit BEFORE INSERT ON rwa_audit_log "
                               "BEGIN SELECT RAISE(ABORT, 'audit refused'); END"));
    // Committed before the call, so that the transaction check at the end speaks for page_audit
    // alone.
    db->commit();
    QWidget page;
    set_audit_context(&page, test_session(*db, company));
    EXPECT_NO_THROW(page_audit(&page, test_system_actor(), QStringLiteral("add_flat"), QStringLiteral("flat"), 1));
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_users WHERE id=?"), {flat_user}).scalar().toInt(),
              1);
    // A transaction left open by the failed insert would take in whatever the screen writes next.
    EXPECT_FALSE(db->connect().in_transaction());
}

TEST_F(AuditHooksTest, SecretsAndIdentityNumbersNeverReachTheLog)
{
    QWidget page;
    set_audit_context(&page, test_session(*db, company));
    page_audit(&page, test_system_actor(), QStringLiteral("update_owner"), QStringLiteral("owner"), 7,
               QStringLiteral("R. Iyer"),
               AuditSnapshot{{QStringLiteral("password"), QStringLiteral("hunter22")},
                             {QStringLiteral("aadhaar"), QStringLiteral("123456789012")}},
               AuditSnapshot{{QStringLiteral("sync_token"), QStringLiteral("tok-abcdef")},
                             {QStringLiteral("pan"), QStringLiteral("ABCDE1234F")}});
    ASSERT_EQ(entries().size(), 1u);
    // Both snapshots are joined, so one search per value covers the state before and after.
    const QString stored = entries().front().before_json.toString() + entries().front().after_json.toString();
    for (const char* secret : {"hunter22", "123456789012", "tok-abcdef", "ABCDE1234F"})
        EXPECT_FALSE(stored.contains(QLatin1String(secret))) << secret << " in " << stored.toStdString();
    // The identity number 123456789012 is masked rather than dropped: its last four digits stay
    // readable in the log.
    EXPECT_TRUE(stored.contains(QStringLiteral("9012")));
}

} // namespace
