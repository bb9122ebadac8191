// The society window's scrolling forms, with a society user signed in: the
// wheel over a combo box or a number box the user has not clicked scrolls the
// page and leaves the value alone.

#include "app/pages/society/society_settings_page.h"
#include "app/services/users/auth.h"
#include "tests/app/shell/society_window_support.h"
#include "ui/kit/wheel_guard.h"
#include "ui/settings/settings_page.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

class ScrollingFormsTest : public SignedInWindowTest {};

// The value a combo or spin box shows.
QString scrolling_forms_value(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentText();
    return static_cast<QAbstractSpinBox*>(box)->text();
}

} // namespace

TEST_F(ScrollingFormsTest, TheWheelScrollsSettingsPagesPastTheirBoxes)
{
    RWAMainWindow* w = window_for(auth::ROLE_ADMIN);
    w->resize(1366, 768);
    for (const char* label : {"Society Settings", "Settings"}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(w->select_page_by_label(QString::fromLatin1(label)));
        QWidget* page = w->page_widget(QString::fromLatin1(label));
        ASSERT_NE(page, nullptr);
        auto* area = page->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        drain_events();
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window";

        // Every box on the page is guarded; the wheel over one scrolls on.
        QList<QWidget*> boxes;
        for (QWidget* b : area->widget()->findChildren<QWidget*>())
            if ((qobject_cast<QComboBox*>(b) || qobject_cast<QAbstractSpinBox*>(b)) && b->isVisible() && b->isEnabled())
                boxes << b;
        ASSERT_FALSE(boxes.isEmpty());
        for (QWidget* b : boxes)
            EXPECT_TRUE(wheel_guard::is_guarded(b)) << b->metaObject()->className();
        QWidget* box = boxes.first();
        area->ensureWidgetVisible(box);
        // Down the page unless it is at its end already.
        const bool down = bar->value() < bar->maximum();
        const int before_page = bar->value();
        const QString before = scrolling_forms_value(box);
        turn_wheel(box, down ? -1 : 1);
        EXPECT_EQ(scrolling_forms_value(box), before);
        EXPECT_FALSE(box->hasFocus());
        EXPECT_NE(bar->value(), before_page);
        EXPECT_EQ(bar->value() > before_page, down);
    }
}
