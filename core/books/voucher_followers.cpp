/*
 * Keeps three process-wide tables of steps to run once a voucher is posted, edited or cancelled.
 * Posts and edits go through run_steps, which marks a step's key while it runs so that a nested
 * post or edit passes over it; cancel steps run without that mark.
 */
#include "core/books/voucher_followers.h"

#include "core/platform/keyed_hooks.h"

#include <QScopeGuard>
#include <QSet>

namespace voucher_followers {

namespace {

// Built on first call, so a step can be registered during static initialisation whatever the order
// of the source files.
KeyedHooks<CancelStep>& cancel_steps()
{
    static KeyedHooks<CancelStep> registered;
    return registered;
}

KeyedHooks<WriteStep>& post_steps()
{
    static KeyedHooks<WriteStep> registered;
    return registered;
}

KeyedHooks<WriteStep>& edit_steps()
{
    static KeyedHooks<WriteStep> registered;
    return registered;
}

// The steps running on this thread, by key: a step's own posts are not
// followed by it again.
thread_local QSet<QString> g_running;

void run_steps(const KeyedHooks<WriteStep>& steps, VoucherEngine& engine, qint64 voucher_id,
               const VoucherDraft& stored)
{
    for (const auto& entry : steps.entries()) {
        const QString& key = entry.first;
        // Post and edit steps share these marks: a key registered for both is also skipped when
        // its post step edits a voucher.
        if (g_running.contains(key))
            continue;
        g_running.insert(key);
        // Clears the mark on a throw too; otherwise this thread would skip the step from then on.
        const auto done = qScopeGuard([&key] { g_running.remove(key); });
        entry.second(engine, voucher_id, stored);
    }
}

} // namespace

void set_cancel_step(const QString& key, CancelStep step) { cancel_steps().set(key, std::move(step)); }

void after_cancel(const Database& db, qint64 company_id, qint64 voucher_id)
{
    for (const CancelStep& step : cancel_steps().all())
        step(db, company_id, voucher_id);
}

void set_post_step(const QString& key, WriteStep step) { post_steps().set(key, std::move(step)); }
bool posts_followed() { return !post_steps().all().isEmpty(); }
void set_edit_step(const QString& key, WriteStep step) { edit_steps().set(key, std::move(step)); }

void after_post(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored)
{
    run_steps(post_steps(), engine, voucher_id, stored);
}

void after_edit(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored)
{
    run_steps(edit_steps(), engine, voucher_id, stored);
}

} // namespace voucher_followers
