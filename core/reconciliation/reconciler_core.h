#pragma once
// What the bank and the party reconciler do alike, written once over a
// statement world: the review lists, the open book lines, the balance of the
// books, the finalised snapshot, the history and imports lists, unmatching
// and the deletion of a statement. A world names its tables and the columns
// of voucher_lines its clearing keeps; the little else that differs is its
// policy. BankReconciler and LedgerReconciler each keep one and hand these
// verbs to it.
//
// Like them it keeps no state: every call reads the calling thread's
// connection afresh, and everything goes through a statement, line or
// ledger of its own company.

#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/reconciliation/prior_statement.h"
#include "core/reconciliation/reco_records.h"

#include <QString>

#include <optional>

namespace reco_core {

// One statement world: where its statements live and what differs.
struct StatementWorld {
    prior_statements::Tables tables;
    // The columns of voucher_lines that keep a book line's clearing.
    const char* cleared_date;
    const char* cleared_link; // the statement line it was cleared by
    const char* cleared_by;
    // What a refused write names ("reconcile bank statements").
    const char* permission_what;
    // ---- policy
    // The imports list's columns beside the shared (the balances, or the
    // sign mode), and its order within one import stamp.
    const char* imports_extra;
    const char* imports_tie;
    // A snapshot keeps the reconciled balance (the bank's).
    bool reconciled_balance;
    // The history's order within one finalising stamp.
    const char* history_tie;
    // The ignored list carries the line's match status (the bank's).
    bool ignored_with_status;
    // What a refused deletion of a finalised statement asks for first.
    const char* delete_snapshots_first;
};

const StatementWorld& bank_world();
const StatementWorld& party_world();

// Throws unless the actor may change the books.
void require_write(const StatementWorld& world, const Actor& actor);

// Inside a caller's transaction: the world's clearing of every book line
// linked to the statement line taken back.
void release_book_links(const StatementWorld& world, Transaction& tx, qint64 statement_line_id);
// Inside a caller's transaction: the statement's clearings taken back, then
// it and its lines deleted.
void drop_statement(const StatementWorld& world, Transaction& tx, qint64 statement_id);

class ReconcilerCore {
public:
    ReconcilerCore(Database db, qint64 company_id, const StatementWorld& world)
        : db_(std::move(db)), company_id_(company_id), world_(world)
    {
    }

    // Throws unless the actor may change the books.
    void require_write(const Actor& actor) const;
    // The acting user as the user columns take it (engine_user_ref).
    QVariant user_column_value(const Actor& actor) const;

    // ---- reading
    std::optional<StatementRecord> statement(qint64 statement_id) const;
    std::optional<QString> finalised_at(qint64 statement_id) const;
    StatementLineRecords matched_lines(qint64 statement_id) const;
    StatementLineRecords unmatched_statement_lines(qint64 statement_id) const;
    StatementLineRecords ignored_statement_lines(qint64 statement_id) const;
    // The ledger's book lines on live vouchers dated in the period and not
    // cleared in this world, by date.
    OpenBookLines unmatched_book_lines(qint64 ledger_id, const QString& period_from, const QString& period_to) const;
    // Debit positive, rounded to cents.
    double book_balance(qint64 ledger_id, const QString& as_of_date) const;
    // The latest of the cleared dates, the ignored lines' dates and the
    // snapshots of the ledger; none without any.
    std::optional<QString> last_cleared_date(qint64 ledger_id) const;
    ImportedStatements recent_imports(qint64 ledger_id) const;
    ReconciliationHistory history_for_ledger(qint64 ledger_id) const;

    // ---- writing
    qint64 finalise(qint64 statement_id, const Actor& actor, const QString& notes);
    void unmatch(qint64 statement_line_id, const Actor& actor);
    int unmatch_all_auto(qint64 statement_id, const Actor& actor);
    // Gone already is no error; a finalised one is refused.
    void delete_statement(qint64 statement_id, const Actor& actor);

private:
    // The company's statement lines in `states`, with `fields` (of `l`,
    // the line, and `joins`), by date and file order.
    StatementLineRecords lines_in(qint64 statement_id, const QString& fields, const QString& joins,
                            const char* states) const;
    QString open_book_condition() const;

    Database db_;
    qint64 company_id_;
    const StatementWorld& world_;
};

} // namespace reco_core
