#pragma once
// "Ledger Reconciliation": a party's statement (a customer's or supplier's
// account of us, or our own ledger exported from another system) against
// that party's ledger in the books, in three steps: pick the ledger, period
// and the file's point of view and import; review the matching; compare the
// balances and finalise.
//
// The statement under review decides the review: its ledger, period and sign
// mode are read from the stored statement, never from what the setup step
// shows, so a changed editor or a failed import leaves the review as it was.
// Picking another ledger ends the review. One import runs at a time; while
// it runs the controls that would start another or change the books are
// disabled. Every change needs "edit_accounts" and is recorded as the acting
// user's.

#include "core/books/account_tree.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/reconciliation/ledger_reconciliation.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/record_table_actions.h"
#include "ui/reconciliation/ledger_review_actions.h"
#include "ui/reconciliation/reco_page_core.h"
#include "ui/kit/page.h"

#include <QDate>
#include <QMessageBox>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class CalculatorWidget;
class DropZone;
class FilteredLedgerSearchEdit;
class QButtonGroup;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class SmartDateEdit;
class VoucherEngine;

// The import and first matching pass of one statement, run on a thread the
// window's JobRunner gives it, on a reconciler of its own. Ends with exactly
// one of `finished`, `local_failed`, `met_prior` and `error`, then `over`.
class LedgerImportThread : public QObject {
    Q_OBJECT
public:
    // Imports for the reconciler's user.
    LedgerImportThread(LedgerReconciler reconciler, qint64 ledger_id, QString file_path, QString sign_mode,
                  QString period_from, QString period_to, bool replace_repeat = false,
                  std::optional<date_order::Order> date_order = std::nullopt);

    void run();

    const qint64 ledger_id;
    const QString file_path;
    const QString sign_mode;
    const QString period_from;
    const QString period_to;
    const bool replace_repeat;
    const std::optional<date_order::Order> date_order;

signals:
    void progress(const QString& text);
    void finished(qint64 statement_id, const LedgerReconciler::AutoMatchResult& result);
    // After finished, when the import left rows of the file out.
    void rows_left_out(const QStringList& rows);
    void local_failed(const QString& text);
    // The file was imported before (`repeat` false), or its lines and
    // period repeat a stored statement (true); `message` says which.
    void met_prior(bool repeat, const PriorStatement& prior, const QString& message);
    // The file's dates read two ways and nothing in it settles which: the
    // order taken (a date_order::Order) and a date that reads both ways.
    void dates_unsettled(int taken, const QString& example, const QString& message);
    void error(const QString& text);
    void over();

private:
    LedgerReconciler reconciler_;
};

class LedgerReconciliationPage : public ScreenPage, public ActsForUser, public reco_parts::PageCore {
    Q_OBJECT
public:
    // Where the page asks and tells: tests script the answers.
    using Seams = reco_parts::PageSeams;

    // On the session's books, for its acting user.
    LedgerReconciliationPage(const CompanySession& session, CalculatorWidget* calculator, QWidget* parent = nullptr,
                             Seams seams = {});
    ~LedgerReconciliationPage() override;

    // The document inbox's hand-off: the file waits for the hand-off button.
    Q_INVOKABLE void preload_statement(const QString& path, const QString& party_name = QString(),
                                       const QString& account_number = QString());
    // On every visit: the setup lists, and the review of the statement
    // under review.
    void refresh() override;
    void act_for(const Actor& actor) override;
    void apply_permissions() override;

    // ---- state beside the shared
    std::shared_ptr<VoucherEngine> engine;
    CalculatorWidget* calculator = nullptr;
    LedgerReconciler reconciler;
    std::optional<qint64> chosen_ledger_id;
private:
    // The order the user chose for the pending file's dates.
    std::optional<date_order::Order> pending_date_order_;
    QString ledger_name_;
public:
    // The statement's own sign mode while one is under review.
    QString statement_sign_mode = ledger_reco::MIRROR;

    // ---- setup step beside the shared
    FilteredLedgerSearchEdit* ledger_picker = nullptr;
private:
    QButtonGroup* sign_group_ = nullptr;
public:
    QRadioButton* mirror_radio = nullptr;
    QRadioButton* same_radio = nullptr;

    // ---- setup step
    void on_ledger_picked(qint64 ledger_id, const QString& name);
private:
    void auto_fill_period();
public:
    void refresh_history() override;
    void on_delete_statement(qint64 statement_id, const ImportedStatement& summary);
    // ---- import
    void on_file_dropped(const QString& path);
private:
    void on_import_done(qint64 statement_id, const LedgerReconciler::AutoMatchResult& result);
    void on_local_failed(const QString& err);
    // The answers to an import that met a stored statement: open it, or
    // for a repeat run `replace`, the import again replacing it.
    void on_already_imported(const PriorStatement& prior, const QString& message);
    void on_repeated(const PriorStatement& prior, const QString& message, const std::function<void()>& replace);
    // Asks the order; with an answer, `again` runs the import once more.
    void on_dates_unsettled(const date_order::ColumnOrder& order, const QString& message,
                             const std::function<void()>& again);
public:
    // Reviews a stored statement of the ledger.
    void open_statement(qint64 statement_id);
    // ---- review step (the shared one, with the party's row buttons); the
    // review's actions on its lines
    ledger_page::ReviewActions& actions() const { return *actions_; }

private:
    QWidget* build_setup_page() override;
    // What the party's review step has of its own.
    reco_parts::ReviewPolicy review_policy();
    // A step built late takes the busy state and the user's rights.
    void step_built() override { apply_permissions(); }
    void fire_import(const QString& period_from, const QString& period_to, const QString& sign_mode,
                      bool replace_repeat = false);
    // Refuses with a warning unless the acting user may change the books;
    // refuses quietly while an import runs.
    bool may_edit(const QString& what) override;
    void set_busy(bool on);
    // Takes the stored statement's period and sign mode as the review's;
    // none, with the review ended, when the statement is gone.
    std::optional<StatementRecord> take_statement(bool warn);
    // Ends the review of a statement that is no longer there.
    void end_review(bool warn);

    Seams seams_;
    ledger_page::ReviewActions* actions_ = nullptr; // a child of the page
};
