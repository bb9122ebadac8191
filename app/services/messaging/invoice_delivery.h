#pragma once
// E-mails the society's booked invoices to the flats' bill payers: each
// rwa_invoices row that carries its sales voucher (a tax invoice, or a
// proforma demand converted on payment) is rendered through the flat's
// template with the tax its voucher holds, made into a PDF by the caller and
// sent as one plain-text e-mail with the PDF attached.
//
// Sending numbers nothing and books nothing: the documents exist already. A
// document whose e-mail fails is marked FAILED and can be sent again later.

#include "app/services/billing/billing.h"
#include "app/services/messaging/smtp_sender.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// One booked invoice and whom it goes to.
struct InvoiceDocument {
    InvoiceRecord invoice;
    QString number;     // the tax-invoice number a converted demand got, else the invoice's own
    QString date;       // the conversion date of a converted demand, else the invoice date
    QString flat_no;    // the flat id as text when the flat has no number
    QString owner_name; // the bill payer's name, empty when none
    QString email;      // the bill payer's e-mail, empty when none
};

struct InvoiceSendResult {
    int sent = 0;
    int failed = 0;
    int skipped = 0; // no e-mail address
    QStringList numbers_sent;
    QStringList errors;        // "<number>: <error>", one per FAILED document
    QStringList status_errors; // e-mailed, but the SENT status could not be stored
    bool stopped = false;      // the caller asked to stop before the end

    int total() const { return sent + failed + skipped; }
};

class InvoiceDeliveryService {
public:
    // Turns one rendered invoice into the bytes of its PDF.
    using PdfMaker = std::function<QByteArray(const QString& html)>;
    // Called before each document with its position; false stops the run.
    using Progress = std::function<bool(int done, int total)>;

    // Acts for the session's user.
    explicit InvoiceDeliveryService(const CompanySession& session);
    // The same service acting for another user: send then needs
    // "send_broadcasts" and "edit_accounts".
    InvoiceDeliveryService acting_for(const Actor& actor) const;
    const Actor& actor() const { return actor_; }

    // The booked documents among these invoice ids, in the order given; ids
    // that name no booked invoice of the society, and repeats, are left out.
    QVector<InvoiceDocument> documents(const QVector<qint64>& invoice_ids) const;
    // Each flat's booked documents not yet sent, oldest first, flats in the
    // order given; a flat given twice is listed once. With `from`/`to` (ISO
    // dates) only the documents dated within them.
    QVector<InvoiceDocument> documents_for_flats(const QVector<qint64>& flat_ids, const QString& from = {},
                                                 const QString& to = {}) const;

    // The document's invoice context: its own number, date, period, amount
    // and narration, and the GST of its voucher.
    InvoiceContext context_for(const InvoiceDocument& doc) const;
    // The document rendered through the flat's template (per-flat, the
    // schedule's, the default named one, else the society's).
    QString html_for(const InvoiceDocument& doc) const;

    static QString subject_for(const InvoiceDocument& doc);
    static QString body_for(const InvoiceDocument& doc);

    // Sends every document with an address over `sender` (opened by the
    // caller), marking each SENT or FAILED; a failure is kept for that
    // document and the run goes on.
    InvoiceSendResult send(const QVector<InvoiceDocument>& docs, SMTPSender& sender, const PdfMaker& make_pdf,
                           const Progress& progress = {}) const;

    Database db;
    qint64 company_id;
    BillingService billing;

private:
    InvoiceDocument document_of(const Row& r) const;
    // Nothing is due on the document any more.
    bool is_paid(const InvoiceRecord& inv) const;

    CompanySession session_;
    Actor actor_;
};
