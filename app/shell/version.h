#pragma once
// Who the society product is: its display name, product code and internal
// build number, and the version text users see (splash, window titles).

#include <QString>

#include <functional>

namespace rwa_version {

inline constexpr const char* PRODUCT_NAME = "RWA Qelvo";
// The launcher puts this into app_release::PRODUCT_ENV; it selects the release.
inline constexpr const char* PRODUCT_CODE = "rwatarsk";
// Internal build number: the Qt application version and the end of the label.
inline constexpr const char* VERSION = "0.1.46";

// "<release> (Beta) · build 0.1.46", the release read anew on every call;
// "v0.1.46" when the release cannot be had. Never throws.
QString version_label();
// The same with the release taken from `release_lookup`.
QString version_label(const std::function<QString()>& release_lookup);

} // namespace rwa_version
