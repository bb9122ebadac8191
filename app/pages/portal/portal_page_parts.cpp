#include "app/pages/portal/portal_page_parts.h"

#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace portal_ui {

QString theme_colour(const char* key, const QString& fallback)
{
    const QString v = rwa_theme::THEME().value(QString::fromLatin1(key));
    return v.isEmpty() ? fallback : v;
}

QString card_style()
{
    return QStringLiteral("QFrame#card { background:%1; border-radius:10px; padding:18px; }")
        .arg(theme_colour("bg_hover", QStringLiteral("#334155")));
}

QPushButton* add_refresh_row(QWidget* page, QVBoxLayout* layout)
{
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    auto* button = new QPushButton(QStringLiteral("Refresh"), page);
    button->setFlat(true);
    bottom->addWidget(button);
    layout->addLayout(bottom);
    return button;
}

} // namespace portal_ui
