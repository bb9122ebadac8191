// The Word reader: body paragraphs and tables in document order, spanned and
// merged cells, and the caps on what a document from outside may hold.

#include "core/formats/docx_reader.h"
#include "core/platform/import_limits.h"
#include "tests/support/test_env.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>

namespace {

// Both strings resurface in the refusals expected below: "a test" ends "too wide for a test", and
// "a Word document" completes "can't be read as a Word document".
const formats::ReadFor DOCX_READ_FOR{QStringLiteral("a test"), QStringLiteral("a Word document")};

// The body goes in as raw markup, and the prolog comes before the root element, the one place
// where XML allows a DOCTYPE.
std::string document(const std::string& body, const std::string& prolog = "<?xml version=\"1.0\"?>")
{
    return prolog
           + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body
           + "</w:body></w:document>";
}
std::string p(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
// Text is not escaped, so "&e;" stays an entity reference.
std::string r(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }
std::string tc(const std::string& content, const std::string& props = {})
{
    return "<w:tc>" + (props.empty() ? std::string() : "<w:tcPr>" + props + "</w:tcPr>") + content + "</w:tc>";
}
std::string tr(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
std::string tbl(const std::string& rows) { return "<w:tbl>" + rows + "</w:tbl>"; }

} // namespace

class DocxReaderTest : public TempEnvTest {
protected:
    QString write(const std::string& body) const
    {
        // The one entry passed is the main part, with no content types or relationships beside it.
        // Each call reuses the path doc.docx, so read one document before writing the next.
        return zip_fixture::write(env.path(QStringLiteral("doc.docx")), {{"word/document.xml", body}});
    }
};

TEST_F(DocxReaderTest, ParagraphsAndTablesInDocumentOrder)
{
    const std::string nested = tbl(tr(tc(p(r("nested")))));
    // Head spans two grid columns, so the first row's two cells fill three places: Head, Head, X.
    // The bare vMerge continues the restart above it and repeats M, while the last row has no
    // vMerge and stays blank.
    const std::string body =
        p(r("First")) + tbl(tr(tc(p(r("Head")), "<w:gridSpan w:val=\"2\"/>") + tc(p(r("X"))))
                            + tr(tc(p(r("M")), "<w:vMerge w:val=\"restart\"/>") + tc(p(r("a"))) + tc(p(r("b"))))
                            + tr(tc(p(""), "<w:vMerge/>") + tc(p(r("c")) + p(r("two"))) + tc(p(r("d")) + nested))
                            + tr(tc(p("")) + tc(p("")) + tc(p(""))))
        + p(r("  ")) + p(r("Sec") + "<w:r><w:tab/><w:t>ond</w:t><w:br/><w:t>line</w:t></w:r>")
        + p("<w:hyperlink><w:r><w:t>linked</w:t></w:r></w:hyperlink><w:del><w:r><w:delText>gone</w:delText></w:r></w:del>")
        + "<w:sdt><w:sdtContent>" + p(r("Inside")) + "</w:sdtContent></w:sdt>" + tbl("");
    const formats::DocxContent doc = formats::read_docx(write(document(body)), DOCX_READ_FOR);
    EXPECT_EQ(doc.paragraphs, QStringList({"First", "  ", "Sec\tond\nline", "linked", "Inside"}));
    // The nested table adds neither an entry here nor text to cell d, while the table without rows
    // still counts, as an empty one.
    ASSERT_EQ(doc.tables.size(), 2);
    const formats::TextTable expected = {
        {"Head", "Head", "X"}, {"M", "a", "b"}, {"M", "c\ntwo", "d"}, {"", "", ""}};
    EXPECT_EQ(doc.tables[0], expected);
    EXPECT_TRUE(doc.tables[1].isEmpty());
}

TEST_F(DocxReaderTest, HostileDocumentsAreRefusedWithASentence)
{
    // The span claims 2000000000 columns from a single cell, and its sentence takes the cap from
    // MAX_COLUMNS, so the case follows a changed limit.
    const std::pair<std::string, QString> cases[] = {
        {document(p(r("&e;")), "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"),
         QStringLiteral("This file can't be read as a Word document: it carries a document type declaration.")},
        {document(tbl(tr(tc(p(r("wide")), "<w:gridSpan w:val=\"2000000000\"/>")))),
         QStringLiteral("The document is wider than %1 columns, too wide for a test.").arg(import_limits::MAX_COLUMNS)},
        {"<w:document", QStringLiteral("This file can't be read as a Word document: the part word/document.xml is not well-formed.")},
    };
    // The init-capture gives the lambda an ordinary reference, since C++17 does not let a lambda
    // capture a structured binding.
    for (const auto& [body, sentence] : cases)
        EXPECT_EQ(user_error_of([&, &text = body] { formats::read_docx(write(text), DOCX_READ_FOR); }), sentence)
            << body.substr(0, 60);
    // Built without write(), which always stores word/document.xml; here the archive opens but
    // lacks that part.
    const QString no_body = zip_fixture::write(env.path(QStringLiteral("empty.docx")), {{"other.xml", "<x/>"}});
    EXPECT_EQ(user_error_of([&] { formats::read_docx(no_body, DOCX_READ_FOR); }),
              QStringLiteral("This file can't be read as a Word document: the part word/document.xml is missing."));
}
