/*
 * Turns a PDF's page count, page texts and refusals into byte frames and back, so that one process
 * can write them to a pipe and another can take them out as they arrive. The frame builders share
 * one helper that puts a length before a body opening with its kind; take_record undoes this, one
 * frame a call. Both directions set the same stream version and must list the fields in the same
 * order.
 */
#include "core/formats/pdf_page_stream.h"

#include <QDataStream>
#include <QIODevice>

#include <cstring>

namespace formats::page_stream {
namespace {

// No page's words come near this; a length beyond it is a broken stream.
constexpr quint32 MAX_FRAME_BYTES = 256u * 1024 * 1024;
constexpr QDataStream::Version STREAM_VERSION = QDataStream::Qt_6_4;

template <typename Fill>
QByteArray framed(Kind kind, Fill&& fill)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(STREAM_VERSION);
        out << quint8(kind);
        fill(out);
    }
    QByteArray frame;
    // Four bytes, big-endian by QDataStream's default, counting the body alone: an end frame is a
    // length of 1 and its kind byte, 5 bytes in all.
    QDataStream(&frame, QIODevice::WriteOnly) << quint32(body.size());
    return frame + body;
}

} // namespace

QByteArray head_frame(int pages, qint64 file_size)
{
    return framed(Kind::head, [&](QDataStream& out) { out << qint32(pages) << file_size; });
}

QByteArray page_frame(int index, const PdfPageText& page)
{
    return framed(Kind::page, [&](QDataStream& out) {
        out << qint32(index) << qint32(page.words.size());
        for (const PdfWord& w : page.words)
            out << w.text << w.box;
        out << page.text << page.tables;
    });
}

QByteArray refusal_frame(int index, const QString& sentence)
{
    return framed(Kind::refusal, [&](QDataStream& out) { out << qint32(index) << sentence; });
}

QByteArray end_frame()
{
    return framed(Kind::end, [](QDataStream&) {});
}

// Carries no length of its own: it is the whole of the input, so reader_of needs all the bytes up
// to the end.
QByteArray reader_frame(const ReadFor& reader)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(STREAM_VERSION);
    s << reader.what << reader.as << reader.max_cell_chars;
    return out;
}

std::optional<ReadFor> reader_of(const QByteArray& bytes)
{
    QDataStream s(bytes);
    s.setVersion(STREAM_VERSION);
    ReadFor r;
    s >> r.what >> r.as >> r.max_cell_chars;
    if (s.status() != QDataStream::Ok || !s.atEnd())
        return std::nullopt;
    return r;
}

std::optional<Record> take_record(const QByteArray& bytes, qsizetype& at)
{
    // `at` stays put on this return and the next, so the caller can append bytes and call again.
    if (bytes.size() - at < 4)
        return std::nullopt;
    quint32 size = 0;
    QDataStream(QByteArray::fromRawData(bytes.constData() + at, 4)) >> size;
    if (size == 0 || size > MAX_FRAME_BYTES)
        throw Malformed{};
    if (bytes.size() - at - 4 < qsizetype(size))
        return std::nullopt;
    QDataStream in(QByteArray::fromRawData(bytes.constData() + at + 4, qsizetype(size)));
    in.setVersion(STREAM_VERSION);
    Record r;
    quint8 kind = 0;
    in >> kind;
    r.kind = Kind(kind);
    qint32 n = 0;
    switch (r.kind) {
    case Kind::head:
        in >> n >> r.file_size;
        r.pages = n;
        break;
    case Kind::page: {
        qint32 words = 0;
        in >> n >> words;
        r.index = n;
        // Each word takes more than its box's 32 bytes: a count the frame
        // can't hold is a broken stream, not a reason to reserve memory.
        if (words < 0 || qint64(words) * 32 > qint64(size))
            throw Malformed{};
        // A frame of 100 bytes gets here with 3 words at most (96 bytes).
        r.page.words.resize(words);
        for (PdfWord& w : r.page.words)
            in >> w.text >> w.box;
        in >> r.page.text >> r.page.tables;
        break;
    }
    case Kind::refusal:
        in >> n >> r.refusal;
        r.index = n;
        break;
    case Kind::end:
        break;
    default:
        throw Malformed{};
    }
    // One check covers every read above, since a stream that ran short keeps its error; bytes left
    // over are refused too.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        throw Malformed{};
    at += 4 + qsizetype(size);
    return r;
}

} // namespace formats::page_stream
