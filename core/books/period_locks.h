#pragma once
// Closing and reopening a company's financial years and locking date ranges.
// The posting core reads the same two tables before it posts, edits or
// cancels a voucher; this service only writes them. Each change and its
// audit_log row are one transaction.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QVector>

#include <optional>

struct FinancialYearRow {
    qint64 id = 0;
    QString fy; // "2025-26"
    QString start_date;
    QString end_date;
    bool closed = false;
};

struct PeriodLockRow {
    qint64 id = 0;
    QString lock_from; // inclusive ISO dates
    QString lock_to;
    QString reason;    // empty when none was given
    QString locked_at; // UTC "yyyy-MM-dd HH:mm:ss" as stored
};

class PeriodLocks {
public:
    // Every change needs "edit_accounts" of the actor, and its audit row names
    // the session's actor's user (none for the program itself or an owner
    // without one).
    explicit PeriodLocks(const CompanySession& session);
    // Whether the actor may make the changes below (screens disable them otherwise).
    bool can_change() const;

    // By start date.
    QVector<FinancialYearRow> financial_years() const;
    // By start of the range.
    QVector<PeriodLockRow> locks() const;

    // Closes an open year (was_closed false) or reopens a closed one. False,
    // writing nothing, when the year no longer is as the caller saw it.
    bool toggle_year(qint64 fy_id, bool was_closed);
    // Returns the new lock's id. The reason is stored trimmed, null when empty.
    qint64 add_lock(const QString& lock_from, const QString& lock_to, const QString& reason);
    // False, writing nothing, when the lock is already gone.
    bool delete_lock(qint64 lock_id);

private:
    void require_can_change(const QString& what) const;
    void write_audit(Transaction& tx, const QString& action, const QString& table, qint64 record_id,
                     const QVariant& old_data, const QVariant& new_data) const;

    CompanySession session_;
};
