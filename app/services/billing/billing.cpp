/*
 * Numbers a company's tax invoices and proforma demands, writes their rows and records how
 * delivery went. A number comes from the series' stored counter or, without a counter row, from
 * the larger of the row count and the highest number in use. An insert checks the amounts, takes a
 * number and writes the row in nested transactions, so counter and row stand or fall together. For
 * a run of documents a caller holds one NumberRun: the insert reads next(), the caller then calls
 * taken(), and store() writes the counter at the end.
 */
#include "app/services/billing/billing.h"

#include "app/models/rwa_schema.h"
#include "app/services/billing/billing_common.h"
#include "core/platform/errors.h"
#include "core/reports/document_numbers.h"
#include "core/platform/sql_scan.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"

using namespace billing_detail;

namespace {

const QString PROFORMA_DOC = QStringLiteral("PROFORMA");

QString counter_key(BillingService::Series s)
{
    return s == BillingService::Series::Proforma ? QStringLiteral("invoice_series.PI")
                                                 : QStringLiteral("invoice_series.INV");
}

QString prefix_of(BillingService::Series s)
{
    return s == BillingService::Series::Proforma ? QStringLiteral("PI-") : QStringLiteral("INV-");
}

// A null string becomes SQL NULL, while an empty but non-null one is stored as empty text.
QVariant nullable(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }
QVariant nullable(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

// The highest number of the series already written in either number column,
// so a counter started on an older file never hands out a number in use.
qint64 highest_used(const Database& db, qint64 company_id, BillingService::Series s)
{
    const QString prefix = prefix_of(s);
    // SUBSTR counts from 1, so the digits of "INV-0042" start at 5 and those of "PI-0007" at 4;
    // the cast then drops the leading zeros. With no matching row MAX is NULL, which reads as 0.
    const int from = int(prefix.size()) + 1;
    const QString like = prefix + QLatin1Char('%');
    qint64 top = db.execute(QStringLiteral("SELECT MAX(CAST(SUBSTR(invoice_number, ?) AS INTEGER)) FROM rwa_invoices "
                                           "WHERE company_id = ? AND invoice_number LIKE ?"),
                            {from, company_id, like})
                     .scalar()
                     .toLongLong();
    // A converted demand keeps its "PI-" number in invoice_number and has its "INV-" number in
    // tax_invoice_number, so the tax series must look in both columns.
    if (s == BillingService::Series::TaxInvoice)
        top = std::max(top, db.execute(QStringLiteral("SELECT MAX(CAST(SUBSTR(tax_invoice_number, ?) AS INTEGER)) "
                                                      "FROM rwa_invoices WHERE company_id = ? "
                                                      "AND tax_invoice_number LIKE ?"),
                                       {from, company_id, like})
                                .scalar()
                                .toLongLong());
    return top;
}

} // namespace

// ------------------------------------------------------------ InvoiceRecord

InvoiceRecord InvoiceRecord::from_row(const Row& r)
{
    InvoiceRecord i = rwa_tables::invoices().read(r);
    // NULL or text that is no number reads as not exempt; any whole part other than 0 reads as
    // exempt.
    i.gst_exempt = whole_of(r[u"gst_exempt"]).value_or(0) != 0;
    return i;
}

// A settled amount replaces the billed one even when it is 0, since the test is whether it is set,
// not its value.
double InvoiceRecord::payable() const { return round2(settled_amount ? *settled_amount : amount); }

// Both sides are rounded before the subtraction and the result again after it, so no stray
// fraction of a cent is left. Billed 1000, settled at 900 and paid 400 leaves 500; an overpaid
// invoice gives a negative figure.
double InvoiceRecord::outstanding() const { return round2(payable() - round2(paid_amount)); }

// The lifecycle is compared without regard to case. A BOOKED document is not open, whatever its
// outstanding amount.
bool InvoiceRecord::is_open() const
{
    const QString lc = lifecycle.toUpper();
    return lc == QLatin1String("RAISED") || lc == QLatin1String("DISPUTED");
}

// ---------------------------------------------------------------- numbering

QString BillingService::format_number(Series series, qint64 n)
{
    // Four digits is the least width, not a limit: 7 gives "INV-0007" and 12345 gives "INV-12345".
    return prefix_of(series) + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

qint64 BillingService::series_count(Series series) const
{
    // A row without a doc_type counts as a tax invoice. A converted demand counts in both series,
    // because it has used up a number of each.
    const QString sql =
        series == Series::Proforma
            ? QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE company_id = ? AND doc_type = 'PROFORMA'")
            : QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE company_id = ? AND "
                             "(COALESCE(doc_type, 'TAX_INVOICE') = 'TAX_INVOICE' OR tax_invoice_number IS NOT NULL)");
    return db.execute(sql, {company_id}).scalar().toLongLong();
}

namespace {

std::optional<qint64> stored_counter(const Database& db, qint64 company_id, BillingService::Series s)
{
    // The value is the last number handed out, so 12 means the next is 13. Only a missing row
    // gives nullopt, which tells callers to work out the start from the invoices themselves.
    const auto r = db.execute(QStringLiteral("SELECT value FROM rwa_settings WHERE company_id = ? AND key = ?"),
                              {company_id, counter_key(s)})
                       .fetchone();
    if (!r)
        return std::nullopt;
    return whole_of((*r)[0]).value_or(0);
}

} // namespace

QString BillingService::next_invoice_number() const
{
    // Without a counter, the larger of count and highest number wins: three rows with "INV-0007"
    // the highest give "INV-0008". Nothing is reserved, so a later call can return the same number
    // until one is drawn.
    const auto c = stored_counter(db, company_id, Series::TaxInvoice);
    return format_number(Series::TaxInvoice,
                         (c ? *c : std::max(series_count(Series::TaxInvoice),
                                            highest_used(db, company_id, Series::TaxInvoice)))
                             + 1);
}

QString BillingService::next_pi_number() const
{
    const auto c = stored_counter(db, company_id, Series::Proforma);
    return format_number(Series::Proforma,
                         (c ? *c : std::max(series_count(Series::Proforma),
                                            highest_used(db, company_id, Series::Proforma)))
                             + 1);
}

QString BillingService::draw_number(Series series) const
{
    // A run of one document. The number is read before taken(), which moves next() on, and taken()
    // must come before store(), which writes nothing for an empty run.
    Transaction tx(db);
    NumberRun run(*this, series);
    const QString number = run.next();
    run.taken();
    run.store();
    tx.commit();
    return number;
}

// Keeps a reference to the service, which must outlive the run. The start is fixed here; whether
// the counter row exists is remembered for store().
BillingService::NumberRun::NumberRun(const BillingService& svc, Series series) : svc_(svc), series_(series)
{
    const auto current = stored_counter(svc.db, svc.company_id, series);
    stored_ = current.has_value();
    start_ = current ? *current : std::max(svc.series_count(series), highest_used(svc.db, svc.company_id, series));
}

QString BillingService::NumberRun::next() const
{
    // Gives the same number until taken() is called: with a start of 12 and two taken, it is 15.
    return format_number(series_, start_ + taken_ + 1);
}

void BillingService::NumberRun::store() const
{
    if (taken_ == 0)
        return;
    Transaction tx(svc_.db);
    // The first use of a series creates its row with the start value, so that the UPDATE below
    // finds a row in either case and sets updated_at as well.
    if (!stored_)
        tx.execute(QStringLiteral("INSERT INTO rwa_settings (company_id, key, value) VALUES (?, ?, ?)"),
                   {svc_.company_id, counter_key(series_), QString::number(start_)});
    tx.execute(QStringLiteral("UPDATE rwa_settings SET value = ?, updated_at = datetime('now') "
                              "WHERE company_id = ? AND key = ?"),
               {QString::number(start_ + taken_), svc_.company_id, counter_key(series_)});
    tx.commit();
}

void BillingService::bump_counter_to(Series series, qint64 n) const
{
    // A stored counter is never lowered here: at 12, an explicit 9 changes nothing, while 20 makes
    // the next number 21.
    const auto current = stored_counter(db, company_id, series);
    if (current && *current >= n)
        return;
    Transaction tx(db);
    tx.execute(QStringLiteral("INSERT INTO rwa_settings (company_id, key, value) VALUES (?, ?, ?) "
                              "ON CONFLICT(company_id, key) DO UPDATE SET value = excluded.value, "
                              "updated_at = datetime('now')"),
               {company_id, counter_key(series), QString::number(n)});
    tx.commit();
}

void BillingService::number_sales_documents()
{
    document_numbers::set_numbers(QStringLiteral("society"), [](const Database& db, qint64 company_id,
                                                                std::span<const qint64> ids,
                                                                std::vector<QString>& numbers) {
        // For any other kind of file the numbers are left as they came in.
        if (!is_society_file(db))
            return;
        // A tax invoice billed carries its number; a demand, once converted,
        // its tax invoice's. Off the index by voucher, a stretch of it per
        // run of near ids (a period's documents are mostly one run): a step
        // along the index per invoice, not a search of it per document. The
        // company is checked on the index's rows, not searched by.
        constexpr qint64 RUN_GAP = 16;
        // The row callback shares these by reference: first and end bound the current run within
        // ids, and at is the cursor in it. The ids must be in ascending order, for the gap test
        // and the binary search alike.
        size_t first = 0, end = 0, at = 0;
        SqlCollect q(db.connect(),
                     "SELECT acct_collect(voucher_id, CASE WHEN doc_type = 'PROFORMA' THEN tax_invoice_number "
                     "ELSE invoice_number END) FROM rwa_invoices WHERE voucher_id >= ?1 AND voucher_id <= ?2 "
                     "AND +company_id = ?3",
                     [&](const SqlValues& row) {
                         // In voucher order, as they come off the index: a
                         // step on in the run (a search in it otherwise), and
                         // a voucher's later invoice stands over its earlier one.
                         const qint64 voucher = row.integer(0);
                         // The cursor has already passed this voucher, so it is set back by a
                         // search within the run.
                         if (at > first && ids[at - 1] >= voucher)
                             at = size_t(std::lower_bound(ids.begin() + first, ids.begin() + end, voucher) - ids.begin());
                         while (at < end && ids[at] < voucher)
                             ++at;
                         const QByteArrayView number = row.text(1);
                         // Vouchers in the range that were not asked for are passed over. A demand
                         // not yet converted has no tax number and so leaves the entry as it is.
                         if (at < end && ids[at] == voucher && !number.isEmpty())
                             numbers[at] = QString::fromUtf8(number);
                     });
        q.bind(3, company_id);
        while (first < ids.size()) {
            end = first + 1;
            // Ids 10, 12 and 30 make two runs: 12 is 2 after 10, but 30 is 18 after 12, over the
            // gap of 16.
            while (end < ids.size() && ids[end] - ids[end - 1] <= RUN_GAP)
                ++end;
            // The cursor must be at the run's start before q.run(), which feeds the callback.
            at = first;
            q.bind(1, ids[first]);
            q.bind(2, ids[end - 1]);
            q.run();
            first = end;
        }
    });
}

// ------------------------------------------------------------------ records

namespace {

void require_invoice_amounts(const InvoiceFields& f)
{
    require_amount(f.amount, QStringLiteral("The invoice amount"));
    require_amount(f.gst_amount, QStringLiteral("The GST amount"));
    if (f.settled_amount)
        require_amount(*f.settled_amount, QStringLiteral("The payable amount"));
}

BillingService::Series series_of(const InvoiceFields& f)
{
    // Only the exact text "PROFORMA" selects the demand series; anything else is numbered as a tax
    // invoice.
    return f.doc_type == PROFORMA_DOC ? BillingService::Series::Proforma : BillingService::Series::TaxInvoice;
}

} // namespace

// Amounts are checked before a number is drawn. The outer transaction spans the counter and the
// row, so a failed write gives its number back.
qint64 BillingService::insert_invoice(const InvoiceFields& f) const
{
    require_invoice_amounts(f);
    Transaction tx(db);
    const Series series = series_of(f);
    QString number = f.invoice_number;
    if (number.isEmpty()) {
        number = draw_number(series);
    } else if (number.startsWith(prefix_of(series))) {
        // A number given by the caller pushes the counter along: "INV-0042" raises it to 42, so
        // the series goes on at 43. A tail that is no whole number, as in "INV-12A", is stored as
        // written and leaves the counter alone.
        bool ok = false;
        const qint64 n = number.mid(prefix_of(series).size()).toLongLong(&ok);
        if (ok)
            bump_counter_to(series, n);
    }
    const qint64 id = write_invoice(f, number);
    tx.commit();
    return id;
}

qint64 BillingService::insert_invoice(const InvoiceFields& f, const NumberRun& numbers) const
{
    if (!f.invoice_number.isEmpty())
        return insert_invoice(f);
    // The number comes from the run's own series, so the run must match the document type. The
    // caller calls taken() after a successful write; otherwise the next document would get the
    // same number.
    require_invoice_amounts(f);
    return write_invoice(f, numbers.next());
}

qint64 BillingService::write_invoice(const InvoiceFields& f, const QString& number) const
{
    Transaction tx(db);
    try {
        // The settled amount falls back to the billed amount, so a row written here has a payable
        // figure from the start. An empty source is stored as MANUAL, and a null created_at takes
        // the database's current time.
        const qint64 id =
            tx.execute(
                  QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, "
                                 "period_from, period_to, amount, narration, status, schedule_id, source, voucher_id, "
                                 "doc_type, lifecycle, settled_amount, paid_amount, gst_amount, gst_exempt, created_at) "
                                 "VALUES (?,?,?,?,?,?,?,?,'GENERATED',?,?,?,?,?,?,0,?,?,COALESCE(?, datetime('now')))"),
                  {company_id, f.flat_id, number, f.invoice_date, nullable(f.period_from), nullable(f.period_to),
                   round2(f.amount), nullable(f.narration), nullable(f.schedule_id),
                   f.source.isEmpty() ? QStringLiteral("MANUAL") : f.source, nullable(f.voucher_id),
                   nullable(f.doc_type), nullable(f.lifecycle),
                   round2(f.settled_amount ? *f.settled_amount : f.amount), round2(f.gst_amount),
                   int(f.gst_exempt), nullable(f.created_at)})
                .lastrowid();
        tx.commit();
        return id;
    } catch (const SqliteError& e) {
        // A clash on a unique index becomes a message the user can act on; other database errors
        // pass through unchanged.
        if (e.is_unique_violation())
            throw UserError(QStringLiteral("Invoice number %1 is already in use.").arg(number));
        throw;
    }
}

qint64 BillingService::record_invoice(const InvoiceFields& fields, const Actor& actor) const
{
    // The permission is checked here and not in insert_invoice, so code that calls the latter
    // directly must have checked it already.
    require_permission(actor, edit_permission(), QStringLiteral("record invoices"));
    return insert_invoice(fields);
}

void BillingService::set_invoice_voucher(qint64 invoice_id, qint64 voucher_id, const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change invoices"));
    Transaction tx(db);
    // The company is part of the condition, so an invoice id of another company matches no row and
    // nothing changes.
    tx.execute(QStringLiteral("UPDATE rwa_invoices SET voucher_id = ? WHERE id = ? AND company_id = ?"),
               {voucher_id, invoice_id, company_id});
    tx.commit();
}

void BillingService::mark_sent(qint64 invoice_id, const QString& sent_to, const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change invoices"));
    Transaction tx(db);
    // Clearing the error removes what an earlier failed attempt left behind.
    tx.execute(QStringLiteral("UPDATE rwa_invoices SET status = 'SENT', sent_at = datetime('now'), sent_to = ?, "
                              "error = NULL WHERE id = ? AND company_id = ?"),
               {sent_to, invoice_id, company_id});
    tx.commit();
}

void BillingService::mark_failed(qint64 invoice_id, const QString& error, const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change invoices"));
    // A null error is stored as empty text rather than NULL, and a long one is cut to 500
    // characters.
    const QString text = error.isNull() ? QStringLiteral("") : error.left(500);
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE rwa_invoices SET status = 'FAILED', error = ? WHERE id = ? AND company_id = ?"),
               {text, invoice_id, company_id});
    tx.commit();
}

QVector<InvoiceRecord> BillingService::list_invoices(std::optional<qint64> flat_id) const
{
    // Without a flat the whole company is listed; the id breaks ties between invoices of the same
    // date.
    const QVector<Row> rows =
        flat_id ? db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE company_id = ? AND flat_id = ? "
                                            "ORDER BY invoice_date DESC, id DESC"),
                             {company_id, *flat_id})
                      .rows()
                : db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE company_id = ? "
                                            "ORDER BY invoice_date DESC, id DESC"),
                             {company_id})
                      .rows();
    QVector<InvoiceRecord> out;
    out.reserve(rows.size());
    for (const Row& r : rows)
        out << InvoiceRecord::from_row(r);
    return out;
}
