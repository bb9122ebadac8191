/*
 * Builds the results that statement readers hand on, the sentences shown to the user about them,
 * and the header lists by which table columns are found. A file of several accounts is narrowed to
 * one by statement_of, which lays that statement's part over the file's and renews the note saying
 * which was read. The two schemas are built on first use and then shared by reference; the column
 * matching in statement_tables tries their texts in list order.
 */
#include "core/statements/statement_record.h"

namespace statements {

// Success stays false and the lines stay empty by default, so the error is all a caller gets.
ParseResult failed(const QString& error)
{
    ParseResult r;
    r.error = error;
    return r;
}

// The base is built before the member `order`, so the message must read the parameter. One arg
// call fills all four places, so a "%2" inside the quoted cell is left as it is.
UnsettledDateOrder::UnsettledDateOrder(const date_order::ColumnOrder& order_)
    : UserError(QStringLiteral("The dates in this file can be read day first or month first: \"%1\" is %2 day first, "
                               "%3 month first. Nothing in the file settles which; the company's country reads "
                               "them %4.")
                    .arg(order_.example.text.left(40),
                         date_order::long_date(order_.example.day_first.value_or(QString())),
                         date_order::long_date(order_.example.month_first.value_or(QString())),
                         date_order::order_words(order_.order))),
      order(order_)
{
}

// Meant for a list that is not empty: none would still give a head line, "0 rows". With 13 rows
// the head says 13, ten are listed and the last line says 3 more.
QString unread_rows_text(const QStringList& unread_rows)
{
    QString text = unread_rows.size() == 1 ? QStringLiteral("1 row of the statement could not be read and was left out:")
                                           : QStringLiteral("%1 rows of the statement could not be read and were left out:")
                                                 .arg(unread_rows.size());
    for (const QString& row : unread_rows.mid(0, 10))
        text += QStringLiteral("\n  ") + row;
    if (unread_rows.size() > 10)
        text += QStringLiteral("\n  ... and %1 more").arg(unread_rows.size() - 10);
    return text;
}

QString statement_name(const AccountStatement& statement)
{
    const QString account = statement.account_number.value_or(QString()).trimmed();
    if (account.isEmpty())
        return statement.kind + QStringLiteral(" without a number");
    return statement.kind + u' ' + account;
}

namespace {

// The note of a file's record for its statement `index`.
QString chosen_statement_note(const ParseResult& file, int index)
{
    QStringList names;
    for (const AccountStatement& s : file.statements)
        names << statement_name(s);
    return QStringLiteral("The file holds the statements of %1 accounts (%2); only %3's was read.")
        .arg(file.statements.size())
        .arg(names.join(QStringLiteral(", ")), statement_name(file.statements.at(index)));
}

} // namespace

// The index must lie within file.statements, which is empty for a file of one statement.
ParseResult statement_of(const ParseResult& file, int index)
{
    const AccountStatement& chosen = file.statements.at(index);
    ParseResult r;
    // Assigns the shared facts only; the lines, unread rows and error are not part of that base
    // and follow one by one.
    static_cast<StatementFacts&>(r) = chosen;
    if (!r.bank_name)
        r.bank_name = file.bank_name;
    r.lines = chosen.lines;
    r.unread_rows = chosen.unread_rows;
    r.success = !r.lines.isEmpty();
    r.error = r.success ? std::nullopt : chosen.error;
    r.file_text = file.file_text;
    r.notes = file.notes;
    // A record of another of the statements says so; this one says its own.
    for (int i = 0; i < file.statements.size(); ++i)
        r.notes.removeAll(chosen_statement_note(file, i));
    // Added after the loop, which would remove it too. Since the list of statements is kept whole,
    // a second call with another index rebuilds the same note texts and swaps the note instead of
    // adding one.
    r.notes << chosen_statement_note(file, index);
    r.statements = file.statements;
    return r;
}

namespace {

// The headers of a column of Dr and Cr words beside an amount, as banks and
// personal-finance programs name it.
QStringList schema_side_headers()
{
    // A loose "type" also matches inside "vch type"; columns_with_body takes a column only when
    // its filled cells are side words.
    return {"dr/cr", "dr / cr", "cr/dr", "cr / dr", "d/c", "d / c", "c/d", "dr cr", "drcr", "debit/credit",
            "debit / credit", "credit/debit", "transaction type", "txn type", "tran type", "type", "indicator",
            "side"};
}

} // namespace

const HeaderSchema& bank_schema()
{
    static const HeaderSchema schema = [] {
        HeaderSchema s;
        s.date = {"txn date", "transaction date", "value date", "posting date", "date", "trans date", "tran date"};
        s.debit = {"debit", "withdrawal", "withdrawals", "withdrawal amt", "withdrawal amount", "dr", "dr amount",
                  "debit amount", "chq amt"};
        s.credit = {"credit", "deposit", "deposits", "deposit amt", "deposit amount", "cr", "cr amount",
                   "credit amount"};
        // "amount" also sits inside "debit amount"; resolve_columns bars a column that another
        // field matches whole.
        s.amount = {"amount", "txn amount", "transaction amount"};
        s.narration = {"narration", "description", "particulars", "remarks", "transaction details", "details",
                      "transaction remarks"};
        s.reference = {"ref no", "ref no.", "reference", "ref", "cheque no", "chq no", "chq.no", "chqno", "chequeno",
                      "cheque number", "instrument no", "utr", "utr no", "transaction id", "txn id", "ref/cheque",
                      "ref/cheque no"};
        s.balance = {"running balance", "closing balance", "balance amount", "available balance", "balance (inr)",
                    "balance", "bal"};
        s.side = schema_side_headers();
        return s;
    }();
    return schema;
}

// With no balance list, lines read by this schema carry no running balance.
const HeaderSchema& ledger_schema()
{
    static const HeaderSchema schema = [] {
        HeaderSchema s;
        s.date = {"date", "txn date", "transaction date", "value date", "posting date"};
        s.debit = {"debit", "dr", "dr amount", "debit amount", "withdrawal"};
        s.credit = {"credit", "cr", "cr amount", "credit amount", "deposit"};
        s.amount = {"amount", "txn amount", "transaction amount"};
        // "vch type" serves as narration only when no earlier text here matches a header whole.
        s.narration = {"particulars", "narration", "description", "details", "remarks", "vch type", "voucher type"};
        s.reference = {"vch no", "vch no.", "voucher no", "voucher no.", "vchno", "ref no", "ref no.", "reference",
                      "ref"};
        s.voucher_no = {"vch no", "vch no.", "voucher no", "voucher no.", "vchno"};
        s.voucher_type = {"vch type", "voucher type"};
        s.side = schema_side_headers();
        return s;
    }();
    return schema;
}

} // namespace statements
