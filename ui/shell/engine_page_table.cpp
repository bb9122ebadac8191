#include "ui/shell/engine_page_table.h"

#include "core/reports/reports_engine.h"
#include "ui/backup/backup_page.h"
#include "ui/help/feedback_page.h"
#include "ui/help/manual_page.h"
#include "ui/home/home_page.h"
#include "ui/inbox/document_inbox_page.h"
#include "ui/reconciliation/bank_reconciliation_page.h"
#include "ui/reconciliation/ledger_reconciliation_page.h"
#include "ui/reports/bill_wise_report_page.h"
#include "ui/reports/mileage_page.h"
#include "ui/ledgers/daybook_page.h"
#include "ui/ledgers/ledger_balances_page.h"
#include "ui/shell/main_window.h"
#include "ui/ledgers/period_locks_page.h"
#include "ui/migration/migration_page.h"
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
#include "ui/settings/settings_page.h"
#include "ui/vouchers/voucher_form.h"

#include <algorithm>

namespace engine_pages {

namespace {

// A report page on the window's company, built in two steps.
template <class P>
std::function<QWidget*(MainWindow&)> report_page()
{
    return [](MainWindow& w) -> QWidget* { return new_built<P>(ReportsEngine(w.db(), w.company_id())); };
}

// The window's engine for the books' owner, else one acting for the
// signed-in user, so the engine checks that user's permission too.
std::shared_ptr<VoucherEngine> acting_engine(MainWindow& w)
{
    const Actor actor = w.acting_user();
    if (actor.is_owner)
        return w.company().engine;
    return std::make_shared<VoucherEngine>(w.db(), w.company_id(), actor);
}

Row row(int slot, const char* label, const char* icon, const char* section, const char* tax_key = "")
{
    Row r;
    r.slot = slot;
    r.label = QString::fromUtf8(label);
    r.icon = QString::fromUtf8(icon);
    r.section = QString::fromUtf8(section);
    r.tax_key = QString::fromUtf8(tax_key);
    return r;
}

} // namespace

std::vector<Row> rows()
{
    // A subsystem that builds one of these pages sets its row's `make` below.
    std::vector<Row> t = {
        row(HOME_SLOT, HOME, "\U0001F3E0", SECTION_TRANSACTIONS),
        row(POST_VOUCHER_SLOT, POST_VOUCHER, "\u270F", SECTION_TRANSACTIONS),
        row(DAY_BOOK_SLOT, DAY_BOOK, "\U0001F4CB", SECTION_TRANSACTIONS),
        row(LEDGER_BALANCES_SLOT, "Ledger Balances", "\u2696", "REPORTS"),
        row(TRIAL_BALANCE_SLOT, "Trial Balance", "\U0001F4CA", "REPORTS"),
        row(PROFIT_LOSS_SLOT, "P & L", "\U0001F4C8", "REPORTS"),
        row(BALANCE_SHEET_SLOT, "Balance Sheet", "\U0001F3E6", "REPORTS"),
        row(CASH_BOOK_SLOT, "Cash Book", "\U0001F4B5", "REPORTS"),
        row(BANK_BOOK_SLOT, "Bank Book", "\U0001F3DB", "REPORTS"),
        row(LEDGER_ACCOUNT_SLOT, LEDGER_ACCOUNT, "\U0001F4D2", "REPORTS"),
        row(RECEIPTS_PAYMENTS_SLOT, "Rcpts & Pmts", "\u2195", "REPORTS"),
        row(RECEIVABLES_AGING_SLOT, "Receivables Aging", "\u23F3", "REPORTS"),
        row(PAYABLES_AGING_SLOT, "Payables Aging", "\u231B", "REPORTS"),
        row(BILL_WISE_SLOT, "Bill-wise Outstanding", "\U0001F9FE", "REPORTS"),
        row(CASH_FLOW_SLOT, "Cash-Flow Planning", "\U0001F4A7", "REPORTS"),
        row(BANK_RECONCILIATION_SLOT, "Bank Reconciliation", "\U0001F3E6", "BANKING"),
        row(LEDGER_RECONCILIATION_SLOT, "Ledger Reconciliation", "\U0001F4D2", "BANKING"),
        row(GST_RETURNS_SLOT, "GST Returns", "\U0001F9FE", "TAX", "gst"),
        row(GSTR3B_SLOT, "GSTR-3B", "\U0001F9EE", "TAX", "gst"),
        row(GSTR1_SLOT, "GSTR-1", "\U0001F4E4", "TAX", "gst"),
        row(HSN_SUMMARY_SLOT, "HSN Summary", "\U0001F3F7", "TAX", "gst"),
        row(GSTR2B_RECON_SLOT, "GSTR-2B Recon", "\U0001F50D", "TAX", "gst"),
        row(TDS_REPORTS_SLOT, "TDS Reports", "\U0001F4D1", "TAX", "tds"),
        row(TDS_REGISTER_SLOT, "TDS Register", "\U0001F9FE", "TAX", "tds"),
        row(FORM_1099_SLOT, "1099 Contractors", "\U0001F9FE", "TAX", "1099"),
        row(SCHEDULE_C_SLOT, "Schedule C", "\U0001F4D1", "TAX", "schedule_c"),
        row(MILEAGE_LOG_SLOT, "Mileage Log", "\U0001F697", "TAX", "schedule_c"),
        row(DOCUMENTS_INBOX_SLOT, "AI Documents Inbox", "\U0001F4E5", "AI"),
        row(BACKUP_SLOT, BACKUP_RESTORE, "\U0001F4BE", "DATA"),
        row(MIGRATION_SLOT, "Migration", "\U0001F4E6", "DATA"),
        row(FEEDBACK_SLOT, "Feedback", "\U0001F4AC", "ACCOUNT"),
        row(PERIOD_LOCKS_SLOT, "Period Locks", "\U0001F512", "SETTINGS"),
        row(USER_MANUAL_SLOT, "User Manual", "\U0001F4D6", "SETTINGS"),
        row(SETTINGS_SLOT, SETTINGS, "\u2699", "SETTINGS"),
    };
    for (Row& r : t) {
        switch (r.slot) {
        case HOME_SLOT:
            r.make = [](MainWindow& w) -> QWidget* { return new EngineHomePage(HomeFigures(w.db(), w.company_id())); };
            break;
        case TRIAL_BALANCE_SLOT: r.make = report_page<TrialBalancePage>(); break;
        case PROFIT_LOSS_SLOT: r.make = report_page<ProfitLossPage>(); break;
        case BALANCE_SHEET_SLOT: r.make = report_page<BalanceSheetPage>(); break;
        case CASH_BOOK_SLOT: r.make = report_page<CashBookPage>(); break;
        case BANK_BOOK_SLOT: r.make = report_page<BankBookPage>(); break;
        case RECEIPTS_PAYMENTS_SLOT: r.make = report_page<ReceiptsPaymentsPage>(); break;
        case RECEIVABLES_AGING_SLOT: r.make = report_page<ReceivablesAgingPage>(); break;
        case PAYABLES_AGING_SLOT: r.make = report_page<PayablesAgingPage>(); break;
        case BILL_WISE_SLOT: r.make = report_page<BillWiseOutstandingPage>(); break;
        case GST_RETURNS_SLOT: r.make = report_page<GSTSummaryPage>(); break;
        case GSTR3B_SLOT: r.make = report_page<GSTR3BPage>(); break;
        case GSTR1_SLOT: r.make = report_page<GSTR1Page>(); break;
        case HSN_SUMMARY_SLOT: r.make = report_page<HSNSummaryPage>(); break;
        case GSTR2B_RECON_SLOT: r.make = report_page<GSTR2BReconPage>(); break;
        case TDS_REPORTS_SLOT: r.make = report_page<TDSReportPage>(); break;
        case TDS_REGISTER_SLOT: r.make = report_page<TDSRegisterPage>(); break;
        case FORM_1099_SLOT: r.make = report_page<Form1099Page>(); break;
        case SCHEDULE_C_SLOT: r.make = report_page<ScheduleCPage>(); break;
        case BANK_RECONCILIATION_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                return new BankReconciliationPage(w.company().acting_for(w.acting_user()), w.calculator());
            };
            break;
        case LEDGER_RECONCILIATION_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                return new LedgerReconciliationPage(w.company().acting_for(w.acting_user()), w.calculator());
            };
            break;
        case LEDGER_ACCOUNT_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                return new_built<LedgerAccountPage>(ReportsEngine(w.db(), w.company_id()), w.tree(), w.engine());
            };
            break;
        case DAY_BOOK_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                // Filled by the visit that builds it.
                auto* p = new DayBookPage(acting_engine(w), nullptr, false);
                QObject::connect(p, &DayBookPage::voucher_edit_requested, &w, &MainWindow::open_voucher_for_edit);
                return p;
            };
            break;
        case LEDGER_BALANCES_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                auto* p = new LedgerBalancePage(
                    w.tree(), [&w] { return w.can(QString::fromLatin1(permissions::EDIT_ACCOUNTS)); }, nullptr, false);
                QObject::connect(p, &LedgerBalancePage::ledger_account_requested, &w,
                                 [&w](const QString& name) { w.open_ledger_account(name); });
                return p;
            };
            break;
        case PERIOD_LOCKS_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                return new PeriodLocksPage(w.db(), w.company_id(), w.acting_user());
            };
            break;
        case SETTINGS_SLOT: r.make = [](MainWindow& w) -> QWidget* { return new SettingsPage(w); }; break;
        case FEEDBACK_SLOT: r.make = [](MainWindow&) -> QWidget* { return new FeedbackPage; }; break;
        case USER_MANUAL_SLOT: r.make = [](MainWindow&) -> QWidget* { return new ManualPage; }; break;
        case CASH_FLOW_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                auto* page = new_built<CashFlowPlanningPage>(ReportsEngine(w.db(), w.company_id()));
                page->set_actor(w.acting_user());
                return page;
            };
            break;
        case MIGRATION_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                return new MigrationPage(w.db(), w.company_id(), w.tree(), w.acting_user());
            };
            break;
        case DOCUMENTS_INBOX_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                return new DocumentInboxPage(ReportsEngine(w.db(), w.company_id()), w.tree(), w.acting_user());
            };
            break;
        case BACKUP_SLOT:
            r.make = [](MainWindow& w) -> QWidget* {
                const std::shared_ptr<backup::BackupManager> mgr = w.backup_manager();
                if (!mgr)
                    throw UserError(QStringLiteral("The backup folder cannot be used."));
                auto* page = new BackupRestorePage(mgr, w.company_id());
                page->set_restore_hooks([&w] { w.close_company_for_restore(); }, [&w] { w.reopen_after_restore(); });
                return page;
            };
            break;
        case MILEAGE_LOG_SLOT:
            r.make = [](MainWindow& w) -> QWidget* { return new MileagePage(w.db(), w.company_id(), w.acting_user()); };
            break;
        default: break;
        }
        if (r.slot == POST_VOUCHER_SLOT)
            r.make = [](MainWindow& w) -> QWidget* {
                // A signed-in user posts as themself.
                auto* page = new VoucherEntryPage(acting_engine(w), w.tree(), w.calculator(),
                                                  [&w](const QString& permission) { return w.can(permission); });
                w.set_voucher_page(page);
                return page;
            };
    }
    return t;
}

std::vector<Planned> plan(std::vector<Row> table, const QStringList& tax_screens, bool include_home)
{
    std::stable_sort(table.begin(), table.end(), [](const Row& a, const Row& b) { return a.slot < b.slot; });
    std::vector<Planned> out;
    QString last_section = QString::fromLatin1(SECTION_TRANSACTIONS);
    for (Row& r : table) {
        if (!r.make)
            continue;
        if (r.slot == HOME_SLOT && !include_home)
            continue;
        if (!r.tax_key.isEmpty() && !tax_screens.contains(r.tax_key))
            continue;
        QString heading;
        if (r.section != last_section) {
            heading = r.section;
            last_section = r.section;
        }
        out.push_back({std::move(r), heading});
    }
    return out;
}

} // namespace engine_pages
