#pragma once
// The society's e-mail (SMTP) and SMS-gateway credentials, one tab each, each
// saved and tried on its own. Secrets are never shown: a saved one is only
// announced, and written again only when its field was edited. Test sends run
// on a worker while the dialog shows that it is busy.

#include "core/platform/actor.h"
#include "app/services/users/settings.h"
#include "core/platform/database.h"
#include "ui/kit/job_runner.h"
#include "app/pages/common/widgets_fwd.h"
#include "app/pages/messaging/messaging_dialog_parts.h"

#include <QDialog>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

class BroadcastSettingsDialog : public ChannelSettingsDialog {
    Q_OBJECT
public:
    // A tab's foot: Save, the test recipient and the test button.
    struct Actions {
        QPushButton* save = nullptr;
        QLineEdit* to = nullptr;
        QPushButton* test = nullptr;
    };

    explicit BroadcastSettingsDialog(const CompanySession& session, QWidget* parent = nullptr);
    // Waits for a test send still running.
    ~BroadcastSettingsDialog() override;

    QTabWidget* tabs() const { return tabs_; }
    QSpinBox* smtp_port() const { return smtp_port_; }
    QCheckBox* smtp_ssl() const { return smtp_ssl_; }
    const Actions& smtp_actions() const { return smtp_; }
    const Actions& sms_actions() const { return sms_; }
    QProgressBar* busy_bar() const { return busy_bar_; }
    // A test send is running.
    bool is_busy() const { return bool(test_job_); }

public Q_SLOTS:
    void save_smtp();
    void test_smtp();
    void save_sms();
    void test_sms();
    void reject() override; // not while a test send runs

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_email_tab();
    QWidget* build_sms_tab();
    void save_smtp_quiet();
    void save_sms_quiet(bool with_route);
    SettingsService::Items smtp_items() const;
    SettingsService::Items sms_items(bool with_route) const;
    // Ends a tab: its form placed, the help note under it, then the Save and
    // test row, wired to its handlers.
    Actions finish_tab(QVBoxLayout* v, QFormLayout* form, const QString& note_html, const QString& to_placeholder,
                       const QString& test_text, void (BroadcastSettingsDialog::*save)(),
                       void (BroadcastSettingsDialog::*test)());
    // A tab's test: refused while one runs or without the permission, asks
    // for a recipient, saves the tab, then runs the send.
    void test_send(const Actions& tab, const QString& what, const QString& no_recipient, const QString& failed_prefix,
                   const std::function<void()>& save, std::function<void(const SettingsService&, const QString&)> send);
    // Runs `send` on a worker; reports "<what> sent to <to>." or the failure.
    void run_test(const QString& what, const QString& failed_prefix, const QString& to,
                  std::function<void(const SettingsService&, const QString&)> send);
    void set_busy(bool busy, const QString& text = QString());

    QTabWidget* tabs_ = nullptr;
    QSpinBox* smtp_port_ = nullptr;
    QCheckBox* smtp_ssl_ = nullptr;
    Actions smtp_;
    Actions sms_;
    QPushButton* close_btn_ = nullptr;
    QProgressBar* busy_bar_ = nullptr;
    QLabel* busy_label_ = nullptr;
    Job test_job_;
};
