/*
 * Sends the one-off test e-mail and test SMS, with the sender's errors passing straight up to the
 * caller.
 */
#include "app/services/messaging/messaging_test_send.h"

#include "app/services/messaging/sms_sender.h"
#include "app/services/messaging/smtp_sender.h"

namespace messaging {

void send_test_email(const SettingsService& settings, const QString& to)
{
    SMTPSender sender(settings.smtp_config());
    // The destructor closes the sender also when the send throws.
    sender.open();
    // Subject has an em dash, so the bytes must be read as UTF-8.
    sender.send(to, QString::fromUtf8(TEST_EMAIL_SUBJECT), QString::fromUtf8(TEST_EMAIL_BODY));
    sender.close();
}

void send_test_sms(const SettingsService& settings, const QString& to)
{
    Fast2SMSSender(settings.sms_config()).send(to, QString::fromUtf8(TEST_SMS_BODY));
}

} // namespace messaging
