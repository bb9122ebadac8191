// The engine window's section rail and its flyout, with real widgets offscreen.
#include "tests/ui/shell/nav_test_support.h"
#include "ui/shell/nav_flyout.h"

#include <QEnterEvent>
#include <QFrame>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using nav_flyout::RailHeader;
using nav_flyout::SectionFlyout;

// Reads the layout rather than the child widgets, so the result follows the order on screen from
// top to bottom. The closing stretch has no widget; the cast of a null pointer gives null and the
// item is skipped.
QList<RailHeader*> rail_headers(const MainWindow& w)
{
    QList<RailHeader*> out;
    for (int i = 0; i < w.nav_container()->count(); ++i) {
        if (auto* h = qobject_cast<RailHeader*>(w.nav_container()->itemAt(i)->widget()))
            out << h;
    }
    return out;
}

// Header texts carry two leading spaces, which are added here so that callers can pass the bare
// upper-case name. Gives null when there is no such header, hence the ASSERT before the pointers
// are used in the hover test.
RailHeader* header_of(const MainWindow& w, const QString& text)
{
    for (RailHeader* h : rail_headers(w)) {
        if (h->text() == QStringLiteral("  ") + text)
            return h;
    }
    return nullptr;
}

// A panel top to bottom: sub-headers in brackets, buttons by label.
QString panel_text(QWidget* panel)
{
    QStringList out;
    auto* layout = panel->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Null for a spacer, so both casts below fail and the item is written as "~". A widget of
        // any other kind leaves no trace in the text.
        QWidget* w = layout->itemAt(i)->widget();
        if (auto* b = qobject_cast<NavButton*>(w))
            out << b->text_label()->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            out << QLatin1Char('[') + l->text() + QLatin1Char(']');
        else if (layout->itemAt(i)->spacerItem())
            out << QStringLiteral("~");
    }
    return out.join(QStringLiteral(", "));
}

// Delivers the enter event straight to the widget, without moving a real pointer. sendEvent
// returns after the handlers have run, so a test can check the effect on its next line, and the
// event may live on the stack.
void hover(QWidget* w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &enter);
}

void leave(QWidget* w)
{
    QEvent ev(QEvent::Leave);
    QCoreApplication::sendEvent(w, &ev);
}

class FlyoutTest : public NavTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the mode is stored here because each test builds its
        // window later, in its own body.
        NavTest::SetUp();
        prefs().set(QStringLiteral("nav_mode"), QStringLiteral("sidebar"));
    }
};

TEST_F(FlyoutTest, RailHoldsOneHeaderPerSectionAndThePanelsListPagesByGroup)
{
    NavTestWindow* w = make();
    SectionFlyout* flyout = w->nav_flyout();
    ASSERT_TRUE(flyout);
    QStringList headers;
    for (RailHeader* h : rail_headers(*w))
        headers << h->text();
    EXPECT_EQ(headers, QStringList({"  ACCOUNTING", "  REPORTS", "  SETTINGS"}));
    // The rail ends with a stretch; nothing else is left in the list.
    EXPECT_EQ(w->nav_container()->count(), 4);
    EXPECT_TRUE(w->nav_container()->itemAt(3)->spacerItem());

    EXPECT_EQ(panel_text(flyout->panel("Accounting")), "[ENTRY], Post Voucher, ~");
    EXPECT_EQ(panel_text(flyout->panel("Reports")), "[BOOKS], Day Book, [FINANCIAL], Trial Balance, ~");
    // Settings belongs to the nameless group, so its panel starts with the button and has no
    // sub-header.
    EXPECT_EQ(panel_text(flyout->panel("Settings")), "Settings, ~");
    // Home would be the only page of More. With Home dropped the section is empty and gets neither
    // a header nor a panel.
    EXPECT_EQ(flyout->panel("More"), nullptr);
    // The card is a child of the central widget and not of the rail, so it can lie beside the rail
    // without being clipped to it.
    EXPECT_EQ(flyout->parentWidget(), w->centralWidget());
    EXPECT_TRUE(flyout->isHidden());

    // Home's button is shown nowhere, yet the window still owns it.
    NavButton* home = w->pages().at(0).button;
    // isHidden asks for the button's own state. isVisible would also be false for a button that
    // merely sits inside a hidden parent, and so would prove less.
    EXPECT_TRUE(home->isHidden());
    EXPECT_FALSE(w->nav_host()->isAncestorOf(home));
    EXPECT_FALSE(flyout->isAncestorOf(home));
    EXPECT_TRUE(w->isAncestorOf(home));
}

TEST_F(FlyoutTest, HomeLabelsInAnyCaseAreDroppedAndRegistrationHeadingsGo)
{
    NavSetup s;
    // Three spellings of Home, differing in case and outer spaces, and "Home Loans", which only
    // begins with the word. The first three must vanish from the menu and the last must stay, so
    // the whole label is compared and not its beginning.
    s.pages = {{"Home", "h"}, {" HOME ", "h"}, {"home", "h"}, {"Home Loans", "l", "MORE"}, {"Backup & Restore", "b", "DATA"}};
    // Taken before the window is built, so widgets left over from elsewhere do not count against
    // it.
    const QStringList orphans_before = orphan_widgets();
    NavTestWindow* w = make(s);
    // Nothing the rail took out of the list is left without an owner.
    EXPECT_EQ(orphan_widgets(), orphans_before);
    // Headings placed by the registration and the rail of before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The search comes after the deferred deletes have been delivered, since a widget passed to
    // deleteLater can still be found as a child until then.
    QStringList headings;
    for (QLabel* l : w->nav_host()->findChildren<QLabel*>(QStringLiteral("nav_section")))
        headings << l->text();
    EXPECT_EQ(headings, QStringList({"TRANSACTIONS"}));
    EXPECT_EQ(panel_text(w->nav_flyout()->panel("More")), "Home Loans, ~");
    EXPECT_EQ(panel_text(w->nav_flyout()->panel("Tools")), "[DATA], Backup & Restore, ~");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(w->pages().at(size_t(i)).button->isHidden());
}

TEST_F(FlyoutTest, HoverOpensOneSectionAtATimeAndAPickJumpsAndCloses)
{
    NavTestWindow* w = make_shown();
    SectionFlyout* flyout = w->nav_flyout();
    RailHeader* reports = header_of(*w, "REPORTS");
    RailHeader* accounting = header_of(*w, "ACCOUNTING");
    ASSERT_TRUE(reports && accounting);

    hover(reports);
    ASSERT_TRUE(flyout->isVisible());
    EXPECT_EQ(flyout->title()->text(), "REPORTS");
    EXPECT_EQ(flyout->current_section(), "Reports");
    EXPECT_EQ(flyout->x(), w->sidebar()->width());
    // The stack takes the height of the panel on show, not of the tallest one, so a short section
    // gets a short card.
    EXPECT_EQ(flyout->stack()->height(), flyout->panel("Reports")->sizeHint().height());

    // Straight on to the next header: the panel switches without closing.
    leave(reports);
    // Leaving only starts the timer. The next hover stops it before it can fire, and that keeps
    // the card open across the change of section.
    EXPECT_TRUE(flyout->hide_timer()->isActive());
    hover(accounting);
    EXPECT_FALSE(flyout->hide_timer()->isActive());
    EXPECT_EQ(flyout->current_section(), "Accounting");
    // A click on the shown header places it anew; it does not close it.
    QTest::mouseClick(accounting, Qt::LeftButton);
    EXPECT_TRUE(flyout->isVisible());

    // Picking a page in the card selects it and hides the card at once.
    hover(reports);
    // The button in the card is the window's own page button, not a copy, so a click on it goes
    // through the normal page selection.
    NavButton* trial = w->pages().at(size_t(w->page_index("Trial Balance"))).button;
    QTest::mouseClick(trial, Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Trial Balance");
    EXPECT_FALSE(flyout->isVisible());
    // Opening the card again shows that the picked button kept its checked state while it was
    // hidden.
    hover(reports);
    EXPECT_TRUE(trial->isChecked());
}

TEST_F(FlyoutTest, LeavingClosesAfterTheDelayUnlessThePointerReachesTheCard)
{
    NavTestWindow* w = make_shown();
    SectionFlyout* flyout = w->nav_flyout();
    RailHeader* reports = header_of(*w, "REPORTS");
    hover(reports);
    leave(reports);
    EXPECT_EQ(flyout->hide_timer()->interval(), 220);
    hover(flyout); // reached the card in time: the hide is called off
    EXPECT_FALSE(flyout->hide_timer()->isActive());
    drain_events();
    EXPECT_TRUE(flyout->isVisible());

    // The card must still be there right after the pointer has gone; the check below then waits
    // for the timer to close it.
    leave(flyout);
    EXPECT_TRUE(flyout->isVisible());
    ASSERT_EVENTUALLY(!flyout->isVisible());
}

TEST_F(FlyoutTest, TheCardOpensLevelWithItsHeaderAndStaysInsideTheWindow)
{
    NavSetup s = five_pages();
    // A long section: every reports page of the engine.
    for (const char* l : {"Cash Book", "Bank Book", "Ledger Account", "Rcpts & Pmts", "Receivables Aging",
                          "Payables Aging", "Bill-wise Outstanding", "Cash-Flow Planning", "Balance Sheet", "P & L"})
        s.pages.push_back({QString::fromLatin1(l), "r"});
    NavTestWindow* w = make_shown(s);
    SectionFlyout* flyout = w->nav_flyout();
    QWidget* parent = flyout->parentWidget();

    // Repeats the placement rule: level with the header, at least 6 pixels above the parent's
    // bottom edge, and never higher than 2. In a parent 700 high, a card of 400 with its header at
    // 60 opens at 60, and with its header at 660 it moves up to 294. The upper limit is applied
    // last, so it wins for a card that is too tall.
    const auto expect_y = [&](QWidget* header, int top) {
        flyout->show_for(QStringLiteral("Reports"), header);
        const int h = flyout->sizeHint().height();
        EXPECT_EQ(flyout->y(), std::max(2, std::min(top, parent->height() - h - 6))) << "top " << top;
        // QRect::bottom is y + height - 1, so a card that ends exactly at the margin has its
        // bottom at parent height - 7, inside this bound.
        EXPECT_LE(flyout->geometry().bottom(), parent->height() - 6 + 1);
    };
    RailHeader* reports = header_of(*w, "REPORTS");
    expect_y(reports, reports->mapTo(parent, QPoint(0, 0)).y());
    // A header near the bottom pulls the card up.
    QWidget low(parent);
    low.setGeometry(0, parent->height() - 40, 10, 10);
    expect_y(&low, parent->height() - 40);
    // A header that cannot be mapped counts as 60.
    QWidget stranger;
    // A widget without a parent shares no ancestor with the card, so its position cannot be
    // expressed in the parent's coordinates.
    expect_y(&stranger, 60);
    // A section without a panel is ignored.
    flyout->hide();
    // The card is hidden first; otherwise its staying closed would not show that the call was
    // ignored.
    flyout->show_for(QStringLiteral("Nowhere"), reports);
    EXPECT_FALSE(flyout->isVisible());
}

TEST_F(FlyoutTest, RailAndCardFollowTheThemeSwitch)
{
    NavTestWindow* w = make_shown();
    SectionFlyout* flyout = w->nav_flyout();
    hover(header_of(*w, "REPORTS"));
    // Switched while the card is open, so the new colours must reach widgets that were built and
    // styled under the old theme.
    w->set_theme(QStringLiteral("dark"));
    const theme::Palette& dark = theme::THEME_DARK();
    // If both themes used the same colour, the header checks below would pass without any
    // restyling.
    ASSERT_NE(dark.value("text_secondary"), theme::THEME_LIGHT().value("text_secondary"));
    for (RailHeader* h : rail_headers(*w))
        EXPECT_TRUE(h->styleSheet().contains(dark.value("text_secondary"))) << h->text().toStdString();
    EXPECT_TRUE(flyout->card()->styleSheet().contains(dark.value("bg_sidebar")));
    EXPECT_TRUE(flyout->title()->styleSheet().contains(dark.value("text_dim")));
    // Searches the whole stack, so the panels that are not on show must have been restyled as
    // well.
    for (QLabel* sub : flyout->stack()->findChildren<QLabel*>(QStringLiteral("flyout_group")))
        EXPECT_TRUE(sub->styleSheet().contains(dark.value("text_dim")));
}

TEST_F(FlyoutTest, ARegistryOfOnlyHomeLeavesAnEmptyRail)
{
    NavSetup s;
    s.pages = {{"Home", "h"}};
    NavTestWindow* w = make_shown(s);
    // The one item left is the stretch that ends the rail.
    EXPECT_EQ(w->nav_container()->count(), 1);
    EXPECT_EQ(w->nav_flyout()->stack()->count(), 0);
}

} // namespace
