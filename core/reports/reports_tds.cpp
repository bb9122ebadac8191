/*
 * Sums tax deducted at source for one company over a period, from uncancelled vouchers holding
 * lines typed 'TDS'. Both methods run one query through engine_ and fold its rows into a fresh
 * report, so neither stores anything or depends on the other. Totals by rate come grouped from
 * SQL, while the register gets one row per voucher and groups them here by deductee and section.
 * Both dates are inclusive.
 */
#include "core/reports/reports_tds.h"

#include "core/platform/money.h"
#include "core/books/tds_engine.h"

#include <algorithm>

// SQLite keeps the table order of a CROSS JOIN, so the scan starts from the TDS lines; a plain
// JOIN would let the planner start from the vouchers.
TdsReport TdsReports::tds_report(const QString& from_date, const QString& to_date) const
{
    // Any line typed "TDS" counts, flagged as a tax line or not. From the
    // TDS lines (their own index) to their vouchers.
    const QString sql = QStringLiteral("SELECT vl.tax_rate, TOTAL(vl.cr_amount), COUNT(DISTINCT v.id) "
                                       "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                                       "WHERE v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_date >= ? "
                                       "  AND v.voucher_date <= ? AND vl.tax_type = 'TDS' "
                                       "GROUP BY vl.tax_rate ORDER BY vl.tax_rate");
    TdsReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    double total = 0.0;
    for (const Row& r : engine_.db().execute(sql, {engine_.company_id(), from_date, to_date}).rows()) {
        // A voucher with TDS lines at two rates is counted in both rows, so the counts need not
        // add up to the number of vouchers.
        rep.tds_lines << TdsRateRow{r[0].toDouble(), r[1].toDouble(), r[2].toLongLong()};
        // Adds unrounded amounts and rounds once at the end: 100.004 and 200.004 give 300.01,
        // though the rows print as 100.00 and 200.00.
        total += r[1].toDouble();
    }
    rep.total_tds = round2(total);
    return rep;
}

TdsRegisterReport TdsReports::tds_register(const QString& from_date, const QString& to_date) const
{
    // The deductee is the TDS-applicable non-tax line with the largest debit;
    // name, PAN and section all come from that one ledger. The vouchers are
    // those of the TDS lines (their own index), not every one of the period.
    const QString sql = QStringLiteral(
        "SELECT p.name, p.pan, p.tds_section, d.gross, d.tds, d.rate "
        "FROM (SELECT v.id, v.voucher_date, "
        "  (SELECT vl.ledger_id FROM voucher_lines vl JOIN ledgers l ON l.id = vl.ledger_id "
        "    WHERE vl.voucher_id = v.id AND vl.is_tax_line = 0 AND l.is_tds_applicable = 1 "
        "    ORDER BY vl.dr_amount DESC, vl.id LIMIT 1) AS party_id, "
        "  (SELECT TOTAL(vl.dr_amount) FROM voucher_lines vl JOIN ledgers l ON l.id = vl.ledger_id "
        "    WHERE vl.voucher_id = v.id AND vl.is_tax_line = 0 AND l.is_tds_applicable = 1) AS gross, "
        "  (SELECT TOTAL(vl.cr_amount) FROM voucher_lines vl WHERE vl.voucher_id = v.id AND vl.tax_type = 'TDS') AS tds, "
        "  (SELECT MAX(vl.tax_rate) FROM voucher_lines vl WHERE vl.voucher_id = v.id AND vl.tax_type = 'TDS') AS rate "
        "  FROM (SELECT DISTINCT t.voucher_id FROM voucher_lines t WHERE t.tax_type = 'TDS') x "
        "  CROSS JOIN vouchers v ON v.id = x.voucher_id "
        "  WHERE v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_date >= ? AND v.voucher_date <= ?) d "
        "LEFT JOIN ledgers p ON p.id = d.party_id "
        "ORDER BY d.voucher_date, d.id");

    TdsRegisterReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    // Maps (party name, section) to a position in rep.parties. A position stays valid when the
    // vector grows; a pointer would not.
    QHash<QPair<QString, QString>, qsizetype> index;
    for (const Row& r : engine_.db().execute(sql, {engine_.company_id(), from_date, to_date}).rows()) {
        QString party = r[0].toString();
        // Without a deductee ledger the LEFT JOIN yields nulls: the voucher lands under
        // UNKNOWN_PARTY with an empty section and gross 0, and its TDS still counts.
        if (party.isEmpty())
            party = QString::fromLatin1(UNKNOWN_PARTY);
        const QString section = r[2].toString();
        const auto key = qMakePair(party, section);
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            TdsRegisterParty rec;
            rec.party = party;
            rec.section = section;
            // Rows arrive in date order, so PAN and rate are those of the pair's first voucher;
            // later ones add amounts and count only.
            rec.pan = r[1].toString();
            rec.rate = r[5].toDouble();
            it = index.insert(key, rep.parties.size());
            rep.parties << rec;
        }
        TdsRegisterParty& rec = rep.parties[*it];
        rec.gross = round2(rec.gross + r[3].toDouble());
        rec.tds = round2(rec.tds + r[4].toDouble());
        ++rec.count;
    }
    // Sorting moves the rows, so the positions held in index are stale from here on.
    std::stable_sort(rep.parties.begin(), rep.parties.end(), [](const TdsRegisterParty& a, const TdsRegisterParty& b) {
        return a.section != b.section ? a.section < b.section : a.party < b.party;
    });
    double gross = 0.0;
    double tds = 0.0;
    for (TdsRegisterParty& rec : rep.parties) {
        // A section the engine does not know keeps an empty description.
        if (const TdsSection* s = TDSEngine::find_section(rec.section))
            rec.section_desc = QString::fromUtf8(s->desc);
        gross += rec.gross;
        tds += rec.tds;
    }
    rep.total_gross = round2(gross);
    rep.total_tds = round2(tds);
    return rep;
}
