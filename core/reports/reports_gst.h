#pragma once
// The Indian GST reports of a company: the GST summary by tax type and rate,
// the GSTR-3B summary, the GSTR-1 invoice register and the HSN summary.
// Only CGST, SGST and IGST lines are GST; TDS and US sales/use tax lines
// never enter these figures.

#include "core/reports/reports_engine.h"

#include <QMap>

#include <memory>
#include <optional>

struct GstTaxRow {
    QString tax_type;
    double tax_rate = 0.0;
    double output_tax = 0.0; // credits, unrounded
    double input_tax = 0.0;  // debits, unrounded
};

struct GstSummaryReport {
    QVector<GstTaxRow> tax_lines; // by type, then rate
    double sales_base = 0.0;      // sales taxable value less credit-note returns, unrounded
    double exempt_sales = 0.0;    // the same of supplies exempt from GST, unrounded
    double purchase_base = 0.0;   // purchase taxable value less debit-note returns, unrounded
    double total_output = 0.0;    // 2 places
    double total_input = 0.0;
    double net_gst_payable = 0.0;
    QString from_date;
    QString to_date;
};

// One amount per head, in GST_TYPES order: IGST, CGST, SGST.
struct GstHeads {
    double igst = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
    double value(const QString& head) const;
    void set(const QString& head, double v);
    double total() const { return igst + cgst + sgst; }
};

// The outward tax heads and the outward taxable value.
struct Gstr3bOutward : GstHeads {
    double taxable = 0.0;
};

struct Gstr3bReport {
    Gstr3bOutward outward; // all 2 places
    // Table 3.1(c): other outward supplies, nil-rated and exempt (their
    // value; they carry no tax). 2 places.
    double exempt_outward = 0.0;
    // Table 4: (A) the input tax credit available (purchases less debit
    // notes), (B) the credit reversed under rule 42 (common credit in the
    // share of exempt supplies in each month's turnover; the input tax of
    // expenses marked as serving taxable supplies alone is not common), and
    // (C) the net eligible credit, A less B, which the payable is net of.
    GstHeads itc_available;
    GstHeads itc_reversed;
    GstHeads itc;
    GstHeads net_payable;
    double total_output = 0.0;
    double total_itc_available = 0.0;
    double total_itc_reversed = 0.0;
    double total_itc = 0.0;
    double total_payable = 0.0;
    QString from_date;
    QString to_date;
};

struct Gstr1Invoice {
    // The number of the document the customer holds: the voucher number,
    // unless a layer above the books numbers its own (document_numbers.h).
    QString invoice_no;
    QString invoice_date;
    QString doc_type; // "SALES" or "CREDIT_NOTE"
    QString party;
    QString gstin;
    // Place of supply: the customer's state code on its ledger, else its
    // GSTIN's, else (a consumer whose state is not on record) the company's.
    QString pos;
    double taxable = 0.0; // 2 places, negative for a credit note
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    QString category; // "B2B" or "B2C"
};

// Moved as bytes when a register outgrows its list.
Q_DECLARE_TYPEINFO(Gstr1Invoice, Q_RELOCATABLE_TYPE);

struct Gstr1Bucket {
    double taxable = 0.0; // re-rounded after each invoice
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    qint64 count = 0;
};

// Table 8: the value of outward supplies exempt from GST, by where and to
// whom they were made (inter-state when the customer's state is another).
struct Gstr1Exempt {
    double inter_registered = 0.0;   // 8A, re-rounded after each document
    double intra_registered = 0.0;   // 8B
    double inter_unregistered = 0.0; // 8C
    double intra_unregistered = 0.0; // 8D
    qint64 count = 0;                // documents with an exempt value
    double total() const;
};

struct Gstr1Report {
    // The documents of taxable supplies (B2B and B2C), by date, then voucher
    // id; a document of exempt supplies alone is in `exempt` only.
    QVector<Gstr1Invoice> invoices;
    Gstr1Bucket b2b;
    Gstr1Bucket b2c;
    Gstr1Exempt exempt;
    double total_taxable = 0.0;
    double total_tax = 0.0;
    QString from_date;
    QString to_date;
};

struct HsnRow {
    QString hsn;
    double taxable = 0.0; // 2 places
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
    double exempt = 0.0; // the value of supplies exempt from GST, which carry no tax
};

struct HsnSummaryReport {
    QVector<HsnRow> rows; // by code text
    double total_taxable = 0.0;
    double total_exempt = 0.0;
    double total_tax = 0.0;
    QString from_date;
    QString to_date;
};

// A period's register read once for a page that shows a run of it at a
// time: its figures (the report without its invoices), how many invoices it
// holds and, as they are shown, the invoices at some of its places with
// their numbers. The invoices of a register are those gstr1() gives, in its
// order; a number, and the name of its party, are read when its invoice is
// asked for. Copies share one reading; the invoices are read on the calling
// thread's connection.
class Gstr1Register {
public:
    Gstr1Register() = default;

    // The report of the period without its invoices; empty before a read.
    const Gstr1Report& figures() const;
    qint64 count() const;
    // The invoices at places [first, first + n) in the register's order
    // (fewer past the end), their numbers read now; may throw.
    QVector<Gstr1Invoice> invoices(qint64 first, qint64 n) const;

    struct Parts;

private:
    friend class GstReports;
    Gstr1Register(Database db, qint64 company_id, std::shared_ptr<const Parts> parts)
        : db_(std::move(db)), company_id_(company_id), parts_(std::move(parts))
    {
    }
    std::optional<Database> db_;
    qint64 company_id_ = 0;
    std::shared_ptr<const Parts> parts_;
};

class GstReports {
public:
    static constexpr const char* NO_HSN = "(no HSN)";
    static constexpr const char* UNREGISTERED = "(cash / unregistered)";

    explicit GstReports(ReportsEngine engine) : engine_(std::move(engine)) {}

    GstSummaryReport gst_summary(const QString& from_date, const QString& to_date) const;
    Gstr3bReport gstr3b(const QString& from_date, const QString& to_date) const;
    Gstr1Report gstr1(const QString& from_date, const QString& to_date) const;
    Gstr1Register gstr1_register(const QString& from_date, const QString& to_date) const;
    HsnSummaryReport hsn_summary(const QString& from_date, const QString& to_date) const;

    // Sum of `col` per GST head over the tax lines of the period's vouchers
    // of `vtypes`; a head without lines is absent. `col` is written into the
    // statement, so only "dr_amount" and "cr_amount" are accepted (UserError
    // otherwise).
    QMap<QString, double> gst_tax_by_type(const QStringList& vtypes, const QString& col, const QString& from_date,
                                          const QString& to_date) const;
    // Sum of `col` over the non-tax lines on INCOME ledgers of the period's
    // vouchers of `vtypes`, exempt supplies left out: the taxable value. Same
    // column rule.
    double gst_base(const QStringList& vtypes, const QString& col, const QString& from_date,
                    const QString& to_date) const;

private:
    double base_on(const QString& nature, const QStringList& vtypes, const QString& col, const QString& from_date,
                   const QString& to_date) const;

    ReportsEngine engine_;
};

// The GST returns' exports (core/reports/report_export.h).
struct ReportExport;
namespace report_export {
ReportExport gst_summary_export(const GstSummaryReport& report);
ReportExport gstr3b_export(const Gstr3bReport& report);
ReportExport hsn_summary_export(const HsnSummaryReport& report);
ReportExport gstr1_export(const Gstr1Report& report);
} // namespace report_export
