/*
 * Reads an XML Spreadsheet 2003 file into rows of typed cells. The constructor parses the whole
 * file once and keeps a node handle and a name for each worksheet, at the same index in two lists.
 * read_sheet then walks one sheet's rows and cells, works out their places from ss:Index and
 * ss:MergeAcross, and converts each value by its ss:Type. The handles point into doc_, which
 * therefore has to live as long as they are used, and one budget_ serves every read_sheet call on
 * the workbook.
 */
#include "core/formats/xml_spreadsheet_reader.h"

#include "core/formats/xml_names.h"

#include <cmath>
#include <cstring>
#include <string>

namespace formats {
namespace {

const XmlNamespaces& xml_spreadsheet_names()
{
    static const XmlNamespaces names{{XML_SPREADSHEET_NAMESPACE, "ss"}};
    return names;
}

// The format's attribute, as Excel writes it (ss:Index) or, from writers
// that leave the prefix out, bare.
pugi::xml_attribute ss_attribute(const pugi::xml_node& el, const char* local)
{
    const pugi::xml_attribute a = el.attribute((std::string("ss:") + local).c_str());
    return a ? a : el.attribute(local);
}

// Every text below an element: rich text is a run of formatting elements.
struct SsTextGatherer : pugi::xml_tree_walker {
    // UTF-8 bytes are joined first and decoded once at the end, so "To" in a bold element followed
    // by "tal" gives "Total".
    QByteArray out;
    bool for_each(pugi::xml_node& n) override
    {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            out += n.value();
        // Returning false would end the whole traversal at this node.
        return true;
    }
};

QString ss_plain_text(pugi::xml_node el)
{
    SsTextGatherer gather;
    el.traverse(gather);
    return QString::fromUtf8(gather.out);
}

} // namespace

XmlSpreadsheetWorkbook::XmlSpreadsheetWorkbook(const QString& path, const ReadFor& reader)
    : reader_(reader), budget_(reader.what, QStringLiteral("sheet"), reader.max_cell_chars)
{
    load_outside_xml(doc_, read_capped_file(path, reader, import_limits::MAX_FILE_BYTES), reader,
                     QStringLiteral("the file"), xml_spreadsheet_names());
    const pugi::xml_node root = doc_.document_element();
    // The parse has already respelt the names, so this accepts the root whether the file wrote it
    // with a prefix or through a default namespace.
    if (std::strcmp(root.name(), "ss:Workbook") != 0)
        refuse(reader, QStringLiteral("it is not an XML Spreadsheet workbook."));
    for (pugi::xml_node sheet : root.children("ss:Worksheet")) {
        sheets_.push_back(sheet);
        names_.append(QString::fromUtf8(ss_attribute(sheet, "Name").value()));
    }
}

SheetRows XmlSpreadsheetWorkbook::read_sheet(int index)
{
    SheetRowsKept rows(budget_);
    const QDateTime epoch = serial_epoch();
    qint64 last_number = 0;
    for (pugi::xml_node row : sheets_.at(size_t(index)).child("ss:Table").children("ss:Row")) {
        // Places count from 1; one given at or before the place so far is the next one.
        qint64 number = ss_attribute(row, "Index").as_llong(last_number + 1);
        // Rows without Index, with Index 5, without, and with Index 3 are numbered 1, 5, 6 and 7.
        // An Index of zero or below also falls back to the next number.
        if (number <= last_number)
            number = last_number + 1;
        last_number = number;
        const QString where = QStringLiteral("Row %1 of sheet %2").arg(number).arg(names_.at(index));
        SheetRow cells;
        bool valued = false;
        qint64 col = 0; // the next place, from 0
        for (pugi::xml_node c : row.children("ss:Cell")) {
            const qint64 given = ss_attribute(c, "Index").as_llong(0);
            // Index counts from 1 and col from 0: Index 3 in a fresh row sets col to 2. An Index
            // at or before the last place used is ignored, so it cannot point back at an earlier
            // cell.
            if (given > col)
                col = given - 1;
            const qint64 across = std::max<qint64>(0, ss_attribute(c, "MergeAcross").as_llong(0));
            const pugi::xml_node data = c.child("ss:Data");
            // The cell's own place is saved before col moves past it and the columns it covers: a
            // cell at 0 with MergeAcross 2 puts the next one at 3. The covered width is capped at
            // MAX_COLUMNS, and a negative one counts as 0.
            const qint64 at = col;
            col += 1 + std::min<qint64>(across, import_limits::MAX_COLUMNS);
            // A cell without data takes no room however it is styled: a
            // sheet is as wide as its cells with a value.
            if (!data) {
                budget_.take_empty_cell();
                continue;
            }
            budget_.take_cell(at, where);
            const char* type = ss_attribute(data, "Type").value();
            const QString text = ss_plain_text(data);
            if (text.size() > reader_.max_cell_chars)
                budget_.take_text(text.size(), where);
            SheetCell cell;
            if (std::strcmp(type, "Number") == 0) {
                bool ok = false;
                const double d = text.trimmed().toDouble(&ok);
                cell.kind = ok && std::isfinite(d) ? CellKind::Number : CellKind::Text;
                if (cell.kind == CellKind::Number)
                    cell.number = d;
                else
                    cell.text = text;
            } else if (std::strcmp(type, "DateTime") == 0) {
                QDateTime when = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
                if (when.isValid()) {
                    // Text without a zone is parsed as local time. Setting UTC keeps the same
                    // clock reading and takes local daylight saving shifts out of the difference
                    // below.
                    when.setTimeSpec(Qt::UTC);
                    cell.kind = CellKind::DateTime;
                    cell.when = when;
                    // Milliseconds over those in a day: 36 hours after the epoch gives 1.5.
                    cell.number = double(epoch.msecsTo(when)) / 86400000.0;
                } else {
                    cell.kind = CellKind::Text;
                    cell.text = text;
                }
            } else if (std::strcmp(type, "Boolean") == 0) {
                cell.kind = CellKind::Logical;
                // "1" and "true" in any case give 1; any other text gives 0.
                cell.number = text.trimmed() == u"1" || text.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
            } else {
                // String, Error, an unknown type and a missing one all end here with their text as
                // it stands.
                cell.kind = CellKind::Text;
                cell.text = text;
            }
            cell_at(cells, at, budget_) = std::move(cell);
            valued = true;
        }
        // A row without a single value is not kept, but it has used up its number, so later rows
        // keep their places.
        if (valued)
            rows.keep(number, std::move(cells));
    }
    return rows.take();
}

} // namespace formats
