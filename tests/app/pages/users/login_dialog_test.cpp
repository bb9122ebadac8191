/*
 * Drives a LoginDialog against a database made for each test and checks what a person sees and
 * what is stored afterwards. A test usually adds users through the service, builds a dialog, fills
 * its fields, presses a button and lets the event loop run until the worker's check has ended. It
 * then reads the dialog's result, session and recorded messages, and asks a separate user service
 * what the database now holds. A society with no users takes another path: the dialog makes an
 * administrator with a one-time password, which has to be changed before a session exists. Tests
 * of the busy state hold the worker at a gate through a shared hook, which they clear again when
 * they end.
 */
#include "app/services/society/society_books.h"
#include "app/pages/users/login_dialog.h"
#include "app/pages/users/password_work.h"
#include "app/services/users/settings.h"
#include "tests/support/widget_test.h"
#include "tests/app/acting_users.h"
#include "tests/support/worker_gate.h"
#include "ui/kit/work_progress.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>

#include <thread>

namespace {

struct Message {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Replaces the message box with a record in memory. A modal box would stop the test until somebody
// closed it; this way a refusal can be counted and its wording compared.
class TestLogin : public LoginDialog {
public:
    using LoginDialog::LoginDialog;
    // Grows for the life of the dialog, so a count covers every attempt since it was built, unless
    // the test clears the list in between.
    QList<Message> messages;

protected:
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text) override
    {
        messages.append({icon, title, text});
    }
};

// One sentence serves a wrong password, an unknown name and a deactivated account, so the refusal
// does not tell which of them it was.
const QString kIncorrect = QStringLiteral("Username or password is incorrect, or the account is disabled.");
const QString kRequired = QStringLiteral("Username and password are both required.");

class LoginDialogTest : public TempEnvTest {
protected:
    // Runs before each test. A test that adds no user therefore begins with an empty society,
    // which is what makes its first dialog seed an administrator.
    void SetUp() override
    {
        society_books::install();
        db = std::make_unique<Database>(QStringLiteral("green_park"));
        // Needs the open database from the line above; the id it returns ties later users and
        // dialogs to this society.
        cid = add_company(*db, QStringLiteral("Green Park"));
    }

    // Builds a new service on each call, acting as a test administrator who need not be stored as
    // a user. That lets a test query an empty user list, and keeps its checks apart from the
    // dialog's own objects.
    UserService users() const { return UserService(test_session(*db, cid)).acting_for(test_admin_actor()); }

    // Returns the dialog built but not shown. Seeding and the notice can already be read at this
    // point; focus and visibility checks need show_and_wait first.
    std::unique_ptr<TestLogin> dialog(const QString& company_name = QStringLiteral("Green Park")) const
    {
        return std::make_unique<TestLogin>(*db, cid, company_name);
    }

    // The check runs on a worker: waits for its end.
    static void settle(TestLogin& dlg)
    {
        // qWaitFor keeps the event loop turning, so the worker's outcome can reach the dialog. It
        // tests the condition first, so it returns at once when the press started no check, as
        // with an empty field. The minute is only an upper limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.busy(); }, 60'000)) << "the check did not end";
    }

    // Replaces whatever the fields held, then presses the button and waits, so the caller can read
    // the outcome on the next line. The dialog need not be visible for this.
    static void sign_in(TestLogin& dlg, const QString& name, const QString& password)
    {
        dlg.username_edit()->setText(name);
        dlg.password_edit()->setText(password);
        dlg.sign_in_button()->click();
        settle(dlg);
    }

    // The one-time password as the notice shows it.
    static QString notice_password(const TestLogin& dlg)
    {
        // Only for a dialog that has a notice, as the label is dereferenced unchecked. The capture
        // stops at the next tag: "Password: <b>k7Qx</b>" gives "k7Qx". Without a match the result
        // is a null string.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Password: <b>([^<]*)</b>")).match(dlg.notice_label()->text());
        return m.hasMatch() ? m.captured(1) : QString();
    }

    // A user stored straight into the file with a one-iteration record: for
    // records the service no longer writes, and for tests that sign in often.
    void add_cheap_user(const QString& name, const QString& password, const QString& role) const
    {
        Transaction tx(*db);
        // Goes past UserService::add, so nothing the service checks about a password applies here.
        // The 1 passed to hash_password keeps later checks of this record quick.
        tx.execute(QStringLiteral("INSERT INTO rwa_users(company_id, username, password_hash, role) VALUES (?,?,?,?)"),
                   {cid, name, auth::hash_password(password, 1), role});
        tx.commit();
    }

    // The id must belong to an existing user, because the result of get is dereferenced without a
    // test.
    bool signed_in_ever(qint64 user_id) const { return users().get(user_id)->last_login_at.has_value(); }

    // Dialogs are built on this object by reference. They are locals of the test body, so they are
    // gone before the fixture releases it.
    std::unique_ptr<Database> db;
    qint64 cid = 0;
};

} // namespace

TEST_F(LoginDialogTest, SocietyWithUsersShowsAPlainForm)
{
    // One existing user is enough to keep the dialog from seeding an administrator and showing a
    // notice.
    users().add(QStringLiteral("treasurer1"), QStringLiteral("pw-1234"), QStringLiteral("treasurer"));
    auto dlg = dialog();
    show_and_wait(dlg.get());
    EXPECT_FALSE(dlg->seeded());
    EXPECT_EQ(dlg->notice_label(), nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("RWA Qelvo \u2014 Sign in"));
    EXPECT_TRUE(dlg->username_edit()->text().isEmpty());
    EXPECT_TRUE(dlg->password_edit()->text().isEmpty());
    EXPECT_EQ(dlg->username_edit()->placeholderText(), QStringLiteral("Your username"));
    EXPECT_EQ(dlg->password_edit()->placeholderText(), QStringLiteral("Your password"));
    EXPECT_EQ(dlg->password_edit()->echoMode(), QLineEdit::Password);
    // Keyboard focus exists only in a shown, active window, hence show_and_wait above.
    EXPECT_EQ(QApplication::focusWidget(), dlg->username_edit());
    // The wordmark, or without a loadable logo file the product name.
    if (dlg->brand_label()->pixmap().isNull())
        EXPECT_EQ(dlg->brand_label()->text(), QStringLiteral("RWA Qelvo"));
    else
        EXPECT_EQ(dlg->brand_label()->pixmap().width(), 240);
    // Searches all labels below the dialog for one whose whole text is the society's name, so the
    // test does not depend on where the line sits in the layout.
    bool society_line = false;
    for (const QLabel* l : dlg->findChildren<QLabel*>())
        society_line = society_line || l->text() == QStringLiteral("Green Park");
    EXPECT_TRUE(society_line);

    // With an empty name no label may carry the society's name, though the database still has it:
    // the line comes from the argument, not from a lookup.
    auto unnamed = dialog(QString());
    for (const QLabel* l : unnamed->findChildren<QLabel*>())
        EXPECT_NE(l->text(), QStringLiteral("Green Park"));
}

TEST_F(LoginDialogTest, EachRoleSignsInWithItsRole)
{
    // Users pile up over the rounds, so later roles sign in beside earlier ones. For the role
    // "admin" the name is "admin_user" and the password "pw-admin".
    for (const QString& role : auth::valid_roles()) {
        SCOPED_TRACE(role.toStdString());
        const QString name = role + QStringLiteral("_user");
        const qint64 id = users().add(name, QStringLiteral("pw-") + role, role);
        auto dlg = dialog();
        // Blanks around the name are not part of it.
        sign_in(*dlg, QStringLiteral("  ") + name + QStringLiteral(" "), QStringLiteral("pw-") + role);
        EXPECT_TRUE(dlg->messages.isEmpty());
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        // Stops the test here if there is no session, since the lines below dereference it.
        ASSERT_TRUE(dlg->session());
        EXPECT_EQ(dlg->session()->user_id(), id);
        EXPECT_EQ(dlg->session()->role(), role);
        // Compares two truth values: the right to manage users must be present for admin and
        // absent for every other role in the list.
        EXPECT_EQ(dlg->session()->can(QString::fromLatin1(auth::MANAGE_USERS)), role == QLatin1String("admin"));
        EXPECT_FALSE(dlg->session()->must_change_password());
    }
}

TEST_F(LoginDialogTest, RefusedAttemptsKeepTheDialogOpen)
{
    users().add(QStringLiteral("sec"), QStringLiteral("right-pw"), QStringLiteral("secretary"));
    const qint64 gone = users().add(QStringLiteral("former"), QStringLiteral("old-pw-1"), QStringLiteral("treasurer"));
    // The row for this user below gives the right password, so its refusal can only come from the
    // account being disabled.
    users().deactivate(gone);

    struct Case {
        const char* name;
        const char* password;
        // Points at the constants above, which outlive the table.
        const QString* sentence;
        // True where the attempt went as far as the password check: the field is then emptied and
        // takes the focus. Rows with false make no claim about the password field.
        bool password_cleared;
    };
    const Case cases[] = {
        {"sec", "wrong-pw", &kIncorrect, true},
        {"nobody", "right-pw", &kIncorrect, true},
        {"former", "old-pw-1", &kIncorrect, true},
        {"   ", "right-pw", &kRequired, false},
        {"sec", "", &kRequired, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.password);
        // A new dialog for each row starts with no messages, so exactly one is expected whatever
        // the row's place in the table.
        auto dlg = dialog();
        show_and_wait(dlg.get());
        sign_in(*dlg, QString::fromLatin1(c.name), QString::fromLatin1(c.password));
        ASSERT_EQ(dlg->messages.size(), 1);
        EXPECT_EQ(dlg->messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(dlg->messages[0].title, QStringLiteral("Sign in"));
        EXPECT_EQ(dlg->messages[0].text, *c.sentence);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(dlg->session());
        // The name stays exactly as typed, even the three blanks, although blanks around it are
        // ignored when signing in.
        EXPECT_EQ(dlg->username_edit()->text(), QString::fromLatin1(c.name));
        if (c.password_cleared) {
            EXPECT_TRUE(dlg->password_edit()->text().isEmpty());
            EXPECT_EQ(QApplication::focusWidget(), dlg->password_edit());
        }
    }
    // A refused empty field never reached the check.
    for (const UserRecord& u : users().list())
        EXPECT_FALSE(u.last_login_at) << u.username.toStdString();
}

TEST_F(LoginDialogTest, PasswordOfBlanksOnlyIsRefusedOthersPassUnchanged)
{
    // One blank before and two after. The password must reach both the stored record and the check
    // untrimmed, unlike the username.
    users().add(QStringLiteral("spaced"), QStringLiteral(" pw  "), QStringLiteral("auditor"));
    // A blanks-only record made before such passwords were refused.
    add_cheap_user(QStringLiteral("blank"), QStringLiteral("     "), QStringLiteral("auditor"));
    auto dlg = dialog();
    // The typed password matches the stored record, so a check would have accepted it. The
    // "required" sentence shows that the dialog refused it beforehand.
    sign_in(*dlg, QStringLiteral("blank"), QStringLiteral("     "));
    ASSERT_EQ(dlg->messages.size(), 1);
    EXPECT_EQ(dlg->messages[0].text, kRequired);
    EXPECT_FALSE(dlg->session());

    auto spaced = dialog();
    sign_in(*spaced, QStringLiteral("spaced"), QStringLiteral(" pw  "));
    EXPECT_EQ(spaced->result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, ReturnSignsInOnceAndNeverPressesCancel)
{
    users().add(QStringLiteral("sec"), QStringLiteral("right-pw"), QStringLiteral("secretary"));
    auto dlg = dialog();
    show_and_wait(dlg.get());
    QTest::keyClicks(dlg->username_edit(), QStringLiteral("sec"));
    QTest::keyClicks(dlg->password_edit(), QStringLiteral("bad"));
    // Return in the password field has to act as the sign-in button. A single message afterwards
    // means that one key press made one attempt.
    QTest::keyClick(dlg->password_edit(), Qt::Key_Return);
    settle(*dlg);
    EXPECT_EQ(dlg->messages.size(), 1);
    EXPECT_TRUE(dlg->isVisible());

    // keyClicks adds to the text already there. This works only because the refused attempt
    // emptied the field; otherwise the password would read "badright-pw".
    QTest::keyClicks(dlg->password_edit(), QStringLiteral("right-pw"));
    QTest::keyClick(dlg->password_edit(), Qt::Key_Return);
    settle(*dlg);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(dlg->session());
}

TEST_F(LoginDialogTest, EscapeAndCancelRejectWithoutSession)
{
    users().add(QStringLiteral("sec"), QStringLiteral("right-pw"), QStringLiteral("secretary"));
    // Both ways out run against the same society, each with its own dialog and a name already
    // typed but not submitted.
    for (bool escape : {true, false}) {
        auto dlg = dialog();
        show_and_wait(dlg.get());
        dlg->username_edit()->setText(QStringLiteral("sec"));
        if (escape)
            QTest::keyClick(dlg->username_edit(), Qt::Key_Escape);
        else
            dlg->cancel_button()->click();
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_FALSE(dlg->session());
        EXPECT_FALSE(dlg->isVisible());
    }
    // Closing takes back only an administrator the dialog itself seeded; a user who was there
    // before stays.
    EXPECT_EQ(users().list().size(), 1);
}

TEST_F(LoginDialogTest, FirstAdministratorChoosesOwnPasswordBeforeEntering)
{
    auto dlg = dialog();
    show_and_wait(dlg.get());
    ASSERT_TRUE(dlg->seeded());
    ASSERT_NE(dlg->notice_label(), nullptr);
    const QString initial = notice_password(*dlg);
    // Also catches a notice whose wording no longer fits the pattern in notice_password, as the
    // empty string it then gives has the wrong length.
    ASSERT_EQ(initial.size(), auth::INITIAL_PASSWORD_LENGTH);
    EXPECT_TRUE(dlg->notice_label()->text().contains(QStringLiteral("Username: <b>admin</b>")));
    // Shown in the notice only: the fields carry it masked, no placeholder shows it.
    EXPECT_EQ(dlg->username_edit()->text(), QStringLiteral("admin"));
    EXPECT_EQ(dlg->password_edit()->text(), initial);
    EXPECT_EQ(dlg->password_edit()->echoMode(), QLineEdit::Password);
    EXPECT_NE(dlg->password_edit()->placeholderText(), initial);
    EXPECT_NE(dlg->username_edit()->placeholderText(), initial);
    EXPECT_EQ(QApplication::focusWidget(), dlg->password_edit());

    // The seeded administrator is the only user in the list, so the first entry is the right one.
    const qint64 admin_id = users().list().first().id;
    // Nothing is typed: the dialog has already filled in the name and the one-time password.
    dlg->sign_in_button()->click();
    settle(*dlg);
    ASSERT_EQ(dlg->steps()->currentIndex(), 1);
    // A correct one-time password only leads to the second step. Until a new password is stored
    // there is no session and no sign-in time.
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->session());
    EXPECT_FALSE(signed_in_ever(admin_id));

    struct Attempt {
        const char* chosen;
        const char* confirm;
        const char* sentence;
    };
    // Holds the bytes the table below points into, so it has to live as long as the table does. A
    // temporary would leave dangling pointers.
    const QByteArray initial_utf8 = initial.toUtf8();
    // Each row breaks one rule and names the sentence expected for it. "abc" has 3 characters
    // against the minimum of 4, and its two fields agree, so only the length can be at fault.
    const Attempt refused[] = {
        {"", "", "Enter the new password in both fields."},
        {"new-pass-1", "new-pass-2", "The two passwords do not match."},
        {initial_utf8.constData(), initial_utf8.constData(),
         "Choose a password different from the one-time password."},
        {"abc", "abc", "Password must be at least 4 characters."},
    };
    for (const Attempt& a : refused) {
        SCOPED_TRACE(a.sentence);
        // The same dialog goes through all rows; without clearing, the count of one would fail
        // from the second row on.
        dlg->messages.clear();
        dlg->new_password_edit()->setText(QString::fromUtf8(a.chosen));
        dlg->confirm_password_edit()->setText(QString::fromUtf8(a.confirm));
        dlg->set_password_button()->click();
        settle(*dlg);
        ASSERT_EQ(dlg->messages.size(), 1);
        EXPECT_EQ(dlg->messages[0].text, QString::fromUtf8(a.sentence));
        EXPECT_FALSE(dlg->session());
        // A refused choice must leave the duty to change the password in place, so it is read back
        // from the service after each row.
        EXPECT_TRUE(users().must_change_password(admin_id));
    }

    dlg->new_password_edit()->setText(QStringLiteral("my-own-pass"));
    dlg->confirm_password_edit()->setText(QStringLiteral("my-own-pass"));
    // Return in the confirmation field has to do the same as the button used for the refused rows.
    QTest::keyClick(dlg->confirm_password_edit(), Qt::Key_Return);
    settle(*dlg);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_TRUE(dlg->session());
    EXPECT_EQ(dlg->session()->user_id(), admin_id);
    EXPECT_EQ(dlg->session()->role(), QStringLiteral("admin"));
    EXPECT_FALSE(dlg->session()->must_change_password());
    EXPECT_FALSE(users().must_change_password(admin_id));
    EXPECT_TRUE(signed_in_ever(admin_id));
    // The one-time password stops working as soon as the chosen one is stored.
    EXPECT_FALSE(users().authenticate(QStringLiteral("admin"), initial));
    EXPECT_TRUE(users().authenticate(QStringLiteral("admin"), QStringLiteral("my-own-pass")));

    // Seen once: the next dialog has no notice.
    auto again = dialog();
    // A stored administrator who has signed in counts as an existing user, so nothing is seeded.
    EXPECT_FALSE(again->seeded());
    EXPECT_EQ(again->notice_label(), nullptr);
}

TEST_F(LoginDialogTest, ClosingWithoutSigningInTakesBackTheSeededAdministrator)
{
    // Closed on the first step, and closed on the password step.
    QString previous;
    for (bool reach_change_step : {false, true}) {
        SCOPED_TRACE(reach_change_step ? "password step" : "first step");
        auto dlg = dialog();
        ASSERT_TRUE(dlg->seeded());
        const QString initial = notice_password(*dlg);
        // In the first round previous is still null, which compares equal to an empty string, so
        // the line then demands that a password was found. In the second it demands a new one.
        EXPECT_NE(initial, previous);
        previous = initial;
        EXPECT_EQ(users().list().size(), 1);
        if (reach_change_step) {
            dlg->sign_in_button()->click();
            settle(*dlg);
            ASSERT_EQ(dlg->steps()->currentIndex(), 1);
        }
        // Closing the dialog is what removes the seeded user. Merely destroying it does not, as
        // ProgramEndingWhileTheOneTimePasswordShowsLeadsToANewOne shows.
        dlg->reject();
        EXPECT_FALSE(dlg->session());
        // The second round depends on this: only with the list empty again does the next dialog
        // seed from the start.
        EXPECT_TRUE(users().list().isEmpty());
    }
    // The next opening seeds again and shows a new notice.
    auto next = dialog();
    EXPECT_TRUE(next->seeded());
    EXPECT_NE(next->notice_label(), nullptr);
}

TEST_F(LoginDialogTest, AnotherUserWithAOneTimePasswordAlsoChangesIt)
{
    const qint64 id = users().add(QStringLiteral("newcomer"), QStringLiteral("given-pw"), QStringLiteral("secretary"));
    // Sets the duty by hand through the setting that carries the user's id: for id 7 the key is
    // "auth.must_change_password.7". The assertion after it confirms that the service reads this
    // key.
    SettingsService(test_session(*db, cid)).acting_for(test_admin_actor()).set(QStringLiteral("auth.must_change_password.%1").arg(id), QStringLiteral("1"));
    ASSERT_TRUE(users().must_change_password(id));

    auto dlg = dialog();
    // The change step hangs on the user's own setting, not on the dialog having seeded anybody.
    EXPECT_FALSE(dlg->seeded());
    sign_in(*dlg, QStringLiteral("newcomer"), QStringLiteral("given-pw"));
    ASSERT_EQ(dlg->steps()->currentIndex(), 1);
    EXPECT_FALSE(dlg->session());
    dlg->new_password_edit()->setText(QStringLiteral("mine-now"));
    dlg->confirm_password_edit()->setText(QStringLiteral("mine-now"));
    dlg->set_password_button()->click();
    settle(*dlg);
    ASSERT_TRUE(dlg->session());
    EXPECT_EQ(dlg->session()->role(), QStringLiteral("secretary"));
    EXPECT_FALSE(users().must_change_password(id));
    EXPECT_TRUE(users().authenticate(QStringLiteral("newcomer"), QStringLiteral("mine-now")));
}

TEST_F(LoginDialogTest, ProgramEndingWhileTheOneTimePasswordShowsLeadsToANewOne)
{
    QString shown;
    {
        auto first = dialog();
        ASSERT_TRUE(first->seeded());
        shown = notice_password(*first);
        // The program dies here: the dialog goes without being closed (done()
        // never runs), so nothing is taken back.
    }
    // The administrator from the first dialog is still stored, though nobody has signed in with
    // it. The next dialog has to cope with that leftover.
    ASSERT_EQ(users().list().size(), 1);

    auto next = dialog();
    ASSERT_TRUE(next->seeded());
    ASSERT_NE(next->notice_label(), nullptr);
    const QString fresh = notice_password(*next);
    EXPECT_EQ(fresh.size(), auth::INITIAL_PASSWORD_LENGTH);
    EXPECT_NE(fresh, shown);
    // Still one user: the leftover is renewed or replaced, and no second administrator is put
    // beside it.
    ASSERT_EQ(users().list().size(), 1);
    // The password nobody saw no longer opens anything; the one shown does.
    EXPECT_FALSE(users().authenticate(QStringLiteral("admin"), shown));
    // Signs in with the prefilled fields, which must hold the fresh password and not the one from
    // the first dialog.
    next->sign_in_button()->click();
    settle(*next);
    ASSERT_EQ(next->steps()->currentIndex(), 1);
    next->new_password_edit()->setText(QStringLiteral("my-own-pass"));
    next->confirm_password_edit()->setText(QStringLiteral("my-own-pass"));
    next->set_password_button()->click();
    settle(*next);
    ASSERT_TRUE(next->session());

    // An administrator who has signed in is never replaced.
    auto later = dialog();
    // The leftover was renewed only because nobody had signed in with it. Now a sign-in is on
    // record, so the account and its chosen password are kept.
    EXPECT_FALSE(later->seeded());
    EXPECT_TRUE(users().authenticate(QStringLiteral("admin"), QStringLiteral("my-own-pass")));
}

TEST_F(LoginDialogTest, RepeatedFailuresMakeTheNextAttemptWaitWithACountdown)
{
    // The test signs in once for each free attempt and once more at the end, so a one-iteration
    // record keeps it short.
    add_cheap_user(QStringLiteral("sec"), QStringLiteral("right-pw"), QStringLiteral("secretary"));
    auto dlg = dialog();
    // The wait runs on a clock the test moves: a loaded machine never eats
    // into it between the failure and the check.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    // The lambda reads the variable by reference, so assigning to now moves the dialog's clock
    // without setting it again.
    dlg->set_clock([&now] { return now; });
    show_and_wait(dlg.get());
    for (int i = 0; i < auth::FREE_SIGN_IN_ATTEMPTS; ++i) {
        // Checked before each attempt, so it shows that the failures before the last free one
        // start no wait.
        EXPECT_FALSE(dlg->wait_label()->isVisible()) << i;
        sign_in(*dlg, QStringLiteral("sec"), QStringLiteral("wrong-pw"));
    }
    EXPECT_EQ(dlg->messages.size(), auth::FREE_SIGN_IN_ATTEMPTS);
    // The fifth failure starts the wait: the button is off, the dialog says why.
    EXPECT_TRUE(dlg->wait_label()->isVisible());
    EXPECT_TRUE(dlg->wait_label()->text().contains(QStringLiteral("Try again in 2 s.")))
        << dlg->wait_label()->text().toStdString();
    EXPECT_FALSE(dlg->sign_in_button()->isEnabled());

    // Return in a field during the wait checks nothing, even the right password.
    dlg->password_edit()->setText(QStringLiteral("right-pw"));
    // No check starts, so settle returns at once. The unchanged number of messages shows that the
    // key press was not treated as another refused attempt.
    QTest::keyClick(dlg->password_edit(), Qt::Key_Return);
    settle(*dlg);
    EXPECT_FALSE(dlg->session());
    EXPECT_EQ(dlg->messages.size(), auth::FREE_SIGN_IN_ATTEMPTS);

    // The countdown follows the clock; the GUI stays live, and the button
    // comes back when the wait is over.
    now = now.addSecs(1);
    // Assigning to now does not tell the dialog anything; the label changes when the dialog next
    // reads its clock, so the test has to wait in real time. From 9:00:00 the two seconds read 2,
    // then 1 at 9:00:01, and are over at 9:00:02.
    ASSERT_EVENTUALLY(dlg->wait_label()->text().contains(QStringLiteral("Try again in 1 s.")));
    EXPECT_FALSE(dlg->sign_in_button()->isEnabled());
    now = now.addSecs(1);
    ASSERT_EVENTUALLY(dlg->sign_in_button()->isEnabled());
    EXPECT_FALSE(dlg->wait_label()->isVisible());
    sign_in(*dlg, QStringLiteral("sec"), QStringLiteral("right-pw"));
    ASSERT_TRUE(dlg->session());

    // A new start remembers nothing once the name has signed in.
    EXPECT_EQ(users().seconds_until_sign_in(QStringLiteral("sec")), 0);
}

// The password's work (a check, a new record) runs on a worker: meanwhile
// the box paints and answers, shows that it works, and will not close; it
// goes on once the work has ended.
TEST_F(LoginDialogTest, ThePasswordIsWorkedOnAWorkerWhileTheBoxShowsItWorks)
{
    const qint64 newcomer = users().add(QStringLiteral("newcomer"), QStringLiteral("given-pw"), QStringLiteral("secretary"));
    SettingsService(test_session(*db, cid))
        .acting_for(test_admin_actor())
        .set(QStringLiteral("auth.must_change_password.%1").arg(newcomer), QStringLiteral("1"));
    // The hook belongs to password_work, not to the dialog, so it would carry over into later
    // tests. The guard clears it even when an ASSERT leaves early, and being declared before the
    // dialog it runs after the dialog is gone.
    const auto reset = qScopeGuard([] { password_work::set_before({}); });
    auto dlg = dialog();
    show_and_wait(dlg.get());
    dlg->username_edit()->setText(QStringLiteral("newcomer"));
    dlg->password_edit()->setText(QStringLiteral("given-pw"));
    dlg->new_password_edit()->setText(QStringLiteral("mine-now"));
    dlg->confirm_password_edit()->setText(QStringLiteral("mine-now"));

    struct Step {
        QPushButton* button;
        const char* working;
    };
    // The order matters: the sign-in round has to succeed, as it brings up the change step that
    // the second button belongs to.
    for (const Step& step : {Step{dlg->sign_in_button(), "Checking the password\u2026"},
                             Step{dlg->set_password_button(), "Storing your new password\u2026"}}) {
        SCOPED_TRACE(step.working);
        if (step.button == dlg->set_password_button()) {
            // The change step came up with the fields cleared.
            ASSERT_EQ(dlg->steps()->currentIndex(), 1);
            dlg->new_password_edit()->setText(QStringLiteral("mine-now"));
            dlg->confirm_password_edit()->setText(QStringLiteral("mine-now"));
        }
        WorkerGate gate;
        // Each round sets its own gate before the press, because the gate of the round before has
        // already been destroyed.
        password_work::set_before(gate.hook());
        step.button->click();
        // From here until let_go the worker is held inside the hook, so the checks in between see
        // the dialog in the middle of its work and do not race against a quick finish.
        gate.wait_for_arrival();
        EXPECT_NE(gate.worker(), std::this_thread::get_id());
        EXPECT_TRUE(dlg->busy());
        EXPECT_FALSE(dlg->progress()->isHidden());
        EXPECT_EQ(dlg->progress()->label()->text(), QString::fromUtf8(step.working));
        // The list type is spelled out because it mixes buttons and line edits, which share only
        // the QWidget base here.
        for (QWidget* w : std::initializer_list<QWidget*>{step.button, dlg->username_edit(), dlg->password_edit(),
                                                          dlg->new_password_edit(), dlg->cancel_button()})
            EXPECT_FALSE(w->isEnabled());
        // A zero timer fires only when the event loop of this thread gets a turn. It proves that
        // the GUI thread is not blocked while the worker is held.
        bool turned = false;
        QTimer::singleShot(0, dlg.get(), [&turned] { turned = true; });
        ASSERT_EVENTUALLY(turned);
        // Escape, Cancel and a second press do nothing while it works.
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        // Called directly as well, because the disabled Cancel button alone would not show that
        // the dialog itself refuses to close.
        dlg->reject();
        step.button->click();
        EXPECT_TRUE(dlg->isVisible());
        // A second press that got through would send another worker to the gate and raise this
        // number.
        EXPECT_EQ(gate.arrivals(), 1);
        EXPECT_FALSE(dlg->session());
        // Has to come before settle, which would otherwise wait its full minute for a worker that
        // is still held.
        gate.let_go();
        settle(*dlg);
        EXPECT_TRUE(dlg->progress()->isHidden());
        EXPECT_TRUE(dlg->messages.isEmpty());
    }
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_TRUE(dlg->session());
    EXPECT_EQ(dlg->session()->user_id(), newcomer);
    EXPECT_FALSE(users().must_change_password(newcomer));
}

// A dialog that goes while a check runs waits for it: no running thread is
// destroyed, and its outcome reaches nothing.
TEST_F(LoginDialogTest, ADialogGoingMidCheckWaitsForIt)
{
    add_cheap_user(QStringLiteral("sec"), QStringLiteral("right-pw"), QStringLiteral("secretary"));
    const auto reset = qScopeGuard([] { password_work::set_before({}); });
    // Declared before the dialog, so it is destroyed after it and the worker never meets a gate
    // that is already gone.
    WorkerGate gate;
    password_work::set_before(gate.hook());
    auto dlg = dialog();
    dlg->username_edit()->setText(QStringLiteral("sec"));
    dlg->password_edit()->setText(QStringLiteral("right-pw"));
    dlg->sign_in_button()->click();
    gate.wait_for_arrival();
    // The worker is still held, as the test never calls let_go. Destroying the dialog must itself
    // bring the work to an end, and stopped() has to be true by the time this returns.
    dlg.reset();
    EXPECT_TRUE(gate.stopped());
    // Runs events that are still queued, so an outcome sent to the destroyed dialog would show up
    // inside this test.
    QCoreApplication::processEvents();
}
