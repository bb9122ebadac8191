#pragma once
// The records a reconciliation hands the screens: the review's statement
// lines and book lines, a stored statement, a row of the imports list and a
// finalised snapshot. Each is read straight from its SQL result by column
// name (a list of a busy ledger runs to a hundred thousand lines), and each
// list keeps the columns it was read from, so a caller that reads by column
// name (a test of what a list selects) can still take it as rows.

#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QTypeInfo>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

// One line of the ledger on a live voucher. A null narration or reference is
// a null string; an empty one is empty but not null.
struct OpenBookLine {
    qint64 id = 0; // the voucher line
    QString voucher_date;
    QString voucher_number;
    QString voucher_type;
    QString narration;
    QString reference;
    double dr_amount = 0.0;
    double cr_amount = 0.0;
};
Q_DECLARE_TYPEINFO(OpenBookLine, Q_RELOCATABLE_TYPE);

// A statement line on a review list. The matched list fills the voucher
// fields (null when the matched book line is gone); the open lists the
// notes. A party statement's ignored list carries no match status.
struct StatementLineRecord {
    qint64 id = 0;
    QString txn_date;
    double amount = 0.0;
    QString sign; // "DR" or "CR", as the statement wrote it
    QString narration;
    QString reference;
    QString match_status;
    QString notes;
    std::optional<qint64> matched_voucher_line_id;
    QString voucher_number;
    QString voucher_type;
};
Q_DECLARE_TYPEINFO(StatementLineRecord, Q_RELOCATABLE_TYPE);

// What a stored statement, bank or party, says of itself: its file and
// period, the balances it gave and how it was read.
struct StatementFile {
    qint64 id = 0;
    QString file_name;
    QString period_from;
    QString period_to;
    // A bank's balances in the books' terms (debit positive). A party's as
    // the party wrote them: the amount, and its side ("DR" or "CR") beside
    // it; a party statement stored without sides holds them signed as the
    // reader gave them (credit positive). reco_core::balance_in_books reads
    // either in the books' terms.
    std::optional<double> statement_opening;
    std::optional<double> statement_closing;
    QString opening_side;
    QString closing_side;
    QString sign_mode; // a party statement's; empty for a bank's
    QString import_method;
    QString imported_at; // UTC
};

// A stored statement as its header row holds it.
struct StatementRecord : StatementFile {
    qint64 company_id = 0;
    qint64 ledger_id = 0; // the bank ledger, or the party's ledger
    QString file_hash;
    std::optional<qint64> imported_by_user_id;
    QString raw_meta; // JSON text

    // What the file reader did to read the file (an encoding guessed,
    // characters left out), as the raw meta keeps it.
    QStringList reader_notes() const;
};

// A row of the imports list: a stored statement with its line counts.
struct ImportedStatement : StatementFile {
    qint64 total_lines = 0;
    qint64 matched = 0;
    qint64 unmatched = 0;      // still "UNMATCHED"
    qint64 resolved_other = 0; // ignored or flagged
    qint64 finalised = 0;      // snapshots of it: 0 or 1
};

// A finalised snapshot of a statement, as the history lists it.
struct ReconciliationRecord {
    qint64 id = 0;
    qint64 statement_id = 0;
    QString as_of_date;
    double book_balance = 0.0;
    double statement_balance = 0.0;
    double reconciled_balance = 0.0; // a bank snapshot's
    qint64 matched_count = 0;
    qint64 unmatched_stmt_count = 0;
    qint64 unmatched_book_count = 0;
    QString finalised_at; // UTC
    QString notes;
    std::optional<double> statement_closing; // none when the statement had none, or is gone
};

// The review's lists of one statement as the ids of their lines, each list
// in its order: the statement lines matched, open (unmatched or flagged)
// and ignored, by date and running number, and the ledger's open book
// lines of the period by date, in voucher order within a day.
struct ReviewOrder {
    QVector<qint64> matched;
    QVector<qint64> open;
    QVector<qint64> ignored;
    QVector<qint64> book;
};

// The three lists of statement lines, each with the fields it shows.
enum class ReviewList { Matched, Open, Ignored };

namespace reco_records {

// Where a record keeps one column.
template <class R>
using Member = std::variant<qint64 R::*, double R::*, QString R::*, std::optional<qint64> R::*,
                            std::optional<double> R::*>;

// One column a record is read from, by its name in the SQL result.
template <class R>
struct Field {
    const char* column;
    Member<R> member;
};

// Every column a record of the type may be read from.
template <class R>
const std::vector<Field<R>>& fields();
template <>
const std::vector<Field<OpenBookLine>>& fields<OpenBookLine>();
template <>
const std::vector<Field<StatementLineRecord>>& fields<StatementLineRecord>();
template <>
const std::vector<Field<StatementRecord>>& fields<StatementRecord>();
template <>
const std::vector<Field<ImportedStatement>>& fields<ImportedStatement>();
template <>
const std::vector<Field<ReconciliationRecord>>& fields<ReconciliationRecord>();

// The cell of a record's column as a Row holds it: a null string, an absent
// value is a null cell.
template <class R>
QVariant cell_of(const R& record, const Member<R>& member)
{
    return std::visit(
        [&record](auto m) -> QVariant {
            const auto& v = record.*m;
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>)
                return v.isNull() ? QVariant() : QVariant(v);
            else if constexpr (std::is_same_v<V, qint64> || std::is_same_v<V, double>)
                return QVariant(v);
            else
                return v ? QVariant(*v) : QVariant();
        },
        member);
}

// Records in their order, with the columns they were read from.
template <class R>
class Records : public QVector<R> {
public:
    using QVector<R>::QVector;

    std::shared_ptr<const QStringList> columns;

    // As rows of those columns, for a caller that reads by column name.
    operator QVector<Row>() const
    {
        QVector<Row> rows;
        if (!columns)
            return rows;
        std::vector<const Member<R>*> at;
        for (const QString& c : *columns)
            for (const Field<R>& f : fields<R>())
                if (c == QLatin1String(f.column)) {
                    at.push_back(&f.member);
                    break;
                }
        rows.reserve(this->size());
        for (const R& r : *this) {
            QVariantList cells;
            cells.reserve(qsizetype(at.size()));
            for (const Member<R>* m : at)
                cells.append(cell_of(r, *m));
            rows.emplaceBack(columns, std::move(cells));
        }
        return rows;
    }
};

} // namespace reco_records

// By date, in voucher order within a day.
using OpenBookLines = reco_records::Records<OpenBookLine>;
using StatementLineRecords = reco_records::Records<StatementLineRecord>;
using ImportedStatements = reco_records::Records<ImportedStatement>;
using ReconciliationHistory = reco_records::Records<ReconciliationRecord>;
