#pragma once
// The society's two pictures, its logo and its payment QR, each one PNG file
// beside the company database file: <slug>_logo.png and <slug>_payqr.png.
// The file's presence is the setting; no row records it.
//
// Uploads are checked before anything is written (a PNG, JPEG or WebP image
// by its content, within the byte and pixel limits) and land through a save
// file, so a refused or failed upload leaves the stored picture as it was. A
// PNG is stored byte for byte (a bank's QR code must stay exactly as issued);
// any other image is re-encoded as PNG at its own size.

#include "core/platform/database.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

enum class SocietyImage { Logo, PayQr };

namespace society_images {

inline constexpr qint64 MAX_BYTES = 10LL * 1024 * 1024;
inline constexpr int MAX_SIDE = 4096;

// "_logo.png" or "_payqr.png".
QString file_suffix(SocietyImage kind);
// "logo" or "payment QR", for sentences.
QString noun(SocietyImage kind);

// Where the picture is stored, whether or not a file is there: the database
// file's folder, its stem plus the suffix. None when the database has no
// usable path.
std::optional<QString> target_path(const Database& db, SocietyImage kind);
// target_path when a regular file is there; none otherwise.
std::optional<QString> stored_file(const Database& db, SocietyImage kind);

// What an upload stored.
struct StoredImage {
    QString path;
    QSize size;
    qint64 bytes = 0;
    QString sha256; // hex of the stored file
    bool reencoded = false;
};

// Checks the chosen file and stores it. Throws UserError with the reason: no
// usable database path, the file missing or unreadable, the stored file itself,
// over the limits, not a PNG/JPEG/WebP picture, not decodable, or the write
// failing. The stored picture is untouched by any refusal or failure.
StoredImage upload(const Database& db, SocietyImage kind, const QString& source_path);

// Deletes the stored file. False when there was none; UserError when the
// deletion fails.
bool remove(const Database& db, SocietyImage kind);

// The stored picture for a preview; a null image when there is none or it
// cannot be read within the limits.
QImage load(const Database& db, SocietyImage kind);

} // namespace society_images
