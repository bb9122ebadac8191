// The Ledger Account page on a company posted through the posting core.

#include "core/books/account_tree.h"
#include "core/country/money_text.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/support/widget_test.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/shell/main_window.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "tests/support/worker_gate.h"
#include "ui/kit/work_progress.h"
#include "ui/reports/reports_page_ledger_account.h"

#include <QFile>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <thread>

// Checks a ledger's statement from the posted vouchers to the page, its PDF and its workbook. A
// test seeds the books, sets the period, picks a ledger and refreshes; the read then runs on a
// worker, so wait_loaded() must come before anything looks at the statement or its table. Dialogs
// are replaced by recording ones, which take the save path from save_answer and keep the messages
// and suggested names for the test. The last test holds the worker at a gate to look at the page
// in the middle of a load.
class LedgerAccountPageTest : public ReportPageTest {
protected:
    std::unique_ptr<LedgerAccountPage> make_account_page()
    {
        std::unique_ptr<LedgerAccountPage> p(new_built<LedgerAccountPage>(CompanySession(*db, company)));
        // Needed before any export, which would otherwise open real dialogs and wait for a user.
        p->set_dialogs(recording());
        p->resize(1200, 800);
        return p;
    }
    // All white space is removed, since text taken from a PDF may be spaced or broken differently
    // from what is printed. Expected strings must be written without blanks too, such as
    // "800.00Cr" for 800.00 Cr.
    static QString pdf_text(const QString& path)
    {
        QPdfDocument pdf;
        pdf.load(path);
        QString text;
        for (int i = 0; i < pdf.pageCount(); ++i)
            text += pdf.getAllText(i).text();
        return text.remove(QRegularExpression(QStringLiteral("\\s")));
    }
};

// Bank OD Account, 2025-04-01 to 2025-06-30, worked by hand:
//   opening 1000 Dr less the earlier year's rent 200       =  800.00
//   2025-05-10 receipt     Dr 400                          = 1200.00
//   2025-06-01 rent 999 is cancelled and not listed
//   2025-06-12 payment     Cr 300                          =  900.00
//   2025-06-20 rent        Cr 500                          =  400.00
TEST_F(LedgerAccountPageTest, RunningBalanceMatchesTheHandWorkedStatement)
{
    seed();
    // Clears the receipt's bank line only, so the Cleared column must show one tick, on the first
    // row.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-12' WHERE voucher_id = ? AND ledger_id = ?"),
         {v_receipt, bank});
    auto p = make_account_page();
    set_period(*p, "2025-04-01", "2025-06-30");
    // The blanks around the name are deliberate: the lookup has to trim them.
    ASSERT_TRUE(p->select_ledger_by_name(QStringLiteral(" Bank OD Account ")));
    // Picked for a drill-down, not yet read: the drill-down loads it once.
    EXPECT_EQ(p->statement(), nullptr);
    p->refresh();
    wait_loaded(*p);

    const QTableView* t = p->statement_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->model()->columnCount(), 10); // a bank ledger: Cleared
    // From the opening 800: + 400 = 1200, - 300 = 900, - 500 = 400.
    EXPECT_EQ(column(t, 8), QStringList({fmt_money(1200) + " Dr", fmt_money(900) + " Dr", fmt_money(400) + " Dr"}));
    EXPECT_EQ(column(t, 6), QStringList({fmt_money(400), QString(), QString()}));
    EXPECT_EQ(column(t, 9), QStringList({QStringLiteral("\u2713"), QString(), QString()}));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("opening_balance"))->text(),
              QStringLiteral("Opening Balance:  ") + fmt_money(800) + " Dr");
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("closing_balance"))->text(),
              QStringLiteral("Closing Balance:  ") + fmt_money(400) + " Dr");
    // Net is the movement within the period, 400 - 300 - 500 = -400, which equals closing 400 less
    // opening 800.
    EXPECT_EQ(p->status_label()->text(),
              QStringLiteral("Bank OD Account  \u00B7  ") + p->statement()->group +
                  QStringLiteral("  \u00B7  Period: 01-Apr-2025 \u2192 30-Jun-2025  \u00B7  3 transaction(s)  \u00B7  Net: ") +
                  fmt_money(-400));

    // Another refresh leaves exactly one statement card.
    p->refresh();
    wait_loaded(*p);
    // The replaced card goes by a deferred delete, so it could still be found as a child until
    // those deletes have run.
    run_deferred_deletes();
    EXPECT_EQ(p->findChildren<QTableView*>().size(), 1);
}

// A supplier's account runs in credit: each balance says so, on the page and
// in the PDF and workbook it writes (a signed number there, shown with its side).
TEST_F(LedgerAccountPageTest, TheRunningBalanceShowsItsSideOnThePageAndInItsExports)
{
    seed();
    // Debits the supplier by 900 while only 500 is owed, so the balance crosses from 500 Cr to 400
    // Dr within the statement.
    jv(QStringLiteral("2025-06-25"), creditor, bank, 900); // paid beyond the bill: an advance
    auto p = make_account_page();
    set_period(*p, "2025-04-01", "2025-06-30");
    ASSERT_TRUE(p->select_ledger_by_name(QStringLiteral("Power Co")));
    p->refresh();
    wait_loaded(*p);
    const QTableView* t = p->statement_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(column(t, 8), QStringList({fmt_money(800) + " Cr", fmt_money(500) + " Cr", fmt_money(400) + " Dr"}));
    // Sorted by the balance itself, credits below debits.
    QVector<double> by;
    // The sort role holds the signed number, credits negative. The shown text would not do, as it
    // has no sign and would put 800 Cr next to 800 Dr.
    for (int r = 0; r < shown_rows(t); ++r)
        by << cell_data(t, r, 8, table_utils::SORT_ROLE).toDouble();
    EXPECT_EQ(by, (QVector<double>{-800, -500, 400}));
    // A nil balance has no side, so neither Dr nor Cr follows it.
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("opening_balance"))->text(),
              QStringLiteral("Opening Balance:  ") + fmt_money(0));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("closing_balance"))->text(),
              QStringLiteral("Closing Balance:  ") + fmt_money(400) + " Dr");
    // The callback waits for its own refresh, so that a picture shows the finished statement and
    // not a load under way.
    save_theme_shots(p.get(), QStringLiteral("ledger_account_sides"), [&] {
        p->refresh();
        wait_loaded(*p);
    });

    save_answer = env.path(QStringLiteral("power.pdf"));
    export_by(*p, p->pdf_button());
    const QString text = pdf_text(save_answer);
    for (const char* shown : {"800.00Cr", "500.00Cr", "400.00Dr"})
        EXPECT_TRUE(text.contains(QLatin1String(shown))) << shown << " in " << text.toStdString();

    save_answer = env.path(QStringLiteral("power.xlsx"));
    export_by(*p, p->excel_button());
    const XlsxSheetRead sheet = read_xlsx(save_answer).first();
    QVector<double> balances;
    // Goes through all rows and keeps those with a date in A and a number in I, the column of the
    // running balance. Titles, headers and other lines are passed over without fixing the row
    // where the data starts.
    for (int r = 1; r <= sheet.last_row; ++r) {
        const XlsxCellRead cell = sheet.at(QStringLiteral("I%1").arg(r));
        if (!cell.is_number || !sheet.at(QStringLiteral("A%1").arg(r)).text.startsWith(QStringLiteral("2025-")))
            continue;
        balances << cell.number;
        // The sections are for positive, negative and zero values. The negative one has no minus
        // sign, so -800 reads as 800.00 Cr while the cell keeps a number that can be summed.
        EXPECT_EQ(cell.num_format, QStringLiteral("#,##0.00 \"Dr\";#,##0.00 \"Cr\";0.00"));
    }
    EXPECT_EQ(balances, (QVector<double>{-800, -500, 400}));
}

TEST_F(LedgerAccountPageTest, ExportsTheShownStatementUnderItsOwnPeriod)
{
    seed();
    auto p = make_account_page();
    // Nothing shown: nothing to write, so no dialog and no "Saved".
    EXPECT_FALSE(p->excel_button()->isEnabled());
    EXPECT_FALSE(p->pdf_button()->isEnabled());

    set_period(*p, "2025-04-01", "2025-06-30");
    ASSERT_TRUE(p->select_ledger_by_name(QStringLiteral("Bank OD Account")));
    p->refresh();
    wait_loaded(*p);
    ASSERT_TRUE(p->pdf_button()->isEnabled());
    // The exporters take a report of several books; the page's single statement becomes a report
    // with one book, and its voucher type must survive the change.
    const LedgerBookReport wrapped = p->wrap_for_export();
    ASSERT_EQ(wrapped.books.size(), 1);
    EXPECT_EQ(wrapped.books[0].transactions[0].voucher_type, p->statement()->transactions[0].type);

    // Dates changed but not refreshed: the file is named after the statement.
    set_period(*p, "2025-01-01", "2025-01-31");
    // Must be set before export_by(), because the recorded save dialog answers with it.
    save_answer = env.path(QStringLiteral("bank.pdf"));
    export_by(*p, p->pdf_button());
    ASSERT_EQ(suggested.size(), 1);
    EXPECT_TRUE(suggested[0].endsWith(QStringLiteral("_Ledger_Account_2025-04-01_to_2025-06-30.pdf"))) << suggested[0].toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("Saved"));
    const QString text = pdf_text(save_answer);
    EXPECT_TRUE(text.contains(QStringLiteral("Ledger-BankODAccount"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1,200.00")));

    save_answer = env.path(QStringLiteral("bank.xlsx"));
    export_by(*p, p->excel_button());
    QFile xlsx(save_answer);
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    // An .xlsx file is a zip archive, and those begin with the bytes PK.
    EXPECT_EQ(xlsx.read(2), QByteArray("PK"));

    // A refresh without a ledger drops the held statement and the buttons.
    p->ledger_picker()->clear();
    p->refresh();
    wait_loaded(*p);
    EXPECT_EQ(p->statement(), nullptr);
    EXPECT_EQ(p->statement_table(), nullptr);
    EXPECT_FALSE(p->excel_button()->isEnabled());
    EXPECT_EQ(p->status_label()->text(), QStringLiteral("Pick a ledger to view its account."));
}

TEST_F(LedgerAccountPageTest, FailedRefreshKeepsTheStatementAndSaysWhy)
{
    seed();
    auto p = make_account_page();
    set_period(*p, "2025-04-01", "2025-06-30");
    ASSERT_TRUE(p->select_ledger_by_name(QStringLiteral("Bank OD Account")));
    p->refresh();
    wait_loaded(*p);
    // Only the second read may fail: the first has to succeed so that there is a statement to
    // keep.
    break_books();
    p->refresh();
    wait_loaded(*p);
    ASSERT_EQ(warnings().size(), 1);
    ASSERT_NE(p->statement_table(), nullptr);
    // The three rows of the first read are still there, and the PDF button stays on because that
    // statement can still be exported.
    EXPECT_EQ(shown_rows(p->statement_table()), 3);
    EXPECT_TRUE(p->pdf_button()->isEnabled());
}

TEST_F(LedgerAccountPageTest, WindowDrillDownLandsOnThePageWithThePeriod)
{
    seed();
    std::unique_ptr<MainWindow> w(MainWindow::create(CompanyContext(*db, company)));
    // The window owns the page, so this pointer is valid only while w lives.
    auto* p = dynamic_cast<LedgerAccountPage*>(w->page_widget(QStringLiteral("Ledger Account")));
    ASSERT_NE(p, nullptr);
    // A drill-down may name a group, which has no account of its own; it must end without a
    // statement.
    w->open_ledger_account(QStringLiteral("Current Assets"), QStringLiteral("2025-04-01"));
    wait_loaded(*p);
    EXPECT_EQ(p->statement(), nullptr); // a group, not a ledger
    w->open_ledger_account(QStringLiteral("Bank OD Account"), QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"));
    wait_loaded(*p);
    EXPECT_EQ(w->pages().at(size_t(w->current_index())).label, QStringLiteral("Ledger Account"));
    ASSERT_NE(p->statement(), nullptr);
    EXPECT_EQ(p->statement()->from_date, QStringLiteral("2025-04-01"));
    EXPECT_EQ(p->statement()->to_date, QStringLiteral("2025-06-30"));
    // The same closing balance as in the hand-worked statement above, now reached through the
    // window.
    EXPECT_DOUBLE_EQ(p->statement()->closing, 400.0);
}

TEST_F(LedgerAccountPageTest, FromStartsAtTheCompanysFinancialYear)
{
    // Changed before the page is made, since From gets its first value during construction. With a
    // year that starts on 1 January, today falls in the current calendar year whatever the date,
    // so the expectation holds all year.
    exec(QStringLiteral("UPDATE companies SET fy_start = '01-01' WHERE id = ?"), {company});
    auto p = make_account_page();
    EXPECT_EQ(p->from_edit()->date(), QDate(QDate::currentDate().year(), 1, 1));
}

// The statement is read on a worker: the window goes on working while it
// reads and says that it does, and a page that goes meanwhile waits for it.
TEST_F(LedgerAccountPageTest, TheStatementIsReadOnAWorkerWhileThePageAnswers)
{
    seed();
    // The hook is static and would outlive this test. The guard clears it on every way out,
    // including a failed ASSERT, so that no later test calls into a gate that is gone.
    const auto reset = qScopeGuard([] { LedgerAccountPage::set_before_load({}); });
    WorkerGate gate;
    LedgerAccountPage::set_before_load(gate.hook());
    auto p = make_account_page();
    set_period(*p, "2025-04-01", "2025-06-30");
    ASSERT_TRUE(p->select_ledger_by_name(QStringLiteral("Bank OD Account")));
    p->refresh();
    // From here the worker stands at the gate, so the checks below see a load that is certain to
    // be unfinished.
    gate.wait_for_arrival();
    EXPECT_NE(gate.worker(), std::this_thread::get_id());
    EXPECT_TRUE(p->loading());
    EXPECT_FALSE(p->load_progress()->isHidden());
    EXPECT_EQ(p->load_progress()->label()->text(), QStringLiteral("Reading the account of Bank OD Account\u2026"));
    EXPECT_EQ(p->statement(), nullptr);
    bool turned = false;
    // A timer of zero fires only when the event loop turns, so the flag proves that the window's
    // thread is free while the worker is held.
    QTimer::singleShot(0, p.get(), [&turned] { turned = true; });
    ASSERT_EVENTUALLY(turned);
    gate.let_go();
    wait_loaded(*p);
    EXPECT_TRUE(p->load_progress()->isHidden());
    ASSERT_NE(p->statement(), nullptr);
    EXPECT_EQ(shown_rows(p->statement_table()), 3);

    // Another load held, then the page goes: it waits for its worker.
    WorkerGate second;
    // Replaces the first gate's hook before the next refresh, so that the new load stops at the
    // second gate.
    LedgerAccountPage::set_before_load(second.hook());
    set_period(*p, "2025-05-01", "2025-06-30");
    p->refresh();
    second.wait_for_arrival();
    // The second gate is never let go, so the page itself must bring the held worker to an end;
    // stopped() has to be true by the time reset() returns.
    p.reset();
    EXPECT_TRUE(second.stopped());
    // Delivers what is still queued, to show that nothing left over from the load reaches the
    // destroyed page.
    QCoreApplication::processEvents();
}
