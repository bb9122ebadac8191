#pragma once
// Slow one-time work on the way into a society (reading its file through,
// bringing an earlier version's file up to date) runs on a worker while a
// box titled "Opening the society" says what is under way, the program
// answering meanwhile. A quick open shows no box.

#include "core/platform/cancel_token.h"
#include "core/platform/database.h"

#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

// Makes `box` the opening's: titled "Opening the society", application-modal,
// kept up until the work has ended and shown only when it lasts.
void set_up_opening_box(QProgressDialog& box);

// Runs `work` on a worker and returns once it has ended, the event loop
// turning meanwhile under an application-modal box showing `text` (over
// `parent`). The connection the worker opened to `db` is closed when the
// work ends, once the calling thread has its own. Whatever `work` throws is
// thrown here, as it was thrown.
void run_opening_work(QWidget* parent, const QString& text, const Database& db, const std::function<void()>& work);

// A test holds the opening work here (called on the worker first, with its
// stop token) to look at the program meanwhile.
namespace opening_work {
void set_before(std::function<void(const CancelToken& stop)> hook);
}
