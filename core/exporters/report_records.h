#pragma once
// The report records the exporters write, declared only: each writer file
// includes the engine header it reads, so callers need not pull in every
// report family (bill_wise.h and reports_engine.h cannot share a unit).

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVector>

struct CompanyRecord;
struct TrialBalanceRow;
struct ProfitAndLossReport;
struct BalanceSheetReport;
struct LedgerBookReport;
struct ReceiptsPaymentsReport;
struct GstSummaryReport;
struct TdsReport;
struct Gstr3bReport;
struct HsnSummaryReport;
struct Gstr1Report;
struct Gstr2bReconciliation;
struct TdsRegisterReport;
struct AgingReport;
struct BillAging;
struct CashflowForecastReport;

// One row of a generic table: texts, numbers (written as numbers in a
// workbook) or anything with a text form.
using TableRow = QVariantList;
