#include "core/formats/zip_package.h"

#include "core/platform/import_limits.h"

#include <zip.h>

namespace formats {

void ZipPackage::Closer::operator()(zip* z) const { zip_discard(z); }

ZipPackage::ZipPackage(const QString& path, const ReadFor& reader, const XmlNamespaces& names)
    : reader_(reader), names_(names), bytes_(read_capped_file(path, reader, import_limits::MAX_FILE_BYTES))
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &err);
    if (!src) {
        const QString why = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        refuse(reader_, why);
    }
    zip_.reset(zip_open_from_source(src, ZIP_RDONLY, &err));
    if (!zip_) {
        zip_source_free(src);
        const QString why = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        refuse(reader_, why);
    }
    zip_error_fini(&err);
}

ZipPackage::~ZipPackage() = default;

std::optional<QByteArray> ZipPackage::part(const QString& name) const
{
    const QByteArray n = name.toUtf8();
    // Part names are compared without regard to case: "xl/SharedStrings.xml" is the shared strings.
    zip_int64_t index = zip_name_locate(zip_.get(), n.constData(), 0);
    if (index < 0)
        index = zip_name_locate(zip_.get(), n.constData(), ZIP_FL_NOCASE);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(zip_.get(), zip_uint64_t(index), 0, &st) != 0)
        return std::nullopt;
    const QString too_large = QStringLiteral("the part %1 is larger than %2 MB when unpacked.")
                                  .arg(name)
                                  .arg(import_limits::MAX_PART_BYTES / (1024 * 1024));
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(import_limits::MAX_PART_BYTES))
        refuse(reader_, too_large);
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(zip_.get(), zip_uint64_t(index), 0),
                                                            zip_fclose);
    if (!f)
        refuse(reader_, QStringLiteral("the part %1 is damaged.").arg(name));
    // Read to the cap, not to the declared size: the header may lie.
    QByteArray out;
    char buf[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
        if (got < 0)
            refuse(reader_, QStringLiteral("the part %1 is damaged.").arg(name));
        if (got == 0)
            break;
        if (out.size() + got > import_limits::MAX_PART_BYTES)
            refuse(reader_, too_large);
        out.append(buf, qsizetype(got));
    }
    return out;
}

pugi::xml_document ZipPackage::xml(const QString& name, bool required) const
{
    pugi::xml_document doc;
    const std::optional<QByteArray> data = part(name);
    if (!data) {
        if (required)
            refuse(reader_, QStringLiteral("the part %1 is missing.").arg(name));
        return doc;
    }
    load_outside_xml(doc, *data, reader_, QStringLiteral("the part %1").arg(name), names_);
    return doc;
}

} // namespace formats
