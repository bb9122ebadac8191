#include "ui/kit/reload_on_change.h"

#include "ui/kit/slot_guard.h"

#include <QEvent>
#include <QTimer>

namespace {

constexpr int COALESCE_MS = 100;

// Lives as a child of the widget it reloads, so it goes with it.
class ChangeFollower : public QObject {
public:
    ChangeFollower(QWidget* widget, std::function<void()> reload, bool on_show)
        : QObject(widget), widget_(widget), reload_(std::move(reload))
    {
        if (on_show)
            widget->installEventFilter(this);
    }

    void on_change()
    {
        stale_ = true;
        if (widget_->isVisible())
            schedule();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Show && stale_)
            reload_now();
        return false;
    }

private:
    void schedule()
    {
        if (scheduled_)
            return;
        scheduled_ = true;
        // A run writing many records in a row is read again at most ten times a second.
        QTimer::singleShot(COALESCE_MS, this, [this] {
            scheduled_ = false;
            if (stale_ && widget_->isVisible())
                reload_now();
        });
    }

    void reload_now()
    {
        stale_ = false;
        try {
            reload_();
        } catch (...) {
            slot_guard::report(widget_, std::current_exception());
        }
    }

    QWidget* widget_;
    std::function<void()> reload_;
    bool stale_ = false;
    bool scheduled_ = false;
};

void follow(QWidget* widget, std::initializer_list<RecordKind> kinds, std::function<void()> reload, bool on_show)
{
    auto* follower = new ChangeFollower(widget, std::move(reload), on_show);
    // Queued: a writer in this thread has finished its handler before any
    // list reads again, and one in a worker thread is never waited on.
    for (RecordKind kind : kinds)
        QObject::connect(&RecordChanges::instance(), record_change_signal(kind), follower,
                         [follower] { follower->on_change(); }, Qt::QueuedConnection);
}

} // namespace

void reload_on_change(QWidget* widget, std::initializer_list<RecordKind> kinds, std::function<void()> reload)
{
    follow(widget, kinds, std::move(reload), true);
}

void reload_while_visible(QWidget* page, std::initializer_list<RecordKind> kinds, std::function<void()> reload)
{
    follow(page, kinds, std::move(reload), false);
}
