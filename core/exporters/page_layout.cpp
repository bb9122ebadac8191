#include "core/exporters/page_layout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace page_layout {

namespace {

// Line breaks and tabs need the single-line layout, which shows them as
// blanks.
bool has_control(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x20; });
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

} // namespace

// Texts' advances in one face, in device units, each text measured once:
// a table's columns repeat their texts (names, dates, amounts) row after
// row, and shaping a text costs more than looking it up.
class Advances {
public:
    Advances(const QFont& font, const QPaintDevice* device) : metrics_(font, device) {}
    const QFontMetricsF& metrics() const { return metrics_; }
    double operator()(const QString& text)
    {
        const auto known = known_.constFind(text);
        if (known != known_.cend())
            return *known;
        const double w = metrics_.horizontalAdvance(text);
        known_.insert(text, w);
        return w;
    }

private:
    QFontMetricsF metrics_;
    QHash<QString, double> known_;
};

namespace {

// The lines of a cell `width` device units wide: the text as it is when it
// fits or has no blank to break at (or a line break or tab, which the
// single-line layout shows as blanks), else broken at blanks so that each
// line fits where its words allow.
QStringList cell_lines(const QString& text, Advances& advance, double width)
{
    if (advance(text) <= width || has_control(text) || !text.contains(QLatin1Char(' ')))
        return {text};
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && advance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    lines << line;
    return lines;
}

} // namespace

QFont helvetica(double points, bool bold)
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* f : {"Helvetica", "Arial", "Liberation Sans", "Nimbus Sans", "Nimbus Sans L",
                              "TeX Gyre Heros", "FreeSans", "DejaVu Sans Condensed"})
            if (installed.contains(QLatin1String(f), Qt::CaseInsensitive))
                return QString::fromLatin1(f);
        return QStringLiteral("Helvetica");
    }();
    QFont f(family);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    // No cosmetic ligatures: "fi" must read back and search as two letters.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

TableLook export_look()
{
    TableLook look;
    look.regular = helvetica(8, false);
    look.bold = helvetica(8, true);
    look.header_fill = QColor(0x1A, 0x3A, 0x5C);
    look.header_text = Qt::white;
    look.stripe = QColor(0xEF, 0xF3, 0xF8);
    look.grid = QColor(0xC0, 0xC8, 0xD0);
    return look;
}

bool is_figure(const QString& text)
{
    static const QRegularExpression figure(QStringLiteral("^[-\u2212]?\\d[\\d,.'\u00A0\u202F ]*%?$"));
    return figure.match(text).hasMatch();
}

// One row as it is drawn: each cell's lines, the row's height in points.
struct Layout::DrawnRow {
    QVector<QStringList> lines;
    double height = 0;
    bool header = false;
    QColor fill;
    const TableLook* look = nullptr;
    Advances* advance = nullptr;
    const QVector<double>* widths = nullptr;
    const QVector<bool>* right = nullptr;
    double left = 0;
    double total = 0;
};

Layout::Layout(Sheet& sheet, double width, double height, double unit)
    : sheet_(sheet), unit_(unit), width_(width), height_(height)
{
}

void Layout::paragraph(const QString& text, const TextLook& look)
{
    if (y_ > 0)
        y_ += look.space_before;
    const QFontMetricsF fm(look.font, sheet_.device());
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
    for (const QString& l : lines) {
        make_room(look.leading);
        QPainter& painter = sheet_.painter();
        painter.setFont(look.font);
        painter.setPen(look.colour);
        const QRectF box(0, px(y_), px(width_), px(look.leading));
        painter.drawText(box, int(look.align | Qt::AlignBottom) | Qt::TextSingleLine, l);
        y_ += look.leading;
    }
    y_ += look.space_after;
}

void Layout::spacer(double height)
{
    y_ += height;
    if (y_ > height_)
        new_page();
}

void Layout::follow(RowDone row_done, qint64 total)
{
    row_done_ = std::move(row_done);
    total_rows_ = total;
}

void Layout::table(const QList<QStringList>& rows, QVector<double> widths, const TableLook& look, QVector<bool> right)
{
    if (rows.isEmpty())
        return;
    qsizetype columns = widths.size();
    for (const QStringList& r : rows)
        columns = qMax(columns, r.size());
    Advances regular(look.regular, sheet_.device());
    Advances bold(look.bold, sheet_.device());
    if (widths.isEmpty())
        widths = natural_widths(rows, columns, look, regular, bold);
    widths.resize(columns, 0.0);
    double total = 0;
    for (double w : widths)
        total += w;
    // The grid's right edge inside the page.
    const double room = width_ - look.grid_width;
    if (look.fill_width && total > 0 && total < room) {
        for (double& w : widths)
            w *= room / total;
        total = room;
    }
    if (right.isEmpty())
        right = figure_columns(rows, columns);
    right.resize(columns, false);
    const double line_height = qMax(regular.metrics().height(), bold.metrics().height()) / unit_;
    DrawnRow heading;
    DrawnRow row;
    for (DrawnRow* r : {&heading, &row}) {
        r->look = &look;
        r->advance = r == &heading ? &bold : &regular;
        r->widths = &widths;
        r->right = &right;
        r->left = qMax(0.0, (width_ - total) / 2);
        r->total = total;
        r->lines.resize(columns);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        DrawnRow& r = i == 0 ? heading : row;
        r.header = i == 0;
        qsizetype most = 1;
        for (qsizetype c = 0; c < columns; ++c) {
            const QString text = c < rows.at(i).size() ? rows.at(i).at(c) : QString();
            r.lines[c] = cell_lines(text, *r.advance, px(widths.at(c) - look.pad_left - look.pad_right));
            most = qMax(most, r.lines[c].size());
        }
        r.height = double(most) * line_height + look.pad_top + look.pad_bottom;
        // Body rows alternate white and the stripe, white first.
        r.fill = r.header ? look.header_fill : (i % 2 == 1 || !look.stripe.isValid() ? QColor(Qt::white) : look.stripe);
        make_room(r.height);
        draw_row(r);
        if (r.header && look.repeat_header)
            repeated_ = &heading;
        if (row_done_)
            row_done_(++rows_done_, total_rows_);
    }
    repeated_ = nullptr;
}

void Layout::draw_row(const DrawnRow& r)
{
    const TableLook& look = *r.look;
    const QVector<double>& widths = *r.widths;
    QPainter& painter = sheet_.painter();
    const QFont& face = r.header ? look.bold : look.regular;
    const QFontMetricsF& metrics = r.advance->metrics();
    // Backgrounds first, then the texts, then the grid over them.
    if (r.fill.isValid() && r.fill != QColor(Qt::white))
        painter.fillRect(QRectF(px(r.left), px(y_), px(r.total), px(r.height)), r.fill);
    painter.setFont(face);
    painter.setPen(r.header ? look.header_text : QColor(Qt::black));
    double x = r.left;
    for (qsizetype c = 0; c < widths.size(); ++c) {
        const QRectF cell(px(x), px(y_), px(widths.at(c)), px(r.height));
        x += widths.at(c);
        const QStringList& cell_text = r.lines.at(c);
        if (cell_text.size() == 1 && cell_text.at(0).isEmpty())
            continue;
        const QRectF inner =
            cell.adjusted(px(look.pad_left), px(look.pad_top), -px(look.pad_right), -px(look.pad_bottom));
        // The cell's lines centred as a block on the row's height.
        const double top = inner.top() + (inner.height() - double(cell_text.size()) * metrics.height()) / 2;
        const bool flush_right = r.right->at(c);
        for (qsizetype l = 0; l < cell_text.size(); ++l) {
            const QRectF line(inner.left(), top + double(l) * metrics.height(), inner.width(), metrics.height());
            const QString& text = cell_text.at(l);
            const double advance = (*r.advance)(text);
            if (advance <= line.width() && !has_control(text)) {
                painter.drawText(
                    QPointF(flush_right ? line.right() - advance : line.left(), line.top() + metrics.ascent()), text);
                continue;
            }
            // A word wider than its cell is set smaller rather than losing
            // its last characters (a voucher number's digits); what still
            // does not fit is clipped at the cell's edge.
            QFont smaller = face;
            smaller.setPointSizeF(qMax(look.min_points, face.pointSizeF() * line.width() / advance));
            painter.save();
            painter.setClipRect(cell);
            painter.setFont(smaller);
            painter.drawText(line,
                             (flush_right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                             text);
            painter.restore();
        }
    }
    QPen pen(look.grid);
    pen.setWidthF(px(look.grid_width));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    x = r.left;
    for (qsizetype c = 0; c < widths.size(); ++c) {
        painter.drawRect(QRectF(px(x), px(y_), px(widths.at(c)), px(r.height)));
        x += widths.at(c);
    }
    y_ += r.height;
}

void Layout::make_room(double height)
{
    if (y_ > 0 && y_ + height > height_)
        new_page();
}

void Layout::new_page()
{
    sheet_.next_page();
    y_ = 0;
    if (repeated_)
        draw_row(*repeated_);
}

QVector<double> Layout::natural_widths(const QList<QStringList>& rows, qsizetype columns, const TableLook& look,
                                       Advances& regular, Advances& bold) const
{
    // Each column's widest text, and its widest word (what it cannot be
    // narrower than without setting a word smaller).
    QVector<double> widths(columns, 0.0);
    QVector<double> words(columns, 0.0);
    const double pad = look.pad_left + look.pad_right + 1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Advances& advance = i == 0 ? bold : regular;
        for (qsizetype c = 0; c < rows.at(i).size(); ++c) {
            const QString& text = rows.at(i).at(c);
            const double w = advance(text) / unit_ + pad;
            widths[c] = qMax(widths[c], w);
            if (!look.keep_words || w <= words[c])
                continue;
            if (!text.contains(QLatin1Char(' ')) || has_control(text)) {
                words[c] = w;
                continue;
            }
            for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                words[c] = qMax(words[c], advance(word) / unit_ + pad);
        }
    }
    double total = 0;
    double least = 0;
    for (qsizetype c = 0; c < columns; ++c) {
        total += widths[c];
        least += words[c];
    }
    if (total <= width_)
        return widths;
    if (look.keep_words && least < width_) {
        // Every column at its widest word, the rest of the page shared in
        // proportion to what each would take beyond it.
        const double share = (width_ - least) / (total - least);
        for (qsizetype c = 0; c < columns; ++c)
            widths[c] = words[c] + (widths[c] - words[c]) * share;
        return widths;
    }
    for (double& w : widths)
        w *= width_ / total;
    return widths;
}

} // namespace page_layout
