#pragma once
// The society's append-only audit log (rwa_audit_log): who changed what.
// Screens write an entry after their service call has committed; writing one
// never fails the action it describes. An entry written for a signed-in user
// must name an action of the program's vocabulary (action_permission) that the
// user's role may do: a screen cannot log what its user may not do. Sign-in
// and user-account entries are written only by UserService itself, in the
// transaction of the change they describe.

#include "app/services/users/auth.h"
#include "core/books/company_session.h"
#include "core/platform/database.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Named values kept in the order given (the order shows in the stored JSON).
// A value may itself be an AuditSnapshot, a QVariantMap or a QVariantList.
using AuditSnapshot = QList<QPair<QString, QVariant>>;

// One entry; nulls are absent values. list() leaves the snapshots out.
struct AuditEntry {
    qint64 id = 0;
    qint64 company_id = 0;
    std::optional<qint64> user_id;
    QString username;
    QString action;
    QString entity_type;
    std::optional<qint64> entity_id;
    QString summary;
    std::optional<QString> before_json;
    std::optional<QString> after_json;
    QString at; // UTC, "YYYY-MM-DD HH:MM:SS"
};

struct AuditFilter {
    int limit = 500;
    QString action_substr = {}; // LIKE %text%: "%" and "_" act as wildcards
    QString username = {};      // exact
    QString entity_type = {};   // exact
    QString since = {};         // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", UTC
};

class UserService;

class AuditLogService {
public:
    explicit AuditLogService(const CompanySession& session);

    // The permission a signed-in user needs for an entry of this action;
    // nothing for an action screens may not record (unknown, or one that
    // only the users service writes). New actions are added here with the
    // permission that governs them.
    static std::optional<QString> action_permission(const QString& action);

    // Writes one entry and commits it. Never throws: a failure is logged and
    // swallowed (the action it describes has already happened). Returns
    // whether the entry was written. With a session, an action without a
    // permission above or one the session's role lacks is refused (logged,
    // nothing written); without one (the program's own work) only the users
    // service's own actions are refused. Secrets and full identity numbers in
    // the snapshots are masked before they are stored.
    bool record(const std::optional<AuthSession>& session, const QString& action, const QString& entity_type = {},
                std::optional<qint64> entity_id = std::nullopt, const QString& summary = {},
                const std::optional<AuditSnapshot>& before = std::nullopt,
                const std::optional<AuditSnapshot>& after = std::nullopt) const noexcept;
    // The same for an acting user: a signed-in actor is checked as a session
    // is and the entry names its user; a system actor is recorded under its
    // "system: <what>" name without a user; nobody known writes nothing (the
    // action was a user's, and an entry without its user would hide who did it).
    bool record(const Actor& actor, const QString& action, const QString& entity_type = {},
                std::optional<qint64> entity_id = std::nullopt, const QString& summary = {},
                const std::optional<AuditSnapshot>& before = std::nullopt,
                const std::optional<AuditSnapshot>& after = std::nullopt) const noexcept;

    // Newest first (then by id, descending), filtered by the non-empty fields.
    QList<AuditEntry> list(const AuditFilter& filter = {}) const;
    // Every column of one entry of this society.
    std::optional<AuditEntry> detail(qint64 log_id) const;
    // The names of the users who acted, each once, in plain text order.
    QStringList distinct_users() const;

    // The stored JSON text of a snapshot (null for none): keys in their order,
    // ", " and ": " separators, non-ASCII kept, floats with a fractional part,
    // other values as their text; {"_unserialisable": true} when a value has
    // no JSON form.
    static QVariant jsonify(const std::optional<AuditSnapshot>& snapshot);
    // The snapshot with secrets replaced by "***" and identity numbers cut to
    // their last four characters, at any depth.
    static AuditSnapshot redact(const AuditSnapshot& snapshot);

private:
    friend class UserService;
    // The unchecked write behind record, for the users service's own entries
    // (sign-ins, failed sign-ins, password changes, account edits). Joins an
    // open transaction as a savepoint.
    bool write_entry(std::optional<qint64> user_id, const QString& username, const QString& action,
                     const QString& entity_type, std::optional<qint64> entity_id, const QString& summary,
                     const std::optional<AuditSnapshot>& before,
                     const std::optional<AuditSnapshot>& after) const noexcept;

    CompanySession session_;
    Database db_;
    qint64 company_id_;
};
