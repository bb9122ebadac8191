#pragma once
// Which process holds a migration run open. Each process that opens a run
// stamps it with a token of its own and holds a lock file named after that
// token until it ends; a run whose token's lock nobody holds was left open by
// a process that is gone.

#include <QString>

namespace migration::run_owner {

// This process's token; the first call takes its lock.
QString this_process();

// The lock file of a token (in the system's temporary folder).
QString lock_path(const QString& token);

// Whether the process behind `token` still runs: this process, or one that
// holds the token's lock. An empty token (a run logged before runs carried
// one) has no process.
bool alive(const QString& token);

} // namespace migration::run_owner
