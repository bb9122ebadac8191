// ExcelExporter::bill_wise_aging, alone in its unit: the bill-wise records
// share names with the reports engine's aging records.
#include "core/exporters/excel_exporter.h"

#include "core/books/bill_wise.h"
#include "core/exporters/xlsx_sheet.h"

// Six columns carry the whole sheet: the bill rows, an empty row, the bucket pairs and the total.
// Buckets and total are printed as `data` holds them and are not recomputed from the rows, so they
// have to agree before they get here.
void ExcelExporter::bill_wise_aging(const BillAging& data, const CompanyRecord& company, const QString& path) const
{
    using C = XlsxCell;
    const auto amt = [](double v) { return XlsxCell::amount(v); };
    auto [book, sheet] = new_workbook(QStringLiteral("Bill-wise Outstanding"), &progress_);
    sheet->header(company,
                  QStringLiteral("Bill-wise Outstanding (") + data.group + QStringLiteral(") as on ") + data.as_of);
    sheet->col_hdrs(4, {QStringLiteral("Party"), QStringLiteral("Bill No"), QStringLiteral("Bill Date"),
                        QStringLiteral("Age (days)"), QStringLiteral("Bill Amount"), QStringLiteral("Pending")});
    for (const bill_wise::AgingRow& r : data.rows)
        sheet->append({r.party, r.bill_number, r.bill_date, XlsxCell::number(static_cast<double>(r.age_days)),
                       amt(r.bill_amount), amt(r.pending_amount)});
    sheet->skip_row();
    const bill_wise::AgingBuckets& b = data.buckets;
    // Labels and amounts alternate across the columns, counted from 0: 0-30 has its label in
    // column 1 and its amount in column 2, 31-60 uses columns 3 and 4. The next row starts with an
    // empty cell so that 61-90 stands under 0-30.
    sheet->append({QStringLiteral("Buckets"), QStringLiteral("0-30"), amt(b.b0_30), QStringLiteral("31-60"),
                   amt(b.b31_60), C()});
    sheet->append({C(), QStringLiteral("61-90"), amt(b.b61_90), QStringLiteral("90+"), amt(b.b90p), C()});
    sheet->append({QStringLiteral("TOTAL"), C(), C(), C(), C(), amt(data.total)});
    sheet->set_widths({28, 16, 14, 12, 16, 16});
    book->save(path);
}
