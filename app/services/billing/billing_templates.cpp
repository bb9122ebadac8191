// BillingService: the invoice templates, the invoice header and rendering.

#include "app/services/billing/billing.h"

#include "app/services/billing/billing_common.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/books/companies.h"

#include <QRegularExpression>

#include <cmath>

using namespace billing_detail;

// These keys name rows in rwa_settings, one set per company. Values already stored are found only
// by the same text, so a changed key would leave them unread and the fallbacks would apply.
const QString BillingService::K_TEMPLATE = QStringLiteral("invoice_template");
const QString BillingService::K_NAME = QStringLiteral("invoice_header_name");
const QString BillingService::K_ADDRESS = QStringLiteral("invoice_header_address");
const QString BillingService::K_FOOTER = QStringLiteral("invoice_footer");
// This text is also compared against: build_context swaps it for PAID_FOOTER on a paid invoice. A
// society that saved exactly this wording is therefore treated as having no footer of its own.
const QString BillingService::DEFAULT_FOOTER = QStringLiteral(
    "Please pay by the due date. For queries contact the society office. This is a computer-generated invoice.");

const QString BillingService::PAID_FOOTER = QStringLiteral(
    "Paid in full \u2014 thank you. For queries contact the society office. This is a computer-generated invoice.");

// A token used here needs an entry of the same name in build_context, or render prints it as
// written. {{gst_line}} stands between table rows and {{supplier_line}} outside a paragraph
// because their values bring their own markup. An empty template is saved as a copy of this text,
// so stored copies do not follow a later change made here.
const QString BillingService::DEFAULT_TEMPLATE = QStringLiteral(
    "<table width=\"100%\">\n"
    "  <tr>\n"
    "    <td>\n"
    "      <h2 style=\"margin:0;color:#0A2540;\">{{society_name}}</h2>\n"
    "      <p style=\"margin:2px 0;color:#425466;font-size:11px;\">{{society_address}}</p>\n"
    "      {{supplier_line}}\n"
    "    </td>\n"
    "    <td align=\"right\">\n"
    "      <h3 style=\"margin:0;color:#635BFF;\">MAINTENANCE INVOICE</h3>\n"
    "      <p style=\"margin:2px 0;font-size:11px;\"><b>{{document_title}}</b><br>No. {{invoice_number}}<br>"
    "Date: {{invoice_date}}</p>\n"
    "    </td>\n"
    "  </tr>\n"
    "</table>\n"
    "<hr>\n"
    "<table width=\"100%\" cellpadding=\"4\">\n"
    "  <tr><td><b>Billed to</b></td><td>Flat {{flat_no}} &mdash; {{owner_name}}</td></tr>\n"
    "  <tr><td><b>Period</b></td><td>{{period}}</td></tr>\n"
    "</table>\n"
    "<br>\n"
    "<table width=\"100%\" cellpadding=\"6\" border=\"1\" style=\"border-collapse:collapse;\">\n"
    "  <tr style=\"background:#F4F6FB;\"><td><b>Description</b></td><td align=\"right\"><b>Amount</b></td></tr>\n"
    "  <tr><td>{{narration}}</td><td align=\"right\">{{amount}}</td></tr>\n"
    "  {{gst_line}}\n"
    "  <tr style=\"background:#F4F6FB;\"><td align=\"right\"><b>{{total_label}}</b></td>"
    "<td align=\"right\"><b>{{grand_total}}</b></td></tr>\n"
    "</table>\n"
    "<br>\n"
    "<br>\n"
    "<p style=\"font-size:11px;color:#425466;\">{{footer_note}}</p>\n");

namespace {

// The two context keys whose values render inserts as ready markup. Whoever fills them must escape
// the data inside.
const QString GST_LINE = QStringLiteral("gst_line");
const QString SUPPLIER_LINE = QStringLiteral("supplier_line");

// Six significant digits in 'g' format print no trailing zeros: 18 gives 18% and half of 5 gives
// 2.5%.
QString rate_text(double rate) { return QString::number(rate, 'g', 6) + QLatin1Char('%'); }

// Both cells are escaped here because render puts the finished row into the page as it is. The
// two-string arg() fills both places in one pass, so a per cent sign in the label is not read as a
// place marker.
QString money_row(const QString& label, const QString& amount)
{
    return QStringLiteral("<tr><td align=\"right\">%1</td><td align=\"right\">%2</td></tr>")
        .arg(label.toHtmlEscaped(), amount.toHtmlEscaped());
}

// The proforma test comes first, so a demand is never titled as a tax document, whatever the
// society's registration. An unregistered society gets an empty title and the token leaves nothing
// in the page.
QString document_title(const InvoiceTaxNote& note, bool registered)
{
    if (note.proforma)
        return QStringLiteral("Proforma demand \u2014 this is not a tax invoice");
    if (!registered)
        return QString(QStringLiteral(""));
    // A registered supplier bills an exempt supply on a bill of supply.
    return note.exempt ? QStringLiteral("Bill of Supply") : QStringLiteral("Tax Invoice");
}

// Columns are read by name, so the callers can use SELECT *. Any non-zero is_default reads as true
// here, while default_template_row looks for exactly 1, the value that add_template and
// update_template store for true.
InvoiceTemplate template_of(const Row& r)
{
    InvoiceTemplate t;
    t.id = r.integer(u"id");
    t.company_id = r.integer(u"company_id");
    t.name = text_of(r[u"name"]);
    t.html = text_of(r[u"html"]);
    t.is_default = r.integer(u"is_default") != 0;
    t.created_at = text_of(r[u"created_at"]);
    t.updated_at = text_of(r[u"updated_at"]);
    return t;
}

QString duplicate_name(const QString& name)
{
    return QStringLiteral("A template named '%1' already exists.").arg(name);
}

} // namespace

// ----------------------------------------------------------------- settings

QString BillingService::read_setting(const QString& key, const QString& def) const
{
    const auto r = db.execute(QStringLiteral("SELECT value FROM rwa_settings WHERE company_id = ? AND key = ?"),
                              {company_id, key})
                       .fetchone();
    // A missing row and a NULL value both give the default, but stored empty text comes back as
    // empty text. Callers with a fallback of their own therefore test isEmpty() and do not rely on
    // `def`.
    if (!r || (*r)[0].isNull())
        return def;
    return (*r)[0].toString();
}

// Inserts or overwrites in one statement, which needs a unique index over company_id and key for
// ON CONFLICT to match. A null string is turned into empty text before it is bound, so a cleared
// setting is stored as text and not as NULL.
void BillingService::write_setting(const QString& key, const QString& value) const
{
    Transaction tx(db);
    tx.execute(QStringLiteral("INSERT INTO rwa_settings (company_id, key, value) VALUES (?, ?, ?) "
                              "ON CONFLICT(company_id, key) DO UPDATE SET value = excluded.value, "
                              "updated_at = datetime('now')"),
               {company_id, key, value.isNull() ? QStringLiteral("") : value});
    tx.commit();
}

// The society-wide template kept in the settings, apart from the named templates. It is the last
// step of resolve_template_html and gives the built-in text when nothing is stored.
QString BillingService::get_template() const
{
    const QString t = read_setting(K_TEMPLATE);
    return t.isEmpty() ? DEFAULT_TEMPLATE : t;
}

void BillingService::set_template(const QString& html, const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change the invoice template"));
    // Empty html stores the built-in text, so passing it has the same result as reset_template.
    write_setting(K_TEMPLATE, html.isEmpty() ? DEFAULT_TEMPLATE : html);
}

void BillingService::reset_template(const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change the invoice template"));
    write_setting(K_TEMPLATE, DEFAULT_TEMPLATE);
}

// Each field falls back on its own: name and address to the company row, the footer to
// DEFAULT_FOOTER. The GSTIN comes from the company row alone, so no header setting can override
// it.
InvoiceHeader BillingService::get_header() const
{
    const auto company = db.execute(QStringLiteral("SELECT name, gstin, address FROM companies WHERE id = ?"),
                                    {company_id})
                             .fetchone();
    InvoiceHeader h;
    h.society_name = read_setting(K_NAME);
    if (h.society_name.isEmpty() && company)
        h.society_name = text_of((*company)[u"name"]);
    h.society_address = read_setting(K_ADDRESS);
    // The society's own address unless the invoice header names another.
    if (h.society_address.trimmed().isEmpty() && company)
        h.society_address = text_of((*company)[u"address"]);
    // Trimmed because build_context takes any text left here as a registration; a GSTIN made only
    // of spaces must count as none.
    if (company)
        h.gstin = text_of((*company)[u"gstin"]).trimmed();
    h.footer_note = read_setting(K_FOOTER);
    if (h.footer_note.isEmpty())
        h.footer_note = DEFAULT_FOOTER;
    return h;
}

// Empty arguments are stored as empty text, and get_header then uses its fallbacks. Passing empty
// text is thus the way to undo an override.
void BillingService::set_header(const QString& name, const QString& address, const QString& footer,
                                const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change the invoice header"));
    write_setting(K_NAME, name);
    write_setting(K_ADDRESS, address);
    write_setting(K_FOOTER, footer);
}

// ---------------------------------------------------------------- rendering

QString BillingService::amount_text(double amount)
{
    return fmt_money(amount);
}

// With one date missing the other is printed alone, and a dash stands for no period at all, so the
// cell is not left blank.
QString BillingService::period_text(const QString& period_from, const QString& period_to)
{
    if (!period_from.isEmpty() && !period_to.isEmpty())
        return period_from + QStringLiteral("  to  ") + period_to;
    if (!period_from.isEmpty())
        return period_from;
    if (!period_to.isEmpty())
        return period_to;
    return QStringLiteral("\u2014");
}

// Collects the token values for one invoice. `amount` is the value before GST. The values stay
// plain text for render to escape, except the two markup entries, which are escaped while they are
// built. For example, 1000 at a rate of 18 with no booked tax gives GST of 180 and a total of
// 1180; a registered society's page then shows CGST and SGST of 90 each at 9%.
InvoiceContext BillingService::build_context(const InvoiceParty& flat, const QString& invoice_number,
                                             const QString& invoice_date, const QString& period_from,
                                             const QString& period_to, double amount, const QString& narration,
                                             double gst_rate, std::optional<double> gst_amount,
                                             const InvoiceTaxNote& note) const
{
    require_amount(amount, QStringLiteral("The invoice amount"));
    require_finite(gst_rate, QStringLiteral("The GST rate"));
    if (gst_amount)
        require_amount(*gst_amount, QStringLiteral("The GST amount"));
    const InvoiceHeader h = get_header();
    // A booked invoice prints the tax its voucher carries, not a recomputation.
    const double gst = gst_rate > 0 ? round2(gst_amount ? *gst_amount : amount * gst_rate / 100.0) : 0.0;
    // At a rate of zero or less gst is 0 even when a gst_amount was passed, so the total is then
    // the rounded amount alone.
    const double total = round2(amount + gst);
    const bool registered = !h.gstin.isEmpty();
    const QString sac = QStringLiteral(" (SAC %1)").arg(RWA_MAINTENANCE_SAC);
    // An unregistered society prints its one GST row; a registered one the
    // taxable value and each tax.
    QString gst_line;
    // Three cases: a positive rate prints tax rows, no rate with the exemption prints the reason
    // against a nil amount, and no rate without it prints no row. The exempt flag is not looked at
    // while the rate is positive.
    if (gst_rate > 0) {
        // The taxable value and each tax as the voucher booked it; a demand
        // splits its tax into the two halves of an intra-state supply.
        double cgst = note.cgst, sgst = note.sgst;
        const double igst = note.igst;
        // All three at zero means that the note carries no split. One non-zero figure is enough to
        // print the booked figures untouched.
        if (cgst == 0.0 && sgst == 0.0 && igst == 0.0) {
            // SGST is what remains after CGST and not a second rounding, so the two add up to gst.
            // If half of 10.01 rounds to 5.01, SGST becomes 5.00 and the sum stays 10.01.
            cgst = round2(gst / 2.0);
            sgst = round2(gst - cgst);
        }
        if (registered) {
            gst_line = money_row(QStringLiteral("Taxable value") + sac, amount_text(amount));
            // A booked IGST is printed alone at the full rate. Otherwise the two halves each show
            // half the rate, 9% for a rate of 18.
            if (igst != 0.0)
                gst_line += money_row(QStringLiteral("IGST @ ") + rate_text(gst_rate), amount_text(igst));
            else
                gst_line += money_row(QStringLiteral("CGST @ ") + rate_text(gst_rate / 2.0), amount_text(cgst)) +
                            money_row(QStringLiteral("SGST @ ") + rate_text(gst_rate / 2.0), amount_text(sgst));
        }
        // For an unregistered society this is the only GST row. For a registered one it follows
        // the separate taxes as their sum and is not a further charge: the grand total adds gst
        // once.
        gst_line += money_row(QStringLiteral("GST @ ") + rate_text(gst_rate), amount_text(gst));
    } else if (note.exempt) {
        gst_line = money_row(QStringLiteral("GST exempt: housing-society maintenance within the monthly limit per "
                                            "member") +
                                 (registered ? sac : QString()),
                             amount_text(0.0));
    } else {
        gst_line = QString(QStringLiteral(""));
    }
    const QString supplier_line =
        registered ? QStringLiteral("<p style=\"margin:2px 0;font-size:11px;\">GSTIN: %1</p>").arg(h.gstin.toHtmlEscaped())
                   : QString(QStringLiteral(""));
    // A paid invoice asks for nothing: the default footer's request to pay
    // gives way to a thank-you; a footer of the society's own stays.
    const QString footer = note.paid && h.footer_note == DEFAULT_FOOTER ? PAID_FOOTER : h.footer_note;
    // The keys are the vocabulary of stored templates as well as of the built-in one, so a renamed
    // key would leave its token standing in templates already saved. society_gstin, sac and
    // gst_amount are not used by DEFAULT_TEMPLATE but are there for a society's own.
    return {
        {QStringLiteral("society_name"), h.society_name},
        {QStringLiteral("society_address"), h.society_address},
        {QStringLiteral("footer_note"), footer},
        {QStringLiteral("total_label"), note.paid ? QStringLiteral("Total (paid)") : QStringLiteral("Total Due")},
        {QStringLiteral("invoice_number"), invoice_number},
        {QStringLiteral("invoice_date"), invoice_date},
        {QStringLiteral("flat_no"), flat.flat_no.isNull() ? QStringLiteral("") : flat.flat_no},
        {QStringLiteral("owner_name"), !flat.owner_name.isEmpty() ? flat.owner_name
                                       : flat.payer_name.isNull() ? QStringLiteral("")
                                                                   : flat.payer_name},
        {QStringLiteral("period"), period_text(period_from, period_to)},
        {QStringLiteral("amount"), amount_text(amount)},
        {GST_LINE, gst_line},
        {SUPPLIER_LINE, supplier_line},
        {QStringLiteral("society_gstin"), h.gstin},
        {QStringLiteral("document_title"), document_title(note, registered)},
        {QStringLiteral("sac"), registered ? RWA_MAINTENANCE_SAC : QString(QStringLiteral(""))},
        {QStringLiteral("gst_amount"), amount_text(gst)},
        {QStringLiteral("grand_total"), amount_text(total)},
        {QStringLiteral("narration"), narration.isEmpty() ? QStringLiteral("Maintenance charges") : narration},
    };
}

// Builds the page in a single pass: the text before a known token is copied, then its value.
// Inserted values are not searched again, so a narration that contains {{amount}} prints those
// characters and not the figure.
QString BillingService::render(const QString& tmpl, const InvoiceContext& context)
{
    // The name between the braces is compared exactly, spaces included: {{ amount }} matches the
    // pattern but finds no key, so it is left in the page.
    static const QRegularExpression token(QStringLiteral("\\{\\{([^{}]*)\\}\\}"));
    QString out;
    out.reserve(tmpl.size() + 256);
    qsizetype at = 0;
    for (auto it = token.globalMatch(tmpl); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString key = m.captured(1);
        const QString* value = nullptr;
        for (const auto& [k, v] : context)
            if (k == key) {
                value = &v;
                break;
            }
        // `at` is not moved here, so the unknown token goes out with the plain text before the
        // next known token, or with the tail after the loop.
        if (!value)
            continue; // unknown tokens stay as written
        out += QStringView(tmpl).mid(at, m.capturedStart() - at);
        // Names, addresses and narrations are free text and would otherwise break the markup
        // around them. The template's own text is copied without escaping, since it is HTML.
        out += key == GST_LINE || key == SUPPLIER_LINE ? *value : value->toHtmlEscaped();
        at = m.capturedEnd();
    }
    // The tail after the last known token; a template without any known token is copied whole by
    // this line.
    out += QStringView(tmpl).mid(at);
    return out;
}

// ---------------------------------------------------------- named templates

QVector<InvoiceTemplate> BillingService::list_templates() const
{
    QVector<InvoiceTemplate> out;
    // The default comes first, then the names in byte order, which puts capitals before small
    // letters.
    for (const Row& r : db.execute(QStringLiteral("SELECT * FROM rwa_invoice_templates WHERE company_id = ? "
                                                  "ORDER BY is_default DESC, name COLLATE BINARY"),
                                   {company_id})
                            .rows())
        out << template_of(r);
    return out;
}

// The company is part of the condition, so another society's template id gives nullopt just as an
// unknown id does.
std::optional<InvoiceTemplate> BillingService::get_template_row(qint64 template_id) const
{
    const auto r = db.execute(QStringLiteral("SELECT * FROM rwa_invoice_templates WHERE id = ? AND company_id = ?"),
                              {template_id, company_id})
                       .fetchone();
    return r ? std::optional<InvoiceTemplate>(template_of(*r)) : std::nullopt;
}

// add_template and update_template clear the mark on the other rows whenever they set it. Should
// several rows carry it all the same, the lowest id is taken, so the choice does not vary between
// calls.
std::optional<InvoiceTemplate> BillingService::default_template_row() const
{
    const auto r = db.execute(QStringLiteral("SELECT * FROM rwa_invoice_templates WHERE company_id = ? "
                                             "AND is_default = 1 ORDER BY id LIMIT 1"),
                              {company_id})
                       .fetchone();
    return r ? std::optional<InvoiceTemplate>(template_of(*r)) : std::nullopt;
}

qint64 BillingService::add_template(const QString& name, const QString& html, const Actor& actor,
                                    bool is_default) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change invoice templates"));
    // Trimmed before both the duplicate check and the insert, so a name that differs only by
    // spaces at its ends counts as the same name.
    const QString clean = name.trimmed();
    if (clean.isEmpty())
        throw UserError(QStringLiteral("Template name is required."));
    Transaction tx(db);
    if (tx.execute(QStringLiteral("SELECT 1 FROM rwa_invoice_templates WHERE company_id = ? AND name = ?"),
                   {company_id, clean})
            .fetchone())
        throw UserError(duplicate_name(clean));
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO rwa_invoice_templates (company_id, name, html, "
                                                "is_default) VALUES (?, ?, ?, ?)"),
                                 {company_id, clean, html.isEmpty() ? DEFAULT_TEMPLATE : html, int(is_default)})
                          .lastrowid();
    // The other marks are cleared after the insert because the new id must be known to be spared.
    // Both steps share one transaction, so the society is not left with two defaults between them.
    if (is_default)
        tx.execute(QStringLiteral("UPDATE rwa_invoice_templates SET is_default = 0 WHERE company_id = ? AND id <> ?"),
                   {company_id, id});
    tx.commit();
    return id;
}

// An unset optional leaves its column alone, whereas html that is given but empty stores the
// built-in template. An unknown id or a call with nothing to change returns quietly, without an
// error.
void BillingService::update_template(qint64 template_id, const Actor& actor, const std::optional<QString>& name,
                                     const std::optional<QString>& html, std::optional<bool> is_default) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change invoice templates"));
    if (!name && !html && !is_default)
        return;
    Transaction tx(db);
    // Nothing at all happens for an id the society does not have.
    if (!tx.execute(QStringLiteral("SELECT 1 FROM rwa_invoice_templates WHERE id = ? AND company_id = ?"),
                    {template_id, company_id})
             .fetchone())
        return;
    // `sets` and `params` must grow in step, one placeholder for one value, with the two ids of
    // the WHERE clause last. For a name alone the statement sets name and updated_at, bound to the
    // name, the template id and the company id. Only fixed fragments go into the SQL text.
    QStringList sets;
    QVariantList params;
    if (name) {
        const QString clean = name->trimmed();
        if (clean.isEmpty())
            throw UserError(QStringLiteral("Template name is required."));
        // The template's own row is left out of the search, so saving it under its present name is
        // not a duplicate.
        if (tx.execute(QStringLiteral("SELECT 1 FROM rwa_invoice_templates WHERE company_id = ? AND name = ? "
                                      "AND id <> ?"),
                       {company_id, clean, template_id})
                .fetchone())
            throw UserError(duplicate_name(clean));
        sets << QStringLiteral("name = ?");
        params << clean;
    }
    if (html) {
        sets << QStringLiteral("html = ?");
        params << (html->isEmpty() ? DEFAULT_TEMPLATE : *html);
    }
    // Setting this to false marks no other template in its place. The society may then have no
    // default, and resolve_template_html goes on to the society-wide text.
    if (is_default) {
        sets << QStringLiteral("is_default = ?");
        params << int(*is_default);
    }
    sets << QStringLiteral("updated_at = datetime('now')");
    params << template_id << company_id;
    tx.execute(QStringLiteral("UPDATE rwa_invoice_templates SET %1 WHERE id = ? AND company_id = ?")
                   .arg(sets.join(QStringLiteral(", "))),
               params);
    if (is_default && *is_default)
        tx.execute(QStringLiteral("UPDATE rwa_invoice_templates SET is_default = 0 WHERE company_id = ? AND id <> ?"),
                   {company_id, template_id});
    tx.commit();
}

// Flats and schedules that use the template are released before its row is deleted, in the same
// transaction, so that none keeps the id of a template that is gone. Their invoices then take the
// next choice in resolve_template_html.
void BillingService::delete_template(qint64 template_id, const Actor& actor) const
{
    require_permission(actor, edit_permission(), QStringLiteral("change invoice templates"));
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE rwa_flat_billing SET template_id = NULL WHERE company_id = ? AND template_id = ?"),
               {company_id, template_id});
    tx.execute(
        QStringLiteral("UPDATE rwa_billing_schedules SET template_id = NULL WHERE company_id = ? AND template_id = ?"),
        {company_id, template_id});
    tx.execute(QStringLiteral("DELETE FROM rwa_invoice_templates WHERE id = ? AND company_id = ?"),
               {template_id, company_id});
    tx.commit();
}

// Tries the flat's own template, then the schedule's, then the default one, then the society-wide
// text. A template that is missing, blank or another society's is passed over without an error. If
// the flat points to 7 with blank html and the schedule to 3, the html of 3 is used.
QString BillingService::resolve_template_html(qint64 flat_id, std::optional<qint64> schedule_template_id) const
{
    auto usable = [&](qint64 id) -> std::optional<QString> {
        const auto t = get_template_row(id);
        if (t && !t->html.trimmed().isEmpty())
            return t->html;
        return std::nullopt;
    };
    const auto flat_tpl = db.execute(QStringLiteral("SELECT template_id FROM rwa_flat_billing WHERE company_id = ? "
                                                    "AND flat_id = ?"),
                                     {company_id, flat_id})
                              .scalar();
    // A NULL template_id reads as 0, which stands for no choice here and in the schedule's id
    // below.
    if (const qint64 id = flat_tpl.toLongLong(); id != 0)
        if (auto html = usable(id))
            return *html;
    if (schedule_template_id && *schedule_template_id != 0)
        if (auto html = usable(*schedule_template_id))
            return *html;
    if (const auto d = default_template_row(); d && !d->html.trimmed().isEmpty())
        return d->html;
    // The result is never empty: the earlier steps refuse blank html, and get_template has the
    // built-in text to fall back on.
    return get_template();
}
