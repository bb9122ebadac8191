/*
 * Reads a Word document's main part into paragraph texts and tables of cell texts. read_docx opens
 * the package, finds the main part and hands its body to a DocxWalker, which goes through the
 * blocks in order and flattens merged cells onto the grid. One budget lives as long as the walker,
 * so the limits it keeps run across all tables of the document.
 */
#include "core/formats/docx_reader.h"

#include "core/formats/zip_package.h"
#include "core/platform/import_limits.h"

#include <cstring>

namespace formats {
namespace {

// Compares the name with its prefix, so the w: names used below rely on the namespaces read_docx
// gives the package.
bool is(const pugi::xml_node& n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// The text of the runs below `node`: inside hyperlinks, insertions and
// fields too, but not in deleted text or drawings.
void run_text(const pugi::xml_node& node, QString& out)
{
    // Works from a list of known containers: an element not named here is passed over with all its
    // text.
    for (pugi::xml_node child : node.children()) {
        if (is(child, "w:r")) {
            for (pugi::xml_node part : child.children()) {
                if (is(part, "w:t"))
                    out += QString::fromUtf8(part.text().get());
                else if (is(part, "w:tab"))
                    out += u'\t';
                else if (is(part, "w:br") || is(part, "w:cr"))
                    out += u'\n';
            }
        } else if (is(child, "w:hyperlink") || is(child, "w:ins") || is(child, "w:smartTag")
                   || is(child, "w:fldSimple") || is(child, "w:sdt") || is(child, "w:sdtContent")) {
            run_text(child, out);
        }
    }
}

QString paragraph_text(const pugi::xml_node& p)
{
    QString out;
    run_text(p, out);
    return out;
}

class DocxWalker {
public:
    explicit DocxWalker(const ReadFor& reader)
        : max_text_(reader.max_cell_chars), budget_(reader.what, QStringLiteral("document"), reader.max_cell_chars)
    {
    }

    void body(const pugi::xml_node& node, DocxContent& out)
    {
        for (pugi::xml_node child : node.children()) {
            if (is(child, "w:p"))
                out.paragraphs.append(paragraph_text(child));
            else if (is(child, "w:tbl"))
                out.tables.append(table(child, out.tables.size() + 1));
            else if (is(child, "w:sdt"))
                body(child.child("w:sdtContent"), out);
        }
    }

private:
    TextTable table(const pugi::xml_node& tbl, qsizetype number)
    {
        TextTable rows;
        // Holds texts already carried down, so a merge over many rows passes its first text on row
        // by row.
        QStringList above; // the texts of the previous row, by grid column
        for (pugi::xml_node tr : tbl.children("w:tr")) {
            budget_.take_row(rows.size() + 1);
            QStringList row;
            for (pugi::xml_node tc : tr.children("w:tc")) {
                const pugi::xml_node props = tc.child("w:tcPr");
                // A missing span counts as 1, and zero or a negative value is raised to 1 so that
                // each cell takes a column.
                const int span = std::max(1, props.child("w:gridSpan").attribute("w:val").as_int(1));
                const pugi::xml_node merge = props.child("w:vMerge");
                // A vMerge without a value means "continue"; one marked "restart" begins a new
                // merge with its own text.
                const bool continues =
                    merge && std::strcmp(merge.attribute("w:val").as_string("continue"), "restart") != 0;
                QString text;
                if (continues) {
                    // The row's size is the grid column, as spans are written out. Under [A, A,
                    // B], a continuing cell of span 2 takes A twice and the next cell looks at
                    // column 2. With nothing above, the text is empty.
                    text = row.size() < above.size() ? above[row.size()] : QString();
                } else {
                    QStringList lines;
                    for (pugi::xml_node p : tc.children("w:p"))
                        lines.append(paragraph_text(p));
                    text = lines.join(u'\n');
                    if (text.size() > max_text_)
                        budget_.take_text(text.size(), QStringLiteral("Row %1 of table %2").arg(rows.size() + 1).arg(number));
                }
                for (int i = 0; i < span; ++i) {
                    // Charged per grid column, so a wide span costs as much as that many cells.
                    budget_.take_cell(row.size());
                    budget_.take_room(1);
                    row.append(text);
                }
            }
            above = row;
            rows.append(row);
        }
        return rows;
    }

    qint64 max_text_;
    import_limits::SheetBudget budget_;
};

} // namespace

DocxContent read_docx(const QString& path, const ReadFor& reader)
{
    const ZipPackage zip(path, reader, document_namespaces());
    const pugi::xml_document doc = zip.xml(zip.main_part(QStringLiteral("word/document.xml")));
    DocxContent out;
    // pugixml gives a null node for a missing element, so a document without a body yields empty
    // content.
    DocxWalker(reader).body(doc.child("w:document").child("w:body"), out);
    return out;
}

} // namespace formats
