#pragma once
// One run of a statement import off the GUI thread: the engine's import and
// automatic pairing on a reconciler of the run's own, every refusal turned
// into an outcome the page answers with a question. The run hands back the
// balance check it computed and the stored statement, so the page never
// reads state of an engine another thread used.

#include "core/platform/actor.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "ui/reconciliation/reco_page_parts.h"

#include <QString>

#include <memory>
#include <optional>

namespace bank_page {

// The kept confirmations of the file being imported.
struct ImportFlags {
    bool allow_ai = false;
    bool confirm_account_population = false;
    bool force_mismatch_override = false;
    bool confirm_unverified = false;
    bool confirm_balance_mismatch = false;
    bool replace_repeat = false;
    // Of a file of several statements: the one the user chose.
    std::optional<int> statement_index;
    // The order of the file's dates, once the user chose it.
    std::optional<date_order::Order> date_order;

    // A flag once given stays set for the same file.
    void add(const ImportFlags& more);
    bool operator==(const ImportFlags&) const = default;
};

using ReviewLists = reco_parts::ReviewLists;
// The lists of a stored statement for its own ledger and period.
ReviewLists read_review_lists(bank_reco::BankReconciler& reco, const StatementRecord& statement);

struct ImportOutcome {
    enum Kind {
        Done,
        LocalFailed,
        AccountUnset,
        AccountMismatch,
        BankNameMismatch,
        Unverified,
        BalanceMismatch,
        AlreadyImported,
        Repeated,
        ChooseStatement,
        DatesUnsettled,
        OtherLedger,
        Error
    };
    Kind kind = Error;
    QString file_path; // the file the run imported
    QString first;  // the refusal's text or first field
    QString second; // its second field
    qint64 statement_id = 0;
    bank_reco::AutoMatchResult result;
    std::optional<bank_reco::BalanceCheck> check; // this run's; none for a file already stored
    std::optional<PriorStatement> prior;          // the stored statement an import met again
    std::optional<date_order::ColumnOrder> dates; // DatesUnsettled: the order taken and a date read two ways
    std::optional<StatementRecord> statement;     // the stored statement after Done
    QStringList unread;                           // the file's rows left out, each named (Done, BalanceMismatch)
    QVector<bank_reco::StatementChoice> choices;  // the statements to choose from (ChooseStatement)
    qint64 owner_ledger_id = 0;                   // OtherLedger: the ledger whose file it is (`second` its name)
    // Read on the worker, so the page only draws them.
    std::optional<ReviewLists> lists;
};

struct ImportRequest {
    // The page's books; the worker takes them with for_worker().
    CompanySession session;
    qint64 bank_ledger_id = 0;
    QString file_path;
    QString period_from;
    QString period_to;
    ImportFlags flags;
    std::shared_ptr<bank_reco::StatementAiReader> ai_reader;
    // Told how far the file's reader has come, on the worker's thread.
    statements::ReadProgress progress{};
};

// Runs on the worker's thread; never throws.
ImportOutcome run_statement_import(const ImportRequest& request);

// Where an opening the file did not give came from ("the closing of the
// statement finalised to <date>"); empty when the file gave it.
QString carried_opening_source(const bank_reco::BalanceCheck& check);
// The seven aligned lines of the balance dialog.
QString balance_summary_text(const bank_reco::BalanceCheck& check);
// The status line after an import; `check` is that import's.
QString import_done_text(const bank_reco::AutoMatchResult& result, const std::optional<bank_reco::BalanceCheck>& check);
// The review banner's text and its background and text colours.
// `tone` names the theme's colours: "good", "warn" or "bad" (its text
// colour, and `tone`_bg behind it).
struct BannerLook {
    QString text;
    QString tone;
};
BannerLook extract_banner_look(const bank_reco::BalanceCheck& check);

} // namespace bank_page
