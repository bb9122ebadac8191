#pragma once
// Society verification: whether the portal holds the society's verification
// document, and its upload. Each portal call runs on a thread of its own
// (KycWorker); the page drops the replies of calls still running when it goes
// and waits for them.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/portal/cloud_sync.h"
#include "app/services/portal/kyc_worker.h"
#include "app/services/users/settings.h"
#include "app/services/portal/society_verification.h"
#include "ui/kit/job_runner.h"
#include "app/pages/portal/portal_page_parts.h"
#include "app/pages/common/widgets_fwd.h"

#include <QJsonValue>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class SoftKycPage : public PortalPage {
    Q_OBJECT
public:
    using OnDone = std::function<void(const QVariant& result, const QString& error)>;

    explicit SoftKycPage(const CompanySession& session, QWidget* parent = nullptr);
    ~SoftKycPage() override;

    // Reads the sync token afresh and asks the portal for the state.
    void refresh() override;

private:
    // Starts the worker through the job runner; on_done runs once, on the GUI
    // thread, unless the page has gone or the call was stopped by then.
    void run_check(KycWorker* worker, OnDone on_done);
private:
    void on_status(const QVariant& j, const QString& err);
public:
    void apply_status(const QJsonValue& j);
private:
    void pick_file();
public:
    // The checks of a picked file; true when it became the file to upload.
    bool accept_picked(const QString& path);
private:
    void on_upload();
private:
    void on_upload_done(const QVariant& j, const QString& err);
public:
    // Calls whose threads are still running.
    int calls_in_flight() const;

    // The latest call.
    Job current_job;
private:
    std::optional<QString> picked_path_;
public:

    QLabel* lbl_status = nullptr;
    QLabel* lbl_filename = nullptr;
    QLabel* lbl_kind = nullptr;
    QLabel* lbl_when = nullptr;
    QComboBox* kind_combo = nullptr;
    QLineEdit* file_edit = nullptr;
    QPushButton* btn_upload = nullptr;

private:
    void build_ui();
    QString sync_token() const;
    QString base_url() const;

    JobList jobs_;
};
