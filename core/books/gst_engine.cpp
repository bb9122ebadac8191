/*
 * Turns a base amount and a rate into the tax lines of a voucher. compute_gst takes amounts, types
 * and narrations from tax_shares, then gives each line its ledger. In both steps the active
 * country profile chooses between one US line and the Indian split, which compares the party's
 * state with the company's. The engine writes to the database only when a US tax ledger has to be
 * created, so calling tax_shares alone leaves the books unchanged.
 */
#include "core/books/gst_engine.h"

#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/platform/record_changes.h"

#include <optional>

// Built on the first call and shared afterwards. tax_shares does not consult this table, so a rate
// outside it is computed like the others.
const QMap<int, double>& GSTEngine::GST_RATES()
{
    static const QMap<int, double> rates = {{0, 0.0}, {5, 5.0}, {12, 12.0}, {18, 18.0}, {28, 28.0}};
    return rates;
}

QString GSTEngine::tax_ledger_name(const QString& gst_type, bool output)
{
    if (gst_type == QLatin1String("CGST"))
        return output ? QStringLiteral("CGST") : QStringLiteral("Input CGST");
    if (gst_type == QLatin1String("SGST"))
        return output ? QStringLiteral("SGST/UTGST") : QStringLiteral("Input SGST/UTGST");
    if (gst_type == QLatin1String("IGST"))
        return output ? QStringLiteral("IGST") : QStringLiteral("Input IGST");
    // The US types end here too, so compute_gst must pick the US ledger without asking for a name
    // by type.
    throw UserError(QStringLiteral("Unknown GST type: ") + gst_type);
}

GSTEngine::GSTEngine(Database db, qint64 company_id) : db_(std::move(db)), company_id_(company_id) {}

QString GSTEngine::normalise_state_code(const QString& code)
{
    const QString t = code.trimmed();
    if (t.isEmpty())
        return t;
    // One character outside 0-9 makes the whole code a lettered one, which is only upper-cased, so
    // "ka" and "KA" compare equal.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return t.toUpper();
    // "7", "07" and "007" are one state.
    QString digits = t;
    // The last digit stays even when it is zero: "000" shrinks to "0" and is padded to "00", not
    // to an empty code, which would read as no state.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits.rightJustified(2, QLatin1Char('0'));
}

QString GSTEngine::company_state()
{
    // An empty member means not read yet. Once it is filled, this engine does not see a later
    // change to the company's row.
    if (!company_state_.isEmpty())
        return company_state_;
    const auto row = db_.execute(QStringLiteral("SELECT state_code FROM companies WHERE id = ?"), {company_id_}).fetchone();
    company_state_ = row ? row->text(u"state_code") : QStringLiteral("07");
    return company_state_;
}

QString GSTEngine::party_state(qint64 party_ledger_id)
{
    const QVariant v = db_.execute(QStringLiteral("SELECT state_code FROM ledgers WHERE id = ? AND company_id = ?"),
                                   {party_ledger_id, company_id_})
                           .scalar();
    return v.isNull() ? QString() : v.toString();
}

qint64 GSTEngine::get_tax_ledger(const QString& gst_type, bool output)
{
    const QString name = tax_ledger_name(gst_type, output);
    const QVariant id =
        db_.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"), {company_id_, name})
            .scalar();
    // Unlike the US ledgers, a missing GST ledger is not created here: the posting stops with the
    // error.
    if (id.isNull())
        throw UserError(QStringLiteral("GST ledger '") + name + QStringLiteral("' not found. Run account seed first."));
    return id.toLongLong();
}

qint64 GSTEngine::get_us_tax_ledger(bool output)
{
    const QString name = output ? US_SALES_TAX_LEDGER : US_USE_TAX_LEDGER;
    const QString group = output ? QStringLiteral("Duties & Taxes") : QStringLiteral("Tax Assets");
    const QString side = output ? QStringLiteral("Cr") : QStringLiteral("Dr");

    const QVariant existing =
        db_.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"), {company_id_, name})
            .scalar();
    // Once the ledger exists, calls end here, without opening a transaction or raising a change.
    if (!existing.isNull())
        return existing.toLongLong();

    // Inside the posting's transaction when there is one, so a refused post
    // leaves no ledger behind; otherwise a short one of its own.
    Transaction tx(db_);
    const QVariant group_id = tx.execute(QStringLiteral("SELECT id FROM account_groups WHERE company_id = ? AND name = ?"),
                                         {company_id_, group})
                                  .scalar();
    if (group_id.isNull())
        throw UserError(QStringLiteral("Account group '") + group + QStringLiteral("' not found. Run account seed first."));
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO ledgers (company_id, group_id, name, opening_balance, opening_type, "
                                  "is_bank, is_cash, is_tds_applicable, gstin, pan, state_code, hsn_code, tds_section, "
                                  "tds_rate, bank_name, account_number, ifsc) "
                                  "VALUES (?, ?, ?, 0, ?, 0, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"),
                   {company_id_, group_id, name, side})
            .lastrowid();
    tx.commit();
    RecordChanges::raise(db_, RecordKind::Ledgers);
    return id;
}

QVector<VoucherLine> GSTEngine::tax_shares(double base_amount, double gst_rate_pct, qint64 party_ledger_id,
                                           bool is_sales)
{
    QVector<VoucherLine> lines;
    // Leaves before any state is read, so a zero rate needs neither a party nor, in compute_gst, a
    // ledger.
    if (gst_rate_pct == 0.0)
        return lines;

    // The whole tax is rounded first and split later: 1000 at 18 percent gives 180, then one IGST
    // line of 180 or two lines of 90.
    const double tax = round2(base_amount * gst_rate_pct / 100.0);
    auto make = [&](double amount, const QString& type, double rate, const QString& narration) {
        VoucherLine l;
        (is_sales ? l.cr_amount : l.dr_amount) = amount;
        l.is_tax_line = true;
        l.tax_type = type;
        l.tax_rate = rate;
        l.line_narration = narration;
        return l;
    };

    if (country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX)) {
        // A tax that rounds away gets no line: 0.05 at 5 percent is 0.0025, which rounds to 0. The
        // GST road below has no such exit.
        if (tax == 0.0)
            return lines;
        const QString rate = decimal_text(gst_rate_pct);
        if (is_sales)
            lines << make(tax, QStringLiteral("SALES_TAX"), gst_rate_pct,
                          QStringLiteral("Sales Tax @") + rate + QLatin1Char('%'));
        else
            lines << make(tax, QStringLiteral("USE_TAX"), gst_rate_pct,
                          QStringLiteral("Use Tax @") + rate + QLatin1Char('%'));
        return lines;
    }

    const QString party = normalise_state_code(party_state(party_ledger_id));
    // A party without a state code counts as within the state. Both codes are normalised first, so
    // "7" and "07" match, while "27" against "07" makes the supply inter-state.
    const bool inter_state = !party.isEmpty() && party != normalise_state_code(company_state());
    const QString itc = is_sales ? QString() : QStringLiteral("ITC ");

    if (inter_state) {
        lines << make(tax, QStringLiteral("IGST"), gst_rate_pct,
                      itc + QStringLiteral("IGST @") + decimal_text(gst_rate_pct) + QLatin1Char('%'));
        return lines;
    }

    // Two equal halves; the odd cent is not moved between them.
    const double half = round2(tax / 2.0);
    const double half_rate = gst_rate_pct / 2.0;
    const QString rate = decimal_text(half_rate);
    lines << make(half, QStringLiteral("CGST"), half_rate, itc + QStringLiteral("CGST @") + rate + QLatin1Char('%'));
    lines << make(half, QStringLiteral("SGST"), half_rate, itc + QStringLiteral("SGST @") + rate + QLatin1Char('%'));
    return lines;
}

QVector<VoucherLine> GSTEngine::compute_gst(double base_amount, double gst_rate_pct, qint64 party_ledger_id,
                                            bool is_sales)
{
    QVector<VoucherLine> lines = tax_shares(base_amount, gst_rate_pct, party_ledger_id, is_sales);
    // The same test as in tax_shares, and the two must agree: a line typed SALES_TAX or USE_TAX
    // sent to get_tax_ledger would throw.
    const bool us = country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX);
    for (VoucherLine& l : lines)
        l.ledger_id = us ? get_us_tax_ledger(is_sales) : get_tax_ledger(l.tax_type, is_sales);
    return lines;
}
