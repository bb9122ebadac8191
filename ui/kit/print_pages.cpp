#include "ui/kit/print_pages.h"

#include "core/platform/worker_hook.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPicture>
#include <QTextDocument>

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

Pages draw(QTextDocument& doc, const Setup& setup, const CancelToken& stop, const Progress& progress,
           const std::function<void(int pages)>& laid_out)
{
    Pages out;
    out.setup = setup;
    // The whole layout, at once: a table cannot be laid out in parts.
    const int count = doc.pageCount();
    if (laid_out)
        laid_out(count);
    const QSizeF page = doc.pageSize();
    const QSize device = setup.device();
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    out.pages.reserve(count);
    for (int index = 0; index < count; ++index) {
        before_page()(stop);
        if (stop.cancelled()) {
            out.complete = false;
            break;
        }
        QPicture picture;
        {
            QPainter painter(&picture);
            // What QTextDocument::print does for a paginated document: the
            // page scaled onto the printer's printable area, then the
            // layout drawn clipped to the page's slice of it.
            painter.scale(device.width() / page.width(), device.height() / page.height());
            painter.translate(0, -index * page.height());
            const QRectF view(0, index * page.height(), page.width(), page.height());
            painter.setClipRect(view);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = view;
            // Black text whatever the system palette says.
            ctx.palette.setColor(QPalette::Text, Qt::black);
            layout->draw(&painter, ctx);
        }
        out.pages << qCompress(QByteArray(picture.data(), int(picture.size())));
        if (progress)
            progress(index + 1, count);
    }
    return out;
}

void draw_page(QPainter& painter, const Pages& pages, int index, const QRectF& target)
{
    const QPicture picture = pages.page(index);
    painter.save();
    painter.translate(target.topLeft());
    painter.setTransform(replay_scale(picture, *painter.device(), pages, target.width()), true);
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
