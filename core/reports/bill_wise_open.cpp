#include "core/reports/bill_wise_open.h"

#include "core/books/party_groups.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"

#include <QDate>

#include <algorithm>
#include <tuple>

namespace {

// Only the plain "YYYY-MM-DD" form of a real calendar date.
// Ranks of texts in UTF-8 byte order (SQLite's), from 1.
QHash<QByteArray, int> open_bill_ranks(QList<QByteArray> texts)
{
    std::sort(texts.begin(), texts.end());
    QHash<QByteArray, int> out;
    out.reserve(texts.size());
    for (int i = 0; i < texts.size(); ++i)
        out.insert(texts[i], i + 1);
    return out;
}

} // namespace

BillAging open_bills_aging(const Database& db, qint64 company_id, const QString& as_of, const QString& group_name)
{
    const std::optional<QDate> as_of_date = bill_wise::plain_iso_date(as_of);
    if (!as_of_date)
        throw UserError(QStringLiteral("Invalid as-of date: %1").arg(as_of));

    // What rounds to 0.00 is settled: the index is searched a little inside
    // that bound on each side, and the rest is dropped below.
    SharedTexts texts;
    QHash<qint64, QByteArray> party_name; // each ledger's name bytes
    QHash<QString, QByteArray> date_bytes;
    struct Place {
        int party = 0;
        int date = 0;
        qint64 id = 0;
        int row = 0;
    };
    QVector<Place> places;
    QVector<bill_wise::AgingRow> rows;
    QVector<bool> dated;
    for (const char* side : {"b.pending_amount > 0.004", "b.pending_amount < -0.004"}) {
        RowReader r(db,
                    QStringLiteral("SELECT b.id, b.ledger_id, l.name, b.bill_number, b.bill_date, b.bill_amount, "
                                   "b.pending_amount, b.ref_type FROM ledgers l CROSS JOIN bill_references b "
                                   "INDEXED BY idx_bill_refs_party ON b.company_id = ?1 AND b.ledger_id = l.id AND ")
                        + QLatin1String(side) + QStringLiteral(" WHERE l.group_id IN ")
                        + party_groups::ids_under_named("?1", "?2"),
                    {company_id, group_name});
        // A party's bills come together, and most share their dates with
        // the bill before: the texts are looked up only when they change.
        qint64 last_ledger = -1;
        QString last_party, last_date;
        bool have_date = false, last_null = false, have_ref = false;
        QByteArray last_bytes, last_ref_bytes;
        QString last_ref;
        while (r.next()) {
            const double pending = round2(r.real(6));
            if (pending == 0.0)
                continue;
            bill_wise::AgingRow row;
            row.bill_ref_id = r.integer(0);
            row.ledger_id = r.integer(1);
            if (row.ledger_id != last_ledger) {
                last_ledger = row.ledger_id;
                last_party = texts.text(r.utf8(2));
                if (!party_name.contains(row.ledger_id))
                    party_name.insert(row.ledger_id, r.utf8(2).toByteArray());
            }
            row.party = last_party;
            // Bill numbers are each their own: nothing to share.
            row.bill_number = QString::fromUtf8(r.utf8(3));
            const bool null_date = r.is_null(4);
            const QByteArrayView date = r.utf8(4);
            if (!have_date || null_date != last_null || QByteArrayView(last_bytes) != date) {
                have_date = true;
                last_null = null_date;
                last_bytes = date.toByteArray();
                last_date = texts.text(date);
                if (!null_date && !date_bytes.contains(last_date))
                    date_bytes.insert(last_date, last_bytes);
            }
            row.bill_date = last_date;
            row.bill_amount = round2(r.real(5));
            row.pending_amount = pending;
            const QByteArrayView ref_type = r.utf8(7);
            if (!have_ref || QByteArrayView(last_ref_bytes) != ref_type) {
                have_ref = true;
                last_ref_bytes = ref_type.toByteArray();
                last_ref = texts.text(ref_type);
            }
            row.ref_type = last_ref;
            dated.append(!r.is_null(4));
            rows.append(std::move(row));
        }
    }
    // By party name, bill date (none first) and id, texts in byte order.
    const QHash<QByteArray, int> party_rank = open_bill_ranks(party_name.values());
    const QHash<QByteArray, int> date_rank = open_bill_ranks(date_bytes.values());
    places.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        places.append({party_rank.value(party_name.value(rows[i].ledger_id)),
                       dated[i] ? date_rank.value(date_bytes.value(rows[i].bill_date)) : 0, rows[i].bill_ref_id, i});
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return std::tie(a.party, a.date, a.id) < std::tie(b.party, b.date, b.id);
    });

    BillAging aging;
    aging.as_of = as_of;
    aging.group = group_name;
    aging.rows.reserve(rows.size());
    double total = 0.0;
    bill_wise::AgingSums sums(aging, *as_of_date);
    for (const Place& place : std::as_const(places)) {
        bill_wise::AgingRow& row = rows[place.row];
        total += row.pending_amount;
        sums.add(std::move(row));
    }
    sums.finish();
    aging.total = round2(total);
    return aging;
}
