// Statement files into tables of cell texts and plain text, each format with
// its own cell texts.

#include "core/platform/errors.h"
#include "core/platform/import_limits.h"
#include "core/statements/statement_readers.h"
#include "tests/support/test_env.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/xlsx_fixture.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>

using namespace statements;

class StatementReadersTest : public TempEnvTest {};

TEST_F(StatementReadersTest, CsvDropsTheByteOrderMarkAndFallsBackToLatin1)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        Table rows;
        QString text;
    };
    const Case cases[] = {
        {"bom", "\xEF\xBB\xBF" "Date,Amount\r\n01/04/2024,5", {{"Date", "Amount"}, {"01/04/2024", "5"}},
         QStringLiteral("Date,Amount\n01/04/2024,5")},
        {"windows-1252 euro", "a,\x80 5\rb", {{"a", QString(QChar(0x80)) + QStringLiteral(" 5")}, {"b"}},
         QStringLiteral("a,") + QChar(0x80) + QStringLiteral(" 5\nb")},
        {"quoted comma and break", "\"x,\ny\",z\n\nw", {{"x,\ny", "z"}, {}, {"w"}}, QStringLiteral("x,\ny,z\n\nw")},
        {"empty", "", {}, QString()},
    };
    for (const Case& c : cases) {
        const StatementContent got = read_statement_csv(env.write_file(QStringLiteral("s.csv"), c.bytes));
        ASSERT_EQ(got.tables.size(), 1) << c.name;
        EXPECT_EQ(got.tables[0], c.rows) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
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
    worksheet_write_number(ws, 99999, 255, 1, nullptr); // IV100000
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const StatementContent got = read_statement_excel(path);
    ASSERT_EQ(got.tables.size(), 1);
    const Table& rows = got.tables[0];
    ASSERT_EQ(rows.size(), 100000);
    qsizetype held = 0;
    for (const QStringList& row : rows)
        held += row.size();
    EXPECT_EQ(held, 3 + 3 + 256);
    EXPECT_EQ(rows[1], QStringList({"01/04/2024", "NEFT rent", "500"}));
    EXPECT_EQ(rows.last().size(), 256);
    EXPECT_EQ(rows.last().last(), QStringLiteral("1"));
}

TEST_F(StatementReadersTest, LegacyXlsDatesReadLikeXlsxAndNumbersKeepTheirPoint)
{
    using xls_fixture::Cell;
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
    EXPECT_EQ(got.text, QStringLiteral("Date,Amount\n2024-04-01 00:00:00,1500.0\n,2.25\n\n"));
}

TEST_F(StatementReadersTest, NumberCellTexts)
{
    const std::tuple<double, bool, const char*> cases[] = {
        {1500, false, "1500"}, {1500, true, "1500.0"}, {1500.5, false, "1500.5"}, {0.1, true, "0.1"},
        {-20, false, "-20"},   {1e20, false, "1e+20"},
    };
    for (const auto& [value, legacy, want] : cases)
        EXPECT_EQ(number_cell_text(value, legacy), QLatin1String(want)) << want;
}

TEST_F(StatementReadersTest, DocxTextIsTheBodyParagraphsAndTablesStandApart)
{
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
    const QString big = env.write_file(QStringLiteral("big.csv"), QByteArray());
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(import_limits::MAX_FILE_BYTES + 1));
    }
    try {
        read_statement_csv(big);
        FAIL() << "a CSV over the size cap was read";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("a statement"))) << e.message().toStdString();
    }
}
