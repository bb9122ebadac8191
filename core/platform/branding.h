#pragma once
// The brand of the running product: display name and the logo and icon files.
// Shared and writable: a product's start-up may replace them before the first
// window is built, and screens read them whenever they build their text.

#include <QString>

namespace branding {

inline constexpr const char* DEFAULT_PRODUCT_NAME = "Accounts Qelvo";
inline constexpr const char* DEFAULT_LOGO_FILE = "accountsqelvo-logo.png";
inline constexpr const char* DEFAULT_ICON_FILE = "accountsqelvo.ico";

inline constexpr const char* US_PRODUCT_NAME = "Books Qelvo";
inline constexpr const char* US_LOGO_FILE = "booksqelvo-logo.png";
inline constexpr const char* US_ICON_FILE = "booksqelvo.ico";

QString product_name();
void set_product_name(const QString& name);
QString logo_file();
void set_logo_file(const QString& file_name);
QString icon_file();
void set_icon_file(const QString& file_name);

// Absolute paths in the "ui" folder under paths::app_root_dir(), built from the
// current file names, whether or not the files exist.
QString logo_path();
QString icon_path();

// All three at once, so that no reader sees half of a brand.
void set_brand(const QString& name, const QString& logo, const QString& icon);
// (The brand the installation's country chooses: core/country/country_branding.h.)

} // namespace branding
