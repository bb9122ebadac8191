/*
 * Lists the report and tax pages as rows that say where each page stands, how it is labelled and
 * how to make it. Making the list builds no page: each row carries a function made from one
 * template, and a page comes into being when that function is called with a session and a parent.
 * The rows run in ascending slot order, 40 to 140 for reports and 170 to 178 for tax screens.
 */
#include "ui/reports/report_pages.h"

#include "ui/kit/new_built.h"
#include "ui/kit/page_labels.h"
#include "ui/reports/bill_wise_report_page.h"
#include "ui/reports/reports_page_aging.h"
#include "ui/reports/reports_page_balance_sheet.h"
#include "ui/reports/reports_page_books.h"
#include "ui/reports/reports_page_cashflow.h"
#include "ui/reports/reports_page_form_1099.h"
#include "ui/reports/reports_page_gst_returns.h"
#include "ui/reports/reports_page_gstr1.h"
#include "ui/reports/reports_page_gstr2b_recon.h"
#include "ui/reports/reports_page_gstr3b.h"
#include "ui/reports/reports_page_hsn_summary.h"
#include "ui/reports/reports_page_ledger_account.h"
#include "ui/reports/reports_page_profit_loss.h"
#include "ui/reports/reports_page_receipts_payments.h"
#include "ui/reports/reports_page_schedule_c.h"
#include "ui/reports/reports_page_tds_register.h"
#include "ui/reports/reports_page_tds_report.h"
#include "ui/reports/reports_page_trial_balance.h"

namespace report_pages {

namespace {

// A report page on the session under `parent`, built in two steps.
template <class P>
QWidget* built(const CompanySession& session, QWidget* parent)
{
    // The function has the signature of Entry::make, so built<P> goes into a row as it is, with no
    // lambda. Turning the result into a QWidget* needs the full definition of P, hence a page
    // header above for each class in the list.
    return new_built<P>(session, parent);
}

} // namespace

// Gives a new vector on each call, so a caller may reorder or extend its own. An Entry owns no
// text, only pointers, so what a row points to must outlive the copies; string literals do.
std::vector<Entry> entries()
{
    // The values follow the field order of Entry. Label, icon, section and tax key are all plain
    // char pointers, so two of them swapped would still compile. Slots are set by hand, and no
    // check here catches a number used twice.
    return {
        {40, "Trial Balance", "\U0001F4CA", "REPORTS", "", built<TrialBalancePage>},
        {50, "P & L", "\U0001F4C8", "REPORTS", "", built<ProfitLossPage>},
        {60, "Balance Sheet", "\U0001F3E6", "REPORTS", "", built<BalanceSheetPage>},
        {70, "Cash Book", "\U0001F4B5", "REPORTS", "", built<CashBookPage>},
        {80, "Bank Book", "\U0001F3DB", "REPORTS", "", built<BankBookPage>},
        {90, engine_pages::LEDGER_ACCOUNT, "\U0001F4D2", "REPORTS", "", built<LedgerAccountPage>},
        {100, "Rcpts & Pmts", "\u2195", "REPORTS", "", built<ReceiptsPaymentsPage>},
        {110, "Receivables Aging", "\u23F3", "REPORTS", "", built<ReceivablesAgingPage>},
        {120, "Payables Aging", "\u231B", "REPORTS", "", built<PayablesAgingPage>},
        {130, "Bill-wise Outstanding", "\U0001F9FE", "REPORTS", "", built<BillWiseOutstandingPage>},
        {140, "Cash-Flow Planning", "\U0001F4A7", "REPORTS", "", built<CashFlowPlanningPage>},
        {170, "GST Returns", "\U0001F9FE", "TAX", "gst", built<GSTSummaryPage>},
        {171, "GSTR-3B", "\U0001F9EE", "TAX", "gst", built<GSTR3BPage>},
        {172, "GSTR-1", "\U0001F4E4", "TAX", "gst", built<GSTR1Page>},
        {173, "HSN Summary", "\U0001F3F7", "TAX", "gst", built<HSNSummaryPage>},
        {174, "GSTR-2B Recon", "\U0001F50D", "TAX", "gst", built<GSTR2BReconPage>},
        {175, "TDS Reports", "\U0001F4D1", "TAX", "tds", built<TDSReportPage>},
        {176, "TDS Register", "\U0001F9FE", "TAX", "tds", built<TDSRegisterPage>},
        {177, "1099 Contractors", "\U0001F9FE", "TAX", "1099", built<Form1099Page>},
        {178, "Schedule C", "\U0001F4D1", "TAX", "schedule_c", built<ScheduleCPage>},
    };
}

} // namespace report_pages
