#pragma once
// The committee's screen for the society's link with the residents' portal:
// whether it is activated and switched on, Activate, Reconnect, the on/off
// switch, a forced sync, and the diagnostics send. Registration and the sync
// cycle run on a worker thread; one job at a time per page.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/portal/cloud_sync.h"
#include "ui/kit/job_runner.h"
#include "app/pages/portal/portal_page_parts.h"
#include "app/pages/common/widgets_fwd.h"

#include <QPointer>
#include <QVariant>

class CloudSyncWorker;

class CloudSyncPage : public PortalPage {
    Q_OBJECT
public:
    explicit CloudSyncPage(const CompanySession& session, QWidget* parent = nullptr);
    ~CloudSyncPage() override;

    void refresh() override;

    // For the window and its tests.
    bool busy() const { return bool(current_job); }
    QThread* job_thread() const { return current_job.thread(); }
    CloudSyncService& service() { return svc; }
    QLabel* state_label() const { return lbl_state; }
    QFrame* banner_frame() const { return banner; }
    QLabel* status_label() const { return lbl_status; }
    QLabel* slug_label() const { return lbl_slug; }
    QLabel* pushed_label() const { return lbl_pushed; }
    QLabel* pulled_label() const { return lbl_pulled; }
    QLabel* result_text() const { return result_label; }
    QPushButton* reconnect_button() const { return btn_reconnect; }
    QPushButton* toggle_button() const { return btn_toggle; }
    QPushButton* bootstrap_button() const { return btn_bootstrap; }
    QPushButton* advanced_button() const { return btn_adv_toggle; }
    QFrame* advanced_panel() const { return adv; }
    QPushButton* sync_button() const { return btn_sync; }
    QPushButton* diag_button() const { return btn_diag; }

    // "Pushed:"/"Pulled:" summary of a report, as plain text.
    static QString summary_text(const SyncReport& report, const QString& err);

Q_SIGNALS:
    // After every job's outcome is shown (tests wait on it).
    void job_finished();

private:
    void build_ui();
    void kick_worker(int action);
    void on_done(const QVariant& report, const QString& err);
    void on_reconnect();
    void on_toggle_btn();
    void on_bootstrap();
    void on_toggle_advanced();
    // Shows or hides the Advanced panel, its toggle saying which.
    void set_advanced_open(bool open);
    void on_sync_now();
    void on_send_diag();
    void show_box(int icon, const QString& title, const QString& text);
    // The banner in the theme's colours of `tone` ("good", "warn", "bad").
    QString banner_sheet() const;
    void set_banner_tone(const char* tone);

    Job current_job;

    QFrame* banner = nullptr;
    const char* banner_tone_ = "warn";
    QLabel* lbl_state = nullptr;
    QPushButton* btn_reconnect = nullptr;
    QPushButton* btn_toggle = nullptr;
    QFrame* status_card = nullptr;
    QLabel* lbl_status = nullptr;
    QLabel* lbl_slug = nullptr;
    QLabel* lbl_pushed = nullptr;
    QLabel* lbl_pulled = nullptr;
    QPushButton* btn_bootstrap = nullptr;
    QPushButton* btn_adv_toggle = nullptr;
    QFrame* adv = nullptr;
    QPushButton* btn_sync = nullptr;
    QLabel* result_label = nullptr;
    QPushButton* btn_diag = nullptr;
};
