/*
 * Lets the user pick one of two WhatsApp providers and edit the settings of both. The combo box
 * chooses which page of the stack is visible, but the fields of both pages live in the one fields_
 * map of the base class, so a save can reach them all. The constructor reads the stored
 * configuration once and fills both pages from it. on_save() checks the permission, gathers the
 * provider, the fields and the one shared template name into a single list, writes it in one go
 * and closes the dialog.
 */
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
using messaging_ui::SettingField;
namespace sk = settings_keys;

namespace {

// Hands back two things: the page, and through `form` the empty form inside it. The page has no
// parent yet; the stacked widget takes ownership when it is added.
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
    // Called after add_rows(), so the labels to centre are already on the form.
    register_ui::centre_labels(form);
    // The cast holds because page_with() gives its pages a QVBoxLayout; a page built another way
    // must do the same.
    auto* v = static_cast<QVBoxLayout*>(page->layout());
    v->addWidget(note);
    // The stretch takes up spare height, since the stack gives both pages the same size and their
    // row counts may differ.
    v->addStretch(1);
}

} // namespace

WhatsAppSettingsDialog::WhatsAppSettingsDialog(const CompanySession& session, QWidget* parent)
    : ChannelSettingsDialog(session, parent, QStringLiteral("WhatsApp delivery settings"), 620,
                            QStringLiteral("WhatsApp delivery settings"))
{
    QVBoxLayout* root = root_;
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
    // Selected before the signal is connected: on_provider_changed() uses stack_, which is still
    // null here. With no provider stored, Meta is offered.
    select_combo_data_or_first(provider_, config.provider.isEmpty() ? QStringLiteral("meta") : config.provider);
    provider_row->addWidget(provider_, 1);
    root->addLayout(provider_row);
    connect(provider_, &QComboBox::currentIndexChanged, this, &WhatsAppSettingsDialog::on_provider_changed);

    stack_ = new QStackedWidget;
    // The order fixes the page numbers: Meta is 0 and Twilio is 1, as both the line below and
    // on_provider_changed() assume.
    stack_->addWidget(build_meta_page(config));
    stack_->addWidget(build_twilio_page(config));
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
    connect(save_btn_, &QPushButton::clicked, this, &WhatsAppSettingsDialog::on_save);
    buttons->addWidget(cancel);
    buttons->addWidget(save_btn_);
    root->addLayout(buttons);

    // A user without the permission can open and read the dialog but not press Save. on_save()
    // asks again, because it is public and can be called without the button.
    save_btn_->setEnabled(may_edit());
}

QWidget* WhatsAppSettingsDialog::build_meta_page(const WhatsAppConfig& config)
{
    QFormLayout* form = nullptr;
    QWidget* page = page_with(form);
    // The language is taken from the first source that has one: the loaded configuration, then the
    // setting itself, then "en". The field is therefore never blank when the dialog opens.
    QString lang = config.template_lang;
    if (lang.isEmpty())
        lang = settings_.get(QLatin1String(META_LANG_KEY)).value_or(QString());
    if (lang.isEmpty())
        lang = QStringLiteral("en");
    // Only the access token is marked Secret; the other entries leave the kind out and get its
    // default, Text, so their stored values are shown. The visitor-pass template is read straight
    // from the settings, unlike the values around it, which come from `config`.
    fields_.add_rows(
        page, form,
        {{QLatin1String(sk::WHATSAPP_META_ACCESS_TOKEN), QStringLiteral("Access token"),
          QStringLiteral("System User access token from Meta dashboard"), config.access_token, SettingField::Secret},
         {QLatin1String(sk::WHATSAPP_META_PHONE_NUMBER_ID), QStringLiteral("Phone number ID"),
          QStringLiteral("Phone number ID (numeric) — WhatsApp Manager → Phone numbers"), config.phone_number_id},
         {QLatin1String(sk::WHATSAPP_TEMPLATE_NAME), QStringLiteral("Reminder template"),
          QStringLiteral("Reminder template name (lowercase_underscored)"), config.template_name},
         {QLatin1String(VP_TEMPLATE_KEY), QStringLiteral("Visitor-pass template"),
          QStringLiteral("Visitor-pass template name (separate template — recommended)"),
          settings_.get(QLatin1String(VP_TEMPLATE_KEY)).value_or(QString())},
         {QLatin1String(META_LANG_KEY), QStringLiteral("Template language"), QStringLiteral("en  /  en_US  /  hi …"),
          lang}});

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

QWidget* WhatsAppSettingsDialog::build_twilio_page(const WhatsAppConfig& config)
{
    QFormLayout* form = nullptr;
    QWidget* page = page_with(form);
    // The template name has a key of its own here because both pages share one map: under the Meta
    // page's key the second field would replace the first. That key serves only to find the field;
    // on_save() does not write a setting under it. Both name fields start with the same stored
    // name.
    fields_.add_rows(
        page, form,
        {{QLatin1String(sk::WHATSAPP_ACCOUNT_SID), QStringLiteral("Account SID"),
          QStringLiteral("Twilio Account SID — ACxxxxxxxx…"), config.account_sid},
         {QLatin1String(sk::WHATSAPP_AUTH_TOKEN), QStringLiteral("Auth token"), QStringLiteral("Twilio Auth Token"),
          config.auth_token, SettingField::Secret},
         {QLatin1String(sk::WHATSAPP_FROM), QStringLiteral("From number"),
          QStringLiteral("WhatsApp sender number — +14155238886"), config.from_number},
         {QLatin1String(sk::WHATSAPP_TEMPLATE_SID), QStringLiteral("Template SID"),
          QStringLiteral("Approved Content SID — HXxxxxxxxx…"), config.template_sid},
         {QLatin1String(TWILIO_TEMPLATE_NAME), QStringLiteral("Template name"),
          QStringLiteral("Template name (informational)"), config.template_name}});

    auto* note = new QLabel(QStringLiteral("Twilio is more expensive than Meta direct (~Re 1/msg vs Re 0.15). Kept here "
                                           "only so existing payment-reminders configs keep working."));
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    note->setStyleSheet(QStringLiteral("color:") + colour(QStringLiteral("warning")) + QStringLiteral("; font-size:10px;"));
    finish_page(page, form, note);
    return page;
}

void WhatsAppSettingsDialog::on_provider_changed(int)
{
    stack_->setCurrentIndex(provider_->currentData().toString() == QLatin1String("meta") ? 0 : 1);
}

void WhatsAppSettingsDialog::on_save()
{
    if (!check_permission())
        return;
    // The provider saved is the one selected in the combo box, whose item data holds the stored
    // code rather than the label.
    QString prov = provider_->currentData().toString();
    if (prov.isEmpty())
        prov = QStringLiteral("meta");
    const QString lang = fields_.value(QLatin1String(META_LANG_KEY));
    // There is one template name setting but two fields for it, and the visible page wins. With
    // "due_a" on the Meta page, "due_b" on the Twilio page and Twilio selected, "due_b" is stored
    // and "due_a" is dropped.
    const QString template_name = fields_.value(prov == QLatin1String("meta") ? QLatin1String(sk::WHATSAPP_TEMPLATE_NAME)
                                                                              : QLatin1String(TWILIO_TEMPLATE_NAME));

    SettingsService::Items items = {{QLatin1String(sk::WHATSAPP_PROVIDER), prov}};
    // A token is written only when the user typed one.
    items.append(fields_.items({QLatin1String(sk::WHATSAPP_META_ACCESS_TOKEN),
                                QLatin1String(sk::WHATSAPP_META_PHONE_NUMBER_ID)}));
    // value() trims, so a field of blanks counts as empty too and is stored as "en".
    items.append({QLatin1String(META_LANG_KEY), lang.isEmpty() ? QStringLiteral("en") : lang});
    items.append({QLatin1String(sk::WHATSAPP_TEMPLATE_NAME), template_name});
    // The credentials of both providers are written whichever one is selected, so changing the
    // provider does not lose the other's account. The auth token is again left out unless it was
    // typed.
    items.append(fields_.items({QLatin1String(VP_TEMPLATE_KEY), QLatin1String(sk::WHATSAPP_ACCOUNT_SID),
                                QLatin1String(sk::WHATSAPP_AUTH_TOKEN), QLatin1String(sk::WHATSAPP_FROM),
                                QLatin1String(sk::WHATSAPP_TEMPLATE_SID)}));

    // All keys in one transaction: all or none.
    acting(actor_, settings_).set_many(items);
    // Reached only when the write did not throw. The box waits for OK and then the dialog closes,
    // so the typed tokens need no reset as in store().
    messaging_ui::plain_box(this, QMessageBox::Information, QStringLiteral("Saved"),
                            QStringLiteral("WhatsApp settings saved."));
    accept();
}
