#pragma once
// One SMS to one Indian mobile number through the Fast2SMS bulk-SMS API: one
// HTTPS request per number, so each recipient gets its own verdict. Errors are
// UserError sentences; none carries the API key.

#include "app/services/users/settings.h"

#include <QString>

namespace messaging {
// Where the key is kept is where the user adds it.
inline constexpr char SMS_NOT_CONFIGURED_TEXT[] =
    "Fast2SMS not configured \u2014 fill in the API key under Society Settings \u203A Messaging \u203A Broadcast "
    "settings \u203A SMS (Fast2SMS).";
} // namespace messaging

class Fast2SMSSender {
public:
    static constexpr char ENDPOINT[] = "https://www.fast2sms.com/dev/bulkV2";

    // Keeps `cfg`; no network and no checks yet.
    explicit Fast2SMSSender(const SmsConfig& cfg);

    const SmsConfig& cfg() const { return cfg_; }

    // Returns when the gateway accepted the SMS; throws UserError otherwise:
    // SMS_NOT_CONFIGURED_TEXT without a key,
    // "Invalid Indian mobile number: '<to>'" for a number that is not ten
    // digits (after dropping separators and a leading 91 of twelve), both
    // before any network call.
    void send(const QString& to, const QString& body) const;

    // The ten digits sent for `to`, or empty when it is not a usable number.
    static QString normalise_number(const QString& to);

    // Tests: send to this address instead of ENDPOINT. Only a loopback
    // http:// or https:// address is accepted (UserError otherwise); empty
    // restores ENDPOINT.
    static void set_test_endpoint(const QString& url);

private:
    SmsConfig cfg_;
};
