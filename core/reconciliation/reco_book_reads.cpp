#include "core/reconciliation/reco_book_reads.h"

#include "core/platform/money.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace reco_reads {

double ledger_book_balance(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of_date)
{
    const auto ledger = db.execute(QStringLiteral("SELECT opening_balance, opening_type FROM ledgers "
                                                  "WHERE id = ? AND company_id = ?"),
                                   {ledger_id, company_id})
                            .fetchone();
    if (!ledger)
        return 0.0;
    double opening = ledger->real(u"opening_balance");
    if (ledger->text(u"opening_type") == QLatin1String("Cr"))
        opening = -opening;
    // Every line of the ledger is summed from its amounts index alone; the
    // lines of cancelled vouchers and of vouchers dated after the day are
    // taken off again, found through the vouchers' small partial indexes.
    // Walking every voucher of the company by date costs several times more.
    const auto sums =
        db.execute(QStringLiteral("SELECT (SELECT TOTAL(dr_amount) - TOTAL(cr_amount) FROM voucher_lines "
                                  "WHERE ledger_id = ?1) AS all_lines, "
                                  "(SELECT TOTAL(vl.dr_amount) - TOTAL(vl.cr_amount) FROM vouchers v "
                                  "CROSS JOIN voucher_lines vl ON vl.ledger_id = ?1 AND vl.voucher_id = v.id "
                                  "WHERE v.company_id = ?2 AND v.is_cancelled <> 0) AS cancelled, "
                                  "(SELECT TOTAL(vl.dr_amount) - TOTAL(vl.cr_amount) FROM vouchers v "
                                  "CROSS JOIN voucher_lines vl ON vl.ledger_id = ?1 AND vl.voucher_id = v.id "
                                  "WHERE v.company_id = ?2 AND v.is_cancelled = 0 AND v.voucher_date > ?3) AS later"),
                   {ledger_id, company_id, as_of_date})
            .fetchone();
    return round2(opening + (sums->real(u"all_lines") - sums->real(u"cancelled") - sums->real(u"later")));
}

void sort_rows_by_date(QVector<Row>& rows, int date_column, int tie_column)
{
    struct Key {
        QString date;
        qint64 tie;
        bool operator<(const Key& o) const { return date != o.date ? date < o.date : tie < o.tie; }
    };
    std::vector<Key> keys;
    keys.reserve(size_t(rows.size()));
    for (const Row& r : rows)
        keys.push_back({r[date_column].toString(), tie_column < 0 ? 0 : r[tie_column].toLongLong()});
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
    QVector<Row> sorted;
    sorted.reserve(rows.size());
    for (qsizetype i : order)
        sorted.append(std::move(rows[i]));
    rows = std::move(sorted);
}

} // namespace reco_reads
