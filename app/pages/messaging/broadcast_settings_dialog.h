#pragma once
// The society's e-mail (SMTP) and SMS-gateway credentials, one tab each, each
// saved and tried on its own. Secrets are never shown: a saved one is only
// announced, and written again only when its field was edited. Test sends run
// on a worker while the dialog shows that it is busy.

#include "core/platform/actor.h"
#include "app/services/society/settings.h"
#include "core/platform/database.h"
#include "ui/kit/job_runner.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

class BroadcastSettingsDialog : public QDialog {
    Q_OBJECT
public:
    BroadcastSettingsDialog(const Database& db, qint64 company_id, const Actor& actor, QWidget* parent = nullptr);
    // Waits for a test send still running.
    ~BroadcastSettingsDialog() override;

    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* smtp_host() const { return smtp_host_; }
    QSpinBox* smtp_port() const { return smtp_port_; }
    QCheckBox* smtp_ssl() const { return smtp_ssl_; }
    QLineEdit* smtp_user() const { return smtp_user_; }
    QLineEdit* smtp_password() const { return smtp_password_; }
    QLineEdit* smtp_from_name() const { return smtp_from_name_; }
    QLineEdit* smtp_from_email() const { return smtp_from_email_; }
    QLineEdit* smtp_test_to() const { return smtp_test_to_; }
    QPushButton* smtp_save_button() const { return smtp_save_btn_; }
    QPushButton* smtp_test_button() const { return smtp_test_btn_; }
    QLineEdit* sms_api_key() const { return sms_api_key_; }
    QLineEdit* sms_sender_id() const { return sms_sender_id_; }
    QLineEdit* sms_test_to() const { return sms_test_to_; }
    QPushButton* sms_save_button() const { return sms_save_btn_; }
    QPushButton* sms_test_button() const { return sms_test_btn_; }
    QProgressBar* busy_bar() const { return busy_bar_; }
    // A test send is running.
    bool is_busy() const { return bool(test_job_); }

public Q_SLOTS:
    void _save_smtp();
    void _test_smtp();
    void _save_sms();
    void _test_sms();
    void reject() override; // not while a test send runs

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* _build_email_tab();
    QWidget* _build_sms_tab();
    void _save_smtp_quiet();
    SettingsService::Items smtp_items() const;
    SettingsService::Items sms_items(bool with_route) const;
    // Runs `send` on a worker; reports "<what> sent to <to>." or the failure.
    void run_test(const QString& what, const QString& failed_prefix, const QString& to,
                  std::function<void(const SettingsService&, const QString&)> send);
    void set_busy(bool busy, const QString& text = QString());

    Database db_;
    qint64 company_id_;
    SettingsService settings_;

    QTabWidget* tabs_ = nullptr;
    QLineEdit* smtp_host_ = nullptr;
    QSpinBox* smtp_port_ = nullptr;
    QCheckBox* smtp_ssl_ = nullptr;
    QLineEdit* smtp_user_ = nullptr;
    QLineEdit* smtp_password_ = nullptr;
    QLineEdit* smtp_from_name_ = nullptr;
    QLineEdit* smtp_from_email_ = nullptr;
    QLineEdit* smtp_test_to_ = nullptr;
    QPushButton* smtp_save_btn_ = nullptr;
    QPushButton* smtp_test_btn_ = nullptr;
    QLineEdit* sms_api_key_ = nullptr;
    QLineEdit* sms_sender_id_ = nullptr;
    QLineEdit* sms_test_to_ = nullptr;
    QPushButton* sms_save_btn_ = nullptr;
    QPushButton* sms_test_btn_ = nullptr;
    QPushButton* close_btn_ = nullptr;
    QProgressBar* busy_bar_ = nullptr;
    QLabel* busy_label_ = nullptr;
    bool smtp_password_edited_ = false;
    bool sms_api_key_edited_ = false;
    Job test_job_;
    Actor actor_;
};
