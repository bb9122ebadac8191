/*
 * Builds the table of the engine's pages and chooses which of its rows a window registers. rows()
 * joins the rows listed here with those of the report pages and sorts them by slot; plan() then
 * filters them and works out the section headings. A row carries a factory rather than a page, so
 * no widget exists until that factory is called with a window. The factories take session,
 * calculator and callbacks from that window.
 */
#include "ui/shell/engine_page_table.h"

#include "ui/backup/backup_page.h"
#include "ui/help/feedback_page.h"
#include "ui/help/manual_page.h"
#include "ui/home/home_page.h"
#include "ui/inbox/document_inbox_page.h"
#include "ui/reconciliation/bank_reconciliation_page.h"
#include "ui/reconciliation/ledger_reconciliation_page.h"
#include "ui/reports/report_pages.h"
#include "ui/reports/mileage_page.h"
#include "ui/ledgers/daybook_page.h"
#include "ui/ledgers/ledger_balances_page.h"
#include "ui/shell/main_window.h"
#include "ui/ledgers/period_locks_page.h"
#include "ui/migration/migration_page.h"
#include "ui/settings/settings_page.h"
#include "ui/vouchers/voucher_form.h"

#include <QStackedWidget>

#include <algorithm>

namespace engine_pages {

namespace {

using Make = std::function<QWidget*(MainWindow&)>;

// A reconciliation page on the window's session and calculator.
template <class P>
QWidget* reconciliation_page(MainWindow& w)
{
    // Used directly as a row's factory, so P needs a constructor taking the session and the
    // calculator.
    return new P(w.session(), w.calculator());
}

Entry row(int slot, const char* label, const char* icon, const char* section, const char* tax_key, Make make)
{
    Entry r;
    r.slot = slot;
    r.label = QString::fromUtf8(label);
    // The icons lie outside ASCII and must be decoded as UTF-8: U+1F3E0 is four bytes there, which
    // a Latin-1 reading would turn into four separate characters.
    r.icon = QString::fromUtf8(icon);
    r.section = QString::fromUtf8(section);
    r.tax_key = QString::fromUtf8(tax_key);
    r.make = std::move(make);
    return r;
}

} // namespace

std::vector<Entry> rows()
{
    // Every page is built from the window's session, acting for its signed-in
    // user, so each engine checks that user's permission too.
    std::vector<Entry> table{
        row(HOME_SLOT, HOME, "\U0001F3E0", SECTION_TRANSACTIONS, "",
            [](MainWindow& w) -> QWidget* { return new EngineHomePage(w.session()); }),
        row(POST_VOUCHER_SLOT, POST_VOUCHER, "\u270F", SECTION_TRANSACTIONS, "",
            [](MainWindow& w) -> QWidget* {
                // The permission callback asks the window each time it is called, so it follows
                // the window's current answer; it holds a reference, so the window must outlive
                // its use.
                auto* page = new VoucherEntryPage(w.session(), w.calculator(),
                                                  [&w](const QString& permission) { return w.can(permission); });
                // Done here while the concrete type is known; the caller receives only a QWidget
                // pointer.
                w.set_voucher_page(page);
                return page;
            }),
        row(DAY_BOOK_SLOT, DAY_BOOK, "\U0001F4CB", SECTION_TRANSACTIONS, "",
            [](MainWindow& w) -> QWidget* {
                // Filled by the visit that builds it.
                auto* p = new DayBookPage(w.session(), nullptr, false);
                QObject::connect(p, &DayBookPage::voucher_edit_requested, &w, &MainWindow::open_voucher_for_edit);
                return p;
            }),
        row(LEDGER_BALANCES_SLOT, "Ledger Balances", "\u2696", "REPORTS", "",
            [](MainWindow& w) -> QWidget* {
                auto* p = new LedgerBalancePage(
                    w.session(), [&w] { return w.can(QString::fromLatin1(permissions::EDIT_ACCOUNTS)); }, nullptr,
                    false);
                // Passing the window as the context object ends the connection when the window is
                // destroyed, so the lambda's reference to it is not used afterwards.
                QObject::connect(p, &LedgerBalancePage::ledger_account_requested, &w,
                                 [&w](const QString& name) { w.open_ledger_account(name); });
                return p;
            }),
        row(BANK_RECONCILIATION_SLOT, "Bank Reconciliation", "\U0001F3E6", "BANKING", "",
            reconciliation_page<BankReconciliationPage>),
        row(LEDGER_RECONCILIATION_SLOT, "Ledger Reconciliation", "\U0001F4D2", "BANKING", "",
            reconciliation_page<LedgerReconciliationPage>),
        row(MILEAGE_LOG_SLOT, "Mileage Log", "\U0001F697", "TAX", "schedule_c",
            [](MainWindow& w) -> QWidget* { return new MileagePage(w.session()); }),
        row(DOCUMENTS_INBOX_SLOT, "AI Documents Inbox", "\U0001F4E5", "AI", "",
            [](MainWindow& w) -> QWidget* { return new DocumentInboxPage(w.session()); }),
        row(BACKUP_SLOT, BACKUP_RESTORE, "\U0001F4BE", "DATA", "",
            [](MainWindow& w) -> QWidget* {
                const std::shared_ptr<backup::BackupManager> mgr = w.backup_manager();
                // Checked before the page is made, so without a manager the factory throws and no
                // page is left half built.
                if (!mgr)
                    throw UserError(QStringLiteral("The backup folder cannot be used."));
                auto* page = new BackupRestorePage(w.session(), mgr);
                page->set_restore_hooks([&w] { w.close_company_for_restore(); }, [&w] { w.reopen_after_restore(); });
                return page;
            }),
        row(MIGRATION_SLOT, "Migration", "\U0001F4E6", "DATA", "",
            [](MainWindow& w) -> QWidget* { return new MigrationPage(w.session()); }),
        row(FEEDBACK_SLOT, "Feedback", "\U0001F4AC", "ACCOUNT", "",
            [](MainWindow&) -> QWidget* { return new FeedbackPage; }),
        row(PERIOD_LOCKS_SLOT, "Period Locks", "\U0001F512", "SETTINGS", "",
            [](MainWindow& w) -> QWidget* { return new PeriodLocksPage(w.session()); }),
        row(USER_MANUAL_SLOT, "User Manual", "\U0001F4D6", "SETTINGS", "",
            [](MainWindow&) -> QWidget* { return new ManualPage; }),
        row(SETTINGS_SLOT, SETTINGS, "\u2699", "SETTINGS", "",
            [](MainWindow& w) -> QWidget* { return new SettingsPage(w.session(), w); }),
    };
    // Report factories take a session and a page stack instead of a window. The wrapper owns the
    // moved factory and reads both from the window when the page is built, not while the table is
    // being filled.
    for (report_pages::Entry& e : report_pages::entries())
        table.push_back(row(e.slot, e.label, e.icon, e.section, e.tax_key,
                            [make = std::move(e.make)](MainWindow& w) { return make(w.session(), w.stack()); }));
    // Puts the appended report rows in their places: one with slot 170 lands between Ledger
    // Reconciliation (160) and Mileage Log (179). Rows sharing a slot keep the order in which they
    // were added.
    std::stable_sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
    return table;
}

std::vector<Planned> plan(std::vector<Entry> table, const QStringList& tax_screens, bool include_home)
{
    // Sorted again because the caller may pass a table in any order, and the headings below depend
    // on neighbouring rows.
    std::stable_sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
    std::vector<Planned> out;
    QString last_section = QString::fromLatin1(SECTION_TRANSACTIONS);
    for (Entry& r : table) {
        if (!r.make)
            continue;
        if (r.slot == HOME_SLOT && !include_home)
            continue;
        // An empty tax key means the row is not tied to a country; the Mileage Log row passes only
        // when tax_screens contains "schedule_c".
        if (!r.tax_key.isEmpty() && !tax_screens.contains(r.tax_key))
            continue;
        // Reached only by rows that passed the filters, so a skipped row never takes a heading
        // with it. Backup (190) gets "DATA" and Migration (200) gets none; if Backup's factory is
        // cleared, Migration gets "DATA" instead. Only the previous planned section is remembered,
        // so the rows of one section need adjacent slots.
        QString heading;
        if (r.section != last_section) {
            heading = r.section;
            last_section = r.section;
        }
        // The row is moved out last, after its section has been compared and copied.
        out.push_back({std::move(r), heading});
    }
    return out;
}

} // namespace engine_pages
