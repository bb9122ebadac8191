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

// A stored number is read as the number its text spells in the C locale,
// blanks around it allowed; an infinite one stays the text it is, anything
// else no value. Written part by part, for texts no writing library stores.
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
        if (!ok) {
            EXPECT_EQ(int(cell.kind), int(CellKind::Empty)) << stored[i];
        } else if (!std::isfinite(value)) {
            EXPECT_EQ(int(cell.kind), int(CellKind::Text)) << stored[i];
            EXPECT_EQ(cell.text, text) << stored[i];
        } else {
            EXPECT_EQ(int(cell.kind), int(CellKind::Number)) << stored[i];
            EXPECT_EQ(cell.number, value) << stored[i];
            EXPECT_EQ(std::signbit(cell.number), std::signbit(value)) << stored[i];
        }
    }
}
