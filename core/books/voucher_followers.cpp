#include "core/books/voucher_followers.h"

#include "core/platform/keyed_hooks.h"

namespace voucher_followers {

namespace {

KeyedHooks<CancelStep>& cancel_steps()
{
    static KeyedHooks<CancelStep> registered;
    return registered;
}

KeyedHooks<PostStep>& post_steps()
{
    static KeyedHooks<PostStep> registered;
    return registered;
}

// A step's own posts are not followed again.
thread_local bool g_post_step_running = false;

} // namespace

void set_cancel_step(const QString& key, CancelStep step) { cancel_steps().set(key, std::move(step)); }

void after_cancel(const Database& db, qint64 company_id, qint64 voucher_id)
{
    for (const CancelStep& step : cancel_steps().all())
        step(db, company_id, voucher_id);
}

void set_post_step(const QString& key, PostStep step) { post_steps().set(key, std::move(step)); }

void after_post(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& posted)
{
    if (g_post_step_running)
        return;
    const QList<PostStep> steps = post_steps().all();
    if (steps.isEmpty())
        return;
    struct Running {
        Running() { g_post_step_running = true; }
        ~Running() { g_post_step_running = false; }
    } running;
    for (const PostStep& step : steps)
        step(engine, voucher_id, posted);
}

} // namespace voucher_followers
