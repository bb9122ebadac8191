#pragma once
// The committee's queue of resident sign-ups, read live from the residents'
// portal: filtered by status (on the portal) and by text (on screen), and
// decided row by row: approve, reject with a reason the resident sees, or
// correct the details and approve. Before an approval is sent the page shows
// what it will do in the member register (the flat, the member a mobile
// number already belongs to, whose primary place it takes); once the portal
// accepted it, exactly that is done here and a cloud sync starts.
//
// Every request runs on a thread of its own and carries its own row and body
// to its completion. The page waits for its threads before it goes away.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/portal/cloud_sync.h"
#include "app/services/portal/signup_decisions.h"
#include "ui/kit/job_runner.h"
#include "app/pages/portal/portal_page_parts.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CloudSyncWorker;
namespace record_table {
class RecordTable;
}
class SignupQueueWorker;

// "2025-03-14 09:26" from the portal's ISO time (local time when it carries
// a zone); "" for none.
QString fmt_when(const QString& iso);

class PendingApprovalsPage : public PortalPage {
    Q_OBJECT
public:
    explicit PendingApprovalsPage(const CompanySession& session, QWidget* parent = nullptr);
    ~PendingApprovalsPage() override;

    // Reloads the queue with the current status filter.
    void refresh() override;

    // For the host and its tests.
    QLineEdit* filter_box() const { return filter_edit; }
    QComboBox* status_box() const { return status_combo; }
    QPushButton* refresh_button() const { return btn_refresh; }
    QPushButton* approve_button() const { return btn_approve; }
    QPushButton* edit_button() const { return btn_edit; }
    QPushButton* reject_button() const { return btn_reject; }
    record_table::RecordTable* queue_table() const { return table; }
    QLabel* summary_label() const { return summary; }
    const QJsonArray& rows() const { return rows_; }
    bool busy() const { return loads_running_ > 0 || decision_running_; }
    bool decision_in_flight() const { return decision_running_; }

    // The decision commands of the three buttons.
    void on_approve();
private:
    void on_reject();
    void on_edit_and_approve();

protected:
    // The decision buttons follow the signed-in user once the page is in its window.
    void showEvent(QShowEvent* event) override;

Q_SIGNALS:
    // After each successful load: the loaded items still pending.
    void pending_count_changed(int count);
    // After each load's and each decision's outcome is shown.
    void load_finished();
    void decision_finished();

private:
    // One decision on its way to the portal, with everything its completion needs.
    struct Decision {
        QString action;
        QJsonObject row;
        json_text::Members body;
        std::optional<SignupApproval> approval;
    };

    void build_ui();
    // Runs one call to the queue; on_done gets its reply unless the page has
    // gone or the window stopped the call.
    void start_polling(SignupQueueWorker* worker, std::function<void(const QVariant&, const QString&)> on_done);
    void on_list_loaded(quint64 load, const QVariant& reply, const QString& err);
    void render_table();
    void apply_filter(const QString& text);
    std::optional<QJsonObject> selected_row();
    void update_busy();
    void call_action(const QJsonObject& row, const QString& action, const json_text::Members& body,
                      const std::optional<SignupApproval>& approval = std::nullopt);
    void on_action_done(const Decision& decision, const QVariant& reply, const QString& err);
    void materialise_local_member(const Decision& decision);
    void kick_background_push();
    // The sign-up as pending, or false after saying why not.
    bool still_pending(const QJsonObject& row, bool approving);
    // The selected sign-up when this user may decide it and it is still
    // pending; none after saying why not.
    std::optional<QJsonObject> decidable_row(bool approving);
    std::optional<SignupApproval> prepare_list(const QJsonObject& row, const std::optional<EditedSignup>& edited);
    bool ask(const QString& title, const QString& text);
    void show_box(int icon, const QString& title, const QString& text);

    SignupDecisionService decisions;
    QJsonArray rows_;
    JobList jobs_;
    quint64 latest_load_ = 0;
    int loads_running_ = 0;
    bool decision_running_ = false;

    QLineEdit* filter_edit = nullptr;
    QComboBox* status_combo = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_approve = nullptr;
    QPushButton* btn_edit = nullptr;
    QPushButton* btn_reject = nullptr;
    record_table::RecordTable* table = nullptr;
    QLabel* summary = nullptr;
};

// The reason asked for a rejection.
class SignupRejectDialog : public QDialog {
    Q_OBJECT
public:
    SignupRejectDialog(QWidget* parent, const QString& submitted_name);
    // The reason typed, trimmed.
    QString reason() const;
    QLineEdit* reason_edit = nullptr;
};

// The details corrected before approving.
class SignupEditDialog : public QDialog {
    Q_OBJECT
public:
    SignupEditDialog(QWidget* parent, const QJsonObject& row);
    EditedSignup payload() const;
    QLineEdit* name_edit = nullptr;
    QLineEdit* phone_edit = nullptr;
    QLineEdit* email_edit = nullptr;
    QComboBox* role_combo = nullptr;
};
