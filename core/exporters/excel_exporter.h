#pragma once
// Report workbooks (.xlsx): one operation per report record of the reports
// engine. Every operation builds the whole workbook, writes it to a
// temporary file beside `path` and renames it into place, so a failed export
// leaves whatever was at `path` untouched. Failures are thrown (UserError
// with the sentence to show).
//
// Cells: amounts are numbers with a "#,##0.00" format, counts and rates are
// plain numbers, and every text is a string cell (never read as a formula).

#include "core/exporters/export_common.h"
#include "core/exporters/report_records.h"

class ExcelExporter {
public:
    // Probes the workbook writer; never throws for a writer that fails to
    // start (available() is then false and the screen shows its warning).
    ExcelExporter();

    bool available() const { return available_; }
    // Every operation from now on reports its rows to `progress` and stops
    // when it says so.
    void set_progress(exporters::ExportProgress progress) { progress_ = std::move(progress); }

    void trial_balance(const QVector<TrialBalanceRow>& data, const CompanyRecord& company, const QString& as_of,
                       const QString& path) const;
    void profit_and_loss(const ProfitAndLossReport& data, const CompanyRecord& company, const QString& path) const;
    void balance_sheet(const BalanceSheetReport& data, const CompanyRecord& company, const QString& path) const;
    // One sheet per book; `title` opens each sheet's title line ("Cash Book",
    // "Bank Book", "Ledger - <name>"). No books: one sheet with a note.
    void ledger_book(const LedgerBookReport& data, const CompanyRecord& company, const QString& title,
                     const QString& path) const;

    void gst_summary(const GstSummaryReport& data, const CompanyRecord& company, const QString& path) const;
    void tds_report(const TdsReport& data, const CompanyRecord& company, const QString& path) const;
    void gstr3b(const Gstr3bReport& data, const CompanyRecord& company, const QString& path) const;
    void hsn_summary(const HsnSummaryReport& data, const CompanyRecord& company, const QString& path) const;
    void gstr1(const Gstr1Report& data, const CompanyRecord& company, const QString& path) const;
    void gstr2b_recon(const Gstr2bReconciliation& data, const CompanyRecord& company, const QString& path) const;
    void tds_register(const TdsRegisterReport& data, const CompanyRecord& company, const QString& path) const;

    void receivables_aging(const AgingReport& data, const CompanyRecord& company, const QString& path) const;
    void payables_aging(const AgingReport& data, const CompanyRecord& company, const QString& path) const;
    void bill_wise_aging(const BillAging& data, const CompanyRecord& company, const QString& path) const;
    void cash_flow(const CashflowForecastReport& data, const CompanyRecord& company, const QString& path) const;

    void receipts_payments(const ReceiptsPaymentsReport& data, const CompanyRecord& company,
                           const QString& path) const;
    // Any titled table. Numbers in `rows` stay numbers: a double is taken
    // for an amount (formatted), a whole number for a count (plain); no
    // `widths` gives every header column the width 20.
    void simple_table(const QString& title, const QString& subtitle, const QStringList& headers,
                      const QList<TableRow>& rows, const CompanyRecord& company, const QString& path,
                      const QVector<double>& widths = {}) const;

private:
    bool available_ = false;
    exporters::ExportProgress progress_;
};
