#pragma once
// The statement files this computer reads, listed once: how the open-file
// dialog and the drop zone name each kind, the extensions that pick it and
// the reader it goes to. The local parser dispatches through this list and
// the file filter is made from it, so a new kind is one more row.

#include "core/statements/statement_readers.h"
#include "core/statements/statement_record.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace statements {

struct StatementFormat {
    // The filter's name for the kind ("Excel", "Bank statement / OFX").
    QString label;
    // Named in the filter, and read: lower case with the dot (".xlsx").
    QStringList extensions;
    // Read too, but not offered by name in the filter.
    QStringList also_read;
    // Its words on the drop zone's line of kinds ("JPG", "PNG").
    QStringList hint;
    // The file's tables and text, which the local parser reads into rows...
    StatementContent (*read)(const QString& path, const ReadProgress& progress) = nullptr;
    // ...or the whole statement, from a reader of its own (OFX).
    ParseResult (*parse)(const QString& path) = nullptr;
    // Neither: why the local parser refuses the file.
    QString refusal;
};

// Every kind, in the filter's order.
const QList<StatementFormat>& statement_formats();

// The kind whose extensions hold `file_type` (".pdf", see file_type()); null
// for an extension no kind reads.
const StatementFormat* statement_format_for(const QString& file_type);

// Whether `file_type` is a kind banks export their transactions in as data
// (CSV, Excel, OFX/QFX), as against a printed statement (PDF, Word, text).
bool is_bank_export(const QString& file_type);

// "All supported (*.pdf ...);;PDF (*.pdf);;...": every kind's named
// extensions, then each kind on its own.
QString statement_file_filter();

// "PDF  ·  Excel  ·  ...": the kinds' hint words.
QString statement_format_hint();

} // namespace statements
