// Statement files end to end: the reader the file type picks, every failure
// as a record with its message, and which source each balance comes from.

#include "core/formats/workbook.h"
#include "core/statements/local_statement_parser.h"
#include "tests/support/test_env.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace statements;

namespace {

const QByteArray HEADER_TEXT = "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/04/2024 to 30/04/2024\n";

} // namespace

class LocalStatementParserTest : public TempEnvTest {
protected:
    QString write(const QString& name, const QByteArray& bytes) const { return env.write_file(name, bytes); }
    LocalDocumentParser parser;
};

TEST_F(LocalStatementParserTest, EveryReadingFailureIsARecordWithItsMessage)
{
    struct Case {
        const char* name;
        const char* file; // nullptr: nothing written
        QByteArray bytes;
        QString error_starts;
    };
    const Case cases[] = {
        {"missing", nullptr, {}, QStringLiteral("File not found: ")},
        {"missing png", nullptr, {}, QStringLiteral("File not found: ")},
        {"image", "scan.JPG", "x", QStringLiteral("Image files cannot be parsed locally.")},
        {"no extension", "statement", "x", QStringLiteral("Unsupported file type: ")},
        {"unknown type", "s.odt", "x", QStringLiteral("Unsupported file type: .odt")},
        {"damaged workbook", "s.xlsx", "not a zip", QStringLiteral("Could not read file: This file can't be read as")},
        // The back end alone has no PDF library; the program installs its reader at start-up.
        {"pdf without the PDF library", "s.pdf", "%PDF-1.4", QStringLiteral("Could not read file: PDF statements")},
    };
    for (const Case& c : cases) {
        const QString path = c.file ? write(QString::fromLatin1(c.file), c.bytes)
                                    : env.path(c.name == std::string("missing png") ? QStringLiteral("gone.png")
                                                                                     : QStringLiteral("gone.csv"));
        for (const ParseResult& r : {parser.parse_bank_statement(path), parser.parse_ledger(path)}) {
            EXPECT_FALSE(r.success) << c.name;
            ASSERT_TRUE(r.error) << c.name;
            EXPECT_TRUE(r.error->startsWith(c.error_starts)) << c.name << ": " << r.error->toStdString();
            EXPECT_FALSE(r.bank_name || r.period_from || r.statement_closing) << c.name;
            EXPECT_TRUE(r.file_text.isEmpty()) << c.name;
        }
    }
    const QString gone = env.path(QStringLiteral("gone.csv"));
    EXPECT_EQ(parser.parse_bank_statement(gone).error, QStringLiteral("File not found: ") + gone);
    EXPECT_EQ(parser.parse_bank_statement(write(QStringLiteral("statement"), "x")).error,
              QStringLiteral("Unsupported file type: "));
}

TEST_F(LocalStatementParserTest, BankStatementCsvReadsFactsRowsAndRunningBalances)
{
    const QString path = write(QStringLiteral("STATEMENT.CSV"),
                               HEADER_TEXT + "Opening Balance 1.00\nClosing Balance 2.00\n"
                               "Date,Narration,Chq./Ref.No.,Withdrawal Amt.,Deposit Amt.,Closing Balance\n"
                               "01/04/2024,Salary,S1,,\"1,000.00\",\"6,000.00\"\n"
                               "01/04/2024,Rent,R1,500.00,,\"5,500.00\"\n"
                               "30/04/2024,Interest,I1,,\"1,800.00\",\"7,300.00\"\n");
    const ParseResult r = parser.parse_bank_statement(path);
    ASSERT_TRUE(r.success) << r.error.value_or(QString()).toStdString();
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.bank_name, QStringLiteral("HDFC Bank"));
    EXPECT_EQ(r.account_number, QStringLiteral("XXXX5678"));
    EXPECT_EQ(r.period_from, QStringLiteral("2024-04-01"));
    EXPECT_EQ(r.period_to, QStringLiteral("2024-04-30"));
    EXPECT_EQ(r.statement_opening, 5000.0) << "running balances win over the labels";
    EXPECT_EQ(r.statement_closing, 7300.0);
    ASSERT_EQ(r.lines.size(), 3);
    EXPECT_EQ(r.lines[1].sign, QStringLiteral("DR"));
    EXPECT_EQ(r.lines[1].reference, QStringLiteral("R1"));
    EXPECT_EQ(r.lines[2].line_index, 2);
    EXPECT_TRUE(r.file_text.startsWith(QStringLiteral("HDFC Bank Ltd\n")));
}

TEST_F(LocalStatementParserTest, BalanceSourcesRankSummaryRunningThenLabels)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<double> opening;
        std::optional<double> closing;
    };
    const QByteArray rows = "Date,Narration,Debit,Credit,Balance\n"
                            "01/04/2024,a,,100,1100\n"
                            "02/04/2024,b,50,,1050\n";
    const QByteArray bare_rows = "Date,Narration,Debit,Credit\n01/04/2024,a,,100\n02/04/2024,b,50,\n";
    const Case cases[] = {
        {"summary wins both", "Opening Balance,Closing Balance\n\"0.00\",\"9.00 Dr\"\n" + rows, 0.0, -9.0},
        {"summary opening, running closing", "Opening Balance,Closing Balance\n7,\n" + rows, 7.0, 1050.0},
        {"labels only without balances", "Opening Balance 10\nClosing Balance 60 Dr\n" + bare_rows, 10.0, -60.0},
        {"nothing at all", bare_rows, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ParseResult r = parser.parse_bank_statement(write(QStringLiteral("b.csv"), c.body));
        EXPECT_TRUE(r.success) << c.name;
        EXPECT_EQ(r.statement_opening, c.opening) << c.name;
        EXPECT_EQ(r.statement_closing, c.closing) << c.name;
    }
}

TEST_F(LocalStatementParserTest, TextStatementsFailKeepingWhatTheTextSays)
{
    const ParseResult r = parser.parse_bank_statement(
        write(QStringLiteral("s.txt"), HEADER_TEXT + "Opening Balance: 500\nClosing Balance: 700 Cr\n\xff"));
    EXPECT_FALSE(r.success);
    // Never called a scanned image: it is text, and says what is read instead.
    const QString why = QStringLiteral("A plain-text statement has no table the local reader can take transactions "
                                       "from; it reads CSV, Excel, Word and ruled PDF statements. Export the "
                                       "statement as one of those");
    EXPECT_EQ(r.error, why + QStringLiteral(", or try the AI parser."));
    // Party statements have no AI road to offer, nor a bank statement's
    // reader whose caller has none.
    EXPECT_EQ(parser.parse_ledger(write(QStringLiteral("l.txt"), HEADER_TEXT)).error, why + u'.');
    LocalDocumentParser no_ai;
    no_ai.offers_ai = false;
    EXPECT_EQ(no_ai.parse_bank_statement(write(QStringLiteral("n.txt"), HEADER_TEXT)).error, why + u'.');
    EXPECT_EQ(no_ai.parse_bank_statement(write(QStringLiteral("n.png"), "x")).error,
              QStringLiteral("Image files cannot be parsed locally."));
    EXPECT_EQ(parser.parse_bank_statement(write(QStringLiteral("n.png"), "x")).error,
              QStringLiteral("Image files cannot be parsed locally. Use the AI parser for scanned statements."));
    EXPECT_EQ(r.bank_name, QStringLiteral("HDFC Bank"));
    EXPECT_EQ(r.account_number, QStringLiteral("XXXX5678"));
    EXPECT_EQ(r.period_to, QStringLiteral("2024-04-30"));
    EXPECT_EQ(r.statement_opening, 500.0);
    EXPECT_EQ(r.statement_closing, 700.0);
    EXPECT_TRUE(r.file_text.endsWith(QChar(0xFFFD)));
}

TEST_F(LocalStatementParserTest, LedgerStatementsReadPeriodAndRowsOnly)
{
    const QString path = write(QStringLiteral("ledger.csv"),
                               "Ledger of ACME for the period 01-04-2024 to 30-06-2024\nClosing Balance 900\n"
                               "Date,Particulars,Vch Type,Vch No.,Debit,Credit\n"
                               "02-04-2024,Sales,Sales,S-17,\"1,500.00\",\n"
                               "03-04-2024,Bank,Receipt,R-4,,600\n");
    const ParseResult r = parser.parse_ledger(path);
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.period_from, QStringLiteral("2024-04-01"));
    EXPECT_FALSE(r.statement_opening || r.statement_closing || r.bank_name || r.account_number);
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0].reference, QStringLiteral("S-17"));
    EXPECT_EQ(r.lines[0].narration, QStringLiteral("Sales"));
    EXPECT_EQ(r.lines[1].sign, QStringLiteral("CR"));
    const ParseResult none = parser.parse_ledger(write(QStringLiteral("empty.csv"), "nothing here"));
    EXPECT_FALSE(none.success);
    EXPECT_TRUE(none.error->startsWith(QStringLiteral("Could not locate a transaction table in the ledger statement: ")))
        << none.error->toStdString();
}

// A statement as banks and other programs send it: every spreadsheet kind
// the chart import takes as well, a web page and an XML Spreadsheet 2003
// named ".xls", a workbook spelt as .NET's Open XML SDK spells it, and one
// whose empty last rows are numbered at the sheet's end. Each gives the
// same two lines.
TEST_F(LocalStatementParserTest, StatementsAsBanksSendThemAreRead)
{
    const QVector<QStringList> rows{{"Txn Date", "Narration", "Withdrawal", "Deposit", "Balance"},
                                    {"15/04/2024", "UPI RENT", "1500.00", "", "8500.00"},
                                    {"20/04/2024", "NEFT SALARY", "", "50000.00", "58500.00"}};
    const auto xlsx = [&](const QString& name) {
        const QString path = env.path(name);
        lxw_workbook* wb = workbook_new(path.toUtf8().constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Statement");
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    };
    // The sheet's rows of inline strings, every element spelt with `p`.
    const auto package = [&](const QString& name, const std::string& p, const std::string& far_rows) {
        const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        std::string data;
        for (int r = 0; r < rows.size(); ++r) {
            data += "<" + p + "row r=\"" + std::to_string(r + 1) + "\">";
            for (int c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isEmpty())
                    data += "<" + p + "c r=\"" + char('A' + c) + std::to_string(r + 1) + "\" t=\"inlineStr\"><" + p + "is><" + p
                            + "t>" + rows[r][c].toStdString() + "</" + p + "t></" + p + "is></" + p + "c>";
            data += "</" + p + "row>";
        }
        const std::string decl = p.empty() ? "xmlns=\"" + main + "\"" : "xmlns:" + p.substr(0, p.size() - 1) + "=\"" + main + "\"";
        return zip_fixture::write(
            env.path(name),
            {{"xl/workbook.xml", "<" + p + "workbook " + decl + " xmlns:r=\"" + rel + "\"><" + p + "sheets><" + p
                                     + "sheet name=\"Statement\" sheetId=\"1\" r:id=\"R7a0c\"/></" + p + "sheets></" + p + "workbook>"},
             {"xl/_rels/workbook.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
              "Type=\"" + rel + "/worksheet\" Target=\"/xl/worksheets/sheet1.xml\" Id=\"R7a0c\"/></Relationships>"},
             {"xl/worksheets/sheet1.xml", "<" + p + "worksheet " + decl + "><" + p + "sheetData>" + data + far_rows + "</" + p
                                              + "sheetData></" + p + "worksheet>"}});
    };
    QByteArray page = "<html><head><meta charset=\"utf-8\"><title>Statement</title></head><body><table border=\"1\">";
    QByteArray spreadsheet = "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?>"
                             "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                             "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Statement\"><Table>";
    std::vector<xls_fixture::Cell> legacy;
    for (int r = 0; r < rows.size(); ++r) {
        page += "<tr>";
        spreadsheet += "<Row>";
        for (int c = 0; c < rows[r].size(); ++c) {
            page += "<td>" + rows[r][c].toUtf8() + "</td>";
            spreadsheet += rows[r][c].isEmpty()
                               ? QByteArray("<Cell/>")
                               : QByteArray("<Cell><Data ss:Type=\"String\">" + rows[r][c].toUtf8() + "</Data></Cell>");
            if (!rows[r][c].isEmpty())
                legacy.push_back({r, c, rows[r][c].toStdString()});
        }
        page += "</tr>";
        spreadsheet += "</Row>";
    }
    page += "</table></body></html>";
    spreadsheet += "</Table></Worksheet></Workbook>";

    QStringList files;
    for (const QString& suffix : formats::workbook_suffixes())
        if (suffix != u"xls")
            files << xlsx(QStringLiteral("statement.") + suffix);
    files << write(QStringLiteral("legacy.xls"), xls_fixture::build({{"Statement", legacy}}))
          << write(QStringLiteral("OpTransactionHistory.xls"), page) << write(QStringLiteral("export.xls"), spreadsheet)
          << package(QStringLiteral("sdk.xlsx"), "x:", {})
          << package(QStringLiteral("gnumeric.xlsx"), "",
                     "<row r=\"1048575\"><c r=\"A1048575\" s=\"1\"/></row><row r=\"1048576\"><c r=\"A1048576\" s=\"1\"/></row>");
    for (const QString& file : files) {
        const ParseResult r = parser.parse_bank_statement(file);
        ASSERT_TRUE(r.success) << file.toStdString() << ": " << r.error.value_or(QString()).toStdString();
        ASSERT_EQ(r.lines.size(), 2) << file.toStdString();
        EXPECT_EQ(r.lines[0].narration, QStringLiteral("UPI RENT")) << file.toStdString();
        EXPECT_EQ(r.lines[1].txn_date, QStringLiteral("2024-04-20")) << file.toStdString();
        EXPECT_EQ(r.statement_closing, 58500.0) << file.toStdString();
    }
}

namespace {

// A US bank's download: newest first, dates month first without leading
// zeros, one signed amount column and a running balance.
QByteArray us_bank_csv(const QList<const char*>& dates)
{
    const char* rows[] = {"DEBIT,%1,\"POS PURCHASE GROCERY\",-40.16,DEBIT_CARD,759.84,,",
                          "DEBIT,%1,\"ONLINE TRANSFER TO SAV\",-100.00,ACCT_XFER,800.00,,",
                          "CREDIT,%1,\"PAYROLL ACME INC\",500.00,ACH_CREDIT,900.00,,",
                          "DEBIT,%1,\"CHECK 1042\",-50.00,CHECK_PAID,400.00,1042,",
                          "DEBIT,%1,\"ATM WITHDRAWAL\",-20.00,ATM,450.00,,",
                          "CREDIT,%1,\"DEPOSIT\",70.00,DEPOSIT,470.00,,"};
    QByteArray out = "Details,Posting Date,Description,Amount,Type,Balance,Check or Slip #\n";
    for (int i = 0; i < dates.size(); ++i)
        out += QString::fromLatin1(rows[i]).arg(QLatin1String(dates[i])).toLatin1() + "\n";
    return out;
}

QStringList dates_of(const ParseResult& r)
{
    QStringList out;
    for (const StatementLine& l : r.lines)
        out.append(l.txn_date);
    return out;
}

} // namespace

TEST_F(LocalStatementParserTest, AColumnOfUsDatesIsReadMonthFirstThroughout)
{
    const ParseResult r = parser.parse_bank_statement(write(
        QStringLiteral("us.csv"),
        us_bank_csv({"3/18/2016", "3/15/2016", "3/14/2016", "3/6/2016", "3/5/2016", "3/4/2016"})));
    ASSERT_TRUE(r.success) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(dates_of(r), (QStringList{"2016-03-18", "2016-03-15", "2016-03-14", "2016-03-06", "2016-03-05",
                                        "2016-03-04"}));
    EXPECT_EQ(r.statement_opening, 400.0);
    EXPECT_EQ(r.statement_closing, 759.84);
    EXPECT_FALSE(r.date_order.unsettled());
    EXPECT_TRUE(r.unread_rows.isEmpty());
}

// Every day is 12 or less and the rows run in date order read either way:
// nothing in the file settles the order. It is read in the country's order
// and says so; an order chosen reads every row that way.
TEST_F(LocalStatementParserTest, AFileThatCannotSettleItsOrderSaysWhichItTook)
{
    const QString path = write(QStringLiteral("us12.csv"),
                               us_bank_csv({"3/12/2016", "3/10/2016", "3/9/2016", "3/6/2016", "3/5/2016", "3/4/2016"}));
    const ParseResult taken = parser.parse_bank_statement(path);
    ASSERT_TRUE(taken.success);
    EXPECT_TRUE(taken.date_order.unsettled());
    EXPECT_EQ(taken.date_order.order, date_order::Order::DayFirst) << "the country of the test company is India";
    EXPECT_EQ(taken.date_order.example.text, QStringLiteral("3/12/2016"));
    EXPECT_EQ(dates_of(taken).first(), QStringLiteral("2016-12-03"));
    EXPECT_TRUE(taken.notes.contains(QStringLiteral(
        "Dates were read day first (\"3/12/2016\" as 3 December 2016), as the company's country writes them; the "
        "file does not settle it.")));

    const ParseResult us =
        LocalDocumentParser({std::nullopt, date_order::Order::MonthFirst}).parse_bank_statement(path);
    EXPECT_TRUE(us.date_order.unsettled());
    EXPECT_EQ(dates_of(us).first(), QStringLiteral("2016-03-12"));

    const ParseResult chosen =
        LocalDocumentParser({date_order::Order::MonthFirst, date_order::Order::DayFirst}).parse_bank_statement(path);
    EXPECT_FALSE(chosen.date_order.unsettled());
    EXPECT_EQ(dates_of(chosen), (QStringList{"2016-03-12", "2016-03-10", "2016-03-09", "2016-03-06", "2016-03-05",
                                             "2016-03-04"}));
    EXPECT_EQ(chosen.statement_opening, 400.0);
    EXPECT_EQ(chosen.statement_closing, 759.84);
}

// The period printed above the table speaks for the order of the rows'.
TEST_F(LocalStatementParserTest, ThePeriodLabelSettlesTheRowsOrder)
{
    const QByteArray rows = "Date,Narration,Debit,Credit,Balance\n"
                            "01/04/2024,Salary,,1000.00,6000.00\n"
                            "05/04/2024,Rent,500.00,,5500.00\n";
    const ParseResult r = parser.parse_bank_statement(write(QStringLiteral("p.csv"), HEADER_TEXT + rows));
    EXPECT_FALSE(r.date_order.unsettled());
    EXPECT_EQ(dates_of(r), (QStringList{"2024-04-01", "2024-04-05"}));
    const ParseResult bare = parser.parse_bank_statement(write(QStringLiteral("b.csv"), rows));
    EXPECT_TRUE(bare.date_order.unsettled());
}

// A workbook whose dates are text cells, as bank portals export them: the
// sheet's column takes one order like a CSV's, a real date cell beside them
// reading the same either way.
TEST_F(LocalStatementParserTest, AWorkbooksTextDatesTakeOneOrder)
{
    const QString path = env.path(QStringLiteral("us.xlsx"));
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Activity");
    const char* header[] = {"Posting Date", "Description", "Amount", "Balance"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
    const struct {
        const char* date;
        double amount, balance;
    } rows[] = {{"3/4/2016", 70, 470}, {"3/5/2016", -20, 450}, {"3/14/2016", 500, 950}};
    for (int r = 0; r < 3; ++r) {
        worksheet_write_string(ws, lxw_row_t(r + 1), 0, rows[r].date, nullptr);
        worksheet_write_string(ws, lxw_row_t(r + 1), 1, "ENTRY", nullptr);
        worksheet_write_number(ws, lxw_row_t(r + 1), 2, rows[r].amount, nullptr);
        worksheet_write_number(ws, lxw_row_t(r + 1), 3, rows[r].balance, nullptr);
    }
    lxw_datetime day = {2016, 3, 15, 0, 0, 0};
    lxw_format* dated = workbook_add_format(wb);
    format_set_num_format(dated, "mm/dd/yyyy");
    worksheet_write_datetime(ws, 4, 0, &day, dated);
    worksheet_write_string(ws, 4, 1, "ENTRY", nullptr);
    worksheet_write_number(ws, 4, 2, -50, nullptr);
    worksheet_write_number(ws, 4, 3, 900, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const ParseResult r = parser.parse_bank_statement(path);
    ASSERT_TRUE(r.success) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(dates_of(r), (QStringList{"2016-03-04", "2016-03-05", "2016-03-14", "2016-03-15"}));
    EXPECT_EQ(r.statement_opening, 400.0);
    EXPECT_EQ(r.statement_closing, 900.0);
}
