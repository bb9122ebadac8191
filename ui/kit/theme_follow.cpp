/*
 * Attaches a small event filter to a widget that rebuilds the widget's style sheet on each style
 * change or polish.
 */
#include "ui/kit/theme_follow.h"

#include <QEvent>
#include <QWidget>

namespace theme_follow {

namespace {

// Owned by the widget as its child, so the raw pointer and the builder last exactly as long as
// they are needed.
class ThemeFollower : public QObject {
public:
    ThemeFollower(QWidget* widget, std::function<QString()> sheet)
        : QObject(widget), widget_(widget), sheet_(std::move(sheet))
    {
        apply();
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish))
            apply();
        return false;
    }

private:
    void apply()
    {
        // Setting the sheet sends StyleChange again; an unchanged sheet ends it.
        const QString sheet = sheet_();
        // The builder must return the same text for the same palette, or this comparison would
        // never settle.
        if (widget_->styleSheet() != sheet)
            widget_->setStyleSheet(sheet);
    }

    QWidget* widget_;
    std::function<QString()> sheet_;
};

} // namespace

void follow_theme(QWidget* widget, std::function<QString()> sheet)
{
    if (widget && sheet)
        new ThemeFollower(widget, std::move(sheet));
}

} // namespace theme_follow
