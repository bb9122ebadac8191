/*
 * Builds the version text from a release lookup, falling back to the build number alone when the
 * lookup is empty, returns nothing or throws.
 */
#include "app/shell/version.h"

#include "core/platform/app_release.h"

namespace rwa_version {

QString version_label() { return version_label(&app_release::current_release); }

QString version_label(const std::function<QString()>& release_lookup)
{
    const QString build_only = QStringLiteral("build ") + QLatin1String(app_release::BUILD_VERSION);
    try {
        // Calling an empty std::function would throw, so it is treated as no release.
        const QString release = release_lookup ? release_lookup() : QString();
        if (release.isEmpty())
            return build_only;
        return app_release::version_text(release);
    } catch (...) {
        return build_only;
    }
}

} // namespace rwa_version
