// Tables that read their records a window at a time as they are shown
// (the Bank Book, Bill-wise Outstanding), when the file fails under them
// after the page loaded: the table asked for rows further down in a paint
// or a sort. The failure never leaves the paint or the sort; the page says
// why once, as a failed refresh does; what could not be read shows as
// blank rows and is not read again on every paint; a refresh reads again.

#include "core/books/account_tree.h"
#include "core/books/bill_wise.h"
#include "tests/support/print_out.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/record_table.h"
#include "ui/reports/bill_wise_report_page.h"
#include "ui/reports/reports_page_books.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace {

constexpr int BANK_LINES = 300;  // a few of the Bank Book's blocks
constexpr int OPEN_BILLS = 900;  // a few of Bill-wise Outstanding's windows

// A row's texts as the table shows them.
QStringList windowed_row_texts(const QTableView* t, int row)
{
    QStringList out;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        out << cell_text(t, row, c);
    return out;
}

bool all_empty(const QStringList& texts)
{
    return std::all_of(texts.begin(), texts.end(), [](const QString& s) { return s.isEmpty(); });
}

// Paints the rows from `row` on as the user scrolling to them sees them:
// the table brought there, a few rows of its viewport drawn.
void paint_rows_from(QTableView* t, int row)
{
    t->scrollTo(t->model()->index(row, 0), QAbstractItemView::PositionAtTop);
    const QRect first = t->visualRect(t->model()->index(row, 0));
    (void)t->viewport()->grab(QRect(0, first.top(), t->viewport()->width(), first.height() * 6));
}

// Sorts by the last amount column, as a click on its heading does: every
// record's value is asked for.
void sort_by_amount(QTableView* t) { t->sortByColumn(t->model()->columnCount() > 6 ? 8 : 5, Qt::DescendingOrder); }

// The rows of a print-out's table (its headings included), and how many
// of them are blank.
struct PrintedRows {
    int rows = 0;
    int blank = 0;
};
PrintedRows printed_rows(const QTextDocument& doc)
{
    PrintedRows out;
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        const auto* table = qobject_cast<const QTextTable*>(frame);
        if (!table)
            continue;
        for (int r = 0; r < table->rows(); ++r) {
            ++out.rows;
            bool blank = true;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it)
                    blank = blank && it.currentBlock().text().trimmed().isEmpty();
            }
            out.blank += blank ? 1 : 0;
        }
    }
    return out;
}

} // namespace

class RecordWindowsReadTest : public ReportPageTest {
protected:
    // A bank of its own with BANK_LINES receipts, and a flat with
    // OPEN_BILLS open bills.
    void grow()
    {
        AccountTree tree(*db, company);
        LedgerFields bank_fields;
        bank_fields.is_bank = true;
        savings =
            tree.add_ledger(QStringLiteral("Canara Bank Savings"), QStringLiteral("Bank Accounts"), bank_fields);
        for (int i = 0; i < BANK_LINES; ++i)
            post(voucher_type::RECEIPT, QStringLiteral("2025-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                 {dr(savings, 100 + i), cr(sales, 100 + i)}, QStringLiteral("Dues %1").arg(i));
        const qint64 v = jv(QStringLiteral("2025-04-01"), debtor2, sales, 100);
        BillWiseEngine bills(*db, company);
        Transaction tx(*db);
        for (int i = 0; i < OPEN_BILLS; ++i)
            bills.record_bill(debtor2, QStringLiteral("INV-%1").arg(i),
                              QDate(2025, 1, 1).addDays(i % 200).toString(Qt::ISODate), 100 + i, v);
        tx.commit();
    }

    qint64 savings = 0;

    struct Shown {
        std::unique_ptr<ReportBase> page;
        record_table::RecordTable* table = nullptr;
    };

    // One of the two pages, loaded and shown.
    struct WindowedPage {
        const char* title;
        const char* read_from; // the table its windows read
        std::function<Shown()> show;
    };
    QVector<WindowedPage> pages()
    {
        return {
            {"Bank Book", "voucher_lines",
             [this] {
                 auto p = make_page<BankBookPage>();
                 set_period(*p, "2025-04-01", "2025-06-30");
                 p->refresh();
                 // The bank with the most lines.
                 record_table::RecordTable* table = nullptr;
                 for (record_table::RecordTable* t : p->book_tables())
                     if (!table || t->row_count() > table->row_count())
                         table = t;
                 return shown(std::move(p), table);
             }},
            {"Bill-wise Outstanding", "bill_references",
             [this] {
                 auto p = make_page<BillWiseOutstandingPage>();
                 set_as_of(*p, "2025-09-30");
                 p->refresh();
                 record_table::RecordTable* table = p->table();
                 return shown(std::move(p), table);
             }},
        };
    }

    // How the table asks for the records not read yet.
    struct Asking {
        const char* how;
        std::function<void(QTableView*, int row)> ask;
        bool row_unread_after; // the row asked for is one the failed read would have given
    };
    static QVector<Asking> askings()
    {
        return {
            {"painting rows further down", paint_rows_from, true},
            {"sorting by an amount", [](QTableView* t, int) { sort_by_amount(t); }, false},
        };
    }

    void rename(const QString& from, const QString& to)
    {
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to));
    }

private:
    Shown shown(std::unique_ptr<ReportBase> page, record_table::RecordTable* table)
    {
        show_and_wait(page.get());
        return {std::move(page), table};
    }
};

TEST_F(RecordWindowsReadTest, AReadFailingAsTheTableIsShownIsToldOnceAndARefreshReadsAgain)
{
    grow();
    for (const WindowedPage& page : pages())
        for (const Asking& asking : askings()) {
            SCOPED_TRACE(std::string(page.title) + ", " + asking.how);
            messages.clear();
            const int row = 250; // beyond the first window of either page
            // What the row shows when every read goes through.
            QStringList expected;
            {
                Shown whole = page.show();
                ASSERT_NE(whole.table, nullptr);
                ASSERT_GT(whole.table->row_count(), row + 10);
                asking.ask(whole.table, row);
                expected = windowed_row_texts(whole.table, row);
                ASSERT_FALSE(all_empty(expected));
            }
            Shown s = page.show();
            const QStringList first = windowed_row_texts(s.table, 0);
            ASSERT_FALSE(all_empty(first));
            ASSERT_TRUE(messages.isEmpty());

            const QString table = QString::fromLatin1(page.read_from);
            rename(table, table + QStringLiteral("_gone"));
            asking.ask(s.table, row); // must not throw into Qt
            // Said after the paint or the sort, not from inside it.
            EXPECT_TRUE(messages.isEmpty());
            ASSERT_EVENTUALLY(!warnings().isEmpty());
            ASSERT_EQ(warnings().size(), 1);
            EXPECT_EQ(warnings()[0].title, QString::fromLatin1(page.title));
            EXPECT_THAT(warnings()[0].text.toStdString(), ::testing::HasSubstr(page.read_from));
            if (asking.row_unread_after) {
                EXPECT_TRUE(all_empty(windowed_row_texts(s.table, row)))
                    << windowed_row_texts(s.table, row).join(u'|').toStdString();
                EXPECT_EQ(windowed_row_texts(s.table, 0), first); // what was read stays
                // For a look at the blank rows (ACCTARSK_SHOTS_DIR).
                save_theme_shots(s.table, QStringLiteral("%1_unread").arg(QString::fromLatin1(page.read_from)));
            }

            // Mended: the rows not read stay blank, painted again and again,
            // and nothing more is said until a refresh reads them.
            rename(table + QStringLiteral("_gone"), table);
            for (int i = 0; i < 3; ++i)
                paint_rows_from(s.table, row);
            drain_events();
            EXPECT_EQ(warnings().size(), 1);
            if (asking.row_unread_after) {
                EXPECT_TRUE(all_empty(windowed_row_texts(s.table, row)));
            }

            s.page->refresh_button()->click();
            // A sorted Bill-wise Outstanding reads its new report whole on
            // the worker before it shows it.
            if (const auto* bills = dynamic_cast<const BillWiseOutstandingPage*>(s.page.get()))
                ASSERT_EVENTUALLY(!bills->reading());
            asking.ask(s.table, row);
            EXPECT_EQ(windowed_row_texts(s.table, row), expected);
            drain_events();
            EXPECT_EQ(warnings().size(), 1);
        }
}

// Bill-wise Outstanding printed after a read failed under the shown table:
// while the file is still broken nothing is printed and the print says
// why; once mended, the print-out reads the bills again and has every one
// of them, never the blank rows the table shows.
TEST_F(RecordWindowsReadTest, APrintOutAfterAFailedReadHasNoBlankRows)
{
    grow();
    const WindowedPage page = pages()[1];
    ASSERT_STREQ(page.title, "Bill-wise Outstanding");
    for (const Asking& asking : askings()) {
        SCOPED_TRACE(asking.how);
        messages.clear();
        Shown s = page.show();
        auto* bills = dynamic_cast<BillWiseOutstandingPage*>(s.page.get());
        ASSERT_NE(bills, nullptr);
        const int count = s.table->row_count();
        // Its rows as the worker's text has them, then its pages drawn as
        // the preview draws them, to a file.
        QVector<PrintedRows> previewed;
        PrintTexts made(true);
        QStringList& texts = made.texts;
        QTemporaryDir out;
        report_ui::Dialogs d = recording();
        d.preview_pages = [&](QWidget*, const QString&, std::shared_ptr<const print_pages::Pages> pages) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageLayout(pages->setup.layout);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out.filePath(QStringLiteral("bills.pdf")));
            EXPECT_TRUE(print_pages::print(*pages, printer, CancelToken(), {}));
            ASSERT_EQ(texts.size(), 1);
            report_ui::PrintDocument doc;
            doc.setHtml(texts.takeFirst());
            previewed << printed_rows(doc);
        };
        s.page->set_dialogs(d);
        const auto print_and_wait = [&] {
            s.page->print_button()->click();
            ASSERT_EVENTUALLY(!bills->reading() && !s.page->printing());
            drain_events();
        };

        const QString table = QString::fromLatin1(page.read_from);
        rename(table, table + QStringLiteral("_gone"));
        asking.ask(s.table, 250);
        ASSERT_EVENTUALLY(!warnings().isEmpty() && !bills->reading());
        messages.clear();
        print_and_wait();
        EXPECT_TRUE(previewed.isEmpty());
        ASSERT_EQ(warnings().size(), 1);
        EXPECT_EQ(warnings()[0].title, QStringLiteral("Print"));
        EXPECT_THAT(warnings()[0].text.toStdString(), ::testing::HasSubstr(page.read_from));

        rename(table + QStringLiteral("_gone"), table);
        messages.clear();
        print_and_wait();
        EXPECT_TRUE(warnings().isEmpty());
        ASSERT_EQ(previewed.size(), 1);
        // The bills under their headings, then the balances not all in bills.
        const int balances =
            bills->accounts_box()->isVisibleTo(bills) ? bills->accounts_table()->model()->rowCount() + 1 : 0;
        EXPECT_EQ(previewed[0].rows, count + 1 + balances);
        EXPECT_EQ(previewed[0].blank, 0);
    }
}

// The Bank Book's print-out is made on the worker from the lines it reads
// there: the same text as the one made from the table on the GUI thread, in
// the book's order, searched and sorted.
TEST_F(RecordWindowsReadTest, TheBankBooksPrintOutMadeOnTheWorkerIsTheTablesOwn)
{
    grow();
    // Lines a search for the receipts leaves out.
    for (int i = 0; i < 120; ++i)
        post(voucher_type::PAYMENT, QStringLiteral("2025-06-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
             {dr(sales, 10 + i), cr(savings, 10 + i)}, QStringLiteral("Fee %1").arg(i));
    const WindowedPage page = pages()[0];
    ASSERT_STREQ(page.title, "Bank Book");
    struct Case {
        const char* what;
        const char* needle;
        bool sorted;
    };
    const Case cases[] = {
        {"in the book's order", "", false},
        {"searched", "dues", false},
        {"sorted by an amount", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        Shown s = page.show();
        if (*c.needle)
            s.page->search_box()->setText(QString::fromLatin1(c.needle));
        ASSERT_GT(s.table->row_count(), ReportBase::PRINTED_HERE);
        if (c.sorted)
            sort_by_amount(s.table);
        PrintTexts made(false);
        const QStringList& texts = made.texts;
        s.page->print_button()->click();
        EXPECT_TRUE(s.page->printing());
        ASSERT_EVENTUALLY(!s.page->printing() && !texts.isEmpty());
        EXPECT_TRUE(warnings().isEmpty());
        const QString here = s.page->build_print_html();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0], here);
        // A heading row per table shown, then its rows.
        int rows = 0;
        for (const QTableView* t : s.page->findChildren<QTableView*>())
            if (t->isVisibleTo(s.page.get()))
                rows += 1 + t->model()->rowCount();
        EXPECT_EQ(texts[0].count(QStringLiteral("<tr>")), rows);
    }
}
