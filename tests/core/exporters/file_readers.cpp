/*
 * Turns written workbooks and PDFs back into plain structs that tests can compare. read_xlsx opens
 * the archive, loads the shared strings, styles and relationship targets, and only then walks the
 * sheets, because the cells and sheets refer to those by index or id. Cells are stored under their
 * reference, such as "B3", and XlsxSheetRead::row rebuilds a row from those keys. read_pdf takes
 * text from every page, but word boxes and the page size from the first page alone. An unreadable
 * file adds a test failure and returns the result as far as it got.
 */
#include "tests/core/exporters/file_readers.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>
#include <pugixml.hpp>
#include <zip.h>

#include <memory>

namespace {

// A part that is missing, cannot be opened or reads short comes back as an empty string. parse
// then fails on it, so callers need only that one check.
QString part(zip_t* z, const char* name)
{
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0)
        return {};
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f)
        return {};
    // The uncompressed size from zip_stat lets one read fetch the whole part; a read error returns
    // -1 and fails the size comparison below.
    QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
    const zip_int64_t got = zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    return got == static_cast<zip_int64_t>(st.size) ? QString::fromUtf8(bytes) : QString();
}

bool parse(pugi::xml_document& doc, const QString& xml)
{
    const QByteArray utf8 = xml.toUtf8();
    return bool(doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Joins every t element below the node, since rich text splits one string into runs: "Total" and "
// due" in two runs give "Total due".
QString all_text(const pugi::xml_node& n)
{
    QString s;
    for (const pugi::xpath_node& t : n.select_nodes(".//t"))
        s += QString::fromUtf8(t.node().text().get());
    return s;
}

// Reads the leading capital letters as a base-26 number with digits 1 to 26 and stops at the row
// number. "AB12" gives 1, then 1 * 26 + 2 = 28. A reference without letters gives 0.
int column_of(const QString& ref)
{
    int col = 0;
    for (const QChar ch : ref) {
        if (!ch.isLetter())
            break;
        col = col * 26 + (ch.toLatin1() - 'A' + 1);
    }
    return col;
}

// The inverse of column_of. There is no zero digit, hence the col - 1: 28 gives 27 % 26 = 1, "B",
// then 27 / 26 = 1, "A", so "AB"; 26 gives "Z" and stops. Zero or less gives an empty name.
QString column_name(int col)
{
    QString s;
    for (; col > 0; col = (col - 1) / 26)
        s.prepend(QChar('A' + (col - 1) % 26));
    return s;
}

// The cell formats in file order: a cell's "s" attribute is an index into xfs. read_styles also
// uses Xf to hold a font before the fill and number format are added.
struct Styles {
    struct Xf {
        QString num_format;
        bool bold = false;
        double size = 0;
        QString font_rgb;
        QString fill_rgb;
    };
    QVector<Xf> xfs;
};

Styles read_styles(const QString& xml)
{
    Styles out;
    pugi::xml_document doc;
    if (!parse(doc, xml))
        return out;
    const pugi::xml_node ss = doc.child("styleSheet");
    // Built-in formats are used by id without being declared in the file, so the common ones are
    // seeded here. Declared formats are added on top, and an unknown id looks up as empty, like
    // General.
    QMap<int, QString> formats{{0, {}}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}};
    for (pugi::xml_node f : ss.child("numFmts").children("numFmt"))
        formats[f.attribute("numFmtId").as_int()] = QString::fromUtf8(f.attribute("formatCode").value());
    QVector<Styles::Xf> fonts;
    // fontId is a position in this list, so each font is appended even when it lacks a size or
    // colour.
    for (pugi::xml_node f : ss.child("fonts").children("font")) {
        Styles::Xf x;
        x.bold = bool(f.child("b"));
        x.size = f.child("sz").attribute("val").as_double();
        x.font_rgb = QString::fromUtf8(f.child("color").attribute("rgb").value());
        fonts << x;
    }
    QStringList fills;
    for (pugi::xml_node f : ss.child("fills").children("fill")) {
        const pugi::xml_node p = f.child("patternFill");
        // A fill that is not solid still takes a place, as an empty string, or the later fillId
        // positions would shift.
        fills << (QString::fromUtf8(p.attribute("patternType").value()) == QLatin1String("solid")
                      ? QString::fromUtf8(p.child("fgColor").attribute("rgb").value())
                      : QString());
    }
    for (pugi::xml_node xf : ss.child("cellXfs").children("xf")) {
        Styles::Xf x = fonts.value(xf.attribute("fontId").as_int());
        x.fill_rgb = fills.value(xf.attribute("fillId").as_int());
        x.num_format = formats.value(xf.attribute("numFmtId").as_int());
        out.xfs << x;
    }
    return out;
}

} // namespace

// Looks through all cells for the row's last column, because the map sorts keys as text ("A10"
// before "A2") and a row is not contiguous in it. Gaps are then filled: cells A2 and C2 alone give
// three texts, the middle one empty.
QStringList XlsxSheetRead::row(int r) const
{
    int last = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        // The column name is rebuilt only for its length: "AB12" gives 28, "AB", two letters,
        // leaving "12".
        const QString digits = it.key().mid(column_name(column_of(it.key())).size());
        if (digits.toInt() == r)
            last = qMax(last, column_of(it.key()));
    }
    QStringList out;
    for (int c = 1; c <= last; ++c)
        out << cells.value(column_name(c) + QString::number(r)).text;
    return out;
}

XlsxRead read_xlsx(const QString& path)
{
    XlsxRead out;
    int err = 0;
    // The archive is only read, so zip_discard releases it on every return path without writing
    // anything.
    std::unique_ptr<zip_t, decltype(&zip_discard)> z(zip_open(path.toUtf8().constData(), ZIP_RDONLY, &err),
                                                     &zip_discard);
    if (!z) {
        ADD_FAILURE() << "not a zip: " << path.toStdString();
        return out;
    }
    QStringList shared;
    pugi::xml_document sst;
    // A workbook without shared strings is accepted: the list stays empty and no failure is added.
    if (parse(sst, part(z.get(), "xl/sharedStrings.xml")))
        for (pugi::xml_node si : sst.child("sst").children("si"))
            shared << all_text(si);
    const Styles styles = read_styles(part(z.get(), "xl/styles.xml"));

    pugi::xml_document rels;
    parse(rels, part(z.get(), "xl/_rels/workbook.xml.rels"));
    QMap<QString, QString> targets;
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship"))
        targets[QString::fromUtf8(r.attribute("Id").value())] = QString::fromUtf8(r.attribute("Target").value());

    pugi::xml_document wb;
    if (!parse(wb, part(z.get(), "xl/workbook.xml"))) {
        ADD_FAILURE() << "no workbook part in " << path.toStdString();
        return out;
    }
    for (pugi::xml_node s : wb.child("workbook").child("sheets").children("sheet")) {
        const QString name = QString::fromUtf8(s.attribute("name").value());
        out.sheet_names << name;
        // The entry is created before the sheet part is read, so a sheet whose part is missing can
        // still be looked up by name and is empty.
        XlsxSheetRead& sheet = out.sheets[name];
        pugi::xml_document ws;
        const QString target = targets.value(QString::fromUtf8(s.attribute("r:id").value()));
        if (!parse(ws, part(z.get(), ("xl/" + target).toUtf8().constData()))) {
            ADD_FAILURE() << "sheet part missing: " << target.toStdString();
            continue;
        }
        const pugi::xml_node root = ws.child("worksheet");
        // One col element can cover a range, so min 2 and max 4 set the width of columns 2, 3 and
        // 4.
        for (pugi::xml_node col : root.child("cols").children("col"))
            for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
                sheet.widths[c] = col.attribute("width").as_double();
        for (pugi::xml_node row : root.child("sheetData").children("row")) {
            for (pugi::xml_node c : row.children("c")) {
                XlsxCellRead cell;
                cell.present = true;
                const QString type = QString::fromUtf8(c.attribute("t").value());
                const QString v = QString::fromUtf8(c.child("v").text().get());
                cell.is_formula = bool(c.child("f"));
                // For type "s" the value is an index into the shared strings. "inlineStr" keeps
                // its text in the cell, and "str" is the text result of a formula. Any other type
                // with a value is read as a number.
                if (type == QLatin1String("s"))
                    cell.text = shared.value(v.toInt());
                else if (type == QLatin1String("inlineStr"))
                    cell.text = all_text(c.child("is"));
                else if (type == QLatin1String("str"))
                    cell.text = v;
                else if (!c.child("v").empty()) {
                    cell.is_number = true;
                    cell.number = v.toDouble();
                    cell.text = v;
                }
                const Styles::Xf xf = styles.xfs.value(c.attribute("s").as_int());
                cell.num_format = xf.num_format;
                cell.bold = xf.bold;
                cell.font_size = xf.size;
                cell.font_rgb = xf.font_rgb;
                cell.fill_rgb = xf.fill_rgb;
                const QString ref = QString::fromUtf8(c.attribute("r").value());
                // Skipped cells get no key, so at() returns them with present false and they do
                // not extend last_row. A formula without a stored result is kept.
                if (!cell.is_number && cell.text.isEmpty() && !cell.is_formula)
                    continue; // a styled blank
                sheet.cells[ref] = cell;
                sheet.last_row = qMax(sheet.last_row, row.attribute("r").as_int());
            }
        }
    }
    return out;
}

PdfRead read_pdf(const QString& path)
{
    PdfRead out;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    // A password-protected file can load and still be locked, so both states are checked before
    // pages are read.
    if (!doc || doc->isLocked()) {
        ADD_FAILURE() << "not a readable PDF: " << path.toStdString();
        return out;
    }
    out.pages = doc->numPages();
    for (int i = 0; i < out.pages; ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (i == 0) {
            out.first_page_size = page->pageSizeF();
            for (const std::unique_ptr<Poppler::TextBox>& box : page->textList())
                out.first_page_words << PdfWord{box->text(), box->boundingBox()};
        }
        // A null rectangle asks Poppler for the text of the whole page.
        out.page_texts << page->text(QRectF());
    }
    return out;
}
