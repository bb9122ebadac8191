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
using messaging_ui::SettingField;
namespace sk = settings_keys;

namespace {

const QStringList SMTP_FIELDS = {QLatin1String(sk::SMTP_HOST), QLatin1String(sk::SMTP_USER),
                                  QLatin1String(sk::SMTP_PASSWORD), QLatin1String(sk::SMTP_FROM_NAME),
                                  QLatin1String(sk::SMTP_FROM_EMAIL)};
const QString GMAIL_NOTE =
    QStringLiteral("📌 <b>Gmail users:</b> generate an App Password at "
                   "<a href=\"https://myaccount.google.com/apppasswords\">myaccount.google.com/apppasswords</a>"
                   " (requires 2FA enabled). Your normal Gmail password will NOT work.");
const QString SMS_NOTE =
    QStringLiteral("📌 <b>Indian SMS rules:</b> for transactional SMS you need DLT registration + an approved "
                   "template + a 6-char sender ID. For ad-hoc / informational broadcasts, leave Sender ID blank "
                   "and Fast2SMS uses a default route. Sign up: "
                   "<a href=\"https://www.fast2sms.com\">fast2sms.com</a>.");
const QStringList SMS_FIELDS = {QLatin1String(sk::SMS_API_KEY), QLatin1String(sk::SMS_SENDER_ID)};

QString help_style()
{
    return QStringLiteral("color:") + colour(QStringLiteral("text_secondary"))
        + QStringLiteral("; font-size:10px; background:") + colour(QStringLiteral("bg_hover"), QStringLiteral("#334155"))
        + QStringLiteral("; padding:8px; border-radius:6px;");
}

// A new tab's column and the form at its top (placed once its rows are in).
QVBoxLayout* tab_column(QWidget*& tab, QFormLayout*& form)
{
    tab = new QWidget;
    auto* v = new QVBoxLayout(tab);
    v->setSpacing(8);
    form = new QFormLayout;
    form->setSpacing(8);
    return v;
}

} // namespace

BroadcastSettingsDialog::BroadcastSettingsDialog(const CompanySession& session, QWidget* parent)
    : ChannelSettingsDialog(session, parent, QStringLiteral("Broadcast — Email & SMS settings"), 560,
                            QStringLiteral("⚙ Broadcast settings"))
{
    QVBoxLayout* root = root_;
    auto* hint = new QLabel(QStringLiteral("Per-society credentials. Stored on this machine only — they don't sync to "
                                           "any cloud yet. Each tab can be saved and tested independently."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:") + colour(QStringLiteral("text_secondary"))
                        + QStringLiteral("; font-size:11px;"));
    root->addWidget(hint);

    tabs_ = new QTabWidget;
    tabs_->addTab(build_email_tab(), QStringLiteral("Email (SMTP)"));
    tabs_->addTab(build_sms_tab(), QStringLiteral("SMS (Fast2SMS)"));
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
    for (QPushButton* b : {smtp_.save, smtp_.test, sms_.save, sms_.test})
        b->setEnabled(may_edit());
}

BroadcastSettingsDialog::~BroadcastSettingsDialog()
{
    test_job_.stop();
}

QWidget* BroadcastSettingsDialog::build_email_tab()
{
    const SmtpConfig cfg = settings_.smtp_config();
    QWidget* tab = nullptr;
    QFormLayout* form = nullptr;
    QVBoxLayout* v = tab_column(tab, form);

    fields_.add_rows(tab, form, {{QLatin1String(sk::SMTP_HOST), QStringLiteral("Host"), QStringLiteral("smtp.gmail.com"), cfg.host}});
    smtp_port_ = new QSpinBox(tab);
    smtp_port_->setRange(1, 65535);
    smtp_port_->setValue(cfg.port == 0 ? 465 : cfg.port);
    smtp_port_->setFixedHeight(30);
    form->addRow(new QLabel(QStringLiteral("Port")), smtp_port_);
    smtp_ssl_ = new QCheckBox(QStringLiteral("Use SSL (port 465). Uncheck for STARTTLS (port 587)."), tab);
    smtp_ssl_->setChecked(cfg.use_ssl);
    form->addRow(new QLabel, smtp_ssl_);
    fields_.add_rows(tab, form,
                     {{QLatin1String(sk::SMTP_USER), QStringLiteral("Username"), QStringLiteral("yourname@gmail.com"), cfg.user},
                      {QLatin1String(sk::SMTP_PASSWORD), QStringLiteral("Password"),
                       QStringLiteral("App Password — not your normal login"), cfg.password, SettingField::SecretAsTyped},
                      {QLatin1String(sk::SMTP_FROM_NAME), QStringLiteral("From name"),
                       QStringLiteral("Sunrise Apartments RWA"), cfg.from_name},
                      {QLatin1String(sk::SMTP_FROM_EMAIL), QStringLiteral("From email"),
                       QStringLiteral("(defaults to Username)"), cfg.from_email}});
    smtp_ = finish_tab(v, form, GMAIL_NOTE, QStringLiteral("test recipient email"), QStringLiteral("Send test email"),
                       &BroadcastSettingsDialog::save_smtp, &BroadcastSettingsDialog::test_smtp);
    return tab;
}

QWidget* BroadcastSettingsDialog::build_sms_tab()
{
    const SmsConfig cfg = settings_.sms_config();
    QWidget* tab = nullptr;
    QFormLayout* form = nullptr;
    QVBoxLayout* v = tab_column(tab, form);

    auto* provider = new QLabel(QStringLiteral("Provider: <b>Fast2SMS</b> (only supported in v0.1.2)"));
    provider->setTextFormat(Qt::RichText);
    provider->setStyleSheet(QStringLiteral("color:") + colour(QStringLiteral("text_secondary"))
                            + QStringLiteral("; font-size:11px;"));
    form->addRow(new QLabel, provider);
    fields_.add_rows(tab, form,
                     {{QLatin1String(sk::SMS_API_KEY), QStringLiteral("API key"),
                       QStringLiteral("Dev API key from fast2sms.com dashboard"), cfg.api_key, SettingField::Secret},
                      {QLatin1String(sk::SMS_SENDER_ID), QStringLiteral("Sender ID"),
                       QStringLiteral("6-char DLT sender (transactional only)"), cfg.sender_id}});
    field(QLatin1String(sk::SMS_SENDER_ID))->setMaxLength(6);
    sms_ = finish_tab(v, form, SMS_NOTE, QStringLiteral("test recipient number (10 digits)"),
                      QStringLiteral("Send test SMS"), &BroadcastSettingsDialog::save_sms,
                      &BroadcastSettingsDialog::test_sms);
    return tab;
}

BroadcastSettingsDialog::Actions BroadcastSettingsDialog::finish_tab(QVBoxLayout* v, QFormLayout* form,
                                                                    const QString& note_html,
                                                                    const QString& to_placeholder,
                                                                    const QString& test_text,
                                                                    void (BroadcastSettingsDialog::*save)(),
                                                                    void (BroadcastSettingsDialog::*test)())
{
    register_ui::centre_labels(form);
    v->addLayout(form);
    v->addWidget(messaging_ui::note_label(note_html, help_style()));

    Actions a;
    auto* row = new QHBoxLayout;
    a.save = new QPushButton(QStringLiteral("Save"));
    a.save->setObjectName(QStringLiteral("btn_primary"));
    a.save->setFixedHeight(32);
    a.to = new QLineEdit;
    a.to->setFixedHeight(32);
    a.to->setPlaceholderText(to_placeholder);
    a.test = new QPushButton(test_text);
    a.test->setFixedHeight(32);
    row->addWidget(a.save);
    row->addWidget(a.to, 2);
    row->addWidget(a.test);
    v->addLayout(row);
    connect(a.save, &QPushButton::clicked, this, save);
    connect(a.test, &QPushButton::clicked, this, test);
    v->addStretch(1);
    return a;
}

SettingsService::Items BroadcastSettingsDialog::smtp_items() const
{
    // The stored password stays unless the user typed a new one (as typed).
    SettingsService::Items items = fields_.items(SMTP_FIELDS);
    items.append({QLatin1String(sk::SMTP_PORT), QString::number(smtp_port_->value())});
    items.append({QLatin1String(sk::SMTP_USE_SSL), smtp_ssl_->isChecked() ? QStringLiteral("true") : QStringLiteral("false")});
    return items;
}

SettingsService::Items BroadcastSettingsDialog::sms_items(bool with_route) const
{
    SettingsService::Items items = {{QLatin1String(sk::SMS_PROVIDER), QStringLiteral("fast2sms")}};
    items.append(fields_.items({QLatin1String(sk::SMS_API_KEY)}));
    items.append({QLatin1String(sk::SMS_SENDER_ID), fields_.value(QLatin1String(sk::SMS_SENDER_ID)).toUpper()});
    if (with_route)
        items.append({QLatin1String(sk::SMS_ROUTE), QStringLiteral("q")});
    return items;
}

void BroadcastSettingsDialog::save_sms_quiet(bool with_route)
{
    store(sms_items(with_route));
}

void BroadcastSettingsDialog::save_smtp_quiet()
{
    store(smtp_items());
}

void BroadcastSettingsDialog::save_smtp()
{
    if (!check_permission())
        return;
    fields_.clear_focus(SMTP_FIELDS);
    save_smtp_quiet();
    messaging_ui::plain_box(this, QMessageBox::Information, QStringLiteral("Saved"), QStringLiteral("SMTP settings saved."));
}

void BroadcastSettingsDialog::save_sms()
{
    if (!check_permission())
        return;
    fields_.clear_focus(SMS_FIELDS);
    save_sms_quiet(true);
    messaging_ui::plain_box(this, QMessageBox::Information, QStringLiteral("Saved"), QStringLiteral("SMS settings saved."));
}

void BroadcastSettingsDialog::test_smtp()
{
    test_send(smtp_, QStringLiteral("Test email"), QStringLiteral("Enter a recipient email first."),
              QStringLiteral("SMTP test failed:"), [this] { save_smtp_quiet(); }, &messaging::send_test_email);
}

void BroadcastSettingsDialog::test_sms()
{
    test_send(sms_, QStringLiteral("Test SMS"), QStringLiteral("Enter a 10-digit mobile number first."),
              QStringLiteral("SMS test failed:"), [this] { save_sms_quiet(false); }, &messaging::send_test_sms);
}

void BroadcastSettingsDialog::test_send(const Actions& tab, const QString& what, const QString& no_recipient,
                                        const QString& failed_prefix, const std::function<void()>& save,
                                        std::function<void(const SettingsService&, const QString&)> send)
{
    if (is_busy() || !check_permission())
        return;
    const QString to = tab.to->text().trimmed();
    if (to.isEmpty()) {
        messaging_ui::plain_box(this, QMessageBox::Warning, what, no_recipient);
        return;
    }
    save();
    run_test(what, failed_prefix, to, std::move(send));
}

void BroadcastSettingsDialog::run_test(const QString& what, const QString& failed_prefix, const QString& to,
                                       std::function<void(const SettingsService&, const QString&)> send)
{
    // The worker reads the settings on its own connection and sends; the
    // outcome comes back once, on the GUI thread.
    test_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the test send"),
        [session = settings_.session(), to, send](const CancelToken&) {
            send(SettingsService(session), to);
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
