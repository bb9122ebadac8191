#pragma once
// Party-ledger reconciliation: a party's statement of account (a customer, a
// supplier, a loan: any ledger that is neither bank nor cash) read from a
// file, matched with that ledger's entries in the books, resolved by hand or
// with vouchers, and finalised as a snapshot.
//
// A statement line keeps the file's own sign; the statement's sign mode says
// which book side it faces: MIRROR (the party's own ledger of our account, a
// statement debit faces a book credit) or SAME (a copy of our ledger of the
// party, debit faces debit). Party clearing lives in its own columns of
// voucher_lines and never touches the bank clearing.
//
// The reconciler keeps no state: every operation reads the calling thread's
// connection afresh, so a screen builds it on the GUI thread and imports on a
// worker. Everything goes through statements, lines and vouchers of its own
// company; another company's ids are "not found". It acts for its session's
// user: every write needs their "edit_accounts", and they are recorded in the
// user columns.

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/books/voucher_types.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/reconciliation/reco_records.h"
#include "core/reconciliation/prior_statement.h"
#include "core/reconciliation/reconciler_core.h"
#include "core/statements/statement_record.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

namespace ledger_reco {

inline const QString MIRROR = QStringLiteral("MIRROR");
inline const QString SAME = QStringLiteral("SAME");

// The failures of an import that the screen answers on a path of its own.
class LedgerImportError : public UserError {
public:
    using UserError::UserError;
};

// The local reader could not read the file; what text it found comes along.
class LocalParseFailed : public LedgerImportError {
public:
    LocalParseFailed(const QString& message, const QString& file_text = {})
        : LedgerImportError(message), file_text_(file_text) {}
    const QString& file_text() const { return file_text_; }

private:
    QString file_text_;
};

// The file was imported for the ledger before; waived by open_imported.
class AlreadyImported : public LedgerImportError {
public:
    explicit AlreadyImported(const PriorStatement& prior);
    PriorStatement prior;
};

// Another file with the same lines over the same period was imported for
// the ledger; waived by replace_repeat unless that one is finalised.
class RepeatedStatement : public LedgerImportError {
public:
    explicit RepeatedStatement(const PriorStatement& prior);
    PriorStatement prior;
};

// One statement transaction between the reader and the database.
using LineRecord = reco_core::LineRecord;

// What the screen asks an import for. Unset or empty period ends take the
// statement's own (or, on a re-import, the stored) dates.
struct ImportRequest {
    qint64 ledger_id = 0;
    QString file_path;
    QString sign_mode = MIRROR;
    std::optional<QString> period_from = std::nullopt;
    std::optional<QString> period_to = std::nullopt;
    // A file imported before: its statement, taking the given period and
    // sign mode unless it is finalised.
    bool open_imported = false;
    // A statement repeating one stored: stored in its place.
    bool replace_repeat = false;
    // The order the file's dates are read in, where the user chose it; a
    // file that does not settle its own is refused with
    // statements::UnsettledDateOrder without it.
    std::optional<date_order::Order> date_order;
};

} // namespace ledger_reco

class LedgerReconciler {
public:
    using AutoMatchResult = reco_core::AutoMatchResult;

    // Keeps the session's file, company, acting user and a copy of its
    // chart. The screens take the window's; an import run takes a copy of
    // its screen's.
    explicit LedgerReconciler(const CompanySession& session)
        : db(session.db), company_id(session.company_id), tree(*session.tree), actor(session.actor) {}

    Database db;
    qint64 company_id;
    AccountTree tree;
    // The user it acts for.
    Actor actor;
    // The rows of the latest import that could not be read and were left
    // out, each naming its row; every import_statement starts by clearing it.
    QStringList last_unread_rows;

    // ---- import
    // The new statement's id. A file imported for the ledger before is
    // refused with AlreadyImported; with open_imported it gives the stored
    // one, its period and sign mode re-applied unless it is finalised. A
    // repeat of another file's lines and period is refused with
    // RepeatedStatement unless replace_repeat.
    qint64 import_statement(const ledger_reco::ImportRequest& request);

    // The file's SHA-256, 64 lower-case hex digits, read in 64 KiB blocks.
    static QString sha256(const QString& file_path);
    // The reader's rows as line records, in its order, amounts rounded.
    static QVector<ledger_reco::LineRecord> lines_from_parsed(const QVector<statements::StatementLine>& rows);
    // Settles the statement period; drops the records outside a period the
    // user chose. Throws when nothing is left.
    static QPair<QString, QString> resolve_period(QVector<ledger_reco::LineRecord>& records,
                                                  const std::optional<QString>& user_from,
                                                  const std::optional<QString>& user_to,
                                                  const std::optional<QString>& detected_from,
                                                  const std::optional<QString>& detected_to);

    // ---- auto-match
    AutoMatchResult auto_match(qint64 statement_id);
    // The two (statement sign, book amount) pairs a book entry offers.
    static QVector<QPair<QString, double>> book_keys(double dr_amount, double cr_amount, const QString& sign_mode);

    // ---- by hand
    OpenBookLines candidate_book_lines(qint64 ledger_id, const QString& around_date, double amount, const QString& sign,
                                      const QString& sign_mode = ledger_reco::MIRROR, int days = 7,
                                      double amount_tolerance = 1.0, bool split_mode = false) const;
    void manual_match(qint64 statement_line_id, qint64 voucher_line_id);
    void manual_match_many(qint64 statement_line_id, const QVector<qint64>& voucher_line_ids,
                           double tolerance = 1.0);
    void unmatch(qint64 statement_line_id);
    int unmatch_all_auto(qint64 statement_id);
    int bulk_ignore(const QVector<qint64>& statement_line_ids, const QString& note);
    void mark_book_line_cleared(qint64 voucher_line_id, const QString& as_of_date);
    void mark_ignored(qint64 statement_line_id, const QString& note = {});
    void flag(qint64 statement_line_id, const QString& note);
    void restore_ignored(qint64 statement_line_id);

    // ---- vouchers
    // Posts the draft and links its first line on the ledger to the
    // statement line, all in one transaction: nothing stays posted when the
    // link cannot be made.
    PostedVoucher create_voucher_for_line(qint64 statement_line_id, qint64 ledger_id, const VoucherDraft& draft);
    // Links a voucher posted elsewhere (the voucher form).
    void link_voucher_to_stmt_line(qint64 statement_line_id, qint64 voucher_id, qint64 ledger_id);

    // ---- review, finalise, history
    StatementLineRecords matched_lines(qint64 statement_id) const;
    StatementLineRecords unmatched_statement_lines(qint64 statement_id) const;
    StatementLineRecords ignored_statement_lines(qint64 statement_id) const;
    OpenBookLines unmatched_book_lines(qint64 ledger_id, const QString& period_from,
                                       const QString& period_to) const;
    // The review's reads by id (review_order, then the lines on screen),
    // kept by a review to read its lines as they are shown.
    reco_core::ReconcilerCore review_reads() const { return core(); }
    // Debit balances positive, credit negative, rounded to cents.
    double book_balance(qint64 ledger_id, const QString& as_of_date) const;
    qint64 finalise(qint64 statement_id, const QString& notes = {});
    ReconciliationHistory history_for_ledger(qint64 ledger_id) const;
    ImportedStatements recent_imports(qint64 ledger_id) const;
    void delete_statement(qint64 statement_id);
    std::optional<QString> last_party_cleared_date(qint64 ledger_id) const;
    // The company's statement header, or none when it is gone.
    std::optional<StatementRecord> get_statement(qint64 statement_id) const;
    // The UTC stamp of the statement's snapshot; none while it is in progress.
    std::optional<QString> statement_finalised_at(qint64 statement_id) const;

private:
    qint64 reapply_period(qint64 statement_id, const std::optional<QString>& period_from,
                          const std::optional<QString>& period_to, const QString& sign_mode);
    // The verbs it shares with the bank reconciler, over the party's tables.
    reco_core::ReconcilerCore core() const;
    void check_ledger(qint64 ledger_id) const;
};
