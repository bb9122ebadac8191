#include "ui/inbox/email_setup_dialog.h"

#include "core/inbox/email_fetcher.h"
#include "core/platform/errors.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {

QString email_setup_permission_sentence()
{
    return QStringLiteral("You do not have permission to change the mailbox settings.");
}

bool has_line_break(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

} // namespace

EmailSetupDialog::EmailSetupDialog(const QString& slug, const Actor& actor, QWidget* parent)
    : QDialog(parent), slug_(slug), actor_(actor), cfg_(inbox::load_config(slug))
{
    setWindowTitle(QStringLiteral("Connect your email — Document Inbox"));
    setMinimumWidth(480);
    _build();
    _load();
}

EmailSetupDialog::~EmailSetupDialog()
{
    test_job_.stop();
}

QString EmailSetupDialog::help_for_host(const QString& host)
{
    if (host == QLatin1String("imap.gmail.com"))
        return QStringLiteral("Gmail: turn on 2-Step Verification, then create an App Password at myaccount.google.com "
                              "→ Security → App passwords. Use that 16-char code below, not your normal password.");
    if (host == QLatin1String("outlook.office365.com"))
        return QStringLiteral("Outlook/Microsoft 365: create an app password at account.microsoft.com → Security → "
                              "Advanced security options. Use it below.");
    if (host == QLatin1String("imap.mail.yahoo.com"))
        return QStringLiteral("Yahoo: create an app password at login.yahoo.com → Account Security → Generate app "
                              "password.");
    return QStringLiteral("Most providers need an 'app-password' (a one-time code from your email security settings) "
                          "and IMAP enabled — your normal login password usually won't work.");
}

bool EmailSetupDialog::may_edit() const { return actor_.can(QLatin1String(inbox::SETTINGS_PERMISSION)); }

void EmailSetupDialog::_build()
{
    auto* root = new QVBoxLayout(this);
    root->setSpacing(12);

    auto* intro = new QLabel(QStringLiteral(
        "Point the inbox at a folder in <b>your own</b> mailbox. We read it <b>read-only</b> — invoices that arrive "
        "there flow in automatically. Your password never leaves this PC and nothing passes through our servers."));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(theme::at(QStringLiteral("text_secondary"))));
    root->addWidget(intro);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    enabled_ = new QCheckBox(QStringLiteral("Check this mailbox automatically"));
    form->addRow(QString(), enabled_);
    email_ = new QLineEdit;
    email_->setPlaceholderText(QStringLiteral("accounts@yoursociety.in"));
    guarded_connect(email_, &QLineEdit::editingFinished, this, &EmailSetupDialog::_autofill_host);
    form->addRow(QStringLiteral("Email"), email_);
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(QStringLiteral("app-password (not your normal password)"));
    form->addRow(QStringLiteral("App-password"), password_);

    auto* host_row = new QFrame;
    auto* host_layout = new QHBoxLayout(host_row);
    host_layout->setContentsMargins(0, 0, 0, 0);
    host_ = new QLineEdit;
    host_->setPlaceholderText(QStringLiteral("imap.yourprovider.com"));
    guarded_connect(host_, &QLineEdit::textChanged, this, &EmailSetupDialog::_update_help);
    host_layout->addWidget(host_, 1);
    host_layout->addWidget(new QLabel(QStringLiteral("Port")));
    port_ = new QSpinBox;
    port_->setRange(1, 65535);
    port_->setValue(993);
    // As wide as the style needs for its largest port, whatever the font and
    // the theme's padding; the host box takes the rest.
    port_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    host_layout->addWidget(port_);
    form->addRow(QStringLiteral("IMAP host"), host_row);
    folder_ = new QLineEdit;
    folder_->setPlaceholderText(QStringLiteral("INBOX  (or a label, e.g. Invoices)"));
    form->addRow(QStringLiteral("Folder / label"), folder_);
    root->addLayout(form);

    help_ = new QLabel;
    help_->setWordWrap(true);
    help_->setTextFormat(Qt::PlainText);
    help_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: %2; border-radius: 6px; padding: 8px;")
                             .arg(theme::at(QStringLiteral("warning")), theme::at(QStringLiteral("bg_input"))));
    root->addWidget(help_);

    // The server's own words appear here: plain text only.
    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(theme::at(QStringLiteral("text_secondary"))));
    root->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    test_btn_ = new QPushButton(QStringLiteral("Test Connection"));
    guarded_connect(test_btn_, &QPushButton::clicked, this, &EmailSetupDialog::_test);
    buttons->addWidget(test_btn_);
    buttons->addStretch();
    cancel_btn_ = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel_btn_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_btn_);
    save_btn_ = new QPushButton(QStringLiteral("Save"));
    guarded_connect(save_btn_, &QPushButton::clicked, this, [this] { _save(false); });
    buttons->addWidget(save_btn_);
    save_check_btn_ = new QPushButton(QStringLiteral("Save && Check Now")); // "&&" shows one "&"
    save_check_btn_->setObjectName(QStringLiteral("btn_primary"));
    guarded_connect(save_check_btn_, &QPushButton::clicked, this, [this] { _save(true); });
    buttons->addWidget(save_check_btn_);
    root->addLayout(buttons);

    if (!may_edit()) {
        for (QWidget* w : std::initializer_list<QWidget*>{enabled_, email_, password_, host_, port_, folder_, test_btn_,
                                                          save_btn_, save_check_btn_})
            w->setEnabled(false);
        status_->setText(email_setup_permission_sentence());
    }
}

void EmailSetupDialog::_load()
{
    enabled_->setChecked(cfg_.enabled);
    email_->setText(cfg_.email);
    password_->setText(cfg_.password);
    host_->setText(cfg_.host);
    port_->setValue(cfg_.port == 0 ? 993 : cfg_.port);
    folder_->setText(cfg_.folder.isEmpty() ? QStringLiteral("INBOX") : cfg_.folder);
    _update_help();
}

void EmailSetupDialog::_autofill_host()
{
    if (host_->text().trimmed().isEmpty()) {
        const auto [host, port] = inbox::guess_host(email_->text().trimmed());
        if (!host.isEmpty()) {
            host_->setText(host);
            port_->setValue(port);
        }
    }
    _update_help();
}

void EmailSetupDialog::_update_help() { help_->setText(help_for_host(host_->text().trimmed())); }

inbox::EmailConfig EmailSetupDialog::_collect()
{
    cfg_.enabled = enabled_->isChecked();
    cfg_.email = email_->text().trimmed();
    cfg_.password = password_->text();
    cfg_.host = host_->text().trimmed();
    cfg_.port = port_->value();
    const QString folder = folder_->text().trimmed();
    cfg_.folder = folder.isEmpty() ? QStringLiteral("INBOX") : folder;
    return cfg_;
}

QString EmailSetupDialog::form_problem() const
{
    if (has_line_break(folder_->text()))
        return inbox::folder_problem(QStringLiteral("\n"));
    if (has_line_break(email_->text()) || has_line_break(host_->text()))
        return QStringLiteral("The address and the host must not contain line breaks.");
    return QString();
}

void EmailSetupDialog::show_status(const QString& text, const QString& colour_key)
{
    status_->setText(text);
    status_->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(theme::at(colour_key)));
}

void EmailSetupDialog::_test()
{
    require_permission(actor_, QLatin1String(inbox::SETTINGS_PERMISSION), QStringLiteral("change the mailbox settings"));
    if (test_job_.running())
        return;
    if (const QString problem = form_problem(); !problem.isEmpty()) {
        show_status(QStringLiteral("✕ ") + problem, QStringLiteral("danger"));
        return;
    }
    const inbox::EmailConfig cfg = _collect();
    show_status(QStringLiteral("Testing…"), QStringLiteral("text_secondary"));
    test_btn_->setEnabled(false);
    test_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the mailbox test"),
        [cfg](const CancelToken& token) { return inbox::test_connection(cfg, token); },
        [this](const JobOutcome<std::pair<bool, QString>>& outcome) {
            test_job_ = Job();
            test_btn_->setEnabled(may_edit());
            if (!outcome.ok()) {
                show_status(QStringLiteral("✕ ") + outcome.error, QStringLiteral("danger"));
                return;
            }
            const auto& [ok, message] = *outcome.value;
            show_status((ok ? QStringLiteral("✓ ") : QStringLiteral("✕ ")) + message,
                        ok ? QStringLiteral("success") : QStringLiteral("danger"));
        });
}

void EmailSetupDialog::_save(bool fetch)
{
    require_permission(actor_, QLatin1String(inbox::SETTINGS_PERMISSION), QStringLiteral("change the mailbox settings"));
    if (const QString problem = form_problem(); !problem.isEmpty()) {
        show_status(QStringLiteral("✕ ") + problem, QStringLiteral("danger"));
        return;
    }
    _collect();
    if (cfg_.email.isEmpty() || cfg_.host.isEmpty()) {
        show_status(QStringLiteral("✕ Email and IMAP host are required."), QStringLiteral("danger"));
        return;
    }
    try {
        inbox::save_mailbox_settings(actor_, slug_, cfg_);
    } catch (const UserError& e) {
        show_status(QStringLiteral("✕ ") + e.message(), QStringLiteral("danger"));
        return;
    }
    fetch_after_ = fetch;
    accept();
}
