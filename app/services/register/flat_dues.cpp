#include "app/services/register/flat_dues.h"

#include "app/models/rwa_schema.h"
#include "app/services/register/flats_service.h"
#include "core/platform/kept.h"
#include "core/platform/money.h"
#include "core/reports/report_notes.h"
#include "core/reports/reports_engine.h"
#include "core/books/ledger_sums.h"
#include "core/platform/sql_scan.h"
#include "core/country/money_text.h"

#include <QSet>

#include <cmath>
#include <tuple>
#include <utility>

namespace {

// The sentence naming the open demands' rest on `flats` flats; empty for none.
QString unbooked_sentence(double rest, qint64 flats)
{
    const double open = round2(rest);
    if (flats == 0 || open < 0.005)
        return {};
    return QStringLiteral("Not counted: %1 of open proforma demands on %2 flat(s), booked only when paid (see Billing › Dues)")
        .arg(fmt_money(open))
        .arg(flats);
}

// Later than any ISO date: "everything" reads through the same statements.
const QString END_OF_TIME = QStringLiteral("9999-12-31");

// The society's screens ask for every active flat's figures one after
// another (the home page, the dues register, the aging, the reminders), and
// each read is every flat's ledger and open demands: kept by company and date.
constexpr int KEPT_DATES = 4;

// Whether the books hold anything dated after `as_of` that a read as of it
// leaves out or counts otherwise: a voucher, a demand, or a demand's
// conversion.
bool dated_after(Connection& h, qint64 company_id, const QString& as_of)
{
    const QByteArray date = as_of.toUtf8();
    for (const char* sql : {"SELECT 1 FROM vouchers WHERE company_id = ?1 AND voucher_date > ?2 LIMIT 1",
                            "SELECT 1 FROM rwa_invoices WHERE company_id = ?1 AND invoice_date > ?2 LIMIT 1",
                            "SELECT 1 FROM rwa_invoices WHERE company_id = ?1 AND lifecycle = 'CONVERTED' "
                            "AND converted_at > ?2 LIMIT 1"}) {
        SqlScan later(h, sql);
        later.bind(1, company_id);
        later.bind(2, date);
        if (later.next())
            return true;
    }
    return false;
}

} // namespace

QHash<qint64, FlatDues> FlatDuesService::for_flats(const std::optional<QVector<qint64>>& flat_ids,
                                                   const QString& as_of) const
{
    // Inside a transaction the file may still roll back to what it was, its
    // stamp unchanged: read afresh there, and keep nothing.
    Connection& conn = db_.connect();
    if (flat_ids || conn.in_transaction())
        return read_flats(flat_ids, as_of);
    const ChangeStamp stamp = conn.change_stamp();
    // A date past everything the books hold dated reads as every date: the
    // aging and the reminders (as of today) share what Home and the register
    // read.
    const QString date = as_of.isEmpty() || !dated_after(conn, company_id_, as_of) ? QString() : as_of;
    thread_local Kept<std::pair<qint64, QString>, QHash<qint64, FlatDues>, KEPT_DATES> kept;
    return kept.get(stamp, {company_id_, date}, [&] { return read_flats(std::nullopt, date); });
}

QHash<qint64, FlatDues> FlatDuesService::read_flats(const std::optional<QVector<qint64>>& flat_ids,
                                                    const QString& as_of) const
{
    QHash<qint64, FlatDues> out;
    if (flat_ids && flat_ids->isEmpty())
        return out;
    const QString upto = as_of.isEmpty() ? END_OF_TIME : as_of;
    const QString chosen_flats = flat_ids ? QStringLiteral("AND f.id IN (SELECT value FROM json_each(?3))")
                                          : QStringLiteral("AND f.active = 1");
    const QByteArray chosen_ids = flat_ids ? FlatsService::json_ids(*flat_ids).toUtf8() : QByteArray();
    // Stepped row by row: a township's ten thousand flats never become rows
    // of variants.
    Connection& h = db_.connect();

    // One entry per ledger: should two flats share one, the later flat has it.
    // Their lines are summed from the totals the file keeps per ledger, less
    // the lines dated after the date, usually few.
    const QString ledger_sql =
        QStringLiteral("WITH chosen AS ("
                       "  SELECT MAX(f.id) AS flat_id, f.ledger_id FROM rwa_flats f "
                       "  WHERE f.company_id = ?1 AND f.ledger_id IS NOT NULL AND f.ledger_id <> 0 %1 "
                       "  GROUP BY f.ledger_id) "
                       "SELECT c.flat_id, l.id, l.opening_balance, l.opening_type "
                       "FROM chosen c JOIN ledgers l ON l.id = c.ledger_id AND l.company_id = ?1")
            .arg(flat_ids ? QStringLiteral("AND f.id IN (SELECT value FROM json_each(?2))") : chosen_flats);
    struct FlatLedger {
        qint64 flat_id;
        qint64 ledger_id;
        OpeningBalance opening;
    };
    QVector<FlatLedger> ledgers;
    QVector<qint64> ledger_ids;
    {
        SqlScan rows(h, ledger_sql.toUtf8().constData());
        rows.bind(1, company_id_);
        if (flat_ids)
            rows.bind(2, chosen_ids);
        while (rows.next()) {
            // As ReportsEngine::opening_of reads a ledger's opening.
            const QByteArrayView type = rows.text(3);
            const double amount = std::abs(rows.real(2));
            ledgers.append({rows.integer(0), rows.integer(1),
                            type == "Dr"   ? OpeningBalance{amount, 0.0}
                            : type == "Cr" ? OpeningBalance{0.0, amount}
                                           : OpeningBalance{}});
            ledger_ids << rows.integer(1);
        }
    }
    const QHash<qint64, LineTotals> lines = ledger_totals(db_, company_id_, ledger_ids, {}, {}, as_of);
    out.reserve(ledgers.size());
    for (const FlatLedger& l : std::as_const(ledgers)) {
        const LineTotals t = lines.value(l.ledger_id);
        FlatDues d;
        d.ledger_id = l.ledger_id;
        d.ledger = round2(l.opening.dr - l.opening.cr + t.dr - t.cr);
        out.insert(l.flat_id, d);
    }
    if (out.isEmpty())
        return out;

    // A demand converted after the date was still open on it; its sale and
    // later receipts are not in the ledger figure above.
    const QString demand_sql =
        QStringLiteral("SELECT i.flat_id, "
                       "  SUM(CASE WHEN i.lifecycle IN ('RAISED', 'DISPUTED') "
                       "      OR (i.lifecycle = 'CONVERTED' AND i.converted_at > ?2) "
                       "      THEN COALESCE(i.settled_amount, i.amount, 0) ELSE 0 END) AS open_payable, "
                       "  SUM(CASE WHEN i.lifecycle IN ('RAISED', 'DISPUTED') "
                       "      THEN COALESCE(i.settled_amount, i.amount, 0) - COALESCE(i.paid_amount, 0) "
                       "      ELSE 0 END) AS open_rest, "
                       "  SUM(CASE WHEN i.lifecycle IN ('RAISED', 'DISPUTED') "
                       "      THEN COALESCE(i.paid_amount, 0) ELSE 0 END) AS open_paid, "
                       "  SUM(CASE WHEN i.lifecycle = 'WRITTEN_OFF' "
                       "      THEN COALESCE(i.paid_amount, 0) ELSE 0 END) AS written_off_paid "
                       "FROM rwa_invoices i JOIN rwa_flats f ON f.id = i.flat_id AND f.company_id = i.company_id "
                       "WHERE i.company_id = ?1 AND i.doc_type = 'PROFORMA' AND i.invoice_date <= ?2 %1 "
                       // The only demands any sum above counts: the
                       // converted ones before, most of them, are left out
                       // before the join.
                       "AND (i.lifecycle IN ('RAISED', 'DISPUTED', 'WRITTEN_OFF') "
                       "  OR (i.lifecycle = 'CONVERTED' AND i.converted_at > ?2)) "
                       "GROUP BY i.flat_id")
            .arg(chosen_flats);
    struct Demands {
        double open_payable = 0.0, open_rest = 0.0, open_paid = 0.0, written_off_paid = 0.0;
    };
    QHash<qint64, Demands> demands;
    {
        SqlScan rows(h, demand_sql.toUtf8().constData());
        rows.bind(1, company_id_);
        rows.bind(2, upto.toUtf8());
        if (flat_ids)
            rows.bind(3, chosen_ids);
        while (rows.next())
            demands.insert(rows.integer(0), {rows.real(1), rows.real(2), rows.real(3), rows.real(4)});
    }

    for (auto it = out.begin(); it != out.end(); ++it) {
        FlatDues& d = *it;
        const Demands dm = demands.value(it.key());
        d.open_demands = round2(dm.open_rest);
        d.open_payable = round2(dm.open_payable);
        d.own_balance = round2(d.ledger + dm.open_paid + dm.written_off_paid);
        // The payments on a written-off demand paid for it, not ahead.
        const double net = round2(d.ledger + dm.written_off_paid + dm.open_payable);
        d.owed = net > 0 ? net : 0.0;
        d.advance = net < 0 ? round2(-net) : 0.0;
    }
    return out;
}

FlatDues FlatDuesService::for_flat(qint64 flat_id, const QString& as_of) const
{
    return for_flats(QVector<qint64>{flat_id}, as_of).value(flat_id);
}

DuesTotals FlatDuesService::totals(const QString& as_of) const
{
    DuesTotals t;
    double owed = 0.0, advance = 0.0;
    for (const FlatDues& d : for_flats(std::nullopt, as_of)) {
        if (to_cents(d.owed) > 1) {
            owed += d.owed;
            ++t.owing_flats;
        }
        advance += d.advance;
    }
    t.owed = round2(owed);
    t.advance = round2(advance);
    return t;
}

double FlatDuesService::maintenance_receipts(const QString& from_date, const QString& to_date) const
{
    // Shown under the collection on each look at it: kept until the file changes.
    thread_local Kept<std::tuple<qint64, QString, QString>, double> kept;
    return kept.get(db_.connect(), {company_id_, from_date, to_date},
                    [&] { return read_maintenance_receipts(from_date, to_date); });
}

double FlatDuesService::read_maintenance_receipts(const QString& from_date, const QString& to_date) const
{
    QVector<qint64> flat_ledgers;
    SqlScan rows(db_.connect(),
                 "SELECT DISTINCT ledger_id FROM rwa_flats WHERE company_id = ?1 AND ledger_id IS NOT NULL");
    rows.bind(1, company_id_);
    while (rows.next())
        flat_ledgers << rows.integer(0);
    double receipts = 0.0;
    for (const LineTotals& t : ledger_totals(db_, company_id_, flat_ledgers, QStringLiteral("RECEIPT"), from_date, to_date))
        receipts += t.cr;
    return round2(receipts);
}

QString FlatDuesService::unbooked_demands_note(const QString& as_of) const
{
    // Under the aging, the bills and the statements on each look at them:
    // kept until the file changes.
    thread_local Kept<std::pair<qint64, QString>, QString> kept;
    return kept.get(db_.connect(), {company_id_, as_of}, [&] { return read_unbooked_demands_note(as_of); });
}

QString FlatDuesService::read_unbooked_demands_note(const QString& as_of) const
{
    // The open demands' unpaid rest as for_flats() counts it, without its ledger
    // pass; stepped and added up here, where a grouped query would sort them.
    SqlScan rows(db_.connect(),
                 "SELECT i.flat_id, COALESCE(i.settled_amount, i.amount, 0) - COALESCE(i.paid_amount, 0) "
                 "FROM rwa_invoices i INDEXED BY idx_rwa_invoices_open_demands "
                 "JOIN rwa_flats f ON f.id = i.flat_id AND f.company_id = i.company_id "
                 "WHERE i.company_id = ?1 AND i.doc_type = 'PROFORMA' "
                 "AND i.lifecycle IN ('RAISED', 'DISPUTED') AND i.invoice_date <= ?2 AND f.active = 1 "
                 "AND f.ledger_id IS NOT NULL AND f.ledger_id <> 0");
    rows.bind(1, company_id_);
    rows.bind(2, (as_of.isEmpty() ? END_OF_TIME : as_of).toUtf8());
    QSet<qint64> owing;
    double rest = 0.0;
    while (rows.next()) {
        owing.insert(rows.integer(0));
        rest += rows.real(1);
    }
    return unbooked_sentence(rest, owing.size());
}

report_notes::Unbooked FlatDuesService::unbooked(const QString& as_of) const
{
    report_notes::Unbooked out;
    double rest = 0.0;
    qint64 flats = 0;
    for (const FlatDues& d : for_flats(std::nullopt, as_of)) {
        // What for_flats() adds to the ledger: the payments it puts back,
        // then what the flat owes beyond them.
        const report_notes::UnbookedOf u{round2(d.own_balance - d.ledger),
                                         round2(d.owed - d.advance - d.own_balance)};
        if (d.ledger_id == 0 || (to_cents(u.held) == 0 && to_cents(u.charges) == 0))
            continue;
        out.by_ledger.insert(d.ledger_id, u);
        if (to_cents(u.charges) > 0) {
            rest += u.charges;
            ++flats;
        }
    }
    out.note = unbooked_sentence(rest, flats);
    return out;
}

report_export::Note FlatDuesService::ledger_statement_note(qint64 ledger_id, const QString& as_of) const
{
    const auto flat = db_.execute(QStringLiteral("SELECT id, flat_no FROM rwa_flats WHERE company_id = ? "
                                                 "AND ledger_id = ? ORDER BY id LIMIT 1"),
                                  {company_id_, ledger_id})
                          .fetchone();
    if (!flat)
        return {};
    const FlatDues d = for_flat((*flat)[0].toLongLong(), as_of);
    if (d.open_payable < 0.005)
        return {};
    const QString flat_no = (*flat)[1].toString();
    return {QStringLiteral("Not in this ledger: %1 of open proforma demands, booked only when paid. With them, "
                           "%2 owes %3 in all (see Billing \u203A Dues).")
                .arg(fmt_money(d.open_payable), flat_no, fmt_money(d.owed)),
            {{QStringLiteral("Open proforma demands, not in this ledger"), d.open_payable},
             {QStringLiteral("%1 owes in all").arg(flat_no), d.owed}}};
}

QHash<qint64, double> FlatDuesService::demand_payments_by_ledger(const QString& as_of) const
{
    // Asked for by the aging on each look at it: kept until the file changes.
    thread_local Kept<std::pair<qint64, QString>, QHash<qint64, double>> kept;
    return kept.get(db_.connect(), {company_id_, as_of}, [&] { return read_demand_payments_by_ledger(as_of); });
}

QHash<qint64, double> FlatDuesService::read_demand_payments_by_ledger(const QString& as_of) const
{
    // What for_flats() puts back into a flat's own balance: the part payments
    // of its open and written-off demands, added up by ledger here.
    SqlScan rows(db_.connect(),
                 "SELECT f.ledger_id, i.paid_amount FROM rwa_invoices i INDEXED BY idx_rwa_invoices_open_demands "
                 "JOIN rwa_flats f ON f.id = i.flat_id AND f.company_id = i.company_id "
                 "WHERE i.company_id = ?1 AND i.doc_type = 'PROFORMA' AND i.invoice_date <= ?2 "
                 "AND i.lifecycle IN ('RAISED', 'DISPUTED', 'WRITTEN_OFF') AND COALESCE(i.paid_amount, 0) > 0 "
                 "AND f.ledger_id IS NOT NULL AND f.ledger_id <> 0");
    rows.bind(1, company_id_);
    rows.bind(2, (as_of.isEmpty() ? END_OF_TIME : as_of).toUtf8());
    QHash<qint64, double> out;
    while (rows.next())
        out[rows.integer(0)] += rows.real(1);
    for (double& paid : out)
        paid = round2(paid);
    return out;
}

void FlatDuesService::note_unbooked_demands()
{
    report_notes::set_unbooked([](const Database& db, qint64 company_id, const QString& as_of) {
        return is_society_file(db) ? FlatDuesService(db, company_id).unbooked(as_of) : report_notes::Unbooked();
    });
    // The statements of the books as on their day: the demands raised by then.
    for (const QString& report : {report_notes::TRIAL_BALANCE, report_notes::BALANCE_SHEET})
        report_notes::set_note(report, [](const Database& db, qint64 company_id, const QString& as_of) {
            return is_society_file(db) ? FlatDuesService(db, company_id).unbooked_demands_note(as_of) : QString();
        });
    report_notes::set_ledger_note([](const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of) {
        return is_society_file(db) ? FlatDuesService(db, company_id).ledger_statement_note(ledger_id, as_of)
                                   : report_export::Note();
    });
}
