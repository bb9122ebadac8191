/*
 * Turns one stored document into a ProcessResult, trying the local statement parser before the
 * model. A type with a local parser is read on the machine first, and a failure there falls
 * through to the model road. On that road the text is read once, then goes to extraction under the
 * given type, or to the automatic extraction that also picks the type. A blank document stops
 * before the extraction.
 */
#include "ai/doc_processor.h"

#include "core/platform/errors.h"
#include "core/statements/local_statement_parser.h"

namespace ai {

namespace {

using statements::ParseResult;

const QString VOUCHERS = QStringLiteral("vouchers");

ProcessResult branch(const QString& doc_type, const QString& route, bool used_ai)
{
    ProcessResult out;
    out.doc_type = doc_type;
    out.route = route;
    out.used_ai = used_ai;
    return out;
}

// Takes a pointer to the parser method so that both statement kinds share one guard. Catching
// everything is what lets a LocalParser promise never to throw; an exception becomes nullopt.
std::optional<ParseResult> guarded(ParseResult (statements::LocalDocumentParser::*read)(const QString&) const,
                                   const QString& filepath)
{
    // Whatever stops the local reader, the model road is still open.
    try {
        return (statements::LocalDocumentParser().*read)(filepath);
    } catch (...) {
        return std::nullopt;
    }
}

// The text to hand to the model; blank text is refused before any request,
// naming what stopped a page when one says.
ExtractionResult read_text(const QString& filepath, const CancelToken* cancel)
{
    ExtractionResult text = DocumentParser({}, QStringLiteral("document_recognition"), cancel).parse(filepath);
    if (!text.success())
        throw UserError(text.error.isEmpty() ? QStringLiteral("Could not read the document.") : text.error);
    // A read can succeed and still give no text. The first page with an error of its own then
    // explains why, ahead of the general sentence.
    if (text.full_text().trimmed().isEmpty()) {
        for (const PageResult& page : text.pages)
            if (!page.error.isEmpty())
                throw UserError(page.error);
        throw UserError(QStringLiteral("Document had no extractable text."));
    }
    return text;
}

} // namespace

std::optional<ParseResult> local_bank_statement(const QString& filepath)
{
    return guarded(&statements::LocalDocumentParser::parse_bank_statement, filepath);
}

std::optional<ParseResult> local_ledger_statement(const QString& filepath)
{
    return guarded(&statements::LocalDocumentParser::parse_ledger, filepath);
}

bool has_local_parser(const QString& doc_type) { return !doc_type.isEmpty() && LOCAL_PARSERS.contains(doc_type); }

ProcessResult process_document(const QString& filepath, const QString& type_override,
                               const QStringList& ledger_names, const QString& company_name,
                               const CancelToken* cancel)
{
    if (has_local_parser(type_override)) {
        std::optional<ParseResult> parsed = LOCAL_PARSERS.value(type_override)(filepath);
        // Two failures are told apart from success here: nullopt when the reader threw, and a
        // result whose `success` is false. Both go on to the model with the same type.
        if (parsed && parsed->success) {
            // The route repeats the statement type, which sends the result to reconciliation
            // instead of voucher review.
            ProcessResult out = branch(type_override, type_override, false);
            out.bank_parse = std::move(parsed);
            return out;
        }
        // The local reader's words are dropped: the model reads it afresh.
    }
    ExtractionResult text = read_text(filepath, cancel);
    const VoucherAI voucher_ai;
    if (!type_override.isEmpty()) {
        ProcessResult out = branch(type_override, VOUCHERS, true);
        out.vouchers = voucher_ai.extract_vouchers(text.full_text(), ledger_names, type_override, company_name, cancel);
        // The text is moved only after the extraction has used it; moving it earlier would leave
        // full_text() with nothing dependable to return.
        out.text_result = std::move(text);
        return out;
    }
    AutoExtraction found = voucher_ai.extract_auto(text.full_text(), ledger_names, company_name, cancel);
    // The type comes from the model here, so its confidence and summary are carried along and
    // type_from_model is set; a type given by the user leaves these at their defaults.
    ProcessResult out = branch(found.doc_type, VOUCHERS, true);
    out.vouchers = std::move(found.vouchers);
    out.confidence = found.confidence;
    out.type_from_model = true;
    out.summary = std::move(found.summary);
    out.text_result = std::move(text);
    return out;
}

} // namespace ai
