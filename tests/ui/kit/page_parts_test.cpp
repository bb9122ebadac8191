// Emptying a page's layout for new content: the items go at once, their
// widgets leave the page at once but are deleted only when the event loop
// next runs, so a button may empty the layout it sits in.

#include "tests/support/widget_test.h"
#include "ui/kit/page_parts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TEST(PagePartsClearLayout, TakesEveryItemAndDeletesTheWidgetsAfterThePressThatAsked)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    QPointer<QLabel> label = new QLabel(QStringLiteral("Old row"));
    QPointer<QPushButton> button = new QPushButton(QStringLiteral("Rebuild"));
    column->addWidget(label);
    column->addWidget(button);
    column->addStretch();
    page.show();

    bool alive_in_press = false;
    QObject::connect(button, &QPushButton::clicked, &page, [&] {
        page_parts::clear_layout(column);
        // Still running inside the button: it must outlive this handler.
        alive_in_press = !button.isNull();
    });
    button->click();

    EXPECT_TRUE(alive_in_press);
    EXPECT_EQ(column->count(), 0);
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(button)}) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isHidden());
        EXPECT_EQ(w->parentWidget(), nullptr);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(label.isNull());
    EXPECT_TRUE(button.isNull());
}
