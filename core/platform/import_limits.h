#pragma once
// Rules every reader of files from outside follows (workbooks, CSV, XML
// parts): the caps, counted as the reader goes and checked before anything
// is allocated for what comes next, and the refusal of XML document types.
// A file over a cap fails at once with a sentence naming the limit.

#include <QString>
#include <QtGlobal>

#include <cstddef>

namespace pugi {
class xml_document;
}

namespace import_limits {

inline constexpr qint64 MAX_FILE_BYTES = 20 * 1024 * 1024;
inline constexpr qint64 MAX_PART_BYTES = 64 * 1024 * 1024; // one decompressed part of an archive
inline constexpr int MAX_ROWS = 100000;
inline constexpr int MAX_COLUMNS = 256;
// Cells the file holds, counted one by one (not the rectangle they span).
inline constexpr qint64 MAX_CELLS = 2000000;
// What parsing one XML part may allocate, its copy of the bytes included.
inline constexpr qint64 MAX_XML_MEMORY = 256 * 1024 * 1024;
// A PDF is read in place by its library, so its cap is its own.
inline constexpr qint64 MAX_PDF_BYTES = 100 * 1024 * 1024;
// A picture decoded or drawn from a file from outside (about 4 bytes a pixel).
inline constexpr qint64 MAX_IMAGE_PIXELS = 50 * 1000 * 1000;
// What the image decoders may allocate for one picture.
inline constexpr int MAX_IMAGE_MB = 256;
// Cells held in memory, the empty ones a row keeps before its last cell (or
// a library's whole grid) included: the memory cap, about 32 bytes a cell.
inline constexpr qint64 MAX_CELL_ROOM = 4000000;
// The text of one cell or field, in UTF-16 units: the most a spreadsheet
// program puts in a cell. A reader may ask for less.
inline constexpr qint64 MAX_CELL_CHARS = 32767;

// Counts what a reader takes from one sheet and refuses the sheet the moment
// a cap is passed. `what` names what the file should be ("a GSTR-2B
// statement"), `unit` what holds the cells ("sheet", "file").
class SheetBudget {
public:
    SheetBudget(QString what, QString unit, qint64 max_text = MAX_CELL_CHARS);

    // A row numbered `number` (from 1) is about to be kept.
    void take_row(qint64 number);
    // A cell at `column` (from 0; negative for a reference that names no
    // column) is about to be kept. `where` ("Line 7") replaces "The <unit>"
    // in the sentence when given.
    void take_cell(qint64 column, const QString& where = {});
    // A cell that holds no value is about to be passed over: it counts among
    // the cells the file holds, never for the sheet's width.
    void take_empty_cell();
    // Room for `count` more cells is about to be allocated.
    void take_room(qint64 count);
    // A cell's text of `chars` UTF-16 units is about to be kept; `where`
    // ("Line 7", "Row 7 of sheet April") names the row in the refusal.
    void take_text(qint64 chars, const QString& where) const;

private:
    QString subject(const QString& where) const;

    QString what_;
    QString unit_;
    qint64 max_text_;
    qint64 cells_ = 0;
    qint64 room_ = 0;
};

// Refuses a cell's text longer than `max_chars`, naming the row it stands in.
void check_cell_text(qint64 chars, qint64 max_chars, const QString& where, const QString& what);

// Refuses a workbook whose sheets a library allocates whole, every cell of
// each sheet's declared rectangle: `rows` by `columns` more cells on top of
// `room_so_far`. Returns the room taken with this sheet.
qint64 check_grid(qint64 rows, qint64 columns, qint64 room_so_far, const QString& what);

// Parses one XML part from outside, whatever its encoding. Entities are never
// expanded; a document type declaration anywhere is refused; the parse stops
// once it has allocated MAX_XML_MEMORY.
enum class XmlVerdict { Ok, HasDocumentType, Malformed, TooLarge };
XmlVerdict load_untrusted_xml(pugi::xml_document& doc, const char* data, std::size_t size);

} // namespace import_limits
