#include "core/reports/reports_gst.h"

#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/books/voucher_types.h"

namespace {

// The only column names ever written into a statement's text.
const QString& checked_column(const QString& col)
{
    static const QString dr = QStringLiteral("dr_amount");
    static const QString cr = QStringLiteral("cr_amount");
    if (col == dr)
        return dr;
    if (col == cr)
        return cr;
    throw UserError(QStringLiteral("'%1' is not an amount column.").arg(col));
}

QString placeholders(qsizetype n)
{
    QStringList q;
    for (qsizetype i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QLatin1Char(','));
}

// company, the voucher types, from, to: the binding order of the period
// filter below.
QVariantList period_params(qint64 company_id, const QStringList& vtypes, const QString& from_date,
                           const QString& to_date)
{
    QVariantList p{company_id};
    for (const QString& t : vtypes)
        p << t;
    p << from_date << to_date;
    return p;
}

QString period_filter(qsizetype n_types)
{
    return QStringLiteral("v.company_id = ? AND v.voucher_type IN (%1) AND v.voucher_date >= ? "
                          "AND v.voucher_date <= ? AND v.is_cancelled = 0")
        .arg(placeholders(n_types));
}

const QString GST_HEADS_SQL = QStringLiteral("('CGST','SGST','IGST')");

// A document's amounts sit on the debit side for a credit note, on the
// credit side for a sale.
const QString DOC_SIDE = QStringLiteral("CASE WHEN v.voucher_type = 'CREDIT_NOTE' THEN vl.dr_amount "
                                        "ELSE vl.cr_amount END");

double sign_of(const QString& voucher_type) { return voucher_type == voucher_type::CREDIT_NOTE ? -1.0 : 1.0; }

void add_to(Gstr1Bucket& b, const Gstr1Invoice& inv)
{
    b.taxable = round2(b.taxable + inv.taxable);
    b.cgst = round2(b.cgst + inv.cgst);
    b.sgst = round2(b.sgst + inv.sgst);
    b.igst = round2(b.igst + inv.igst);
    ++b.count;
}

} // namespace

double GstHeads::value(const QString& head) const
{
    if (head == QLatin1String("IGST"))
        return igst;
    if (head == QLatin1String("CGST"))
        return cgst;
    if (head == QLatin1String("SGST"))
        return sgst;
    return 0.0;
}

void GstHeads::set(const QString& head, double v)
{
    if (head == QLatin1String("IGST"))
        igst = v;
    else if (head == QLatin1String("CGST"))
        cgst = v;
    else if (head == QLatin1String("SGST"))
        sgst = v;
}

QMap<QString, double> GstReports::gst_tax_by_type(const QStringList& vtypes, const QString& col,
                                                  const QString& from_date, const QString& to_date) const
{
    const QString& column = checked_column(col);
    const QString sql = QStringLiteral("SELECT vl.tax_type, TOTAL(vl.%1) FROM voucher_lines vl "
                                       "JOIN vouchers v ON v.id = vl.voucher_id "
                                       "WHERE %2 AND vl.is_tax_line = 1 AND vl.tax_type IN %3 "
                                       "GROUP BY vl.tax_type")
                            .arg(column, period_filter(vtypes.size()), GST_HEADS_SQL);
    QMap<QString, double> out;
    for (const Row& r :
         engine_.db().execute(sql, period_params(engine_.company_id(), vtypes, from_date, to_date)).rows())
        out.insert(r[0].toString(), r[1].toDouble());
    return out;
}

double GstReports::base_on(const QString& nature, const QStringList& vtypes, const QString& col,
                           const QString& from_date, const QString& to_date) const
{
    const QString& column = checked_column(col);
    const QString sql = QStringLiteral("SELECT TOTAL(vl.%1) FROM voucher_lines vl "
                                       "JOIN vouchers v ON v.id = vl.voucher_id "
                                       "JOIN ledgers l ON l.id = vl.ledger_id "
                                       "JOIN account_groups g ON g.id = l.group_id "
                                       "WHERE %2 AND vl.is_tax_line = 0 AND g.nature = ?")
                            .arg(column, period_filter(vtypes.size()));
    QVariantList params = period_params(engine_.company_id(), vtypes, from_date, to_date);
    params << nature;
    return engine_.db().execute(sql, params).scalar().toDouble();
}

double GstReports::gst_base(const QStringList& vtypes, const QString& col, const QString& from_date,
                            const QString& to_date) const
{
    return base_on(QStringLiteral("INCOME"), vtypes, col, from_date, to_date);
}

GstSummaryReport GstReports::gst_summary(const QString& from_date, const QString& to_date) const
{
    GstSummaryReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    const QString sql = QStringLiteral("SELECT vl.tax_type, vl.tax_rate, TOTAL(vl.cr_amount), TOTAL(vl.dr_amount) "
                                       "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                       "WHERE v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_date >= ? "
                                       "  AND v.voucher_date <= ? AND vl.is_tax_line = 1 AND vl.tax_type IN %1 "
                                       "GROUP BY vl.tax_type, vl.tax_rate ORDER BY vl.tax_type, vl.tax_rate")
                            .arg(GST_HEADS_SQL);
    double out = 0.0;
    double in = 0.0;
    for (const Row& r : engine_.db().execute(sql, {engine_.company_id(), from_date, to_date}).rows()) {
        GstTaxRow row{r[0].toString(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()};
        out += row.output_tax;
        in += row.input_tax;
        rep.tax_lines << row;
    }
    rep.total_output = round2(out);
    rep.total_input = round2(in);
    rep.net_gst_payable = round2(out - in);

    // Bases are taxable values only: the party's gross never counts, and
    // returns reduce what they return.
    const QString income = QStringLiteral("INCOME");
    const QString expense = QStringLiteral("EXPENSE");
    const QString dr = QStringLiteral("dr_amount");
    const QString cr = QStringLiteral("cr_amount");
    rep.sales_base = base_on(income, {voucher_type::SALES}, cr, from_date, to_date)
                     - base_on(income, {voucher_type::CREDIT_NOTE}, dr, from_date, to_date);
    rep.purchase_base = base_on(expense, {voucher_type::PURCHASE}, dr, from_date, to_date)
                        - base_on(expense, {voucher_type::DEBIT_NOTE}, cr, from_date, to_date);
    return rep;
}

Gstr3bReport GstReports::gstr3b(const QString& from_date, const QString& to_date) const
{
    const QString dr = QStringLiteral("dr_amount");
    const QString cr = QStringLiteral("cr_amount");
    // Credit notes carry their reversed tax and base on the debit side, debit
    // notes on the credit side.
    const auto out_s = gst_tax_by_type({voucher_type::SALES}, cr, from_date, to_date);
    const auto out_cn = gst_tax_by_type({voucher_type::CREDIT_NOTE}, dr, from_date, to_date);
    const auto in_p = gst_tax_by_type({voucher_type::PURCHASE}, dr, from_date, to_date);
    const auto in_dn = gst_tax_by_type({voucher_type::DEBIT_NOTE}, cr, from_date, to_date);

    Gstr3bReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    for (const char* type : ReportsEngine::GST_TYPES) {
        const QString head = QString::fromLatin1(type);
        const double o = round2(out_s.value(head, 0.0) - out_cn.value(head, 0.0));
        const double i = round2(in_p.value(head, 0.0) - in_dn.value(head, 0.0));
        const double n = round2(o - i);
        rep.outward.set(head, o);
        rep.itc.set(head, i);
        rep.net_payable.set(head, n);
    }
    rep.outward.taxable = round2(gst_base({voucher_type::SALES}, cr, from_date, to_date)
                                 - gst_base({voucher_type::CREDIT_NOTE}, dr, from_date, to_date));
    rep.total_output = round2(rep.outward.total());
    rep.total_itc = round2(rep.itc.total());
    rep.total_payable = round2(rep.net_payable.total());
    return rep;
}

Gstr1Report GstReports::gstr1(const QString& from_date, const QString& to_date) const
{
    // The customer is the "Sundry Debtors" line with the largest debit; its
    // name, GSTIN and state come from that one ledger.
    const QString sql = QStringLiteral(
        "SELECT d.voucher_number, d.voucher_date, d.voucher_type, p.name, p.gstin, p.state_code, "
        "       d.taxable, d.cgst, d.sgst, d.igst "
        "FROM (SELECT v.id, v.voucher_number, v.voucher_date, v.voucher_type, "
        "  (SELECT vl.ledger_id FROM voucher_lines vl JOIN ledgers l ON l.id = vl.ledger_id "
        "     JOIN account_groups g ON g.id = l.group_id "
        "    WHERE vl.voucher_id = v.id AND g.name = 'Sundry Debtors' "
        "    ORDER BY vl.dr_amount DESC, vl.id LIMIT 1) AS party_id, "
        "  (SELECT TOTAL(%1) FROM voucher_lines vl JOIN ledgers l ON l.id = vl.ledger_id "
        "     JOIN account_groups g ON g.id = l.group_id "
        "    WHERE vl.voucher_id = v.id AND vl.is_tax_line = 0 AND g.nature = 'INCOME') AS taxable, "
        "  (SELECT TOTAL(%1) FROM voucher_lines vl WHERE vl.voucher_id = v.id AND vl.tax_type = 'CGST') AS cgst, "
        "  (SELECT TOTAL(%1) FROM voucher_lines vl WHERE vl.voucher_id = v.id AND vl.tax_type = 'SGST') AS sgst, "
        "  (SELECT TOTAL(%1) FROM voucher_lines vl WHERE vl.voucher_id = v.id AND vl.tax_type = 'IGST') AS igst "
        "  FROM vouchers v "
        "  WHERE v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_type IN ('SALES','CREDIT_NOTE') "
        "    AND v.voucher_date >= ? AND v.voucher_date <= ?) d "
        "LEFT JOIN ledgers p ON p.id = d.party_id "
        "ORDER BY d.voucher_date, d.id")
                            .arg(DOC_SIDE);
    Gstr1Report rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    for (const Row& r : engine_.db().execute(sql, {engine_.company_id(), from_date, to_date}).rows()) {
        Gstr1Invoice inv;
        inv.invoice_no = r[0].toString();
        inv.invoice_date = r[1].toString();
        inv.doc_type = r[2].toString();
        const double sign = sign_of(inv.doc_type);
        inv.party = r[3].toString();
        if (inv.party.isEmpty())
            inv.party = QString::fromLatin1(UNREGISTERED);
        inv.gstin = r[4].toString().trimmed();
        inv.pos = r[5].toString();
        inv.taxable = round2(sign * r[6].toDouble());
        inv.cgst = round2(sign * r[7].toDouble());
        inv.sgst = round2(sign * r[8].toDouble());
        inv.igst = round2(sign * r[9].toDouble());
        // A GSTIN of blanks is no registration: trimmed above, it leaves the supply B2C.
        inv.category = inv.gstin.isEmpty() ? QStringLiteral("B2C") : QStringLiteral("B2B");
        add_to(inv.gstin.isEmpty() ? rep.b2c : rep.b2b, inv);
        rep.invoices << inv;
    }
    rep.total_taxable = round2(rep.b2b.taxable + rep.b2c.taxable);
    rep.total_tax = round2((rep.b2b.cgst + rep.b2c.cgst) + (rep.b2b.sgst + rep.b2c.sgst)
                           + (rep.b2b.igst + rep.b2c.igst));
    return rep;
}

HsnSummaryReport GstReports::hsn_summary(const QString& from_date, const QString& to_date) const
{
    const QString docs = QStringLiteral("v.company_id = ? AND v.is_cancelled = 0 "
                                        "AND v.voucher_type IN ('SALES','CREDIT_NOTE') "
                                        "AND v.voucher_date >= ? AND v.voucher_date <= ?");
    const QVariantList params{engine_.company_id(), from_date, to_date};

    struct Heads {
        double cgst = 0.0, sgst = 0.0, igst = 0.0;
    };
    QHash<qint64, Heads> vtax;
    const QString tax_sql = QStringLiteral("SELECT v.id, vl.tax_type, TOTAL(%1) FROM voucher_lines vl "
                                           "JOIN vouchers v ON v.id = vl.voucher_id "
                                           "WHERE %2 AND vl.is_tax_line = 1 AND vl.tax_type IN %3 "
                                           "GROUP BY v.id, vl.tax_type")
                                .arg(DOC_SIDE, docs, GST_HEADS_SQL);
    for (const Row& r : engine_.db().execute(tax_sql, params).rows()) {
        Heads& h = vtax[r[0].toLongLong()];
        const QString head = r[1].toString();
        (head == QLatin1String("CGST") ? h.cgst : head == QLatin1String("SGST") ? h.sgst : h.igst) = r[2].toDouble();
    }

    struct Voucher {
        double sign = 1.0;
        QVector<QPair<QString, double>> lines;
    };
    QVector<qint64> order;
    QHash<qint64, Voucher> vinc;
    const QString inc_sql = QStringLiteral("SELECT v.id, v.voucher_type, COALESCE(l.hsn_code, ''), %1 "
                                           "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                           "JOIN ledgers l ON l.id = vl.ledger_id "
                                           "JOIN account_groups g ON g.id = l.group_id "
                                           "WHERE %2 AND vl.is_tax_line = 0 AND g.nature = 'INCOME'")
                                .arg(DOC_SIDE, docs);
    for (const Row& r : engine_.db().execute(inc_sql, params).rows()) {
        const qint64 id = r[0].toLongLong();
        if (!vinc.contains(id)) {
            order << id;
            vinc[id].sign = sign_of(r[1].toString());
        }
        QString code = r[2].toString();
        if (code.isEmpty())
            code = QString::fromLatin1(NO_HSN);
        vinc[id].lines.append({code, r[3].toDouble()});
    }

    QMap<QString, HsnRow> agg; // ordered by the code text
    for (qint64 id : order) {
        const Voucher& v = vinc[id];
        double total = 0.0;
        for (const auto& l : v.lines)
            total += l.second;
        const Heads tax = vtax.value(id);
        for (const auto& [code, taxable] : v.lines) {
            const double share = total == 0.0 ? 0.0 : taxable / total;
            HsnRow& row = agg[code];
            row.hsn = code;
            row.taxable += v.sign * taxable;
            row.cgst += v.sign * tax.cgst * share;
            row.sgst += v.sign * tax.sgst * share;
            row.igst += v.sign * tax.igst * share;
        }
    }

    HsnSummaryReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    double taxable = 0.0;
    double tax = 0.0;
    for (HsnRow row : agg) {
        row.taxable = round2(row.taxable);
        row.cgst = round2(row.cgst);
        row.sgst = round2(row.sgst);
        row.igst = round2(row.igst);
        taxable += row.taxable;
        tax += row.cgst + row.sgst + row.igst;
        rep.rows << row;
    }
    rep.total_taxable = round2(taxable);
    rep.total_tax = round2(tax);
    return rep;
}
