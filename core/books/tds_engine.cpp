#include "core/books/tds_engine.h"

#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <algorithm>
#include <cmath>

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
    d.net_amount = round2(amount - d.tds_amount);
    return d;
}

std::optional<TdsDeduction> TDSEngine::deduction_on_payment(qint64 ledger_id, double amount)
{
    std::optional<TdsDeduction> d = should_deduct(ledger_id, amount);
    if (!d)
        return d;
    const QString live = QStringLiteral("FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                        "WHERE vl.ledger_id = ? AND v.company_id = ? AND v.is_cancelled = 0");
    const auto row = db_.execute(QStringLiteral("SELECT l.opening_balance, l.opening_type, "
                                                "(SELECT TOTAL(vl.cr_amount) - TOTAL(vl.dr_amount) %1) AS moved, "
                                                "(SELECT TOTAL(vl.cr_amount) %1 AND EXISTS (SELECT 1 FROM voucher_lines t "
                                                "  WHERE t.voucher_id = v.id AND t.cr_amount > 0 AND (t.tax_type = 'TDS' "
                                                "  OR t.ledger_id IN (SELECT id FROM ledgers WHERE company_id = ? "
                                                "  AND name = 'TDS Payable')))) AS billed_taxed "
                                                "FROM ledgers l WHERE l.id = ? AND l.company_id = ?")
                                     .arg(live),
                                 {ledger_id, company_id_, ledger_id, company_id_, company_id_, ledger_id, company_id_})
                         .fetchone();
    if (!row)
        return d;
    const double opening = std::abs(row->real(u"opening_balance"));
    const QString type = row->text(u"opening_type");
    const double owed = (type == QLatin1String("Cr") ? opening : type == QLatin1String("Dr") ? -opening : 0.0)
                        + row->real(u"moved");
    // What is owed is taken to settle the bills whose TDS is booked first.
    const double covered = std::max(0.0, std::min(owed, row->real(u"billed_taxed")));
    d->already_taxed = round2(std::min(amount, covered));
    d->tds_amount = round2((amount - d->already_taxed) * d->rate / 100.0);
    d->net_amount = round2(amount - d->tds_amount);
    return d;
}

qint64 TDSEngine::get_tds_payable_ledger()
{
    const QVariant id = db_.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                                    {company_id_, QStringLiteral("TDS Payable")})
                            .scalar();
    if (id.isNull())
        throw UserError(QStringLiteral("TDS Payable ledger not found."));
    return id.toLongLong();
}
