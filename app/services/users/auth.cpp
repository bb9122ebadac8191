/*
 * Signs users in and manages one company's accounts, passwords and roles. The functions in auth
 * hold the rules: the role table, the PBKDF2 password records, the initial passwords and the wait
 * after failed sign-ins. UserService applies them to rwa_users and keeps two kinds of mark in
 * rwa_settings, a must-change flag by user id and a failure count by user name. authenticate
 * checks the wait, verifies the password, then either counts the failure or clears the count and
 * returns an AuthSession. add, update and set_password check rights first, hash before opening a
 * transaction, and write the row and its audit entry together.
 */
#include "app/services/users/auth.h"

#include "app/services/users/audit.h"
#include "app/services/users/settings.h"
#include "core/platform/errors.h"

#include <QCryptographicHash>
#include <QHash>
#include <QLoggingCategory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

Q_LOGGING_CATEGORY(lcAuth, "app.services.auth")

namespace auth {

namespace {

// The salt is stored in the record, so another length would affect new records alone.
constexpr int kSaltBytes = 16;
// verify_password refuses a hash of any other length, so changing this would make every existing
// password fail.
constexpr int kHashBytes = 32;
// The first part of each record. A record that begins otherwise is refused.
constexpr char kScheme[] = "pbkdf2";
// rwa_settings key prefix of the "still on an initial password" flag.
constexpr char kMustChangePrefix[] = "auth.must_change_password.";
// rwa_settings key prefix of a user name's failed sign-ins in a row; the name
// itself is kept only as a digest (a password typed into the name field
// must not be stored).
constexpr char kFailuresPrefix[] = "auth.sign_in_failures.";

// Throws when the source fails instead of returning the zero-filled buffer, which would make salts
// and initial passwords predictable.
QByteArray random_bytes(int n)
{
    QByteArray out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw UserError(QStringLiteral("The system's random number source is not available."));
    return out;
}

// PBKDF2 rounds run so far on this thread, read through iterations_run. Being per thread it needs
// no lock, and a caller does not see the work of others.
thread_local qint64 auth_iterations_run = 0;

// A failed derivation is reported as an empty array, so callers must check the size before they
// use the result.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    // Added before the call, so a failed derivation is counted as well.
    auth_iterations_run += iterations;
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(
        pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
        iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data()));
    if (ok != 1)
        out.clear();
    return out;
}

// The same work as checking a real record, for the paths that fail early.
void dummy_check(const QString& password)
{
    // A fixed salt will do because the result is thrown away; what counts is that the usual number
    // of rounds is run.
    static const QByteArray salt(kSaltBytes, '\x5a');
    (void)derive(password, salt, HASH_ITERS);
}

// Strict hexadecimal (either case, even length); nothing on a bad digit.
std::optional<QByteArray> parse_hex(QStringView text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not hexadecimal instead of failing, so they
    // have to be found beforehand. Empty text gives an empty array, not nothing; the length test
    // in verify_password then turns down an empty hash.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

// Decimal digits only; nothing for anything else or an absurd length.
std::optional<qint64> parse_count(QStringView text)
{
    // Twelve digits stay far below the limit of qint64, so the sum below cannot overflow.
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    qint64 n = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

} // namespace

// The one list of roles that may be assigned: add and update test against it, and role_error
// prints it in this order.
const QStringList& valid_roles()
{
    static const QStringList roles = {QLatin1String(ROLE_ADMIN), QLatin1String(ROLE_TREASURER),
                                      QLatin1String(ROLE_SECRETARY), QLatin1String(ROLE_AUDITOR)};
    return roles;
}

// The admin role is given exactly this list, so a permission left out here would be missing for
// admins too.
const QStringList& all_permissions()
{
    static const QStringList perms = {
        QLatin1String(EDIT_FLATS),    QLatin1String(EDIT_MEMBERS),    QLatin1String(EDIT_ACCOUNTS),
        QLatin1String(EDIT_NOTICES),  QLatin1String(EDIT_POLLS),      QLatin1String(EDIT_COMPLAINTS),
        QLatin1String(EDIT_VISITORS), QLatin1String(EDIT_BROADCASTS), QLatin1String(SEND_BROADCASTS),
        QLatin1String(EDIT_SETTINGS), QLatin1String(VIEW_AUDIT),      QLatin1String(MANAGE_USERS),
        QLatin1String(MANAGE_BILLING), QLatin1String(EDIT_ASSETS), QLatin1String(EDIT_VENDORS),
        QLatin1String(EDIT_DOCUMENTS), QLatin1String(APPROVE_ADJUSTMENTS), QLatin1String(EDIT_FACILITIES)};
    return perms;
}

// Returns a reference into a table that lives as long as the program, so callers may keep it.
const QSet<QString>& role_permissions(const QString& role)
{
    static const QHash<QString, QSet<QString>> table = [] {
        auto set_of = [](std::initializer_list<const char*> names) {
            QSet<QString> s;
            for (const char* n : names)
                s.insert(QLatin1String(n));
            return s;
        };
        QHash<QString, QSet<QString>> t;
        t.insert(QLatin1String(ROLE_ADMIN), QSet<QString>(all_permissions().begin(), all_permissions().end()));
        t.insert(QLatin1String(ROLE_TREASURER),
                 set_of({EDIT_FLATS, EDIT_MEMBERS, EDIT_ACCOUNTS, EDIT_BROADCASTS, SEND_BROADCASTS, MANAGE_BILLING,
                                 APPROVE_ADJUSTMENTS}));
        t.insert(QLatin1String(ROLE_SECRETARY), set_of({EDIT_MEMBERS, EDIT_NOTICES, EDIT_POLLS, EDIT_COMPLAINTS,
                                                        EDIT_VISITORS, EDIT_BROADCASTS, SEND_BROADCASTS,
                                                        EDIT_ASSETS, EDIT_VENDORS, EDIT_DOCUMENTS, EDIT_FACILITIES}));
        t.insert(QLatin1String(ROLE_AUDITOR), set_of({VIEW_AUDIT}));
        return t;
    }();
    // An unknown role gets this empty set and may do nothing. It is static because the function
    // returns a reference.
    static const QSet<QString> none;
    const auto it = table.constFind(role);
    return it == table.cend() ? none : *it;
}

qint64 iterations_run() { return auth_iterations_run; }

QString hash_password(const QString& password) { return hash_password(password, HASH_ITERS); }

// Every call draws a new salt, so the same password gives a different record each time and records
// cannot be compared as text.
QString hash_password(const QString& password, int iterations)
{
    // A bad count is a mistake in the program, not in the user's input, hence no UserError.
    if (iterations < 1)
        throw std::invalid_argument("hash_password: iterations must be positive");
    const QByteArray salt = random_bytes(kSaltBytes);
    const QByteArray hash = derive(password, salt, iterations);
    // Without this test a failed derivation would be stored as a record with an empty hash, which
    // no password could match.
    if (hash.size() != kHashBytes)
        throw UserError(QStringLiteral("The password could not be processed."));
    // 16 bytes of salt give 32 hexadecimal digits and 32 bytes of hash give 64. The count is kept
    // in the record so that it can be checked after HASH_ITERS changes.
    return QLatin1String(kScheme) + QLatin1Char(':') + QString::number(iterations) + QLatin1Char(':')
           + QString::fromLatin1(salt.toHex()) + QLatin1Char(':') + QString::fromLatin1(hash.toHex());
}

// Answers false for any record it cannot read and does not throw. The malformed cases run
// dummy_check first, so they cost about as much as a real check.
bool verify_password(const QString& password, const QString& stored)
{
    try {
        // scheme:iterations:salt:hash, the hash keeping any further colons
        const qsizetype c1 = stored.indexOf(QLatin1Char(':'));
        // Each search runs only if the one before it found a colon, so testing c3 alone covers all
        // three.
        const qsizetype c2 = c1 < 0 ? -1 : stored.indexOf(QLatin1Char(':'), c1 + 1);
        const qsizetype c3 = c2 < 0 ? -1 : stored.indexOf(QLatin1Char(':'), c2 + 1);
        if (c3 < 0 || QStringView(stored).left(c1) != QLatin1String(kScheme)) {
            dummy_check(password);
            return false;
        }
        // For "pbkdf2:1000:ab:cd" the colons are at 6, 11 and 14. The count is then the 4
        // characters from 7, the salt the 2 from 12, and the hash everything from 15. A further
        // colon in the hash makes parse_hex fail.
        const std::optional<qint64> count = parse_count(QStringView(stored).mid(c1 + 1, c2 - c1 - 1));
        const std::optional<QByteArray> salt = parse_hex(QStringView(stored).mid(c2 + 1, c3 - c2 - 1));
        const std::optional<QByteArray> expected = parse_hex(QStringView(stored).mid(c3 + 1));
        if (!count || !salt || !expected || *count < 1) {
            dummy_check(password);
            return false;
        }
        // parse_count lets through twelve digits, more than an int holds, so the limit is tested
        // before the count is narrowed. It also bounds how long one check can take.
        if (*count > MAX_HASH_ITERS) {
            qCWarning(lcAuth) << "A stored password record was refused: its iteration count is out of range.";
            dummy_check(password);
            return false;
        }
        // Uses the record's own count, not HASH_ITERS, so older passwords still verify when new
        // ones are made with more rounds.
        const QByteArray actual = derive(password, *salt, int(*count));
        // A hash of the wrong length never matches.
        if (actual.size() != kHashBytes || expected->size() != kHashBytes)
            return false;
        // CRYPTO_memcmp takes the same time wherever the first difference lies. It reads
        // kHashBytes from both sides, which the length test above makes valid.
        return CRYPTO_memcmp(actual.constData(), expected->constData(), kHashBytes) == 0;
    } catch (...) {
        return false;
    }
}

QString generate_initial_password()
{
    // sizeof counts the closing zero of the string too, hence the minus one.
    constexpr int n = int(sizeof(INITIAL_PASSWORD_ALPHABET)) - 1;
    static_assert(n == 56);
    // The largest multiple of n that fits a byte: anything above is drawn again.
    constexpr int limit = 256 - 256 % n;
    QString out;
    while (out.size() < INITIAL_PASSWORD_LENGTH) {
        // Some bytes of a batch are discarded, so one batch may not be enough and the outer loop
        // draws again.
        const QByteArray batch = random_bytes(32);
        for (char ch : batch) {
            // A plain char may be signed, and a negative value would index before the start of the
            // alphabet.
            const int v = static_cast<unsigned char>(ch);
            // 256 % 56 is 32, so bytes from 224 up are dropped. Kept, they would give the first 32
            // characters five chances in 256 and the others four.
            if (v >= limit)
                continue;
            out += QLatin1Char(INITIAL_PASSWORD_ALPHABET[v % n]);
            if (out.size() == INITIAL_PASSWORD_LENGTH)
                break;
        }
    }
    return out;
}

// The wait doubles with each failure: the first delay once FREE_SIGN_IN_ATTEMPTS is reached, four
// times that two failures later, up to the maximum.
int sign_in_delay_seconds(int failures)
{
    if (failures < FREE_SIGN_IN_ATTEMPTS)
        return 0;
    const int doublings = failures - FREE_SIGN_IN_ATTEMPTS;
    // Sixteen doublings are already 65,536 times the first delay. Stopping here keeps the shift
    // below from overflowing after a long run of failures.
    if (doublings >= 16)
        return MAX_SIGN_IN_DELAY_SECONDS;
    return std::min(MAX_SIGN_IN_DELAY_SECONDS, FIRST_SIGN_IN_DELAY_SECONDS << doublings);
}

} // namespace auth

// ---------------------------------------------------------------------------

AuthSession::AuthSession(qint64 user_id, QString username, QString role, QString full_name, bool must_change_password)
    : user_id_(user_id), username_(std::move(username)), role_(std::move(role)),
      full_name_(full_name.isNull() ? QString(QLatin1String("")) : std::move(full_name)),
      must_change_password_(must_change_password)
{
}

// Asks the role table with the session's own copy of the role. An unknown role is refused
// everything.
bool AuthSession::can(const QString& permission) const { return auth::role_permissions(role_).contains(permission); }

// The permissions travel with the actor, so code that checks one, such as the audit log, does not
// need to know about roles.
Actor AuthSession::actor() const
{
    return Actor{user_id_, username_, auth::role_permissions(role_)};
}

bool AuthSession::is_admin() const { return role_ == QLatin1String(auth::ROLE_ADMIN); }

QString AuthSession::label() const
{
    const QString& name = full_name_.isEmpty() ? username_ : full_name_;
    return name + QLatin1String(" (") + role_ + QLatin1Char(')');
}

// ---------------------------------------------------------------------------

namespace {

QString password_error()
{
    return QStringLiteral("Password must be at least %1 characters.").arg(auth::MIN_PASSWORD_LENGTH);
}

// The sentence refusing a new password, or nothing when it may be used.
std::optional<QString> password_problem(const QString& password)
{
    // Counted in code points, not UTF-16 units.
    if (password.toUcs4().size() < auth::MIN_PASSWORD_LENGTH)
        return password_error();
    // Blanks in sufficient number pass the length test, so they need a test of their own. The
    // password itself is not trimmed; blanks at its ends count.
    if (password.trimmed().isEmpty())
        return QStringLiteral("Password cannot be blanks only.");
    return std::nullopt;
}

// Expects the trimmed name, as its callers pass it. Otherwise " admin" and "admin" would have
// separate counts.
QString failures_key(const QString& name)
{
    return QLatin1String(auth::kFailuresPrefix)
           + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
}

UserRecord to_record(const Row& r) { return rwa_tables::users().read(r); }

// Taken from the same table description that to_record reads with, so the selected columns and the
// reading stay in step.
const QString kUserColumns = rwa_tables::users().select_list();

} // namespace

// The marks are set and removed through here; reading them uses a SettingsService without an
// acting user.
SettingsService UserService::bookkeeping_settings() const
{
    // The sign-in counters and the must-change marks are the program's own keys.
    return SettingsService(session_).acting_for(Actor::for_system(QStringLiteral("sign-in bookkeeping")));
}

void UserService::set_clock(std::function<QDateTime()> now) { now_ = std::move(now); }

// Serves the failure times and the wait. last_login_at comes from the database's own clock and
// ignores set_clock.
QDateTime UserService::now() const { return now_ ? now_() : QDateTime::currentDateTimeUtc(); }

void UserService::require_can_manage(const QString& what) const
{
    require_permission(actor_, QLatin1String(auth::MANAGE_USERS), what);
}

// Uses write_entry because record refuses account actions. Callers run it inside their open
// transaction. It does not throw, so an entry that cannot be written is logged and leaves the
// account change standing.
void UserService::audit(const QString& action, std::optional<qint64> user_id, const QString& summary,
                        const std::optional<QList<QPair<QString, QVariant>>>& before,
                        const std::optional<QList<QPair<QString, QVariant>>>& after) const
{
    AuditLogService(session_)
        // The program's own work is recorded without a user, as before it had a name.
        .write_entry(actor_.user_id > 0 ? std::optional<qint64>(actor_.user_id) : std::nullopt,
                     actor_.is_system ? QString() : actor_.name, action, QStringLiteral("user"), user_id, summary, before,
                     after);
}

QString UserService::role_error()
{
    QStringList quoted;
    for (const QString& r : auth::valid_roles())
        quoted << QLatin1Char('\'') + r + QLatin1Char('\'');
    return QLatin1String("role must be one of (") + quoted.join(QLatin1String(", ")) + QLatin1Char(')');
}

QString UserService::must_change_key(qint64 user_id) const
{
    return QLatin1String(auth::kMustChangePrefix) + QString::number(user_id);
}

// A missing mark reads as false, so only accounts that were marked, such as the seeded admin, are
// told to change their password.
bool UserService::must_change_password(qint64 user_id) const
{
    return SettingsService(session_).get_bool(must_change_key(user_id), false);
}

// Returns the new password in plain text, the one time it is available, since just its hash is
// stored. Returns nothing when the company already has a user, even a disabled one.
std::optional<QString> UserService::seed_default_admin_if_empty() const
{
    auto user_count = [this] {
        return db_.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_users WHERE company_id=?"), {company_id_})
            .scalar()
            .toLongLong();
    };
    // The common case ends here, before the slow hashing.
    if (user_count() > 0)
        return std::nullopt;

    const QString password = auth::generate_initial_password();
    const QString record = auth::hash_password(password);

    Transaction tx(db_);
    // Another dialog may have seeded while the record was being made.
    if (user_count() > 0)
        return std::nullopt;
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO rwa_users(company_id, username, password_hash, role, full_name) "
                                  "VALUES (?,?,?,?,?)"),
                   {company_id_, QLatin1String(auth::SEED_ADMIN_USERNAME), record, QLatin1String(auth::ROLE_ADMIN),
                    QLatin1String(auth::SEED_ADMIN_FULL_NAME)})
            .lastrowid();
    // In the same transaction as the INSERT, so the account cannot exist without its mark.
    // discard_unused_seed_admin relies on that mark to recognise it.
    bookkeeping_settings().set(must_change_key(id), QStringLiteral("1"));
    tx.commit();
    qCInfo(lcAuth, "Seeded default admin user for company %lld", static_cast<long long>(company_id_));
    return password;
}

// Deletes the seeded admin if it was plainly never used: the sole user, under its first name and
// role, not signed in, still on the initial password and without audit entries. The tests and the
// DELETE share one transaction, so a sign-in cannot slip in between.
bool UserService::discard_unused_seed_admin() const
{
    Transaction tx(db_);
    const QVector<Row> rows =
        tx.execute(QStringLiteral("SELECT id, username, role, last_login_at FROM rwa_users WHERE company_id=?"),
                   {company_id_})
            .rows();
    // With no user there is nothing to remove, and with two or more somebody has already set up
    // accounts.
    if (rows.size() != 1)
        return false;
    const Row& r = rows.first();
    const qint64 id = r.integer(u"id");
    if (r.text(u"username") != QLatin1String(auth::SEED_ADMIN_USERNAME)
        || r.text(u"role") != QLatin1String(auth::ROLE_ADMIN) || !r.is_null(u"last_login_at")
        || !must_change_password(id))
        return false;
    // Audit entries refer to their user; such a user has acted and stays.
    if (tx.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_audit_log WHERE user_id=?"), {id}).scalar().toLongLong()
        > 0)
        return false;
    tx.execute(QStringLiteral("DELETE FROM rwa_users WHERE id=? AND company_id=?"), {id, company_id_});
    // Left behind, the mark could apply to a later user if the id were given out again.
    bookkeeping_settings().remove(must_change_key(id));
    tx.commit();
    qCInfo(lcAuth, "Removed the unused default admin user for company %lld", static_cast<long long>(company_id_));
    return true;
}

QList<UserRecord> UserService::list() const
{
    QList<UserRecord> out;
    // active is 1 or 0, so the descending order puts disabled users at the end.
    for (const Row& r : db_.execute(QStringLiteral("SELECT ") + kUserColumns
                                        + QStringLiteral(" FROM rwa_users WHERE company_id=? "
                                                         "ORDER BY active DESC, role ASC, username ASC"),
                                    {company_id_})
                            .rows())
        out.append(to_record(r));
    return out;
}

// A user of another company is reported as not found. update calls this inside its transaction,
// before and after the change.
std::optional<UserRecord> UserService::get(qint64 user_id) const
{
    const std::optional<Row> r = db_.execute(QStringLiteral("SELECT ") + kUserColumns
                                                 + QStringLiteral(" FROM rwa_users WHERE id=? AND company_id=?"),
                                             {user_id, company_id_})
                                     .fetchone();
    if (!r)
        return std::nullopt;
    return to_record(*r);
}

// Reads "3 2024-05-01T10:00:00Z" as three failures and the time of the last one. A missing or
// unreadable value counts as no failures, so a damaged setting cannot lock a user out.
std::pair<int, QDateTime> UserService::failures_of(const QString& name) const
{
    const QString stored = SettingsService(session_).get(failures_key(name)).value_or(QString());
    // "<count> <UTC time>"
    const qsizetype gap = stored.indexOf(QLatin1Char(' '));
    // Covers both a value without a blank and one that starts with it, where the count would be
    // empty.
    if (gap <= 0)
        return {0, QDateTime()};
    bool ok = false;
    const int count = stored.left(gap).toInt(&ok);
    const QDateTime at = QDateTime::fromString(stored.mid(gap + 1), Qt::ISODate);
    if (!ok || count <= 0 || !at.isValid())
        return {0, QDateTime()};
    return {count, at};
}

// Zero means an attempt may be made now. Unknown names are treated alike, since the count hangs on
// the typed name and not on an account.
int UserService::seconds_until_sign_in(const QString& username) const
{
    const auto [failures, last] = failures_of(username.trimmed());
    const int delay = auth::sign_in_delay_seconds(failures);
    if (delay == 0)
        return 0;
    const qint64 waited = last.secsTo(now());
    // A clock set back never makes the wait longer than the delay itself.
    if (waited < 0)
        return delay;
    // With a delay of 30 s and 12 s gone by, 18 remain; after 45 s the difference is -15 and the
    // result 0.
    return int(std::max<qint64>(0, delay - waited));
}

void UserService::count_failure(const QString& name, const std::optional<Row>& user) const
{
    Transaction tx(db_);
    // Read inside the transaction together with the write, so two failures at the same moment do
    // not both store the same number.
    const int failures = failures_of(name).first + 1;
    // Written in UTC with its "Z", the form failures_of reads back, so a change of time zone does
    // not shift the wait.
    bookkeeping_settings()
        .set(failures_key(name), QStringLiteral("%1 %2").arg(failures).arg(now().toUTC().toString(Qt::ISODate)));
    // Who tried is not known: the entry names the account only when the name
    // is one (a name that matches none is never stored, it may be a password).
    const int wait = auth::sign_in_delay_seconds(failures);
    QString summary = user ? QStringLiteral("Failed sign-in as '%1'").arg(user->text(u"username"))
                           : QStringLiteral("Failed sign-in with an unknown user name");
    // Filled in separately from the name: an arg call on the joined text would treat a "%1" in a
    // user name as a placeholder.
    summary += QStringLiteral(" (failure %1 in a row").arg(failures);
    summary += wait > 0 ? QStringLiteral("; next attempt after %1 s)").arg(wait) : QStringLiteral(")");
    // The acting user stays empty and the account goes in as the entity, so the entry does not
    // claim that its owner made the attempt.
    AuditLogService(session_)
        .write_entry(std::nullopt, user ? user->text(u"username") : QString(), QStringLiteral("sign_in_failed"),
                     QStringLiteral("user"), user ? std::optional<qint64>(user->integer(u"id")) : std::nullopt,
                     summary, std::nullopt, std::nullopt);
    tx.commit();
}

// Returns nothing for a wrong password, an unknown or disabled user and a running wait alike. A
// caller that wants to show the wait asks seconds_until_sign_in.
std::optional<AuthSession> UserService::authenticate(const QString& username, const QString& password) const
{
    const QString name = username.trimmed();
    // During the wait even the right password is refused, and the attempt is not counted, so
    // trying again does not lengthen the wait.
    if (seconds_until_sign_in(name) > 0)
        return std::nullopt;
    const std::optional<Row> r =
        db_.execute(QStringLiteral("SELECT id, username, password_hash, role, full_name, active FROM rwa_users "
                                   "WHERE company_id=? AND username=?"),
                    {company_id_, name})
            .fetchone();
    // Unknown and disabled users cost as much as a wrong password.
    bool ok = false;
    // An empty record has no colons, so verify_password runs its dummy check and answers false.
    if (!r || r->integer(u"active") == 0)
        auth::verify_password(password, QString());
    else
        ok = auth::verify_password(password, r->text(u"password_hash"));
    if (!ok) {
        // The row is passed on even for a disabled account, so the entry can name it.
        count_failure(name, r);
        return std::nullopt;
    }

    // r holds a row from here on, because ok can become true only in the branch that has one.
    const qint64 id = r->integer(u"id");
    Transaction tx(db_);
    // This time also tells discard_unused_seed_admin that the account has been used.
    tx.execute(QStringLiteral("UPDATE rwa_users SET last_login_at=datetime('now') WHERE id=?"), {id});
    // A successful sign-in ends the run of failures. Without this, one later mistake would bring
    // the full wait back.
    tx.execute(QStringLiteral("DELETE FROM rwa_settings WHERE company_id=? AND key=?"), {company_id_, failures_key(name)});
    AuditLogService(session_)
        .write_entry(id, r->text(u"username"), QStringLiteral("sign_in"), QStringLiteral("user"), id,
                     r->text(u"username"), std::nullopt, std::nullopt);
    tx.commit();
    return AuthSession(id, r->text(u"username"), r->text(u"role"), r->text(u"full_name"), must_change_password(id));
}

// Tests the name twice, before the hashing and again under the transaction, because another user
// with that name may be added while the hash is being made.
qint64 UserService::add(const QString& username, const QString& password, const QString& role, const QString& full_name,
                        const QString& email) const
{
    require_can_manage(QStringLiteral("manage users"));
    const QString name = username.trimmed();
    if (name.isEmpty())
        throw UserError(QStringLiteral("Username is required."));
    if (!auth::valid_roles().contains(role))
        throw UserError(role_error());
    if (const std::optional<QString> problem = password_problem(password))
        throw UserError(*problem);
    // One sentence for the three places that can find the name taken.
    const QString exists = QStringLiteral("Username '%1' already exists.").arg(name);
    auto taken = [&] {
        return db_
            .execute(QStringLiteral("SELECT 1 FROM rwa_users WHERE company_id=? AND username=?"), {company_id_, name})
            .fetchone()
            .has_value();
    };
    if (taken())
        throw UserError(exists);

    const QString record = auth::hash_password(password);
    Transaction tx(db_);
    if (taken())
        throw UserError(exists);
    qint64 id = 0;
    try {
        id = tx.execute(QStringLiteral("INSERT INTO rwa_users(company_id, username, password_hash, role, full_name, "
                                       "email) VALUES (?,?,?,?,?,?)"),
                        {company_id_, name, record, role, full_name.isNull() ? QStringLiteral("") : full_name,
                         email.isNull() ? QStringLiteral("") : email})
                 .lastrowid();
    } catch (const SqliteError& e) {
        // A clash that both tests missed still reads as a taken name; other database errors go on
        // unchanged.
        if (e.is_unique_violation())
            throw UserError(exists);
        throw;
    }
    // The snapshot carries the name and role but not the password. There is no earlier state to
    // show for a new account.
    audit(QStringLiteral("add_user"), id, QStringLiteral("%1 (%2)").arg(name, role), std::nullopt,
          QList<QPair<QString, QVariant>>{{QStringLiteral("username"), name}, {QStringLiteral("role"), role}});
    tx.commit();
    return id;
}

// Keeps at least one active admin, without whom nobody could manage users. It must run in the
// caller's transaction and before the UPDATE, since it looks at the state the change starts from.
void UserService::guard_last_admin(Transaction& tx, qint64 user_id, const UserChanges& changes) const
{
    const std::optional<Row> r =
        tx.execute(QStringLiteral("SELECT role, active FROM rwa_users WHERE id=? AND company_id=?"),
                   {user_id, company_id_})
            .fetchone();
    // Someone who is not an active admin now cannot lower the number of admins, whatever is
    // changed.
    if (!r || r->integer(u"active") == 0 || r->text(u"role") != QLatin1String(auth::ROLE_ADMIN))
        return;
    // A field that is not set stays as it is, and the test above has shown that the user is active
    // and an admin.
    const bool stays_active = changes.active.value_or(true);
    const bool stays_admin = changes.role.value_or(QLatin1String(auth::ROLE_ADMIN)) == QLatin1String(auth::ROLE_ADMIN);
    if (stays_active && stays_admin)
        return;
    const qint64 admins =
        tx.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_users WHERE company_id=? AND active=1 AND role='admin'"),
                   {company_id_})
            .scalar()
            .toLongLong();
    // The count includes the user being changed, so 1 means this is the last one.
    if (admins > 1)
        return;
    // When a change would do both, disabling is the reason given.
    if (!stays_active)
        throw UserError(QStringLiteral("Can't disable the last active admin — promote someone else to admin first."));
    throw UserError(QStringLiteral("Can't demote the last active admin — promote someone else to admin first."));
}

void UserService::update(qint64 user_id, const UserChanges& changes) const
{
    require_can_manage(QStringLiteral("manage users"));
    if (changes.role && !auth::valid_roles().contains(*changes.role))
        throw UserError(role_error());
    const bool new_password = changes.new_password && !changes.new_password->isEmpty();
    if (new_password) {
        if (const std::optional<QString> problem = password_problem(*changes.new_password))
            throw UserError(*problem);
    }
    if (changes.empty())
        return;

    // The slow part runs before the write lock is taken.
    const QString record = new_password ? auth::hash_password(*changes.new_password) : QString();

    // Both lists grow in step because values are bound by position. The user and company ids for
    // the WHERE follow last.
    QStringList sets;
    QVariantList values;
    if (changes.role) {
        sets << QStringLiteral("role=?");
        values << *changes.role;
    }
    if (changes.full_name) {
        sets << QStringLiteral("full_name=?");
        values << (changes.full_name->isNull() ? QStringLiteral("") : *changes.full_name);
    }
    if (changes.email) {
        sets << QStringLiteral("email=?");
        values << (changes.email->isNull() ? QStringLiteral("") : *changes.email);
    }
    if (changes.active) {
        sets << QStringLiteral("active=?");
        values << (*changes.active ? 1 : 0);
    }
    if (new_password) {
        sets << QStringLiteral("password_hash=?");
        values << record;
    }
    values << user_id << company_id_;

    Transaction tx(db_);
    // Read before the UPDATE and in the same transaction, so the audit entry compares with exactly
    // the state that was replaced.
    const std::optional<UserRecord> before = get(user_id);
    // Only a different role is refused, so a form that sends the present role back along with a
    // new e-mail address goes through.
    if (before && actor_.user_id > 0 && actor_.user_id == user_id && changes.role && *changes.role != before->role)
        throw UserError(QStringLiteral("You cannot change your own role."));
    guard_last_admin(tx, user_id, changes);
    const int changed = tx.execute(QStringLiteral("UPDATE rwa_users SET ") + sets.join(QLatin1String(", "))
                                       + QStringLiteral(" WHERE id=? AND company_id=?"),
                                   values)
                            .rowcount();
    // The initial password is gone whoever replaced it. With no matching row, nothing was changed
    // and the mark stays.
    if (new_password && changed > 0)
        bookkeeping_settings().remove(must_change_key(user_id));
    // Read back from the table, so the entry shows what was stored and not what was asked for.
    const std::optional<UserRecord> after = get(user_id);
    if (before && after && changed > 0) {
        // Switching an account on or off by itself is logged under its own action. If the state
        // was already the one asked for, no entry is written.
        const bool only_active = changes.active && !changes.role && !changes.full_name && !changes.email && !new_password;
        if (only_active && before->active != after->active) {
            audit(after->active ? QStringLiteral("enable_user") : QStringLiteral("disable_user"), user_id,
                  after->username);
        } else if (!only_active) {
            // The fields that changed; a new password only as the fact of it.
            QList<QPair<QString, QVariant>> b;
            QList<QPair<QString, QVariant>> a;
            // Appends to both lists at once, so before and after hold the same names in the same
            // order.
            auto field = [&](const char* key, const QVariant& was, const QVariant& now) {
                b.append({QLatin1String(key), was});
                a.append({QLatin1String(key), now});
            };
            // Absent and empty read alike: "" over a null is no change.
            auto text_field = [&](const char* key, const std::optional<QString>& was,
                                  const std::optional<QString>& now) {
                if (was.value_or(QString()) != now.value_or(QString()))
                    field(key, was ? QVariant(*was) : QVariant(), now ? QVariant(*now) : QVariant());
            };
            if (before->role != after->role)
                field("role", before->role, after->role);
            text_field("full_name", before->full_name, after->full_name);
            text_field("email", before->email, after->email);
            if (before->active != after->active)
                field("active", before->active, after->active);
            if (new_password) {
                b.append({QStringLiteral("password"), QStringLiteral("***")});
                a.append({QStringLiteral("password"), QStringLiteral("***")});
            }
            audit(QStringLiteral("update_user"), user_id, after->username, b, a);
        }
    }
    tx.commit();
}

// An actor without a user id cannot count as the owner of the account and needs the permission, as
// does anyone changing another user's password.
void UserService::set_password(qint64 user_id, const QString& new_password) const
{
    // Everyone may set their own password (the first sign-in does).
    if (actor_.user_id <= 0 || actor_.user_id != user_id)
        require_can_manage(QStringLiteral("manage users"));
    if (const std::optional<QString> problem = password_problem(new_password))
        throw UserError(*problem);
    const QString record = auth::hash_password(new_password);
    Transaction tx(db_);
    const int changed = tx.execute(QStringLiteral("UPDATE rwa_users SET password_hash=? WHERE id=? AND company_id=?"),
                                   {record, user_id, company_id_})
                            .rowcount();
    // An id that does not exist in this company changes nothing: no mark is removed, no entry
    // written and no error raised.
    if (changed > 0) {
        bookkeeping_settings().remove(must_change_key(user_id));
        const std::optional<UserRecord> u = get(user_id);
        audit(QStringLiteral("change_password"), user_id, u ? u->username : QString());
    }
    tx.commit();
}

// Goes through update, so the permission check, the guard for the last admin and the
// "disable_user" entry all apply. The row is kept, because audit entries refer to it.
void UserService::deactivate(qint64 user_id) const
{
    UserChanges c;
    c.active = false;
    update(user_id, c);
}

// Counts by the same condition as guard_last_admin, so a result of 1 means that admin can be
// neither disabled nor demoted.
int UserService::count_active_admins() const
{
    return int(db_.execute(QStringLiteral("SELECT COUNT(*) AS c FROM rwa_users WHERE company_id=? AND active=1 AND "
                                          "role='admin'"),
                           {company_id_})
                   .scalar()
                   .toLongLong());
}
