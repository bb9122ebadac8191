/*
 * Drives a real preview pane from outside: it shows files, clicks the toolbar, resizes the
 * viewport, and reads back what the pane's column, page label and buttons hold. The helpers reduce
 * the column to plain text or a list of picture widths, so a failed check prints something
 * readable. A file may be rendered on another thread, so most tests wait until the loading message
 * has gone before they look. The last two tests hold the PDF library mutex to freeze a render
 * midway while the pane moves on or is destroyed.
 */
#include "ui/document_review/document_preview.h"

#include "core/formats/pdf_reader.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "tests/ui/document_review/preview_files.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace {

// The one message or text box the pane's column shows, as text.
QString shown_text(const DocumentPreview& pane)
{
    // A message or text box stands alone in the column, so any other count becomes a marker such
    // as "<3 items>" for a three-page PDF. A comparison then fails with the count instead of
    // reading a null item from an empty column.
    if (pane.parts().column->count() != 1)
        return QStringLiteral("<%1 items>").arg(pane.parts().column->count());
    QWidget* w = pane.parts().column->itemAt(0)->widget();
    // A label that carries a pixmap is a page picture, not a message, so it falls through to the
    // "<picture>" marker.
    if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull())
        return label->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w))
        return box->toPlainText();
    return QStringLiteral("<picture>");
}

// Widths of the page pictures in the column; empty when it holds none.
QList<int> picture_widths(const DocumentPreview& pane)
{
    QList<int> widths;
    QVBoxLayout* column = pane.parts().column;
    // Items that are not picture labels are skipped, so a message yields an empty list. The order
    // is the column's, first page first.
    for (int i = 0; i < column->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(column->itemAt(i)->widget()); label && !label->pixmap().isNull())
            widths << label->pixmap().width();
    return widths;
}

// Returns the Fit button's state and fails the test if either zoom button differs, since the three
// must switch together.
bool buttons_enabled(const DocumentPreview& pane)
{
    const bool fit = pane.parts().fit_button->isEnabled();
    EXPECT_EQ(pane.parts().zoom_out_button->isEnabled(), fit);
    EXPECT_EQ(pane.parts().zoom_in_button->isEnabled(), fit);
    return fit;
}

// Also false for pictures, because shown_text then gives a marker that never equals the loading
// message.
bool is_loading(const DocumentPreview& pane) { return shown_text(pane) == QStringLiteral("Loading preview\u2026"); }

class DocumentPreviewTest : public ::testing::Test {
protected:
    // Declaration order matters: dir reads tmp's path, and the pane, declared last, is destroyed
    // before the folder is removed.
    QTemporaryDir tmp;
    QDir dir{tmp.path()};
    std::unique_ptr<DocumentPreview> pane = std::make_unique<DocumentPreview>();

    // Shows `path` and waits for the render's outcome.
    void show_and_settle(const QString& path)
    {
        pane->show_file(path);
        ASSERT_EVENTUALLY(!is_loading(*pane));
    }

    // Shows the pane with the scroll area's viewport `width` pixels wide.
    void size_viewport(int width)
    {
        // With the bar always present, the viewport keeps its width when taller pictures arrive,
        // so the widths expected later stay exact.
        pane->parts().scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The pane's own minimum of 280 pixels would otherwise stop a viewport of 100.
        pane->setMinimumWidth(0);
        pane->resize(width + 60, 700);
        show_and_wait(pane.get());
        // The 60 above is only a first guess at the width taken by the frame and scroll bar. This
        // adds the error: if 600 was asked for and the viewport came out at 590, the pane grows by
        // 10.
        pane->resize(pane->width() + width - pane->parts().scroll_area->viewport()->width(), 700);
        QCoreApplication::processEvents();
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_EQ(pane->parts().scroll_area->viewport()->width(), width);
    }
};

TEST_F(DocumentPreviewTest, NewPaneShowsNoDocumentWithToolbarOff)
{
    EXPECT_EQ(shown_text(*pane), QStringLiteral("No document selected."));
    EXPECT_FALSE(buttons_enabled(*pane));
    EXPECT_TRUE(pane->parts().page_label->text().isEmpty());
    EXPECT_EQ(pane->parts().fit_button->text(), QStringLiteral("Fit"));
    EXPECT_EQ(pane->parts().zoom_out_button->text(), QStringLiteral("\u2212"));
    EXPECT_EQ(pane->parts().zoom_in_button->text(), QStringLiteral("+"));
    EXPECT_EQ(pane->minimumWidth(), 280);
}

TEST_F(DocumentPreviewTest, EmptyOrMissingPathShowsFileNotFoundAndStartsNothing)
{
    // A document is loaded first so that there are pictures, a page label and enabled buttons to
    // take away. A fresh pane would pass most of the checks below without doing anything.
    show_and_settle(preview_files::write_pdf(dir, QStringLiteral("five.pdf"), 5));
    ASSERT_EQ(pane->parts().page_label->text(), QStringLiteral("5 page(s)"));
    for (const QString& path : {QString(), dir.filePath(QStringLiteral("gone.pdf"))}) {
        // Called without waiting: the message must already be there when show_file returns.
        pane->show_file(path);
        EXPECT_EQ(shown_text(*pane), QStringLiteral("File not found."));
        EXPECT_FALSE(buttons_enabled(*pane));
        EXPECT_TRUE(pane->parts().page_label->text().isEmpty());
        EXPECT_TRUE(pane->page_images().isEmpty());
        EXPECT_FALSE(pane->render_job()) << "a render started for " << path.toStdString();
    }
}

// One file and what the pane must show for it. The file is written by `make` when the test runs,
// because its temporary folder does not exist when the table is built.
struct ShownCase {
    const char* name;
    std::function<QString(const QDir&)> make;
    int pictures;      // 0: a message or text
    QString label;     // the page label
    QString shown;     // with no pictures: the message or text
    bool text_box = false;
};

class DocumentPreviewFiles : public DocumentPreviewTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(DocumentPreviewFiles, ShowsEachKindOfFile)
{
    const ShownCase& c = GetParam();
    show_and_settle(c.make(dir));
    // Both the pane's list of images and the pictures actually placed in the column are counted,
    // so losing either one fails.
    EXPECT_EQ(pane->page_images().size(), c.pictures);
    EXPECT_EQ(picture_widths(*pane).size(), c.pictures);
    EXPECT_EQ(buttons_enabled(*pane), c.pictures > 0);
    EXPECT_EQ(pane->parts().page_label->text(), c.label);
    if (c.pictures == 0)
        EXPECT_EQ(shown_text(*pane), c.shown);
    if (c.text_box) {
        auto* box = qobject_cast<QPlainTextEdit*>(pane->parts().column->itemAt(0)->widget());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_TRUE(box->styleSheet().contains(QStringLiteral("monospace")));
    }
}

// The forty-page PDF stops at 15 pictures, and its label counts the pages shown, not those in the
// file. A single picture or page leaves the label empty. The "gif" case holds PNG bytes under a
// .gif name and still ends as text, so the name decides how a file is treated, not its content.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DocumentPreviewFiles,
    ::testing::Values(
        ShownCase{"one_page_pdf", [](const QDir& d) { return preview_files::write_pdf(d, "one.pdf", 1); }, 1, {}, {}},
        ShownCase{"three_page_pdf_in_capitals", [](const QDir& d) { return preview_files::write_pdf(d, "SCAN.PDF", 3); }, 3,
                  QStringLiteral("3 page(s)"), {}},
        ShownCase{"forty_page_pdf", [](const QDir& d) { return preview_files::write_pdf(d, "long.pdf", 40); }, 15,
                  QStringLiteral("15 page(s)"), {}},
        ShownCase{"picture_in_capitals", [](const QDir& d) { return preview_files::write_picture(d, "photo.JPG", "JPG"); },
                  1, {}, {}},
        ShownCase{"csv", [](const QDir& d) { return preview_files::write_bytes(d, "rows.csv", "flat,amount\nA-101,1500\n"); },
                  0, {}, QStringLiteral("flat | amount\nA-101 | 1500"), true},
        ShownCase{"txt", [](const QDir& d) { return preview_files::write_bytes(d, "note.txt", "Paid to plumber"); }, 0, {},
                  QStringLiteral("Paid to plumber"), true},
        ShownCase{"gif", [](const QDir& d) { return preview_files::write_picture(d, "anim.gif", "PNG"); }, 0, {},
                  QStringLiteral("(No readable text in this file.)"), true},
        ShownCase{"corrupt_png", [](const QDir& d) { return preview_files::write_bytes(d, "bad.png", "\x89PNG\r\nbroken"); },
                  0, {}, QStringLiteral("Cannot preview this file.\nCould not load image.")},
        ShownCase{"pdf_without_pages",
                  [](const QDir& d) { return preview_files::write_bytes(d, "none.pdf", preview_files::empty_pdf_bytes()); },
                  0, {}, QStringLiteral("Cannot preview this file.\nEmpty PDF.")}),
    [](const auto& info) { return std::string(info.param.name); });

// A text or a message already shown takes the new theme's colours on a
// switch, instead of keeping the old theme's text on the new background.
TEST_F(DocumentPreviewTest, ShownTextFollowsAThemeSwitch)
{
    show_and_wait(pane.get());
    const QString text = preview_files::write_bytes(dir, QStringLiteral("note.txt"), "Paid to plumber");
    const QString broken = preview_files::write_bytes(dir, QStringLiteral("bad.png"), "\x89PNG\r\nbroken");
    // File text and failure messages use different theme colours, so each is checked against its
    // own key.
    for (const auto& [path, key] : {std::pair{text, "text_primary"}, std::pair{broken, "text_dim"}}) {
        switch_theme(QStringLiteral("light"));
        show_and_settle(path);
        // Taken before the switch and read after it, so this very widget has to be restyled in
        // place.
        QWidget* shown = pane->parts().column->itemAt(0)->widget();
        switch_theme(QStringLiteral("dark"));
        // The colour is looked up after the switch and is therefore the dark theme's.
        EXPECT_TRUE(shown->styleSheet().contains(QStringLiteral("color:") + theme::at(key)))
            << key << ": " << shown->styleSheet().toStdString();
    }
    // The theme and the application style sheet are shared by the whole process, so they are put
    // back for the tests that follow.
    theme::set_theme_mode(QStringLiteral("light"));
    qApp->setStyleSheet(QString());
}

TEST_F(DocumentPreviewTest, FitAndZoomSetThePictureWidth)
{
    size_viewport(600);
    show_and_settle(preview_files::write_pdf(dir, QStringLiteral("two.pdf"), 2));
    // Fitting leaves 24 pixels of the viewport free: 600 - 24 = 576.
    EXPECT_EQ(picture_widths(*pane), (QList<int>{576, 576}));
    QTest::mouseClick(pane->parts().zoom_in_button, Qt::LeftButton);
    // One step in multiplies by 1.25: 576 * 1.25 = 720.
    EXPECT_EQ(picture_widths(*pane), (QList<int>{720, 720}));
    EXPECT_FALSE(pane->fitting());
    QTest::mouseClick(pane->parts().fit_button, Qt::LeftButton);
    EXPECT_EQ(picture_widths(*pane), (QList<int>{576, 576}));
    EXPECT_TRUE(pane->fitting());
    EXPECT_EQ(pane->zoom(), 1.0);
    QTest::mouseClick(pane->parts().zoom_out_button, Qt::LeftButton);
    // One step out multiplies by 0.8, and the fraction is dropped: 576 * 0.8 = 460.8 gives 460.
    EXPECT_EQ(picture_widths(*pane), (QList<int>{460, 460}));
}

TEST_F(DocumentPreviewTest, NarrowViewportFitsPicturesAtOneTwentyPixels)
{
    size_viewport(100);
    show_and_settle(preview_files::write_picture(dir, QStringLiteral("photo.png"), "PNG"));
    // 100 - 24 would give 76, so the lower limit of 120 applies and the picture is wider than the
    // viewport.
    EXPECT_EQ(picture_widths(*pane), QList<int>{120});
}

TEST_F(DocumentPreviewTest, ZoomStepsCompoundAndStopAtTheirBounds)
{
    show_and_settle(preview_files::write_picture(dir, QStringLiteral("photo.png"), "PNG"));
    struct Steps {
        QPushButton* button;
        int presses;
        double before_bound;
        double bound;
    };
    // From 1.0, eight steps in give 1.25^8 = 5.96, and a ninth would give 7.45, so it stops at
    // 6.0. Six steps out give 0.8^6 = 0.262144, and a seventh would give 0.21, so it stops at
    // 0.25.
    for (const Steps& s : {Steps{pane->parts().zoom_in_button, 8, 5.9604644775390625, 6.0},
                           Steps{pane->parts().zoom_out_button, 6, 0.262144, 0.25}}) {
        // Fit puts the zoom back to 1.0; without it the second row would start from the first
        // row's upper bound.
        QTest::mouseClick(pane->parts().fit_button, Qt::LeftButton);
        for (int i = 0; i < s.presses; ++i)
            QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(pane->zoom(), s.before_bound);
        QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(pane->zoom(), s.bound);
        const QList<int> at_bound = picture_widths(*pane);
        // A press at the bound changes neither zoom nor width, and the button stays enabled.
        QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(pane->zoom(), s.bound);
        EXPECT_TRUE(s.button->isEnabled());
        EXPECT_EQ(picture_widths(*pane), at_bound);
    }
}

TEST_F(DocumentPreviewTest, ResizeRedrawsOnlyWhileFitting)
{
    size_viewport(400);
    show_and_settle(preview_files::write_picture(dir, QStringLiteral("photo.png"), "PNG"));
    ASSERT_EQ(picture_widths(*pane), QList<int>{376});
    size_viewport(500);
    EXPECT_EQ(picture_widths(*pane), QList<int>{476});
    QTest::mouseClick(pane->parts().zoom_in_button, Qt::LeftButton);
    // 476 * 1.25 = 595. The click also ends fitting, so the next resize must leave this width
    // alone.
    ASSERT_EQ(picture_widths(*pane), QList<int>{595});
    size_viewport(600);
    EXPECT_EQ(picture_widths(*pane), QList<int>{595});
    QTest::mouseClick(pane->parts().fit_button, Qt::LeftButton);
    // Fit measures the viewport as it is now, 600 wide, not the 500 it had when fitting ended.
    EXPECT_EQ(picture_widths(*pane), QList<int>{576});
}

TEST_F(DocumentPreviewTest, ClearAfterPicturesEmptiesEverything)
{
    show_and_settle(preview_files::write_pdf(dir, QStringLiteral("three.pdf"), 3));
    ASSERT_EQ(picture_widths(*pane).size(), 3);
    pane->clear();
    EXPECT_EQ(shown_text(*pane), QStringLiteral("No document selected."));
    EXPECT_TRUE(pane->parts().page_label->text().isEmpty());
    EXPECT_TRUE(pane->page_images().isEmpty());
    EXPECT_FALSE(buttons_enabled(*pane));
}

// Only the latest show_file or clear speaks: a render it superseded, held
// back by the PDF lock until the later call has shown its outcome, must not
// overwrite it when it ends, and its thread frees itself.
TEST_F(DocumentPreviewTest, SupersededRenderIsDroppedAndFreesItself)
{
    const QString pdf = preview_files::write_pdf(dir, QStringLiteral("bill.pdf"), 3);
    const QString txt = preview_files::write_bytes(dir, QStringLiteral("note.txt"), "Paid to plumber");
    struct Later {
        const char* name;
        std::function<void()> act;
        QString shown;
    };
    // The text file can settle while the PDF lock is held, because reading it does not take that
    // lock. A PDF here would wait for the lock until the helper timed out.
    for (const Later& later : {Later{"show_file", [&] { show_and_settle(txt); }, QStringLiteral("Paid to plumber")},
                               Later{"clear", [&] { pane->clear(); }, QStringLiteral("No document selected.")}}) {
        SCOPED_TRACE(later.name);
        // Declared outside the locked block so that the superseded render can still be followed
        // after the lock is released.
        Job first;
        {
            std::lock_guard held(formats::pdf_library_mutex());
            pane->show_file(pdf);
            first = pane->render_job();
            ASSERT_TRUE(first);
            later.act();
            ASSERT_EQ(shown_text(*pane), later.shown);
        }
        // The wait must come after the lock is released, as the render cannot end before that.
        ASSERT_TRUE(first.wait(QDeadlineTimer(60000)));
        // Results queued by the old render are delivered here. Without this, the checks below
        // could pass simply because nothing had arrived yet.
        drain_events();
        EXPECT_EQ(shown_text(*pane), later.shown);
        EXPECT_TRUE(pane->page_images().isEmpty());
        EXPECT_FALSE(buttons_enabled(*pane));
        EXPECT_EVENTUALLY(first.thread() == nullptr);
    }
}

TEST_F(DocumentPreviewTest, PaneDestroyedMidRenderLeavesNoThreadBehind)
{
    const QString pdf = preview_files::write_pdf(dir, QStringLiteral("long.pdf"), 15);
    // Inside a window that outlives it, and on its own.
    auto window = std::make_unique<QWidget>();
    // The pane with a parent is deleted while this thread still holds the PDF lock, so a
    // destructor that waited for the render would hang. The one without a parent is deleted after
    // the lock has gone, when the render is able to finish.
    for (QWidget* parent : {window.get(), static_cast<QWidget*>(nullptr)}) {
        auto* inner = new DocumentPreview(parent);
        Job job;
        {
            std::lock_guard held(formats::pdf_library_mutex());
            inner->show_file(pdf);
            job = inner->render_job();
            if (parent)
                delete inner;
        }
        if (!parent)
            delete inner;
        ASSERT_TRUE(job.wait(QDeadlineTimer(20000)));
        // Polled, since the thread object may be freed a little after its run has ended.
        EXPECT_EVENTUALLY(job.thread() == nullptr);
    }
}

} // namespace
