/*
 * Shows ready-made pages in a scrolling, zoomable column and sends those same pages to a printer.
 * The dialog clamps the zoom and hands it to the view, which turns it into a scale, scroll ranges
 * and painted sheets; the vertical bar reports back so that the page label follows. The pages are
 * const and shared, so the view and the printing worker read one copy. Choosing the printer
 * happens on the GUI thread, before the job starts, and a running job refuses a second print.
 */
#include "ui/kit/print_preview.h"

#include "core/platform/errors.h"
#include "ui/kit/work_progress.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// View pixels above the first page, between pages and at least this much at each side; it does not
// grow with the zoom.
constexpr int PAGE_GAP = 12;
constexpr double ZOOM_STEP = 1.25;
// PrintPreview::set_zoom applies these bounds; the view takes the zoom as given and relies on it
// being above zero.
constexpr double ZOOM_MIN = 0.1;
constexpr double ZOOM_MAX = 4.0;

// The pages one below the other; each paint draws only the pages it
// reaches, so the view costs the same for three pages or three thousand.
class PagesView : public QAbstractScrollArea {
public:
    PagesView(std::shared_ptr<const print_pages::Pages> pages, QWidget* parent)
        : QAbstractScrollArea(parent), pages_(std::move(pages))
    {
        // paintEvent fills the exposed background itself.
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(40);
        horizontalScrollBar()->setSingleStep(40);
    }

    // The position is kept in pages, not pixels, so it must be read before zoom_ changes: with a
    // pitch of 1012, scroll 2530 is 2.5 pages, and at a new pitch of 1262 that becomes 3155.
    void set_zoom(double zoom)
    {
        // The page in view stays in view.
        const double at = double(verticalScrollBar()->value()) / std::max(1, pitch());
        zoom_ = zoom;
        // The ranges come first, because setValue clamps to the range the bar has at that moment.
        arrange();
        verticalScrollBar()->setValue(int(std::lround(at * pitch())));
        viewport()->update();
    }

    // Paper and printable area, in view pixels.
    QSizeF paper() const { return pages_->setup.layout.fullRectPoints().size() * scale(); }
    QRectF printable() const
    {
        const QRectF r = pages_->setup.layout.paintRectPoints();
        return QRectF(r.topLeft() * scale(), r.size() * scale());
    }
    // From one page's top to the next, in whole pixels: a sheet 842 points high at 96 dpi and zoom
    // 1 is 1122.67 pixels, so 1123 + 12 = 1135.
    int pitch() const { return int(std::ceil(paper().height())) + PAGE_GAP; }
    // The page across the middle of the view.
    int page_in_view() const
    {
        // The gap above page 0 is taken off first. With a pitch of 1135, scroll 900 and a view 600
        // high, 900 + 300 - 12 = 1188 falls on index 1.
        const int middle = verticalScrollBar()->value() + viewport()->height() / 2 - PAGE_GAP;
        return std::clamp(middle / std::max(1, pitch()), 0, std::max(0, pages_->count() - 1));
    }
    void show_page(int index) { verticalScrollBar()->setValue(index * pitch()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        arrange();
    }
    void scrollContentsBy(int, int) override { viewport()->update(); }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), palette().color(QPalette::Mid));
        const QSizeF sheet = paper();
        // Centred when there is room, else one gap from the edge: a sheet 794 wide starts at 103
        // in a view of 1000, and at 12 in a view of 600.
        const double left = std::max<double>(PAGE_GAP, (viewport()->width() - sheet.width()) / 2) -
                            horizontalScrollBar()->value();
        const int top = verticalScrollBar()->value();
        // The page whose slot holds the view's top edge, so the pages scrolled past are not even
        // looped over.
        const int first = std::max(0, (top - PAGE_GAP) / std::max(1, pitch()));
        for (int i = first; i < pages_->count(); ++i) {
            const double y = PAGE_GAP + double(i) * pitch() - top;
            // Pages only go further down from here, so the first one below the exposed area ends
            // the loop.
            if (y > event->rect().bottom())
                break;
            const QRectF page(left, y, sheet.width(), sheet.height());
            // A partial repaint may start below this page; later ones can still reach it, hence no
            // break.
            if (!page.intersects(event->rect()))
                continue;
            painter.fillRect(page, Qt::white);
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawRect(page);
            // The recording goes into the printable area alone; the margins stay white paper.
            const QRectF area = printable().translated(page.topLeft());
            print_pages::draw_page(painter, *pages_, i, area);
        }
    }

private:
    // View pixels per point (1/72 inch): at 96 dpi and zoom 1 it is 1.33.
    double scale() const { return zoom_ * logicalDpiX() / 72.0; }
    // Must run after each change of zoom or view size. A bar's range is what does not fit: three
    // pages at a pitch of 1135 make 12 + 3405 = 3417 pixels, so a view 600 high scrolls from 0 to
    // 2817.
    void arrange()
    {
        const QSizeF sheet = paper();
        const int height = PAGE_GAP + pages_->count() * pitch();
        verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        const int width = int(std::ceil(sheet.width())) + 2 * PAGE_GAP;
        horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    std::shared_ptr<const print_pages::Pages> pages_;
    double zoom_ = 1.0;
};

// The cast is unchecked: view_ must be the PagesView that the constructor made.
PagesView* pages_view(QAbstractScrollArea* view) { return static_cast<PagesView*>(view); }

QPushButton* bar_button(const QString& text, QHBoxLayout* bar)
{
    auto* b = new QPushButton(text);
    // Inside a dialog a push button is auto-default, so Enter could press it.
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

} // namespace

PrintPreview::PrintPreview(std::shared_ptr<const print_pages::Pages> pages, const QString& title, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages))
{
    setWindowTitle(QStringLiteral("Print \u2014 ") + title);
    resize(900, 700);
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    column->addLayout(bar);
    QPushButton* zoom_out = bar_button(QStringLiteral("Zoom Out"), bar);
    QPushButton* zoom_in = bar_button(QStringLiteral("Zoom In"), bar);
    QPushButton* fit = bar_button(QStringLiteral("Fit Width"), bar);
    page_lbl_ = new QLabel;
    bar->addSpacing(12);
    bar->addWidget(page_lbl_);
    bar->addStretch();
    print_btn_ = bar_button(QStringLiteral("Print\u2026"), bar);
    QPushButton* close = bar_button(QStringLiteral("Close"), bar);
    auto* view = new PagesView(pages_, this);
    view_ = view;
    column->addWidget(view, 1);
    progress_ = new WorkProgress(this);
    column->addWidget(progress_);

    connect(zoom_out, &QPushButton::clicked, this, [this] { set_zoom(zoom_ / ZOOM_STEP); });
    connect(zoom_in, &QPushButton::clicked, this, [this] { set_zoom(zoom_ * ZOOM_STEP); });
    connect(fit, &QPushButton::clicked, this, [this, view] {
        // Dividing by the zoom gives the width at zoom 1: for 794 in a view of 890, (890 - 24) /
        // 794 gives 1.09. The fit is made once and does not follow later resizing.
        const double paper = view->paper().width() / zoom_;
        if (paper > 0)
            set_zoom((view->viewport()->width() - 2 * PAGE_GAP) / paper);
    });
    connect(print_btn_, &QPushButton::clicked, this, &PrintPreview::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(progress_, &WorkProgress::cancel_requested, this, &PrintPreview::cancel_print);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &PrintPreview::update_page_label);
    update_page_label();
}

// The print stops between two pages: the wait is one page's drawing.
PrintPreview::~PrintPreview() { print_job_.stop(); }

int PrintPreview::page_count() const { return pages_->count(); }

int PrintPreview::page_in_view() const { return pages_view(view_)->page_in_view(); }

void PrintPreview::show_page(int index) { pages_view(view_)->show_page(std::clamp(index, 0, page_count() - 1)); }

void PrintPreview::set_zoom(double zoom)
{
    zoom_ = std::clamp(zoom, ZOOM_MIN, ZOOM_MAX);
    pages_view(view_)->set_zoom(zoom_);
    // A zoom at the very top leaves the scroll value at 0, so valueChanged stays silent though
    // another page may now be in the middle.
    update_page_label();
}

void PrintPreview::update_page_label()
{
    page_lbl_->setText(
        QStringLiteral("Page %1 of %2").arg(page_count() ? page_in_view() + 1 : 0).arg(page_count()));
}

void PrintPreview::print()
{
    if (printing() || page_count() == 0)
        return;
    // Shared, because the worker's job uses the printer after this function has returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    // Set before the choice, so that the chooser starts from the paper the pages were drawn for.
    printer->setPageLayout(pages_->setup.layout);
    const bool chosen = choose_ ? choose_(this, *printer) : [&] {
        QPrintDialog dlg(printer.get(), this);
        return dlg.exec() == QDialog::Accepted;
    }();
    if (!chosen)
        return;
    print_btn_->setEnabled(false);
    progress_->start(QStringLiteral("Printing\u2026"), true);
    // Posted to the strip while the print runs; the preview waits for the
    // worker before its strip goes.
    print_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the print"),
        [pages = pages_, printer, strip = progress_](const CancelToken& stop) {
            // False has two meanings, told apart by the token: cancelled is a quiet end, anything
            // else is a failure and is thrown.
            if (print_pages::print(*pages, *printer, stop, strip->reporter(stop), [&] { printer->abort(); }))
                return true;
            if (!stop.cancelled())
                throw UserError(QStringLiteral("The printer could not be started."));
            // Qt's PDF engine cannot abort: the part written is let go.
            if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
                QFile::remove(printer->outputFileName());
            return false;
        },
        [this](const JobOutcome<bool>& outcome) {
            if (ended_)
                ended_(outcome.error);
            else if (!outcome.ok())
                QMessageBox::warning(this, QStringLiteral("Print"), outcome.error);
        });
    JobRunner::when_over(print_job_, this, [this] {
        progress_->finish();
        print_btn_->setEnabled(true);
    });
}

void PrintPreview::cancel_print() { print_job_.cancel(); }
