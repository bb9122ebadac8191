#pragma once
// The one way to connect a signal to a slot that may throw. The failure is
// caught at the slot, logged and its sentence shown in a box over the
// context widget, so no exception ever unwinds through Qt's own frames; the
// application's notify() hook stays only as the last backstop.
//
//   guarded_connect(button, &QPushButton::clicked, this, &NoticeBoardPage::on_add);
//   guarded_connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { … });
//
// The slot may take the signal's arguments or none of them.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace slot_guard {

// The sentence for a failure: a UserError's own text, a fixed sentence for
// anything else (its details go to the log only).
QString sentence_for(const std::exception_ptr& failure);

// Logs the failure and shows its sentence in a box (plain text) over
// `context` when it is a widget, or over the widget owning it. Never throws.
void report(QObject* context, const std::exception_ptr& failure) noexcept;

template <class Context, class Slot, class... Args>
void call(Context* context, Slot& slot, Args&&... args)
{
    if constexpr (std::is_member_function_pointer_v<Slot>) {
        if constexpr (std::is_invocable_v<Slot&, Context*, Args...>)
            std::invoke(slot, context, std::forward<Args>(args)...);
        else
            std::invoke(slot, context);
    } else if constexpr (std::is_invocable_v<Slot&, Args...>) {
        std::invoke(slot, std::forward<Args>(args)...);
    } else {
        std::invoke(slot);
    }
}

} // namespace slot_guard

template <class Sender, class Signal, class Context, class Slot>
QMetaObject::Connection guarded_connect(Sender* sender, Signal signal, Context* context, Slot slot,
                                        Qt::ConnectionType type = Qt::AutoConnection)
{
    return QObject::connect(
        sender, signal, context,
        [context, slot = std::move(slot)](auto&&... args) mutable {
            try {
                slot_guard::call(context, slot, std::forward<decltype(args)>(args)...);
            } catch (...) {
                slot_guard::report(context, std::current_exception());
            }
        },
        type);
}
