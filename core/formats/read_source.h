#pragma once
// What every reader of a file from outside shares: the sentence it fails
// with names what the file was read for, and the file's bytes are read only
// under the size cap.

#include "core/platform/import_limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace formats {

// Who reads the file, for the sentences a refusal shows: `what` ("a GSTR-2B
// statement") ends a cap's sentence ("... too many for a GSTR-2B
// statement."); `as` ("a GSTR-2B workbook") names the format a damaged file
// could not be read as ("This file can't be read as a GSTR-2B workbook: ...").
// `max_cell_chars` caps the text of one cell or field. `progress`, when
// set, hears how far a long read has come (`done` of `total`, in the
// reader's own units), on the reading thread.
struct ReadFor {
    QString what;
    QString as;
    qint64 max_cell_chars = import_limits::MAX_CELL_CHARS;
    std::function<void(qint64 done, qint64 total)> progress{};
};

// Throws UserError "This file can't be read as <as>: <why>".
[[noreturn]] void refuse(const ReadFor& reader, const QString& why);

// The whole file, refused with a sentence naming the limit when it is larger
// than `cap` bytes (the file is never read past it) or cannot be opened.
QByteArray read_capped_file(const QString& path, const ReadFor& reader, qint64 cap);

// The size cap, checked on the file as it is; for libraries that read the
// path themselves.
void check_file_size(const QString& path, const ReadFor& reader, qint64 cap);

// The bytes as UTF-8, or nullopt when they are not valid UTF-8. A byte order
// mark stays.
std::optional<QString> decode_utf8(const QByteArray& bytes);
// UTF-8 when the bytes are valid UTF-8, otherwise Latin-1 (every byte one
// character).
QString decode_utf8_or_latin1(const QByteArray& bytes);
// Windows-1252: Latin-1 but for 0x80-0x9F, where the five unassigned bytes
// keep their code.
QString decode_windows_1252(const QByteArray& bytes);

// The text of a table saved by a spreadsheet program, decoded as such a
// program opens it: UTF-16 after its byte order mark ("Unicode text", its
// fields separated by tabs when its first line holds one), else line by line
// UTF-8 where the line is valid UTF-8 and Windows-1252 where it is not. A
// UTF-8 byte order mark is dropped, and so are NUL characters, which carry no
// text. `notes` says, for the user, what was done beyond plain UTF-8.
struct TableText {
    QString text;
    QChar separator = u',';
    QStringList notes;
};
TableText decode_table_text(const QByteArray& bytes);

} // namespace formats
