#pragma once
// The strip that shows a job at work: what it does, a bar (running to and
// fro while the amount of work is not known) and, for work that can stop,
// a Cancel button. Hidden while nothing runs. GUI thread only.

#include "core/platform/cancel_token.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class WorkProgress : public QWidget {
    Q_OBJECT
public:
    explicit WorkProgress(QWidget* parent = nullptr);

    // Shows the strip with `text` and an empty bar; Cancel only when the
    // work can stop.
    void start(const QString& text, bool can_cancel);
    // `done` of `total` steps; a total of 0 keeps the bar running.
    void set_progress(qint64 done, qint64 total);
    // Hides the strip.
    void finish();
    // set_progress for a worker to call on its own thread: posted to the
    // strip, nothing once `stop` is set. Made on any thread; the strip's
    // owner stops the work before the strip goes.
    std::function<void(qint64 done, qint64 total)> reporter(const CancelToken& stop);

    QLabel* label() const { return label_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancel_button() const { return cancel_; }

Q_SIGNALS:
    // Cancel was pressed (once; the button is off after it).
    void cancel_requested();

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
