/*
 * Drives the users page and its add and edit dialog as live widgets over a test database, then
 * checks the cells shown, the rows stored and the audit entries written. The fixture signs in one
 * administrator and builds the page on a session host acting as that user. Dialogs and message
 * boxes are answered by a ModalScript that has to be set up before the call that opens them, since
 * on_add and on_edit return only once the dialog is closed. A save ends on a worker, so handlers
 * click Save and settle before they read anything. Refusals are proved by equal database
 * fingerprints before and after. A separate parameterised suite repeats the page's actions as
 * roles that lack the permission.
 */
#include "app/pages/users/users_page.h"
#include "app/pages/users/password_work.h"
#include "app/pages/common/theme.h"
#include "tests/app/pages/permission_matrix.h"
#include "tests/app/acting_users.h"
#include "tests/app/pages/page_actor.h"
#include "tests/support/worker_gate.h"
#include "ui/kit/work_progress.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/qstring_print.h"

namespace {

using namespace pagetest;

// Both sentences are compared whole with the text of the box, so rewording either in the
// application breaks these tests until it is changed here too.
const QString kOwnRoleRefusal = QStringLiteral("You cannot change your own role.");
const QString kDisableRefusal =
    QStringLiteral("Can't disable the last active admin \u2014 promote someone else to admin first.");

// One user as the database holds it, read past the page so that a stored value can be told from a
// merely displayed one.
struct UserRow {
    QString role;
    QString full_name;
    QString email;
    bool active = false;
    QString password_hash;
};

// Each test gets its own page with one active administrator, the chair, as the only user. Tests
// add more users directly in the database and must refresh the page before it lists them.
class UsersPageTest : public SocietyPageTest {
protected:
    // The order matters: the base class prepares db and company, the chair has to be stored before
    // a session can be opened for it, and the page takes both its acting user and its parent from
    // the host.
    void SetUp() override
    {
        SocietyPageTest::SetUp();
        // The role and full name are relied on further down: the role makes the chair the
        // administrator under guard, and part of the name is what one filter case looks for.
        chair = insert_user(QStringLiteral("chair"), QLatin1String(auth::ROLE_ADMIN), true,
                            QStringLiteral("Meera Rao"));
        host = std::make_unique<TestSessionHost>(session_of_user(chair), *db, company);
        page = new UsersPage(test_session(*db, company, acting_user_of(host.get())), host.get());
        show_and_wait(host.get());
    }

    // The id must belong to a stored user, because the fetched row is dereferenced without a
    // check.
    UserRow user_row(qint64 id) const
    {
        const Row r = *db->execute(QStringLiteral("SELECT role, full_name, email, active, password_hash FROM rwa_users "
                                                  "WHERE id=?"),
                                   {id})
                           .fetchone();
        // The values follow the member order of UserRow, and only a stored 1 counts as active.
        return {r.text(u"role"), r.text(u"full_name"), r.text(u"email"), r.integer(u"active") == 1,
                r.text(u"password_hash")};
    }
    // An unknown name yields 0, since an empty result converts to 0. Tests use that as proof that
    // a user was not stored.
    qint64 user_id(const QString& name) const
    {
        return db->execute(QStringLiteral("SELECT id FROM rwa_users WHERE username=?"), {name}).scalar().toLongLong();
    }
    // The newest entry is the one with the highest id, so entries written within the same second
    // still come out in order.
    std::optional<Row> last_entry() const
    {
        return db->execute(QStringLiteral("SELECT * FROM rwa_audit_log ORDER BY id DESC LIMIT 1")).fetchone();
    }
    // Searches the rows in their present order and gives -1 for an absent name. The number goes
    // stale with any refresh or sort, so look it up again afterwards.
    int row_of(const QString& username) const
    {
        for (int r = 0; r < shown_rows(page->table()); ++r)
            if (cell_text(page->table(), r, UsersPage::COL_USERNAME) == username)
                return r;
        return -1;
    }
    // Refreshes first, so that users inserted behind the page's back can be found, then makes the
    // row current, which is what on_edit and on_toggle_active work on. A failed ASSERT leaves only
    // this helper; the calling test runs on.
    void select(const QString& username)
    {
        page->refresh();
        const int r = row_of(username);
        ASSERT_GE(r, 0) << username.toStdString();
        page->table()->setCurrentIndex(page->table()->model()->index(r, 0));
    }
    // The filter hides rows instead of removing them, so hidden ones are skipped here. Sorting the
    // names makes the result independent of the table's own order.
    QStringList visible_usernames() const
    {
        QStringList out;
        for (int r = 0; r < shown_rows(page->table()); ++r)
            if (!page->table()->isRowHidden(r))
                out << cell_text(page->table(), r, UsersPage::COL_USERNAME);
        out.sort();
        return out;
    }

    // The dialog as the user fills it: empty optionals leave a field alone.
    struct Input {
        // Callers fill this struct by position, as in {nullopt, nullopt, role}. Username and
        // password have the same type, so swapping members would still compile and quietly change
        // what the tests enter.
        std::optional<QString> username = std::nullopt;
        std::optional<QString> password = std::nullopt;
        std::optional<QString> role = std::nullopt;
        std::optional<QString> full_name = std::nullopt;
        std::optional<QString> email = std::nullopt;
    };
    // Works on the widgets directly, so it can also set a field that the user could not edit.
    static void fill(UserDialog* d, const Input& in)
    {
        // An optional holding an empty string is different from an empty optional: it clears the
        // field.
        if (in.username)
            d->username_edit()->setText(*in.username);
        if (in.password)
            d->password_edit()->setText(*in.password);
        // The lookup is by the stored role value, not the label shown. An unknown role gives -1,
        // which leaves the combo with no selection.
        if (in.role)
            d->role_combo()->setCurrentIndex(d->role_combo()->findData(*in.role));
        if (in.full_name)
            d->full_name_edit()->setText(*in.full_name);
        if (in.email)
            d->email_edit()->setText(*in.email);
    }
    // Fills the next dialog and saves; a refused save leaves it open, so it
    // is then cancelled (after the refusal box has been answered).
    void save_next_dialog(ModalScript& modals, const Input& in, bool* stayed_open = nullptr)
    {
        // The handler runs later, when on_add or on_edit opens the dialog, so the input is
        // captured by value: callers pass a temporary that is gone by then. The flag is a pointer
        // and has to outlive that call.
        modals.on_dialog([in, stayed_open](QWidget* w) {
            auto* d = qobject_cast<UserDialog*>(w);
            ASSERT_NE(d, nullptr);
            fill(d, in);
            d->save_button()->click();
            settle(d);
            // Read before the reject below, which would hide a refused dialog and make it look
            // like a stored one.
            if (stayed_open)
                *stayed_open = d->isVisible();
            // Without this a refused dialog would stay open, and the on_add or on_edit that opened
            // it would never return.
            if (d->isVisible())
                d->reject();
        });
    }

    // The save runs on a worker: waits for its end (its box answered).
    static void settle(const UserDialog* d) { ASSERT_EVENTUALLY(!d->busy()); }

    // Id of the signed-in administrator, set in SetUp and compared with the user recorded in audit
    // entries.
    qint64 chair = 0;
    std::unique_ptr<TestSessionHost> host;
    // Belongs to host through Qt's parent link, so it is not deleted here and must not be used
    // once host is gone.
    UsersPage* page = nullptr;
};

// ------------------------------------------------------------------- the list

TEST_F(UsersPageTest, ListsEveryUserWithItsCellsAndCounts)
{
    // With the chair these make two active users and one disabled administrator, so the summary
    // has to tell the users, the active ones and the active administrators apart: 3, 2 and 1.
    insert_user(QStringLiteral("accounts"), QLatin1String(auth::ROLE_TREASURER), true, QStringLiteral("Vikram Shah"));
    insert_user(QStringLiteral("former"), QLatin1String(auth::ROLE_ADMIN), false);
    // Written directly because no step of the test signs the chair in. The other users keep an
    // empty last login for comparison.
    db->execute(QStringLiteral("UPDATE rwa_users SET email='meera@example.org', last_login_at='2024-05-01 09:30:00' "
                               "WHERE id=?"),
                {chair});
    db->commit();
    page->refresh();

    QTableView* t = page->table();
    ASSERT_EQ(t->model()->columnCount(), 6);
    QStringList headers;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        headers << t->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Username", "Role", "Full name", "Email", "Last login", "Active"}));
    ASSERT_EQ(shown_rows(t), 3);

    const int c = row_of(QStringLiteral("chair"));
    // The username cell also carries the user's id under UserRole, which identifies the user of a
    // row whatever the sort order.
    EXPECT_EQ(cell_data(t, c, UsersPage::COL_USERNAME, Qt::UserRole).toLongLong(), chair);
    EXPECT_EQ(cell_text(t, c, UsersPage::COL_ROLE), QStringLiteral("Admin"));
    EXPECT_EQ(cell_text(t, c, UsersPage::COL_FULL_NAME), QStringLiteral("Meera Rao"));
    EXPECT_EQ(cell_text(t, c, UsersPage::COL_EMAIL), QStringLiteral("meera@example.org"));
    EXPECT_EQ(cell_text(t, c, UsersPage::COL_LAST_LOGIN), QStringLiteral("2024-05-01 09:30:00"));
    EXPECT_EQ(cell_text(t, c, UsersPage::COL_ACTIVE), QStringLiteral("Yes"));

    // Two kinds of missing value look different: a user who has never signed in shows a dash,
    // while a missing full name leaves its cell blank.
    const int f = row_of(QStringLiteral("former"));
    EXPECT_EQ(cell_text(t, f, UsersPage::COL_LAST_LOGIN), QStringLiteral("\u2014"));
    EXPECT_EQ(cell_text(t, f, UsersPage::COL_ACTIVE), QStringLiteral("No"));
    EXPECT_EQ(cell_text(t, f, UsersPage::COL_FULL_NAME), QString());

    // A disabled administrator is not an active one.
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("3 user(s)  \u00B7  2 active  \u00B7  1 admin"));
}

// The page names the product by its brand, not by an internal code name.
TEST_F(UsersPageTest, TheSubtitleNamesTheProductByItsBrand)
{
    // Gathers the text of every label on the page, so the test does not depend on which widget
    // holds the subtitle.
    QStringList texts;
    for (QLabel* l : page->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Committee members who can sign in to RWA Qelvo for this society. Each "
                                              "user has a role that controls which pages and actions they see.")))
        << texts.join(QLatin1Char('\n')).toStdString();
    // The labels are joined first, so the code name is looked for in all of them and not only in
    // the subtitle.
    EXPECT_FALSE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("Tarsk")));
}

// Matching ignores case and outer spaces and covers columns other than the username.
TEST_F(UsersPageTest, TheFilterMatchesAnyCellAndSurvivesARefresh)
{
    insert_user(QStringLiteral("accounts"), QLatin1String(auth::ROLE_TREASURER), true, QStringLiteral("Vikram Shah"));
    insert_user(QStringLiteral("former"), QLatin1String(auth::ROLE_SECRETARY), false);
    page->refresh();
    struct Case {
        const char* text;
        QStringList visible;
    };
    // "  TREAS " finds the role Treasurer, "no" finds the Active cell of the disabled user, and
    // the dash finds all three, as none has signed in. A text that matches nothing hides every
    // row.
    const Case cases[] = {
        {"", {"accounts", "chair", "former"}},
        {"  TREAS ", {"accounts"}},
        {"no", {"former"}},
        {"\u2014", {"accounts", "chair", "former"}},
        {"meera", {"chair"}},
        {"nobody", {}},
    };
    // The cases share one page, so each also shows that rows hidden by the previous text come back
    // when they match the new one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        page->filter_edit()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(visible_usernames(), c.visible);
        // A refresh loads the list again, and the text left in the filter box has to be applied to
        // the new rows as well.
        page->refresh();
        EXPECT_EQ(visible_usernames(), c.visible);
    }
}

// -------------------------------------------------------------------- adding

TEST_F(UsersPageTest, AddingAUserStoresItAndRecordsWhoAddedIt)
{
    ModalScript modals;
    QString title, placeholder, preselected, header;
    // The handler runs inside on_add. What the dialog shows is copied into locals, because the
    // dialog is closed by the time the checks run.
    modals.on_dialog([&](QWidget* w) {
        auto* d = qobject_cast<UserDialog*>(w);
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        header = d->header_label()->text();
        placeholder = d->password_edit()->placeholderText();
        preselected = d->role_combo()->currentText();
        // The outer spaces are deliberate: the user is looked up below as "accounts2" and the full
        // name is compared without them, so both have to be trimmed on the way in.
        fill(d, {QStringLiteral("  accounts2 "), QStringLiteral("pass1"), QLatin1String(auth::ROLE_TREASURER),
                 QStringLiteral("  Vikram Shah "), QStringLiteral("vikram@example.org")});
        d->save_button()->click();
        settle(d);
    });
    page->on_add();

    EXPECT_EQ(title, QStringLiteral("Add user"));
    EXPECT_EQ(header, QStringLiteral("+ Add user"));
    EXPECT_EQ(placeholder, QStringLiteral("min 4 chars"));
    EXPECT_EQ(preselected, QStringLiteral("Secretary"));
    // An empty list means that no refusal box came up during the save.
    EXPECT_TRUE(modals.messages().isEmpty());

    const qint64 id = user_id(QStringLiteral("accounts2"));
    ASSERT_GT(id, 0);
    const UserRow u = user_row(id);
    EXPECT_EQ(u.role, QStringLiteral("treasurer"));
    EXPECT_EQ(u.full_name, QStringLiteral("Vikram Shah"));
    EXPECT_TRUE(u.active);
    // The test does not refresh here, so on_add itself has to reload the list after a successful
    // save.
    EXPECT_GE(row_of(QStringLiteral("accounts2")), 0);

    const std::optional<Row> e = last_entry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(u"action"), QStringLiteral("add_user"));
    EXPECT_EQ(e->text(u"entity_type"), QStringLiteral("user"));
    EXPECT_EQ(e->integer(u"entity_id"), id);
    EXPECT_EQ(e->text(u"summary"), QStringLiteral("accounts2 (treasurer)"));
    // A new user has no earlier state, so this is null, unlike an edit without changes, which
    // records an empty object.
    EXPECT_TRUE(e->is_null(u"before_json"));
    // Only the username and role are recorded. The password does not appear, not even masked.
    EXPECT_EQ(e->text(u"after_json"), QStringLiteral("{\"username\": \"accounts2\", \"role\": \"treasurer\"}"));
    // The entry names the signed-in chair as the one who acted, while entity_id above names the
    // user who was added.
    EXPECT_EQ(e->integer(u"user_id"), chair);
    EXPECT_EQ(e->text(u"username"), QStringLiteral("chair"));
    // Signing in with the typed password proves that the stored hash belongs to it, which the
    // columns alone would not show.
    EXPECT_TRUE(UserService(test_session(*db, company)).acting_for(test_admin_actor()).authenticate(QStringLiteral("accounts2"), QStringLiteral("pass1")));
}

// The new password's record is made on a worker: the dialog paints, shows
// that it saves and will not close meanwhile, and closes once it is stored.
TEST_F(UsersPageTest, TheNewPasswordIsWorkedOnAWorkerWhileTheDialogShowsItSaves)
{
    // The hook is shared by the whole process. The guard clears it on every way out, a failed
    // ASSERT included, so that saves in later tests do not run into this gate.
    const auto reset = qScopeGuard([] { password_work::set_before({}); });
    WorkerGate gate;
    // From here on a save stops in the hook, on its worker, until let_go is called.
    password_work::set_before(gate.hook());
    // No user id means the dialog adds a user. It is shown with show() and not run as a modal
    // loop, so the test can go on while the save is pending.
    UserDialog d(UserService(test_session(*db, company)), std::nullopt, acting_user_of(host.get()), host.get());
    fill(&d, {QStringLiteral("accounts2"), QStringLiteral("pass-1234"), QLatin1String(auth::ROLE_TREASURER)});
    d.show();
    d.save_button()->click();
    // Once this returns the worker is held at the gate, so the checks below see a save that has
    // begun and cannot finish.
    gate.wait_for_arrival();
    EXPECT_NE(gate.worker(), std::this_thread::get_id());
    EXPECT_TRUE(d.busy());
    EXPECT_FALSE(d.progress()->isHidden());
    EXPECT_EQ(d.progress()->label()->text(), QStringLiteral("Saving the user\u2026"));
    EXPECT_FALSE(d.save_button()->isEnabled());
    EXPECT_FALSE(d.cancel_button()->isEnabled());
    EXPECT_FALSE(d.password_edit()->isEnabled());
    // A zero timer fires only if the event loop turns, so this proves that the interface thread is
    // not blocked by the waiting worker.
    bool turned = false;
    QTimer::singleShot(0, &d, [&turned] { turned = true; });
    ASSERT_EVENTUALLY(turned);
    // While busy, both calls must have no effect: reject would drop a dialog whose save is still
    // running, and a second save would send another worker to the gate and raise the arrivals to
    // 2.
    d.reject();
    d.save();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(gate.arrivals(), 1);
    // Nothing is stored while the password is still being worked on, so a user without a finished
    // hash never appears.
    EXPECT_EQ(user_id(QStringLiteral("accounts2")), 0);

    // The worker has to be released before settling, as the dialog stays busy until it is done.
    gate.let_go();
    settle(&d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    const qint64 id = user_id(QStringLiteral("accounts2"));
    EXPECT_GT(id, 0);
    EXPECT_EQ(d.added_user_id(), std::optional<qint64>(id));
    EXPECT_TRUE(d.password_changed());
}

// Every refusal has to leave three things behind: one box, an open dialog with the input still in
// it, and an unchanged database.
TEST_F(UsersPageTest, ARefusedAddShowsTheSentenceKeepsTheDialogAndWritesNothing)
{
    struct Case {
        const char* username;
        const char* password;
        QString message;
    };
    // Each case breaks one rule and keeps the others: a username of spaces only, a password of 3
    // characters where 4 are needed, and a name that is already taken.
    const Case cases[] = {
        {"   ", "pass1", QStringLiteral("Username is required.")},
        {"accounts", "abc", QStringLiteral("Password must be at least 4 characters.")},
        {"chair", "pass1", QStringLiteral("Username 'chair' already exists.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The fingerprint and the ModalScript are made anew for each case, so one case's box or
        // write cannot be counted in the next.
        const QString before = db_fingerprint();
        ModalScript modals;
        bool stayed_open = false;
        // Only the username and password are given, so the role stays at the one the dialog
        // preselects.
        save_next_dialog(modals, {QLatin1String(c.username), QLatin1String(c.password)}, &stayed_open);
        page->on_add();
        EXPECT_TRUE(stayed_open);
        ASSERT_EQ(modals.messages().size(), 1);
        EXPECT_EQ(modals.messages().first().title, QStringLiteral("Cannot save"));
        EXPECT_EQ(modals.messages().first().text, c.message);
        EXPECT_EQ(db_fingerprint(), before);
    }
}

// ------------------------------------------------------------------- editing

TEST_F(UsersPageTest, EditWithoutARowAsksForOne)
{
    // An index of -1, -1 is invalid, and setting it leaves the table without a current row.
    page->table()->setCurrentIndex(page->table()->model()->index(-1, -1));
    ModalScript modals;
    page->on_edit();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Pick a user"));
    EXPECT_EQ(modals.messages().first().text, QStringLiteral("Select a row, then click Edit."));
    // The hint is all that appears; the edit dialog must not open behind it.
    EXPECT_TRUE(modals.dialogs().isEmpty());
}

// Changes four fields in one save and expects a single audit entry that covers them all.
TEST_F(UsersPageTest, NameRoleEmailAndPasswordAreWrittenAndAuditedTogether)
{
    const qint64 acc = insert_user(QStringLiteral("acc"), QLatin1String(auth::ROLE_TREASURER), true,
                                   QStringLiteral("V Shah"));
    const QString old_hash = user_row(acc).password_hash;
    select(QStringLiteral("acc"));
    ModalScript modals;
    QString title, username, placeholder, role;
    bool username_read_only = false;
    modals.on_dialog([&](QWidget* w) {
        auto* d = qobject_cast<UserDialog*>(w);
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        username = d->username_edit()->text();
        username_read_only = d->username_edit()->isReadOnly();
        placeholder = d->password_edit()->placeholderText();
        role = d->role_combo()->currentData().toString();
        // No username is given, since it is read-only when editing.
        fill(d, {std::nullopt, QStringLiteral("s3cret-pass"), QLatin1String(auth::ROLE_SECRETARY),
                 QStringLiteral(" Vikram Shah "), QStringLiteral("v@example.org")});
        d->save_button()->click();
        settle(d);
    });
    page->on_edit();

    EXPECT_EQ(title, QStringLiteral("Edit user"));
    EXPECT_EQ(username, QStringLiteral("acc"));
    EXPECT_TRUE(username_read_only);
    EXPECT_EQ(placeholder, QStringLiteral("(leave blank to keep current)"));
    EXPECT_EQ(role, QStringLiteral("treasurer"));
    EXPECT_TRUE(modals.messages().isEmpty());

    const UserRow u = user_row(acc);
    EXPECT_EQ(u.role, QStringLiteral("secretary"));
    EXPECT_EQ(u.full_name, QStringLiteral("Vikram Shah"));
    EXPECT_EQ(u.email, QStringLiteral("v@example.org"));
    // A changed hash alone could belong to any password, so the next check verifies it against the
    // one typed.
    EXPECT_NE(u.password_hash, old_hash);
    EXPECT_TRUE(auth::verify_password(QStringLiteral("s3cret-pass"), u.password_hash));

    // Inserting the user in the set-up leaves no entry, so this one comes from the save, and the
    // four changes share it.
    EXPECT_EQ(audit_count(), 1);
    const std::optional<Row> e = last_entry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(u"action"), QStringLiteral("update_user"));
    EXPECT_EQ(e->integer(u"entity_id"), acc);
    EXPECT_EQ(e->text(u"summary"), QStringLiteral("acc"));
    // The old email was never set, so it is recorded as null. The password shows only as stars on
    // both sides: the log tells that it changed without holding the text or the hash.
    EXPECT_EQ(e->text(u"before_json"), QStringLiteral("{\"role\": \"treasurer\", \"full_name\": \"V Shah\", "
                                                      "\"email\": null, \"password\": \"***\"}"));
    EXPECT_EQ(e->text(u"after_json"), QStringLiteral("{\"role\": \"secretary\", \"full_name\": \"Vikram Shah\", "
                                                     "\"email\": \"v@example.org\", \"password\": \"***\"}"));
    // The database stores "secretary" while the table shows the label, which also proves that
    // on_edit reloaded the list.
    EXPECT_EQ(cell_text(page->table(), row_of(QStringLiteral("acc")), UsersPage::COL_ROLE),
              QStringLiteral("Secretary"));
}

TEST_F(UsersPageTest, AShortPasswordWritesNothingAndTheCorrectedSaveRecordsEverything)
{
    const qint64 acc = insert_user(QStringLiteral("acc"), QLatin1String(auth::ROLE_TREASURER), true,
                                   QStringLiteral("V Shah"));
    select(QStringLiteral("acc"));
    const QString before = db_fingerprint();
    ModalScript modals;
    bool stayed_open = false;
    QString after_refusal;
    modals.on_dialog([&](QWidget* w) {
        auto* d = qobject_cast<UserDialog*>(w);
        ASSERT_NE(d, nullptr);
        // The role and name are valid and only the password is too short. An unchanged fingerprint
        // therefore shows that the good fields are not written ahead of the refused one.
        fill(d, {std::nullopt, QStringLiteral("abc"), QLatin1String(auth::ROLE_SECRETARY), QStringLiteral("Vikram")});
        d->save_button()->click();
        settle(d);
        stayed_open = d->isVisible();
        // Taken inside the handler, because the second save will have changed the database by the
        // time on_edit returns.
        after_refusal = db_fingerprint();
        // The user corrects the password and saves again.
        d->password_edit()->setText(QStringLiteral("abcd"));
        // Four characters is exactly the minimum, so this save must pass, and it has to store the
        // role and name still standing in the dialog.
        d->save_button()->click();
        settle(d);
    });
    page->on_edit();

    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(after_refusal, before);
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Cannot save"));
    EXPECT_EQ(modals.messages().first().text, QStringLiteral("Password must be at least 4 characters."));

    EXPECT_EQ(user_row(acc).role, QStringLiteral("secretary"));
    // The refused attempt left no entry of its own.
    EXPECT_EQ(audit_count(), 1);
    // Only changed fields are recorded: the email was not touched, so it is missing here, whereas
    // an edit that sets it records the old null.
    EXPECT_EQ(last_entry()->text(u"before_json"),
              QStringLiteral("{\"role\": \"treasurer\", \"full_name\": \"V Shah\", \"password\": \"***\"}"));
}

// A save with nothing changed counts as an update and is logged with an empty object on each side.
TEST_F(UsersPageTest, SavingWithoutChangesStillRecordsAnEmptyUpdate)
{
    const qint64 acc = insert_user(QStringLiteral("acc"), QLatin1String(auth::ROLE_TREASURER), true,
                                   QStringLiteral("V Shah"));
    const QString hash = user_row(acc).password_hash;
    select(QStringLiteral("acc"));
    ModalScript modals;
    // An empty Input touches no field. The blank password box means keep the current one, which
    // the hash check below confirms.
    save_next_dialog(modals, {});
    page->on_edit();
    EXPECT_EQ(user_row(acc).password_hash, hash);
    ASSERT_EQ(audit_count(), 1);
    EXPECT_EQ(last_entry()->text(u"action"), QStringLiteral("update_user"));
    EXPECT_EQ(last_entry()->text(u"before_json"), QStringLiteral("{}"));
    EXPECT_EQ(last_entry()->text(u"after_json"), QStringLiteral("{}"));
}

TEST_F(UsersPageTest, DoubleClickEditsThatRowsUserAfterSorting)
{
    insert_user(QStringLiteral("zed"), QLatin1String(auth::ROLE_AUDITOR));
    insert_user(QStringLiteral("amy"), QLatin1String(auth::ROLE_SECRETARY));
    page->refresh();
    // Descending order gives zed, chair, amy, so row 2 is amy. Ascending order would put zed
    // there, and a page that ignored the sort the user sees could open the wrong user.
    page->table()->sortByColumn(UsersPage::COL_USERNAME, Qt::DescendingOrder);
    // The refresh must not lose the chosen order; the assertion on row 0 stops the test if it
    // does.
    page->refresh();
    ASSERT_EQ(cell_text(page->table(), 0, UsersPage::COL_USERNAME), QStringLiteral("zed"));

    ModalScript modals;
    QString opened;
    // Closes whatever window came up, so the double click can return. Any window other than the
    // user dialog leaves the name empty and fails the comparison.
    modals.on_dialog([&](QWidget* w) {
        auto* d = qobject_cast<UserDialog*>(w);
        opened = d ? d->username_edit()->text() : QString();
        w->close();
    });
    // visualRect is in viewport coordinates, so the mouse events have to go to the viewport and
    // not to the table itself.
    const QRect cell = page->table()->visualRect(page->table()->model()->index(2, UsersPage::COL_ROLE));
    // Qt's item view reports a double click only on the cell that was pressed just before, so the
    // single click has to come first.
    QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, QStringLiteral("amy"));
}

// ------------------------------------------------------- the last administrator

TEST_F(UsersPageTest, TheLastActiveAdminCanNeitherBeDisabledNorDemoted)
{
    select(QStringLiteral("chair"));
    const QString before = db_fingerprint();
    {
        // Each step has its own ModalScript in its own block, so its list of messages starts
        // empty.
        ModalScript modals;
        page->on_toggle_active();
        // Exactly one message means that the refusal comes at once, without first asking whether
        // to disable the user.
        ASSERT_EQ(modals.messages().size(), 1);
        EXPECT_EQ(modals.messages().first().title, QStringLiteral("Refused"));
        EXPECT_EQ(modals.messages().first().text, kDisableRefusal);
    }
    {
        ModalScript modals;
        bool stayed_open = false;
        // Only the role changes, so the refusal can have no other cause.
        save_next_dialog(modals, {std::nullopt, std::nullopt, QLatin1String(auth::ROLE_TREASURER)}, &stayed_open);
        page->on_edit();
        EXPECT_TRUE(stayed_open);
        ASSERT_EQ(modals.messages().size(), 1);
        EXPECT_EQ(modals.messages().first().title, QStringLiteral("Cannot save"));
        // Demoting oneself is refused before the count of administrators matters.
        EXPECT_EQ(modals.messages().first().text, kOwnRoleRefusal);
    }
    EXPECT_EQ(db_fingerprint(), before);
}

TEST_F(UsersPageTest, WithTwoAdminsOneMayGoAndTheOtherIsThenProtected)
{
    // The second administrator is active, which makes it possible to disable one of the two.
    const qint64 second = insert_user(QStringLiteral("deputy"), QLatin1String(auth::ROLE_ADMIN));
    select(QStringLiteral("deputy"));
    {
        ModalScript modals;
        QString question;
        // The handler reads the question before clicking Yes, because the click closes the box.
        modals.on_message([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            question = box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Yes)->click();
        });
        page->on_toggle_active();
        EXPECT_EQ(question, QStringLiteral("Disable|Disable user 'deputy'?"));
    }
    EXPECT_FALSE(user_row(second).active);
    EXPECT_EQ(last_entry()->text(u"action"), QStringLiteral("disable_user"));
    EXPECT_EQ(last_entry()->text(u"summary"), QStringLiteral("deputy"));
    EXPECT_TRUE(last_entry()->is_null(u"before_json"));
    EXPECT_EQ(cell_text(page->table(), row_of(QStringLiteral("deputy")), UsersPage::COL_ACTIVE),
              QStringLiteral("No"));

    // The signed-in chair is now the only active administrator.
    select(QStringLiteral("chair"));
    {
        // Two administrators are still stored, but one is disabled. The refusal shows that the
        // guard counts active ones only.
        ModalScript modals;
        page->on_toggle_active();
        ASSERT_EQ(modals.messages().size(), 1);
        EXPECT_EQ(modals.messages().first().text, kDisableRefusal);
        EXPECT_TRUE(user_row(chair).active);
    }

    // An inactive administrator may be given another role.
    select(QStringLiteral("deputy"));
    ModalScript edit;
    // The deputy is already disabled, so a new role leaves the number of active administrators at
    // 1 and the guard has nothing to refuse.
    save_next_dialog(edit, {std::nullopt, std::nullopt, QLatin1String(auth::ROLE_AUDITOR)});
    page->on_edit();
    EXPECT_TRUE(edit.messages().isEmpty());
    EXPECT_EQ(user_row(second).role, QStringLiteral("auditor"));
}

TEST_F(UsersPageTest, NobodyChangesTheirOwnRoleEvenWithAnotherAdmin)
{
    // With a second active administrator the last-admin guard cannot apply, so the refusal can
    // only come from the rule about one's own role.
    insert_user(QStringLiteral("deputy"), QLatin1String(auth::ROLE_ADMIN));
    select(QStringLiteral("chair"));
    const QString before = db_fingerprint();
    ModalScript modals;
    bool role_locked = false;
    modals.on_dialog([&](QWidget* w) {
        auto* d = qobject_cast<UserDialog*>(w);
        // Locking the combo stops the user but not setCurrentIndex, which is how the test gets a
        // changed role as far as the save.
        role_locked = !d->role_combo()->isEnabled();
        // Forced past the locked combo: the service refuses it.
        d->role_combo()->setCurrentIndex(d->role_combo()->findData(QLatin1String(auth::ROLE_TREASURER)));
        d->save_button()->click();
        settle(d);
        // The refused save leaves the dialog open, and on_edit cannot return until it is closed.
        if (d->isVisible())
            d->reject();
    });
    page->on_edit();
    EXPECT_TRUE(role_locked);
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().text, kOwnRoleRefusal);
    EXPECT_EQ(user_row(chair).role, QStringLiteral("admin"));
    EXPECT_EQ(db_fingerprint(), before);
}

TEST_F(UsersPageTest, EnablingNeverMeetsTheGuardAndNoAnswerChangesNothing)
{
    // Enabling can only raise the number of active administrators, so the guard has no part in it
    // and the only box is the question.
    const qint64 former = insert_user(QStringLiteral("former"), QLatin1String(auth::ROLE_ADMIN), false);
    select(QStringLiteral("former"));
    {
        ModalScript modals;
        // The No is prepared before the toggle asks. The equal fingerprint then shows that neither
        // the user nor the audit log was touched.
        modals.answer(QMessageBox::No);
        const QString before = db_fingerprint();
        page->on_toggle_active();
        ASSERT_EQ(modals.messages().size(), 1);
        EXPECT_EQ(modals.messages().first().title, QStringLiteral("Enable"));
        EXPECT_EQ(db_fingerprint(), before);
    }
    {
        ModalScript modals;
        modals.answer(QMessageBox::Yes);
        page->on_toggle_active();
    }
    EXPECT_TRUE(user_row(former).active);
    EXPECT_EQ(last_entry()->text(u"action"), QStringLiteral("enable_user"));
    EXPECT_EQ(last_entry()->integer(u"entity_id"), former);
}

TEST_F(UsersPageTest, ToggleWithoutARowDoesNothing)
{
    page->table()->setCurrentIndex(page->table()->model()->index(-1, -1));
    ModalScript modals;
    const QString before = db_fingerprint();
    page->on_toggle_active();
    // Gives any window that was queued instead of opened at once the chance to appear before the
    // test claims there was none.
    QApplication::processEvents();
    EXPECT_TRUE(modals.seen().isEmpty());
    EXPECT_EQ(db_fingerprint(), before);
}

// ---------------------------------------------------------------- permissions

QList<QWidget*> users_controls(QWidget* p)
{
    // The cast is unchecked, so this may be given only a UsersPage. The permission cases meet that
    // because users_page_with_rows builds their widget.
    auto* page = static_cast<UsersPage*>(p);
    // Shared by the permission cases and by the test that an administrator has every control
    // enabled, so a new button that needs the permission belongs in this list.
    return {page->add_button(), page->edit_button(), page->toggle_button()};
}

// Builds the page for a permission case with a current row. Without one, edit and toggle would
// stop for want of a selection and never reach the permission check.
QWidget* users_page_with_rows(const PageEnv& env)
{
    Transaction tx(env.db);
    // There are two active administrators so that the last-admin guard cannot be what refuses the
    // disable case.
    tx.execute(QStringLiteral("INSERT INTO rwa_users(company_id, username, password_hash, role) VALUES "
                              "(?, 'chair', 'x', 'admin'), (?, 'deputy', 'x', 'admin')"),
               {env.company_id, env.company_id});
    tx.commit();
    // Made after the commit, because nothing refreshes the page before its first row is selected.
    auto* page = new UsersPage(test_session(env.db, env.company_id, acting_user_of(env.host)), env.host);
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    return page;
}

// Each case names the action, the permission, the role that lacks it, the page builder, the call
// to attempt and, except for the last, the controls.
std::vector<PermissionCase> users_page_cases()
{
    const QString perm = QLatin1String(auth::MANAGE_USERS);
    std::vector<PermissionCase> cases = {
        {"add_user", perm, QLatin1String(auth::ROLE_AUDITOR), users_page_with_rows,
         [](QWidget* p) { static_cast<UsersPage*>(p)->on_add(); }, users_controls},
        {"edit_user", perm, QLatin1String(auth::ROLE_AUDITOR), users_page_with_rows,
         [](QWidget* p) { static_cast<UsersPage*>(p)->on_edit(); }, users_controls},
        {"edit_user_by_double_click", perm, QLatin1String(auth::ROLE_AUDITOR), users_page_with_rows,
         [](QWidget* p) {
             auto* t = static_cast<UsersPage*>(p)->table();
             // Emits the signal directly, so the page's handler runs even if its controls are
             // disabled for this role.
             emit t->doubleClicked(t->model()->index(0, 1));
         },
         users_controls},
        {"disable_user", perm, QLatin1String(auth::ROLE_AUDITOR), users_page_with_rows,
         [](QWidget* p) { static_cast<UsersPage*>(p)->on_toggle_active(); }, users_controls},
        // A dialog reached some other way still refuses to save.
        {"save_user_dialog", perm, QLatin1String(auth::ROLE_AUDITOR), users_page_with_rows,
         [](QWidget* p) {
             // Opens the dialog without going through on_add, so no check made by the page can
             // stop it and the refusal has to come from the save.
             UserDialog d(UserService(test_session(*session_host_of(p)->host_database(), session_host_of(p)->host_company_id())),
                          std::nullopt, acting_user_of(p), p);
             // The input would be valid for an administrator, which leaves the missing permission
             // as the only reason to refuse.
             d.username_edit()->setText(QStringLiteral("intruder"));
             d.password_edit()->setText(QStringLiteral("pass1"));
             d.role_combo()->setCurrentIndex(d.role_combo()->findData(QLatin1String(auth::ROLE_ADMIN)));
             // Calls save directly, so the attempt is made even if the button is disabled.
             d.save();
         }},
    };
    // The other roles without manage_users are held back the same way.
    for (const char* role : {auth::ROLE_TREASURER, auth::ROLE_SECRETARY}) {
        // A copy of the add_user case, not a reference, as push_back may move the vector's
        // contents. Only the role differs, and gtest needs unique test names, so
        // permission_case_name has to tell the copies apart by it.
        PermissionCase c = cases.front();
        c.role = QLatin1String(role);
        cases.push_back(c);
    }
    return cases;
}

class UsersPagePermissions : public PermissionMatrixTest {};

TEST_P(UsersPagePermissions, RefusedWithASentenceAndNothingWritten)
{
    run_case(GetParam());
}

// The cases are produced while tests are being registered, before a fixture exists. That is why
// they carry functions that build a page and not a finished page.
INSTANTIATE_TEST_SUITE_P(ReadOnlyRoles, UsersPagePermissions, ::testing::ValuesIn(users_page_cases()),
                         permission_case_name);

// The counterpart of the matrix: a page that kept its buttons disabled for everyone would pass
// there and fail here.
TEST_F(UsersPageTest, AnAdminHasEveryControl)
{
    for (QWidget* w : users_controls(page))
        EXPECT_TRUE(w->isEnabled());
}

// ------------------------------------------------------------------ rendering

TEST_F(UsersPageTest, RendersInLightAndDark)
{
    insert_user(QStringLiteral("accounts"), QLatin1String(auth::ROLE_TREASURER), true, QStringLiteral("Vikram Shah"));
    insert_user(QStringLiteral("former"), QLatin1String(auth::ROLE_SECRETARY), false, QStringLiteral("Old Member"));
    // If the variable is not set this is empty, and the images are rendered and checked but not
    // written to disk.
    const QString shots = qEnvironmentVariable("ACCTARSK_SHOTS_DIR");
    for (const char* mode : {"light", "dark"}) {
        // The mode and the style sheet are set before the page is built, so that anything it takes
        // from the theme while being constructed belongs to this mode.
        rwa_theme::set_theme_mode(QLatin1String(mode));
        qApp->setStyleSheet(rwa_theme::get_stylesheet());
        auto* fresh = new UsersPage(test_session(*db, company, acting_user_of(host.get())), host.get());
        fresh->resize(host->size());
        fresh->show();
        QApplication::processEvents();
        const QImage img = fresh->grab().toImage();
        EXPECT_FALSE(img.isNull());
        if (!shots.isEmpty())
            img.save(shots + QStringLiteral("/users_page_%1.png").arg(QLatin1String(mode)));

        {
            // Passing the chair's id opens the dialog for editing. The inner block is needed
            // because the dialog lives on the stack but has fresh as its parent: it has to be
            // destroyed before fresh is, or fresh would delete it as a child.
            UserDialog dialog(UserService(test_session(*db, company)), chair, acting_user_of(fresh), fresh);
            dialog.show();
            QApplication::processEvents();
            if (!shots.isEmpty())
                dialog.grab().save(shots + QStringLiteral("/user_dialog_%1.png").arg(QLatin1String(mode)));
        }
        // Removes the page from the host, so the next mode is not drawn with the old page beside
        // it.
        delete fresh;
    }
    // The style sheet belongs to the application object that all tests share, so it is taken off
    // again.
    qApp->setStyleSheet(QString());
}

} // namespace
