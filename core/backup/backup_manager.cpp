#include "core/backup/backup_manager.h"

#include "core/backup/backup_reminder.h"
#include "core/backup/files_archive.h"
#include "core/backup/restore_journal.h"
#include "core/backup/sqlite_copy.h"
#include "core/platform/company_slug.h"
#include "core/platform/database.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/json_text.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"
#include "core/store/frame.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

namespace backup {

std::function<void(const QString& point)> set_fault;

namespace {

struct RestoreSteps {
    std::mutex mutex;
    std::vector<std::pair<QString, RestoreStep>> steps;
};

RestoreSteps& restore_steps()
{
    static RestoreSteps r;
    return r;
}

void run_restore_steps(const RestoreInto& into)
{
    std::vector<std::pair<QString, RestoreStep>> steps;
    {
        RestoreSteps& r = restore_steps();
        std::lock_guard lock(r.mutex);
        steps = r.steps;
    }
    for (const auto& [name, step] : steps)
        step(into);
}

} // namespace

void register_restore_step(const QString& name, RestoreStep step)
{
    RestoreSteps& r = restore_steps();
    std::lock_guard lock(r.mutex);
    for (auto& [known, existing] : r.steps)
        if (known == name) {
            existing = std::move(step);
            return;
        }
    r.steps.emplace_back(name, std::move(step));
}

namespace {

const QString NEW_SUFFIX = QString::fromLatin1(RESTORE_NEW_SUFFIX);
const QString OLD_SUFFIX = QString::fromLatin1(RESTORE_OLD_SUFFIX);
const QStringList ARCHIVE_PREFIXES = {QStringLiteral("documents"), QStringLiteral("inbox")};
// A set made beside the books' commits has its copies written out and read
// back this long after it was begun, leaving the rest of the five seconds a
// set may take to the last checks and the placing of its files.
constexpr auto SHARED_SET_WITHIN = std::chrono::seconds(4);

QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

void reach_set_point(const QString& point)
{
    if (set_fault)
        set_fault(point);
}

void stop_if_cancelled_token(const CancelToken& token)
{
    if (token.cancelled())
        throw CopyCancelled();
}

qint64 file_size(const QString& p) { return p.isEmpty() ? 0 : QFileInfo(p).size(); }

QDateTime parse_timestamp(const QString& text)
{
    QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!dt.isValid()) {
        // Six-digit fractions: Qt reads three.
        static const QRegularExpression micro(QStringLiteral("^(.*T\\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\d+$"));
        if (const auto m = micro.match(text.trimmed()); m.hasMatch())
            dt = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
    }
    return dt;
}

} // namespace

QString Locations::log_file() const { return root + QLatin1Char('/') + QLatin1String(LOG_FILE_NAME); }
QString Locations::default_dir() const { return root + QStringLiteral("/backups"); }
QString Locations::safety_dir() const { return default_dir() + QStringLiteral("/pre_restore"); }
Locations Locations::standard() { return Locations{paths::user_data_dir()}; }

CompanyFiles CompanyFiles::of(const QString& db_path, const QString& slug, const QString& data_root)
{
    const QString folder = QFileInfo(db_path).absolutePath();
    const QString store = folder + QLatin1Char('/') + slug + QStringLiteral("_store.db");
    return CompanyFiles{clean(db_path), store, store::StoreDB(store).pending_path(),
                        folder + QStringLiteral("/documents/") + slug, data_root + QStringLiteral("/inbox/") + slug};
}

QStringList BackupSet::files() const
{
    QStringList out{db_file};
    if (!store_file.isEmpty())
        out << store_file;
    if (!files_zip.isEmpty())
        out << files_zip;
    if (!intent_file.isEmpty())
        out << intent_file;
    return out;
}

namespace {
QString set_stem(const QString& db_file)
{
    QString stem = db_file;
    if (stem.endsWith(QLatin1String(".db")))
        stem.chop(3);
    return stem;
}
} // namespace

QString store_file_of_set(const QString& db_file) { return set_stem(db_file) + QStringLiteral("_store.db"); }
QString files_zip_of_set(const QString& db_file) { return set_stem(db_file) + QStringLiteral("_files.zip"); }
QString intent_file_of_set(const QString& db_file) { return set_stem(db_file) + QStringLiteral("_store.pending"); }

namespace {
// Every file a set with this company file may hold.
QStringList files_of_set(const QString& db_file)
{
    return {db_file, store_file_of_set(db_file), files_zip_of_set(db_file), intent_file_of_set(db_file)};
}
} // namespace

QString log_timestamp(const QDateTime& local)
{
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (const int ms = local.time().msec(); ms != 0)
        text += QStringLiteral(".%1").arg(ms * 1000, 6, 10, QLatin1Char('0'));
    return text;
}

BackupManager::BackupManager(QString db_path, QString company_slug, Actor actor, std::optional<Locations> locations)
    : db_path_(clean(db_path)), slug_(std::move(company_slug)), actor_(std::move(actor)),
      locations_(locations ? *locations : Locations::standard()), now_([] { return QDateTime::currentDateTime(); })
{
    log_ = load_log();
}

bool BackupManager::can_backup() const { return actor_.can(QString::fromLatin1(BACKUP_PERMISSION)); }
bool BackupManager::can_restore() const { return actor_.can(QString::fromLatin1(RESTORE_PERMISSION)); }

// ---------------------------------------------------------------- log

BackupManager::Log BackupManager::load_log() const
{
    Log out;
    const QString path = locations_.log_file();
    QFile f(path);
    if (!f.exists())
        return out;
    QJsonParseError error{};
    QJsonDocument doc;
    if (f.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(f.readAll(), &error);
    f.close();
    if (!doc.isObject()) {
        // Kept aside for a person to look at; the next save starts afresh.
        const QString bad = locations_.root + QLatin1Char('/') + QLatin1String(BAD_LOG_FILE_NAME);
        QFile::remove(bad);
        if (!QFile::rename(path, bad))
            qWarning().noquote() << "unreadable backup log not set aside:" << QDir::toNativeSeparators(path);
        return out;
    }
    const QJsonObject top = doc.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        QVector<BackupEntry> entries;
        for (const QJsonValue& v : it.value().toArray()) {
            const QJsonObject o = v.toObject();
            entries.append({o.value(QStringLiteral("timestamp")).toString(), o.value(QStringLiteral("path")).toString(),
                            o.value(QStringLiteral("size_bytes")).toVariant().toLongLong()});
        }
        out.emplace_back(it.key(), std::move(entries));
    }
    return out;
}

void BackupManager::save_log(const Log& log) const
{
    json_text::Members top;
    for (const auto& [slug, entries] : log) {
        QVariantList list;
        for (const BackupEntry& e : entries)
            list << QVariant::fromValue(json_text::Members{{QStringLiteral("timestamp"), e.timestamp},
                                                           {QStringLiteral("path"), e.path},
                                                           {QStringLiteral("size_bytes"), e.size_bytes}});
        top.append({slug, list});
    }
    json_text::Options options;
    options.indent = 2;
    options.item_separator = QStringLiteral(",");
    options.ascii = true;
    const QString path = locations_.log_file();
    private_folder(locations_.root);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("The backup log %1 could not be written: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(json_text::dumps(top, options).toUtf8());
    if (!f.commit())
        throw UserError(QStringLiteral("The backup log %1 could not be written: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    keep_private_file(path);
}

QVector<BackupEntry>& BackupManager::company_log(Log& log) const
{
    for (auto& [slug, entries] : log)
        if (slug == slug_)
            return entries;
    log.emplace_back(slug_, QVector<BackupEntry>());
    return log.back().second;
}

// ---------------------------------------------------------------- backups

namespace {

// A set file's name: its stem, which file of the set it is, and ".part" (with
// the suffix of libzip's temporary file) while it is being written. Only the
// sets of `prefix` when given.
QRegularExpression set_file_pattern(const QString& prefix)
{
    const QString who = prefix.isEmpty() ? QStringLiteral(".+") : QRegularExpression::escape(prefix);
    return QRegularExpression(QStringLiteral("^(%1_\\d{8}_\\d{6}(?:_\\d+)?)(\\.db|_store\\.db|_files\\.zip|_store\\.pending)"
                                             "(\\.part(?:\\.[A-Za-z0-9]+)?)?$")
                                  .arg(who));
}

// The sets in a folder (of `prefix` when given): each stem's files, and the
// stems of sets cut off while they were made.
struct SetsInFolder {
    QMap<QString, QStringList> files;
    QSet<QString> unfinished;
};

SetsInFolder sets_in(const QDir& dir, const QString& prefix)
{
    const QRegularExpression pattern = set_file_pattern(prefix);
    SetsInFolder out;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = pattern.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        const QString stem = m.captured(1);
        out.files[stem] << fi.absoluteFilePath();
        // The company file goes in last: empty, it is the stem's placeholder.
        if (m.hasCaptured(3) || (m.captured(2) == QLatin1String(".db") && fi.size() == 0))
            out.unfinished.insert(stem);
    }
    return out;
}

} // namespace

void remove_unfinished_sets(const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    // A set being made here holds the folder: it is left for a later sweep.
    const FolderLock sweeping(folder, FolderLock::Mode::exclusive);
    if (!sweeping.held())
        return;
    const SetsInFolder sets = sets_in(dir, prefix);
    for (const QString& stem : sets.unfinished) {
        for (const QString& f : sets.files.value(stem))
            QFile::remove(f);
        qInfo().noquote() << "removed the unfinished backup set" << QDir::toNativeSeparators(dir.filePath(stem));
    }
}

void remove_unfinished_sets(const Locations& where)
{
    remove_unfinished_sets(where.default_dir());
    remove_unfinished_sets(where.safety_dir());
}

namespace {
void prune_safety_copies(const QString& folder, const QString& slug, const QString& kept_db);
bool restore_left_files(const CompanyFiles& live);
} // namespace

void tidy_backups_at_start(const Locations& where, const QString& companies_folder)
{
    remove_unfinished_sets(where);
    const QDir safety(where.safety_dir());
    if (companies_folder.isEmpty() || !safety.exists())
        return;
    // A restore under way in another running copy holds the companies folder.
    const FolderLock settling(companies_folder, FolderLock::Mode::exclusive);
    if (!settling.held())
        return;
    static const QRegularExpression stem(QStringLiteral("^(.+)_pre_restore_\\d{8}_\\d{6}(?:_\\d+)?$"));
    QSet<QString> slugs;
    const SetsInFolder sets = sets_in(safety, QString());
    for (auto it = sets.files.cbegin(); it != sets.files.cend(); ++it)
        if (const QRegularExpressionMatch m = stem.match(it.key()); m.hasMatch())
            slugs.insert(m.captured(1));
    for (const QString& slug : std::as_const(slugs)) {
        if (!is_valid_slug(slug))
            continue;
        // What a restore cut off left is settled at the company's open, and its
        // journal may still need the safety copy: the company's copies wait.
        const CompanyFiles live = CompanyFiles::of(QDir(companies_folder).filePath(slug + QStringLiteral(".db")), slug, where.root);
        const QStringList kept_aside =
            QDir(companies_folder).entryList({slug + QStringLiteral(".db") + QLatin1String(RESTORE_JOURNAL_SUFFIX) + QStringLiteral("*")},
                                             QDir::Files | QDir::Hidden);
        if (restore_left_files(live) || !kept_aside.isEmpty())
            continue;
        prune_safety_copies(safety.path(), slug, QString());
    }
}

BackupSet BackupManager::make_set(const QString& folder_in, const QString& prefix, const CancelToken& token, bool writes_held) const
{
    const auto begun = std::chrono::steady_clock::now();
    const QString folder = private_folder(folder_in);
    // What an earlier set of this company's left when it was cut off goes
    // first; then the folder is marked in use for as long as this one takes.
    remove_unfinished_sets(folder, prefix);
    const FolderLock in_use(folder, FolderLock::Mode::shared);
    const CompanyFiles live = CompanyFiles::of(db_path_, slug_, locations_.root);
    const QString stamp = now_().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // The stem is reserved by creating its company file: a second set in the
    // same second, from any thread, takes the next number. It stays empty
    // until every other file of the set is in place.
    QString stem;
    for (int n = 1;; ++n) {
        stem = folder + QLatin1Char('/') + prefix + QLatin1Char('_') + stamp + (n > 1 ? QStringLiteral("_%1").arg(n) : QString());
        const QString db_file = stem + QStringLiteral(".db");
        const QStringList taken = files_of_set(db_file).mid(1);
        if (std::any_of(taken.begin(), taken.end(), [](const QString& f) { return QFileInfo::exists(f); }))
            continue;
        QFile reserve(db_file);
        if (reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            break;
        if (!QFileInfo::exists(db_file))
            throw UserError(QStringLiteral("The backup %1 could not be created: %2").arg(QDir::toNativeSeparators(db_file), reserve.errorString()));
    }
    BackupSet set;
    set.db_file = stem + QStringLiteral(".db");
    const QString part = QStringLiteral(".part");
    reach_set_point(QStringLiteral("reserved"));
    try {
        std::optional<SnapshotCopy> db_copy;
        std::optional<SnapshotCopy> store_copy;
        const auto open_snapshots = [&] {
            db_copy.emplace(live.db, set.db_file + part, !writes_held);
            if (set.store_file.isEmpty())
                return;
            store_copy.emplace(live.store, set.store_file + part, !writes_held);
            // A sale writes both files: either one's commits ask for the disk.
            db_copy->also_watch(live.store);
            store_copy->also_watch(live.db);
            // Under the lock no posting is halfway; a record left here is one
            // the books of this moment still need settled.
            QFile::remove(intent_file_of_set(set.db_file) + part);
            if (QFile::copy(live.intent, intent_file_of_set(set.db_file) + part)) {
                set.intent_file = intent_file_of_set(set.db_file);
                keep_private_file(set.intent_file + part);
            } else if (QFileInfo::exists(live.intent)) {
                throw UserError(QStringLiteral("%1 could not be copied.").arg(QDir::toNativeSeparators(live.intent)));
            }
        };
        if (QFileInfo(live.store).isFile()) {
            set.store_file = store_file_of_set(set.db_file);
            if (writes_held) {
                // Nobody can post: the hold waited for the last posting to end.
                open_snapshots();
            } else {
                // Both snapshots are taken while no store posting can run, so
                // the copies agree; the long copying itself holds nobody up.
                store::StoreDB lock(live.store);
                store::with_store_write_lock(lock, open_snapshots);
            }
        } else {
            open_snapshots();
        }
        // Beside the books' commits the copies leave the disk to them only
        // as long as the set is still made in time.
        db_copy->done_by(begun + SHARED_SET_WITHIN, store_copy ? 2 * file_size(live.store) : 0);
        if (store_copy)
            store_copy->done_by(begun + SHARED_SET_WITHIN);
        db_copy->run(token);
        reach_set_point(QStringLiteral("copied company file"));
        if (store_copy) {
            store_copy->run(token);
            reach_set_point(QStringLiteral("copied store file"));
        }
        const QVector<ArchiveFolder> folders = {{ARCHIVE_PREFIXES[0], live.documents}, {ARCHIVE_PREFIXES[1], live.inbox}};
        if (folders_hold_files(folders)) {
            set.files_zip = files_zip_of_set(set.db_file);
            write_files_archive(set.files_zip + part, folders, token);
            reach_set_point(QStringLiteral("copied documents"));
        }
        // The company file last: until it is in place the set is unfinished.
        const std::pair<QString, const char*> others[] = {
            {set.store_file, "store file"}, {set.intent_file, "unfinished posting"}, {set.files_zip, "documents"}};
        for (const auto& [f, what] : others) {
            if (f.isEmpty())
                continue;
            move_path(f + part, f);
            reach_set_point(QStringLiteral("placed ") + QLatin1String(what));
        }
        move_path(set.db_file + part, set.db_file);
    } catch (const SimulatedKill&) {
        throw;
    } catch (...) {
        for (const QString& f : files_of_set(set.db_file)) {
            QFile::remove(f + part);
            QFile::remove(f);
        }
        throw;
    }
    sync_folder(folder);
    for (const QString& f : set.files())
        set.size_bytes += file_size(f);
    set.made_at = now_();
    return set;
}

BackupSet BackupManager::make_copy(const QString& dest_dir, const CancelToken& token) const
{
    require_permission(actor_, QString::fromLatin1(BACKUP_PERMISSION), QStringLiteral("make a backup"));
    return make_set(dest_dir.isEmpty() ? locations_.default_dir() : dest_dir, slug_, token);
}

void BackupManager::prune(QVector<BackupEntry>& entries) const
{
    const QString default_dir = clean(locations_.default_dir());
    int in_default = 0;
    int oldest = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].path.isEmpty() || clean(QFileInfo(entries[i].path).absolutePath()) != default_dir)
            continue;
        if (oldest < 0)
            oldest = i;
        ++in_default;
    }
    if (in_default <= MAX_BACKUPS)
        return;
    // One set per backup: the count goes from 13 back to 12.
    const QString db_file = entries[oldest].path;
    for (const QString& f : files_of_set(db_file))
        QFile::remove(f);
    entries.removeAt(oldest);
}

QString BackupManager::record(const BackupSet& set, bool default_folder)
{
    BackupEntry entry{log_timestamp(set.made_at), QDir::toNativeSeparators(set.db_file), set.size_bytes};
    // Read afresh: another window may have logged its own backups since.
    Log log = load_log();
    QVector<BackupEntry>& mine = company_log(log);
    for (const BackupEntry& e : unsaved_)
        if (std::none_of(mine.begin(), mine.end(), [&](const BackupEntry& m) { return m.path == e.path; }))
            mine.append(e);
    mine.append(entry);
    if (default_folder)
        prune(mine);
    log_ = log;
    unsaved_.append(entry);
    save_log(log_);
    unsaved_.clear();
    return set.db_file;
}

QString BackupManager::create_backup(const QString& dest_dir)
{
    return record(make_copy(dest_dir), dest_dir.isEmpty());
}

QVector<BackupEntry> BackupManager::list_backups() const
{
    Log copy = log_;
    QVector<BackupEntry> out = company_log(copy);
    std::reverse(out.begin(), out.end());
    return out;
}

QString BackupManager::last_backup_timestamp() const
{
    const QVector<BackupEntry> all = list_backups();
    return all.isEmpty() ? QString() : all.first().timestamp;
}

bool BackupManager::needs_reminder() const
{
    int threshold = backup_reminder::DEFAULT_REMINDER_DAYS;
    try {
        threshold = backup_reminder::reminder_threshold_days(prefs().get(QString::fromLatin1(backup_reminder::REMINDER_DAYS_KEY)));
    } catch (const std::exception&) {
    }
    const QVector<BackupEntry> all = list_backups();
    // An entry whose stamp is empty reads as unreadable, not as "never".
    const QString last = all.isEmpty() ? QString() : (all.first().timestamp.isEmpty() ? QStringLiteral("?") : all.first().timestamp);
    return backup_reminder::backup_reminder_due(last, threshold, now_().date());
}

int BackupManager::days_since_backup() const
{
    return backup_reminder::days_since_backup(last_backup_timestamp(), now_().date());
}

QString BackupManager::last_backup_display() const
{
    const QVector<BackupEntry> all = list_backups();
    if (all.isEmpty())
        return QStringLiteral("Never");
    const QDateTime dt = parse_timestamp(all.first().timestamp);
    if (!dt.isValid())
        return QStringLiteral("Unknown");
    return QLocale::c().toString(dt, QStringLiteral("dd MMM yyyy  HH:mm"));
}

// ---------------------------------------------------------------- restore

namespace {

// Refused writes while a restore is under way say why.
const char* const RESTORING_SENTENCE = "A backup is being restored into this company, so nothing can be saved now. "
                                       "Once the restore is over and the company reopened, enter it again.";

// What the disk is asked to keep free beyond what a restore unpacks.
constexpr qint64 FREE_SPACE_RESERVE = qint64(64) * 1024 * 1024;

// The steps of a swap, in order: the company file and its journal files, the
// store's, its unfinished posting, then the folders. The company is closed,
// so its journal files are stale and go with it; the live store and its
// unfinished posting belong to the books being replaced: they go even when
// the set brings none, else they would be settled against books that never
// held them.
std::vector<SwapStep> swap_steps(const CompanyFiles& live, bool has_store, bool has_intent, bool has_zip)
{
    std::vector<SwapStep> steps;
    const auto add_db = [&](const QString& target, bool fresh) {
        steps.push_back({target, fresh});
        steps.push_back({target + QStringLiteral("-wal"), false});
        steps.push_back({target + QStringLiteral("-shm"), false});
    };
    add_db(live.db, true);
    add_db(live.store, has_store);
    steps.push_back({live.intent, has_intent});
    if (has_zip) {
        steps.push_back({live.documents, true});
        steps.push_back({live.inbox, true});
    }
    return steps;
}

// Every file or folder a swap of the company may rename.
QStringList swap_targets(const CompanyFiles& live)
{
    QStringList out;
    for (const SwapStep& s : swap_steps(live, true, true, true))
        out << s.target;
    return out;
}

QString journal_of(const CompanyFiles& live) { return live.db + QLatin1String(RESTORE_JOURNAL_SUFFIX); }

// Old copies left without a journal, by a restore of an older program cut
// off midway: a database or item whose live one is missing gets its old copy
// back (a database with the journal files of the same moment); others go.
void put_back_or_remove_old_copies(const CompanyFiles& live)
{
    const auto settle = [](const QStringList& group) {
        const bool missing = !path_exists(group.first()) && path_exists(group.first() + OLD_SUFFIX);
        for (const QString& t : group) {
            const QString old = t + OLD_SUFFIX;
            if (!path_exists(old))
                continue;
            if (missing && !path_exists(t))
                move_path(old, t);
            else
                remove_path(old);
        }
    };
    for (const QString& db : {live.db, live.store})
        settle({db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")});
    for (const QString& item : {live.intent, live.documents, live.inbox})
        settle({item});
}

// Who restored which backup, in the restored books' own audit trail: written
// into the prepared company file, so it lands with the swap or not at all.
void write_restore_audit(const QString& path, qint64 company_id, const Actor& actor, const QString& backup, const QString& safety)
{
    try {
        const Database db = Database::at_path(path);
        const QString detail = json_text::dumps(json_text::Members{{QStringLiteral("backup"), QDir::toNativeSeparators(backup)},
                                                                   {QStringLiteral("safety_copy"), QDir::toNativeSeparators(safety)},
                                                                   {QStringLiteral("by"), actor.name}});
        {
            Transaction tx(db);
            tx.execute(QStringLiteral("INSERT INTO audit_log (company_id, user_id, action, table_name, record_id, old_data, "
                                      "new_data) VALUES (?, ?, 'RESTORE', 'backup', 0, NULL, ?)"),
                       {company_id, actor.user_id > 0 ? QVariant(actor.user_id) : QVariant(), detail});
            tx.commit();
        }
        db.close_all();
    } catch (const std::exception& e) {
        qWarning().noquote() << "restore not written to the audit trail:" << error_text(e);
    }
    Database::forget_setup(path);
}

// A set's record of an unfinished store posting: small, and shaped as the
// store writes it (what it names is checked again when it is settled).
void check_intent_record(const QString& path)
{
    constexpr qint64 MAX_INTENT_BYTES = 1024 * 1024;
    const QString name = QFileInfo(path).fileName();
    const auto refuse = [&](const QString& why) {
        throw UserError(QStringLiteral("%1 is not a record of an unfinished store posting: %2. Nothing was changed.").arg(name, why));
    };
    QFile f(path);
    if (f.size() > MAX_INTENT_BYTES)
        refuse(QStringLiteral("it is too large"));
    if (!f.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("it cannot be read"));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // A posting no store row carries (a payment received) has no anchor.
    const QJsonValue anchor = o.value(QStringLiteral("anchor"));
    if (!(anchor.isUndefined() || anchor.isObject()) || !o.value(QStringLiteral("vouchers")).isArray())
        refuse(QStringLiteral("it is not in the store's format"));
}

[[noreturn]] void refuse_while_restoring(const QString& db)
{
    throw UserError(QStringLiteral("A backup is being restored at this moment, so %1 cannot be opened yet. Wait until "
                                   "the restore is over, then open it again.")
                        .arg(QDir::toNativeSeparators(db)));
}

QString restore_megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); }

// A set's order in time from its stem: the stamp, then the number of a
// later set of the same second.
QString set_order_key(const QString& stem)
{
    static const QRegularExpression tail(QStringLiteral("_(\\d{8}_\\d{6})(?:_(\\d+))?$"));
    const QRegularExpressionMatch m = tail.match(stem);
    return m.captured(1) + QStringLiteral("_%1").arg(m.captured(2).toInt(), 6, 10, QLatin1Char('0'));
}

// After a restore: the company's safety copy just made stays, with the
// newest of the earlier ones up to SAFETY_COPIES_KEPT in all; older sets go,
// every file of each. At start (no `kept_db`) the newest SAFETY_COPIES_KEPT
// stay. Sets still being made are not looked at (the sweep of unfinished
// sets has them), and nothing is pruned while a set is being made into the
// folder: the next restore or start prunes then.
void prune_safety_copies(const QString& folder, const QString& slug, const QString& kept_db)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const FolderLock pruning(folder, FolderLock::Mode::exclusive);
    if (!pruning.held())
        return;
    const SetsInFolder sets = sets_in(dir, slug + QStringLiteral("_pre_restore"));
    const QString kept = kept_db.isEmpty() ? QString() : QFileInfo(kept_db).completeBaseName();
    QStringList older;
    for (auto it = sets.files.cbegin(); it != sets.files.cend(); ++it)
        if (it.key() != kept && !sets.unfinished.contains(it.key())
            && QFileInfo::exists(dir.filePath(it.key() + QStringLiteral(".db"))))
            older << it.key();
    std::sort(older.begin(), older.end(),
              [](const QString& a, const QString& b) { return set_order_key(a) > set_order_key(b); });
    for (qsizetype i = kept.isEmpty() ? SAFETY_COPIES_KEPT : SAFETY_COPIES_KEPT - 1; i < older.size(); ++i) {
        for (const QString& f : sets.files.value(older[i]))
            if (!QFile::remove(f))
                qWarning().noquote() << "an old safety copy was not removed:" << QDir::toNativeSeparators(f);
        qInfo().noquote() << "removed the old safety copy" << QDir::toNativeSeparators(dir.filePath(older[i]));
    }
    sync_folder(folder);
}

// Whether a restore of the company left anything to settle: its journal (or
// a rewrite of it cut off), prepared or old copies.
bool restore_left_files(const CompanyFiles& live)
{
    const QString journal = journal_of(live);
    if (path_exists(journal) || !swap_journal_temporaries(journal).isEmpty())
        return true;
    for (const QString& t : swap_targets(live)) {
        if (path_exists(t + NEW_SUFFIX) || path_exists(t + OLD_SUFFIX))
            return true;
        for (const QString& side : sqlite_side_files(t + NEW_SUFFIX))
            if (path_exists(side))
                return true;
    }
    return false;
}

} // namespace

RestoreRecovery settle_interrupted_restore(const QString& db_path, const QString& slug, const QString& data_root)
{
    const CompanyFiles live = CompanyFiles::of(db_path, slug, data_root);
    const QString journal = journal_of(live);
    const QStringList targets = swap_targets(live);
    const auto leftovers = [&] { return restore_left_files(live); };
    if (!leftovers())
        return RestoreRecovery::nothing;
    // A restore under way in this program or another holds the folder.
    const QString folder = QFileInfo(live.db).absolutePath();
    const FolderLock settling(folder, FolderLock::Mode::exclusive);
    if (!settling.held()) {
        if (path_exists(journal))
            refuse_while_restoring(live.db);
        // What is there belongs to the restore under way.
        return RestoreRecovery::nothing;
    }
    if (!leftovers())
        return RestoreRecovery::nothing;
    // A rewrite of the journal that was cut off: the journal itself still
    // holds what was recorded last.
    for (const QString& t : swap_journal_temporaries(journal))
        QFile::remove(t);
    RestoreRecovery outcome = RestoreRecovery::left_behind;
    if (path_exists(journal)) {
        const SwapJournal j = read_swap_journal(journal, targets, Locations{data_root}.safety_dir());
        if (j.state == SwapState::swapped) {
            clear_swap(j.steps);
            outcome = RestoreRecovery::finished;
        } else {
            if (j.state == SwapState::swapping) {
                try {
                    undo_swap(journal, j);
                } catch (const UserError& e) {
                    // The journal stays: the next open tries again.
                    throw UserError(QStringLiteral("A restore into %1 was cut off, and its files could not all be put "
                                                   "back as they were (%2). The company as it was before the restore "
                                                   "is in the safety copy %3.")
                                        .arg(QDir::toNativeSeparators(live.db), e.message(),
                                             QDir::toNativeSeparators(j.safety.value(0))));
                }
            }
            // The journal says the live files are back: the prepared copies
            // and the safety copy have nothing more to keep.
            remove_prepared_copies(j.steps);
            for (const QString& f : j.safety)
                QFile::remove(f);
            outcome = RestoreRecovery::undone;
        }
        QFile::remove(journal);
        sync_folder(folder);
    } else {
        for (const QString& t : targets)
            remove_prepared(t + NEW_SUFFIX);
        put_back_or_remove_old_copies(live);
    }
    Database::forget_setup(live.db);
    qInfo().noquote() << "settled what a restore cut off left of" << QDir::toNativeSeparators(live.db);
    return outcome;
}

std::vector<UnsettledRestore> settle_interrupted_restores(const QString& companies_folder, const QString& data_root)
{
    std::vector<UnsettledRestore> out;
    const QDir dir(companies_folder);
    if (companies_folder.isEmpty() || !dir.exists())
        return out;
    // Each company file, and what a restore leaves beside one whose file is
    // missing ("<slug>.db.restore-journal", "<slug>_store.db.restore-old").
    QStringList slugs;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = fi.fileName();
        if (!name.endsWith(QLatin1String(".db")) && !name.contains(QLatin1String(".restore-")))
            continue;
        QString slug = name.section(QLatin1Char('.'), 0, 0);
        if (is_store_slug(slug)) {
            if (!name.contains(QLatin1String(".restore-")))
                continue;
            slug.chop(int(qstrlen(kStoreSlugSuffix)));
        }
        if (is_valid_slug(slug) && !slugs.contains(slug))
            slugs << slug;
    }
    for (const QString& slug : std::as_const(slugs)) {
        try {
            settle_interrupted_restore(dir.filePath(slug + QStringLiteral(".db")), slug, data_root);
        } catch (const UnreadableSwapJournal& e) {
            qWarning().noquote() << "an interrupted restore was not settled:" << e.message();
            out.push_back({slug, e.message(), true});
        } catch (const std::exception& e) {
            qWarning().noquote() << "an interrupted restore was not settled:" << error_text(e);
            out.push_back({slug, error_text(e), false});
        }
    }
    return out;
}

QString keep_restore_journal_aside(const QString& db_path, const QString& slug, const QString& data_root)
{
    const CompanyFiles live = CompanyFiles::of(db_path, slug, data_root);
    const QString journal = journal_of(live);
    QString kept;
    {
        const QString folder = QFileInfo(live.db).absolutePath();
        const FolderLock settling(folder, FolderLock::Mode::exclusive);
        if (!settling.held())
            refuse_while_restoring(live.db);
        if (!path_exists(journal))
            return QString();
        kept = journal + QStringLiteral(".unreadable");
        for (int n = 2; path_exists(kept); ++n)
            kept = journal + QStringLiteral(".unreadable-%1").arg(n);
        move_path(journal, kept);
        sync_folder(folder);
    }
    qWarning().noquote() << "the unreadable record of a restore was kept aside as" << QDir::toNativeSeparators(kept);
    settle_interrupted_restore(db_path, slug, data_root);
    return kept;
}

PreparedRestore& PreparedRestore::operator=(PreparedRestore&& other) noexcept
{
    if (this != &other) {
        drop(true);
        chosen_ = std::move(other.chosen_);
        safety_ = std::move(other.safety_);
        safety_dir_ = std::move(other.safety_dir_);
        prepared_ = std::move(other.prepared_);
        has_store_ = other.has_store_;
        has_zip_ = other.has_zip_;
        has_intent_ = other.has_intent_;
        lock_ = std::move(other.lock_);
        hold_ = std::move(other.hold_);
        company_ = std::move(other.company_);
        settled_ = std::exchange(other.settled_, true);
    }
    return *this;
}

void PreparedRestore::drop(bool with_safety)
{
    if (settled_)
        return;
    settled_ = true;
    for (const QString& p : prepared_)
        remove_prepared(p);
    if (with_safety) {
        for (const QString& f : safety_.files())
            QFile::remove(f);
        QDir().rmdir(safety_dir_);
    }
    release();
}

QString BackupManager::restore_backup(const QString& backup_path, qint64 company_id, const RestoreHooks& hooks)
{
    PreparedRestore prepared = prepare_restore(backup_path);
    return complete_restore(prepared, company_id, hooks);
}

PreparedRestore BackupManager::prepare_restore(const QString& backup_path, const CancelToken& token) const
{
    require_permission(actor_, QString::fromLatin1(RESTORE_PERMISSION), QStringLiteral("restore a backup"));
    const QFileInfo chosen(backup_path);
    if (!chosen.exists())
        throw UserError(QStringLiteral("Backup not found: ") + backup_path);
    if (!chosen.isFile())
        throw UserError(QStringLiteral("%1 is not a backup file. Nothing was changed.").arg(QDir::toNativeSeparators(backup_path)));
    const CompanyFiles live = CompanyFiles::of(db_path_, slug_, locations_.root);
    if (clean(backup_path) == live.db)
        throw UserError(QStringLiteral("%1 is the open company file itself, not a backup. Nothing was changed.")
                            .arg(QDir::toNativeSeparators(backup_path)));
    PreparedRestore out;
    out.settled_ = false;
    out.chosen_ = chosen.absoluteFilePath();
    out.safety_dir_ = locations_.safety_dir();
    const QString name = chosen.fileName();
    const QString store_src = store_file_of_set(chosen.absoluteFilePath());
    const QString zip_src = files_zip_of_set(chosen.absoluteFilePath());
    const QString intent_src = intent_file_of_set(chosen.absoluteFilePath());
    out.has_store_ = QFileInfo(store_src).isFile();
    out.has_zip_ = QFileInfo(zip_src).isFile();
    // A record without its store file has nothing to be settled against.
    out.has_intent_ = out.has_store_ && QFileInfo(intent_src).isFile();

    // The quick checks first: what they refuse costs no copy.
    if (out.has_intent_)
        check_intent_record(intent_src);
    if (out.has_zip_) {
        const QString zip_name = QFileInfo(zip_src).fileName();
        const ArchiveContents contents = check_files_archive(zip_src, ARCHIVE_PREFIXES, zip_name);
        // Room for all of it is there before anything is unpacked.
        for (const QString& target : {live.documents, live.inbox}) {
            const QString parent = private_folder(QFileInfo(target).absolutePath());
            const qint64 free = free_space_ ? free_space_(parent) : QStorageInfo(parent).bytesAvailable();
            // A disk that cannot tell is left to the writes to find out.
            if (free >= 0 && contents.total + FREE_SPACE_RESERVE > free)
                throw UserError(QStringLiteral("%1 cannot be restored: its files come to %2 MB, and the disk that holds "
                                               "%3 has only %4 MB free. Free some space, then try again. Nothing was "
                                               "changed.")
                                    .arg(zip_name, restore_megabytes(contents.total), QDir::toNativeSeparators(parent),
                                         restore_megabytes(std::max<qint64>(free, 0))));
        }
    }
    stop_if_cancelled_token(token);

    // No other running program may have the company: it would go on writing
    // into the file the swap takes away.
    try {
        out.company_ = CompanyHold::take(live.db);
    } catch (const CompanyFileError& e) {
        if (e.kind() != CompanyFileError::Kind::open_elsewhere)
            throw;
        throw UserError(e.message() + QStringLiteral(" Nothing was changed."));
    }
    // From here to the end of the restore the company takes no write (no
    // work may land after the safety copy), and no open settles the folder.
    out.lock_ = std::make_shared<FolderLock>(QFileInfo(live.db).absolutePath(), FolderLock::Mode::shared);
    out.hold_ = std::make_shared<WriteHold>(QStringList{live.db, live.store}, QString::fromUtf8(RESTORING_SENTENCE));

    // The new files are prepared beside their targets; until the renames
    // nothing live is touched, and a failure removes what was prepared.
    QStringList& prepared = out.prepared_;
    const auto stop_if_cancelled = [&token] { stop_if_cancelled_token(token); };
    const auto prepare_db = [&](const QString& from, const QString& to, RestoreKind kind, const QString& shown_name) {
        stop_if_cancelled();
        remove_prepared(to);
        prepared << to;
        if (!QFile::copy(from, to))
            throw UserError(QStringLiteral("%1 could not be read. Nothing was changed.").arg(shown_name));
        keep_private_file(to);
        set_rollback_journal_header(to);
        check_restore_file(to, kind, shown_name);
    };
    // The safety copy is made meanwhile: the checks and the copy read
    // different files, and a large company takes as long for either.
    std::optional<BackupSet> safety_set;
    std::exception_ptr safety_error;
    const CancelToken safety_stop;
    std::atomic<bool> safety_over{false};
    std::thread safety_thread([&] {
        try {
            safety_set = make_set(locations_.safety_dir(), slug_ + QStringLiteral("_pre_restore"), safety_stop, true);
        } catch (...) {
            safety_error = std::current_exception();
        }
        safety_over = true;
    });
    const auto await_safety = [&] {
        // A cancelled restore does not wait for the whole copy.
        while (!safety_over) {
            if (token.cancelled())
                safety_stop.cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        safety_thread.join();
        if (safety_set)
            out.safety_ = *safety_set;
    };
    try {
        prepare_db(chosen.absoluteFilePath(), live.db + NEW_SUFFIX, RestoreKind::company, name);
        if (out.has_store_)
            prepare_db(store_src, live.store + NEW_SUFFIX, RestoreKind::store, QFileInfo(store_src).fileName());
        if (out.has_intent_) {
            stop_if_cancelled();
            remove_path(live.intent + NEW_SUFFIX);
            prepared << live.intent + NEW_SUFFIX;
            if (!QFile::copy(intent_src, live.intent + NEW_SUFFIX))
                throw UserError(QStringLiteral("%1 could not be read. Nothing was changed.").arg(QFileInfo(intent_src).fileName()));
            keep_private_file(live.intent + NEW_SUFFIX);
        }
        if (out.has_zip_) {
            stop_if_cancelled();
            prepared << live.documents + NEW_SUFFIX << live.inbox + NEW_SUFFIX;
            remove_path(live.documents + NEW_SUFFIX);
            remove_path(live.inbox + NEW_SUFFIX);
            extract_files_archive(zip_src, {{ARCHIVE_PREFIXES[0], live.documents + NEW_SUFFIX},
                                            {ARCHIVE_PREFIXES[1], live.inbox + NEW_SUFFIX}});
        }
        stop_if_cancelled();
    } catch (...) {
        // Refused: the safety copy is not needed (`out` removes it).
        safety_stop.cancel();
        await_safety();
        throw;
    }
    await_safety();
    if (safety_error)
        std::rethrow_exception(safety_error);
    return out;
}

QString BackupManager::complete_restore(PreparedRestore& prepared, qint64 company_id, const RestoreHooks& hooks)
{
    require_permission(actor_, QString::fromLatin1(RESTORE_PERMISSION), QStringLiteral("restore a backup"));
    if (prepared.settled_)
        throw UserError(QStringLiteral("This restore was already finished or given up. Nothing was changed."));
    const CompanyFiles live = CompanyFiles::of(db_path_, slug_, locations_.root);
    const QString safety = prepared.safety_copy();
    // Into the prepared file while nothing live is touched: a refusal leaves
    // the restore to be let go whole.
    try {
        run_restore_steps({live.db + NEW_SUFFIX, live.db, company_id, actor_, prepared.chosen_, safety});
    } catch (const std::exception& e) {
        throw UserError(QStringLiteral("The backup was not restored: %1 Nothing was changed.").arg(error_text(e)));
    }
    const std::vector<SwapStep> steps = swap_steps(live, prepared.has_store_, prepared.has_intent_, prepared.has_zip_);
    const QString journal = journal_of(live);
    const auto give_up = [&] {
        QFile::remove(journal);
        prepared.drop(false);
    };
    try {
        // Old copies an earlier restore left would muddle the journal.
        for (const SwapStep& s : steps)
            remove_path(s.target + OLD_SUFFIX);
        // Before the first rename: whatever point a crash stops the swap at,
        // the next open can tell what to undo.
        write_swap_journal(journal, {SwapState::swapping, steps, prepared.safety_.files()});
        if (hooks.close_company)
            hooks.close_company();
    } catch (...) {
        give_up();
        throw;
    }
    write_restore_audit(live.db + NEW_SUFFIX, company_id, actor_, prepared.chosen_, safety);

    int step = 0;
    try {
        for (const SwapStep& s : steps) {
            if (hooks.before_rename)
                hooks.before_rename(step);
            const bool moved_aside = path_exists(s.target);
            if (moved_aside)
                move_path(s.target, s.target + OLD_SUFFIX);
            if (s.fresh) {
                if (moved_aside && hooks.between_renames)
                    hooks.between_renames(step);
                move_path(s.target + NEW_SUFFIX, s.target);
            }
            ++step;
        }
        for (const QString& folder : {QFileInfo(live.db).absolutePath(), QFileInfo(live.documents).absolutePath(),
                                      QFileInfo(live.inbox).absolutePath()})
            sync_folder(folder);
        if (hooks.swapped)
            hooks.swapped(false);
        // The swap counts as done from here: an open after a crash keeps it.
        write_swap_journal(journal, {SwapState::swapped, steps, {}});
        if (hooks.swapped)
            hooks.swapped(true);
    } catch (const SimulatedKill&) {
        // The program ends here: nothing is undone, the journal stays.
        prepared.settled_ = true;
        prepared.release();
        throw;
    } catch (const std::exception& e) {
        Database::forget_setup(live.db);
        try {
            // The safety copy stays, as when nothing was cut off.
            undo_swap(journal, {SwapState::swapping, steps, {}});
        } catch (const UserError& failed) {
            // The journal stays: the next open tries again.
            prepared.settled_ = true;
            prepared.release();
            throw UserError(QStringLiteral("The restore failed midway (%1) and could not be fully undone (%2). The "
                                           "company as it was before is in the safety copy %3.")
                                .arg(error_text(e), failed.message(), QDir::toNativeSeparators(safety)));
        }
        give_up();
        throw UserError(QStringLiteral("The restore failed midway and was undone: %1").arg(error_text(e)));
    }
    prepared.settled_ = true;
    clear_swap(steps);
    QFile::remove(journal);
    Database::forget_setup(live.db);
    prepared.release();
    prune_safety_copies(locations_.safety_dir(), slug_, safety);
    return safety;
}

} // namespace backup
