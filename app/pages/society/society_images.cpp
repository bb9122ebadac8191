/*
 * Checks a chosen picture, stores it as PNG beside the company database, and finds, loads and
 * deletes it again. An upload runs one way: resolve the target, read the bytes, test format and
 * size, decode, then write through a save file; a step that fails throws UserError before the
 * stored file is replaced. Uploads go by target_path, loading and removing by stored_file, so the
 * two must agree on the place. Nothing is remembered between calls.
 */
#include "app/pages/society/society_images.h"

#include "app/pages/common/assets.h"
#include "core/platform/company_slug.h"
#include "core/platform/errors.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace society_images {

namespace {

const QByteArray FORMAT_PNG = QByteArrayLiteral("png");

// Takes the format name QImageReader finds in the content, so a misleading extension does not
// matter. Unrecognised content gives an empty name, which is refused here as well.
bool accepted_format(const QByteArray& format)
{
    return format == FORMAT_PNG || format == "jpeg" || format == "webp";
}

// One decimal place: 13000000 bytes become "12.4".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString too_many_bytes(qint64 bytes)
{
    return QStringLiteral("The picture is %1 MB; the limit is %2 MB. Choose a smaller file.")
        .arg(megabytes(bytes))
        .arg(MAX_BYTES / (1024 * 1024));
}

// MAX_SIDE itself is allowed: 4096 × 4096 passes, 4097 × 10 does not. A null image measures 0 × 0
// and passes, so this is no test for a failed read.
bool too_large(const QSize& s)
{
    return s.width() > MAX_SIDE || s.height() > MAX_SIDE;
}

// The limit stands twice in the sentence as %3, and the one last arg fills both places.
QString too_many_pixels(const QSize& s)
{
    return QStringLiteral("The picture is %1 × %2 pixels; the limit is %3 × %3. Choose a smaller picture.")
        .arg(s.width())
        .arg(s.height())
        .arg(MAX_SIDE);
}

} // namespace

QString file_suffix(SocietyImage kind)
{
    return QString::fromLatin1(kind == SocietyImage::Logo ? rwa_assets::SOCIETY_LOGO_SUFFIX
                                                          : rwa_assets::SOCIETY_PAYQR_SUFFIX);
}

QString noun(SocietyImage kind)
{
    return kind == SocietyImage::Logo ? QStringLiteral("logo") : QStringLiteral("payment QR");
}

std::optional<QString> target_path(const Database& db, SocietyImage kind)
{
    // The readers (sidebar, home page, cloud sync) find the files through
    // rwa_assets; the writer must use the very same places.
    if (kind == SocietyImage::PayQr)
        return rwa_assets::society_payqr_target(db);
    // rwa_assets names the logo only once it exists; build its place by the
    // same rule.
    const QString& db_path = db.path();
    if (db_path.isEmpty())
        return std::nullopt;
    const QFileInfo info(db_path);
    // Cuts at the last dot only: "green.park.db" has the stem "green.park" and its logo is
    // "green.park_logo.png".
    const QString stem = info.completeBaseName();
    if (stem.isEmpty())
        return std::nullopt;
    try {
        return path_inside(info.absolutePath(), stem + file_suffix(kind));
    } catch (const UserError&) {
        // A name that path_inside refuses counts as no usable path, so callers have one case to
        // handle instead of two.
        return std::nullopt;
    }
}

std::optional<QString> stored_file(const Database& db, SocietyImage kind)
{
    return kind == SocietyImage::Logo ? rwa_assets::society_logo_file(db) : rwa_assets::society_payqr_file(db);
}

StoredImage upload(const Database& db, SocietyImage kind, const QString& source_path)
{
    const auto target = target_path(db, kind);
    if (!target)
        throw UserError(QStringLiteral("Could not resolve the company DB path."));

    const QFileInfo source(source_path);
    if (!source.isFile())
        throw UserError(QStringLiteral("The file %1 could not be found.").arg(source.fileName()));
    const QFileInfo stored(*target);
    // Canonical paths resolve links and relative parts, so the stored file is recognised however
    // the chosen path is spelled.
    if (stored.exists() && source.canonicalFilePath() == stored.canonicalFilePath())
        throw UserError(QStringLiteral("%1 is the stored %2 itself; a file cannot be copied onto itself. Choose the "
                                       "original picture.")
                            .arg(source.fileName(), noun(kind)));
    if (source.size() > MAX_BYTES)
        throw UserError(too_many_bytes(source.size()));

    // Everything below works on these bytes, so what was checked is exactly
    // what gets stored.
    QFile in(source_path);
    if (!in.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("The file could not be opened: %1").arg(in.errorString()));
    // Asks for one byte more than the limit: a file that grew after the size test above then shows
    // as too large instead of being cut off unnoticed.
    QByteArray bytes = in.read(MAX_BYTES + 1);
    in.close();
    if (bytes.size() > MAX_BYTES)
        throw UserError(too_many_bytes(bytes.size()));

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Phone photos carry their rotation separately; store what a viewer shows.
    reader.setAutoTransform(true);
    // Kept before the picture is read, since the reader no longer reports a format once the image
    // has been taken from it.
    const QByteArray format = reader.format();
    if (!accepted_format(format))
        throw UserError(QStringLiteral("%1 is not a PNG, JPEG or WebP picture.").arg(source.fileName()));
    // The header's size, before anything is decoded.
    if (const QSize header = reader.size(); header.isValid() && too_large(header))
        throw UserError(too_many_pixels(header));
    const QImage image = reader.read();
    if (image.isNull())
        throw UserError(QStringLiteral("The picture could not be read: %1").arg(reader.errorString()));
    // Tested again on the decoded picture, because a format need not announce a valid size in its
    // header.
    if (too_large(image.size()))
        throw UserError(too_many_pixels(image.size()));

    StoredImage result;
    result.path = *target;
    result.size = image.size();
    QByteArray out_bytes;
    // A PNG has been decoded by now, so it is known to be readable, but its own bytes are what is
    // kept.
    if (format == FORMAT_PNG) {
        out_bytes = bytes;
    } else {
        QBuffer out_buffer(&out_bytes);
        out_buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&out_buffer, FORMAT_PNG);
        if (!writer.write(image))
            throw UserError(QStringLiteral("The picture could not be converted to PNG: %1").arg(writer.errorString()));
        result.reencoded = true;
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit. The chain below
    // stops at the first failure, so a short write is never committed.
    QSaveFile out(*target);
    if (!out.open(QIODevice::WriteOnly) || out.write(out_bytes) != out_bytes.size() || !out.commit()) {
        // Taken before cancelWriting, so the message gives the reason of the step that failed.
        const QString why = out.errorString();
        out.cancelWriting();
        throw UserError(QStringLiteral("The picture could not be saved: %1").arg(why));
    }
    result.bytes = out_bytes.size();
    // Hashes the bytes written, which for a JPEG or WebP upload are those of the new PNG, not of
    // the chosen file.
    result.sha256 = QString::fromLatin1(QCryptographicHash::hash(out_bytes, QCryptographicHash::Sha256).toHex());
    return result;
}

bool remove(const Database& db, SocietyImage kind)
{
    const auto path = stored_file(db, kind);
    if (!path)
        return false;
    QFile file(*path);
    if (!file.remove())
        throw UserError(QStringLiteral("%1 could not be deleted: %2").arg(QFileInfo(*path).fileName(),
                                                                          file.errorString()));
    return true;
}

QImage load(const Database& db, SocietyImage kind)
{
    const auto path = stored_file(db, kind);
    // The limits are applied again on reading, as the file may have been put there by something
    // other than upload.
    if (!path || QFileInfo(*path).size() > MAX_BYTES)
        return {};
    QImageReader reader(*path);
    reader.setDecideFormatFromContent(true);
    if (!accepted_format(reader.format()))
        return {};
    if (const QSize header = reader.size(); header.isValid() && too_large(header))
        return {};
    const QImage image = reader.read();
    // A failed read leaves a null image, which passes the size test and is returned as it is.
    return too_large(image.size()) ? QImage() : image;
}

} // namespace society_images
