#include "core/formats/pdf_reader.h"

#include "core/formats/pdf_pictures.h"
#include "core/formats/pdf_tables.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"

#include <QFileInfo>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>

namespace formats {
namespace {

// The words grouped into lines: a word whose middle lies within the height
// of the line above joins it; each line read left to right.
QStringList lines_of(QVector<const PdfWord*> words)
{
    std::sort(words.begin(), words.end(),
              [](const PdfWord* a, const PdfWord* b) { return a->box.center().y() < b->box.center().y(); });
    QVector<QVector<const PdfWord*>> lines;
    double top = 0, bottom = 0;
    for (const PdfWord* w : words) {
        const double mid = w->box.center().y();
        if (lines.isEmpty() || mid > bottom) {
            lines.append({w});
            top = w->box.top();
            bottom = w->box.bottom();
        } else {
            lines.last().append(w);
            top = std::min(top, w->box.top());
            bottom = std::max(bottom, w->box.bottom());
        }
    }
    QStringList out;
    for (QVector<const PdfWord*>& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const PdfWord* a, const PdfWord* b) { return a->box.left() < b->box.left(); });
        QStringList texts;
        for (const PdfWord* w : line)
            texts.append(w->text);
        out.append(texts.join(u' '));
    }
    return out;
}

} // namespace

std::mutex& pdf_library_mutex()
{
    static std::mutex m;
    return m;
}

PdfDocument::PdfDocument(const QString& path, const ReadFor& reader) : reader_(reader)
{
    if (QFileInfo(path).isDir())
        refuse(reader_, QStringLiteral("it is a folder."));
    check_file_size(path, reader_, import_limits::MAX_PDF_BYTES);
    std::lock_guard lock(pdf_library_mutex());
    // The library's complaints about damaged files are not ours to print;
    // the refusal below says what matters.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        return true;
    }();
    Q_UNUSED(quiet);
    doc_ = Poppler::Document::load(path);
    if (!doc_)
        refuse(reader_, QStringLiteral("it is not a readable PDF."));
    if (doc_->isLocked()) {
        doc_.reset();
        refuse(reader_, QStringLiteral("it is protected by a password."));
    }
    pages_ = doc_->numPages();
    pictures_ = std::make_unique<PdfPictureCount>(path);
    if (!pictures_->ok()) {
        pictures_.reset();
        doc_.reset();
        refuse(reader_, QStringLiteral("it is not a readable PDF."));
    }
    pictures_checked_.assign(std::size_t(std::max(pages_, 0)), false);
}

PdfDocument::~PdfDocument()
{
    std::lock_guard lock(pdf_library_mutex());
    pictures_.reset();
    doc_.reset();
}

qint64 PdfDocument::picture_pixels(int index) const
{
    std::lock_guard lock(pdf_library_mutex());
    return pictures_->pixels(index, import_limits::MAX_IMAGE_PIXELS);
}

void PdfDocument::require_pictures_within_cap(int index) const
{
    if (index < 0 || index >= pages_ || pictures_checked_[std::size_t(index)])
        return;
    if (pictures_->pixels(index, import_limits::MAX_IMAGE_PIXELS) > import_limits::MAX_IMAGE_PIXELS)
        throw UserError(QStringLiteral("Page %1 shows pictures of more than %2 million pixels, too large for %3.")
                            .arg(index + 1)
                            .arg(import_limits::MAX_IMAGE_PIXELS / 1000000)
                            .arg(reader_.what));
    pictures_checked_[std::size_t(index)] = true;
}

void PdfDocument::require_at_most(int pages) const
{
    if (pages_ > pages)
        throw UserError(QStringLiteral("The PDF has more than %1 pages, too many for %2.").arg(pages).arg(reader_.what));
}

QImage PdfDocument::draw(int index, double dpi) const
{
    QImage image;
    {
        std::lock_guard lock(pdf_library_mutex());
        const std::unique_ptr<Poppler::Page> page = doc_->page(index);
        if (!page)
            refuse(reader_, QStringLiteral("page %1 can't be read.").arg(index + 1));
        const QSizeF points = page->pageSizeF();
        const double pixels = (points.width() * dpi / 72.0) * (points.height() * dpi / 72.0);
        if (!(pixels <= double(import_limits::MAX_IMAGE_PIXELS)))
            throw UserError(QStringLiteral("Page %1 would be a picture of more than %2 million pixels, too large for %3.")
                                .arg(index + 1)
                                .arg(import_limits::MAX_IMAGE_PIXELS / 1000000)
                                .arg(reader_.what));
        require_pictures_within_cap(index);
        doc_->setRenderHint(Poppler::Document::Antialiasing, false);
        doc_->setRenderHint(Poppler::Document::TextAntialiasing, false);
        image = page->renderToImage(dpi, dpi);
    }
    if (image.isNull())
        refuse(reader_, QStringLiteral("page %1 can't be drawn.").arg(index + 1));
    return image;
}

QImage PdfDocument::render(int index, double dpi) const { return draw(index, dpi).convertToFormat(QImage::Format_RGB888); }

PdfPageText PdfDocument::read_page(int index) const
{
    PdfPageText out;
    QSizeF points;
    {
        std::lock_guard lock(pdf_library_mutex());
        const std::unique_ptr<Poppler::Page> page = doc_->page(index);
        if (!page)
            refuse(reader_, QStringLiteral("page %1 can't be read.").arg(index + 1));
        points = page->pageSizeF();
        for (const std::unique_ptr<Poppler::TextBox>& box : page->textList())
            out.words.append({box->text(), box->boundingBox()});
    }
    // One pixel a point is enough to find the lines a table is ruled with;
    // a page too large for that is drawn smaller.
    double dpi = 72.0;
    const double pixels = points.width() * points.height();
    if (pixels > double(import_limits::MAX_IMAGE_PIXELS))
        dpi = 72.0 * std::sqrt(double(import_limits::MAX_IMAGE_PIXELS) / pixels) * 0.99;
    const PageRules rules = find_rules(draw(index, dpi), 72.0 / dpi);

    QVector<const PdfWord*> all;
    for (const PdfWord& w : out.words)
        all.append(&w);
    out.text = lines_of(all).join(u'\n');
    for (const RuledTable& table : ruled_tables(rules)) {
        TextTable rows;
        for (const QVector<QRectF>& row : table) {
            QStringList cells;
            for (const QRectF& cell : row) {
                QVector<const PdfWord*> inside;
                if (!cell.isNull())
                    for (const PdfWord& w : out.words)
                        if (cell.contains(w.box.center()))
                            inside.append(&w);
                QString text = lines_of(inside).join(u'\n');
                if (text.size() > reader_.max_cell_chars)
                    import_limits::check_cell_text(text.size(), reader_.max_cell_chars,
                                                   QStringLiteral("Row %1 of table %2 on page %3")
                                                       .arg(rows.size() + 1)
                                                       .arg(out.tables.size() + 1)
                                                       .arg(index + 1),
                                                   reader_.what);
                cells.append(std::move(text));
            }
            rows.append(cells);
        }
        out.tables.append(rows);
    }
    return out;
}

} // namespace formats
