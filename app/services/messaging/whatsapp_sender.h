#pragma once
// One approved-template WhatsApp message to one number, through Meta's Cloud
// API or Twilio's Messages API: one HTTPS request, no retry, no redirects.

#include "app/services/messaging/whatsapp_config.h"
#include "core/platform/errors.h"

#include <QList>
#include <QPair>
#include <QString>

// The record is not configured; the message is its missing_reason().
class WhatsAppNotConfigured : public UserError {
public:
    using UserError::UserError;
};

// A configured attempt failed (or the number or a setting is unusable).
class WhatsAppSendError : public UserError {
public:
    using UserError::UserError;
};

class WhatsAppSender {
public:
    // Template values in template order ({{1}}, {{2}}, …); names are ignored.
    using Params = QList<QPair<QString, QString>>;

    static constexpr char META_ENDPOINT[] = "https://graph.facebook.com/v18.0/{phone_number_id}/messages";
    static constexpr char TWILIO_ENDPOINT[] = "https://api.twilio.com/2010-04-01/Accounts/{sid}/Messages.json";

    explicit WhatsAppSender(const WhatsAppConfig& config);

    const WhatsAppConfig& config() const { return config_; }

    // The provider's message id (never empty). Throws WhatsAppNotConfigured
    // before any traffic, or WhatsAppSendError.
    QString send(const QString& to_phone, const Params& params = {}) const;

    // Tests: replace the scheme and host of the two endpoints (the paths
    // stay). Only loopback http:// or https:// origins are accepted
    // (UserError otherwise); empty restores the provider's own host.
    static void set_test_origins(const QString& meta_origin, const QString& twilio_origin);

private:
    QString send_via_meta(const QString& to, const Params& params) const;
    QString send_via_twilio(const QString& to, const Params& params) const;

    WhatsAppConfig config_;
};
