#pragma once
// Network calls nobody waits for (the install heartbeat, the update check).
// Each runs on a thread of its own, owned by no window, which ends by itself
// when its call is done. At the end of the program (the application's
// aboutToQuit, or at the latest when static objects go) every call still
// running is cancelled and awaited; a request stops within a fraction of a
// second of its token, so the exit never hangs on the network and no thread
// outlives the program.

#include "core/platform/cancel_token.h"

#include <functional>

namespace background_calls {

// Starts `work(token)` on a new thread and returns at once. Anything
// escaping `work` is swallowed: these calls report through their own means.
void start(std::function<void(const CancelToken&)> work);

// Cancels every call still running and waits for each to end.
void stop_all();

// Calls whose thread has not ended yet.
int running();

} // namespace background_calls
