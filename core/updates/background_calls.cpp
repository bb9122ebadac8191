/*
 * Runs each piece of work on a thread of its own and keeps those threads listed so that they can
 * be cancelled and joined. A single registry, made on first use, holds the list under a mutex, and
 * the free functions at the end pass straight to it. A finished thread only marks its entry; the
 * next start() or running() joins and drops it.
 */
#include "core/updates/background_calls.h"

#include <QCoreApplication>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace background_calls {

namespace {

struct BackgroundCall {
    CancelToken token;
    std::atomic<bool> ended{false};
    std::thread thread;
};

class BackgroundCallRegistry {
public:
    ~BackgroundCallRegistry() { stop_all(); }

    void start(std::function<void(const CancelToken&)> work)
    {
        auto call = std::make_shared<BackgroundCall>();
        std::lock_guard lock(mutex_);
        watch_application();
        reap_ended();
        // The thread holds a bare pointer to its entry. That works because the list, or the local
        // list in stop_all(), keeps the entry alive until the thread is joined.
        call->thread = std::thread([call_ptr = call.get(), work = std::move(work)] {
            try {
                work(call_ptr->token);
            } catch (...) {
            }
            // Set last, after a return or a throw alike, so that reap_ended(), which joins under
            // the lock, hardly waits.
            call_ptr->ended = true;
        });
        calls_.push_back(std::move(call));
    }

    void stop_all()
    {
        std::list<std::shared_ptr<BackgroundCall>> calls;
        {
            // Only the swap is locked. Joining under the lock would deadlock with work that calls
            // start() or running().
            std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        // All are cancelled before the first join, so the waits overlap instead of adding up.
        for (const auto& c : calls)
            c->token.cancel();
        for (const auto& c : calls)
            if (c->thread.joinable())
                c->thread.join();
    }

    int running()
    {
        std::lock_guard lock(mutex_);
        reap_ended();
        return int(calls_.size());
    }

private:
    // Threads whose work is over are joined (at once: they have returned or
    // are returning), so only running calls stay listed.
    void reap_ended()
    {
        for (auto it = calls_.begin(); it != calls_.end();) {
            if ((*it)->ended) {
                if ((*it)->thread.joinable())
                    (*it)->thread.join();
                it = calls_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The application's end comes before its objects go: the calls stop there.
    void watch_application()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || watched_app_ == app)
            return;
        watched_app_ = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { stop_all(); });
    }

    std::mutex mutex_;
    std::list<std::shared_ptr<BackgroundCall>> calls_;
    QCoreApplication* watched_app_ = nullptr;
};

BackgroundCallRegistry& registry()
{
    static BackgroundCallRegistry r;
    return r;
}

} // namespace

void start(std::function<void(const CancelToken&)> work) { registry().start(std::move(work)); }

void stop_all() { registry().stop_all(); }

int running() { return registry().running(); }

} // namespace background_calls
