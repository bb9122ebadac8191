#include "core/reports/bill_wise_open.h"

#include "core/books/party_groups.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"

#include <QDate>

namespace {

// A bill is open while its pending amount does not round to 0.00: at or
// beyond half a paisa either way. Written as the open-bill indexes' own
// condition (the schema's), which SQLite needs to use them.
constexpr const char* OPEN_BILL = "(b.pending_amount >= 0.005 OR b.pending_amount <= -0.005)";

QDate open_bills_as_of(const QString& as_of)
{
    const std::optional<QDate> date = bill_wise::plain_iso_date(as_of);
    if (!date)
        throw UserError(QStringLiteral("Invalid as-of date: %1").arg(as_of));
    return *date;
}

// The open bills by party name, bill date and id (texts in byte order),
// straight off the index in that order: the ledgers by name, each one's
// open bills by date and id. With a window, only its rows are read whole;
// the ones before it are counted off the index.
QVector<bill_wise::AgingRow> read_open_bills(const Database& db, qint64 company_id, const QString& group_name,
                                             std::optional<std::pair<qint64, qint64>> window)
{
    QString sql = QStringLiteral("SELECT b.id, b.ledger_id, l.name, b.bill_number, b.bill_date, b.bill_amount, "
                                 "b.pending_amount, b.ref_type FROM ledgers l CROSS JOIN bill_references b "
                                 "INDEXED BY idx_bill_refs_open ON b.company_id = ?1 AND b.ledger_id = l.id AND ") +
                  QLatin1String(OPEN_BILL) + QStringLiteral(" WHERE l.company_id = ?1 AND l.group_id IN ") +
                  party_groups::ids_under_named("?1", "?2") + QStringLiteral(" ORDER BY l.name, b.bill_date, b.id");
    QVariantList params{company_id, group_name};
    if (window) {
        sql += QStringLiteral(" LIMIT ?3 OFFSET ?4");
        params << window->second << window->first;
    }
    RowReader r(db, sql, params);
    SharedTexts texts;
    QVector<bill_wise::AgingRow> rows;
    // A party's bills come together, and most share their dates with the
    // bill before: the texts are looked up only when they change.
    qint64 last_ledger = -1;
    QString last_party;
    while (r.next()) {
        bill_wise::AgingRow row;
        row.bill_ref_id = r.integer(0);
        row.ledger_id = r.integer(1);
        if (row.ledger_id != last_ledger) {
            last_ledger = row.ledger_id;
            last_party = texts.text(r.utf8(2));
        }
        row.party = last_party;
        // Bill numbers are each their own: nothing to share.
        row.bill_number = QString::fromUtf8(r.utf8(3));
        row.bill_date = texts.text(r.utf8(4));
        row.bill_amount = round2(r.real(5));
        row.pending_amount = round2(r.real(6));
        row.ref_type = texts.text(r.utf8(7));
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

BillAging open_bills_aging(const Database& db, qint64 company_id, const QString& as_of, const QString& group_name)
{
    const QDate as_of_date = open_bills_as_of(as_of);
    QVector<bill_wise::AgingRow> rows = read_open_bills(db, company_id, group_name, std::nullopt);
    BillAging aging;
    aging.as_of = as_of;
    aging.group = group_name;
    aging.rows.reserve(rows.size());
    double total = 0.0;
    bill_wise::AgingSums sums(aging, as_of_date);
    for (bill_wise::AgingRow& row : rows) {
        total += row.pending_amount;
        sums.add(std::move(row));
    }
    sums.finish();
    aging.total = round2(total);
    return aging;
}

QVector<bill_wise::AgingRow> open_bills_window(const Database& db, qint64 company_id, const QString& as_of,
                                               const QString& group_name, qint64 first, qint64 count)
{
    const QDate as_of_date = open_bills_as_of(as_of);
    if (first < 0 || count <= 0)
        return {};
    BillAging aged;
    bill_wise::AgingSums sums(aged, as_of_date);
    for (bill_wise::AgingRow& row : read_open_bills(db, company_id, group_name, std::pair{first, count}))
        sums.add(std::move(row));
    return std::move(aged.rows);
}

OpenBillsSummary open_bills_summary(const Database& db, qint64 company_id, const QString& as_of,
                                    const QString& group_name)
{
    const QDate as_of_date = open_bills_as_of(as_of);
    const QString of_group = QStringLiteral(" AND b.ledger_id IN (SELECT id FROM ledgers WHERE company_id = ?1 AND "
                                            "group_id IN ") +
                             party_groups::ids_under_named("?1", "?2") + QLatin1Char(')');
    OpenBillsSummary out;
    out.as_of = as_of;
    out.group = group_name;
    // Summed by bill date off the index of open bills by date (a society's
    // bills share a few dates), each date's sum then aged at once.
    QHash<QString, double> by_date;
    RowReader r(db,
                QStringLiteral("SELECT b.bill_date, COUNT(*), TOTAL(b.pending_amount) FROM bill_references b "
                               "INDEXED BY idx_bill_refs_open_dates WHERE b.company_id = ?1 AND ") +
                    QLatin1String(OPEN_BILL) + of_group + QStringLiteral(" GROUP BY b.bill_date"),
                {company_id, group_name});
    while (r.next()) {
        by_date[QString::fromUtf8(r.utf8(0))] += r.real(2);
        out.count += r.integer(1);
    }
    // The report adds each bill's pending amount rounded to paise: the few
    // amounts that are not whole paise are rounded here in their date's sum.
    RowReader odd(db,
                  QStringLiteral("SELECT b.bill_date, b.pending_amount FROM bill_references b "
                                 "INDEXED BY idx_bill_refs_odd_paise WHERE b.company_id = ?1 AND "
                                 "ROUND(b.pending_amount, 2) <> b.pending_amount AND ") +
                      QLatin1String(OPEN_BILL) + of_group,
                  {company_id, group_name});
    while (odd.next()) {
        const double pending = odd.real(1);
        by_date[QString::fromUtf8(odd.utf8(0))] += round2(pending) - pending;
    }
    double total = 0.0;
    bill_wise::AgingBuckets& b = out.buckets;
    for (auto at = by_date.cbegin(); at != by_date.cend(); ++at) {
        const std::optional<QDate> date = bill_wise::plain_iso_date(at.key());
        const QString bucket = bill_wise::bucket_for_age(date ? date->daysTo(as_of_date) : 0);
        double& sum = bucket == bill_wise::B0_30    ? b.b0_30
                      : bucket == bill_wise::B31_60 ? b.b31_60
                      : bucket == bill_wise::B61_90 ? b.b61_90
                                                    : b.b90p;
        sum += at.value();
        total += at.value();
    }
    b.b0_30 = round2(b.b0_30);
    b.b31_60 = round2(b.b31_60);
    b.b61_90 = round2(b.b61_90);
    b.b90p = round2(b.b90p);
    out.total = round2(total);
    return out;
}
