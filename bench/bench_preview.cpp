// The inbox's document preview: a 15-page text PDF from show_file until the
// pane holds its page pictures (drawn on the render's thread at 180 dpi,
// scaled on the GUI thread to the pane's width).
//
//   bench_preview [RUNS]   (best of RUNS, default 3)
//
// Target: under 5 s.

#include "tests/support/pdf_fixture.h"
#include "ui/document_review/document_preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Also the number of pictures main waits for before it stops the clock.
constexpr int PREVIEW_PAGES = 15;
constexpr int PREVIEW_LINES = 45;

void write_text_pdf(const QString& path)
{
    QVector<pdf_fixture::PdfPage> pages;
    for (int p = 0; p < PREVIEW_PAGES; ++p) {
        pdf_fixture::PdfPage page;
        // The day stays within 01 to 28, and the flat number runs on across pages: page 1 starts
        // at A-145.
        for (int l = 0; l < PREVIEW_LINES; ++l)
            page.lines << QStringLiteral("%1-04-2024  Maintenance received from flat A-%2, receipt %3, amount %4.00")
                              .arg(1 + l % 28, 2, 10, QLatin1Char('0'))
                              .arg(100 + p * PREVIEW_LINES + l)
                              .arg(p * 1000 + l)
                              .arg(1500 + l * 25);
        pages << page;
    }
    pdf_fixture::write(path, pages);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Qt chooses its platform plugin when QApplication is constructed, so this has to come first.
    // The two folder variables are set early as well, so that they are in place before the pane
    // exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    qputenv("ACCTARSK_CONFIG_DIR", (tmp.path() + QStringLiteral("/config")).toUtf8());
    qputenv("ACCTARSK_DATA_DIR", (tmp.path() + QStringLiteral("/data")).toUtf8());
    QApplication app(argc, argv);
    const QString path = tmp.path() + QStringLiteral("/statement.pdf");
    write_text_pdf(path);

    DocumentPreview pane;
    pane.resize(700, 900);
    pane.show();
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        // Pictures left from the previous run would end the wait loop at once, so the pane is
        // emptied before the clock starts.
        pane.clear();
        QElapsedTimer t;
        t.start();
        pane.show_file(path);
        // The pages are scaled on this thread, so its events have to be processed while waiting.
        // After 60 seconds the loop gives up, and the count below tells a timeout from a finished
        // preview.
        while (pane.page_images().size() != PREVIEW_PAGES && t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        if (pane.page_images().size() != PREVIEW_PAGES) {
            std::fprintf(stderr, "the preview showed %d pages\n", int(pane.page_images().size()));
            return 1;
        }
        best = std::min(best, t.elapsed() / 1000.0);
    }
    std::printf("preview of a %d-page text PDF: best of %d %.2f s (target < 5 s)%s\n", PREVIEW_PAGES, runs, best,
                best < 5 ? "" : "  OVER");
    return 0;
}
