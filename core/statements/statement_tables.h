#pragma once
// Statement tables into statement rows: the header row found through a
// HeaderSchema, one row per transaction, the layout carried over to
// continuation tables that print no header, and the balances the printed
// running balance gives.

#include "core/statements/statement_record.h"

#include <QSet>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>
#include <utility>

namespace statements {

using Table = QVector<QStringList>; // rows of cell texts

enum class Field { Date, Debit, Credit, Amount, Narration, Reference, Ledger, Opening, Closing, Balance, VoucherNo, VoucherType };
inline constexpr int FIELD_COUNT = 12;

// The column (from 0) each field was found in, none when it was not.
struct ColumnMap {
    std::array<std::optional<int>, FIELD_COUNT> at;
    std::optional<int> operator[](Field f) const { return at[static_cast<int>(f)]; }
    bool operator==(const ColumnMap&) const = default;
};

// The column of one field: candidates first compared whole with the trimmed,
// lower-cased headers, then looked for inside them, in the candidates' order.
// In the second pass a candidate of three letters or fewer ("dr", "ref")
// must stand as a whole word, and `barred` columns are passed over.
std::optional<int> pick_header(const QStringList& headers, const QStringList& candidates,
                               const QSet<int>& barred = {});

// Every field's column in one header row. A money field never takes by
// substring a column that another field matched whole, so a "Description"
// column is never read as money.
ColumnMap resolve_columns(const QStringList& headers, const HeaderSchema& schema);

struct SignedAmount {
    QString sign; // "DR" or "CR"
    double amount = 0; // positive
    bool operator==(const SignedAmount&) const = default;
};

// Debit column first, then credit, then the single amount column. Debit and
// credit columns go by their own sign; in the single amount column a minus,
// a trailing Dr or parentheses mean money out and Cr money in.
std::optional<SignedAmount> row_sign_amount(const QStringList& row, std::optional<int> debit,
                                            std::optional<int> credit, std::optional<int> amount);

// One statement row, or none when the row is no transaction (no date, no
// money) or a dated row whose money cannot be taken: a money cell that is
// not a number, or an amount beyond what the books hold; `unread` then gets
// the reason. A balance printed with Dr or in parentheses is negative.
std::optional<StatementLine> bank_row_to_line(const QStringList& row, const ColumnMap& columns, int line_index,
                                              QString* unread = nullptr);

struct TableLines {
    QVector<StatementLine> lines;
    // The dated rows that could not be read, each as "row 7 (2024-04-03): why",
    // counted from 1 over the table's rows.
    QStringList unread;
    std::optional<ColumnMap> columns;
    std::optional<int> ncols;
};

// The header row is looked for in the first 30 rows; a table without one is
// read with the fallback layout when its width is within one column of it.
TableLines lines_from_table(const Table& rows, const HeaderSchema& schema,
                            const std::optional<ColumnMap>& fallback_columns = std::nullopt,
                            std::optional<int> fallback_ncols = std::nullopt);

// Every table in order, identical tables read once, the last layout carried
// to headerless tables; rows numbered 0, 1, 2 ... in file order. The rows
// that could not be read go to `unread` ("Row 7 (2024-04-03): ...", with
// "Table 2, " before it when there are several tables).
QVector<StatementLine> extract_lines(const QVector<Table>& tables, const HeaderSchema& schema,
                                     QStringList* unread = nullptr);

// (opening, closing) off the printed running balances of the first and last
// transaction in time; none for both unless two dated balances differ in date.
std::pair<std::optional<double>, std::optional<double>> derive_running_balances(const QVector<StatementLine>& lines);

} // namespace statements
