#pragma once
// The sign-in step between choosing a society and its main window. On a
// society without users, opening it creates the first administrator and shows
// the one-time password once; signing in with a one-time password leads to a
// second step that sets the user's own password before the dialog accepts.
// The password checks and the new password's record are worked out on a
// worker; the dialog shows that it works and cannot be closed meanwhile.

#include "app/services/users/auth.h"
#include "core/platform/database.h"
#include "app/pages/common/widgets_fwd.h"
#include "ui/kit/job_runner.h"

#include <QDateTime>
#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class QTimer;
class WorkProgress;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Seeds the first administrator when the society has no users; a database
    // failure there leaves the constructor.
    LoginDialog(const Database& db, qint64 company_id, const QString& company_name = {}, QWidget* parent = nullptr);
    // Waits for a check still running (it cannot stop halfway).
    ~LoginDialog() override;

    // The signed-in user once the dialog accepted; empty otherwise.
    const std::optional<AuthSession>& session() const { return session_; }
    // Whether opening this dialog created the first administrator.
    bool seeded() const { return seeded_.has_value(); }

    // 0: user name and password; 1: choosing a new password.
    QStackedWidget* steps() const { return steps_; }
    QLabel* notice_label() const { return notice_; }
    QLabel* brand_label() const { return brand_; }
    QLineEdit* username_edit() const { return username_; }
    QLineEdit* password_edit() const { return password_; }
    QPushButton* sign_in_button() const { return sign_in_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }
    QLineEdit* new_password_edit() const { return new_password_; }
    QLineEdit* confirm_password_edit() const { return confirm_password_; }
    QPushButton* set_password_button() const { return set_password_btn_; }
    // "Try again in N s." while a user name must wait after repeated failures.
    QLabel* wait_label() const { return wait_label_; }
    // A password is being checked or stored; the fields and buttons are off.
    bool busy() const { return busy_; }
    // Shows the work while busy.
    WorkProgress* progress() const { return progress_; }

    void attempt_sign_in();
    void attempt_change_password();

    // The time source of the wait after repeated failures (tests move it);
    // the countdown rereads it on every tick.
    void set_clock(std::function<QDateTime()> now) { users_.set_clock(std::move(now)); }

    // A dialog closed without a signed-in user takes back the administrator
    // it created, so the next opening seeds again and shows a new password.
    void done(int result) override;
    // Nothing closes the dialog while a password is being worked on.
    void reject() override;

protected:
    // Every message box of the dialog, so tests can answer them.
    virtual void show_message(QMessageBox::Icon icon, const QString& title, const QString& text);

private:
    QWidget* build_sign_in_step(const QString& company_name);
    QWidget* build_change_step();
    // Cancel and the step's primary button at its foot; Return in any of the
    // fields presses the primary button too.
    QPushButton* add_step_buttons(QVBoxLayout* lay, const QString& primary_text, void (LoginDialog::*act)(),
                                  std::initializer_list<QLineEdit*> fields, QPushButton** cancel_out = nullptr);
    void go_to_change_step();
    void fit_step(int index);
    std::optional<qint64> seeded_admin_awaiting_change(const QString& username, const QString& password) const;
    // Starts the countdown when the name must still wait; true then.
    bool start_wait(const QString& username);
    void show_wait(int seconds);
    void tick_wait();
    // The fields and buttons off, and the work shown, while `text` is done.
    void set_busy(bool on, const QString& text = {});
    void on_checked(const JobOutcome<std::optional<AuthSession>>& outcome, const QString& username,
                    const QString& password);
    struct Changed {
        std::optional<AuthSession> session;
        // The refusal of the new password, to be shown at its field.
        QString refusal;
    };
    void on_changed(const JobOutcome<Changed>& outcome);

    UserService users_;
    std::optional<AuthSession> session_;
    // The one-time password this dialog created; lives only as long as the dialog.
    std::optional<QString> seeded_;
    qint64 seeded_id_ = 0;
    QString waiting_for_;

    // Between the two steps: who signed in with a one-time password.
    struct Pending {
        qint64 user_id = 0;
        QString username;
        QString old_password;
        // Signed in already (a user an administrator created) rather than the
        // first administrator this dialog seeded, who signs in after the change.
        std::optional<AuthSession> session;
    };
    std::optional<Pending> pending_;

    QStackedWidget* steps_ = nullptr;
    QLabel* brand_ = nullptr;
    QLabel* notice_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* sign_in_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    QLineEdit* new_password_ = nullptr;
    QLineEdit* confirm_password_ = nullptr;
    QPushButton* set_password_btn_ = nullptr;
    QPushButton* change_cancel_btn_ = nullptr;
    QLabel* wait_label_ = nullptr;
    QTimer* countdown_ = nullptr;
    WorkProgress* progress_ = nullptr;
    bool busy_ = false;
    Job job_;
};
