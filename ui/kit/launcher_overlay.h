#pragma once
// A launcher drawn over the whole window, its tiles on a panel in the
// middle: Esc, a right or back click, or any click outside the panel closes
// it. The engine's and the store's launchers are both one, over the widget
// class each window expects. A template carries no Q_OBJECT; a launcher
// declares its own.

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

template <class Base>
class LauncherOverlay : public Base {
public:
    using Base::Base;

    virtual void close_launcher() = 0;
    virtual QFrame* panel() const = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close_launcher();
            return;
        }
        Base::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const Qt::MouseButton b = event->button();
        if (b == Qt::RightButton || b == Qt::BackButton ||
            !panel()->geometry().contains(event->position().toPoint())) {
            close_launcher();
            return;
        }
        Base::mousePressEvent(event);
    }
};
