// PDFExporter: a report's export description as pages.
#include "core/exporters/pdf_exporter.h"

#include "core/exporters/pdf_document.h"

namespace report_export {
namespace {

// Only Shown::Sheet keeps something off the page; every other value prints. Columns, rows and
// tables are all tested with it.
bool on_page(Shown shown) { return shown != Shown::Sheet; }

// The page's text of a cell in `column` (null past the columns).
QString page_text(const Cell& c, const Column* column)
{
    // A page text that is set, even an empty one, wins over the value; only a null string has the
    // number formatted. Tests with isNull() and isEmpty() are therefore not interchangeable here.
    switch (c.kind) {
    case Cell::Kind::Empty:
        return c.text.page;
    case Cell::Kind::Text:
        return column && column->page_cut > 0 ? exporters::cut(c.text.page, column->page_cut) : c.text.page;
    case Cell::Kind::Money:
        return c.text.page.isNull() ? exporters::amount_text(c.value) : c.text.page;
    case Cell::Kind::Count:
        // The cast drops any fraction: 12.9 prints as 12.
        return c.text.page.isNull() ? QString::number(static_cast<qint64>(c.value)) : c.text.page;
    case Cell::Kind::Rate:
        return c.text.page.isNull() ? exporters::rate_text(c.value) : c.text.page;
    case Cell::Kind::Balance:
        return c.text.page.isNull() ? exporters::balance_text(c.value) : c.text.page;
    }
    return {};
}

// Elements are added in reading order: caption, table, notes, gap. Hidden columns are left out of
// headings, widths and cells by the same test, which keeps the three lists in step.
void write_page_table(PdfDocument& doc, const Table& table)
{
    if (!table.page_caption.isEmpty())
        doc.paragraph(table.page_caption, PdfDocument::Style::Heading2);
    QStringList headings;
    QVector<double> widths_cm;
    bool sized = false;
    for (const Column& c : table.columns)
        if (on_page(c.shown)) {
            headings << c.heading.page;
            widths_cm << c.page_width;
            // One column with a width is enough to send the whole list of widths; the table is
            // measured from its texts only when no printed column has one.
            sized = sized || c.page_width > 0;
        }
    QList<QStringList> rows{headings};
    for (const TableRow& r : table.rows) {
        if (!on_page(r.shown))
            continue;
        QStringList row;
        // The index runs over all cells, hidden ones included, because cell i belongs to column i.
        // With the second of three columns hidden, cells 0 and 2 are kept. A cell past the last
        // column has no column to hide it and is printed uncut.
        for (qsizetype i = 0; i < r.cells.size(); ++i) {
            const Column* column = i < table.columns.size() ? &table.columns.at(i) : nullptr;
            if (!column || on_page(column->shown))
                row << page_text(r.cells.at(i), column);
        }
        rows << row;
    }
    if (sized)
        doc.table_cm(rows, widths_cm);
    else
        doc.table(rows);
    for (const Note& n : table.notes) {
        // A note with text prints that text alone; its figures are printed, one line each, only
        // when the text is empty.
        if (!n.text.isEmpty()) {
            doc.paragraph(n.text, PdfDocument::Style::Normal);
            continue;
        }
        for (const Figure& f : n.figures)
            doc.paragraph(f.label + QStringLiteral(": ") + exporters::amount_text(f.amount), PdfDocument::Style::Normal);
    }
    if (table.page_gap_after_cm > 0)
        doc.spacer(table.page_gap_after_cm * PdfDocument::CM);
}

} // namespace
} // namespace report_export

PDFExporter::PDFExporter()
{
    // Laying out text needs the fonts of a GUI application.
    available_ = PdfDocument::can_start();
}

void PDFExporter::write(const ReportExport& report, const CompanyRecord& company, const QString& path) const
{
    PdfDocument doc(report.wide, &progress_);
    doc.heading(company, report.subtitle.page);
    // A table kept off the page takes its caption, notes and gap with it. The report's own notes
    // follow after the last table.
    for (const report_export::Table& table : report.tables)
        if (report_export::on_page(table.shown))
            report_export::write_page_table(doc, table);
    for (const QString& note : report.notes)
        doc.paragraph(note, PdfDocument::Style::Normal);
    doc.save(path);
}
