// Each report screen on the seeded company: what a refresh shows, the row
// filter, the drill-downs from inside the main window, and the print-out.

#include "core/country/money_text.h"
#include "tests/support/widget_test.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/reports/bill_wise_report_page.h"
#include "ui/shell/main_window.h"
#include "ui/reports/reports_page_aging.h"
#include "ui/reports/reports_page_balance_sheet.h"
#include "ui/reports/reports_page_books.h"
#include "ui/reports/reports_page_cashflow.h"
#include "ui/reports/reports_page_profit_loss.h"
#include "ui/reports/reports_page_receipts_payments.h"
#include "ui/reports/reports_page_trial_balance.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPdfDocument>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include "ui/reports/reports_page_ledger_account.h"

#include <algorithm>

namespace {

// The ledger account page as the drill-down drives it; that page belongs
// to another screen family.
class RecordingLedgerView : public ScreenPage, public LedgerAccountView {
public:
    // Keeps the name as it was passed and answers that the ledger exists, except for "Reserves &
    // Surplus". Only the comparison trims: the name with leading spaces is recorded with them and
    // still refused.
    bool select_ledger_by_name(const QString& name) override
    {
        asked << name;
        return name.trimmed() != QLatin1String("Reserves & Surplus");
    }
    void set_from_date(const QDate& d) override { from = d; }
    void set_to_date(const QDate& d) override { to = d; }
    // Loads nothing and only counts, so a test can tell how often a caller asked for a reload.
    void refresh() override { ++refreshes; }

    QStringList asked;
    // Both stay null dates until the setters are called, which tells "not set" from a real date.
    QDate from, to;
    int refreshes = 0;
};

// The label of the page the window is showing, which is how the drill tests see where a double
// click led. A page must be current, as the index goes straight into the page list.
QString current_label(const MainWindow& w) { return w.pages().at(size_t(w.current_index())).label; }

} // namespace

// Adds two ways to a page beyond make_page: window() builds the whole main window on the fixture's
// company, and hosted() picks a page out of it. Tests of drill-downs need the window, since a page
// on its own has no other page to lead to.
class ReportPagesTest : public ReportPageTest {
protected:
    // The engine window on this company, with every report page it registers.
    std::unique_ptr<MainWindow> window(bool with_ledger_view)
    {
        std::unique_ptr<MainWindow> w(MainWindow::create(CompanyContext(*db, company)));
        // Only on request does the recording view get registered under "Ledger Account"; the
        // pointer is kept so a test can read what it recorded.
        if (with_ledger_view) {
            ledger_view = new RecordingLedgerView;
            w->register_page(QStringLiteral("Ledger Account"), QString(), ledger_view);
        }
        return w;
    }
    // Finds the page under a menu label and casts it to P. The window's pages do not go through
    // built_page, so the recorded dialogs are set here. A missing page or another type fails the
    // EXPECT and gives null, so callers assert before they use it.
    template <class P>
    P* hosted(MainWindow& w, const char* label)
    {
        auto* p = dynamic_cast<P*>(w.page_widget(QString::fromUtf8(label)));
        EXPECT_NE(p, nullptr) << label;
        if (p)
            p->set_dialogs(recording());
        return p;
    }
    // Prints the page and returns the PDF's text without white space.
    QString printed_text(ReportBase& p)
    {
        // The recorded preview reads print_path when the button is pressed and prints the document
        // there as a PDF, so the path is set before the click.
        print_path = env.path(QStringLiteral("print.pdf"));
        // A file left by an earlier print in the same test would otherwise be read as the result
        // of this one.
        QFile::remove(print_path);
        p.print_button()->click();
        QPdfDocument pdf;
        if (pdf.load(print_path) != QPdfDocument::Error::None)
            return QString();
        QString text;
        for (int i = 0; i < pdf.pageCount(); ++i)
            text += pdf.getAllText(i).text();
        // Text taken from a PDF may be split or spaced by the layout, so all white space goes.
        // Callers look for "FlatA-101", not "Flat A-101".
        return text.remove(QRegularExpression(QStringLiteral("\\s")));
    }

    // The window's own Ledger Account page, with a statement shown.
    static const LedgerAccountPage* shown_account(const MainWindow& w)
    {
        const auto* p = dynamic_cast<const LedgerAccountPage*>(w.page_widget(QStringLiteral("Ledger Account")));
        // The page reads its statement on a worker, so statement() is looked at only after loading
        // has ended.
        if (p)
            wait_loaded(*p);
        return p && p->statement() ? p : nullptr;
    }

    // Null until window(true) has registered the view.
    RecordingLedgerView* ledger_view = nullptr;
};

TEST_F(ReportPagesTest, TrialBalanceListsLedgersChecksTotalsAndSortsAmountsByValue)
{
    seed();
    // Puts 1,200 among the closing debits beside smaller amounts such as 250, the pair that a sort
    // by text would put the wrong way round.
    jv(QStringLiteral("2025-06-25"), salary, creditor2, 1200);
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    QTableView* t = tb->table();
    ASSERT_GT(shown_rows(t), 5);
    // Column 1 holds the ledger name and column 8 the closing debit; rows are found by name
    // because their order is not part of this check.
    const int rent_row = row_of(t, 1, QStringLiteral("Rent"));
    ASSERT_GE(rent_row, 0);
    EXPECT_EQ(cell_text(t, rent_row, 8), fmt_money(500));
    EXPECT_EQ(cell_colour(t, rent_row, 8), QColor(theme::at(QStringLiteral("accent"))));
    EXPECT_TRUE(tb->status_label()->text().contains(QStringLiteral("\u2713 Balanced")));
    EXPECT_TRUE(tb->status_label()->text().startsWith(QString::number(shown_rows(t)) + QStringLiteral(" ledgers")));

    // Closing debits ascending by value: as text, "€ 1,200.00" would come before "€ 250.00".
    t->sortByColumn(8, Qt::AscendingOrder);
    QVector<double> shown;
    // SORT_ROLE gives the number behind the formatted text, so the order is checked on values and
    // not on how they are written.
    for (int r = 0; r < shown_rows(t); ++r)
        shown << cell_data(t, r, 8, table_utils::SORT_ROLE).toDouble();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // Without a four-digit amount in the column, is_sorted would hold for a sort by text too and
    // prove nothing.
    EXPECT_GE(shown.back(), 1000.0);
    // The user's sort holds over the next refresh.
    tb->refresh();
    EXPECT_EQ(t->horizontalHeader()->sortIndicatorSection(), 8);

    // The name is printed as "Flat A-101"; printed_text has removed the space.
    EXPECT_TRUE(printed_text(*tb).contains(QStringLiteral("FlatA-101")));
}

// A refresh that finds the books as they were keeps the table as it is (its
// place, its selection and its widths); one after a posting, or after a
// switch of theme, shows the new amounts and colours.
TEST_F(ReportPagesTest, TrialBalanceKeepsItsTableWhenNothingChanged)
{
    seed();
    // The theme mode belongs to the process and not to this fixture, so it is put back even when
    // an ASSERT leaves the test early.
    const auto light = qScopeGuard([] { theme::set_theme_mode(QStringLiteral("light")); });
    theme::set_theme_mode(QStringLiteral("light"));
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    QTableView* t = tb->table();
    const int rent_row = row_of(t, 1, QStringLiteral("Rent"));
    ASSERT_GE(rent_row, 0);
    // A selected row is something a model reset would lose, which makes it a second witness beside
    // the reset count.
    t->selectRow(rent_row);
    const QString status = tb->status_label()->text();
    // Connected after the first fill, so that one is not counted. The count runs on through the
    // test: 0 after an idle refresh, 1 after the posting, 2 after the theme switch.
    QSignalSpy reset(t->model(), &QAbstractItemModel::modelReset);

    tb->refresh();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(t->currentIndex().row(), rent_row);
    EXPECT_EQ(tb->status_label()->text(), status);

    // Moves 100 from bank to rent: Rent goes from 500 to 600 and the bank from 400 to 300.
    jv(QStringLiteral("2025-06-25"), rent, bank, 100);
    tb->refresh();
    EXPECT_EQ(reset.count(), 1);
    // The row is looked up again because a rebuilt table may place the ledger elsewhere than
    // rent_row.
    EXPECT_EQ(cell_text(t, row_of(t, 1, QStringLiteral("Rent")), 8), fmt_money(600));
    EXPECT_EQ(cell_text(t, row_of(t, 1, QStringLiteral("Bank OD Account")), 8), fmt_money(300));

    const QColor light_accent(theme::at(QStringLiteral("accent")));
    theme::set_theme_mode(QStringLiteral("dark"));
    // If both themes had the same accent, the colour check below would pass on a table that was
    // not redrawn.
    ASSERT_NE(QColor(theme::at(QStringLiteral("accent"))), light_accent);
    tb->refresh();
    // The books did not change between these two refreshes, so the second reset is owed to the
    // theme alone.
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(cell_colour(t, row_of(t, 1, QStringLiteral("Rent")), 8), QColor(theme::at(QStringLiteral("accent"))));
}

// At the width a 1366-pixel window leaves it, wide amounts do not squeeze a long ledger name.
TEST_F(ReportPagesTest, TrialBalanceShowsLongLedgerNamesWhole)
{
    seed();
    const QString name = QStringLiteral("Maintenance Charges Receivable from Members of Tower B Wing");
    // Only the name changes and the id stays, so the lines already posted to this ledger follow
    // it.
    exec(QStringLiteral("UPDATE ledgers SET name = ? WHERE id = ?"), {name, debtor2});
    // An opening of 12,345,678.90 makes the amount columns wide, and they then compete with the
    // name for the room.
    exec(QStringLiteral("UPDATE ledgers SET opening_balance = 12345678.9, opening_type = 'Dr' WHERE id = ?"), {cash});
    auto tb = make_page<TrialBalancePage>();
    // 1366 less 220 leaves the page 1146 pixels.
    tb->resize(1366 - 220, 640);
    // Shown before the refresh, so that the columns are fitted to a viewport that already has its
    // real size.
    show_and_wait(tb.get());
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    // One layout pass may post another, so several rounds of events run before the widths are
    // read.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QTableView* t = tb->table();
    const int row = row_of(t, 1, name);
    ASSERT_GE(row, 0);
    // The size hint covers the cell's margins as well as its text, so a column at least this wide
    // shows the name without cutting it.
    EXPECT_GE(t->columnWidth(1), t->sizeHintForIndex(t->model()->index(row, 1)).width());
    // The amounts keep theirs too.
    for (int r = 0; r < shown_rows(t); ++r)
        for (int c = 4; c < t->model()->columnCount(); ++c)
            EXPECT_GE(t->columnWidth(c), t->fontMetrics().horizontalAdvance(cell_text(t, r, c))) << r << "," << c;
}

TEST_F(ReportPagesTest, TrialBalanceDrillsIntoTheLedgerAccountOfTheClickedRow)
{
    seed();
    auto w = window(true);
    auto* tb = hosted<TrialBalancePage>(*w, "Trial Balance");
    ASSERT_NE(tb, nullptr);
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    // The row is found before the date changes. No refresh follows, so the table and this row
    // number stay as they are.
    const int row = row_of(tb->table(), 1, QStringLiteral("Rent"));
    set_as_of(*tb, "2025-07-15"); // changed, not refreshed: the drill takes the new date
    // The signal is emitted directly, with no mouse. Column 3 is not the name column, so the drill
    // has to find the ledger from the row and not from the clicked cell.
    emit tb->table()->doubleClicked(tb->table()->model()->index(row, 3));
    const LedgerAccountPage* account = shown_account(*w);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->statement()->ledger, QStringLiteral("Rent"));
    EXPECT_EQ(account->statement()->to_date, QStringLiteral("2025-07-15"));
    EXPECT_EQ(current_label(*w), QStringLiteral("Ledger Account"));
}

// A new bank ledger opened with no counterpart: both statements name the gap
// on a line of its own, and the trial balance does not call such books
// balanced: its footer says which openings exceed which, and by how much.
TEST_F(ReportPagesTest, OpeningsOutOfBalanceAreNamedNotLeftAsADiff)
{
    seed();
    // Cash gets a debit opening and no ledger gets the matching credit, so the openings are apart
    // by the whole 500,000.
    exec(QStringLiteral("UPDATE ledgers SET opening_balance = 500000, opening_type = 'Dr' WHERE id = ?"), {cash});
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    const int gap = row_of(tb->table(), 1, QStringLiteral("Difference in opening balances"));
    ASSERT_GE(gap, 0);
    EXPECT_EQ(cell_text(tb->table(), gap, 5), fmt_money(500000)); // opening Cr
    EXPECT_EQ(cell_text(tb->table(), gap, 9), fmt_money(500000)); // closing Cr
    const QString status = tb->status_label()->text();
    // The gap line fills the credit side, yet the footer must not take that for balanced books.
    EXPECT_FALSE(status.contains(QStringLiteral("Balanced"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("\u26A0 Opening balances differ: debits exceed credits by ") +
                                fmt_money(500000)))
        << status.toStdString();
    // The status line carries its colour in the text itself, so the theme's value can be searched
    // for there.
    EXPECT_TRUE(status.contains(theme::at(QStringLiteral("danger")))) << status.toStdString();
    // Openings short on the debit side read the other way round.
    exec(QStringLiteral("UPDATE ledgers SET opening_balance = 1234.5, opening_type = 'Cr' WHERE id = ?"), {cash});
    // A credit opening of 1,234.50 turns the sides round, so both wordings of the sentence are
    // covered.
    tb->refresh();
    EXPECT_TRUE(tb->status_label()->text().contains(QStringLiteral("credits exceed debits by ") + fmt_money(1234.5)))
        << tb->status_label()->text().toStdString();
    // Back to the debit opening, because the balance sheet below expects the gap of 500,000 again.
    exec(QStringLiteral("UPDATE ledgers SET opening_balance = 500000, opening_type = 'Dr' WHERE id = ?"), {cash});

    auto bs = make_page<BalanceSheetPage>();
    set_as_of(*bs, "2025-06-30");
    bs->refresh();
    const int heading = row_of(bs->liabilities_table(), 0, QStringLiteral("Difference in opening balances"));
    ASSERT_GE(heading, 0); // grouped: its own heading, then the line
    EXPECT_EQ(cell_text(bs->liabilities_table(), heading + 1, 2), fmt_money(500000));
    // section() drops the caption, which differs between the two sides, and keeps what follows the
    // first ": ", so only the amounts are compared.
    EXPECT_EQ(bs->liabilities_total()->text().section(QStringLiteral(": "), 1),
              bs->assets_total()->text().section(QStringLiteral(": "), 1));
    // It balances on that line, and says so as the trial balance does.
    EXPECT_TRUE(bs->status_label()->text().contains(QStringLiteral("Diff: ") + fmt_money(0)));
    EXPECT_TRUE(bs->status_label()->text().contains(
        QStringLiteral("\u26A0 Opening balances differ: debits exceed credits by ") + fmt_money(500000)))
        << bs->status_label()->text().toStdString();
}

TEST_F(ReportPagesTest, DrillWithoutALedgerAccountPageStaysPut)
{
    seed();
    auto w = window(false);
    auto* bs = hosted<BalanceSheetPage>(*w, "Balance Sheet");
    ASSERT_NE(bs, nullptr);
    // The window has to be on the Balance Sheet before the double click, or staying put could not
    // be told from never having been there.
    w->select_page(w->page_index(QStringLiteral("Balance Sheet")));
    emit bs->assets_table()->doubleClicked(bs->assets_table()->model()->index(0, 0));
    EXPECT_EQ(current_label(*w), QStringLiteral("Balance Sheet"));
    // A double click that leads nowhere must also do so without a message box.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ReportPagesTest, ProfitAndLossShowsBothSidesAndTheNet)
{
    seed();
    auto w = window(true);
    auto* pl = hosted<ProfitLossPage>(*w, "P & L");
    ASSERT_NE(pl, nullptr);
    set_period(*pl, "2025-04-01", "2025-06-30");
    pl->refresh();
    // Income 300 + 600; expenses rent 500 + repairs 800.
    EXPECT_EQ(pl->parts().income_total->text(), QStringLiteral("Total Income: ") + fmt_money(900));
    EXPECT_EQ(pl->parts().expense_total->text(), QStringLiteral("Total Expenses: ") + fmt_money(1300));
    // The loss is said by the caption alone: no negative amount under "Loss".
    EXPECT_EQ(pl->parts().net_caption->text(), QStringLiteral("Net Loss"));
    // 900 of income less 1,300 of expenses is -400, shown here without its sign.
    EXPECT_EQ(pl->parts().net_label->text(), fmt_money(400));
    EXPECT_TRUE(pl->status_label()->text().endsWith(QStringLiteral("Net Loss: ") + fmt_money(400)));

    pl->search_box()->setText(QStringLiteral("repairs"));
    // The filter hides rows but leaves them in the model, so only the visible rows are collected.
    EXPECT_EQ(column(pl->parts().expense_table, 0, true), QStringList{QStringLiteral("Repairs Purchase")});
    EXPECT_TRUE(column(pl->parts().income_table, 0, true).isEmpty());

    // Rent is filtered out of the view: shown again for the double click.
    pl->search_box()->clear();
    // The row number is a model row, searched by name while the filter is clear.
    emit pl->parts().expense_table->doubleClicked(
        pl->parts().expense_table->model()->index(row_of(pl->parts().expense_table, 0, QStringLiteral("Rent")), 2));
    // The filter goes back on now because the print-out at the end has to follow it. The drill has
    // already happened and is not touched.
    pl->search_box()->setText(QStringLiteral("repairs"));
    const LedgerAccountPage* account = shown_account(*w);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->statement()->ledger, QStringLiteral("Rent"));
    EXPECT_EQ(account->statement()->from_date, QStringLiteral("2025-04-01"));
    EXPECT_EQ(account->statement()->to_date, QStringLiteral("2025-06-30"));

    const QString printed = printed_text(*pl);
    EXPECT_TRUE(printed.contains(QStringLiteral("RepairsPurchase")));
    // The filter works on both sides at once: the income line is missing from the print because
    // its name lacks "repairs".
    EXPECT_FALSE(printed.contains(QStringLiteral("MaintenanceCharges"))); // filtered out on screen
}

TEST_F(ReportPagesTest, BalanceSheetGroupsByDefaultAndFiltersOnlyTheFlatListing)
{
    seed();
    auto bs = make_page<BalanceSheetPage>();
    set_as_of(*bs, "2025-06-30");
    bs->refresh();
    QTableView* assets = bs->assets_table();
    ASSERT_GT(shown_rows(assets), 0);
    // Sorting is off in the grouped form, since it would part the lines from their headings.
    EXPECT_FALSE(assets->isSortingEnabled());
    const int debtors = row_of(assets, 0, QStringLiteral("Sundry Debtors"));
    ASSERT_GE(debtors, 0);
    EXPECT_TRUE(cell_bold(assets, debtors, 0));
    // A ledger stands under its bold heading with four spaces in front, which are part of the
    // cell's text.
    EXPECT_EQ(cell_text(assets, debtors + 1, 0).left(4), QStringLiteral("    "));
    // With no filter targets the search box has no rows to hide, so a heading cannot lose its
    // lines.
    EXPECT_TRUE(bs->filter_targets().isEmpty());
    EXPECT_TRUE(bs->status_label()->text().startsWith(QStringLiteral("As of: 2025-06-30  |  Assets: ")));

    // No refresh follows: changing the format has to rebuild the listing by itself.
    bs->format_combo()->setCurrentIndex(1); // Flat
    EXPECT_TRUE(assets->isSortingEnabled());
    EXPECT_EQ(bs->filter_targets().size(), 2);
    bs->search_box()->setText(QStringLiteral("flat a"));
    // The search ignores case: "flat a" finds "Flat A-101" but not "Flat B-202".
    EXPECT_EQ(column(assets, 0, true), QStringList{QStringLiteral("Flat A-101")});

    EXPECT_TRUE(printed_text(*bs).contains(QStringLiteral("FlatA-101")));
}

TEST_F(ReportPagesTest, ReceiptsAndPaymentsCountsEachTypeAndSumsTheActivity)
{
    seed();
    auto rp = make_page<ReceiptsPaymentsPage>();
    set_period(*rp, "2025-04-01", "2025-06-30");
    rp->refresh();
    QTableView* t = rp->table();
    // The order is fixed and a type without vouchers keeps its row, as Contra does with a count of
    // 0.
    EXPECT_EQ(column(t, 0),
              (QStringList{QStringLiteral("Receipts"), QStringLiteral("Payments"), QStringLiteral("Sales"),
                           QStringLiteral("Purchases"), QStringLiteral("Journal Entries"), QStringLiteral("Contra")}));
    // seed() posts one voucher each of the first four types; the three journals come from the
    // small book.
    EXPECT_EQ(column(t, 1), (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                         QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("0")}));
    EXPECT_EQ(cell_colour(t, 0, 0), QColor(theme::at(QStringLiteral("receipt"))));
    // 250 + 300 + 600 + 800 + journals 300 + 400 + 500.
    EXPECT_EQ(rp->status_label()->text(),
              QStringLiteral("Period: 01-Apr-2025  \u2192  30-Jun-2025  |  Total activity: ") + fmt_money(3150));
    EXPECT_TRUE(printed_text(*rp).contains(QStringLiteral("JournalEntries")));
}

TEST_F(ReportPagesTest, BankBookShowsClearedMarksAndOpensTheVoucher)
{
    seed();
    // Only the bank line of this one voucher is marked as cleared, so the tick must stand on the
    // first row and the other two stay empty.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-12' WHERE voucher_id = ? AND ledger_id = ?"),
         {v_receipt, bank});
    auto w = window(false);
    auto* bb = hosted<BankBookPage>(*w, "Bank Book");
    ASSERT_NE(bb, nullptr);
    set_period(*bb, "2025-04-01", "2025-06-30");
    bb->refresh();
    const QList<record_table::RecordTable*> tables = bb->book_tables();
    ASSERT_EQ(tables.size(), 1);
    record_table::RecordTable* t = tables[0];
    // Asserted because column 9, read next, exists only in a table of ten columns; the cash book
    // has nine.
    ASSERT_EQ(t->model()->columnCount(), 10);
    EXPECT_EQ(column(t, 9), (QStringList{QStringLiteral("\u2713"), QString(), QString()}));
    EXPECT_EQ(column(t, 2),
              (QStringList{QStringLiteral("JOURNAL"), QStringLiteral("PAYMENT"), QStringLiteral("JOURNAL")}));
    EXPECT_EQ(bb->status_label()->text(), QStringLiteral("1 ledger(s)  |  3 transactions"));

    // Sorted newest first, the double-click still opens the clicked row's voucher.
    t->sortByColumn(0, Qt::DescendingOrder);
    // Looked up after the sort, so this is the row's new place; a link kept by the old row number
    // would open another voucher.
    const int payment_row = row_of(t, 2, QStringLiteral("PAYMENT"));
    emit t->doubleClicked(t->model()->index(payment_row, 5));
    EXPECT_EQ(current_label(*w), QStringLiteral("Post Voucher"));
    const QString printed = printed_text(*bb);
    EXPECT_TRUE(printed.contains(QStringLiteral("BankODAccount")));
    // fmt_money writes a space after the currency sign, so the expected text loses its spaces as
    // the printed text did.
    EXPECT_TRUE(printed.contains(QStringLiteral("ClosingBalance:") + fmt_money(400).remove(QLatin1Char(' '))));
}

// Counts the cells the item views measure.
class CellMeasureCounter : public QProxyStyle {
public:
    // Stands on Fusion, so the sizes passed through do not depend on the platform's own style.
    CellMeasureCounter() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    // Counts the request and hands it on unchanged, so the columns get the same widths as without
    // the counter.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_ItemViewItem)
            ++measured;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    // Mutable because the style is asked through a const method.
    mutable int measured = 0;
};

// A long book fits its columns once, to about a screenful of rows: styling
// and placing a filled table made it measure them again at every step.
TEST_F(ReportPagesTest, ALongBookMeasuresItsColumnsOnceOnAScreenful)
{
    // Far more rows than a screenful: with nine fitted columns, measuring every row once would
    // take 1,350 cells, while the bound of 60 per column allows 540.
    const int lines = 150;
    for (int i = 0; i < lines; ++i)
        jv(QStringLiteral("2025-05-01"), bank, sales, 10 + i);
    auto* counter = new CellMeasureCounter;
    // The application takes ownership of the style, so counter is valid only until the next
    // setStyle call.
    QApplication::setStyle(counter);
    {
        // The inner block destroys the page before the counting style is replaced, so no widget of
        // the test outlives the style it was shown with.
        auto bb = make_page<BankBookPage>();
        set_period(*bb, "2025-04-01", "2025-06-30");
        bb->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bb.get()));
        // The first turn fills the table and the second refreshes it; each has to stay within the
        // bound by itself.
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            counter->measured = 0;
            bb->refresh();
            // Layout work put off to the event loop belongs to this refresh and is counted with
            // it.
            QCoreApplication::processEvents();
            ASSERT_EQ(bb->book_tables().size(), 1);
            record_table::RecordTable* t = bb->book_tables()[0];
            EXPECT_EQ(shown_rows(t), lines);
            int fitted = 0;
            // A stretched column takes the width left over and is not fitted to its contents, so
            // it adds nothing to the allowance.
            for (int c = 0; c < t->model()->columnCount(); ++c)
                fitted += t->horizontalHeader()->sectionResizeMode(c) != QHeaderView::Stretch ? 1 : 0;
            // A count of zero would mean the style was not consulted, and the upper bound would
            // then prove nothing.
            EXPECT_GT(counter->measured, 0);
            EXPECT_LE(counter->measured, fitted * 60);
        }
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

TEST_F(ReportPagesTest, CashBookHasNoClearedColumnAndNotesAnEmptyPeriod)
{
    seed();
    auto cb = make_page<CashBookPage>();
    // No cash is posted in January 2025, but the ledger still gets its table, along with a note.
    set_period(*cb, "2025-01-01", "2025-01-31");
    cb->refresh();
    ASSERT_EQ(cb->book_tables().size(), 1);
    EXPECT_EQ(cb->book_tables()[0]->model()->columnCount(), 9);
    bool noted = false;
    // The note is found by its text among all labels of the page, wherever the page has put it.
    for (const QLabel* l : cb->findChildren<QLabel*>())
        noted = noted || l->text() == QLatin1String("(no transactions in this period)");
    EXPECT_TRUE(noted);
}

TEST_F(ReportPagesTest, AgingPagesEndWithABoldTotalRow)
{
    seed();
    auto rec = make_page<ReceivablesAgingPage>();
    set_as_of(*rec, "2025-06-30");
    rec->refresh();
    QTableView* t = rec->table();
    ASSERT_GE(shown_rows(t), 2);
    const int last = shown_rows(t) - 1;
    EXPECT_EQ(cell_text(t, last, 0), QStringLiteral("TOTAL"));
    EXPECT_TRUE(cell_bold(t, last, 5));
    // last serves twice: as the index of the TOTAL row it is also the number of debtor rows above
    // it. Three rows give last = 2, so two debtors.
    EXPECT_EQ(rec->status_label()->text(),
              QStringLiteral("As on 30-Jun-2025  |  %1 debtor(s) with outstanding").arg(last));
    EXPECT_EQ(t->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Customer"));

    auto pay = make_page<PayablesAgingPage>();
    set_as_of(*pay, "2025-06-30");
    pay->refresh();
    EXPECT_EQ(column(pay->table(), 0), (QStringList{QStringLiteral("Power Co"), QStringLiteral("TOTAL")}));
    // Power Co billed 800 and was paid 300, which leaves 500.
    EXPECT_EQ(cell_text(pay->table(), 0, 5), fmt_money(500));
    EXPECT_TRUE(printed_text(*pay).contains(QStringLiteral("PowerCo")));
}

TEST_F(ReportPagesTest, BillWiseListsOpenBillsAndSwitchesToCreditorsAtOnce)
{
    seed();
    auto bw = make_page<BillWiseOutstandingPage>();
    // From 10 April to 30 September is 173 days: 20 left in April, then 31, 30, 31, 31 and 30.
    set_as_of(*bw, "2025-09-30");
    bw->refresh();
    EXPECT_EQ(column(bw->table(), 0), QStringList{QStringLiteral("Flat B-202")});
    // The receipt went on account: the bill stays open in full, 173 days old.
    EXPECT_EQ(cell_text(bw->table(), 0, 3), QStringLiteral("173"));
    EXPECT_EQ(cell_text(bw->table(), 0, 5), fmt_money(600));
    // An age of 173 days is past 90, so the whole 600 belongs in the last bucket and the one
    // before it stays at zero.
    EXPECT_EQ(bw->bucket_label(QStringLiteral("b61_90"))->text(), fmt_money(0));
    EXPECT_EQ(bw->bucket_label(QStringLiteral("b90p"))->text(), fmt_money(600));
    EXPECT_EQ(cell_colour(bw->table(), 0, 5), QColor(theme::at(QStringLiteral("danger"))));

    // No refresh is called: choosing the other group has to reload the list by itself.
    bw->group_combo()->setCurrentIndex(1);
    EXPECT_EQ(column(bw->table(), 0), QStringList{QStringLiteral("Power Co")});
    EXPECT_TRUE(bw->status_label()->text().contains(QStringLiteral("across creditor accounts")));
    bw->search_box()->setText(QStringLiteral("nobody"));
    EXPECT_TRUE(column(bw->table(), 0, true).isEmpty());
    // The print-out follows the filter, so it is cleared before Power Co is looked for there.
    bw->search_box()->clear();
    EXPECT_TRUE(printed_text(*bw).contains(QStringLiteral("PowerCo")));
}

// The period picker of a worksheet row, opened as a click on its cell opens it.
static QComboBox* open_period_picker(QTableView* ws, int row)
{
    const QModelIndex cell = ws->model()->index(row, 3);
    // A row_of result of -1 or a row past the end gives no valid cell, and the caller gets null
    // instead of a picker.
    if (!cell.isValid())
        return nullptr;
    ws->edit(cell);
    // While a cell is being edited, indexWidget returns its editor; the cast gives null if that is
    // not a combo box.
    return qobject_cast<QComboBox*>(ws->indexWidget(cell));
}

TEST_F(ReportPagesTest, CashFlowChoiceIsSavedAndProjectedOnTheRefreshedDate)
{
    seed();
    auto cf = make_page<CashFlowPlanningPage>();
    // Storing a choice needs the right to do so, which this actor has and the auditor of the
    // refused case lacks.
    cf->set_actor(Actor::books_owner());
    set_as_of(*cf, "2025-06-30");
    cf->refresh();
    QTableView* ws = cf->worksheet();
    ASSERT_GE(shown_rows(ws), 1);
    const int row = row_of(ws, 0, QStringLiteral("Power Co"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell_text(ws, row, 3), QStringLiteral("\u2014 not scheduled \u2014"));
    // No widget per row (a large society has thousands): the picker is made
    // for the cell being edited.
    EXPECT_TRUE(ws->findChildren<QComboBox*>().isEmpty());
    QComboBox* combo = open_period_picker(ws, row);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 0); // nothing stored yet, and refreshing stored nothing
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cashflow_expectations")), 0);

    // The date field moves on without a refresh: the worksheet still shows
    // 30 June's items and periods, so the projection must stay on 30 June,
    // on the items the worksheet shows (not a bill booked since).
    set_as_of(*cf, "2025-09-30");
    jv(QStringLiteral("2025-06-20"), purchase, creditor2, 10);
    // Setting the index acts as the user's pick: the choice is stored and projected within this
    // call, so the checks can follow at once.
    combo->setCurrentIndex(1);
    // The item shows a period's text but carries its start date as data, and the data is what gets
    // stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT period_start FROM cashflow_expectations WHERE kind = 'OUT'")).toString(),
              combo->itemData(1).toString());
    EXPECT_EQ(cf->refreshed_as_of(), QStringLiteral("2025-06-30"));
    EXPECT_TRUE(cf->status_label()->text().startsWith(QStringLiteral("As on 30-Jun-2025")));
    QTableView* fc = cf->forecast_table();
    EXPECT_EQ(cell_text(fc, 1, 0), combo->itemText(1));
    double expected_out = 0.0;
    // Row 0 stands before the periods and is left out. One item is scheduled, so the sum is a
    // single amount plus zeros, and comparing the doubles exactly is sound.
    for (int r = 1; r < shown_rows(fc); ++r)
        expected_out += cell_data(fc, r, 2, table_utils::SORT_ROLE).toDouble();
    EXPECT_EQ(expected_out, cell_data(ws, row, 2, table_utils::SORT_ROLE).toDouble());
    EXPECT_TRUE(messages.isEmpty());

    // The row shows the choice, and it prints in the "Expect by" column.
    const QString chosen = combo->itemText(1);
    EXPECT_EQ(cell_text(ws, row, 3), chosen);
    EXPECT_TRUE(printed_text(*cf).contains(QString(chosen).remove(QRegularExpression(QStringLiteral("\\s")))));

    // A later refresh on that date shows the stored choice on the row and in its picker.
    set_as_of(*cf, "2025-06-30");
    // On the same date as the first refresh the picker offers the same periods, so the stored
    // choice has to be at index 1 again.
    cf->refresh();
    ws = cf->worksheet();
    const int again = row_of(ws, 0, QStringLiteral("Power Co"));
    ASSERT_GE(again, 0);
    EXPECT_EQ(cell_text(ws, again, 3), chosen);
    QComboBox* reopened = open_period_picker(ws, again);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->currentIndex(), 1);
}

TEST_F(ReportPagesTest, EveryReportPageIsInTheMenuAndRefreshesWhenShown)
{
    seed();
    auto w = window(false);
    for (const char* label : {"Trial Balance", "P & L", "Balance Sheet", "Cash Book", "Bank Book", "Rcpts & Pmts",
                              "Receivables Aging", "Payables Aging", "Bill-wise Outstanding", "Cash-Flow Planning"}) {
        auto* page = hosted<ReportBase>(*w, label);
        ASSERT_NE(page, nullptr) << label;
        // refresh() is not called here: selecting the page has to fill its status line. hosted()
        // has set the recorded dialogs before that, so a page that fails to load would leave a
        // message.
        w->select_page(w->page_index(QString::fromUtf8(label)));
        EXPECT_FALSE(page->status_label()->text().isEmpty()) << label;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ReportPagesTest, RefusedCashFlowChoiceGoesBackAndSaysWhy)
{
    seed();
    auto cf = make_page<CashFlowPlanningPage>();
    // Only the name is filled in and the rest keeps its defaults, which do not include the right
    // to store.
    Actor auditor;
    auditor.name = QStringLiteral("Auditor");
    cf->set_actor(auditor); // may read, may not store a choice
    set_as_of(*cf, "2025-06-30");
    cf->refresh();
    QComboBox* combo = open_period_picker(cf->worksheet(), 0);
    ASSERT_NE(combo, nullptr);
    // Cell and status are copied before the attempt, so the checks can show that the refusal left
    // both as they were.
    const QString shown = cell_text(cf->worksheet(), 0, 3);
    const QString status = cf->status_label()->text();
    combo->setCurrentIndex(2);
    // The picker is back on its first entry as soon as setCurrentIndex returns, since nothing was
    // stored for this row.
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cashflow_expectations")), 0);
    // Exactly one warning: setting the picker back must not count as a new choice, which would be
    // refused and reported again.
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings()[0].text.contains(QStringLiteral("permission")));
    EXPECT_EQ(cf->status_label()->text(), status);
    EXPECT_EQ(cell_text(cf->worksheet(), 0, 3), shown);
}
