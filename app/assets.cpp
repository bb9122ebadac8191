/*
 * Finds picture files on disk: the application's own in an "assets" folder, and a society's beside
 * its company file. find() tries the folders of candidate_dirs() in order and the first regular
 * file wins; logo_path() and icon_path() both go through it. The society functions instead build
 * one path from the database's own path and a suffix. Found paths are not remembered, so a file
 * added or removed shows at the next call.
 */
#include "app/assets.h"

#include "core/company_slug.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace rwa_assets {

namespace {

const QString kAssets = QStringLiteral("assets");

bool is_regular_file(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

// "<folder of the company file>/<stem><suffix>"; none for a handle without a
// usable path.
std::optional<QString> beside_company_file(const Database& db, const char* suffix)
{
    try {
        const QString file = db.path();
        if (file.isEmpty())
            return std::nullopt;
        const QFileInfo fi(file);
        const QString stem = fi.completeBaseName();
        if (stem.isEmpty())
            return std::nullopt;
        // completeBaseName() drops only the last extension: for "/data/green.park.db" the stem is
        // "green.park", and a suffix "_x.png" gives "/data/green.park_x.png".
        return path_inside(fi.absolutePath(), stem + QString::fromLatin1(suffix));
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QStringList candidate_dirs()
{
    QStringList dirs;
    dirs << QDir::cleanPath(paths::app_root_dir() + QLatin1Char('/') + kAssets);
    try {
        if (QCoreApplication::instance()) {
            const QFileInfo exe(QCoreApplication::applicationFilePath());
            const QString canonical = exe.canonicalFilePath();
            // The canonical path resolves links, so a program started through a link looks beside
            // its real binary; it is empty when the file cannot be resolved, and then the absolute
            // path serves.
            const QString folder = QFileInfo(canonical.isEmpty() ? exe.absoluteFilePath() : canonical).absolutePath();
            if (!folder.isEmpty())
                dirs << QDir::cleanPath(folder + QLatin1Char('/') + kAssets);
        }
    } catch (...) {
        // Without the executable's folder only the first place is searched.
    }
    return dirs;
}

std::optional<QString> find_in(const QStringList& dirs, const QString& file_name)
{
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).filePath(file_name);
        if (is_regular_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> find(const QString& file_name) { return find_in(candidate_dirs(), file_name); }

std::optional<QString> logo_path() { return find(QString::fromLatin1(LOGO_FILE)); }

std::optional<QString> icon_path() { return find(QString::fromLatin1(ICON_FILE)); }

std::optional<QString> society_logo_file(const Database& db)
{
    const std::optional<QString> path = beside_company_file(db, SOCIETY_LOGO_SUFFIX);
    if (path && is_regular_file(*path))
        return path;
    return std::nullopt;
}

// Tells where the file belongs whether or not it exists; society_payqr_file() adds that check.
std::optional<QString> society_payqr_target(const Database& db)
{
    return beside_company_file(db, SOCIETY_PAYQR_SUFFIX);
}

std::optional<QString> society_payqr_file(const Database& db)
{
    const std::optional<QString> path = society_payqr_target(db);
    if (path && is_regular_file(*path))
        return path;
    return std::nullopt;
}

std::optional<QPixmap> society_logo_pixmap(const Database& db)
{
    // A pixmap needs a GUI application; a plain process gets no picture.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const std::optional<QString> file = society_logo_file(db);
    if (!file)
        return std::nullopt;
    const QPixmap pixmap(*file);
    // A file that exists but does not load as an image counts as no picture.
    if (pixmap.isNull())
        return std::nullopt;
    return pixmap;
}

} // namespace rwa_assets
