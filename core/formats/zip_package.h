#pragma once
// An Office Open XML package (.xlsx, .docx) from outside: a zip archive
// whose parts are unpacked only up to the part cap, found by name without
// regard to case (as the format has it), and whose XML parts are parsed
// without document types or entities, their names read by namespace.

#include "core/formats/read_source.h"
#include "core/formats/xml_names.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

#include <pugixml.hpp>

struct zip;

namespace formats {

class ZipPackage {
public:
    // Reads the file under the file size cap; refuses what is no zip archive.
    // The XML parts' elements and attributes in `names` are spelt as given there.
    ZipPackage(const QString& path, const ReadFor& reader, const XmlNamespaces& names);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // The part's bytes, or nullopt when the archive has no such part. Names
    // are compared without regard to case, and an entry written with "\\"
    // between its folders (as some writers on Windows do) is found by "/".
    std::optional<QByteArray> part(const QString& name) const;
    // The part parsed; an empty document when it is missing and not required.
    pugi::xml_document xml(const QString& name, bool required = true) const;

    // The package's main part, as its relationships (_rels/.rels) name it:
    // the target of the officeDocument relationship; `usual` when they name
    // none.
    QString main_part(const QString& usual) const;
    // The relationships of a part ("xl/workbook.xml" -> its
    // "xl/_rels/workbook.xml.rels"), each Id to its target resolved to a part
    // name, and to its type; a part without them refused when `required`.
    struct Relationship {
        QString target;
        QString type;
    };
    QHash<QString, Relationship> relationships_of(const QString& part, bool required = false) const;

private:
    struct Closer {
        void operator()(zip* z) const;
    };
    ReadFor reader_;
    XmlNamespaces names_;
    QByteArray bytes_;
    std::unique_ptr<zip, Closer> zip_;
};

} // namespace formats
