#pragma once
// XML documents from outside (Tally's replies and exports), read as a
// conforming XML 1.0 parser reads them. pugixml builds the tree but lets
// through what XML forbids, so the bytes are checked first: a document type
// declaration (the road of external entities and entity expansion), a
// reference to an entity other than the five predefined ones, a character or
// character reference XML does not allow, bytes that are not text in the
// document's encoding. One thing XML forbids is taken, as Tally's readers
// take it: TallyPrime writes a reference to a control character before its
// own values ("&#4; Not Applicable"), and such references (to U+0001-U+001F)
// are left out of the text. Nothing else is cleaned or repaired.

#include "core/platform/errors.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <memory>

// The document is not well-formed; what() names the fault with its line and
// column.
class StrictXmlError : public UserError {
public:
    using UserError::UserError;
};

// The document carries a document type declaration, which is refused
// however well-formed it is.
class StrictXmlDocTypeError : public StrictXmlError {
public:
    using StrictXmlError::StrictXmlError;
};

// A parsed document; its strings point into the text it keeps.
class StrictXmlDocument {
public:
    // The encoding comes from a byte-order mark (UTF-8, UTF-16), else from
    // the XML declaration, else UTF-8. Throws StrictXmlError.
    explicit StrictXmlDocument(QByteArray bytes);
    StrictXmlDocument(const StrictXmlDocument&) = delete;
    StrictXmlDocument& operator=(const StrictXmlDocument&) = delete;

    pugi::xml_node root() const { return doc_.document_element(); }

private:
    QByteArray utf8_;
    pugi::xml_document doc_;
};

// A document read as it arrives, never held whole: checked as
// StrictXmlDocument checks it, each outermost element named `tag` handed to
// `each` as a document of its own once it has ended (with every element of
// that name inside it), and the rest let go once it is checked. What comes
// before the fault of a document found faulty later has been handed over
// already: the caller keeps nothing of it then.
class StrictXmlStream {
public:
    using Each = std::function<void(pugi::xml_node)>;
    StrictXmlStream(QByteArray tag, Each each);
    ~StrictXmlStream();
    StrictXmlStream(const StrictXmlStream&) = delete;
    StrictXmlStream& operator=(const StrictXmlStream&) = delete;

    // The next bytes. Throws StrictXmlError (StrictXmlDocTypeError) as soon
    // as what came so far cannot begin a well-formed document, and what
    // `each` throws.
    void feed(QByteArrayView bytes);
    // The end of the document; throws StrictXmlError when it is not whole.
    void finish();
    // The root element's name, once its start tag has come.
    QByteArray root_name() const;

    struct State;

private:
    std::unique_ptr<State> d_;
};

namespace strict_xml {

// An element's text: its character data before its first child element
// (CDATA included); absent when it holds none (`<A/>`, `<A></A>`).
// White space alone is text.
bool has_text(pugi::xml_node el);
QString text_of(pugi::xml_node el);

// The first element along `path` below `el`, in document order, or a null
// node: "A" a child, "A/B" a child B of a child A, ".//A" A at any depth,
// ".//A/B" a child B of an A at any depth.
pugi::xml_node find_first(pugi::xml_node el, const char* path);

// Calls f on every element below `el` (not `el` itself) in document order,
// those named `tag` only unless it is null, until f returns false.
template <class F>
void walk_elements(pugi::xml_node el, const char* tag, F&& f)
{
    pugi::xml_node n = el.first_child();
    while (n && n != el) {
        if (n.type() == pugi::node_element && (!tag || std::strcmp(n.name(), tag) == 0) && !f(n))
            return;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != el && !n.next_sibling())
            n = n.parent();
        if (n != el)
            n = n.next_sibling();
    }
}

// Every element named `tag` at any depth: `el` itself when it is one, then
// those below it, in document order.
template <class F>
void for_each_at_any_depth(pugi::xml_node el, const char* tag, F&& f)
{
    if (el.type() == pugi::node_element && (!tag || std::strcmp(el.name(), tag) == 0))
        f(el);
    walk_elements(el, tag, [&](pugi::xml_node n) {
        f(n);
        return true;
    });
}

} // namespace strict_xml
