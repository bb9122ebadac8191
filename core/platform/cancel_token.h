#pragma once
// A cooperative stop request for work running off the GUI thread. Copies
// share one flag: the screen keeps one copy and cancels, the work polls its
// own. Cancelling never interrupts anything by force; the work decides where
// it may stop.

#include <atomic>
#include <memory>

class CancelToken {
public:
    CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { flag_->store(true); }
    bool cancelled() const { return flag_->load(); }

    // The shared flag itself, for code that polls a plain atomic.
    std::shared_ptr<std::atomic<bool>> flag() const { return flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};
