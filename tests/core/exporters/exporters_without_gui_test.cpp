// A back-end process (no GUI application) cannot lay out PDF text: the PDF
// writer says so up front and refuses with a sentence, writing nothing; the
// workbook writer needs no GUI.
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/reports_books.h"
#include "tests/support/test_env.h"

#include <QTemporaryDir>

TEST(ExportersWithoutGuiTest, PdfIsUnavailableAndRefusesExcelStillWorks)
{
    QTemporaryDir dir;
    const QString pdf_path = dir.filePath(QStringLiteral("rp.pdf"));
    const QString xlsx_path = dir.filePath(QStringLiteral("rp.xlsx"));
    PDFExporter pdf;
    EXPECT_FALSE(pdf.available());
    EXPECT_FALSE(
        user_error_of([&] { pdf.write(report_export::receipts_payments_export({}), {}, pdf_path); }).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pdf_path));

    ExcelExporter xl;
    EXPECT_TRUE(xl.available());
    xl.write(report_export::receipts_payments_export({}), {}, xlsx_path);
    EXPECT_GT(QFileInfo(xlsx_path).size(), 0);
}
