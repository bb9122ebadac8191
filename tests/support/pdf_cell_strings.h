#pragma once
// A PDF as QPdfWriter writes it (each glyph placed by a move of its own,
// "x 0 Td <g> Tj") rewritten as banks' generators show a cell: each text
// object's glyphs as one string. Needs zlib.

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <zlib.h>

#include <iterator>
#include <map>
#include <optional>

namespace pdf_fixture {

inline std::optional<QByteArray> inflated(const QByteArray& in)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char chunk[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

inline std::optional<QByteArray> deflated(const QByteArray& in)
{
    uLongf size = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.constData()),
                 uLong(in.size()))
        != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(size));
    return out;
}

// "x y Td <g1> Tj" and the "dx 0 Td <gN> Tj" after it become
// "x y Td <g1...gN> Tj" (the glyphs then advance by the font's own widths).
// The objects are copied as they stand, the pages' contents rewritten, the
// cross-reference table made anew. None when the file is not laid out as
// QPdfWriter lays it out.
inline std::optional<QByteArray> one_string_a_cell(const QByteArray& pdf)
{
    const qsizetype xref = pdf.mid(pdf.lastIndexOf("startxref") + 9).trimmed().split('\n').first().trimmed().toLongLong();
    const QList<QByteArray> rows = pdf.mid(xref).split('\n');
    if (rows.size() < 2 || rows[1].split(' ').size() < 2)
        return std::nullopt;
    std::map<qsizetype, int> objects; // offset, number
    const int first = rows[1].split(' ')[0].toInt(), count = rows[1].split(' ')[1].toInt();
    for (int i = 0; i < count && 2 + i < rows.size(); ++i)
        if (rows[2 + i].endsWith("n ") || rows[2 + i].endsWith('n'))
            objects[rows[2 + i].left(10).toLongLong()] = first + i;
    if (objects.empty())
        return std::nullopt;
    QSet<int> contents;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("/Contents (\\d+) 0 R")).globalMatch(QString::fromLatin1(pdf)))
        contents.insert(m.captured(1).toInt());
    const QRegularExpression glyphs(
        QStringLiteral("(-?[\\d.]+ -?[\\d.]+ Td )<([0-9A-F]+)> Tj\n((?:-?[\\d.]+ 0 Td <[0-9A-F]+> Tj\n)*)"));
    const QRegularExpression glyph(QStringLiteral("<([0-9A-F]+)> Tj"));
    const QRegularExpression length(QStringLiteral("/Length \\d+( 0 R)?"));
    QByteArray out = pdf.left(objects.begin()->first);
    std::map<int, qsizetype> placed;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const auto next = std::next(it);
        QByteArray body = pdf.mid(it->first, (next == objects.end() ? xref : next->first) - it->first);
        if (contents.contains(it->second)) {
            const qsizetype data_at = body.indexOf("stream\n") + 7;
            const std::optional<QByteArray> data = inflated(body.mid(data_at, body.lastIndexOf("endstream") - data_at));
            if (!data)
                return std::nullopt;
            const QString text = QString::fromLatin1(*data);
            QString joined;
            qsizetype done = 0;
            for (const QRegularExpressionMatch& m : glyphs.globalMatch(text)) {
                joined += QStringView(text).mid(done, m.capturedStart() - done);
                joined += m.captured(1) + u'<' + m.captured(2);
                for (const QRegularExpressionMatch& g : glyph.globalMatch(m.captured(3)))
                    joined += g.captured(1);
                joined += QStringLiteral("> Tj\n");
                done = m.capturedEnd();
            }
            joined += QStringView(text).mid(done);
            const std::optional<QByteArray> packed = deflated(joined.toLatin1());
            if (!packed)
                return std::nullopt;
            QString head = QString::fromLatin1(body.left(data_at));
            head.replace(length, QStringLiteral("/Length %1").arg(packed->size()));
            body = head.toLatin1() + *packed + "\nendstream\nendobj\n";
        }
        placed[it->second] = out.size();
        out += body;
    }
    const qsizetype table = out.size();
    const int size = placed.rbegin()->first + 1;
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n)
        out += placed.count(n) ? QByteArray::number(placed[n]).rightJustified(10, '0') + " 00000 n \n"
                               : QByteArray("0000000000 65535 f \n");
    out += pdf.mid(pdf.indexOf("trailer", xref), pdf.lastIndexOf("startxref") - pdf.indexOf("trailer", xref));
    out += "startxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

} // namespace pdf_fixture
