#pragma once
// The society's invoice service: the "INV-" and "PI-" number series, the
// rwa_invoices rows of issued invoices and demands with their delivery
// status, and the invoice templates with their rendering.
//
// Numbers come from one counter row per company and series (kept in
// rwa_settings), drawn inside the transaction that stores the number, so two
// writers never get the same number; UNIQUE indexes on both number columns
// back that up. Every write needs the acting user's "edit_accounts".

#include "app/models/rwa_tables.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

// The lifecycle of an invoice or proforma demand.
inline const QString LIFECYCLE_BOOKED = QStringLiteral("BOOKED");
inline const QString LIFECYCLE_RAISED = QStringLiteral("RAISED");
inline const QString LIFECYCLE_DISPUTED = QStringLiteral("DISPUTED");

// What record_invoice stores. An empty invoice_number draws the next number of
// the series the document type belongs to ("PI-" for "PROFORMA", else "INV-").
struct InvoiceFields {
    qint64 flat_id = 0;
    QString invoice_number = {};
    QString invoice_date;
    QString period_from = {};
    QString period_to = {};
    double amount = 0.0;
    QString narration = {};
    std::optional<qint64> schedule_id = std::nullopt;
    QString source = QStringLiteral("MANUAL");
    std::optional<qint64> voucher_id = std::nullopt;
    QString doc_type = QStringLiteral("TAX_INVOICE");
    QString lifecycle = QStringLiteral("BOOKED");
    std::optional<double> settled_amount = std::nullopt;
    double gst_amount = 0.0;
    bool gst_exempt = false;
    // When the document was raised (a UTC stamp); empty: now.
    QString created_at = {};
};

// A row of rwa_invoice_templates.
struct InvoiceTemplate {
    qint64 id = 0;
    qint64 company_id = 0;
    QString name;
    QString html;
    bool is_default = false;
    QString created_at;
    QString updated_at;
};

// The invoice context: token name -> text, in the order render substitutes.
using InvoiceContext = QList<QPair<QString, QString>>;

// What invoices print above and below the bill.
struct InvoiceHeader {
    QString society_name;
    QString society_address;
    QString footer_note;
    QString gstin; // the society's, trimmed; empty when it is not registered
};

// What a printed document is and how its tax splits.
struct InvoiceTaxNote {
    bool proforma = false; // a payment demand, not a tax invoice
    bool exempt = false;   // no GST under the housing-society exemption
    bool paid = false;     // settled in full: nothing is due on it
    // The voucher's tax lines; all zero: the total is split into halves.
    double cgst = 0.0;
    double sgst = 0.0;
    double igst = 0.0;
};

// The service code of a housing society's maintenance charge.
inline const QString RWA_MAINTENANCE_SAC = QStringLiteral("999598");

// The flat fields build_context reads.
struct InvoiceParty {
    QString flat_no;
    QString owner_name;
    QString payer_name;
};

class BillingService {
public:
    enum class Series { TaxInvoice, Proforma };

    static const QString DEFAULT_TEMPLATE;
    static const QString DEFAULT_FOOTER;
    // The default footer of an invoice settled in full.
    static const QString PAID_FOOTER;
    static const QString K_TEMPLATE;
    static const QString K_NAME;
    static const QString K_ADDRESS;
    static const QString K_FOOTER;

    BillingService(const Database& db, qint64 company_id) : db(db), company_id(company_id) {}

    Database db;
    qint64 company_id;

    // ---- numbering
    // Has the books' returns know a bill's voucher by its tax invoice's number
    // (document_numbers.h); safe to call again.
    static void number_sales_documents();
    // The number the next document of the series would get (reads only).
    QString next_invoice_number() const;
    QString next_pi_number() const;
    // Draws the next number of the series: runs inside the caller's
    // transaction (a savepoint of it), so the number is used only if that
    // transaction commits.
    QString draw_number(Series series) const;
    static QString format_number(Series series, qint64 n);
    // The numbers of one series for a run of documents, inside the caller's
    // transaction: the counter is read once, a number is kept by taken()
    // once its document is written (a document rolled back gives its number
    // to the next), and store() writes the counter once, as as many
    // draw_number calls would have left it.
    class NumberRun {
    public:
        NumberRun(const BillingService& svc, Series series);
        // The number the next document gets.
        QString next() const;
        void taken() { ++taken_; }
        void store() const;

    private:
        const BillingService& svc_;
        Series series_;
        bool stored_ = false; // the counter row exists
        qint64 start_ = 0;
        qint64 taken_ = 0;
    };

    // ---- records
    // Inserts one row (status "GENERATED", paid 0) and returns its id.
    qint64 record_invoice(const InvoiceFields& fields, const Actor& actor) const;
    // The same without the permission check, inside the caller's transaction
    // (the billing run checks once for the whole run).
    qint64 insert_invoice(const InvoiceFields& fields) const;
    // The same, a document without a number of its own numbered by the run.
    qint64 insert_invoice(const InvoiceFields& fields, const NumberRun& numbers) const;
    void set_invoice_voucher(qint64 invoice_id, qint64 voucher_id, const Actor& actor) const;
    void mark_sent(qint64 invoice_id, const QString& sent_to, const Actor& actor) const;
    void mark_failed(qint64 invoice_id, const QString& error, const Actor& actor) const;
    // Newest first (invoice date, then id, descending).
    QVector<InvoiceRecord> list_invoices(std::optional<qint64> flat_id = std::nullopt) const;

    // ---- the single template and the invoice header (rwa_settings)
    QString get_template() const;
    void set_template(const QString& html, const Actor& actor) const;
    void reset_template(const Actor& actor) const;
    InvoiceHeader get_header() const;
    void set_header(const QString& name, const QString& address, const QString& footer, const Actor& actor) const;

    // ---- rendering
    InvoiceContext build_context(const InvoiceParty& flat, const QString& invoice_number, const QString& invoice_date,
                                 const QString& period_from, const QString& period_to, double amount,
                                 const QString& narration, double gst_rate = 0.0,
                                 std::optional<double> gst_amount = std::nullopt,
                                 const InvoiceTaxNote& note = {}) const;
    // One pass over the template: each known {{token}} is replaced by its
    // value, HTML-escaped except gst_line and supplier_line (built here);
    // replaced text is never scanned again, and unknown tokens stay as
    // written.
    static QString render(const QString& tmpl, const InvoiceContext& context);
    // An amount and a billed period as the rendered invoice shows them.
    static QString amount_text(double amount);
    static QString period_text(const QString& period_from, const QString& period_to);

    // ---- named templates
    QVector<InvoiceTemplate> list_templates() const;
    std::optional<InvoiceTemplate> get_template_row(qint64 template_id) const;
    std::optional<InvoiceTemplate> default_template_row() const;
    qint64 add_template(const QString& name, const QString& html, const Actor& actor, bool is_default = false) const;
    // An id that names no template of the company changes nothing.
    void update_template(qint64 template_id, const Actor& actor, const std::optional<QString>& name = std::nullopt,
                         const std::optional<QString>& html = std::nullopt,
                         std::optional<bool> is_default = std::nullopt) const;
    void delete_template(qint64 template_id, const Actor& actor) const;
    // The flat's override template, else the schedule's (template_id given),
    // else the default named template, else get_template().
    QString resolve_template_html(qint64 flat_id, std::optional<qint64> schedule_template_id = std::nullopt) const;

private:
    // One rwa_settings value of the company (the template and the header).
    QString read_setting(const QString& key, const QString& def = {}) const;
    void write_setting(const QString& key, const QString& value) const;
    qint64 series_count(Series series) const;
    void bump_counter_to(Series series, qint64 n) const;
    qint64 write_invoice(const InvoiceFields& fields, const QString& number) const;
};
