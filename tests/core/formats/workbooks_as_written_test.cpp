// Workbooks as other programs write them, each file made here part by part:
// package part names in another case, XML with other prefixes (the Open XML
// SDK's x:, Python's ns0:, another prefix for the relationship id), rows
// numbered at the sheet's far end, the format's _xHHHH_ escapes, and what
// banks send named ".xls": web pages of tables, XML Spreadsheet 2003 files,
// and legacy workbooks the library cannot open.

#include "core/formats/docx_reader.h"
#include "core/formats/workbook.h"
#include "core/formats/xlsx_reader.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_env.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const formats::ReadFor AS_WRITTEN_READ_FOR{QStringLiteral("a test"), QStringLiteral("a workbook")};

const std::string MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string PKG_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string WS_TYPE = REL_NS + "/worksheet";
const std::string SST_TYPE = REL_NS + "/sharedStrings";

// Every cell of the sheets as text: a number as its shortest digits, a date
// as YYYY-MM-DD, blank for an empty cell; rows as the reader gives them.
QVector<QStringList> cell_texts(const formats::SheetRows& rows)
{
    QVector<QStringList> out;
    for (const formats::SheetRow& row : rows) {
        QStringList cells;
        for (const formats::SheetCell& c : row) {
            switch (c.kind) {
            case formats::CellKind::Empty: cells << QString(); break;
            case formats::CellKind::Text: cells << c.text; break;
            case formats::CellKind::Number: cells << QString::number(c.number, 'g', 17); break;
            case formats::CellKind::Logical: cells << (c.number != 0 ? "TRUE" : "FALSE"); break;
            case formats::CellKind::DateTime: cells << c.when.date().toString(Qt::ISODate); break;
            }
        }
        out << cells;
    }
    return out;
}

QString read_refusal(const QString& path)
{
    return user_error_of([&] {
        formats::OpenedWorkbook book = formats::open_workbook(path, AS_WRITTEN_READ_FOR);
        for (int i = 0; i < book.book->sheet_names().size(); ++i)
            book.book->read_sheet(i);
    });
}

// The parts of a one-sheet workbook "S" as Excel spells them, with the sheet
// part and, when given, the shared strings part.
zip_fixture::Parts excel_parts(const std::string& sheet, const std::string& shared = {})
{
    zip_fixture::Parts parts{
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + "\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + PKG_NS + "\"><Relationship Id=\"rId1\" Type=\"" + WS_TYPE
                                           + "\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet}};
    if (!shared.empty())
        parts["xl/sharedStrings.xml"] = shared;
    return parts;
}

// The statement every package below holds, as text cells.
const QVector<QStringList> STATEMENT_CELLS{{"Date", "Narration", "Amount"}, {"01/04/2024", "UPI RENT", "1500"}};

} // namespace

class WorkbooksAsWritten : public TempEnvTest {};

// The same one-sheet statement in packages spelt as different programs spell
// them; each reads as the same cells.
TEST_F(WorkbooksAsWritten, PackagesAreReadByPartNameWithoutCaseAndByNamespace)
{
    // A sheet of the three shared strings and one number, with `p` before each name.
    const auto sheet = [](const std::string& p, const std::string& decl) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + "worksheet " + decl + "><" + p + "sheetData>"
               "<" + p + "row r=\"1\"><" + p + "c r=\"A1\" t=\"s\"><" + p + "v>0</" + p + "v></" + p + "c><" + p
               + "c r=\"B1\" t=\"s\"><" + p + "v>1</" + p + "v></" + p + "c><" + p + "c r=\"C1\" t=\"s\"><" + p
               + "v>2</" + p + "v></" + p + "c></" + p + "row><" + p + "row r=\"2\"><" + p
               + "c r=\"A2\" t=\"inlineStr\"><" + p + "is><" + p + "t>01/04/2024</" + p + "t></" + p + "is></" + p
               + "c><" + p + "c r=\"B2\" t=\"s\"><" + p + "v>3</" + p + "v></" + p + "c><" + p + "c r=\"C2\"><" + p
               + "v>1500</" + p + "v></" + p + "c></" + p + "row></" + p + "sheetData></" + p + "worksheet>";
    };
    const auto strings = [](const std::string& p, const std::string& decl) {
        std::string out = "<" + p + "sst " + decl + ">";
        for (const char* s : {"Date", "Narration", "Amount", "UPI RENT"})
            out += "<" + p + "si><" + p + "t>" + s + "</" + p + "t></" + p + "si>";
        return out + "</" + p + "sst>";
    };
    const auto rels = [](const std::string& id, const std::string& sheet_target, const std::string& sst_target) {
        return "<Relationships xmlns=\"" + PKG_NS + "\"><Relationship Type=\"" + WS_TYPE + "\" Target=\""
               + sheet_target + "\" Id=\"" + id + "\"/><Relationship Type=\"" + SST_TYPE + "\" Target=\"" + sst_target
               + "\" Id=\"rIdS\"/></Relationships>";
    };
    const std::string excel_ns = "xmlns=\"" + MAIN_NS + "\"";
    struct Case {
        const char* writer;
        zip_fixture::Parts parts;
    };
    const Case cases[] = {
        // The shared strings part named with a capital S.
        {"capital part name",
         {{"xl/workbook.xml", "<workbook " + excel_ns + " xmlns:r=\"" + REL_NS
                                  + "\"><sheets><sheet name=\"Statement\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels", rels("rId1", "worksheets/sheet1.xml", "SharedStrings.xml")},
          {"xl/worksheets/sheet1.xml", sheet("", excel_ns)},
          {"xl/SharedStrings.xml", strings("", excel_ns)}}},
        // .NET's Open XML SDK: every element prefixed x:, ids of its own, absolute targets.
        {"open xml sdk",
         {{"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><x:workbook xmlns:r=\"" + REL_NS
                                  + "\" xmlns:x=\"" + MAIN_NS
                                  + "\"><x:sheets><x:sheet name=\"Statement\" sheetId=\"1\" r:id=\"R3c1f0e8a2b7d4e91\" />"
                                    "</x:sheets></x:workbook>"},
          {"xl/_rels/workbook.xml.rels",
           rels("R3c1f0e8a2b7d4e91", "/xl/worksheets/sheet1.xml", "/xl/sharedStrings.xml")},
          {"xl/worksheets/sheet1.xml", sheet("x:", "xmlns:x=\"" + MAIN_NS + "\"")},
          {"xl/sharedStrings.xml", strings("x:", "xmlns:x=\"" + MAIN_NS + "\"")}}},
        // Python's ElementTree without registered prefixes: ns0:, ns1:.
        {"element tree",
         {{"xl/workbook.xml", "<ns0:workbook xmlns:ns0=\"" + MAIN_NS + "\" xmlns:ns1=\"" + REL_NS
                                  + "\"><ns0:sheets><ns0:sheet name=\"Statement\" sheetId=\"1\" ns1:id=\"rId1\"/>"
                                    "</ns0:sheets></ns0:workbook>"},
          {"xl/_rels/workbook.xml.rels",
           "<ns0:Relationships xmlns:ns0=\"" + PKG_NS + "\"><ns0:Relationship Id=\"rId1\" Type=\"" + WS_TYPE
               + "\" Target=\"worksheets/sheet1.xml\"/></ns0:Relationships>"},
          {"xl/worksheets/sheet1.xml", sheet("ns0:", "xmlns:ns0=\"" + MAIN_NS + "\"")},
          {"xl/sharedStrings.xml", strings("ns0:", "xmlns:ns0=\"" + MAIN_NS + "\"")}}},
        // The relationship id under another prefix, while r: stands for something else.
        {"other id prefix",
         {{"xl/workbook.xml", "<workbook " + excel_ns + " xmlns:r=\"urn:not-relationships\" xmlns:ns=\"" + REL_NS
                                  + "\"><sheets><sheet name=\"Statement\" sheetId=\"1\" r:id=\"rIdWrong\" "
                                    "ns:id=\"rId7\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels", rels("rId7", "worksheets/sheet1.xml", "sharedStrings.xml")},
          {"xl/worksheets/sheet1.xml", sheet("", excel_ns)},
          {"xl/sharedStrings.xml", strings("", excel_ns)}}},
    };
    for (const Case& c : cases) {
        const QString path = zip_fixture::write(env.path(QStringLiteral("statement.xlsx")), c.parts);
        const formats::OpenedWorkbook opened = formats::open_workbook(path, AS_WRITTEN_READ_FOR);
        EXPECT_EQ(int(opened.format), int(formats::WorkbookFormat::OfficeOpenXml)) << c.writer;
        ASSERT_EQ(opened.book->sheet_names(), QStringList{QStringLiteral("Statement")}) << c.writer;
        EXPECT_EQ(cell_texts(opened.book->read_sheet(0)), STATEMENT_CELLS) << c.writer;
    }
}

// An element in another namespace is not taken for the reader's own because
// it borrows its spelling.
TEST_F(WorkbooksAsWritten, NamesOfAnotherNamespaceAreNotRead)
{
    const QString path = zip_fixture::write(
        env.path(QStringLiteral("foreign.xlsx")),
        excel_parts("<worksheet xmlns=\"" + MAIN_NS + "\" xmlns:o=\"urn:other\"><sheetData>"
                    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>kept</t></is></c></row>"
                    "<o:row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>other row</t></is></c></o:row>"
                    "<row r=\"3\" xmlns=\"urn:other\"><c r=\"A3\" t=\"inlineStr\"><is><t>other too</t></is></c></row>"
                    "</sheetData></worksheet>"));
    formats::XlsxWorkbook book(path, AS_WRITTEN_READ_FOR);
    EXPECT_EQ(cell_texts(book.read_sheet(0)), QVector<QStringList>({{"kept"}}));
}

// A Word document spelt without the w: prefix, or with another one, and its
// main part named in another case, reads as the same paragraphs and table.
TEST_F(WorkbooksAsWritten, DocumentsAreReadByNamespace)
{
    const std::string word_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    const auto body = [](const std::string& p) {
        return "<" + p + "body><" + p + "p><" + p + "r><" + p + "t>HDFC Bank</" + p + "t></" + p + "r></" + p + "p><"
               + p + "tbl><" + p + "tr><" + p + "tc><" + p + "tcPr><" + p + "gridSpan " + p + "val=\"2\"/></" + p
               + "tcPr><" + p + "p><" + p + "r><" + p + "t>Amount</" + p + "t></" + p + "r></" + p + "p></" + p
               + "tc></" + p + "tr></" + p + "tbl></" + p + "body>";
    };
    const std::string rels = "<Relationships xmlns=\"" + PKG_NS + "\"><Relationship Id=\"R1\" Type=\"" + REL_NS
                             + "/officeDocument\" Target=\"/word/Document.xml\"/></Relationships>";
    const std::pair<const char*, std::string> cases[] = {
        {"w prefix", "<w:document xmlns:w=\"" + word_ns + "\">" + body("w:") + "</w:document>"},
        {"ns0 prefix", "<ns0:document xmlns:ns0=\"" + word_ns + "\">" + body("ns0:") + "</ns0:document>"},
    };
    for (const auto& [writer, document] : cases) {
        const QString path = zip_fixture::write(env.path(QStringLiteral("statement.docx")),
                                                {{"_rels/.rels", rels}, {"word/document.xml", document}});
        const formats::DocxContent doc = formats::read_docx(path, AS_WRITTEN_READ_FOR);
        EXPECT_EQ(doc.paragraphs, QStringList{QStringLiteral("HDFC Bank")}) << writer;
        ASSERT_EQ(doc.tables.size(), 1) << writer;
        EXPECT_EQ(doc.tables[0], formats::TextTable({{"Amount", "Amount"}})) << writer;
    }
}

// Rows are counted as the sheet holds them. Five rows, the last two numbered
// at the sheet's end as Gnumeric writes them, read as five rows; with no
// value in them, as the three that hold one.
TEST_F(WorkbooksAsWritten, RowsNumberedAtTheSheetsEndAreCountedAsThereAre)
{
    const auto book = [&](const std::string& far_rows) {
        std::string rows;
        for (int r = 1; r <= 3; ++r)
            rows += "<row r=\"" + std::to_string(r) + "\" spans=\"1:2\"><c r=\"A" + std::to_string(r)
                    + "\" t=\"inlineStr\"><is><t>row " + std::to_string(r) + "</t></is></c></row>";
        return zip_fixture::write(
            env.path(QStringLiteral("gnumeric.xlsx")),
            excel_parts("<worksheet xmlns=\"" + MAIN_NS + "\"><sheetData>" + rows + far_rows + "</sheetData></worksheet>"));
    };
    const std::string styled = "<row r=\"1048575\" ht=\"12.8\" customHeight=\"1\"><c r=\"A1048575\" s=\"1\"/></row>"
                               "<row r=\"1048576\" ht=\"12.8\" customHeight=\"1\"><c r=\"A1048576\" s=\"1\"/></row>";
    formats::XlsxWorkbook empty_ends(book(styled), AS_WRITTEN_READ_FOR);
    EXPECT_EQ(cell_texts(empty_ends.read_sheet(0)), QVector<QStringList>({{"row 1"}, {"row 2"}, {"row 3"}}));

    const std::string valued = "<row r=\"1048575\"><c r=\"B1048575\"><v>4</v></c></row>"
                               "<row r=\"1048576\"><c r=\"A1048576\" t=\"inlineStr\"><is><t>end</t></is></c></row>";
    formats::XlsxWorkbook far(book(valued), AS_WRITTEN_READ_FOR);
    const formats::SheetRows rows = far.read_sheet(0);
    ASSERT_EQ(rows.size(), 1048576);
    EXPECT_EQ(cell_texts(rows.mid(0, 3)), QVector<QStringList>({{"row 1"}, {"row 2"}, {"row 3"}}));
    EXPECT_TRUE(rows[3].isEmpty());
    EXPECT_EQ(cell_texts(rows.mid(1048574)), QVector<QStringList>({{"", "4"}, {"end"}}));

    // A row numbered past all memory is still refused by the room it would take.
    EXPECT_EQ(read_refusal(book("<row r=\"2147483647\"><c r=\"A2147483647\"><v>1</v></c></row>")),
              QStringLiteral("The sheet's cells are spread so thinly that reading it would hold more than %1 cells "
                             "in memory, too many for a test.")
                  .arg(import_limits::MAX_CELL_ROOM));
}

TEST(XlsxEscapes, EachStandsForTheUnitItNames)
{
    const std::pair<const char*, QString> cases[] = {
        {"UPI/412345_x000D__x000A_RENT", QStringLiteral("UPI/412345\r\nRENT")},
        {"A_x0009_B", QStringLiteral("A\tB")},
        {"_x20B9_ 500", QStringLiteral("\u20b9 500")},
        {"_x005F_x000D_", QStringLiteral("_x000D_")}, // an escaped underscore keeps the rest as written
        {"_x00e9_t_x00C9_", QStringLiteral("\u00e9t\u00c9")},
        {"_x00G1_ _x12_ _x0041 x0041_", QStringLiteral("_x00G1_ _x12_ _x0041 x0041_")},
        {"__x0041_", QStringLiteral("_A")},
        {"", QString()},
    };
    for (const auto& [stored, text] : cases)
        EXPECT_EQ(formats::decode_xml_escapes(QString::fromLatin1(stored)), text) << stored;
}

// Shared strings, inline strings and formula texts alike.
TEST_F(WorkbooksAsWritten, EscapesInCellTextsAreDecoded)
{
    const QString path = zip_fixture::write(
        env.path(QStringLiteral("escapes.xlsx")),
        excel_parts("<worksheet xmlns=\"" + MAIN_NS + "\"><sheetData><row r=\"1\">"
                    "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                    "<c r=\"C1\" t=\"inlineStr\"><is><t>a_x0009_b</t></is></c>"
                    "<c r=\"D1\" t=\"str\"><f>A1&amp;\"\"</f><v>x_x000A_y</v></c></row></sheetData></worksheet>",
                    "<sst xmlns=\"" + MAIN_NS + "\"><si><t>NEFT-HDFC_x000D_\nSALARY</t></si>"
                    "<si><r><t>IMPS_x000D_</t></r><r><t>\n1234</t></r></si></sst>"));
    formats::XlsxWorkbook book(path, AS_WRITTEN_READ_FOR);
    EXPECT_EQ(cell_texts(book.read_sheet(0)),
              QVector<QStringList>({{"NEFT-HDFC\r\nSALARY", "IMPS\r\n1234", "a\tb", "x\ny"}}));
}

// What bank portals send named ".xls". A web page: its head, styles and
// script, a title row spanning the table, header cells, unclosed cells and
// rows, character references, line breaks, a cell spanning two rows, text
// in Windows-1252 as its charset says, and a second table. An XML
// Spreadsheet 2003: typed cells, rows and cells at their ss:Index, a merged
// cell, rich text, and declared counts that lie.
TEST_F(WorkbooksAsWritten, AnXlsThatIsAWebPageOrAnXmlSpreadsheetReadsItsSheets)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        formats::WorkbookFormat format;
        QStringList sheets;
        QVector<QVector<QStringList>> cells; // by sheet
    };
    const Case cases[] = {
        {"web page",
         "<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n<head>\r\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
         "<title>Statement <td>not a cell</td></title>\r\n<style>td { mso-number-format:\"\\@\"; }</style>\r\n"
         "<script>document.write('<table><tr><td>no</td></tr></table>');</script></head>\r\n"
         "<body>\r\n<!-- <table><tr><td>commented</td></tr></table> -->\r\n"
         "<TABLE border=1 cellspacing=0>\r\n"
         "<TR><TD colspan=\"4\"><B>Account Statement &ndash; A/c 50200012345678</B></TD></TR>\r\n"
         "<TR><TH>Txn Date</TH><TH>Narration</TH><TH>Withdrawal</TH><TH>Deposit</TH></TR>\r\n"
         "<TR><TD>01/04/2024<TD>UPI&nbsp;RENT<br>APRIL &amp; MAY<TD align=right>1,500.00<TD>&nbsp;\r\n"
         "<TR><TD rowspan=2>02/04/2024</TD><TD>NEFT  \r\n  SALARY</TD><TD></TD><TD>50,000.00</TD></TR>\r\n"
         "<tr><td>Caf\xE9 \x80 5</td><td>20.00</td><td></td></tr>\r\n"
         "</TABLE>\r\n<p>Closing balance</p>\r\n"
         "<table><tr><td>Closing Balance</td><td>48,480.00</td></tr></table>\r\n</body></html>\r\n",
         formats::WorkbookFormat::HtmlTable,
         {"Table 1", "Table 2"},
         {{{"Account Statement \u2013 A/c 50200012345678"},
           {"Txn Date", "Narration", "Withdrawal", "Deposit"},
           {"01/04/2024", "UPI RENT\nAPRIL & MAY", "1,500.00"},
           {"02/04/2024", "NEFT SALARY", "", "50,000.00"},
           {"", "Caf\u00e9 \u20ac 5", "20.00"}},
          {{"Closing Balance", "48,480.00"}}}},
        {"xml spreadsheet",
         "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n"
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
         " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
         " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
         " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
         " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n"
         " <Styles><Style ss:ID=\"s21\"><NumberFormat ss:Format=\"Short Date\"/></Style></Styles>\r\n"
         " <Worksheet ss:Name=\"Account Statement\">\r\n"
         "  <Table ss:ExpandedColumnCount=\"2\" ss:ExpandedRowCount=\"2\" x:FullColumns=\"1\" x:FullRows=\"1\">\r\n"
         "   <Row><Cell ss:MergeAcross=\"2\"><Data ss:Type=\"String\">Statement of account</Data></Cell></Row>\r\n"
         "   <Row ss:Index=\"3\"><Cell><Data ss:Type=\"String\">Date</Data></Cell>"
         "<Cell><Data ss:Type=\"String\">Narration</Data></Cell><Cell ss:Index=\"4\"><Data ss:Type=\"String\">Amount</Data></Cell></Row>\r\n"
         "   <Row><Cell ss:StyleID=\"s21\"><Data ss:Type=\"DateTime\">2024-04-01T00:00:00.000</Data></Cell>"
         "<Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\"><B>UPI</B> RENT&#10;APRIL</ss:Data></Cell>"
         "<Cell><Data ss:Type=\"Boolean\">1</Data></Cell><Cell><Data ss:Type=\"Number\">-1500.5</Data></Cell></Row>\r\n"
         "   <Row><Cell/></Row>\r\n"
         "  </Table>\r\n </Worksheet>\r\n"
         " <Worksheet ss:Name=\"Empty\"><Table/></Worksheet>\r\n</Workbook>\r\n",
         formats::WorkbookFormat::XmlSpreadsheet,
         {"Account Statement", "Empty"},
         {{{"Statement of account"}, {}, {"Date", "Narration", "", "Amount"}, {"2024-04-01", "UPI RENT\nAPRIL", "TRUE", "-1500.5"}},
          {}}},
    };
    for (const Case& c : cases) {
        const QString path = env.write_file(QStringLiteral("OpTransactionHistory.xls"), c.bytes);
        const formats::OpenedWorkbook opened = formats::open_workbook(path, AS_WRITTEN_READ_FOR);
        EXPECT_EQ(int(opened.format), int(c.format)) << c.name;
        ASSERT_EQ(opened.book->sheet_names(), c.sheets) << c.name;
        for (int i = 0; i < c.sheets.size(); ++i)
            EXPECT_EQ(cell_texts(opened.book->read_sheet(i)), c.cells[i]) << c.name << " sheet " << i;
    }
}

// What a ".xls" holds decides its reader; what is none of the formats, or
// carries a document type, is refused with a sentence.
TEST_F(WorkbooksAsWritten, AnXlsIsReadAsWhatItHolds)
{
    const QByteArray xml_head = "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?>";
    const QByteArray spreadsheet = "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                                   "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"S\">"
                                   "<Table><Row><Cell><Data ss:Type=\"String\">x</Data></Cell></Row></Table>"
                                   "</Worksheet></Workbook>";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: read, "x" in its first cell
    };
    const Case cases[] = {
        {"biff", xls_fixture::build({{"S", {{0, 0, std::string("x")}}}}), {}},
        {"xlsx package", {}, {}},
        {"utf-16 page", {}, {}},
        {"page without html element", "\n\n<table><tr><td>x</td></tr></table>", {}},
        {"xml spreadsheet", xml_head + spreadsheet, {}},
        {"xml spreadsheet with a document type",
         xml_head + "<!DOCTYPE Workbook [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + spreadsheet,
         QStringLiteral("This file can't be read as a workbook: it carries a document type declaration.")},
        {"broken xml spreadsheet", xml_head + spreadsheet.left(120),
         QStringLiteral("This file can't be read as a workbook: the file is not well-formed.")},
        {"plain text", "Date,Narration\n01/04/2024,RENT\n",
         QStringLiteral("This file can't be read as a workbook: it is not a readable .xls workbook.")},
    };
    for (const Case& c : cases) {
        QString path = env.path(QStringLiteral("bank.xls"));
        if (QByteArrayView(c.name) == "xlsx package") {
            const QString made = zip_fixture::write(
                env.path(QStringLiteral("made.zip")),
                excel_parts("<worksheet xmlns=\"" + MAIN_NS + "\"><sheetData><row r=\"1\"><c r=\"A1\" "
                            "t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>"));
            QFile::remove(path);
            ASSERT_TRUE(QFile::rename(made, path));
        } else if (QByteArrayView(c.name) == "utf-16 page") {
            const QString page = QStringLiteral("<html><body><table><tr><td>x</td></tr></table></body></html>");
            QByteArray bytes("\xFF\xFE");
            bytes.append(reinterpret_cast<const char*>(page.utf16()), page.size() * 2);
            env.write_file(QStringLiteral("bank.xls"), bytes);
        } else {
            env.write_file(QStringLiteral("bank.xls"), c.bytes);
        }
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(read_refusal(path), c.refusal) << c.name;
            continue;
        }
        const formats::OpenedWorkbook opened = formats::open_workbook(path, AS_WRITTEN_READ_FOR);
        ASSERT_FALSE(opened.book->sheet_names().isEmpty()) << c.name;
        EXPECT_EQ(cell_texts(opened.book->read_sheet(0)).value(0).value(0), QStringLiteral("x")) << c.name;
    }
}

// Some writers' legacy workbooks make the library report success with no
// workbook: the refusal says what to do, never a bare error code.
TEST_F(WorkbooksAsWritten, ALegacyWorkbookTheLibraryCannotOpenSaysWhatToDo)
{
    // An Excel 5-95 workbook in a code page the library has no converter for
    // is one such workbook.
    const QString path = env.write_file(QStringLiteral("old.xls"),
                                        xls_fixture::build_biff5({{"S", {{0, 0, std::string("x")}}}}, 0x1234));
    const QString refusal = read_refusal(path);
    EXPECT_EQ(refusal, QStringLiteral("This file can't be read as a workbook: it is an .xls workbook written in a way "
                                      "this program can't read. Open it in a spreadsheet program and save it as .xlsx "
                                      "or CSV, then import that file."));
    EXPECT_FALSE(refusal.contains(QStringLiteral("error")));
}

// The caps hold for the new readers as for every other.
TEST_F(WorkbooksAsWritten, PagesAndXmlSpreadsheetsStopAtTheSharedCaps)
{
    QByteArray many_rows = "<table>";
    for (int r = 0; r <= import_limits::MAX_ROWS; ++r)
        many_rows += "<tr>";
    QByteArray long_cell = "<table><tr><td>" + QByteArray(int(import_limits::MAX_CELL_CHARS) + 1, 'n');
    const QByteArray ss_head = "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                               "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"S\"><Table>";
    const std::pair<QByteArray, QString> cases[] = {
        {many_rows, QStringLiteral("The page has more than %1 rows, too many for a test.").arg(import_limits::MAX_ROWS)},
        {"<table><tr><td colspan=\"300\">a</td><td>b</td></tr></table>",
         QStringLiteral("Row 1 of table 1 is wider than %1 columns, too wide for a test.").arg(import_limits::MAX_COLUMNS)},
        {long_cell, QStringLiteral("Row 1 of table 1 holds a cell of more than %1 characters, too long for a test.")
                        .arg(import_limits::MAX_CELL_CHARS)},
        {ss_head + "<Row><Cell ss:Index=\"300\"><Data ss:Type=\"Number\">1</Data></Cell></Row></Table></Worksheet></Workbook>",
         QStringLiteral("Row 1 of sheet S is wider than %1 columns, too wide for a test.").arg(import_limits::MAX_COLUMNS)},
        {ss_head + "<Row ss:Index=\"2000000000\"><Cell><Data ss:Type=\"Number\">1</Data></Cell></Row></Table></Worksheet></Workbook>",
         QStringLiteral("The sheet's cells are spread so thinly that reading it would hold more than %1 cells in "
                        "memory, too many for a test.")
             .arg(import_limits::MAX_CELL_ROOM)},
    };
    for (const auto& [bytes, refusal] : cases)
        EXPECT_EQ(read_refusal(env.write_file(QStringLiteral("capped.xls"), bytes)), refusal) << refusal.toStdString();
}
