#pragma once
// The WhatsApp provider (Meta Cloud API or Twilio), its credentials, the
// template names and the template language, all saved together. Tokens are
// never shown: a saved one is only announced, and written again only when
// its field was edited.

#include "core/platform/actor.h"
#include "app/services/society/settings.h"
#include "app/services/messaging/whatsapp_config.h"
#include "core/platform/database.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>

class WhatsAppSettingsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr char VP_TEMPLATE_KEY[] = "whatsapp_visitor_pass_template_name";
    static constexpr char META_LANG_KEY[] = "whatsapp_meta_template_lang";

    WhatsAppSettingsDialog(const Database& db, qint64 company_id, const Actor& actor, QWidget* parent = nullptr);

    QComboBox* provider() const { return provider_; }
    QStackedWidget* stack() const { return stack_; }
    QLineEdit* meta_access_token() const { return meta_access_token_; }
    QLineEdit* meta_phone_number_id() const { return meta_phone_number_id_; }
    QLineEdit* meta_template_name() const { return meta_template_name_; }
    QLineEdit* meta_vp_template() const { return meta_vp_template_; }
    QLineEdit* meta_lang() const { return meta_lang_; }
    QLineEdit* tw_account_sid() const { return tw_account_sid_; }
    QLineEdit* tw_auth_token() const { return tw_auth_token_; }
    QLineEdit* tw_from_number() const { return tw_from_number_; }
    QLineEdit* tw_template_sid() const { return tw_template_sid_; }
    QLineEdit* tw_template_name() const { return tw_template_name_; }
    QPushButton* save_button() const { return save_btn_; }

public Q_SLOTS:
    void _on_provider_changed(int index);
    void _save();

private:
    QWidget* _build_meta_page(const WhatsAppConfig& config);
    QWidget* _build_twilio_page(const WhatsAppConfig& config);

    Database db_;
    qint64 company_id_;
    SettingsService settings_;

    QComboBox* provider_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLineEdit* meta_access_token_ = nullptr;
    QLineEdit* meta_phone_number_id_ = nullptr;
    QLineEdit* meta_template_name_ = nullptr;
    QLineEdit* meta_vp_template_ = nullptr;
    QLineEdit* meta_lang_ = nullptr;
    QLineEdit* tw_account_sid_ = nullptr;
    QLineEdit* tw_auth_token_ = nullptr;
    QLineEdit* tw_from_number_ = nullptr;
    QLineEdit* tw_template_sid_ = nullptr;
    QLineEdit* tw_template_name_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    bool access_token_edited_ = false;
    bool auth_token_edited_ = false;
    Actor actor_;
};
