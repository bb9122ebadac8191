#pragma once
// OFX 1.x (SGML), OFX 2.x (XML) and QFX downloads into the statement record.
// Not parsed as markup: the few elements needed are searched for, which
// also reads files with missing closing tags.

#include "core/statements/statement_record.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace statements {

// Reads every bank and credit-card statement block (STMTRS, CCSTMTRS): its
// account, ledger balance (the closing), period and transactions; the bank
// from the sign-on ORG. A file of several gives them all in `statements`
// and the first with transactions as the record. Every transaction left out
// (no date, no amount) is named; amounts are read with a decimal comma when
// the file writes them all that way. Comments are no data. An investment
// statement (INVSTMTRS) of cash rows alone (INVBANKTRAN) is read as a bank
// statement; one of trades or positions is not imported, and a file of
// nothing else is refused naming what it holds.
ParseResult parse_ofx(const QString& file_path);

// The file's text: the encoding the SGML header or XML declaration names,
// else UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decode_ofx_text(const QByteArray& bytes);

// ISO date of YYYYMMDD[HHMMSS[.XXX][TZ]]; none unless 8 digits make a date.
std::optional<QString> ofx_date(const std::optional<QString>& raw);

} // namespace statements
