// XML from outside is read as XML 1.0 says: document types (external
// entities, entity expansion), undeclared entities, characters and character
// references XML forbids, broken UTF-8 and what pugixml alone would accept
// are refused with their line and column; the encodings Tally writes are
// read, and so are the control character references TallyPrime writes,
// left out of the text.

#include "core/migration/strict_xml.h"
#include "tests/support/qstring_print.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <functional>
#include <sstream>

namespace {

// One document to refuse. The error's text is matched at its two ends, message at the start and
// where at the end, so the wording between them is free. An empty where matches any end, as in the
// CutOff rows. The name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
struct XmlRefusedCase {
    const char* name;
    QByteArray xml;
    const char* message; // the start of the message
    const char* where;   // "(line L, column C)"
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const XmlRefusedCase& c, std::ostream* os) { *os << c.name; }

class StrictXmlRefuses : public ::testing::TestWithParam<XmlRefusedCase> {};

// A document read as it arrives, `step` bytes at a time (all at once for 0),
// its elements named A handed over.
void read_streamed(const QByteArray& xml, qsizetype step, const StrictXmlStream::Each& each = [](pugi::xml_node) {})
{
    // The stream keeps what it has read between calls to feed(), so one object has to take all
    // pieces of a document in order.
    StrictXmlStream stream("A", each);
    // The last piece is cut to what is left, since sliced() must stay within the view: 16 bytes in
    // steps of 7 go in as 7, 7 and 2. A step of 0 takes the whole size in one turn, and an empty
    // document gets no turn at all.
    for (qsizetype at = 0; at < xml.size(); at += step ? step : xml.size())
        stream.feed(QByteArrayView(xml).sliced(at, std::min(step ? step : xml.size(), xml.size() - at)));
    // Only here can the stream know that no more bytes will come, so the Empty row, for which
    // feed() is never called, is refused by this call.
    stream.finish();
}

// The document refused whole, and read as it arrives in every size of piece.
TEST_P(StrictXmlRefuses, NamingTheFaultAndWhereItIs)
{
    const XmlRefusedCase& c = GetParam();
    // One byte at a time splits every tag, reference and multi-byte character between two calls,
    // and seven bytes puts the cuts elsewhere. The fault and its place must come out the same, so
    // the stream has to count lines and columns across pieces.
    const std::pair<const char*, std::function<void()>> readers[] = {
        {"whole", [&] { StrictXmlDocument doc(c.xml); }},
        {"streamed", [&] { read_streamed(c.xml, 0); }},
        {"streamed a byte at a time", [&] { read_streamed(c.xml, 1); }},
        {"streamed seven bytes at a time", [&] { read_streamed(c.xml, 7); }},
    };
    for (const auto& [how, read] : readers) {
        // Each reader has a try of its own, so one that accepts the document is reported by name
        // and the others still run.
        try {
            read();
            ADD_FAILURE() << how << ": accepted";
        } catch (const StrictXmlError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << how << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(QString::fromUtf8(c.where))) << how << ": " << e.message().toStdString();
            // The check works both ways: a document type must raise the derived error, and no
            // other fault may, so that a caller can tell the two apart by type.
            const bool doctype = dynamic_cast<const StrictXmlDocTypeError*>(&e) != nullptr;
            EXPECT_EQ(doctype, QByteArray(c.message).startsWith("A document type")) << how;
        }
    }
}

// Columns count characters, not bytes: in RawControlCharacter the é takes two bytes, yet U+000B is
// at column 6. RawNul passes its length of 10, because a QByteArray made from the bare literal
// would end at the zero byte. The rows that speak of a piece put the fault outside or inside an
// element named A, the one the stream hands over, since both must be refused with places counted
// from the start of the document: in MismatchedAroundAPiece the C of the wrong end tag is at
// column 24.
INSTANTIATE_TEST_SUITE_P(
    Hostile, StrictXmlRefuses,
    ::testing::Values(
        XmlRefusedCase{"ExternalEntity",
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE ENVELOPE [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n"
                    "<ENVELOPE><DATA>&xxe;</DATA></ENVELOPE>",
                    "A document type declaration", "(line 2, column 1)"},
        XmlRefusedCase{"EntityExpansion",
                    "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;\">"
                    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><ENVELOPE>&lol3;</ENVELOPE>",
                    "A document type declaration", "(line 1, column 1)"},
        XmlRefusedCase{"UndeclaredEntity", "<ENVELOPE>\n  <NAME>A &nbsp; B</NAME></ENVELOPE>",
                    "A reference to the undeclared entity 'nbsp'", "(line 2, column 11)"},
        XmlRefusedCase{"NulReference", "<ENVELOPE><NAME>Sharma&#0;</NAME></ENVELOPE>",
                    "A reference to a character XML does not allow (&#0;)", "(line 1, column 23)"},
        XmlRefusedCase{"NonCharacterReference", "<E>&#xFFFE;</E>", "A reference to a character XML does not allow (&#xFFFE;)",
                    "(line 1, column 4)"},
        XmlRefusedCase{"NulReferenceInHex", "<E A=\"x&#x0;\"/>", "A reference to a character XML does not allow (&#x0;)",
                    "(line 1, column 8)"},
        XmlRefusedCase{"SurrogateReference", "<E>&#xD800;</E>", "A reference to a character XML does not allow",
                    "(line 1, column 4)"},
        XmlRefusedCase{"ReferenceBeyondUnicode", "<E>&#1114112;</E>", "A reference to a character XML does not allow",
                    "(line 1, column 4)"},
        XmlRefusedCase{"RawControlCharacter", QByteArray("<E>\xC3\xA9t\x0B</E>"),
                    "A character XML does not allow (U+000B)", "(line 1, column 6)"},
        XmlRefusedCase{"RawNul", QByteArray("<E>a\0b</E>", 10), "A character XML does not allow (U+0000)",
                    "(line 1, column 5)"},
        XmlRefusedCase{"NotUtf8", QByteArray("<E>caf\xE9</E>"), "Bytes that are not UTF-8 text", "(line 1, column 7)"},
        XmlRefusedCase{"OverlongUtf8", QByteArray("<E>\xC0\xBC</E>"), "Bytes that are not UTF-8 text",
                    "(line 1, column 4)"},
        XmlRefusedCase{"BareAmpersand", "<E>Mehta & Sons</E>", "An '&' that does not begin a reference",
                    "(line 1, column 10)"},
        XmlRefusedCase{"LessThanInAttribute", "<E A=\"a<b\"/>", "'<' in an attribute value", "(line 1, column 8)"},
        XmlRefusedCase{"CdataEndInText", "<E>a]]>b</E>", "']]>' in text", "(line 1, column 5)"},
        XmlRefusedCase{"SecondRoot", "<A>\n</A><B/>", "A second root element", "(line 2, column 5)"},
        XmlRefusedCase{"TextAfterRoot", "<A/>trailing", "Text outside the root element", "(line 1, column 5)"},
        XmlRefusedCase{"TextBeforeRoot", "\n &amp;<A/>", "Text outside the root element", "(line 2, column 2)"},
        XmlRefusedCase{"AttributeTwice", "<A N=\"1\" N=\"2\"/>", "The attribute N given twice", "(line 1, column 2)"},
        XmlRefusedCase{"MismatchedTags", "<ENVELOPE>\n<A></B></ENVELOPE>", "Start-end tags mismatch", "(line 2, column 6)"},
        XmlRefusedCase{"CutOff", "<ENVELOPE><A>", "Start-end tags mismatch", ""},
        XmlRefusedCase{"Empty", "", "No document element found", "(line 1, column 1)"},
        XmlRefusedCase{"DoubleHyphenInComment", "<!-- a -- b --><A/>", "'--' inside a comment", "(line 1, column 8)"},
        XmlRefusedCase{"MismatchedAroundAPiece", "<ENVELOPE><B><A>1</A></C></ENVELOPE>", "Start-end tags mismatch",
                    "(line 1, column 24)"},
        XmlRefusedCase{"BrokenTagOutsideAPiece", "<ENVELOPE><B X><A/></B></ENVELOPE>", "Error parsing element attribute",
                    "(line 1, column 16)"},
        XmlRefusedCase{"BrokenTagInsideAPiece", "<ENVELOPE><A><B X/></A></ENVELOPE>", "Error parsing element attribute",
                    "(line 1, column 19)"},
        XmlRefusedCase{"AttributeTwiceOutsideAPiece", "<ENVELOPE>\n<B N=\"1\" N=\"2\"><A/></B></ENVELOPE>",
                    "The attribute N given twice", "(line 2, column 2)"},
        XmlRefusedCase{"AttributeTwiceInsideAPiece", "<ENVELOPE><A><B N=\"1\" N=\"2\"/></A></ENVELOPE>",
                    "The attribute N given twice", "(line 1, column 15)"},
        XmlRefusedCase{"CutOffInsideAPiece", "<ENVELOPE><A><B>", "Start-end tags mismatch", ""},
        XmlRefusedCase{"UnsupportedEncoding", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><A/>",
                    "The character encoding x-nothing is not supported", "."}),
    [](const ::testing::TestParamInfo<XmlRefusedCase>& info) { return std::string(info.param.name); });

TEST(StrictXml, ReadsTheEncodingsOfItsByteOrderMarkOrDeclaration)
{
    // The declaration names no encoding, so the same text can be encoded in each way without
    // contradicting itself.
    const QString text = QStringLiteral("<?xml version=\"1.0\"?><E N=\"Caf\u00e9\">\u20b9 Sharma &amp; Co</E>");
    // The encoder writes a byte order mark only when asked to. Its call gives a proxy that does
    // the work on conversion, hence the explicit QByteArray.
    const auto encoded = [&](QStringConverter::Encoding e, bool bom) {
        QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(enc(text));
    };
    // The last row has neither a mark nor a named encoding, so only the pattern of its bytes can
    // tell what it is.
    const std::pair<const char*, QByteArray> cases[] = {
        {"utf-8", text.toUtf8()},
        {"utf-8 with mark", encoded(QStringConverter::Utf8, true)},
        {"utf-16le with mark", encoded(QStringConverter::Utf16LE, true)},
        {"utf-16be with mark", encoded(QStringConverter::Utf16BE, true)},
        {"utf-16le without mark", encoded(QStringConverter::Utf16LE, false)},
    };
    for (const auto& [name, bytes] : cases) {
        const StrictXmlDocument doc(bytes);
        // Text and attribute are both looked at. pugixml holds them as UTF-8 whatever the document
        // came in, which is why the attribute below is read with fromUtf8.
        EXPECT_EQ(strict_xml::text_of(doc.root()), QStringLiteral("\u20b9 Sharma & Co")) << name;
        EXPECT_EQ(QString::fromUtf8(doc.root().attribute("N").value()), QStringLiteral("Caf\u00e9")) << name;
    }
    // The lone byte E9 is refused as broken UTF-8 in the NotUtf8 row; here the declared encoding
    // makes it an é.
    const StrictXmlDocument latin(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><E>Caf\xE9</E>"));
    EXPECT_EQ(strict_xml::text_of(latin.root()), QStringLiteral("Caf\u00e9"));
    // Allowed references and characters come through as themselves.
    const StrictXmlDocument refs(QByteArray("<E>&#9;&#x20AC;&lt;&gt;&apos;&quot;\xF0\x9F\x98\x80</E>"));
    // The tab is a control character XML allows, so its reference is kept. The last character lies
    // beyond U+FFFF and takes two units in a QString.
    EXPECT_EQ(strict_xml::text_of(refs.root()), QStringLiteral("\t\u20ac<>'\"") + QString::fromUtf8("\xF0\x9F\x98\x80"));
}

// TallyPrime writes "&#4;" before the values it keeps for itself; every
// reference to a control character is left out, in text and attributes
// alike, and what follows still names its place rightly.
TEST(StrictXml, ControlCharacterReferencesAreLeftOut)
{
    // Of the references in X, those to 27, 31, 1, 8, 11, 12 and 14 vanish and the one to 9 stays,
    // which leaves "abcd", a tab and "e". A reference to 0 is not among the forgiven ones: the
    // NulReference row has it refused.
    const StrictXmlDocument doc(QByteArray("<ENVELOPE><LEDGER NAME=\"&#4; Any\">\n"
                                           "<TAXCLASSIFICATIONNAME>&#4; Not Applicable</TAXCLASSIFICATIONNAME>\n"
                                           "<X>a&#x1B;b&#31;c&#1;&#8;&#11;&#12;&#14;d&#9;e</X></LEDGER></ENVELOPE>"));
    const pugi::xml_node ledger = doc.root().child("LEDGER");
    // Only the reference goes. The blank after it is part of the value and stays, so a caller that
    // wants the bare word has to trim.
    EXPECT_EQ(QString::fromUtf8(ledger.attribute("NAME").value()), QStringLiteral(" Any"));
    EXPECT_EQ(strict_xml::text_of(ledger.child("TAXCLASSIFICATIONNAME")), QStringLiteral(" Not Applicable"));
    EXPECT_EQ(strict_xml::text_of(ledger.child("X")), QStringLiteral("abcd\te"));
    // The document is still refused for what XML forbids after one.
    try {
        StrictXmlDocument refused(QByteArray("<E>&#4;\n<A>&bogus;</A></E>"));
        ADD_FAILURE() << "accepted";
    } catch (const StrictXmlError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A reference to the undeclared entity 'bogus' (line 2, column 4)"));
    }
}

// Read as it arrives, in pieces of any size, a document gives each element
// named A (and those inside it) as its tree gives them, in the encodings
// Tally writes, with control character references left out.
TEST(StrictXml, AStreamHandsOverTheElementsTheTreeHolds)
{
    // Four elements named A count here: 1, 2 inside it, 3 and 4. The one in the CDATA section is
    // text and the one in the processing instruction is part of that instruction, so a search for
    // the bare tag would find too many. The single blank in C checks that text made only of white
    // space survives.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!-- Tally --><ENVELOPE V=\"1\"><HEADER>x &amp; y</HEADER><BODY>"
        "<M><A id=\"1\" N=\"Caf\u00e9\">\u20b9 one<B>&#4; two</B><A id=\"2\"/></A></M>"
        "<M><![CDATA[<A>not an element</A>]]></M><A id=\"3\"/><X><A id=\"4\"><C> </C></A></X>"
        "<?pi <A id=\"5\"/> ?></BODY></ENVELOPE>\n");
    const auto encoded = [&](QStringConverter::Encoding e, bool bom) {
        QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(enc(text));
    };
    // Each element named A as written back out, with its place in its tree.
    const auto written = [](pugi::xml_node n) {
        // Raw format adds no indentation or line breaks, so two elements print alike only if their
        // names, attributes, text and children agree.
        std::ostringstream out;
        n.print(out, "", pugi::format_raw);
        return QString::fromStdString(out.str());
    };
    // The Latin-1 row is a document of its own, with a single A, because that encoding has no
    // rupee sign.
    const std::pair<const char*, QByteArray> documents[] = {
        {"utf-8", text.toUtf8()},
        {"utf-8 with mark", encoded(QStringConverter::Utf8, true)},
        {"utf-16le with mark", encoded(QStringConverter::Utf16LE, true)},
        {"utf-16be without mark", encoded(QStringConverter::Utf16BE, false)},
        {"latin-1", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ENVELOPE><A N=\"Caf\xE9\"/></ENVELOPE>")},
    };
    for (const auto& [name, bytes] : documents) {
        // The tree built from the whole document sets what the stream has to match.
        const StrictXmlDocument whole(bytes);
        QStringList want;
        strict_xml::for_each_at_any_depth(whole.root(), "A", [&](pugi::xml_node n) { want << written(n); });
        // Guards the comparison below: if the tree held no A, two empty lists would agree. The
        // view compares the characters of the name, where == on the pointers would compare
        // addresses.
        EXPECT_EQ(want.size(), QByteArrayView(name) == "latin-1" ? 1 : 4) << name;
        // Steps of 1 and 3 cut through UTF-16 units and multi-byte characters, 64 leaves whole
        // tags in a piece, and 0 feeds everything at once.
        for (const qsizetype step : {qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(64)}) {
            QStringList seen;
            // The stream hands over the outer A with the inner one still inside it, so the walk
            // below has to find id 2. Were the inner one handed over as well, it would be seen
            // twice and the lists would differ. Each node is turned into text before the callback
            // returns, so no node is kept.
            StrictXmlStream stream("A", [&](pugi::xml_node piece) {
                strict_xml::for_each_at_any_depth(piece, "A", [&](pugi::xml_node n) { seen << written(n); });
            });
            for (qsizetype at = 0; at < bytes.size(); at += step ? step : bytes.size())
                stream.feed(QByteArrayView(bytes).sliced(at, std::min(step ? step : bytes.size(), bytes.size() - at)));
            stream.finish();
            EXPECT_EQ(seen, want) << name << " in pieces of " << step;
            EXPECT_EQ(stream.root_name(), QByteArray("ENVELOPE")) << name;
        }
    }
}

TEST(StrictXml, ElementsFoundByPathAndAtAnyDepthInDocumentOrder)
{
    // The elements named B lie at different depths, 1 and 4 under a child of the root and 2 one
    // level further down, so that a walk by levels would give another order than the document's.
    const StrictXmlDocument doc(QByteArrayLiteral(
        "<R><A><B id=\"1\"/></A><X><A><B id=\"2\"/></A></X><BODY><DATA id=\"3\"/></BODY><A><B id=\"4\"/></A></R>"));
    const pugi::xml_node r = doc.root();
    const auto id = [](pugi::xml_node n) { return QString::fromUtf8(n.attribute("id").value()); };
    // Each step of a plain path goes to direct children, and the first match wins: 1, not 4.
    EXPECT_EQ(id(strict_xml::find_first(r, "A/B")), QStringLiteral("1"));
    EXPECT_EQ(id(strict_xml::find_first(r, "X/A/B")), QStringLiteral("2"));
    // The leading ".//" lets the path begin at any depth below the start.
    EXPECT_EQ(id(strict_xml::find_first(r, ".//BODY/DATA")), QStringLiteral("3"));
    // No B is a direct child of the root. A search that fails gives an empty node, which is false,
    // rather than an error.
    EXPECT_FALSE(strict_xml::find_first(r, "B"));
    EXPECT_FALSE(strict_xml::find_first(r, ".//R")); // below, never the element itself
    QStringList seen;
    strict_xml::for_each_at_any_depth(r, "B", [&](pugi::xml_node n) { seen << id(n); });
    EXPECT_EQ(seen, QStringList({"1", "2", "4"}));
    seen.clear();
    strict_xml::for_each_at_any_depth(strict_xml::find_first(r, "A"), "A", [&](pugi::xml_node) { seen << "A"; });
    EXPECT_EQ(seen, QStringList({"A"})); // the element itself when it is one
}

} // namespace
