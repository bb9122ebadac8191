#pragma once
// Records kept above the books that follow a voucher's cancellation (the
// society's demands, paid by a receipt that is cancelled). The books know no
// such record: the layer that keeps them registers a step at start-up, and
// the voucher engine runs every step inside the cancel's transaction, after
// the voucher's bill-wise records are reversed; a step that throws fails the
// cancel.
//
// Rules of that layer that follow a voucher's posting (the society's GST
// treatment of what it supplies a member) are steps of the same kind: run
// inside the post's transaction, after the voucher's bill-wise records are
// written, whatever road posted it. A step may post vouchers of its own
// through the engine it is handed; the steps do not follow those while they
// run. A step that throws fails the post.

#include <QString>

#include <functional>

class Database;
class VoucherEngine;
struct VoucherDraft;

namespace voucher_followers {

using CancelStep = std::function<void(const Database& db, qint64 company_id, qint64 voucher_id)>;

// Registers the step under `key`; a second registration under the same key
// replaces the first, an empty step removes it. Safe from any thread.
void set_cancel_step(const QString& key, CancelStep step);

// Runs the registered steps for a cancelled voucher.
void after_cancel(const Database& db, qint64 company_id, qint64 voucher_id);

using PostStep = std::function<void(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& posted)>;

// Registers a step after posts under `key`, as set_cancel_step does.
void set_post_step(const QString& key, PostStep step);

// Runs the registered steps for a voucher just posted (`posted` as stored),
// unless a step is already running on this thread.
void after_post(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& posted);

} // namespace voucher_followers
