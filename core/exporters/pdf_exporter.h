#pragma once
// Report PDFs (A4, 1.5 cm margins), rendered from a report's export
// description (core/reports/report_export.h): the company name as a title,
// the report's subtitle, then its tables with amounts as "1,234.50". Every
// text is printed literally. The file is written to a temporary file beside
// `path` and renamed into place, so a failed export leaves whatever was at
// `path` untouched. Failures are thrown (UserError with the sentence to
// show).
//
// Needs a QGuiApplication (fonts); without one available() is false.

#include "core/exporters/export_common.h"
#include "core/reports/report_export.h"

struct CompanyRecord;

class PDFExporter : public exporters::ReportWriter {
public:
    PDFExporter();

    // Each table after its caption, its column headings as its first row,
    // then the space below it.
    void write(const ReportExport& report, const CompanyRecord& company, const QString& path) const;
};
