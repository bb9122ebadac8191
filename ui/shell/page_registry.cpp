#include "ui/shell/page_registry.h"

#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QString registry_colour(const char* name) { return theme::THEME().value(QString::fromLatin1(name)); }

} // namespace

// ---------------------------------------------------------------------------
// NavButton

NavButton::NavButton(const QString& icon, const QString& label, QWidget* parent)
    : QPushButton(parent)
{
    setCheckable(true);
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 14, 0);
    row->setSpacing(10);
    icon_lbl_ = new QLabel(icon, this);
    icon_lbl_->setFixedWidth(22);
    icon_lbl_->setAlignment(Qt::AlignCenter);
    text_lbl_ = new QLabel(label, this);
    text_lbl_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(icon_lbl_);
    row->addWidget(text_lbl_, 1);
    update_style(false);
}

bool NavButton::set_active(bool active)
{
    setChecked(active);
    if (active == styled_active_)
        return false;
    update_style(active);
    return true;
}

void NavButton::update_style(bool active)
{
    // No padding: the application's button padding would make the entry 44 px tall.
    styled_active_ = active;
    const QString accent = registry_colour("accent");
    if (active) {
        setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: none; border-left: 3px solid %2;"
                                     " border-radius: 7px; text-align: left; padding: 0px;"
                                     " height: 36px; min-height: 36px; max-height: 36px; }")
                          .arg(registry_colour("accent_dim"), accent));
        icon_lbl_->setStyleSheet(
            QStringLiteral("font-size: 18px; color: %1; background: transparent; border: none;").arg(accent));
        text_lbl_->setStyleSheet(
            QStringLiteral("font-size: 12px; font-weight: bold; color: %1; background: transparent; border: none;")
                .arg(accent));
    } else {
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 7px;"
                                     " text-align: left; padding: 0px; height: 36px; min-height: 36px; max-height: 36px; }"
                                     " QPushButton:hover { background-color: %1; }")
                          .arg(registry_colour("bg_hover")));
        icon_lbl_->setStyleSheet(QStringLiteral("font-size: 18px; color: %1; background: transparent; border: none;")
                                     .arg(registry_colour("text_primary")));
        text_lbl_->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; background: transparent; border: none;")
                                     .arg(registry_colour("text_secondary")));
    }
}

// ---------------------------------------------------------------------------
// PageRegistry

int PageRegistry::add(PageEntry entry)
{
    entries_.push_back(std::move(entry));
    return int(entries_.size()) - 1;
}

int PageRegistry::index_of(const QString& label) const
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].label == label)
            return int(i);
    }
    return -1;
}

void PageRegistry::set_built(int index, QWidget* widget)
{
    PageEntry& e = entries_[size_t(index)];
    e.widget = widget;
    e.make = nullptr;
}

void PageRegistry::mark_current(int current) const
{
    const PageEntry& target = at(current);
    for (const PageEntry& e : entries_)
        if (e.button != target.button && e.button->set_active(false))
            e.button->repaint();
    if (target.button->set_active(true))
        target.button->repaint();
}

void PageRegistry::restyle_buttons(int current) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i].button->update_style(int(i) == current);
}
