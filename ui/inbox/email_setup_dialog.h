#pragma once
// The modal dialog that connects a company's mailbox to its document inbox:
// address, app password, IMAP host and port, the folder or label to read,
// and whether the mailbox is checked automatically. It proposes the host
// from the address, explains the app-password step of the large providers,
// tests the connection on a worker, and saves with or without an immediate
// check. Changing the settings needs "edit_settings".

#include "core/inbox/mailbox_settings.h"
#include "core/platform/actor.h"
#include "ui/kit/job_runner.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class EmailSetupDialog : public QDialog {
public:
    EmailSetupDialog(const QString& slug, const Actor& actor, QWidget* parent = nullptr);
    ~EmailSetupDialog() override;

    // The settings as loaded, then as the form last wrote them.
    const inbox::EmailConfig& cfg() const { return cfg_; }
    // True once saved through "Save & Check Now".
    bool fetch_after() const { return fetch_after_; }
    bool test_running() const { return test_job_.running(); }

    // The help text shown for a host (exact match, letter case counts).
    static QString help_for_host(const QString& host);

    QCheckBox* enabled_box() const { return enabled_; }
    QLineEdit* email_edit() const { return email_; }
    QLineEdit* password_edit() const { return password_; }
    QLineEdit* host_edit() const { return host_; }
    QSpinBox* port_box() const { return port_; }
    QLineEdit* folder_edit() const { return folder_; }
    QLabel* help_label() const { return help_; }
    QLabel* status_label() const { return status_; }
    QPushButton* test_button() const { return test_btn_; }
    QPushButton* save_button() const { return save_btn_; }
    QPushButton* save_and_check_button() const { return save_check_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }

private:
    void _build();
    void _load();
    void _autofill_host();
    void _update_help();
    inbox::EmailConfig _collect();
    void _test();
    void _save(bool fetch);
    // What keeps the form from being tested or saved (a line break), or "".
    QString form_problem() const;
    void show_status(const QString& text, const QString& colour_key);
    bool may_edit() const;

    QString slug_;
    Actor actor_;
    inbox::EmailConfig cfg_;
    bool fetch_after_ = false;
    Job test_job_;

    QCheckBox* enabled_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLabel* help_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* test_btn_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QPushButton* save_check_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
};
