#pragma once
// The WhatsApp provider (Meta Cloud API or Twilio), its credentials, the
// template names and the template language, all saved together. Tokens are
// never shown: a saved one is only announced, and written again only when
// its field was edited.

#include "core/platform/actor.h"
#include "app/services/users/settings.h"
#include "app/services/messaging/whatsapp_config.h"
#include "core/platform/database.h"
#include "app/pages/common/widgets_fwd.h"
#include "app/pages/messaging/messaging_dialog_parts.h"

#include <QDialog>

class WhatsAppSettingsDialog : public ChannelSettingsDialog {
    Q_OBJECT
public:
    static constexpr char VP_TEMPLATE_KEY[] = "whatsapp_visitor_pass_template_name";
    static constexpr char META_LANG_KEY[] = "whatsapp_meta_template_lang";
    // The Twilio page's template name, stored under the one template name
    // setting when Twilio is the provider.
    static constexpr char TWILIO_TEMPLATE_NAME[] = "twilio_template_name";

    explicit WhatsAppSettingsDialog(const CompanySession& session, QWidget* parent = nullptr);

    QComboBox* provider() const { return provider_; }
    QStackedWidget* stack() const { return stack_; }
    QPushButton* save_button() const { return save_btn_; }

public Q_SLOTS:
private:
    void on_provider_changed(int index);
public:
    void on_save();

private:
    QWidget* build_meta_page(const WhatsAppConfig& config);
    QWidget* build_twilio_page(const WhatsAppConfig& config);

    QComboBox* provider_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QPushButton* save_btn_ = nullptr;
};
