/*
 * Pairs a period's purchase vouchers with the supplier invoices reported by the portal. The
 * vouchers are read with one SQL statement, then indexed in memory by normalised GSTIN and invoice
 * number. Each portal row takes at most one book invoice from that index and lands in one of three
 * lists: matched, mismatch or portal-only. Book invoices left untaken form the fourth list, and
 * the counts and tax totals are derived once the lists are complete.
 */
#include "core/reports/reports_gstr2b.h"

#include "core/books/party_groups.h"
#include "core/platform/money.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <deque>

QVector<BookInvoice> Gstr2bReconciler::purchase_invoices(const QString& from_date, const QString& to_date) const
{
    static const QString tax_sum = QStringLiteral(
        "(SELECT COALESCE(SUM(t.dr_amount), 0) FROM voucher_lines t WHERE t.voucher_id = v.id AND t.tax_type = '%1')");
    // The supplier is the creditor ledger with the largest credit on the voucher, the lowest line
    // id breaking a tie. The LEFT JOIN keeps a voucher with no creditor line, which then has no
    // GSTIN to pair on. Taxable value counts only non-tax debits to ledgers in EXPENSE groups.
    const QString sql =
        QStringLiteral("SELECT v.id, v.reference, v.voucher_date, s.name, s.gstin, "
                       "(SELECT COALESCE(SUM(x.dr_amount), 0) FROM voucher_lines x "
                       " JOIN ledgers xl ON xl.id = x.ledger_id JOIN account_groups xg ON xg.id = xl.group_id "
                       " WHERE x.voucher_id = v.id AND x.is_tax_line = 0 AND xg.nature = 'EXPENSE'), ")
        + tax_sum.arg(QLatin1String("CGST")) + QStringLiteral(", ") + tax_sum.arg(QLatin1String("SGST"))
        + QStringLiteral(", ") + tax_sum.arg(QLatin1String("IGST"))
        + QStringLiteral(
            " FROM vouchers v LEFT JOIN ledgers s ON s.id = ("
            "  SELECT c.ledger_id FROM voucher_lines c JOIN ledgers cl ON cl.id = c.ledger_id "
            "  WHERE c.voucher_id = v.id AND cl.group_id IN ")
        + party_groups::ids_under(party_groups::CREDITORS)
        + QStringLiteral(" ORDER BY c.cr_amount DESC, c.id LIMIT 1) "
            "WHERE v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_type = 'PURCHASE' "
            "AND v.voucher_date BETWEEN ? AND ? ORDER BY v.voucher_date, v.id");
    QVector<BookInvoice> out;
    // Filled by position, so the SELECT's column order must follow the field order of BookInvoice,
    // with CGST and SGST ahead of IGST.
    for (const Row& r : engine_.db().execute(sql, {engine_.company_id(), from_date, to_date}).rows())
        out.append({r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(),
                    r[5].toDouble(), r[6].toDouble(), r[7].toDouble(), r[8].toDouble()});
    return out;
}

std::pair<QString, QString> Gstr2bReconciler::inv_key(const QString& gstin, const QString& inv)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString number = inv;
    // Only white space goes: "inv 00 1" becomes "INV001", while "INV-001" stays a different
    // number.
    number.remove(blanks);
    return {gstin.trimmed().toUpper(), number.toUpper()};
}

Gstr2bReconciliation Gstr2bReconciler::gstr2b_reconcile(const QString& from_date, const QString& to_date,
                                                        const QVector<Gstr2bRow>& portal_rows) const
{
    // Runs before the books are read: a NaN would fail every tolerance test and spread into the
    // tax figures.
    for (const Gstr2bRow& p : portal_rows)
        for (double amount : {p.taxable, p.igst, p.cgst, p.sgst})
            require_finite(amount, QStringLiteral("GSTR-2B amount of invoice %1").arg(p.invoice_no));

    Gstr2bReconciliation out;
    out.from_date = from_date;
    out.to_date = to_date;
    const QVector<BookInvoice> books = purchase_invoices(from_date, to_date);

    // Invoices of one key queue up in book order; an invoice without a
    // GSTIN or number is never queued, so it can only be book-only.
    QHash<std::pair<QString, QString>, std::deque<int>> book_idx;
    for (int i = 0; i < books.size(); ++i) {
        const auto key = inv_key(books[i].gstin, books[i].invoice_no);
        if (!key.first.isEmpty() && !key.second.isEmpty())
            book_idx[key].push_back(i);
    }
    QVector<bool> consumed(books.size(), false);
    auto tax_of = [](const BookInvoice& b) { return round2(b.igst + b.cgst + b.sgst); };

    for (const Gstr2bRow& p : portal_rows) {
        const double b2b_tax = round2(p.igst + p.cgst + p.sgst);
        const auto key = inv_key(p.gstin, p.invoice_no);
        auto it = (key.first.isEmpty() || key.second.isEmpty()) ? book_idx.end() : book_idx.find(key);
        // A drained queue stays in the hash, so a found key may have nothing left. With two book
        // invoices under one key, a third portal row of that key ends up here as portal-only.
        if (it == book_idx.end() || it->empty()) {
            out.only_2b.append({p.gstin, p.invoice_no, QString(), p.taxable, b2b_tax});
            continue;
        }
        const int i = it->front();
        it->pop_front();
        consumed[i] = true;
        const BookInvoice& b = books[i];
        const double book_tax = tax_of(b);
        // The difference covers tax alone and is negative when the portal reports more: 180.00 in
        // the books against 181.50 gives -1.50. A pair that differs only in taxable value shows 0
        // here.
        Gstr2bPairRow pair{p.gstin, p.invoice_no, b.party, round2(b.taxable), p.taxable,
                           book_tax, b2b_tax, round2(book_tax - b2b_tax)};
        // Compared in cents so that a difference of exactly 1.00 matches.
        const bool tax_ok = std::llabs(to_cents(book_tax) - to_cents(b2b_tax)) <= 100;
        // The small allowance absorbs binary rounding, so that a difference of 1.00 in the
        // unrounded taxable values still passes.
        const bool base_ok = std::abs(b.taxable - p.taxable) <= 1.0 + 1e-9;
        (tax_ok && base_ok ? out.matched : out.mismatch).append(std::move(pair));
    }
    // Goes by the flags, not the leftover queues, because invoices without a full key were never
    // queued; this also keeps book order.
    for (int i = 0; i < books.size(); ++i)
        if (!consumed[i])
            out.only_books.append({books[i].gstin, books[i].invoice_no, books[i].party, round2(books[i].taxable),
                                   tax_of(books[i])});

    out.n_matched = out.matched.size();
    out.n_mismatch = out.mismatch.size();
    out.n_only_books = out.only_books.size();
    out.n_only_2b = out.only_2b.size();
    // Both totals use the books' tax. Mismatched pairs enter neither, so the two need not add up
    // to the tax of the whole register.
    double matched = 0.0, at_risk = 0.0;
    for (const Gstr2bPairRow& m : out.matched)
        matched += m.book_tax;
    for (const Gstr2bBooksRow& b : out.only_books)
        at_risk += b.book_tax;
    out.itc_matched = round2(matched);
    out.itc_at_risk = round2(at_risk);
    return out;
}
