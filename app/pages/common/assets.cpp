/*
 * Finds picture files by trying a short list of asset folders in order, and loads the society's
 * logo as a pixmap. The branding lookups all go through find() and find_in(), while the society's
 * logo comes from society_logo_file.
 */
#include "app/pages/common/assets.h"

#include "core/platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace rwa_assets {

namespace {

const QString kAssets = QStringLiteral("assets");

// A folder that happens to bear the file's name does not count.
bool is_regular_file(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

} // namespace

QStringList candidate_dirs()
{
    QStringList dirs;
    dirs << QDir::cleanPath(paths::app_root_dir() + QLatin1Char('/') + kAssets);
    try {
        // Qt can tell the executable's path only once an application object exists.
        if (QCoreApplication::instance()) {
            const QFileInfo exe(QCoreApplication::applicationFilePath());
            const QString canonical = exe.canonicalFilePath();
            // canonicalFilePath is empty when the path cannot be resolved, so the absolute path
            // steps in. With /usr/bin/app linking to /opt/app/app, the folder added is
            // /opt/app/assets.
            const QString folder = QFileInfo(canonical.isEmpty() ? exe.absoluteFilePath() : canonical).absolutePath();
            if (!folder.isEmpty())
                dirs << QDir::cleanPath(folder + QLatin1Char('/') + kAssets);
        }
    } catch (...) {
        // Without the executable's folder only the first place is searched.
    }
    return dirs;
}

// Order decides: a file in the application's root hides one beside the executable.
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

std::optional<QPixmap> society_logo_pixmap(const Database& db)
{
    // A pixmap needs a GUI application; a plain process gets no picture.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const std::optional<QString> file = society_logo_file(db);
    if (!file)
        return std::nullopt;
    const QPixmap pixmap(*file);
    // A file that Qt cannot decode gives a null pixmap.
    if (pixmap.isNull())
        return std::nullopt;
    return pixmap;
}

} // namespace rwa_assets
