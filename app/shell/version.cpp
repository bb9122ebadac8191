#include "app/shell/version.h"

#include "core/platform/app_release.h"

namespace rwa_version {

QString version_label() { return version_label(&app_release::current_release); }

QString version_label(const std::function<QString()>& release_lookup)
{
    const QString build = QString::fromLatin1(VERSION);
    try {
        const QString release = release_lookup ? release_lookup() : QString();
        if (release.isEmpty())
            return QStringLiteral("v") + build;
        return release + QStringLiteral(" (Beta) \u00B7 build ") + build;
    } catch (...) {
        return QStringLiteral("v") + build;
    }
}

} // namespace rwa_version
