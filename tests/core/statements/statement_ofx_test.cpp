// OFX and QFX downloads, SGML and XML, into the statement record.

#include "core/statements/local_statement_parser.h"
#include "core/statements/statement_ofx.h"
#include "core/statements/statement_readers.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

using namespace statements;

namespace {

// Declares code page 1252, which the encoding test relies on, and ends with the blank line that
// closes an SGML header.
const QByteArray SGML_HEAD = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nENCODING:USASCII\r\nCHARSET:1252\r\n\r\n";

// Builds one account's statement response with the fixed period 1 to 30 April 2024. Single values
// have no end tag, as in SGML, while the groups around them are closed. Passing CCSTMTRS as the
// tag makes it a card statement, though the account number still sits in BANKACCTFROM.
QByteArray sgml_statement(const QByteArray& acct, const QByteArray& balance, const QByteArray& transactions,
                          const QByteArray& tag = "STMTRS")
{
    return "<" + tag + ">\n<BANKACCTFROM>\n<ACCTID>" + acct + "\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240401\n"
           "<DTEND>20240430\n" + transactions + "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>" + balance
           + "\n<DTASOF>20240430\n</LEDGERBAL>\n</" + tag + ">\n";
}

// A download of the given message sets.
QByteArray sgml_download(const QByteArray& messages, const QByteArray& head = SGML_HEAD)
{
    // The ORG value is where the tests' expected bank name "ICICI Bank" comes from; the statement
    // blocks name no bank.
    return head + "<OFX>\n<SIGNONMSGSRSV1><SONRS><FI>\n<ORG>ICICI Bank\n</FI></SONRS></SIGNONMSGSRSV1>\n" + messages
           + "</OFX>\n";
}

// Puts the statements into a single bank response. Several blocks may be joined in the argument to
// get a file of more than one account.
QByteArray sgml_file(const QByteArray& statements, const QByteArray& head = SGML_HEAD)
{
    return sgml_download("<BANKMSGSRSV1><STMTTRNRS>\n" + statements + "</STMTTRNRS></BANKMSGSRSV1>\n", head);
}

QByteArray trn(const QByteArray& inner)
{
    // TRNTYPE is the same OTHER for deposits and withdrawals, so a DR or CR expected by a test can
    // come only from how the amount is written.
    return "<STMTTRN>\n<TRNTYPE>OTHER\n" + inner + "</STMTTRN>\n";
}

} // namespace

class StatementOfxTest : public TempEnvTest {
protected:
    // Goes straight to parse_ofx, past the choice of reader by extension, so a name such as
    // "s.QFX" is here only to be accepted by the reader itself.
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
    // Amounts are kept without a sign, and the sign column says DR or CR. A date is the first
    // eight digits, with time and zone dropped. A DTPOSTED of seven digits is no date, so DTUSER
    // is used, and an empty FITID gives way to CHECKNUM. 2.675 has no exact double and is stored
    // slightly below, so rounding to two places gives 2.67, not 2.68.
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
         "2024-04-02", "CR", "X", "", 2.67},
        {"withdrawal in parentheses", trn("<DTPOSTED>20240402\n<TRNAMT>(500.00)\n<FITID>P1\n"), "2024-04-02", "DR", "",
         "P1", 500.0},
    };
    for (const Case& c : cases) {
        const ParseResult r = read(sgml_file(sgml_statement("111", "5", c.block)));
        // An ASSERT, because the checks below index the first line.
        ASSERT_EQ(r.lines.size(), 1) << c.name;
        const StatementLine& l = r.lines[0];
        EXPECT_EQ(l.txn_date, c.date) << c.name;
        EXPECT_EQ(l.sign, c.sign) << c.name;
        EXPECT_EQ(l.amount, c.amount) << c.name;
        EXPECT_EQ(l.narration, c.narration) << c.name;
        EXPECT_EQ(l.reference, c.reference) << c.name;
        // The file does state a ledger balance of 5, but that belongs to the statement and must
        // not be put on a transaction's line.
        EXPECT_FALSE(l.balance) << c.name;
        EXPECT_EQ(l.raw_row.size(), 1) << c.name;
    }
}

TEST_F(StatementOfxTest, SkippedTransactionsLeaveGapsAndFactsComeFromTheStatement)
{
    // Six transactions: the first and last are good. Between them stand a month 13, an amount of
    // zero, a missing amount and an amount that is not a number.
    const QByteArray txns = trn("<DTPOSTED>20240401\n<TRNAMT>-1\n") + trn("<DTPOSTED>20241301\n<TRNAMT>5\n")
                            + trn("<DTPOSTED>20240402\n<TRNAMT>0.00\n") + trn("<DTPOSTED>20240403\n")
                            + trn("<DTPOSTED>20240404\n<TRNAMT>abc\n") + trn("<DTPOSTED>20240405\n<TRNAMT>7\n");
    const ParseResult r = read(sgml_file(sgml_statement("XX1234", "-350.25", txns)), QStringLiteral("s.QFX"));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.bank_name, QStringLiteral("ICICI Bank"));
    EXPECT_EQ(r.account_number, QStringLiteral("XX1234"));
    EXPECT_EQ(r.period_from, QStringLiteral("2024-04-01"));
    EXPECT_EQ(r.period_to, QStringLiteral("2024-04-30"));
    // A closing balance keeps its sign, unlike the amount of a line.
    EXPECT_EQ(r.statement_closing, -350.25);
    EXPECT_FALSE(r.statement_opening);
    ASSERT_EQ(r.lines.size(), 2);
    // line_index counts from 0 over all transactions of the file, with those left out included, so
    // the sixth keeps index 5. The messages below count from 1, and the zero amount uses up number
    // 3 without being named.
    EXPECT_EQ(r.lines[0].line_index, 0);
    EXPECT_EQ(r.lines[1].line_index, 5);
    // A transaction of no money is no row; every other one left out is named.
    EXPECT_EQ(r.unread_rows,
              QStringList({QStringLiteral("Transaction 2 (5): the date \"20241301\" is not a date (YYYYMMDD)"),
                           QStringLiteral("Transaction 4 (2024-04-03): it has no amount"),
                           QStringLiteral("Transaction 5 (2024-04-04): the amount \"abc\" is not a number")}));
    // The text kept with the result begins at the header, not at the OFX element.
    EXPECT_TRUE(r.file_text.startsWith(QStringLiteral("OFXHEADER:100")));
}

// The closing is the ledger balance, wherever the file sets it about its
// statement; the available balance is not.
TEST_F(StatementOfxTest, TheClosingIsTheLedgerBalance)
{
    // The values are left unclosed while the groups are closed, so the cases also cover bodies
    // that mix both styles and have no header.
    const QByteArray txn = "<BANKTRANLIST><STMTTRN><DTPOSTED>20240401<TRNAMT>5</STMTTRN></BANKTRANLIST>";
    // Taking the first BALAMT of the file would give 1400 in the second case. A ledger balance
    // just after the end tag still belongs to the statement before it, but one inside a following
    // CCSTMTRS does not, and the closing stays empty rather than becoming 999. A BALAMT outside
    // any group is used when there is nothing better.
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
        // Both sides are optionals, so the case without a closing fails if a value of 0 is
        // returned in place of none.
        EXPECT_EQ(r.statement_closing, c.closing) << c.name;
        EXPECT_FALSE(r.statement_opening) << c.name;
    }
}

TEST_F(StatementOfxTest, AmountsAreReadWholeAndTransactionsThatCannotBeTakenAreNamed)
{
    // An exponent is part of the number: 1.5E05 is 150000 and -2e3 is 2000 out. "12 34" must not
    // be read as 12 or joined to 1234. "NaN" would pass many number parsers and is refused as
    // text. 1e308 is a valid double, so it is caught by its size, with a message of its own.
    const QByteArray txns = trn("<DTPOSTED>20240401\n<TRNAMT>1.5E05\n<FITID>A\n")
                            + trn("<DTPOSTED>20240402\n<TRNAMT>-2e3\n<FITID>B\n")
                            + trn("<DTPOSTED>20240403\n<TRNAMT>12 34\n<FITID>C\n")
                            + trn("<DTPOSTED>20240404\n<TRNAMT>NaN\n")
                            + trn("<DTPOSTED>20240405\n<TRNAMT>1e308\n<FITID>E\n");
    const ParseResult r = read(sgml_file(sgml_statement("1", "1", txns)));
    // Only A and B are taken. The references of the others appear in their messages, so a reader
    // can find them in the file.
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
    // Hexadecimal is not accepted as an amount. With no line left the whole read fails, and the
    // sentence is worded for a single row: "1 row" and "was".
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.error, QStringLiteral("1 row of the statement could not be read and was left out:\n"
                                         "  Transaction 1 (2024-04-01): the amount \"0x10\" is not a number"));
}

// As banks write a download of several accounts: one statement response
// per account, bank accounts in the bank message set and cards in their own.
TEST_F(StatementOfxTest, EveryStatementOfTheFileIsRead)
{
    // An account without transactions, placed first on purpose for the checks below: it must be
    // listed, yet not be chosen as the record.
    const QByteArray savings_empty = "<STMTTRNRS>\n<TRNUID>1\n" + sgml_statement("000111222", "0.00", "") + "</STMTTRNRS>\n";
    const QByteArray current =
        "<STMTTRNRS>\n<TRNUID>2\n"
        + sgml_statement("50100012345678", "8500.00",
                         trn("<DTPOSTED>20240403\n<TRNAMT>-1500.00\n<FITID>C1\n<NAME>NEFT RENT\n")
                             + trn("<DTPOSTED>20240409\n<TRNAMT>10000.00\n<FITID>C2\n<NAME>MAINTENANCE\n"))
        + "</STMTTRNRS>\n";
    // Only the message set and the response tags tell this from a bank account, and they must
    // yield the kind "credit card".
    const QByteArray card =
        "<CREDITCARDMSGSRSV1>\n<CCSTMTTRNRS>\n<TRNUID>3\n"
        + sgml_statement("4111XXXXXXXX1111", "-2300.50", trn("<DTPOSTED>20240412\n<TRNAMT>-2300.50\n<FITID>K1\n"),
                         "CCSTMTRS")
        + "</CCSTMTTRNRS>\n</CREDITCARDMSGSRSV1>\n";
    const ParseResult r = read(sgml_download("<BANKMSGSRSV1>\n" + savings_empty + current + "</BANKMSGSRSV1>\n" + card));
    ASSERT_EQ(r.statements.size(), 3);
    // Indexes run on through the file instead of starting again for an account: the current
    // account has 0 and 1, so the card's only transaction has 2. The savings account uses up none.
    const struct {
        const char* account;
        const char* kind;
        qsizetype lines;
        double closing;
        QList<int> indexes;
    } want[] = {
        {"000111222", "bank account", 0, 0.0, {}},
        {"50100012345678", "bank account", 2, 8500.0, {0, 1}},
        {"4111XXXXXXXX1111", "credit card", 1, -2300.5, {2}},
    };
    for (int i = 0; i < 3; ++i) {
        const AccountStatement& st = r.statements[i];
        EXPECT_EQ(st.account_number, QLatin1String(want[i].account)) << i;
        EXPECT_EQ(st.kind, QLatin1String(want[i].kind)) << i;
        EXPECT_EQ(st.period_from, QStringLiteral("2024-04-01")) << i;
        EXPECT_EQ(st.statement_closing, want[i].closing) << i;
        // Stops before the inner loop, which indexes the expected numbers by the line's position.
        ASSERT_EQ(st.lines.size(), want[i].lines) << i;
        for (int k = 0; k < st.lines.size(); ++k)
            EXPECT_EQ(st.lines[k].line_index, want[i].indexes[k]) << i;
        // A statement carries an error exactly when it has no lines; the other two must have none.
        EXPECT_EQ(st.error.has_value(), st.lines.isEmpty()) << i;
    }
    EXPECT_EQ(r.statements[0].error,
              QStringLiteral("The statement of bank account 000111222 in this file holds no transactions."));

    // The record is the first statement with transactions, saying so.
    ASSERT_TRUE(r.success);
    // This is the statement at index 1, since the one at index 0 holds no transactions.
    EXPECT_EQ(r.account_number, QStringLiteral("50100012345678"));
    EXPECT_EQ(r.bank_name, QStringLiteral("ICICI Bank"));
    EXPECT_EQ(r.statement_closing, 8500.0);
    EXPECT_EQ(r.lines.size(), 2);
    // The place marker for the chosen account stays open, so the same sentence can be filled in
    // for the account read by default and again for the one taken later.
    const QString held = QStringLiteral("The file holds the statements of 3 accounts (bank account 000111222, bank "
                                        "account 50100012345678, credit card 4111XXXXXXXX1111); only %1's was read.");
    EXPECT_EQ(r.notes, QStringList{held.arg(QStringLiteral("bank account 50100012345678"))});

    // Any other of them, taken alone.
    const ParseResult taken = statement_of(r, 2);
    EXPECT_TRUE(taken.success);
    EXPECT_EQ(taken.account_number, QStringLiteral("4111XXXXXXXX1111"));
    // The bank is named once for the whole file, so a statement taken by itself has to carry it
    // along.
    EXPECT_EQ(taken.bank_name, QStringLiteral("ICICI Bank"));
    EXPECT_EQ(taken.statement_closing, -2300.5);
    ASSERT_EQ(taken.lines.size(), 1);
    EXPECT_EQ(taken.lines[0].reference, QStringLiteral("K1"));
    // The note is written anew for the chosen account. Leaving the first one in the list would
    // claim that another account was read.
    EXPECT_EQ(taken.notes, QStringList{held.arg(QStringLiteral("credit card 4111XXXXXXXX1111"))});
    // Choosing an account without transactions is a failure with that account's own error, even
    // though the file as a whole was read.
    const ParseResult empty = statement_of(r, 0);
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(empty.error, r.statements[0].error);

    // A card statement first is read the same way; a file of one statement
    // lists none.
    const ParseResult card_first = read(sgml_file(sgml_statement("4111", "1", trn("<DTPOSTED>20240401\n<TRNAMT>-2\n"),
                                                                 "CCSTMTRS")
                                                  + sgml_statement("9", "9", trn("<DTPOSTED>20240401\n<TRNAMT>-3\n"))));
    // The first statement has a line and becomes the record, card or not; bank accounts are not
    // preferred.
    EXPECT_EQ(card_first.account_number, QStringLiteral("4111"));
    EXPECT_EQ(card_first.statements.size(), 2);
    // Code that offers a choice of accounts can therefore go by whether the list is empty.
    EXPECT_TRUE(read(sgml_file(current)).statements.isEmpty());
}

// The cheque with its posting date left empty, as a bank's download had it:
// named with its reference and amount, never dropped unseen.
TEST_F(StatementOfxTest, TransactionsWithoutADateAreNamed)
{
    const QByteArray dated = trn("<DTPOSTED>20240402\n<TRNAMT>-1200.00\n<FITID>S1001\n<NAME>NEFT-ELECTRICITY\n");
    // DTPOSTED is followed directly by the next tag, which must not be taken for its value. Both
    // FITID and CHECKNUM are filled, and FITID is the one expected as the reference.
    const QByteArray cheque = "<STMTTRN>\n<TRNTYPE>CHECK\n<DTPOSTED>\n<TRNAMT>-316.67\n<FITID>S1002\n<CHECKNUM>000457\n"
                              "<NAME>CHQ PAID-000457\n</STMTTRN>\n";
    // Eight digits that make no real day, with a time and zone behind them. The message quotes the
    // value whole, not only the digits tested.
    const QByteArray feb31 = trn("<DTPOSTED>20240231000000[+5:30]\n<TRNAMT>50.00\n");
    const ParseResult r = read(sgml_file(sgml_statement("1", "1", dated + cheque + feb31)));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.lines.size(), 1);
    // The brackets hold what is known of the transaction. Without a usable date that is the
    // reference, if there is one, and the amount as the file writes it, sign included.
    EXPECT_EQ(r.unread_rows,
              QStringList({QStringLiteral("Transaction 2 (S1002, -316.67): it has no date"),
                           QStringLiteral("Transaction 3 (50.00): the date \"20240231000000[+5:30]\" is not a date "
                                          "(YYYYMMDD)")}));

    // Every one undated: the refusal names them, not "no transactions".
    const ParseResult none = read(sgml_file(sgml_statement("1", "1", cheque + cheque)));
    EXPECT_FALSE(none.success);
    // The same cheque twice is named twice: equal transactions are not merged, and the count in
    // the first line agrees with the list.
    EXPECT_EQ(none.error, QStringLiteral("2 rows of the statement could not be read and were left out:\n"
                                         "  Transaction 1 (S1002, -316.67): it has no date\n"
                                         "  Transaction 2 (S1002, -316.67): it has no date"));
    // So across the statements of a file of several.
    const ParseResult both = read(sgml_file(sgml_statement("1", "1", cheque) + sgml_statement("2", "1", feb31)));
    EXPECT_FALSE(both.success);
    // Each account lost its only transaction, and the rows left out are gathered from both, so the
    // failure does not speak of the first account alone.
    EXPECT_EQ(both.unread_rows.size(), 2);
    EXPECT_TRUE(both.error->startsWith(QStringLiteral("2 rows of the statement could not be read")));
}

// As European banks write them: every amount with a decimal comma, thousands
// with points.
TEST_F(StatementOfxTest, DecimalCommasAreReadWhenTheFileWritesEveryAmountSo)
{
    const QString comma_note = QStringLiteral("The file writes its amounts with a decimal comma (\"-200,00\" for "
                                              "200.00 out); they were read that way.");
    // One decision is made for the whole file. "1.250,50" is 1250.5 and "(12,5)" is -12.5, the
    // whole number 75 does not stand against commas, and the balance 3.456,78 follows the same
    // reading. One "15.50" rules decimal commas out, and "-200,00" is then unreadable, as two
    // digits are no thousands group. In "1,500" three digits follow the comma, so it stays 1500.
    const struct {
        const char* name;
        QList<QByteArray> amounts;
        QByteArray balance;
        QList<double> read; // signed; the unreadable ones left out
        qsizetype unread;
        std::optional<double> closing;
        bool comma;
    } cases[] = {
        {"every amount with a comma", {"-200,00", "1.250,50", "75", "(12,5)"}, "3.456,78", {-200, 1250.5, 75, -12.5}, 0,
         3456.78, true},
        {"points and commas mixed", {"-200,00", "15.50"}, "100.00", {15.5}, 1, 100.0, false},
        {"grouping commas", {"-1,500.00", "1,500"}, "1,500", {-1500, 1500}, 0, 1500.0, false},
        {"only whole amounts", {"-200", "15"}, "100", {-200, 15}, 0, 100.0, false},
    };
    for (const auto& c : cases) {
        QByteArray txns;
        for (const QByteArray& a : c.amounts)
            txns += trn("<DTPOSTED>20240402\n<TRNAMT>" + a + "\n");
        const ParseResult r = read(sgml_file(sgml_statement("DE1", c.balance, txns)));
        // Puts the sign back onto the amount, so that one comparison covers the order, the
        // direction and the size of the lines.
        QList<double> got;
        for (const StatementLine& l : r.lines)
            got << (l.sign == u"DR" ? -l.amount : l.amount);
        EXPECT_EQ(got, c.read) << c.name;
        EXPECT_EQ(r.unread_rows.size(), c.unread) << c.name;
        EXPECT_EQ(r.statement_closing, c.closing) << c.name;
        // The note must be there when commas were read as decimals and be absent otherwise, also
        // for a file of whole amounts, where the reading makes no difference.
        EXPECT_EQ(r.notes.contains(comma_note), c.comma) << c.name;
    }
}

// Every value on the line after its tag, as some banks' SGML writers put it.
TEST_F(StatementOfxTest, SgmlValuesOnTheLineAfterTheirTagAreRead)
{
    // The first transaction ends with a MEMO whose value line is blank, followed by an end tag;
    // neither may get into the narration. The header names no encoding.
    const QByteArray file = "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<FI>\r\n<ORG>\r\n"
                            "Canara Bank\r\n</FI>\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n"
                            "<STMTRS>\r\n<BANKACCTFROM>\r\n<ACCTID>\r\n0123101004567\r\n</BANKACCTFROM>\r\n"
                            "<BANKTRANLIST>\r\n<DTSTART>\r\n20240401\r\n<DTEND>\r\n20240430\r\n<STMTTRN>\r\n"
                            "<TRNTYPE>\r\nDEBIT\r\n<DTPOSTED>\r\n20240402\r\n<TRNAMT>\r\n-1500.00\r\n<FITID>\r\n"
                            "CB001\r\n<NAME>\r\nATM WDL MG ROAD\r\n<MEMO>\r\n\r\n</STMTTRN>\r\n<STMTTRN>\r\n"
                            "<TRNTYPE>\r\nCREDIT\r\n<DTPOSTED>\r\n20240405\r\n<TRNAMT>\r\n2500.00\r\n<FITID>\r\n"
                            "CB002\r\n<NAME>\r\nMAINT FLAT A-101\r\n</STMTTRN>\r\n</BANKTRANLIST>\r\n<LEDGERBAL>\r\n"
                            "<BALAMT>\r\n10250.75\r\n<DTASOF>\r\n20240430\r\n</LEDGERBAL>\r\n</STMTRS>\r\n"
                            "</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
    const ParseResult r = read(file);
    // Prints the parser's own error when the read fails, and stops before the lines are indexed.
    ASSERT_TRUE(r.success) << r.error.value_or(QString()).toStdString();
    EXPECT_EQ(r.bank_name, QStringLiteral("Canara Bank"));
    EXPECT_EQ(r.account_number, QStringLiteral("0123101004567"));
    EXPECT_EQ(r.period_from, QStringLiteral("2024-04-01"));
    EXPECT_EQ(r.period_to, QStringLiteral("2024-04-30"));
    // The value comes from the line after BALAMT; the date under DTASOF, also on a line of its
    // own, must not be mixed into it.
    EXPECT_EQ(r.statement_closing, 10250.75);
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0].txn_date, QStringLiteral("2024-04-02"));
    EXPECT_EQ(r.lines[0].sign, QStringLiteral("DR"));
    EXPECT_EQ(r.lines[0].amount, 1500.0);
    EXPECT_EQ(r.lines[0].reference, QStringLiteral("CB001"));
    // The blank memo adds nothing, not even a trailing space.
    EXPECT_EQ(r.lines[0].narration, QStringLiteral("ATM WDL MG ROAD"));
    EXPECT_EQ(r.lines[1].narration, QStringLiteral("MAINT FLAT A-101"));
    EXPECT_TRUE(r.unread_rows.isEmpty());
}

TEST_F(StatementOfxTest, MemoJoinsTheNameOnlyWhereItAddsSomething)
{
    // Name and memo are compared without regard to letter case or runs of blanks. If they are
    // equal, or the name contains the memo, the name stands alone in its own spelling. If the memo
    // begins with the name, the longer memo is kept. Otherwise both are joined by a space, and an
    // empty side leaves the other unchanged.
    const struct {
        const char* name;
        const char* memo;
        const char* narration;
    } cases[] = {
        {"UPI-COUNTER SALES-274540", "UPI-COUNTER SALES-274540", "UPI-COUNTER SALES-274540"},
        // NAME cut at 32 characters, MEMO whole.
        {"UPI/412345678901/COUNTER SALES/P", "UPI/412345678901/COUNTER SALES/PAYTM/274540",
         "UPI/412345678901/COUNTER SALES/PAYTM/274540"},
        {"NEFT RENT APRIL", "neft  rent april", "NEFT RENT APRIL"},
        {"ATM WDL MG ROAD BRANCH", "MG ROAD", "ATM WDL MG ROAD BRANCH"},
        {"ACH CREDIT", "PAYROLL MARCH", "ACH CREDIT PAYROLL MARCH"},
        {"", "ONLY A MEMO", "ONLY A MEMO"},
        {"ONLY A NAME", "", "ONLY A NAME"},
    };
    for (const auto& c : cases) {
        // Starts from a QByteArray because two plain C strings cannot be added with a plus sign.
        const QByteArray fields = QByteArray("<NAME>") + c.name + "\n<MEMO>" + c.memo + "\n";
        const ParseResult r = read(sgml_file(sgml_statement("1", "1", trn("<DTPOSTED>20240401\n<TRNAMT>1\n" + fields))));
        ASSERT_EQ(r.lines.size(), 1) << c.name;
        EXPECT_EQ(r.lines[0].narration, QLatin1String(c.narration)) << c.name;
    }
}

// An investment download: a trade, and a cash move inside INVBANKTRAN.
TEST_F(StatementOfxTest, InvestmentStatementsAreRefusedSayingSo)
{
    // The cash move is an ordinary STMTTRN with a date, an amount of 2000.00 and a name. A reader
    // that searched for that tag alone would import it as a bank transaction, so the group around
    // it has to be looked at.
    const QByteArray investment =
        "<INVSTMTMSGSRSV1>\n<INVSTMTTRNRS>\n<TRNUID>1\n<INVSTMTRS>\n<DTASOF>20240430\n<CURDEF>USD\n<INVACCTFROM>\n"
        "<BROKERID>broker.example\n<ACCTID>Z0123456\n</INVACCTFROM>\n<INVTRANLIST>\n<DTSTART>20240401\n"
        "<DTEND>20240430\n<BUYSTOCK>\n<INVBUY>\n<INVTRAN>\n<FITID>B1\n<DTTRADE>20240410\n</INVTRAN>\n"
        "<SECID>\n<UNIQUEID>037833100\n<UNIQUEIDTYPE>CUSIP\n</SECID>\n<UNITS>10\n<UNITPRICE>170.00\n"
        "<TOTAL>-1700.00\n</INVBUY>\n<BUYTYPE>BUY\n</BUYSTOCK>\n<INVBANKTRAN>\n<STMTTRN>\n<TRNTYPE>CREDIT\n"
        "<DTPOSTED>20240402\n<TRNAMT>2000.00\n<FITID>D1\n<NAME>DEPOSIT\n</STMTTRN>\n<SUBACCTFUND>CASH\n"
        "</INVBANKTRAN>\n</INVTRANLIST>\n</INVSTMTRS>\n</INVSTMTTRNRS>\n</INVSTMTMSGSRSV1>\n";
    const ParseResult r = read(sgml_download(investment));
    EXPECT_FALSE(r.success);
    // The deposit inside INVBANKTRAN must not come through as a line.
    EXPECT_TRUE(r.lines.isEmpty());
    // Its sentence says what it holds: trades, no positions.
    EXPECT_EQ(r.error, QStringLiteral("This is an investment statement of account Z0123456 (trades), which the "
                                      "program does not import. Download the statement of the bank account or "
                                      "credit card instead."));
    // The account number is filled in even though the statement is refused.
    EXPECT_EQ(r.account_number, QStringLiteral("Z0123456"));
    // With its positions too, and of positions alone.
    const QByteArray positions = "<INVPOSLIST>\n<POSSTOCK>\n<INVPOS>\n<SECID>\n<UNIQUEID>037833100\n<UNIQUEIDTYPE>CUSIP\n"
                                 "</SECID>\n<HELDINACCT>CASH\n<POSTYPE>LONG\n<UNITS>10\n</INVPOS>\n</POSSTOCK>\n"
                                 "</INVPOSLIST>\n";
    // replace changes the array it is called on, so it works on a copy; the trades alone are
    // needed again below.
    const QByteArray both = QByteArray(investment).replace("</INVSTMTRS>", QByteArray(positions + "</INVSTMTRS>"));
    EXPECT_TRUE(read(sgml_download(both)).error->contains(QStringLiteral("(holdings and trades)")));
    const QByteArray holdings = "<INVSTMTMSGSRSV1>\n<INVSTMTTRNRS>\n<INVSTMTRS>\n<INVACCTFROM>\n<ACCTID>Z0123456\n"
                                "</INVACCTFROM>\n" + positions + "</INVSTMTRS>\n</INVSTMTTRNRS>\n</INVSTMTMSGSRSV1>\n";
    // Here there is no transaction list at all, so the sentence must speak of holdings only.
    EXPECT_TRUE(read(sgml_download(holdings)).error->contains(QStringLiteral("Z0123456 (holdings), which")));

    // Beside a bank statement: the bank's is read, the investment one named.
    const ParseResult bank = read(sgml_download("<BANKMSGSRSV1><STMTTRNRS>\n"
                                                + sgml_statement("111", "5", trn("<DTPOSTED>20240401\n<TRNAMT>-1\n"))
                                                + "</STMTTRNRS></BANKMSGSRSV1>\n" + investment));
    ASSERT_TRUE(bank.success);
    EXPECT_EQ(bank.account_number, QStringLiteral("111"));
    EXPECT_EQ(bank.lines.size(), 1);
    // The investment statement does not count as a second account to choose from, so the list
    // stays empty as for a file of one statement. The note below is what tells the user about it.
    EXPECT_TRUE(bank.statements.isEmpty());
    EXPECT_EQ(bank.notes, QStringList{QStringLiteral("The file also holds an investment statement (account "
                                                     "Z0123456), which the program does not import; it was left "
                                                     "out.")});
}

TEST_F(StatementOfxTest, TextEncodingComesFromTheHeaderElseUtf8ElseWindows1252)
{
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray payee;
        QString want;
    };
    // In code page 1252 the byte 0x80 is the euro sign and 0x93 and 0x94 are curly quotes. These
    // two are not valid UTF-8 on their own, which is what leads an undeclared file to the
    // fallback. A hex escape takes in all the hex digits after it, so a payee with a letter from a
    // to f right after an escape would need its literal split.
    const Case cases[] = {
        {"sgml charset 1252", SGML_HEAD, "Caf\xe9 \x80", QStringLiteral("Café €")},
        {"sgml utf-8", "OFXHEADER:100\nENCODING:UTF-8\nCHARSET:NONE\n\n", "Caf\xc3\xa9", QStringLiteral("Café")},
        {"xml declaration latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "Caf\xe9",
         QStringLiteral("Café")},
        {"undeclared utf-8", "", "Caf\xc3\xa9", QStringLiteral("Café")},
        {"undeclared, not utf-8", "", "\x93quoted\x94", QStringLiteral("“quoted”")},
    };
    for (const Case& c : cases) {
        // The case's head replaces the default one. An empty head makes the file begin at the OFX
        // tag, with nothing declared.
        const ParseResult r =
            read(sgml_file(sgml_statement("1", "1", trn("<DTPOSTED>20240401\n<TRNAMT>1\n<NAME>" + c.payee + "\n")),
                           c.head));
        ASSERT_EQ(r.lines.size(), 1) << c.name;
        EXPECT_EQ(r.lines[0].narration, c.want) << c.name;
    }
}

TEST_F(StatementOfxTest, FailuresKeepTheFactsFound)
{
    // The only transaction has no date, so there is nothing to import, but the account and the
    // balance stand outside it and are still returned.
    const ParseResult none = read(sgml_file(sgml_statement("77", "12", trn("<TRNAMT>5\n"))));
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.error, QStringLiteral("1 row of the statement could not be read and was left out:\n"
                                         "  Transaction 1 (5): it has no date"));
    EXPECT_EQ(none.account_number, QStringLiteral("77"));
    EXPECT_EQ(none.statement_closing, 12.0);
    // The input is 6006 characters long; the text kept from it stops at 5000.
    EXPECT_EQ(read("<html>" + QByteArray(6000, 'x')).file_text.size(), 5000);
    // This path is not written to beforehand. The error gives the path in full, as it was passed
    // in.
    const QString gone = env.path(QStringLiteral("gone.ofx"));
    EXPECT_EQ(parse_ofx(gone).error, QStringLiteral("File not found: ") + gone);
    // Both entry points hand OFX files here.
    const QString path = env.write_file(QStringLiteral("l.ofx"),
                                        sgml_file(sgml_statement("5", "9", trn("<DTPOSTED>20240401\n<TRNAMT>1\n"))));
    // Goes through the parser that chooses by extension, as a ledger; the results are those of the
    // OFX reader, with the ledger balance as the closing.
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
    // Either half fits by itself, but joined with a space they come to the cap plus one. This
    // needs an even cap: with an odd one the integer division loses a character, the sum is
    // exactly the cap and nothing is refused. The halves use different letters because a memo
    // already contained in the name would not be joined.
    const QByteArray half(int(MAX_STATEMENT_CELL_CHARS) / 2, 'h');
    const QByteArray other_half(int(MAX_STATEMENT_CELL_CHARS) / 2, 'm');
    // A good transaction in front, so that the message has to name number 2 and the refusal has to
    // discard a line that could be read.
    const QByteArray first = trn("<DTPOSTED>20240401\n<TRNAMT>-5\n<NAME>Rent\n");
    // The second value is only a label for failure output, and an empty one marks the case that
    // must succeed. The extra "n" takes a field to one character over the cap.
    const std::pair<QByteArray, QString> cases[] = {
        {"<MEMO>" + at_cap + "n\n", QStringLiteral("memo")},
        {"<FITID>" + at_cap + "n\n", QStringLiteral("reference")},
        {"<NAME>" + half + "\n<MEMO>" + other_half + "\n", QStringLiteral("name and memo")},
        {"<MEMO>" + at_cap + "\n", QString()},
    };
    for (const auto& [fields, name] : cases) {
        const ParseResult r =
            read(sgml_file(sgml_statement("77", "12", first + trn("<DTPOSTED>20240402\n<TRNAMT>7\n" + fields))));
        if (name.isEmpty()) {
            ASSERT_TRUE(r.success) << r.error.value_or(QString()).toStdString();
            // At the cap the memo comes through whole, not shortened. It is the last line because
            // the good transaction stands before it.
            EXPECT_EQ(r.lines.last().narration, QString::fromLatin1(at_cap));
            continue;
        }
        EXPECT_FALSE(r.success) << name.toStdString();
        // Other than a bad date or amount, which leaves out one row, an overlong field leaves no
        // lines at all.
        EXPECT_TRUE(r.lines.isEmpty()) << name.toStdString();
        // The sentence is the same for memo, reference and joined narration: it gives the
        // transaction and the limit, not the field.
        EXPECT_EQ(r.error, QStringLiteral("Could not read file: Transaction 2 holds a narration or reference of more "
                                          "than %1 characters, too long for a statement.")
                               .arg(MAX_STATEMENT_CELL_CHARS))
            << name.toStdString();
    }
}

TEST(StatementOfxDates, OnlyEightDigitsThatMakeADate)
{
    // What follows the first eight digits is ignored. Seven digits, a month 13 and an empty value
    // give no date, and neither does 29 February 2023, since that is not a leap year: the day is
    // checked against the calendar, not just against 31.
    const std::pair<const char*, const char*> cases[] = {
        {"20240402", "2024-04-02"}, {"20240415120000.000[-5:EST]", "2024-04-15"}, {"2024041", nullptr},
        {"20241301", nullptr},      {"20230229", nullptr},                        {"", nullptr},
    };
    for (const auto& [raw, want] : cases) {
        const auto got = ofx_date(QString::fromLatin1(raw));
        EXPECT_EQ(got, want ? std::optional<QString>(QLatin1String(want)) : std::nullopt) << raw;
    }
}
