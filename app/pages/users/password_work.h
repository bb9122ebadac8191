#pragma once
// The work behind a password (the key derivation of a check or of a new
// record takes a few hundred milliseconds by design) runs on a worker, so
// the box that asked for it keeps painting and shows that it works.

#include "core/platform/cancel_token.h"

#include <functional>

namespace password_work {

// Called on the worker before the work, with the job's stop token (none by
// default): a test holds the work there to look at the box meanwhile.
void set_before(std::function<void(const CancelToken& stop)> hook);
// What the worker calls first.
void before(const CancelToken& stop);

} // namespace password_work
