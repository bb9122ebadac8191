/*
 * Turns a file's bytes into text and words the refusals a user sees when that fails. The size
 * checks and refuse throw UserError, so a caller that gets a value back needs no error test of its
 * own. The decoders work the other way: they never throw, and bytes that fail as UTF-8 fall
 * through to a single-byte encoding that accepts any byte. decode_table_text builds on them,
 * trying the whole input as UTF-8 first, then each line by itself, and records in its notes what
 * it had to do. Nothing is shared between calls.
 */
#include "core/formats/read_source.h"

#include "core/platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVector>

#include <algorithm>

namespace formats {
namespace {

// The cap is shown in whole megabytes, rounded down: 52428800 bytes reads as 50 MB.
QString size_sentence(const ReadFor& reader, qint64 cap)
{
    return QStringLiteral("The file is larger than %1 MB, too large for %2.").arg(cap / (1024 * 1024)).arg(reader.what);
}

// "Line 3 is", "Lines 3, 7 and 9 are", the first few named and the rest counted.
QString line_list_subject(const QVector<qint64>& lines)
{
    // The list must hold at least one line, since takeLast below needs an entry to take.
    constexpr qsizetype named = 5;
    if (lines.size() == 1)
        return QStringLiteral("Line %1 is").arg(lines.first());
    QStringList parts;
    for (qsizetype i = 0; i < std::min(named, lines.size()); ++i)
        parts.append(QString::number(lines[i]));
    // With up to five lines the last number leaves `parts`, so it is not named twice. With seven,
    // all five stay and the sentence ends "4, 5 and 2 more are".
    const QString last = lines.size() > named ? QStringLiteral("%1 more").arg(lines.size() - named) : parts.takeLast();
    return QStringLiteral("Lines %1 and %2 are").arg(parts.join(QStringLiteral(", ")), last);
}

// Each line UTF-8 when it is valid UTF-8, else Windows-1252; the lines that
// were not are listed by number in `non_utf8`.
QString decode_lines_utf8_or_1252(const QByteArray& bytes, QVector<qint64>& non_utf8)
{
    QString out;
    out.reserve(bytes.size());
    qint64 line = 1;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype to = from;
        // Cutting at these two bytes can't split a character: in UTF-8 the bytes of a longer
        // sequence are all 0x80 or above.
        while (to < bytes.size() && bytes[to] != '\n' && bytes[to] != '\r')
            ++to;
        const QByteArray piece = bytes.mid(from, to - from);
        if (std::optional<QString> utf8 = decode_utf8(piece)) {
            out += *utf8;
        } else {
            out += decode_windows_1252(piece);
            if (non_utf8.isEmpty() || non_utf8.last() != line)
                non_utf8.append(line);
        }
        // A last line without an ending adds none; the others keep the ending they had.
        if (to < bytes.size()) {
            // CR LF, LF and CR each end one line.
            const bool pair = bytes[to] == '\r' && to + 1 < bytes.size() && bytes[to + 1] == '\n';
            out += pair ? QStringLiteral("\r\n") : QString(QChar(bytes[to]));
            to += pair ? 2 : 1;
            ++line;
        }
        from = to;
    }
    return out;
}

} // namespace

// Both texts go in with one arg call, so a "%1" inside `why` is shown as it is and not filled in.
void refuse(const ReadFor& reader, const QString& why)
{
    throw UserError(QStringLiteral("This file can't be read as %1: %2").arg(reader.as, why));
}

QByteArray read_capped_file(const QString& path, const ReadFor& reader, qint64 cap)
{
    QFile f(path);
    // A folder is asked about by name so that the sentence says so, in place of the system's own
    // error.
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Couldn't open %1: %2")
                            .arg(path, QFileInfo(path).isDir() ? QStringLiteral("it is a folder.") : f.errorString()));
    if (f.size() > cap)
        throw UserError(size_sentence(reader, cap));
    // Read to the cap, not to the size the file claimed a moment ago.
    QByteArray bytes = f.read(cap + 1);
    // One byte over is enough to prove the file too large: with a cap of 10, a read that gives 11
    // is refused and one that gives 10 is the whole file.
    if (bytes.size() > cap)
        throw UserError(size_sentence(reader, cap));
    return bytes;
}

// A path that does not exist has size 0 here and passes, so the failure is left to whatever opens
// it.
void check_file_size(const QString& path, const ReadFor& reader, qint64 cap)
{
    if (QFileInfo(path).size() > cap)
        throw UserError(size_sentence(reader, cap));
}

std::optional<QString> decode_utf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoding runs when the result is converted to QString, so hasError means something only
    // after this line.
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

// The choice is made once for all the bytes: a single invalid byte anywhere makes a valid pair
// such as C3 A9 come out as two characters instead of one.
QString decode_utf8_or_latin1(const QByteArray& bytes)
{
    std::optional<QString> text = decode_utf8(bytes);
    return text ? *text : QString::fromLatin1(bytes);
}

QString decode_windows_1252(const QByteArray& bytes)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and miss the
        // range test. As unsigned, 0x92 picks entry 18 of the table.
        const auto b = static_cast<unsigned char>(ch);
        out.append(b >= 0x80 && b <= 0x9F ? QChar(high[b - 0x80]) : QChar(b));
    }
    return out;
}

TableText decode_table_text(const QByteArray& bytes)
{
    TableText out;
    const bool little = bytes.startsWith("\xFF\xFE");
    if (little || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decode(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        out.text = decode(QByteArrayView(bytes).sliced(2));
        qsizetype end = 0;
        while (end < out.text.size() && out.text[end] != u'\n' && out.text[end] != u'\r')
            ++end;
        // Only the first line decides: a tab further down leaves the comma as separator.
        const bool tabs = QStringView(out.text).left(end).contains(u'\t');
        if (tabs)
            out.separator = u'\t';
        out.notes.append(tabs ? QStringLiteral("The file is UTF-16 text (what spreadsheet programs save as Unicode "
                                               "text): it was read as such, its fields separated by tabs.")
                              : QStringLiteral("The file is UTF-16 text (what spreadsheet programs save as Unicode "
                                               "text): it was read as such."));
    } else {
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        QVector<qint64> non_utf8;
        // Trying everything at once spares a valid file the split into lines and leaves `non_utf8`
        // empty, so no note is written.
        std::optional<QString> whole = decode_utf8(body);
        out.text = whole ? *whole : decode_lines_utf8_or_1252(body, non_utf8);
        if (!non_utf8.isEmpty())
            out.notes.append(line_list_subject(non_utf8)
                             + (non_utf8.size() == 1 ? QStringLiteral(" not UTF-8 and was read as Windows-1252.")
                                                     : QStringLiteral(" not UTF-8 and were read as Windows-1252.")));
    }
    // Counted after decoding, because the zero bytes that are half of most UTF-16 Latin letters
    // are no NUL characters.
    if (const qsizetype nuls = out.text.count(QChar(0)); nuls > 0) {
        out.text.remove(QChar(0));
        out.notes.append(nuls == 1 ? QStringLiteral("A NUL character, which carries no text, was left out.")
                                   : QStringLiteral("%1 NUL characters, which carry no text, were left out.").arg(nuls));
    }
    return out;
}

} // namespace formats
