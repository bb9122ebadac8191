// OFX and QFX downloads, SGML and XML, into the statement record.

#include "core/statements/local_statement_parser.h"
#include "core/statements/statement_ofx.h"
#include "core/statements/statement_readers.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

using namespace statements;

namespace {

const QByteArray SGML_HEAD = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nENCODING:USASCII\r\nCHARSET:1252\r\n\r\n";

QByteArray sgml_statement(const QByteArray& acct, const QByteArray& balance, const QByteArray& transactions,
                          const QByteArray& tag = "STMTRS")
{
    return "<" + tag + ">\n<BANKACCTFROM>\n<ACCTID>" + acct + "\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240401\n"
           "<DTEND>20240430\n" + transactions + "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>" + balance
           + "\n<DTASOF>20240430\n</LEDGERBAL>\n</" + tag + ">\n";
}

QByteArray sgml_file(const QByteArray& statements, const QByteArray& head = SGML_HEAD)
{
    return head + "<OFX>\n<SIGNONMSGSRSV1><SONRS><FI>\n<ORG>ICICI Bank\n</FI></SONRS></SIGNONMSGSRSV1>\n"
                  "<BANKMSGSRSV1><STMTTRNRS>\n" + statements + "</STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
}

QByteArray trn(const QByteArray& inner)
{
    return "<STMTTRN>\n<TRNTYPE>OTHER\n" + inner + "</STMTTRN>\n";
}

} // namespace

class StatementOfxTest : public TempEnvTest {
protected:
    ParseResult read(const QByteArray& bytes, const QString& name = QStringLiteral("s.ofx")) const
    {
        return parse_ofx(env.write_file(name, bytes));
    }
};

TEST_F(StatementOfxTest, TransactionsOfSgmlAndXmlReadAlike)
{
    struct Case {
        const char* name;
        QByteArray block;
        QString date, sign, narration, reference;
        double amount;
    };
    const Case cases[] = {
        {"sgml", trn("<DTPOSTED>20240402\n<TRNAMT>-1500.00\n<FITID>F1\n<NAME>ATM WITHDRAWAL\n"), "2024-04-02", "DR",
         "ATM WITHDRAWAL", "F1", 1500.0},
        {"xml", "<STMTTRN><DTPOSTED>20240402</DTPOSTED><TRNAMT>-1500.00</TRNAMT><FITID>F1</FITID>"
                "<NAME>ATM WITHDRAWAL</NAME></STMTTRN>",
         "2024-04-02", "DR", "ATM WITHDRAWAL", "F1", 1500.0},
        {"lower case", "<stmttrn><dtposted>20240402<trnamt>+250.00<memo>refund</stmttrn>", "2024-04-02", "CR",
         "refund", "", 250.0},
        {"time and zone", trn("<DTPOSTED>20240415120000.000[-5:EST]\n<TRNAMT>10\n<NAME>A\n<MEMO>B\n"), "2024-04-15",
         "CR", "A B", "", 10.0},
        {"user date", trn("<DTPOSTED>2024041\n<DTUSER>20240414\n<TRNAMT>1\n<FITID>\n<CHECKNUM>1042\n"), "2024-04-14",
         "CR", "", "1042", 1.0},
        {"payee on its own line", "<STMTTRN><DTPOSTED>20240402</DTPOSTED><TRNAMT>2.675</TRNAMT><NAME>\nX\n</NAME></STMTTRN>",
         "2024-04-02", "CR", "", "", 2.67},
    };
    for (const Case& c : cases) {
        const ParseResult r = read(sgml_file(sgml_statement("111", "5", c.block)));
        ASSERT_EQ(r.lines.size(), 1) << c.name;
        const StatementLine& l = r.lines[0];
        EXPECT_EQ(l.txn_date, c.date) << c.name;
        EXPECT_EQ(l.sign, c.sign) << c.name;
        EXPECT_EQ(l.amount, c.amount) << c.name;
        EXPECT_EQ(l.narration, c.narration) << c.name;
        EXPECT_EQ(l.reference, c.reference) << c.name;
        EXPECT_FALSE(l.balance) << c.name;
        EXPECT_EQ(l.raw_row.size(), 1) << c.name;
    }
}

TEST_F(StatementOfxTest, SkippedTransactionsLeaveGapsAndFactsComeFromTheStatement)
{
    const QByteArray txns = trn("<DTPOSTED>20240401\n<TRNAMT>-1\n") + trn("<DTPOSTED>20241301\n<TRNAMT>5\n")
                            + trn("<DTPOSTED>20240402\n<TRNAMT>0.00\n") + trn("<DTPOSTED>20240403\n")
                            + trn("<DTPOSTED>20240404\n<TRNAMT>abc\n") + trn("<DTPOSTED>20240405\n<TRNAMT>7\n");
    const ParseResult r = read(sgml_file(sgml_statement("XX1234", "-350.25", txns)), QStringLiteral("s.QFX"));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.bank_name, QStringLiteral("ICICI Bank"));
    EXPECT_EQ(r.account_number, QStringLiteral("XX1234"));
    EXPECT_EQ(r.period_from, QStringLiteral("2024-04-01"));
    EXPECT_EQ(r.period_to, QStringLiteral("2024-04-30"));
    EXPECT_EQ(r.statement_closing, -350.25);
    EXPECT_FALSE(r.statement_opening);
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0].line_index, 0);
    EXPECT_EQ(r.lines[1].line_index, 5);
    EXPECT_TRUE(r.file_text.startsWith(QStringLiteral("OFXHEADER:100")));
}

// The closing is the ledger balance, wherever the file sets it about its
// statement; the available balance is not.
TEST_F(StatementOfxTest, TheClosingIsTheLedgerBalance)
{
    const QByteArray txn = "<BANKTRANLIST><STMTTRN><DTPOSTED>20240401<TRNAMT>5</STMTTRN></BANKTRANLIST>";
    const struct {
        const char* name;
        QByteArray body;
        std::optional<double> closing;
    } cases[] = {
        {"xml, ledger balance after the transactions",
         "<OFX><STMTRS>" + txn + "<LEDGERBAL><BALAMT>1500.00</BALAMT><DTASOF>20240430</DTASOF></LEDGERBAL></STMTRS></OFX>",
         1500.0},
        {"available balance first", "<OFX><STMTRS>" + txn +
                                        "<AVAILBAL><BALAMT>1400.00</AVAILBAL><LEDGERBAL><BALAMT>1500.00</LEDGERBAL>"
                                        "</STMTRS></OFX>",
         1500.0},
        {"ledger balance after the statement's end tag",
         "<OFX><STMTRS>" + txn + "</STMTRS><LEDGERBAL><BALAMT>1500.00</LEDGERBAL></OFX>", 1500.0},
        {"the next statement's balance is not this one's",
         "<OFX><STMTRS>" + txn + "</STMTRS><CCSTMTRS><LEDGERBAL><BALAMT>999</LEDGERBAL></CCSTMTRS></OFX>", std::nullopt},
        {"a balance amount without its aggregate", "<OFX><STMTRS>" + txn + "<BALAMT>12</STMTRS></OFX>", 12.0},
    };
    for (const auto& c : cases) {
        const ParseResult r = read(c.body);
        ASSERT_TRUE(r.success) << c.name;
        EXPECT_EQ(r.statement_closing, c.closing) << c.name;
        EXPECT_FALSE(r.statement_opening) << c.name;
    }
}

TEST_F(StatementOfxTest, AmountsAreReadWholeAndTransactionsThatCannotBeTakenAreNamed)
{
    const QByteArray txns = trn("<DTPOSTED>20240401\n<TRNAMT>1.5E05\n<FITID>A\n")
                            + trn("<DTPOSTED>20240402\n<TRNAMT>-2e3\n<FITID>B\n")
                            + trn("<DTPOSTED>20240403\n<TRNAMT>12 34\n<FITID>C\n")
                            + trn("<DTPOSTED>20240404\n<TRNAMT>NaN\n")
                            + trn("<DTPOSTED>20240405\n<TRNAMT>1e308\n<FITID>E\n");
    const ParseResult r = read(sgml_file(sgml_statement("1", "1", txns)));
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0].amount, 150000.0);
    EXPECT_EQ(r.lines[0].sign, QStringLiteral("CR"));
    EXPECT_EQ(r.lines[1].amount, 2000.0);
    EXPECT_EQ(r.lines[1].sign, QStringLiteral("DR"));
    EXPECT_EQ(r.unread_rows,
              QStringList({QStringLiteral("Transaction 3 (2024-04-03, C): the amount \"12 34\" is not a number"),
                           QStringLiteral("Transaction 4 (2024-04-04): the amount \"NaN\" is not a number"),
                           QStringLiteral("Transaction 5 (2024-04-05, E): the amount is larger than the books can "
                                          "hold (at most 13 digits before the decimal point).")}));

    // Nothing taken: the failure names the transactions instead of finding none.
    const ParseResult none = read(sgml_file(sgml_statement("1", "1", trn("<DTPOSTED>20240401\n<TRNAMT>0x10\n"))));
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.error, QStringLiteral("1 row of the statement could not be read and was left out:\n"
                                         "  Transaction 1 (2024-04-01): the amount \"0x10\" is not a number"));
}

TEST_F(StatementOfxTest, OnlyTheFirstStatementBlockIsRead)
{
    const QByteArray first = sgml_statement("FIRST", "100", trn("<DTPOSTED>20240401\n<TRNAMT>-1\n"));
    const QByteArray second = sgml_statement("SECOND", "999", trn("<DTPOSTED>20240402\n<TRNAMT>-2\n")
                                                              + trn("<DTPOSTED>20240403\n<TRNAMT>-3\n"), "CCSTMTRS");
    const ParseResult r = read(sgml_file(first + second));
    EXPECT_EQ(r.account_number, QStringLiteral("FIRST"));
    EXPECT_EQ(r.statement_closing, 100.0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0].amount, 1.0);
    // A credit card statement first is read the same way.
    const ParseResult card = read(sgml_file(second + first));
    EXPECT_EQ(card.account_number, QStringLiteral("SECOND"));
    EXPECT_EQ(card.lines.size(), 2);
}

TEST_F(StatementOfxTest, TextEncodingComesFromTheHeaderElseUtf8ElseWindows1252)
{
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray payee;
        QString want;
    };
    const Case cases[] = {
        {"sgml charset 1252", SGML_HEAD, "Caf\xe9 \x80", QStringLiteral("Café €")},
        {"sgml utf-8", "OFXHEADER:100\nENCODING:UTF-8\nCHARSET:NONE\n\n", "Caf\xc3\xa9", QStringLiteral("Café")},
        {"xml declaration latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "Caf\xe9",
         QStringLiteral("Café")},
        {"undeclared utf-8", "", "Caf\xc3\xa9", QStringLiteral("Café")},
        {"undeclared, not utf-8", "", "\x93quoted\x94", QStringLiteral("“quoted”")},
    };
    for (const Case& c : cases) {
        const ParseResult r =
            read(sgml_file(sgml_statement("1", "1", trn("<DTPOSTED>20240401\n<TRNAMT>1\n<NAME>" + c.payee + "\n")),
                           c.head));
        ASSERT_EQ(r.lines.size(), 1) << c.name;
        EXPECT_EQ(r.lines[0].narration, c.want) << c.name;
    }
}

TEST_F(StatementOfxTest, FailuresKeepTheFactsFound)
{
    const ParseResult none = read(sgml_file(sgml_statement("77", "12", trn("<TRNAMT>5\n"))));
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.error, QStringLiteral("No <STMTTRN> transactions found in the OFX/QFX file."));
    EXPECT_EQ(none.account_number, QStringLiteral("77"));
    EXPECT_EQ(none.statement_closing, 12.0);
    EXPECT_EQ(read("<html>" + QByteArray(6000, 'x')).file_text.size(), 5000);
    const QString gone = env.path(QStringLiteral("gone.ofx"));
    EXPECT_EQ(parse_ofx(gone).error, QStringLiteral("File not found: ") + gone);
    // Both entry points hand OFX files here.
    const QString path = env.write_file(QStringLiteral("l.ofx"),
                                        sgml_file(sgml_statement("5", "9", trn("<DTPOSTED>20240401\n<TRNAMT>1\n"))));
    const ParseResult ledger = LocalDocumentParser().parse_ledger(path);
    EXPECT_TRUE(ledger.success);
    EXPECT_EQ(ledger.bank_name, QStringLiteral("ICICI Bank"));
    EXPECT_EQ(ledger.statement_closing, 9.0);
}

// A narration or reference longer than a statement holds refuses the file,
// naming the transaction; one at the cap is read.
TEST_F(StatementOfxTest, AFieldOverTheTextCapRefusesTheFileNamingItsTransaction)
{
    const QByteArray at_cap(int(MAX_STATEMENT_CELL_CHARS), 'n');
    const QByteArray half(int(MAX_STATEMENT_CELL_CHARS) / 2, 'h');
    const QByteArray first = trn("<DTPOSTED>20240401\n<TRNAMT>-5\n<NAME>Rent\n");
    const std::pair<QByteArray, QString> cases[] = {
        {"<MEMO>" + at_cap + "n\n", QStringLiteral("memo")},
        {"<FITID>" + at_cap + "n\n", QStringLiteral("reference")},
        {"<NAME>" + half + "\n<MEMO>" + half + "\n", QStringLiteral("name and memo")},
        {"<MEMO>" + at_cap + "\n", QString()},
    };
    for (const auto& [fields, name] : cases) {
        const ParseResult r =
            read(sgml_file(sgml_statement("77", "12", first + trn("<DTPOSTED>20240402\n<TRNAMT>7\n" + fields))));
        if (name.isEmpty()) {
            ASSERT_TRUE(r.success) << r.error.value_or(QString()).toStdString();
            EXPECT_EQ(r.lines.last().narration, QString::fromLatin1(at_cap));
            continue;
        }
        EXPECT_FALSE(r.success) << name.toStdString();
        EXPECT_TRUE(r.lines.isEmpty()) << name.toStdString();
        EXPECT_EQ(r.error, QStringLiteral("Could not read file: Transaction 2 holds a narration or reference of more "
                                          "than %1 characters, too long for a statement.")
                               .arg(MAX_STATEMENT_CELL_CHARS))
            << name.toStdString();
    }
}

TEST(StatementOfxDates, OnlyEightDigitsThatMakeADate)
{
    const std::pair<const char*, const char*> cases[] = {
        {"20240402", "2024-04-02"}, {"20240415120000.000[-5:EST]", "2024-04-15"}, {"2024041", nullptr},
        {"20241301", nullptr},      {"20230229", nullptr},                        {"", nullptr},
    };
    for (const auto& [raw, want] : cases) {
        const auto got = ofx_date(QString::fromLatin1(raw));
        EXPECT_EQ(got, want ? std::optional<QString>(QLatin1String(want)) : std::nullopt) << raw;
    }
}
