/*
 * Renames the elements and attributes of a parsed pugixml document to fixed spellings chosen by
 * namespace. load_outside_xml parses the bytes, refuses what fails, and then has NameRewriter walk
 * the tree in document order. On the way down a stack of namespace declarations grows, on the way
 * up it shrinks, and names are resolved against its innermost match. The two tables at the end
 * pair the transitional and the strict URI of a namespace with one prefix, so readers look up a
 * single spelling.
 */
#include "core/formats/xml_names.h"

#include "core/platform/import_limits.h"

#include <cstring>
#include <string>
#include <string_view>

namespace formats {
namespace {

const char* const PACKAGE_RELATIONSHIPS = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const STRICT_RELATIONSHIPS = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// Both views point into the document's own memory, so they hold only while the declaring
// attributes stay unchanged; rename leaves every xmlns attribute alone for that reason too.
struct Declaration {
    std::string_view prefix; // empty: the default namespace
    std::string_view uri;    // empty: undeclared again (xmlns="")
};

class NameRewriter {
public:
    explicit NameRewriter(const XmlNamespaces& known) : known_(known) {}

    void run(pugi::xml_document& doc)
    {
        // Walked without recursion: a file from outside may nest deeply.
        std::vector<size_t> marks; // declarations in scope when each open element began
        // An element's mark stays on the stack until the walk climbs back out of it; an element
        // without children is left at once. An empty document has no first child and is left as it
        // is.
        pugi::xml_node n = doc.first_child();
        while (n) {
            if (n.type() == pugi::node_element) {
                marks.push_back(declarations_.size());
                enter(n);
                if (n.first_child()) {
                    n = n.first_child();
                    continue;
                }
                leave(marks);
            }
            // Climbs until some ancestor has a next sibling, closing each element passed. Reaching
            // the document node means the whole tree is done.
            while (!n.next_sibling()) {
                n = n.parent();
                if (!n || n.type() == pugi::node_document)
                    return;
                leave(marks);
            }
            n = n.next_sibling();
        }
    }

private:
    void leave(std::vector<size_t>& marks)
    {
        // The version moves only when the element had declared something, so the memo in resolve
        // stays good across siblings that declare nothing.
        if (declarations_.size() != marks.back()) {
            declarations_.resize(marks.back());
            ++version_;
        }
        marks.pop_back();
    }

    void enter(pugi::xml_node el)
    {
        // Declarations are gathered before anything is renamed, because an element's own name and
        // its earlier attributes may use a prefix declared later in the same tag. The test takes
        // "xmlns" and "xmlns:a" but not "xmlnsa".
        for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (std::strncmp(name, "xmlns", 5) != 0 || (name[5] != '\0' && name[5] != ':'))
                continue;
            declarations_.push_back({name[5] ? std::string_view(name + 6) : std::string_view(), a.value()});
            ++version_;
        }
        rename(el, true);
        for (pugi::xml_attribute a = el.first_attribute(); a; a = a.next_attribute())
            rename(a, false);
    }

    // The known namespace the prefix stands for here; -1 for another one,
    // -2 for none (no prefix and no default, or a prefix never declared).
    int resolve(std::string_view prefix)
    {
        // Neighbouring names mostly share a prefix, so the last answer is kept; it counts only for
        // the same version of the declarations. The starting version ~0u differs from 0, so the
        // first call cannot hit it.
        if (memo_version_ == version_ && memo_prefix_ == prefix)
            return memo_;
        int found = -2;
        // Searched from the newest, so an inner declaration hides an outer one of the same prefix.
        // An empty URI ends the search with -2.
        for (auto d = declarations_.rbegin(); d != declarations_.rend(); ++d) {
            if (d->prefix != prefix)
                continue;
            found = d->uri.empty() ? -2 : -1;
            for (size_t k = 0; k < known_.size() && found == -1; ++k)
                if (d->uri == known_[k].uri)
                    found = int(k);
            break;
        }
        // Copied, not kept as a view: the caller may overwrite the name the prefix points into.
        memo_prefix_.assign(prefix);
        memo_version_ = version_;
        memo_ = found;
        return found;
    }

    bool is_known_prefix(std::string_view prefix) const
    {
        for (const XmlNamespace& k : known_)
            if (prefix == k.prefix)
                return true;
        return false;
    }

    template <class Named>
    void rename(Named item, bool element)
    {
        const std::string_view name = item.name();
        const size_t colon = name.find(':');
        if (!element && colon == std::string_view::npos)
            return; // an attribute without prefix is in no namespace
        if (!element && name.substr(0, colon) == "xmlns")
            return;
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        const int ns = resolve(prefix);
        if (ns >= 0) {
            // With "x" bound to the spreadsheet namespace, whose own prefix is "", x:worksheet
            // becomes worksheet; with "rel" bound to the relationships namespace, rel:id becomes
            // r:id.
            const std::string_view own = known_[size_t(ns)].prefix;
            std::string wanted = own.empty() ? std::string(local) : std::string(own) + ':' + std::string(local);
            // A foreign or undeclared name is changed only if its prefix could be mistaken for one
            // in the table: r:id with "r" bound elsewhere becomes ?r:id, while xml:space stays. An
            // element with no prefix and no default namespace fails the first test and keeps its
            // name.
            if (wanted != name)
                item.set_name(wanted.c_str());
        } else if ((ns == -1 || !prefix.empty()) && is_known_prefix(prefix)) {
            item.set_name(("?" + std::string(name)).c_str());
        }
    }

    const XmlNamespaces& known_;
    std::vector<Declaration> declarations_;
    unsigned version_ = 0;
    unsigned memo_version_ = ~0u;
    std::string memo_prefix_;
    int memo_ = -2;
};

} // namespace

void use_own_prefixes(pugi::xml_document& doc, const XmlNamespaces& known)
{
    NameRewriter(known).run(doc);
}

void load_outside_xml(pugi::xml_document& doc, const QByteArray& bytes, const ReadFor& reader, const QString& subject,
                      const XmlNamespaces& known)
{
    // Blanks-only texts are kept as the file gives them.
    switch (import_limits::load_untrusted_xml(doc, bytes.constData(), size_t(bytes.size()))) {
    // Only this case has a break; the others rely on refuse not returning.
    case import_limits::XmlVerdict::Ok:
        break;
    case import_limits::XmlVerdict::HasDocumentType:
        refuse(reader, QStringLiteral("it carries a document type declaration."));
    case import_limits::XmlVerdict::Malformed:
        refuse(reader, QStringLiteral("%1 is not well-formed.").arg(subject));
    case import_limits::XmlVerdict::TooLarge:
        refuse(reader, QStringLiteral("%1 would take more than %2 MB of memory to read.")
                           .arg(subject)
                           .arg(import_limits::MAX_XML_MEMORY / (1024 * 1024)));
    }
    use_own_prefixes(doc, known);
}

const XmlNamespaces& workbook_namespaces()
{
    // Built on the first call and shared afterwards. Two URIs with the same prefix are what make
    // strict and transitional files read alike.
    static const XmlNamespaces names{
        {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", ""},
        {"http://purl.oclc.org/ooxml/spreadsheetml/main", ""},
        {RELATIONSHIPS, "r"},
        {STRICT_RELATIONSHIPS, "r"},
        {PACKAGE_RELATIONSHIPS, ""},
    };
    return names;
}

const XmlNamespaces& document_namespaces()
{
    static const XmlNamespaces names{
        {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w"},
        {"http://purl.oclc.org/ooxml/wordprocessingml/main", "w"},
        {RELATIONSHIPS, "r"},
        {STRICT_RELATIONSHIPS, "r"},
        {PACKAGE_RELATIONSHIPS, ""},
    };
    return names;
}

} // namespace formats
