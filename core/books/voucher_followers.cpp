#include "core/books/voucher_followers.h"

#include "core/platform/keyed_hooks.h"

namespace voucher_followers {

namespace {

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

} // namespace

void set_cancel_step(const QString& key, CancelStep step) { cancel_steps().set(key, std::move(step)); }

void after_cancel(const Database& db, qint64 company_id, qint64 voucher_id)
{
    for (const CancelStep& step : cancel_steps().all())
        step(db, company_id, voucher_id);
}

void set_post_step(const QString& key, WriteStep step) { post_steps().set(key, std::move(step)); }
void set_edit_step(const QString& key, WriteStep step) { edit_steps().set(key, std::move(step)); }

void after_post(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored)
{
    for (const WriteStep& step : post_steps().all())
        step(engine, voucher_id, stored);
}

void after_edit(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored)
{
    for (const WriteStep& step : edit_steps().all())
        step(engine, voucher_id, stored);
}

} // namespace voucher_followers
