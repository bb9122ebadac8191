#include "core/platform/app_release.h"

namespace app_release {

QString current_product()
{
    QString value = qEnvironmentVariable(PRODUCT_ENV);
    // Only an unset or empty variable takes the default; blanks give "".
    if (value.isEmpty())
        value = QString::fromLatin1(DEFAULT_PRODUCT);
    return value.trimmed().toLower();
}

QString current_release()
{
    const QString product = current_product();
    for (const ReleaseVersion& r : release_versions)
        if (product == QLatin1String(r.product))
            return QString::fromLatin1(r.version);
    return QString::fromLatin1(UNKNOWN_PRODUCT_RELEASE);
}

QString version_text() { return version_text(current_release()); }

QString version_text(const QString& release)
{
    return release + QStringLiteral(" (build ") + QLatin1String(BUILD_VERSION) + QLatin1Char(')');
}

} // namespace app_release
