/*
 * Loads the picture into memory under the byte cap, then measures and decodes it from that one
 * buffer, so both steps see the same bytes.
 */
#include "core/formats/image_reader.h"

#include "core/platform/errors.h"
#include "core/platform/import_limits.h"

#include <QBuffer>
#include <QImageReader>

namespace formats {

QImage read_image(const QString& path, const ReadFor& reader)
{
    // Qt keeps this limit for the whole process, so it is set once, on the first call.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(import_limits::MAX_IMAGE_MB);
        return true;
    }();
    Q_UNUSED(limited);
    QByteArray bytes = read_capped_file(path, reader, import_limits::MAX_FILE_BYTES);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader decoder(&buffer);
    const QSize size = decoder.size();
    // Widened before multiplying: 65536 by 65536 is 4294967296, past a 32-bit int. A picture whose
    // size can't be told beforehand is left to the allocation limit.
    if (size.isValid() && qint64(size.width()) * size.height() > import_limits::MAX_IMAGE_PIXELS)
        throw UserError(QStringLiteral("The picture is %1 by %2 pixels, more than the %3 million pixels allowed for %4.")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(import_limits::MAX_IMAGE_PIXELS / 1000000)
                            .arg(reader.what));
    QImage image = decoder.read();
    if (image.isNull())
        refuse(reader, decoder.errorString());
    return image;
}

} // namespace formats
