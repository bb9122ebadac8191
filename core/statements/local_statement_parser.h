#pragma once
// Bank and party-ledger statement files read on the machine, with no model
// and no network, into the statement record. Never throws for a file it
// cannot read or understand: the record says why, keeping what was found.
// Stateless; any thread.

#include "core/statements/statement_readers.h"
#include "core/statements/statement_record.h"

#include <QString>

#include <optional>

namespace statements {

// A file's tables and text, or the failure reading it ended in.
struct Extraction {
    std::optional<ParseResult> error_result;
    StatementContent content;
};

class LocalDocumentParser {
public:
    // Dates in the order the file settles, else the company's country's.
    LocalDocumentParser();
    explicit LocalDocumentParser(DateChoice dates);
    DateChoice dates;
    // Told how far the file's reader has come, where it can tell.
    ReadProgress progress;
    // Whether a bank statement's refusal may send the user to the AI
    // parser: a party statement read with the bank headers has no such road.
    bool offers_ai = true;

    // Bank, account, period, balances and rows. Balances: the summary block,
    // else the running balances, else the balance labels in the text.
    ParseResult parse_bank_statement(const QString& file_path) const;
    // Period and rows only, read with the ledger headers.
    ParseResult parse_ledger(const QString& file_path) const;
    // The reader the file type's kind in statement_formats() names.
    Extraction extract_with_meta(const QString& file_path) const;
};

// The file name's last extension from its point on, in lower case; empty
// when it has none.
QString file_type(const QString& file_path);

} // namespace statements
