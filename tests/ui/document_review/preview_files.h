#pragma once
// Files for the document preview's tests, written into a test's folder:
// PDFs drawn with QPdfWriter, pictures, a PDF without pages, and a PNG whose
// header claims a picture far over Qt's allocation limit.

#include "tests/support/pdf_fixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QtEndian>

namespace preview_files {

inline QString write_bytes(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// `pages` pages; page i holds "Page <i+1>" lower down the page as i grows.
inline QString write_pdf(const QDir& dir, const QString& name, int pages, const QSizeF& points = QSizeF(595, 842))
{
    QVector<pdf_fixture::PdfPage> all;
    for (int i = 0; i < pages; ++i) {
        pdf_fixture::PdfPage page;
        for (int blank = 0; blank < i; ++blank)
            page.lines << QString();
        page.lines << QStringLiteral("Page %1 of the statement, rent and maintenance received").arg(i + 1);
        all << page;
    }
    const QString path = dir.filePath(name);
    pdf_fixture::write(path, all, points);
    return path;
}

inline QByteArray picture_bytes(const char* format, QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QString write_picture(const QDir& dir, const QString& name, const char* format)
{
    return write_bytes(dir, name, picture_bytes(format));
}

// A PDF whose page tree is empty, its cross-reference table counted out.
inline QByteArray empty_pdf_bytes()
{
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    const QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (int i = 0; i < objects.size(); ++i) {
        offsets << int(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(out.size());
    out += "xref\n0 3\n0000000000 65535 f \n";
    for (int o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline quint32 png_crc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A real PNG whose header says `side` by `side` pixels.
inline QByteArray png_claiming(quint32 side)
{
    QByteArray png = picture_bytes("PNG");
    // Signature (8), chunk length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
    qToBigEndian(side, png.data() + 16);
    qToBigEndian(side, png.data() + 20);
    qToBigEndian(png_crc(png.mid(12, 17)), png.data() + 29);
    return png;
}

} // namespace preview_files
