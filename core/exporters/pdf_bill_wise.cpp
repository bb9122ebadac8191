// PDFExporter::bill_wise_aging, alone in its unit: the bill-wise records
// share names with the reports engine's aging records.
#include "core/exporters/pdf_exporter.h"

#include "core/books/bill_wise.h"
#include "core/exporters/export_common.h"
#include "core/exporters/pdf_document.h"

using exporters::_fmt;

void PDFExporter::bill_wise_aging(const BillAging& data, const CompanyRecord& company, const QString& path) const
{
    PdfDocument doc(true, &progress_);
    doc.heading(company, QStringLiteral("Bill-wise Outstanding (") + data.group + QStringLiteral(") as on ") + data.as_of);
    QList<QStringList> rows{{QStringLiteral("Party"), QStringLiteral("Bill No"), QStringLiteral("Bill Date"),
                             QStringLiteral("Age"), QStringLiteral("Bill Amt"), QStringLiteral("Pending")}};
    // Party and bill number whole: a society's bill is known by both its
    // numbers ("TAXINV INV-10017 vs PI-5040"); a longer one wraps in its cell.
    for (const bill_wise::AgingRow& r : data.rows)
        rows << QStringList{r.party, r.bill_number, r.bill_date, QString::number(r.age_days), _fmt(r.bill_amount),
                            _fmt(r.pending_amount)};
    rows << QStringList{QStringLiteral("TOTAL"), QString(), QString(), QString(), QString(), _fmt(data.total)};
    doc.table_cm(rows, {7, 6.2, 2.4, 1.6, 3, 3});
    doc.save(path);
}
