#include "ui/kit/page.h"

#include <QEvent>

void hand_acting_user(QWidget* root, const Actor& actor)
{
    if (!root)
        return;
    QList<QWidget*> all{root};
    all += root->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (auto* page = dynamic_cast<ActsForUser*>(w))
            page->act_for(actor);
}

bool ScreenPage::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == QEvent::Show)
        if (auto* page = dynamic_cast<ActsForUser*>(this))
            page->apply_permissions();
    return QWidget::event(event);
}
