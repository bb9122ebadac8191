#pragma once
// An Office Open XML package (.xlsx, .docx) from outside: a zip archive
// whose parts are unpacked only up to the part cap, and whose XML parts are
// parsed without document types or entities.

#include "core/formats/read_source.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include <pugixml.hpp>

struct zip;

namespace formats {

class ZipPackage {
public:
    // Reads the file under the file size cap; refuses what is no zip archive.
    ZipPackage(const QString& path, const ReadFor& reader);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // The part's bytes, or nullopt when the archive has no such part.
    std::optional<QByteArray> part(const QString& name) const;
    // The part parsed; an empty document when it is missing and not required.
    pugi::xml_document xml(const QString& name, bool required = true) const;

private:
    struct Closer {
        void operator()(zip* z) const;
    };
    ReadFor reader_;
    QByteArray bytes_;
    std::unique_ptr<zip, Closer> zip_;
};

} // namespace formats
