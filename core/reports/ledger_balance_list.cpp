/*
 * Reads the ledgers in one query and their voucher totals in one call, then joins them by ledger
 * id. The vectors out, openings and ids are filled together, so one index means one ledger in
 * each.
 */
#include "core/reports/ledger_balance_list.h"

#include "core/platform/row_reader.h"
#include "core/books/ledger_sums.h"

#include <cmath>

QVector<LedgerBalanceLine> ledger_balance_list(const Database& db, qint64 company_id)
{
    struct Opening {
        double amount = 0.0;
        bool dr = true;
    };
    QVector<LedgerBalanceLine> out;
    QVector<Opening> openings;
    QVector<qint64> ids;
    {
        SharedTexts groups;
        RowReader r(db,
                    QStringLiteral("SELECT l.id, l.name, g.name, l.opening_balance, l.opening_type "
                                   "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                   "WHERE l.company_id = ? AND l.active = 1 ORDER BY g.nature, g.name, l.name"),
                    {company_id});
        while (r.next()) {
            LedgerBalanceLine line;
            line.id = r.integer(0);
            line.name = r.text(1);
            line.group = groups.text(r.utf8(2));
            out.append(std::move(line));
            ids.append(r.integer(0));
            // The side comes from the type alone, so the amount's sign is dropped. A null type
            // counts as debit.
            openings.append({std::abs(r.real(3)), r.is_null(4) || r.utf8(4) == QByteArrayView("Dr")});
        }
    }
    // Of every date: what the live vouchers brought each ledger.
    const QHash<qint64, LineTotals> totals = ledger_totals(db, company_id, ids, QString(), QString(), QString());
    for (int i = 0; i < out.size(); ++i) {
        const LineTotals t = totals.value(out[i].id);
        // Debit is positive: an opening of 500 Cr with debits 200 and credits 100 gives -400,
        // listed as 400 Cr.
        const double net = (openings[i].dr ? openings[i].amount : -openings[i].amount) + t.dr - t.cr;
        out[i].balance = std::abs(net);
        out[i].type = net >= 0 ? QStringLiteral("Dr") : QStringLiteral("Cr");
    }
    return out;
}
