#pragma once
// Reading one mailed message (RFC 5322 with MIME) for the document inbox:
// who sent it, its subject and date, and the parts that carry a file.
// GMime does the parsing; no glib type appears here.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace inbox {

struct MimeFilePart {
    QString file_name;   // Content-Disposition filename, else Content-Type name; "" when none
    QString disposition; // the Content-Disposition header, lower case; "" when absent
    QByteArray content;  // decoded from its transfer encoding
};

struct ParsedMail {
    QString from_address;
    QString from_name; // the display name, "" when none
    QString subject;
    QDate date; // the Date header's own calendar date; invalid when missing or unreadable
    // Depth first, the message itself first, multiparts left out: the parts
    // that have a file name or are marked as an attachment.
    QList<MimeFilePart> parts;
};

// Throws UserError when the bytes do not make a message.
ParsedMail parse_mail(const QByteArray& raw);

// A header value with its RFC 2047 encoded words decoded (an unknown charset
// is read as UTF-8, bad bytes replaced), unfolded and trimmed.
QString decode_header_text(const QByteArray& raw_value);

} // namespace inbox
