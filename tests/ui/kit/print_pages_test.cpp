// A print-out's pages made on a worker and replayed: the same PDF, page for
// page, as QTextDocument::print makes from the same document; drawing and
// printing stop between pages when cancelled (an aborted print leaves no
// file); the preview shows the pages, prints them on a worker, and closing
// it mid-print stops the print and leaves nothing running.
#include "tests/support/eventually.h"
#include "tests/support/print_out.h"
#include "tests/support/worker_gate.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/print_preview.h"
#include "ui/kit/work_progress.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A report-like print-out: a heading, then a bordered table of `rows` rows
// whose heading row repeats on every page.
QString report_like_html(int rows)
{
    QString html = QStringLiteral("<div style='font-family:sans-serif'><h2 style='margin:0'>Sunrise CHS</h2>"
                                  "<table border=1 cellspacing=0 cellpadding=4 style='border-collapse:collapse;"
                                  "width:100%;font-size:10pt'><thead><tr>");
    for (const char* h : {"Flat", "Member", "Bill", "Due", "Pending"})
        html += QStringLiteral("<th style='background:#eee'>") + QString::fromLatin1(h) + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead><tbody>");
    for (int r = 0; r < rows; ++r)
        html += QStringLiteral("<tr><td>A-%1</td><td>Member %1</td><td>INV-%1</td><td>2025-04-%2</td>"
                               "<td style='text-align:right'>%3.50</td></tr>")
                    .arg(r)
                    .arg(1 + r % 28, 2, 10, QLatin1Char('0'))
                    .arg(100 + r * 7);
    return html + QStringLiteral("</tbody></table></div>");
}

void set_up_a4(QPrinter& printer, QPageLayout::Orientation orientation)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    printer.setPageOrientation(orientation);
}

print_pages::Setup setup_of_printer(const QPrinter& printer) { return {printer.pageLayout(), printer.resolution()}; }

// The pages drawn on a thread of their own, the document made and let go
// there, as the report pages do.
print_pages::Pages drawn_on_a_worker(const QString& html, const QSizeF& page, const print_pages::Setup& setup,
                                     const CancelToken& stop = {}, const print_pages::Progress& progress = {})
{
    print_pages::Pages out;
    QThread* worker = QThread::create([&] {
        QTextDocument doc;
        doc.setPageSize(page);
        doc.setHtml(html);
        out = print_pages::draw(doc, setup, stop, progress);
    });
    worker->start();
    EXPECT_TRUE(worker->wait(QDeadlineTimer(std::chrono::minutes(5))));
    delete worker;
    return out;
}

} // namespace

class PrintPagesTest : public ::testing::Test {
protected:
    void TearDown() override { print_pages::set_before_page({}); }
    QTemporaryDir out;
};

// Printed from the pages, a short and a long print-out, either way up, give
// the PDF QTextDocument::print gives: its page count, each page's text, the
// table's heading row at the top of every page.
TEST_F(PrintPagesTest, PrintedPagesAreTheDocumentsOwnPrintOut)
{
    struct Case {
        const char* what;
        int rows;
        QPageLayout::Orientation orientation;
        int pages_at_least;
    };
    const Case cases[] = {
        {"a page", 5, QPageLayout::Portrait, 1},
        {"many pages", 140, QPageLayout::Portrait, 4},
        {"many pages, turned", 140, QPageLayout::Landscape, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPrinter printer(QPrinter::HighResolution);
        set_up_a4(printer, c.orientation);
        const QSizeF page = printer.pageLayout().paintRectPoints().size();
        const QString html = report_like_html(c.rows);

        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(QStringLiteral("before.pdf")));
        QTextDocument doc;
        doc.setPageSize(page);
        doc.setHtml(html);
        doc.print(&printer);
        const QStringList before = pdf_page_texts(out.filePath(QStringLiteral("before.pdf")));

        const print_pages::Pages pages = drawn_on_a_worker(html, page, setup_of_printer(printer));
        EXPECT_TRUE(pages.complete);
        QPrinter again(QPrinter::HighResolution);
        set_up_a4(again, c.orientation);
        again.setOutputFormat(QPrinter::PdfFormat);
        again.setOutputFileName(out.filePath(QStringLiteral("after.pdf")));
        ASSERT_TRUE(print_pages::print(pages, again, CancelToken(), {}));
        const QStringList after = pdf_page_texts(out.filePath(QStringLiteral("after.pdf")));

        ASSERT_GE(before.size(), c.pages_at_least);
        EXPECT_EQ(pages.count(), before.size());
        EXPECT_EQ(after, before);
        for (int i = 0; i < after.size(); ++i)
            EXPECT_TRUE(after[i].contains(QStringLiteral("Flat Member Bill Due Pending"))) << "page " << i + 1;
        // The rows are all there, the last on the last page.
        EXPECT_TRUE(after.last().contains(QStringLiteral("INV-%1").arg(c.rows - 1)));
    }
}

// Drawing stops between pages once cancelled; a print stopped midway is
// aborted (the printer's own abort) before it ends.
TEST_F(PrintPagesTest, CancelledDrawingAndPrintingStopBetweenPages)
{
    QPrinter printer(QPrinter::HighResolution);
    set_up_a4(printer, QPageLayout::Portrait);
    const QSizeF page = printer.pageLayout().paintRectPoints().size();
    const CancelToken stop;
    const print_pages::Pages part =
        drawn_on_a_worker(report_like_html(140), page, setup_of_printer(printer), stop, [&](int done, int) {
            if (done == 2)
                stop.cancel();
        });
    EXPECT_FALSE(part.complete);
    EXPECT_EQ(part.count(), 2);

    const print_pages::Pages whole = drawn_on_a_worker(report_like_html(140), page, setup_of_printer(printer));
    ASSERT_GT(whole.count(), 3);
    const QString path = out.filePath(QStringLiteral("stopped.pdf"));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const CancelToken printing;
    int aborted = 0;
    int printed = 0;
    EXPECT_FALSE(print_pages::print(
        whole, printer, printing,
        [&](int done, int) {
            printed = done;
            if (done == 2)
                printing.cancel();
        },
        [&] {
            ++aborted;
            printer.abort();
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
        return std::make_shared<const print_pages::Pages>(
            drawn_on_a_worker(report_like_html(rows), printer.pageLayout().paintRectPoints().size(), setup_of_printer(printer)));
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
