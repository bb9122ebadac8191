#pragma once
// Which product is running, its public release version and the internal
// build number.

#include <QString>

#include <array>

namespace app_release {

// Set by the society product's launcher; read on every call.
inline constexpr const char* PRODUCT_ENV = "ACCTARSK_PRODUCT";
inline constexpr const char* DEFAULT_PRODUCT = "acctarsk";
// Internal build number; independent of the release version. The one build
// number of the program: every text that shows or sends a version carries it.
inline constexpr const char* BUILD_VERSION = "40";
// Release of a product code without an entry.
inline constexpr const char* UNKNOWN_PRODUCT_RELEASE = "1.0";

struct ReleaseVersion {
    const char* product;
    const char* version;
};

// Public release version of each product, as shown and compared by the update check.
inline constexpr std::array<ReleaseVersion, 2> release_versions = {{
    {"acctarsk", "1.2.0"},
    {"rwatarsk", "1.3"},
}};

// PRODUCT_ENV when set and not empty, else DEFAULT_PRODUCT; trimmed, lower case.
QString current_product();
// The release of current_product(), or "1.0".
QString current_release();

// The version as every screen shows it and every report to the maker's
// server sends it: "<release> (build <BUILD_VERSION>)", e.g. "1.3 (build 40)".
QString version_text();
QString version_text(const QString& release);

} // namespace app_release
