#pragma once
// Where the society product's pictures are: its own branding files (the
// wordmark and the window icon, shipped in an "assets" folder) and each
// society's logo and payment QR, which lie beside the society's company file
// as "<stem>_logo.png" and "<stem>_payqr.png". Nothing is cached: every call
// looks at the file system again. A missing file is never a failure: the
// answer is none and callers carry on without the picture.

#include "app/services/society/society_files.h"
#include "core/platform/database.h"

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

namespace rwa_assets {

inline constexpr const char* LOGO_FILE = "rwaqelvo-logo.png";
inline constexpr const char* ICON_FILE = "rwaqelvo.ico";

// The "assets" folder of the application's root, then the one beside the
// running executable (links resolved) when that can be worked out. Both stay
// even when they are the same folder; neither is tested for existence.
QStringList candidate_dirs();
// The first folder of `dirs` holding a regular file of that name.
std::optional<QString> find_in(const QStringList& dirs, const QString& file_name);
std::optional<QString> find(const QString& file_name);

std::optional<QString> logo_path();
std::optional<QString> icon_path();

// society_logo_file, society_payqr_target and society_payqr_file: see
// app/services/society_files.h.
// The society's logo at its natural size; none without a file, for a file
// that is no readable picture, and in a process without a GUI application.
std::optional<QPixmap> society_logo_pixmap(const Database& db);

} // namespace rwa_assets
