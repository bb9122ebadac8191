#pragma once
// Records kept above the books that follow a voucher's post, edit or
// cancellation (the society's demands, paid by a receipt that is posted,
// edited or cancelled), and rules of that layer that follow what was posted
// (the society's GST treatment of what it supplies a member). The books know
// no such record: the layer that keeps them registers a step at start-up,
// and the voucher engine runs every step inside the post's, edit's or
// cancel's transaction, after the voucher's bill-wise records are written or
// reversed; a step that throws fails the post, the edit or the cancel. Every
// road into the books (the form, the inbox, a statement line, the store, a
// migration) passes them.
//
// A step may post vouchers of its own through the engine it is handed: the
// other steps follow those posts, the step itself does not while it runs.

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

// A voucher just written: the engine that wrote it (its company, its acting
// user, through which a step posts what follows from it) and the draft as
// stored, with the allocations its road named.
using WriteStep = std::function<void(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored)>;

// Registers a step after each post, or after each full edit, under `key`; a
// second registration under the same key replaces the first, an empty step
// removes it. Safe from any thread.
void set_post_step(const QString& key, WriteStep step);
void set_edit_step(const QString& key, WriteStep step);

// Run the registered steps for a voucher posted, or edited in full, but for
// a step already running on this thread (the voucher is its own).
void after_post(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored);
void after_edit(VoucherEngine& engine, qint64 voucher_id, const VoucherDraft& stored);

// Whether any step follows a post: a bulk writer keeps the drafts it would
// hand them only then.
bool posts_followed();

} // namespace voucher_followers
