#pragma once
// A print-out's pages made off the GUI thread: its title lines and tables
// laid down the pages row by row (core/exporters/page_layout.h, as the PDF
// export lays its own), the tables' heading rows repeated on every page,
// each page kept as a compressed recording (QPicture), then replayed by the
// preview (only the pages in view) and by the print itself. Qt's own layout
// of a table of tens of thousands of rows takes hours and cannot stop
// midway; this takes seconds and stops between two rows.
//
// Nothing here holds a widget; the recordings are plain data, safe to hand
// from the thread that drew them to any other.

#include "core/platform/cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPicture;

namespace print_pages {

// The printer the pages are drawn for: its page layout and resolution
// (what QPrinter::HighResolution gives by default).
struct Setup {
    QPageLayout layout;
    int resolution = 1200;
    // The printable area in device pixels, as the printer reports its size.
    QSize device() const;
};

struct Pages {
    Setup setup;
    // Each page's recording (QPicture data), compressed: a page of a big
    // table records thousands of drawing steps that compress some 30 times.
    QVector<QByteArray> pages;
    // Drawing stopped (cancelled) before the last page.
    bool complete = true;

    int count() const { return int(pages.size()); }
    QPicture page(int index) const;
};

// `done` of `total` steps.
using Progress = std::function<void(int done, int total)>;

// A table of the print-out: a bold line above it, its column headings and
// rows of cell texts (each flush right where `right` says of its column,
// or, for a table whose cells align each their own way, `cell_right` of
// each row's), a line below it.
struct Table {
    QString heading;
    QStringList headers;
    QList<QStringList> rows;
    QVector<bool> right;
    QList<QVector<bool>> cell_right;
    QString footer;
};

// What a report page prints: the company, the report's title and dates,
// then its tables.
struct Document {
    QString company;
    QString title;
    QString when;
    QVector<Table> tables;

    qsizetype rows() const;
};

// Every page of `doc` drawn for a printer set up as `setup`, the text at
// the sizes the page's rich-text print-out sets it, each table's columns as
// wide as their texts need across the page's width. Any thread; stops
// between two rows once `stop` is cancelled (the pages so far, not
// complete). `progress` hears of every row drawn, of all the tables' rows.
Pages draw(const Document& doc, const Setup& setup, const CancelToken& stop, const Progress& progress);

// Page `index` drawn on `painter` into `target` (in the painter's
// coordinates), scaled to fit its width.
void draw_page(QPainter& painter, const Pages& pages, int index, const QRectF& target);

// Every page onto `device` (a printer, a PDF writer), a new page between
// two, each scaled to the device's printable area. Any thread (a printer
// is painted on a worker as on the GUI thread); stops between pages once
// `stop` is cancelled, calling `abort` then (a printer's abort, so that no
// part of it is printed). False when the device could not be painted on or
// the print was aborted.
bool print(const Pages& pages, QPagedPaintDevice& device, const CancelToken& stop, const Progress& progress,
           const std::function<void()>& abort = {});

// Called on the drawing or printing thread before each page with the stop
// token (none by default): a test holds the pages there to look at the
// screen meanwhile.
void set_before_page(std::function<void(const CancelToken& stop)> hook);

} // namespace print_pages
