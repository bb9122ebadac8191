#pragma once
// XML from outside read by namespace, not by the prefix its writer chose:
// every element and attribute in a namespace the reader knows is renamed to
// the reader's own spelling of it, so `<x:worksheet>` (as .NET's Open XML
// SDK writes it) reads as `worksheet` and `ns:id` as `r:id`. A name whose
// prefix stands for some other namespace, or for none declared, is set apart
// so it never passes for one the reader knows. An element without prefix in
// no namespace at all keeps its name: writers that leave the namespace out
// are read as if they had written it.

#include "core/formats/read_source.h"

#include <pugixml.hpp>

#include <vector>

namespace formats {

struct XmlNamespace {
    const char* uri;
    const char* prefix; // the reader's own spelling; "" for none
};
using XmlNamespaces = std::vector<XmlNamespace>;

void use_own_prefixes(pugi::xml_document& doc, const XmlNamespaces& known);

// Parses XML from outside under the XML memory cap, refusing a document type
// declaration, and spells its names as `known` has them. `subject` names
// what is parsed in a refusal ("the part xl/workbook.xml", "the file").
void load_outside_xml(pugi::xml_document& doc, const QByteArray& bytes, const ReadFor& reader, const QString& subject,
                      const XmlNamespaces& known);

// The namespaces of Office Open XML packages, transitional and strict alike:
// a workbook's elements without prefix and its relationship ids as `r:`, a
// document's elements as `w:`; the package's relationship parts without
// prefix.
const XmlNamespaces& workbook_namespaces();
const XmlNamespaces& document_namespaces();

} // namespace formats
