#pragma once
// OFX 1.x (SGML), OFX 2.x (XML) and QFX downloads into the statement record.
// Not parsed as markup: the few elements needed are searched for, which
// also reads files with missing closing tags.

#include "core/statements/statement_record.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace statements {

// Reads the first statement block (STMTRS or CCSTMTRS) only: its account,
// ledger balance (the closing), period and transactions; the bank from the
// sign-on ORG.
ParseResult parse_ofx(const QString& file_path);

// The file's text: the encoding the SGML header or XML declaration names,
// else UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decode_ofx_text(const QByteArray& bytes);

// ISO date of YYYYMMDD[HHMMSS[.XXX][TZ]]; none unless 8 digits make a date.
std::optional<QString> ofx_date(const std::optional<QString>& raw);

} // namespace statements
