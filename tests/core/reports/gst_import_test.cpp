// Reading GSTR-2B statements: workbooks and CSV files written here, and
// hostile workbooks that must be refused.

#include "core/country/india.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"
#include "core/reports/gst_import.h"
#include "tests/support/test_env.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/zip_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using zip_fixture::Parts;

// A minimal workbook: sheets by name, each given as its <sheetData> inner XML.
Parts workbook(const std::vector<std::pair<std::string, std::string>>& sheets, const std::string& shared = {})
{
    // Parts maps a path inside the zip to its text, so a test can replace or add a single part
    // before the file is written.
    Parts p;
    std::string list, rels;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // The same number ties a sheet together: the first one has sheetId 1, relationship rId1
        // and the part sheet1.xml. If they drift apart, the name no longer leads to its cells.
        const std::string n = std::to_string(i + 1);
        list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\" Type=\"ws\"/>";
        p["xl/worksheets/sheet" + n + ".xml"] =
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            + sheets[i].second + "</sheetData></worksheet>";
    }
    // Written after the loop, when the list of sheets is complete. Sheets stand in the order
    // given, which matters to tests about which one is picked.
    p["xl/workbook.xml"] = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                           + list + "</sheets></workbook>";
    p["xl/_rels/workbook.xml.rels"] = "<Relationships>" + rels + "</Relationships>";
    // Two cell styles: index 0 is a general number, and index 1 uses built-in format 14, a date. A
    // cell made with style 1 is therefore a date serial.
    p["xl/styles.xml"] = "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    // With no shared strings given, the part is left out altogether, as the text cells made below
    // carry their own text.
    if (!shared.empty())
        p["xl/sharedStrings.xml"] = "<sst>" + shared + "</sst>";
    return p;
}

// The text goes into the XML unescaped, so a caller can put an entity reference such as &e; in it,
// and must escape a literal & or < itself.
std::string is(const std::string& ref, const std::string& text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// The value is passed as text, so a test can write things a double would not keep, such as "1e308"
// or "INF". `style` is an index into the cellXfs above.
std::string n(const std::string& ref, const std::string& value, int style = 0)
{
    return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + value + "</v></c>";
}
std::string row(int r, const std::string& cells) { return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>"; }
// Fixes the columns the workbook tests count on: GSTIN in A, invoice number in B, date in C,
// taxable value in E, and the three taxes in F, G and H.
std::string header_row(int r)
{
    const std::string s = std::to_string(r);
    return row(r, is("A" + s, "GSTIN of supplier") + is("B" + s, "Invoice number") + is("C" + s, "Invoice Date")
                      + is("D" + s, "Invoice Value") + is("E" + s, "Taxable Value") + is("F" + s, "Integrated Tax")
                      + is("G" + s, "Central Tax") + is("H" + s, "State/UT Tax"));
}

} // namespace

// Adds writers for files in the test's own environment and a way to read a refusal as text.
class GstImportTest : public TempEnvTest {
protected:
    QString write_zip(const QString& name, const Parts& parts) const { return zip_fixture::write(env.path(name), parts); }
    QString write_text(const QString& name, const QByteArray& bytes) const { return env.write_file(name, bytes); }
    // Returns the message of the UserError, or an empty string when the file was read. Another
    // kind of exception is not caught here, so it fails the test.
    static QString refusal(const QString& path)
    {
        try {
            gst_import::parse_gstr2b(path);
        } catch (const UserError& e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(GstImportTest, WorkbookReadsTheFirstB2bSheetBelowItsTitleRows)
{
    // The titles stand on row 3, below a heading and a missing row. The rows after them mix good
    // invoices with a repeated title row, a total and an invoice with a blank GSTIN.
    const std::string data =
        row(1, is("A1", "Goods and Services Tax - GSTR-2B")) + header_row(3)
        + row(4, is("A4", " 07aaacr5055k1z5 ") + is("B4", " inv-001 ") + n("C4", "45397", 1) + n("D4", "1180")
                     + n("E4", "1000") + n("G4", "90") + n("H4", "90"))
        // a formula: only the stored value counts
        + row(5, is("A5", "27AAACR5055K1Z1") + n("B5", "1500") + is("C5", "15/04/2024")
                     + "<c r=\"E5\"><f>SUM(1,2)</f><v>2500.456</v></c>" + "<c r=\"F5\"><f>E5*0.18</f></c>")
        + row(6, is("A6", "GSTIN of supplier") + is("B6", "Invoice number") + is("E6", "Taxable Value"))
        + row(7, is("A7", "Total") + n("E7", "3500"))
        + row(8, is("A8", "   ") + is("B8", "X-9") + is("E8", "1,23,456.50"));
    // The extension is in capitals. Two other sheets come before B2B, one of them empty, and
    // b2b-cdnr after it has a header and a row of its own; if that sheet were read instead, the
    // row count would differ.
    const QString path = write_zip(QStringLiteral("2b.XLSX"),
                                   workbook({{"Summary", row(1, is("A1", "nothing"))},
                                             {"Notes", ""},
                                             {"B2B", data},
                                             {"b2b-cdnr", header_row(1) + row(2, is("A2", "X") + is("B2", "Y"))}}));
    const QVector<Gstr2bRow> rows = gst_import::parse_gstr2b(path);
    // Sheet rows 4, 5 and 8 remain. Row 6 repeats the titles, and row 7 has "Total" in the GSTIN
    // column but no invoice number.
    ASSERT_EQ(rows.size(), 3);
    // The GSTIN is trimmed and put in capitals; the invoice number is just trimmed and keeps its
    // case.
    EXPECT_EQ(rows[0].gstin, QStringLiteral("07AAACR5055K1Z5"));
    EXPECT_EQ(rows[0].invoice_no, QStringLiteral("inv-001"));
    // Serial 45397 in a date style is 15 April 2024. A date typed as text, as in the next row, is
    // kept as written.
    EXPECT_EQ(rows[0].invoice_date, QStringLiteral("2024-04-15 00:00:00"));
    EXPECT_EQ(rows[0].taxable, 1000.0);
    EXPECT_EQ(rows[0].cgst, 90.0);
    // Row 4 has no cell in column F, and a missing tax counts as zero.
    EXPECT_EQ(rows[0].igst, 0.0);
    // A numeric invoice number becomes text without a decimal part.
    EXPECT_EQ(rows[1].invoice_no, QStringLiteral("1500"));
    EXPECT_EQ(rows[1].invoice_date, QStringLiteral("15/04/2024"));
    // 2500.456 is rounded to whole paise.
    EXPECT_EQ(rows[1].taxable, 2500.46);
    EXPECT_EQ(rows[1].igst, 0.0); // a formula with no stored value is empty
    EXPECT_EQ(rows[2].gstin, QString()); // blanks are kept, trimmed to nothing
    // Commas are dropped wherever they stand, so the Indian grouping 1,23,456.50 reads as
    // 123456.5.
    EXPECT_EQ(rows[2].taxable, 123456.5);
}

TEST_F(GstImportTest, LegacyXlsWorkbookReadsItsB2bSheet)
{
    using xls_fixture::Cell;
    // There is no invoice value column here, so the taxable value is the fourth column, not the
    // fifth as in header_row. It is found by its title, not its place.
    const std::vector<std::string> titles = {"GSTIN of supplier", "Invoice number", "Invoice Date", "Taxable Value",
                                             "Integrated Tax", "Central Tax", "State/UT Tax"};
    // Rows and columns count from 0 here: the heading is on the first row, the titles on the third
    // and the invoice on the fourth.
    std::vector<Cell> b2b = {{0, 0, std::string("GSTR-2B statement")}};
    for (int c = 0; c < int(titles.size()); ++c)
        b2b.push_back({2, c, titles[size_t(c)]});
    // The extra `true` marks the number as a date; without it 45397 would be an ordinary number.
    // No cell is given for the last two taxes.
    const std::vector<Cell> invoice = {{3, 0, std::string(" 07aaacr5055k1z5 ")},
                                       {3, 1, 1500.0},
                                       {3, 2, 45397.0, true},
                                       {3, 3, 2500.456},
                                       {3, 4, 450.0}};
    b2b.insert(b2b.end(), invoice.begin(), invoice.end());
    // The .XLS extension is in capitals as well, and a sheet with no table comes first.
    const QString path = write_text(QStringLiteral("2b.XLS"),
                                    xls_fixture::build({{"Read me", {{0, 0, std::string("nothing")}}}, {"B2B", b2b}}));
    const QVector<Gstr2bRow> rows = gst_import::parse_gstr2b(path);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].gstin, QStringLiteral("07AAACR5055K1Z5"));
    EXPECT_EQ(rows[0].invoice_no, QStringLiteral("1500"));
    EXPECT_EQ(rows[0].invoice_date, QStringLiteral("2024-04-15 00:00:00"));
    EXPECT_EQ(rows[0].taxable, 2500.46);
    EXPECT_EQ(rows[0].igst, 450.0);
    // The row ends before this column, so the tax reads as zero.
    EXPECT_EQ(rows[0].cgst, 0.0);

    // The name alone does not make a workbook: plain text under .xls is refused.
    EXPECT_FALSE(refusal(write_text(QStringLiteral("fake.xls"), "not a compound file")).isEmpty());
}

TEST_F(GstImportTest, HeaderIsSearchedInTheFirst25RowsOnly)
{
    // Puts the titles on row r and one invoice right below. The sheet is named Sheet1, so this
    // also shows that a workbook without a B2B sheet is read.
    auto at = [&](int r) {
        return write_zip(QStringLiteral("h%1.xlsx").arg(r),
                         workbook({{"Sheet1", header_row(r) + row(r + 1, is("A" + std::to_string(r + 1), "07X")
                                                                              + is("B" + std::to_string(r + 1), "1"))}}));
    };
    // Row 25 is the last one where titles are found. Its invoice is on row 26, so the limit
    // applies to the search for the titles and not to the data.
    EXPECT_EQ(gst_import::parse_gstr2b(at(25)).size(), 1);
    EXPECT_TRUE(refusal(at(26)).startsWith(QStringLiteral("Couldn't find a GSTR-2B header row.")));
    // GSTIN and invoice number without a taxable value is no header.
    const QString csv = write_text(QStringLiteral("no-taxable.csv"), "GSTIN,Invoice No.\n07X,1\n");
    EXPECT_TRUE(refusal(csv).startsWith(QStringLiteral("Couldn't find a GSTR-2B header row.")));
}

TEST_F(GstImportTest, CsvWithByteOrderMarkQuotesAndShortRows)
{
    // The file opens with a byte order mark, mixes both kinds of line ending, and has a second
    // title that also starts with GSTIN.
    const QString path = write_text(
        QStringLiteral("2b.txt"),
        "\xEF\xBB\xBFGSTIN,GSTIN (again),Invoice No.,Taxable Value,Integrated Tax,Central Tax,State/UT Tax\r\n"
        "07ABC,ignored,\"A,1\",\"" + country::INDIA.currency_symbol.toUtf8() + " 1,000\",-250.456,(100),\n"
        "27XYZ,,\"B \"\"2\"\"\n\",500\n"
        "29PQR,,,700\n"
        "GSTIN,,X,1\n");
    const QVector<Gstr2bRow> rows = gst_import::parse_gstr2b(path);
    // Two rows are dropped: 29PQR has no invoice number, and the last one has a title in its GSTIN
    // column.
    ASSERT_EQ(rows.size(), 2);
    // The first GSTIN column is used; the text "ignored" under the second one does not replace it.
    EXPECT_EQ(rows[0].gstin, QStringLiteral("07ABC"));
    EXPECT_EQ(rows[0].invoice_no, QStringLiteral("A,1"));
    // The currency sign, the space and the comma are stripped before the number is read.
    EXPECT_EQ(rows[0].taxable, 1000.0);
    // A minus sign is kept, and the rounding to paise applies to negative amounts too.
    EXPECT_EQ(rows[0].igst, -250.46);
    // Brackets are not taken as a minus sign: (100) does not read as a number and gives 0.
    EXPECT_EQ(rows[0].cgst, 0.0);
    EXPECT_EQ(rows[0].sgst, 0.0);
    // A doubled quote inside a quoted field stands for one quote. The line break in the same field
    // does not end the row, and is trimmed off the value.
    EXPECT_EQ(rows[1].invoice_no, QStringLiteral("B \"2\""));
    EXPECT_EQ(rows[1].taxable, 500.0);
    EXPECT_EQ(rows[1].igst, 0.0); // short row
    // Titles with nothing below them are an empty statement, not a refusal.
    EXPECT_TRUE(gst_import::parse_gstr2b(write_text(QStringLiteral("empty.csv"), "GSTIN,Invoice No,Taxable\n")).isEmpty());
    // The byte E9 followed by a comma is not valid UTF-8, so the file is refused rather than read
    // with a wrong letter.
    EXPECT_FALSE(refusal(write_text(QStringLiteral("latin1.csv"), "GSTIN,Invoice No,Taxable\n07\xE9,1,2\n")).isEmpty());
}

TEST_F(GstImportTest, HostileWorkbooksAreRefusedWithASentence)
{
    // A valid workbook is built first and one part swapped, so the refusal comes from that part
    // and not from a broken package.
    Parts entity = workbook({{"B2B", header_row(1)}});
    // The entity refers to a file outside the workbook, which a reader that resolved it would pull
    // into a cell.
    entity["xl/worksheets/sheet1.xml"] =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>&e;</t></is></c></row></sheetData></worksheet>";
    EXPECT_FALSE(refusal(write_zip(QStringLiteral("entity.xlsx"), entity)).isEmpty());

    // A part that unpacks far beyond the cap (compresses to almost nothing).
    Parts bomb = workbook({{"B2B", header_row(1)}});
    // One byte over the cap for a single part, while the zip itself stays small.
    bomb["xl/sharedStrings.xml"] = std::string(size_t(gst_import::MAX_PART_BYTES) + 1, ' ');
    EXPECT_FALSE(refusal(write_zip(QStringLiteral("bomb.xlsx"), bomb)).isEmpty());

    // Rows are counted as the sheet holds them, not by the number of its last.
    std::string many_rows;
    // From 2 to MAX_ROWS + 1 there are exactly MAX_ROWS rows, and the titles make one more than
    // allowed. These rows carry no number, so they have to be counted.
    for (int r = 2; r <= gst_import::MAX_ROWS + 1; ++r)
        many_rows += "<row><c><v>1</v></c></row>";
    EXPECT_EQ(refusal(write_zip(QStringLiteral("rows.xlsx"), workbook({{"B2B", header_row(1) + many_rows}}))),
              QStringLiteral("The sheet has more than %1 rows, too many for a GSTR-2B statement.").arg(gst_import::MAX_ROWS));
    // The opposite case: two rows in the sheet, the second numbered past the limit. The empty
    // message means that the file is read.
    const std::string far = std::to_string(gst_import::MAX_ROWS + 1);
    EXPECT_EQ(refusal(write_zip(QStringLiteral("far.xlsx"),
                                workbook({{"B2B", header_row(1) + row(gst_import::MAX_ROWS + 1, is("A" + far, "x"))}}))),
              QString());
    EXPECT_FALSE(refusal(write_text(QStringLiteral("fake.xlsx"), "not a zip")).isEmpty());
    // One byte over the file size cap.
    EXPECT_FALSE(refusal(write_text(QStringLiteral("big.csv"), QByteArray(int(gst_import::MAX_FILE_BYTES) + 1, 'a'))).isEmpty());
}

namespace {

// A part's text in UTF-16 with a byte order mark.
std::string utf16(const std::string& utf8, bool big_endian)
{
    // QString holds UTF-16 units, so the loop below writes them out as they are; a character
    // outside the basic plane is already two units.
    const QString text = QString::fromStdString(utf8);
    std::string out = big_endian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (const QChar c : text) {
        // Splits a unit into its bytes: "<" is 003C, written as 3C 00 in little-endian order and
        // 00 3C in big-endian.
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        // The braces build a string of exactly two bytes. That keeps the zero byte each ASCII
        // letter has here, where a C string would end at it.
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

} // namespace

TEST_F(GstImportTest, DocumentTypeIsRefusedWhateverThePartsEncoding)
{
    // The entity is internal and expands to a plausible GSTIN, so nothing but the declaration
    // itself gives a reason to refuse the sheet.
    const std::string sheet =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e \"27AAACR5055K1Z1\">]>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + header_row(1) + row(2, is("A2", "&e;") + is("B2", "INV-1") + n("E2", "100")) + "</sheetData></worksheet>";
    // In UTF-16 every ASCII letter has a zero byte beside it, so a search of the raw bytes for
    // "<!DOCTYPE" would find it in the first case and miss it in the other two.
    const std::pair<const char*, std::string> cases[] = {
        {"utf-8", sheet}, {"utf-16le", utf16(sheet, false)}, {"utf-16be", utf16(sheet, true)}};
    for (const auto& [encoding, body] : cases) {
        Parts parts = workbook({{"B2B", ""}});
        // Takes the place of the empty sheet that workbook() wrote under the same path.
        parts["xl/worksheets/sheet1.xml"] = body;
        EXPECT_EQ(refusal(write_zip(QStringLiteral("dtd-%1.xlsx").arg(QLatin1String(encoding)), parts)),
                  QStringLiteral("This file can't be read as a GSTR-2B workbook: it carries a document type declaration."))
            << encoding;
    }
    // The same part without its declaration, in UTF-16, is read.
    Parts plain = workbook({{"B2B", ""}});
    // The counter-check: were UTF-16 itself refused, the cases above would prove nothing about the
    // declaration.
    plain["xl/worksheets/sheet1.xml"] =
        utf16("<worksheet><sheetData>" + header_row(1) + row(2, is("A2", "27X") + is("B2", "INV-1") + n("E2", "100"))
                  + "</sheetData></worksheet>",
              false);
    EXPECT_EQ(gst_import::parse_gstr2b(write_zip(QStringLiteral("utf16.xlsx"), plain)).size(), 1);
}

// Columns count from 0 and letters work as digits in base 26: IV is 9 * 26 + 22 - 1 = 255. Small
// letters count too. Three letters are the most accepted, up to ZZZ, so a long run of them gives
// -1 and cannot overflow the sum; a reference without letters gives -1 as well.
TEST(GstImportColumn, LettersAreBoundedBeforeTheyAreSummed)
{
    const std::pair<const char*, int> cases[] = {{"A1", 0},      {"z9", 25},      {"AA1", 26},
                                                 {"IV100000", 255}, {"XFD1", 16383}, {"ZZZ1", 18277},
                                                 {"AAAA1", -1},  {"ZZZZZZZZZZZZ2", -1}, {"1", -1}, {"", -1}};
    for (const auto& [ref, col] : cases)
        EXPECT_EQ(gst_import::column_of(ref), col) << ref;
}

// Sheets whose few cells span a huge rectangle, and files over a cap: each is
// settled at once, a refusal naming the limit it passed.
TEST_F(GstImportTest, SparseAndOversizedSheetsAreSettledQuickly)
{
    using xls_fixture::Cell;
    const std::string limit_room = std::to_string(import_limits::MAX_CELL_ROOM);
    // 20000 rows with a single cell each, in column 256. Laid out as a full rectangle they would
    // take over five million cells.
    std::string far_rows; // every row reaching the last column
    for (int r = 2; r <= 20001; ++r)
        far_rows += row(r, n("IV" + std::to_string(r), "1"));
    std::string repeated_cell; // one cell written over and over
    // The loop includes MAX_CELLS, so it writes one cell more than allowed, all at the same
    // address. Counting distinct addresses would see just one.
    for (qint64 i = 0; i <= import_limits::MAX_CELLS; ++i)
        repeated_cell += "<c r=\"A2\"/>";
    std::string elements; // tiny elements, each a node in memory
    // Six million elements of four bytes are some 24 MB of text, but far more once each becomes a
    // node in memory.
    for (int i = 0; i < 6000000; ++i)
        elements += "<c/>";
    QByteArray many_fields = "GSTIN,Invoice No,Taxable\n";
    // 255 commas make 256 fields, so 8000 lines hold 2,048,000 fields, though no line is wide by
    // itself.
    for (int r = 0; r < 8000; ++r)
        many_fields += QByteArray(255, ',') + '\n';
    QByteArray commas = "GSTIN,Invoice No,Taxable\n";
    commas += QByteArray(int(gst_import::MAX_FILE_BYTES) - commas.size(), ',');

    struct Case {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: read, with `rows` invoices
        int rows = 0;
    };
    // The .xlsx entries leave their bytes empty because the loop below builds those files by name.
    // In the .xls entries cells count from 0, so {65535, 255} spans 65536 by 256. For sheets.xls
    // each sheet takes 40000 * 50 = 2,000,000 cells and the three together 6,000,000.
    const Case cases[] = {
        {"one-far-cell.xlsx", {}, {}, 0},
        {"far-rows.xlsx", {}, QStringLiteral("The sheet's cells are spread so thinly that reading it would hold more than %1 cells in memory, too many for a GSTR-2B statement.").arg(limit_room.c_str())},
        {"repeated-cell.xlsx", {}, QStringLiteral("The sheet has more than %1 cells, too many for a GSTR-2B statement.").arg(import_limits::MAX_CELLS)},
        {"elements.xlsx", {},
         QStringLiteral("This file can't be read as a GSTR-2B workbook: the part xl/worksheets/sheet1.xml would take "
                        "more than %1 MB of memory to read.")
             .arg(import_limits::MAX_XML_MEMORY / (1024 * 1024))},
        {"far-cell.xls",
         xls_fixture::build({{"B2B", {{0, 0, std::string("GSTIN")}, {0, 1, std::string("Invoice No")},
                                      {0, 2, std::string("Taxable")}, {65535, 255, 1.0}}}}),
         QStringLiteral("A sheet of the workbook spans 65536 rows by 256 columns; with the sheets before it, reading it "
                        "would hold more than %1 cells in memory, too many for a GSTR-2B statement.")
             .arg(limit_room.c_str())},
        {"sheets.xls", // each sheet fits, the three together do not
         xls_fixture::build({{"A", {{39999, 49, 1.0}}}, {"B", {{39999, 49, 1.0}}}, {"B2B", {{39999, 49, 1.0}}}}),
         QStringLiteral("A sheet of the workbook spans 40000 rows by 50 columns; with the sheets before it, reading it "
                        "would hold more than %1 cells in memory, too many for a GSTR-2B statement.")
             .arg(limit_room.c_str())},
        {"commas.csv", commas,
         QStringLiteral("Line 2 is wider than %1 columns, too wide for a GSTR-2B statement.").arg(gst_import::MAX_COLUMNS)},
        {"many-fields.csv", many_fields,
         QStringLiteral("The file has more than %1 cells, too many for a GSTR-2B statement.").arg(import_limits::MAX_CELLS)},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        QString path;
        // These names must match the table above; one that does not falls through to the last
        // branch and is written as an empty file.
        if (name == QLatin1String("one-far-cell.xlsx")) {
            // A single cell on row 100000 is no reason to refuse. It has no GSTIN or invoice
            // number, so no invoices come of it.
            path = write_zip(name, workbook({{"B2B", header_row(1) + row(100000, n("IV100000", "1"))}}));
            EXPECT_LT(QFileInfo(path).size(), 2000); // a tiny file
        } else if (name == QLatin1String("far-rows.xlsx")) {
            path = write_zip(name, workbook({{"B2B", header_row(1) + far_rows}}));
        } else if (name == QLatin1String("elements.xlsx")) {
            path = write_zip(name, workbook({{"B2B", header_row(1) + "<row r=\"2\">" + elements + "</row>"}}));
        } else if (name == QLatin1String("repeated-cell.xlsx")) {
            path = write_zip(name, workbook({{"B2B", header_row(1) + "<row r=\"2\">" + repeated_cell + "</row>"}}));
        } else {
            path = write_text(name, c.bytes);
        }
        // Each is refused by the cap its sentence names, before the work the
        // cap stands for (how quickly is bench_statement_import's to measure).
        QString refused;
        // Starts at -1, so a file that was refused cannot be mistaken for one read with 0
        // invoices.
        int rows = -1;
        try {
            rows = int(gst_import::parse_gstr2b(path).size());
        } catch (const UserError& e) {
            refused = e.message();
        }
        // Compared for the readable file as well, where both sides are empty; the row count is
        // then checked on top.
        EXPECT_EQ(refused, c.refusal) << c.name;
        if (c.refusal.isEmpty())
            EXPECT_EQ(rows, c.rows) << c.name;
    }
}

TEST_F(GstImportTest, AQuoteLeftOpenIsRefusedNamingTheLineItOpenedOn)
{
    const std::pair<QByteArray, int> cases[] = {
        {"GSTIN,Invoice No,Taxable\n07A,\"X,1\n07B,Y,2\n", 2},
        {"GSTIN,Invoice No,Taxable\r\n07A,\"two\r\nlines\",5\r\n07B,Y,\"2\r\n07C,Z,3\r\n", 4},
        {"GSTIN,Invoice No,Taxable\n07A,X,\"", 2},
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ(refusal(write_text(QStringLiteral("open-quote.csv"), text)),
                  QStringLiteral("The quote opened on line %1 is never closed, so the rest of the file would be read "
                                 "as one field.")
                      .arg(line))
            << text.constData();
}

TEST_F(GstImportTest, ValuesTheBooksCannotTakeRefuseTheirRow)
{
    // A good invoice follows the titles, so the bad line added after it is row 3, and one bad row
    // is shown to refuse the whole file.
    const QByteArray head = "GSTIN,Invoice No,Invoice Date,Taxable Value,Integrated Tax\n07OK,INV-0,2024-04-01,1,0\n";
    const QString books = QStringLiteral("is larger than the books can hold (at most 13 digits before the decimal point).");
    // 10000000000000 has 14 digits and is the smallest amount past the cap. 201 nines still make a
    // finite number, so they are refused as too large and not as infinity. "INV-" and 200 digits
    // give the 204 characters reported. The lines with a NUL pass their length of 26, because
    // without it the text would end at the NUL.
    const std::pair<QByteArray, QString> cases[] = {
        {"07A,INV-1,2024-04-01,1e308,0\n", QStringLiteral("The taxable value ") + books},
        {"07A,INV-1,2024-04-01,-1e308,0\n", QStringLiteral("The taxable value ") + books},
        {"07A,INV-1,2024-04-01,10000000000000,0\n", QStringLiteral("The taxable value ") + books},
        {"07A,INV-1,2024-04-01,5,inf\n", QStringLiteral("The integrated tax must be a finite number, not infinity.")},
        {"07A,INV-1,2024-04-01,nan,0\n", QStringLiteral("The taxable value must be a finite number, not NaN.")},
        {QByteArray(30000, 'A') + ",INV-1,2024-04-01,5,0\n",
         QStringLiteral("The GSTIN is 30000 characters long, more than the 15 it may have.")},
        {"07A,INV-1,2024-04-01," + QByteArray(201, '9') + ",0\n", QStringLiteral("The taxable value ") + books},
        {"07A,INV-" + QByteArray(200, '1') + ",2024-04-01,5,0\n",
         QStringLiteral("The invoice number is 204 characters long, more than the 200 it may have.")},
        {QByteArray("07A,INV\0-1,2024-04-01,5,0\n", 26), QStringLiteral("The invoice number holds a NUL character.")},
        {QByteArray("07A\0,INV-1,2024-04-01,5,0\n", 26), QStringLiteral("The GSTIN holds a NUL character.")},
        {QByteArray("07A,INV-1,2024\0-04-01,5,0\n", 26), QStringLiteral("The invoice date holds a NUL character.")},
    };
    for (const auto& [line, why] : cases)
        EXPECT_EQ(refusal(write_text(QStringLiteral("absurd.csv"), head + line)),
                  QStringLiteral("Row 3 of the statement can't be taken: ") + why)
            << line.left(60).constData();

    // Up to the cap, and words where a number belongs, are still read.
    const QVector<Gstr2bRow> ok = gst_import::parse_gstr2b(
        write_text(QStringLiteral("edge.csv"), head + "07AAACR5055K1Z5,INV-1,2024-04-01,9999999999999.99,n/a\n"));
    // The good row of `head` comes first, so the row under test is the second.
    ASSERT_EQ(ok.size(), 2);
    EXPECT_EQ(ok[1].taxable, 9999999999999.99);
    // "n/a" counts as no amount and reads as 0, unlike "nan" and "inf" above, which are refused.
    EXPECT_EQ(ok[1].igst, 0.0);

    // A workbook's numbers and its non-finite cells alike.
    const std::pair<std::string, QString> cells[] = {
        {n("E2", "1e308"), QStringLiteral("The taxable value ") + books},
        {n("E2", "INF"), QStringLiteral("The taxable value must be a finite number, not infinity.")},
        {n("E2", "5") + n("F2", "-inf"), QStringLiteral("The integrated tax must be a finite number, not minus infinity.")}};
    // The titles are on row 1 here with no good invoice between, so the message names row 2.
    for (const auto& [cell, why] : cells)
        EXPECT_EQ(refusal(write_zip(QStringLiteral("absurd.xlsx"),
                                    workbook({{"B2B", header_row(1) + row(2, is("A2", "07A") + is("B2", "INV-1") + cell)}}))),
                  QStringLiteral("Row 2 of the statement can't be taken: ") + why)
            << cell;
    // A date-styled number past any calendar stays the number it is.
    const QVector<Gstr2bRow> far_date = gst_import::parse_gstr2b(write_zip(
        QStringLiteral("far-date.xlsx"),
        workbook({{"B2B", header_row(1) + row(2, is("A2", "07A") + is("B2", "INV-1") + n("C2", "1e308", 1) + n("E2", "1"))}})));
    ASSERT_EQ(far_date.size(), 1);
    // The date is kept as text, so the cap on amounts does not apply to it and the number is
    // simply written out.
    EXPECT_EQ(far_date[0].invoice_date, QStringLiteral("1e+308"));
}
