#pragma once
// One store operation that posts, landing whole in both files or in neither.
//
// The store transaction opens first and the company transaction inside it;
// before the company commits, an intent names every voucher posted and one
// store row (the anchor) that carries the first voucher number. With an
// anchor the intent is a row of the company file, written in the company
// transaction, so the company's commit makes it durable; vouchers with no
// store row (a payment received) have no anchor, and their intent is a file
// beside the store, synced before the company commits. Should anything fail
// once the company has committed, settle_pending reads the intent: with the
// anchor stamped the operation completed, otherwise the vouchers it names are
// cancelled. An intent file that cannot be read is set aside with a warning.

#include "core/books/voucher_engine.h"
#include "core/store/models.h"

#include <QJsonObject>

#include <functional>
#include <optional>
#include <stdexcept>

namespace store {

// The steps of a posting, after each of which a test may inject a failure.
enum class FrameStep {
    input_checked = 1,
    store_rows_written,
    drafts_built,
    vouchers_posted,
    intent_written,
    company_committed,
    store_committed,
    intent_removed,
};

// Test seam: called after each step of an outermost posting. Throwing
// FrameCrash stands for the program dying there: nothing is settled.
extern std::function<void(FrameStep)> frame_fault;
class FrameCrash : public std::runtime_error {
public:
    FrameCrash() : std::runtime_error("simulated crash") {}
};

class PostingFrame {
public:
    // Joins the frame already open on `s`, else opens the store transaction.
    PostingFrame(StoreDB& s, VoucherEngine& engine, const QString& document);
    ~PostingFrame();
    PostingFrame(const PostingFrame&) = delete;
    PostingFrame& operator=(const PostingFrame&) = delete;

    void reached(FrameStep step);
    // Posts inside the company transaction, opening it on first use.
    PostedVoucher post(const VoucherDraft& draft);
    // Writes the voucher number on exactly these rows; the first stamped row
    // becomes the anchor.
    void stamp(const QString& table, const QVector<qint64>& ids, const QString& voucher_number);
    // Commits both (outermost frame only; a joined frame leaves it to its owner).
    void commit();

private:
    QJsonObject intent() const;
    void write_intent();

    StoreDB& s_;
    VoucherEngine& engine_;
    QString document_;
    PostingFrame* outer_ = nullptr;
    std::optional<Transaction> store_tx_;
    std::optional<Transaction> company_tx_;
    QVector<PostedVoucher> posted_;
    QVector<QString> narrations_;
    QString anchor_table_;
    qint64 anchor_id_ = 0;
    QString anchor_number_;
    bool intent_written_ = false;
    bool intent_in_books_ = false;
    qint64 intent_id_ = 0;
    QVector<qint64> cleared_; // records of earlier postings this one's transaction removes
    bool company_committed_ = false;
};

// Settles what an unfinished posting left, in the intent file or in the
// company's books, if anything; true when there was something. Call when the
// company is opened, before anything writes.
bool settle_pending(StoreDB& s, VoucherEngine& engine);

// The intents in the company file of postings of `s` that completed in this
// process are removed there without waiting for the next posting, unless the
// company file is busy. The store does it as it closes.
void clear_finished_intents(const StoreDB& s);

// Runs `copy` while the store's write lock is held, so a copy of the company
// taken in it (a read snapshot opened inside) and of the store file agree.
void with_store_write_lock(StoreDB& s, const std::function<void()>& copy);

} // namespace store
