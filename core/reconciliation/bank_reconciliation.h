#pragma once
// Bank reconciliation of one company: a bank statement (a file read on this
// computer, a file read by the AI reader, or a bank feed's transactions) is
// checked against the bank ledger it is imported for, stored with its lines,
// matched with the ledger's uncleared book lines, and finalised as a snapshot.
//
// Statement lines are seen from the bank: "DR" is money out of the account
// and faces a book line that credits the bank ledger, "CR" money in and faces
// a book debit; the amount is always positive.
//
// The reconciler keeps no statement state: every operation reads the company
// file afresh on the calling thread's connection (screens build it on the GUI
// thread, imports run it on a worker). Every read and write goes through a
// statement, line, ledger or voucher of its own company; another company's id
// is "not found". It acts for its session's user: every write needs their
// "edit_accounts", and they are recorded in every user column (see
// user_column_value).

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/books/voucher_engine.h"
#include "core/books/voucher_types.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/json_text.h"
#include "core/reconciliation/reco_records.h"
#include "core/reconciliation/prior_statement.h"
#include "core/reconciliation/reconciler_core.h"
#include "core/statements/statement_readers.h"
#include "core/statements/statement_record.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <optional>
#include <utility>

namespace bank_reco {

// The values of match_status of a statement line.
namespace line_state {
inline constexpr const char* UNMATCHED = "UNMATCHED";
inline constexpr const char* AUTO_MATCHED = "AUTO_MATCHED";
inline constexpr const char* MANUAL_MATCHED = "MANUAL_MATCHED";
inline constexpr const char* VOUCHER_CREATED = "VOUCHER_CREATED";
inline constexpr const char* IGNORED = "IGNORED";
inline constexpr const char* FLAGGED = "FLAGGED";
} // namespace line_state

// import_method of a stored statement.
namespace import_method {
inline constexpr const char* LOCAL = "LOCAL";
inline constexpr const char* AI = "AI";
inline constexpr const char* FEED = "FEED";
} // namespace import_method

// A gap between the lines and the stated closing up to this still balances.
inline constexpr double BALANCE_TOLERANCE = 0.5;

// One statement transaction on its way from a reader to the store.
using LineRecord = reco_core::LineRecord;

// The statement's lines added up from its opening balance and weighed
// against its stated closing.
struct BalanceCheck {
    std::optional<double> opening;
    std::optional<double> stated_closing;
    double total_credits = 0;
    double total_debits = 0;
    std::optional<double> computed_closing; // absent without an opening
    std::optional<double> gap;              // computed less stated; absent unless checkable
    bool checkable = false;                 // both balances present
    bool balanced = false;                  // checkable and |gap| within the tolerance
    int txn_count = 0;
    // When the statement gave no opening: the last day of the ledger's last
    // finalised statement before it, whose closing stood in as the opening.
    std::optional<QString> opening_carried_from;

    bool operator==(const BalanceCheck&) const = default;
};

// ---- the import errors the import screen answers with a question, then
// runs the whole import again with the matching confirmation set.
class ImportError : public UserError {
public:
    using UserError::UserError;
};

// Waived by confirm_balance_mismatch.
class BalanceMismatch : public ImportError {
public:
    explicit BalanceMismatch(const BalanceCheck& check);
    BalanceCheck check;
};

// The reader could not read the file; allow_ai offers the AI reader.
class LocalParseFailed : public ImportError {
public:
    explicit LocalParseFailed(const QString& message, const QString& file_text = {});
    QString file_text;
};

// Waived by force_mismatch_override (the screen offers no override).
class AccountMismatch : public ImportError {
public:
    AccountMismatch(const QString& ledger_account, const QString& file_account);
    QString ledger_account;
    QString file_account;
};

// Answered by confirm_account_population.
class AccountUnsetWithFileNumber : public ImportError {
public:
    explicit AccountUnsetWithFileNumber(const QString& file_account);
    QString file_account;
};

// Waived by force_mismatch_override.
class BankNameMismatch : public ImportError {
public:
    BankNameMismatch(const QString& ledger_name, const QString& file_bank_name);
    QString ledger_name;
    QString file_bank_name;
};

// Waived by confirm_unverified.
class UnverifiedStatement : public ImportError {
public:
    explicit UnverifiedStatement(const QString& ledger_name);
    QString ledger_name;
};

// The file was imported for this ledger before. Waived by open_imported,
// which hands back that statement.
class AlreadyImported : public ImportError {
public:
    explicit AlreadyImported(const PriorStatement& prior);
    PriorStatement prior;
};

// Another file with the same lines over the same period was imported for
// this ledger. Waived by replace_repeat unless that one is finalised.
class RepeatedStatement : public ImportError {
public:
    explicit RepeatedStatement(const PriorStatement& prior);
    PriorStatement prior;
};

// The file is another bank ledger's: imported for it already (`prior` that
// statement), or for the account number that ledger holds. No flag waives
// it: a statement file belongs to one account, and two ledgers never share
// an account number.
class OtherLedgersStatement : public ImportError {
public:
    // The same file, stored for `owner_name` as `prior`.
    OtherLedgersStatement(qint64 owner_ledger_id, const QString& owner_name, const PriorStatement& prior);
    // A file of the account `file_account`, which `owner_name` holds; the
    // picked ledger is `ledger_name`.
    OtherLedgersStatement(qint64 owner_ledger_id, const QString& owner_name, const QString& file_account,
                          const QString& ledger_name);
    qint64 owner_ledger_id = 0;
    QString owner_name;
    std::optional<PriorStatement> prior;
};

// One statement of a file of several, as the question lists it.
struct StatementChoice {
    int index = 0; // its place among the file's statements
    QString name;  // "credit card 4111"
    std::optional<QString> period_from;
    std::optional<QString> period_to;
    int transactions = 0;
    std::optional<double> closing;

    bool operator==(const StatementChoice&) const = default;
};

// The file holds the statements of several accounts, and more than one is
// the ledger's, or the ledger has no account number to pick one by.
// Answered by statement_index.
class StatementChoiceNeeded : public ImportError {
public:
    StatementChoiceNeeded(const QString& ledger_name, const QVector<StatementChoice>& choices);
    QString ledger_name;
    QVector<StatementChoice> choices;
};

// What one run of the automatic pairing did.
using AutoMatchResult = reco_core::AutoMatchResult;

// A statement file to import for one bank ledger. The confirmations answer
// the import errors above; the reconciler remembers none between calls.
struct StatementImport {
    qint64 bank_ledger_id = 0;
    QString file_path;
    std::optional<QString> period_from; // the user's period; empty counts as absent
    std::optional<QString> period_to;
    bool allow_ai = false; // read with the AI reader when the local reader fails
    QString api_key;       // for the AI reader only
    bool confirm_account_population = false;
    bool force_mismatch_override = false;
    bool confirm_unverified = false;
    bool confirm_balance_mismatch = false;
    // A file imported before: its statement, with the given period unless
    // it is finalised.
    bool open_imported = false;
    // A statement repeating one stored: stored in its place.
    bool replace_repeat = false;
    // A file of several statements: the one to import (its place among
    // them), as the answer to StatementChoiceNeeded.
    std::optional<int> statement_index;
    // The order the file's dates are read in, where the user chose it; a
    // file that does not settle its own is refused with
    // statements::UnsettledDateOrder without it.
    std::optional<date_order::Order> date_order;
    // Told how far the file's reader has come, on the importing thread.
    statements::ReadProgress progress;
};

// The answers to the ownership questions.
struct OwnershipConfirmations {
    bool confirm_account_population = false;
    bool force_mismatch_override = false;
    bool confirm_unverified = false;
};

// The header of a statement about to be stored.
struct StatementHeader {
    qint64 bank_ledger_id = 0;
    QString file_name;
    QString file_hash;
    QString period_from;
    QString period_to;
    std::optional<double> statement_opening;
    std::optional<double> statement_closing;
    QString import_method;
    QString raw_meta; // JSON text
    // A statement of the ledger this one replaces, removed in the store's
    // transaction; 0 for none.
    qint64 replaces_statement_id = 0;
};

// A statement line the bulk run held back: the supplier bill its voucher
// would book or pay is in the books already.
struct HeldLine {
    qint64 statement_line_id = 0;
    QString txn_date;
    double amount = 0.0;
    QString reference;
    SameBill same; // the voucher that books (or pays) the bill
    // That voucher's open line on the bank ledger with the statement line's
    // amount and side, which the line can be matched to instead; 0 when it
    // has none.
    qint64 booked_bank_line = 0;
};

// What the bulk voucher run did: vouchers posted and linked, one sentence per
// line it could not handle and the lines it held back, each in the order of
// the ids.
struct BulkVoucherResult {
    int posted = 0;
    QStringList errors;
    QVector<HeldLine> held;
};

// The contra ledger proposed for a statement line from earlier resolutions.
struct ContraSuggestion {
    qint64 ledger_id = 0;
    QString ledger_name;
    int hits = 0;
    QString matched_on; // the keyword that found it
    QString sample_narration;
};

// The document's text as the AI document reader read it.
struct AiDocumentText {
    bool success = false;
    QString error;
    QString full_text;
    QString file_type; // "pdf", "excel", "csv", "text", "image", "word"
};

// The statement lines the model read from a document. Each line is a map
// with txn_date, amount, sign and, when given, date_text (the date as the
// model wrote it, which the import reads again in the one order of all the
// lines' dates), narration, reference and raw_extracted (the model's own
// record of it).
struct AiStatementReply {
    QVector<QVariantMap> lines;
    std::optional<QString> period_from;
    std::optional<QString> period_to;
    std::optional<double> statement_opening;
    std::optional<double> statement_closing;
};

// The AI reader of the AI import road, implemented in ai/ and handed to the
// reconciler by the program; failures are thrown with their sentence.
class StatementAiReader {
public:
    virtual ~StatementAiReader() = default;
    virtual AiDocumentText read_document(const QString& file_path, const QString& api_key) = 0;
    virtual AiStatementReply extract_statement_lines(const QString& document_text, const QString& bank_ledger_name,
                                                     const QStringList& ledger_names, const QString& company_name,
                                                     const QString& api_key) = 0;
};

class BankReconciler {
public:
    // Keeps the session's file, company, acting user and a copy of its
    // chart; touches nothing. A worker builds one from a session made on its
    // thread; the screens take the window's.
    explicit BankReconciler(const CompanySession& session);

    Database db;
    qint64 company_id = 0;
    AccountTree tree;
    // The user it acts for.
    Actor actor;
    // The balance check of the latest import that reached the store step;
    // every import_statement starts by clearing it.
    std::optional<BalanceCheck> last_balance_check;
    // The rows of the latest file import that could not be read and were
    // left out, each naming its row (statements::ParseResult::unread_rows);
    // every import_statement starts by clearing it.
    QStringList last_unread_rows;
    // The AI road's reader; without one an AI import is refused.
    std::shared_ptr<StatementAiReader> ai_reader;

    // ---- import and store
    // The id of the new statement. A file whose content was imported for the
    // ledger before is refused with AlreadyImported; with open_imported it
    // gives that statement's id, which takes the given period unless it is
    // finalised. A statement repeating another file's lines and period is
    // refused with RepeatedStatement unless replace_repeat.
    qint64 import_statement(const StatementImport& request);
    // The store step of every import road: balance check (kept in
    // last_balance_check), then header and lines in one transaction.
    qint64 persist_statement(const StatementHeader& header, const QVector<LineRecord>& lines,
                              bool confirm_balance_mismatch = false);
    static QVector<LineRecord> lines_from_parsed(const QVector<statements::StatementLine>& parsed_lines);
    // SHA-256 of the file's bytes, lower-case hex.
    static QString sha256(const QString& path);

    // ---- ownership and balance checks
    // Passes by returning; refuses with AccountMismatch,
    // AccountUnsetWithFileNumber, BankNameMismatch or UnverifiedStatement. May
    // store the file's account number on a ledger that has none (committed).
    void validate_statement_ownership(qint64 bank_ledger_id, const std::optional<QString>& file_account,
                                       const std::optional<QString>& file_bank_name,
                                       const OwnershipConfirmations& confirmations);
    // A file of several statements: the ledger's, the one asked for, or
    // the only one with transactions; StatementChoiceNeeded when that is
    // for the user to say, AccountMismatch when none can be the ledger's.
    // A file whose statements hold no transactions comes back as it is.
    statements::ParseResult statement_for_ledger(const statements::ParseResult& file,
                                                  const StatementImport& request) const;
    static bool bank_name_matches_ledger(const QString& file_bank_name, const QString& ledger_name,
                                          const QString& ledger_bank_name);
    static bool account_numbers_match(const QString& a, const QString& b);
    // The company's other bank ledger whose account number matches
    // `account` (the first by name), as (id, name); none when no other holds it.
    std::optional<std::pair<qint64, QString>> other_owner_of_account(qint64 bank_ledger_id,
                                                                     const QString& account) const;
    // Refuses (OtherLedgersStatement) a file whose hash a statement of
    // another ledger of the company was read from.
    void refuse_file_of_other_ledger(qint64 bank_ledger_id, const QString& hash) const;
    static BalanceCheck compute_balance_check(const std::optional<double>& opening,
                                               const std::optional<double>& stated_closing,
                                               const QVector<LineRecord>& lines);
    // The check of a statement about to be stored: a statement without an
    // opening starts from the closing of the ledger's last finalised
    // statement that ended before this one's period, when that has one.
    BalanceCheck balance_check_of(const StatementHeader& header, const QVector<LineRecord>& lines);

    // ---- period
    // The period to store; with a user period the lines outside it are
    // dropped from `lines`.
    static std::pair<QString, QString> resolve_period(QVector<LineRecord>& lines,
                                                       const std::optional<QString>& user_from,
                                                       const std::optional<QString>& user_to,
                                                       const std::optional<QString>& detected_from,
                                                       const std::optional<QString>& detected_to);
    // Moves a stored statement to a newly asked period; returns its id.
    qint64 reapply_period(qint64 statement_id, const std::optional<QString>& period_from,
                           const std::optional<QString>& period_to);

    // ---- automatic pairing
    AutoMatchResult auto_match(qint64 statement_id);

    // ---- manual and split matching
    OpenBookLines candidate_book_lines(qint64 bank_ledger_id, const QString& around_date, double amount,
                                      const QString& sign, int days = 7, double amount_tolerance = 1.0,
                                      bool split_mode = false);
    void manual_match(qint64 statement_line_id, qint64 voucher_line_id);
    void manual_match_many(qint64 statement_line_id, const QVector<qint64>& voucher_line_ids,
                           double tolerance = 1.0);
    void unmatch(qint64 statement_line_id);
    int unmatch_all_auto(qint64 statement_id);
    void mark_book_line_cleared(qint64 voucher_line_id, const QString& as_of_date);
    void mark_ignored(qint64 statement_line_id, const QString& note = {});
    int bulk_ignore(const QVector<qint64>& statement_line_ids, const QString& note = {});
    void flag(qint64 statement_line_id, const QString& note);

    // ---- vouchers from statement lines
    std::optional<ContraSuggestion> suggest_contra_ledger(qint64 bank_ledger_id, const QString& narration,
                                                          const QString& reference = {});
    // A line whose voucher would book or pay a supplier bill the books hold
    // already is held back, posted only when `post_anyway` maps it to the
    // voucher that was named for it (HeldLine).
    BulkVoucherResult bulk_create_simple_vouchers(const QVector<qint64>& statement_line_ids, qint64 bank_ledger_id,
                                                  qint64 contra_ledger_id, const QString& narration_prefix = {},
                                                  const QHash<qint64, qint64>& post_anyway = {});
    PostedVoucher create_voucher_for_line(qint64 statement_line_id, qint64 bank_ledger_id, const VoucherDraft& draft);

    // ---- review lists, finalise and history ("not found" is an absent
    // result or an empty list)
    StatementLineRecords matched_lines(qint64 statement_id);
    StatementLineRecords unmatched_statement_lines(qint64 statement_id);
    StatementLineRecords ignored_statement_lines(qint64 statement_id);
    OpenBookLines unmatched_book_lines(qint64 bank_ledger_id, const QString& period_from,
                                       const QString& period_to);
    // The review's reads by id (review_order, then the lines on screen),
    // kept by a review to read its lines as they are shown.
    reco_core::ReconcilerCore review_reads() const { return core(); }
    // The ledger's latest statement not yet finalised, with its counts by
    // state (id, file_name, period_from, period_to, total, matched,
    // unmatched, ignored).
    std::optional<Row> find_active_statement(qint64 bank_ledger_id);
    std::optional<StatementRecord> get_statement(qint64 statement_id);
    // The UTC stamp of the statement's snapshot; none while it is in progress.
    std::optional<QString> statement_finalised_at(qint64 statement_id) const;
    // Debit positive, rounded to cents; cleared and uncleared lines alike.
    double book_balance(qint64 bank_ledger_id, const QString& as_of_date);
    qint64 finalise(qint64 statement_id, const QString& notes = {});
    std::optional<QString> last_cleared_date(qint64 bank_ledger_id);
    ImportedStatements recent_imports(qint64 bank_ledger_id);
    ReconciliationHistory history_for_ledger(qint64 bank_ledger_id);
    void delete_statement(qint64 statement_id);

    // ---- the other import roads
    qint64 import_via_ai(const StatementImport& request, const QString& file_hash);
    // 0 when the feed brought nothing new; the id of a statement already
    // stored for the same batch.
    qint64 import_feed_account(qint64 bank_ledger_id, const statements::ParseResult& parse_result,
                               const QString& source_label);

    // The acting user as the user columns take it: the id when it names a
    // row of the engine's users table, which those columns refer to; else
    // null (the society's signed-in users live in a table of their own).
    QVariant user_column_value() const;

private:
    // Throws unless the acting user may change the books.
    void require_can_reconcile() const;
    // Throws unless the ledger is a bank ledger of this company.
    void require_bank_ledger(qint64 bank_ledger_id) const;
    // The stored statement that these lines and period repeat, when the
    // request replaces it (0 when there is none); RepeatedStatement when it
    // does not, and a plain refusal for a finalised one.
    qint64 repeat_to_replace(const StatementImport& request, const QVector<LineRecord>& lines, const QString& from,
                             const QString& to);
    // The verbs it shares with the party reconciler, over the bank's tables.
    reco_core::ReconcilerCore core() const;
};

// The JSON text of raw_meta and raw_extracted: members in the order given,
// ", " and ": " between them, characters outside ASCII as \u escapes.
QString meta_json(const json_text::Members& members);

// Date and amount texts as statements write them (kept beside the class;
// the import roads get theirs from the readers).
std::optional<QString> _parse_date(const std::optional<QString>& raw);
std::optional<double> _parse_amount(const QVariant& raw);

} // namespace bank_reco
