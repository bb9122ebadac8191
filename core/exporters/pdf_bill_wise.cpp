// PDFExporter::bill_wise_aging, alone in its unit: the bill-wise records
// share names with the reports engine's aging records.
#include "core/exporters/pdf_exporter.h"

#include "core/books/bill_wise.h"
#include "core/exporters/export_common.h"
#include "core/exporters/pdf_document.h"

using exporters::_fmt;
using exporters::cut;

void PDFExporter::bill_wise_aging(const BillAging& data, const CompanyRecord& company, const QString& path) const
{
    PdfDocument doc(true);
    doc.heading(company, QStringLiteral("Bill-wise Outstanding (") + data.group + QStringLiteral(") as on ") + data.as_of);
    QList<QStringList> rows{{QStringLiteral("Party"), QStringLiteral("Bill No"), QStringLiteral("Bill Date"),
                             QStringLiteral("Age"), QStringLiteral("Bill Amt"), QStringLiteral("Pending")}};
    for (const bill_wise::AgingRow& r : data.rows)
        rows << QStringList{cut(r.party, 22),         cut(r.bill_number, 14), r.bill_date, QString::number(r.age_days),
                            _fmt(r.bill_amount), _fmt(r.pending_amount)};
    rows << QStringList{QStringLiteral("TOTAL"), QString(), QString(), QString(), QString(), _fmt(data.total)};
    doc.table_cm(rows, {4.6, 3, 2.6, 1.6, 3, 3});
    doc.save(path);
}
