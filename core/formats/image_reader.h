#pragma once
// Pictures from outside (.jpg, .png): the size in the file's header is
// checked against the pixel cap before anything is decoded, and the
// decoders' own allocation limit stands behind it.

#include "core/formats/read_source.h"

#include <QImage>

namespace formats {

QImage read_image(const QString& path, const ReadFor& reader);

} // namespace formats
