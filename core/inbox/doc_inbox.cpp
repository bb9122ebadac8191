/*
 * Takes files into a company's document inbox, keeps them in a store folder with one database row
 * each, and tracks them from pending to posted, rejected or failed. Content is identified by
 * SHA-256, so a file already known to the company is not taken twice, whatever its name. A file is
 * placed first and its row written second; when the row fails, the file is put back. Drafts read
 * from a document are recognised by a fingerprint and an occurrence number, which lets a document
 * be posted draft by draft. Methods that change anything ask for the edit permission first.
 */
#include "core/inbox/doc_inbox.h"

#include "core/platform/company_slug.h"
#include "core/platform/errors.h"
#include "core/platform/json_text.h"
#include "core/platform/money.h"
#include "core/platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace inbox {

namespace {

const QString kSafeFragmentChars = QStringLiteral("-_.() ");
const QString kNewMarker = QStringLiteral(" (NEW)");

QString inbox_text(const char* s) { return QString::fromLatin1(s); }

// Letters and digits of every script are kept, but punctuation only from the short ASCII list. The
// range test comes first because QChar holds a single UTF-16 unit and cannot take a larger code
// point.
bool fragment_char_kept(char32_t c)
{
    return QChar::isLetterOrNumber(c) || (c < 0x80 && kSafeFragmentChars.contains(QChar(c)));
}

// Empty details give a null string, not an object of empty fields.
QString json_of_meta(const EmailMeta& m)
{
    if (m.empty())
        return QString();
    json_text::Options form;
    form.ascii = true;
    return json_text::dumps(json_text::Members{{QStringLiteral("from"), m.from},
                                               {QStringLiteral("from_name"), m.from_name},
                                               {QStringLiteral("subject"), m.subject},
                                               {QStringLiteral("date"), m.date}},
                            form);
}

// Zero and negative ids mean "none" and are stored as SQL NULL, so no row refers to a record
// numbered 0.
QVariant nullable_id(std::optional<qint64> id)
{
    return id && *id > 0 ? QVariant(*id) : QVariant();
}

// Fixed-width UTC text, the form SQLite's datetime('now') also gives. Sorting it as text sorts by
// time, which the ORDER BY in list relies on.
QString utc_stamp(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

constexpr QFileDevice::Permissions kStoreOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Copies `src` to a new file `dest` that is the user's alone from its first
// byte, as the company file is, keeping the file's own time as a copy by
// hand would. Nothing is left at `dest` when it fails.
bool copy_into_store(const QFileInfo& src, const QString& dest)
{
    QFile in(src.absoluteFilePath());
    QFile out(dest);
    // NewOnly makes the open fail when something already has that name. Returning here without a
    // removal matters: a file at dest would then be someone else's.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kStoreOwnerOnly))
        return false;
    bool ok = true;
    QByteArray chunk;
    // Reads 1 MiB at a time, so a large document is not held whole in memory.
    while (ok && !(chunk = in.read(1 << 20)).isEmpty())
        ok = out.write(chunk) == chunk.size();
    // An empty read means either the end or an error, so the error state decides which. The flush
    // brings out write errors, such as a full disk, while the copy can still be reported as
    // failed.
    ok = ok && in.error() == QFileDevice::NoError && out.flush();
    // The time is set after the last write, which would otherwise change it again, and before
    // close, because setFileTime needs an open file.
    if (ok)
        out.setFileTime(src.lastModified(), QFileDevice::FileModificationTime);
    // Closed before the removal, since Windows does not delete a file that is held open.
    out.close();
    if (!ok)
        QFile::remove(dest);
    return ok;
}

// Puts a file that was moved or copied into the store back as it was.
void undo_store_placement(const QString& src, const QString& dest, bool moved)
{
    // A copy left the source untouched, so dropping the copy is enough.
    if (!moved) {
        QFile::remove(dest);
        return;
    }
    // Tries to rename back, then to copy back. The stored file is deleted only after that copy
    // succeeded; if both fail it stays in the store, as it is the only one left.
    if (!QFile::rename(dest, src) && QFile::copy(dest, src))
        QFile::remove(dest);
}

std::optional<qint64> optional_id(const Row& r, QStringView column)
{
    return r.is_null(column) ? std::nullopt : std::optional<qint64>(r.integer(column));
}

InboxDocument document_of(const Row& r)
{
    return {.id = r.integer(u"id"),
            .source = r.text(u"source"),
            .orig_name = r.text(u"orig_name"),
            .stored_name = r.text(u"stored_name"),
            .stored_path = r.text(u"stored_path"),
            .file_hash = r.text(u"file_hash"),
            .email_meta = r.optional_text(u"email_meta"),
            .arrived_at = r.text(u"arrived_at"),
            .status = r.text(u"status"),
            .doc_type = r.text(u"doc_type"),
            .ai_confidence = r.real(u"ai_confidence"),
            .ai_meta = r.text(u"ai_meta"),
            .voucher_id = optional_id(r, u"voucher_id"),
            .bank_statement_id = optional_id(r, u"bank_statement_id"),
            .error = r.optional_text(u"error"),
            .reviewed_by_user_id = r.integer(u"reviewed_by_user_id"),
            .reviewed_at = r.text(u"reviewed_at"),
            .notes = r.optional_text(u"notes")};
}

std::optional<InboxDocument> document_of(const std::optional<Row>& r)
{
    return r ? std::optional<InboxDocument>(document_of(*r)) : std::nullopt;
}

} // namespace

// Stem and suffix joined again always give the name. Only the last dot counts: "a.tar.gz" splits
// into "a.tar" and ".gz". A leading dot starts no suffix, so ".pdf" is all stem.
std::pair<QString, QString> split_file_name(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

// Counts code points, not UTF-16 units, so a surrogate pair is never cut in half. A letter
// followed by an emoji is two characters here but three units. A limit of 0 gives an empty string.
QString first_chars(const QString& s, int limit)
{
    qsizetype at = 0;
    for (int n = 0; at < s.size() && n < limit; ++n)
        at += s[at].isHighSurrogate() && at + 1 < s.size() && s[at + 1].isLowSurrogate() ? 2 : 1;
    return s.left(at);
}

const QStringList& supported_suffixes()
{
    static const QStringList s = {QStringLiteral(".pdf"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                  QStringLiteral(".png"), QStringLiteral(".xlsx"), QStringLiteral(".xls"),
                                  QStringLiteral(".csv"), QStringLiteral(".docx"), QStringLiteral(".txt")};
    return s;
}

// Lower case with its dot, so "Scan.PDF" matches ".pdf" in the supported list. A name without a
// suffix gives an empty string and is therefore not supported.
QString suffix_of(const QString& file_name)
{
    return split_file_name(QFileInfo(file_name).fileName()).second.toLower();
}

bool is_supported(const QString& file_name) { return supported_suffixes().contains(suffix_of(file_name)); }

// Makes free text fit for a file name. A dropped character becomes a blank and does not vanish,
// which keeps words apart: "Inv#12/ABC" turns into "Inv 12 ABC". The result may be empty, and
// callers have to handle that.
QString clean_fragment(const QString& s, int limit)
{
    QString kept;
    const QString t = s.trimmed();
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A surrogate pair is judged as one character and kept or replaced whole. A lone half is
        // neither a letter nor ASCII, so it becomes a blank.
        const bool pair = t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(t[i], t[i + 1]) : t[i].unicode();
        if (fragment_char_kept(c))
            kept += t.mid(i, pair ? 2 : 1);
        else
            kept += QLatin1Char(' ');
        if (pair)
            ++i;
    }
    const QString collapsed = kept.simplified();
    // Trimmed again because the cut may fall just after a blank.
    return first_chars(collapsed, limit).trimmed();
}

QString nice_name(const QString& orig_name, const QString& source, const QDateTime& arrived, const EmailMeta& meta)
{
    const QString last = QFileInfo(orig_name).fileName();
    QString suffix = suffix_of(last);
    // A name without a suffix is treated as a PDF.
    if (suffix.isEmpty())
        suffix = QStringLiteral(".pdf");
    const QString stem = split_file_name(last).first;
    const QString date = arrived.toString(QStringLiteral("yyyy-MM-dd"));

    // Email gives date, sender and subject: "Billing Desk" writing about "Invoice 12/24" on 3 May
    // 2024 gives "2024-05-03 Billing Desk Invoice 12 24.pdf". A scan keeps only the suffix of its
    // old name, and its time uses hyphens because Windows forbids colons in file names. Other
    // sources keep their cleaned name.
    QString base;
    if (source == QLatin1String(SOURCE_EMAIL)) {
        QString sender_raw = meta.from_name;
        if (sender_raw.isEmpty())
            sender_raw = meta.from;
        if (sender_raw.isEmpty())
            sender_raw = QStringLiteral("email");
        const QString sender = clean_fragment(sender_raw, 30);
        const QString subject = clean_fragment(meta.subject.isEmpty() ? stem : meta.subject, 40);
        QStringList parts;
        // Cleaning can leave a sender or subject empty, for instance one made only of symbols.
        // Such a part is skipped, so no double blank appears.
        for (const QString& p : {date, sender, subject})
            if (!p.isEmpty())
                parts << p;
        base = parts.join(QLatin1Char(' '));
    } else if (source == QLatin1String(SOURCE_SCAN)) {
        base = date + QStringLiteral(" scan ") + arrived.toString(QStringLiteral("HH-mm-ss"));
    } else {
        base = clean_fragment(stem, 80);
        if (base.isEmpty())
            base = date + QStringLiteral(" document");
    }
    return base + suffix;
}

// The lower-case hex SHA-256 of the content, read in 64 KiB pieces. Name and file time play no
// part, so a renamed copy gives the same hash.
QString hash_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Could not read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    QCryptographicHash h(QCryptographicHash::Sha256);
    QByteArray chunk;
    while (!(chunk = f.read(65536)).isEmpty())
        h.addData(chunk);
    // A read error also ends the loop. Without this test the hash of the first part would pass for
    // that of the whole file, and the repeat check would miss.
    if (f.error() != QFileDevice::NoError)
        throw UserError(QStringLiteral("Could not read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return QString::fromLatin1(h.result().toHex());
}

// Only finds a free name and creates nothing, so the caller's rename or copy must still be ready
// to fail if the name is taken meanwhile. A second "Bill.pdf" becomes "Bill (2).pdf".
QString unique_path(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    // exists() follows links and is false for one whose target is gone, so links are tested
    // separately; such a name is taken too.
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
        return candidate;
    const auto [stem, suffix] = split_file_name(name);
    for (qint64 i = 2;; ++i) {
        candidate = dir.filePath(stem + QStringLiteral(" (%1)").arg(i) + suffix);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

// Strips one trailing " (NEW)", written exactly so, and the blanks around the name: "Rent (NEW)"
// and "Rent" become the same ledger.
QString ledger_name_without_new(const QString& name)
{
    QString n = name.trimmed();
    if (n.endsWith(kNewMarker))
        n.chop(kNewMarker.size());
    return n.trimmed();
}

// Reduces a draft to the values that identify it, normalised so that letter case in the type,
// outer blanks and the new-ledger marker make no difference. These values are stored when a draft
// is posted and compared later, so a change to the normalising would stop older rows from
// matching.
DraftFingerprint DraftFingerprint::of(const QVariantMap& draft)
{
    DraftFingerprint fp;
    fp.voucher_type = draft.value(QStringLiteral("voucher_type")).toString().trimmed().toUpper();
    fp.voucher_date = draft.value(QStringLiteral("date")).toString().trimmed();
    bool ok = false;
    const double amount = draft.value(QStringLiteral("amount")).toDouble(&ok);
    // A missing, unreadable or infinite amount counts as 0 cents. Whole cents compare exactly,
    // which doubles would not.
    fp.amount_cents = ok && std::isfinite(amount) ? to_cents(amount) : 0;
    fp.dr_ledger = ledger_name_without_new(draft.value(QStringLiteral("dr_ledger")).toString());
    fp.cr_ledger = ledger_name_without_new(draft.value(QStringLiteral("cr_ledger")).toString());
    return fp;
}

// QSet and QHash need equal keys to hash alike, so nothing may be mixed in that equality ignores.
// The occurrence keeps identical drafts apart.
size_t qHash(const DraftKey& key, size_t seed)
{
    const DraftFingerprint& f = key.fingerprint;
    return qHashMulti(seed, f.voucher_type, f.voucher_date, f.amount_cents, f.dr_ledger, f.cr_ledger, key.occurrence);
}

// Numbers identical drafts in list order: A, B, A gives A/0, B/0, A/1. The result has one key per
// draft at the same index, which record_approved_draft depends on, and the numbers hold only while
// the drafts are passed in full and in the same order.
QList<DraftKey> draft_keys(const QList<QVariantMap>& drafts)
{
    QList<DraftKey> keys;
    QHash<DraftKey, int> seen; // fingerprint (occurrence 0) -> how many so far
    for (const QVariantMap& d : drafts) {
        const DraftFingerprint fp = DraftFingerprint::of(d);
        // A fingerprint not seen before starts at 0. The reference is used up before the next
        // lookup, which could move the hash's entries.
        int& count = seen[DraftKey{fp, 0}];
        keys.append(DraftKey{fp, count});
        ++count;
    }
    return keys;
}

// root_ is built from slug_, so slug_ must stay declared before it in the class. Two clocks are
// kept: clock_ dates arrivals in local time, and settle_clock_ serves only the test for files
// still being written.
DocInbox::DocInbox(const Database& db, qint64 company_id, const Actor& actor)
    : db_(db), company_id_(company_id), actor_(actor), slug_(db.slug()), root_(paths::inbox_dir(slug_)),
      clock_([] { return QDateTime::currentDateTime(); }), settle_clock_([] { return QDateTime::currentDateTimeUtc(); })
{
    // mkpath also makes missing parents, so the inbox root exists afterwards.
    if (!QDir().mkpath(mail_staging_dir()))
        throw UserError(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(mail_staging_dir())));
}

QString DocInbox::incoming_dir() const { return root_ + QStringLiteral("/incoming"); }
QString DocInbox::store_dir() const { return root_ + QStringLiteral("/store"); }
QString DocInbox::mail_staging_dir() const { return root_ + QStringLiteral("/mail_staging"); }
QString DocInbox::duplicates_dir() const { return root_ + QStringLiteral("/duplicates"); }

void DocInbox::require_edit(const QString& what) const
{
    require_permission(actor_, inbox_text(EDIT_PERMISSION), what);
}

// Looks within this company only and at any status, so a rejected or failed document also makes
// its content known.
std::optional<InboxDocument> DocInbox::document_with_hash(const QString& hash) const
{
    return document_of(db_.execute(QStringLiteral("SELECT * FROM inbox_documents WHERE company_id=? AND file_hash=?"),
                                   {company_id_, hash})
                           .fetchone());
}

std::optional<InboxDocument> DocInbox::document_with_content_of(const QString& path) const
{
    return document_with_hash(hash_file(QFileInfo(path).absoluteFilePath()));
}

// Gives no document when the path is no file, its type is not supported, or its content is already
// known; a failure to read or place the file throws.
std::optional<InboxDocument> DocInbox::ingest_file(const QString& src_path, const QString& source,
                                                   const EmailMeta& email_meta, bool move)
{
    require_edit(QStringLiteral("take documents into the inbox"));
    const QFileInfo src(src_path);
    if (!src.isFile() || !is_supported(src.fileName()))
        return std::nullopt;
    const QString hash = hash_file(src.absoluteFilePath());
    if (document_with_hash(hash)) {
        // A caller that hands the file over with move also gives up a repeat, which is deleted at
        // its source. The folder scan does not come through here and sets repeats aside instead.
        if (move)
            QFile::remove(src.absoluteFilePath());
        return std::nullopt;
    }
    return ingest_new(src, hash, source, email_meta, move);
}

// Expects the caller to have checked the permission, the file type and that the hash is new; none
// of it is tested again here.
std::optional<InboxDocument> DocInbox::ingest_new(const QFileInfo& src, const QString& hash, const QString& source,
                                                  const EmailMeta& email_meta, bool move)
{
    // One moment serves both the name, in local time, and the row, in UTC. At 01:30 on 3 May 2024
    // in a zone 5:30 ahead, a scan is named 2024-05-03 while arrived_at reads 2024-05-02 20:00:00.
    const QDateTime arrived = clock_();
    const QString dest = unique_path(store_dir(), nice_name(src.fileName(), source, arrived, email_meta));
    if (move) {
        if (!QFile::rename(src.absoluteFilePath(), dest))
            throw UserError(QStringLiteral("Could not move %1 into the inbox.").arg(QDir::toNativeSeparators(src.absoluteFilePath())));
        QFile::setPermissions(dest, kStoreOwnerOnly); // a file dropped in keeps the mode it was given
    } else if (!copy_into_store(src, dest)) {
        throw UserError(QStringLiteral("Could not copy %1 into the inbox.").arg(QDir::toNativeSeparators(src.absoluteFilePath())));
    }

    // Declared outside the try so the new row can be read back once the transaction is over.
    qint64 id = 0;
    try {
        Transaction tx(db_);
        id = tx.execute(QStringLiteral("INSERT INTO inbox_documents (company_id, source, orig_name, stored_name, "
                                       "stored_path, file_hash, email_meta, arrived_at, status) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {company_id_, source, src.fileName(), QFileInfo(dest).fileName(), dest, hash,
                         email_meta.empty() ? QVariant() : QVariant(json_of_meta(email_meta)), utc_stamp(arrived),
                         inbox_text(ST_PENDING)})
                 .lastrowid();
        tx.commit();
    } catch (...) {
        // Without a row the stored file would belong to no document, so it goes back before the
        // error is passed on.
        undo_store_placement(src.absoluteFilePath(), dest, move);
        throw;
    }
    return get(id);
}

// Takes every settled, supported file from the incoming folder and reports repeats and files left
// for later. Unsupported files stay where they are and are not counted. An error reading or
// placing one file ends the scan, but documents already taken stay taken, each having its own
// transaction.
DocInbox::ScanResult DocInbox::scan_incoming_files()
{
    require_edit(QStringLiteral("scan the inbox folder"));
    QFileInfoList entries = QDir(incoming_dir()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    // Sorted by name without regard to case, so files dropped in together get their ids in a
    // predictable order.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().toLower() < b.fileName().toLower();
    });
    const QDateTime now = settle_clock_().toUTC();
    ScanResult result;
    for (const QFileInfo& e : entries) {
        if (!e.isFile() || !is_supported(e.fileName()))
            continue;
        // The distance counts in both directions: a file stamped far in the future by a wrong
        // clock is still taken, where a plain age would stay negative and hold it back.
        if (std::abs(e.lastModified().toUTC().secsTo(now)) < SCAN_SETTLE_SECONDS) {
            ++result.still_written; // may still be being written
            continue;
        }
        const QString hash = hash_file(e.absoluteFilePath());
        // Looked up file by file, after the earlier ones were committed, so of two identical files
        // in one scan the first is taken and the second is a repeat.
        if (const std::optional<InboxDocument> known = document_with_hash(hash)) {
            // The user's file: set aside where they can find it, never deleted.
            Repeat r;
            r.file_name = e.fileName();
            r.kept_at = e.absoluteFilePath();
            r.doc_id = known->id;
            r.doc_name = known->stored_name;
            r.doc_orig_name = known->orig_name;
            r.doc_status = known->status;
            const QString aside = unique_path(duplicates_dir(), e.fileName());
            // If the folder cannot be made or the file not moved, the report keeps the original
            // place, so kept_at still names where the file is.
            if (QDir().mkpath(duplicates_dir()) && QFile::rename(e.absoluteFilePath(), aside)) {
                r.kept_at = aside;
                r.set_aside = true;
            }
            result.repeats.append(std::move(r));
            continue;
        }
        if (ingest_new(e, hash, inbox_text(SOURCE_SCAN), {}, true))
            ++result.taken;
    }
    return result;
}

// The company is part of the condition, so an id belonging to another company finds nothing.
std::optional<InboxDocument> DocInbox::get(qint64 doc_id) const
{
    return document_of(
        db_.execute(QStringLiteral("SELECT * FROM inbox_documents WHERE id=? AND company_id=?"), {doc_id, company_id_})
            .fetchone());
}

// An empty status list means no filter. Documents that arrived in the same second are ordered by
// id, newest first.
QList<InboxDocument> DocInbox::list(const QStringList& statuses) const
{
    QString sql = QStringLiteral("SELECT * FROM inbox_documents WHERE company_id=?");
    QVariantList params{company_id_};
    if (!statuses.isEmpty()) {
        QStringList marks;
        for (const QString& s : statuses) {
            // One placeholder per status, with the values bound in the same order after the
            // company id: two statuses give "IN (?,?)".
            marks << QStringLiteral("?");
            params << s;
        }
        sql += QStringLiteral(" AND status IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    sql += QStringLiteral(" ORDER BY arrived_at DESC, id DESC");
    QList<InboxDocument> docs;
    for (const Row& r : db_.execute(sql, params).rows())
        docs.append(document_of(r));
    return docs;
}

// Counts documents still waiting for the user, whether or not they have been classified.
int DocInbox::pending_count() const
{
    return db_.execute(QStringLiteral("SELECT COUNT(*) FROM inbox_documents WHERE company_id=? AND status IN (?, ?)"),
                       {company_id_, inbox_text(ST_PENDING), inbox_text(ST_CLASSIFIED)})
        .scalar()
        .toInt();
}

// The common path of the status changes: permission first, then one statement in a transaction. A
// statement that matches no row raises no error here, so an unknown document id passes silently.
void DocInbox::update(const QString& sql, const QVariantList& params, const QString& what)
{
    require_edit(what);
    Transaction tx(db_);
    tx.execute(sql, params);
    tx.commit();
}

void DocInbox::set_classified(qint64 doc_id, const QString& doc_type, double confidence, const QVariantMap& ai_meta)
{
    // NaN and infinity are refused for the confidence, whereas inside ai_meta such numbers are
    // written as null, JSON having no form for them.
    if (!std::isfinite(confidence))
        throw UserError(QStringLiteral("The confidence of a document's type must be a number."));
    json_text::Options form;
    form.ascii = true;
    form.non_finite = json_text::NonFinite::Null;
    // Clears an earlier error, so a document that failed once and is then classified no longer
    // shows the old reason.
    update(QStringLiteral("UPDATE inbox_documents SET status=?, doc_type=?, ai_confidence=?, ai_meta=?, error=NULL "
                          "WHERE id=? AND company_id=?"),
           {inbox_text(ST_CLASSIFIED), doc_type, confidence, json_text::dumps(QVariant(ai_meta), form), doc_id,
            company_id_},
           QStringLiteral("change inbox documents"));
}

void DocInbox::set_doc_type(qint64 doc_id, const QString& doc_type)
{
    // Changes the type alone; the status and the stored confidence stay as they were.
    update(QStringLiteral("UPDATE inbox_documents SET doc_type=? WHERE id=? AND company_id=?"),
           {doc_type, doc_id, company_id_}, QStringLiteral("change inbox documents"));
}

void DocInbox::mark_posted(qint64 doc_id, std::optional<qint64> voucher_id, std::optional<qint64> bank_statement_id)
{
    // reviewed_at is set by SQLite in UTC, in the same form as arrived_at.
    update(QStringLiteral("UPDATE inbox_documents SET status=?, voucher_id=?, bank_statement_id=?, "
                          "reviewed_by_user_id=?, reviewed_at=datetime('now'), error=NULL WHERE id=? AND company_id=?"),
           {inbox_text(ST_POSTED), nullable_id(voucher_id), nullable_id(bank_statement_id), engine_user_ref(db_, actor_),
            doc_id, company_id_},
           QStringLiteral("post inbox documents"));
}

void DocInbox::mark_rejected(qint64 doc_id, const QString& notes)
{
    // Empty notes are stored as NULL.
    update(QStringLiteral("UPDATE inbox_documents SET status=?, reviewed_by_user_id=?, reviewed_at=datetime('now'), "
                          "notes=? WHERE id=? AND company_id=?"),
           {inbox_text(ST_REJECTED), engine_user_ref(db_, actor_), notes.isEmpty() ? QVariant() : QVariant(notes), doc_id,
            company_id_},
           QStringLiteral("reject inbox documents"));
}

void DocInbox::mark_error(qint64 doc_id, const QString& error)
{
    // The text is cut by whole characters, so a long message cannot end in half a surrogate pair.
    update(QStringLiteral("UPDATE inbox_documents SET status=?, error=? WHERE id=? AND company_id=?"),
           {inbox_text(ST_ERROR), first_chars(error, MAX_ERROR_CHARS), doc_id, company_id_},
           QStringLiteral("change inbox documents"));
}

// Renames the stored file and then its row. It returns without a word when the document or its
// file is missing, when nothing usable is left of the new name, or when the rename fails; only a
// failed row update throws.
void DocInbox::rename_stored(qint64 doc_id, const QString& new_stem)
{
    require_edit(QStringLiteral("change inbox documents"));
    const std::optional<InboxDocument> doc = get(doc_id);
    if (!doc)
        return;
    const QString old_path = doc->stored_path;
    if (!QFileInfo(old_path).isFile())
        return;
    const QString clean = clean_fragment(new_stem, 80);
    if (clean.isEmpty())
        return;
    // The suffix comes from the old path, so a rename cannot change the file's type.
    const QString dest = unique_path(store_dir(), clean + suffix_of(old_path));
    if (!QFile::rename(old_path, dest))
        return;
    try {
        update(QStringLiteral("UPDATE inbox_documents SET stored_name=?, stored_path=? WHERE id=? AND company_id=?"),
               {QFileInfo(dest).fileName(), dest, doc_id, company_id_}, QStringLiteral("change inbox documents"));
    } catch (...) {
        QFile::rename(dest, old_path); // the row still names the old path
        throw;
    }
}

// The drafts table is read through its document, because that is where the company is recorded;
// another company's document gives an empty set.
QSet<DraftKey> DocInbox::posted_drafts(qint64 doc_id) const
{
    QSet<DraftKey> out;
    const auto rows = db_.execute(QStringLiteral("SELECT p.voucher_type, p.voucher_date, p.amount_cents, p.dr_ledger, "
                                                 "p.cr_ledger, p.occurrence FROM inbox_posted_drafts p "
                                                 "JOIN inbox_documents d ON d.id = p.document_id "
                                                 "WHERE p.document_id=? AND d.company_id=?"),
                                  {doc_id, company_id_})
                          .rows();
    for (const Row& r : rows)
        out.insert(DraftKey{DraftFingerprint{r.text(u"voucher_type"), r.text(u"voucher_date"), r.integer(u"amount_cents"),
                                             r.text(u"dr_ledger"), r.text(u"cr_ledger")},
                            int(r.integer(u"occurrence"))});
    return out;
}

void DocInbox::record_posted_draft(qint64 doc_id, const DraftKey& key, qint64 voucher_id)
{
    require_edit(QStringLiteral("post inbox documents"));
    // The insert itself does not check the company, so this lookup keeps a draft from being
    // recorded against another company's document.
    if (!get(doc_id))
        throw UserError(QStringLiteral("This inbox document no longer exists."));
    const DraftFingerprint& f = key.fingerprint;
    Transaction tx(db_);
    tx.execute(QStringLiteral("INSERT INTO inbox_posted_drafts (document_id, voucher_type, voucher_date, amount_cents, "
                              "dr_ledger, cr_ledger, occurrence, voucher_id, user_id, posted_at) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {doc_id, f.voucher_type, f.voucher_date, f.amount_cents, f.dr_ledger, f.cr_ledger, key.occurrence,
                nullable_id(voucher_id), engine_user_ref(db_, actor_), utc_stamp(QDateTime::currentDateTimeUtc())});
    tx.commit();
}

bool DocInbox::all_drafts_posted(qint64 doc_id, const QList<QVariantMap>& drafts) const
{
    // all_of is true for an empty list, which would count a document without drafts as fully
    // posted.
    if (drafts.isEmpty())
        return false;
    const QSet<DraftKey> posted = posted_drafts(doc_id);
    const QList<DraftKey> keys = draft_keys(drafts);
    // With two identical drafts and one posted, the key with occurrence 1 is missing, so the
    // document is not finished yet.
    return std::all_of(keys.begin(), keys.end(), [&](const DraftKey& k) { return posted.contains(k); });
}

// Records one approved draft and, when it was the last one open, marks the document posted;
// returns whether it was. Pass the complete draft list each time: for A, B, A, index 2 stands for
// A/1, and a shortened list would number it A/0.
bool DocInbox::record_approved_draft(qint64 doc_id, const QList<QVariantMap>& drafts, int index, qint64 voucher_id)
{
    require_edit(QStringLiteral("post inbox documents"));
    const QList<DraftKey> keys = draft_keys(drafts);
    if (index < 0 || index >= keys.size())
        throw UserError(QStringLiteral("There is no such draft to post."));
    // Spans the check, the record and the status change, so they take effect together. The methods
    // called below open transactions of their own, so this code needs Transaction to work nested.
    Transaction tx(db_);
    if (posted_drafts(doc_id).contains(keys[index]))
        throw UserError(QStringLiteral("This draft has been posted already."));
    record_posted_draft(doc_id, keys[index], voucher_id);
    // Read after the insert, so the draft just recorded is counted.
    const bool all = all_drafts_posted(doc_id, drafts);
    // The document row gets the voucher of the draft that completed it; those of the others are
    // found in inbox_posted_drafts.
    if (all)
        mark_posted(doc_id, voucher_id);
    tx.commit();
    return all;
}

} // namespace inbox
