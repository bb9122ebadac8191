/*
 * Sends synthetic drags, drops and clicks to a DropZone and checks the signal it emits, the text
 * of its main label and its style sheet. Two table-driven suites do most of the work: one builds
 * mime data from URLs under a temporary directory, the other replaces the file dialog with a
 * chooser that counts its calls. Single tests then cover leaving a drag, a receiver that writes
 * the label, constructor defaults and a theme switch. That last one changes the application-wide
 * theme, so it has to put light mode back when it ends.
 */
#include "tests/support/widget_test.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/theme.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of the drag table. The URLs come from a function rather than a list because the
// temporary directory exists only once the test runs; it is a plain function pointer, so the
// lambdas in the table cannot capture.
struct ZoneDragCase {
    const char* name;
    QList<QUrl> (*urls)(const QString& dir);
    bool plain_text_only;
    bool accepted;
    const char* emitted; // file name under dir, "" for nothing
};

// The caller has to keep the returned data alive through both the enter and the drop, since the
// events hold only a raw pointer to it.
std::unique_ptr<QMimeData> zone_mime(const ZoneDragCase& c, const QString& dir)
{
    auto mime = std::make_unique<QMimeData>();
    if (c.plain_text_only)
        mime->setText(QStringLiteral("just words"));
    else
        mime->setUrls(c.urls(dir));
    return mime;
}

// Sends a drag enter; tells whether the zone accepted it.
bool zone_drag_enter(DropZone& zone, const QMimeData* mime)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // Starting from ignored means that an accepted result can come only from the zone's own
    // handling.
    enter.ignore();
    QApplication::sendEvent(&zone, &enter);
    return enter.isAccepted();
}

void zone_drop(DropZone& zone, const QMimeData* mime)
{
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &drop);
}

class DropZoneDrag : public ::testing::TestWithParam<ZoneDragCase> {};

// No file is created in the temporary directory, so a path has to pass on its URL alone. In the
// row "web_link_then_file" the enter is accepted although the first URL is a web address, and the
// drop emits the path of real.pdf once.
TEST_P(DropZoneDrag, AcceptsOnlyLocalFilesAndEmitsTheFirstLocalPath)
{
    const ZoneDragCase& c = GetParam();
    QTemporaryDir dir;
    DropZone zone;
    QSignalSpy spy(&zone, &DropZone::file_dropped);
    // Taken before any event, as the baseline for both a refused drag and the state after a drop.
    const QString idle_style = zone.styleSheet();
    auto mime = zone_mime(c, dir.path());

    EXPECT_EQ(zone_drag_enter(zone, mime.get()), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(zone.main_label()->text(), "Drop to process");
        EXPECT_NE(zone.styleSheet(), idle_style);
        EXPECT_TRUE(zone.styleSheet().contains(theme::at("accent_dim")));
    } else {
        EXPECT_EQ(zone.main_label()->text(), DropZone::IDLE_TEXT);
        EXPECT_EQ(zone.styleSheet(), idle_style);
    }

    // Sent even when the enter was refused, so the drop handler has to turn away unusable data by
    // itself: no signal, and the idle look stays.
    zone_drop(zone, mime.get());
    EXPECT_EQ(zone.main_label()->text(), DropZone::IDLE_TEXT);
    EXPECT_EQ(zone.styleSheet(), idle_style);
    if (QString(c.emitted).isEmpty()) {
        EXPECT_EQ(spy.count(), 0);
    } else {
        // Stops here on a wrong count, because the next line would read from an empty list.
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), QDir(dir.path()).filePath(c.emitted));
    }
}

QUrl zone_file(const QString& dir, const char* name)
{
    return QUrl::fromLocalFile(QDir(dir).filePath(name));
}

// Each row's name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Drags, DropZoneDrag,
    ::testing::Values(
        ZoneDragCase{"one_file", [](const QString& d) { return QList<QUrl>{zone_file(d, "stmt.csv")}; }, false, true,
                     "stmt.csv"},
        ZoneDragCase{"three_files_first_wins",
                     [](const QString& d) {
                         return QList<QUrl>{zone_file(d, "a.pdf"), zone_file(d, "b.pdf"), zone_file(d, "c.pdf")};
                     },
                     false, true, "a.pdf"},
        ZoneDragCase{"unlisted_type", [](const QString& d) { return QList<QUrl>{zone_file(d, "x.zip")}; }, false,
                     true, "x.zip"},
        ZoneDragCase{"web_link", [](const QString&) { return QList<QUrl>{QUrl("https://example.org/s.pdf")}; },
                     false, false, ""},
        ZoneDragCase{"web_link_then_file",
                     [](const QString& d) {
                         return QList<QUrl>{QUrl("https://example.org/s.pdf"), zone_file(d, "real.pdf")};
                     },
                     false, true, "real.pdf"},
        ZoneDragCase{"plain_text", [](const QString&) { return QList<QUrl>{}; }, true, false, ""}),
    [](const ::testing::TestParamInfo<ZoneDragCase>& i) { return std::string(i.param.name); });

// The zone does not remember what the label said before the drag: "holder text" is gone after the
// leave, and the idle line stands in its place.
TEST(DropZoneTest, DragLeaveRestoresTheIdleLineOverAHoldersText)
{
    QTemporaryDir dir;
    DropZone zone;
    zone.main_label()->setText("holder text");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("f.csv"))});
    ASSERT_TRUE(zone_drag_enter(zone, &mime));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&zone, &leave);
    EXPECT_EQ(zone.main_label()->text(), DropZone::IDLE_TEXT);
    EXPECT_TRUE(zone.styleSheet().contains(theme::at("bg_input")));
}

// Holds the zone to an order: it must reset its label before it emits file_dropped. The lambda
// runs inside the emit, so a reset made afterwards would overwrite "mine" with the idle line.
TEST(DropZoneTest, AReceiverWritingTheLineKeepsItsText)
{
    QTemporaryDir dir;
    DropZone zone;
    QObject::connect(&zone, &DropZone::file_dropped, [&zone](const QString&) { zone.main_label()->setText("mine"); });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("f.csv"))});
    ASSERT_TRUE(zone_drag_enter(zone, &mime));
    zone_drop(zone, &mime);
    EXPECT_EQ(zone.main_label()->text(), "mine");
}

// Null strings for filter and hint must count as not given, so both zones in the loop are held to
// the same defaults.
TEST(DropZoneTest, DefaultsAndGivenFilterAndHint)
{
    DropZone plain;
    DropZone empties(nullptr, QString(), QString());
    for (DropZone* z : {&plain, &empties}) {
        EXPECT_EQ(z->file_filter(), DropZone::DEFAULT_FILTER);
        // Qt separates the entries of a dialog filter with ";;", so this counts the file kinds on
        // offer.
        EXPECT_EQ(z->file_filter().split(";;").size(), 8);
        bool hint_found = false;
        for (QLabel* l : z->findChildren<QLabel*>())
            hint_found = hint_found || l->text() == DropZone::DEFAULT_HINT;
        EXPECT_TRUE(hint_found);
        EXPECT_EQ(z->main_label()->text(), DropZone::IDLE_TEXT);
        EXPECT_TRUE(z->acceptDrops());
        EXPECT_GE(z->minimumHeight(), 140);
    }
    DropZone custom(nullptr, "Tally (*.xml)", "XML only");
    EXPECT_EQ(custom.file_filter(), "Tally (*.xml)");
    bool custom_hint = false;
    for (QLabel* l : custom.findChildren<QLabel*>())
        custom_hint = custom_hint || l->text() == "XML only";
    EXPECT_TRUE(custom_hint);
}

// One row of the click table. An empty chosen path plays the cancelled dialog; the last two fields
// are the expected numbers of dialogs opened and signals emitted.
struct ZoneClickCase {
    const char* name;
    Qt::MouseButton button;
    bool via_button;
    const char* chosen;
    int dialogs;
    int emitted;
};

class DropZoneBrowse : public ::testing::TestWithParam<ZoneClickCase> {};

TEST_P(DropZoneBrowse, OpensTheDialogOnLeftClickOrButtonAndEmitsUnlessCancelled)
{
    const ZoneClickCase& c = GetParam();
    DropZone zone;
    int dialogs = 0;
    QString caption, filter;
    // Answers in place of a real dialog, which would wait for a user. It writes to locals of this
    // test by reference, so it is good only while they live.
    zone.set_file_chooser([&](QWidget* parent, const QString& cap, const QString& filt) {
        ++dialogs;
        EXPECT_EQ(parent, &zone);
        caption = cap;
        filter = filt;
        return QString(c.chosen);
    });
    // Browsing must leave the label alone, whether a file is chosen or not; a drag, by contrast,
    // resets it.
    zone.main_label()->setText("before");
    QSignalSpy spy(&zone, &DropZone::file_dropped);
    show_and_wait(&zone);
    if (c.via_button)
        QTest::mouseClick(zone.findChild<QPushButton*>(), Qt::LeftButton);
    else
        QTest::mouseClick(&zone, c.button, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(dialogs, c.dialogs);
    ASSERT_EQ(spy.count(), c.emitted);
    if (c.emitted)
        EXPECT_EQ(spy.at(0).at(0).toString(), c.chosen);
    if (c.dialogs) {
        EXPECT_EQ(caption, "Open File");
        EXPECT_EQ(filter, DropZone::DEFAULT_FILTER);
    }
    EXPECT_EQ(zone.main_label()->text(), "before");
}

// The right and middle click rows still carry a path, so a dialog opened by mistake would show up
// both as a call and as an emitted signal.
INSTANTIATE_TEST_SUITE_P(Clicks, DropZoneBrowse,
                         ::testing::Values(ZoneClickCase{"left_click", Qt::LeftButton, false, "/tmp/a.pdf", 1, 1},
                                           ZoneClickCase{"button", Qt::LeftButton, true, "/tmp/b.csv", 1, 1},
                                           ZoneClickCase{"cancelled", Qt::LeftButton, false, "", 1, 0},
                                           ZoneClickCase{"right_click", Qt::RightButton, false, "/tmp/a.pdf", 0, 0},
                                           ZoneClickCase{"middle_click", Qt::MiddleButton, false, "/tmp/a.pdf", 0, 0}),
                         [](const ::testing::TestParamInfo<ZoneClickCase>& i) { return std::string(i.param.name); });

} // namespace

// A theme switch made while the zone is on screen (the application's sheet
// replaced) recolours the zone and its lines, idle or under a drag.
TEST(DropZoneTest, FollowsAThemeSwitchWhileOnScreen)
{
    theme::set_theme_mode(QStringLiteral("light"));
    const AppStyleSheet light_sheet(theme::get_stylesheet());
    // Runs on an early return from a failed ASSERT too, so dark mode cannot leak into the tests
    // that follow.
    const auto restore = qScopeGuard([] { theme::set_theme_mode(QStringLiteral("light")); });
    DropZone zone;
    zone.resize(420, 200);
    show_and_wait(&zone);
    const QString light_fill = theme::at("bg_input");
    EXPECT_TRUE(zone.styleSheet().contains(light_fill));

    theme::set_theme_mode(QStringLiteral("dark"));
    // Nothing is called on the zone itself here; it has to pick up the new colours from the switch
    // alone.
    qApp->setStyleSheet(theme::get_stylesheet());
    // If both themes shared this fill, the check after it would pass without any recolouring.
    ASSERT_NE(theme::at("bg_input"), light_fill);
    EXPECT_TRUE(zone.styleSheet().contains(theme::at("bg_input"))) << zone.styleSheet().toStdString();
    EXPECT_TRUE(zone.main_label()->styleSheet().contains(theme::at("text_secondary")));
    // Drawn dark: a corner inside the dashed border.
    const QColor fill = zone.grab().toImage().pixelColor(12, 12);
    // Lightness runs from 0 to 255, so a white fill would give 255 and fail. Reading a drawn pixel
    // shows that the new sheet is really painted, not merely set.
    EXPECT_LT(fill.lightness(), 96) << fill.name().toStdString();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("bill.pdf")))});
    ASSERT_TRUE(zone_drag_enter(zone, &mime));
    EXPECT_TRUE(zone.styleSheet().contains(theme::at("accent_dim")));
    // Switches back with the drag still open. The expected colour is looked up after the switch,
    // so the zone must show light mode's accent, not keep the dark one it took at the enter.
    theme::set_theme_mode(QStringLiteral("light"));
    qApp->setStyleSheet(theme::get_stylesheet());
    EXPECT_TRUE(zone.styleSheet().contains(theme::at("accent_dim"))) << "still under the drag";
}
