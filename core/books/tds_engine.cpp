#include "core/books/tds_engine.h"

#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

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

qint64 TDSEngine::get_tds_payable_ledger()
{
    const QVariant id = db_.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                                    {company_id_, QStringLiteral("TDS Payable")})
                            .scalar();
    if (id.isNull())
        throw UserError(QStringLiteral("TDS Payable ledger not found."));
    return id.toLongLong();
}
