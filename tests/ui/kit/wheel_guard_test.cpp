// The wheel in a guarded scrolling form: a box without the focus lets the
// page scroll and keeps its value; once focused it takes the wheel.

#include "tests/support/widget_test.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/wheel_guard.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

struct WheelBox {
    const char* kind;
    std::function<QWidget*()> make;
    std::function<QString(QWidget*)> value;
};

const WheelBox kWheelBoxes[] = {
    {"combo",
     [] {
         auto* c = new QComboBox;
         c->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
         c->setCurrentIndex(1);
         return c;
     },
     [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
    {"spin",
     [] {
         auto* s = new QSpinBox;
         s->setRange(0, 100);
         s->setValue(50);
         return s;
     },
     [](QWidget* w) { return static_cast<QSpinBox*>(w)->text(); }},
    {"date",
     [] { return new QDateEdit(QDate(2025, 6, 15)); },
     [](QWidget* w) { return static_cast<QDateEdit*>(w)->date().toString(Qt::ISODate); }},
    {"amount",
     [] {
         auto* a = new AmountEdit;
         a->setValue(250.0);
         return a;
     },
     [](QWidget* w) { return static_cast<AmountEdit*>(w)->text(); }},
};

// A form taller than its scroll area, with `box` half-way down.
struct ScrollingForm {
    explicit ScrollingForm(QWidget* box, bool guarded)
    {
        area = std::make_unique<QScrollArea>();
        if (guarded)
            wheel_guard::guard_wheel(area.get());
        area->setWidgetResizable(true);
        area->resize(320, 240);
        auto* body = new QWidget;
        auto* lay = new QVBoxLayout(body);
        // The focus is elsewhere on the form, where the user last typed.
        elsewhere = new QLineEdit;
        lay->addWidget(elsewhere);
        lay->addSpacing(300);
        lay->addWidget(box);
        lay->addSpacing(900);
        area->setWidget(body);
        show_and_wait(area.get());
        elsewhere->setFocus(Qt::MouseFocusReason);
        area->verticalScrollBar()->setValue(200);
    }
    int scrolled() const { return area->verticalScrollBar()->value(); }
    std::unique_ptr<QScrollArea> area;
    QLineEdit* elsewhere = nullptr;
};

} // namespace

TEST(WheelGuard, AnUnfocusedBoxPassesTheWheelToThePage)
{
    for (const WheelBox& b : kWheelBoxes) {
        SCOPED_TRACE(b.kind);
        QWidget* box = b.make();
        ScrollingForm form(box, /*guarded=*/true);
        EXPECT_TRUE(wheel_guard::is_guarded(box));
        EXPECT_NE(box->focusPolicy(), Qt::WheelFocus);
        const QString before = b.value(box);

        turn_wheel(box, -1); // towards the user: the page moves down
        EXPECT_EQ(b.value(box), before);
        EXPECT_FALSE(box->hasFocus());
        EXPECT_GT(form.scrolled(), 200);

        // Clicked or tabbed into, the box takes the wheel and the page stays.
        box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(box->hasFocus());
        const int page_at = form.scrolled();
        turn_wheel(box, -1);
        EXPECT_NE(b.value(box), before);
        EXPECT_EQ(form.scrolled(), page_at);
    }
}

// Without the guard the wheel changes the box under the pointer: what the
// guard is there to stop.
TEST(WheelGuard, AnUnguardedFormChangesTheBoxUnderTheWheel)
{
    const WheelBox& b = kWheelBoxes[0];
    QWidget* box = b.make();
    ScrollingForm form(box, /*guarded=*/false);
    const QString before = b.value(box);
    turn_wheel(box, -1);
    EXPECT_NE(b.value(box), before);
    EXPECT_FALSE(wheel_guard::is_guarded(box));
}

// A box a page adds after its area was guarded (a lazy tab, a new row) is
// guarded as well.
TEST(WheelGuard, BoxesAddedLaterAreGuardedToo)
{
    ScrollingForm form(new QWidget, /*guarded=*/true);
    auto* late = new QComboBox;
    late->addItems({QStringLiteral("a"), QStringLiteral("b")});
    form.area->widget()->layout()->addWidget(late);
    late->show();
    EXPECT_TRUE(wheel_guard::is_guarded(late));
    turn_wheel(late, -1);
    EXPECT_EQ(late->currentIndex(), 0);
}
