/*
 * Lists a company's financial years and period locks, and writes changes to them along with their
 * audit rows. The changing methods follow one path: permission check, transaction, the write,
 * write_audit on that same transaction, then commit. A change that finds its row gone or in
 * another state returns false before an audit row is written. The methods share the session held
 * by the object, which supplies the database, the company id and the acting user.
 */
#include "core/books/period_locks.h"

#include "core/platform/errors.h"
#include "core/platform/json_text.h"

#include <QDate>

namespace {

// The engine's audit snapshot form: members in order, ", " and ": ", every
// non-ASCII character escaped.
QString snapshot(const json_text::Members& members)
{
    json_text::Options o;
    o.ascii = true;
    return json_text::dumps(members, o);
}

// The length test matters because Qt's ISO parser also takes a date followed by a time, such as
// 2025-04-01T10:00:00, which would upset the text comparison in add_lock and be stored as given.
bool is_lock_date(const QString& text) { return QDate::fromString(text, Qt::ISODate).isValid() && text.size() == 10; }

} // namespace

PeriodLocks::PeriodLocks(const CompanySession& session) : session_(session) {}

QVector<FinancialYearRow> PeriodLocks::financial_years() const
{
    QVector<FinancialYearRow> out;
    // The id breaks ties between years that start on the same date, so the order is repeatable.
    for (const Row& r :
         session_.db
             .execute(QStringLiteral("SELECT id, fy, start_date, end_date, is_closed FROM financial_years "
                                     "WHERE company_id = ? ORDER BY start_date, id"),
                      {session_.company_id})
             .rows())
        out.append({r.integer(u"id"), r.text(u"fy"), r.text(u"start_date"), r.text(u"end_date"),
                    r.integer(u"is_closed") != 0});
    return out;
}

QVector<PeriodLockRow> PeriodLocks::locks() const
{
    QVector<PeriodLockRow> out;
    for (const Row& r :
         session_.db
             .execute(QStringLiteral("SELECT id, lock_from, lock_to, reason, locked_at FROM period_locks "
                                     "WHERE company_id = ? ORDER BY lock_from, id"),
                      {session_.company_id})
             .rows())
        out.append({r.integer(u"id"), r.text(u"lock_from"), r.text(u"lock_to"), r.text(u"reason"),
                    r.text(u"locked_at")});
    return out;
}

namespace {
// Shared by can_change and require_can_change, so what a screen enables and what a change accepts
// rest on the same permission.
const QString EDIT_ACCOUNTS = QStringLiteral("edit_accounts");
}

bool PeriodLocks::can_change() const { return session_.actor.can(EDIT_ACCOUNTS); }

void PeriodLocks::require_can_change(const QString& what) const
{
    require_permission(session_.actor, EDIT_ACCOUNTS, what);
}

// Runs on the caller's open transaction and leaves the commit to the caller, so it must come
// before that commit. A user id of zero or less is stored as null. A null QVariant marks a side
// with nothing to record: old data for an added lock, new data for a deleted one.
void PeriodLocks::write_audit(Transaction& tx, const QString& action, const QString& table, qint64 record_id,
                              const QVariant& old_data, const QVariant& new_data) const
{
    tx.execute(QStringLiteral("INSERT INTO audit_log (company_id, user_id, action, table_name, record_id, old_data, "
                              "new_data) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {session_.company_id, session_.actor.user_id > 0 ? QVariant(session_.actor.user_id) : QVariant(), action,
                table, record_id, old_data, new_data});
}

bool PeriodLocks::toggle_year(qint64 fy_id, bool was_closed)
{
    require_can_change(QStringLiteral("close or reopen financial years"));
    // With was_closed true the flag is 0 and the update looks for is_closed = 1. If two users both
    // saw a year open, the first closes it and the second matches no row, leaving a single audit
    // row.
    const int flag = was_closed ? 0 : 1;
    Transaction tx(session_.db);
    // Only a year still as the caller saw it changes.
    if (tx.execute(QStringLiteral("UPDATE financial_years SET is_closed = ? WHERE id = ? AND company_id = ? "
                                  "AND is_closed = ?"),
                   {flag, fy_id, session_.company_id, was_closed ? 1 : 0})
            .rowcount()
        == 0)
        return false;
    // The id alone is enough here, because the update above has just matched it within the
    // company.
    const QString label =
        tx.execute(QStringLiteral("SELECT fy FROM financial_years WHERE id = ?"), {fy_id}).scalar().toString();
    write_audit(tx, was_closed ? QStringLiteral("REOPEN_FY") : QStringLiteral("CLOSE_FY"),
                QStringLiteral("financial_years"), fy_id, QVariant(),
                snapshot({{QStringLiteral("fy"), label}, {QStringLiteral("is_closed"), flag}}));
    tx.commit();
    return true;
}

qint64 PeriodLocks::add_lock(const QString& lock_from, const QString& lock_to, const QString& reason)
{
    require_can_change(QStringLiteral("lock periods"));
    if (!is_lock_date(lock_from) || !is_lock_date(lock_to))
        throw UserError(QStringLiteral("Both lock dates must be dates (yyyy-mm-dd)."));
    // Equal dates pass and give a one-day lock.
    if (lock_to < lock_from)
        throw UserError(QStringLiteral("'Lock to' must be on or after 'Lock from'."));
    const QString why = reason.trimmed();
    Transaction tx(session_.db);
    // locked_by stays null: it references the engine's own users table, which
    // the society's signed-in users are not in; the audit row names the author.
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO period_locks (company_id, lock_from, lock_to, reason) "
                                                "VALUES (?, ?, ?, ?)"),
                                 {session_.company_id, lock_from, lock_to, why.isEmpty() ? QVariant() : QVariant(why)})
                          .lastrowid();
    // A blank reason is null in the table but an empty string in this snapshot.
    write_audit(tx, QStringLiteral("ADD_PERIOD_LOCK"), QStringLiteral("period_locks"), id, QVariant(),
                snapshot({{QStringLiteral("from"), lock_from},
                          {QStringLiteral("to"), lock_to},
                          {QStringLiteral("reason"), why.isNull() ? QString(QLatin1String("")) : why}}));
    tx.commit();
    return id;
}

bool PeriodLocks::delete_lock(qint64 lock_id)
{
    require_can_change(QStringLiteral("remove period locks"));
    Transaction tx(session_.db);
    // The dates are read before the delete because the audit row records them as old data. This
    // select also ties the lock to the company, which the delete by id alone relies on.
    const auto row = tx.execute(QStringLiteral("SELECT lock_from, lock_to FROM period_locks WHERE id = ? AND "
                                               "company_id = ?"),
                                {lock_id, session_.company_id})
                         .fetchone();
    if (!row || tx.execute(QStringLiteral("DELETE FROM period_locks WHERE id = ?"), {lock_id}).rowcount() == 0)
        return false; // already removed elsewhere
    write_audit(tx, QStringLiteral("DELETE_PERIOD_LOCK"), QStringLiteral("period_locks"), lock_id,
                snapshot({{QStringLiteral("from"), row->text(u"lock_from")}, {QStringLiteral("to"), row->text(u"lock_to")}}),
                QVariant());
    tx.commit();
    return true;
}
