// The bill-wise outstanding files, from bills opened by posted sales (its
// own unit: bill_wise.h and reports_engine.h cannot be included together).
#include "core/books/bill_wise.h"
#include "core/reports/company_record.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/books/voucher_engine.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/support/test_env.h"

#include <QTemporaryDir>

TEST(BillWiseExportTest, BillsBucketsAndTotal)
{
    BillAging aging;
    aging.group = QStringLiteral("Sundry Creditors");
    aging.as_of = QStringLiteral("2026-03-31");
    bill_wise::AgingRow a;
    a.party = QStringLiteral("Lift Services of Delhi NCR Ltd");
    a.bill_number = QStringLiteral("LS/2025-26/00042");
    a.bill_date = QStringLiteral("2026-02-14");
    a.age_days = 45;
    a.bill_amount = 1180;
    a.pending_amount = 1180;
    bill_wise::AgingRow b = a;
    b.party = QStringLiteral("Power Co");
    b.bill_number.clear();
    b.age_days = 10;
    b.bill_amount = 500;
    b.pending_amount = 250.5;
    aging.rows = {a, b};
    aging.buckets.b0_30 = 250.5;
    aging.buckets.b31_60 = 1180;
    aging.total = 1430.5;

    QTemporaryDir dir;
    CompanyRecord company; // no row: "Company"
    ExcelExporter().bill_wise_aging(aging, company, dir.filePath("bw.xlsx"));
    PDFExporter().bill_wise_aging(aging, company, dir.filePath("bw.pdf"));

    const XlsxRead wb = read_xlsx(dir.filePath("bw.xlsx"));
    ASSERT_EQ(wb.sheet_names, QStringList{"Bill-wise Outstanding"});
    const XlsxSheetRead& s = wb.first();
    EXPECT_EQ(s.at("A1").text, QStringLiteral("Company"));
    EXPECT_EQ(s.at("A2").text, QStringLiteral("Bill-wise Outstanding (Sundry Creditors) as on 2026-03-31"));
    EXPECT_EQ(s.row(5), (QStringList{a.party, a.bill_number, "2026-02-14", "45", "1180", "1180"}));
    EXPECT_EQ(s.at("D5").num_format, QString()); // days, not money
    EXPECT_EQ(s.at("F5").num_format, QStringLiteral("#,##0.00"));
    EXPECT_FALSE(s.at("A7").present);
    EXPECT_EQ(s.row(8), (QStringList{"Buckets", "0-30", "250.5", "31-60", "1180"}));
    EXPECT_EQ(s.row(9), (QStringList{"", "61-90", "0", "90+", "0"}));
    EXPECT_EQ(s.row(10), (QStringList{"TOTAL", "", "", "", "", "1430.5"}));
    EXPECT_EQ(s.last_row, 10);

    const PdfRead p = read_pdf(dir.filePath("bw.pdf"));
    EXPECT_GT(p.first_page_size.width(), p.first_page_size.height());
    const QString text = p.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Bill-wise Outstanding (Sundry Creditors) as on 2026-03-31")));
    EXPECT_TRUE(text.contains(QStringLiteral("Lift Services of Delhi")));
    EXPECT_FALSE(text.contains(QStringLiteral("NCR")));
    EXPECT_TRUE(text.contains(QStringLiteral("LS/2025-26/000")));
    EXPECT_FALSE(text.contains(QStringLiteral("LS/2025-26/0004")));
    EXPECT_TRUE(text.contains(QStringLiteral("1,430.50")));
}
