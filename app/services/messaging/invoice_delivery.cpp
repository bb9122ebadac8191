#include "app/services/messaging/invoice_delivery.h"

#include "app/services/users/auth.h"
#include "app/services/billing/billing_common.h"
#include "app/services/billing/invoice_bills.h"
#include "app/services/messaging/broadcast_send.h"
#include "app/services/register/flats_service.h"
#include "core/platform/money.h"

#include <QSet>

using billing_detail::flat_label;

namespace {

// A row that is a booked invoice: it carries a live sales voucher, and it is a
// tax invoice or a demand that payment converted into one.
const QString BOOKED_SQL = QStringLiteral(
    "SELECT i.* FROM rwa_invoices i JOIN vouchers v ON v.id = i.voucher_id AND v.company_id = i.company_id "
    "WHERE i.company_id = ? AND v.is_cancelled = 0 "
    "AND (COALESCE(i.doc_type, '') IN ('', 'TAX_INVOICE') OR UPPER(COALESCE(i.lifecycle, '')) = 'CONVERTED') ");

struct VoucherTax {
    double gross = 0.0;
    double gst = 0.0;
    double rate = 0.0;
    double cgst = 0.0, sgst = 0.0, igst = 0.0;
};

} // namespace

InvoiceDeliveryService::InvoiceDeliveryService(const CompanySession& session)
    : db(session.db), company_id(session.company_id), billing(session.db, session.company_id), session_(session),
      actor_(session.actor)
{
}

InvoiceDeliveryService InvoiceDeliveryService::acting_for(const Actor& actor) const
{
    return acting_copy(*this, &InvoiceDeliveryService::actor_, actor);
}

InvoiceDocument InvoiceDeliveryService::document_of(const Row& r) const
{
    InvoiceDocument d;
    d.invoice = InvoiceRecord::from_row(r);
    const bool converted = !d.invoice.tax_invoice_number.isEmpty();
    d.number = converted ? d.invoice.tax_invoice_number : d.invoice.invoice_number;
    d.date = converted && !d.invoice.converted_at.isEmpty() ? d.invoice.converted_at : d.invoice.invoice_date;
    const FlatsService flats(session_);
    const std::optional<FlatRecord> flat = flats.get_flat(d.invoice.flat_id);
    d.flat_no = flat_label(flat ? flat->flat_no : QString(), d.invoice.flat_id);
    if (const std::optional<OwnerRecord> payer = flats.bill_payer_for_flat(d.invoice.flat_id)) {
        d.owner_name = payer->name;
        d.email = payer->email.trimmed();
    }
    return d;
}

QVector<InvoiceDocument> InvoiceDeliveryService::documents(const QVector<qint64>& invoice_ids) const
{
    QVector<InvoiceDocument> out;
    QSet<qint64> seen;
    for (const qint64 id : invoice_ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (const auto r = db.execute(BOOKED_SQL + QStringLiteral("AND i.id = ?"), {company_id, id}).fetchone())
            out << document_of(*r);
    }
    return out;
}

QVector<InvoiceDocument> InvoiceDeliveryService::documents_for_flats(const QVector<qint64>& flat_ids,
                                                                   const QString& from, const QString& to) const
{
    // A converted demand is dated the day it became a tax invoice.
    QString sql = BOOKED_SQL + QStringLiteral("AND i.flat_id = ? AND COALESCE(i.status, '') <> 'SENT' ");
    const QString dated = QStringLiteral("COALESCE(NULLIF(i.converted_at, ''), i.invoice_date)");
    if (!from.isEmpty())
        sql += QStringLiteral("AND %1 >= ? ").arg(dated);
    if (!to.isEmpty())
        sql += QStringLiteral("AND %1 <= ? ").arg(dated);
    sql += QStringLiteral("ORDER BY i.invoice_date, i.id");
    QVector<qint64> ids;
    QSet<qint64> seen;
    for (const qint64 flat : flat_ids) {
        if (seen.contains(flat))
            continue;
        seen.insert(flat);
        QVariantList params{company_id, flat};
        if (!from.isEmpty())
            params << from;
        if (!to.isEmpty())
            params << to;
        for (const Row& r : db.execute(sql, params).rows())
            ids << r.integer(u"id");
    }
    return documents(ids);
}

InvoiceContext InvoiceDeliveryService::context_for(const InvoiceDocument& doc) const
{
    const InvoiceRecord& inv = doc.invoice;
    // The voucher is what was booked: its gross, and its tax lines' amounts
    // and rates (CGST and SGST halves add up to the rate).
    VoucherTax tax;
    if (inv.voucher_id) {
        const auto r = db.execute(QStringLiteral("SELECT COALESCE(SUM(l.dr_amount), 0) AS gross, "
                                                 "COALESCE(SUM(CASE WHEN l.is_tax_line = 1 THEN l.cr_amount - "
                                                 "l.dr_amount ELSE 0 END), 0) AS gst, "
                                                 "COALESCE(SUM(CASE WHEN l.is_tax_line = 1 THEN l.tax_rate ELSE 0 "
                                                 "END), 0) AS rate, "
                                                 "COALESCE(SUM(CASE WHEN l.tax_type = 'CGST' THEN l.cr_amount - "
                                                 "l.dr_amount ELSE 0 END), 0) AS cgst, "
                                                 "COALESCE(SUM(CASE WHEN l.tax_type = 'SGST' THEN l.cr_amount - "
                                                 "l.dr_amount ELSE 0 END), 0) AS sgst, "
                                                 "COALESCE(SUM(CASE WHEN l.tax_type = 'IGST' THEN l.cr_amount - "
                                                 "l.dr_amount ELSE 0 END), 0) AS igst "
                                                 "FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id "
                                                 "WHERE v.id = ? AND v.company_id = ?"),
                                  {*inv.voucher_id, company_id})
                           .fetchone();
        if (r) {
            tax.gross = round2(r->real(u"gross"));
            tax.gst = round2(r->real(u"gst"));
            tax.rate = r->real(u"rate");
            tax.cgst = round2(r->real(u"cgst"));
            tax.sgst = round2(r->real(u"sgst"));
            tax.igst = round2(r->real(u"igst"));
        }
    }
    const bool from_voucher = tax.gross > 0;
    const double base = from_voucher ? round2(tax.gross - tax.gst) : round2(inv.amount);
    const double gst = from_voucher ? tax.gst : round2(inv.gst_amount);
    double rate = from_voucher ? round2(tax.rate * 10000.0) / 10000.0 : 0.0;
    if (gst > 0 && rate <= 0 && base > 0)
        rate = round2(gst * 100.0 / base); // a tax line without its rate
    InvoiceParty party;
    party.flat_no = doc.flat_no;
    party.owner_name = doc.owner_name;
    InvoiceTaxNote note;
    note.proforma = inv.doc_type == QLatin1String("PROFORMA") && inv.tax_invoice_number.isEmpty();
    note.exempt = inv.gst_exempt && gst == 0.0;
    note.paid = is_paid(inv);
    note.cgst = tax.cgst;
    note.sgst = tax.sgst;
    note.igst = tax.igst;
    return billing.build_context(party, doc.number, doc.date, inv.period_from, inv.period_to, base, inv.narration,
                                 gst > 0 ? rate : 0.0, gst, note);
}

bool InvoiceDeliveryService::is_paid(const InvoiceRecord& inv) const
{
    // A demand became a tax invoice when it was paid; a receipt cancelled
    // since takes its money off again.
    if (inv.doc_type == QLatin1String("PROFORMA"))
        return !inv.tax_invoice_number.isEmpty() && to_cents(inv.paid_amount) >= to_cents(inv.payable());
    // An invoice billed directly: its bill in the flat's bill-wise references.
    if (!inv.voucher_id)
        return false;
    return InvoiceBills::of_voucher(db, company_id, *inv.voucher_id).paid(*inv.voucher_id) == BillPaid::FULL;
}

QString InvoiceDeliveryService::html_for(const InvoiceDocument& doc) const
{
    std::optional<qint64> schedule_template;
    if (doc.invoice.schedule_id) {
        const QVariant t = db.execute(QStringLiteral("SELECT template_id FROM rwa_billing_schedules WHERE id = ? "
                                                     "AND company_id = ?"),
                                      {*doc.invoice.schedule_id, company_id})
                               .scalar();
        if (!t.isNull())
            schedule_template = t.toLongLong();
    }
    return BillingService::render(billing.resolve_template_html(doc.invoice.flat_id, schedule_template),
                                  context_for(doc));
}

QString InvoiceDeliveryService::subject_for(const InvoiceDocument& doc)
{
    return QStringLiteral("Maintenance invoice %1 \u2014 Flat %2").arg(doc.number, doc.flat_no);
}

QString InvoiceDeliveryService::body_for(const InvoiceDocument& doc)
{
    return QStringLiteral("Dear %1,\n\nPlease find attached maintenance invoice %2 for Flat %3.\n\nRegards,\n"
                          "Society Office")
        .arg(doc.owner_name.isEmpty() ? QStringLiteral("Resident") : doc.owner_name, doc.number, doc.flat_no);
}

InvoiceSendResult InvoiceDeliveryService::send(const QVector<InvoiceDocument>& docs, SMTPSender& sender,
                                               const PdfMaker& make_pdf, const Progress& progress) const
{
    require_permission(actor_, QLatin1String(auth::SEND_BROADCASTS), QStringLiteral("send invoices"));
    require_permission(actor_, QLatin1String(auth::EDIT_ACCOUNTS), QStringLiteral("send invoices"));
    const Actor who = actor();
    InvoiceSendResult result;
    QSet<qint64> done;
    for (int i = 0; i < docs.size(); ++i) {
        if (progress && !progress(i, docs.size())) {
            result.stopped = true;
            break;
        }
        const InvoiceDocument& doc = docs.at(i);
        if (done.contains(doc.invoice.id))
            continue; // one e-mail per document
        done.insert(doc.invoice.id);
        if (doc.email.isEmpty()) {
            ++result.skipped;
            continue;
        }
        try {
            const QByteArray pdf = make_pdf(html_for(doc));
            sender.send(doc.email, subject_for(doc), body_for(doc),
                        {MailAttachment{doc.number + QStringLiteral(".pdf"), pdf, QStringLiteral("application"),
                                        QStringLiteral("pdf")}});
        } catch (const std::exception& e) {
            const QString error = BroadcastSendService::failure_text(e);
            billing.mark_failed(doc.invoice.id, error, who);
            ++result.failed;
            result.errors << doc.number + QStringLiteral(": ") + error;
            continue;
        }
        // The e-mail has gone: it counts as sent whatever happens to its status.
        ++result.sent;
        result.numbers_sent << doc.number;
        try {
            billing.mark_sent(doc.invoice.id, doc.email, who);
        } catch (const std::exception& e) {
            result.status_errors << doc.number + QStringLiteral(": ") + BroadcastSendService::failure_text(e);
        }
    }
    if (progress && !result.stopped)
        progress(docs.size(), docs.size());
    return result;
}
