#pragma once
// The society's desktop users: who may sign in, with which role. The
// administrator adds users, changes role, name, e-mail and password, and
// enables or disables accounts; every change is written to the audit log.
// The society always keeps one active administrator.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/users/audit.h"
#include "app/services/users/auth.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/permissioned_page.h"
#include "app/pages/common/widgets_fwd.h"

#include "ui/kit/job_runner.h"

#include <QDialog>

#include <functional>
#include <optional>

class WorkProgress;

// Adds a user (no id) or edits one. Saves through the service (on a worker:
// a new password's record takes a few hundred milliseconds) and stays open,
// with everything entered, when the service refuses.
class UserDialog : public QDialog {
    Q_OBJECT
public:
    UserDialog(const UserService& svc, std::optional<qint64> user_id, const Actor& actor, QWidget* parent = nullptr);
    // Waits for a save still running.
    ~UserDialog() override;

    bool is_edit_mode() const { return existing_.has_value(); }
    // The user as loaded when the dialog opened (edit mode).
    const std::optional<UserRecord>& existing() const { return existing_; }
    // The id of the user just added (add mode, after a save).
    std::optional<qint64> added_user_id() const { return added_id_; }
    // Whether the last successful save set a new password.
    bool password_changed() const { return password_changed_; }

    QLabel* header_label() const { return header_; }
    QLineEdit* username_edit() const { return username_; }
    QLineEdit* password_edit() const { return password_; }
    QComboBox* role_combo() const { return role_; }
    QLineEdit* full_name_edit() const { return full_name_; }
    QLineEdit* email_edit() const { return email_; }
    QLabel* note_label() const { return note_; }
    QPushButton* save_button() const { return save_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }
    // A save is running; the fields and buttons are off and the work shows.
    bool busy() const { return busy_; }
    WorkProgress* progress() const { return progress_; }

    // Nothing closes the dialog while it saves.
    void reject() override;

public Q_SLOTS:
    void save();

Q_SIGNALS:
    // After a successful save, before the dialog closes.
    void saved();

private:
    void build_ui();
    struct Saved {
        std::optional<qint64> added_id;
        // The service's refusal, shown at the field it names.
        QString refusal;
    };
    void on_saved(const JobOutcome<Saved>& outcome, bool new_password);
    void set_busy(bool on);

    UserService svc_;
    std::optional<qint64> uid_;
    std::optional<UserRecord> existing_;
    std::optional<qint64> added_id_;
    bool password_changed_ = false;

    QLabel* header_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QComboBox* role_ = nullptr;
    QLineEdit* full_name_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    WorkProgress* progress_ = nullptr;
    bool busy_ = false;
    Job job_;
    Actor actor_;
};

class UsersPage : public PermissionedPage {
    Q_OBJECT
public:
    enum Column { COL_USERNAME, COL_ROLE, COL_FULL_NAME, COL_EMAIL, COL_LAST_LOGIN, COL_ACTIVE, COLUMN_COUNT };

    // Acts for the session's user.
    explicit UsersPage(const CompanySession& session, QWidget* parent = nullptr);

    // Reads the users, then sets the buttons for the acting user.
    void refresh() override;

    // The user id of the current row, if any.
    std::optional<qint64> selected_uid() const;

    QLabel* title_label() const { return header_.title; }
    QLabel* subtitle_label() const { return header_.subtitle; }
    QPushButton* toggle_button() const { return toggle_btn_; }

public Q_SLOTS:
    void on_add() override;
    void on_edit() override;
    void on_toggle_active();

private:
    void build_ui();
    void reload() override;
    // Add, Edit and Activate only for a user who manages users.
    void update_permissions() override;
    // Runs a handler with the permission to manage users; a failure is shown
    // over the page, never passed to Qt.
    void guarded(const std::function<void()>& action);
    // The user dialog (none: a new user); a save reloads the page.
    void run_dialog(std::optional<qint64> uid);
    void on_edit_impl();
    void on_toggle_active_impl();

    Database db_;
    qint64 company_id_;
    UserService svc_;

    page_frame::Header header_;
    QPushButton* toggle_btn_ = nullptr;
};
