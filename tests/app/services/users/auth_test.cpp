/*
 * Checks roles, password records and user accounts, from the permission table up to sign-in, the
 * first administrator and the wait after failed attempts. The functions in auth are tested alone
 * first; the Users tests then go through UserService and compare its answers with the raw rows.
 * Helpers make a new service for nearly every call, so whatever must last between calls, such as
 * the failure count or the duty to change a password, has to come from the database. Cost is
 * measured with the counter auth::iterations_run, read before and after a call, and not with a
 * clock.
 */
#include "app/models/rwa_schema.h"
#include "app/services/users/audit.h"
#include "app/services/users/auth.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "tests/app/services/two_societies.h"
#include "tests/support/log_capture.h"
#include "tests/app/acting_users.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// ---- fixture ----------------------------------------------------------------

class Users : public TwoSocietiesTest {
protected:
    // acting_for sets whom the service works for, which decides the name in its audit entries.
    // With this actor an added user is logged without a user id or name.
    UserService svc() const { return UserService(test_session(*db, cid)).acting_for(test_system_actor()); }

    // The raw row, for what the service does not hand out.
    Row raw(qint64 id) const
    {
        // Looks the id up without regard to the society, so it also reads rows that the service
        // under test must not see. The id has to exist, because the result is dereferenced at
        // once.
        return *db->execute(QStringLiteral("SELECT * FROM rwa_users WHERE id=?"), {id}).fetchone();
    }
    qint64 user_rows() const
    {
        // Counts the users of both societies, so tests that add users to the second one must mind
        // when they call it.
        return db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_users")).scalar().toLongLong();
    }
    void set_login(qint64 id, const QVariant& at) const
    {
        // A null value clears the stamp to NULL, the state of a user who has not signed in yet.
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_users SET last_login_at=? WHERE id=?"), {at, id});
        tx.commit();
    }
};

// Gives the message of the UserError that f throws. Other exceptions pass through and fail the
// test.
QString auth_user_error(const std::function<void()>& f)
{
    try {
        f();
    } catch (const UserError& e) {
        return e.message();
    }
    // A text that matches no expected message, so a refusal that did not happen shows up as an
    // ordinary mismatch.
    return QStringLiteral("<no error>");
}

// These sentences are compared in full, and they also tell which check refused: disabling and
// demoting the last administrator have different messages.
const QString kRoleError = QStringLiteral("role must be one of ('admin', 'treasurer', 'secretary', 'auditor')");
const QString kPasswordError = QStringLiteral("Password must be at least 4 characters.");
const QString kDisableLast =
    QStringLiteral("Can't disable the last active admin — promote someone else to admin first.");
const QString kDemoteLast = QStringLiteral("Can't demote the last active admin — promote someone else to admin first.");

} // namespace

// ---- roles and permissions --------------------------------------------------

TEST(Roles, PermissionTableByRole)
{
    // One permission with the answer expected for each role. The four flags stand in the same
    // order as the list of roles below.
    struct Case {
        const char* permission;
        bool admin, treasurer, secretary, auditor;
    };
    const Case table[] = {
        {"edit_flats", true, true, false, false},     {"edit_members", true, true, true, false},
        {"edit_accounts", true, true, false, false},  {"edit_notices", true, false, true, false},
        {"edit_polls", true, false, true, false},     {"edit_complaints", true, false, true, false},
        {"edit_visitors", true, false, true, false},  {"edit_broadcasts", true, true, true, false},
        {"send_broadcasts", true, true, true, false}, {"edit_settings", true, false, false, false},
        {"view_audit", true, false, false, true},     {"manage_users", true, false, false, false},
        {"manage_billing", true, true, false, false},
        {"edit_assets", true, false, true, false},    {"edit_vendors", true, false, true, false},
        {"edit_documents", true, false, true, false},
        {"approve_adjustments", true, true, false, false}, {"edit_facilities", true, false, true, false},
    };
    // With both sizes equal and each row looked up in the full set, a permission added to the
    // program fails here until it gets a row in the table.
    ASSERT_EQ(auth::all_permissions().size(), 18);
    ASSERT_EQ(std::size(table), size_t(18));
    const QStringList roles = {"admin", "treasurer", "secretary", "auditor"};
    EXPECT_EQ(auth::valid_roles(), roles);

    for (const Case& c : table) {
        const QString perm = QString::fromLatin1(c.permission);
        EXPECT_TRUE(auth::all_permissions().contains(perm)) << c.permission;
        // Index i pairs a flag with roles[i], so the order of the initialiser matters.
        const bool expected[] = {c.admin, c.treasurer, c.secretary, c.auditor};
        for (int i = 0; i < 4; ++i) {
            const AuthSession s(1, QStringLiteral("u"), roles[i]);
            EXPECT_EQ(s.can(perm), expected[i]) << roles[i].toStdString() << " / " << c.permission;
        }
        // Role names are exact, and a role outside the table grants nothing.
        for (const char* stranger : {"Admin", "", "superuser", " admin"})
            EXPECT_FALSE(AuthSession(1, QStringLiteral("u"), QString::fromLatin1(stranger)).can(perm));
    }
    // An administrator has the permissions in the table, not a blanket yes: an unknown one is
    // refused to her as well.
    EXPECT_FALSE(AuthSession(1, "u", "admin").can(QStringLiteral("launch_rockets")));
    // The loop above does not see permissions that a role holds outside the table; these totals
    // would. They are the column sums, for example 7 for the treasurer.
    EXPECT_EQ(auth::role_permissions("admin").size(), 18);
    EXPECT_EQ(auth::role_permissions("treasurer").size(), 7);
    EXPECT_EQ(auth::role_permissions("secretary").size(), 11);
    EXPECT_EQ(auth::role_permissions("auditor").size(), 1);
}

TEST(Roles, IsAdminAndLabel)
{
    EXPECT_TRUE(AuthSession(1, "a", "admin").is_admin());
    for (const char* r : {"Admin", "treasurer", "secretary", "auditor", ""})
        EXPECT_FALSE(AuthSession(1, "a", QString::fromLatin1(r)).is_admin()) << r;

    // The label shows the full name if there is one and falls back to the user name.
    EXPECT_EQ(AuthSession(1, "ravi", "treasurer").label(), QStringLiteral("ravi (treasurer)"));
    EXPECT_EQ(AuthSession(1, "ravi", "treasurer", "Ravi Kumar").label(), QStringLiteral("Ravi Kumar (treasurer)"));
    EXPECT_EQ(AuthSession(1, "admin", "admin", "Default Administrator").label(),
              QStringLiteral("Default Administrator (admin)"));
    EXPECT_FALSE(AuthSession(1, "a", "admin").must_change_password());
}

// ---- password records -------------------------------------------------------

TEST(PasswordRecord, FormatRoundTripAndFreshSalt)
{
    const QString a = auth::hash_password(QStringLiteral("pässword"));
    const QString b = auth::hash_password(QStringLiteral("pässword"));
    // Four fields: the scheme, the iteration count, 16 bytes of salt and 32 bytes of hash, the
    // last two in lower-case hex.
    static const QRegularExpression form(QStringLiteral("^pbkdf2:600000:[0-9a-f]{32}:[0-9a-f]{64}$"));
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    // 6 + 1 + 6 + 1 + 32 + 1 + 64 characters.
    EXPECT_EQ(a.size(), 111);
    // The same password gives two different records because each gets its own salt.
    EXPECT_NE(a, b);
    EXPECT_TRUE(auth::verify_password(QStringLiteral("pässword"), a));
    EXPECT_TRUE(auth::verify_password(QStringLiteral("pässword"), b));
    EXPECT_FALSE(auth::verify_password(QStringLiteral("password"), a));
    EXPECT_FALSE(auth::verify_password(QStringLiteral("pässword "), a)); // not trimmed
    // Hex digits of either case.
    const QString upper = a.left(14) + a.mid(14).toUpper();
    // The first 14 characters, "pbkdf2:600000:", were left as they are, since a scheme name in
    // capitals is refused.
    EXPECT_TRUE(auth::verify_password(QStringLiteral("pässword"), upper));
}

TEST(PasswordRecord, OwnIterationCountIsUsed)
{
    // The count is read from the record when checking, so records made with another count than
    // today's default still work. A low one also keeps the test quick.
    const QString r = auth::hash_password(QStringLiteral("secret"), 1000);
    EXPECT_TRUE(r.startsWith(QStringLiteral("pbkdf2:1000:")));
    EXPECT_TRUE(auth::verify_password(QStringLiteral("secret"), r));
    EXPECT_FALSE(auth::verify_password(QStringLiteral("Secret"), r));
}

TEST(PasswordRecord, MalformedRecordsAreMismatchesNeverErrors)
{
    const QString good = auth::hash_password(QStringLiteral("secret"), 1000);
    const QStringList p = good.split(QLatin1Char(':'));
    const QString salt = p[2], hash = p[3];
    // Each entry spoils one thing in a correct record, so the refusal can be put down to that
    // change. The non-hex digits replace two others to keep the length right, the hash is tried
    // one byte short and one byte long, and the last count is too large for 64 bits.
    const QString bad[] = {
        QString(),
        QStringLiteral("secret"),              // a plain password
        QStringLiteral("pbkdf2:1000:") + salt, // three fields
        QStringLiteral("bcrypt:1000:") + salt + QLatin1Char(':') + hash,
        QStringLiteral("PBKDF2:1000:") + salt + QLatin1Char(':') + hash,
        QStringLiteral("pbkdf2:abc:") + salt + QLatin1Char(':') + hash,
        QStringLiteral("pbkdf2:0:") + salt + QLatin1Char(':') + hash,
        QStringLiteral("pbkdf2:-1000:") + salt + QLatin1Char(':') + hash,
        QStringLiteral("pbkdf2: 1000:") + salt + QLatin1Char(':') + hash,
        QStringLiteral("pbkdf2:1000:zz") + salt.mid(2) + QLatin1Char(':') + hash,
        QStringLiteral("pbkdf2:1000:") + salt + QStringLiteral(":xy") + hash.mid(2),
        QStringLiteral("pbkdf2:1000:") + salt + QLatin1Char(':') + hash.left(62), // 31 bytes
        QStringLiteral("pbkdf2:1000:") + salt + QLatin1Char(':') + hash + QStringLiteral("00"),
        QStringLiteral("pbkdf2:1000:") + salt + QLatin1Char(':') + hash + QStringLiteral(":"),
        QStringLiteral("pbkdf2:99999999999999999999:") + salt + QLatin1Char(':') + hash,
    };
    // The password is the right one, so a record accepted in spite of its flaw would show.
    for (const QString& rec : bad)
        EXPECT_FALSE(auth::verify_password(QStringLiteral("secret"), rec)) << rec.toStdString();
}

TEST(PasswordRecord, OutOfRangeCountIsRefusedUnreadAndLoggedWithoutTheRecord)
{
    // A correct record, but asking for more work than any record of ours.
    const QString over = auth::hash_password(QStringLiteral("secret"), int(auth::MAX_HASH_ITERS) + 1);
    // Capture and counter start after the record has been made, so that just the check is
    // observed.
    LogCapture logs;
    const qint64 before = auth::iterations_run();
    EXPECT_FALSE(auth::verify_password(QStringLiteral("secret"), over));
    // Far less than deriving at that count: only the work of a usual check.
    EXPECT_EQ(auth::iterations_run() - before, auth::HASH_ITERS);

    ASSERT_EQ(logs.lines().size(), 1) << logs.all().toStdString();
    EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("app.services.auth: ")));
    // The parts are the scheme, the count, the salt and the hash; not one of them may appear in
    // the log line.
    for (const QString& part : over.split(QLatin1Char(':')))
        EXPECT_FALSE(logs.all().contains(part)) << part.toStdString();
    EXPECT_FALSE(logs.all().contains(QStringLiteral("secret")));
}

TEST(PasswordRecord, FailuresTakeAsLongAsARealCheck)
{
    // Skipping the derivation would give away that a record is broken: a
    // failed check does the same work as a real one.
    const QString good = auth::hash_password(QStringLiteral("secret"));
    // Measures the work of one call in derivation rounds, which do not depend on the speed or load
    // of the machine.
    auto work_of = [](const std::function<void()>& f) {
        const qint64 before = auth::iterations_run();
        f();
        return auth::iterations_run() - before;
    };
    const qint64 real = work_of([&] { EXPECT_FALSE(auth::verify_password(QStringLiteral("wrong"), good)); });
    EXPECT_EQ(real, auth::HASH_ITERS);
    // An empty record, one without fields and one with a count of zero offer nothing to derive
    // from, and still have to cost the full HASH_ITERS.
    for (const QString& rec : {QString(), QStringLiteral("plain"), QStringLiteral("pbkdf2:0:00:00")}) {
        const qint64 failed = work_of([&] { EXPECT_FALSE(auth::verify_password(QStringLiteral("wrong"), rec)); });
        EXPECT_EQ(failed, real) << rec.toStdString();
    }
}

TEST(PasswordRecord, InitialPasswordsUseTheWholeAlphabetAndNothingElse)
{
    const QString alphabet = QString::fromLatin1(auth::INITIAL_PASSWORD_ALPHABET);
    ASSERT_EQ(alphabet.size(), 56);
    for (QChar c : QStringLiteral("IOlo01"))
        EXPECT_FALSE(alphabet.contains(c));
    QSet<QChar> seen;
    QSet<QString> passwords;
    // A thousand passwords of 12 characters make 12,000 draws, over 200 for each of the 56
    // characters if the choice is even. A character that is missing at the end therefore points to
    // the generator and not to chance. The same goes for two equal passwords among so many
    // combinations.
    for (int i = 0; i < 1000; ++i) {
        const QString p = auth::generate_initial_password();
        ASSERT_EQ(p.size(), 12);
        for (QChar c : p) {
            ASSERT_TRUE(alphabet.contains(c)) << p.toStdString();
            seen.insert(c);
        }
        passwords.insert(p);
    }
    EXPECT_EQ(seen.size(), 56);
    EXPECT_EQ(passwords.size(), 1000);
}

// ---- signing in ---------------------------------------------------------------

TEST_F(Users, EachRoleSignsInWithItsPermissions)
{
    for (const QString& role : auth::valid_roles()) {
        const QString name = QStringLiteral("user_") + role;
        // Name, password and full name are derived from the role, so a mix-up between the four
        // users would show in the checks below.
        const qint64 id = svc().add(name, QStringLiteral("pw-") + role, role, QStringLiteral("Full ") + role);
        const std::optional<AuthSession> s = svc().authenticate(name, QStringLiteral("pw-") + role);
        ASSERT_TRUE(s) << role.toStdString();
        EXPECT_EQ(s->user_id(), id);
        EXPECT_EQ(s->username(), name);
        EXPECT_EQ(s->role(), role);
        EXPECT_EQ(s->full_name(), QStringLiteral("Full ") + role);
        EXPECT_FALSE(s->must_change_password());
        // The session must grant exactly what the role's set holds, so refusals are compared as
        // well as grants.
        for (const QString& perm : auth::all_permissions())
            EXPECT_EQ(s->can(perm), auth::role_permissions(role).contains(perm));
        EXPECT_FALSE(raw(id).is_null(u"last_login_at"));
    }
}

TEST_F(Users, SignInRefusalsAreAllAlikeAndStampNothing)
{
    const qint64 id = svc().add(QStringLiteral("Ravi"), QStringLiteral("open sesame"), QStringLiteral("treasurer"));
    // The same name in other letters is a user of its own. Its stamp is checked at the end to show
    // that signing in as one does not touch the other.
    const qint64 id2 = svc().add(QStringLiteral("ravi"), QStringLiteral("another"), QStringLiteral("auditor"));

    struct Case {
        const char* name;
        const char* password;
        bool ok;
    };
    // At most three wrong tries fall on the name "Ravi", fewer than the five failures that start a
    // wait, so the refusals come from the name or password given.
    const Case cases[] = {
        {"Ravi", "open sesame", true},
        {"  Ravi\t", "open sesame", true}, // the name is trimmed
        {"Ravi", " open sesame", false},   // the password is not
        {"Ravi", "open sesame ", false},
        {"RAVI", "open sesame", false},
        {"ravi", "open sesame", false}, // another user's name
        {"nobody", "open sesame", false},
        {"", "", false},
        {"Ravi", "", false},
    };
    for (const Case& c : cases) {
        // The stamp is cleared before each case; otherwise the first success would hide whether a
        // later refusal wrote one.
        set_login(id, QVariant());
        const auto s = svc().authenticate(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_EQ(s.has_value(), c.ok) << c.name << " / " << c.password;
        EXPECT_EQ(raw(id).is_null(u"last_login_at"), !c.ok) << c.name;
    }
    EXPECT_TRUE(raw(id2).is_null(u"last_login_at"));

    // Another society's users do not exist here.
    EXPECT_FALSE(UserService(test_session(*db, other)).acting_for(test_system_actor()).authenticate(QStringLiteral("Ravi"), QStringLiteral("open sesame")));
}

TEST_F(Users, DisabledUserGetsNothingUntilEnabled)
{
    const qint64 id = svc().add(QStringLiteral("meera"), QStringLiteral("pass"), QStringLiteral("secretary"));
    svc().deactivate(id);
    // The password is right here, so the refusal is due to the disabled account alone.
    EXPECT_FALSE(svc().authenticate(QStringLiteral("meera"), QStringLiteral("pass")));
    EXPECT_TRUE(raw(id).is_null(u"last_login_at"));

    UserChanges enable;
    enable.active = true;
    svc().update(id, enable);
    // An old stamp is planted so that a sign-in that fails to write a new one is noticed.
    set_login(id, QStringLiteral("2001-01-01 00:00:00"));
    // The stamp has whole seconds and may lie up to 999 ms before the moment of signing in. A
    // sign-in at 10:00:00.700 is stored as 10:00:00, which would be earlier than a start taken at
    // 10:00:00.650.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-999);
    ASSERT_TRUE(svc().authenticate(QStringLiteral("meera"), QStringLiteral("pass")));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    // Every sign-in overwrites the stamp with the current UTC time (to the second).
    const QString stamp = raw(id).text(u"last_login_at");
    QDateTime at = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(at.isValid()) << stamp.toStdString();
    // Parsing yields a local time. This relabels the same clock reading as UTC without shifting
    // it, which the comparison with the UTC bounds needs.
    at.setTimeSpec(Qt::UTC);
    EXPECT_GE(at, before) << stamp.toStdString();
    EXPECT_LE(at, after) << stamp.toStdString();
}

TEST_F(Users, BrokenStoredRecordRefusesSignInWithoutError)
{
    const qint64 id = svc().add(QStringLiteral("meera"), QStringLiteral("pass"), QStringLiteral("secretary"));
    // A plain password, fields that are not hex, a huge count with short fields, and nothing at
    // all. Four refusals stay below the fifth failure, where a wait begins, so each comes from the
    // record itself although the password is right.
    for (const char* rec : {"pass", "pbkdf2:600000:nothex:nothex", "pbkdf2:60000000:00:00", ""}) {
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_users SET password_hash=? WHERE id=?"), {QString::fromLatin1(rec), id});
        // Committed before the sign-in, so that the service reads the spoiled record.
        tx.commit();
        EXPECT_FALSE(svc().authenticate(QStringLiteral("meera"), QStringLiteral("pass"))) << rec;
    }
}

TEST_F(Users, UnknownAndDisabledUsersCostAsMuchAsAWrongPassword)
{
    const qint64 id = svc().add(QStringLiteral("meera"), QStringLiteral("pass"), QStringLiteral("secretary"));
    svc().add(QStringLiteral("gone"), QStringLiteral("pass"), QStringLiteral("secretary"));
    // Signs in once just to learn the id, then disables the account; the later attempt under this
    // name meets a user who exists but is inactive.
    svc().deactivate(svc().authenticate(QStringLiteral("gone"), QStringLiteral("pass"))->user_id());
    (void)id;
    // The same work for each: the answer's time tells nothing about the name.
    auto work_of = [&](const char* name) {
        const qint64 before = auth::iterations_run();
        EXPECT_FALSE(svc().authenticate(QString::fromLatin1(name), QStringLiteral("wrong")));
        return auth::iterations_run() - before;
    };
    // The user who exists with a wrong password sets the measure for the other two.
    const qint64 wrong = work_of("meera");
    EXPECT_EQ(wrong, auth::HASH_ITERS);
    EXPECT_EQ(work_of("nobody"), wrong);
    EXPECT_EQ(work_of("gone"), wrong);
}

// ---- adding and changing users ----------------------------------------------

TEST_F(Users, AddChecksInOrderAndWritesNothingOnRefusal)
{
    // A disabled user keeps the name, so adding "old" again is refused further down.
    const qint64 disabled = svc().add(QStringLiteral("old"), QStringLiteral("pass"), QStringLiteral("auditor"));
    svc().deactivate(disabled);
    const qint64 before = user_rows();

    struct Case {
        QString username, password, role, error;
    };
    // Rows that break several rules show the order of the checks: name, then role, then password.
    // An empty name with a bad role and a short password reports the name. Three emoji are six
    // UTF-16 units in a QString, yet they count as three characters and are too short. The name is
    // trimmed before the check for duplicates.
    const Case refused[] = {
        {"", "x", "nope", "Username is required."},
        {"   ", "long enough", "admin", "Username is required."},
        {"neha", "x", "nope", kRoleError},
        {"neha", "long enough", "Admin", kRoleError},
        {"neha", "abc", "admin", kPasswordError},
        {"neha", "", "admin", kPasswordError},
        {"neha", QString::fromUtf8("😀😀😀"), "admin", kPasswordError}, // three code points
        {"old", "long enough", "admin", "Username 'old' already exists."},
        {" old ", "long enough", "admin", "Username 'old' already exists."},
    };
    for (const Case& c : refused)
        EXPECT_EQ(auth_user_error([&] { svc().add(c.username, c.password, c.role); }), c.error)
            << c.username.toStdString();
    // Compared with the count taken before the loop, so no refused call may have left a row
    // behind.
    EXPECT_EQ(user_rows(), before);

    // Four characters are enough; a name differing only in case is another name.
    const qint64 id = svc().add(QStringLiteral("  Old "), QStringLiteral("abcd"), QStringLiteral("admin"),
                                QStringLiteral(" Full Name "), QStringLiteral(" a@b.in "));
    const std::optional<UserRecord> u = svc().get(id);
    ASSERT_TRUE(u);
    // The user name is stored trimmed, unlike the full name and e-mail below.
    EXPECT_EQ(u->username, QStringLiteral("Old"));
    EXPECT_EQ(u->full_name, QStringLiteral(" Full Name ")); // stored as given
    EXPECT_EQ(u->email, QStringLiteral(" a@b.in "));
    EXPECT_TRUE(u->active);
    EXPECT_FALSE(u->last_login_at);
    EXPECT_FALSE(u->created_at.isEmpty());
    EXPECT_TRUE(svc().add(QStringLiteral("emoji"), QString::fromUtf8("😀😀😀😀"), QStringLiteral("auditor")) > 0);

    // Absent name and e-mail are stored as empty text.
    // Not hexadecimal, so the record cannot hold it by chance.
    const qint64 plain = svc().add(QStringLiteral("plain"), QStringLiteral("wxyz"), QStringLiteral("auditor"));
    // Compared as a QVariant with empty text, since text read from a NULL column could look just
    // as empty.
    EXPECT_EQ(raw(plain)[u"full_name"], QVariant(QStringLiteral("")));
    EXPECT_EQ(raw(plain)[u"email"], QVariant(QStringLiteral("")));
    EXPECT_FALSE(raw(plain).text(u"password_hash").contains(QStringLiteral("wxyz")));
}

TEST_F(Users, ListOrderAndRecordsOfThisSocietyOnly)
{
    // The users are added in an order that matches neither names nor roles, so the listing has to
    // sort them itself.
    const qint64 t = svc().add(QStringLiteral("tara"), QStringLiteral("pass"), QStringLiteral("treasurer"));
    svc().add(QStringLiteral("zed"), QStringLiteral("pass"), QStringLiteral("admin"));
    svc().add(QStringLiteral("amy"), QStringLiteral("pass"), QStringLiteral("auditor"));
    svc().add(QStringLiteral("bob"), QStringLiteral("pass"), QStringLiteral("admin"));
    const qint64 s = svc().add(QStringLiteral("sam"), QStringLiteral("pass"), QStringLiteral("secretary"));
    svc().deactivate(t);
    const qint64 foreign =
        UserService(test_session(*db, other)).acting_for(test_system_actor()).add(QStringLiteral("x"), QStringLiteral("pass"), QStringLiteral("admin"));

    QStringList names;
    for (const UserRecord& u : svc().list())
        names << u.username;
    // The roles come as admin, auditor, secretary, treasurer, with names in order inside a role.
    // The disabled user is still listed.
    EXPECT_EQ(names, QStringList({"bob", "zed", "amy", "sam", "tara"}));

    // An id of the other society gives an empty result, as if there were no such user.
    EXPECT_FALSE(svc().get(foreign));
    EXPECT_TRUE(svc().get(s));
    EXPECT_EQ(svc().get(s)->company_id, cid);
}

TEST_F(Users, UpdateChangesOnlyWhatIsGiven)
{
    const qint64 id = svc().add(QStringLiteral("neha"), QStringLiteral("pass"), QStringLiteral("secretary"),
                                QStringLiteral("Neha"), QStringLiteral("n@x.in"));
    // The whole row is kept as a map, so the comparison below covers all columns, the password
    // record included.
    const QVariantMap start = raw(id).to_map();

    svc().update(id, UserChanges{}); // nothing given: nothing runs
    EXPECT_EQ(raw(id).to_map(), start);
    EXPECT_FALSE(db->connect().in_transaction());

    EXPECT_EQ(auth_user_error([&] { svc().update(id, UserChanges{.role = QStringLiteral("Admin")}); }), kRoleError);

    // Empty text is a value to store, unlike a field left unset: name and e-mail are cleared while
    // the role stays.
    svc().update(id, UserChanges{.full_name = QStringLiteral(""), .email = QStringLiteral("")});
    EXPECT_EQ(svc().get(id)->full_name, QStringLiteral(""));
    EXPECT_EQ(svc().get(id)->email, QStringLiteral(""));
    EXPECT_EQ(svc().get(id)->role, QStringLiteral("secretary"));

    svc().update(id, UserChanges{.active = false});
    EXPECT_FALSE(svc().get(id)->active);

    // Another society's id: nothing changes, and no error.
    const qint64 foreign =
        UserService(test_session(*db, other)).acting_for(test_system_actor()).add(QStringLiteral("x"), QStringLiteral("pass"), QStringLiteral("auditor"));
    // The row is read past the service, since svc itself cannot see this user. It must be the same
    // after both an update and a password change made with a foreign id.
    const QVariantMap foreign_row = raw(foreign).to_map();
    svc().update(foreign, UserChanges{.role = QStringLiteral("admin"), .active = false});
    svc().set_password(foreign, QStringLiteral("changed"));
    EXPECT_EQ(raw(foreign).to_map(), foreign_row);
}

TEST_F(Users, UpdateChecksTheNewPasswordBeforeWritingAnything)
{
    svc().add(QStringLiteral("boss"), QStringLiteral("pass"), QStringLiteral("admin"));
    const qint64 id = svc().add(QStringLiteral("neha"), QStringLiteral("pass"), QStringLiteral("secretary"),
                                QStringLiteral("Neha"), QStringLiteral("n@x.in"));
    const QVariantMap start = raw(id).to_map();

    // Three valid changes together with a password one character too short. The refusal must hold
    // back the valid ones too.
    UserChanges c{.role = QStringLiteral("treasurer"),
                  .full_name = QStringLiteral("Neha S"),
                  .email = QStringLiteral("neha@x.in"),
                  .new_password = QStringLiteral("abc")};
    EXPECT_EQ(auth_user_error([&] { svc().update(id, c); }), kPasswordError);
    EXPECT_EQ(raw(id).to_map(), start);

    // The same changes with an acceptable password now go through together.
    c.new_password = QStringLiteral("n3w pass");
    svc().update(id, c);
    const UserRecord u = *svc().get(id);
    EXPECT_EQ(u.role, QStringLiteral("treasurer"));
    EXPECT_EQ(u.full_name, QStringLiteral("Neha S"));
    EXPECT_EQ(u.email, QStringLiteral("neha@x.in"));
    // The former password must stop working as soon as the update returns.
    EXPECT_FALSE(svc().authenticate(QStringLiteral("neha"), QStringLiteral("pass")));
    EXPECT_TRUE(svc().authenticate(QStringLiteral("neha"), QStringLiteral("n3w pass")));

    // A blank new password keeps the current one.
    svc().update(id, UserChanges{.email = QStringLiteral("e@x.in"), .new_password = QStringLiteral("")});
    EXPECT_TRUE(svc().authenticate(QStringLiteral("neha"), QStringLiteral("n3w pass")));

    EXPECT_EQ(auth_user_error([&] { svc().set_password(id, QStringLiteral("abc")); }), kPasswordError);
    svc().set_password(id, QStringLiteral("abcd"));
    EXPECT_TRUE(svc().authenticate(QStringLiteral("neha"), QStringLiteral("abcd")));
}

TEST_F(Users, LastActiveAdminCanBeNeitherDisabledNorDemoted)
{
    const qint64 a = svc().add(QStringLiteral("a"), QStringLiteral("pass"), QStringLiteral("admin"));
    const QVariantMap start = raw(a).to_map();
    EXPECT_EQ(svc().count_active_admins(), 1);

    // Disabling is guarded on both ways to it, through deactivate and through update, with the
    // same message.
    EXPECT_EQ(auth_user_error([&] { svc().deactivate(a); }), kDisableLast);
    EXPECT_EQ(auth_user_error([&] { svc().update(a, UserChanges{.active = false}); }), kDisableLast);
    EXPECT_EQ(auth_user_error([&] { svc().update(a, UserChanges{.role = QStringLiteral("auditor")}); }), kDemoteLast);
    // The name and password in the same call are harmless by themselves but must not be written
    // either; the whole row is compared below.
    EXPECT_EQ(auth_user_error([&] {
                  svc().update(a, UserChanges{.role = QStringLiteral("auditor"),
                                              .full_name = QStringLiteral("A"),
                                              .new_password = QStringLiteral("changed")});
              }),
              kDemoteLast);
    EXPECT_EQ(raw(a).to_map(), start);
    // Changes that keep an active administrator are fine.
    svc().update(a, UserChanges{.role = QStringLiteral("admin"), .full_name = QStringLiteral("Asha"), .active = true});

    // With two, either may go; then the remaining one is protected.
    const qint64 b = svc().add(QStringLiteral("b"), QStringLiteral("pass"), QStringLiteral("admin"));
    EXPECT_EQ(svc().count_active_admins(), 2);
    svc().deactivate(a);
    // The count falls to one although two users still have the admin role.
    EXPECT_EQ(svc().count_active_admins(), 1); // a disabled admin does not count
    // The guard has moved on to b, who is now the last active administrator.
    EXPECT_EQ(auth_user_error([&] { svc().update(b, UserChanges{.role = QStringLiteral("treasurer")}); }),
              kDemoteLast);

    // An inactive administrator may be demoted, and enabling never meets the guard.
    svc().update(a, UserChanges{.role = QStringLiteral("secretary")});
    // The user comes back as a secretary, so b is still the one active administrator when the last
    // check runs.
    svc().update(a, UserChanges{.active = true});
    EXPECT_EQ(svc().get(a)->role, QStringLiteral("secretary"));
    EXPECT_TRUE(svc().get(a)->active);

    // Another society's admins do not count here.
    UserService(test_session(*db, other)).acting_for(test_system_actor()).add(QStringLiteral("o"), QStringLiteral("pass"), QStringLiteral("admin"));
    // Refused although the file holds another active administrator, because that one belongs to
    // the other society.
    EXPECT_EQ(auth_user_error([&] { svc().deactivate(b); }), kDisableLast);
}

// ---- the first administrator ------------------------------------------------

TEST_F(Users, FirstAdministratorIsSeededOnceAndMustChangeThePassword)
{
    LogCapture logs;
    // The returned value is the one place where the first password can be read. It is empty when
    // nothing was seeded.
    const std::optional<QString> initial = svc().seed_default_admin_if_empty();
    ASSERT_TRUE(initial);
    ASSERT_EQ(initial->size(), 12);
    for (QChar c : *initial)
        EXPECT_TRUE(QString::fromLatin1(auth::INITIAL_PASSWORD_ALPHABET).contains(c));

    const QList<UserRecord> users = svc().list();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].username, QStringLiteral("admin"));
    EXPECT_EQ(users[0].role, QStringLiteral("admin"));
    EXPECT_EQ(users[0].full_name, QStringLiteral("Default Administrator"));
    // No e-mail at all, whereas a user made through add without one gets empty text.
    EXPECT_FALSE(users[0].email);

    // The password lives only in the returned value: nowhere in the file or the log.
    for (const char* table : {"rwa_users", "rwa_settings", "rwa_audit_log"})
        for (const Row& r : db->execute(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table)).rows())
            for (int i = 0; i < r.size(); ++i)
                EXPECT_FALSE(r[i].toString().contains(*initial)) << table;
    // The log has to report the seeding with the company id but without the password.
    EXPECT_TRUE(logs.all().contains(QStringLiteral("Seeded default admin user for company %1").arg(cid)));
    EXPECT_FALSE(logs.all().contains(*initial));

    // Seeding again writes nothing.
    EXPECT_FALSE(svc().seed_default_admin_if_empty());
    // Checked before the other society is seeded, since the count covers both.
    EXPECT_EQ(user_rows(), 1);
    // Another society is seeded on its own.
    EXPECT_TRUE(UserService(test_session(*db, other)).acting_for(test_system_actor()).seed_default_admin_if_empty());

    // Signing in with it is flagged until the password changes.
    for (int i = 0; i < 2; ++i) {
        // Done twice, because signing in alone must not lift the duty to change the password.
        const auto s = svc().authenticate(QStringLiteral("admin"), *initial);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->must_change_password());
        EXPECT_EQ(s->label(), QStringLiteral("Default Administrator (admin)"));
    }
    EXPECT_FALSE(svc().discard_unused_seed_admin()); // it has signed in
    svc().set_password(users[0].id, QStringLiteral("my own pass"));
    // The user's own new password lifts the duty, and the next session no longer carries the flag.
    EXPECT_FALSE(svc().must_change_password(users[0].id));
    const auto s = svc().authenticate(QStringLiteral("admin"), QStringLiteral("my own pass"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->must_change_password());
}

TEST_F(Users, ForcedChangeThroughUpdateClearsTheFlagToo)
{
    const QString initial = *svc().seed_default_admin_if_empty();
    const qint64 id = svc().authenticate(QStringLiteral("admin"), initial)->user_id();
    svc().update(id, UserChanges{.full_name = QStringLiteral("Asha")});
    // Changing just the name through the same method leaves the flag standing; it is the new
    // password that clears it.
    EXPECT_TRUE(svc().must_change_password(id)); // no new password yet
    svc().update(id, UserChanges{.new_password = QStringLiteral("fresh one")});
    EXPECT_FALSE(svc().must_change_password(id));
}

TEST_F(Users, UnusedSeededAdministratorIsRemovedSoTheNextOpeningSeedsAgain)
{
    const QString first = *svc().seed_default_admin_if_empty();
    EXPECT_TRUE(svc().discard_unused_seed_admin());
    EXPECT_EQ(user_rows(), 0);
    // What seeding noted in the settings goes with the user, in keeping with a society that has
    // not been seeded.
    EXPECT_EQ(db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_settings")).scalar().toLongLong(), 0);
    EXPECT_FALSE(svc().discard_unused_seed_admin()); // nothing left to remove

    const QString second = *svc().seed_default_admin_if_empty();
    // The password is drawn again for the new administrator, so one noted from the earlier seeding
    // opens nothing.
    EXPECT_NE(first, second);
    EXPECT_FALSE(svc().authenticate(QStringLiteral("admin"), first));
    EXPECT_TRUE(svc().authenticate(QStringLiteral("admin"), second));
}

TEST_F(Users, DiscardLeavesEveryOtherAdministratorAlone)
{
    // A society with real users is never touched.
    const qint64 a = svc().add(QStringLiteral("admin"), QStringLiteral("pass"), QStringLiteral("admin"));
    // This user has the name and role of a seeded one and has not signed in either, and still must
    // stay.
    EXPECT_FALSE(svc().discard_unused_seed_admin());
    EXPECT_TRUE(svc().get(a));

    // A seeded administrator who already changed the password stays.
    UserService second = UserService(test_session(*db, other)).acting_for(test_system_actor());
    const QString initial = *second.seed_default_admin_if_empty();
    (void)initial;
    const qint64 seeded = second.list().first().id;
    // She has not signed in, so the changed password by itself is what keeps the account.
    second.set_password(seeded, QStringLiteral("changed"));
    EXPECT_FALSE(second.discard_unused_seed_admin());
    EXPECT_TRUE(second.get(seeded));
}

TEST_F(Users, SocietyWithOnlyDisabledUsersIsNotSeeded)
{
    const qint64 a = svc().add(QStringLiteral("a"), QStringLiteral("pass"), QStringLiteral("auditor"));
    svc().deactivate(a);
    // Seeding asks for a society without any user rows. Neither the lack of an active user nor the
    // lack of an administrator is enough.
    EXPECT_FALSE(svc().seed_default_admin_if_empty());
    EXPECT_EQ(user_rows(), 1);
}

TEST_F(Users, AccountEventsAreAuditedByTheServiceNeverWithThePassword)
{
    const qint64 a = svc().add(QStringLiteral("asha"), QStringLiteral("first pass"), QStringLiteral("admin"));
    // A real sign-in, which writes an entry of its own: the second one in the table below.
    const AuthSession admin = *svc().authenticate(QStringLiteral("asha"), QStringLiteral("first pass"));
    // From here on the entries carry asha's id and name, because the service now acts for her.
    const UserService as_admin = svc().acting_for(admin.actor());
    const qint64 m = as_admin.add(QStringLiteral("meera"), QStringLiteral("meera pass"), QStringLiteral("secretary"));
    UserChanges profile;
    profile.full_name = QStringLiteral("Meera Rao");
    profile.email = QStringLiteral("meera@example.org");
    // Profile and password go in one update, which gives a single update_user entry and no
    // separate change_password.
    profile.new_password = QStringLiteral("second pass");
    as_admin.update(m, profile);
    as_admin.deactivate(m);
    UserChanges enable;
    // Setting just this field is logged as enable_user, not as update_user.
    enable.active = true;
    as_admin.update(m, enable);
    // Her own password, then a wrong and a right sign-in, and a name that is no user.
    svc().acting_for(Actor{m, QStringLiteral("meera"), {}}).set_password(m, QStringLiteral("third pass"));
    EXPECT_FALSE(svc().authenticate(QStringLiteral("meera"), QStringLiteral("second pass")));
    EXPECT_TRUE(svc().authenticate(QStringLiteral("meera"), QStringLiteral("third pass")));
    EXPECT_FALSE(svc().authenticate(QStringLiteral("typed secret"), QStringLiteral("x")));

    // What one entry must hold. The user id says who acted and the entity id who was affected;
    // both are empty where nobody is known.
    struct Expected {
        const char* action;
        std::optional<qint64> user_id;
        const char* username;
        std::optional<qint64> entity_id;
        const char* summary;
    };
    // The rows follow the calls above one by one. A failed sign-in has no acting user, but for a
    // known name it still carries that name and the affected id. For an unknown name neither is
    // stored, nor the text that was typed, which may be a password entered in the wrong field.
    const Expected expected[] = {
        {"add_user", std::nullopt, "", a, "asha (admin)"}, // the program's own work: nobody signed in
        {"sign_in", a, "asha", a, "asha"},
        {"add_user", a, "asha", m, "meera (secretary)"},
        {"update_user", a, "asha", m, "meera"},
        {"disable_user", a, "asha", m, "meera"},
        {"enable_user", a, "asha", m, "meera"},
        {"change_password", m, "meera", m, "meera"},
        {"sign_in_failed", std::nullopt, "meera", m, "Failed sign-in as 'meera' (failure 1 in a row)"},
        {"sign_in", m, "meera", m, "meera"},
        {"sign_in_failed", std::nullopt, "", std::nullopt,
         "Failed sign-in with an unknown user name (failure 1 in a row)"},
    };
    const AuditLogService log(test_session(*db, cid));
    QList<AuditEntry> entries = log.list();
    // The listing is newest first, so it is turned round to match the table. Entries of the same
    // second are listed by id, which keeps the order exact.
    std::reverse(entries.begin(), entries.end());
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(entries.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& x = expected[i];
        const AuditEntry e = *log.detail(entries[qsizetype(i)].id);
        SCOPED_TRACE(x.action);
        EXPECT_EQ(e.action, QLatin1String(x.action));
        EXPECT_EQ(e.user_id, x.user_id);
        EXPECT_EQ(e.username, QLatin1String(x.username));
        EXPECT_EQ(e.entity_type, QStringLiteral("user"));
        EXPECT_EQ(e.entity_id, x.entity_id);
        EXPECT_EQ(e.summary, QLatin1String(x.summary));
    }
    // The profile edit shows what changed; the password only as the fact of it.
    const AuditEntry edit = *log.detail(entries[3].id);
    // Entry 3 is asha's edit of meera. The password appears on both sides with the same mask,
    // which says that it was changed and nothing about it.
    EXPECT_EQ(edit.before_json, QStringLiteral("{\"full_name\": \"\", \"email\": \"\", \"password\": \"***\"}"));
    EXPECT_EQ(edit.after_json, QStringLiteral("{\"full_name\": \"Meera Rao\", \"email\": \"meera@example.org\", "
                                              "\"password\": \"***\"}"));
    // No password, record or mistyped name anywhere in the log or the settings.
    for (const char* table : {"rwa_audit_log", "rwa_settings"}) {
        for (const Row& r : db->execute(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))).rows()) {
            for (int i = 0; i < r.size(); ++i) {
                const QString v = r[i].toString();
                for (const char* secret : {"first pass", "meera pass", "second pass", "third pass", "typed secret"})
                    EXPECT_FALSE(v.contains(QLatin1String(secret))) << table << ": " << v.toStdString();
                // Skips the 14 characters of scheme and count and looks for the first 20 hex
                // digits of the salt, a piece that can come from this record alone.
                EXPECT_FALSE(v.contains(raw(m).text(u"password_hash").mid(14, 20)));
            }
        }
    }
}

TEST_F(Users, PasswordOfBlanksOnlyIsRefusedEverywhere)
{
    const qint64 id = svc().add(QStringLiteral("asha"), QStringLiteral("good pass"), QStringLiteral("admin"));
    const QString hash = raw(id).text(u"password_hash");
    // Six blanks pass the minimum of four characters, so the length check would let them through.
    const QString blanks = QStringLiteral("      ");
    const QString sentence = QStringLiteral("Password cannot be blanks only.");
    UserChanges c;
    c.new_password = blanks;
    EXPECT_EQ(auth_user_error([&] { svc().add(QStringLiteral("b"), blanks, QStringLiteral("auditor")); }), sentence);
    EXPECT_EQ(auth_user_error([&] { svc().set_password(id, blanks); }), sentence);
    EXPECT_EQ(auth_user_error([&] { svc().update(id, c); }), sentence);
    // Tabs and no-break spaces count as blanks too. With four characters this text is also long
    // enough.
    EXPECT_EQ(auth_user_error([&] { svc().set_password(id, QStringLiteral("\t \u00a0 ")); }), sentence);
    EXPECT_EQ(user_rows(), 1);
    // All the refused calls must have left the stored record as it was.
    EXPECT_EQ(raw(id).text(u"password_hash"), hash);
    // Blanks around a real password are part of it.
    EXPECT_NO_THROW(svc().set_password(id, QStringLiteral(" a b ")));
}

TEST(SignInDelay, GrowsAfterFiveFailuresAndIsCapped)
{
    // Pairs of failures and seconds. The wait starts with 2 at the fifth failure and doubles from
    // there: 12 failures give 256, and 13 would give 512 but are held at 300. The row with a
    // million failures makes sure that the doubling does not overflow.
    const std::pair<int, int> table[] = {{0, 0}, {4, 0}, {5, 2}, {6, 4}, {7, 8}, {12, 256}, {13, 300}, {40, 300},
                                         {1000000, 300}};
    for (const auto& [failures, seconds] : table)
        EXPECT_EQ(auth::sign_in_delay_seconds(failures), seconds) << failures;
}

TEST_F(Users, FailedSignInsMakeTheNameWaitAcrossRestarts)
{
    // A cheap record: this test signs in many times.
    Transaction tx(*db);
    // Inserted directly, because add offers no way to choose the iteration count of the record.
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO rwa_users(company_id, username, password_hash, role) VALUES (?,?,?,?)"),
                   {cid, QStringLiteral("ravi"), auth::hash_password(QStringLiteral("right"), 1),
                    QStringLiteral("treasurer")})
            .lastrowid();
    tx.commit();
    // The test moves this time by hand, so no real waiting is needed.
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
    auto service = [&] {
        UserService s = UserService(test_session(*db, cid)).acting_for(test_system_actor());
        // The clock refers to now instead of copying it, so moving the variable moves the time of
        // each service made by the lambda.
        s.set_clock([&now] { return now; });
        return s;
    };

    for (int i = 0; i < auth::FREE_SIGN_IN_ATTEMPTS; ++i) {
        // Asked before each attempt: the first five may be made at once, and it is the fifth
        // failure that starts the wait.
        EXPECT_EQ(service().seconds_until_sign_in(QStringLiteral("ravi")), 0) << i;
        EXPECT_FALSE(service().authenticate(QStringLiteral("ravi"), QStringLiteral("wrong")));
    }
    // A new start (a new service over the same file) still makes the name wait,
    // and during the wait even the right password opens nothing.
    EXPECT_EQ(service().seconds_until_sign_in(QStringLiteral(" ravi ")), 2);
    EXPECT_FALSE(service().authenticate(QStringLiteral("ravi"), QStringLiteral("right")));
    EXPECT_TRUE(raw(id).is_null(u"last_login_at"));
    // Other names are not held up.
    EXPECT_EQ(service().seconds_until_sign_in(QStringLiteral("asha")), 0);

    now = now.addSecs(1);
    // One of the two seconds has passed. The attempt refused during the wait has not started it
    // afresh.
    EXPECT_EQ(service().seconds_until_sign_in(QStringLiteral("ravi")), 1);
    now = now.addSecs(1);
    EXPECT_EQ(service().seconds_until_sign_in(QStringLiteral("ravi")), 0);
    // Each further failure doubles the wait.
    EXPECT_FALSE(service().authenticate(QStringLiteral("ravi"), QStringLiteral("wrong")));
    // Four seconds belong to the sixth failure, so the attempt made during the wait was not
    // counted.
    EXPECT_EQ(service().seconds_until_sign_in(QStringLiteral("ravi")), 4);
    // A clock set back never lengthens it beyond the delay.
    now = now.addSecs(-3600);
    // Measured from the failure, the set-back clock would leave 3604 seconds; the answer is held
    // to the 4 seconds of the delay.
    EXPECT_EQ(service().seconds_until_sign_in(QStringLiteral("ravi")), 4);
    // Brings the clock to exactly four seconds after the last failure, the first moment at which
    // signing in is allowed again.
    now = now.addSecs(3600 + 4);
    ASSERT_TRUE(service().authenticate(QStringLiteral("ravi"), QStringLiteral("right")));
    // A sign-in clears the count.
    EXPECT_FALSE(service().authenticate(QStringLiteral("ravi"), QStringLiteral("wrong")));
    // One failure after a sign-in costs nothing. Had the count gone on, this would be the seventh,
    // with a wait of 8 seconds.
    EXPECT_EQ(service().seconds_until_sign_in(QStringLiteral("ravi")), 0);
}
