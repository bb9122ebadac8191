#include "core/books/kept_sums.h"

#include "core/platform/database.h"
#include "core/platform/row_reader.h"
#include "core/platform/row_writer.h"

#include <utility>
#include <vector>

// Every ledger's debits on the live vouchers, summed per day in whole paise
// with the number of lines that debited it, the day a Julian day number:
// the receivables aging walks a party's charges back from its date until
// they cover what is unsettled, and a narrow row of integers without the
// days that only credited the ledger makes each step of that walk cheap.
// Triggers keep it beside the ledger sums, on the same writes; a line whose
// voucher date is not an ISO date is counted on day 0 (such a ledger's sums
// say it is odd, and the aging reads its lines instead).
//
// Beside them, one row per ledger with the newest of those days (up to
// RECENT_CHARGE_DAYS that debited it) as one text, "day,dr,lines" each, newest
// first, joined by ';': most parties' unsettled charges lie among them, so the
// aging reads every party's in one pass over a row each instead of a search
// and a step per day; a party owing for longer is walked in the table. Kept
// by triggers on the table itself, whatever writes it.
namespace {

const char* const CHARGE_DAYS_TABLE =
    "CREATE TABLE ledger_charge_days (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, "
    "day INTEGER NOT NULL, dr INTEGER NOT NULL, lines INTEGER NOT NULL, "
    "PRIMARY KEY (company_id, ledger_id, day)) WITHOUT ROWID";

QString julian_day(const QString& voucher)
{
    return QStringLiteral("COALESCE(CAST(julianday(%1.voucher_date) + 0.5 AS INTEGER), 0)").arg(voucher);
}

const char* const RECENT_CHARGES_TABLE =
    "CREATE TABLE ledger_recent_charges (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, "
    "days TEXT NOT NULL, PRIMARY KEY (company_id, ledger_id)) WITHOUT ROWID";

// Ledger `ledger` of company `company` (SQL values): its row made again.
QString recent_refigured(const QString& company, const QString& ledger)
{
    return QStringLiteral("INSERT INTO ledger_recent_charges (company_id, ledger_id, days) "
                          "SELECT %1, %2, COALESCE(group_concat(r.day || ',' || r.dr || ',' || r.lines, ';'), '') "
                          "FROM (SELECT day, dr, lines FROM ledger_charge_days WHERE company_id = %1 AND "
                          "ledger_id = %2 AND dr <> 0 ORDER BY day DESC LIMIT %3) r WHERE 1 "
                          "ON CONFLICT (company_id, ledger_id) DO UPDATE SET days = excluded.days; ")
        .arg(company, ledger)
        .arg(RECENT_CHARGE_DAYS);
}

const QString CHARGE_DAYS_SET = QStringLiteral(" ON CONFLICT (company_id, ledger_id, day) DO UPDATE SET "
                                               "dr = dr + excluded.dr, lines = lines + excluded.lines; ");

// Adds `sign` times (1 or -1) one line `line` (NEW or OLD) with its voucher
// read from the vouchers, or, `voucher` set (NEW or OLD), the debit lines of
// that voucher grouped by ledger. Only a live voucher's lines count.
QString charge_upsert(const QString& sign, const QString& line, const QString& voucher)
{
    if (voucher.isEmpty())
        return QStringLiteral("INSERT INTO ledger_charge_days (company_id, ledger_id, day, dr, lines) "
                              "SELECT v.company_id, %2.ledger_id, %3, %1 * CAST(round(%2.dr_amount * 100) AS INTEGER), "
                              "%1 FROM vouchers v WHERE v.id = %2.voucher_id AND v.is_cancelled = 0 "
                              "AND %2.dr_amount <> 0")
                   .arg(sign, line, julian_day(QStringLiteral("v")))
               + CHARGE_DAYS_SET;
    return QStringLiteral("INSERT INTO ledger_charge_days (company_id, ledger_id, day, dr, lines) "
                          "SELECT %2.company_id, vl.ledger_id, %3, "
                          "%1 * SUM(CAST(round(vl.dr_amount * 100) AS INTEGER)), %1 * COUNT(*) "
                          "FROM voucher_lines vl WHERE vl.voucher_id = %2.id AND %2.is_cancelled = 0 "
                          "AND vl.dr_amount <> 0 GROUP BY vl.ledger_id")
               .arg(sign, voucher, julian_day(voucher))
           + CHARGE_DAYS_SET;
}

const std::vector<KeptTrigger>& charge_days_triggers()
{
    static const std::vector<KeptTrigger> triggers = [] {
        const QString plus = QStringLiteral("1"), minus = QStringLiteral("-1");
        const QString NEW = QStringLiteral("NEW"), OLD = QStringLiteral("OLD");
        std::vector<std::pair<const char*, QString>> defs = {
            {"trg_charge_days_line_insert",
             QStringLiteral("AFTER INSERT ON voucher_lines WHEN NEW.dr_amount <> 0 BEGIN ") +
                 charge_upsert(plus, NEW, {})},
            {"trg_charge_days_line_delete",
             QStringLiteral("AFTER DELETE ON voucher_lines WHEN OLD.dr_amount <> 0 BEGIN ") +
                 charge_upsert(minus, OLD, {})},
            {"trg_charge_days_line_update",
             QStringLiteral("AFTER UPDATE OF voucher_id, ledger_id, dr_amount ON voucher_lines "
                            "WHEN OLD.dr_amount <> 0 OR NEW.dr_amount <> 0 BEGIN ") +
                 charge_upsert(minus, OLD, {}) + charge_upsert(plus, NEW, {})},
            // Before the row goes: the cascade then deletes lines whose
            // voucher is gone, which the line trigger leaves alone.
            {"trg_charge_days_voucher_delete",
             QStringLiteral("BEFORE DELETE ON vouchers BEGIN ") + charge_upsert(minus, {}, OLD)},
            {"trg_charge_days_voucher_update",
             QStringLiteral("AFTER UPDATE OF company_id, voucher_date, is_cancelled ON vouchers "
                            "WHEN OLD.company_id IS NOT NEW.company_id OR OLD.voucher_date IS NOT NEW.voucher_date "
                            "OR OLD.is_cancelled IS NOT NEW.is_cancelled BEGIN ") +
                 charge_upsert(minus, {}, OLD) + charge_upsert(plus, {}, NEW)},
        };
        const auto refigured = [](const char* row) {
            const QString r = QString::fromLatin1(row);
            return recent_refigured(r + QStringLiteral(".company_id"), r + QStringLiteral(".ledger_id"));
        };
        defs.insert(defs.end(), {
            {"trg_recent_charges_insert",
             QStringLiteral("AFTER INSERT ON ledger_charge_days BEGIN ") + refigured("NEW")},
            {"trg_recent_charges_update", QStringLiteral("AFTER UPDATE ON ledger_charge_days BEGIN ") + refigured("NEW")},
            {"trg_recent_charges_rekey",
             QStringLiteral("AFTER UPDATE OF company_id, ledger_id ON ledger_charge_days WHEN OLD.company_id IS NOT "
                            "NEW.company_id OR OLD.ledger_id IS NOT NEW.ledger_id BEGIN ") +
                 refigured("OLD")},
            {"trg_recent_charges_delete",
             QStringLiteral("AFTER DELETE ON ledger_charge_days BEGIN ") + refigured("OLD")},
        });
        return kept_triggers(defs);
    }();
    return triggers;
}

// The rows of the live vouchers of one company (of every company when
// `company` is 0), into a table that holds none of them.
void fill_charge_days(Connection& conn, qint64 company)
{
    conn.execute(QStringLiteral("INSERT INTO ledger_charge_days (company_id, ledger_id, day, dr, lines) "
                                "SELECT v.company_id, vl.ledger_id, %1 AS day, "
                                "SUM(CAST(round(vl.dr_amount * 100) AS INTEGER)), COUNT(*) "
                                "FROM voucher_lines vl INDEXED BY idx_vlines_ledger_amounts "
                                "JOIN vouchers v ON v.id = vl.voucher_id AND v.is_cancelled = 0 "
                                "WHERE vl.dr_amount <> 0 AND (?1 = 0 OR v.company_id = ?1) "
                                "GROUP BY v.company_id, vl.ledger_id, day ORDER BY v.company_id, vl.ledger_id, day")
                     .arg(julian_day(QStringLiteral("v"))),
                 {company});
    // Each ledger's newest days, newest first, as the triggers join them.
    RowReader days(conn,
                   QStringLiteral("SELECT company_id, ledger_id, day, dr, lines FROM ledger_charge_days "
                                  "WHERE dr <> 0 AND (?1 = 0 OR company_id = ?1) "
                                  "ORDER BY company_id DESC, ledger_id DESC, day DESC"),
                   {company});
    RowWriter rows(conn, QStringLiteral("INSERT INTO ledger_recent_charges (company_id, ledger_id, days) "
                                        "VALUES (?, ?, ?)"));
    qint64 of_company = 0, of_ledger = 0;
    int count = 0;
    QString text;
    const auto write = [&] {
        if (count > 0)
            rows.bind(of_company).bind(of_ledger).bind(text).run();
        count = 0;
        text.clear();
    };
    while (days.next()) {
        if (count == 0 || days.integer(0) != of_company || days.integer(1) != of_ledger) {
            write();
            of_company = days.integer(0);
            of_ledger = days.integer(1);
        }
        if (count == RECENT_CHARGE_DAYS)
            continue;
        text += (count ? QStringLiteral(";%1,%2,%3") : QStringLiteral("%1,%2,%3"))
                    .arg(days.integer(2))
                    .arg(days.integer(3))
                    .arg(days.integer(4));
        ++count;
    }
    write();
}

} // namespace

const KeptSums& kept_sums::charge_days()
{
    static const KeptSums sums{
        {{QStringLiteral("ledger_charge_days"), QString::fromLatin1(CHARGE_DAYS_TABLE)},
         {QStringLiteral("ledger_recent_charges"), QString::fromLatin1(RECENT_CHARGES_TABLE)}},
        charge_days_triggers(),
        fill_charge_days,
        {},
        nullptr,
    };
    return sums;
}
