/*
 * Opens a zip archive held in memory and hands out its parts as bytes or as parsed XML. part finds
 * an entry and unpacks it under a size cap; xml parses what part returns; relationships_of builds
 * on xml to map relationship ids to part names, and main_part searches the root's map. The archive
 * reads straight from bytes_, so that buffer must stay unchanged for as long as zip_ is open.
 */
#include "core/formats/zip_package.h"

#include "core/platform/import_limits.h"

#include <zip.h>

#include <cstring>

namespace formats {

// Discarding closes the archive without trying to write anything back, which suits one opened
// read-only.
void ZipPackage::Closer::operator()(zip* z) const { zip_discard(z); }

ZipPackage::ZipPackage(const QString& path, const ReadFor& reader, const XmlNamespaces& names)
    : reader_(reader), names_(names), bytes_(read_capped_file(path, reader, import_limits::MAX_FILE_BYTES))
{
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free the buffer: bytes_ keeps owning it. bytes_ is declared before
    // zip_ and so is destroyed after it; swapping the two members would break that.
    zip_source_t* src = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &err);
    if (!src) {
        const QString why = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        refuse(reader_, why);
    }
    zip_.reset(zip_open_from_source(src, ZIP_RDONLY, &err));
    if (!zip_) {
        // libzip takes over the source only when the open succeeds, so after a failure it is freed
        // here. The error text is copied before zip_error_fini releases it.
        zip_source_free(src);
        const QString why = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        refuse(reader_, why);
    }
    zip_error_fini(&err);
}

ZipPackage::~ZipPackage() = default;

namespace {

// A part name as the package means it: "/" between folders, none in front.
QString zip_part_name(QString name)
{
    // "\xl\workbook.xml" and "/xl/workbook.xml" both become "xl/workbook.xml".
    name.replace(u'\\', u'/');
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    return name;
}

// The entry of a part whose name the archive writes with "\\", in any case.
zip_int64_t zip_backslashed_entry(zip* z, const QString& name)
{
    // A scan of the whole directory, used by part as its last resort. The first match wins, and an
    // entry whose name cannot be read is passed over.
    const zip_int64_t entries = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* entry = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (entry && std::strchr(entry, '\\')
            && zip_part_name(QString::fromUtf8(entry)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

std::optional<QByteArray> ZipPackage::part(const QString& name_in) const
{
    const QString name = zip_part_name(name_in);
    const QByteArray n = name.toUtf8();
    // Part names are compared without regard to case: "xl/SharedStrings.xml" is the shared strings.
    zip_int64_t index = zip_name_locate(zip_.get(), n.constData(), 0);
    // The exact name is tried first, so it wins when the archive also holds an entry differing
    // only in case.
    if (index < 0)
        index = zip_name_locate(zip_.get(), n.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        index = zip_backslashed_entry(zip_.get(), name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(zip_.get(), zip_uint64_t(index), 0, &st) != 0)
        return std::nullopt;
    const QString too_large = QStringLiteral("the part %1 is larger than %2 MB when unpacked.")
                                  .arg(name)
                                  .arg(import_limits::MAX_PART_BYTES / (1024 * 1024));
    // A part whose size the archive does not state is refused just like one over the cap, before
    // any of it is unpacked.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(import_limits::MAX_PART_BYTES))
        refuse(reader_, too_large);
    // Held by a unique_ptr so that the entry is closed on every way out, a refusal in the loop
    // included.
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
        // Checked before appending, so out never grows past the cap.
        if (out.size() + got > import_limits::MAX_PART_BYTES)
            refuse(reader_, too_large);
        out.append(buf, qsizetype(got));
    }
    // An empty part gives an empty array, not nullopt, so callers can tell it from a missing one.
    return out;
}

QString ZipPackage::main_part(const QString& usual) const
{
    const QHash<QString, Relationship> rels = relationships_of(QString());
    // Only the end of the type is compared, because the transitional and strict forms differ in
    // what comes before it. Without _rels/.rels the map is empty and `usual` is returned.
    for (const Relationship& r : rels)
        if (r.type.endsWith(QLatin1String("/officeDocument")) && !r.target.isEmpty())
            return r.target;
    return usual;
}

QHash<QString, ZipPackage::Relationship> ZipPackage::relationships_of(const QString& part_name, bool required) const
{
    // A part's relationships stand in _rels beside it; the package's own at the root.
    const QString part_path = zip_part_name(part_name);
    const qsizetype slash = part_path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : part_path.left(slash + 1);
    // "word/document.xml" gives "word/_rels/document.xml.rels"; an empty part name stands for the
    // package itself.
    const QString rels_name = part_path.isEmpty() ? QStringLiteral("_rels/.rels")
                                                  : folder + QStringLiteral("_rels/") + part_path.mid(slash + 1)
                                                        + QStringLiteral(".rels");
    QHash<QString, Relationship> out;
    const pugi::xml_document rels = xml(rels_name, required);
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
        // An external target is an address outside the archive, not a part name, so it must not be
        // resolved as one.
        if (QString::fromUtf8(r.attribute("TargetMode").value()).compare(QLatin1String("External"),
                                                                          Qt::CaseInsensitive)
            == 0)
            continue;
        const QString target = QString::fromUtf8(r.attribute("Target").value()).replace(u'\\', u'/');
        // An absolute target names the part from the package's root; any
        // other is beside the part, "../" climbing out of its folder.
        QStringList path = target.startsWith(u'/') ? QStringList() : folder.split(u'/', Qt::SkipEmptyParts);
        // From "word/document.xml", the target "../media/a.png" starts at word, drops it, and ends
        // as "media/a.png". A ".." at the root has nothing to drop and is ignored.
        for (const QString& step : target.split(u'/', Qt::SkipEmptyParts)) {
            if (step == u"..") {
                if (!path.isEmpty())
                    path.removeLast();
            } else if (step != u".") {
                path.append(step);
            }
        }
        // If an Id occurs twice, the later relationship replaces the earlier.
        out.insert(QString::fromUtf8(r.attribute("Id").value()),
                   {path.join(u'/'), QString::fromUtf8(r.attribute("Type").value())});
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
