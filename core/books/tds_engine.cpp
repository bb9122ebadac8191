/*
 * Works out the TDS to withhold from an amount owed to a ledger. should_deduct decides whether TDS
 * applies and taxes the whole amount; deduction_on_payment starts from that result and recomputes
 * it without the part that settles bills already taxed. That part comes from taxed_share_cents,
 * which replays the ledger's history oldest first in whole cents, so repeated subtraction leaves
 * no rounding residue.
 */
#include "core/books/tds_engine.h"

#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <algorithm>
#include <cmath>
#include <deque>

// Returns a pointer into TDS_SECTIONS rather than a copy, or null when no section matches exactly.
const TdsSection* TDSEngine::find_section(const QString& section)
{
    for (const TdsSection& s : TDS_SECTIONS)
        if (section == QLatin1String(s.section))
            return &s;
    return nullptr;
}

TDSEngine::TDSEngine(Database db, qint64 company_id) : db_(std::move(db)), company_id_(company_id) {}

std::optional<TdsDeduction> TDSEngine::should_deduct(qint64 ledger_id, double amount)
{
    if (country::active_profile().tax_system != QLatin1String(country::TAX_IN_GST))
        return std::nullopt;
    const auto row = db_.execute(QStringLiteral("SELECT is_tds_applicable, tds_section, tds_rate FROM ledgers "
                                                "WHERE id = ? AND company_id = ?"),
                                 {ledger_id, company_id_})
                         .fetchone();
    if (!row || row->integer(u"is_tds_applicable") == 0)
        return std::nullopt;

    const QString section = row->text(u"tds_section");
    double rate = row->real(u"tds_rate");
    // A nonzero rate on the ledger wins over the section's. An unknown section leaves the rate at
    // zero, which ends in no deduction.
    if (rate == 0.0) {
        const TdsSection* s = find_section(section);
        rate = s ? s->rate : 0.0;
    }
    if (rate == 0.0)
        return std::nullopt;

    TdsDeduction d;
    d.section = section;
    d.rate = rate;
    d.gross = amount;
    d.tds_amount = round2(amount * rate / 100.0);
    // Net is taken from the rounded tax so that the two add up to the gross: 999.99 at 10% gives
    // 100.00 and 899.99.
    d.net_amount = round2(amount - d.tds_amount);
    return d;
}

// Returns how much of a payment falls on bills that already booked TDS. The payment must not be
// posted yet, or its own debit line would be replayed as an earlier payment.
qint64 TDSEngine::taxed_share_cents(qint64 ledger_id, qint64 payment_cents)
{
    // The ledger's bills in the order booked; payments settle the oldest
    // first, and a payment beyond every bill stands as an advance that the
    // next bill uses up.
    struct Bill {
        qint64 cents;
        bool taxed;
    };
    std::deque<Bill> open;
    qint64 advance = 0;
    const auto bill = [&](qint64 cents, bool taxed) {
        const qint64 used = std::min(advance, cents);
        advance -= used;
        // A bill fully covered by the advance, or one of zero, is not queued, so open bills have a
        // positive remainder.
        if (cents > used)
            open.push_back({cents - used, taxed});
    };
    const auto pay = [&](qint64 cents) {
        while (cents > 0 && !open.empty()) {
            Bill& b = open.front();
            const qint64 used = std::min(b.cents, cents);
            b.cents -= used;
            cents -= used;
            if (b.cents == 0)
                open.pop_front();
        }
        // Zero unless the payment outlasted the open bills.
        advance += cents;
    };

    const auto ledger = db_.execute(QStringLiteral("SELECT opening_balance, opening_type FROM ledgers "
                                                   "WHERE id = ? AND company_id = ?"),
                                    {ledger_id, company_id_})
                            .fetchone();
    if (!ledger)
        return 0;
    // The side comes from opening_type, so the sign of the balance is dropped. A Cr opening
    // becomes the oldest bill, untaxed; a Dr opening becomes an advance.
    const qint64 opening = to_cents(std::abs(ledger->real(u"opening_balance")));
    if (ledger->text(u"opening_type") == QLatin1String("Cr"))
        bill(opening, false);
    else if (ledger->text(u"opening_type") == QLatin1String("Dr"))
        pay(opening);

    // A bill booked its TDS when its voucher credits TDS Payable.
    const Cursor lines = db_.execute(
        QStringLiteral("SELECT vl.dr_amount, vl.cr_amount, EXISTS (SELECT 1 FROM voucher_lines t "
                       "  WHERE t.voucher_id = v.id AND t.cr_amount > 0 AND (t.tax_type = 'TDS' "
                       "  OR t.ledger_id IN (SELECT id FROM ledgers WHERE company_id = ? AND name = 'TDS Payable'))) "
                       "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                       "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0 "
                       "ORDER BY v.voucher_date, v.id, vl.id"),
        {company_id_, ledger_id, company_id_});
    for (const Row& r : lines.rows()) {
        const qint64 cr = to_cents(r[1].toDouble());
        const qint64 dr = to_cents(r[0].toDouble());
        if (cr > 0)
            bill(cr, r[2].toLongLong() != 0);
        if (dr > 0)
            pay(dr);
    }
    // The payment settles the oldest open bills too; its share on bills that
    // booked their TDS is taxed already.
    qint64 taxed = 0;
    // With 1000 untaxed then 500 taxed still open, a payment of 1200 takes 1000 from the first and
    // 200 from the second, so 200 is returned. Whatever exceeds the open bills counts as untaxed.
    for (const Bill& b : open) {
        if (payment_cents <= 0)
            break;
        const qint64 used = std::min(b.cents, payment_cents);
        taxed += b.taxed ? used : 0;
        payment_cents -= used;
    }
    return taxed;
}

std::optional<TdsDeduction> TDSEngine::deduction_on_payment(qint64 ledger_id, double amount)
{
    std::optional<TdsDeduction> d = should_deduct(ledger_id, amount);
    if (!d)
        return d;
    d->already_taxed = double(taxed_share_cents(ledger_id, to_cents(amount))) / 100.0;
    // Continuing that example at 10%, tax falls on 1200 - 200 = 1000, giving 100 and a net of
    // 1100. The gross stays at the full payment.
    d->tds_amount = round2((amount - d->already_taxed) * d->rate / 100.0);
    d->net_amount = round2(amount - d->tds_amount);
    return d;
}

// Finds the ledger by its exact name, the same literal that taxed_share_cents uses to recognise a
// taxed bill, so the two must change together.
qint64 TDSEngine::get_tds_payable_ledger()
{
    const QVariant id = db_.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                                    {company_id_, QStringLiteral("TDS Payable")})
                            .scalar();
    if (id.isNull())
        throw UserError(QStringLiteral("TDS Payable ledger not found."));
    return id.toLongLong();
}
