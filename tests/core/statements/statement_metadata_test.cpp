// Bank, account, period and balances found in a statement's text and its
// summary block.

#include "core/statements/statement_metadata.h"

#include <gtest/gtest.h>

namespace {

using namespace statements;

// Lets the case tables write nullptr for "nothing found". That differs from "", which would expect
// a value that is present but empty.
std::optional<QString> text_or_none(const char* s)
{
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

TEST(StatementMetadata, BankNamesAreWholeWordsAndTheLongestWins)
{
    // "Central Bank of India" also contains "Bank of India", and the longer name must win. Length
    // beats position: "Axis Bank" is chosen over "SBI". SBI and PNB are equally long, so the order
    // of the name list decides and PNB is taken although it stands second. "taxis" and "Citizens"
    // hold letters of bank names only inside longer words.
    const std::pair<const char*, const char*> cases[] = {
        {"Central Bank of India, Pune", "Central Bank of India"},
        {"UNION BANK OF INDIA", "Union Bank of India"},
        {"Bank of India", "Bank of India"},
        {"South Indian Bank", "South Indian Bank"},
        {"hdfc bank ltd", "HDFC Bank"},
        {"HDFC\nBank statement", "HDFC Bank"},
        {"paid by taxis", nullptr},
        {"Citizens forum", nullptr},
        {"Axis Bank and SBI", "Axis Bank"},
        {"SBI then PNB: list order breaks the tie", "PNB"},
        {"IDFC FIRST Bank", "IDFC FIRST Bank"},
        {"no bank here", nullptr},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(detect_bank_name(QString::fromUtf8(text)), text_or_none(want)) << text;
}

// Names are found wherever their words stand whole in the text, as the
// name patterns read words: letters and digits of every script are word
// characters, any white space parts two words, and letters match whatever
// is the same letter in another case.
TEST(StatementMetadata, BankNamesAreWholeWordsWhateverSurroundsThem)
{
    // An underscore joins words and a hyphen parts them without being white space, so "HDFC-Bank"
    // gives only the short name "HDFC". The combining accent U+0301 is no word character and
    // leaves "SBI" whole, while a Greek or Devanagari letter touching the name spoils it. The
    // Kelvin sign matches k and the long s matches s. "Bank of Baroda" wins over "Bank of India"
    // by one letter.
    const std::pair<const char*, const char*> cases[] = {
        {"Axis\u00A0Bank", "Axis Bank"},
        {"AXIS\u2003\n\tBANK", "Axis Bank"},
        {"AxisBank", nullptr},
        {"Axis_Bank", nullptr},
        {"HDFC-Bank", "HDFC"},
        {"\u00E9Axis Bank", nullptr},
        {"\u0394SBI", nullptr},
        {"SBI1", nullptr},
        {"1SBI", nullptr},
        {"SBI\u0301 branch", "SBI"},
        {"(SBI)", "SBI"},
        {"\u212Aotak", "Kotak"},
        {"\u017FBI", "SBI"},
        {"State Bank of India\u0915", nullptr},
        {"NEFT from HDFC BANK LTD, paid to ICICI Bank", "ICICI Bank"},
        {"Bank of\nBaroda", "Bank of Baroda"},
        {"Bank of  India Bank of Baroda", "Bank of Baroda"},
        {"", nullptr},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(detect_bank_name(QString::fromUtf8(text)), text_or_none(want)) << text;
}

TEST(StatementMetadata, AccountNumbersFollowTheirLabel)
{
    // The label needs a "No" or "#": "Account: 87654321" gives nothing. The number ends at the
    // first space, so "1234 5678 9012" gives "1234". A run of 23 digits is cut to its first 18,
    // and two digits are too few to count as an account number.
    const std::pair<const char*, const char*> cases[] = {
        {"A/c No: XXXXXX1234", "XXXXXX1234"},
        {"Account No. 1234 5678 9012", "1234"},
        {"A/C NO.-2233", "2233"},
        {"Account: 87654321", nullptr},
        {"Acct # 12345678901234567890123", "123456789012345678"},
        {"Savings Account No 12", nullptr},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(detect_account_number(QString::fromUtf8(text)), text_or_none(want)) << text;
}

TEST(StatementMetadata, PeriodsNeedARealSeparator)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
    };
    // Dates are read day first, so 01-04-2024 is 1 April. "to", a double hyphen and an en dash
    // part the two dates; a single hyphen and the word "and" do not, and then neither date is
    // given. The dates are judged apart: 31 September does not exist, so that period keeps its
    // start and has no end.
    const Case cases[] = {
        {"Period 01-04-2024 to 30-06-2024", "2024-04-01", "2024-06-30"},
        {"From 01 Apr 2024 To 30 Jun 2024", "2024-04-01", "2024-06-30"},
        {"Statement period : 1.4.2024 -- 30.6.2024", "2024-04-01", "2024-06-30"},
        {"from 2024-04-01 – 2024-06-30", "2024-04-01", "2024-06-30"},
        {"from 01/04/2024 - 30/06/2024", nullptr, nullptr},
        {"between 01/04/2024 and 30/06/2024", nullptr, nullptr},
        {"for the period 01-Apr-2024 to 31-Sep-2024", "2024-04-01", nullptr},
    };
    for (const Case& c : cases) {
        const auto [from, to] = detect_period(QString::fromUtf8(c.text));
        EXPECT_EQ(from, text_or_none(c.from)) << c.text;
        EXPECT_EQ(to, text_or_none(c.to)) << c.text;
    }
}

TEST(StatementMetadata, BalanceLabelsSkipADateAndNeedAWholeDrOrCr)
{
    struct Case {
        const char* text;
        bool opening;
        std::optional<double> want;
    };
    // Dr makes the figure negative; Cr or no marker leaves it positive. The marker may touch the
    // figure, as in "1,000.00Dr", but must be a whole word, so "Drawn" is ignored. A date straight
    // after the label is skipped, whereas "as of:" before the date or a bar after the label gives
    // no balance at all. Commas may group in the Indian way: 1,25,000.50 is 125000.5. Of two
    // figures the first counts.
    const Case cases[] = {
        {"Opening Balance : Rs. 1,25,000.50 Cr", true, 125000.5},
        {"Opening Balance: Rs. 1,23,456.78 Dr", true, -123456.78},
        {"Closing Bal. INR 5,000.00 Cr", false, 5000.0},
        {"B/F Balance : ₹ 750.50", true, 750.5},
        {"Balance B/F 500", true, 500.0},
        {"Opening Balance (as on 01-04-2024)", true, std::nullopt},
        {"Opening Balance | 1,000.00", true, std::nullopt},
        {"Opening Balance 01/04/2024 10,000.00", true, 10000.0},
        {"Closing Balance as of: 30-Apr-2024 7,300.00 Dr", false, std::nullopt},
        {"Closing Balance 30-Apr-2024 7,300.00 Dr", false, -7300.0},
        {"Closing Balance 2024-04-30: 7,300.00", false, 7300.0},
        {"Closing Balance 1,000.00 Drawn", false, 1000.0},
        {"Closing Balance 1,000.00Dr", false, -1000.0},
        {"Closing Balance\n4,200.00 300.00", false, 4200.0},
        {"Opening Balance 12.50", true, 12.5},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The caller chooses the side by the pattern it passes; detect_balance itself treats both
        // labels alike.
        EXPECT_EQ(detect_balance(text, c.opening ? opening_balance_re() : closing_balance_re()), c.want) << c.text;
    }
    // Runs the finders together over one text, so that the fact of one line is not taken for
    // another's: the period's dates must not end up in the balances.
    const StatementFacts meta = extract_meta_from_text(
        QStringLiteral("ICICI Bank\nA/c No: 001122334455\nPeriod 01/04/2024 to 30/04/2024\n"
                       "Opening Balance 1,000.00 Cr\nClosing Balance 900.00"));
    EXPECT_EQ(meta.bank_name, QStringLiteral("ICICI Bank"));
    EXPECT_EQ(meta.account_number, QStringLiteral("001122334455"));
    EXPECT_EQ(meta.period_from, QStringLiteral("2024-04-01"));
    EXPECT_EQ(meta.period_to, QStringLiteral("2024-04-30"));
    EXPECT_EQ(meta.statement_opening, 1000.0);
    EXPECT_EQ(meta.statement_closing, 900.0);
}

// Opening and closing balances a summary block's tables give.
struct SummaryBalanceCase {
    const char* name;
    QVector<Table> tables;
    // The opening balance, then the closing one. An empty pair, written {} in the cases, means
    // that neither was found.
    std::pair<std::optional<double>, std::optional<double>> want;
};

// Takes the array by reference so that its length N is deduced, and a case added to a table is run
// without a count to keep up to date.
template <size_t N>
void expect_summary_balances(const SummaryBalanceCase (&cases)[N])
{
    for (const SummaryBalanceCase& c : cases)
        EXPECT_EQ(detect_summary_balances(c.tables), c.want) << c.name;
}

TEST(StatementMetadata, SummaryBlocksReadTheirFiguresWithMarkers)
{
    // A row must hold both labels; the figures are then looked for below them, in the same
    // columns. Up to three rows below are searched, blank and short ones included: "500" alone in
    // the third gives an opening and no closing. A figure in the fourth row is too far. One cell
    // holding both labels gives 700 to both sides. A header with Date and Debit belongs to
    // transactions, and its figures are not balances.
    const SummaryBalanceCase cases[] = {
        {"markers decide like the labels",
         {{{"Opening Balance", "Debits", "Credits", "Closing Balance"}, {"1,000.00 Cr", "200.00", "300.00", "1,100.00 Dr"}}},
         {1000.0, -1100.0}},
        {"parentheses", {{{"Opening Balance", "Closing Balance"}, {"(50.00)", "70"}}}, {-50.0, 70.0}},
        {"third row below", {{{"Opening Balance", "Closing Balance"}, {"", ""}, {}, {"500"}}}, {500.0, std::nullopt}},
        {"fourth row below", {{{"Opening Balance", "Closing Balance"}, {}, {}, {}, {"500", "1"}}}, {}},
        {"one cell holds both", {{{"Opening Balance / Closing Balance"}, {"700"}}}, {700.0, 700.0}},
        {"transaction header", {{{"Date", "Debit", "Closing Balance"}, {"01/04/2024", "1", "2"}}}, {}},
        {"labels on two lines", {{{"Opening\nBalance", "Closing Balance"}, {"1", "2"}}}, {}},
    };
    expect_summary_balances(cases);
}

// Labels are looked for in each cell's lower case, whatever its script.
TEST(StatementMetadata, SummaryLabelsAreFoundInTheLowerCaseOfEachCell)
{
    const SummaryBalanceCase cases[] = {
        {"capitals and blanks", {{{"  OPENING BALANCE  ", "closing BALANCE (INR)"}, {"10", "20"}}}, {10.0, 20.0}},
        {"another script beside", {{{"Opening Balance \u20B9", "\u0936\u0947\u0937 Closing Balance"}, {"1", "2"}}},
         {1.0, 2.0}},
        {"a long s is no s in lower case", {{{"Opening Balance", "Clo\u017Fing Balance"}, {"1", "2"}}}, {}},
        {"too short to hold a label", {{{"Opening", "Closing"}, {"1", "2"}}}, {}},
    };
    expect_summary_balances(cases);
}

} // namespace
