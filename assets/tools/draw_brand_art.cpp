// Draws the society product's brand pictures into the assets folder:
// rwaqelvo-logo.png (the 1200 x 400 wordmark, transparent) and rwaqelvo.ico
// (the mark alone at 16, 32, 48 and 256 px, PNG-compressed entries).
//
// Build and run from the repository root:
//   g++ -std=c++20 -fPIC assets/tools/draw_brand_art.cpp -o /tmp/draw_brand_art \
//       $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/draw_brand_art assets
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

const QColor kCoral(0xEF, 0x7C, 0x4F);
const QColor kCoralDeep(0xD9, 0x62, 0x36);
const QColor kSlate(0x7C, 0x87, 0x99);

// The mark: a coral tile holding a white block of homes with lit windows.
void draw_mark(QPainter& p, const QRectF& box)
{
    const qreal s = box.width();
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, kCoral);
    fill.setColorAt(1, kCoralDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, s * 0.22, s * 0.22);

    const qreal x = box.left(), y = box.top();
    QPainterPath house;
    // Roof over a tall block, a lower block to its right.
    house.moveTo(x + s * 0.16, y + s * 0.46);
    house.lineTo(x + s * 0.40, y + s * 0.20);
    house.lineTo(x + s * 0.64, y + s * 0.46);
    house.lineTo(x + s * 0.64, y + s * 0.80);
    house.lineTo(x + s * 0.16, y + s * 0.80);
    house.closeSubpath();
    QPainterPath annex;
    annex.addRect(QRectF(x + s * 0.64, y + s * 0.50, s * 0.22, s * 0.30));
    p.setBrush(Qt::white);
    p.drawPath(house.united(annex));

    // Windows and a door cut in coral.
    p.setBrush(kCoralDeep);
    const qreal w = s * 0.08;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawRect(QRectF(x + s * (0.25 + col * 0.14), y + s * (0.42 + row * 0.13), w, w));
    p.drawRect(QRectF(x + s * 0.71, y + s * 0.58, w, w));
    if (s >= 32)
        p.drawRoundedRect(QRectF(x + s * 0.33, y + s * 0.68, s * 0.10, s * 0.12), s * 0.02, s * 0.02);
}

QImage mark(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw_mark(p, QRectF(0, 0, size, size));
    return img;
}

QImage wordmark()
{
    QImage img(1200, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw_mark(p, QRectF(40, 60, 280, 280));

    // The largest type that fits the 800 px beside the mark.
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setWeight(QFont::Black);
    QFont light = bold;
    light.setWeight(QFont::DemiBold);
    const QString first = QStringLiteral("RWA "), second = QStringLiteral("Qelvo");
    for (int px = 200; px > 40; px -= 2) {
        bold.setPixelSize(px);
        light.setPixelSize(px);
        if (QFontMetrics(bold).horizontalAdvance(first) + QFontMetrics(light).horizontalAdvance(second) <= 800)
            break;
    }
    const QFontMetrics fb(bold);
    const int left = 360;
    const int baseline = 200 + fb.capHeight() / 2;
    p.setFont(bold);
    p.setPen(kCoral);
    p.drawText(left, baseline, first);
    p.setFont(light);
    p.setPen(kSlate);
    p.drawText(left + fb.horizontalAdvance(first), baseline, second);
    return img;
}

QByteArray png_bytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// An ICO container whose entries are PNG streams (read by every Windows since Vista).
QByteArray ico_bytes(const std::vector<int>& sizes)
{
    std::vector<QByteArray> images;
    for (int s : sizes)
        images.push_back(png_bytes(mark(s)));
    QByteArray out;
    QDataStream ds(&out, QIODevice::WriteOnly);
    ds.setByteOrder(QDataStream::LittleEndian);
    ds << quint16(0) << quint16(1) << quint16(sizes.size());
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int s = sizes[i];
        ds << quint8(s >= 256 ? 0 : s) << quint8(s >= 256 ? 0 : s) << quint8(0) << quint8(0);
        ds << quint16(1) << quint16(32) << quint32(images[i].size()) << offset;
        offset += quint32(images[i].size());
    }
    for (const QByteArray& img : images)
        ds.writeRawData(img.constData(), int(img.size()));
    return out;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets"));
    const bool ok = write(out.filePath(QStringLiteral("rwaqelvo-logo.png")), png_bytes(wordmark()))
        && write(out.filePath(QStringLiteral("rwaqelvo.ico")), ico_bytes({16, 32, 48, 256}));
    std::fprintf(ok ? stdout : stderr, ok ? "brand pictures written\n" : "could not write the brand pictures\n");
    return ok ? 0 : 1;
}
