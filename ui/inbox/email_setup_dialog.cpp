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
    build_page();
    load_settings();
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

void EmailSetupDialog::build_page()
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
    ui_.enabled_box = new QCheckBox(QStringLiteral("Check this mailbox automatically"));
    form->addRow(QString(), ui_.enabled_box);
    ui_.email_edit = new QLineEdit;
    ui_.email_edit->setPlaceholderText(QStringLiteral("accounts@yoursociety.in"));
    guarded_connect(ui_.email_edit, &QLineEdit::editingFinished, this, &EmailSetupDialog::autofill_host);
    form->addRow(QStringLiteral("Email"), ui_.email_edit);
    ui_.password_edit = new QLineEdit;
    ui_.password_edit->setEchoMode(QLineEdit::Password);
    ui_.password_edit->setPlaceholderText(QStringLiteral("app-password (not your normal password)"));
    form->addRow(QStringLiteral("App-password"), ui_.password_edit);

    auto* host_row = new QFrame;
    auto* host_layout = new QHBoxLayout(host_row);
    host_layout->setContentsMargins(0, 0, 0, 0);
    ui_.host_edit = new QLineEdit;
    ui_.host_edit->setPlaceholderText(QStringLiteral("imap.yourprovider.com"));
    guarded_connect(ui_.host_edit, &QLineEdit::textChanged, this, &EmailSetupDialog::update_help);
    host_layout->addWidget(ui_.host_edit, 1);
    host_layout->addWidget(new QLabel(QStringLiteral("Port")));
    ui_.port_box = new QSpinBox;
    ui_.port_box->setRange(1, 65535);
    ui_.port_box->setValue(993);
    // As wide as the style needs for its largest port, whatever the font and
    // the theme's padding; the host box takes the rest.
    ui_.port_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    host_layout->addWidget(ui_.port_box);
    form->addRow(QStringLiteral("IMAP host"), host_row);
    ui_.folder_edit = new QLineEdit;
    ui_.folder_edit->setPlaceholderText(QStringLiteral("INBOX  (or a label, e.g. Invoices)"));
    form->addRow(QStringLiteral("Folder / label"), ui_.folder_edit);
    root->addLayout(form);

    ui_.help_label = new QLabel;
    ui_.help_label->setWordWrap(true);
    ui_.help_label->setTextFormat(Qt::PlainText);
    ui_.help_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; background: %2; border-radius: 6px; padding: 8px;")
            .arg(theme::at(QStringLiteral("warning")), theme::at(QStringLiteral("bg_input"))));
    root->addWidget(ui_.help_label);

    // The server's own words appear here: plain text only.
    ui_.status_label = new QLabel;
    ui_.status_label->setWordWrap(true);
    ui_.status_label->setTextFormat(Qt::PlainText);
    ui_.status_label->setStyleSheet(
        QStringLiteral("font-size: 11px; color: %1;").arg(theme::at(QStringLiteral("text_secondary"))));
    root->addWidget(ui_.status_label);

    auto* buttons = new QHBoxLayout;
    ui_.test_button = new QPushButton(QStringLiteral("Test Connection"));
    guarded_connect(ui_.test_button, &QPushButton::clicked, this, &EmailSetupDialog::send_test);
    buttons->addWidget(ui_.test_button);
    buttons->addStretch();
    ui_.cancel_button = new QPushButton(QStringLiteral("Cancel"));
    connect(ui_.cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ui_.cancel_button);
    ui_.save_button = new QPushButton(QStringLiteral("Save"));
    guarded_connect(ui_.save_button, &QPushButton::clicked, this, [this] { on_save(false); });
    buttons->addWidget(ui_.save_button);
    ui_.save_and_check_button = new QPushButton(QStringLiteral("Save && Check Now")); // "&&" shows one "&"
    ui_.save_and_check_button->setObjectName(QStringLiteral("btn_primary"));
    guarded_connect(ui_.save_and_check_button, &QPushButton::clicked, this, [this] { on_save(true); });
    buttons->addWidget(ui_.save_and_check_button);
    root->addLayout(buttons);

    if (!may_edit()) {
        for (QWidget* w : std::initializer_list<QWidget*>{ui_.enabled_box, ui_.email_edit, ui_.password_edit,
                                                          ui_.host_edit, ui_.port_box, ui_.folder_edit, ui_.test_button,
                                                          ui_.save_button, ui_.save_and_check_button})
            w->setEnabled(false);
        ui_.status_label->setText(email_setup_permission_sentence());
    }
}

void EmailSetupDialog::load_settings()
{
    ui_.enabled_box->setChecked(cfg_.enabled);
    ui_.email_edit->setText(cfg_.email);
    ui_.password_edit->setText(cfg_.password);
    ui_.host_edit->setText(cfg_.host);
    ui_.port_box->setValue(cfg_.port == 0 ? 993 : cfg_.port);
    ui_.folder_edit->setText(cfg_.folder.isEmpty() ? QStringLiteral("INBOX") : cfg_.folder);
    update_help();
}

void EmailSetupDialog::autofill_host()
{
    if (ui_.host_edit->text().trimmed().isEmpty()) {
        const auto [host, port] = inbox::guess_host(ui_.email_edit->text().trimmed());
        if (!host.isEmpty()) {
            ui_.host_edit->setText(host);
            ui_.port_box->setValue(port);
        }
    }
    update_help();
}

void EmailSetupDialog::update_help() { ui_.help_label->setText(help_for_host(ui_.host_edit->text().trimmed())); }

inbox::EmailConfig EmailSetupDialog::collect()
{
    cfg_.enabled = ui_.enabled_box->isChecked();
    cfg_.email = ui_.email_edit->text().trimmed();
    cfg_.password = ui_.password_edit->text();
    cfg_.host = ui_.host_edit->text().trimmed();
    cfg_.port = ui_.port_box->value();
    const QString folder = ui_.folder_edit->text().trimmed();
    cfg_.folder = folder.isEmpty() ? QStringLiteral("INBOX") : folder;
    return cfg_;
}

QString EmailSetupDialog::form_problem() const
{
    if (has_line_break(ui_.folder_edit->text()))
        return inbox::folder_problem(QStringLiteral("\n"));
    if (has_line_break(ui_.email_edit->text()) || has_line_break(ui_.host_edit->text()))
        return QStringLiteral("The address and the host must not contain line breaks.");
    return QString();
}

void EmailSetupDialog::show_status(const QString& text, const QString& colour_key)
{
    ui_.status_label->setText(text);
    ui_.status_label->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(theme::at(colour_key)));
}

void EmailSetupDialog::send_test()
{
    require_permission(actor_, QLatin1String(inbox::SETTINGS_PERMISSION), QStringLiteral("change the mailbox settings"));
    if (test_job_.running())
        return;
    if (const QString problem = form_problem(); !problem.isEmpty()) {
        show_status(QStringLiteral("✕ ") + problem, QStringLiteral("danger"));
        return;
    }
    const inbox::EmailConfig cfg = collect();
    show_status(QStringLiteral("Testing…"), QStringLiteral("text_secondary"));
    ui_.test_button->setEnabled(false);
    test_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the mailbox test"),
        [cfg](const CancelToken& token) { return inbox::test_connection(cfg, token); },
        [this](const JobOutcome<std::pair<bool, QString>>& outcome) {
            test_job_ = Job();
            ui_.test_button->setEnabled(may_edit());
            if (!outcome.ok()) {
                show_status(QStringLiteral("✕ ") + outcome.error, QStringLiteral("danger"));
                return;
            }
            const auto& [ok, message] = *outcome.value;
            show_status((ok ? QStringLiteral("✓ ") : QStringLiteral("✕ ")) + message,
                        ok ? QStringLiteral("success") : QStringLiteral("danger"));
        });
}

void EmailSetupDialog::on_save(bool fetch)
{
    require_permission(actor_, QLatin1String(inbox::SETTINGS_PERMISSION), QStringLiteral("change the mailbox settings"));
    if (const QString problem = form_problem(); !problem.isEmpty()) {
        show_status(QStringLiteral("✕ ") + problem, QStringLiteral("danger"));
        return;
    }
    collect();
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
