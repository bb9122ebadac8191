// The .xlsx and .xls readers: each cell's stored value and its kind, sheets
// in workbook order. Workbooks written with libxlsxwriter and xls_fixture.

#include "core/formats/xls_reader.h"
#include "core/formats/xlsx_reader.h"
#include "tests/support/test_env.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/xlsx_fixture.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

namespace {

const formats::ReadFor WORKBOOK_READ_FOR{QStringLiteral("a test"), QStringLiteral("a workbook")};

using formats::CellKind;

struct Expected {
    int row;
    int col;
    CellKind kind;
    QString text;
    double number = 0;
    QDateTime when = {};
};

void expect_cells(const formats::SheetRows& rows, const std::vector<Expected>& cells)
{
    for (const Expected& e : cells) {
        ASSERT_LT(e.row, rows.size()) << e.row;
        ASSERT_LT(e.col, rows[e.row].size()) << e.row << "," << e.col;
        const formats::SheetCell& c = rows[e.row][e.col];
        EXPECT_EQ(int(c.kind), int(e.kind)) << e.row << "," << e.col;
        EXPECT_EQ(c.text, e.text) << e.row << "," << e.col;
        EXPECT_DOUBLE_EQ(c.number, e.number) << e.row << "," << e.col;
        EXPECT_EQ(c.when, e.when) << e.row << "," << e.col;
    }
}

const QDateTime APRIL_FIRST(QDate(2024, 4, 1), QTime(0, 0), Qt::UTC);

} // namespace

class WorkbookReaderTest : public TempEnvTest {};

TEST_F(WorkbookReaderTest, XlsxCellsKeepTheirStoredValueAndKind)
{
    const QString path = xlsx_fixture::write_sample(env.path(QStringLiteral("book.xlsx")));

    formats::XlsxWorkbook book(path, WORKBOOK_READ_FOR);
    EXPECT_EQ(book.sheet_names(), QStringList({"One", "Empty", "Three"}));
    const formats::SheetRows rows = book.read_sheet(0);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].size(), 3); // as wide as its last cell
    EXPECT_TRUE(rows[2].isEmpty());
    expect_cells(rows, {{0, 0, CellKind::Empty, {}},
                        {0, 2, CellKind::Text, "Head"},
                        {1, 0, CellKind::Number, {}, 1500},
                        {1, 1, CellKind::Number, {}, 1500.5},
                        {1, 2, CellKind::DateTime, {}, 45383 + 9.5 / 24, APRIL_FIRST.addSecs(9 * 3600 + 1800)},
                        {1, 3, CellKind::Number, {}, 0},
                        {1, 4, CellKind::Logical, {}, 1},
                        {1, 5, CellKind::Number, {}, 3000},
                        {3, 2, CellKind::Text, "x"}});
    EXPECT_TRUE(book.read_sheet(1).isEmpty());
    expect_cells(book.read_sheet(2), {{0, 0, CellKind::Text, "third"}});
}

TEST_F(WorkbookReaderTest, XlsCellsKeepTheirValueAndKind)
{
    using xls_fixture::Cell;
    const QString path = env.write_file(QStringLiteral("legacy.xls"),
                   xls_fixture::build({{"First", {{0, 1, std::string("Head")}, {1, 0, 1500.0}, {1, 1, 45383.0, true}, {2, 0, 2.25}}},
                                       {"Second", {{0, 0, std::string("x")}}}}));

    formats::XlsWorkbook book(path, WORKBOOK_READ_FOR);
    EXPECT_EQ(book.sheet_names(), QStringList({"First", "Second"}));
    const formats::SheetRows rows = book.read_sheet(0);
    ASSERT_EQ(rows.size(), 3);
    expect_cells(rows, {{0, 1, CellKind::Text, "Head"},
                        {1, 0, CellKind::Number, {}, 1500},
                        {1, 1, CellKind::DateTime, {}, 45383, APRIL_FIRST},
                        {2, 0, CellKind::Number, {}, 2.25}});
    expect_cells(book.read_sheet(1), {{0, 0, CellKind::Text, "x"}});
}

// The records Excel 97-2003 writes beyond the plain ones: RK and MULRK
// numbers (whole, and a hundredth-scaled double), blank cells that carry a
// format only, formulas with a number, a text (in the STRING record after
// them), a logical or an error as their result, an error cell, a LABEL, a
// date-time format of the workbook's own, shared strings running on in a
// CONTINUE record mid-text (where the text turns to two bytes a character),
// a chart sheet, and a chart's records inside the sheet, which hold no cells
// of it. The read tells its progress up to the stream's end.
TEST_F(WorkbookReaderTest, XlsRecordsAreReadAsExcelWritesThem)
{
    using namespace xls_fixture::detail;
    const auto bytes = [](std::initializer_list<int> v) {
        std::string out;
        for (int b : v)
            out.push_back(char(b));
        return out;
    };
    const auto cell_head = [](int row, int col, int xf) {
        std::string r;
        u16(r, uint16_t(row));
        u16(r, uint16_t(col));
        u16(r, uint16_t(xf));
        return r;
    };
    const auto number = [](double d) { return std::string(reinterpret_cast<const char*>(&d), 8); };

    std::string sheet;
    record(sheet, 0x0809, bof(0x0010));
    std::string dim;
    u32(dim, 0);
    u32(dim, 8);
    u16(dim, 0);
    u16(dim, 4);
    u16(dim, 0);
    record(sheet, 0x0200, dim);
    std::string rk = cell_head(0, 0, 15);
    u32(rk, (uint32_t(1500) << 2) | 2); // a whole number
    record(sheet, 0x027E, rk);
    std::string mulrk;
    u16(mulrk, 1);
    u16(mulrk, 0);
    u16(mulrk, 15);
    u32(mulrk, (uint32_t(12345) << 2) | 3); // 123.45
    u16(mulrk, 18);
    u32(mulrk, (uint32_t(45383) << 2) | 2); // 1 April 2024 in the workbook's date-time format
    u16(mulrk, 1);
    record(sheet, 0x00BD, mulrk);
    std::string mulblank;
    u16(mulblank, 2);
    u16(mulblank, 0);
    for (int i = 0; i < 4; ++i)
        u16(mulblank, 15);
    u16(mulblank, 3);
    record(sheet, 0x00BE, mulblank);
    const auto formula = [&](int row, int col, const std::string& value) {
        std::string f = cell_head(row, col, 15) + value;
        u16(f, 0);
        u32(f, 0);
        u16(f, 0); // no formula tokens: only the result is read
        record(sheet, 0x0006, f);
    };
    formula(3, 0, number(3000));
    formula(3, 1, bytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
    std::string string_result;
    u16(string_result, 4);
    string_result += bytes({0}) + "paid";
    record(sheet, 0x0207, string_result);
    formula(3, 2, bytes({1, 0, 1, 0, 0, 0, 0xFF, 0xFF}));
    formula(3, 3, bytes({2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF}));
    record(sheet, 0x0205, cell_head(4, 0, 15) + bytes({0x2A, 1}));
    std::string label = cell_head(4, 1, 15);
    u16(label, 5);
    label += bytes({0}) + "label";
    record(sheet, 0x0204, label);
    std::string sst_cell = cell_head(5, 0, 15);
    u32(sst_cell, 0);
    record(sheet, 0x00FD, sst_cell);
    sst_cell = cell_head(5, 1, 15);
    u32(sst_cell, 1);
    record(sheet, 0x00FD, sst_cell);
    // A chart drawn on the sheet: its own substream, whose numbers are not the sheet's.
    record(sheet, 0x0809, bof(0x0020));
    record(sheet, 0x0203, cell_head(7, 0, 15) + number(99));
    record(sheet, 0x000A, {});
    record(sheet, 0x000A, {});

    std::string format;
    u16(format, 164);
    const std::string code = "dd/mm/yyyy hh:mm";
    u16(format, uint16_t(code.size()));
    format += bytes({0}) + code;
    std::string g;
    const auto boundsheet = [&](uint32_t at, int kind, const std::string& name) {
        std::string b;
        u32(b, at);
        b += bytes({0, kind, int(name.size()), 0}) + name;
        record(g, 0x0085, b);
    };
    // The shared strings: "Rent" whole, then "Café ₹" split after "Caf", its
    // rest in a CONTINUE record whose first byte says two bytes a character.
    std::string sst;
    u32(sst, 2);
    u32(sst, 2);
    u16(sst, 4);
    sst += bytes({0}) + "Rent";
    u16(sst, 6);
    sst += bytes({0}) + "Caf";
    std::string rest = bytes({1});
    for (char16_t ch : std::u16string(u"é ₹"))
        u16(rest, uint16_t(ch));
    const auto globals = [&](uint32_t sheet_at) {
        g.clear();
        record(g, 0x0809, bof(0x0005));
        record(g, 0x041E, format);
        for (int i = 0; i < 15; ++i)
            record(g, 0x00E0, xf(0, true));
        record(g, 0x00E0, xf(0, false));   // 15: General
        record(g, 0x00E0, xf(14, false));  // 16: a date
        record(g, 0x00E0, xf(0, false));   // 17
        record(g, 0x00E0, xf(164, false)); // 18: the date-time format above
        boundsheet(0, 2, "Chart1");
        boundsheet(sheet_at, 0, "Statement");
        record(g, 0x00FC, sst);
        record(g, 0x003C, rest);
        record(g, 0x000A, {});
        return g;
    };
    const uint32_t sheet_at = uint32_t(globals(0).size());
    const std::string stream = globals(sheet_at) + sheet;
    const QString path = env.write_file(QStringLiteral("excel.xls"), xls_fixture::compound({{u"Workbook", stream}}));

    QVector<std::pair<qint64, qint64>> told;
    formats::ReadFor reader = WORKBOOK_READ_FOR;
    reader.progress = [&told](qint64 done, qint64 total) { told.append({done, total}); };
    formats::XlsWorkbook book(path, reader);
    EXPECT_EQ(book.sheet_names(), QStringList{"Statement"});
    const formats::SheetRows rows = book.read_sheet(0);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_TRUE(rows[2].isEmpty()); // formatted blanks hold nothing
    expect_cells(rows, {{0, 0, CellKind::Number, {}, 1500},
                        {1, 0, CellKind::Number, {}, 123.45},
                        {1, 1, CellKind::DateTime, {}, 45383, APRIL_FIRST},
                        {3, 0, CellKind::Number, {}, 3000},
                        {3, 1, CellKind::Text, "paid"},
                        {3, 2, CellKind::Logical, {}, 1},
                        {3, 3, CellKind::Text, "#DIV/0!"},
                        {4, 0, CellKind::Text, "#N/A"},
                        {4, 1, CellKind::Text, "label"},
                        {5, 0, CellKind::Text, "Rent"},
                        {5, 1, CellKind::Text, QStringLiteral("Caf\u00E9 \u20B9")}});
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().first, told.last().second);
    EXPECT_GE(told.last().second, qint64(stream.size()));
}

// An Excel 5-95 workbook, its texts in its code page, is read through the library.
TEST_F(WorkbookReaderTest, AnExcel95WorkbookIsReadThroughTheLibrary)
{
    const QString path = env.write_file(
        QStringLiteral("old.xls"),
        xls_fixture::build_biff5({{"Old", {{0, 0, std::string("Caf\xE9")}, {1, 0, 1500.0}, {1, 1, 45383.0, true}}}}));
    formats::XlsWorkbook book(path, WORKBOOK_READ_FOR);
    EXPECT_EQ(book.sheet_names(), QStringList{"Old"});
    expect_cells(book.read_sheet(0), {{0, 0, CellKind::Text, QStringLiteral("Caf\u00E9")},
                                      {1, 0, CellKind::Number, {}, 1500},
                                      {1, 1, CellKind::DateTime, {}, 45383, APRIL_FIRST}});
}

// A stored number is read as the number its text spells in the C locale,
// blanks around it allowed; one that spells no finite number ("1e400",
// "0x10") stays the text it is, so the row it stands in is named where it
// lands as money; an empty one is no value. Written part by part, for texts no writing library stores.
TEST_F(WorkbookReaderTest, XlsxStoredNumbersReadAsTheirTextSpellsThem)
{
    const char* stored[] = {"1.5E-05", "-0",   "  12 ", "+5",   "inf",   "1e400", "007",     "12.",
                            ".5",      "1,5",  "0x10",  "-12.50", "1e-400", "",     "2.5e+3", "123456789012345678901234567890",
                            "1E5x",    "- 5",  "9007199254740993", "0.1000000000000000055511151231257827"};
    std::string rows;
    for (size_t i = 0; i < std::size(stored); ++i)
        rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\"><v>" + stored[i]
                + "</v></c></row>";
    const QString path = zip_fixture::write(
        env.path(QStringLiteral("stored.xlsx")),
        {{"xl/workbook.xml", "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}});
    formats::XlsxWorkbook book(path, WORKBOOK_READ_FOR);
    const formats::SheetRows got = book.read_sheet(0);
    ASSERT_EQ(got.size(), qsizetype(std::size(stored)));
    for (size_t i = 0; i < std::size(stored); ++i) {
        const QString text = QString::fromUtf8(stored[i]).trimmed();
        bool ok = false;
        const double value = text.toDouble(&ok);
        const formats::SheetCell& cell = got[qsizetype(i)].value(0);
        if (text.isEmpty()) {
            EXPECT_EQ(int(cell.kind), int(CellKind::Empty)) << stored[i];
        } else if (!ok || !std::isfinite(value)) {
            EXPECT_EQ(int(cell.kind), int(CellKind::Text)) << stored[i];
            EXPECT_EQ(cell.text, text) << stored[i];
        } else {
            EXPECT_EQ(int(cell.kind), int(CellKind::Number)) << stored[i];
            EXPECT_EQ(cell.number, value) << stored[i];
            EXPECT_EQ(std::signbit(cell.number), std::signbit(value)) << stored[i];
        }
    }
}
