// Bill-wise Outstanding over more open bills than a few windows of its
// table hold: what the table shows, sorted, searched and after a payment,
// and the figures above it, are the whole report's, row for row.

#include "core/books/account_tree.h"
#include "core/books/bill_wise.h"
#include "core/country/money_text.h"
#include "core/formats/pdf_reader.h"
#include "core/reports/bill_wise_open.h"
#include "core/migration/migrator.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/support/print_out.h"
#include "tests/support/widget_test.h"
#include "tests/support/worker_gate.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"
#include "ui/kit/work_progress.h"
#include "ui/reports/bill_wise_report_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>

namespace {

constexpr int BILL_PAGE_COLUMNS = 6;

// A row as the page shows it.
QStringList shown_bill(const bill_wise::AgingRow& r)
{
    return {r.party,
            r.bill_number.isEmpty() ? QStringLiteral("\u2014") : r.bill_number,
            r.bill_date,
            QString::number(r.age_days),
            fmt_money(r.bill_amount),
            fmt_money(r.pending_amount)};
}

QStringList table_row(const QTableView* t, int row)
{
    QStringList out;
    for (int c = 0; c < BILL_PAGE_COLUMNS; ++c)
        out << cell_text(t, row, c);
    return out;
}

QList<QStringList> table_rows(const QTableView* t)
{
    QList<QStringList> out;
    for (int r = 0; r < shown_rows(t); ++r)
        out << table_row(t, r);
    return out;
}

QList<QStringList> report_rows(const QVector<bill_wise::AgingRow>& rows)
{
    QList<QStringList> out;
    for (const bill_wise::AgingRow& r : rows)
        out << shown_bill(r);
    return out;
}

class BillWiseReportPageTest : public ReportPageTest {
protected:
    static constexpr const char* AS_OF = "2025-09-30";

    // Five flats with 1,700 bills between them (more than eight windows of
    // the table), of dates and amounts that repeat, one without a number.
    void grow_bills()
    {
        AccountTree tree(*db, company);
        const QStringList flats = {QStringLiteral("Flat C-3"), QStringLiteral("Flat A-1"), QStringLiteral("flat b-2"),
                                   QStringLiteral("Flat E-5"), QStringLiteral("Flat D-4")};
        QVector<qint64> ledgers;
        for (const QString& f : flats)
            ledgers << tree.add_ledger(f, QStringLiteral("Sundry Debtors"));
        const qint64 v = jv(QStringLiteral("2025-04-01"), ledgers[0], sales, 100);
        BillWiseEngine bills(*db, company);
        Transaction tx(*db);
        for (int i = 0; i < 1700; ++i) {
            const QDate d = QDate(2025, 1, 1).addDays((i * 37) % 260);
            const QString number = i == 77 ? QString() : QStringLiteral("INV-%1").arg(i);
            bill_ids << bills.record_bill(ledgers[(i * 7) % ledgers.size()], number, d.toString(Qt::ISODate),
                                          100 + (i * 13) % 400 + (i % 3) * 0.25, v);
        }
        tx.commit();
    }
    BillAging whole() const
    {
        return open_bills_aging(*db, company, QString::fromLatin1(AS_OF), bill_wise::DEBTORS);
    }
    // The figures above the table, and the status line's count.
    static QStringList figures(const BillWiseOutstandingPage& p)
    {
        QStringList out;
        for (const char* key : {"b0_30", "b31_60", "b61_90", "b90p", "total"})
            out << p.bucket_label(QString::fromLatin1(key))->text();
        out << p.status_label()->text().section(QStringLiteral("  |  "), 1, 1);
        return out;
    }
    static QStringList figures(const BillAging& a)
    {
        return {fmt_money(a.buckets.b0_30), fmt_money(a.buckets.b31_60), fmt_money(a.buckets.b61_90),
                fmt_money(a.buckets.b90p),  fmt_money(a.total),
                QStringLiteral("%1 open bill(s) across debtor accounts").arg(a.rows.size())};
    }
    std::unique_ptr<BillWiseOutstandingPage> shown_page()
    {
        auto p = make_page<BillWiseOutstandingPage>();
        set_as_of(*p, AS_OF);
        p->refresh();
        return p;
    }

    QVector<qint64> bill_ids;
};

} // namespace

// Rows on either side of each window's edge, read out of order (the last
// first), then every row in turn: past eight windows the rest is read whole.
TEST_F(BillWiseReportPageTest, ShowsTheWholeReportAcrossWindowEdges)
{
    grow_bills();
    const BillAging report = whole();
    ASSERT_GT(report.rows.size(), 1600);
    auto page = shown_page();
    const QTableView* t = page->table();
    ASSERT_EQ(shown_rows(t), report.rows.size());
    const int last = int(report.rows.size()) - 1;
    for (int row : {last, 200, 199, 0, 201, 1, 399, 400, last - 1, 1599, 1600})
        EXPECT_EQ(table_row(t, row), shown_bill(report.rows[row])) << "row " << row;
    EXPECT_EQ(table_rows(t), report_rows(report.rows));
    EXPECT_EQ(figures(*page), figures(report));
    // Its date reads in the company's format.
    EXPECT_TRUE(page->status_label()->text().startsWith(QStringLiteral("As on 30-Sep-2025  |  ")))
        << page->status_label()->text().toStdString();
    // The pending amounts of bills over 90 days old show in the danger colour.
    for (int row : {0, 200, last})
        EXPECT_EQ(cell_colour(t, row, 5) == QColor(theme::at(QStringLiteral("danger"))),
                  report.rows[row].bucket == bill_wise::B90P)
            << "row " << row;
}

// Each column sorted both ways: the whole report sorted as the table sorts
// (amounts and ages by value, texts by code units, ties in report order).
TEST_F(BillWiseReportPageTest, SortsEveryColumnAsTheWholeReport)
{
    grow_bills();
    const BillAging report = whole();
    auto page = shown_page();
    QTableView* t = page->table();
    for (int column = 0; column < BILL_PAGE_COLUMNS; ++column)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(QStringLiteral("column %1 %2").arg(column).arg(int(order)).toStdString());
            QList<QStringList> expected = report_rows(report.rows);
            QVector<int> places(expected.size());
            std::iota(places.begin(), places.end(), 0);
            const auto value = [&](int i) {
                const bill_wise::AgingRow& r = report.rows[i];
                return column == 3 ? double(r.age_days) : column == 4 ? r.bill_amount : r.pending_amount;
            };
            std::stable_sort(places.begin(), places.end(), [&](int a, int b) {
                if (order == Qt::DescendingOrder)
                    std::swap(a, b);
                if (column >= 3)
                    return value(a) < value(b);
                return QString::compare(expected[a][column], expected[b][column], Qt::CaseSensitive) < 0;
            });
            QList<QStringList> sorted;
            for (int i : places)
                sorted << expected[i];
            t->sortByColumn(column, order);
            EXPECT_EQ(table_rows(t), sorted);
        }
}

// The search keeps the rows some cell of which holds the text, case aside.
TEST_F(BillWiseReportPageTest, SearchKeepsTheWholeReportsMatchingRows)
{
    grow_bills();
    const BillAging report = whole();
    auto page = shown_page();
    for (const char* needle : {"FLAT B-2", "inv-16", "2025-05-0", "\u2014", "nobody"}) {
        SCOPED_TRACE(needle);
        const QString text = QString::fromUtf8(needle);
        QList<QStringList> expected;
        for (const QStringList& row : report_rows(report.rows))
            if (row.join(QLatin1Char('\n')).toLower().contains(text.toLower()))
                expected << row;
        page->search_box()->setText(text);
        EXPECT_EQ(table_rows(page->table()), expected);
        // The figures stay the whole report's.
        EXPECT_EQ(figures(*page), figures(report));
    }
    page->search_box()->clear();
    EXPECT_EQ(shown_rows(page->table()), report.rows.size());
}

// A receipt against a bill at a window's edge and one settling the bill
// before it: the refreshed page moves every later row up by one and shows
// the new pending amount and figures.
TEST_F(BillWiseReportPageTest, ARefreshAfterAPaymentShowsTheWholeReportAgain)
{
    grow_bills();
    auto page = shown_page();
    const BillAging before = whole();
    ASSERT_EQ(table_row(page->table(), 199), shown_bill(before.rows[199]));
    const auto pay = [&](const bill_wise::AgingRow& bill, double amount) {
        VoucherDraft d = draft(voucher_type::RECEIPT, QStringLiteral("2025-09-01"),
                               {dr(bank, amount), cr(bill.ledger_id, amount)});
        d.allocations = {Allocation{bill.bill_ref_id, amount}};
        engine()->post(d);
    };
    pay(before.rows[200], 40);
    pay(before.rows[199], before.rows[199].pending_amount);
    page->refresh();
    const BillAging after = whole();
    ASSERT_EQ(after.rows.size(), before.rows.size() - 1);
    EXPECT_EQ(after.rows[199].bill_ref_id, before.rows[200].bill_ref_id);
    EXPECT_EQ(after.rows[199].pending_amount, round2(before.rows[200].pending_amount - 40));
    EXPECT_EQ(table_rows(page->table()), report_rows(after.rows));
    EXPECT_EQ(figures(*page), figures(after));
    EXPECT_NE(figures(after), figures(before));
}

namespace {

// The report's rows as the table sorts them: amounts and ages by value,
// texts by code units, ties in the report's order.
QList<QStringList> sorted_rows(const BillAging& report, int column, Qt::SortOrder order)
{
    const QList<QStringList> shown = report_rows(report.rows);
    const auto less = [&](int a, int b) {
        const bill_wise::AgingRow& x = report.rows[a];
        const bill_wise::AgingRow& y = report.rows[b];
        switch (column) {
        case 3:
            return x.age_days < y.age_days;
        case 4:
            return x.bill_amount < y.bill_amount;
        case 5:
            return x.pending_amount < y.pending_amount;
        default:
            return QString::compare(shown[a][column], shown[b][column], Qt::CaseSensitive) < 0;
        }
    };
    QVector<int> places(shown.size());
    std::iota(places.begin(), places.end(), 0);
    std::stable_sort(places.begin(), places.end(),
                     [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });
    QList<QStringList> out;
    for (int i : places)
        out << shown[i];
    return out;
}

QList<QStringList> matching_rows(const QList<QStringList>& rows, const QString& needle)
{
    QList<QStringList> out;
    for (const QStringList& row : rows)
        if (std::any_of(row.begin(), row.end(),
                        [&](const QString& cell) { return cell.contains(needle.trimmed(), Qt::CaseInsensitive); }))
            out << row;
    return out;
}

class BillWiseWholeReadTest : public BillWiseReportPageTest {
protected:
    // More bills without a number, so the number column has ties too.
    void grow_unnumbered_bills()
    {
        const BillAging report = whole();
        const qint64 v = jv(QStringLiteral("2025-04-02"), report.rows[0].ledger_id, sales, 100);
        BillWiseEngine bills(*db, company);
        Transaction tx(*db);
        for (int i = 0; i < 3; ++i)
            bills.record_bill(report.rows[i * 500].ledger_id, QString(), QStringLiteral("2025-03-0%1").arg(i + 1),
                              250, v);
        tx.commit();
    }
    static void wait_read(const BillWiseOutstandingPage& p) { ASSERT_EVENTUALLY(!p.reading()); }
    // The rows the print-out has of the balances not all in bills, under the
    // bills: a row of headings and one per party.
    static int accounts_rows(const BillWiseOutstandingPage& p)
    {
        return p.accounts_box()->isVisibleTo(&p) ? p.accounts_table()->model()->rowCount() + 1 : 0;
    }
    void TearDown() override
    {
        report_ui::set_print_text_hook({});
        BillWiseReportPageTest::TearDown();
    }
    // Each previewed document's HTML into `previewed`, a print-out made on
    // the worker's as its text is made (handed here, and the pages left
    // unmade: this looks at the text, the minutes of layout are another
    // test's); any message is a failure.
    static void preview_into(BillWiseOutstandingPage& p, QStringList& previewed, std::atomic<int>* on_worker = nullptr)
    {
        report_ui::Dialogs d;
        d.preview = [&previewed](QWidget*, const QString&, QPrinter&, QTextDocument& doc) {
            previewed << doc.toHtml();
        };
        d.preview_pages = [](QWidget*, const QString&, std::shared_ptr<const print_pages::Pages>) {
            ADD_FAILURE() << "pages made past the text hook";
        };
        report_ui::set_print_text_hook([&previewed, on_worker](const QString& html) {
            // Only a print-out made on the worker hands its text here.
            if (on_worker)
                ++*on_worker;
            QMetaObject::invokeMethod(
                qApp,
                [&previewed, html] {
                    report_ui::PrintDocument doc;
                    doc.setHtml(html);
                    previewed << doc.toHtml();
                },
                Qt::QueuedConnection);
            return false;
        });
        d.message = [](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
            ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
        };
        p.set_dialogs(d);
    }
    // The page shown in a window of its own, whose runner outlives it.
    std::unique_ptr<BillWiseOutstandingPage> page_in(QWidget& window)
    {
        auto p = shown_page();
        p->setParent(&window);
        window.show();
        return p;
    }
    // Dialogs counting the whole print-outs previewed; any message is a
    // failure.
    static report_ui::Dialogs counting(int& previewed)
    {
        report_ui::Dialogs d;
        d.preview_pages = [&previewed](QWidget*, const QString&, std::shared_ptr<const print_pages::Pages> pages) {
            EXPECT_TRUE(pages->complete);
            ++previewed;
        };
        d.message = [](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
            ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
        };
        return d;
    }
    // Every bill read on the worker, as a sort asks for them; the table
    // back in the report's order.
    static void read_all(BillWiseOutstandingPage& p)
    {
        p.table()->sortByColumn(0, Qt::AscendingOrder);
        wait_read(p);
        p.table()->sortByColumn(-1, Qt::AscendingOrder);
    }
};

} // namespace

// Every column both ways, ties on each (parties, unnumbered bills, dates,
// ages and amounts that repeat), once every bill is read on the worker and
// while the read still runs: the whole report sorted as the table sorts it.
TEST_F(BillWiseWholeReadTest, SortsEveryColumnWithItsTiesInTheReportsOrder)
{
    grow_bills();
    grow_unnumbered_bills();
    const BillAging report = whole();
    for (const bool read_first : {true, false}) {
        auto page = shown_page();
        if (read_first)
            read_all(*page);
        QTableView* t = page->table();
        for (int column = 0; column < BILL_PAGE_COLUMNS; ++column)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                SCOPED_TRACE(QStringLiteral("read first %1, column %2, order %3")
                                 .arg(read_first)
                                 .arg(column)
                                 .arg(int(order))
                                 .toStdString());
                t->sortByColumn(column, order);
                EXPECT_EQ(table_rows(t), sorted_rows(report, column, order));
            }
        wait_read(*page);
        // Sorted again once the read is in: the same rows.
        EXPECT_EQ(table_rows(t), sorted_rows(report, BILL_PAGE_COLUMNS - 1, Qt::DescendingOrder));
    }
}

// The search finds the rows on either side of each window's edge, by each
// of their cells, before and after every bill is read, unsorted and sorted.
TEST_F(BillWiseWholeReadTest, SearchFindsRowsOnEitherSideOfEachWindowsEdge)
{
    grow_bills();
    const BillAging report = whole();
    const QList<QStringList> rows = report_rows(report.rows);
    QStringList needles;
    for (int row : {199, 200, 399, 400, 1599, 1600})
        for (int column = 1; column < BILL_PAGE_COLUMNS; ++column)
            needles << rows[row][column].toUpper();
    needles << QStringLiteral("  flat d-4 ") << QStringLiteral("\u2014") << QStringLiteral("nobody");
    for (const bool read_first : {true, false})
        for (const int column : {-1, 4}) {
            SCOPED_TRACE(QStringLiteral("read first %1, sorted by %2").arg(read_first).arg(column).toStdString());
            auto page = shown_page();
            if (read_first)
                read_all(*page);
            QTableView* t = page->table();
            if (column >= 0)
                t->sortByColumn(column, Qt::AscendingOrder);
            const QList<QStringList> order =
                column >= 0 ? sorted_rows(report, column, Qt::AscendingOrder) : rows;
            for (const QString& needle : std::as_const(needles)) {
                SCOPED_TRACE(needle.toStdString());
                page->search_box()->setText(needle);
                const QList<QStringList> expected = matching_rows(order, needle);
                EXPECT_EQ(table_rows(t), expected);
            }
            page->search_box()->clear();
            EXPECT_EQ(table_rows(t), order);
        }
}

// A sorted and searched table, refreshed after a payment: the page keeps
// the report it shows (rows and figures) until the new one is read whole,
// then shows that one sorted and searched as before.
TEST_F(BillWiseWholeReadTest, ARefreshOfASortedSearchedTableShowsTheNewReportWhenRead)
{
    grow_bills();
    auto page = shown_page();
    read_all(*page);
    QTableView* t = page->table();
    t->sortByColumn(5, Qt::DescendingOrder);
    const QString needle = QStringLiteral("flat a-1");
    page->search_box()->setText(needle);
    const BillAging before = whole();
    const QList<QStringList> shown_before = matching_rows(sorted_rows(before, 5, Qt::DescendingOrder), needle);
    ASSERT_EQ(table_rows(t), shown_before);
    const QStringList figures_before = figures(*page);
    // The first shown bill settled in full.
    const bill_wise::AgingRow* first = nullptr;
    for (const bill_wise::AgingRow& r : before.rows)
        if (shown_bill(r) == shown_before.first())
            first = &r;
    ASSERT_NE(first, nullptr);
    VoucherDraft d = draft(voucher_type::RECEIPT, QStringLiteral("2025-09-01"),
                           {dr(bank, first->pending_amount), cr(first->ledger_id, first->pending_amount)});
    d.allocations = {Allocation{first->bill_ref_id, first->pending_amount}};
    engine()->post(d);

    page->refresh();
    EXPECT_TRUE(page->reading());
    EXPECT_TRUE(page->reading_progress()->isVisibleTo(page.get()));
    EXPECT_EQ(table_rows(t), shown_before);
    EXPECT_EQ(figures(*page), figures_before);
    wait_read(*page);
    const BillAging after = whole();
    ASSERT_EQ(after.rows.size(), before.rows.size() - 1);
    EXPECT_EQ(table_rows(t), matching_rows(sorted_rows(after, 5, Qt::DescendingOrder), needle));
    EXPECT_EQ(figures(*page), figures(after));
    EXPECT_FALSE(page->reading_progress()->isVisibleTo(page.get()));
    // The search cleared: every bill of the new report, still sorted.
    page->search_box()->clear();
    EXPECT_EQ(table_rows(t), sorted_rows(after, 5, Qt::DescendingOrder));
}

// A header clicked while the bills are read: the strip says the sort waits
// for them, and the table is sorted once they are in.
TEST_F(BillWiseWholeReadTest, AHeaderClickedWhileTheBillsAreReadSortsOnceTheyAreIn)
{
    grow_bills();
    const BillAging report = whole();
    auto page = shown_page();
    page->show();
    QTableView* t = page->table();
    QHeaderView* header = t->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_TRUE(page->reading());
    EXPECT_EQ(table_rows(t).mid(0, 3), report_rows(report.rows).mid(0, 3));
    EXPECT_TRUE(page->reading_progress()->isVisibleTo(page.get()));
    wait_read(*page);
    EXPECT_EQ(table_rows(t), sorted_rows(report, 2, header->sortIndicatorOrder()));
    EXPECT_FALSE(page->reading_progress()->isVisibleTo(page.get()));
}

// Keys typed in the search box while the bills are read: the strip says the
// search waits for them, and the rows are searched once they are in.
TEST_F(BillWiseWholeReadTest, TextTypedWhileTheBillsAreReadSearchesOnceTheyAreIn)
{
    grow_bills();
    const BillAging report = whole();
    auto page = shown_page();
    page->show();
    page->search_box()->setFocus();
    QTest::keyClicks(page->search_box(), QStringLiteral("INV-16"));
    EXPECT_TRUE(page->reading());
    EXPECT_EQ(shown_rows(page->table()), report.rows.size());
    EXPECT_TRUE(page->reading_progress()->isVisibleTo(page.get()));
    wait_read(*page);
    EXPECT_EQ(table_rows(page->table()), matching_rows(report_rows(report.rows), QStringLiteral("inv-16")));
    EXPECT_FALSE(page->reading_progress()->isVisibleTo(page.get()));
}

// The print-out is made on the worker: the same document as the table's
// rows give, in the report's order before every bill is read (read there),
// and once they are in sorted, and searched or not.
TEST_F(BillWiseWholeReadTest, ThePrintOutMadeOnTheWorkerIsTheTablesOwn)
{
    grow_bills();
    auto page = shown_page();
    page->show();
    QStringList previewed;
    std::atomic<int> on_worker = 0;
    preview_into(*page, previewed, &on_worker);
    for (const char* needle : {"in order", "", "flat a-1", "2025-0"}) {
        SCOPED_TRACE(needle);
        if (QByteArray(needle) == "") {
            read_all(*page);
            page->table()->sortByColumn(4, Qt::DescendingOrder);
        }
        if (QByteArray(needle) != "in order")
            page->search_box()->setText(QString::fromUtf8(needle));
        previewed.clear();
        const int made_before = on_worker;
        page->print_button()->click();
        // The click returns at once: the print-out is being made, or waits for
        // the last one, whose text is in, to wind down first.
        EXPECT_TRUE(page->printing() || page->print_waiting());
        ASSERT_EVENTUALLY(!page->printing() && !page->print_waiting() && !previewed.isEmpty());
        EXPECT_EQ(on_worker, made_before + 1) << "made on the worker";
        const QString html = page->build_print_html();
        // A row of headings, then one per bill shown; then the balances.
        EXPECT_EQ(html.count(QStringLiteral("<tr>")), page->table()->row_count() + 1 + accounts_rows(*page));
        report_ui::PrintDocument expected;
        expected.setHtml(html);
        ASSERT_EQ(previewed.size(), 1);
        EXPECT_EQ(previewed.first(), expected.toHtml());
    }
}

// A print asked for before every bill of the table is in (sorted by Bill
// No, whose unnumbered bills tie, while its report is read again after a
// payment; sorted while the bills are read, then refreshed; searched before
// they were read): the click returns at once, the bills are read on the
// worker, and the print-out is of the new report as the table then shows it.
TEST_F(BillWiseWholeReadTest, APrintAskedForBeforeEveryBillIsInIsOfTheReportAsShownOnceRead)
{
    grow_bills();
    grow_unnumbered_bills();
    struct Case {
        const char* what;
        bool read_first;
        int column;
        const char* needle;
        bool paid;
    };
    const Case cases[] = {
        {"sorted once read, then refreshed after a payment", true, 1, "", true},
        {"sorted while read, then refreshed after a payment", false, 1, "", true},
        {"searched before the bills were read", false, -1, "flat a-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = shown_page();
        page->show();
        QStringList previewed;
        preview_into(*page, previewed);
        if (c.read_first)
            read_all(*page);
        QTableView* t = page->table();
        if (c.column >= 0)
            t->sortByColumn(c.column, Qt::AscendingOrder);
        if (c.read_first) {
            wait_read(*page);
            // For a look at the first screenful either way (ACCTARSK_SHOTS_DIR).
            page->resize(1366, 768);
            save_theme_shots(page.get(), QStringLiteral("bill_wise_by_bill_no_up"));
            t->sortByColumn(c.column, Qt::DescendingOrder);
            save_theme_shots(page.get(), QStringLiteral("bill_wise_by_bill_no_down"));
            t->sortByColumn(c.column, Qt::AscendingOrder);
        }
        if (*c.needle)
            page->search_box()->setText(QString::fromLatin1(c.needle));
        if (c.paid) {
            const bill_wise::AgingRow first = whole().rows.first();
            VoucherDraft v = draft(voucher_type::RECEIPT, QStringLiteral("2025-09-01"),
                                   {dr(bank, first.pending_amount), cr(first.ledger_id, first.pending_amount)});
            v.allocations = {Allocation{first.bill_ref_id, first.pending_amount}};
            engine()->post(v);
            page->refresh();
        }
        page->print_button()->click();
        EXPECT_TRUE(previewed.isEmpty());
        EXPECT_TRUE(page->reading());
        ASSERT_EVENTUALLY(!page->reading() && !page->printing() && !previewed.isEmpty());
        const BillAging now = whole();
        QList<QStringList> expected =
            c.column >= 0 ? sorted_rows(now, c.column, Qt::AscendingOrder) : report_rows(now.rows);
        if (*c.needle)
            expected = matching_rows(expected, QString::fromLatin1(c.needle));
        EXPECT_EQ(table_rows(t), expected);
        report_ui::PrintDocument printed;
        printed.setHtml(page->build_print_html());
        ASSERT_EQ(previewed.size(), 1);
        EXPECT_EQ(previewed.first(), printed.toHtml());
        EXPECT_EQ(page->build_print_html().count(QStringLiteral("<tr>")), expected.size() + 1 + accounts_rows(*page));
        EXPECT_FALSE(page->reading_progress()->isVisibleTo(page.get()));
    }
}

// The print-out made on the worker, its pages drawn from the rows as the
// preview draws them, has what the rich-text print-out made here from the
// same rows has, word for word in the same order, the table's heading row
// on every page of bills; the last bill on the last page, before the
// balances not all in bills.
TEST_F(BillWiseWholeReadTest, ThePrintOutMadeOnTheWorkerHasTheWordsOfOneMadeHere)
{
    grow_bills();
    auto page = shown_page();
    page->show();
    QTemporaryDir out;
    const QString worker_pdf = out.filePath(QStringLiteral("worker.pdf"));
    const QString here_pdf = out.filePath(QStringLiteral("here.pdf"));
    int previewed = 0;
    report_ui::Dialogs d;
    d.preview_pages = [&](QWidget*, const QString&, std::shared_ptr<const print_pages::Pages> pages) {
        ++previewed;
        EXPECT_TRUE(pages->complete);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(pages->setup.layout);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(worker_pdf);
        EXPECT_TRUE(print_pages::print(*pages, printer, CancelToken(), {}));
        // As the page printed before its print-outs were drawn on the
        // worker: the document printed by Qt, on the same page.
        QPrinter here_printer(QPrinter::HighResolution);
        here_printer.setPageLayout(pages->setup.layout);
        here_printer.setOutputFormat(QPrinter::PdfFormat);
        here_printer.setOutputFileName(here_pdf);
        report_ui::PrintDocument here;
        here.setPageSize(here_printer.pageLayout().paintRectPoints().size());
        here.setHtml(page->build_print_html());
        here.print(&here_printer);
    };
    d.message = [](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
        ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
    };
    page->set_dialogs(d);
    page->print_button()->click();
    EXPECT_TRUE(page->printing());
    ASSERT_EVENTUALLY(!page->printing() && previewed > 0);
    const QStringList here = pdf_page_texts(here_pdf);
    const QStringList drawn = pdf_page_texts(worker_pdf);
    ASSERT_GT(here.size(), 10);
    ASSERT_GT(drawn.size(), 10);
    // The heading row's words, however the lines between them break.
    QStringList words_of_heading;
    for (int c = 0; c < BILL_PAGE_COLUMNS; ++c)
        for (const QString& w : page->table()->model()->headerData(c, Qt::Horizontal).toString().split(QLatin1Char(' ')))
            words_of_heading << QRegularExpression::escape(w);
    const QRegularExpression heading(words_of_heading.join(QStringLiteral("\\s+")));
    const auto words = [&](const QStringList& pages) {
        QStringList out;
        for (QString p : pages)
            out += p.remove(heading).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        return out;
    };
    for (int i = 0; i < drawn.size(); ++i)
        EXPECT_TRUE(drawn[i].contains(heading)) << "page " << i + 1 << ": " << drawn[i].left(200).toStdString();
    EXPECT_EQ(words(drawn), words(here));
    const bill_wise::AgingRow last = whole().rows.last();
    // Read back as the letters typed (the face's "fl" ligature as two).
    const QString last_page = drawn.last().normalized(QString::NormalizationForm_KC).simplified();
    const QString last_bill = shown_bill(last).join(QLatin1Char(' ')).simplified();
    ASSERT_TRUE(page->accounts_box()->isVisibleTo(page.get()));
    const QAbstractItemModel* balances = page->accounts_table()->model();
    QStringList last_balance;
    for (int c = 0; c < balances->columnCount(); ++c)
        last_balance << balances->index(balances->rowCount() - 1, c).data().toString();
    EXPECT_TRUE(last_page.contains(last_bill)) << last_page.right(400).toStdString();
    EXPECT_TRUE(last_page.endsWith(last_balance.join(QLatin1Char(' ')).simplified())) << last_page.right(400).toStdString();
    EXPECT_LT(last_page.indexOf(last_bill), last_page.lastIndexOf(last_balance.value(0)));
}

// A print asked for again while a cancelled one still reads its rows (held
// there) starts no second worker beside it: it waits, and is made once the
// cancelled one has stopped; its Cancel drops it.
TEST_F(BillWiseWholeReadTest, APrintAskedForWhileACancelledOneWindsDownWaitsForIt)
{
    grow_bills();
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "made");
        // Holds the first print-out's worker, cancelled or not, until let go.
        struct Hold {
            std::mutex mutex;
            std::condition_variable changed;
            bool open = false;
            int calls = 0;
            int inside = 0;
            int most_inside = 0;
        };
        auto hold = std::make_shared<Hold>();
        report_ui::set_print_text_hook([hold](const QString&) {
            std::unique_lock lock(hold->mutex);
            const bool first = hold->calls++ == 0;
            hold->most_inside = std::max(hold->most_inside, ++hold->inside);
            hold->changed.notify_all();
            if (first)
                hold->changed.wait(lock, [&] { return hold->open; });
            --hold->inside;
            return true;
        });
        const auto calls = [hold] {
            const std::lock_guard lock(hold->mutex);
            return hold->calls;
        };
        QWidget window;
        auto page = page_in(window);
        JobRunner* runner = JobRunner::of(&window);
        int previewed = 0;
        page->set_dialogs(counting(previewed));
        page->print_button()->click();
        ASSERT_EVENTUALLY(calls() == 1);
        page->print_progress()->cancel_button()->click();
        EXPECT_FALSE(page->printing());
        page->print_button()->click();
        EXPECT_TRUE(page->print_waiting());
        EXPECT_TRUE(page->print_progress()->isVisibleTo(page.get()));
        EXPECT_EQ(runner->running().size(), 1);
        if (dropped) {
            page->print_progress()->cancel_button()->click();
            EXPECT_FALSE(page->print_waiting());
        }
        {
            const std::lock_guard lock(hold->mutex);
            hold->open = true;
        }
        hold->changed.notify_all();
        if (dropped) {
            ASSERT_EVENTUALLY(runner->running().isEmpty());
            drain_events();
            EXPECT_EQ(calls(), 1);
            EXPECT_EQ(previewed, 0);
        } else {
            ASSERT_EVENTUALLY(previewed == 1 && runner->running().isEmpty());
            EXPECT_EQ(calls(), 2);
        }
        EXPECT_EQ(hold->most_inside, 1);
        EXPECT_FALSE(page->print_waiting());
        report_ui::set_print_text_hook({});
    }
}

// A print-out held on its worker as it draws its first page: Cancel on the
// page's strip stops it (no preview, the strip gone), and a page or its
// window closed meanwhile stops it too (the window's runner stopping every
// job, as a main window's end does, finds none left); either way nothing
// of it runs after.
TEST_F(BillWiseWholeReadTest, APrintOutCancelledOrClosedWhileItsPagesAreDrawnStops)
{
    grow_bills();
    enum class End { Cancelled, PageClosed, WindowClosed };
    for (const End end : {End::Cancelled, End::PageClosed, End::WindowClosed}) {
        SCOPED_TRACE(int(end));
        WorkerGate gate;
        print_pages::set_before_page(gate.hook());
        QWidget window;
        auto page = page_in(window);
        JobRunner* runner = JobRunner::of(&window);
        int previewed = 0;
        page->set_dialogs(counting(previewed));
        page->print_button()->click();
        gate.wait_for_arrival();
        EXPECT_TRUE(page->printing());
        EXPECT_TRUE(page->print_progress()->isVisibleTo(page.get()));
        if (end == End::PageClosed) {
            page.reset();
        } else if (end == End::WindowClosed) {
            EXPECT_TRUE(runner->stop_all(std::chrono::minutes(1)).isEmpty());
            page.reset();
        } else {
            page->print_progress()->cancel_button()->click();
            EXPECT_FALSE(page->printing());
            EXPECT_FALSE(page->print_progress()->isVisibleTo(page.get()));
        }
        ASSERT_EVENTUALLY(gate.stopped());
        ASSERT_EVENTUALLY(runner->running().isEmpty());
        drain_events();
        EXPECT_EQ(previewed, 0);
        print_pages::set_before_page({});
    }
}

// Books brought in from elsewhere: Mehta's two bills came with them, and so
// did the credit his old books carried forward, set against neither. The
// report ties his bills to his ledger by what is on account, on the page and
// in the workbook, and counts him as paid ahead, not as owing.
TEST_F(BillWiseReportPageTest, APartysBillsAreTiedToItsLedgerByWhatIsOnAccount)
{
    migration::MigrationPayload p{.source_type = QStringLiteral("TALLY_HTTP"), .source_label = QStringLiteral("Tally"),
                                  .file_name = QStringLiteral("tally.xml"), .file_hash = QStringLiteral("m1")};
    p.ledgers << migration::LedgerSpec{.name = QStringLiteral("Mehta & Sons"),
                                       .group_name = QStringLiteral("Sundry Debtors"),
                                       .opening_balance = 61200,
                                       .opening_type = QStringLiteral("Cr")};
    const auto sale = [](const char* number, const char* date, double amount) {
        migration::VoucherSpec v{.voucher_type = QStringLiteral("SALES"), .voucher_number = QString::fromLatin1(number),
                                 .date = QString::fromLatin1(date)};
        v.lines = {migration::VoucherLineSpec{.ledger_name = QStringLiteral("Mehta & Sons"), .amount = amount,
                                              .dr_cr = QStringLiteral("Dr")},
                   migration::VoucherLineSpec{.ledger_name = QStringLiteral("Maintenance Charges"), .amount = amount,
                                              .dr_cr = QStringLiteral("Cr")}};
        return v;
    };
    p.vouchers << sale("INV-1", "2025-04-15", 11800) << sale("INV-2", "2025-05-02", 5900);
    const Actor accountant{7, QStringLiteral("accountant"), {QStringLiteral("edit_accounts")}};
    migration::Migrator migrator(CompanySession(*db, company));
    migrator.apply(p, accountant);
    migrator.apply_vouchers(p, accountant);

    auto page = make_page<BillWiseOutstandingPage>();
    set_as_of(*page, AS_OF);
    page->refresh();
    const QString line = page->status_label()->text();
    EXPECT_TRUE(line.contains(QStringLiteral("Outstanding: %1").arg(fmt_money(17700)))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("On account: %1 Cr").arg(fmt_money(61200)))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("Owed: %1 by 0 account(s), %2 paid ahead by 1")
                                  .arg(fmt_money(0), fmt_money(43500))))
        << qPrintable(line);
    ASSERT_TRUE(page->accounts_box()->isVisibleTo(page.get()));
    const QTableView* accounts = page->accounts_table();
    ASSERT_EQ(accounts->model()->rowCount(), 1);
    EXPECT_EQ(table_row(accounts, 0).mid(0, 5),
              (QStringList{QStringLiteral("Mehta & Sons"), fmt_money(-43500), fmt_money(17700), fmt_money(61200),
                           fmt_money(0)}));

    save_answer = env.path(QStringLiteral("bills.xlsx"));
    export_by(*page, page->excel_button());
    const XlsxRead book = read_xlsx(save_answer);
    ASSERT_TRUE(book.sheet_names.contains(QStringLiteral("On account")));
    const XlsxSheetRead& sheet = book.sheet(QStringLiteral("On account"));
    int mehta = 0;
    for (int r = 1; r <= sheet.last_row; ++r)
        if (sheet.row(r).value(0) == QStringLiteral("Mehta & Sons"))
            mehta = r;
    ASSERT_GT(mehta, 0);
    const QStringList headings = sheet.row(mehta - 1);
    EXPECT_EQ(headings, (QStringList{QStringLiteral("Party"), QStringLiteral("Balance (Dr)"), QStringLiteral("Open bills"),
                                     QStringLiteral("On account (Cr)"), QStringLiteral("Owed")}));
    for (const auto& [column, amount] : {std::pair{"B", -43500.0}, {"C", 17700.0}, {"D", 61200.0}, {"E", 0.0}})
        EXPECT_EQ(sheet.at(QStringLiteral("%1%2").arg(QLatin1String(column)).arg(mehta)).number, amount) << column;
}
