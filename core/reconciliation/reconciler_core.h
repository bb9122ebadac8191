#pragma once
// What the bank and the party reconciler do alike, written once over a
// statement world: storing a read statement, the automatic pairing, the
// candidates for a line, matching by hand (one or a split), setting a line
// aside, linking a posted voucher, the review lists, the open book lines,
// the balance of the books, the finalised snapshot, the history and imports
// lists, unmatching and the deletion of a statement. A world names its tables and the columns
// of voucher_lines its clearing keeps; the little else that differs is its
// policy. BankReconciler and LedgerReconciler each keep one and hand these
// verbs to it.
//
// Like them it keeps no state: every call reads the calling thread's
// connection afresh, and everything goes through a statement, line or
// ledger of its own company. It acts for the user it is made for: every
// write is checked against that user and recorded as theirs.

#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/reconciliation/prior_statement.h"
#include "core/reconciliation/reco_records.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>
#include <utility>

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
    // Statements carry a sign mode saying which book side a line faces (the
    // party's); without one "CR" faces a debit, anything else a credit.
    bool sign_mode;
    // A book line with both sides offers a key on each to the pairing (the
    // party's); else its debit alone when it has one.
    bool both_sides_keyed;
    // The voucher lines' cleared-by column takes the engine's user reference
    // (the bank's); else the acting user's id, referring to nothing.
    bool book_user_engine_ref;
    // A hand match of a line on the wrong side is refused with this; without
    // it such a line reads as not loaded.
    const char* wrong_side;
    // The texts of a hand match refused: a book line another line holds, and
    // a split whose total misses (its total, the line, the tolerance).
    const char* taken;
    const char* split_total;
    // A file that cannot be read (its path, the reason).
    const char* unreadable_file;
    // What a tolerance that is not a number is called.
    const char* tolerance_name;
    // Statements keep their balances as their writer wrote them, the amount
    // and its side (the party's); else in the books' terms.
    bool balances_as_written;
};

// One statement transaction on its way from a reader to the store.
struct LineRecord {
    int line_index = 0; // the reader's running number; never renumbered
    QString txn_date;   // ISO date
    double amount = 0;  // positive, rounded to cents
    QString sign;       // "DR" or "CR"
    QString narration;
    QString reference;
    QString raw_extracted; // JSON object text {"raw_row": ...}

    bool operator==(const LineRecord&) const = default;
};

// The header of a statement about to be stored.
struct StoredStatement {
    qint64 ledger_id = 0;
    QString file_name;
    QString file_hash;
    QString period_from;
    QString period_to;
    std::optional<double> opening;
    std::optional<double> closing;
    // Their sides, in a world that keeps its balances as written.
    QString opening_side;
    QString closing_side;
    QString import_method;
    QString sign_mode; // in a world with sign modes only
    QString raw_meta;  // JSON text
    // A statement of the ledger this one replaces, removed in the store's
    // transaction; 0 for none.
    qint64 replaces_statement_id = 0;
};

// What one run of the automatic pairing did.
struct AutoMatchResult {
    int matched = 0;           // lines paired in this run
    int unmatched_stmt = 0;    // lines of the statement still "UNMATCHED"
    int unmatched_book = 0;    // uncleared book lines of the ledger in the period
    int ambiguous_skipped = 0; // lines left alone because their key was not unique

    bool operator==(const AutoMatchResult&) const = default;
};

// Test seam: called by the automatic pairing once it has read the lines,
// before it writes anything.
extern std::function<void()> pairing_read_done;

// The book column ("dr_amount" or "cr_amount") a statement line faces: the
// one rule of the sides. A bank line "CR" (money in) faces a debit; a party
// statement's line faces the other side under MIRROR (the party's own
// statement: their debit is our credit), the same side under SAME.
QString facing_column(const StatementWorld& world, const QString& sign, const QString& sign_mode);
// The book side ("DR" or "CR") a statement line faces, by facing_column.
QString facing_side(const StatementWorld& world, const QString& sign, const QString& sign_mode);

// A balance the reader gave (credit positive, as a bank prints its own) as
// its writer wrote it: the amount and its side.
struct WrittenBalance {
    std::optional<double> amount;
    QString side; // "DR" or "CR"; empty without an amount
};
WrittenBalance written_balance(const std::optional<double>& read);

// A stored balance of a statement (its opening or closing, with the side
// stored beside it) as its writer wrote it, debit positive; a bank's is
// stored in the books' terms. None for none.
std::optional<double> balance_as_written(const StatementWorld& world, const std::optional<double>& amount,
                                         const QString& side);
// The same in the books' terms, debit positive: a bank's as it is stored; a
// party's as written, mirrored under MIRROR by the rule of facing_column.
std::optional<double> balance_in_books(const StatementWorld& world, const StatementFile& statement,
                                       const std::optional<double>& amount, const QString& side);

// A statement's closing beside the books at its end, both in the books'
// terms (debit positive).
struct BalanceComparison {
    double book = 0.0;
    std::optional<double> statement; // none when the statement gave no closing
    // The closing as the statement wrote it (debit positive): a party's own
    // statement writes it on the other side.
    std::optional<double> written;
    // Book less statement, 2 places; none without a closing.
    std::optional<double> difference() const;
    // Whether there is a difference to speak of (a closing that does not agree).
    bool differs() const;
};

// The file's SHA-256, 64 lower-case hex digits, read in 64 KiB blocks.
QString file_sha256(const StatementWorld& world, const QString& path);

// Settles the period to store: the user's ends, else the statement's, else
// the lines' earliest and latest dates; with a user end the lines outside
// the period are dropped. Throws when no line is left. An absent end is not
// given (the callers say which texts count as none).
std::pair<QString, QString> resolve_period(QVector<LineRecord>& lines, const std::optional<QString>& user_from,
                                           const std::optional<QString>& user_to,
                                           const std::optional<QString>& detected_from,
                                           const std::optional<QString>& detected_to);

// Throws unless the balances and every line's amount are amounts.
void require_amounts(const std::optional<double>& opening, const std::optional<double>& closing,
                     const QVector<LineRecord>& lines);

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
    ReconcilerCore(Database db, qint64 company_id, const StatementWorld& world, Actor actor)
        : db_(std::move(db)), company_id_(company_id), world_(world), actor_(std::move(actor))
    {
    }

    // Throws unless the acting user may change the books.
    void require_write() const;
    // The acting user as the user columns take it (engine_user_ref).
    QVariant user_column_value() const;

    // ---- reading
    std::optional<StatementRecord> statement(qint64 statement_id) const;
    std::optional<QString> finalised_at(qint64 statement_id) const;
    StatementLineRecords matched_lines(qint64 statement_id) const;
    StatementLineRecords unmatched_statement_lines(qint64 statement_id) const;
    StatementLineRecords ignored_statement_lines(qint64 statement_id) const;
    // The ledger's book lines on live vouchers dated in the period and not
    // cleared in this world, by date.
    OpenBookLines unmatched_book_lines(qint64 ledger_id, const QString& period_from, const QString& period_to) const;
    // The ids of the statement's three lists and of the ledger's open book
    // lines of the period, each list in the order the reads above give it:
    // what a review shows costs only the rows on screen
    // (statement_lines_by_id, book_lines_by_id).
    ReviewOrder review_order(qint64 statement_id, qint64 ledger_id, const QString& period_from,
                             const QString& period_to) const;
    // The company's statement lines with these ids, with the fields of
    // `list`'s read, one per id in its order (a line gone: a default one).
    QVector<StatementLineRecord> statement_lines_by_id(ReviewList list, const QVector<qint64>& ids) const;
    // The company's book lines with these ids, as unmatched_book_lines reads
    // them, one per id in its order (a line gone: a default one).
    QVector<OpenBookLine> book_lines_by_id(const QVector<qint64>& ids) const;
    // Debit positive, rounded to cents.
    double book_balance(qint64 ledger_id, const QString& as_of_date) const;
    // The statement's closing beside its ledger's balance at its end: what
    // the summary shows and the snapshot keeps.
    BalanceComparison compare_balances(const StatementRecord& statement) const;
    // The ledger's book lines on live vouchers that count in its book
    // balance at the period's end as not cleared by then, yet are not on
    // the period's open list: dated before the period and not cleared by
    // its end, or cleared only after its end; by date.
    OpenBookLines book_lines_outside(qint64 ledger_id, const QString& period_from, const QString& period_to) const;
    // The latest of the cleared dates, the ignored lines' dates and the
    // snapshots of the ledger; none without any.
    std::optional<QString> last_cleared_date(qint64 ledger_id) const;
    ImportedStatements recent_imports(qint64 ledger_id) const;
    ReconciliationHistory history_for_ledger(qint64 ledger_id) const;

    // ---- writing
    qint64 finalise(qint64 statement_id, const QString& notes);
    void unmatch(qint64 statement_line_id);
    int unmatch_all_auto(qint64 statement_id);
    // Gone already is no error; a finalised one is refused.
    void delete_statement(qint64 statement_id);

    // ---- storing a read statement
    // The ledger's statement read from the file with this hash, if any.
    std::optional<qint64> imported_with_hash(qint64 ledger_id, const QString& file_hash) const;
    // The stored statement these lines and period repeat (none when there is
    // none); `refused` set when the request may not replace it (it did not
    // ask to, or that one is finalised).
    struct Repeat {
        qint64 statement_id = 0;
        std::optional<PriorStatement> refused;
    };
    Repeat repeat_of(qint64 ledger_id, const QString& from, const QString& to, const QVector<LineRecord>& lines,
                     bool replace) const;
    // The statement and its lines in one transaction (replacing the one it
    // names, unless that was finalised meanwhile); the new id.
    qint64 write_statement(const StoredStatement& header, const QVector<LineRecord>& lines);

    // Inside a caller's transaction: the statement's lines moved to a new
    // period. Automatic pairs and unmatched lines outside it go, the pairs
    // inside it are taken back; what the user resolved stays.
    void move_lines_to_period(Transaction& tx, qint64 statement_id, const QString& from, const QString& to);

    // ---- pairing and matching
    // Pairs each open line with the one uncleared book line of the period
    // that has its date, amount in cents and side, where exactly one line on
    // each side has that key.
    AutoMatchResult auto_match(qint64 statement_id);
    // The ledger's open book lines on the side `column` within `days` of the
    // date and the tolerance of the amount (a split: any amount up to it,
    // within at least 14 days), by date.
    OpenBookLines candidate_book_lines(qint64 ledger_id, const QDate& around, double amount, const QString& column,
                                       int days, double amount_tolerance, bool split_mode) const;
    // Links the line to the chosen book lines of its ledger on live
    // vouchers; with a tolerance (a split) their total must meet the line's
    // amount. Needs a writer, and at least one book line.
    void match_by_hand(qint64 statement_line_id, const QVector<qint64>& voucher_line_ids,
                       std::optional<double> tolerance);
    // The company's statement line, whole, with its statement's ledger as
    // ledger_id (and its sign mode in a world of them).
    std::optional<Row> company_line(qint64 statement_line_id) const;
    // Inside a caller's transaction: a line of the company ignored or
    // flagged, a match it held released.
    void set_aside(Transaction& tx, qint64 statement_line_id, const QString& state, const QVariant& note);
    // A book line of the company cleared without a statement line.
    void clear_book_line(qint64 voucher_line_id, const QString& as_of_date);
    // The open (unmatched or flagged) line of the ledger's statements;
    // anything else refused.
    Row open_line(qint64 statement_line_id, qint64 ledger_id) const;
    // The voucher's first line on the ledger, for a voucher of the company.
    QVariant first_line_on(qint64 voucher_id, qint64 ledger_id) const;
    // Inside a caller's transaction: the line marked as resolved by a voucher
    // and that book line cleared by it.
    void link_voucher_line(Transaction& tx, const Row& line, const QVariant& voucher_line_id);
    // The acting user as the voucher lines' cleared-by column takes it.
    QVariant book_user_value() const;

private:
    // The company's statement lines in `states`, with `fields` (of `l`,
    // the line, and `joins`), by date and file order.
    StatementLineRecords lines_in(qint64 statement_id, ReviewList list) const;
    // "SELECT <the list's columns> FROM <lines l, their statement s and the
    // list's joins> WHERE s.company_id = ? AND "
    QString lines_select(ReviewList list) const;
    QString open_book_condition() const;
    // "FROM ... WHERE ..." of the ledger's open book lines of the period, in
    // voucher order, for the reader to put in date order; its parameters.
    std::pair<QString, QVariantList> open_book_lines(qint64 ledger_id, const QString& period_from,
                                                     const QString& period_to) const;
    // Whether the period's open book lines are read from the company's
    // vouchers of the period rather than along the ledger's lines.
    bool open_lines_by_period(qint64 ledger_id, const QString& period_from, const QString& period_to) const;

    Database db_;
    qint64 company_id_;
    const StatementWorld& world_;
    Actor actor_;
};

} // namespace reco_core
