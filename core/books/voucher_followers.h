#pragma once
// Records kept above the books that follow a voucher's cancellation (the
// society's demands, paid by a receipt that is cancelled). The books know no
// such record: the layer that keeps them registers a step at start-up, and
// the voucher engine runs every step inside the cancel's transaction, after
// the voucher's bill-wise records are reversed; a step that throws fails the
// cancel.

#include <QString>

#include <functional>

class Database;

namespace voucher_followers {

using CancelStep = std::function<void(const Database& db, qint64 company_id, qint64 voucher_id)>;

// Registers the step under `key`; a second registration under the same key
// replaces the first, an empty step removes it. Safe from any thread.
void set_cancel_step(const QString& key, CancelStep step);

// Runs the registered steps for a cancelled voucher.
void after_cancel(const Database& db, qint64 company_id, qint64 voucher_id);

} // namespace voucher_followers
