#pragma once
// The statement reader of the bank reconciliation's AI road: the document
// reader for the text, the voucher extraction for the lines, both under the
// feature "bank_statement_ai" and with the key the import passes.

#include "core/reconciliation/bank_reconciliation.h"

namespace ai {

class BankStatementAiReader : public bank_reco::StatementAiReader {
public:
    static constexpr const char* FEATURE = "bank_statement_ai";

    bank_reco::AiDocumentText read_document(const QString& file_path, const QString& api_key) override;
    bank_reco::AiStatementReply extract_statement_lines(const QString& document_text, const QString& bank_ledger_name,
                                                        const QStringList& ledger_names, const QString& company_name,
                                                        const QString& api_key) override;
};

// Installs BankStatementAiReader for every reconciler; called once at start-up.
void use_bank_statement_ai_reader();

} // namespace ai
