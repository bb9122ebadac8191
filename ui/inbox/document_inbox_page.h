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
// The page holds the queue, the document's detail and the decisions on it;
// its collaborators hold the rest: the review panel of the drafts
// (InboxDraftPanel), the readings and the batch (InboxReadings), the mailbox
// intake (InboxMailCheck), and the page's words (inbox_page_texts.h).

#include "core/books/account_tree.h"
#include "core/inbox/doc_inbox.h"
#include "core/platform/actor.h"
#include "core/reports/reports_engine.h"
#include "ui/inbox/inbox_page_texts.h"
#include "ui/kit/page.h"

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class DocumentPreview;
class EmailSetupDialog;
class InboxDraftPanel;
class InboxMailCheck;
class InboxReadings;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QUrl;

namespace record_table {
class RecordTable;
}

namespace ai {
struct ProcessResult;
}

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

    // Acts for the session's actor.
    explicit DocumentInboxPage(const CompanySession& session, QWidget* parent = nullptr, Seams seams = {});

    // ---- ScreenPage, ActsForUser
    void refresh() override;
    bool loads_when_built() const override { return true; }
    void act_for(const Actor& actor) override;
    void apply_permissions() override;

    const Actor& actor() const { return actor_; }
    inbox::DocInbox& doc_inbox() { return *inbox_; }
    const QString& company_name() const { return company_name_; }
    // Whether a run is reading the document, its outcome not applied yet.
    bool reading(qint64 doc_id) const;
    // A batch is under way, or a mailbox check, until its outcome is applied.
    bool batch_running() const;
    bool email_checking() const;
    // The drafts of a reading of the document, as kept for review.
    QList<QVariantMap> drafts_of(qint64 doc_id) const { return drafts_by_doc_.value(doc_id); }
    // Keeps `drafts` as the reading of the document, as a reading does.
    void keep_drafts(qint64 doc_id, const QList<QVariantMap>& drafts) { drafts_by_doc_.insert(doc_id, drafts); }
    // The document shown; none when nothing is.
    std::optional<qint64> current_id() const { return current_id_; }
    // What "Send to Reconciliation" hands over: path, route, bank or party
    // name, account number.
    using Handoff = std::tuple<QString, QString, QString, QString>;
    const std::optional<Handoff>& handoff() const { return handoff_; }

    // ---- actions (the buttons)
    void scan_folder();
    void add_files();
    void open_folder();
    // Reads the document shown, as the type chosen.
    void process();
    // Reads every pending and failed document, one after another.
    void process_all();
    // Posts the draft shown.
    void approve_current();
    void reject();
    void send_to_reconciliation();
    // Shows what a reading of the document shown found: its drafts, or why
    // there is nothing to post here. `type_confidence`: how sure the model
    // was of the type it chose; none when the user chose it.
    void present_drafts(const QString& doc_type, const QList<QVariantMap>& vouchers,
                        std::optional<double> type_confidence);
    // Posts a reading's drafts without review when the auto-post rules let
    // it; true when the document was posted.
    bool auto_post_doc(qint64 doc_id, const QList<QVariantMap>& drafts, double confidence);

    // ---- widgets
    struct Parts {
        QPushButton* scan_button = nullptr;
        QPushButton* add_button = nullptr;
        QPushButton* open_button = nullptr;
        QPushButton* email_button = nullptr;
        QPushButton* email_setup_button = nullptr;
        QLabel* count_label = nullptr;
        record_table::RecordTable* queue = nullptr;
        DocumentPreview* preview = nullptr;
        QLabel* name_label = nullptr;
        // The name the file had when it arrived, when the inbox stored it otherwise.
        QLabel* orig_label = nullptr;
        QLabel* ai_label = nullptr;
        QComboBox* type_combo = nullptr;
        QPushButton* process_button = nullptr;
        QPushButton* process_all_button = nullptr;
        QPushButton* reject_button = nullptr;
        QCheckBox* auto_post_check = nullptr;
        QLabel* detail_status = nullptr;
        QPushButton* send_reco_button = nullptr;
    };
    const Parts& parts() const { return ui_; }
    InboxDraftPanel& draft_panel() const { return *panel_; }
    InboxMailCheck& mail_check() const { return *mail_; }

private:
    void build_ui();
    void set_detail_enabled(bool on);
    // Enables the process buttons for the document shown, unless a run is
    // reading it or a batch is under way.
    void update_process_buttons();
    // Refuses with a warning unless the acting user may change the books.
    bool may_edit(const QString& what);
    QAbstractButton* ask(QMessageBox& box);
    void tell(QMessageBox::Icon icon, const QString& title, const QString& text);
    // The document shown, read afresh; none when nothing is shown.
    std::optional<inbox::InboxDocument> shown_doc() const;
    // Reads the row again: true while the document is still open. An outcome
    // for a document closed meanwhile is dropped.
    bool still_open(qint64 doc_id) const;
    std::optional<inbox::InboxDocument> selected_doc() const;
    void on_select();
    void render_ai_summary(const inbox::InboxDocument& doc);
    bool ai_ready();
    void on_processed(qint64 doc_id, const ai::ProcessResult& pr);
    void on_process_error(qint64 doc_id, const QString& msg);
    void on_batch_finished(int count);
    // Records a reading's outcome that is not a statement: classification,
    // then auto-post or the drafts kept for review. True when auto-posted.
    bool apply_reading(qint64 doc_id, const ai::ProcessResult& pr);
    void show_statement_result(qint64 doc_id, const ai::ProcessResult& pr, bool detail);
    void advance_to_next_doc_from_top();
    // True when it selected another open document.
    bool advance_to_next_doc();
    void on_auto_post_toggled(bool on);

    ReportsEngine engine_;
    AccountTree tree_;
    QString company_name_;
    Actor actor_;
    Seams seams_;
    std::unique_ptr<inbox::DocInbox> inbox_;
    std::optional<qint64> current_id_;
    std::optional<Handoff> handoff_;
    QHash<qint64, QList<QVariantMap>> drafts_by_doc_;
    // A scan that left files still being written scans again once they have
    // settled (object name "inbox_settle_rescan").
    QTimer* rescan_timer_ = nullptr;
    // Set while refresh() puts the selection back, so it is not taken as
    // the user's.
    bool restoring_selection_ = false;

    Parts ui_;
    InboxDraftPanel* panel_ = nullptr;
    InboxReadings* readings_ = nullptr;
    InboxMailCheck* mail_ = nullptr;
};
