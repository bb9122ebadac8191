#pragma once
// The one comma-separated reader (RFC 4180): fields split by commas only (or
// by the one separator the caller names, a tab for "Unicode text"); a
// field opened by a double quote keeps commas and line breaks, and two
// double quotes in it stand for one; a quote inside an unquoted field is an
// ordinary character; blanks around a field belong to it; records end at LF,
// CR LF or CR outside quotes; a blank line is a record with no fields.

#include "core/formats/read_source.h"

#include <QStringList>
#include <QVector>

#include <functional>

namespace formats {

// The records of `text`. Bounded by the shared caps (fields per record,
// records, fields in all, the text of one field), each refusal a sentence
// naming its limit and, for a field, its line; a quote left open to the end
// refuses the file naming the line it opened on.
// With `max_records` given, only the first that many records are read.
QVector<QStringList> parse_csv(const QString& text, const ReadFor& reader, QChar separator = u',',
                               qsizetype max_records = -1);

// The separator of a table a spreadsheet program saved as text, which the
// file itself does not name: such a program separates fields with its
// locale's list separator. The first of comma, semicolon and tab whose split
// of the first 30 records gives a record `is_header` takes; comma when none
// does.
QChar header_separator(const QString& text, const ReadFor& reader,
                       const std::function<bool(const QStringList& record)>& is_header);
// What the user is told of a file read with `separator` ("The file separates
// its fields with semicolons; ..."); empty for a comma.
QString separator_note(QChar separator);

} // namespace formats
