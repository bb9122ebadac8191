#pragma once
// Society verification: whether the portal holds the society's verification
// document, and its upload. Each portal call runs on a thread of its own
// (KycWorker); the page drops the replies of calls still running when it goes
// and waits for their threads, so no running thread is destroyed.

#include "core/platform/actor.h"
#include "app/services/portal/cloud_sync.h"
#include "app/services/society/settings.h"
#include "app/services/portal/society_verification.h"
#include "ui/kit/page.h"

#include <QJsonValue>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// One call of the verification protocol. Made without a parent (it is moved to
// its thread); run() sends exactly one request and emits done exactly once:
// (the reply as a QJsonValue, "") or (an invalid QVariant, the error text).
class KycWorker : public QObject {
    Q_OBJECT
public:
    KycWorker(const QString& base_url, const QString& sync_token, const QString& method,
              std::optional<http_client::FilePart> file = std::nullopt, const http_client::Pairs& data = {},
              const Actor& actor = Actor{});

    const verification::Call& call() const { return call_; }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void done(const QVariant& result, const QString& error);

private:
    verification::Call call_;
};

class SoftKycPage : public Page {
    Q_OBJECT
public:
    using OnDone = std::function<void(const QVariant& result, const QString& error)>;

    SoftKycPage(const Database& db, qint64 company_id, AccountTree* tree, const Actor& actor, QWidget* parent = nullptr);
    ~SoftKycPage() override;

    // Reads the sync token afresh and asks the portal for the state.
    void refresh() override;

    // Starts the worker on a new thread; on_done runs once, on the GUI thread,
    // unless the page has gone by then.
    void _run(KycWorker* worker, OnDone on_done);
    void _on_status(const QVariant& j, const QString& err);
    void _apply_status(const QJsonValue& j);
    void _pick_file();
    // The checks of a picked file; true when it became the file to upload.
    bool _accept_picked(const QString& path);
    void _upload();
    void _on_upload_done(const QVariant& j, const QString& err);
    // Calls whose threads are still running.
    int calls_in_flight() const;

    Database db;
    qint64 company_id;
    SettingsService settings;
    CloudSyncService svc;
    QPointer<QThread> _thread;
    QPointer<KycWorker> _worker;
    std::optional<QString> _picked_path;

    QFrame* status_card = nullptr;
    QLabel* lbl_status = nullptr;
    QLabel* lbl_filename = nullptr;
    QLabel* lbl_kind = nullptr;
    QLabel* lbl_when = nullptr;
    QComboBox* kind_combo = nullptr;
    QLineEdit* file_edit = nullptr;
    QPushButton* btn_upload = nullptr;

protected:
    bool event(QEvent* event) override;

private:
    void _build_ui();
    QString sync_token() const;
    QString base_url() const;

    QList<QPointer<QThread>> threads_;
    QFrame* upload_card_ = nullptr;
    Actor actor_;
};
