#pragma once
// The migration wizard: four steps in one modal dialog that bring another
// program's chart of accounts, opening balances and (from a running Tally)
// vouchers into the open company. 1 pick the source, 2 choose a file or
// connect to Tally, 3 preview the dry runs, 4 read the result. Nothing is
// written before "Apply migration".
//
// The slow steps (the Tally probe, reading the source, the dry runs, the
// apply) run on a worker with its own connection while a busy line says what
// is going on and the buttons wait. Cancel or closing during a probe or a
// read abandons it and drops its result; during an apply it waits for the
// apply to end, then closes.
//
// The frame, step 1 and the moves between the steps are here; the pages of
// steps 2 to 4 and the work behind them are collaborators of their own
// (migration_steps.h).

#include "core/books/account_tree.h"
#include "core/migration/migrator.h"
#include "core/migration/payload.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/job_runner.h"
#include "ui/migration/migration_steps.h"

#include <QDate>
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
namespace record_table {
class RecordTable;
}

class MigrationWizard : public QDialog {
    Q_OBJECT
public:
    // Where the wizard tells and what it asks of the desktop; tests script them.
    struct Seams {
        // A standard message box by default.
        std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)>
            message;
        // The local date by default.
        std::function<QDate()> today;
        // The drop zone's open-file dialog; its own by default.
        DropZone::FileChooser choose_file;
    };

    // One source of SOURCES.
    struct Source {
        QString code;
        QString title;
        QString description;
    };
private:
    static const QVector<Source>& SOURCES();
public:

    // Applies act for the session's actor.
    explicit MigrationWizard(const CompanySession& session, QWidget* parent = nullptr, Seams seams = {});
    // Waits for a running apply; abandons a probe or read.
    ~MigrationWizard() override;

    // Cancel, Close, Escape and the window's close button.
    void reject() override;

    // True while a probe, read or apply runs.
    bool busy() const { return work_ != Work::None; }

    // ---- state
    CompanySession session;
    migration::Migrator migrator;
private:
    QString source_type_;
public:
    QString file_path;
    std::optional<migration::MigrationPayload> payload;
    std::optional<migration::ValidationResult> validation;
    std::optional<migration::ValidationResult> vouch_validation;
    QString tally_host;
    int tally_port = 9000;
    QString tally_company;
    std::optional<QDate> tally_from;
    std::optional<QDate> tally_to;

    // ---- frame
    QStackedWidget* stack_pages = nullptr;
    QStackedWidget* step_file_stack = nullptr;
    QButtonGroup* src_group = nullptr;
private:
    QFrame* foot_ = nullptr;
public:
    QPushButton* back_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
    QPushButton* next_btn = nullptr;
    // What the worker is doing; empty when idle.
    QLabel* busy_lbl = nullptr;

private:
    // ---- the steps' pages, and their parts as the wizard's tests reach them
    MigrationFilePicker* file_picker_ = nullptr;
    TallyConnectPanel* tally_panel_ = nullptr;
    MigrationPreviewStep* preview_step_ = nullptr;
    MigrationDoneStep* done_step_ = nullptr;
public:

    // ---- step 2
    DropZone* drop_zone = nullptr;
    QLabel* file_label = nullptr;
    QLineEdit* tally_host_edit = nullptr;
    QLineEdit* tally_port_edit = nullptr;
    QPushButton* tally_probe_btn = nullptr;
    QLabel* tally_probe_status = nullptr;
    QComboBox* tally_company_combo = nullptr;
    QDateEdit* tally_from_edit = nullptr;
    QDateEdit* tally_to_edit = nullptr;

    // ---- step 3
    QLabel* preview_summary = nullptr;
    record_table::RecordTable* preview_table = nullptr;
    QPlainTextEdit* warnings_box = nullptr;

    // ---- step 4
    QLabel* done_lbl_label = nullptr;
    QPlainTextEdit* done_detail = nullptr;

private:
    // ---- actions
    void on_source_pick(const QString& code);
    void update_nav();
public:
    void go_next();
private:
    void go_back();
public:
    void on_file_picked(const QString& path);
private:
    void on_probe_tally();
    void on_company_pick(const QString& name);
    void on_date_change();
    // Starts reading the source and the dry runs; step 3 shows when they
    // have filled the preview. False when the read could not start.
    bool do_parse_and_validate();
    // Starts the apply; step 4 shows when it succeeded.
    void do_apply();

signals:
    // The run just applied (0 when nothing was); once, before step 4 shows.
    void completed(qint64 run_id);

private:
    enum class Work { None, Probe, Read, Apply };

    void build_ui();
    QFrame* build_step_source();
    QFrame* build_step_file();

    // Disables the steps and Back/Next and shows `text` on the busy line.
    void begin_work(Work kind, const QString& text);
    // Puts the buttons back; closes the dialog when a close waited for this.
    void end_work();
    // Runs `work(token)` on a worker; `done` gets its outcome on this thread
    // unless the work was abandoned.
    template <class WorkFn, class Done>
    void run_work(Work kind, const QString& busy_text, const QString& what, WorkFn work, Done done);

    void tell(QMessageBox::Icon icon, const QString& title, const QString& text);
    // A job's end that hands its result to `show`, or tells its failure in a
    // critical box titled `failed`.
    template <class T>
    auto shown_or_told(const QString& failed, void (MigrationWizard::*show)(const T&));
    QDate today() const;
    void show_probe_names(const QStringList& names);
    void show_preview(const migration_steps::SourceRead& read);
    void show_result(const migration_steps::ApplyOutcome& outcome);

    Actor actor_;
    Seams seams_;
    Work work_ = Work::None;
    Job job_;
    bool close_when_done_ = false;
    // The preview's verdict: Next applies only when the chart dry run passed.
    bool preview_ok_ = false;
};

template <class T>
auto MigrationWizard::shown_or_told(const QString& failed, void (MigrationWizard::*show)(const T&))
{
    return [this, failed, show](JobOutcome<T> outcome) {
        if (!outcome.ok()) {
            tell(QMessageBox::Critical, failed, outcome.error);
            return;
        }
        (this->*show)(*outcome.value);
    };
}

template <class WorkFn, class Done>
void MigrationWizard::run_work(Work kind, const QString& busy_text, const QString& what, WorkFn work, Done done)
{
    begin_work(kind, busy_text);
    job_ = JobRunner::of(this)->run(this, what, std::move(work), [this, done = std::move(done)](auto outcome) mutable {
        end_work();
        done(std::move(outcome));
        if (close_when_done_)
            QDialog::reject();
    });
}
