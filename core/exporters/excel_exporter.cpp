// ExcelExporter: a report's export description as a workbook.
#include "core/exporters/excel_exporter.h"

#include "core/exporters/xlsx_sheet.h"
#include "core/platform/own_temp_folder.h"

#include <xlsxwriter.h>

#include <algorithm>

namespace report_export {
namespace {

bool on_sheet(Shown shown) { return shown != Shown::Page; }

// Whether the sheet shows the `i`th cell of a row; cells past the columns
// are shown.
bool sheet_column(const Table& table, qsizetype i)
{
    return i >= table.columns.size() || on_sheet(table.columns.at(i).shown);
}

XlsxCell sheet_cell(const Cell& c)
{
    switch (c.kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Text:
        return XlsxCell(c.text.sheet);
    case Cell::Kind::Money:
        return XlsxCell::amount(c.value);
    case Cell::Kind::Count:
    case Cell::Kind::Rate:
        return XlsxCell::number(c.value);
    case Cell::Kind::Balance:
        return XlsxCell::balance(c.value);
    }
    return {};
}

XlsxRow sheet_row(const Table& table, const TableRow& row)
{
    XlsxRow out;
    for (qsizetype i = 0; i < row.cells.size(); ++i)
        if (sheet_column(table, i))
            out << sheet_cell(row.cells.at(i));
    return out;
}

// Writes one table: under a heading of its own when it opens a sheet,
// else after an empty row on the sheet open before it.
void write_sheet_table(XlsxWorkbook& book, XlsxSheet*& sheet, const ReportExport& report, const Table& table,
                       const CompanyRecord& company)
{
    int first_row = 0;
    const bool opens = !table.sheet.isEmpty() || !sheet;
    if (opens) {
        const bool own = !table.sheet.isEmpty();
        sheet = &book.add_sheet(own ? table.sheet : report.sheet, own ? table.sheet_name_limit : 31);
        first_row = sheet->header(company, own ? table.sheet_subtitle : report.subtitle.sheet);
    } else {
        first_row = sheet->next_row() + 1;
    }
    // The lead rows stand on the heading's empty row and below it.
    for (qsizetype i = 0; i < table.sheet_lead.size(); ++i) {
        const XlsxRow lead = sheet_row(table, table.sheet_lead.at(i));
        for (qsizetype col = 0; col < lead.size(); ++col)
            sheet->put(first_row - 1 + int(i), int(col), lead.at(col));
    }
    first_row += int(table.sheet_lead.size());
    QStringList headings;
    QVector<double> widths;
    for (const Column& c : table.columns)
        if (on_sheet(c.shown)) {
            headings << c.heading.sheet;
            widths << c.sheet_width;
        }
    if (!headings.isEmpty())
        sheet->col_hdrs(first_row, headings);
    for (const TableRow& r : table.rows) {
        if (!on_sheet(r.shown))
            continue;
        if (r.cells.isEmpty())
            sheet->skip_row();
        else
            sheet->append(sheet_row(table, r));
    }
    if (!table.notes.isEmpty()) {
        sheet->skip_row();
        // A figure's amount stands under the table's last column.
        const int amount_column = std::max(1, int(headings.size()) - 1);
        for (const Note& n : table.notes) {
            if (!n.text.isEmpty())
                sheet->append({XlsxCell(n.text)});
            for (const Figure& f : n.figures) {
                XlsxRow row{XlsxCell(f.label)};
                while (row.size() < amount_column)
                    row << XlsxCell();
                row << XlsxCell::amount(f.amount);
                sheet->append(row);
            }
        }
    }
    // The columns are as wide as the sheet's first table asks.
    if (opens)
        sheet->set_widths(widths);
}

} // namespace
} // namespace report_export

ExcelExporter::ExcelExporter()
{
    // The writer starts when the library answers and a temporary folder for
    // its parts can be made.
    available_ = lxw_version() != nullptr && OwnTempFolder().valid();
}

void ExcelExporter::write(const ReportExport& report, const CompanyRecord& company, const QString& path) const
{
    XlsxWorkbook book(&progress_);
    XlsxSheet* sheet = nullptr;
    for (const report_export::Table& table : report.tables)
        if (report_export::on_sheet(table.shown))
            report_export::write_sheet_table(book, sheet, report, table, company);
    // A workbook needs a sheet, even for a report of no tables.
    if (!sheet) {
        sheet = &book.add_sheet(report.sheet);
        sheet->header(company, report.subtitle.sheet);
    }
    // The notes under the last table, one a row, after an empty row.
    if (!report.notes.isEmpty())
        sheet->skip_row();
    for (const QString& note : report.notes)
        sheet->append({XlsxCell(note)});
    book.save(path);
}
