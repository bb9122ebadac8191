/*
 * Builds the bento widgets under the light stylesheet and checks what a user would meet: object
 * names, texts, geometry, painted pixels and click signals. A widget's object name changes with
 * its status and the colours follow, so the tests check the name, the colour or both. Text colours
 * and font sizes are read from the label, backgrounds from a grabbed image. Mode and stylesheet
 * are process-wide, so the fixture sets them before a test and resets them after it. Geometry and
 * colour checks come after show_and_wait, once the layout has run and the style has been applied.
 */
#include "tests/support/widget_test.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace bento;

// Widgets styled by the application stylesheet in light mode.
class BentoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mode goes first: get_stylesheet takes no argument, so the mode has to be in place
        // when it is called.
        theme::set_theme_mode("light");
        qApp->setStyleSheet(theme::get_stylesheet());
    }
    void TearDown() override
    {
        // A test may end in dark mode, as ActionCardIconBox does; without this reset the mode
        // would carry over into whatever runs next in the process.
        theme::set_theme_mode("light");
        qApp->setStyleSheet(QString());
    }
};

// Renders the widget with its children and reads one pixel. The point counts from the widget's top
// left corner and matches image pixels at a device pixel ratio of 1.
QColor pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }

// A point inside the frame's left padding, clear of border and text.
QPoint padding_point(QWidget* w) { return QPoint(6, w->height() / 2); }

// Status words match in any letter case but are not trimmed: "GOOD" gives bento_tile_good, while "
// good" falls back to the plain bento_tile. Unknown words such as "info" and "ok" fall back the
// same way as an empty status.
TEST_F(BentoTest, TileShowsItsLinesAndStatusNames)
{
    // The first four fields go into the tile; upper, frame and value_name are the label text and
    // the two object names expected back.
    struct Case {
        QString label, value, delta, status;
        const char* upper;
        const char* frame;
        const char* value_name;
    };
    const Case cases[] = {
        {"Overdue", "€68,300", "5 invoices", "bad", "OVERDUE", "bento_tile_bad", "bento_value_bad"},
        {"Collected", "€1,20,000", "", "GOOD", "COLLECTED", "bento_tile_good", "bento_value_good"},
        {"Due soon", "4", "", "Warn", "DUE SOON", "bento_tile_warn", "bento_value_warn"},
        {"Flats", "120", "", " good", "FLATS", "bento_tile", "bento_value"},
        {"Flats", "120", "", "info", "FLATS", "bento_tile", "bento_value"},
        {"Flats", "120", "", "", "FLATS", "bento_tile", "bento_value"},
        {"Flats", "120", "", "ok", "FLATS", "bento_tile", "bento_value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        KPITile tile(c.label, c.value, c.delta, c.status);
        EXPECT_EQ(tile.objectName(), c.frame);
        // The tile upper-cases the label only; value and delta come back exactly as passed in.
        EXPECT_EQ(tile.label_text(), c.upper);
        EXPECT_EQ(tile.value_text(), c.value);
        EXPECT_EQ(tile.value_label()->objectName(), c.value_name);
        EXPECT_EQ(tile.delta_text(), c.delta);
        // The tile is never shown here, and QWidget::isVisible is false inside a window that is
        // not on screen. So delta_visible has to tell whether the line is switched on, not whether
        // it is on screen.
        EXPECT_EQ(tile.delta_visible(), !c.delta.isEmpty());
        EXPECT_EQ(tile.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
}

TEST_F(BentoTest, TileLinesStackInOrder)
{
    KPITile tile("Overdue", "€68,300", "5 invoices", "bad");
    tile.resize(220, 110);
    show_and_wait(&tile);
    const auto* label = tile.findChild<QLabel*>("bento_label");
    const auto* delta = tile.findChild<QLabel*>("bento_delta");
    // An ASSERT, because the lines below dereference both pointers.
    ASSERT_TRUE(label && delta);
    EXPECT_LT(label->geometry().top(), tile.value_label()->geometry().top());
    EXPECT_LT(tile.value_label()->geometry().top(), delta->geometry().top());
    // The value line is the big one, in the status colour.
    EXPECT_EQ(tile.value_label()->font().pixelSize(), 20);
    // The stylesheet colour reaches the palette when the style is applied to the label, which
    // showing the tile has brought about.
    EXPECT_EQ(tile.value_label()->palette().color(QPalette::WindowText), QColor("#C83A3A"));
}

TEST_F(BentoTest, SetValueAndSetDelta)
{
    KPITile tile("Balance", "€0", "", "good");
    show_and_wait(&tile);
    tile.set_value("€5,000");
    EXPECT_EQ(tile.value_text(), "€5,000");
    // A new value leaves the status alone, so both object names keep their "good" ending.
    EXPECT_EQ(tile.objectName(), "bento_tile_good");
    EXPECT_EQ(tile.value_label()->objectName(), "bento_value_good");
    EXPECT_FALSE(tile.delta_visible());
    tile.set_delta("+12% on last month");
    EXPECT_TRUE(tile.delta_visible());
    // Unlike delta_visible, this asks for real visibility on screen, which is why the tile was
    // shown first.
    EXPECT_TRUE(tile.findChild<QLabel*>("bento_delta")->isVisible());
    tile.set_delta("");
    EXPECT_FALSE(tile.delta_visible());
}

// Qt does not re-apply a stylesheet when an object name changes. A rename alone would leave the
// old colours on screen, so the checks look at pixels and palette as well as at the name.
TEST_F(BentoTest, TileRestylesAtOnceWhenItsStatusChanges)
{
    KPITile tile("Difference", "€0.00", "", "good");
    tile.resize(200, 90);
    show_and_wait(&tile);
    EXPECT_EQ(pixel(&tile, padding_point(&tile)), QColor("#EAF7EF"));
    tile.set_status("bad");
    EXPECT_EQ(tile.objectName(), "bento_tile_bad");
    EXPECT_EQ(pixel(&tile, padding_point(&tile)), QColor("#FCEAEA"));
    EXPECT_EQ(tile.value_label()->palette().color(QPalette::WindowText), QColor("#C83A3A"));
    // Clearing the status leads back to the plain look, a white tile with dark text, and not to
    // the last colour used.
    tile.set_status("");
    EXPECT_EQ(pixel(&tile, padding_point(&tile)), QColor("#FFFFFF"));
    EXPECT_EQ(tile.value_label()->palette().color(QPalette::WindowText), QColor("#0F172A"));
}

// The fallback differs from the tile's: an unknown, empty or null status gives the info pill,
// since there is no plain pill name here. Letter case is ignored, but " bad" with its leading
// space counts as unknown.
TEST_F(BentoTest, PillNamesFromStatus)
{
    const std::pair<QString, const char*> cases[] = {
        {QString(), "status_pill_info"}, {"info", "status_pill_info"}, {"paid", "status_pill_info"},
        {"Bad", "status_pill_bad"},      {"WARN", "status_pill_warn"}, {"good", "status_pill_good"},
        {" bad", "status_pill_info"},
    };
    for (const auto& [status, name] : cases) {
        StatusPill pill("3 pending", status);
        EXPECT_EQ(pill.objectName(), name) << status.toStdString();
        EXPECT_EQ(pill.text(), "3 pending");
        EXPECT_EQ(pill.alignment(), Qt::AlignCenter);
        // The pill may be 20 to 22 pixels high, whatever its status.
        EXPECT_EQ(pill.minimumHeight(), 20);
        EXPECT_EQ(pill.maximumHeight(), 22);
    }
}

TEST_F(BentoTest, PillOnScreenRestylesWhenItsStatusChanges)
{
    // The text is empty so that the pixel at the centre shows the background and not part of a
    // letter.
    StatusPill pill("", "good");
    // 22 is the greatest height a pill allows, so this size is not clamped and (30, 11) is its
    // centre.
    pill.resize(60, 22);
    show_and_wait(&pill);
    const QPoint centre(30, 11);
    EXPECT_EQ(pixel(&pill, centre), QColor("#D9F5E6"));
    pill.set_status("bad");
    EXPECT_EQ(pill.objectName(), "status_pill_bad");
    EXPECT_EQ(pixel(&pill, centre), QColor("#FBE1E1"));
    EXPECT_EQ(pill.palette().color(QPalette::WindowText), QColor("#C83A3A"));
    // Text and status are independent: a text set later has to survive the next restyle.
    pill.setText("Overdue");
    pill.set_status("warn");
    EXPECT_EQ(pill.text(), "Overdue");
}

// Works for a widget type with a clicked signal. The signal is watched on w while the mouse events
// go to press_on, so passing a child label proves that a press on it reaches the outer widget.
template <typename W>
void expect_left_press_only(W& w, QWidget* press_on)
{
    struct Case {
        Qt::MouseButton button;
        int emitted;
    };
    const Case cases[] = {{Qt::RightButton, 0}, {Qt::MiddleButton, 0}, {Qt::LeftButton, 1}};
    for (const Case& c : cases) {
        // A new spy for each button starts the count at 0, so one case cannot add to the next.
        QSignalSpy spy(&w, &W::clicked);
        // Press only: the signal comes on the press, not the release.
        QTest::mousePress(press_on, c.button, {}, QPoint(5, 5));
        EXPECT_EQ(spy.count(), c.emitted) << int(c.button);
        QTest::mouseRelease(press_on, c.button, {}, QPoint(5, 5));
        // The count must not move on release: a left click gives 1 after the press and still 1
        // here, where a second signal would make it 2.
        EXPECT_EQ(spy.count(), c.emitted) << int(c.button);
    }
}

TEST_F(BentoTest, TileEmitsClickedOnLeftPressAnywhere)
{
    KPITile tile("Overdue", "€68,300", "", "bad");
    tile.resize(200, 90);
    show_and_wait(&tile);
    expect_left_press_only(tile, &tile);
    // The value label covers part of the tile, so a press on it has to find its way up to the
    // tile.
    expect_left_press_only(tile, tile.value_label());
}

TEST_F(BentoTest, ActionCardLayoutAndClicks)
{
    ActionCard card("New receipt", "Record money received", "€");
    card.resize(260, 60);
    show_and_wait(&card);
    EXPECT_EQ(card.objectName(), "action_card");
    EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
    const auto* title = card.findChild<QLabel*>("action_card_title");
    const auto* subtitle = card.findChild<QLabel*>("action_card_subtitle");
    ASSERT_TRUE(title && subtitle);
    EXPECT_EQ(title->text(), "New receipt");
    EXPECT_EQ(subtitle->text(), "Record money received");
    EXPECT_GT(subtitle->geometry().top(), title->geometry().top());
    expect_left_press_only(card, &card);
    // The helper wants a non-const pointer. The cast is sound because the label itself is not
    // const, only the pointer it was found through.
    expect_left_press_only(card, const_cast<QLabel*>(title));
}

TEST_F(BentoTest, ActionCardIconBox)
{
    // With a title alone the card makes no subtitle label at all, and a bullet stands in for the
    // icon.
    ActionCard plain("Reports");
    EXPECT_EQ(plain.findChild<QLabel*>("action_card_subtitle"), nullptr);
    const QList<QLabel*> labels = plain.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    // The icon label is the one without an object name, and that is the only way to tell it from
    // the title here.
    QLabel* icon = labels[0]->objectName().isEmpty() ? labels[0] : labels[1];
    EXPECT_EQ(icon->text(), "\u2022");
    EXPECT_EQ(icon->size(), QSize(36, 36));
    plain.resize(220, 60);
    show_and_wait(&plain);
    // Icon box in the accent colours of the mode it was built in, also after
    // a switch (it is rebuilt, not re-skinned).
    EXPECT_EQ(pixel(icon, QPoint(18, 3)), QColor("#E0F4F3"));
    // Mode and application stylesheet both change, yet the existing icon box must keep its light
    // colour. Only the card built afterwards gets the dark one.
    theme::set_theme_mode("dark");
    qApp->setStyleSheet(theme::get_stylesheet());
    EXPECT_EQ(pixel(icon, QPoint(18, 3)), QColor("#E0F4F3"));
    ActionCard rebuilt("Reports");
    rebuilt.resize(220, 60);
    show_and_wait(&rebuilt);
    QLabel* icon2 = nullptr;
    for (QLabel* l : rebuilt.findChildren<QLabel*>())
        if (l->objectName().isEmpty())
            icon2 = l;
    ASSERT_TRUE(icon2);
    EXPECT_EQ(pixel(icon2, QPoint(18, 3)), QColor("#0F2A29"));
}

// Footer tiles differ from row tiles in three ways: 16 pixel values instead of 20, a preferred
// instead of an expanding width, and a fixed height.
TEST_F(BentoTest, FooterTilesAreSmallAndButtonsEndRight)
{
    BentoFooter footer;
    KPITile* lines = footer.add_tile("Lines", "3");
    KPITile* diff = footer.add_tile("Difference", "€0.00", "good");
    footer.add_spacer();
    auto* cancel = new QPushButton("Cancel");
    auto* save = new QPushButton("Save");
    footer.add_button(cancel);
    footer.add_button(save);
    footer.resize(800, 90);
    show_and_wait(&footer);

    EXPECT_EQ(footer.objectName(), "bento_footer");
    // Adding a button or tile makes the footer its parent, so the footer deletes it; the buttons
    // were created without a parent.
    EXPECT_EQ(cancel->parentWidget(), &footer);
    EXPECT_EQ(lines->parentWidget(), &footer);
    for (KPITile* t : {lines, diff}) {
        EXPECT_FALSE(t->delta_visible());
        EXPECT_EQ(t->value_label()->font().pixelSize(), 16);
        EXPECT_EQ(t->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        EXPECT_EQ(t->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    EXPECT_EQ(diff->value_label()->palette().color(QPalette::WindowText), QColor("#057A55"));
    diff->set_status("bad");
    // The small font has to survive the restyle that a status change brings.
    EXPECT_EQ(diff->value_label()->font().pixelSize(), 16);
    EXPECT_EQ(diff->value_label()->palette().color(QPalette::WindowText), QColor("#C83A3A"));

    // Left to right in the order added; the spacer pushes the buttons right.
    EXPECT_LT(lines->geometry().right(), diff->geometry().left());
    // A gap of over 100 pixels shows that the spacer took the free room.
    EXPECT_LT(diff->geometry().right() + 100, cancel->geometry().left());
    EXPECT_LT(cancel->geometry().right(), save->geometry().left());
    // QRect::right() is left + width - 1, hence the 1; the 18 is the right margin. In a footer 800
    // wide the last button ends at 781.
    EXPECT_EQ(save->geometry().right(), footer.width() - 1 - 18);
    // Strip background from its own style text.
    EXPECT_EQ(pixel(&footer, QPoint(footer.width() / 2, footer.height() - 3)), QColor("#F8FAFC"));
}

TEST_F(BentoTest, TwoSpacersShareTheFreeRoom)
{
    BentoFooter footer;
    footer.add_spacer();
    auto* mid = new QPushButton("Mid");
    // A fixed width keeps the button from taking free room, so the two spacers alone decide where
    // it sits.
    mid->setFixedWidth(100);
    footer.add_button(mid);
    footer.add_spacer();
    footer.resize(600, 60);
    show_and_wait(&footer);
    // Equal shares on both sides put the centre at about 300 of 600; the 2 allows for rounding.
    EXPECT_NEAR(mid->geometry().center().x(), footer.width() / 2, 2);
}

TEST_F(BentoTest, KpiRowIsAParentlessSpacedLayout)
{
    // A layout without a parent belongs to the caller, so the test has to delete it.
    std::unique_ptr<QHBoxLayout> row(kpi_row());
    EXPECT_EQ(row->parent(), nullptr);
    EXPECT_EQ(row->spacing(), 14);
    EXPECT_EQ(row->contentsMargins(), QMargins(0, 0, 0, 0));

    QWidget screen;
    auto* outer = new QVBoxLayout(&screen);
    QHBoxLayout* tiles = kpi_row();
    auto* a = new KPITile("Flats", "120");
    auto* b = new KPITile("Overdue", "€68,300", "5 invoices", "bad");
    tiles->addWidget(a);
    tiles->addWidget(b);
    // This hands the row over to the screen's layout and makes the screen the parent of its tiles,
    // so they are all deleted with it.
    outer->addLayout(tiles);
    // The stretch of 1 lets this blank widget take the spare height of the 500 pixel page.
    outer->addWidget(new QWidget, 1);
    screen.resize(600, 500);
    show_and_wait(&screen);
    // Tiles share the row's width, and do not grow with a tall page.
    EXPECT_NEAR(a->width(), b->width(), 1);
    // The extra 1 is there because right() names the last pixel inside the tile: a tile ending at
    // 285 and the next starting at 300 are 14 apart.
    EXPECT_EQ(b->geometry().left() - a->geometry().right() - 1, 14);
    EXPECT_EQ(a->height(), b->height());
    // The tile with a delta line keeps its natural height, and its two-line neighbour is brought
    // up to match.
    EXPECT_EQ(b->height(), b->sizeHint().height());
    // The shorter tile keeps its lines at the top, level with its neighbour's.
    const auto top = [](KPITile* t) { return t->findChild<QLabel*>("bento_label")->geometry().top(); };
    EXPECT_EQ(top(a), top(b));
    EXPECT_EQ(a->value_label()->geometry().top(), b->value_label()->geometry().top());
}

} // namespace
