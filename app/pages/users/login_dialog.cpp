/*
 * Runs sign-in as two pages of a stack. Each attempt checks the fields on the GUI thread, then
 * gives a job its own copies of the user service and the typed text; the outcome comes back to
 * on_checked or on_changed, which show a message, change the step, or store session_ and accept. A
 * sign-in that needs a new password first leaves its details in pending_, without which the second
 * step returns to the first. Both accept and reject end in done, which clears the typed passwords
 * and, without acceptance, drops the session too.
 */
#include "app/pages/users/login_dialog.h"

#include "app/pages/common/assets.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/theme.h"
#include "app/pages/common/version.h"
#include "app/pages/users/password_work.h"
#include "core/platform/errors.h"
#include "ui/kit/work_progress.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLogin, "app.pages.login_dialog")

namespace {

constexpr char kTitle[] = "Sign in";
constexpr char kRequired[] = "Username and password are both required.";
// One text covers a wrong password and a disabled account, so the message does not tell which it
// was.
constexpr char kIncorrect[] = "Username or password is incorrect, or the account is disabled.";

// A key the theme lacks gives the fallback, which is an empty string unless the caller passes one.
QString login_colour(const char* key, const QString& fallback = {})
{
    return rwa_theme::THEME().value(QString::fromLatin1(key), fallback);
}

// Compares without an early exit, so the time taken tells nothing about
// how much of the password was right.
bool same_secret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const qsizetype n = std::max(x.size(), y.size());
    // Different lengths leave a bit set from the start, so a prefix can never match: sizes 3 and 5
    // give 3 ^ 5 = 6, and the ORs below only add bits.
    unsigned diff = unsigned(x.size() ^ y.size());
    // Runs to the longer length; past its end the shorter text counts as zero bytes, so no index
    // leaves either array.
    for (qsizetype i = 0; i < n; ++i) {
        const auto cx = i < x.size() ? static_cast<unsigned char>(x[i]) : 0u;
        const auto cy = i < y.size() ? static_cast<unsigned char>(y[i]) : 0u;
        // Equal bytes give 0 and leave diff alone; 'a' (97) against 'b' (98) gives 3, which stays
        // set to the end.
        diff |= cx ^ cy;
    }
    return diff == 0;
}

QPushButton* dialog_button(const QString& text)
{
    auto* b = new QPushButton(text);
    b->setFixedHeight(34);
    // Return belongs to the fields: no button may take it as the default.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QLineEdit* password_field()
{
    auto* e = new QLineEdit;
    e->setFixedHeight(34);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// A new step's page and the column its rows go into.
QVBoxLayout* step_column(QWidget*& page, int spacing)
{
    // The page has no parent yet; the stack it is added to in the constructor takes ownership. Its
    // object name is the one the dialog's style sheet makes transparent.
    page = new QWidget;
    page->setObjectName(QStringLiteral("login_step"));
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    return lay;
}

// The step's fields under their labels, set right and centred on the fields.
void add_fields(QVBoxLayout* lay, std::initializer_list<std::pair<QString, QLineEdit*>> rows)
{
    auto* form = new QFormLayout;
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const auto& [label, field] : rows)
        form->addRow(label, field);
    register_ui::centre_labels(form);
    lay->addLayout(form);
}

} // namespace

// The order of the body matters. Seeding comes first, because seeded_ decides whether the notice
// is built, which placeholder the user name gets and what the fields start with. The steps must
// exist before fit_step and the focus calls use their widgets. The service starts with an empty
// actor, since nobody has signed in yet.
LoginDialog::LoginDialog(const Database& db, qint64 company_id, const QString& company_name, QWidget* parent)
    : QDialog(parent), users_(CompanySession(db, company_id, {}, {}, Actor{}))
{
    setWindowTitle(QString::fromUtf8(rwa_version::PRODUCT_NAME) + QStringLiteral(" \u2014 Sign in"));
    setMinimumWidth(420);
    // The two steps sit on the dialog's own background.
    setStyleSheet(rwa_theme::get_stylesheet()
                  + QStringLiteral("\n#login_steps, #login_step { background: transparent; }"));
    // A first administrator whose one-time password was never used (the
    // program ended while it was shown) is replaced, so a new one is shown.
    users_.discard_unused_seed_admin();
    seeded_ = users_.seed_default_admin_if_empty();
    // Seeding hands back the password but not the id, so the list is searched for the seeded user
    // name. seeded_id_ is what seeded_admin_awaiting_change later looks the account up by.
    if (seeded_) {
        for (const UserRecord& u : users_.list()) {
            if (u.username == QLatin1String(auth::SEED_ADMIN_USERNAME))
                seeded_id_ = u.id;
        }
    }

    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(14);
    lay->setContentsMargins(24, 24, 24, 24);

    brand_ = new QLabel;
    brand_->setAlignment(Qt::AlignCenter);
    if (const std::optional<QString> path = rwa_assets::logo_path()) {
        const QPixmap logo(*path);
        if (!logo.isNull())
            brand_->setPixmap(logo.scaledToWidth(240, Qt::SmoothTransformation));
    }
    // Reached with no pixmap in two cases, no logo path or a file that does not load as an image;
    // the product name then stands in as text.
    if (brand_->pixmap().isNull()) {
        brand_->setText(QString::fromUtf8(rwa_version::PRODUCT_NAME));
        brand_->setStyleSheet(
            QStringLiteral("color:%1; font-size:24px; font-weight:bold;").arg(login_colour("accent")));
    }
    lay->addWidget(brand_);

    if (!company_name.isEmpty()) {
        auto* society = new QLabel(company_name);
        society->setAlignment(Qt::AlignCenter);
        society->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(login_colour("text_secondary")));
        lay->addWidget(society);
    }
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    lay->addWidget(line);

    if (seeded_) {
        // The one place the one-time password is ever shown.
        notice_ = new QLabel(
            QStringLiteral("\U0001F195 First sign-in for this society. A default admin login has been created:<br>"
                           "<br>"
                           "&nbsp;&nbsp;&nbsp;&nbsp;Username: <b>%1</b><br>"
                           "&nbsp;&nbsp;&nbsp;&nbsp;Password: <b>%2</b><br>"
                           "<br>"
                           "You will choose your own password right after signing in.")
                .arg(QString::fromLatin1(auth::SEED_ADMIN_USERNAME).toHtmlEscaped(), seeded_->toHtmlEscaped()));
        notice_->setObjectName(QStringLiteral("login_notice"));
        // Qt detects the tags and shows rich text. That is why both inserted values are
        // HTML-escaped: a "<" in the password would otherwise be read as markup and not be shown.
        notice_->setTextFormat(Qt::AutoText);
        notice_->setWordWrap(true);
        // Lets the one-time password be selected and copied, which a plain label does not allow.
        notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notice_->setStyleSheet(
            QStringLiteral("color:%1; font-size:11px; background:%2; padding:10px; border-radius:6px;")
                .arg(login_colour("warning"), login_colour("bg_hover", QStringLiteral("#334155"))));
        lay->addWidget(notice_);
    }

    steps_ = new QStackedWidget;
    steps_->setObjectName(QStringLiteral("login_steps"));
    // The order fixes the page numbers: 0 is sign-in and 1 is the password change, as the
    // setCurrentIndex calls below expect.
    steps_->addWidget(build_sign_in_step(company_name));
    steps_->addWidget(build_change_step());
    lay->addWidget(steps_);
    progress_ = new WorkProgress;
    lay->addWidget(progress_);
    // The dialog is as tall as the step it shows.
    connect(steps_, &QStackedWidget::currentChanged, this, &LoginDialog::fit_step);
    // Called by hand for the first page, because the stack made it current before the signal was
    // connected.
    fit_step(0);

    // With both fields filled and the focus in the password, Return alone starts the first
    // sign-in.
    if (seeded_) {
        username_->setText(QString::fromLatin1(auth::SEED_ADMIN_USERNAME));
        password_->setText(*seeded_);
        password_->setFocus();
    } else {
        username_->setFocus();
    }
}

// Stopped in the body, while the widgets and members still exist, because the job's outcome
// handlers work on them.
LoginDialog::~LoginDialog() { job_.stop(); }

// A stack asks for the size of its largest page. Giving the other pages an Ignored vertical policy
// takes their height out of that, while their width still counts, so the dialog changes height
// between steps but does not become narrower.
void LoginDialog::fit_step(int index)
{
    for (int i = 0; i < steps_->count(); ++i) {
        steps_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                         i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // The stack has to announce its new size hint before adjustSize resizes the dialog to it.
    steps_->updateGeometry();
    adjustSize();
}

QWidget* LoginDialog::build_sign_in_step(const QString& /*company_name*/)
{
    QWidget* page = nullptr;
    QVBoxLayout* lay = step_column(page, 14);
    username_ = new QLineEdit;
    username_->setFixedHeight(34);
    username_->setPlaceholderText(seeded_ ? QString::fromLatin1(auth::SEED_ADMIN_USERNAME)
                                          : QStringLiteral("Your username"));
    password_ = password_field();
    // Never the one-time password: a placeholder would show it in clear.
    password_->setPlaceholderText(QStringLiteral("Your password"));
    add_fields(lay, {{QStringLiteral("Username"), username_}, {QStringLiteral("Password"), password_}});

    // The wait after repeated failures counts down here; the GUI stays live.
    wait_label_ = new QLabel;
    wait_label_->setObjectName(QStringLiteral("login_wait"));
    wait_label_->setWordWrap(true);
    wait_label_->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(login_colour("warning")));
    wait_label_->hide();
    lay->addWidget(wait_label_);
    // Repeats every second until tick_wait stops it; start_wait starts it, and set_busy reads
    // whether it is active.
    countdown_ = new QTimer(this);
    countdown_->setInterval(1000);
    connect(countdown_, &QTimer::timeout, this, &LoginDialog::tick_wait);

    // The Cancel button is handed back as well, because set_busy has to switch it off during a
    // check.
    sign_in_btn_ = add_step_buttons(lay, QStringLiteral("Sign in"), &LoginDialog::attempt_sign_in,
                                    {username_, password_}, &cancel_btn_);
    return page;
}

QWidget* LoginDialog::build_change_step()
{
    QWidget* page = nullptr;
    QVBoxLayout* lay = step_column(page, 10);

    auto* heading = new QLabel(QStringLiteral("Choose your own password"));
    heading->setStyleSheet(QStringLiteral("color:%1; font-size:14px; font-weight:bold;").arg(login_colour("text_primary")));
    lay->addWidget(heading);
    auto* why = new QLabel(QStringLiteral("You signed in with a one-time password. Choose a password of your own "
                                          "(at least %1 characters) to continue.")
                               .arg(auth::MIN_PASSWORD_LENGTH));
    why->setWordWrap(true);
    why->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(login_colour("text_secondary")));
    lay->addWidget(why);

    new_password_ = password_field();
    confirm_password_ = password_field();
    add_fields(lay, {{QStringLiteral("New password"), new_password_},
                     {QStringLiteral("Confirm password"), confirm_password_}});

    // "&&" shows one ampersand on a button.
    set_password_btn_ = add_step_buttons(lay, QStringLiteral("Set password && sign in"),
                                         &LoginDialog::attempt_change_password, {new_password_, confirm_password_},
                                         &change_cancel_btn_);
    return page;
}

// Both steps share this; act is the slot that makes the attempt, and cancel_out may be null when
// the caller does not need the Cancel button.
QPushButton* LoginDialog::add_step_buttons(QVBoxLayout* lay, const QString& primary_text, void (LoginDialog::*act)(),
                                           std::initializer_list<QLineEdit*> fields, QPushButton** cancel_out)
{
    auto* buttons = new QHBoxLayout;
    auto* cancel = dialog_button(QStringLiteral("Cancel"));
    auto* primary = dialog_button(primary_text);
    primary->setObjectName(QStringLiteral("btn_primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(primary);
    lay->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(primary, &QPushButton::clicked, this, act);
    // Return reaches the slot directly, even while the primary button is disabled. During a wait,
    // for instance, attempt_sign_in still runs, so it must ask for the wait itself and not rely on
    // the button.
    for (QLineEdit* field : fields)
        connect(field, &QLineEdit::returnPressed, this, act);
    if (cancel_out)
        *cancel_out = cancel;
    return primary;
}

// Gives the id only when the typed pair is the one-time login of this dialog and the stored
// account is still unused; otherwise the caller goes on to the normal check. The user name must
// match exactly.
std::optional<qint64> LoginDialog::seeded_admin_awaiting_change(const QString& username,
                                                                 const QString& password) const
{
    // seeded_ is tested first, because the comparison at the end dereferences it.
    if (!seeded_ || username != QLatin1String(auth::SEED_ADMIN_USERNAME) || !same_secret(password, *seeded_))
        return std::nullopt;
    // Still the account this dialog made: nobody signed in with it or changed it meanwhile.
    const std::optional<UserRecord> u = users_.get(seeded_id_);
    // All four must hold: same name, active, no sign-in recorded, and a password change still due.
    // If one fails, the account is no longer as it was seeded, and authenticate decides instead.
    if (u && u->username == QLatin1String(auth::SEED_ADMIN_USERNAME) && u->active && !u->last_login_at
        && users_.must_change_password(u->id))
        return u->id;
    return std::nullopt;
}

// Goes from cheap to costly: empty fields, then a wait still running, then the seeded
// administrator, and only then the password check on a worker. The first three end here on the GUI
// thread.
void LoginDialog::attempt_sign_in()
{
    if (busy_)
        return;
    // Blanks around the user name are dropped, but the password is kept as typed, since blanks in
    // it count. " ab " and "ab" are different passwords.
    const QString username = username_->text().trimmed();
    const QString password = password_->text();
    // A password of blanks only is never a password.
    if (username.isEmpty() || password.trimmed().isEmpty()) {
        show_message(QMessageBox::Warning, QString::fromLatin1(kTitle), QString::fromLatin1(kRequired));
        return;
    }
    try {
        // start_wait has already shown the countdown when it returns true, so there is nothing
        // more to report.
        if (start_wait(username))
            return;
        // The first administrator signs in only once the password is their
        // own: a dialog closed before then can still take the account back.
        if (const std::optional<qint64> id = seeded_admin_awaiting_change(username, password)) {
            // The empty session marks an account that has not signed in yet; the worker in
            // attempt_change_password then authenticates it once the new password is stored.
            pending_ = Pending{*id, username, password, std::nullopt};
            go_to_change_step();
            return;
        }
    } catch (const std::exception& e) {
        qCWarning(lcLogin).noquote() << "sign-in attempt failed:" << error_text(e);
        show_message(QMessageBox::Critical, QString::fromLatin1(kTitle), error_text(e));
        return;
    }
    set_busy(true, QStringLiteral("Checking the password\u2026"));
    // The work function holds copies of the service and the texts, so the worker reads neither the
    // widgets nor this dialog. Only the outcome function touches the dialog.
    job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the sign-in"),
        [users = users_, username, password](const CancelToken& stop) {
            password_work::before(stop);
            return users.authenticate(username, password);
        },
        [this, username, password](const JobOutcome<std::optional<AuthSession>>& outcome) {
            on_checked(outcome, username, password);
        });
}

// Three results are possible: the check itself failed (outcome not ok), it ran but refused the
// login (a value holding no session), or it gave a session. The fields are switched on first,
// since a disabled field cannot take the focus.
void LoginDialog::on_checked(const JobOutcome<std::optional<AuthSession>>& outcome, const QString& username,
                             const QString& password)
{
    set_busy(false);
    if (!outcome.ok()) {
        show_message(QMessageBox::Critical, QString::fromLatin1(kTitle), outcome.error);
        return;
    }
    std::optional<AuthSession> s = *outcome.value;
    if (!s) {
        show_message(QMessageBox::Warning, QString::fromLatin1(kTitle), QString::fromLatin1(kIncorrect));
        password_->clear();
        password_->setFocus();
        // The failure just made may have brought on a wait, so the countdown appears at once and
        // not at the next attempt. If it cannot be read, a log line is enough: the user already
        // has the message, and the next attempt asks again.
        try {
            start_wait(username);
        } catch (const std::exception& e) {
            qCWarning(lcLogin).noquote() << "sign-in wait not read:" << error_text(e);
        }
        return;
    }
    if (s->must_change_password()) {
        // This user is authenticated already. Keeping the session saves a second check after the
        // change; session_ stays empty until the new password is stored.
        pending_ = Pending{s->user_id(), s->username(), password, s};
        go_to_change_step();
        return;
    }
    session_ = std::move(s);
    accept();
}

void LoginDialog::set_busy(bool on, const QString& text)
{
    busy_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{username_, password_, new_password_, confirm_password_,
                                                      set_password_btn_, cancel_btn_, change_cancel_btn_})
        w->setEnabled(!on);
    // The end of the work must not cut a wait short: while the countdown runs, the button stays
    // off and tick_wait switches it on again.
    sign_in_btn_->setEnabled(!on && !countdown_->isActive());
    if (on)
        progress_->start(text, false);
    else
        progress_->finish();
}

// Cancel, Escape and the window's close button come through here and are ignored while busy.
// accept does not, so an outcome handler can still close the dialog.
void LoginDialog::reject()
{
    if (!busy_)
        QDialog::reject();
}

// Zero or fewer seconds means no wait, and nothing on the dialog changes.
bool LoginDialog::start_wait(const QString& username)
{
    const int seconds = users_.seconds_until_sign_in(username);
    if (seconds <= 0)
        return false;
    // Kept apart from the field, because the user may type another name during the countdown while
    // the ticks still ask about this one.
    waiting_for_ = username;
    show_wait(seconds);
    // Starting a running timer restarts it, so repeated attempts leave one countdown and not
    // several.
    countdown_->start();
    return true;
}

void LoginDialog::show_wait(int seconds)
{
    wait_label_->setText(
        QStringLiteral("Too many failed sign-ins for this user name. Try again in %1 s.").arg(seconds));
    wait_label_->show();
    sign_in_btn_->setEnabled(false);
}

void LoginDialog::tick_wait()
{
    // Stays 0 when the read below throws, which ends the countdown and frees the button. The wait
    // itself is not lifted by that, as attempt_sign_in asks the service again.
    int seconds = 0;
    try {
        seconds = users_.seconds_until_sign_in(waiting_for_);
    } catch (const std::exception& e) {
        qCWarning(lcLogin).noquote() << "sign-in wait not read:" << error_text(e);
    }
    if (seconds > 0) {
        show_wait(seconds);
        return;
    }
    countdown_->stop();
    wait_label_->hide();
    wait_label_->clear();
    sign_in_btn_->setEnabled(true);
}

// Both fields are emptied first, so nothing typed on an earlier visit to this step remains.
// Callers set pending_ before coming here.
void LoginDialog::go_to_change_step()
{
    new_password_->clear();
    confirm_password_->clear();
    steps_->setCurrentIndex(1);
    new_password_->setFocus();
}

// The checks run in order, each with its own message and focus: both fields filled, both equal,
// different from the old password. Length is not tested here; a refusal by the service comes back
// through the job.
void LoginDialog::attempt_change_password()
{
    if (busy_)
        return;
    // Without a pending user there is no account to change, so the dialog returns to the sign-in
    // step.
    if (!pending_) {
        steps_->setCurrentIndex(0);
        return;
    }
    const QString title = QString::fromLatin1(kTitle);
    const QString chosen = new_password_->text();
    if (chosen.isEmpty() || confirm_password_->text().isEmpty()) {
        show_message(QMessageBox::Warning, title, QStringLiteral("Enter the new password in both fields."));
        (chosen.isEmpty() ? new_password_ : confirm_password_)->setFocus();
        return;
    }
    if (chosen != confirm_password_->text()) {
        show_message(QMessageBox::Warning, title, QStringLiteral("The two passwords do not match."));
        confirm_password_->clear();
        confirm_password_->setFocus();
        return;
    }
    // Compared with what was typed at the first step. Only one field needs testing, as the two are
    // known to be equal by now.
    if (same_secret(chosen, pending_->old_password)) {
        show_message(QMessageBox::Warning, title,
                     QStringLiteral("Choose a password different from the one-time password."));
        new_password_->setFocus();
        return;
    }
    set_busy(true, QStringLiteral("Storing your new password\u2026"));
    job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the password change"),
        [users = users_, pending = *pending_, chosen](const CancelToken& stop) {
            password_work::before(stop);
            Changed out;
            // A UserError is turned into a refusal text, which on_changed shows as a warning at
            // the field. Other exceptions leave the function and arrive as a failed outcome, shown
            // as an error.
            try {
                // The user sets their own password: the audit log names them.
                users.acting_for(Actor{pending.user_id, pending.username, {}}).set_password(pending.user_id, chosen);
            } catch (const UserError& e) {
                out.refusal = e.message();
                return out;
            }
            // Must follow set_password: the seeded administrator signs in here with the new
            // password, while a user who came with a session keeps it.
            out.session = pending.session ? pending.session : users.authenticate(pending.username, chosen);
            return out;
        },
        [this](const JobOutcome<Changed>& outcome) { on_changed(outcome); });
}

// After a failure or a refusal pending_ is kept, so the user can correct the password and try
// again on the same step. Only success or a lost account clears it.
void LoginDialog::on_changed(const JobOutcome<Changed>& outcome)
{
    set_busy(false);
    const QString title = QString::fromLatin1(kTitle);
    if (!outcome.ok()) {
        show_message(QMessageBox::Critical, title, outcome.error);
        return;
    }
    if (!outcome.value->refusal.isEmpty()) {
        show_message(QMessageBox::Warning, title, outcome.value->refusal);
        new_password_->setFocus();
        return;
    }
    const std::optional<AuthSession>& s = outcome.value->session;
    if (!s) {
        // The account changed under us (another program disabled it).
        pending_.reset();
        steps_->setCurrentIndex(0);
        password_->clear();
        show_message(QMessageBox::Warning, title, QString::fromLatin1(kIncorrect));
        password_->setFocus();
        return;
    }
    // A session kept from the first step was made before the change and still asks for a new
    // password, so it is built again with that flag false.
    session_ = AuthSession(s->user_id(), s->username(), s->role(), s->full_name(), false);
    pending_.reset();
    accept();
}

// Both ways of closing pass through here, so this is where the cleanup belongs. An accepted dialog
// keeps session_ for the caller.
void LoginDialog::done(int result)
{
    if (result != QDialog::Accepted) {
        session_.reset();
        pending_.reset();
        if (seeded_) {
            // A failure is only logged, because the dialog must still close; the constructor makes
            // the same call at the next opening.
            try {
                users_.discard_unused_seed_admin();
            } catch (const std::exception& e) {
                qCWarning(lcLogin).noquote() << "unused first administrator not removed:" << error_text(e);
            }
            // From here on seeded() is false, and a further call of done does not try the removal
            // again.
            seeded_.reset();
        }
    }
    // The typed secrets go with the dialog.
    password_->clear();
    new_password_->clear();
    confirm_password_->clear();
    QDialog::done(result);
}

void LoginDialog::show_message(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // exec runs its own event loop and returns once the box is answered. The outcome handlers
    // therefore call set_busy(false) first, or the progress would keep showing behind the box.
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.exec();
}
