#pragma once
// The "AI Documents Inbox" screen: the company's queue of bills, notes and
// statements (dropped into the watched folder, added by hand or fetched from
// the mailbox), a preview of the document selected, and a panel where it is
// read into voucher drafts (statements locally), reviewed, posted one by one
// or automatically, rejected, or handed to reconciliation.
//
// Reading a document and checking the mailbox run as jobs of the window's
// JobRunner. A document is read by one run at a time and one batch runs at a
// time; every outcome re-reads the document and applies only while it is
// still open. Posted drafts are recorded in the company file, so a draft
// counts as posted whichever reading or page produced it.
//
// Everything that changes the queue or the books needs "edit_accounts" of
// the acting user (also the timer's mailbox checks); the mailbox dialog
// needs "edit_settings".
//
// The code is split by concern: construction and layout here, the queue and
// intake in inbox_queue.cpp, reading in inbox_processing.cpp, the draft
// panel in inbox_draft_panel.cpp, approve, reject and auto-post in
// inbox_posting.cpp.

#include "core/books/account_tree.h"
#include "core/inbox/doc_inbox.h"
#include "core/inbox/draft_posting.h"
#include "core/platform/actor.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class DocumentPreview;
class EmailSetupDialog;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QUrl;

namespace record_table {
class RecordTable;
}

namespace ai {
struct ProcessResult;
}

namespace inbox_page {

// Document type key -> label, in the classifier's order.
const QList<QPair<QString, QString>>& DOC_TYPE_LABELS();
// The label of a type key; `fallback` when it has none.
QString doc_type_label(const QString& key, const QString& fallback);
// The classifier's document types, in order.
const QStringList& CLS_TYPES();
// The voucher types the draft editor offers: the four of a bank line and
// the four taxed ones of a bill, an invoice or a note.
const QStringList& VOUCHER_TYPES();
// Inbox status -> colour text, taken from the theme at first use.
const QHash<QString, QString>& STATUS_COLOURS();

// A fraction as a whole percentage, halves to even: 0.125 -> "12".
QString percent_text(double fraction);
// An amount with two decimals, halves to even, no grouping; "0.00" for
// anything that is not a plain finite number.
QString amount_text(const QVariant& amount);

inline constexpr int EMAIL_POLL_MS = 300000;

// The approve button's idle caption; "&&" shows one ampersand, not a shortcut.
inline const char* const APPROVE_CAPTION = "\u2713  Approve && Post";

} // namespace inbox_page

// The queue's and the detail's note of the name a document arrived with
// ("Your file: Invoice.PDF"); empty when it is stored under that name.
QString inbox_queue_orig_text(const Row& doc);
// The line after a scan of the watched folder.
QString inbox_scan_text(int taken, int still_written);
// What a scan says of the files that repeat a document: which document each
// repeats, and where the file is now.
QString inbox_repeats_text(const QList<inbox::DocInbox::Repeat>& repeats);

class DocumentInboxPage : public ScreenPage, public ActsForUser {
    Q_OBJECT
public:
    // Where the page asks and tells; tests answer here. `ask` shows a built
    // box modally and returns the clicked button (null when closed).
    struct Seams {
        std::function<QAbstractButton*(QMessageBox& box)> ask;
        std::function<QStringList(QWidget* parent)> pick_files;
        std::function<bool(const QUrl& url)> open_url;
        // Runs the mailbox dialog; its QDialog result.
        std::function<int(EmailSetupDialog& dialog)> run_setup;
    };

    DocumentInboxPage(const ReportsEngine& engine, const AccountTree& tree, const Actor& actor,
                      QWidget* parent = nullptr, Seams seams = {});

    // ---- ScreenPage, ActsForUser
    void refresh() override;
    bool loads_when_built() const override { return true; }
    void act_for(const Actor& actor) override;
    void apply_permissions() override;

    const Actor& actor() const { return actor_; }
    inbox::DocInbox& doc_inbox() { return *_inbox; }
    // Whether a run is reading the document, its outcome not applied yet.
    bool reading(qint64 doc_id) const;
    // A batch is under way, or a mailbox check, until its outcome is applied.
    bool batch_running() const { return _batch_running; }
    bool email_checking() const { return _email_checking; }
    // The drafts of a reading of the document, as kept for review.
    QList<QVariantMap> drafts_of(qint64 doc_id) const { return _drafts_by_doc.value(doc_id); }

    // ---- state (read by tests)
    ReportsEngine _engine;
    AccountTree _tree;
    QString _company_name;
    std::unique_ptr<inbox::DocInbox> _inbox;
    std::optional<qint64> _current_id;
    // path, route, bank or party name, account number
    std::optional<std::tuple<QString, QString, QString, QString>> _handoff;
    QList<QVariantMap> _drafts;
    // The document type the drafts were read as: a bill posts as a purchase.
    QString _drafts_doc_type;
    QHash<qint64, QList<QVariantMap>> _drafts_by_doc;
    int _draft_idx = 0;
    bool _dr_new = false;
    bool _cr_new = false;
    std::optional<QSet<QString>> _ledger_set;
    QList<Row> _batch;
    int _batch_i = 0;
    QTimer* _email_timer = nullptr;
    // A scan that left files still being written scans again once they have
    // settled (object name "inbox_settle_rescan").
    QTimer* _rescan_timer = nullptr;

    // ---- widgets
    QPushButton* _scan_btn = nullptr;
    QPushButton* _add_btn = nullptr;
    QPushButton* _open_btn = nullptr;
    QPushButton* _email_btn = nullptr;
    QPushButton* _email_setup_btn = nullptr;
    QLabel* _count_lbl = nullptr;
    record_table::RecordTable* _queue = nullptr;
    DocumentPreview* _preview = nullptr;
    QLabel* _name_lbl = nullptr;
    // The name the file had when it arrived, when the inbox stored it otherwise.
    QLabel* _orig_lbl = nullptr;
    QLabel* _ai_lbl = nullptr;
    QComboBox* _type_combo = nullptr;
    QPushButton* _process_btn = nullptr;
    QPushButton* _process_all_btn = nullptr;
    QPushButton* _reject_btn = nullptr;
    QCheckBox* _auto_post_chk = nullptr;
    QLabel* _detail_status = nullptr;
    QPushButton* _send_reco_btn = nullptr;
    QPushButton* _prev_btn = nullptr;
    QLabel* _draft_counter = nullptr;
    QPushButton* _next_btn = nullptr;
    QFrame* _voucher_box = nullptr;
    QComboBox* _f_type = nullptr;
    QLineEdit* _f_date = nullptr;
    // Says when the date posts into an earlier financial year.
    QLabel* _f_date_note = nullptr;
    QComboBox* _f_dr = nullptr;
    QComboBox* _f_dr_group = nullptr;
    QLabel* _dr_new_row = nullptr;
    QComboBox* _f_cr = nullptr;
    QComboBox* _f_cr_group = nullptr;
    QLabel* _cr_new_row = nullptr;
    QLineEdit* _f_amount = nullptr;
    // The tax of a bill, an invoice or a note, and how the amount splits.
    QLabel* _f_tax_label = nullptr;
    QComboBox* _f_tax = nullptr;
    QLabel* _f_tax_note = nullptr;
    QLineEdit* _f_narration = nullptr;
    QLineEdit* _f_reference = nullptr;
    QLabel* _f_conf = nullptr;
    const char* _conf_key = "text_secondary";
    QString _conf_sheet() const;
    QPlainTextEdit* _f_source = nullptr;
    QPushButton* _approve_btn = nullptr;
    QPushButton* _skip_btn = nullptr;

    // ---- queue, intake and selection (inbox_queue.cpp)
    std::optional<Row> _selected_doc() const;
    void _on_select();
    void _render_ai_summary(const Row& doc);
    void _scan_folder();
    void _add_files();
    void _open_folder();
    // ---- e-mail intake (inbox_queue.cpp)
    bool _email_configured() const;
    void _update_email_button();
    void _open_email_setup();
    void _email_clicked();
    void _auto_poll_email();
    void _fetch_email(bool manual);

    // ---- reading (inbox_processing.cpp)
    bool _ai_ready();
    void _process();
    void _on_processed(qint64 doc_id, const ai::ProcessResult& pr);
    void _on_process_error(qint64 doc_id, const QString& msg);
    void _process_all();
    void _run_batch_next();
    void _on_batch_done(qint64 doc_id, const ai::ProcessResult& pr);
    void _on_batch_error(qint64 doc_id, const QString& msg);
    // Applies a batch run's outcome while its document is open (a failure is
    // reported and the batch goes on), then starts the next run.
    void _batch_outcome(qint64 doc_id, const std::function<void()>& apply);
    void _advance_to_next_doc_from_top();
    void _show_statement_result(qint64 doc_id, const ai::ProcessResult& pr, bool detail);
    void _send_to_reconciliation();

    // ---- draft panel (inbox_draft_panel.cpp)
    QStringList _ledger_names() const;
    QStringList _group_names() const;
    // `type_confidence`: how sure the model was of the type it chose; none
    // when the user chose it.
    void _present_drafts(const QString& doc_type, const QList<QVariantMap>& vouchers,
                         std::optional<double> type_confidence);
    void _show_voucher_panel(bool on);
    void _populate_ledger_combos();
    void _show_draft(int idx);
    void _guess_group(QComboBox* combo, const QString& name);
    void _step_draft(int delta);
    void _refresh_new_flags();
    // The tax row and the notes under the date and the tax, as the form stands.
    void _refresh_form_notes();
    // The form as it would post; the amount 0 when it does not read.
    inbox::DraftForm _form_shown() const;
    void _blank_detail();
    // Whether the draft at idx of the document shown is recorded as posted.
    bool _draft_posted(int idx) const;

    // ---- approve, reject, auto-post (inbox_posting.cpp)
    void _approve_current();
    void _set_posting_state(bool on);
    void _step_to_next_unposted();
    // True when it selected another open document.
    bool _advance_to_next_doc();
    void _reject();
    void _on_auto_post_toggled(bool on);
    bool _auto_post_doc(qint64 doc_id, const QList<QVariantMap>& drafts, double confidence);

private:
    void _build_ui();
    void _set_detail_enabled(bool on);
    // Enables the process buttons for the document shown, unless a run is
    // reading it or a batch is under way.
    void _update_process_buttons();
    // Refuses with a warning unless the acting user may change the books.
    bool may_edit(const QString& what);
    QAbstractButton* ask(QMessageBox& box);
    void tell(QMessageBox::Icon icon, const QString& title, const QString& text);
    // The document shown, read afresh; none when nothing is shown.
    std::optional<Row> _shown_doc() const;
    // Reads the row again: true while the document is still open. An outcome
    // for a document closed meanwhile is dropped.
    bool _still_open(qint64 doc_id) const;
    // Starts reading one document; `done` and `failed` run on this page.
    Job _start_reading(const Row& doc, const QString& type_override,
                       std::function<void(qint64, const ai::ProcessResult&)> done,
                       std::function<void(qint64, const QString&)> failed);
    // Records a reading's outcome that is not a statement: classification,
    // then auto-post or the drafts kept for review. True when auto-posted.
    bool _apply_reading(qint64 doc_id, const ai::ProcessResult& pr);
    // `left`: what the check left in the mailbox, one sentence each.
    void _on_email_fetched(int added, bool manual, const QStringList& left = {});
    void _on_email_error(const QString& msg, bool manual);

    Actor actor_;
    Seams seams_;
    QHash<qint64, Job> _reading;
    Job _batch_job;
    bool _batch_running = false;
    Job _email_job;
    bool _email_checking = false;
    // Set while refresh() puts the selection back, so it is not taken as
    // the user's.
    bool _restoring_selection = false;
};
