#pragma once
// A function a worker calls before its work, with its stop token (none by
// default): a test sets it to hold the worker while it looks at the screen
// that waits. Safe from any thread: copied under the lock, called outside it.

#include "core/platform/cancel_token.h"

#include <functional>
#include <mutex>
#include <utility>

class WorkerHook {
public:
    using Fn = std::function<void(const CancelToken& stop)>;

    void set(Fn hook)
    {
        const std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    void operator()(const CancelToken& stop) const
    {
        Fn hook;
        {
            const std::lock_guard lock(mutex_);
            hook = hook_;
        }
        if (hook)
            hook(stop);
    }

private:
    mutable std::mutex mutex_;
    Fn hook_;
};
