/*
 * Asks the model what kind of accounting document a text is and turns its free-form answer into a
 * bounded record. classify() checks that a road is open, skips the request for blank text, sends
 * the filled prompt and hands the reply's text to coerce(). coerce() treats the answer as
 * unreliable: each field is limited or replaced by a default, so a poor answer degrades the record
 * instead of raising an error. Failures of the request itself do raise.
 */
#include "ai/doc_classifier.h"

#include "ai/ai_client.h"
#include "ai/ai_text.h"
#include "ai/model_exchange.h"
#include "core/platform/errors.h"

#include <cmath>

namespace ai {

namespace {

// The field names asked for here are the ones coerce() looks up, and the 12000 in the text repeats
// TEXT_LIMIT, so each pair has to change together. prompt() fills the two names in double braces.
const char* const CLASSIFY_PROMPT =
R"TXT(You are an expert Indian accountant triaging an incoming document.
Decide WHAT KIND of accounting document this is, then pull a light summary.

Our company (the books these will be posted into): {{company_name}}

Classify into EXACTLY ONE of:
- "purchase_invoice"  : a bill FROM a supplier/vendor TO us (we owe money). Look for "Tax Invoice", a seller that is NOT us, our name as the buyer/bill-to.
- "sales_invoice"     : an invoice WE issued to a customer (they owe us). Our company is the seller.
- "debit_note"        : a debit note (often to a supplier — purchase return / extra charge).
- "credit_note"       : a credit note (often to a customer — sales return / discount).
- "bank_statement"    : a bank or card account statement with many dated transaction rows and a running balance. NOT a single invoice.
- "other"             : anything else (quotation, delivery challan, salary slip, contract, unreadable, junk). When unsure, use "other" — never guess a voucher type.

Decide direction from whose name is the seller vs buyer relative to our company.

Return ONLY a JSON object, no markdown, no code fences:
{
  "doc_type": "one of the six above",
  "confidence": 0.0 to 1.0,
  "reason": "one short sentence",
  "party": "the OTHER party's name, or empty string",
  "doc_number": "invoice/note/statement number, or empty string",
  "doc_date": "YYYY-MM-DD or empty string",
  "amount": number (document grand total) or null,
  "direction": "incoming" if from someone else to us, "outgoing" if we issued it, else ""
}

DOCUMENT CONTENT (first 12000 chars):
{{document_text}})TXT";

QString parse_failed_reason() { return QStringLiteral("Could not parse the classifier response."); }

} // namespace

// " Sales_Invoice " becomes "sales_invoice", while an answer such as "receipt" becomes "other", so
// the result is always a member of DOC_TYPES.
QString coerce_doc_type(const QString& answer)
{
    const QString type = answer.trimmed().toLower();
    return DOC_TYPES.contains(type) ? type : QStringLiteral("other");
}

DocumentClassifier::DocumentClassifier(const QString& api_key, const QString& feature)
    : api_key_(instance_key(api_key)), feature_(feature)
{
}

bool DocumentClassifier::ai_available() const { return route_available(api_key_, feature_); }

QString DocumentClassifier::prompt(const QString& document_text, const QString& company_name)
{
    // The text is cut by code points, so the limit cannot split a surrogate pair at the end. An
    // empty company name is spelled out as "(unknown)" so that the prompt's sentence about our
    // company is not left blank.
    return fill_template(QString::fromUtf8(CLASSIFY_PROMPT),
                         {{QStringLiteral("company_name"),
                           company_name.isEmpty() ? QStringLiteral("(unknown)") : company_name},
                          {QStringLiteral("document_text"), cut_code_points(document_text, TEXT_LIMIT)}});
}

DocumentClassification DocumentClassifier::classify(const QString& document_text, const QString& company_name,
                                                    const CancelToken* cancel) const
{
    // This comes before the test for blank text, so a missing key is reported even for an empty
    // document.
    if (!ai_available())
        throw UserError(QStringLiteral("AI routing not configured. The Document Inbox needs your own Anthropic key "
                                       "(Settings -> AI / Anthropic Key) — it is a bring-your-own-key feature."));
    const QString text = document_text.trimmed();
    // The record keeps its defaults, type "other" and confidence 0, and only the reason tells this
    // case from a real "other".
    if (text.isEmpty()) {
        DocumentClassification empty;
        empty.reason = QStringLiteral("Document had no extractable text.");
        return empty;
    }
    QJsonObject reply;
    try {
        reply = call_model(api_key_, feature_, messages_payload(MAX_TOKENS, prompt(text, company_name)),
                           TIMEOUT_SECONDS, cancel);
    } catch (const HttpStatusError& e) {
        // A 404 points to a wrong address rather than a bad document, so it gets the sentence that
        // says where the address is set.
        if (e.code() == 404)
            throw UserError(address_not_found_text());
        throw UserError(QStringLiteral("Classifier API error %1: %2").arg(e.code()).arg(cut_code_points(e.body_text(), 300)));
    }
    // This stands outside the try block: a reply without text throws AIRouteError from
    // reply_text(), and that reaches the caller unchanged.
    return coerce(reply_text(reply).trimmed());
}

DocumentClassification DocumentClassifier::coerce(const QString& raw)
{
    DocumentClassification out;
    const std::optional<QJsonValue> parsed = parse_json(unwrap_reply(raw, u'{', u'}'));
    if (!parsed) {
        out.reason = parse_failed_reason();
        return out;
    }
    // Valid JSON of another shape, such as an array, gives the default record with an empty
    // reason; only text that does not parse gets the parse-failure reason.
    if (!parsed->isObject())
        return out;
    const QJsonObject reply = parsed->toObject();
    out.doc_type = coerce_doc_type(text_form(reply.value(QStringLiteral("doc_type"))));
    out.confidence = limited_confidence(reply.value(QStringLiteral("confidence")), 0.0);
    out.reason = cut_code_points(text_form(reply.value(QStringLiteral("reason"))), 300);
    out.party = cut_code_points(text_form(reply.value(QStringLiteral("party"))), 200);
    out.doc_number = cut_code_points(text_form(reply.value(QStringLiteral("doc_number"))), 100);
    // Ten characters hold a YYYY-MM-DD date, so "2024-03-05T10:00" is cut to "2024-03-05". Nothing
    // checks that the result is a date.
    out.doc_date = cut_code_points(text_form(reply.value(QStringLiteral("doc_date"))), 10);
    // Any answer but the two known words leaves the direction empty, so callers need not handle
    // other spellings.
    const QString direction = text_form(reply.value(QStringLiteral("direction"))).trimmed().toLower();
    if (direction == QLatin1String("incoming") || direction == QLatin1String("outgoing"))
        out.direction = direction;
    // The sign is dropped, so a credit note's -1180 is stored as 1180. Without a readable number
    // the amount stays unset, which is different from zero.
    if (const std::optional<double> amount = read_number(reply.value(QStringLiteral("amount"))))
        out.amount = std::abs(*amount);
    return out;
}

} // namespace ai
