/*
 * Turns document text into double-entry vouchers by asking the model, and suggests a ledger for a
 * single narration. The extraction calls fill a prompt, send it through `extraction_reply` and
 * pass the answer to a reader that keeps only usable vouchers. There are two readers: the plain
 * one throws when the reply is no list, the automatic one returns an empty extraction instead.
 * Bank statements build on the plain extraction and add a date order, a debit or credit sign and
 * the period covered. Availability is checked before any request is made.
 */
#include "ai/voucher_ai.h"

#include "ai/ai_client.h"
#include "ai/ai_text.h"
#include "ai/doc_classifier.h"
#include "ai/model_exchange.h"
#include "core/platform/errors.h"
#include "core/country/country.h"
#include "core/platform/date_order.h"

#include <cmath>

namespace ai {

namespace {

// Asks for a bare array, which `read_voucher_reply` expects. The placeholder names must equal the
// keys in `vouchers_prompt`, since an unknown one would be sent as written. The TXT delimiter is
// needed because the text itself contains a closing bracket followed by a quote, which would end a
// plain raw string.
const char* const VOUCHERS_PROMPT =
R"TXT(You are an expert Indian accountant using double-entry bookkeeping.
Extract ALL financial transactions from this document and convert to vouchers.

Company: {{company_name}}
Document type: {{document_type}}

{{type_hint}}

LEDGER ACCOUNTS AVAILABLE IN THE SYSTEM:
{{ledger_list}}

LEDGER MATCHING RULES:
- Match Dr and Cr ledger names EXACTLY from the list above (case-sensitive)
- If no exact match: use closest match and add " (NEW)" suffix
  e.g. "Rent Expense (NEW)" — this alerts the user to create the ledger
- For bank accounts: look for the bank name in the list (e.g. "HDFC Current Account")
- For unknown parties: use "Sundry Creditors" or "Sundry Debtors" from the list
- Common mappings:
  * ATM / cash withdrawal → "Cash" ledger
  * Salary → "Salary" or "Salaries & Wages" ledger
  * EMI / loan repayment → loan account ledger
  * Utility bills → respective expense ledger

CONFIDENCE SCORING:
- 0.95+ : clear transaction, exact ledger match
- 0.80  : clear transaction, approximate ledger match
- 0.60  : transaction clear, ledger guessed
- 0.40  : transaction unclear or partial data

IMPORTANT: Return ONLY a valid JSON array. No markdown, no code fences, no explanation.
Start directly with [ and end with ].

[
  {
    "date": "YYYY-MM-DD",
    "voucher_type": "PAYMENT|RECEIPT|JOURNAL|CONTRA",
    "dr_ledger": "exact name from list or Name (NEW)",
    "cr_ledger": "exact name from list or Name (NEW)",
    "amount": 1234.56,
    "narration": "clear human-readable description",
    "reference": "cheque/UTR/invoice number or empty string",
    "party": "the vendor / supplier / customer name from the document, or empty string",
    "confidence": 0.95,
    "raw_line": "original text from document"
  }
]

DOCUMENT CONTENT:
{{document_text}})TXT";

// Asks for one object holding the type, a summary and the vouchers, so a single call both sorts
// and extracts; `coerce_auto` reads these same field names. The character count in the last
// heading is fixed text and does not follow TEXT_LIMIT, which does the actual cutting.
const char* const AUTO_PROMPT =
R"TXT(You are an expert Indian accountant processing one incoming document.
Do BOTH in a single pass: (1) decide WHAT KIND of document it is, then
(2) extract its transaction(s) as double-entry vouchers.

Our company (the books this posts into): {{company_name}}

STEP 1 — classify into EXACTLY ONE doc_type:
- "purchase_invoice" : a bill FROM a supplier TO us (we owe). Seller is not us.
- "sales_invoice"    : an invoice WE issued to a customer (they owe us).
- "debit_note"       : a debit note (purchase return / upward revision).
- "credit_note"      : a credit note (sales return / downward revision).
- "bank_statement"   : a bank/card statement with many dated rows + running balance.
- "other"            : anything else (quote, challan, salary slip, unreadable). When unsure use "other" — never guess.

STEP 2 — extract vouchers:
- bank_statement: one voucher PER transaction row. Money OUT = PAYMENT, money IN = RECEIPT, bank-to-bank = CONTRA. Skip opening/closing/failed/reversed rows.
- purchase_invoice / debit_note: Dr the expense/purchase (or party on a debit note), Cr the vendor — as a PAYMENT or JOURNAL with the vendor ledger.
- sales_invoice / credit_note: Dr the customer, Cr sales — as a RECEIPT or JOURNAL with the customer ledger.
- "other": return an EMPTY vouchers array (we hold it for manual tagging).

LEDGER ACCOUNTS AVAILABLE (match Dr/Cr EXACTLY, case-sensitive):
{{ledger_list}}
- No exact match: use the closest and append " (NEW)" so the user notices.
- Unknown party: "Sundry Creditors" (we pay) or "Sundry Debtors" (they pay).

CONFIDENCE: 0.95 clear+exact ledger · 0.80 clear+approx · 0.60 ledger guessed · 0.40 unclear.

Return ONLY a JSON object — no markdown, no code fences:
{
  "doc_type": "one of the six",
  "confidence": 0.0,
  "summary": {"party":"", "doc_number":"", "doc_date":"YYYY-MM-DD", "amount": null},
  "vouchers": [
    {"date":"YYYY-MM-DD","voucher_type":"PAYMENT|RECEIPT|JOURNAL|CONTRA",
      "dr_ledger":"exact or Name (NEW)","cr_ledger":"exact or Name (NEW)",
      "amount":0.0,"narration":"","reference":"","confidence":0.0,"raw_line":""}
  ]
}

DOCUMENT CONTENT (first 20000 chars):
{{document_text}})TXT";

// Wants a bare name rather than JSON, so `suggest_ledger` uses the reply after trimming alone.
const char* const SUGGEST_PROMPT =
R"TXT(From this ledger list:
{{ledger_list}}

Which ledger best matches this {{direction}} transaction:
"{{narration}}"

Reply with ONLY the exact ledger name from the list. Nothing else.)TXT";

// Besides bank statements this block serves any document type without rules of its own, through
// the fallback in `type_hint`.
const char* const BANK_STATEMENT_RULES =
R"TXT(BANK STATEMENT RULES:
- This could be from ANY Indian bank — HDFC, Axis, SBI, ICICI, Union, Kotak,
  Yes Bank, IndusInd, PNB, BOI, Canara, Federal, RBL, IDFC etc.
- Column names vary per bank. Use CONTEXT not column headers:
  * Money OUT = PAYMENT voucher
    (Debit / Dr / Withdrawal / Chq Amt / -Amount / debit amount)
  * Money IN = RECEIPT voucher
    (Credit / Cr / Deposit / +Amount / credit amount)
  * Bank to bank transfer = CONTRA
  * If single Amount column: negative = PAYMENT, positive = RECEIPT
- Skip: opening balance row, closing balance row, failed/bounced/reversed
  transactions, "To/From" balance summary rows, header rows
- Include: ALL actual debit/credit transaction rows
- Reference = cheque number, UTR, transaction ID, NEFT ref, UPI ref
- For narration guess the likely category:
  ATM withdrawal → Cash withdrawal
  NEFT/RTGS/IMPS to a name → Payment to [name]
  EMI → Loan EMI
  Salary credit → Salary received
  UPI → UPI payment/receipt to [merchant/person]
  NACH/ECS → NACH debit / standing instruction)TXT";

// These rules ask for a SALES voucher, a type outside the accepted four, so `coerce_voucher`
// stores what comes back as JOURNAL.
const char* const SALES_INVOICE_RULES =
R"TXT(SALES INVOICE / BILL RULES:
- Extract: invoice number, date, party name, line items with amounts, GST breakup
- Create: one SALES voucher
- Dr: party/customer ledger (gross amount including GST)
- Cr: Sales account (base/taxable amount)
- Cr: CGST Output / SGST Output or IGST Output (tax amounts)
- Reference = invoice number)TXT";

// As with sales, the PURCHASE type named here ends up as JOURNAL once the reply has been read.
const char* const PURCHASE_INVOICE_RULES =
R"TXT(PURCHASE INVOICE / BILL RULES:
- Extract: bill number, date, vendor name, line items, GST breakup
- Create: one PURCHASE voucher
- Dr: Purchase account (base amount)
- Dr: Input CGST / Input SGST or Input IGST (ITC amounts)
- Cr: vendor/supplier ledger (gross amount)
- Reference = bill number)TXT";

// Uses only RECEIPT and PAYMENT, both of which pass through `coerce_voucher` unchanged.
const char* const BROKER_STATEMENT_RULES =
R"TXT(BROKER / TRADING STATEMENT RULES:
- This could be Zerodha, ICICI Direct, HDFC Sec, Angel, Upstox, Groww etc.
- Identify: settlement credits/debits, brokerage charges, STT, GST on brokerage,
  dividend credits, mutual fund transactions
- Settlement credit = RECEIPT (money received from broker)
- Settlement debit = PAYMENT (funds transferred to broker)
- Charges (brokerage, STT, GST, DP charges) = PAYMENT to expense ledgers
- Reference = settlement number or trade ID)TXT";

const char* const EXPENSE_RECEIPT_RULES =
R"TXT(EXPENSE RECEIPT RULES:
- Extract: date, vendor/payee, amount, expense category
- Create: PAYMENT voucher
- Dr: appropriate expense ledger
- Cr: Cash or Bank account
- Suggest expense category from description)TXT";

// Compared exactly and with case, so "payment" is not found and becomes JOURNAL. The list has to
// agree with the types offered in the two extraction prompts.
const QStringList VOUCHER_TYPES{QStringLiteral("PAYMENT"), QStringLiteral("RECEIPT"), QStringLiteral("JOURNAL"),
                                QStringLiteral("CONTRA")};

// The block stands apart from its neighbours by two empty lines each side.
QString block(const char* rules) { return QLatin1Char('\n') + QString::fromUtf8(rules) + QLatin1Char('\n'); }

} // namespace

// The keys are the document types a caller may pass to `extract_vouchers`. The map is built anew
// on each call, and "bank_statement" must stay in it because `type_hint` falls back on that entry.
QMap<QString, QString> type_instructions()
{
    return {
        {QStringLiteral("bank_statement"), block(BANK_STATEMENT_RULES)},
        {QStringLiteral("sales_invoice"), block(SALES_INVOICE_RULES)},
        {QStringLiteral("purchase_invoice"), block(PURCHASE_INVOICE_RULES)},
        {QStringLiteral("broker_statement"), block(BROKER_STATEMENT_RULES)},
        {QStringLiteral("expense_receipt"), block(EXPENSE_RECEIPT_RULES)},
    };
}

// An unknown or empty type gets the bank statement rules, so the prompt is never left without a
// rule block.
QString type_hint(const QString& document_type)
{
    const QMap<QString, QString> blocks = type_instructions();
    return blocks.value(document_type, blocks.value(QStringLiteral("bank_statement")));
}

// Gives one "- name" line per ledger in the caller's order. Names past `limit` never reach the
// model, so with a long list the ledgers that matter should come first. An empty list gives empty
// text.
QString ledger_list(const QStringList& ledger_names, qsizetype limit)
{
    QStringList lines;
    for (const QString& name : ledger_names.mid(0, limit))
        lines << QStringLiteral("- ") + name;
    return lines.join(QLatin1Char('\n'));
}

// Checks one element of the reply and repairs what it can. A missing date or an unusable amount
// drops the voucher, while a wrong type or confidence is replaced. The model's own object is kept
// and edited, so fields not checked here, such as the narration or the raw line, pass through as
// they came.
std::optional<ExtractedVoucher> coerce_voucher(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    ExtractedVoucher voucher = element.toObject();
    // Only presence is tested here; whether the text is a real date is settled later, and only for
    // bank statements.
    if (is_empty_value(voucher.value(QStringLiteral("date"))))
        return std::nullopt;
    // Zero, written as a number or as text, is no voucher.
    const std::optional<double> amount = read_number(voucher.value(QStringLiteral("amount")));
    // An amount such as "1,200" cannot be read as a number and drops the voucher just as zero
    // does.
    if (!amount || *amount == 0.0)
        return std::nullopt;
    voucher.insert(QStringLiteral("amount"), std::abs(*amount));
    // Invoice replies say SALES or PURCHASE; callers know only these four.
    if (!VOUCHER_TYPES.contains(voucher.value(QStringLiteral("voucher_type")).toString()))
        voucher.insert(QStringLiteral("voucher_type"), QStringLiteral("JOURNAL"));
    // A voucher without a readable confidence gets 0.7, while values outside 0 to 1 are pulled to
    // the nearer end.
    voucher.insert(QStringLiteral("confidence"), limited_confidence(voucher.value(QStringLiteral("confidence")), 0.7));
    return voucher;
}

// Unusable elements are skipped without a message and the rest keep their order, so the result may
// be shorter than the reply or empty.
QList<ExtractedVoucher> coerce_vouchers(const QJsonArray& elements)
{
    QList<ExtractedVoucher> out;
    for (const QJsonValue& element : elements)
        if (std::optional<ExtractedVoucher> voucher = coerce_voucher(element))
            out << *voucher;
    return out;
}

// Strict reader for the array prompt: text that is no JSON, or JSON that is no list, throws. An
// empty list is a valid answer and gives no vouchers.
QList<ExtractedVoucher> read_voucher_reply(const QString& reply_text)
{
    // Cutting at square brackets also rescues a list wrapped in an object: {"vouchers": [...]} is
    // reduced to the inner list.
    const QString text = unwrap_reply(reply_text, u'[', u']');
    QString error;
    const std::optional<QJsonValue> parsed = parse_json(text, &error);
    // The preview shows the text after unwrapping, the same text the parser saw, and is cut so a
    // long reply cannot flood the message.
    if (!parsed)
        throw UserError(QStringLiteral("Could not parse Claude response as JSON.\nError: %1\nResponse preview: %2")
                            .arg(error, cut_code_points(text, 500)));
    if (!parsed->isArray())
        throw UserError(QStringLiteral("Response is not a list"));
    return coerce_vouchers(parsed->toArray());
}

// Lenient reader for the object prompt. A reply that is no JSON object returns the default
// extraction, so callers get no exception for it and have to look at the fields.
AutoExtraction coerce_auto(const QString& raw)
{
    AutoExtraction out;
    const std::optional<QJsonValue> parsed = parse_json(unwrap_reply(raw, u'{', u'}'));
    if (!parsed || !parsed->isObject())
        return out;
    const QJsonObject reply = parsed->toObject();
    out.doc_type = coerce_doc_type(text_form(reply.value(QStringLiteral("doc_type"))));
    // The fallback is 0 here, not the 0.7 of a single voucher, so a reply that gives no confidence
    // for its classification does not appear sure of it.
    out.confidence = limited_confidence(reply.value(QStringLiteral("confidence")), 0.0);
    const QJsonValue summary = reply.value(QStringLiteral("summary"));
    if (summary.isObject()) {
        const QJsonObject fields = summary.toObject();
        // Each field goes through `text_form`, so a document number sent as a JSON number is still
        // kept, and a null becomes empty text. The lengths bound what a reply can put into the
        // summary.
        out.summary.party = cut_code_points(text_form(fields.value(QStringLiteral("party"))), 200);
        out.summary.doc_number = cut_code_points(text_form(fields.value(QStringLiteral("doc_number"))), 100);
        // Ten characters hold a date in the requested form, so "2024-03-15T00:00:00" is cut to
        // "2024-03-15". Nothing checks that the text is a date.
        out.summary.doc_date = cut_code_points(text_form(fields.value(QStringLiteral("doc_date"))), 10);
        // A null or unreadable amount leaves the field at its default instead of storing a zero.
        if (const std::optional<double> amount = read_number(fields.value(QStringLiteral("amount"))))
            out.summary.amount = std::abs(*amount);
    }
    const QJsonValue vouchers = reply.value(QStringLiteral("vouchers"));
    // The vouchers pass the same checks as in the plain extraction, and they are kept whatever
    // document type was read above.
    if (vouchers.isArray())
        out.vouchers = coerce_vouchers(vouchers.toArray());
    return out;
}

// The key is settled once, here: the given one, or else the environment's. If both are empty, each
// call goes through the routing under `feature_`.
VoucherAI::VoucherAI(const QString& api_key, const QString& feature)
    : api_key_(instance_key(api_key)), feature_(feature)
{
}

bool VoucherAI::ai_available() const { return route_available(api_key_, feature_); }

// Each placeholder is filled in a single pass, so braces inside the document or a ledger name are
// not expanded. The document text is cut at TEXT_LIMIT, and whatever lies beyond it yields no
// vouchers.
QString VoucherAI::vouchers_prompt(const QString& document_text, const QStringList& ledger_names,
                                   const QString& document_type, const QString& company_name)
{
    return fill_template(QString::fromUtf8(VOUCHERS_PROMPT),
                         {{QStringLiteral("company_name"), company_name},
                          {QStringLiteral("document_type"), document_type},
                          {QStringLiteral("type_hint"), type_hint(document_type)},
                          {QStringLiteral("ledger_list"), ledger_list(ledger_names, EXTRACT_LEDGER_LIMIT)},
                          {QStringLiteral("document_text"), cut_code_points(document_text, TEXT_LIMIT)}});
}

// The company name helps the model tell a purchase from a sale, so an empty one is spelled out as
// "(unknown)" instead of leaving a gap. No type hint is passed, because finding the type is part
// of the task.
QString VoucherAI::auto_prompt(const QString& document_text, const QStringList& ledger_names,
                               const QString& company_name)
{
    return fill_template(QString::fromUtf8(AUTO_PROMPT),
                         {{QStringLiteral("company_name"),
                           company_name.isEmpty() ? QStringLiteral("(unknown)") : company_name},
                          {QStringLiteral("ledger_list"), ledger_list(ledger_names, EXTRACT_LEDGER_LIMIT)},
                          {QStringLiteral("document_text"), cut_code_points(document_text, TEXT_LIMIT)}});
}

// The direction is spelled out in words so the model need not interpret a bare debit or credit.
// This prompt has its own ledger limit, separate from the extraction's.
QString VoucherAI::suggest_prompt(const QString& narration, const QStringList& ledger_names, bool is_debit)
{
    return fill_template(QString::fromUtf8(SUGGEST_PROMPT),
                         {{QStringLiteral("ledger_list"), ledger_list(ledger_names, SUGGEST_LEDGER_LIMIT)},
                          {QStringLiteral("direction"), is_debit ? QStringLiteral("debit (money going out)")
                                                                 : QStringLiteral("credit (money coming in)")},
                          {QStringLiteral("narration"), narration}});
}

// Sends one prompt and returns the trimmed reply text. The two catch blocks only reword errors of
// the direct request; any other exception passes through to the caller unchanged.
QString VoucherAI::extraction_reply(const QString& prompt, const CancelToken* cancel) const
{
    QJsonObject reply;
    try {
        reply = call_model(api_key_, feature_, messages_payload(EXTRACT_MAX_TOKENS, prompt), EXTRACT_TIMEOUT_SECONDS,
                           cancel);
    } catch (const HttpStatusError& e) {
        // Only the direct request to the vendor ends here (the proxy words its
        // own): its error body is not read into the sentence, which would
        // otherwise carry a reply of any size.
        if (e.code() == 404)
            throw UserError(address_not_found_text());
        throw UserError(QStringLiteral("API error %1: ").arg(e.code()));
    } catch (const AIRouteError& e) {
        // On the instance key the only route error is an endpoint that could
        // not be reached; the routed road's errors are the client's to word.
        static const QString unreachable = QStringLiteral("Cannot reach the AI service: ");
        // A plain rethrow keeps the exception as it was. The test compares the wording of the
        // message, so the prefix above has to match the client's text exactly or the sentence is
        // no longer adapted.
        if (api_key_.isEmpty() || !e.message().startsWith(unreachable))
            throw;
        // Only the opening is exchanged and the reason is kept: "Cannot reach the AI service:
        // timed out" becomes "Cannot reach Claude API: timed out".
        throw UserError(QStringLiteral("Cannot reach Claude API: ") + e.message().mid(unreachable.size()));
    }
    return reply_text(reply).trimmed();
}

// Runs the whole chain of prompt, call and strict reading. Errors reach the caller as exceptions,
// and an empty list means the model answered without a usable voucher.
QList<ExtractedVoucher> VoucherAI::extract_vouchers(const QString& document_text, const QStringList& ledger_names,
                                                    const QString& document_type, const QString& company_name,
                                                    const CancelToken* cancel) const
{
    if (!ai_available())
        throw UserError(
            QStringLiteral("AI routing not configured. Open Settings → AI Routing to paste your Anthropic key"));
    return read_voucher_reply(
        extraction_reply(vouchers_prompt(document_text, ledger_names, document_type, company_name), cancel));
}

// Fails only before or during the call; once a reply has arrived, an unreadable one comes back as
// the default extraction.
AutoExtraction VoucherAI::extract_auto(const QString& document_text, const QStringList& ledger_names,
                                       const QString& company_name, const CancelToken* cancel) const
{
    if (!ai_available())
        throw UserError(QStringLiteral("AI routing not configured. The Document Inbox needs your own Anthropic key "
                                       "(Settings -> AI / Anthropic Key)."));
    return coerce_auto(extraction_reply(auto_prompt(document_text, ledger_names, company_name), cancel));
}

// Gives the sign from the account holder's side of the statement: DR is money out, CR money in.
// The voucher type decides first, and the ledgers are consulted only for JOURNAL and CONTRA. The
// bank name must arrive in lower case and trimmed, because only the voucher's ledgers are
// converted here.
std::optional<QString> VoucherAI::infer_sign(const ExtractedVoucher& voucher, const QString& bank_ledger_lower)
{
    const QString type = voucher.value(QStringLiteral("voucher_type")).toString();
    if (type == QStringLiteral("PAYMENT"))
        return QStringLiteral("DR");
    if (type == QStringLiteral("RECEIPT"))
        return QStringLiteral("CR");
    // An empty name is contained in any text, so without this exit each remaining voucher would be
    // taken as CR.
    if (bank_ledger_lower.isEmpty())
        return std::nullopt;
    const auto ledger = [&](const char* key) { return text_form(voucher.value(QLatin1String(key))).toLower().trimmed(); };
    // The bank debited in the books is money into the account.
    if (ledger("dr_ledger").contains(bank_ledger_lower))
        return QStringLiteral("CR");
    if (ledger("cr_ledger").contains(bank_ledger_lower))
        return QStringLiteral("DR");
    return std::nullopt;
}

// Goes through the vouchers twice, first to settle one date order for the whole statement, then to
// build the lines with it. Deciding line by line could read 03/04/2024 and its neighbours in
// different orders.
StatementLineExtraction VoucherAI::extract_bank_statement_lines(const QString& document_text,
                                                                const QString& bank_ledger_name,
                                                                const QStringList& ledger_names,
                                                                const QString& company_name,
                                                                const CancelToken* cancel) const
{
    const QList<ExtractedVoucher> vouchers =
        extract_vouchers(document_text, ledger_names, QStringLiteral("bank_statement"), company_name, cancel);
    const QString bank_key = bank_ledger_name.toLower().trimmed();
    StatementLineExtraction out;
    // The model copies the document's dates: one order for all of them.
    QVector<date_order::Readings> dates;
    // One entry is added per voucher, even for an unreadable date, because the loop below pairs
    // both lists by index.
    for (const ExtractedVoucher& voucher : vouchers)
        dates.append(date_order::read(text_form(voucher.value(QStringLiteral("date")))));
    // The date format of the active country profile is handed in along with the readings from the
    // statement itself.
    out.date_order =
        date_order::decide(dates, std::nullopt, date_order::of_format(country::active_profile().date_format));
    for (qsizetype i = 0; i < vouchers.size(); ++i) {
        const ExtractedVoucher& voucher = vouchers[i];
        ExtractedStatementLine line;
        const QString written = text_form(voucher.value(QStringLiteral("date")));
        const std::optional<QString> iso = dates[i].in(out.date_order.order);
        // A date that cannot be read in the chosen order keeps the model's wording, so `txn_date`
        // is not always an ISO date. `date_text` holds the original wording in either case.
        line.txn_date = iso.value_or(written);
        line.date_text = written;
        line.amount = voucher.value(QStringLiteral("amount")).toDouble();
        // When neither the type nor the ledgers give a direction, the line counts as money in.
        // That covers a JOURNAL or CONTRA whose ledgers do not contain the bank's name.
        line.sign = infer_sign(voucher, bank_key).value_or(QStringLiteral("CR"));
        line.narration = text_form(voucher.value(QStringLiteral("narration")));
        line.reference = text_form(voucher.value(QStringLiteral("reference")));
        // This is the voucher after `coerce_voucher`, so its amount is already positive and its
        // type one of the four.
        line.raw_extracted = voucher;
        out.lines << line;
        // Only real dates bound the period: text order is calendar order
        // for ISO dates and for nothing else.
        if (iso) {
            // The first real date sets both ends and later ones widen them, so the lines need not
            // be sorted. If no date could be read, both ends stay unset.
            if (!out.period_from || *iso < *out.period_from)
                out.period_from = iso;
            if (!out.period_to || *iso > *out.period_to)
                out.period_to = iso;
        }
    }
    return out;
}

// Returns the model's answer trimmed but not compared with `ledger_names`, so a caller that needs
// an existing ledger has to look it up. Empty text stands alike for no AI, too few ledgers and a
// failed call.
QString VoucherAI::suggest_ledger(const QString& narration, const QStringList& ledger_names, bool is_debit,
                                  const CancelToken* cancel) const
{
    // With fewer than two ledgers there is nothing to choose between, so no request is spent on
    // it.
    if (!ai_available() || ledger_names.size() < 2)
        return {};
    try {
        const QJsonObject reply = call_model(api_key_, feature_,
                                             messages_payload(SUGGEST_MAX_TOKENS,
                                                              suggest_prompt(narration, ledger_names, is_debit)),
                                             SUGGEST_TIMEOUT_SECONDS, cancel);
        return reply_text(reply).trimmed();
    } catch (const std::exception&) {
        // A suggestion is a convenience; no answer is an answer.
        return {};
    }
}

} // namespace ai
