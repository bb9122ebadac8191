/*
 * Adapts the AI layer's document and voucher readers to the interface the bank reconciliation
 * expects. Each method builds a new reader from the caller's key and the one feature name, runs
 * it, and copies the outcome into bank_reco's own types. Nothing is kept between the two calls, so
 * the caller has to pass the document text on itself.
 */
#include "ai/bank_statement_ai_reader.h"

#include "ai/document_parser.h"
#include "ai/voucher_ai.h"
#include "core/reconciliation/statement_ai_reader.h"

namespace ai {

bank_reco::AiDocumentText BankStatementAiReader::read_document(const QString& file_path, const QString& api_key)
{
    const ExtractionResult read = DocumentParser(api_key, QString::fromLatin1(FEATURE)).parse(file_path);
    bank_reco::AiDocumentText out;
    // The fields are copied whether or not the read succeeded, so `success` has to be checked
    // before full_text is relied on.
    out.success = read.success();
    out.error = read.error;
    out.full_text = read.full_text();
    out.file_type = read.file_type;
    return out;
}

bank_reco::AiStatementReply BankStatementAiReader::extract_statement_lines(const QString& document_text,
                                                                           const QString& bank_ledger_name,
                                                                           const QStringList& ledger_names,
                                                                           const QString& company_name,
                                                                           const QString& api_key)
{
    const StatementLineExtraction read = VoucherAI(api_key, QString::fromLatin1(FEATURE))
                                             .extract_bank_statement_lines(document_text, bank_ledger_name,
                                                                           ledger_names, company_name);
    bank_reco::AiStatementReply out;
    out.period_from = read.period_from;
    out.period_to = read.period_to;
    out.statement_opening = read.statement_opening;
    out.statement_closing = read.statement_closing;
    // Each line becomes a map keyed by plain strings. The compiler cannot check these names, so a
    // change to one must be matched wherever the lines are read.
    for (const ExtractedStatementLine& line : read.lines)
        out.lines.append({{QStringLiteral("txn_date"), line.txn_date},
                          {QStringLiteral("date_text"), line.date_text},
                          {QStringLiteral("amount"), line.amount},
                          {QStringLiteral("sign"), line.sign},
                          {QStringLiteral("narration"), line.narration},
                          {QStringLiteral("reference"), line.reference},
                          {QStringLiteral("raw_extracted"), line.raw_extracted.toVariantMap()}});
    return out;
}

void use_bank_statement_ai_reader()
{
    // The class has no data members, so the one shared instance carries nothing over from one
    // document to the next.
    bank_reco::install_statement_ai_reader(std::make_shared<BankStatementAiReader>());
}

} // namespace ai
