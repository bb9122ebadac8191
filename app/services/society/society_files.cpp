/*
 * Builds the picture paths of a society from its company file's folder and stem, and lets a second
 * step turn a path with no file behind it into none.
 */
#include "app/services/society/society_files.h"

#include "core/platform/company_slug.h"

#include <QFileInfo>

namespace rwa_assets {

namespace {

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
        // Only the last extension is dropped: "green.2024.db" gives the stem "green.2024" and so
        // "green.2024_logo.png".
        const QString stem = fi.completeBaseName();
        if (stem.isEmpty())
            return std::nullopt;
        return path_inside(fi.absolutePath(), stem + QString::fromLatin1(suffix));
    } catch (...) {
        // An error while the path is worked out also answers none, so callers need no handling of
        // their own.
        return std::nullopt;
    }
}

std::optional<QString> existing(const std::optional<QString>& path)
{
    // A folder of that name counts as no file.
    if (path && is_regular_file(*path))
        return path;
    return std::nullopt;
}

} // namespace

std::optional<QString> society_logo_file(const Database& db)
{
    return existing(beside_company_file(db, SOCIETY_LOGO_SUFFIX));
}

std::optional<QString> society_payqr_target(const Database& db) { return beside_company_file(db, SOCIETY_PAYQR_SUFFIX); }

std::optional<QString> society_payqr_file(const Database& db) { return existing(society_payqr_target(db)); }

} // namespace rwa_assets
