#pragma once
// Statement tables into statement rows: the header row found through a
// HeaderSchema, one row per transaction, the layout carried over to
// continuation tables that print no header, and the balances the printed
// running balance gives.

#include "core/platform/date_order.h"
#include "core/statements/statement_record.h"

#include <QSet>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>
#include <utility>

namespace statements {

using Table = QVector<QStringList>; // rows of cell texts

enum class Field { Date, Debit, Credit, Amount, Narration, Reference, Ledger, Opening, Closing, Balance, VoucherNo, VoucherType, Side };
inline constexpr int FIELD_COUNT = 13;

// The column (from 0) each field was found in, none when it was not.
struct ColumnMap {
    std::array<std::optional<int>, FIELD_COUNT> at;
    std::optional<int> operator[](Field f) const { return at[static_cast<int>(f)]; }
    bool operator==(const ColumnMap&) const = default;
};

// Whether the text, trimmed and in lower case, holds `lower_needle` (lower
// case already), without making that lower-case copy where it cannot differ.
bool lower_text_contains(const QString& text, const QString& lower_needle);
// Whether it holds any of them.
bool lower_text_contains_any(const QString& text, const QStringList& lower_needles);

// The column of one field: candidates first compared whole with the trimmed,
// lower-cased headers, then looked for inside them, in the candidates' order.
// In the second pass a candidate of three letters or fewer ("dr", "ref")
// must stand as a whole word, and `barred` columns are passed over.
std::optional<int> pick_header(const QStringList& headers, const QStringList& candidates,
                               const QSet<int>& barred = {});

// Every field's column in one header row, an underscore read as a blank. A
// money field never takes by substring a column that another field matched
// whole, so a "Description" column is never read as money; the date and the
// running balance never take by substring a column of the whole statement
// ("initial_date", "closing date", "final balance"). The side column is
// told by its cells as well, so the header alone leaves it unresolved.
ColumnMap resolve_columns(const QStringList& headers, const HeaderSchema& schema);

// Whether the row can head a table under the schema: it names a date column
// and, in another column, money (a debit, credit, amount, opening or closing
// column). A header line split by the wrong separator, one field holding it
// all, names both in the one column.
bool heads_table(const QStringList& row, const HeaderSchema& schema);

// Why none of the tables was read though they hold text ("no row among the
// first 30 ... names both ..."), to follow a colon: the header row
// looked for (a date column and a money column, with the schema's words) in
// the first 30 rows of each, and what stands nearest it: a row naming a
// date column but no money, else the fullest of those rows. `unit` names a
// table ("sheet", "table"); a file of one table names none.
QString header_not_found_text(const QVector<Table>& tables, const HeaderSchema& schema, const QString& unit);

struct SignedAmount {
    QString sign; // "DR" or "CR"
    double amount = 0; // positive
    bool operator==(const SignedAmount&) const = default;
};

// Debit column first, then credit, then the single amount column. A debit
// or credit column is its own side; in the single amount column a minus, a
// trailing Dr or parentheses mean money out and Cr money in, and so do Dr and
// Cr in one column that serves both. A side column's Dr or Cr (D, C, debit,
// credit) gives the side of the row's money. Money that reads two ways gives
// none: a debit and a credit on one row, a debit or credit cell with a minus,
// in parentheses or with the other side's word ("500 Cr" as a withdrawal), a
// side cell that disagrees with the amount's own sign or word or with its
// column, an empty side cell beside an amount that says no side of its own,
// a figure that can be rupees or paise ("\u20B9.75").
std::optional<SignedAmount> row_sign_amount(const QStringList& row, std::optional<int> debit,
                                            std::optional<int> credit, std::optional<int> amount,
                                            std::optional<int> side = std::nullopt);

// One statement row, or none when the row is no transaction (no money) or a
// row whose money cannot be taken: no date it can be taken on (none, one that
// is no date, one that does not read in `order`), a money cell that is not a
// number, money that reads two ways, or an amount beyond what the books hold;
// `unread` then gets the reason. A balance printed with Dr or in parentheses
// is negative.
std::optional<StatementLine> bank_row_to_line(const QStringList& row, const ColumnMap& columns, int line_index,
                                              QString* unread = nullptr,
                                              date_order::Order order = date_order::Order::DayFirst);

// How a file's dates are read: in the order date_order::decide finds, else
// (nothing in the file settles it) in the user's order when one was chosen,
// else the company's country's.
struct DateChoice {
    std::optional<date_order::Order> chosen;
    date_order::Order country = date_order::Order::DayFirst;
    // Dates the file prints outside its tables (its period), which speak for
    // the order where they read one way only.
    QStringList file_dates;
};

struct TableLines {
    QVector<StatementLine> lines;
    // The rows with money that could not be taken, each as "row 7
    // (2024-04-03): why", or "row 7: why" without a date, counted from 1 over
    // the table's rows.
    QStringList unread;
    std::optional<ColumnMap> columns;
    std::optional<int> ncols;
    date_order::ColumnOrder date_order;
};

// The header row is looked for in the first 30 rows; a table without one is
// read with the fallback layout when its width is within one column of it.
// Of the columns the date headers name, the first whose cells hold a date is
// the date column (an empty "Value Date" beside a filled "Booking Date" is
// no date column); a column a side header names whose cells are side words
// is the side column. The table's dates take one order, decided over the
// table.
TableLines lines_from_table(const Table& rows, const HeaderSchema& schema,
                            const std::optional<ColumnMap>& fallback_columns = std::nullopt,
                            std::optional<int> fallback_ncols = std::nullopt, const DateChoice& dates = {});

struct StatementRows {
    QVector<StatementLine> lines;
    QStringList unread;
    // The one order of the file's dates and what settled it.
    date_order::ColumnOrder date_order;
};

// Every table in order, identical tables read once, the last layout carried
// to headerless tables, every date of the file in one order; rows numbered
// 0, 1, 2 ... in file order. The rows with money that could not be taken go
// to `unread` ("Row 7 (2024-04-03): ...", with "Table 2, " before it when
// there are several tables).
StatementRows read_statement_rows(const QVector<Table>& tables, const HeaderSchema& schema,
                                  const DateChoice& dates = {});

// read_statement_rows' lines and unread rows, dates day first where the file
// does not settle them.
QVector<StatementLine> extract_lines(const QVector<Table>& tables, const HeaderSchema& schema,
                                     QStringList* unread = nullptr);

// (opening, closing) off the printed running balances of the first and last
// transaction in time, credit positive (a balance printed bare that rises
// with the debits is a debit balance); none for both unless two dated
// balances differ in date.
std::pair<std::optional<double>, std::optional<double>> derive_running_balances(const QVector<StatementLine>& lines);

} // namespace statements
