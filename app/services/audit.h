#pragma once
// The society's append-only audit log (rwa_audit_log): who changed what.
// Screens write an entry after their service call has committed; writing one
// never fails the action it describes.

#include "app/services/auth.h"
#include "core/database.h"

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

class AuditLogService {
public:
    AuditLogService(const Database& db, qint64 company_id);

    // Writes one entry and commits it. Never throws: a failure is logged and
    // swallowed (the action it describes has already happened). Returns
    // whether the entry was written. Secrets and full identity numbers in the
    // snapshots are masked before they are stored.
    bool record(const std::optional<AuthSession>& session, const QString& action, const QString& entity_type = {},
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
    Database db_;
    qint64 company_id_;
};
