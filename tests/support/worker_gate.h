#pragma once
// A gate that holds a worker, through the test hook its screen calls before
// the work, until the test lets it go or the job is stopped: the test looks
// at the screen while the work waits. The worker's arrival is waited for
// with the event loop turning, never with a fixed wait.

#include "core/platform/cancel_token.h"
#include "tests/support/eventually.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class WorkerGate {
public:
    // The hook to hand to the screen's set_before...().
    std::function<void(const CancelToken&)> hook() const
    {
        return [s = state_](const CancelToken& stop) {
            std::unique_lock lock(s->mutex);
            s->worker = std::this_thread::get_id();
            ++s->arrivals;
            while (!s->open && !stop.cancelled())
                s->changed.wait_for(lock, std::chrono::milliseconds(5));
            s->stopped = s->stopped || !s->open;
        };
    }
    // The `n`th worker has reached the gate (the first by default).
    void wait_for_arrival(int n = 1) const
    {
        ASSERT_EVENTUALLY(arrivals() >= n);
    }
    int arrivals() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->arrivals;
    }
    // A worker left the gate because its job was stopped.
    bool stopped() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->stopped;
    }
    // The thread that last reached the gate.
    std::thread::id worker() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->worker;
    }
    void let_go() const
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int arrivals = 0;
        bool stopped = false;
        std::thread::id worker;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
