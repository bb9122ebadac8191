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
    Q_OBJECT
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

    // The form's widgets, for tests.
    struct Parts {
        QCheckBox* enabled_box = nullptr;
        QLineEdit* email_edit = nullptr;
        QLineEdit* password_edit = nullptr;
        QLineEdit* host_edit = nullptr;
        QSpinBox* port_box = nullptr;
        QLineEdit* folder_edit = nullptr;
        QLabel* help_label = nullptr;
        QLabel* status_label = nullptr;
        QPushButton* test_button = nullptr;
        QPushButton* save_button = nullptr;
        QPushButton* save_and_check_button = nullptr;
        QPushButton* cancel_button = nullptr;
    };
    const Parts& parts() const { return ui_; }

private:
    void build_page();
    void load_settings();
    void autofill_host();
    void update_help();
    inbox::EmailConfig collect();
    void send_test();
    void on_save(bool fetch);
    // What keeps the form from being tested or saved (a line break), or "".
    QString form_problem() const;
    void show_status(const QString& text, const QString& colour_key);
    bool may_edit() const;

    QString slug_;
    Actor actor_;
    inbox::EmailConfig cfg_;
    bool fetch_after_ = false;
    Job test_job_;
    Parts ui_;
};
