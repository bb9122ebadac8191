#pragma once
// What every reader of a file from outside shares: the sentence it fails
// with names what the file was read for, and the file's bytes are read only
// under the size cap.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace formats {

// Who reads the file, for the sentences a refusal shows: `what` ("a GSTR-2B
// statement") ends a cap's sentence ("... too many for a GSTR-2B
// statement."); `as` ("a GSTR-2B workbook") names the format a damaged file
// could not be read as ("This file can't be read as a GSTR-2B workbook: ...").
struct ReadFor {
    QString what;
    QString as;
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

} // namespace formats
