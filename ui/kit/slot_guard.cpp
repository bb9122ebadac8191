/*
 * Turns an exception caught at a slot into a log line and a modal message box. report rethrows the
 * stored exception to sort it by type and log it, then shows the text that sentence_for finds by a
 * second rethrow of its own.
 */
#include "ui/kit/slot_guard.h"

#include "core/platform/errors.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QWidget>

Q_LOGGING_CATEGORY(lcSlotGuard, "ui.slot_guard")

namespace slot_guard {

namespace {

const QString GENERIC = QStringLiteral("Something went wrong, so the action was not completed. The details are in the "
                                       "log.");

QWidget* widget_for(QObject* context)
{
    // The search starts at context itself, so a widget is its own answer. A null context skips the
    // loop, and the box then opens without a parent.
    for (QObject* o = context; o; o = o->parent()) {
        if (auto* w = qobject_cast<QWidget*>(o))
            return w;
    }
    return nullptr;
}

} // namespace

QString sentence_for(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UserError& e) {
        return e.message();
    } catch (...) {
    }
    return GENERIC;
}

void report(QObject* context, const std::exception_ptr& failure) noexcept
{
    try {
        bool user_error = false;
        try {
            std::rethrow_exception(failure);
        } catch (const UserError& e) {
            user_error = true;
            qCWarning(lcSlotGuard, "Refused: %s", qPrintable(e.message()));
        } catch (const std::exception& e) {
            qCWarning(lcSlotGuard, "A slot failed (%s): %s", context ? context->metaObject()->className() : "?",
                      e.what());
        } catch (...) {
            qCWarning(lcSlotGuard, "A slot failed (%s) with an unknown error",
                      context ? context->metaObject()->className() : "?");
        }
        QMessageBox box(user_error ? QMessageBox::Warning : QMessageBox::Critical,
                        user_error ? QStringLiteral("Cannot continue") : QStringLiteral("Error"), sentence_for(failure),
                        QMessageBox::Ok, widget_for(context));
        // Left to detect the format itself, the box could render a message holding something like
        // <b> as markup instead of showing it as written.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } catch (...) {
        // The report itself must never throw into Qt.
    }
}

} // namespace slot_guard
