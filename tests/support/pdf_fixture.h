#pragma once
// Writes PDFs for tests with QPdfWriter (needs a QGuiApplication): lines of
// text down the page, tables ruled with drawn lines and pictures, in points
// from the page's top left.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

namespace pdf_fixture {

struct RuledGrid {
    QPointF at{40, 200};
    QVector<double> widths{100, 200, 100};
    double row_height = 18;
    QVector<QStringList> rows; // a cell text of "<<" joins the cell to the one on its left
    bool dark_header = false;  // the first row filled black, its text white
    QColor rules = Qt::black;
};

// A picture drawn into a box; the PDF holds it at its own pixel size.
struct PdfPicture {
    QImage image;
    QRectF box{40, 300, 200, 100};
};

struct PdfPage {
    QStringList lines; // drawn from 40,40 down, 16 points apart
    QVector<RuledGrid> grids;
    QVector<PdfPicture> pictures{};
};

// A bank statement's table of three columns and three rows.
inline RuledGrid statement_grid()
{
    RuledGrid g;
    g.rows = {{"Date", "Narration", "Amount"},
              {"01-04-2024", "Opening balance", "1,000.00"},
              {"02-04-2024", "Rent for April", "25,000.00"}};
    return g;
}

inline void draw_grid(QPainter& p, const RuledGrid& g)
{
    double total = 0;
    for (double w : g.widths)
        total += w;
    if (g.dark_header)
        p.fillRect(QRectF(g.at, QSizeF(total, g.row_height)), Qt::black);
    QPen pen(g.rules);
    pen.setWidthF(0.8);
    p.setPen(pen);
    for (int r = 0; r <= g.rows.size(); ++r)
        p.drawLine(QPointF(g.at.x(), g.at.y() + r * g.row_height), QPointF(g.at.x() + total, g.at.y() + r * g.row_height));
    for (int r = 0; r < g.rows.size(); ++r) {
        double x = g.at.x();
        for (int c = 0; c < g.widths.size(); ++c) {
            const QString text = c < g.rows[r].size() ? g.rows[r][c] : QString();
            const bool joined = c + 1 < g.rows[r].size() && g.rows[r][c + 1] == QLatin1String("<<");
            const double top = g.at.y() + r * g.row_height;
            if (text != QLatin1String("<<")) {
                double w = g.widths[c];
                for (int k = c + 1; k < g.rows[r].size() && g.rows[r][k] == QLatin1String("<<"); ++k)
                    w += g.widths[k];
                p.setPen(r == 0 && g.dark_header ? Qt::white : Qt::black);
                p.drawText(QRectF(x + 3, top, w - 6, g.row_height), Qt::AlignVCenter | Qt::AlignLeft, text);
                p.setPen(pen);
            }
            if (c == 0)
                p.drawLine(QPointF(x, top), QPointF(x, top + g.row_height));
            x += g.widths[c];
            if (!joined)
                p.drawLine(QPointF(x, top), QPointF(x, top + g.row_height));
        }
    }
}

inline void write(const QString& path, const QVector<PdfPage>& pages, const QSizeF& points = QSizeF(595, 842))
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    p.setFont(font);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        double y = 40;
        for (const QString& line : pages[i].lines) {
            p.drawText(QPointF(40, y), line);
            y += 16;
        }
        for (const RuledGrid& g : pages[i].grids)
            draw_grid(p, g);
        for (const PdfPicture& picture : pages[i].pictures)
            p.drawImage(picture.box, picture.image);
    }
}

// Resources naming Helvetica F1, for the text of a page written by hand.
inline const QByteArray HELVETICA = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

// A PDF written object by object (1 the catalogue, 2 the page tree, 3 the
// one page, 4 its content, then `more`), for what QPdfWriter never writes:
// inline images, pictures inside forms, contents in several streams. An
// entry of `more` that is no dictionary is a stream: its dictionary's
// entries, a line feed, its data; so is the content, with `content_dict`.
// `page` adds entries to the page's dictionary; `contents` is what the page
// names as its contents.
inline QByteArray handmade(const QByteArray& resources, const QByteArray& content, const QVector<QByteArray>& more,
                           const QByteArray& page = {}, const QByteArray& contents = "4 0 R",
                           const QByteArray& content_dict = {})
{
    const auto stream = [](const QByteArray& dict, const QByteArray& data) -> QByteArray {
        return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    QVector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << " + resources
                                       + " >> /Contents " + contents + " " + page + ">>",
                                   stream(content_dict, content)};
    for (const QByteArray& m : more)
        objects.append(m.startsWith("<<") ? m : stream(m.left(m.indexOf('\n')), m.mid(m.indexOf('\n') + 1)));
    QByteArray out = "%PDF-1.4\n";
    QVector<qsizetype> at;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        at.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype a : at)
        out += QByteArray::number(a).rightJustified(10, '0') + " 00000 n \n";
    return out + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
}

} // namespace pdf_fixture
