#include "core/formats/read_source.h"

#include "core/platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace formats {
namespace {

QString size_sentence(const ReadFor& reader, qint64 cap)
{
    return QStringLiteral("The file is larger than %1 MB, too large for %2.").arg(cap / (1024 * 1024)).arg(reader.what);
}

} // namespace

void refuse(const ReadFor& reader, const QString& why)
{
    throw UserError(QStringLiteral("This file can't be read as %1: %2").arg(reader.as, why));
}

QByteArray read_capped_file(const QString& path, const ReadFor& reader, qint64 cap)
{
    QFile f(path);
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Couldn't open %1: %2")
                            .arg(path, QFileInfo(path).isDir() ? QStringLiteral("it is a folder.") : f.errorString()));
    if (f.size() > cap)
        throw UserError(size_sentence(reader, cap));
    // Read to the cap, not to the size the file claimed a moment ago.
    QByteArray bytes = f.read(cap + 1);
    if (bytes.size() > cap)
        throw UserError(size_sentence(reader, cap));
    return bytes;
}

void check_file_size(const QString& path, const ReadFor& reader, qint64 cap)
{
    if (QFileInfo(path).size() > cap)
        throw UserError(size_sentence(reader, cap));
}

std::optional<QString> decode_utf8(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

QString decode_utf8_or_latin1(const QByteArray& bytes)
{
    std::optional<QString> text = decode_utf8(bytes);
    return text ? *text : QString::fromLatin1(bytes);
}

} // namespace formats
