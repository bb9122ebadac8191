// PDFExporter: receivables and payables aging and cash-flow planning.
#include "core/exporters/pdf_exporter.h"

#include "core/exporters/export_common.h"
#include "core/exporters/pdf_document.h"
#include "core/platform/money.h"
#include "core/reports/reports_cashflow.h"

using exporters::_fmt;

namespace {

// Both aging reports come through here and differ only in their label, their first column heading
// and the data passed in. The document is landscape, and nothing is drawn or written until save()
// at the end.
void write_aging_pdf(const AgingReport& data, const CompanyRecord& company, const QString& path, const QString& label,
                     const QString& party_header, const exporters::ExportProgress* progress)
{
    PdfDocument doc(true, progress);
    doc.heading(company, label + QStringLiteral(" as on ") + data.as_of);
    QList<QStringList> rows{{party_header, QStringLiteral("0-30"), QStringLiteral("31-60"), QStringLiteral("61-90"),
                             QStringLiteral("90+"), QStringLiteral("Total")}};
    // A row's total is printed as the report gives it; it is not added up again from the four
    // buckets beside it.
    for (const AgingRow& r : data.rows)
        rows << QStringList{r.ledger, _fmt(r.b0_30), _fmt(r.b31_60), _fmt(r.b61_90), _fmt(r.b90p), _fmt(r.total)};
    const AgingBuckets& t = data.totals;
    // The grand total comes from the four bucket totals, not the rows.
    rows << QStringList{QStringLiteral("TOTAL"), _fmt(t.b0_30),  _fmt(t.b31_60), _fmt(t.b61_90), _fmt(t.b90p),
                        _fmt(round2(t.b0_30 + t.b31_60 + t.b61_90 + t.b90p))};
    // One width per heading, in the same order: 7 + 4 × 3.4 + 3.8 = 24.4 cm, within the 26.7 cm
    // that a landscape A4 page keeps between its margins. A new column needs a heading, a cell in
    // every row and a width.
    doc.table_cm(rows, {7, 3.4, 3.4, 3.4, 3.4, 3.8});
    doc.save(path);
}

} // namespace

void PDFExporter::receivables_aging(const AgingReport& data, const CompanyRecord& company, const QString& path) const
{
    write_aging_pdf(data, company, path, QStringLiteral("Receivables Aging"), QStringLiteral("Customer"), &progress_);
}

void PDFExporter::payables_aging(const AgingReport& data, const CompanyRecord& company, const QString& path) const
{
    write_aging_pdf(data, company, path, QStringLiteral("Payables Aging"), QStringLiteral("Supplier"), &progress_);
}

void PDFExporter::cash_flow(const CashflowForecastReport& data, const CompanyRecord& company,
                            const QString& path) const
{
    PdfDocument doc(true, &progress_);
    doc.heading(company, QStringLiteral("Cash-Flow Planning (assisted) as on ") + data.as_of);
    QList<QStringList> rows{{QStringLiteral("Period"), QStringLiteral("Expected In"), QStringLiteral("Expected Out"),
                             QStringLiteral("Net"), QStringLiteral("Projected Cash")}};
    // The three empty cells keep the opening amount in the fifth column, so Projected Cash reads
    // down from the opening balance through each period's closing one.
    rows << QStringList{QStringLiteral("Opening cash"), QString(), QString(), QString(), _fmt(data.opening)};
    // Net and closing cash are taken from the report as they stand; no running balance is worked
    // out here. Without periods the table still has its opening row.
    for (const CashflowForecastRow& r : data.rows)
        rows << QStringList{r.label, _fmt(r.inflow), _fmt(r.outflow), _fmt(r.net), _fmt(r.closing)};
    doc.table_cm(rows, {5.5, 3.2, 3.2, 3.2, 3.4});
    doc.save(path);
}
