#pragma once
// The one road by which the document inbox turns a stored document into a
// result: a statement whose type has a local parser is read on this machine
// with no model; any other typed document is extracted with its type; an
// untyped one is classified and extracted in one model request. Stores
// nothing; the caller records the outcome. Stateless; any thread.

#include "ai/document_parser.h"
#include "ai/voucher_ai.h"
#include "core/platform/cancel_token.h"
#include "core/statements/statement_record.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ai {

struct ProcessResult {
    // The user's type, or the model's in the automatic branch.
    QString doc_type;
    // "vouchers" for drafts to review, or the statement type itself for a
    // statement parsed on the machine (bank or party-ledger reconciliation).
    QString route;
    bool used_ai = false;
    QList<ExtractedVoucher> vouchers;
    // The local parser's result, for bank and party-ledger statements alike.
    std::optional<statements::ParseResult> bank_parse;
    double confidence = 0.0;  // of the model's type; automatic branch only
    bool type_from_model = false; // the automatic branch: the model chose the type
    DocumentSummary summary;  // automatic branch only
    std::optional<ExtractionResult> text_result; // whenever the text was read
};

// A local parser never throws: nullopt when its reader did.
using LocalParser = std::function<std::optional<statements::ParseResult>(const QString& filepath)>;

std::optional<statements::ParseResult> local_bank_statement(const QString& filepath);
std::optional<statements::ParseResult> local_ledger_statement(const QString& filepath);

// Document type to the parser that reads it on this machine. A type gains
// the local road by an entry here.
inline const QMap<QString, LocalParser> LOCAL_PARSERS{
    {QStringLiteral("bank_statement"), local_bank_statement},
    {QStringLiteral("ledger_statement"), local_ledger_statement},
};
bool has_local_parser(const QString& doc_type);

// An empty `type_override` is the automatic branch. A local parse that fails
// falls back to extraction with the same type. Throws UserError when the text
// cannot be read or is blank (no request is made then); the extraction's
// failures pass unchanged.
ProcessResult process_document(const QString& filepath, const QString& type_override,
                               const QStringList& ledger_names, const QString& company_name,
                               const CancelToken* cancel = nullptr);

} // namespace ai
