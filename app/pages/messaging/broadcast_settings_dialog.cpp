#include "app/pages/messaging/broadcast_settings_dialog.h"

#include "app/pages/messaging/messaging_dialog_parts.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/services/users/auth.h"
#include "app/services/messaging/messaging_test_send.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using messaging_ui::colour;
namespace sk = settings_keys;

namespace {

const QString PASSWORD_PLACEHOLDER = QStringLiteral("App Password — not your normal login");
const QString API_KEY_PLACEHOLDER = QStringLiteral("Dev API key from fast2sms.com dashboard");

QLineEdit* line_edit(QWidget* parent, const QString& text, const QString& placeholder)
{
    auto* e = new QLineEdit(text, parent);
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(30);
    return e;
}

QString help_style()
{
    return QStringLiteral("color:") + colour(QStringLiteral("text_secondary"))
        + QStringLiteral("; font-size:10px; background:") + colour(QStringLiteral("bg_hover"), QStringLiteral("#334155"))
        + QStringLiteral("; padding:8px; border-radius:6px;");
}

// A tab's foot: Save, the test recipient and the test button.
void add_action_row(QVBoxLayout* v, const QString& to_placeholder, const QString& test_text, QPushButton** save,
                    QLineEdit** to, QPushButton** test)
{
    auto* row = new QHBoxLayout;
    *save = new QPushButton(QStringLiteral("Save"));
    (*save)->setObjectName(QStringLiteral("btn_primary"));
    (*save)->setFixedHeight(32);
    *to = new QLineEdit;
    (*to)->setFixedHeight(32);
    (*to)->setPlaceholderText(to_placeholder);
    *test = new QPushButton(test_text);
    (*test)->setFixedHeight(32);
    row->addWidget(*save);
    row->addWidget(*to, 2);
    row->addWidget(*test);
    v->addLayout(row);
}

} // namespace

BroadcastSettingsDialog::BroadcastSettingsDialog(const Database& db, qint64 company_id, const Actor& actor, QWidget* parent)
    : QDialog(parent), db_(db), company_id_(company_id), settings_(db, company_id), actor_(actor)
{
    setWindowTitle(QStringLiteral("Broadcast — Email & SMS settings"));
    setMinimumWidth(560);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(10);

    root->addWidget(messaging_ui::title_label(QStringLiteral("⚙ Broadcast settings")));
    auto* hint = new QLabel(QStringLiteral("Per-society credentials. Stored on this machine only — they don't sync to "
                                           "any cloud yet. Each tab can be saved and tested independently."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:") + colour(QStringLiteral("text_secondary"))
                        + QStringLiteral("; font-size:11px;"));
    root->addWidget(hint);

    tabs_ = new QTabWidget;
    tabs_->addTab(_build_email_tab(), QStringLiteral("Email (SMTP)"));
    tabs_->addTab(_build_sms_tab(), QStringLiteral("SMS (Fast2SMS)"));
    root->addWidget(tabs_, 1);

    // What a running test send shows.
    auto* busy_row = new QHBoxLayout;
    busy_label_ = new QLabel;
    busy_bar_ = new QProgressBar;
    busy_bar_->setRange(0, 0);
    busy_bar_->setFixedHeight(8);
    busy_bar_->setTextVisible(false);
    busy_row->addWidget(busy_label_);
    busy_row->addWidget(busy_bar_, 1);
    busy_label_->hide();
    busy_bar_->hide();
    root->addLayout(busy_row);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    close_btn_ = new QPushButton(QStringLiteral("Close"));
    connect(close_btn_, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close_btn_);
    root->addLayout(bottom);

    // Saving (and so testing) needs edit_settings.
    const bool editable = actor_.can(QLatin1String(auth::EDIT_SETTINGS));
    for (QPushButton* b : {smtp_save_btn_, smtp_test_btn_, sms_save_btn_, sms_test_btn_})
        b->setEnabled(editable);
}

BroadcastSettingsDialog::~BroadcastSettingsDialog()
{
    test_job_.stop();
}

QWidget* BroadcastSettingsDialog::_build_email_tab()
{
    const SmtpConfig cfg = settings_.smtp_config();
    auto* tab = new QWidget;
    auto* v = new QVBoxLayout(tab);
    v->setSpacing(8);
    auto* form = new QFormLayout;
    form->setSpacing(8);

    smtp_host_ = line_edit(tab, cfg.host, QStringLiteral("smtp.gmail.com"));
    smtp_port_ = new QSpinBox(tab);
    smtp_port_->setRange(1, 65535);
    smtp_port_->setValue(cfg.port == 0 ? 465 : cfg.port);
    smtp_port_->setFixedHeight(30);
    smtp_ssl_ = new QCheckBox(QStringLiteral("Use SSL (port 465). Uncheck for STARTTLS (port 587)."), tab);
    smtp_ssl_->setChecked(cfg.use_ssl);
    smtp_user_ = line_edit(tab, cfg.user, QStringLiteral("yourname@gmail.com"));
    smtp_password_ = messaging_ui::secret_edit(tab, PASSWORD_PLACEHOLDER, !cfg.password.isEmpty(),
                                               &smtp_password_edited_);
    smtp_from_name_ = line_edit(tab, cfg.from_name, QStringLiteral("Sunrise Apartments RWA"));
    smtp_from_email_ = line_edit(tab, cfg.from_email, QStringLiteral("(defaults to Username)"));

    form->addRow(new QLabel(QStringLiteral("Host")), smtp_host_);
    form->addRow(new QLabel(QStringLiteral("Port")), smtp_port_);
    form->addRow(new QLabel, smtp_ssl_);
    form->addRow(new QLabel(QStringLiteral("Username")), smtp_user_);
    form->addRow(new QLabel(QStringLiteral("Password")), smtp_password_);
    form->addRow(new QLabel(QStringLiteral("From name")), smtp_from_name_);
    form->addRow(new QLabel(QStringLiteral("From email")), smtp_from_email_);
    register_ui::centre_labels(form);
    v->addLayout(form);

    v->addWidget(messaging_ui::note_label(
        QStringLiteral("📌 <b>Gmail users:</b> generate an App Password at "
                       "<a href=\"https://myaccount.google.com/apppasswords\">myaccount.google.com/apppasswords</a>"
                       " (requires 2FA enabled). Your normal Gmail password will NOT work."),
        help_style()));

    add_action_row(v, QStringLiteral("test recipient email"), QStringLiteral("Send test email"), &smtp_save_btn_,
                   &smtp_test_to_, &smtp_test_btn_);
    connect(smtp_save_btn_, &QPushButton::clicked, this, &BroadcastSettingsDialog::_save_smtp);
    connect(smtp_test_btn_, &QPushButton::clicked, this, &BroadcastSettingsDialog::_test_smtp);
    v->addStretch(1);
    return tab;
}

QWidget* BroadcastSettingsDialog::_build_sms_tab()
{
    const SmsConfig cfg = settings_.sms_config();
    auto* tab = new QWidget;
    auto* v = new QVBoxLayout(tab);
    v->setSpacing(8);
    auto* form = new QFormLayout;
    form->setSpacing(8);

    auto* provider = new QLabel(QStringLiteral("Provider: <b>Fast2SMS</b> (only supported in v0.1.2)"));
    provider->setTextFormat(Qt::RichText);
    provider->setStyleSheet(QStringLiteral("color:") + colour(QStringLiteral("text_secondary"))
                            + QStringLiteral("; font-size:11px;"));
    sms_api_key_ =
        messaging_ui::secret_edit(tab, API_KEY_PLACEHOLDER, !cfg.api_key.isEmpty(), &sms_api_key_edited_);
    sms_sender_id_ = line_edit(tab, cfg.sender_id, QStringLiteral("6-char DLT sender (transactional only)"));
    sms_sender_id_->setMaxLength(6);

    form->addRow(new QLabel, provider);
    form->addRow(new QLabel(QStringLiteral("API key")), sms_api_key_);
    form->addRow(new QLabel(QStringLiteral("Sender ID")), sms_sender_id_);
    register_ui::centre_labels(form);
    v->addLayout(form);

    v->addWidget(messaging_ui::note_label(
        QStringLiteral("📌 <b>Indian SMS rules:</b> for transactional SMS you need DLT registration + an approved "
                       "template + a 6-char sender ID. For ad-hoc / informational broadcasts, leave Sender ID blank "
                       "and Fast2SMS uses a default route. Sign up: "
                       "<a href=\"https://www.fast2sms.com\">fast2sms.com</a>."),
        help_style()));

    add_action_row(v, QStringLiteral("test recipient number (10 digits)"), QStringLiteral("Send test SMS"),
                   &sms_save_btn_, &sms_test_to_, &sms_test_btn_);
    connect(sms_save_btn_, &QPushButton::clicked, this, &BroadcastSettingsDialog::_save_sms);
    connect(sms_test_btn_, &QPushButton::clicked, this, &BroadcastSettingsDialog::_test_sms);
    v->addStretch(1);
    return tab;
}

SettingsService::Items BroadcastSettingsDialog::smtp_items() const
{
    SettingsService::Items items = {
        {QLatin1String(sk::SMTP_HOST), smtp_host_->text().trimmed()},
        {QLatin1String(sk::SMTP_PORT), QString::number(smtp_port_->value())},
        {QLatin1String(sk::SMTP_USE_SSL), smtp_ssl_->isChecked() ? QStringLiteral("true") : QStringLiteral("false")},
        {QLatin1String(sk::SMTP_USER), smtp_user_->text().trimmed()},
    };
    // The stored password stays unless the user typed a new one (as typed).
    if (smtp_password_edited_)
        items.append({QLatin1String(sk::SMTP_PASSWORD), smtp_password_->text()});
    items.append({QLatin1String(sk::SMTP_FROM_NAME), smtp_from_name_->text().trimmed()});
    items.append({QLatin1String(sk::SMTP_FROM_EMAIL), smtp_from_email_->text().trimmed()});
    return items;
}

SettingsService::Items BroadcastSettingsDialog::sms_items(bool with_route) const
{
    SettingsService::Items items = {{QLatin1String(sk::SMS_PROVIDER), QStringLiteral("fast2sms")}};
    if (sms_api_key_edited_)
        items.append({QLatin1String(sk::SMS_API_KEY), sms_api_key_->text().trimmed()});
    items.append({QLatin1String(sk::SMS_SENDER_ID), sms_sender_id_->text().trimmed().toUpper()});
    if (with_route)
        items.append({QLatin1String(sk::SMS_ROUTE), QStringLiteral("q")});
    return items;
}

void BroadcastSettingsDialog::_save_smtp_quiet()
{
    acting(actor_, settings_).set_many(smtp_items());
    if (smtp_password_edited_)
        messaging_ui::secret_saved(smtp_password_, &smtp_password_edited_, PASSWORD_PLACEHOLDER,
                                   !smtp_password_->text().isEmpty());
}

void BroadcastSettingsDialog::_save_smtp()
{
    if (!require_permission(this, actor_, QLatin1String(auth::EDIT_SETTINGS)))
        return;
    for (QLineEdit* e : {smtp_host_, smtp_user_, smtp_password_, smtp_from_name_, smtp_from_email_})
        e->clearFocus();
    _save_smtp_quiet();
    messaging_ui::plain_box(this, QMessageBox::Information, QStringLiteral("Saved"), QStringLiteral("SMTP settings saved."));
}

void BroadcastSettingsDialog::_save_sms()
{
    if (!require_permission(this, actor_, QLatin1String(auth::EDIT_SETTINGS)))
        return;
    for (QLineEdit* e : {sms_api_key_, sms_sender_id_})
        e->clearFocus();
    acting(actor_, settings_).set_many(sms_items(true));
    if (sms_api_key_edited_)
        messaging_ui::secret_saved(sms_api_key_, &sms_api_key_edited_, API_KEY_PLACEHOLDER,
                                   !sms_api_key_->text().trimmed().isEmpty());
    messaging_ui::plain_box(this, QMessageBox::Information, QStringLiteral("Saved"), QStringLiteral("SMS settings saved."));
}

void BroadcastSettingsDialog::_test_smtp()
{
    if (is_busy() || !require_permission(this, actor_, QLatin1String(auth::EDIT_SETTINGS)))
        return;
    const QString to = smtp_test_to_->text().trimmed();
    if (to.isEmpty()) {
        messaging_ui::plain_box(this, QMessageBox::Warning, QStringLiteral("Test email"),
                                QStringLiteral("Enter a recipient email first."));
        return;
    }
    _save_smtp_quiet();
    run_test(QStringLiteral("Test email"), QStringLiteral("SMTP test failed:"), to, &messaging::send_test_email);
}

void BroadcastSettingsDialog::_test_sms()
{
    if (is_busy() || !require_permission(this, actor_, QLatin1String(auth::EDIT_SETTINGS)))
        return;
    const QString to = sms_test_to_->text().trimmed();
    if (to.isEmpty()) {
        messaging_ui::plain_box(this, QMessageBox::Warning, QStringLiteral("Test SMS"),
                                QStringLiteral("Enter a 10-digit mobile number first."));
        return;
    }
    acting(actor_, settings_).set_many(sms_items(false));
    if (sms_api_key_edited_)
        messaging_ui::secret_saved(sms_api_key_, &sms_api_key_edited_, API_KEY_PLACEHOLDER,
                                   !sms_api_key_->text().trimmed().isEmpty());
    run_test(QStringLiteral("Test SMS"), QStringLiteral("SMS test failed:"), to, &messaging::send_test_sms);
}

void BroadcastSettingsDialog::run_test(const QString& what, const QString& failed_prefix, const QString& to,
                                       std::function<void(const SettingsService&, const QString&)> send)
{
    // The worker reads the settings on its own connection and sends; the
    // outcome comes back once, on the GUI thread.
    const Database db = db_;
    const qint64 company = company_id_;
    test_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the test send"),
        [db, company, to, send](const CancelToken&) {
            send(SettingsService(db, company), to);
            return true;
        },
        [this, what, failed_prefix, to](const JobOutcome<bool>& sent) {
            test_job_ = Job();
            set_busy(false);
            if (!sent.ok()) {
                const QString error = sent.error.trimmed().isEmpty() ? QStringLiteral("The send failed without a reason.")
                                                                     : sent.error;
                messaging_ui::plain_box(this, QMessageBox::Critical, QStringLiteral("Test failed"),
                                        failed_prefix + QStringLiteral("\n\n") + error);
            } else {
                messaging_ui::plain_box(this, QMessageBox::Information, QStringLiteral("Test sent"),
                                        what + QStringLiteral(" sent to ") + to + QLatin1Char('.'));
            }
        });
    set_busy(true, QStringLiteral("Sending ") + what.toLower() + QStringLiteral("…"));
}

void BroadcastSettingsDialog::set_busy(bool busy, const QString& text)
{
    busy_label_->setText(text);
    busy_label_->setVisible(busy);
    busy_bar_->setVisible(busy);
    tabs_->setEnabled(!busy);
    close_btn_->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void BroadcastSettingsDialog::reject()
{
    if (!is_busy())
        QDialog::reject();
}

void BroadcastSettingsDialog::closeEvent(QCloseEvent* event)
{
    if (is_busy())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
