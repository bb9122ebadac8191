#pragma once
// The bank reconciliation screen: pick a bank ledger and a period, bring a
// statement in (a dropped or browsed file, a file the document inbox hands
// over, or a bank feed pull), answer the checks the import raises, review the
// matching and finalise. One import or pull runs at a time; while it runs the
// controls that would start or change another are disabled.

#include "core/books/account_tree.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/reconciliation/bank_feed_refresh.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "core/statements/bank_feed.h"
#include "ui/kit/job_runner.h"
#include "ui/reconciliation/reco_page_core.h"
#include "ui/reconciliation/bank_feed_panel.h"
#include "ui/reconciliation/bank_import_questions.h"
#include "ui/reconciliation/bank_import_worker.h"
#include "ui/reconciliation/bank_review_actions.h"

#include <QDate>
#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace bento {
class KPITile;
}
class CalculatorWidget;
class QDialog;
class QMenu;
class DropZone;
class FilteredLedgerSearchEdit;
class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class SimpleFinConnectDialog;
class SmartDateEdit;
class VoucherEngine;

class BankReconciliationPage : public QWidget, public reco_parts::PageCore {
    Q_OBJECT
public:
    // Where the page asks and tells: tests script the answers; beside the
    // seams every reconciliation page has, the bank feed's.
    struct Seams : reco_parts::PageSeams {
        // The feed dialog's claim of a setup token, and running the dialog.
        std::function<bank_feed::SimpleFinLink(const Actor&, const QString& token)> claim;
        std::function<bool(SimpleFinConnectDialog& dialog)> run_connect;
    };

    // On the session's books, for its acting user.
    BankReconciliationPage(const CompanySession& session, CalculatorWidget* calculator, QWidget* parent = nullptr,
                           Seams seams = {});
    ~BankReconciliationPage() override;

    // The document inbox's hand-off: the file waits for the hand-off button.
    void preload_statement(const QString& path, const QString& bank_name = {}, const QString& account_number = {});

    // ---- state beside the shared
    bank_reco::BankReconciler reconciler;
    std::optional<qint64> bank_ledger_id;
private:
    QString bank_ledger_name_;
    std::optional<qint64> last_resume_prompt_for_;
public:

    // ---- widgets beside the shared
    FilteredLedgerSearchEdit* bank_picker = nullptr;
private:
    QLabel* bank_hint_lbl_ = nullptr;
public:
    // The bank feed's card; hidden where the feed serves no bank of the company's country.
    QWidget* feed_card = nullptr;

    // Absent when the tile strip could not be built.
    bento::KPITile* kpi_matched = nullptr;
    bento::KPITile* kpi_unmatched = nullptr;
    bento::KPITile* kpi_book = nullptr;
    bento::KPITile* kpi_ignored = nullptr;
    QLabel* extract_banner = nullptr;
private:
    QString extract_tone_ = QStringLiteral("good");
public:
    // Beside "Ignore selected": vouchers for the selected lines.
    QPushButton* bulk_voucher_btn = nullptr;

    // ---- setup step
    // `offer_resume`: offers the ledger's statement in progress, once per pick.
    void on_bank_picked(qint64 ledger_id, const QString& name, bool offer_resume = true);
    // Another bank ledger picked for the file at hand, the period kept.
    void pick_bank_keeping_period(qint64 ledger_id, const QString& name);
private:
    void auto_fill_period();
public:
    // ---- imports, history, resume, delete
    void refresh_history() override;
    void on_resume_statement(qint64 statement_id);
    void on_delete_statement(qint64 statement_id, const ImportedStatement& summary);
    // ---- import
    void on_file_dropped(const QString& path);
    void fire_import(const bank_page::ImportFlags& flags = {});
private:
    // `lists`, when given, are the review's lists the worker read already.
    void on_import_done(qint64 statement_id, const bank_reco::AutoMatchResult& result,
                         const std::optional<bank_reco::BalanceCheck>& check,
                         const bank_page::ReviewLists* lists = nullptr);
public:
    const bank_page::ImportFlags& kept_flags() const { return flags_; }
private:
    // ---- the import's banner (the questions of a refused import are
    // bank_page::ImportQuestions)
    void show_extract_banner(const std::optional<bank_reco::BalanceCheck>& check);
    QString extract_banner_sheet() const;
public:
    // ---- review step (the shared one, with the bank's tiles, banner, tab
    // counts and line menu)
    // The Actions menu of an unmatched statement line (parented to `parent`).
    QMenu* stmt_actions_menu(const StatementLineRecord& line, QWidget* parent);
    // ---- the review's actions on its lines
    bank_page::ReviewActions& actions() const { return *actions_; }
    // ---- feed: the setup step's feed row
    bank_page::FeedPanel& feed() const { return *feed_; }

private:
    QWidget* build_setup_page() override;
    // What the bank's review step has of its own.
    reco_parts::ReviewPolicy review_policy();
    // The tile strip above the review's top row (none when it cannot be
    // built), and the tiles and tab counts of the lists shown.
    void add_tiles(QVBoxLayout* step);
    void show_counts(const bank_page::ReviewLists& lists);
    // The stored row of the statement under review; when it is gone, says so,
    // ends the review and shows setup.
    std::optional<StatementRecord> statement_under_review();
    void set_busy(bool on);
    // Empties and refills both lists; the resume offer only when asked.
    void refill_lists(bool offer_resume);
    // A finished import run: its statement reviewed, or its refusal's
    // question asked and answered.
    void on_import_outcome(const bank_page::ImportOutcome& outcome);
    // Reviews the stored statement an import met again.
    void open_prior(qint64 statement_id);
    // Takes the stored statement's ledger and period as the review's.
    void take_statement(const StatementRecord& statement);

    CalculatorWidget* calculator_ = nullptr;
    Seams seams_;
    bank_page::ImportFlags flags_;
    bank_page::FeedPanel* feed_ = nullptr;         // a child of the page
    bank_page::ReviewActions* actions_ = nullptr;  // a child of the page
    // The window's books, handed to the import and feed workers.
    CompanySession session_;
};
