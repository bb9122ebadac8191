#pragma once
// The one statement record every statement reader ends in (files, OFX, bank
// feeds), and the header texts by which a statement table's columns are found.

#include "core/platform/date_order.h"
#include "core/platform/errors.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace statements {

// Amounts are positive with the direction in `sign`: "DR" money out of the
// account (a debit of a party ledger), "CR" money in; dates are ISO text.
struct StatementLine {
    int line_index = 0;
    QString txn_date;
    double amount = 0;
    QString sign;
    QString narration;
    QString reference;
    // The running balance printed on a file table's row; OFX and feed rows
    // have none.
    std::optional<double> balance;
    // Where the row came from, kept as evidence: a table row's cells, or
    // the first 300 characters of an OFX block.
    QStringList raw_row;

    bool operator==(const StatementLine&) const = default;
};

// The facts that head a statement; any of them may be unknown.
struct StatementFacts {
    std::optional<QString> bank_name;
    std::optional<QString> account_number;
    std::optional<QString> period_from;
    std::optional<QString> period_to;
    std::optional<double> statement_opening;
    std::optional<double> statement_closing;
};

// One account's statement in a file that holds several (an OFX download of
// a savings account and a credit card).
struct AccountStatement : StatementFacts {
    QString kind; // "bank account" or "credit card"
    QVector<StatementLine> lines;
    QStringList unread_rows;
    // Why it gives no line; none when it gives some.
    std::optional<QString> error;
};

// What a person calls the statement: "credit card 4111", "bank account
// without a number".
QString statement_name(const AccountStatement& statement);

struct ParseResult : StatementFacts {
    // True exactly when `lines` is not empty.
    bool success = false;
    QVector<StatementLine> lines;
    // Shown to the user when `success` is false.
    std::optional<QString> error;
    // The transaction rows the reader found but could not take, each a
    // sentence naming the row and why ("Row 7 (2024-04-03): the debit cell
    // \"12 34\" is not a number"); the import names them.
    QStringList unread_rows;
    // The document's text, so a caller falling back to the model has it.
    QString file_text;
    // What the reader did to read the file beyond its plain format (an
    // encoding guessed, characters left out, the order its dates were read
    // in), for the user.
    QStringList notes;
    // Every statement of a file that holds more than one, in file order;
    // empty for a file of one. The record's own facts, lines and unread rows
    // are then one of them (statement_of): the reader's, the first with
    // transactions.
    QVector<AccountStatement> statements;
    // The one order of the file's dates and what settled it; unsettled()
    // when nothing in the file did and the order changes its dates.
    date_order::ColumnOrder date_order;
};

// The file's record for its statement `index` alone: that statement's facts,
// lines, unread rows and error, the file's bank, text and notes, and a note
// naming the others. The list of statements stays.
ParseResult statement_of(const ParseResult& file, int index);

ParseResult failed(const QString& error);

// A file whose dates read two ways, with nothing in it to settle which. An
// import refuses it before anything is stored, naming the order it would
// take (the company's country's); the screen asks and imports again with the
// order chosen.
class UnsettledDateOrder : public UserError {
public:
    explicit UnsettledDateOrder(const date_order::ColumnOrder& order);
    date_order::ColumnOrder order;
};

// The sentence an import shows for the rows it could not read: a head line,
// then the rows, one a line (the first ten, then how many more).
QString unread_rows_text(const QStringList& unread_rows);

// Candidate header texts (lower case) per column; an earlier candidate wins.
// An empty list leaves that column unused.
struct HeaderSchema {
    QStringList date;
    QStringList debit;
    QStringList credit;
    QStringList amount;
    QStringList narration;
    QStringList reference;
    QStringList ledger;
    QStringList opening;
    QStringList closing;
    QStringList balance;
    QStringList voucher_no;
    QStringList voucher_type;
    // A column that says each row's side beside a single amount ("Dr/Cr",
    // "D/C", "Transaction Type"): taken only where its cells are side words.
    QStringList side;
};

const HeaderSchema& bank_schema();
const HeaderSchema& ledger_schema();

} // namespace statements
