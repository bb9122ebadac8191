/*
 * Adds up the bill references of each voucher in one query and keeps the totals in memory, so that
 * paid() answers by lookup alone. The two public readers differ only in the condition they pass to
 * read().
 */
#include "app/services/billing/invoice_bills.h"

#include "core/platform/money.h"

// `where` becomes part of the SQL text, so it must be a fixed fragment with its values in `args`.
InvoiceBills InvoiceBills::read(const Database& db, const QString& where, const QVariantList& args)
{
    InvoiceBills out;
    for (const Row& r : db.execute(QStringLiteral("SELECT voucher_id, SUM(bill_amount), SUM(pending_amount), "
                                                  "MAX(pending_amount) FROM bill_references WHERE ")
                                       + where + QStringLiteral(" AND bill_amount > 0 GROUP BY voucher_id"),
                                   args)
                            .rows())
        out.bills_.insert(r[0].toLongLong(),
                          Bills{to_cents(r[1].toDouble()), to_cents(r[2].toDouble()), to_cents(r[3].toDouble())});
    return out;
}

InvoiceBills InvoiceBills::of_company(const Database& db, qint64 company_id)
{
    return read(db, QStringLiteral("company_id = ? AND voucher_id IS NOT NULL"), {company_id});
}

InvoiceBills InvoiceBills::of_voucher(const Database& db, qint64 company_id, qint64 voucher_id)
{
    return read(db, QStringLiteral("company_id = ? AND voucher_id = ?"), {company_id, voucher_id});
}

std::optional<BillPaid> InvoiceBills::paid(qint64 voucher_id) const
{
    const auto it = bills_.constFind(voucher_id);
    if (it == bills_.cend())
        return std::nullopt;
    // The largest pending amount decides, not the sum: a bill at -50 would otherwise hide another
    // still owing 50.
    if (it->most_pending <= 0)
        return BillPaid::FULL;
    return it->pending < it->billed ? BillPaid::PART : BillPaid::NOTHING;
}
