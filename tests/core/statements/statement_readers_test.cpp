// Statement files into tables of cell texts and plain text, each format with
// its own cell texts.

#include "core/platform/errors.h"
#include "core/platform/import_limits.h"
#include "core/statements/statement_readers.h"
#include "tests/support/test_env.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/xlsx_fixture.h"
#include "tests/support/zip_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace statements;

// Builds small statement files in a temporary test directory, reads them back through the CSV,
// Excel and Word readers, and compares the returned tables of cell texts, the plain text and, for
// CSV, the notes. Spreadsheet and Word inputs come from fixtures or are written with
// libxlsxwriter, so the expected rows can be traced to the cells put in. The later tests cover
// refusals, where a reader must throw UserError. Table counts are asserted before a table is
// indexed, since a wrong count would make the index run past the list.
class StatementReadersTest : public TempEnvTest {};

// As a spreadsheet program opens the file, each thing done beyond plain
// UTF-8 said in the notes.
TEST_F(StatementReadersTest, CsvIsDecodedAsASpreadsheetProgramOpensIt)
{
    // Writes the byte order mark and then each 16-bit unit in the chosen order. The rupee sign
    // U+20B9 becomes B9 20 when little is true and 20 B9 when it is false.
    const auto utf16 = [](const QString& text, bool little) {
        QByteArray out = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out.append(little ? lo : hi).append(little ? hi : lo);
        }
        return out;
    };
    // The common start of the UTF-16 note. A case completes it with the clause about tabs, or with
    // a bare full stop when the fields are separated by commas.
    const QString unicode_text = QStringLiteral("The file is UTF-16 text (what spreadsheet programs save as Unicode "
                                                "text): it was read as such");
    QByteArray many_latin1 = "ok\n";
    for (int i = 0; i < 7; ++i)
        many_latin1 += "caf\xE9\n";
    // The bytes of most cases come from a string literal, which QByteArray reads only up to its
    // first NUL. The nul case therefore appends its '\0' characters one at a time.
    struct Case {
        const char* name;
        QByteArray bytes;
        Table rows;
        QString text;
        QStringList notes;
    };
    // CRLF, CR and LF each end a line, and a break at the end of the file adds no row, while a
    // blank line in the middle stays as an empty row. Decoding is decided line by line, so one
    // file can mix UTF-8 and Windows-1252. The plain text joins cells with commas and adds no
    // quotes, so a cell holding a comma or a line break cannot be told apart there; only the table
    // keeps it whole.
    const Case cases[] = {
        {"bom", "\xEF\xBB\xBF" "Date,Amount\r\n01/04/2024,5", {{"Date", "Amount"}, {"01/04/2024", "5"}},
         QStringLiteral("Date,Amount\n01/04/2024,5"), {}},
        {"windows-1252 euro", "a,\x80 5\rb", {{"a", QStringLiteral("\u20AC 5")}, {"b"}}, QStringLiteral("a,\u20AC 5\nb"),
         {QStringLiteral("Line 1 is not UTF-8 and was read as Windows-1252.")}},
        {"utf-8 and latin-1 lines", "caf\xC3\xA9,1\r\nna\xEFve,2\nr\xC3\xA9sum\xC3\xA9,3\n\xA3 5,4",
         {{"caf\u00E9", "1"}, {"na\u00EFve", "2"}, {"r\u00E9sum\u00E9", "3"}, {"\u00A3 5", "4"}},
         QStringLiteral("caf\u00E9,1\nna\u00EFve,2\nr\u00E9sum\u00E9,3\n\u00A3 5,4"),
         {QStringLiteral("Lines 2 and 4 are not UTF-8 and were read as Windows-1252.")}},
        {"many latin-1 lines", many_latin1, {{"ok"}, {"caf\u00E9"}, {"caf\u00E9"}, {"caf\u00E9"}, {"caf\u00E9"},
                                             {"caf\u00E9"}, {"caf\u00E9"}, {"caf\u00E9"}},
         QStringLiteral("ok\ncaf\u00E9\ncaf\u00E9\ncaf\u00E9\ncaf\u00E9\ncaf\u00E9\ncaf\u00E9\ncaf\u00E9"),
         {QStringLiteral("Lines 2, 3, 4, 5, 6 and 2 more are not UTF-8 and were read as Windows-1252.")}},
        {"unicode text", utf16(QStringLiteral("Date\tNarration\tAmount\r\n01/04/2024\tCaf\u00E9 \u20B9, rent\t5\r\n"), true),
         {{"Date", "Narration", "Amount"}, {"01/04/2024", "Caf\u00E9 \u20B9, rent", "5"}},
         QStringLiteral("Date,Narration,Amount\n01/04/2024,Caf\u00E9 \u20B9, rent,5"),
         {unicode_text + QStringLiteral(", its fields separated by tabs.")}},
        {"utf-16 big-endian with commas", utf16(QStringLiteral("a,b\n1,2"), false), {{"a", "b"}, {"1", "2"}},
         QStringLiteral("a,b\n1,2"), {unicode_text + u'.'}},
        {"nul", QByteArray("Date,Narration\n01/04/2024,NEFT") + '\0' + " RENT" + '\0' + '\0', {{"Date", "Narration"}, {"01/04/2024", "NEFT RENT"}},
         QStringLiteral("Date,Narration\n01/04/2024,NEFT RENT"),
         {QStringLiteral("3 NUL characters, which carry no text, were left out.")}},
        {"quoted comma and break", "\"x,\ny\",z\n\nw", {{"x,\ny", "z"}, {}, {"w"}}, QStringLiteral("x,\ny,z\n\nw"), {}},
        {"empty", "", {}, QString(), {}},
    };
    for (const Case& c : cases) {
        const StatementContent got = read_statement_csv(env.write_file(QStringLiteral("s.csv"), c.bytes));
        // An empty file also has to give one table, with no rows in it, so index 0 is valid for
        // every case.
        ASSERT_EQ(got.tables.size(), 1) << c.name;
        EXPECT_EQ(got.tables[0], c.rows) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
        EXPECT_EQ(got.notes, c.notes) << c.name;
    }
}

TEST_F(StatementReadersTest, XlsxGivesStoredValuesPerWorksheet)
{
    const QString path = xlsx_fixture::write_sample(env.path(QStringLiteral("s.xlsx")));
    const StatementContent got = read_statement_excel(path);
    ASSERT_EQ(got.tables.size(), 3);
    // Rows from the sheet's first used column, each as wide as its last cell.
    const Table one = {{"", "", "Head"}, {"1500", "1500.5", "2024-04-01 09:30:00", "0", "True", "3000"}, {}, {"", "", "x"}};
    EXPECT_EQ(got.tables[0], one);
    EXPECT_TRUE(got.tables[1].isEmpty());
    EXPECT_EQ(got.tables[2], Table({{"third"}}));
    // Tables are joined by a blank line, and an empty worksheet still takes its place. The four
    // line breaks between "x" and "third" are the two separators around the empty second sheet.
    EXPECT_EQ(got.text, QStringLiteral(",,Head\n1500,1500.5,2024-04-01 09:30:00,0,True,3000\n\n,,x\n\n\n\nthird"));
}

// One cell at IV100000 under a statement's header: the sheet is held as the
// cells it has, not as the 100,000 by 256 rectangle they span.
TEST_F(StatementReadersTest, AFarCellCostsItsOwnRowOnly)
{
    const QString path = env.path(QStringLiteral("far.xlsx"));
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Statement");
    const char* header[] = {"Date", "Narration", "Amount"};
    for (int c = 0; c < 3; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
    worksheet_write_string(ws, 1, 0, "01/04/2024", nullptr);
    worksheet_write_string(ws, 1, 1, "NEFT rent", nullptr);
    worksheet_write_number(ws, 1, 2, 500, nullptr);
    // Rows and columns count from zero here: 99999 is row 100000, and 255 is the 256th column, IV
    // (9 * 26 + 22).
    worksheet_write_number(ws, 99999, 255, 1, nullptr); // IV100000
    // Closing the workbook is what writes the file to disk, so it has to come before the read.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const StatementContent got = read_statement_excel(path);
    ASSERT_EQ(got.tables.size(), 1);
    const Table& rows = got.tables[0];
    // The untouched rows between the second and the last are kept as empty lists, so a row's index
    // still matches its place on the sheet.
    ASSERT_EQ(rows.size(), 100000);
    qsizetype held = 0;
    for (const QStringList& row : rows)
        held += row.size();
    // Three header cells, three in the second row, and 256 in the last, whose 255 leading cells
    // are empty texts that keep the value in its column. A filled rectangle would hold 25,600,000.
    EXPECT_EQ(held, 3 + 3 + 256);
    EXPECT_EQ(rows[1], QStringList({"01/04/2024", "NEFT rent", "500"}));
    EXPECT_EQ(rows.last().size(), 256);
    EXPECT_EQ(rows.last().last(), QStringLiteral("1"));
}

TEST_F(StatementReadersTest, LegacyXlsDatesReadLikeXlsxAndNumbersKeepTheirPoint)
{
    using xls_fixture::Cell;
    // The suffix is in capitals, and the file must still be read as a legacy workbook. The date
    // cell holds the serial day number 45383, which is 1 April 2024, and carries an extra true
    // that the plain numbers lack. The last row has no cell in column 0, so its amount must come
    // back behind an empty text.
    const QString path = env.write_file(
        QStringLiteral("legacy.XLS"),
        xls_fixture::build({{"First", {{0, 0, std::string("Date")}, {0, 1, std::string("Amount")},
                                       {1, 0, 45383.0, true}, {1, 1, 1500.0}, {2, 1, 2.25}}},
                            {"Second", {}}}));
    const StatementContent got = read_statement_excel(path);
    ASSERT_EQ(got.tables.size(), 2);
    const Table first = {{"Date", "Amount"}, {"2024-04-01 00:00:00", "1500.0"}, {"", "2.25"}};
    EXPECT_EQ(got.tables[0], first);
    EXPECT_TRUE(got.tables[1].isEmpty());
    // The text ends in two line breaks because the empty second sheet is still joined on after the
    // separator.
    EXPECT_EQ(got.text, QStringLiteral("Date,Amount\n2024-04-01 00:00:00,1500.0\n,2.25\n\n"));
}

TEST_F(StatementReadersTest, NumberCellTexts)
{
    // Each entry is the value, whether it comes from a legacy workbook, and the text wanted. The
    // flag changes whole numbers: 1500 becomes "1500.0" with it and "1500" without, while 0.1
    // gains nothing.
    const std::tuple<double, bool, const char*> cases[] = {
        {1500, false, "1500"}, {1500, true, "1500.0"}, {1500.5, false, "1500.5"}, {0.1, true, "0.1"},
        {-20, false, "-20"},   {1e20, false, "1e+20"},
    };
    for (const auto& [value, legacy, want] : cases)
        EXPECT_EQ(number_cell_text(value, legacy), QLatin1String(want)) << want;
}

TEST_F(StatementReadersTest, DocxTextIsTheBodyParagraphsAndTablesStandApart)
{
    // The tables sit between two paragraphs, so the text shows that a table's words are left out
    // and the paragraphs around it are joined by a single line break. The empty table must still
    // be returned, which keeps later tables at their own index.
    const std::string body =
        "<w:p><w:r><w:t>HDFC Bank</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A/c No 1234</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:tbl></w:tbl>"
        "<w:p><w:r><w:t>end</w:t></w:r></w:p>";
    const QString path = zip_fixture::write(
        env.path(QStringLiteral("s.docx")),
        {{"word/document.xml", "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                               "wordprocessingml/2006/main\"><w:body>" + body + "</w:body></w:document>"}});
    const StatementContent got = read_statement_docx(path);
    EXPECT_EQ(got.text, QStringLiteral("HDFC Bank\nend"));
    ASSERT_EQ(got.tables.size(), 2);
    EXPECT_EQ(got.tables[0], Table({{"A/c No 1234"}}));
    EXPECT_TRUE(got.tables[1].isEmpty());
}

TEST_F(StatementReadersTest, DamagedFilesAndCapsFailWithTheReadersSentence)
{
    const QString bad = env.write_file(QStringLiteral("bad.xlsx"), "not a zip");
    EXPECT_THROW(read_statement_excel(bad), UserError);
    // The file is created empty and then stretched to one byte over the limit, so no buffer of
    // that size is needed. The inner block closes it before the reader opens it.
    const QString big = env.write_file(QStringLiteral("big.csv"), QByteArray());
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(import_limits::MAX_FILE_BYTES + 1));
    }
    try {
        // A try block is used instead of EXPECT_THROW because the message is checked as well as
        // the type.
        read_statement_csv(big);
        FAIL() << "a CSV over the size cap was read";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("a statement"))) << e.message().toStdString();
    }
}

// A cell's text longer than a statement holds refuses the file, naming the
// row; a cell at the cap is read, and so is a workbook whose over-long
// shared string no cell shows.
TEST_F(StatementReadersTest, ACellOverTheTextCapRefusesTheFileNamingItsRow)
{
    const int cap = int(MAX_STATEMENT_CELL_CHARS);
    // The two texts differ by one character, so the cases sit on both sides of the limit. The
    // letters are ASCII, which makes bytes and characters count the same.
    const std::string at_cap(cap, 'n'), over(cap + 1, 'n');
    const auto sheet_xml = [](const std::string& rows) {
        return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows
               + "</sheetData></worksheet>";
    };
    // Shared string 0 is always "Narration", so the strings a case passes in are numbered from 1.
    const auto workbook = [&](const std::string& strings, const std::string& rows) {
        return zip_fixture::Parts{
            {"xl/workbook.xml", "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"Statement\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" Type=\"x/worksheet\"/></Relationships>"},
            {"xl/sharedStrings.xml", "<sst><si><t>Narration</t></si>" + strings + "</sst>"},
            {"xl/worksheets/sheet1.xml", sheet_xml(rows)}};
    };
    // A1 shows string 0, and column B of the given row shows string 1. Rows in between are absent:
    // with 5, the sheet has two row elements, yet the refusal must say row 5, so the number comes
    // from the row's own position and not from counting elements.
    const auto shared_at = [](int row) {
        return "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"" + std::to_string(row) + "\"><c r=\"B"
               + std::to_string(row) + "\" t=\"s\"><v>1</v></c></row>";
    };
    const auto docx = [](const std::string& cell) {
        return zip_fixture::Parts{
            {"word/document.xml",
             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:tbl><w:tr><w:tc><w:p><w:r><w:t>Narration</w:t></w:r></w:p></w:tc>"
             "</w:tr><w:tr><w:tc><w:p><w:r><w:t>" + cell + "</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>"}};
    };
    const auto sentence = [&](const QString& where) {
        return QStringLiteral("%1 holds a cell of more than %2 characters, too long for a statement.").arg(where).arg(cap);
    };
    struct Case {
        const char* name;
        QString file;
        QString refusal; // empty: read
    };
    const QString csv = QStringLiteral("s.csv");
    const Case cases[] = {
        {"csv field", env.write_file(csv, QByteArray("Date,Narration\n01/04/2024,") + over.c_str()), sentence(QStringLiteral("Line 2"))},
        {"csv quoted field over lines",
         env.write_file(QStringLiteral("q.csv"), QByteArray("Date,Narration\n01/04/2024,\"a\nb") + over.c_str() + "\""),
         sentence(QStringLiteral("Line 2"))},
        {"csv field at the cap", env.write_file(QStringLiteral("ok.csv"), QByteArray("Date,Narration\n01/04/2024,") + at_cap.c_str()), {}},
        {"shared string",
         zip_fixture::write(env.path(QStringLiteral("s.xlsx")), workbook("<si><t>" + over + "</t></si>", shared_at(5))),
         sentence(QStringLiteral("Row 5 of sheet Statement"))},
        {"shared string in runs",
         zip_fixture::write(env.path(QStringLiteral("r.xlsx")),
                            workbook("<si><r><t>" + at_cap + "</t></r><r><t>x</t></r></si>", shared_at(3))),
         sentence(QStringLiteral("Row 3 of sheet Statement"))},
        {"shared string no cell shows",
         zip_fixture::write(env.path(QStringLiteral("u.xlsx")),
                            workbook("<si><t>" + at_cap + "</t></si><si><t>" + over + "</t></si>", shared_at(2))),
         {}},
        {"inline string",
         zip_fixture::write(env.path(QStringLiteral("i.xlsx")),
                            workbook("", "<row r=\"4\"><c r=\"C4\" t=\"inlineStr\"><is><t>" + over + "</t></is></c></row>")),
         sentence(QStringLiteral("Row 4 of sheet Statement"))},
        {"formula text",
         zip_fixture::write(env.path(QStringLiteral("f.xlsx")),
                            workbook("", "<row r=\"2\"><c r=\"A2\" t=\"str\"><f>REPT(\"n\",4001)</f><v>" + over + "</v></c></row>")),
         sentence(QStringLiteral("Row 2 of sheet Statement"))},
        {"legacy workbook",
         env.write_file(QStringLiteral("l.xls"), xls_fixture::build({{"First", {{0, 0, std::string("Narration")}, {1, 0, over}}}})),
         sentence(QStringLiteral("Row 2 of sheet First"))},
        {"word table", zip_fixture::write(env.path(QStringLiteral("w.docx")), docx(over)), sentence(QStringLiteral("Row 2 of table 1"))},
        {"word table at the cap", zip_fixture::write(env.path(QStringLiteral("ok.docx")), docx(at_cap)), {}},
    };
    for (const Case& c : cases) {
        QString refused;
        try {
            // The suffix picks the reader; xls and xlsx both fall through to the Excel one.
            const QString type = QFileInfo(c.file).suffix();
            const StatementContent got = type == u"csv"    ? read_statement_csv(c.file)
                                         : type == u"docx" ? read_statement_docx(c.file)
                                                           : read_statement_excel(c.file);
            // A file that is read must hold the text at the limit as an exact cell, so a reader
            // that shortened it would fail here.
            bool shown = false;
            for (const Table& t : got.tables)
                for (const QStringList& row : t)
                    shown = shown || row.contains(QString::fromStdString(at_cap));
            EXPECT_TRUE(shown) << c.name;
        } catch (const UserError& e) {
            refused = e.message();
        }
        // Compared for every case: an empty text means the file was read, so this catches both a
        // missing refusal and an unexpected one.
        EXPECT_EQ(refused, c.refusal) << c.name;
    }
}
