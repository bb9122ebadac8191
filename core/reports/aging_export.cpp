// The exports of receivables and payables aging and cash-flow planning.
#include "core/platform/money.h"
#include "core/reports/report_export.h"
#include "core/reports/reports_aging.h"
#include "core/reports/reports_cashflow.h"

namespace report_export {

namespace {

// Both public aging exports come through here, so a change to the columns or the total reaches
// receivables and payables alike; only the label and the first heading differ.
ReportExport aging_export(const AgingReport& data, const QString& label, const QString& party_heading)
{
    Table t;
    // Each row's cells are matched to these columns by position, so a new bucket needs a column
    // here, a cell in the rows and one in the TOTAL row.
    t.columns = {{party_heading, 30, 7},
                 {Label("0-30 days", "0-30"), 14, 3.4},
                 {Label("31-60 days", "31-60"), 14, 3.4},
                 {Label("61-90 days", "61-90"), 14, 3.4},
                 {Label("90+ days", "90+"), 14, 3.4},
                 {"Total", 16, 3.8}};
    for (const AgingRow& r : data.rows)
        t.rows << TableRow{{r.ledger, Cell::money(r.b0_30), Cell::money(r.b31_60), Cell::money(r.b61_90),
                       Cell::money(r.b90p), Cell::money(r.total)}};
    // The TOTAL row is added even when there are no rows. Its sum is rounded again because adding
    // doubles leaves residue: 0.1 + 0.2 gives 0.30000000000000004, which round2 brings back to
    // 0.30.
    const AgingBuckets& b = data.totals;
    // The grand total comes from the four bucket totals, not the rows.
    t.rows << TableRow{{"TOTAL", Cell::money(b.b0_30), Cell::money(b.b31_60), Cell::money(b.b61_90), Cell::money(b.b90p),
                   Cell::money(round2(b.b0_30 + b.b31_60 + b.b61_90 + b.b90p))}};
    t.notes = data.notes;
    return ReportExport{label, QString(label + QStringLiteral(" as on ") + data.as_of), true, {t}};
}

} // namespace

ReportExport receivables_aging_export(const AgingReport& data)
{
    return aging_export(data, QStringLiteral("Receivables Aging"), QStringLiteral("Customer"));
}

ReportExport payables_aging_export(const AgingReport& data)
{
    return aging_export(data, QStringLiteral("Payables Aging"), QStringLiteral("Supplier"));
}

ReportExport cash_flow_export(const CashflowForecastReport& data)
{
    Table t;
    t.columns = {{"Period", 22, 5.5},
                 {"Expected In", 16, 3.2},
                 {"Expected Out", 16, 3.2},
                 {"Net", 16, 3.2},
                 {"Projected Cash", 16, 3.4}};
    // The opening cash stands in the Projected Cash column, with the flow columns empty, so that
    // column reads as a running balance from its first row.
    t.rows << TableRow{{"Opening cash", Cell(), Cell(), Cell(), Cell::money(data.opening)}};
    // Net and closing are taken as the report gives them; nothing is carried forward or checked
    // here.
    for (const CashflowForecastRow& r : data.rows)
        t.rows << TableRow{
            {r.label, Cell::money(r.inflow), Cell::money(r.outflow), Cell::money(r.net), Cell::money(r.closing)}};
    return ReportExport{QStringLiteral("Cash-Flow Planning"),
                        QString(QStringLiteral("Cash-Flow Planning (assisted) as on ") + data.as_of),
                        true,
                        {t}};
}

} // namespace report_export
