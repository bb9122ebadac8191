#pragma once
// A party's credits left to set against its bills, summed here from its
// lines on the company's live vouchers and the allocations each voucher made
// against bills: what the kept figures must come to. `side` is 1 for a
// debtor (its credits), -1 for a creditor (its debits). Oldest voucher date
// first, then by voucher id.

#include "core/books/bill_wise.h"
#include "core/platform/database.h"
#include "core/platform/money.h"

#include <QVector>

#include <algorithm>

inline QVector<PartyCredit> credits_from_lines(const Database& db, qint64 company_id, qint64 ledger_id, int side)
{
    QVector<PartyCredit> out;
    for (const Row& r : db.execute(QStringLiteral("SELECT vl.voucher_id, v.voucher_date, SUM(vl.cr_amount) - "
                                                  "SUM(vl.dr_amount), (SELECT COALESCE(SUM(a.amount), 0) "
                                                  "FROM bill_allocations a WHERE a.company_id = v.company_id "
                                                  "AND a.ledger_id = vl.ledger_id AND a.voucher_id = vl.voucher_id "
                                                  "AND a.bill_ref_id IS NOT NULL) "
                                                  "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                                  "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                                                  "GROUP BY vl.voucher_id"),
                                   {ledger_id, company_id})
                            .rows())
        if (const double left = round2(side * r[2].toDouble() - r[3].toDouble()); to_cents(left) > 0)
            out.append(PartyCredit{r[0].toLongLong(), r[1].toString(), left});
    std::sort(out.begin(), out.end(), [](const PartyCredit& a, const PartyCredit& b) {
        return std::pair(a.date, a.voucher_id) < std::pair(b.date, b.voucher_id);
    });
    return out;
}
