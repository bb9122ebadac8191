#pragma once
// A society's WhatsApp delivery settings as one record, and the one check of
// whether a WhatsApp message can be sent now.

#include <QString>
#include <QStringList>

class SettingsService;

struct WhatsAppConfig {
    QString provider = QStringLiteral("meta");
    QString access_token; // in clear: never log or show it
    QString phone_number_id;
    QString template_lang = QStringLiteral("en");
    QString account_sid;
    QString auth_token; // in clear: never log or show it
    QString from_number;
    QString template_sid;
    QString template_name;

    // Reads the nine whatsapp keys; absent or empty values take their
    // defaults, then every value is trimmed and the provider lower-cased.
    static WhatsAppConfig from_settings(const SettingsService& settings);

    // Every credential the chosen provider needs is present.
    bool is_configured() const;
    // Why is_configured() is false; empty exactly when it is true.
    QString missing_reason() const;

    bool operator==(const WhatsAppConfig&) const = default;
};

namespace whatsapp {

inline const QStringList VALID_PROVIDERS = {QStringLiteral("meta"), QStringLiteral("twilio"), QStringLiteral("wati"),
                                            QStringLiteral("gupshup")};

// "+" and 8 to 15 ASCII digits, or empty when `raw` is not a usable number.
// Separators (blanks, dashes, brackets, dots, letters) are dropped, digits of
// other scripts become ASCII digits, a "+" is allowed only in front, and ten
// bare digits are taken as an Indian mobile number (+91).
QString normalise_phone(const QString& raw);

// `text` in single quotes (double quotes when it holds a single quote and no
// double quote), backslash, the quote and non-printable characters escaped.
QString quoted(const QString& text);

} // namespace whatsapp
