/*
 * Keeps three records of a flat in step: the credits on its ledger, the bills those credits
 * settle, and the demands that receipts have paid. The table rwa_demand_receipts ties them
 * together: its rows say how much of which receipt paid which demand, and credit held for a demand
 * still outside the books is kept away from other bills. Settling writes allocations through
 * BillWiseEngine and mirrors them into the demands; a cancelled voucher is taken back out and its
 * flats are settled again. A one-time pass brings older receipts into the same records, and must
 * link demands before it settles the flats.
 */
#include "app/services/dues/dues_settlement.h"

#include "app/models/rwa_schema.h"
#include "app/services/users/audit.h"
#include "core/books/bill_wise.h"
#include "core/books/voucher_followers.h"
#include "core/country/money_text.h"
#include "core/platform/actor.h"
#include "core/platform/money.h"

#include <QHash>
#include <QPair>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

namespace {

// Set once the books' past receipts were set against their bills.
const QString PAST_RECEIPTS_SETTLED = QStringLiteral("books.past_receipts_settled");

// What receipt `voucher_id` holds, of the ledger's flats' demands not in the
// books: its part payments of open and written-off demands.
double held_for_demands(const Database& db, qint64 company_id, qint64 ledger_id, qint64 voucher_id)
{
    // From the receipt to the demands it paid, each by its index.
    return round2(db.execute(QStringLiteral("SELECT COALESCE(SUM(r.amount), 0) FROM rwa_demand_receipts r "
                                            "CROSS JOIN rwa_invoices i ON i.id = r.invoice_id "
                                            "CROSS JOIN rwa_flats f ON f.id = i.flat_id "
                                            "WHERE r.company_id = ?1 AND r.voucher_id = ?3 "
                                            "AND f.company_id = ?1 AND f.ledger_id = ?2 "
                                            "AND i.lifecycle IN ('RAISED', 'DISPUTED', 'WRITTEN_OFF')"),
                                     {company_id, ledger_id, voucher_id})
                          .scalar()
                          .toDouble());
}

// Asks SQLite's own catalogue, because a query on a table that does not exist is an error. The
// callers take a missing table to mean there is nothing to settle.
bool has_demand_receipts(const Database& db)
{
    return db.execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'rwa_demand_receipts'"))
        .fetchone()
        .has_value();
}

} // namespace

// The part of each unsettled credit that may pay any bill of the ledger. A receipt of 5,000 that
// paid 2,000 of a demand still RAISED gives 3,000 here. Once the demand is CONVERTED its row no
// longer counts as held, since its tax invoice is then a bill that takes the credit itself.
QVector<PartyCredit> DuesSettlement::free_credits(qint64 ledger_id) const
{
    // Most flats have no credit left, or one a demand holds: a few credits,
    // each asked what demands hold of it.
    QVector<PartyCredit> out;
    for (PartyCredit c : BillWiseEngine(db_, company_id_).unsettled_credits(ledger_id)) {
        c.amount = round2(c.amount - held_for_demands(db_, company_id_, ledger_id, c.voucher_id));
        // Compared in cents, so a credit wholly held by demands, or left with a rounding
        // remainder, is dropped and is not offered as zero.
        if (to_cents(c.amount) > 0)
            out << c;
    }
    return out;
}

// Adds the link between receipt and demand and nothing more: paid_amount is left alone, so a
// caller whose payment is not yet counted there has to raise it. The same receipt may be recorded
// for a demand more than once; readers add the rows up.
void DuesSettlement::record_demand_receipt(qint64 invoice_id, qint64 voucher_id, double amount) const
{
    // A zero or negative amount leaves no row, so callers can pass on what was used without
    // checking it first.
    if (to_cents(amount) <= 0)
        return;
    Transaction tx(db_);
    tx.execute(QStringLiteral("INSERT INTO rwa_demand_receipts (company_id, invoice_id, voucher_id, amount) "
                              "VALUES (?, ?, ?, ?)"),
               {company_id_, invoice_id, voucher_id, round2(amount)});
    tx.commit();
}

// Sets the ledger's free credits against its open bills and returns the sum settled, 0 when no
// credit is free. Where a settled bill is a demand's tax invoice, the demand gets a receipt row
// and a higher paid_amount in the same transaction, so the books and the demand cannot disagree
// about it.
double DuesSettlement::settle_flat(qint64 ledger_id) const
{
    const QVector<PartyCredit> credits = free_credits(ledger_id);
    if (credits.isEmpty())
        return 0.0;
    Transaction tx(db_);
    // Read before the engine writes: allocations with a higher id are the ones this call made.
    // Taken after settle_credits it would find none, and the demands would miss their payments.
    const qint64 last = db_.execute(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM bill_allocations")).scalar().toLongLong();
    const double settled = BillWiseEngine(db_, company_id_).settle_credits(ledger_id, credits);
    // What settled a demand's tax invoice paid that demand.
    QHash<qint64, qint64> demand_of_voucher;
    // Maps each tax invoice's voucher back to the demand it was booked from. CROSS JOIN makes
    // SQLite keep the written order, from the ledger's flats to their invoices.
    for (const Row& r : db_.execute(QStringLiteral("SELECT i.id, i.voucher_id FROM rwa_flats f "
                                                   "CROSS JOIN rwa_invoices i ON i.flat_id = f.id "
                                                   "WHERE f.company_id = ? AND f.ledger_id = ? "
                                                   "AND i.doc_type = 'PROFORMA' AND i.voucher_id IS NOT NULL"),
                                    {company_id_, ledger_id})
                            .rows())
        demand_of_voucher.insert(r[1].toLongLong(), r[0].toLongLong());
    if (!demand_of_voucher.isEmpty()) {
        // The rows just written, found by their ids alone.
        for (const Row& r : db_.execute(QStringLiteral("SELECT b.voucher_id, a.voucher_id, a.amount FROM bill_allocations a "
                                                       "JOIN bill_references b ON b.id = a.bill_ref_id "
                                                       "WHERE a.id > ? AND +a.company_id = ? AND +a.ledger_id = ? "
                                                       "ORDER BY a.id"),
                                        {last, company_id_, ledger_id})
                                .rows()) {
            // Gives 0 for a bill that no demand was converted into, such as a late fee; that
            // allocation stands in the books alone.
            const qint64 demand = demand_of_voucher.value(r[0].toLongLong());
            if (!demand)
                continue;
            record_demand_receipt(demand, r[1].toLongLong(), r[2].toDouble());
            // The payable is settled_amount where an adjustment has set one, else amount, and
            // paid_amount is capped at it. With amount 1,000, settled_amount 900 and 500 paid, an
            // allocation of 400 brings it to 900.
            tx.execute(QStringLiteral("UPDATE rwa_invoices SET paid_amount = MIN(COALESCE(settled_amount, amount, 0), "
                                      "ROUND(COALESCE(paid_amount, 0) + ?, 2)) WHERE id = ?"),
                       {round2(r[2].toDouble()), demand});
        }
    }
    tx.commit();
    return settled;
}

// The bill opened by a sales voucher, the first if there are several, or 0 if it opened none. On 0
// settle_tax_invoice does nothing at all.
qint64 DuesSettlement::tax_invoice_bill(qint64 sales_voucher_id) const
{
    const QVector<qint64> bills = BillWiseEngine(db_, company_id_).bills_of_voucher(sales_voucher_id);
    return bills.isEmpty() ? 0 : bills.first();
}

// Settles one tax invoice, first with the receipts that paid its demand and then, if
// `from_advance`, with the flat's free credit. It does not touch the demand's paid_amount or
// lifecycle; both are the caller's to write.
void DuesSettlement::settle_tax_invoice(qint64 invoice_id, qint64 ledger_id, qint64 sales_voucher_id,
                                        bool from_advance) const
{
    const qint64 bill = tax_invoice_bill(sales_voucher_id);
    if (bill == 0)
        return;
    Transaction tx(db_);
    BillWiseEngine engine(db_, company_id_);
    const QVector<qint64> only{bill};
    // The demand's own payments, oldest first, for what each paid of it.
    QHash<qint64, double> paid_by;
    // The unary plus keeps SQLite from using an index on company_id, leaving the far narrower
    // invoice_id to find the rows. Rows of one receipt are summed, so each receipt has a single
    // limit below.
    for (const Row& r : db_.execute(QStringLiteral("SELECT voucher_id, SUM(amount) FROM rwa_demand_receipts "
                                                   "WHERE +company_id = ? AND invoice_id = ? GROUP BY voucher_id"),
                                    {company_id_, invoice_id})
                            .rows())
        paid_by.insert(r[0].toLongLong(), round2(r[1].toDouble()));
    QVector<PartyCredit> own;
    // Reads the raw credits, not free_credits: while the demand is still open, its own payments
    // count as held and would be subtracted from the very credits wanted here.
    for (PartyCredit c : engine.unsettled_credits(ledger_id)) {
        if (!paid_by.contains(c.voucher_id))
            continue;
        // A receipt may have paid other things too. One of 5,000 that paid 2,000 of this demand
        // settles at most 2,000 of its invoice, and the other 3,000 stays for the rest of the
        // flat's dues.
        c.amount = std::min(c.amount, paid_by.value(c.voucher_id));
        own << c;
    }
    engine.settle_credits(ledger_id, own, only);
    if (from_advance) {
        // The advance pays the rest; each receipt it came from paid the demand that much.
        for (const PartyCredit& c : free_credits(ledger_id)) {
            // Credits go in one at a time because the engine returns only a total, and the demand
            // needs a row for what each receipt gave. The first credit that settles nothing ends
            // the loop: the bill takes no more.
            const double used = engine.settle_credits(ledger_id, {c}, only);
            if (to_cents(used) == 0)
                break;
            record_demand_receipt(invoice_id, c.voucher_id, used);
        }
    }
    tx.commit();
}

// Undoes what a cancelled voucher paid on demands. The order matters: the rows are read to lower
// paid_amount, then deleted, and only then are the flats settled, because free_credits would still
// count those rows as held. A demand with 3,000 paid, 2,000 of it by this voucher, goes back to
// 1,000. Its lifecycle stays as it is, so a converted demand is owed again on its tax invoice.
void DuesSettlement::after_cancel(qint64 voucher_id) const
{
    if (!has_demand_receipts(db_))
        return;
    Transaction tx(db_);
    for (const Row& r : db_.execute(QStringLiteral("SELECT invoice_id, amount FROM rwa_demand_receipts "
                                                   "WHERE company_id = ? AND voucher_id = ?"),
                                    {company_id_, voucher_id})
                            .rows())
        tx.execute(QStringLiteral("UPDATE rwa_invoices SET paid_amount = MAX(0, ROUND(COALESCE(paid_amount, 0) - ?, 2)) "
                                  "WHERE id = ? AND company_id = ?"),
                   {round2(r[1].toDouble()), r[0].toLongLong(), company_id_});
    tx.execute(QStringLiteral("DELETE FROM rwa_demand_receipts WHERE company_id = ? AND voucher_id = ?"),
               {company_id_, voucher_id});
    // From the voucher's few lines to their flats: SQLite would otherwise
    // walk every flat and look for the voucher on each one's ledger.
    for (const Row& r : db_.execute(QStringLiteral("SELECT DISTINCT vl.ledger_id FROM voucher_lines vl "
                                                   "CROSS JOIN rwa_flats f ON f.ledger_id = vl.ledger_id AND "
                                                   "f.company_id = ? WHERE vl.voucher_id = ?"),
                                    {company_id_, voucher_id})
                            .rows())
        settle_flat(r[0].toLongLong());
    tx.commit();
}

// Registers after_cancel as the "society_dues" step of voucher cancellation. The step is handed
// whichever database the cancel ran in, so it first checks that this is a society's file.
void DuesSettlement::follow_cancellations()
{
    voucher_followers::set_cancel_step(QStringLiteral("society_dues"),
                                       [](const Database& db, qint64 company_id, qint64 voucher_id) {
                                           if (is_society_file(db))
                                               DuesSettlement(db, company_id).after_cancel(voucher_id);
                                       });
}

// Also true when the receipts table is missing, since such books have nothing to settle. Otherwise
// the marker row in rwa_settings decides, whatever its value.
bool DuesSettlement::past_receipts_settled() const
{
    return !has_demand_receipts(db_)
           || db_.execute(QStringLiteral("SELECT 1 FROM rwa_settings WHERE company_id = ? AND key = ?"),
                          {company_id_, PAST_RECEIPTS_SETTLED})
                  .fetchone()
                  .has_value();
}

// Runs once per company, in one transaction, in a fixed order: missing late-fee bills are opened,
// demands are linked to their receipts, then each flat's remaining credit is settled. Settling
// flats before linking would let other bills use up money that had paid a demand. `ran` is false
// when the table is missing or the marker was already there.
DuesSettlement::PastSettlement DuesSettlement::settle_past_receipts_once(
    const std::function<void(int, int)>& progress) const
{
    PastSettlement out;
    if (!has_demand_receipts(db_))
        return out;
    Transaction tx(db_);
    // Checked inside the transaction that later writes the marker. Leaving here commits nothing,
    // and nothing has been written yet.
    if (db_.execute(QStringLiteral("SELECT 1 FROM rwa_settings WHERE company_id = ? AND key = ?"),
                    {company_id_, PAST_RECEIPTS_SETTLED})
            .fetchone())
        return out;
    out.ran = true;
    BillWiseEngine engine(db_, company_id_);
    engine.read_party_groups();
    const qint64 last_allocation =
        db_.execute(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM bill_allocations")).scalar().toLongLong();

    // The bill each voucher opened, read once.
    QHash<qint64, qint64> bill_of_voucher;
    for (const Row& r : db_.execute(QStringLiteral("SELECT id, voucher_id FROM bill_references WHERE company_id = ? "
                                                   "AND voucher_id IS NOT NULL"),
                                    {company_id_})
                            .rows())
        bill_of_voucher.insert(r.integer(u"voucher_id"), r.integer(u"id"));

    // Late fees were journals without a bill of their own.
    for (const Row& r : db_.execute(QStringLiteral("SELECT lf.voucher_id, lf.period, v.voucher_date, f.ledger_id, "
                                                   "(SELECT SUM(vl.dr_amount) - SUM(vl.cr_amount) FROM voucher_lines vl "
                                                   " WHERE vl.voucher_id = v.id AND vl.ledger_id = f.ledger_id) AS charge "
                                                   "FROM rwa_late_fees lf JOIN rwa_flats f ON f.id = lf.flat_id "
                                                   "JOIN vouchers v ON v.id = lf.voucher_id AND v.is_cancelled = 0 "
                                                   "WHERE lf.company_id = ? AND f.ledger_id IS NOT NULL ORDER BY lf.id"),
                                    {company_id_})
                            .rows()) {
        // The voucher's net debit on the flat's own ledger, so tax charged to the flat is
        // included: a fee of 100 with 18 GST opens a bill of 118.
        const double charge = round2(r.real(u"charge"));
        const qint64 voucher = r.integer(u"voucher_id");
        // A bill is opened only for a real charge, on a ledger with a party group, whose voucher
        // has none yet. Adding it to the map at once keeps a second late-fee row of the same
        // voucher from opening another.
        if (to_cents(charge) > 0 && !bill_of_voucher.contains(voucher)
            && !engine.party_group(r.integer(u"ledger_id")).isEmpty())
            bill_of_voucher.insert(voucher, engine.record_bill(r.integer(u"ledger_id"),
                                                               QStringLiteral("LATE-FEE ") + r.text(u"period"),
                                                               r.text(u"voucher_date"), charge, voucher));
    }

    // A demand's payments were receipts narrated after it: they paid it.
    struct Demand {
        qint64 id;
        QString number;
        qint64 ledger;
        // What the demand already counts as paid; the receipts linked below explain this sum and
        // do not add to it.
        double paid;
        QString lifecycle;
        // 0 for a demand that has no booked voucher.
        qint64 voucher;
    };
    // Only demands with something paid and no receipt row are taken; those already linked would
    // otherwise have their payments recorded twice.
    QVector<Demand> demands;
    for (const Row& r : db_.execute(QStringLiteral("SELECT i.id, i.invoice_number, f.ledger_id, "
                                                   "COALESCE(i.paid_amount, 0) AS paid, i.lifecycle, "
                                                   "COALESCE(i.voucher_id, 0) AS voucher "
                                                   "FROM rwa_invoices i JOIN rwa_flats f ON f.id = i.flat_id "
                                                   "WHERE i.company_id = ? AND i.doc_type = 'PROFORMA' "
                                                   "AND f.ledger_id IS NOT NULL AND COALESCE(i.paid_amount, 0) > 0 "
                                                   "AND NOT EXISTS (SELECT 1 FROM rwa_demand_receipts d "
                                                   "WHERE d.invoice_id = i.id) ORDER BY i.invoice_date, i.id"),
                                    {company_id_})
                            .rows())
        demands << Demand{r.integer(u"id"), r.text(u"invoice_number"), r.integer(u"ledger_id"),
                          round2(r.real(u"paid")), r.text(u"lifecycle"), r.integer(u"voucher")};
    // Read once: the receipts narrated after a demand, by flat ledger and narration.
    struct Receipt {
        qint64 id;
        QString date;
        // The receipt's net credit on this flat's ledger, which may be less than the whole
        // voucher.
        double amount;
    };
    QHash<QPair<qint64, QString>, QVector<Receipt>> narrated;
    for (const Row& r : db_.execute(QStringLiteral("SELECT v.id, v.voucher_date, v.narration, vl.ledger_id, "
                                                   "SUM(vl.cr_amount) - SUM(vl.dr_amount) AS paid "
                                                   "FROM vouchers v JOIN voucher_lines vl ON vl.voucher_id = v.id "
                                                   "JOIN rwa_flats f ON f.ledger_id = vl.ledger_id AND f.company_id = v.company_id "
                                                   "WHERE v.company_id = ? AND v.voucher_type = 'RECEIPT' "
                                                   "AND v.is_cancelled = 0 AND v.narration LIKE 'Receipt vs %' "
                                                   "GROUP BY v.id, vl.ledger_id ORDER BY v.voucher_date, v.id"),
                                    {company_id_})
                            .rows())
        narrated[{r.integer(u"ledger_id"), r.text(u"narration")}]
            << Receipt{r.integer(u"id"), r.text(u"voucher_date"), round2(r.real(u"paid"))};
    // Receipts already given to a demand, so that one receipt is never linked to two, even if two
    // demands of a ledger share a number.
    QSet<qint64> linked;
    for (const Demand& d : std::as_const(demands)) {
        double left = d.paid;
        QVector<PartyCredit> own;
        // The narration must match the demand's number exactly, and the receipts come oldest
        // first. One with further text after the number is not linked here; its credit goes to the
        // flat's oldest bills later.
        for (const Receipt& receipt : narrated.value({d.ledger, QStringLiteral("Receipt vs ") + d.number})) {
            if (to_cents(left) <= 0)
                break;
            if (linked.contains(receipt.id))
                continue;
            // Takes no more than the demand still lacks. For 5,000 paid and receipts of 3,000 and
            // 2,500, the links are 3,000 and 2,000, and the last 500 stays free for other bills.
            const double amount = round2(std::min(left, receipt.amount));
            record_demand_receipt(d.id, receipt.id, amount);
            linked.insert(receipt.id);
            own << PartyCredit{receipt.id, receipt.date, amount};
            left = round2(left - amount);
        }
        // A converted demand's receipts settle its tax invoice.
        const qint64 bill = d.voucher ? bill_of_voucher.value(d.voucher) : 0;
        // For a demand not converted there is no invoice bill to settle; its new rows alone hold
        // the money back from settle_flat below.
        if (d.lifecycle == QLatin1String("CONVERTED") && bill && !own.isEmpty())
            engine.settle_credits(d.ledger, own, QVector<qint64>{bill});
    }

    // Every other past receipt of a flat: oldest bill first.
    QSet<qint64> ledgers;
    for (const Row& r : db_.execute(QStringLiteral("SELECT DISTINCT ledger_id FROM rwa_flats WHERE company_id = ? "
                                                   "AND ledger_id IS NOT NULL AND ledger_id <> 0"),
                                    {company_id_})
                            .rows())
        ledgers.insert(r[0].toLongLong());
    int done = 0;
    for (qint64 ledger : std::as_const(ledgers)) {
        settle_flat(ledger);
        // Called after each ledger, on the calling thread and with the transaction still open, so
        // the figures reported are not committed yet.
        if (progress)
            progress(++done, int(ledgers.size()));
    }

    // Counts only allocations above the id noted at the start, which covers both the converted
    // demands' invoices and the flats settled after them. An aggregate without GROUP BY returns
    // one row even when nothing matched, so the result can be dereferenced.
    const auto made = db_.execute(QStringLiteral("SELECT COUNT(DISTINCT a.voucher_id), COUNT(DISTINCT a.bill_ref_id), "
                                                 "COUNT(DISTINCT a.ledger_id), COALESCE(SUM(a.amount), 0) "
                                                 "FROM bill_allocations a WHERE +a.company_id = ? AND a.id > ? "
                                                 "AND a.bill_ref_id IS NOT NULL"),
                                  {company_id_, last_allocation})
                          .fetchone();
    out.receipts = int((*made)[0].toLongLong());
    out.bills = int((*made)[1].toLongLong());
    out.flats = int((*made)[2].toLongLong());
    out.amount = round2((*made)[3].toDouble());
    const auto open = db_.execute(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(b.pending_amount), 0) "
                                                 "FROM bill_references b JOIN rwa_flats f ON f.ledger_id = b.ledger_id "
                                                 "AND f.company_id = b.company_id WHERE b.company_id = ? "
                                                 "AND ROUND(b.pending_amount, 2) <> 0"),
                                  {company_id_})
                          .fetchone();
    out.open_bills = int((*open)[0].toLongLong());
    out.open_amount = round2((*open)[1].toDouble());
    // Committed together with the settlement, so the marker cannot stand without the work it
    // vouches for.
    tx.execute(QStringLiteral("INSERT INTO rwa_settings (company_id, key, value) VALUES (?, ?, datetime('now'))"),
               {company_id_, PAST_RECEIPTS_SETTLED});
    tx.commit();

    // Logged after the commit, and only if some receipt was set against a bill. A later call stops
    // at the marker, so the entry is not repeated.
    if (out.receipts > 0) {
        const QString summary =
            QStringLiteral("Past receipts set against the flats' bills, oldest first: %1 receipt(s), %2, against %3 "
                           "bill(s) of %4 flat(s); %5 bill(s) no receipt reaches stay open, %6.")
                .arg(out.receipts)
                .arg(fmt_money(out.amount))
                .arg(out.bills)
                .arg(out.flats)
                .arg(out.open_bills)
                .arg(fmt_money(out.open_amount));
        qInfo("%s", qPrintable(summary));
        AuditLogService(CompanySession(db_, company_id_))
            .record(Actor::for_system(QStringLiteral("settling past receipts")), QStringLiteral("settle_past_receipts"),
                    QStringLiteral("bills"), std::nullopt, summary);
    }
    return out;
}
