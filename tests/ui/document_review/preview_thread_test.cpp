/*
 * Runs PreviewThread on small generated files and checks which signal it emits and with what
 * payload. Most tests call run() directly on the test's own thread with direct connections, so the
 * report is complete when run() returns and no event loop is needed. One table covers the kinds of
 * file, another the pixel size chosen for a page. Separate tests cover page order, the PDF lock,
 * stopping, and file name extensions.
 */
#include "ui/document_review/preview_thread.h"

#include "core/formats/pdf_reader.h"
#include "tests/support/qstring_print.h"
#include "tests/ui/document_review/preview_files.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// What one run reported, signal by signal.
struct RunReport {
    // Names are appended in order of arrival, repeats included, so comparing with a one-item list
    // also proves that no second signal came.
    QStringList signals_seen;
    QList<QImage> images;
    QString text;
    QString failure;
    // Kept out of signals_seen because it accompanies every outcome, even a stopped run that
    // reports nothing else.
    bool finished = false;
};

// The lambdas keep a reference to `r`, so the report must outlive the thread object. Direct
// connections run them inside the emit, on whichever thread calls run().
void listen(PreviewThread& t, RunReport& r)
{
    QObject::connect(&t, &PreviewThread::images, &t, [&r](const QList<QImage>& pages) {
        r.signals_seen << QStringLiteral("images");
        r.images = pages;
    }, Qt::DirectConnection);
    QObject::connect(&t, &PreviewThread::text, &t, [&r](const QString& s) {
        r.signals_seen << QStringLiteral("text");
        r.text = s;
    }, Qt::DirectConnection);
    QObject::connect(&t, &PreviewThread::failed, &t, [&r](const QString& s) {
        r.signals_seen << QStringLiteral("failed");
        r.failure = s;
    }, Qt::DirectConnection);
    QObject::connect(&t, &PreviewThread::finished, &t, [&r] { r.finished = true; }, Qt::DirectConnection);
}

RunReport run_on(const QString& path)
{
    // Declared before the thread so that it is destroyed after it.
    RunReport r;
    PreviewThread t(path);
    listen(t, r);
    t.run();
    return r;
}

// The first row with a dark pixel: where a page's text starts.
int first_ink_row(const QImage& page)
{
    // Every second column is enough to find a line of text and halves the work. A page without ink
    // gives -1.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); x += 2)
            if (qGray(page.pixel(x, y)) < 128)
                return y;
    return -1;
}

// One file and the single signal it must cause. `pictures` is read only for "images" and `payload`
// only for the other two.
struct RoadCase {
    const char* name;
    std::function<QString(const QDir&)> make;
    const char* signal;
    QString payload; // the failure or the text; for text, a part of it
    int pictures = 0;
};

class PreviewRoads : public ::testing::TestWithParam<RoadCase> {};

TEST_P(PreviewRoads, EachFileTakesItsRoadAndEmitsOneSignal)
{
    using namespace preview_files;
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const RoadCase& c = GetParam();
    // The limit is one setting for the whole process, so a run that changed it and did not put it
    // back would affect every later image load.
    const int limit_before = QImageReader::allocationLimit();
    const RunReport r = run_on(c.make(dir));
    EXPECT_EQ(r.signals_seen, QStringList{QString::fromLatin1(c.signal)});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(QImageReader::allocationLimit(), limit_before);
    if (QLatin1String(c.signal) == QLatin1String("images")) {
        EXPECT_EQ(r.images.size(), c.pictures);
    } else if (QLatin1String(c.signal) == QLatin1String("text")) {
        EXPECT_TRUE(r.text.contains(c.payload)) << r.text.toStdString();
    } else {
        EXPECT_EQ(r.failure, c.payload);
    }
}

// Expected for empty and blank text files, and for names whose extension is not previewed: README
// contains words, yet they are not shown.
const QString kNoText = QStringLiteral("(No readable text in this file.)");

INSTANTIATE_TEST_SUITE_P(
    Files, PreviewRoads,
    ::testing::Values(
        RoadCase{"jpeg_in_capitals", [](const QDir& d) { return preview_files::write_picture(d, "SCAN.JPG", "JPG"); },
                 "images", {}, 1},
        RoadCase{"png", [](const QDir& d) { return preview_files::write_picture(d, "photo.png", "PNG"); }, "images", {}, 1},
        RoadCase{"truncated_png",
                 [](const QDir& d) {
                     // Forty bytes keep the 8-byte signature, the whole 25-byte IHDR chunk and 7
                     // bytes more, so the picture's size can be read but its pixels are missing.
                     return preview_files::write_bytes(d, "cut.png", preview_files::picture_bytes("PNG").left(40));
                 },
                 "failed", QStringLiteral("Could not load image.")},
        // Decoding it would take gigabytes: Qt's allocation limit refuses it.
        RoadCase{"png_over_allocation_limit",
                 [](const QDir& d) { return preview_files::write_bytes(d, "huge.png", preview_files::png_claiming(30000)); },
                 "failed", QStringLiteral("Could not load image.")},
        RoadCase{"one_page_pdf", [](const QDir& d) { return preview_files::write_pdf(d, "bill.PDF", 1); }, "images", {}, 1},
        RoadCase{"pdf_without_pages",
                 [](const QDir& d) { return preview_files::write_bytes(d, "none.pdf", preview_files::empty_pdf_bytes()); },
                 "failed", QStringLiteral("Empty PDF.")},
        RoadCase{"damaged_pdf",
                 [](const QDir& d) { return preview_files::write_bytes(d, "bad.pdf", "%PDF-1.4\nnot a pdf at all\n"); },
                 "failed", QStringLiteral("The file is not a readable PDF.")},
        RoadCase{"csv_rows",
                 [](const QDir& d) { return preview_files::write_bytes(d, "rows.csv", "date,amount\n2024-04-01,1500\n"); },
                 "text", QStringLiteral("2024-04-01 | 1500")},
        RoadCase{"txt", [](const QDir& d) { return preview_files::write_bytes(d, "note.txt", "Paid to plumber\n"); },
                 "text", QStringLiteral("Paid to plumber")},
        RoadCase{"empty_txt", [](const QDir& d) { return preview_files::write_bytes(d, "empty.txt", ""); }, "text", kNoText},
        RoadCase{"blank_txt", [](const QDir& d) { return preview_files::write_bytes(d, "blank.txt", "  \n\n \t\n"); },
                 "text", kNoText},
        RoadCase{"no_extension", [](const QDir& d) { return preview_files::write_bytes(d, "README", "Some words\n"); },
                 "text", kNoText},
        RoadCase{"gif", [](const QDir& d) { return preview_files::write_bytes(d, "anim.gif", "GIF89a\x01\x00\x01\x00"); },
                 "text", kNoText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewThreadPdf, FifteenPagesInOrderAsSelfOwnedRgbaAtOneEightyDpi)
{
    QTemporaryDir tmp;
    // Twenty pages are written so that stopping at 15 is visible.
    const QString path = preview_files::write_pdf(QDir(tmp.path()), QStringLiteral("long.pdf"), 20);
    RunReport r;
    {
        PreviewThread t(path);
        listen(t, r);
        t.run();
    } // the renderer's objects are gone; the pages must stay whole
    ASSERT_EQ(r.signals_seen, QStringList{QStringLiteral("images")});
    ASSERT_EQ(r.images.size(), 15);
    int last_row = -1;
    for (const QImage& page : r.images) {
        EXPECT_EQ(page.format(), QImage::Format_RGBA8888);
        // 595 * 2.5 = 1487.5, cut to 1487, and 842 * 2.5 = 2105. At 72 points to the inch, 2.5
        // pixels a point is 180 dpi.
        EXPECT_EQ(page.size(), QSize(1487, 2105)); // A4 at 2.5 pixels a point
        EXPECT_EQ(qAlpha(page.pixel(0, 0)), 255);
        // write_pdf puts i blank lines above the text of page i, so the first ink must lie lower
        // on each page. A blank page gives -1 and fails too.
        const int row = first_ink_row(page);
        EXPECT_GT(row, last_row) << "pages out of order";
        last_row = row;
    }
}

struct PixelCase {
    QSizeF points;
    QSize exact; // empty: scaled down to fit the cap
};

class PreviewPagePixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PreviewPagePixels, PagesStayUnderTwentyFiveMillionPixels)
{
    const PixelCase& c = GetParam();
    const QSize px = PreviewThread::page_pixels(c.points);
    const qint64 area = qint64(px.width()) * px.height();
    EXPECT_LT(area, PreviewThread::MAX_PAGE_PIXELS);
    if (!c.exact.isEmpty()) {
        EXPECT_EQ(px, c.exact);
    } else {
        // The lower bound of 99 percent allows for rounding to whole pixels but not for shrinking
        // more than the cap requires.
        EXPECT_GT(area, PreviewThread::MAX_PAGE_PIXELS * 99 / 100) << "scaled further than needed";
        const double aspect = c.points.width() / c.points.height();
        EXPECT_NEAR(double(px.width()) / px.height(), aspect, aspect * 0.01);
    }
}

// At 2.5 pixels a point, 2000 by 2000 points would be 5000 by 5000, exactly 25 million pixels,
// which must still be reduced because the area has to stay below the cap. 14400 by 300 would be
// 36000 by 750, or 27 million, and tests a very long shape.
INSTANTIATE_TEST_SUITE_P(Sizes, PreviewPagePixels,
                         ::testing::Values(PixelCase{{595, 842}, {1487, 2105}}, PixelCase{{612, 792}, {1530, 1980}},
                                           PixelCase{{2000, 2000}, {}}, PixelCase{{3000, 3000}, {}},
                                           PixelCase{{14400, 300}, {}}));

// Checks the drawn image, not just the computed size: unscaled, this page would be 7500 by 7500,
// over 56 million pixels.
TEST(PreviewThreadPdf, PosterPageIsDrawnUnderThePixelCap)
{
    QTemporaryDir tmp;
    const QString path = preview_files::write_pdf(QDir(tmp.path()), QStringLiteral("poster.pdf"), 1, QSizeF(3000, 3000));
    const RunReport r = run_on(path);
    ASSERT_EQ(r.images.size(), 1);
    const qint64 area = qint64(r.images[0].width()) * r.images[0].height();
    EXPECT_LT(area, PreviewThread::MAX_PAGE_PIXELS);
    EXPECT_GT(area, PreviewThread::MAX_PAGE_PIXELS * 99 / 100);
}

TEST(PreviewThreadPdf, RenderingWaitsForThePdfLibraryLock)
{
    QTemporaryDir tmp;
    const QString path = preview_files::write_pdf(QDir(tmp.path()), QStringLiteral("bill.pdf"), 2);
    PreviewThread t(path);
    // Atomic because the worker thread writes it while this one reads; -1 means that no signal has
    // come yet.
    std::atomic_int pages{-1};
    QObject::connect(&t, &PreviewThread::images, &t, [&pages](const QList<QImage>& list) { pages = int(list.size()); },
                     Qt::DirectConnection);
    std::unique_lock held(formats::pdf_library_mutex());
    std::thread worker([&t] { t.run(); });
    // Gives a run that ignored the lock time to draw two small pages and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(pages.load(), -1) << "rendered while another reader held the PDF lock";
    // Must come before the join, or the worker would wait for the lock and this thread for the
    // worker.
    held.unlock();
    worker.join();
    EXPECT_EQ(pages.load(), 2);
}

TEST(PreviewThreadPdf, StoppedRunReportsNothingButFinishes)
{
    QTemporaryDir tmp;
    const QString path = preview_files::write_pdf(QDir(tmp.path()), QStringLiteral("bill.pdf"), 3);
    RunReport r;
    PreviewThread t(path);
    listen(t, r);
    // Stopping before run() makes the outcome certain, with no race against the render.
    t.stop();
    t.run();
    EXPECT_TRUE(r.signals_seen.isEmpty());
    EXPECT_TRUE(r.finished);
}

TEST(PreviewThreadNames, ExtensionIsTheLastDotOfTheFileNameLowerCased)
{
    // The second case has its only dot in a folder name, which must not count; the third has two
    // dots, and only the part after the last is taken.
    const QList<std::pair<QString, QString>> cases = {{"/a/SCAN.PDF", ".pdf"},
                                                      {"/a/b.c/README", ""},
                                                      {"/a/bill.2024.Jpeg", ".jpeg"},
                                                      {"photo.JPG", ".jpg"}};
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(PreviewThread::extension_of(path), ext) << path.toStdString();
}

} // namespace
