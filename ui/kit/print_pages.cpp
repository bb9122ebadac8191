#include "ui/kit/print_pages.h"

#include "core/exporters/page_layout.h"
#include "core/platform/worker_hook.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <limits>

namespace print_pages {

QSize Setup::device() const { return layout.paintRectPixels(resolution).size(); }

QPicture Pages::page(int index) const
{
    QPicture picture;
    const QByteArray data = qUncompress(pages.at(index));
    picture.setData(data.constData(), uint(data.size()));
    return picture;
}

namespace {

WorkerHook& before_page()
{
    static WorkerHook hook;
    return hook;
}

// Thrown between two rows or pages once the drawing is cancelled.
struct Stopped {};

// A recording replayed at the device's resolution, not its own: the scale
// that undoes it, times the one from the recorded page to `width` pixels.
QTransform replay_scale(const QPicture& picture, const QPaintDevice& device, const Pages& pages, qreal width)
{
    const QSize drawn = pages.setup.device();
    const qreal fit = drawn.width() > 0 ? width / drawn.width() : 1;
    return QTransform::fromScale(fit * picture.logicalDpiX() / device.logicalDpiX(),
                                 fit * picture.logicalDpiY() / device.logicalDpiY());
}

} // namespace

void set_before_page(std::function<void(const CancelToken& stop)> hook) { before_page().set(std::move(hook)); }

qsizetype Document::rows() const
{
    qsizetype n = 0;
    for (const Table& t : tables)
        n += t.rows.size();
    return n;
}

namespace {

// The rich-text print-out's look (ReportBase::print_frame_html and
// table_html): sans-serif, a 10 pt table with a grey heading row, the sizes
// resolved as the rich text resolves them (at the recording's resolution,
// on a page measured in points).
QFont print_font(double points, bool bold)
{
    QFont f(QStringLiteral("sans-serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

page_layout::TableLook print_table_look()
{
    page_layout::TableLook look;
    look.regular = print_font(10, false);
    look.bold = print_font(10, true);
    look.header_fill = QColor(0xEE, 0xEE, 0xEE);
    look.header_text = Qt::black;
    look.grid = QColor(0xB0, 0xB0, 0xB0);
    look.grid_width = 0.75;
    look.pad_top = 3;
    look.pad_bottom = 3;
    look.pad_left = 4;
    look.pad_right = 4;
    look.repeat_header = true;
    look.fill_width = true;
    look.keep_words = true;
    return look;
}

// Each page recorded into a picture of its own, in the units of the rich
// text laid on the page (as QTextDocument::print scales a paginated
// document onto the printer's printable area).
class PictureSheet : public page_layout::Sheet {
public:
    PictureSheet(Pages& out, const QSizeF& page, const CancelToken& stop) : out_(out), page_(page), stop_(stop) {}
    QPainter& painter() override { return painter_; }
    const QPaintDevice* device() const override { return &picture_; }
    void next_page() override
    {
        finish();
        begin();
    }
    // The page being drawn kept, if any.
    void finish()
    {
        if (!painter_.isActive())
            return;
        painter_.end();
        // zlib's fastest level: the default took a quarter of the drawing
        // for pages a sixth smaller.
        out_.pages << qCompress(QByteArray(picture_.data(), int(picture_.size())), 1);
    }
    void begin()
    {
        before_page()(stop_);
        if (stop_.cancelled())
            throw Stopped{};
        picture_ = QPicture();
        painter_.begin(&picture_);
        const QSize device = out_.setup.device();
        painter_.scale(device.width() / page_.width(), device.height() / page_.height());
        painter_.setClipRect(QRectF(QPointF(0, 0), page_));
    }

private:
    Pages& out_;
    QSizeF page_;
    CancelToken stop_;
    QPicture picture_;
    QPainter painter_;
};

} // namespace

Pages draw(const Document& doc, const Setup& setup, const CancelToken& stop, const Progress& progress)
{
    Pages out;
    out.setup = setup;
    const QSizeF page = setup.layout.paintRect(QPageLayout::Point).size();
    const page_layout::TableLook look = print_table_look();
    const page_layout::TextLook company{print_font(13.5, true), 22, 0, 0, Qt::AlignLeft, Qt::black};
    const page_layout::TextLook title{print_font(11, true), 18, 2, 2, Qt::AlignLeft, QColor(0x44, 0x44, 0x44)};
    const page_layout::TextLook when{print_font(9, false), 14, 0, 2, Qt::AlignLeft, QColor(0x66, 0x66, 0x66)};
    const page_layout::TextLook heading{print_font(10, true), 17, 8, 4, Qt::AlignLeft, Qt::black};
    const page_layout::TextLook footer{print_font(10, false), 17, 0, 12, Qt::AlignLeft, Qt::black};
    // Each table's heading row counted, as the layout counts it.
    const int total = int(std::min<qsizetype>(doc.rows() + doc.tables.size(), std::numeric_limits<int>::max()));
    PictureSheet sheet(out, page, stop);
    try {
        sheet.begin();
        page_layout::Layout layout(sheet, page.width(), page.height(), 1);
        layout.follow(
            [&](qint64 done, qint64) {
                if (progress)
                    progress(int(done), total);
                // Before the next row is drawn.
                if (stop.cancelled())
                    throw Stopped{};
            },
            total);
        if (!doc.company.isEmpty())
            layout.paragraph(doc.company, company);
        layout.paragraph(doc.title, title);
        layout.paragraph(doc.when, when);
        for (const Table& t : doc.tables) {
            if (!t.heading.isEmpty())
                layout.paragraph(t.heading, heading);
            QList<QStringList> rows;
            rows.reserve(t.rows.size() + 1);
            rows << t.headers;
            rows += t.rows;
            layout.table(rows, {}, look, t.right);
            layout.spacer(12);
            if (!t.footer.isEmpty())
                layout.paragraph(t.footer, footer);
        }
    } catch (const Stopped&) {
        out.complete = false;
    }
    sheet.finish();
    return out;
}

void draw_page(QPainter& painter, const Pages& pages, int index, const QRectF& target)
{
    const QPicture picture = pages.page(index);
    painter.save();
    painter.translate(target.topLeft());
    painter.setTransform(replay_scale(picture, *painter.device(), pages, target.width()), true);
    // A recording keeps only what it changed: text drawn in the default
    // pen would take the replaying painter's.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

bool print(const Pages& pages, QPagedPaintDevice& device, const CancelToken& stop, const Progress& progress,
           const std::function<void()>& abort)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int index = 0; index < pages.count(); ++index) {
        before_page()(stop);
        if (stop.cancelled()) {
            if (abort)
                abort();
            painter.end();
            return false;
        }
        if (index > 0)
            device.newPage();
        draw_page(painter, pages, index, QRectF(0, 0, device.width(), device.height()));
        if (progress)
            progress(index + 1, pages.count());
    }
    return painter.end();
}

} // namespace print_pages
