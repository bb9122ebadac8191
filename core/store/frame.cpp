#include "core/store/frame.h"

#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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

} // namespace

PostingFrame::PostingFrame(StoreDB& s, VoucherEngine& engine, const QString& document)
    : s_(s), engine_(engine), document_(document)
{
    outer_ = open_frames.value(&s_, nullptr);
    if (outer_)
        return;
    reached(FrameStep::input_checked);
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
    // Nothing reached the books: the intent has nothing to settle.
    if (intent_written_ && !company_committed_)
        QFile::remove(s_.pending_path());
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

void PostingFrame::write_intent()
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
    // QSaveFile writes a temporary file, flushes it and renames it over the name.
    QSaveFile f(s_.pending_path());
    if (!f.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString()));
    f.write(QJsonDocument(intent).toJson(QJsonDocument::Compact));
    if (!f.commit())
        throw UserError(QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString()));
}

void PostingFrame::commit()
{
    if (outer_)
        return;
    reached(FrameStep::vouchers_posted);
    // Vouchers with no store row to carry their number (a payment received)
    // get an intent without an anchor: until it is removed the caller has not
    // heard of success, so settling cancels them.
    const bool intent = !posted_.isEmpty();
    if (intent) {
        write_intent();
        intent_written_ = true;
    }
    reached(FrameStep::intent_written);
    if (company_tx_)
        company_tx_->commit();
    company_committed_ = true;
    try {
        reached(FrameStep::company_committed);
        store_tx_->commit();
        reached(FrameStep::store_committed);
        if (intent)
            QFile::remove(s_.pending_path());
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
    const QJsonObject intent = doc.object();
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
    if (!completed) {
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
    QFile::remove(s.pending_path());
    return true;
}

void with_store_write_lock(StoreDB& s, const std::function<void()>& copy)
{
    Transaction hold(s.connect());
    copy();
}

} // namespace store
