#pragma once
// Who the society product is: its display name and product code, and the
// version text users see (splash, window titles) — the program's one version
// text (app_release::version_text), so every screen and report agrees.

#include <QString>

#include <functional>

namespace rwa_version {

inline constexpr const char* PRODUCT_NAME = "RWA Qelvo";
// The launcher puts this into app_release::PRODUCT_ENV; it selects the release.
inline constexpr const char* PRODUCT_CODE = "rwatarsk";

// "<release> (build <n>)", the release read anew on every call; "build <n>"
// when the release cannot be had. Never throws.
QString version_label();
// The same with the release taken from `release_lookup`.
QString version_label(const std::function<QString()>& release_lookup);

} // namespace rwa_version
