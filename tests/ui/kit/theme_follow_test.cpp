// A widget whose own sheet copies palette colours takes the new colours when
// the theme switches, whether it is on screen then or first shown later.

#include "tests/support/widget_test.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/kit/work_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <memory>

namespace {

// The application's switch: palette first, then the one new sheet.
void theme_follow_switch_to(const char* mode)
{
    theme::set_theme_mode(QString::fromLatin1(mode));
    qApp->setStyleSheet(theme::get_stylesheet());
}

} // namespace

TEST(ThemeFollow, ASheetIsRebuiltFromThePaletteOnEverySwitch)
{
    const auto restore = qScopeGuard([] {
        theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(QString());
    });
    theme_follow_switch_to("light");
    const auto sheet = [] { return QStringLiteral("color:%1;").arg(theme::at("text_primary")); };
    QWidget window;
    auto* lay = new QVBoxLayout(&window);
    auto* shown = new QLabel(QStringLiteral("on screen"));
    theme_follow::follow_theme(shown, sheet);
    lay->addWidget(shown);
    // The date box's calendar button is one of the kit's own.
    auto* date = new SmartDateEdit;
    lay->addWidget(date);
    // A work strip, as a page makes it at its first export or print-out.
    auto* strip = new WorkProgress;
    lay->addWidget(strip);
    strip->start(QStringLiteral("Writing"), true);
    show_and_wait(&window);
    // A label built now but shown only after the switch.
    auto later = std::make_unique<QLabel>(QStringLiteral("later"));
    theme_follow::follow_theme(later.get(), sheet);
    EXPECT_EQ(shown->styleSheet(), sheet());
    const QString light_button = date->calendar_button()->styleSheet();

    for (const char* mode : {"dark", "light", "dark"}) {
        SCOPED_TRACE(mode);
        theme_follow_switch_to(mode);
        EXPECT_EQ(shown->styleSheet(), sheet());
        EXPECT_TRUE(date->calendar_button()->styleSheet().contains(theme::at("accent_dim")));
        EXPECT_EQ(date->calendar_button()->styleSheet() == light_button, !theme::is_dark());
        EXPECT_TRUE(strip->findChild<QLabel*>()->styleSheet().contains(theme::at("text_secondary")));
        EXPECT_TRUE(strip->findChild<QProgressBar*>()->styleSheet().contains(theme::at("bg_input")));
    }
    later->show();
    EXPECT_EQ(later->styleSheet(), sheet());
    EXPECT_TRUE(later->styleSheet().contains(theme::THEME_DARK().value(QStringLiteral("text_primary"))));
}
