// Statement tables into rows: header picking, signs, continuation tables and
// the balances the running balance gives.

#include "core/statements/statement_tables.h"

#include <gtest/gtest.h>

namespace {

using namespace statements;

// Empty parts are kept, so "||" becomes three blank cells and a trailing bar adds a blank cell at
// the end. The row strings below rely on this to place a figure in a given column, and a bar can't
// appear inside a cell.
QStringList cells(const char* line)
{
    return QString::fromUtf8(line).split(u'|');
}

// One header row and the column a single field should land in. Columns count from zero, nullopt
// means the field must stay unmapped, and ledger selects ledger_schema() instead of bank_schema().
struct HeaderCase {
    const char* name;
    const char* headers;
    Field field;
    std::optional<int> column;
    bool ledger = false;
};

TEST(StatementTables, HeaderColumnsFollowTheSchemaOrderAndTheGuards)
{
    // Most guards appear as pairs, one header that must match and a similar one that must not.
    // "Description" holds the letters "cr" and "Address" holds "dr", so a plain substring search
    // for the short candidates would turn text columns into money. The same "Date|Value Date"
    // start gives column 1 for a bank and 0 for a ledger, which shows that the order of candidates
    // belongs to the schema.
    const HeaderCase cases[] = {
        {"value date before date", "Date|Value Date|Narration|Debit|Credit|Balance", Field::Date, 1},
        {"txn date first", "Value Date|Txn Date|Narration|Amount", Field::Date, 1},
        {"ledger takes plain date", "Date|Value Date|Particulars|Debit|Credit", Field::Date, 0, true},
        {"withdrawal amt. by substring", "Date|Withdrawal Amt.|Deposit Amt.|Closing Balance", Field::Debit, 1},
        {"closing balance is the running balance", "Date|Withdrawal Amt.|Deposit Amt.|Closing Balance",
         Field::Balance, 3},
        {"description is never credit", "Date|Description|Amount|Balance", Field::Credit, std::nullopt},
        {"description is never debit", "Date|Description|Amount|Balance", Field::Debit, std::nullopt},
        {"short candidate as a whole word", "Date|Details|Withdrawal (Dr)|Deposit (Cr)", Field::Credit, 3},
        {"short candidate inside a word", "Date|Credited to|Address|Amount", Field::Debit, std::nullopt},
        {"ref not inside a word", "Date|Preferred|Amount", Field::Reference, std::nullopt},
        {"utr as a word", "Date|UTR/Ref|Amount", Field::Reference, 1},
        {"bal not inside a word", "Date|Global note|Amount", Field::Balance, std::nullopt},
        {"debit/credit serves both", "Date|Debit/Credit|Balance", Field::Credit, 1},
        {"balance amount is never the amount", "Date|Narration|Withdrawal|Deposit|Balance Amount", Field::Amount,
         std::nullopt},
        {"balance amount is the balance", "Date|Narration|Withdrawal|Deposit|Balance Amount", Field::Balance, 4},
        {"ledger voucher number is the reference", "Date|Particulars|Vch Type|Vch No.|Debit|Credit",
         Field::Reference, 3, true},
        {"ledger voucher type", "Date|Particulars|Vch Type|Vch No.|Debit|Credit", Field::VoucherType, 2, true},
    };
    for (const HeaderCase& c : cases) {
        const ColumnMap m = resolve_columns(cells(c.headers), c.ledger ? ledger_schema() : bank_schema());
        EXPECT_EQ(m[c.field], c.column) << c.name;
    }
    // With no candidates there is nothing to match, and the answer is nullopt rather than the
    // first column.
    EXPECT_EQ(pick_header(cells("a|b"), {}), std::nullopt);
}

// A row always has its three cells in the order debit, credit, amount, matching the column numbers
// 0, 1 and 2 passed in the loop. A want of nullopt means the row must give no amount at all, not a
// zero one.
struct SignCase {
    const char* name;
    const char* row; // debit|credit|amount
    std::optional<SignedAmount> want;
};

TEST(StatementTables, SignsComeFromTheColumnAndTheMarkersOfASingleAmount)
{
    // The side and the size are kept apart: the double is expected positive even where the cell
    // printed a minus, so "-20" in the amount column is DR 20 and not DR -20.
    const auto dr = [](double v) { return SignedAmount{QStringLiteral("DR"), v}; };
    const auto cr = [](double v) { return SignedAmount{QStringLiteral("CR"), v}; };
    const SignCase cases[] = {
        {"zero debit falls to credit", "0.00|1,500.00|", cr(1500)},
        // A sign that would turn a withdrawal into a deposit, or back.
        {"negative debit", "-20||", std::nullopt},
        {"negative credit", "|-20|", std::nullopt},
        {"a mark before the sign in the debit column", "Rs.-500||", std::nullopt},
        {"a side word agreeing with its column", "20 Dr||", dr(20)},
        // Money that reads two ways is no reading.
        {"both a debit and a credit", "500.00|300.00|", std::nullopt},
        {"Cr in the debit column", "500 Cr||", std::nullopt},
        {"parentheses in the debit column", "(500.00)||", std::nullopt},
        {"Dr in the credit column", "|30 Dr|", std::nullopt},
        {"parentheses in the credit column", "|(30)|", std::nullopt},
        {"single amount minus", "||-20", dr(20)},
        {"single amount Dr", "||20 Dr", dr(20)},
        {"single amount Cr", "||20 Cr", cr(20)},
        {"single amount parentheses", "||(500.00)", dr(500)},
        {"single amount plain", "||20", cr(20)},
        {"nothing", "||", std::nullopt},
        {"unreadable", "x|y|z", std::nullopt},
    };
    for (const SignCase& c : cases)
        EXPECT_EQ(row_sign_amount(cells(c.row), 0, 1, 2), c.want) << c.name;
    // A row may be shorter than the header that set the columns. Indexes 3, 4 and 5 on a one-cell
    // row must count as blank cells and not reach past the end of the list.
    EXPECT_EQ(row_sign_amount(cells("5"), 3, 4, 5), std::nullopt) << "columns past the row";
    // One "Debit/Credit" column serving both sides goes by its side word.
    EXPECT_EQ(row_sign_amount(cells("500 Cr"), 0, 0, std::nullopt), cr(500));
    EXPECT_EQ(row_sign_amount(cells("500 Dr"), 0, 0, std::nullopt), dr(500));
}

// Every row with money in it that is not taken is named with its reason.
TEST(StatementTables, EveryRowWithMoneyLeftOutIsNamed)
{
    // Row numbers in the messages count from one and include the header, so table[2] is "row 3".
    // The "Brought forward" row has a balance but no debit or credit, and the continued narration
    // has no figure, so neither is a lost transaction and neither is reported.
    const Table table = {
        cells("Date|Narration|Withdrawal|Deposit|Balance"),
        cells("01/02/2024|Salary||1,000.00|6,000.00"),
        cells("31/02/2024|NEFT ACME|200.00||5,800.00"),
        cells("|Charges|15.00||5,785.00"),
        cells("02/02/2024|Transfer|500.00|300.00|5,585.00"),
        cells("03/02/2024|Reversal|500 Cr||6,085.00"),
        cells("04/02/2024|Cheque 12|(500.00)||5,585.00"),
        cells("05/02/2024|Brought forward|||5,585.00"),
        cells("|continued narration|||"),
        // A total and the summary block below the rows are no transactions.
        cells("|Total|1,215.00|1,300.00|"),
        cells("Opening Balance|Dr Count|Cr Count|Debits|Credits"),
        cells("5,000.00|4|1|1,215.00|1,000.00"),
    };
    const TableLines got = lines_from_table(table, bank_schema());
    ASSERT_EQ(got.lines.size(), 1);
    // The whole list is compared, so an extra message for the total or the summary block would
    // fail as surely as a missing one. A row whose date could be read carries it in brackets; rows
    // 3 and 4 have none to show.
    EXPECT_EQ(got.unread, (QStringList{
                              QStringLiteral("row 3: the date \"31/02/2024\" is not a date"),
                              QStringLiteral("row 4: it has no date"),
                              QStringLiteral("row 5 (02-Feb-2024): it has both a debit (500.00) and a credit (300.00)"),
                              QStringLiteral("row 6 (03-Feb-2024): the debit cell \"500 Cr\" can be read as a debit or "
                                             "as a credit"),
                              QStringLiteral("row 7 (04-Feb-2024): the debit cell \"(500.00)\" can be read as a debit "
                                             "or as a credit"),
                          }));
}

// Converters of bank formats write every header with underscores and put
// the statement's own dates and balances beside each row's.
TEST(StatementTables, ARowsOwnDateAndBalanceWinOverTheStatements)
{
    const Table table = {
        cells("account_id|initial_date|final_date|initial_balance|final_balance|transaction_date|transaction_id|"
              "amount|description"),
        cells("1234|2024-04-01|2024-04-30|5000.00|5600.00|2024-04-03|T1|-400.00|ATM"),
        cells("1234|2024-04-01|2024-04-30|5000.00|5600.00|2024-04-17|T2|1000.00|SALARY"),
    };
    const TableLines got = lines_from_table(table, bank_schema());
    ASSERT_TRUE(got.columns);
    EXPECT_EQ((*got.columns)[Field::Date], 5);
    // Neither initial_balance nor final_balance may stand in for a running balance: 5600.00 is
    // printed beside both rows and says nothing about the balance after either one.
    EXPECT_EQ((*got.columns)[Field::Balance], std::nullopt);
    ASSERT_EQ(got.lines.size(), 2);
    EXPECT_EQ(got.lines[0].txn_date, QStringLiteral("2024-04-03"));
    EXPECT_EQ(got.lines[1].txn_date, QStringLiteral("2024-04-17"));
    EXPECT_EQ(got.lines[0].reference, QStringLiteral("T1"));
    EXPECT_EQ(got.lines[1].narration, QStringLiteral("SALARY"));
    // The same guard has to work for headers written with spaces, so "Statement Date" in column 0
    // is passed over for "Posted Date" in column 1.
    const ColumnMap spaced = resolve_columns(cells("Statement Date|Posted Date|Particulars|Amount"), bank_schema());
    EXPECT_EQ(spaced[Field::Date], 1);
}

// The dates of a file take one order; a cell never picks its own.
TEST(StatementTables, TheDatesOfAllTablesTakeOneOrder)
{
    // No month has the number 18, so 3/18/2016 settles the order as month first, and 3/5/2016 then
    // has to be 5 March although it could also be read as 3 May.
    const Table page1 = {cells("Date|Description|Amount|Balance"), cells("3/18/2016|a|-10.00|90.00"),
                         cells("3/5/2016|b|-10.00|100.00")};
    // This page has neither a header nor a date that settles the order, so it depends on the first
    // page for both its columns and its reading of 3/4/2016.
    const Table page2 = {cells("3/4/2016|c|-10.00|110.00")};
    const StatementRows got = read_statement_rows({page1, page2}, bank_schema());
    ASSERT_EQ(got.lines.size(), 3);
    EXPECT_EQ(got.lines[1].txn_date, QStringLiteral("2016-03-05"));
    EXPECT_EQ(got.lines[2].txn_date, QStringLiteral("2016-03-04")) << "a later page takes the first page's order";
    EXPECT_EQ(got.date_order.order, date_order::Order::MonthFirst);
    // 3/4/2016 fits both orders and is the only date here, so the choice decides: month first
    // gives 4 March, where day first would give 3 April. The basis must record that the order was
    // chosen, not found in the file.
    const StatementRows chosen =
        read_statement_rows({{cells("Date|Amount"), cells("3/4/2016|5")}}, bank_schema(),
                            DateChoice{date_order::Order::MonthFirst, date_order::Order::DayFirst});
    ASSERT_EQ(chosen.lines.size(), 1);
    EXPECT_EQ(chosen.lines[0].txn_date, QStringLiteral("2016-03-04"));
    EXPECT_EQ(chosen.date_order.basis, date_order::Basis::Chosen);
    // A choice is for a file that leaves the order open; one that settles it keeps its own.
    EXPECT_EQ(read_statement_rows({page1, page2}, bank_schema(), DateChoice{date_order::Order::DayFirst})
                  .date_order.order,
              date_order::Order::MonthFirst);
}

TEST(StatementTables, TableRowsSkipWhatIsNoTransaction)
{
    // Three of these rows are transactions. The others are a dated row above the header, a title,
    // an opening balance without a movement, a blank row, the header printed again, a total and a
    // row cut short after its date.
    const Table table = {
        cells("01/04/2024|above the header|100||"),
        cells("Statement of account"),
        cells("Date|Narration|Ref No|Withdrawal|Deposit|Balance"),
        cells("01/04/2024|Opening balance||||5,000.00"),
        cells("02/04/2024 10:32|NEFT\nACME|N123|500.00||4,500.00 Cr"),
        cells("||||"),
        cells("Date|Narration|Ref No|Withdrawal|Deposit|Balance"),
        cells("03/04/2024|Salary|S1||1,000.00|(250.00)"),
        cells("04/04/2024|overdrawn| |20||12,000.50 Dr"),
        cells("|Total||520.00|1,000.00|"),
        cells("05/04"),
    };
    const TableLines got = lines_from_table(table, bank_schema());
    ASSERT_EQ(got.lines.size(), 3);
    EXPECT_EQ(got.ncols, 6);
    const StatementLine& first = got.lines[0];
    // The first line taken carries 1 here, while extract_lines, tested further down, numbers its
    // lines from 0. Code that uses line_index has to know which of the two calls produced the
    // line.
    EXPECT_EQ(first.line_index, 1);
    EXPECT_EQ(first.txn_date, QStringLiteral("2024-04-02"));
    EXPECT_EQ(first.sign, QStringLiteral("DR"));
    EXPECT_EQ(first.amount, 500.0);
    EXPECT_EQ(first.narration, QStringLiteral("NEFT\nACME"));
    EXPECT_EQ(first.reference, QStringLiteral("N123"));
    EXPECT_EQ(first.balance, 4500.0);
    // raw_row keeps the cells as they were printed, with the time after the date and the commas in
    // the amounts, even though the parsed fields have dropped them.
    EXPECT_EQ(first.raw_row, table[4]);
    EXPECT_EQ(got.lines[1].sign, QStringLiteral("CR"));
    EXPECT_EQ(got.lines[1].balance, -250.0) << "a balance in parentheses is negative";
    EXPECT_EQ(got.lines[2].balance, -12000.5) << "an overdrawn balance marked Dr is negative";
    // The reference cell holds one space and must come out empty. A null QString compares equal to
    // an empty one, so this check does not tell the two apart.
    EXPECT_EQ(got.lines[2].reference, QString());
}

TEST(StatementTables, ADescriptionColumnIsNeverReadAsMoney)
{
    // The first description is itself a number. If that column were taken for the credit, this row
    // would yield 2024 instead of the DR 100 printed under Amount.
    const Table table = {
        cells("Date|Description|Amount|Balance"),
        cells("01/04/2024|2024|100 Dr|900"),
        cells("02/04/2024|Cheque 45|250|1,150"),
    };
    const TableLines got = lines_from_table(table, bank_schema());
    ASSERT_EQ(got.lines.size(), 2);
    EXPECT_EQ(got.lines[0].sign, QStringLiteral("DR"));
    EXPECT_EQ(got.lines[0].amount, 100.0);
    EXPECT_EQ(got.lines[1].sign, QStringLiteral("CR"));
    EXPECT_EQ(got.lines[1].amount, 250.0);
}

TEST(StatementTables, HeaderIsLookedForInTheFirstThirtyRowsOnly)
{
    // Thirty filler rows put the header at index 30, one past the last row searched. Removing one
    // filler row below moves it to index 29, where it must be found, so the two checks fix the
    // limit from both sides.
    Table table(30, cells("note"));
    table.append(cells("Date|Amount"));
    table.append(cells("01/04/2024|5"));
    const TableLines got = lines_from_table(table, bank_schema());
    EXPECT_TRUE(got.lines.isEmpty());
    EXPECT_FALSE(got.columns.has_value());
    table.removeFirst();
    EXPECT_EQ(lines_from_table(table, bank_schema()).lines.size(), 1);
}

// A row is taken for the header only where a date column is found in it,
// whole or inside a cell, in any case and beside any other script.
TEST(StatementTables, HeaderRowsAreFoundWhateverTheirCaseAndScript)
{
    const std::pair<const char*, bool> cases[] = {
        {"TRANSACTION DATE|WITHDRAWAL|DEPOSIT", true},
        {"  Txn Date  |Amount", true},
        {"\u0924\u093E\u0930\u0940\u0916 Date|\u0930\u0915\u092E Amount", true},
        {"Last update|Amount", true},
        {"D\u0101te|Amount", false},
        {"Dated|Amount", true},
        {"Day|Amount", false},
        {"Date|Narration", false},
    };
    for (const auto& [header, found] : cases) {
        Table table = {cells("Statement of account"), cells(header), cells("01/04/2024|5")};
        const TableLines got = lines_from_table(table, bank_schema());
        EXPECT_EQ(got.columns.has_value(), found) << header;
        // Without a header the last row gives no line, even though it plainly holds a date and a
        // figure.
        EXPECT_EQ(got.lines.size(), found ? 1 : 0) << header;
    }
}

TEST(StatementTables, ContinuationTablesTakeTheLastLayoutWithinOneColumn)
{
    const Table head = {cells("Date|Narration|Debit|Credit|Balance"), cells("01/04/2024|a|10||90")};
    // Its only data row has no date and so gives no line, yet its header still counts as the last
    // layout for the table after it.
    const Table summary = {cells("Date|Debit|Credit"), cells("Totals|10|0")};
    struct Case {
        const char* name;
        QVector<Table> tables;
        int rows;
    };
    // The width is compared with the layout in force. Against the five columns of head, tables of
    // four, five and six cells are read and one of seven is left out. In the last case the
    // two-column header takes over, and without that the final table would be three columns short
    // and lost.
    const Case cases[] = {
        {"same width", {head, {cells("02/04/2024|b|5||85")}}, 2},
        {"one more", {head, {cells("02/04/2024|b|5||85|x")}}, 2},
        {"one fewer", {head, {cells("02/04/2024|b|5|")}}, 2},
        {"two more", {head, {cells("02/04/2024|b|5||85|x|y")}}, 1},
        {"headerless first", {{cells("02/04/2024|b|5||85")}, head}, 1},
        {"the same table twice", {head, head}, 1},
        {"summary layout carries", {summary, {cells("03/04/2024|7|")}}, 1},
        {"later header replaces", {head, {cells("Date|Amount"), cells("02/04/2024|-3")}, {cells("03/04/2024|4")}}, 3},
    };
    for (const Case& c : cases) {
        const QVector<StatementLine> lines = extract_lines(c.tables, bank_schema());
        // This has to be an ASSERT, since the number of lines is what the next loop runs over. The
        // loop then checks that line_index runs on from 0 across all the tables instead of
        // starting again at each one.
        ASSERT_EQ(lines.size(), c.rows) << c.name;
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].line_index, i) << c.name;
    }
}

StatementLine dated(const char* date, const char* sign, double amount, std::optional<double> balance)
{
    StatementLine l;
    l.txn_date = QString::fromLatin1(date);
    l.sign = QString::fromLatin1(sign);
    l.amount = amount;
    l.balance = balance;
    return l;
}

// The list is taken by value, so the caller's copy is left alone. Numbers follow the position in
// the list, which means a newest-first list is numbered as printed and not by date.
QVector<StatementLine> numbered(QVector<StatementLine> lines)
{
    for (int i = 0; i < lines.size(); ++i)
        lines[i].line_index = i;
    return lines;
}

TEST(StatementTables, RunningBalancesGiveOpeningAndClosingInEitherPrintOrder)
{
    // The opening is the first balance with its own movement undone: 6000 less the credit of 1000
    // is 5000. Two lines share 2024-04-01, so in the reversed list the very last line must be
    // used; starting from the other line of that date would give 5500 plus 500, or 6000.
    const QVector<StatementLine> oldest_first = {
        dated("2024-04-01", "CR", 1000, 6000), dated("2024-04-01", "DR", 500, 5500),
        dated("2024-04-15", "CR", 300, std::nullopt), dated("2024-04-30", "CR", 1800, 7300)};
    QVector<StatementLine> newest_first(oldest_first.rbegin(), oldest_first.rend());
    using Pair = std::pair<std::optional<double>, std::optional<double>>;
    struct Case {
        const char* name;
        QVector<StatementLine> lines;
        Pair want;
    };
    // Each pair is opening, then closing, and {} means neither is known: one date shows no print
    // order, and one balance is not enough. For the first bare debit balance, 1534.50 falls to
    // 1034.50 on a credit of 500, so both are read as negative, and undoing the credit of 1000
    // from -1534.50 gives an opening of -2534.50.
    const Case cases[] = {
        {"oldest first", numbered(oldest_first), {5000.0, 7300.0}},
        {"newest first", numbered(newest_first), {5000.0, 7300.0}},
        {"debit start", numbered({dated("2024-04-01", "DR", 200, 4800), dated("2024-04-02", "CR", 1, 4801)}),
         {5000.0, 4801.0}},
        {"one date", numbered({dated("2024-04-01", "DR", 1, 1), dated("2024-04-01", "DR", 1, 0)}), {}},
        {"one balance", numbered({dated("2024-04-01", "DR", 1, 1), dated("2024-04-02", "DR", 1, std::nullopt)}), {}},
        {"overdrawn", numbered({dated("2024-04-01", "DR", 100, -100), dated("2024-04-02", "DR", 50, -150)}),
         {0.0, -150.0}},
        // A party's ledger printing its debit balance bare: it falls with
        // each credit, so it reads as a debit (negative here).
        {"debit balance bare",
         numbered({dated("2024-04-05", "CR", 1000, 1534.50), dated("2024-04-18", "CR", 500, 1034.50)}),
         {-2534.50, -1034.50}},
        {"debit balance bare, both sides",
         numbered({dated("2024-04-05", "CR", 2000, 534.50), dated("2024-04-18", "DR", 500, 1034.50)}),
         {-2534.50, -1034.50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(derive_running_balances(c.lines), c.want) << c.name;
}

} // namespace
