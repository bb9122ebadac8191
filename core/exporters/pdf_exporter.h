#pragma once
// Report PDFs (A4, 1.5 cm margins): the company name as a title, the
// report's subtitle, then its tables with amounts as "1,234.50". Every text
// is printed literally. The file is written to a temporary file beside
// `path` and renamed into place, so a failed export leaves whatever was at
// `path` untouched. Failures are thrown (UserError with the sentence to
// show).
//
// Needs a QGuiApplication (fonts); without one available() is false.

#include "core/exporters/export_common.h"
#include "core/exporters/report_records.h"

class PDFExporter {
public:
    PDFExporter();

    bool available() const { return available_; }
    // Every operation from now on reports its rows to `progress` and stops
    // when it says so.
    void set_progress(exporters::ExportProgress progress) { progress_ = std::move(progress); }

    void trial_balance(const QVector<TrialBalanceRow>& data, const CompanyRecord& company, const QString& as_of,
                       const QString& path) const;
    void profit_and_loss(const ProfitAndLossReport& data, const CompanyRecord& company, const QString& path) const;
    void balance_sheet(const BalanceSheetReport& data, const CompanyRecord& company, const QString& path) const;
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
    // Any titled table; the heading shows `subtitle`, or `title` when the
    // subtitle is empty. `widths` in points (empty: sized to the content);
    // `wide` turns the page to landscape.
    void simple_table(const QString& title, const QString& subtitle, const QStringList& headers,
                      const QList<TableRow>& rows, const CompanyRecord& company, const QString& path,
                      const QVector<double>& widths = {}, bool wide = false) const;

private:
    bool available_ = false;
    exporters::ExportProgress progress_;
};
