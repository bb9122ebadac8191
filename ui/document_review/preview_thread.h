#pragma once
// Turns one file into what the document preview shows: page images for
// pictures and PDFs (the first 15 pages), the extracted text of any other
// file, or the reason nothing can be shown. The work runs once, on a thread
// of the job runner; it makes only QImage objects and text, never pixmaps.

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>

class PreviewThread : public QObject {
    Q_OBJECT
private:
    static const QSet<QString>& IMG_EXT();
    static const QSet<QString>& PDF_EXT();
    static constexpr int PDF_DPI_ = 180;
public:
    static constexpr int MAX_PAGES = 15;
    // A page drawn larger than this is drawn smaller: at 180 dpi a poster-sized
    // page would take gigabytes.
    static constexpr qint64 MAX_PAGE_PIXELS = 25'000'000;

    static QString no_text_message() { return QStringLiteral("(No readable text in this file.)"); }
    static QString bad_image_message() { return QStringLiteral("Could not load image."); }
    static QString empty_pdf_message() { return QStringLiteral("Empty PDF."); }

    // Made without a parent: the job runner moves it to its thread.
    explicit PreviewThread(const QString& path);

    QString path() const { return path_; }

    // Emits exactly one of images, text or failed (none once stopped), then
    // finished.
    void run();
    // Thread-safe: pages not yet drawn are left undrawn.
    void stop() { *stopped_ = true; }
    // The flag stop() sets, for a canceller that may outlive this object.
    std::shared_ptr<std::atomic_bool> stop_flag() const { return stopped_; }

    // The lower-cased extension with its dot, from the file name's last dot;
    // empty for a name without one.
    static QString extension_of(const QString& path);
    // The pixel size of a page of `points` at 180 dpi, scaled down to stay
    // under MAX_PAGE_PIXELS.
    static QSize page_pixels(const QSizeF& points);
private:
    // A rendered page as an RGBA8888 image that owns its pixels, opaque.
    static QImage bitmap_to_qimage(const QImage& bitmap);

signals:
    void images(const QList<QImage>& pages);
    void text(const QString& text);
    void failed(const QString& reason);
    void finished();

private:
    void work();
    QList<QImage> render_pdf() const;

    const QString path_;
    const std::shared_ptr<std::atomic_bool> stopped_ = std::make_shared<std::atomic_bool>(false);
};
