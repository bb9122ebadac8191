#pragma once
// Society users (rwa_users): roles and their permissions, password records,
// sign-in and the signed-in user.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class SettingsService;

namespace auth {

inline constexpr char ROLE_ADMIN[] = "admin";
inline constexpr char ROLE_TREASURER[] = "treasurer";
inline constexpr char ROLE_SECRETARY[] = "secretary";
inline constexpr char ROLE_AUDITOR[] = "auditor";

// Permission names, as AuthSession::can takes them.
inline constexpr char EDIT_FLATS[] = "edit_flats";
inline constexpr char EDIT_MEMBERS[] = "edit_members";
inline constexpr char EDIT_ACCOUNTS[] = "edit_accounts";
inline constexpr char EDIT_NOTICES[] = "edit_notices";
inline constexpr char EDIT_POLLS[] = "edit_polls";
inline constexpr char EDIT_COMPLAINTS[] = "edit_complaints";
inline constexpr char EDIT_VISITORS[] = "edit_visitors";
inline constexpr char EDIT_ASSETS[] = "edit_assets";
inline constexpr char EDIT_VENDORS[] = "edit_vendors";
inline constexpr char EDIT_DOCUMENTS[] = "edit_documents";
inline constexpr char EDIT_BROADCASTS[] = "edit_broadcasts";
inline constexpr char SEND_BROADCASTS[] = "send_broadcasts";
inline constexpr char EDIT_SETTINGS[] = "edit_settings";
inline constexpr char VIEW_AUDIT[] = "view_audit";
inline constexpr char MANAGE_USERS[] = "manage_users";
inline constexpr char MANAGE_BILLING[] = "manage_billing";
inline constexpr char APPROVE_ADJUSTMENTS[] = "approve_adjustments";
inline constexpr char EDIT_FACILITIES[] = "edit_facilities";

// The user name of the first administrator of a new society.
inline constexpr char SEED_ADMIN_USERNAME[] = "admin";
inline constexpr char SEED_ADMIN_FULL_NAME[] = "Default Administrator";
// PBKDF2 iterations of every new password record.
inline constexpr int HASH_ITERS = 600000;
// Records asking for more than this are refused unread, so one sign-in
// attempt cannot be made to run for minutes.
inline constexpr qint64 MAX_HASH_ITERS = qint64(HASH_ITERS) * 10;
inline constexpr int MIN_PASSWORD_LENGTH = 4;
// Failed sign-ins a user name gets without waiting; each further failure
// doubles the wait before the next attempt, up to the cap.
inline constexpr int FREE_SIGN_IN_ATTEMPTS = 5;
inline constexpr int FIRST_SIGN_IN_DELAY_SECONDS = 2;
inline constexpr int MAX_SIGN_IN_DELAY_SECONDS = 300;
// Length and alphabet of a generated initial password (no I, O, l, o, 0, 1).
inline constexpr int INITIAL_PASSWORD_LENGTH = 12;
inline constexpr char INITIAL_PASSWORD_ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";

// "admin", "treasurer", "secretary", "auditor", in this order.
const QStringList& valid_roles();
// Every permission name, in table order.
const QStringList& all_permissions();
// The permissions a role grants; empty for an unknown role.
const QSet<QString>& role_permissions(const QString& role);

// "pbkdf2:<iterations>:<hex salt>:<hex hash>" with a fresh 16-byte salt.
QString hash_password(const QString& password);
QString hash_password(const QString& password, int iterations);
// True when the password matches the record. Never throws: a malformed,
// foreign or out-of-range record is a mismatch, after the same work as a
// real check so that the time taken gives nothing away.
bool verify_password(const QString& password, const QString& stored);

// PBKDF2 iterations the calling thread has derived so far: the work a check
// costs, which a failure must match (tests compare work, not time).
qint64 iterations_run();

// A random initial password from INITIAL_PASSWORD_ALPHABET, without bias.
QString generate_initial_password();

// The wait before the next attempt after this many failed sign-ins in a row:
// 0 up to FREE_SIGN_IN_ATTEMPTS, then 2, 4, 8 ... seconds, capped.
int sign_in_delay_seconds(int failures);

} // namespace auth

// The signed-in user. Fixed once made: no screen can raise its own role.
class AuthSession {
public:
    AuthSession(qint64 user_id, QString username, QString role, QString full_name = {},
                bool must_change_password = false);

    qint64 user_id() const { return user_id_; }
    const QString& username() const { return username_; }
    const QString& role() const { return role_; }
    const QString& full_name() const { return full_name_; }
    // Signed in with an initial password: the caller has the user choose a new
    // one (UserService::set_password) before the main window opens.
    bool must_change_password() const { return must_change_password_; }

    bool can(const QString& permission) const;
    bool is_admin() const;
    // "Full Name (role)", or "username (role)" without a full name.
    QString label() const;
    // This user as services see it: id, name for created_by, permissions.
    Actor actor() const;

private:
    qint64 user_id_;
    QString username_;
    QString role_;
    QString full_name_;
    bool must_change_password_;
};

// The fields an update changes; absent ones stay as they are.
struct UserChanges {
    std::optional<QString> role = std::nullopt;
    std::optional<QString> full_name = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<bool> active = std::nullopt;
    // Absent or empty: the password stays. Checked before anything is written.
    std::optional<QString> new_password = std::nullopt;

    bool empty() const
    {
        return !role && !full_name && !email && !active && (!new_password || new_password->isEmpty());
    }
};

class UserService : public SocietyServiceBase<UserService> {
public:
    // Built without a user: the program's own work (seeding, signing in).
    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): add, update, deactivate
    // and set_password then need "manage_users" (a user may always set their
    // own password), and nobody changes their own role. UserError otherwise;
    // nothing is written then. The actor is named in the audit entries.

    // The time source of the sign-in delay (tests move it).
    void set_clock(std::function<QDateTime()> now);

    // Creates the first administrator when the society has no users at all and
    // returns its initial password, once, for the caller's one-time notice; the
    // password is kept only as its record. Nothing when users exist.
    std::optional<QString> seed_default_admin_if_empty() const;
    // Removes the administrator that seeding created when it has never signed
    // in and is still the society's only user, so the next sign-in dialog
    // seeds (and shows a password) again. True when it was removed.
    bool discard_unused_seed_admin() const;

    // Active first, then by role, then by user name.
    QList<UserRecord> list() const;
    std::optional<UserRecord> get(qint64 user_id) const;
    // A session for the right name (trimmed) and password (as typed) of an
    // active user, else nothing; which of the three failed is not told.
    // Stamps last_login_at and writes "sign_in" to the audit log; a failure
    // is counted against the user name (kept in the company file, so a new
    // start does not clear it) and written as "sign_in_failed". While the
    // name must still wait (seconds_until_sign_in), nothing is checked and
    // nothing comes back.
    std::optional<AuthSession> authenticate(const QString& username, const QString& password) const;
    // Seconds the user name (trimmed) must still wait before its next
    // attempt; 0 when it may try now.
    int seconds_until_sign_in(const QString& username) const;

    // Returns the new user's id. Throws UserError with the sentence to show.
    qint64 add(const QString& username, const QString& password, const QString& role, const QString& full_name = {},
               const QString& email = {}) const;
    // Checks everything (role, new password, the last active administrator)
    // before writing, then writes all the changes in one transaction. An id of
    // another society changes nothing.
    void update(qint64 user_id, const UserChanges& changes) const;
    void set_password(qint64 user_id, const QString& new_password) const;
    // Disables the account (rows are kept: audit entries refer to them).
    // Refuses to disable the last active administrator.
    void deactivate(qint64 user_id) const;
    int count_active_admins() const;
    // True while the user still signs in with an initial password.
    bool must_change_password(qint64 user_id) const;

    static QString role_error();

private:
    QString must_change_key(qint64 user_id) const;
    void guard_last_admin(Transaction& tx, qint64 user_id, const UserChanges& changes) const;
    void require_can_manage(const QString& what) const;
    SettingsService bookkeeping_settings() const;
    void audit(const QString& action, std::optional<qint64> user_id, const QString& summary,
               const std::optional<QList<QPair<QString, QVariant>>>& before = std::nullopt,
               const std::optional<QList<QPair<QString, QVariant>>>& after = std::nullopt) const;
    // (failures, time of the last one) for a user name.
    std::pair<int, QDateTime> failures_of(const QString& name) const;
    void count_failure(const QString& name, const std::optional<Row>& user) const;
    QDateTime now() const;

    std::function<QDateTime()> now_;
};
