#pragma once
// Paragraphs and tables laid one after another down pages and drawn with a
// painter, a page at a time: the PDF export's pages and the print-outs of
// big tables. A table's column widths are measured once from its rows, its
// rows drawn in order, a new page begun where the next row does not fit.
// Any thread, once a QGuiApplication gives the fonts; every text is drawn
// literally, nothing read as markup.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QPainter;
class QPaintDevice;

namespace page_layout {

class Advances;

// Helvetica, or a face with its metrics, so that the fixed column widths of
// the exports fit their texts; else the narrow DejaVu face that Linux
// desktops carry.
QFont helvetica(double points, bool bold);

struct TextLook {
    QFont font;
    double leading = 12;
    double space_before = 0;
    double space_after = 0;
    Qt::Alignment align = Qt::AlignLeft;
    QColor colour = Qt::black;
};

struct TableLook {
    QFont regular;
    QFont bold;
    // A word wider than its cell is set down to this size.
    double min_points = 5;
    QColor header_fill;
    QColor header_text;
    // Every second body row, the first white; none when invalid.
    QColor stripe;
    QColor grid;
    double grid_width = 0.25;
    double pad_top = 3, pad_bottom = 3, pad_left = 5, pad_right = 3;
    // The heading row again at the top of every page the table goes on to.
    bool repeat_header = false;
    // Measured widths narrower than the page spread over its whole width.
    bool fill_width = false;
    // Measured widths too wide for the page taken back from the columns
    // whose texts can break, each kept as wide as its longest word (as a
    // browser sets a table); otherwise from every column alike.
    bool keep_words = false;
};

// The PDF export's table: 8 pt, a dark heading row, striped rows.
TableLook export_look();

// An amount, count or rate as the exporters write them: digits with group
// and decimal marks, a leading minus, a trailing "%".
bool is_figure(const QString& text);

// Where the pages go.
class Sheet {
public:
    virtual ~Sheet() = default;
    // The painter of the page being drawn, in the device's units.
    virtual QPainter& painter() = 0;
    // The device the fonts are measured for.
    virtual const QPaintDevice* device() const = 0;
    // Ends the page and begins the next; throws when there can be none.
    virtual void next_page() = 0;
};

// Draws onto a sheet in points, `unit` device units to the point, on pages
// of `width` × `height` points.
class Layout {
public:
    Layout(Sheet& sheet, double width, double height, double unit);

    double width() const { return width_; }

    void paragraph(const QString& text, const TextLook& look);
    void spacer(double height);

    // Every table row drawn is told to `row_done(done, total)`, which may
    // stop the drawing by throwing: `total` rows in all.
    using RowDone = std::function<void(qint64 done, qint64 total)>;
    void follow(RowDone row_done, qint64 total);

    // The first row is the column headers. Widths in points; none: sized to
    // the longest text of each column (shrunk to the page when too wide).
    // A text wider than its cell goes on as many lines as it needs, broken
    // at blanks; a word wider than its cell is set smaller. Columns are set
    // flush right where `right` says; without it, those whose body cells are
    // all figures.
    void table(const QList<QStringList>& rows, QVector<double> widths, const TableLook& look,
               QVector<bool> right = {});

private:
    struct DrawnRow;
    double px(double points) const { return points * unit_; }
    void draw_row(const DrawnRow& row);
    void make_room(double height);
    void new_page();
    QVector<double> natural_widths(const QList<QStringList>& rows, qsizetype columns, const TableLook& look,
                                   Advances& regular, Advances& bold) const;

    Sheet& sheet_;
    double unit_;
    double width_;
    double height_;
    double y_ = 0;
    RowDone row_done_;
    qint64 total_rows_ = 0;
    qint64 rows_done_ = 0;
    // The heading row of the table being drawn, when it repeats.
    const DrawnRow* repeated_ = nullptr;
};

} // namespace page_layout
