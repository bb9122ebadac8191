#pragma once
// GSTR-2B reconciliation: the company's purchase register for a period
// against the supplier invoices the GST portal reports (rows of a GSTR-2B
// file or of the portal pull), paired by supplier GSTIN and invoice number.

#include "core/reports/gst_import.h"
#include "core/reports/reports_engine.h"

#include <utility>

struct Gstr2bPairRow {
    QString gstin; // the portal row's
    QString invoice_no;
    QString party;
    double book_taxable = 0.0; // 2 places
    double b2b_taxable = 0.0;  // the portal row's, unchanged
    double book_tax = 0.0;
    double b2b_tax = 0.0;
    double diff = 0.0; // book_tax - b2b_tax
};

struct Gstr2bBooksRow {
    QString gstin;
    QString invoice_no;
    QString party;
    double book_taxable = 0.0;
    double book_tax = 0.0;
};

struct Gstr2bPortalRow {
    QString gstin;
    QString invoice_no;
    QString party; // always empty
    double b2b_taxable = 0.0;
    double b2b_tax = 0.0;
};

struct Gstr2bReconciliation {
    QVector<Gstr2bPairRow> matched; // portal-row order
    QVector<Gstr2bPairRow> mismatch;
    QVector<Gstr2bBooksRow> only_books; // book order
    QVector<Gstr2bPortalRow> only_2b;
    qint64 n_matched = 0;
    qint64 n_mismatch = 0;
    qint64 n_only_books = 0;
    qint64 n_only_2b = 0;
    double itc_matched = 0.0;
    double itc_at_risk = 0.0;
    QString from_date;
    QString to_date;
};

// One purchase invoice of the books.
struct BookInvoice {
    qint64 id = 0;
    QString invoice_no; // the voucher's reference: the supplier's own number
    QString invoice_date;
    QString party;
    QString gstin;
    double taxable = 0.0; // unrounded
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
};

class Gstr2bReconciler {
public:
    explicit Gstr2bReconciler(ReportsEngine engine) : engine_(std::move(engine)) {}

    // A pair matches when taxable values and tax totals each differ by at
    // most 1.0. A row or invoice whose GSTIN or invoice number is empty
    // (after trimming) never pairs. The dates bound the books only. A portal
    // amount that is not finite is refused with a UserError.
    Gstr2bReconciliation gstr2b_reconcile(const QString& from_date, const QString& to_date,
                                          const QVector<Gstr2bRow>& portal_rows) const;

    // Live PURCHASE vouchers of the period by date then id. Debit notes are
    // left out: they carry their amounts on the credit side and would only
    // show as zero-tax invoices.
    QVector<BookInvoice> purchase_invoices(const QString& from_date, const QString& to_date) const;

    // (GSTIN trimmed and upper-cased, invoice number without any white space
    // and upper-cased).
    static std::pair<QString, QString> inv_key(const QString& gstin, const QString& inv);

private:
    ReportsEngine engine_;
};

// The reconciliation's export (core/reports/report_export.h).
struct ReportExport;
namespace report_export {
ReportExport gstr2b_recon_export(const Gstr2bReconciliation& report);
} // namespace report_export
