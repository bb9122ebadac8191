/*
 * Builds the dues, aging, collection and adjustment reports from the demand tables, without
 * writing to them. The register of owed demands is the base of the aging, which takes each flat's
 * advance off its demands before sorting the rest by age, and so depends on the register's row
 * order. Amounts are rounded row by row before they are summed, so a total matches the rows shown
 * under it. Collections are kept per thread between calls, while the other reports query again on
 * each call.
 */
#include "app/services/dues/billing_reports.h"

#include "app/services/register/flat_dues.h"
#include "core/platform/kept.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "core/platform/sql_scan.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <tuple>

// The positions matter: bucket_of returns an index into this list, and zero_buckets builds its
// pairs in the same order.
const QStringList BillingReports::AGING_BUCKETS = {QStringLiteral("0-30"), QStringLiteral("31-60"), QStringLiteral("61-90"),
                                              QStringLiteral("90+")};
// adjustments_log spells the same four types out in its SQL, so a change to this list has to be
// made there too.
const QStringList BillingReports::VALUE_TYPES = {QStringLiteral("WAIVER"), QStringLiteral("CONCESSION"),
                                                  QStringLiteral("SETTLEMENT"), QStringLiteral("WRITE_OFF")};

namespace {

// Every bucket is present from the start, even at zero, so aging can address them by index without
// checking.
DuesAgingBuckets zero_buckets()
{
    DuesAgingBuckets b;
    for (const QString& k : BillingReports::AGING_BUCKETS)
        b << qMakePair(k, 0.0);
    return b;
}

// The upper bounds are inclusive: 30 days gives 0, 31 gives 1, 90 gives 2 and 91 gives 3. A demand
// dated after the as-of day has a negative age and lands in the first bucket.
int bucket_of(qint64 age)
{
    return age <= 30 ? 0 : age <= 60 ? 1 : age <= 90 ? 2 : 3;
}

} // namespace

// A timestamp reads as its day, since only the date part is parsed. Empty text and impossible
// dates such as 2024-02-30 give none, and the caller picks the fallback.
std::optional<QDate> BillingReports::iso_date(const QString& value)
{
    if (value.isEmpty())
        return std::nullopt;
    const QDate d = QDate::fromString(value.left(10), Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// The lifecycle isn't looked at, so a demand closed long ago still counts.
bool BillingReports::has_demands() const
{
    return db_.execute(QStringLiteral("SELECT 1 FROM rwa_invoices WHERE company_id = ? AND doc_type = 'PROFORMA' LIMIT 1"),
                       {company_id_})
        .fetchone()
        .has_value();
}

DuesRegister BillingReports::dues_register(const QString& as_of_date) const
{
    // A settled amount, where there is one, replaces the amount first asked. Open demands are
    // listed whatever is left on them, even nothing; only converted ones must still owe at least a
    // paisa after rounding. One asking 1000 with 999.996 paid rounds to 0.00 left and stays out.
    QByteArray sql = QByteArrayLiteral(
        "SELECT i.id, i.invoice_number, f.flat_no, i.invoice_date, COALESCE(i.settled_amount, i.amount, 0) AS gross, "
        "COALESCE(i.paid_amount, 0) AS paid, COALESCE(i.gst_amount, 0) AS gst, i.lifecycle, i.flat_id "
        "FROM rwa_invoices i JOIN rwa_flats f ON f.id = i.flat_id "
        // The lifecycles alone, outside the OR, let the lifecycle index find
        // the open and converted demands instead of reading every invoice.
        "WHERE i.company_id = ?1 AND i.lifecycle IN ('RAISED', 'DISPUTED', 'CONVERTED') AND i.doc_type = 'PROFORMA' "
        // A tax invoice issued whose receipt was cancelled is still owed. The
        // rounding (costly) only for a demand paid less than it asks: most
        // converted demands are paid in full.
        "AND (i.lifecycle <> 'CONVERTED' OR (COALESCE(i.paid_amount, 0) < COALESCE(i.settled_amount, i.amount, 0) "
        "AND ROUND(COALESCE(i.settled_amount, i.amount, 0) - COALESCE(i.paid_amount, 0), 2) > 0))");
    // The second parameter exists only with this clause, so the bind below tests the same
    // condition. Without a date every owed demand is listed.
    if (!as_of_date.isEmpty())
        sql += " AND i.invoice_date <= ?2";
    // aging relies on the date order within a flat to spend an advance on the oldest demand first.
    sql += " ORDER BY f.flat_no, i.invoice_date";
    DuesRegister out;
    double outstanding = 0, gross = 0, paid = 0;
    // Stepped row by row: every flat has a demand open.
    SqlScan r(db_.connect(), sql.constData());
    r.bind(1, company_id_);
    if (!as_of_date.isEmpty())
        r.bind(2, as_of_date.toUtf8());
    const auto text = [&r](int col) { return QString::fromUtf8(r.text(col)); };
    while (r.next()) {
        DuesRegisterRow row;
        row.id = r.integer(0);
        row.pi_number = text(1);
        row.flat_no = text(2);
        row.invoice_date = text(3);
        row.gross = round2(r.real(4));
        row.paid = round2(r.real(5));
        // Taken from the two rounded figures, so the row adds up as printed: 1180.00 asked less
        // 500.00 paid is 680.00.
        row.outstanding = round2(row.gross - row.paid);
        row.gst = round2(r.real(6));
        row.lifecycle = text(7);
        row.flat_id = r.integer(8);
        outstanding += row.outstanding;
        gross += row.gross;
        paid += row.paid;
        out.rows << row;
    }
    out.total_outstanding = round2(outstanding);
    out.total_gross = round2(gross);
    out.total_paid = round2(paid);
    return out;
}

DuesAgingReport BillingReports::aging(const QString& as_of_date) const
{
    // An empty or unreadable date ages against today, while the report carries the text as it was
    // given.
    const QDate as_of = iso_date(as_of_date).value_or(date_format::local_today());
    DuesAgingReport out;
    out.as_of = as_of_date;
    out.buckets = zero_buckets();
    QStringList order;
    QHash<QString, FlatAgingRow> flats;
    // A flat's advance pays its oldest demands first, so the aging adds up
    // to what the flats owe on every other screen.
    QHash<qint64, double> credit;
    // A negative own balance is money the flat has paid ahead; it is turned positive here as the
    // credit still to spend.
    const QHash<qint64, FlatDues> dues = FlatDuesService(db_, company_id_).for_flats(std::nullopt, as_of_date);
    for (auto it = dues.constBegin(); it != dues.constEnd(); ++it)
        if (it->own_balance < 0)
            credit.insert(it.key(), round2(-it->own_balance));
    for (DuesRegisterRow row : dues_register(as_of_date).rows) {
        // With an advance of 1500 and two demands of 1000, the first takes 1000 and drops out, and
        // the second takes the remaining 500 and is aged at 500. The reference writes what is left
        // back for the flat's next row.
        if (double& left = credit[row.flat_id]; left > 0) {
            const double used = std::min(left, row.outstanding);
            left = round2(left - used);
            row.outstanding = round2(row.outstanding - used);
        }
        // Compared in whole cents, so a demand the advance covered leaves no trace in the buckets
        // or the flat list.
        if (to_cents(row.outstanding) <= 0)
            continue;
        // A demand without a readable date counts as raised on the as-of day, so its amount stays
        // in the total.
        const QDate date = iso_date(row.invoice_date).value_or(as_of);
        const int b = bucket_of(date.daysTo(as_of));
        out.buckets[b].second += row.outstanding;
        auto found = flats.find(row.flat_no);
        if (found == flats.end()) {
            // The hash has no order of its own; this list keeps the flats in the register's order.
            order << row.flat_no;
            found = flats.insert(row.flat_no, FlatAgingRow{row.flat_no, zero_buckets(), 0.0});
        }
        FlatAgingRow& f = *found;
        f.buckets[b].second += row.outstanding;
        f.total += row.outstanding;
    }
    double total = 0;
    // The total is the sum of the rounded buckets, so the line adds up across.
    for (auto& [k, v] : out.buckets) {
        v = round2(v);
        total += v;
    }
    out.total = round2(total);
    for (const QString& no : order) {
        FlatAgingRow f = flats[no];
        for (auto& [k, v] : f.buckets)
            v = round2(v);
        f.total = round2(f.total);
        out.by_flat << f;
    }
    return out;
}

namespace {

// Both dates are inclusive and compared as text with the conversion date. The gross is what was
// paid, not what was asked: 1180 paid with 180 of GST gives a base of 1000.
CollectionReport collection_of(const Database& db, qint64 company_id, const QString& from_date, const QString& to_date)
{
    CollectionReport out;
    double gross = 0, gst = 0;
    // Stepped row by row: a collection of years is a row per flat a month.
    SqlScan r(db.connect(),
              "SELECT i.invoice_number, i.tax_invoice_number, f.flat_no, i.converted_at, COALESCE(i.paid_amount, 0), "
              "COALESCE(i.gst_amount, 0) FROM rwa_invoices i "
              "JOIN rwa_flats f ON f.id = i.flat_id WHERE i.company_id = ?1 "
              "AND i.lifecycle = 'CONVERTED' AND i.converted_at >= ?2 AND i.converted_at <= ?3 "
              "ORDER BY i.converted_at, i.tax_invoice_number");
    r.bind(1, company_id);
    r.bind(2, from_date.toUtf8());
    r.bind(3, to_date.toUtf8());
    const auto text = [&r](int col) { return QString::fromUtf8(r.text(col)); };
    while (r.next()) {
        CollectionRow row;
        row.pi_number = text(0);
        row.tax_invoice_number = text(1);
        row.flat_no = text(2);
        row.date = text(3);
        row.gross = round2(r.real(4));
        row.gst = round2(r.real(5));
        row.base = round2(row.gross - row.gst);
        gross += row.gross;
        gst += row.gst;
        out.rows.append(std::move(row));
    }
    out.total_collected = round2(gross);
    out.total_gst = round2(gst);
    out.total_base = round2(gross - gst);
    return out;
}

} // namespace

CollectionReport BillingReports::collection(const QString& from_date, const QString& to_date) const
{
    // Every converted demand of the years, on each look at the collection:
    // kept until the file changes.
    thread_local Kept<std::tuple<qint64, QString, QString>, CollectionReport> kept;
    // The key holds everything the query depends on; a further filter would have to join it, or
    // one filter's result would be returned for another. Being per thread, the kept results need
    // no lock.
    return kept.get(db_.connect(), {company_id_, from_date, to_date},
                    [&] { return collection_of(db_, company_id_, from_date, to_date); });
}

AdjustmentsLog BillingReports::adjustments_log(const QString& from_date, const QString& to_date,
                                               bool value_only) const
{
    QString sql = QStringLiteral(
        "SELECT f.flat_no, i.invoice_number, a.type, COALESCE(a.amount, 0), a.reason, a.status, a.created_by, "
        "a.approved_by, a.created_at, a.id, a.invoice_id FROM rwa_invoice_adjustments a JOIN rwa_invoices i ON i.id = a.invoice_id "
        "JOIN rwa_flats f ON f.id = i.flat_id WHERE a.company_id = ?");
    // The placeholders are positional, so each value is appended together with its clause and in
    // the same order.
    QVariantList params{company_id_};
    if (value_only)
        sql += QStringLiteral(" AND a.type IN ('WAIVER', 'CONCESSION', 'SETTLEMENT', 'WRITE_OFF')");
    if (!from_date.isEmpty()) {
        sql += QStringLiteral(" AND a.created_at >= ?");
        params << from_date;
    }
    if (!to_date.isEmpty()) {
        sql += QStringLiteral(" AND a.created_at <= ?");
        // The end of the day is added so that the last day counts whole: "2024-04-30 14:05:00"
        // sorts after "2024-04-30" but before "2024-04-30 23:59:59".
        params << QString(to_date + QStringLiteral(" 23:59:59"));
    }
    // The id settles the order of adjustments made at the same moment, newest first.
    sql += QStringLiteral(" ORDER BY a.created_at DESC, a.id DESC");
    AdjustmentsLog out;
    for (const Row& r : db_.execute(sql, params).rows()) {
        AdjustmentLogRow row;
        row.flat_no = r[0].toString();
        row.pi_number = r[1].toString();
        row.type = r[2].toString();
        row.amount = round2(r[3].toDouble());
        row.reason = r[4].toString();
        row.status = r[5].toString();
        row.created_by = r[6].toString();
        row.approved_by = r[7].toString();
        row.created_at = r[8].toString();
        row.id = r[9].toLongLong();
        row.invoice_id = r[10].toLongLong();
        // Adjustments in any other status are listed but add nothing to the totals.
        if (row.status == QLatin1String("APPLIED")) {
            auto it = std::find_if(out.by_type.begin(), out.by_type.end(),
                                   [&](const auto& p) { return p.first == row.type; });
            if (it == out.by_type.end())
                out.by_type << qMakePair(row.type, round2(row.amount));
            else
                it->second = round2(it->second + row.amount);
        }
        out.rows << row;
    }
    // Summed from the type totals, so it covers just the types the filter let through.
    double total = 0;
    for (const auto& [k, v] : out.by_type)
        total += v;
    out.total_applied = round2(total);
    return out;
}
