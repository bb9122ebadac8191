#include "core/backup/backup_manager.h"

#include "core/backup/backup_reminder.h"
#include "core/backup/files_archive.h"
#include "core/backup/sqlite_copy.h"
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
#include <QSaveFile>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>
#include <system_error>

namespace backup {
namespace {

const QString NEW_SUFFIX = QStringLiteral(".restore-new");
const QString OLD_SUFFIX = QStringLiteral(".restore-old");
const QStringList ARCHIVE_PREFIXES = {QStringLiteral("documents"), QStringLiteral("inbox")};

QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
std::filesystem::path fs_path(const QString& p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); }

// Renames a file or folder; throws UserError.
void move_path(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(fs_path(from), fs_path(to), ec);
    if (ec)
        throw UserError(QStringLiteral("%1 could not be moved to %2: %3")
                            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), QString::fromLocal8Bit(ec.message().c_str())));
}

bool path_exists(const QString& p)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(fs_path(p), ec));
}

void remove_path(const QString& p)
{
    std::error_code ec;
    std::filesystem::remove_all(fs_path(p), ec);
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

BackupSet BackupManager::make_set(const QString& folder_in, const QString& prefix, const CancelToken& token) const
{
    const QString folder = private_folder(folder_in);
    const CompanyFiles live = CompanyFiles::of(db_path_, slug_, locations_.root);
    const QString stamp = now_().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // The stem is reserved by creating its company file: a second set in the
    // same second, from any thread, takes the next number.
    QString stem;
    for (int n = 1;; ++n) {
        stem = folder + QLatin1Char('/') + prefix + QLatin1Char('_') + stamp + (n > 1 ? QStringLiteral("_%1").arg(n) : QString());
        const QString db_file = stem + QStringLiteral(".db");
        const QStringList taken = files_of_set(db_file).mid(1);
        if (std::any_of(taken.begin(), taken.end(), [](const QString& f) { return QFileInfo::exists(f); }))
            continue;
        QFile reserve(db_file);
        if (reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!QFileInfo::exists(db_file))
            throw UserError(QStringLiteral("The backup %1 could not be created: %2").arg(QDir::toNativeSeparators(db_file), reserve.errorString()));
    }
    BackupSet set;
    set.db_file = stem + QStringLiteral(".db");
    const QString part = QStringLiteral(".part");
    try {
        std::optional<SnapshotCopy> db_copy;
        std::optional<SnapshotCopy> store_copy;
        const auto open_snapshots = [&] {
            db_copy.emplace(live.db, set.db_file + part);
            if (set.store_file.isEmpty())
                return;
            store_copy.emplace(live.store, set.store_file + part);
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
            // Both snapshots are taken while no store posting can run, so the
            // copies agree; the long copying itself holds nobody up.
            store::StoreDB lock(live.store);
            store::with_store_write_lock(lock, open_snapshots);
        } else {
            open_snapshots();
        }
        db_copy->run(token);
        move_path(set.db_file + part, set.db_file);
        if (store_copy) {
            store_copy->run(token);
            move_path(set.store_file + part, set.store_file);
        }
        if (!set.intent_file.isEmpty())
            move_path(set.intent_file + part, set.intent_file);
        const QVector<ArchiveFolder> folders = {{ARCHIVE_PREFIXES[0], live.documents}, {ARCHIVE_PREFIXES[1], live.inbox}};
        if (folders_hold_files(folders)) {
            set.files_zip = files_zip_of_set(set.db_file);
            write_files_archive(set.files_zip + part, folders, token);
            move_path(set.files_zip + part, set.files_zip);
        }
    } catch (...) {
        for (const QString& f : files_of_set(set.db_file)) {
            QFile::remove(f + part);
            QFile::remove(f);
        }
        throw;
    }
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

// One live file or folder and what takes its place.
struct Swap {
    QString target;
    QString fresh; // empty: the target only goes (stale journal files)
    bool moved_aside = false;
    bool put_in = false;
};

// Puts everything back as it was, newest step first. Returns what could not
// be put back.
QStringList undo(std::vector<Swap>& swaps)
{
    QStringList failed;
    for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) {
        try {
            if (it->put_in) {
                move_path(it->target, it->fresh);
                it->put_in = false;
            }
            if (it->moved_aside) {
                move_path(it->target + OLD_SUFFIX, it->target);
                it->moved_aside = false;
            }
        } catch (const UserError& e) {
            failed << e.message();
        }
    }
    return failed;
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
    if (!o.value(QStringLiteral("anchor")).isObject() || !o.value(QStringLiteral("vouchers")).isArray())
        refuse(QStringLiteral("it is not in the store's format"));
}

} // namespace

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
        remove_path(p);
    if (with_safety) {
        for (const QString& f : safety_.files())
            QFile::remove(f);
        QDir().rmdir(safety_dir_);
    }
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

    // The new files are prepared beside their targets; until the renames
    // nothing live is touched, and a failure removes what was prepared.
    QStringList& prepared = out.prepared_;
    const auto stop_if_cancelled = [&token] {
        if (token.cancelled())
            throw CopyCancelled();
    };
    const auto prepare_db = [&](const QString& from, const QString& to, RestoreKind kind, const QString& shown_name) {
        stop_if_cancelled();
        remove_path(to);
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
            safety_set = make_set(locations_.safety_dir(), slug_ + QStringLiteral("_pre_restore"), safety_stop);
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
            check_intent_record(intent_src);
            remove_path(live.intent + NEW_SUFFIX);
            prepared << live.intent + NEW_SUFFIX;
            if (!QFile::copy(intent_src, live.intent + NEW_SUFFIX))
                throw UserError(QStringLiteral("%1 could not be read. Nothing was changed.").arg(QFileInfo(intent_src).fileName()));
            keep_private_file(live.intent + NEW_SUFFIX);
        }
        if (out.has_zip_) {
            stop_if_cancelled();
            check_files_archive(zip_src, ARCHIVE_PREFIXES, QFileInfo(zip_src).fileName());
            prepared << live.documents + NEW_SUFFIX << live.inbox + NEW_SUFFIX;
            remove_path(live.documents + NEW_SUFFIX);
            remove_path(live.inbox + NEW_SUFFIX);
            private_folder(QFileInfo(live.documents).absolutePath());
            private_folder(QFileInfo(live.inbox).absolutePath());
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
    const bool has_store = prepared.has_store_;
    const bool has_zip = prepared.has_zip_;
    const bool has_intent = prepared.has_intent_;
    const auto drop_prepared = [&] { prepared.drop(false); };
    std::vector<Swap> swaps;
    try {
        if (hooks.close_company)
            hooks.close_company();
    } catch (...) {
        drop_prepared();
        throw;
    }

    // The company is closed: its journal files are stale and go with it.
    const auto add_db = [&](const QString& target, bool fresh) {
        swaps.push_back({target, fresh ? target + NEW_SUFFIX : QString()});
        swaps.push_back({target + QStringLiteral("-wal"), QString()});
        swaps.push_back({target + QStringLiteral("-shm"), QString()});
    };
    add_db(live.db, true);
    // The live store and its unfinished posting belong to the books being
    // replaced: they go even when the set brings none, else they would be
    // settled against books that never held them.
    add_db(live.store, has_store);
    swaps.push_back({live.intent, has_intent ? live.intent + NEW_SUFFIX : QString()});
    if (has_zip) {
        swaps.push_back({live.documents, live.documents + NEW_SUFFIX});
        swaps.push_back({live.inbox, live.inbox + NEW_SUFFIX});
    }
    int step = 0;
    try {
        for (Swap& s : swaps) {
            if (hooks.before_rename)
                hooks.before_rename(step);
            ++step;
            if (path_exists(s.target)) {
                remove_path(s.target + OLD_SUFFIX);
                move_path(s.target, s.target + OLD_SUFFIX);
                s.moved_aside = true;
            }
            if (!s.fresh.isEmpty()) {
                move_path(s.fresh, s.target);
                s.put_in = true;
            }
        }
    } catch (const std::exception& e) {
        const QStringList failed = undo(swaps);
        drop_prepared();
        Database::forget_setup(live.db);
        if (!failed.isEmpty())
            throw UserError(QStringLiteral("The restore failed midway (%1) and could not be fully undone (%2). The "
                                           "company as it was before is in the safety copy %3.")
                                .arg(error_text(e), failed.join(QStringLiteral("; ")), QDir::toNativeSeparators(safety)));
        throw UserError(QStringLiteral("The restore failed midway and was undone: %1").arg(error_text(e)));
    }
    prepared.settled_ = true;
    for (const Swap& s : swaps)
        if (s.moved_aside)
            remove_path(s.target + OLD_SUFFIX);
    Database::forget_setup(live.db);

    // Who restored which backup, in the restored books' own audit trail.
    try {
        const Database db = Database::at_path(live.db);
        const QString detail = json_text::dumps(json_text::Members{{QStringLiteral("backup"), QDir::toNativeSeparators(prepared.chosen_)},
                                                                   {QStringLiteral("safety_copy"), QDir::toNativeSeparators(safety)},
                                                                   {QStringLiteral("by"), actor_.name}});
        Transaction tx(db);
        tx.execute(QStringLiteral("INSERT INTO audit_log (company_id, user_id, action, table_name, record_id, old_data, "
                                  "new_data) VALUES (?, ?, 'RESTORE', 'backup', 0, NULL, ?)"),
                   {company_id, actor_.user_id > 0 ? QVariant(actor_.user_id) : QVariant(), detail});
        tx.commit();
        db.close_all();
    } catch (const std::exception& e) {
        qWarning().noquote() << "restore not written to the audit trail:" << error_text(e);
    }
    return safety;
}

} // namespace backup
