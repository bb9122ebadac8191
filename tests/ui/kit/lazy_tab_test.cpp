#include "tests/support/widget_test.h"
#include "ui/kit/lazy_tab.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// Three tabs that count their builds; the window shows the first one.
struct Tabs {
    QTabWidget tabs;
    QList<int> builds{0, 0, 0};
    QList<LazyTab*> holders;

    Tabs()
    {
        for (int i = 0; i < 3; ++i) {
            holders << new LazyTab(
                [this, i](QWidget* parent) {
                    ++builds[i];
                    return new QLabel(QStringLiteral("tab %1").arg(i), parent);
                },
                &tabs);
            tabs.addTab(holders.last(), QStringLiteral("T%1").arg(i));
        }
        LazyTab::build_when_current(&tabs);
        LazyTab::build_at(&tabs, tabs.currentIndex());
    }
};

TEST(LazyTab, ATabIsBuiltOnceWhenFirstShownOrAskedFor)
{
    Tabs t;
    show_and_wait(&t.tabs);
    EXPECT_EQ(t.builds, QList<int>({1, 0, 0}));
    EXPECT_TRUE(t.holders[0]->built_content()->isVisible());
    EXPECT_EQ(t.holders[1]->built_content(), nullptr);

    QSignalSpy built(t.holders[1], &LazyTab::content_built);
    t.tabs.setCurrentIndex(1);
    EXPECT_EQ(t.builds, QList<int>({1, 1, 0}));
    EXPECT_EQ(built.size(), 1);
    auto* label = qobject_cast<QLabel*>(t.holders[1]->built_content());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "tab 1");
    EXPECT_TRUE(label->isVisible()) << "content added to a holder on screen is shown";

    // Asked for in code while out of view: built, and shown with its tab later.
    QWidget* third = t.holders[2]->content();
    EXPECT_EQ(t.holders[2]->content(), third);
    EXPECT_FALSE(third->isVisible());
    t.tabs.setCurrentIndex(2);
    EXPECT_TRUE(third->isVisible());

    t.tabs.setCurrentIndex(0);
    t.tabs.setCurrentIndex(1);
    EXPECT_EQ(t.builds, QList<int>({1, 1, 1})) << "each is built once";
    EXPECT_EQ(built.size(), 1);
}

// A build that throws leaves the tab unbuilt, so the next time it is needed
// it is built again rather than staying empty.
TEST(LazyTab, ABuildThatFailedIsTriedAgain)
{
    int tries = 0;
    LazyTab holder([&tries](QWidget* parent) -> QWidget* {
        if (++tries == 1)
            throw std::runtime_error("database is locked");
        return new QLabel(QStringLiteral("ready"), parent);
    });
    EXPECT_THROW(holder.content(), std::runtime_error);
    EXPECT_EQ(holder.built_content(), nullptr);
    auto* label = qobject_cast<QLabel*>(holder.content());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "ready");
    EXPECT_EQ(tries, 2);
}

} // namespace
