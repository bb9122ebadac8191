/*
 * Shows the society's users in a table and lets a permitted actor add, edit, enable or disable
 * them. Adding and editing open UserDialog, which reads its fields, saves through the user service
 * on a worker and emits saved; the page reloads on that signal before the dialog closes. Enabling
 * and disabling run directly on the GUI thread after a question. The permission is checked when an
 * action starts and again when the dialog saves. A UserError from the service is shown as a
 * warning, other failures as errors.
 */
#include "app/pages/users/users_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/pages/users/password_work.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/kit/work_progress.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kInputHeight = 30;
const QString kManageUsers = QLatin1String(auth::MANAGE_USERS);

// A key missing from the theme gives a neutral grey, unless the caller names another fallback.
QString users_colour(const QString& key, const QString& fallback = QStringLiteral("#888888"))
{
    return theme::THEME().value(key, fallback);
}

// Absent and empty read alike: writing "" over a null is no change a user made.
QString plain(const std::optional<QString>& v)
{
    return v.value_or(QString());
}

} // namespace

// ---------------------------------------------------------------- UserDialog

UserDialog::UserDialog(const UserService& svc, std::optional<qint64> user_id, const Actor& actor, QWidget* parent)
    : QDialog(parent), svc_(svc), uid_(user_id), actor_(actor)
{
    // Loaded before build_ui, which fills the fields from existing_ when editing.
    if (uid_)
        existing_ = svc_.get(*uid_);
    build_ui();
}

void UserDialog::build_ui()
{
    const bool edit = is_edit_mode();
    setWindowTitle(uid_ ? QStringLiteral("Edit user") : QStringLiteral("Add user"));
    setMinimumWidth(440);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(20, 20, 20, 20);

    header_ = new QLabel(edit ? QStringLiteral("\u270E Edit user") : QStringLiteral("+ Add user"), this);
    header_->setStyleSheet(
        QStringLiteral("font-size:14px; font-weight:bold; color:%1;").arg(users_colour(QStringLiteral("accent"))));
    root->addWidget(header_);

    auto* form = new QFormLayout();
    form->setVerticalSpacing(8);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    username_ = new QLineEdit(this);
    username_->setFixedHeight(kInputHeight);
    if (edit) {
        username_->setText(existing_->username);
        username_->setReadOnly(true);
    }
    form->addRow(QStringLiteral("Username *"), username_);

    password_ = new QLineEdit(this);
    password_->setFixedHeight(kInputHeight);
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(edit ? QStringLiteral("(leave blank to keep current)") : QStringLiteral("min 4 chars"));
    form->addRow(edit ? QStringLiteral("Password") : QStringLiteral("Password *"), password_);

    role_ = new QComboBox(this);
    role_->setFixedHeight(kInputHeight);
    // The title-cased name is for display only; the stored role travels as item data, and save
    // reads that.
    for (const QString& r : auth::valid_roles())
        role_->addItem(register_ui::title_case(r), r);
    // Secretary is preselected for a new user and for a stored role that is empty. The second
    // select covers a stored role the list does not contain, so the box does not stay on whatever
    // comes first.
    const QString wanted = (edit && !existing_->role.isEmpty()) ? existing_->role : QLatin1String(auth::ROLE_SECRETARY);
    if (!select_combo_data(role_, wanted))
        select_combo_data(role_, QString::fromLatin1(auth::ROLE_SECRETARY));
    form->addRow(QStringLiteral("Role *"), role_);
    // Nobody changes their own role (the service refuses it too).
    if (edit) {
        // An actor without a user id (0) matches no record, so the lock applies only to a
        // signed-in user editing their own entry.
        if (actor_.user_id > 0 && actor_.user_id == existing_->id) {
            role_->setEnabled(false);
            role_->setToolTip(QStringLiteral("You cannot change your own role."));
        }
    }

    full_name_ = new QLineEdit(this);
    full_name_->setFixedHeight(kInputHeight);
    email_ = new QLineEdit(this);
    email_->setFixedHeight(kInputHeight);
    if (edit) {
        full_name_->setText(plain(existing_->full_name));
        email_->setText(plain(existing_->email));
    }
    form->addRow(QStringLiteral("Full name"), full_name_);
    form->addRow(QStringLiteral("Email"), email_);
    root->addLayout(form);

    note_ = new QLabel(QStringLiteral("<b>admin</b> manages users + sees audit log. <b>treasurer</b> handles flats, "
                                      "members, billing and the accounts + financial broadcasts and their e-mail/SMS "
                                      "settings. <b>secretary</b> handles notices, complaints, polls, "
                                      "broadcasts, visitor passes. <b>auditor</b> is read-only across the app."),
                       this);
    note_->setTextFormat(Qt::RichText);
    note_->setWordWrap(true);
    note_->setStyleSheet(QStringLiteral("color:%1; font-size:10px; background:%2; padding:8px; border-radius:6px;")
                             .arg(users_colour(QStringLiteral("text_secondary")),
                                  users_colour(QStringLiteral("bg_hover"), QStringLiteral("#334155"))));
    root->addWidget(note_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_btn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_btn_->setAutoDefault(false);
    save_btn_ = new QPushButton(QStringLiteral("Save"), this);
    save_btn_->setObjectName(QStringLiteral("btn_primary"));
    // Return in a field presses Save; Cancel gives up its auto-default so that it cannot take that
    // role.
    save_btn_->setDefault(true);
    buttons->addWidget(cancel_btn_);
    buttons->addWidget(save_btn_);
    root->addLayout(buttons);
    progress_ = new WorkProgress(this);
    root->addWidget(progress_);

    // The user name cannot change when editing: start where typing is useful.
    if (edit)
        password_->setFocus();
    else
        username_->setFocus();

    connect(cancel_btn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_btn_, &QPushButton::clicked, this, &UserDialog::save);
}

// Ends the job while the widgets its outcome handler uses still exist.
UserDialog::~UserDialog() { job_.stop(); }

// busy_ is tested before the permission, so a second press during a save does nothing at all, not
// even show a refusal.
void UserDialog::save()
{
    if (busy_ || !require_permission(this, actor_, kManageUsers))
        return;
    // What is written is read from the fields now; the service call (the
    // new password's record takes a few hundred milliseconds) runs on a
    // worker while the dialog shows that it saves.
    const bool edit = is_edit_mode();
    const QString role = role_->currentData().toString();
    // Taken as typed, whereas full name and email are trimmed: blanks can be part of a password.
    const QString password = password_->text();
    // Filled only when editing. new_password is set only if something was typed, so a blank field
    // leaves the stored password as it is.
    UserChanges c;
    if (edit) {
        // One call: the service checks role, password and the last
        // administrator before it writes anything, then writes it all at once.
        c.role = role;
        c.full_name = full_name_->text().trimmed();
        c.email = email_->text().trimmed();
        if (!password.isEmpty())
            c.new_password = password;
    }
    // True for each added user, and for an edited one only when a password was typed. on_saved
    // stores it in password_changed_ if the save succeeds.
    const bool new_password = !edit || !password.isEmpty();
    set_busy(true);
    // The work function captures values, among them a service acting for the signed-in user, so
    // the worker never reads the widgets. uid is dereferenced only in the edit branch, where it is
    // set.
    job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the user's save"),
        [svc = acting(actor_, svc_), uid = uid_, c, edit, username = username_->text(), password, role,
         full_name = full_name_->text().trimmed(), email = email_->text().trimmed()](const CancelToken& stop) {
            password_work::before(stop);
            Saved out;
            try {
                if (edit)
                    svc.update(*uid, c);
                else
                    out.added_id = svc.add(username, password, role, full_name, email);
            } catch (const UserError& e) {
                out.refusal = e.message();
            }
            return out;
        },
        [this, new_password](const JobOutcome<Saved>& outcome) { on_saved(outcome, new_password); });
}

// An error or a refusal leaves the dialog open with its fields as typed, so the user can correct
// them and save again. The fields are enabled first, as a disabled one cannot take the focus.
void UserDialog::on_saved(const JobOutcome<Saved>& outcome, bool new_password)
{
    set_busy(false);
    if (!outcome.ok()) {
        QMessageBox::critical(this, QStringLiteral("Cannot save"), outcome.error);
        return;
    }
    if (const QString& refusal = outcome.value->refusal; !refusal.isEmpty()) {
        // The first word of the refusal picks the field: a text starting with "Password" puts the
        // focus in the password, one starting with "Username" in the user name, and any other in
        // the role. Changing the wording of the service's messages can therefore move the focus.
        QWidget* field = role_;
        if (refusal.startsWith(QLatin1String("Username")))
            field = username_;
        else if (refusal.startsWith(QLatin1String("Password")))
            field = password_;
        QMessageBox::warning(this, QStringLiteral("Cannot save"), refusal);
        field->setFocus();
        return;
    }
    if (outcome.value->added_id)
        added_id_ = outcome.value->added_id;
    // Set before saved is emitted, so a handler of the signal can already read it, and added_id_
    // as well.
    password_changed_ = new_password;
    try {
        emit saved();
    } catch (const std::exception& e) {
        // The change is stored; only the reload or the entry after it failed.
        QMessageBox::critical(this, QStringLiteral("Error"), error_text(e));
    }
    // Reached even when a handler of saved threw: the change is stored, and staying open would
    // invite a second save.
    accept();
}

// Cancel is switched off too, since reject ignores it during a save.
void UserDialog::set_busy(bool on)
{
    busy_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{username_, password_, role_, full_name_, email_, save_btn_,
                                                      cancel_btn_})
        w->setEnabled(!on);
    // Read-only in edit mode, as built.
    if (!on && is_edit_mode()) {
        username_->setEnabled(true);
        // The loop above has just enabled the role for everybody, so the lock on one's own role
        // from build_ui has to be set again. Without this, one refused save would open it.
        role_->setEnabled(!(actor_.user_id > 0 && actor_.user_id == existing_->id));
    }
    if (on)
        progress_->start(QStringLiteral("Saving the user\u2026"), false);
    else
        progress_->finish();
}

// Escape and the window's close button arrive here too and are ignored until the save has ended.
void UserDialog::reject()
{
    if (!busy_)
        QDialog::reject();
}

// ----------------------------------------------------------------- UsersPage

UsersPage::UsersPage(const CompanySession& session, QWidget* parent)
    : PermissionedPage(session.actor, parent), db_(session.db), company_id_(session.company_id), svc_(session)
{
    set_audit_context(this, session);
    // The widgets must exist before refresh fills the table and the summary.
    build_ui();
    refresh();
}

void UsersPage::build_ui()
{
    auto* root = page_frame::root_layout(this);
    header_ = page_frame::add_header(
        this, root, QStringLiteral("Users"),
        QStringLiteral("Committee members who can sign in to RWA Qelvo for this society. Each user has a role that "
                       "controls which pages and actions they see."));

    page_frame::Bar bar(this, root);
    add_filter(bar, QStringLiteral("\U0001F50D Filter\u2026"));
    add_add_edit(bar, QStringLiteral("+ Add user"));
    toggle_btn_ = bar.add_button(QStringLiteral("Enable / Disable"));
    connect(toggle_btn_, &QPushButton::clicked, this, &UsersPage::on_toggle_active);

    // The headings stand in the same order as the text columns reload adds to each row; a new
    // column has to be added in both places.
    add_table(root,
              {QStringLiteral("Username"), QStringLiteral("Role"), QStringLiteral("Full name"), QStringLiteral("Email"),
               QStringLiteral("Last login"), QStringLiteral("Active")},
              {COL_FULL_NAME, COL_EMAIL}, {{COL_USERNAME, 150}, {COL_ROLE, 110}, {COL_LAST_LOGIN, 160}, {COL_ACTIVE, 80}});
    // The hint quotes the caption of the add button, so the bar has to be built before this.
    table_utils::set_empty_hint(table_, QStringLiteral("No users to show. Click \u201c%1\u201d to add one.")
                                            .arg(add_btn_->text()));
}

void UsersPage::refresh()
{
    reload();
    update_permissions();
}

// Reads the whole list again and rebuilds the rows, the filter and the summary from that one
// result, so the counts and the table agree.
void UsersPage::reload()
{
    const QList<UserRecord> users = svc_.list();
    int active = 0;
    int admins = 0;
    for (const UserRecord& u : users) {
        // Administrators are counted only among active users. With three users, two of them
        // administrators and one of those disabled, the summary reads 3 user(s), 2 active, 1
        // admin.
        if (u.active) {
            ++active;
            if (u.role == QLatin1String(auth::ROLE_ADMIN))
                ++admins;
        }
    }
    using U = UserRecord;
    // The columns follow the order of the headings, and the key ties each row to its user id, so
    // an action finds its user whatever the sorting or filter.
    table_->show_rows(record_table::RowsOf<U>(QVector<U>(users.begin(), users.end()))
                          .text([](const U& u) { return u.username; })
                          .text([](const U& u) { return register_ui::title_case(u.role); })
                          .text([](const U& u) { return plain(u.full_name); })
                          .text([](const U& u) { return plain(u.email); })
                          .text([](const U& u) {
                              // A user who has never signed in, with the time absent or empty,
                              // shows a dash.
                              return u.last_login_at && !u.last_login_at->isEmpty()
                                         ? date_format::local_time_text(*u.last_login_at)
                                         : QStringLiteral("\u2014");
                          })
                          .text([](const U& u) { return u.active ? QStringLiteral("Yes") : QStringLiteral("No"); })
                          .key([](const U& u) { return u.id; }));
    // The rows are new, so the text still standing in the filter box is applied to them again.
    apply_filter(filter_edit_->text());
    const QString sep = QStringLiteral("  \u00B7  ");
    // Counts every user loaded, including rows the filter hides.
    summary_->setText(QStringLiteral("%1 user(s)").arg(users.size()) + sep + QStringLiteral("%1 active").arg(active)
                      + sep + QStringLiteral("%1 admin").arg(admins));
}

void UsersPage::update_permissions()
{
    if (!add_btn_)
        return; // not built yet
    const bool can = actor_.can(kManageUsers);
    // A disabled button explains itself in its tooltip; the empty text removes that explanation
    // once the permission is there.
    const QString tip = can ? QString() : permission_refusal(kManageUsers);
    for (QPushButton* b : {add_btn_, edit_btn_, toggle_btn_}) {
        b->setEnabled(can);
        b->setToolTip(tip);
    }
}

std::optional<qint64> UsersPage::selected_uid() const { return register_ui::current_row_id(table_); }

// Every action here changes users: refused without the permission, a
// failure shown over the page.
void UsersPage::guarded(const std::function<void()>& action)
{
    // The permission is asked at each action and not only when the buttons were last enabled;
    // without it the action does not run.
    run_reported(this, QStringLiteral("Users"), [&] {
        if (require_permission(this, actor_, kManageUsers))
            action();
    });
}

// No id means adding, an id means editing. The dialog lives on the stack until exec returns, and
// its saved signal refreshes the table behind it while it is still open.
void UsersPage::run_dialog(std::optional<qint64> uid)
{
    UserDialog dlg(svc_, uid, actor_, this);
    // The service writes the audit entry with the change.
    connect(&dlg, &UserDialog::saved, this, [this] { refresh(); });
    dlg.exec();
}

void UsersPage::on_add()
{
    guarded([&] { run_dialog(std::nullopt); });
}

void UsersPage::on_edit()
{
    guarded([&] { on_edit_impl(); });
}

void UsersPage::on_edit_impl()
{
    const std::optional<qint64> uid = selected_uid();
    if (!uid) {
        QMessageBox::information(this, QStringLiteral("Pick a user"), QStringLiteral("Select a row, then click Edit."));
        return;
    }
    // The user may be gone since the table was loaded; the refresh then drops the stale row and no
    // dialog opens.
    if (!svc_.get(*uid)) {
        refresh();
        return;
    }
    run_dialog(uid);
}

void UsersPage::on_toggle_active()
{
    guarded([&] { on_toggle_active_impl(); });
}

void UsersPage::on_toggle_active_impl()
{
    const std::optional<qint64> uid = selected_uid();
    if (!uid)
        return;
    // Read again from the service, so the choice between enabling and disabling follows the stored
    // state and not a row that may be out of date.
    const std::optional<UserRecord> u = svc_.get(*uid);
    if (!u)
        return;

    const bool disable = u->active;
    const QString refused = QStringLiteral("Refused");
    // At least one active administrator must remain. With a count of 1 the request is refused
    // before the question is asked; with 2 it goes on. Someone already disabled is never stopped
    // here, as enabling cannot lower the count.
    if (disable && u->role == QLatin1String(auth::ROLE_ADMIN) && svc_.count_active_admins() <= 1) {
        QMessageBox::warning(this, refused,
                             QStringLiteral("Can't disable the last active admin \u2014 promote someone else to "
                                            "admin first."));
        return;
    }
    const QString verb = disable ? QStringLiteral("Disable") : QStringLiteral("Enable");
    if (QMessageBox::question(this, verb, QStringLiteral("%1 user '%2'?").arg(verb, u->username),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;

    // Disabling has its own service call, while enabling is an update with only the active flag
    // set. Both go through acting, so they are made in the name of the signed-in user.
    try {
        if (disable) {
            acting(actor_, svc_).deactivate(*uid);
        } else {
            UserChanges c;
            c.active = true;
            acting(actor_, svc_).update(*uid, c);
        }
    } catch (const UserError& e) {
        // Another window may have changed the administrators meanwhile.
        QMessageBox::warning(this, refused, e.message());
        // A refusal means the stored users may differ from what the table shows, so it is loaded
        // again. The other failures leave the table as it is.
        refresh();
        return;
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Cannot save"), error_text(e));
        return;
    }
    refresh();
}
