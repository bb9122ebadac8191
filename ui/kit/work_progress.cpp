/*
 * A strip with a label, a bar and a cancel button, hidden except between start and finish. Work on
 * another thread reports through the callable from reporter, which queues each count to the
 * strip's own thread. Cancelling only emits a signal; the strip stays up until finish is called.
 */
#include "ui/kit/work_progress.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

WorkProgress::WorkProgress(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("work_progress"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    label_ = new QLabel;
    label_->setTextFormat(Qt::PlainText);
    theme_follow::follow_theme(label_, []() -> QString {
        return QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) + QStringLiteral("; font-size:11px;");
    });
    row->addWidget(label_);
    bar_ = new QProgressBar;
    bar_->setFixedHeight(8);
    bar_->setFixedWidth(240);
    bar_->setTextVisible(false);
    // The groove shows on either theme, so a part done reads as a part.
    theme_follow::follow_theme(bar_, [] {
        return QStringLiteral("QProgressBar{background:%1;border:1px solid %2;border-radius:4px;}"
                              "QProgressBar::chunk{background:%3;border-radius:3px;}")
            .arg(theme::at("bg_input"), theme::at("border"), theme::at("accent"));
    });
    row->addWidget(bar_);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    row->addWidget(cancel_);
    row->addStretch();
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // One request per run: the button stays disabled until start enables it again.
        cancel_->setEnabled(false);
        Q_EMIT cancel_requested();
    });
    hide();
}

void WorkProgress::start(const QString& text, bool can_cancel)
{
    label_->setText(text);
    // Running to and fro until the first count arrives.
    bar_->setRange(0, 0);
    cancel_->setVisible(can_cancel);
    cancel_->setEnabled(can_cancel);
    show();
}

void WorkProgress::set_progress(qint64 done, qint64 total)
{
    // An unknown total shows the busy bar, and the division below never meets a zero.
    if (total <= 0) {
        bar_->setRange(0, 0);
        return;
    }
    // A fixed scale of 1000 steps, since 64-bit counts may not fit the bar's int range: 1 of 3
    // gives 333, and a count past the total stays at 1000.
    bar_->setRange(0, 1000);
    bar_->setValue(int(std::min<qint64>(1000, done * 1000 / total)));
}

void WorkProgress::finish()
{
    hide();
    // Leaves the busy range, so the hidden bar is not left in its endless animation.
    bar_->setRange(0, 1);
    bar_->setValue(0);
}

std::function<void(qint64, qint64)> WorkProgress::reporter(const CancelToken& stop)
{
    // Holds its own copy of the token but only a plain pointer to the strip, which must outlive
    // every call.
    return [strip = this, stop](qint64 done, qint64 total) {
        if (!stop.cancelled())
            QMetaObject::invokeMethod(
                strip, [strip, done, total] { strip->set_progress(done, total); }, Qt::QueuedConnection);
    };
}
