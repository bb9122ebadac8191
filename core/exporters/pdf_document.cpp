#include "core/exporters/pdf_document.h"

#include "core/platform/errors.h"
#include "core/exporters/export_common.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Table look shared by every report.
const QColor kHeaderFill(0x1A, 0x3A, 0x5C);
const QColor kStripe(0xEF, 0xF3, 0xF8);
const QColor kGrid(0xC0, 0xC8, 0xD0);
constexpr double kGridWidth = 0.25;
constexpr double kCellFont = 8;
constexpr double kMinCellFont = 5;
constexpr double kPadTop = 3, kPadBottom = 3, kPadLeft = 5, kPadRight = 3;
constexpr double kMarginCm = 1.5;

// Helvetica, or a face with its metrics, so that the fixed column widths fit
// their texts; else the narrow DejaVu face that Linux desktops carry.
QString helvetica_family()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* f : {"Helvetica", "Arial", "Liberation Sans", "Nimbus Sans", "Nimbus Sans L",
                              "TeX Gyre Heros", "FreeSans", "DejaVu Sans Condensed"})
            if (installed.contains(QLatin1String(f), Qt::CaseInsensitive))
                return QString::fromLatin1(f);
        return QStringLiteral("Helvetica");
    }();
    return family;
}

QFont helvetica(double points, bool bold)
{
    QFont f(helvetica_family());
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    // No cosmetic ligatures: "fi" must read back and search as two letters.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// An amount, count or rate as the exporters write them: digits with group
// and decimal marks, a leading minus, a trailing "%".
bool is_figure(const QString& text)
{
    static const QRegularExpression figure(QStringLiteral("^[-\u2212]?\\d[\\d,.'\u00A0\u202F ]*%?$"));
    return figure.match(text).hasMatch();
}

// Columns whose body cells are all figures (blanks aside) are set flush
// right, header too, so that the digits of amounts line up.
QVector<bool> figure_columns(const QList<QStringList>& rows, qsizetype columns)
{
    QVector<bool> figures(columns, false);
    for (qsizetype c = 0; c < columns; ++c) {
        bool any = false;
        bool all = true;
        for (qsizetype i = 1; i < rows.size() && all; ++i) {
            const QString text = c < rows.at(i).size() ? rows.at(i).at(c).trimmed() : QString();
            if (text.isEmpty())
                continue;
            any = true;
            all = is_figure(text);
        }
        figures[c] = any && all;
    }
    return figures;
}

// Line breaks and tabs need the single-line layout, which shows them as
// blanks.
bool has_control(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x20; });
}

struct ParagraphLook {
    QFont font;
    double leading;
    double space_before;
    double space_after;
    Qt::Alignment align;
};

ParagraphLook look_of(PdfDocument::Style style)
{
    switch (style) {
    case PdfDocument::Style::Title:
        return {helvetica(18, true), 22, 0, 6, Qt::AlignHCenter};
    case PdfDocument::Style::Heading2:
        return {helvetica(14, true), 17, 10, 6, Qt::AlignLeft};
    case PdfDocument::Style::Normal:
        break;
    }
    return {helvetica(10, false), 12, 0, 0, Qt::AlignLeft};
}

// Draws onto the writer in points; the painter works in device units.
class Layout {
public:
    Layout(QPdfWriter& writer, QPainter& painter)
        : writer_(writer), painter_(painter), unit_(writer.resolution() / 72.0)
    {
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        width_ = page.width();
        height_ = page.height();
    }

    double width() const { return width_; }

    void paragraph(const QString& text, const ParagraphLook& look)
    {
        if (y_ > 0)
            y_ += look.space_before;
        const QFontMetricsF fm(look.font, &writer_);
        // Word-wrapped lines at the style's leading.
        QStringList lines;
        QString line;
        for (const QString& word : text.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(candidate) / unit_ > width_) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
        painter_.setFont(look.font);
        painter_.setPen(Qt::black);
        for (const QString& l : lines) {
            make_room(look.leading);
            const QRectF box(0, px(y_), px(width_), px(look.leading));
            painter_.drawText(box, int(look.align | Qt::AlignBottom) | Qt::TextSingleLine, l);
            y_ += look.leading;
        }
        y_ += look.space_after;
    }

    void spacer(double height)
    {
        y_ += height;
        if (y_ > height_)
            new_page();
    }

    // Every table row laid out tells `progress` (which may stop the
    // document): `total` rows in all.
    void follow(const exporters::ExportProgress* progress, qint64 total)
    {
        progress_ = progress;
        total_rows_ = total;
    }

    void table(const QList<QStringList>& rows, QVector<double> widths)
    {
        if (rows.isEmpty())
            return;
        const QFont regular = helvetica(kCellFont, false);
        const QFont bold = helvetica(kCellFont, true);
        qsizetype columns = widths.size();
        for (const QStringList& r : rows)
            columns = qMax(columns, r.size());
        if (widths.isEmpty())
            widths = natural_widths(rows, columns, regular, bold);
        widths.resize(columns, 0.0);
        double total = 0;
        for (double w : widths)
            total += w;
        const double left = qMax(0.0, (width_ - total) / 2);
        const QVector<bool> flush_right = figure_columns(rows, columns);
        const QFontMetricsF regular_metrics(regular, &writer_);
        const QFontMetricsF bold_metrics(bold, &writer_);
        const double line_height = bold_metrics.height() / unit_;
        QVector<QStringList> lines(columns);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const bool header = i == 0;
            const QFont& face = header ? bold : regular;
            const QFontMetricsF& metrics = header ? bold_metrics : regular_metrics;
            qsizetype most = 1;
            for (qsizetype c = 0; c < columns; ++c) {
                const QString text = c < rows.at(i).size() ? rows.at(i).at(c) : QString();
                lines[c] = cell_lines(text, metrics, px(widths.at(c) - kPadLeft - kPadRight));
                most = qMax(most, lines[c].size());
            }
            const double row_height = double(most) * line_height + kPadTop + kPadBottom;
            make_room(row_height);
            // Body rows alternate white and a light stripe, white first.
            const QColor fill = header ? kHeaderFill : (i % 2 == 1 ? QColor(Qt::white) : kStripe);
            // Backgrounds first, then the texts, then the grid over them.
            painter_.fillRect(QRectF(px(left), px(y_), px(total), px(row_height)), fill);
            painter_.setFont(face);
            painter_.setPen(header ? QColor(Qt::white) : QColor(Qt::black));
            double x = left;
            for (qsizetype c = 0; c < columns; ++c) {
                const QRectF cell(px(x), px(y_), px(widths.at(c)), px(row_height));
                x += widths.at(c);
                const QStringList& cell_text = lines.at(c);
                if (cell_text.size() == 1 && cell_text.at(0).isEmpty())
                    continue;
                const QRectF inner = cell.adjusted(px(kPadLeft), px(kPadTop), -px(kPadRight), -px(kPadBottom));
                // The cell's lines centred as a block on the row's height.
                const double top = inner.top() + (inner.height() - double(cell_text.size()) * metrics.height()) / 2;
                for (qsizetype l = 0; l < cell_text.size(); ++l) {
                    const QRectF line(inner.left(), top + double(l) * metrics.height(), inner.width(), metrics.height());
                    draw_line(cell_text.at(l), line, cell, face, metrics, flush_right.at(c));
                }
            }
            QPen pen(kGrid);
            pen.setWidthF(px(kGridWidth));
            painter_.setPen(pen);
            painter_.setBrush(Qt::NoBrush);
            x = left;
            for (qsizetype c = 0; c < columns; ++c) {
                painter_.drawRect(QRectF(px(x), px(y_), px(widths.at(c)), px(row_height)));
                x += widths.at(c);
            }
            y_ += row_height;
            if (progress_)
                progress_->row(++rows_done_, total_rows_);
        }
    }

private:
    double px(double points) const { return points * unit_; }

    // The lines of a cell `width` device units wide: the text as it is when
    // it fits or has no blank to break at (or a line break or tab, which the
    // single-line layout shows as blanks), else broken at blanks so that each
    // line fits where its words allow.
    static QStringList cell_lines(const QString& text, const QFontMetricsF& metrics, double width)
    {
        if (metrics.horizontalAdvance(text) <= width || has_control(text) || !text.contains(QLatin1Char(' ')))
            return {text};
        QStringList lines;
        QString line;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
        return lines;
    }

    // One line of a cell on its baseline within `line`.
    void draw_line(const QString& text, const QRectF& line, const QRectF& cell, const QFont& face,
                   const QFontMetricsF& metrics, bool right)
    {
        const double advance = metrics.horizontalAdvance(text);
        if (advance <= line.width() && !has_control(text)) {
            painter_.drawText(QPointF(right ? line.right() - advance : line.left(), line.top() + metrics.ascent()),
                              text);
            return;
        }
        // A word wider than its cell is set smaller rather than losing its
        // last characters (a voucher number's digits); what still does not
        // fit is clipped at the cell's edge.
        QFont smaller = face;
        smaller.setPointSizeF(qMax(kMinCellFont, kCellFont * line.width() / advance));
        painter_.save();
        painter_.setClipRect(cell);
        painter_.setFont(smaller);
        painter_.drawText(line, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter_.restore();
    }

    void make_room(double height)
    {
        if (y_ > 0 && y_ + height > height_)
            new_page();
    }

    void new_page()
    {
        if (!writer_.newPage())
            throw UserError(QStringLiteral("The PDF could not take another page."));
        y_ = 0;
    }

    QVector<double> natural_widths(const QList<QStringList>& rows, qsizetype columns, const QFont& regular,
                                   const QFont& bold) const
    {
        QVector<double> widths(columns, 0.0);
        const QFontMetricsF fr(regular, &writer_);
        const QFontMetricsF fb(bold, &writer_);
        for (qsizetype i = 0; i < rows.size(); ++i)
            for (qsizetype c = 0; c < rows.at(i).size(); ++c) {
                const double w = (i == 0 ? fb : fr).horizontalAdvance(rows.at(i).at(c)) / unit_;
                widths[c] = qMax(widths[c], w + kPadLeft + kPadRight + 1);
            }
        double total = 0;
        for (double w : widths)
            total += w;
        if (total > width_)
            for (double& w : widths)
                w *= width_ / total;
        return widths;
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    double unit_;
    double width_ = 0;
    double height_ = 0;
    double y_ = 0;
    const exporters::ExportProgress* progress_ = nullptr;
    qint64 total_rows_ = 0;
    qint64 rows_done_ = 0;
};

} // namespace

bool PdfDocument::can_start() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

void PdfDocument::heading(const CompanyRecord& company, const QString& subtitle)
{
    paragraph(exporters::company_name(company), Style::Title);
    paragraph(subtitle, Style::Normal);
    spacer(0.35 * CM);
}

void PdfDocument::paragraph(const QString& text, Style style) { elements_ << Paragraph{text, style}; }

void PdfDocument::spacer(double height_pt) { elements_ << Spacer{height_pt}; }

void PdfDocument::table(const QList<QStringList>& rows, const QVector<double>& widths_pt)
{
    elements_ << Table{rows, widths_pt};
}

void PdfDocument::table_cm(const QList<QStringList>& rows, const QVector<double>& widths_cm)
{
    QVector<double> pt;
    for (double w : widths_cm)
        pt << w * CM;
    table(rows, pt);
}

QByteArray PdfDocument::render() const
{
    if (!can_start())
        throw UserError(QStringLiteral("The PDF writer could not start: this program was started without its "
                                       "graphical interface."));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         wide_ ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(kMarginCm, kMarginCm, kMarginCm, kMarginCm) * 10.0,
                                         QPageLayout::Millimeter));
        writer.setCreator(QStringLiteral("RWA Qelvo"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw UserError(QStringLiteral("The PDF could not be started."));
        Layout layout(writer, painter);
        qint64 rows = 0;
        for (const Element& e : elements_)
            if (const auto* t = std::get_if<Table>(&e))
                rows += t->rows.size();
        layout.follow(progress_, rows);
        for (const Element& e : elements_) {
            if (const auto* p = std::get_if<Paragraph>(&e))
                layout.paragraph(p->text, look_of(p->style));
            else if (const auto* s = std::get_if<Spacer>(&e))
                layout.spacer(s->height);
            else
                layout.table(std::get<Table>(e).rows, std::get<Table>(e).widths);
        }
        if (!painter.end())
            throw UserError(QStringLiteral("The PDF could not be finished."));
    }
    return bytes;
}

void PdfDocument::save(const QString& path) const
{
    const QByteArray bytes = render();
    // Stopped at the last moment: the file at `path` stays as it was.
    if (progress_)
        progress_->check();
    exporters::replace_file(path, bytes);
}
