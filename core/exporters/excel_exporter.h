#pragma once
// Report workbooks (.xlsx), rendered from a report's export description
// (core/reports/report_export.h). Every export builds the whole workbook,
// writes it to a temporary file beside `path` and renames it into place, so
// a failed export leaves whatever was at `path` untouched. Failures are
// thrown (UserError with the sentence to show).
//
// Cells: amounts are numbers with a "#,##0.00" format, counts and rates are
// plain numbers, and every text is a string cell (never read as a formula).

#include "core/exporters/export_common.h"
#include "core/reports/report_export.h"

struct CompanyRecord;

class ExcelExporter : public exporters::ReportWriter {
public:
    // Probes the workbook writer; never throws for a writer that fails to
    // start (available() is then false and the screen shows its warning).
    ExcelExporter();

    // Each table under its sheet's heading (company name, subtitle, an
    // empty row), its column headings on the dark fill, then its rows; the
    // columns as wide as described.
    void write(const ReportExport& report, const CompanyRecord& company, const QString& path) const;
};
