#pragma once
// The single test messages of the e-mail and SMS settings dialog. Each builds
// its sender from the settings as saved now, sends one fixed message and
// writes nothing. BroadcastSendService::send_test_email / send_test_sms send
// the same messages through these.

#include "app/services/users/settings.h"

#include <QString>

namespace messaging {

inline constexpr char TEST_EMAIL_SUBJECT[] = "RWA Qelvo — test email";
inline constexpr char TEST_EMAIL_BODY[] =
    "This is a test from RWA Qelvo. If you can read it, SMTP delivery is configured correctly.\n";
inline constexpr char TEST_SMS_BODY[] = "RWA Qelvo test SMS. If you got this, SMS is working.";

// Opens an SMTPSender from settings.smtp_config(), sends the test e-mail to
// `to` and closes it (also when the send failed; the error then propagates).
void send_test_email(const SettingsService& settings, const QString& to);
// Sends the test SMS to `to` through a Fast2SMSSender from settings.sms_config().
void send_test_sms(const SettingsService& settings, const QString& to);

} // namespace messaging
