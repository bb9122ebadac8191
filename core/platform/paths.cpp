/*
 * Works out where the program keeps its data, company files, inboxes and settings, and creates the
 * folders as they are asked for. An environment variable wins over the default, which depends on
 * whether the build is packaged. In a packaged run companies_dir() first sets off, at most once
 * per process, a copy of the data folder beside the executable. Folder failures surface as
 * UserError, except during that copy, which swallows them.
 */
#include "core/platform/paths.h"

#include "core/platform/company_slug.h"
#include "core/platform/errors.h"

#include "acct_build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sqlite3.h>

#include <atomic>

namespace paths {
namespace {

std::atomic<bool> g_legacy_migrated{false};
std::atomic<int> g_packaged_override{-1}; // -1: as built

QString env(const char* name) { return qEnvironmentVariable(name); }

// Creates the folder with its missing parents and returns its absolute, cleaned path, so callers
// can append "/name" to the result. Throws UserError when the folder cannot be made.
QString ensure_dir(const QString& path)
{
    QDir d(path);
    if (!d.exists() && !QDir().mkpath(path))
        throw UserError(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(path)));
    if (!QFileInfo(path).isDir())
        throw UserError(QStringLiteral("%1 is not a folder.").arg(QDir::toNativeSeparators(path)));
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString source_root()
{
    return QStringLiteral(ACCTARSK_SOURCE_DIR);
}

QString executable_dir()
{
    // applicationDirPath() needs the application object; before there is one, the link
    // /proc/self/exe gives the same folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// Config files the legacy copy brings over besides the company files.
const char* const kLegacyConfigFiles[] = {"user_prefs.json", "ai_routing.json", "email_inbox.json",
                                          "display_config.json"};

// An existing target is never overwritten, so a repeated merge skips what is already there. A
// failed copy throws, which keeps migrate_legacy_from() from writing its marker.
void copy_if_absent(const QFileInfo& src, const QString& dst)
{
    if (src.isSymLink() || !src.isFile() || QFileInfo::exists(dst))
        return;
    if (!QFile::copy(src.absoluteFilePath(), dst))
        throw std::runtime_error("copy failed");
    QFile out(dst);
    if (out.open(QIODevice::ReadWrite)) {
        out.setFileTime(src.lastModified(), QFileDevice::FileModificationTime);
        out.close();
    }
    QFile::setPermissions(dst, src.permissions());
}

// Merges the legacy folder: company databases (with their write-ahead logs)
// and the known config files only; links are never followed.
void merge_legacy(const QString& legacy, const QString& root)
{
    const QDir companies(legacy + QStringLiteral("/companies"));
    const QString dst_companies = ensure_dir(root + QStringLiteral("/companies"));
    // Committed entries may still sit in the write-ahead log, so a database copied without it
    // could lack the latest ones.
    const QStringList filters = {QStringLiteral("*.db"), QStringLiteral("*.db-wal")};
    for (const QFileInfo& fi : companies.entryInfoList(filters, QDir::Files | QDir::NoSymLinks))
        copy_if_absent(fi, dst_companies + QLatin1Char('/') + fi.fileName());
    const QDir config(legacy + QStringLiteral("/config"));
    if (config.exists() && !QFileInfo(config.absolutePath()).isSymLink()) {
        const QString dst_config = ensure_dir(root + QStringLiteral("/config"));
        for (const char* name : kLegacyConfigFiles) {
            QFileInfo fi(config.filePath(QString::fromLatin1(name)));
            if (fi.exists())
                copy_if_absent(fi, dst_config + QLatin1Char('/') + fi.fileName());
        }
    }
}

} // namespace

bool is_packaged()
{
    const int o = g_packaged_override.load();
    // A negative override means the build setting decides; 0 forces unpackaged and 1 packaged.
    return o < 0 ? ACCTARSK_PACKAGED != 0 : o == 1;
}

QString app_root_dir() { return is_packaged() ? executable_dir() : source_root(); }

QString user_data_dir()
{
    // Order of choice: the environment variable, then for a packaged build APPDATA, USERPROFILE
    // and Qt's generic data location, else "data" in the source tree.
    QString root = env(DATA_DIR_ENV);
    if (root.isEmpty()) {
        if (is_packaged()) {
            QString base = env("APPDATA");
            if (base.isEmpty())
                base = env("USERPROFILE");
            if (base.isEmpty())
                base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            // With no base at all the name is relative to the working directory; ensure_dir()
            // makes it absolute.
            root = base.isEmpty() ? QString::fromLatin1(APP_NAME) : base + QLatin1Char('/') + APP_NAME;
        } else {
            root = source_root() + QStringLiteral("/data");
        }
    }
    return ensure_dir(root);
}

QString companies_dir()
{
    // Comes first so that callers listing the folder also see the company files copied over.
    migrate_legacy_data();
    return ensure_dir(user_data_dir() + QStringLiteral("/companies"));
}

QString inbox_dir(const QString& company_slug)
{
    // Checked before the slug becomes part of a path and before any folder is made.
    require_valid_slug(company_slug);
    const QString base = ensure_dir(user_data_dir() + QStringLiteral("/inbox"));
    const QString dir = path_inside(base, company_slug);
    ensure_dir(dir + QStringLiteral("/incoming"));
    ensure_dir(dir + QStringLiteral("/store"));
    return dir;
}

QString install_id_file() { return user_data_dir() + QStringLiteral("/install_id.txt"); }

QString config_dir()
{
    QString dir = env(CONFIG_DIR_ENV);
    if (dir.isEmpty())
        dir = is_packaged() ? user_data_dir() + QStringLiteral("/config") : source_root() + QStringLiteral("/config");
    return ensure_dir(dir);
}

void migrate_legacy_data()
{
    // The flag is set even in an unpackaged run, so a test that switches to packaged afterwards
    // has to reset it for the copy to run.
    if (g_legacy_migrated.exchange(true) || !is_packaged())
        return;
    migrate_legacy_from(app_root_dir() + QStringLiteral("/data"));
}

void migrate_legacy_from(const QString& legacy)
{
    try {
        const QString root = user_data_dir();
        const QString marker = root + QStringLiteral("/.migrated_from_exedir");
        if (QFileInfo::exists(marker))
            return;
        const QFileInfo li(legacy);
        // Compared by canonical path, because the data folder may be the legacy folder itself, and
        // then there is nothing to copy.
        if (li.isDir() && !li.isSymLink() && li.canonicalFilePath() != QFileInfo(root).canonicalFilePath()) {
            const QDir companies(legacy + QStringLiteral("/companies"));
            // Without a company database the legacy config files are not copied either.
            if (!companies.entryList({QStringLiteral("*.db")}, QDir::Files | QDir::NoSymLinks).isEmpty())
                merge_legacy(legacy, root);
        }
        // Also written when nothing was copied, so later starts return early. An exception from
        // the merge skips this step.
        QFile m(marker);
        if (m.open(QIODevice::WriteOnly | QIODevice::Truncate))
            m.write("migrated");
    } catch (...) {
        // The copy is retried at the next start; it never stops the program.
    }
}

void reset_legacy_flag_for_tests() { g_legacy_migrated = false; }

void set_packaged_for_tests(std::optional<bool> packaged) { g_packaged_override = packaged ? int(*packaged) : -1; }

// Returns the number of databases that answered the query and the sum of their vouchers not
// cancelled. A file that cannot be opened or has no such table is left out of both: two readable
// files with 10 and 5 vouchers and one unreadable give {2, 15}.
std::pair<int, qint64> all_companies_voucher_count()
{
    const QDir dir(companies_dir());
    int files = 0;
    qint64 vouchers = 0;
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.db")}, QDir::Files)) {
        sqlite3* db = nullptr;
        const QByteArray native = QFile::encodeName(fi.absoluteFilePath());
        bool ok = false;
        qint64 count = 0;
        if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            // Waits up to a second for a database another connection has locked.
            sqlite3_busy_timeout(db, 1000);
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM vouchers WHERE is_cancelled=0", -1, &stmt, nullptr)
                == SQLITE_OK) {
                int rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW) {
                    count = sqlite3_column_int64(stmt, 0);
                    ok = true;
                } else if (rc == SQLITE_DONE) {
                    ok = true;
                }
            }
            sqlite3_finalize(stmt);
        }
        // Closed on failure too, since sqlite3_open_v2 usually hands back a handle even then;
        // closing null does nothing.
        sqlite3_close_v2(db);
        if (ok) {
            ++files;
            vouchers += count;
        }
    }
    return {files, vouchers};
}

} // namespace paths
