#pragma once
// The committee's screen for society-wide messages: every broadcast with its
// channel, audience, send time and recipient count under four count tiles,
// a filter, and the actions: compose, edit, send now (on a worker, behind a
// progress dialog), delivery log, delete and the e-mail and SMS settings.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/messaging/broadcast_send_worker.h"
#include "app/services/messaging/broadcast_send.h"
#include "app/services/messaging/broadcasts.h"
#include "ui/kit/job_runner.h"
#include "app/pages/common/permissioned_page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QPointer>
#include <QProgressDialog>

#include <optional>


class BroadcastsPage : public PermissionedPage {
    Q_OBJECT
public:
    enum Column { COL_SUBJECT, COL_CHANNEL, COL_AUDIENCE, COL_SENT_AT, COL_RECIPIENTS, COL_CREATED, COLUMN_COUNT };

    explicit BroadcastsPage(const CompanySession& session, QWidget* parent = nullptr);
    // Stops a running send before its next recipient and waits for its thread.
    ~BroadcastsPage() override;


    // The broadcast of the table's current row.
    std::optional<qint64> selected_id() const;
    bool send_running() const { return bool(send_job_); }

    QPushButton* send_button() const { return send_btn_; }
    QPushButton* log_button() const { return log_btn_; }
    QPushButton* delete_button() const { return delete_btn_; }
    QPushButton* settings_button() const { return settings_btn_; }
    bento::KPITile* total_tile() const { return kpi_total_; }
    bento::KPITile* pending_tile() const { return kpi_pending_; }
    bento::KPITile* sent_tile() const { return kpi_sent_; }
    bento::KPITile* failed_tile() const { return kpi_failed_; }
    QProgressDialog* progress_dialog() const { return progress_; }

    // The text of the "Broadcast complete" box.
    static QString result_text(const SendResult& r);

public Q_SLOTS:
    void on_add() override;
    void on_edit() override;
    void on_view_log();
    void on_delete();
    void on_settings();
    void on_send_now();

Q_SIGNALS:
    // A send finished and the page is idle again (tests wait for it).
    void send_done();

private Q_SLOTS:
    void on_send_progress(int done, int total, const QString& name);
    void on_send_finished(const SendOutcome& outcome);

private:
    // The broadcast of the current row, or none after saying to pick one
    // before the action.
    std::optional<qint64> selected_or_say(const QString& action);
    // The broadcast's dialog (none: a new one); a save reloads the page.
    void run_dialog(std::optional<qint64> id);
    void build_ui();
    void reload() override;
    void update_tiles(const QVector<BroadcastRecord>& rows);
    void update_permissions() override;
    void audit_send(const SendResult& r, bool stopped);
    // Whom to send to: asked plainly on a first send; after one, the members
    // not reached yet, or everyone again after a second question. None when
    // the user cancels.
    std::optional<SendScope> ask_scope(const BroadcastRecord& b, const SendReach& reach, int audience);

    Database db_;
    qint64 company_id_;
    BroadcastsService svc_;
    BroadcastSendService send_svc_;

    bento::KPITile* kpi_total_ = nullptr;
    bento::KPITile* kpi_pending_ = nullptr;
    bento::KPITile* kpi_sent_ = nullptr;
    bento::KPITile* kpi_failed_ = nullptr;
    QPushButton* send_btn_ = nullptr;
    QPushButton* log_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QPushButton* settings_btn_ = nullptr;

    Job send_job_;
    QPointer<QProgressDialog> progress_;
    std::optional<qint64> last_send_bid_;
};
