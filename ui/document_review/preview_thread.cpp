#include "ui/document_review/preview_thread.h"

#include "ai/document_parser.h"
#include "core/formats/pdf_reader.h"
#include "core/platform/errors.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

namespace {

QString preview_pdf_error_text(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("The PDF file was not found.");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("The file is not a readable PDF.");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("The PDF is locked by a password.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("The PDF's protection is not supported.");
    default:
        return QStringLiteral("The PDF could not be opened.");
    }
}

// The document is opened, drawn and closed under the PDF libraries' lock,
// one call at a time, so other readers can take turns between pages.
struct PreviewPdfHandle {
    std::unique_ptr<QPdfDocument> doc;
    ~PreviewPdfHandle()
    {
        std::lock_guard lock(formats::pdf_library_mutex());
        doc.reset();
    }
};

} // namespace

const QSet<QString>& PreviewThread::IMG_EXT()
{
    static const QSet<QString> ext{QStringLiteral(".jpeg"), QStringLiteral(".jpg"), QStringLiteral(".png")};
    return ext;
}

const QSet<QString>& PreviewThread::PDF_EXT()
{
    static const QSet<QString> ext{QStringLiteral(".pdf")};
    return ext;
}

PreviewThread::PreviewThread(const QString& path)
    : QObject(nullptr)
    , path_(path)
{
}

QString PreviewThread::extension_of(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QSize PreviewThread::page_pixels(const QSizeF& points)
{
    double w = points.width() * PDF_DPI_ / 72.0;
    double h = points.height() * PDF_DPI_ / 72.0;
    if (w * h >= double(MAX_PAGE_PIXELS)) {
        const double s = std::sqrt(double(MAX_PAGE_PIXELS) / (w * h));
        w *= s;
        h *= s;
    }
    int pw = std::max(1, int(std::floor(w)));
    int ph = std::max(1, int(std::floor(h)));
    while (qint64(pw) * ph >= MAX_PAGE_PIXELS)
        (pw > ph ? pw : ph) -= 1;
    return {pw, ph};
}

QImage PreviewThread::bitmap_to_qimage(const QImage& bitmap)
{
    // Drawn over white: a page without a background keeps none of its own.
    QImage out(bitmap.size(), QImage::Format_RGBA8888);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, bitmap);
    p.end();
    return out;
}

void PreviewThread::run()
{
    try {
        work();
    } catch (const UserError& e) {
        if (!*stopped_)
            emit failed(e.message());
    } catch (const std::exception& e) {
        if (!*stopped_)
            emit failed(QString::fromStdString(e.what()));
    } catch (...) {
        if (!*stopped_)
            emit failed(QStringLiteral("The file could not be read."));
    }
    emit finished();
}

void PreviewThread::work()
{
    const QString ext = extension_of(path_);
    if (IMG_EXT().contains(ext)) {
        // Qt's allocation limit stays as it is: a header that claims a huge
        // picture is refused before anything is allocated.
        QImageReader reader(path_);
        const QImage image = reader.read();
        if (image.isNull())
            emit failed(bad_image_message());
        else
            emit images({image});
        return;
    }
    if (PDF_EXT().contains(ext)) {
        const QList<QImage> pages = render_pdf();
        if (*stopped_)
            return;
        if (pages.isEmpty())
            emit failed(empty_pdf_message());
        else
            emit images(pages);
        return;
    }
    const ai::DocumentParser parser;
    const ai::ExtractionResult result = parser.parse(path_);
    const QString full = result.success() ? result.full_text() : QString();
    emit text(full.trimmed().isEmpty() ? no_text_message() : full);
}

QList<QImage> PreviewThread::render_pdf() const
{
    PreviewPdfHandle pdf;
    int count = 0;
    {
        std::lock_guard lock(formats::pdf_library_mutex());
        pdf.doc = std::make_unique<QPdfDocument>();
        const QPdfDocument::Error error = pdf.doc->load(path_);
        if (error != QPdfDocument::Error::None)
            throw UserError(preview_pdf_error_text(error));
        count = std::min(pdf.doc->pageCount(), int(MAX_PAGES));
    }
    QList<QImage> pages;
    for (int i = 0; i < count && !*stopped_; ++i) {
        QImage drawn;
        {
            std::lock_guard lock(formats::pdf_library_mutex());
            drawn = pdf.doc->render(i, page_pixels(pdf.doc->pagePointSize(i)));
        }
        if (drawn.isNull())
            throw UserError(QStringLiteral("Page %1 of the PDF could not be drawn.").arg(i + 1));
        pages.append(bitmap_to_qimage(drawn));
    }
    return pages;
}
