#pragma once
// A statement already stored for a ledger that a new import meets again:
// the same file, or the same lines over the same period read from another
// file (the PDF and the spreadsheet of one month). Both reconcilers refuse
// such an import and name the stored statement in the refusal, so that the
// screen can offer to open it, or for a repeat to replace it. The file hash
// alone cannot tell a repeat: two formats of one statement differ in bytes.

#include "core/platform/database.h"
#include "core/platform/money.h"

#include <QString>
#include <QVector>

#include <optional>

struct PriorStatement {
    qint64 statement_id = 0;
    QString file_name;
    QString imported_at; // stored UTC stamp
    QString period_from;
    QString period_to;
    int total_lines = 0;
    int lines_done = 0;                  // matched, ignored or flagged
    std::optional<QString> finalised_at; // its snapshot's UTC stamp; none while in progress

    bool finalised() const { return finalised_at.has_value(); }
    // "in progress (3 of 5 lines done)" or "finalised on <local time>".
    QString state_text() const;
    // "'april.csv', imported on <local time> for 2024-04-01 to 2024-04-30"
    QString imported_text() const;
    // The sentence of the refusal: the same file imported before, or (with
    // `repeat`) the same lines and period from another file.
    QString refusal(bool repeat) const;
};

namespace prior_statements {

// The tables of one kind of statement.
struct Tables {
    const char* statements;
    const char* lines;
    const char* snapshots;
    const char* ledger_column;
};
inline constexpr Tables BANK{"bank_statements", "bank_statement_lines", "bank_reconciliations", "bank_ledger_id"};
inline constexpr Tables PARTY{"ledger_statements", "ledger_statement_lines", "ledger_reconciliations", "ledger_id"};

// A statement line as repeats are told apart: its day, its amount in cents
// and its side. Narrations and references are left out: each reader writes
// them its own way (wrapped cells, trimmed blanks).
struct LineKey {
    QString txn_date;
    qint64 cents = 0;
    QString sign;

    bool operator==(const LineKey&) const = default;
    bool operator<(const LineKey& o) const;
};

// The keys of a reconciler's line records (txn_date, amount, sign).
template <typename Lines>
QVector<LineKey> keys_of(const Lines& lines)
{
    QVector<LineKey> keys;
    keys.reserve(lines.size());
    for (const auto& line : lines)
        keys.append({line.txn_date, to_cents(line.amount), line.sign});
    return keys;
}

// The company's statement of that id, or none.
std::optional<PriorStatement> read(const Database& db, const Tables& t, qint64 company_id, qint64 statement_id);

// The newest stored statement of the ledger over exactly this period whose
// lines are `keys`, in any order; none when there is no such statement.
std::optional<qint64> find_repeat(const Database& db, const Tables& t, qint64 company_id, qint64 ledger_id,
                                  const QString& period_from, const QString& period_to, QVector<LineKey> keys);

// The UTC stamp of the statement's snapshot, none while it has none. Read
// inside the caller's transaction where it guards a write.
std::optional<QString> finalised_at(const Database& db, const Tables& t, qint64 statement_id);

// Refuses (UserError) a change to the matches of a finalised statement, or
// of the statement holding the line: its snapshot says what was matched,
// so the review of it is read-only. Inside the caller's transaction.
void refuse_if_finalised(const Database& db, const Tables& t, qint64 statement_id);
void refuse_if_line_finalised(const Database& db, const Tables& t, qint64 statement_line_id);

} // namespace prior_statements
