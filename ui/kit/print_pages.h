#pragma once
// A print-out's pages made off the GUI thread: a laid-out document drawn a
// page at a time as QTextDocument::print draws it on a printer, each page
// kept as a compressed recording (QPicture), then replayed by the preview
// (only the pages in view) and by the print itself. A document of tens of
// thousands of rows takes minutes to lay out and draw; done here, the
// window stays in use.
//
// Nothing here holds a widget; the recordings are plain data, safe to hand
// from the thread that drew them to any other.

#include "core/platform/cancel_token.h"

#include <QByteArray>
#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPicture;
class QTextDocument;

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

// Lays `doc` out by its page size and records each page as
// QTextDocument::print draws it on a printer set up as `setup`: the same
// pages, page size and scaling. On the document's own thread; stops between
// pages once `stop` is cancelled (the pages so far, not complete).
// `laid_out` is called once the layout is done, before the first page.
Pages draw(QTextDocument& doc, const Setup& setup, const CancelToken& stop, const Progress& progress,
           const std::function<void(int pages)>& laid_out = {});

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
