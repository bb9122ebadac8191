#include "core/store/frame.h"

#include "core/backup/restore_journal.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace store {

std::function<void(FrameStep)> frame_fault;

namespace {

thread_local QHash<const StoreDB*, PostingFrame*> open_frames;

// The store tables a voucher number is stamped on.
const QStringList STAMPED_TABLES = {QStringLiteral("store_stock_movements"), QStringLiteral("store_grns"),
                                    QStringLiteral("store_sales"), QStringLiteral("store_day_close")};

// `base`, else `base` with the first free number after it.
QString unused_intent_name(const QString& base)
{
    QString name = base;
    for (int n = 2; QFile::exists(name); ++n)
        name = base + QLatin1Char('.') + QString::number(n);
    return name;
}

// Records in the books of postings that ended, by store file. Removing one
// needs no commit of its own: its anchor already says the posting completed.
// It goes in the next posting's transaction, as the store closes, or before
// a backup's copy.
struct FrameFinishedRecords {
    QString company_path;
    QVector<qint64> ids;
};
std::mutex frame_finished_mutex;
std::map<QString, FrameFinishedRecords> frame_finished_records;

QString frame_store_key(const StoreDB& s) { return QDir::cleanPath(QFileInfo(s.path()).absoluteFilePath()); }

// Copies waiting for a store's write lock, by store file. A posting that
// would start waits for them: postings back to back would otherwise take
// the lock again each time before a waiting copy's next try.
struct FrameCopyGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, int> waiting;
};
FrameCopyGate& frame_copy_gate()
{
    static FrameCopyGate gate;
    return gate;
}

void frame_wait_for_copies(const QString& store)
{
    FrameCopyGate& gate = frame_copy_gate();
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] {
        const auto it = gate.waiting.find(store);
        return it == gate.waiting.end() || it->second == 0;
    });
}

// A copy waiting for the lock, from its start until end() or its end.
class FrameCopyWaiting {
public:
    explicit FrameCopyWaiting(QString store) : store_(std::move(store))
    {
        std::lock_guard lock(frame_copy_gate().mutex);
        ++frame_copy_gate().waiting[store_];
    }
    ~FrameCopyWaiting() { end(); }
    FrameCopyWaiting(const FrameCopyWaiting&) = delete;
    FrameCopyWaiting& operator=(const FrameCopyWaiting&) = delete;
    void end()
    {
        if (std::exchange(ended_, true))
            return;
        FrameCopyGate& gate = frame_copy_gate();
        {
            std::lock_guard lock(gate.mutex);
            if (--gate.waiting[store_] == 0)
                gate.waiting.erase(store_);
        }
        gate.changed.notify_all();
    }

private:
    QString store_;
    bool ended_ = false;
};

// The name a store is known by in its company's books.
QString frame_store_file(const StoreDB& s) { return QFileInfo(s.path()).fileName(); }

QVector<qint64> frame_finished_in(const StoreDB& s, const QString& company_path)
{
    std::lock_guard lock(frame_finished_mutex);
    const auto it = frame_finished_records.find(frame_store_key(s));
    return it != frame_finished_records.end() && it->second.company_path == company_path ? it->second.ids
                                                                                         : QVector<qint64>();
}

void frame_note_finished(const StoreDB& s, const QString& company_path, qint64 id)
{
    std::lock_guard lock(frame_finished_mutex);
    FrameFinishedRecords& r = frame_finished_records[frame_store_key(s)];
    if (r.company_path != company_path)
        r = {company_path, {}};
    r.ids << id;
}

void frame_forget_finished(const StoreDB& s, const QVector<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    std::lock_guard lock(frame_finished_mutex);
    const auto it = frame_finished_records.find(frame_store_key(s));
    if (it == frame_finished_records.end())
        return;
    it->second.ids.removeIf([&](qint64 id) { return ids.contains(id); });
    if (it->second.ids.isEmpty())
        frame_finished_records.erase(it);
}

void frame_delete_records(Connection& books, const QVector<qint64>& ids)
{
    for (qint64 id : ids)
        books.execute(QStringLiteral("DELETE FROM store_posting_intents WHERE id = ?"), {id});
}

// The posting an intent describes, settled: with its anchor stamped it
// completed, otherwise the vouchers it names are cancelled.
void frame_settle_intent(const QJsonObject& intent, StoreDB& s, VoucherEngine& engine)
{
    const QJsonObject anchor = intent.value(QStringLiteral("anchor")).toObject();
    const QString table = anchor.value(QStringLiteral("table")).toString();
    const QString number = anchor.value(QStringLiteral("number")).toString();
    bool completed = false;
    if (STAMPED_TABLES.contains(table) && !number.isEmpty()) {
        const QVariant stamped =
            s.execute(QStringLiteral("SELECT voucher_no FROM %1 WHERE id = ?").arg(table),
                      {anchor.value(QStringLiteral("id")).toInteger()})
                .scalar();
        completed = stamped.toString() == number;
    }
    if (completed)
        return;
    const QString document = intent.value(QStringLiteral("document")).toString();
    const QJsonArray vouchers = intent.value(QStringLiteral("vouchers")).toArray();
    // The latest first, as they would have been undone.
    for (qsizetype i = vouchers.size() - 1; i >= 0; --i) {
        const QJsonObject v = vouchers.at(i).toObject();
        const qint64 id = v.value(QStringLiteral("id")).toInteger();
        const auto row = engine.db
                             .execute(QStringLiteral("SELECT voucher_type, voucher_number, narration, "
                                                     "total_amount, is_cancelled FROM vouchers "
                                                     "WHERE id = ? AND company_id = ?"),
                                      {id, engine.company_id})
                             .fetchone();
        // A rolled-back post's id and number can be taken again by another voucher.
        const bool same = row && row->integer(u"is_cancelled") == 0 &&
                          row->text(u"voucher_type") == v.value(QStringLiteral("type")).toString() &&
                          row->text(u"voucher_number") == v.value(QStringLiteral("number")).toString() &&
                          row->text(u"narration") == v.value(QStringLiteral("narration")).toString() &&
                          amounts_equal(row->real(u"total_amount"), v.value(QStringLiteral("amount")).toDouble());
        if (same)
            engine.cancel_voucher(id, QStringLiteral("Store document %1 did not complete").arg(document));
    }
}

// An intent file's coming and going is durable only once its folder is
// synced: a removal lost to a power cut would bring the file back, and the
// next open would cancel a posting its caller was told had gone through.
void frame_sync_intent_folder(const StoreDB& s) { backup::sync_folder(QFileInfo(s.pending_path()).absolutePath()); }

void frame_remove_intent_file(const StoreDB& s)
{
    QFile::remove(s.pending_path());
    frame_sync_intent_folder(s);
}

// The intent file an unfinished posting without an anchor leaves (and any
// posting did, in files made before the books kept the record); true when
// there was one.
bool frame_settle_intent_file(StoreDB& s, VoucherEngine& engine)
{
    QFile f(s.pending_path());
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Cannot read %1: %2").arg(f.fileName(), f.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    f.close();
    if (!doc.isObject() || !doc.object().value(QStringLiteral("vouchers")).isArray()) {
        // Nothing in it can be trusted to cancel: kept for a person to settle.
        const QString kept = unused_intent_name(f.fileName() + QStringLiteral(".unreadable"));
        const QString why = error.error == QJsonParseError::NoError ? QStringLiteral("no list of vouchers")
                                                                    : error.errorString();
        if (QFile::rename(f.fileName(), kept))
            qWarning().noquote() << "unreadable store posting intent (" + why + ") kept as"
                                 << QDir::toNativeSeparators(kept)
                                 << "- the vouchers it names may need cancelling by hand";
        else
            qWarning().noquote() << "unreadable store posting intent could not be set aside:"
                                 << QDir::toNativeSeparators(f.fileName());
        return true;
    }
    frame_settle_intent(doc.object(), s, engine);
    frame_remove_intent_file(s);
    return true;
}

} // namespace

PostingFrame::PostingFrame(StoreDB& s, VoucherEngine& engine, const QString& document)
    : s_(s), engine_(engine), document_(document)
{
    outer_ = open_frames.value(&s_, nullptr);
    if (outer_)
        return;
    reached(FrameStep::input_checked);
    frame_wait_for_copies(frame_store_key(s_));
    store_tx_.emplace(s_.connect());
    open_frames.insert(&s_, this);
}

PostingFrame::~PostingFrame()
{
    if (outer_)
        return;
    open_frames.remove(&s_);
    // Transactions not committed roll back here, the company's first.
    company_tx_.reset();
    store_tx_.reset();
    // Nothing reached the books: the intent has nothing to settle. One kept
    // in the books went with their transaction.
    if (intent_written_ && !company_committed_ && !intent_in_books_)
        frame_remove_intent_file(s_);
}

void PostingFrame::reached(FrameStep step)
{
    if (outer_)
        outer_->reached(step);
    else if (frame_fault)
        frame_fault(step);
}

PostedVoucher PostingFrame::post(const VoucherDraft& draft)
{
    if (outer_)
        return outer_->post(draft);
    if (!company_tx_)
        company_tx_.emplace(engine_.db);
    PostedVoucher v = engine_.post(draft);
    posted_ << v;
    narrations_ << draft.narration;
    return v;
}

void PostingFrame::stamp(const QString& table, const QVector<qint64>& ids, const QString& voucher_number)
{
    if (outer_) {
        outer_->stamp(table, ids, voucher_number);
        return;
    }
    Q_ASSERT(STAMPED_TABLES.contains(table));
    for (qint64 id : ids)
        s_.execute(QStringLiteral("UPDATE %1 SET voucher_no = ? WHERE id = ?").arg(table), {voucher_number, id});
    if (anchor_table_.isEmpty() && !ids.isEmpty()) {
        anchor_table_ = table;
        anchor_id_ = ids.first();
        anchor_number_ = voucher_number;
    }
}

QJsonObject PostingFrame::intent() const
{
    QJsonArray vouchers;
    for (int i = 0; i < posted_.size(); ++i)
        vouchers.append(QJsonObject{{QStringLiteral("id"), posted_[i].voucher_id},
                                    {QStringLiteral("type"), posted_[i].voucher_type},
                                    {QStringLiteral("number"), posted_[i].voucher_number},
                                    {QStringLiteral("narration"), narrations_[i]},
                                    {QStringLiteral("amount"), posted_[i].total_amount}});
    QJsonObject intent{{QStringLiteral("document"), document_}, {QStringLiteral("vouchers"), vouchers}};
    if (!anchor_table_.isEmpty())
        intent.insert(QStringLiteral("anchor"), QJsonObject{{QStringLiteral("table"), anchor_table_},
                                                            {QStringLiteral("id"), anchor_id_},
                                                            {QStringLiteral("number"), anchor_number_}});
    return intent;
}

void PostingFrame::write_intent()
{
    const QByteArray text = QJsonDocument(intent()).toJson(QJsonDocument::Compact);
    if (intent_in_books_) {
        // In the books' transaction: their commit makes it durable with the
        // vouchers, and a rollback takes it away with them.
        Connection& books = engine_.db.connect();
        cleared_ = frame_finished_in(s_, engine_.db.path());
        frame_delete_records(books, cleared_);
        intent_id_ = books
                         .execute(QStringLiteral("INSERT INTO store_posting_intents (store_file, intent) VALUES (?, ?)"),
                                  {frame_store_file(s_), QString::fromUtf8(text)})
                         .lastrowid();
        return;
    }
    // QSaveFile writes a temporary file, flushes it and renames it over the name.
    QSaveFile f(s_.pending_path());
    if (!f.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString()));
    f.write(text);
    if (!f.commit())
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString()));
    // The file's contents are synced by the commit; its name, before the
    // books commit, by the folder's.
    frame_sync_intent_folder(s_);
}

void PostingFrame::commit()
{
    if (outer_)
        return;
    reached(FrameStep::vouchers_posted);
    // Vouchers with no store row to carry their number (a payment received)
    // get an intent file without an anchor: until it is removed the caller
    // has not heard of success, so settling cancels them. With an anchor the
    // intent is kept in the books, and the store's commit, which stamps the
    // anchor, completes the posting: no sync goes to the intent alone.
    const bool intent = !posted_.isEmpty();
    intent_in_books_ = intent && !anchor_table_.isEmpty();
    if (intent) {
        write_intent();
        intent_written_ = true;
    }
    reached(FrameStep::intent_written);
    if (company_tx_)
        company_tx_->commit();
    company_committed_ = true;
    frame_forget_finished(s_, cleared_);
    try {
        reached(FrameStep::company_committed);
        store_tx_->commit();
        reached(FrameStep::store_committed);
        if (intent_in_books_)
            frame_note_finished(s_, engine_.db.path(), intent_id_);
        else if (intent)
            frame_remove_intent_file(s_);
        reached(FrameStep::intent_removed);
    } catch (const FrameCrash&) {
        throw;
    } catch (...) {
        store_tx_.reset();
        open_frames.remove(&s_);
        outer_ = this; // the destructor has nothing left to do
        settle_pending(s_, engine_);
        throw;
    }
}

bool settle_pending(StoreDB& s, VoucherEngine& engine)
{
    bool found = frame_settle_intent_file(s, engine);
    const QVector<Row> records = engine.db
                                     .execute(QStringLiteral("SELECT id, intent FROM store_posting_intents "
                                                             "WHERE store_file = ? ORDER BY id DESC"),
                                              {frame_store_file(s)})
                                     .rows();
    for (const Row& r : records) {
        found = true;
        const QJsonDocument doc = QJsonDocument::fromJson(r.text(u"intent").toUtf8());
        if (!doc.isObject() || !doc.object().value(QStringLiteral("vouchers")).isArray()) {
            // Written whole in the books' own transaction, so never seen; kept
            // for a person to settle should it ever be.
            qWarning().noquote() << "unreadable store posting intent kept in the books, record" << r.integer(u"id");
            continue;
        }
        frame_settle_intent(doc.object(), s, engine);
        Transaction tx(engine.db);
        frame_delete_records(tx.conn(), {r.integer(u"id")});
        tx.commit();
        frame_forget_finished(s, {r.integer(u"id")});
    }
    return found;
}

void clear_finished_intents(const StoreDB& s)
{
    QString company_path;
    QVector<qint64> ids;
    {
        std::lock_guard lock(frame_finished_mutex);
        const auto it = frame_finished_records.find(frame_store_key(s));
        if (it == frame_finished_records.end())
            return;
        company_path = it->second.company_path;
        ids = it->second.ids;
    }
    try {
        // A connection of its own that waits for nobody: should the books be
        // busy the records stay, and one that lingers settles as completed.
        Connection books(company_path);
        books.set_busy_timeout(0);
        Transaction tx(books);
        frame_delete_records(books, ids);
        tx.commit();
        frame_forget_finished(s, ids);
    } catch (const std::exception&) {
        // Left for the next posting or the next settling.
    }
}

void with_store_write_lock(StoreDB& s, const std::function<void()>& copy)
{
    FrameCopyWaiting waiting(frame_store_key(s));
    Transaction hold(s.connect());
    waiting.end();
    // A copy of the books then holds only records that still need settling.
    clear_finished_intents(s);
    copy();
}

} // namespace store
