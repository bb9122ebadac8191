// A ruled PDF bank statement read end to end through the statement parser,
// its PDF reader installed as the program does at start-up.

#include "core/platform/import_limits.h"
#include "core/statements/local_statement_parser.h"
#include "core/statements/pdf_statement_reader.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

using pdf_fixture::PdfPage;
using pdf_fixture::RuledGrid;

class PdfStatementTest : public TempEnvTest {};

TEST_F(PdfStatementTest, RuledTablesAcrossPagesBecomeOneStatement)
{
    statements::use_pdf_statement_reader();
    RuledGrid first;
    first.widths = {80, 160, 80, 80, 90};
    first.rows = {{"Date", "Narration", "Debit", "Credit", "Balance"},
                  {"01-04-2024", "Salary", "", "1,000.00", "6,000.00"},
                  {"02-04-2024", "Rent", "500.00", "", "5,500.00"}};
    RuledGrid again = first; // the same table reported twice
    again.at = {40, 400};
    RuledGrid continued = first;
    continued.at = {40, 100};
    continued.rows = {{"30-04-2024", "Interest", "", "1,800.00", "7,300.00 Cr"}};
    const QString path = env.path(QStringLiteral("statement.pdf"));
    pdf_fixture::write(path, {PdfPage{{"Axis Bank", "Account No. 9988776655"}, {first, again}},
                              PdfPage{{}, {continued}}});

    const statements::ParseResult r = statements::LocalDocumentParser().parse_bank_statement(path);
    ASSERT_TRUE(r.success) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(r.bank_name, QStringLiteral("Axis Bank"));
    EXPECT_EQ(r.account_number, QStringLiteral("9988776655"));
    ASSERT_EQ(r.lines.size(), 3) << "the table drawn twice is read once; the headerless page continues it";
    EXPECT_EQ(r.lines[2].txn_date, QStringLiteral("2024-04-30"));
    EXPECT_EQ(r.lines[2].line_index, 2);
    EXPECT_EQ(r.statement_opening, 5000.0);
    EXPECT_EQ(r.statement_closing, 7300.0);
    EXPECT_TRUE(r.file_text.contains(QStringLiteral("\n\n")));
}

// A page whose pictures would decode past the pixel cap refuses the
// statement before the page is drawn to find its rules.
TEST_F(PdfStatementTest, APageOfPicturesOverThePixelCapIsRefusedBeforeItIsDrawn)
{
    statements::use_pdf_statement_reader();
    QImage scan(8000, 8000, QImage::Format_Mono);
    scan.fill(1);
    const QString path = env.path(QStringLiteral("scan.pdf"));
    pdf_fixture::write(path, {PdfPage{{"Axis Bank"}, {pdf_fixture::statement_grid()}, {{scan}}}});
    const statements::ParseResult r = statements::LocalDocumentParser().parse_bank_statement(path);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("Could not read file: Page 1 shows pictures of more than %1 million pixels, too "
                                      "large for a statement.")
                           .arg(import_limits::MAX_IMAGE_PIXELS / 1000000));
}

// A PDF with a text layer whose transactions are not in a ruled table is
// refused with what the local reader needs; a bank statement is pointed to
// the AI parser, a party's ledger statement (which has no AI road) is not.
TEST_F(PdfStatementTest, ATextPdfWithoutTableLinesIsRefusedWithWhatTheReaderNeeds)
{
    statements::use_pdf_statement_reader();
    const QString path = env.path(QStringLiteral("plain.pdf"));
    pdf_fixture::write(path, {PdfPage{{"Axis Bank", "Account No. 9988776655",
                                       "Date        Narration        Debit      Credit     Balance",
                                       "01-04-2024  Salary                      1,000.00   6,000.00",
                                       "02-04-2024  Rent             500.00                5,500.00"},
                                      {}}});
    const QString needs = QStringLiteral(
        "The local reader takes a PDF's transactions only from a table drawn with lines between its rows and columns; "
        "this PDF has none it can read (its text is laid out without table lines).");
    const statements::ParseResult bank = statements::LocalDocumentParser().parse_bank_statement(path);
    EXPECT_FALSE(bank.success);
    EXPECT_EQ(bank.error, QStringLiteral("No ruled transaction table was found. ") + needs +
                              QStringLiteral(" Try the AI parser."));
    const statements::ParseResult ledger = statements::LocalDocumentParser().parse_ledger(path);
    EXPECT_FALSE(ledger.success);
    EXPECT_EQ(ledger.error, QStringLiteral("No ruled transaction table was found in the ledger statement. ") + needs);
}
