// The Ledger Balances page on a company posted through the posting core.

#include "core/country/money_text.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/ledgers/ledger_balances_page.h"
#include "ui/shell/main_window.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "ui/reports/reports_page_ledger_account.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

// Checks the Ledger Balances page both on its own and inside the main window, against balances
// worked out by hand from the seeded postings. A page made by make_balances() has its rows at
// once, while one built by the window stays empty until it is visited. The group filter, the
// search and the hide-zero button all narrow the same table, so a check after several of them sees
// their combined effect. Rows are mostly compared by ledger name, which keeps the checks free of
// the table's order.
class LedgerBalancesPageTest : public ReportPageTest {
protected:
    // `may_edit` is handed to the page as a function, not as a fixed answer, so a test can change
    // the right after the page is built. The tests that leave it empty do not add or edit ledgers.
    std::unique_ptr<LedgerBalancePage> make_balances(std::function<bool()> may_edit = {})
    {
        auto p = std::make_unique<LedgerBalancePage>(CompanySession(*db, company), std::move(may_edit));
        p->resize(1100, 700);
        return p;
    }
    // name -> "amount side" of the rows shown.
    static QMap<QString, QString> shown(const LedgerBalancePage& p)
    {
        // QMap keeps its keys sorted, so keys() can be compared with an alphabetical list whatever
        // order the table has. Two rows with the same name would fall together into one entry.
        QMap<QString, QString> out;
        for (int r = 0; r < shown_rows(p.table()); ++r)
            out.insert(cell_text(p.table(), r, 0),
                       cell_text(p.table(), r, 2) + QLatin1Char(' ') + cell_text(p.table(), r, 3));
        return out;
    }
    static QString money(double v) { return fmt_money(v); }
    static QString summary(int n, double dr_total, double cr_total)
    {
        return QString::number(n) + QStringLiteral(" ledgers  |  Total Dr ") + money(dr_total) +
               QStringLiteral("  |  Total Cr ") + money(cr_total);
    }
};

// By hand: Rent 200 + 500 + 50 Dr (999 cancelled) = 750 Dr; Power Co 800 Cr
// less 300 Dr = 500 Cr; Flat B-202 600 Dr less 250 Cr = 350 Dr.
TEST_F(LedgerBalancesPageTest, ListsEachLedgersBalanceWithItsSideAndTheTotalsOfTheRowsShown)
{
    seed();
    auto p = make_balances();
    const QMap<QString, QString> rows = shown(*p);
    EXPECT_EQ(rows.value("Rent"), money(750) + " Dr");
    EXPECT_EQ(rows.value("Power Co"), money(500) + " Cr");
    EXPECT_EQ(rows.value("Flat B-202"), money(350) + " Dr");
    // A ledger with no balance is still listed, and its zero is put on the Dr side.
    EXPECT_EQ(rows.value("Lift Services"), money(0) + " Dr");
    const int power = row_of(p->table(), 0, QStringLiteral("Power Co"));
    EXPECT_EQ(cell_colour(p->table(), power, 3), QColor(theme::at("warning")));
    EXPECT_EQ(cell_data(p->table(), power, 0, Qt::UserRole).toLongLong(), creditor);

    p->group_filter()->setCurrentIndex(p->group_filter()->findData(QStringLiteral("Sundry Creditors")));
    EXPECT_EQ(shown(*p).keys(), QStringList({"Lift Services", "Power Co"}));
    // The summary covers only the rows shown: Lift Services adds 0 and Power Co 500 Cr, which
    // gives 2 ledgers, Dr 0, Cr 500.
    EXPECT_EQ(p->summary_label()->text(), summary(2, 0, 500));

    // The search works within the chosen group and ignores case.
    p->search_box()->setText(QStringLiteral("POWER"));
    EXPECT_EQ(shown(*p).keys(), QStringList({"Power Co"}));
    p->search_box()->setText(QStringLiteral("creditors")); // group names are not searched
    EXPECT_EQ(shown_rows(p->table()), 0);

    // A reload brings back every group; the search and hide-zero stay.
    p->hide_zero_button()->click();
    // The group is still Sundry Creditors, which holds no flat. The two flats can therefore appear
    // only because refresh() puts the group back to all.
    p->search_box()->setText(QStringLiteral("flat"));
    p->refresh();
    EXPECT_EQ(p->group_filter()->currentText(), "All Groups");
    EXPECT_TRUE(p->hide_zero_button()->isChecked());
    EXPECT_EQ(shown(*p).keys(), QStringList({"Flat A-101", "Flat B-202"}));
}

TEST_F(LedgerBalancesPageTest, HideZeroHidesBalancesThatRoundToZero)
{
    seed();
    // The two openings sit on either side of the rounding edge: 0.004 rounds to 0.00 and is
    // hidden, 0.005 rounds to 0.01 and stays.
    set_opening(salary, 0.004, QStringLiteral("Dr"));
    set_opening(tds_payable, 0.005, QStringLiteral("Cr"));
    auto p = make_balances();
    // Until the button is pressed even a balance that rounds to zero is listed.
    EXPECT_TRUE(shown(*p).contains("Salary"));
    p->hide_zero_button()->click();
    const QMap<QString, QString> rows = shown(*p);
    EXPECT_FALSE(rows.contains("Salary"));
    EXPECT_FALSE(rows.contains("Lift Services"));
    EXPECT_EQ(rows.value("TDS Payable"), money(0.01) + " Cr");
    EXPECT_TRUE(rows.contains("Rent"));
}

TEST_F(LedgerBalancesPageTest, OpensTheLedgerAccountOfTheClickedLedger)
{
    seed();
    std::unique_ptr<MainWindow> w(MainWindow::create(CompanyContext(*db, company)));
    auto* p = dynamic_cast<LedgerBalancePage*>(w->page_widget(QStringLiteral("Ledger Balances")));
    ASSERT_NE(p, nullptr);
    w->select_page_by_label(QStringLiteral("Ledger Balances"));
    // Column 1 is made current although the ledger's id is kept on column 0: any cell of the row
    // should open its account.
    p->table()->setCurrentIndex(p->table()->model()->index(row_of(p->table(), 0, QStringLiteral("Power Co")), 1));
    p->open_selected_account();
    EXPECT_EQ(w->pages().at(size_t(w->current_index())).label, "Ledger Account");
    auto* account = dynamic_cast<LedgerAccountPage*>(w->page_widget(QStringLiteral("Ledger Account")));
    ASSERT_NE(account, nullptr);
    // The account page loads its statement in the background, so statement() is read only after
    // loading has ended.
    ASSERT_EVENTUALLY(!account->loading());
    ASSERT_NE(account->statement(), nullptr);
    EXPECT_EQ(account->statement()->ledger, "Power Co");
}

// The window builds the page for its first visit, and that visit fills it:
// filling it while building as well read every balance twice.
TEST_F(LedgerBalancesPageTest, TheWindowFillsThePageOnItsVisitOnly)
{
    seed();
    std::unique_ptr<MainWindow> w(MainWindow::create(CompanyContext(*db, company)));
    auto* p = dynamic_cast<LedgerBalancePage*>(w->page_widget(QStringLiteral("Ledger Balances")));
    ASSERT_NE(p, nullptr);
    // Asking for the widget builds the page but is no visit, so it has no rows yet.
    EXPECT_EQ(shown_rows(p->table()), 0);
    w->select_page_by_label(QStringLiteral("Ledger Balances"));
    EXPECT_FALSE(shown(*p).value(QStringLiteral("Power Co")).isEmpty());
    // The visited page must show the same as one standing alone, which fills itself without a
    // window.
    EXPECT_EQ(shown(*p), shown(*make_balances()));
}

TEST_F(LedgerBalancesPageTest, AddAndEditNeedTheRightToEditLedgers)
{
    seed();
    // Captured by reference below: setting it to true later gives the right to the same page,
    // which shows that the page asks again at each use.
    bool allowed = false;
    auto p = make_balances([&allowed] { return allowed; });
    ModalDriver d;
    p->table()->setCurrentIndex(p->table()->model()->index(0, 0));
    p->add_ledger();
    p->edit_selected_ledger();
    // One refusal for adding and one for editing; had the add dialog opened, its kind would not be
    // "message".
    ASSERT_EQ(d.seen().size(), 2);
    for (const LedgerSeenModal& s : d.seen()) {
        EXPECT_EQ(s.kind, "message");
        EXPECT_EQ(s.text, QuickAddLedgerDialog::permission_sentence());
    }

    allowed = true;
    d.then([](QWidget* w) {
        auto* dialog = qobject_cast<QuickAddLedgerDialog*>(w);
        dialog->name_edit()->setText(QStringLiteral("Garden Upkeep"));
        dialog->group_combo()->setCurrentIndex(dialog->group_combo()->findText(QStringLiteral("Indirect Expenses")));
        dialog->primary_button()->click();
    });
    p->add_ledger();
    // The new ledger is listed without a refresh() from the test, so adding reloads the page.
    EXPECT_TRUE(shown(*p).contains("Garden Upkeep"));

    // An index of (-1, -1) is invalid and clears the current row. The right to edit is held by
    // now, so the message is about the selection alone.
    p->table()->setCurrentIndex(p->table()->model()->index(-1, -1));
    p->edit_selected_ledger();
    EXPECT_EQ(d.seen().constLast().title, "No ledger selected");
}

TEST_F(LedgerBalancesPageTest, AFailedRefreshKeepsTheRowsAndSaysWhy)
{
    seed();
    auto p = make_balances();
    const int rows = shown_rows(p->table());
    ASSERT_GT(rows, 0);
    exec(QStringLiteral("ALTER TABLE ledgers RENAME TO ledgers_gone"));
    ModalDriver d;
    p->refresh();
    ASSERT_EQ(d.messages().size(), 1);
    EXPECT_EQ(d.messages()[0].title, "Ledger Balances");
    EXPECT_EQ(shown_rows(p->table()), rows);
    // The entries behind the table must survive the failed load too; with no filter set there is
    // one for each row.
    EXPECT_EQ(int(p->entries().size()), rows);
}
