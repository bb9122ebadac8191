/*
 * Gathers paragraphs, spacers and tables in call order and turns them into a PDF only when
 * render() or save() is called. render() sets up an A4 writer over a memory buffer, wraps writer
 * and painter in a WriterSheet, and lets page_layout::Layout place each element and ask the sheet
 * for new pages. save() replaces the target file once the bytes are complete, so an exception
 * during layout never reaches the file. The optional progress object is told of table rows and can
 * stop the work by throwing.
 */
#include "core/exporters/pdf_document.h"

#include "core/platform/errors.h"
#include "core/exporters/export_common.h"
#include "core/exporters/page_layout.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {

// In centimetres; render() multiplies it by 10 for a layout in millimetres. It leaves 18 × 26.7 cm
// of a portrait page, and the table widths chosen by the exporters rely on that room.
constexpr double kMarginCm = 1.5;

// The values follow the field order of TextLook: font, leading, space before, space after,
// alignment, colour. Normal leaves the switch and takes the return below it.
page_layout::TextLook look_of(PdfDocument::Style style)
{
    switch (style) {
    case PdfDocument::Style::Title:
        return {page_layout::helvetica(18, true), 22, 0, 6, Qt::AlignHCenter, Qt::black};
    case PdfDocument::Style::Heading2:
        return {page_layout::helvetica(14, true), 17, 10, 6, Qt::AlignLeft, Qt::black};
    case PdfDocument::Style::Normal:
        break;
    }
    return {page_layout::helvetica(10, false), 12, 0, 0, Qt::AlignLeft, Qt::black};
}

// The writer's pages, painted on in its device units.
class WriterSheet : public page_layout::Sheet {
public:
    // Both references are borrowed, so writer and painter must outlive the sheet, and the painter
    // must already be active on that writer.
    WriterSheet(QPdfWriter& writer, QPainter& painter) : writer_(writer), painter_(painter) {}
    QPainter& painter() override { return painter_; }
    const QPaintDevice* device() const override { return &writer_; }
    void next_page() override
    {
        if (!writer_.newPage())
            throw UserError(QStringLiteral("The PDF could not take another page."));
    }

private:
    QPdfWriter& writer_;
    QPainter& painter_;
};

} // namespace

// The cast gives null both when there is no application object and when it is a plain
// QCoreApplication, so a console program gets false.
bool PdfDocument::can_start() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

void PdfDocument::heading(const CompanyRecord& company, const QString& subtitle)
{
    paragraph(exporters::company_name(company), Style::Title);
    paragraph(subtitle, Style::Normal);
    spacer(0.35 * CM);
}

void PdfDocument::paragraph(const QString& text, Style style) { elements_ << Paragraph{text, style}; }

void PdfDocument::spacer(double height_pt) { elements_ << Spacer{height_pt}; }

void PdfDocument::table(const QList<QStringList>& rows, const QVector<double>& widths_pt)
{
    elements_ << Table{rows, widths_pt};
}

// One centimetre is 72 / 2.54 = 28.35 points, so a 7 cm column becomes about 198.4. An empty list
// stays empty and so asks for measured widths.
void PdfDocument::table_cm(const QList<QStringList>& rows, const QVector<double>& widths_cm)
{
    QVector<double> pt;
    for (double w : widths_cm)
        pt << w * CM;
    table(rows, pt);
}

QByteArray PdfDocument::render() const
{
    if (!can_start())
        throw UserError(QStringLiteral("The PDF writer could not start: this program was started without its "
                                       "graphical interface."));
    QByteArray bytes;
    {
        // The inner scope ends painter, writer and buffer before the bytes are returned. The
        // painter is declared after the writer and so is destroyed before it, also when an
        // exception leaves the block.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Set before painter.begin(), because a layout changed while painting would only take
        // effect from the next page.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         wide_ ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(kMarginCm, kMarginCm, kMarginCm, kMarginCm) * 10.0,
                                         QPageLayout::Millimeter));
        writer.setCreator(QStringLiteral("RWA Qelvo"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw UserError(QStringLiteral("The PDF could not be started."));
        WriterSheet sheet(writer, painter);
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        // Layout works in points, and the last argument converts them to device units: at 1200
        // dots to the inch a point is 1200 / 72 = 16.67 units.
        page_layout::Layout layout(sheet, page.width(), page.height(), writer.resolution() / 72.0);
        const page_layout::TableLook table_look = page_layout::export_look();
        // Counted ahead of the drawing so that progress knows its total from the start. Heading
        // rows count too: tables of 10 and 5 rows, headings included, give 15.
        qint64 rows = 0;
        for (const Element& e : elements_)
            if (const auto* t = std::get_if<Table>(&e))
                rows += t->rows.size();
        if (progress_)
            layout.follow([progress = progress_](qint64 done, qint64 total) { progress->row(done, total); }, rows);
        // The last branch takes whatever is neither Paragraph nor Spacer to be a Table; a new kind
        // of Element needs its own branch, or std::get throws.
        for (const Element& e : elements_) {
            if (const auto* p = std::get_if<Paragraph>(&e))
                layout.paragraph(p->text, look_of(p->style));
            else if (const auto* s = std::get_if<Spacer>(&e))
                layout.spacer(s->height);
            else
                layout.table(std::get<Table>(e).rows, std::get<Table>(e).widths, table_look);
        }
        // Ending the painter completes the document in the buffer, so it has to succeed before the
        // bytes are used.
        if (!painter.end())
            throw UserError(QStringLiteral("The PDF could not be finished."));
    }
    return bytes;
}

void PdfDocument::save(const QString& path) const
{
    const QByteArray bytes = render();
    // Stopped at the last moment: the file at `path` stays as it was.
    if (progress_)
        progress_->check();
    exporters::replace_file(path, bytes);
}
