/*
 * Keeps one process-wide hook, made on first use, that password jobs call before their work and
 * set_before replaces.
 */
#include "app/pages/users/password_work.h"

#include "core/platform/worker_hook.h"

namespace {

WorkerHook& password_hook()
{
    static WorkerHook hook;
    return hook;
}

} // namespace

namespace password_work {

void set_before(std::function<void(const CancelToken& stop)> hook) { password_hook().set(std::move(hook)); }

void before(const CancelToken& stop) { password_hook()(stop); }

} // namespace password_work
