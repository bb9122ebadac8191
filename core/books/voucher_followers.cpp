#include "core/books/voucher_followers.h"

#include "core/platform/keyed_hooks.h"

namespace voucher_followers {

namespace {

KeyedHooks<CancelStep>& cancel_steps()
{
    static KeyedHooks<CancelStep> registered;
    return registered;
}

} // namespace

void set_cancel_step(const QString& key, CancelStep step) { cancel_steps().set(key, std::move(step)); }

void after_cancel(const Database& db, qint64 company_id, qint64 voucher_id)
{
    for (const CancelStep& step : cancel_steps().all())
        step(db, company_id, voucher_id);
}

} // namespace voucher_followers
