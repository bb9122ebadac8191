#pragma once
// The company's document inbox: a watched folder and a queue of documents in
// the company file. Every feeder (the scanner's drop folder, files added by
// hand, the mailbox) only delivers files; the store takes each one in the same
// way: hash the content, refuse content the company already holds, keep a
// managed copy under a readable name and record a "PENDING" row.
//
// The folder is inbox/<slug> under the data folder, the slug being the
// company file's own (Database::slug), so no two companies share a folder and
// the set-up wizard shows the same one. Beneath it: `incoming` (the drop
// zone), `store` (managed copies), `mail_staging` (attachments fetched
// from the mailbox, taken in by the mail intake and never by the scan) and
// `duplicates` (files dropped in whose content the inbox holds already: a
// user's file is set aside there, never deleted).

#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace inbox {

inline constexpr const char* SOURCE_EMAIL = "EMAIL";
inline constexpr const char* SOURCE_SCAN = "SCAN";
inline constexpr const char* SOURCE_MANUAL = "MANUAL";

inline constexpr const char* ST_PENDING = "PENDING";
inline constexpr const char* ST_CLASSIFIED = "CLASSIFIED";
inline constexpr const char* ST_APPROVED = "APPROVED"; // set by no operation
inline constexpr const char* ST_POSTED = "POSTED";
inline constexpr const char* ST_REJECTED = "REJECTED";
inline constexpr const char* ST_ERROR = "ERROR";

// Scanning, adding and every status change of the queue need this.
inline constexpr const char* EDIT_PERMISSION = "edit_accounts";

// A file in `incoming` changed less than this long ago may still be being
// written (a scanner, a copy in progress): the scan leaves it for next time.
inline constexpr int SCAN_SETTLE_SECONDS = 5;
// Longest error text kept on a row.
inline constexpr int MAX_ERROR_CHARS = 1000;

// The suffixes taken in (lower case, with the dot).
const QStringList& supported_suffixes();
// The last component's suffix from its last dot, lower-cased ("" when the
// name has no dot or only begins with one).
QString suffix_of(const QString& file_name);
bool is_supported(const QString& file_name);

// Where an e-mailed document came from; the intake records it as the row's
// `email_meta` (JSON, members in this order).
struct EmailMeta {
    QString from;
    QString from_name;
    QString subject;
    QString date; // ISO date of the message

    bool empty() const { return from.isEmpty() && from_name.isEmpty() && subject.isEmpty() && date.isEmpty(); }
    bool operator==(const EmailMeta&) const = default;
};

// (stem, suffix) of a file name, split at its last dot; the suffix keeps
// its case and is "" when the name has no dot or only begins with one.
std::pair<QString, QString> split_file_name(const QString& name);
// The first `limit` characters (code points) of s.
QString first_chars(const QString& s, int limit);

// Runs of anything but letters, digits and "-_.() " become one space; cut to
// `limit` characters, trimmed. May be empty.
QString clean_fragment(const QString& s, int limit = 40);
// The readable stored name of an arriving file, built from what is known at
// arrival (`arrived` is local time): e-mail "date sender subject", scan
// "date scan HH-MM-SS", by hand the file's own stem, cleaned.
QString nice_name(const QString& orig_name, const QString& source, const QDateTime& arrived,
                  const EmailMeta& email_meta = {});
// SHA-256 of the file's bytes, 64 lower-case hex digits, read in chunks.
// Throws UserError when the file cannot be read.
QString hash_file(const QString& path);
// A path in `folder` at which nothing exists yet: `name`, else "stem (2).suf",
// "stem (3).suf", ...
QString unique_path(const QString& folder, const QString& name);

// What a voucher draft read from a document is, for telling which drafts were
// posted whichever reading produced them: type, date, amount in cents and
// the two ledger names without the " (NEW)" marker.
struct DraftFingerprint {
    QString voucher_type;
    QString voucher_date;
    qint64 amount_cents = 0;
    QString dr_ledger;
    QString cr_ledger;

    // Of a draft as the document reader gives it (keys voucher_type, date,
    // amount, dr_ledger, cr_ledger).
    static DraftFingerprint of(const QVariantMap& draft);
    bool operator==(const DraftFingerprint&) const = default;
};

// A draft's place among the drafts of one reading: its fingerprint and how
// many equal fingerprints came before it (0 for the first).
struct DraftKey {
    DraftFingerprint fingerprint;
    int occurrence = 0;
    bool operator==(const DraftKey&) const = default;
};
size_t qHash(const DraftKey& key, size_t seed = 0);

// The key of each draft, in order.
QList<DraftKey> draft_keys(const QList<QVariantMap>& drafts);

// The name a proposed ledger is compared by: " (NEW)" removed, trimmed.
QString ledger_name_without_new(const QString& name);

// One document of the queue as the company file holds it. NULL and "" differ
// where a test or a caller tells them apart; elsewhere NULL reads as "" or 0.
struct InboxDocument {
    qint64 id = 0;
    QString source;      // SOURCE_*
    QString orig_name;   // the name it arrived with
    QString stored_name; // the managed copy's
    QString stored_path;
    QString file_hash;
    std::optional<QString> email_meta; // JSON; none unless it came by mail
    QString arrived_at;                // UTC
    QString status;                    // ST_*
    QString doc_type;                  // "" until read or chosen
    double ai_confidence = 0;          // 0 until read
    QString ai_meta;                   // JSON of the reading
    std::optional<qint64> voucher_id;
    std::optional<qint64> bank_statement_id;
    std::optional<QString> error;
    qint64 reviewed_by_user_id = 0; // 0 when none (or a society user)
    QString reviewed_at;
    std::optional<QString> notes;

    bool operator==(const InboxDocument&) const = default;
};

class DocInbox {
public:
    // Creates the inbox folders of the company file's slug. Writes need
    // EDIT_PERMISSION of `actor`, who is recorded as the reviewer (see
    // engine_user_ref: a society user leaves the column empty).
    DocInbox(const Database& db, qint64 company_id, const Actor& actor);

    const Database& db() const { return db_; }
    qint64 company_id() const { return company_id_; }
    const Actor& actor() const { return actor_; }
    // The company file's slug: also the key of its mailbox settings.
    const QString& slug() const { return slug_; }
    const QString& root() const { return root_; }
    QString incoming_dir() const;
    QString store_dir() const;
    QString mail_staging_dir() const;
    QString duplicates_dir() const;

    // Takes one file in: the new row, or nothing when the suffix is not
    // supported, the path is not a regular file, or the company holds the
    // content already (with `move` the source is then deleted). A file
    // moved or copied into `store` whose row cannot be written is moved back
    // (or the copy deleted) before the error goes on.
    std::optional<InboxDocument> ingest_file(const QString& src_path,
                                             const QString& source = QLatin1String(SOURCE_MANUAL),
                                             const EmailMeta& email_meta = {}, bool move = false);
    // The document whose content is the file's, or none. Throws UserError
    // when the file cannot be read.
    std::optional<InboxDocument> document_with_content_of(const QString& path) const;

    // A file dropped into `incoming` whose content the inbox holds already.
    struct Repeat {
        QString file_name; // as it was dropped
        QString kept_at;   // where the file is now
        bool set_aside = false; // moved into `duplicates`; else still in `incoming`
        qint64 doc_id = 0; // the document it repeats
        QString doc_name;  // that document's stored name
        QString doc_orig_name; // and the name it arrived with
        QString doc_status;
    };
    // What a scan of `incoming` did: files taken in, supported files left
    // because they changed in the last SCAN_SETTLE_SECONDS (still being
    // written; the next scan takes them), and files that repeat a document.
    struct ScanResult {
        int taken = 0;
        int still_written = 0;
        QList<Repeat> repeats;
    };
    // Takes in every supported file of `incoming` (by name, case ignored)
    // as a scan, moving it; skips files changed in the last
    // SCAN_SETTLE_SECONDS. A file whose content the inbox holds is moved
    // into `duplicates` (left where it is when it cannot be moved).
    ScanResult scan_incoming_files();
    // How many scan_incoming_files() took in.
    int scan_incoming() { return scan_incoming_files().taken; }

    std::optional<InboxDocument> get(qint64 doc_id) const;
    // Newest first; only the given statuses when any are given.
    QList<InboxDocument> list(const QStringList& statuses = {}) const;
    // Rows awaiting review: PENDING or CLASSIFIED.
    int pending_count() const;

    void set_classified(qint64 doc_id, const QString& doc_type, double confidence, const QVariantMap& ai_meta);
    void set_doc_type(qint64 doc_id, const QString& doc_type);
    // POSTED, with the voucher or statement it went to and the acting user.
    void mark_posted(qint64 doc_id, std::optional<qint64> voucher_id = std::nullopt,
                     std::optional<qint64> bank_statement_id = std::nullopt);
    void mark_rejected(qint64 doc_id, const QString& notes = {});
    void mark_error(qint64 doc_id, const QString& error);
    // Renames the managed copy to a cleaned `new_stem` (its suffix kept);
    // nothing happens when the row or its file is missing, the stem cleans
    // to nothing or the rename fails.
    void rename_stored(qint64 doc_id, const QString& new_stem);

    // Posted drafts, recorded in the company file. record_posted_draft
    // writes inside the caller's transaction when one is open, so a voucher,
    // its record and the POSTED status can stay whole together.
    QSet<DraftKey> posted_drafts(qint64 doc_id) const;
    void record_posted_draft(qint64 doc_id, const DraftKey& key, qint64 voucher_id);
    // True when the key of every draft is recorded for the document.
    bool all_drafts_posted(qint64 doc_id, const QList<QVariantMap>& drafts) const;
    // Approving drafts[index] as `voucher_id`: refuses (UserError) a draft
    // recorded already, records it, and once every draft is recorded marks
    // the document POSTED with this voucher. One transaction, or a part of
    // the caller's (the voucher's own). Returns true when now fully posted.
    bool record_approved_draft(qint64 doc_id, const QList<QVariantMap>& drafts, int index, qint64 voucher_id);

    // The arrival clock (local time); tests pin it.
    void set_clock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // The clock a file's last change is measured against by the scan (UTC).
    void set_settle_clock(std::function<QDateTime()> clock) { settle_clock_ = std::move(clock); }

private:
    void require_edit(const QString& what) const;
    std::optional<InboxDocument> document_with_hash(const QString& hash) const;
    // ingest_file past its checks, for content of `hash` the company lacks.
    std::optional<InboxDocument> ingest_new(const QFileInfo& src, const QString& hash, const QString& source,
                                            const EmailMeta& email_meta, bool move);
    void update(const QString& sql, const QVariantList& params, const QString& what);

    Database db_;
    qint64 company_id_;
    Actor actor_;
    QString slug_;
    QString root_;
    std::function<QDateTime()> clock_;
    std::function<QDateTime()> settle_clock_;
};

} // namespace inbox
