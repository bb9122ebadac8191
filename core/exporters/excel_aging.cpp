// ExcelExporter: receivables and payables aging and cash-flow planning.
#include "core/exporters/excel_exporter.h"

#include "core/exporters/xlsx_sheet.h"
#include "core/platform/money.h"
#include "core/reports/reports_cashflow.h"

namespace {

using C = XlsxCell;

XlsxCell amt(double v) { return XlsxCell::amount(v); }

// Shared by both aging exports, which differ only in label and party_header; label names the
// workbook and also begins the heading line.
void write_aging(const AgingReport& data, const CompanyRecord& company, const QString& path, const QString& label,
                 const QString& party_header, const exporters::ExportProgress* progress)
{
    auto [book, sheet] = new_workbook(label, progress);
    sheet->header(company, label + QStringLiteral(" as on ") + data.as_of);
    // The six headings stand in the order in which the rows below append their cells; another
    // bucket needs a heading, a cell in both appends, a term in the grand total and a width.
    sheet->col_hdrs(4, {party_header, QStringLiteral("0-30 days"), QStringLiteral("31-60 days"),
                        QStringLiteral("61-90 days"), QStringLiteral("90+ days"), QStringLiteral("Total")});
    for (const AgingRow& r : data.rows)
        sheet->append({r.ledger, amt(r.b0_30), amt(r.b31_60), amt(r.b61_90), amt(r.b90p), amt(r.total)});
    // Bucket totals of 100, 50, 25 and 10 give a grand total of 185. The row is written even when
    // the report has no parties.
    const AgingBuckets& t = data.totals;
    // The grand total comes from the four bucket totals, not the rows.
    sheet->append({QStringLiteral("TOTAL"), amt(t.b0_30), amt(t.b31_60), amt(t.b61_90), amt(t.b90p),
                   amt(round2(t.b0_30 + t.b31_60 + t.b61_90 + t.b90p))});
    sheet->set_widths({30, 14, 14, 14, 14, 16});
    book->save(path);
}

} // namespace

// The address of progress_ is handed over because write_aging is a free function and cannot reach
// the exporter's member itself.
void ExcelExporter::receivables_aging(const AgingReport& data, const CompanyRecord& company,
                                      const QString& path) const
{
    write_aging(data, company, path, QStringLiteral("Receivables Aging"), QStringLiteral("Customer"), &progress_);
}

void ExcelExporter::payables_aging(const AgingReport& data, const CompanyRecord& company, const QString& path) const
{
    write_aging(data, company, path, QStringLiteral("Payables Aging"), QStringLiteral("Supplier"), &progress_);
}

void ExcelExporter::cash_flow(const CashflowForecastReport& data, const CompanyRecord& company,
                              const QString& path) const
{
    auto [book, sheet] = new_workbook(QStringLiteral("Cash-Flow Planning"), &progress_);
    sheet->header(company, QStringLiteral("Cash-Flow Planning (assisted) as on ") + data.as_of);
    sheet->col_hdrs(4, {QStringLiteral("Period"), QStringLiteral("Expected In"), QStringLiteral("Expected Out"),
                        QStringLiteral("Net"), QStringLiteral("Projected Cash")});
    // Three default cells hold the places of in, out and net, so the opening balance lands under
    // Projected Cash, above the closing balance of each period.
    sheet->append({QStringLiteral("Opening cash"), C(), C(), C(), amt(data.opening)});
    // Net and closing are taken from the report as they stand, in its row order; nothing is
    // carried forward here.
    for (const CashflowForecastRow& r : data.rows)
        sheet->append({r.label, amt(r.inflow), amt(r.outflow), amt(r.net), amt(r.closing)});
    sheet->set_widths({22, 16, 16, 16, 16});
    book->save(path);
}
