#include "ui/store/store_launcher.h"

#include "ui/kit/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace store {

QString sidebar_colour()
{
    const theme::Palette& t = theme::THEME();
    return t.value(QStringLiteral("bg_sidebar"), t.value(QStringLiteral("bg_panel"), QStringLiteral("#10182a")));
}

StoreLauncher::StoreLauncher(LauncherHost* window)
    : LauncherOverlay(window->centralWidget() ? window->centralWidget() : static_cast<QWidget*>(window)), window_(window)
{
    setObjectName(QStringLiteral("store_launcher"));
    hide();
    setStyleSheet(QStringLiteral("#store_launcher { background: rgba(5, 8, 16, 0.62); }"));
    setAttribute(Qt::WA_StyledBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* middle = new QHBoxLayout;
    outer->addStretch();
    outer->addLayout(middle);
    outer->addStretch();

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("store_launcher_panel"));
    panel_->setStyleSheet(QStringLiteral("#store_launcher_panel { background: %1; border: 1px solid %2; border-radius: 16px; }")
                              .arg(sidebar_colour(), theme::at(QStringLiteral("border"))));
    panel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    middle->addStretch();
    middle->addWidget(panel_);
    middle->addStretch();
    auto* body = new QVBoxLayout(panel_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto* header = new QFrame;
    header->setStyleSheet(QStringLiteral("border-bottom: 1px solid %1;").arg(theme::at(QStringLiteral("border"))));
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(24, 16, 18, 16);
    auto* title = new QLabel(QStringLiteral("Store Qelvo — Jump to…"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: bold; background: transparent; border: none;")
                             .arg(theme::at(QStringLiteral("text_primary"))));
    const theme::Palette& t = theme::THEME();
    auto* hint = new QLabel(QStringLiteral("click a tile  ·  Esc to close"));
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;")
                            .arg(t.value(QStringLiteral("text_dim"), t.value(QStringLiteral("text_secondary")))));
    hrow->addWidget(title);
    hrow->addStretch();
    hrow->addWidget(hint);
    body->addWidget(header);

    grid_host_ = new QWidget;
    grid_host_->setStyleSheet(QStringLiteral("background: transparent;"));
    grid_ = new QGridLayout(grid_host_);
    grid_->setContentsMargins(24, 20, 24, 24);
    grid_->setHorizontalSpacing(14);
    grid_->setVerticalSpacing(14);
    body->addWidget(grid_host_, 1);
}

void StoreLauncher::open_launcher()
{
    if (QWidget* p = parentWidget()) {
        setGeometry(p->rect());
        panel_->setFixedSize(static_cast<int>(p->width() * 0.7), static_cast<int>(p->height() * 0.72));
    }
    populate();
    show();
    raise();
    setFocus();
}

void StoreLauncher::close_launcher() { hide(); }

void StoreLauncher::toggle()
{
    if (isVisible())
        close_launcher();
    else
        open_launcher();
}

void StoreLauncher::populate()
{
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setParent(nullptr);
            delete w;
        }
        delete item;
    }
    QVector<QPushButton*> tiles;
    const QVector<StorePageEntry>& pages = window_->pages();
    for (int i = 0; i < pages.size(); ++i)
        tiles << tile(i, pages[i].label, pages[i].icon);
    for (const ComingSoon& soon : window_->coming_soon())
        tiles << tile(-1, soon.label + QStringLiteral("  (soon)"), soon.icon, false);
    for (int n = 0; n < tiles.size(); ++n)
        grid_->addWidget(tiles[n], n / _COLS, n % _COLS);
}

QPushButton* StoreLauncher::tile(int idx, const QString& label, const QString& icon, bool enabled)
{
    auto* b = new QPushButton(grid_host_);
    b->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    b->setMinimumHeight(96);
    b->setEnabled(enabled);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString border = theme::at(QStringLiteral("border"));
    // The application stylesheet's button height would otherwise win over the
    // minimum set above.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px;"
                                    " min-height: 94px; padding: 0; }"
                                    "QPushButton:hover { border-color: %3; }"
                                    "QPushButton:disabled { color: %4; }")
                         .arg(theme::at(QStringLiteral("bg_hover")), border,
                              enabled ? theme::at(QStringLiteral("accent")) : border,
                              theme::at(QStringLiteral("text_secondary"))));
    auto* box = new QVBoxLayout(b);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(4);
    auto* icon_label = new QLabel(icon);
    icon_label->setAlignment(Qt::AlignCenter);
    icon_label->setStyleSheet(QStringLiteral("font-size: 30px; background: transparent; border: none;"));
    auto* name = new QLabel(label);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600; color: %1; background: transparent; border: none;")
                            .arg(theme::at(enabled ? QStringLiteral("text_primary") : QStringLiteral("text_secondary"))));
    box->addWidget(icon_label);
    box->addWidget(name);
    if (enabled) {
        connect(b, &QPushButton::clicked, this, [this, idx] {
            close_launcher();
            window_->select_page(idx);
        });
    }
    return b;
}

} // namespace store
