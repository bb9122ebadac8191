// A print-out's pages drawn on a worker from its rows and replayed: every
// row printed once, in order, a page after another, the heading row on
// every page, as many pages as the rows need, the totals on the last;
// drawing stops at the row it is cancelled at, and printing between pages
// (an aborted print leaves no file); the preview shows the pages, prints
// them on a worker, and closing it mid-print stops the print and leaves
// nothing running.
#include "tests/support/eventually.h"
#include "tests/support/print_out.h"
#include "tests/support/worker_gate.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/print_preview.h"
#include "ui/kit/work_progress.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A report-like print-out: the society, the title and dates, then a table
// of `rows` bills (a member's name now and then long enough to wrap) with a
// totals row and a footer line.
print_pages::Document report_like(int rows, bool long_names = false)
{
    print_pages::Table t;
    t.heading = QStringLiteral("Debtors");
    t.headers = QStringList{QStringLiteral("Flat"), QStringLiteral("Member"), QStringLiteral("Bill"),
                            QStringLiteral("Due"), QStringLiteral("Pending")};
    t.right = {false, false, false, false, true};
    for (int r = 0; r < rows; ++r) {
        const QString member = long_names && r % 7 == 3
                                   ? QStringLiteral("Member %1 of the Sunrise Cooperative Housing Society Wing B, "
                                                    "care of the Managing Committee")
                                         .arg(r)
                                   : QStringLiteral("Member %1").arg(r);
        t.rows << QStringList{QStringLiteral("A-%1").arg(r), member, QStringLiteral("INV-%1").arg(r),
                              QStringLiteral("2025-04-%1").arg(1 + r % 28, 2, 10, QLatin1Char('0')),
                              QStringLiteral("%1.50").arg(100 + r * 7)};
    }
    t.rows << QStringList{QStringLiteral("Total"), QString(), QString(), QString(), QStringLiteral("99,999.00")};
    t.footer = QStringLiteral("Outstanding across %1 bill(s)").arg(rows);
    return {QStringLiteral("Sunrise CHS"), QStringLiteral("Bill-wise Outstanding"), QStringLiteral("2025-09-30"), {t}};
}

void set_up_a4(QPrinter& printer, QPageLayout::Orientation orientation)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    printer.setPageOrientation(orientation);
}

print_pages::Setup setup_of_printer(const QPrinter& printer) { return {printer.pageLayout(), printer.resolution()}; }

// The pages drawn on a thread of their own, as the report pages draw them.
print_pages::Pages drawn_on_a_worker(const print_pages::Document& doc, const print_pages::Setup& setup,
                                     const CancelToken& stop = {}, const print_pages::Progress& progress = {})
{
    print_pages::Pages out;
    QThread* worker = QThread::create([&] { out = print_pages::draw(doc, setup, stop, progress); });
    worker->start();
    EXPECT_TRUE(worker->wait(QDeadlineTimer(std::chrono::minutes(5))));
    delete worker;
    return out;
}

// The bill numbers on each page, top to bottom.
QVector<QVector<int>> bills_by_page(const QStringList& pages)
{
    static const QRegularExpression bill(QStringLiteral("INV-(\\d+)"));
    QVector<QVector<int>> out;
    for (const QString& page : pages) {
        QVector<int> on_page;
        for (auto m = bill.globalMatch(page); m.hasNext();)
            on_page << m.next().captured(1).toInt();
        out << on_page;
    }
    return out;
}

} // namespace

class PrintPagesTest : public ::testing::Test {
protected:
    void TearDown() override { print_pages::set_before_page({}); }
    QTemporaryDir out;
};

// Printed from the pages, a short and a long print-out, either way up and
// with names that wrap: each page begins with the table's heading row, the
// bills follow one another across the pages each once and in order, as
// many to a page as its height holds, and the totals row and the footer
// are on the last page, after the last bill.
TEST_F(PrintPagesTest, PrintedPagesCarryEveryRowInOrderUnderTheHeadingRow)
{
    struct Case {
        const char* what;
        int rows;
        QPageLayout::Orientation orientation;
        bool long_names;
    };
    const Case cases[] = {
        {"a page", 5, QPageLayout::Portrait, false},
        {"many pages", 400, QPageLayout::Portrait, false},
        {"many pages, turned", 400, QPageLayout::Landscape, false},
        {"names that wrap", 400, QPageLayout::Portrait, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPrinter printer(QPrinter::HighResolution);
        set_up_a4(printer, c.orientation);
        const print_pages::Pages pages = drawn_on_a_worker(report_like(c.rows, c.long_names), setup_of_printer(printer));
        EXPECT_TRUE(pages.complete);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(QStringLiteral("printed.pdf")));
        ASSERT_TRUE(print_pages::print(pages, printer, CancelToken(), {}));
        const QStringList printed = pdf_page_texts(out.filePath(QStringLiteral("printed.pdf")));
        ASSERT_EQ(printed.size(), pages.count());
        EXPECT_TRUE(printed.first().simplified().startsWith(
            QStringLiteral("Sunrise CHS Bill-wise Outstanding 2025-09-30 Debtors Flat Member Bill Due Pending A-0")))
            << printed.first().left(120).toStdString();

        QVector<int> all;
        const QVector<QVector<int>> by_page = bills_by_page(printed);
        for (int i = 0; i < printed.size(); ++i) {
            EXPECT_TRUE(printed[i].contains(QStringLiteral("Flat Member Bill Due Pending"))) << "page " << i + 1;
            EXPECT_FALSE(by_page[i].isEmpty()) << "page " << i + 1;
            all += by_page[i];
        }
        QVector<int> expected(c.rows);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(all, expected);

        // Pages as the rows need: a body row's height (a 10 pt line and its
        // padding; a wrapped name one to three more lines) into the
        // page's, less the title lines and a heading row on each.
        QPicture picture;
        QFont font(QStringLiteral("sans-serif"));
        font.setPointSizeF(10);
        const double row = QFontMetricsF(font, &picture).height() + 6;
        const double page = printer.pageLayout().paintRect(QPageLayout::Point).height();
        const double wrapped = c.long_names ? c.rows / 7 : 0;
        const double fewest = std::ceil((c.rows + wrapped) * row / page);
        const double most = std::ceil((c.rows + 3 * wrapped + 8) / std::floor(page / row - 1)) + 1;
        EXPECT_GE(pages.count(), fewest);
        EXPECT_LE(pages.count(), most);
        if (c.rows > 100)
            EXPECT_GT(pages.count(), 3);

        const QString& last = printed.last();
        const int total = last.indexOf(QStringLiteral("Total 99,999.00"));
        EXPECT_GT(total, last.indexOf(QStringLiteral("INV-%1").arg(c.rows - 1)));
        EXPECT_GT(last.indexOf(QStringLiteral("Outstanding across %1 bill(s)").arg(c.rows)), total);
        if (c.long_names)
            EXPECT_TRUE(printed.join(QLatin1Char(' ')).contains(QStringLiteral("care of the Managing Committee")));
    }
}

// Drawing stops at the row it is cancelled at, mid-page: no row drawn after
// it, the pages so far kept, not complete; a print stopped midway is
// aborted (the printer's own abort) before it ends.
TEST_F(PrintPagesTest, CancelledDrawingAndPrintingStopAtOnce)
{
    QPrinter printer(QPrinter::HighResolution);
    set_up_a4(printer, QPageLayout::Portrait);
    const CancelToken stop;
    const int cancel_at = 70;
    int reported = 0;
    int after_cancel = 0;
    const print_pages::Pages part =
        drawn_on_a_worker(report_like(400), setup_of_printer(printer), stop, [&](int done, int total) {
            // The bills, the totals row and the heading row.
            EXPECT_EQ(total, 402);
            if (stop.cancelled())
                ++after_cancel;
            reported = done;
            if (done == cancel_at)
                stop.cancel();
        });
    EXPECT_FALSE(part.complete);
    EXPECT_EQ(reported, cancel_at);
    EXPECT_EQ(after_cancel, 0);
    ASSERT_GE(part.count(), 2);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath(QStringLiteral("part.pdf")));
    ASSERT_TRUE(print_pages::print(part, printer, CancelToken(), {}));
    const QVector<QVector<int>> by_page = bills_by_page(pdf_page_texts(out.filePath(QStringLiteral("part.pdf"))));
    ASSERT_FALSE(by_page.last().isEmpty());
    // The heading row was the first counted.
    EXPECT_EQ(by_page.last().last(), cancel_at - 2);

    const print_pages::Pages whole = drawn_on_a_worker(report_like(400), setup_of_printer(printer));
    ASSERT_GT(whole.count(), 3);
    const QString path = out.filePath(QStringLiteral("stopped.pdf"));
    QPrinter again(QPrinter::HighResolution);
    set_up_a4(again, QPageLayout::Portrait);
    again.setOutputFormat(QPrinter::PdfFormat);
    again.setOutputFileName(path);
    const CancelToken printing;
    int aborted = 0;
    int printed = 0;
    EXPECT_FALSE(print_pages::print(
        whole, again, printing,
        [&](int done, int) {
            printed = done;
            if (done == 2)
                printing.cancel();
        },
        [&] {
            ++aborted;
            again.abort();
        }));
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(aborted, 1);
}

class PrintPreviewTest : public PrintPagesTest {
protected:
    std::shared_ptr<const print_pages::Pages> made(int rows)
    {
        QPrinter printer(QPrinter::HighResolution);
        set_up_a4(printer, QPageLayout::Portrait);
        return std::make_shared<const print_pages::Pages>(drawn_on_a_worker(report_like(rows), setup_of_printer(printer)));
    }
};

// The preview says which page is in view as it scrolls, draws the pages on
// its paper (the first page's heading dark on white), and its Print sends
// every page to the printer chosen, on a worker.
TEST_F(PrintPreviewTest, ThePreviewShowsThePagesAndPrintsThem)
{
    const auto pages = made(140);
    PrintPreview preview(pages, QStringLiteral("Bill-wise Outstanding"));
    preview.resize(900, 700);
    preview.show();
    EXPECT_EQ(preview.page_count(), pages->count());
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Print \u2014 Bill-wise Outstanding"));
    EXPECT_EQ(preview.page_in_view(), 0);
    const QImage first = preview.view()->viewport()->grab().toImage();
    // Paper is drawn, and text on it.
    int dark = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            dark += qGray(first.pixel(x, y)) < 80 ? 1 : 0;
    EXPECT_GT(dark, 100);
    preview.show_page(pages->count() - 1);
    EXPECT_EQ(preview.page_in_view(), pages->count() - 1);
    preview.set_zoom(0.5);
    EXPECT_EQ(preview.page_in_view(), pages->count() - 1);

    const QString path = out.filePath(QStringLiteral("printed.pdf"));
    preview.set_choose_printer([&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    QStringList ended;
    preview.set_print_ended([&](const QString& error) { ended << error; });
    preview.print_button()->click();
    EXPECT_TRUE(preview.printing());
    EXPECT_FALSE(preview.print_button()->isEnabled());
    ASSERT_EVENTUALLY(!preview.printing() && !ended.isEmpty());
    ASSERT_EVENTUALLY(preview.print_button()->isEnabled());
    EXPECT_EQ(ended, QStringList{QString()});
    const QStringList printed = pdf_page_texts(path);
    EXPECT_EQ(printed.size(), pages->count());
    EXPECT_TRUE(printed.last().contains(QStringLiteral("INV-139")));
}

// A print held on its worker: its Cancel stops it (told nothing, its PDF's
// part removed), and a preview closed mid-print stops it and waits for it.
TEST_F(PrintPreviewTest, APrintCancelledOrClosedMidwayStopsAndLeavesNothingRunning)
{
    const auto pages = made(60);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "cancelled");
        WorkerGate gate;
        print_pages::set_before_page(gate.hook());
        QWidget window;
        auto* preview = new PrintPreview(pages, QStringLiteral("Day Book"), &window);
        preview->show();
        const QString path = out.filePath(QStringLiteral("held.pdf"));
        preview->set_choose_printer([&](QWidget*, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        QStringList ended;
        preview->set_print_ended([&](const QString& error) { ended << error; });
        preview->print_button()->click();
        gate.wait_for_arrival();
        EXPECT_TRUE(preview->print_progress()->isVisibleTo(preview));
        if (close) {
            delete preview;
        } else {
            preview->print_progress()->cancel_button()->click();
            ASSERT_EVENTUALLY(!preview->printing() && preview->print_button()->isEnabled());
            EXPECT_FALSE(preview->print_progress()->isVisibleTo(preview));
        }
        EXPECT_TRUE(gate.stopped());
        ASSERT_EVENTUALLY(JobRunner::of(&window)->running().isEmpty());
        EXPECT_TRUE(ended.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path) && QFileInfo(path).size() > 0);
        print_pages::set_before_page({});
        if (!close)
            delete preview;
    }
}
