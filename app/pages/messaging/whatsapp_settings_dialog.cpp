#include "app/pages/messaging/whatsapp_settings_dialog.h"

#include "app/pages/messaging/messaging_dialog_parts.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/services/users/auth.h"
#include "ui/kit/combo_select.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using messaging_ui::colour;
namespace sk = settings_keys;

namespace {

QLineEdit* field(QWidget* parent, const QString& text, const QString& placeholder)
{
    auto* e = new QLineEdit(text, parent);
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(30);
    return e;
}

QWidget* page_with(QFormLayout*& form)
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 6, 0, 0);
    v->setSpacing(8);
    form = new QFormLayout;
    form->setSpacing(8);
    v->addLayout(form);
    return page;
}

void finish_page(QWidget* page, QFormLayout* form, QLabel* note)
{
    register_ui::centre_labels(form);
    auto* v = static_cast<QVBoxLayout*>(page->layout());
    v->addWidget(note);
    v->addStretch(1);
}

} // namespace

WhatsAppSettingsDialog::WhatsAppSettingsDialog(const Database& db, qint64 company_id, const Actor& actor, QWidget* parent)
    : QDialog(parent), db_(db), company_id_(company_id), settings_(db, company_id), actor_(actor)
{
    setWindowTitle(QStringLiteral("WhatsApp delivery settings"));
    setMinimumWidth(620);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(10);

    root->addWidget(messaging_ui::title_label(QStringLiteral("WhatsApp delivery settings")));
    root->addWidget(messaging_ui::note_label(
        QStringLiteral("<b>Meta Cloud API</b> (recommended) is the cheapest path — ~Re 0.15 per utility message, no "
                       "BSP markup, no monthly fee. Needs a WhatsApp Business Account in Meta dashboard + a utility "
                       "template approved by Meta (1-2 days from submit).<br><br><b>Twilio</b> is kept for back-compat "
                       "with older payment-reminders setups. New deployments should use Meta."),
        QStringLiteral("color:") + colour(QStringLiteral("text_secondary")) + QStringLiteral("; font-size:11px; background:")
            + colour(QStringLiteral("bg_hover"), QStringLiteral("#334155"))
            + QStringLiteral("; padding:8px; border-radius:6px;")));

    const WhatsAppConfig config = WhatsAppConfig::from_settings(settings_);

    auto* provider_row = new QHBoxLayout;
    provider_row->addWidget(new QLabel(QStringLiteral("Provider")));
    provider_ = new QComboBox;
    provider_->addItem(QStringLiteral("Meta Cloud API (recommended)"), QStringLiteral("meta"));
    provider_->addItem(QStringLiteral("Twilio (legacy)"), QStringLiteral("twilio"));
    select_combo_data_or_first(provider_, config.provider.isEmpty() ? QStringLiteral("meta") : config.provider);
    provider_row->addWidget(provider_, 1);
    root->addLayout(provider_row);
    connect(provider_, &QComboBox::currentIndexChanged, this, &WhatsAppSettingsDialog::_on_provider_changed);

    stack_ = new QStackedWidget;
    stack_->addWidget(_build_meta_page(config));
    stack_->addWidget(_build_twilio_page(config));
    stack_->setCurrentIndex(provider_->currentData().toString() == QLatin1String("meta") ? 0 : 1);
    root->addWidget(stack_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFixedHeight(32);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    save_btn_ = new QPushButton(QStringLiteral("Save"));
    save_btn_->setObjectName(QStringLiteral("btn_primary"));
    save_btn_->setFixedHeight(32);
    connect(save_btn_, &QPushButton::clicked, this, &WhatsAppSettingsDialog::_save);
    buttons->addWidget(cancel);
    buttons->addWidget(save_btn_);
    root->addLayout(buttons);

    save_btn_->setEnabled(actor_.can(QLatin1String(auth::EDIT_SETTINGS)));
}

QWidget* WhatsAppSettingsDialog::_build_meta_page(const WhatsAppConfig& config)
{
    QFormLayout* form = nullptr;
    QWidget* page = page_with(form);
    meta_access_token_ =
        messaging_ui::secret_edit(page, QStringLiteral("System User access token from Meta dashboard"),
                                  !config.access_token.isEmpty(), &access_token_edited_);
    meta_phone_number_id_ = field(page, config.phone_number_id,
                                  QStringLiteral("Phone number ID (numeric) — WhatsApp Manager → Phone numbers"));
    meta_template_name_ =
        field(page, config.template_name, QStringLiteral("Reminder template name (lowercase_underscored)"));
    meta_vp_template_ = field(page, settings_.get(QLatin1String(VP_TEMPLATE_KEY)).value_or(QString()),
                              QStringLiteral("Visitor-pass template name (separate template — recommended)"));
    QString lang = config.template_lang;
    if (lang.isEmpty())
        lang = settings_.get(QLatin1String(META_LANG_KEY)).value_or(QString());
    if (lang.isEmpty())
        lang = QStringLiteral("en");
    meta_lang_ = field(page, lang, QStringLiteral("en  /  en_US  /  hi …"));

    form->addRow(new QLabel(QStringLiteral("Access token")), meta_access_token_);
    form->addRow(new QLabel(QStringLiteral("Phone number ID")), meta_phone_number_id_);
    form->addRow(new QLabel(QStringLiteral("Reminder template")), meta_template_name_);
    form->addRow(new QLabel(QStringLiteral("Visitor-pass template")), meta_vp_template_);
    form->addRow(new QLabel(QStringLiteral("Template language")), meta_lang_);

    finish_page(page, form, messaging_ui::note_label(
                          QStringLiteral("Sign up at <a href=\"https://developers.facebook.com/docs/whatsapp/cloud-api/"
                                         "get-started\">Meta for Developers</a>. The access token + phone number ID "
                                         "live in <b>WhatsApp Manager</b>. Templates are submitted under <b>Message "
                                         "templates</b> — utility category for transactional messages. Approval "
                                         "typically takes 1-2 days."),
                          QStringLiteral("color:") + colour(QStringLiteral("text_secondary"))
                              + QStringLiteral("; font-size:10px;")));
    return page;
}

QWidget* WhatsAppSettingsDialog::_build_twilio_page(const WhatsAppConfig& config)
{
    QFormLayout* form = nullptr;
    QWidget* page = page_with(form);
    tw_account_sid_ = field(page, config.account_sid, QStringLiteral("Twilio Account SID — ACxxxxxxxx…"));
    tw_auth_token_ = messaging_ui::secret_edit(page, QStringLiteral("Twilio Auth Token"), !config.auth_token.isEmpty(),
                                               &auth_token_edited_);
    tw_from_number_ = field(page, config.from_number, QStringLiteral("WhatsApp sender number — +14155238886"));
    tw_template_sid_ = field(page, config.template_sid, QStringLiteral("Approved Content SID — HXxxxxxxxx…"));
    tw_template_name_ = field(page, config.template_name, QStringLiteral("Template name (informational)"));

    form->addRow(new QLabel(QStringLiteral("Account SID")), tw_account_sid_);
    form->addRow(new QLabel(QStringLiteral("Auth token")), tw_auth_token_);
    form->addRow(new QLabel(QStringLiteral("From number")), tw_from_number_);
    form->addRow(new QLabel(QStringLiteral("Template SID")), tw_template_sid_);
    form->addRow(new QLabel(QStringLiteral("Template name")), tw_template_name_);

    auto* note = new QLabel(QStringLiteral("Twilio is more expensive than Meta direct (~Re 1/msg vs Re 0.15). Kept here "
                                           "only so existing payment-reminders configs keep working."));
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    note->setStyleSheet(QStringLiteral("color:") + colour(QStringLiteral("warning")) + QStringLiteral("; font-size:10px;"));
    finish_page(page, form, note);
    return page;
}

void WhatsAppSettingsDialog::_on_provider_changed(int)
{
    stack_->setCurrentIndex(provider_->currentData().toString() == QLatin1String("meta") ? 0 : 1);
}

void WhatsAppSettingsDialog::_save()
{
    if (!require_permission(this, actor_, QLatin1String(auth::EDIT_SETTINGS)))
        return;
    QString prov = provider_->currentData().toString();
    if (prov.isEmpty())
        prov = QStringLiteral("meta");
    auto text = [](QLineEdit* e) { return e->text().trimmed(); };
    const QString lang = text(meta_lang_);

    SettingsService::Items items = {{QLatin1String(sk::WHATSAPP_PROVIDER), prov}};
    // A token is written only when the user typed one.
    if (access_token_edited_)
        items.append({QLatin1String(sk::WHATSAPP_META_ACCESS_TOKEN), text(meta_access_token_)});
    items.append({QLatin1String(sk::WHATSAPP_META_PHONE_NUMBER_ID), text(meta_phone_number_id_)});
    items.append({QLatin1String(META_LANG_KEY), lang.isEmpty() ? QStringLiteral("en") : lang});
    items.append({QLatin1String(sk::WHATSAPP_TEMPLATE_NAME),
                  prov == QLatin1String("meta") ? text(meta_template_name_) : text(tw_template_name_)});
    items.append({QLatin1String(VP_TEMPLATE_KEY), text(meta_vp_template_)});
    items.append({QLatin1String(sk::WHATSAPP_ACCOUNT_SID), text(tw_account_sid_)});
    if (auth_token_edited_)
        items.append({QLatin1String(sk::WHATSAPP_AUTH_TOKEN), text(tw_auth_token_)});
    items.append({QLatin1String(sk::WHATSAPP_FROM), text(tw_from_number_)});
    items.append({QLatin1String(sk::WHATSAPP_TEMPLATE_SID), text(tw_template_sid_)});

    // All keys in one transaction: all or none.
    acting(actor_, settings_).set_many(items);
    messaging_ui::plain_box(this, QMessageBox::Information, QStringLiteral("Saved"),
                            QStringLiteral("WhatsApp settings saved."));
    accept();
}
