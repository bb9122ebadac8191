/*
 * Loads the WhatsApp settings, decides whether the chosen provider can be used, and explains in a
 * sentence why not. The yes/no check and the explanation go through the providers separately and
 * have to agree on the required fields. Two text helpers turn a typed phone number into "+digits"
 * form and quote arbitrary text for error messages.
 */
#include "app/services/messaging/whatsapp_config.h"

#include "app/services/users/settings.h"

namespace {

// The not-configured sentence naming each empty field, in order; empty when
// every field is set.
QString missing(const QString& lead, const QList<QPair<QString, const QString*>>& checks)
{
    // Collects the labels of empty fields in the order given. With Access token and Phone number
    // ID empty, the sentence ends "Missing: Access token, Phone number ID."
    QStringList out;
    for (const auto& [label, value] : checks)
        if (value->isEmpty())
            out << label;
    if (out.isEmpty())
        return QString();
    return lead + QStringLiteral(" — not yet configured. Missing: ") + out.join(QLatin1String(", ")) + QLatin1Char('.');
}

} // namespace

WhatsAppConfig WhatsAppConfig::from_settings(const SettingsService& settings)
{
    using namespace settings_keys;
    // The default replaces an absent or empty value before trimming. A value of blanks only is
    // therefore trimmed to empty and does not get the default.
    auto read = [&settings](const char* key, const QString& def = QString()) {
        const std::optional<QString> v = settings.get(QLatin1String(key));
        return (!v || v->isEmpty() ? def : *v).trimmed();
    };
    WhatsAppConfig c;
    c.provider = read(WHATSAPP_PROVIDER, QStringLiteral("meta")).toLower();
    c.access_token = read(WHATSAPP_META_ACCESS_TOKEN);
    c.phone_number_id = read(WHATSAPP_META_PHONE_NUMBER_ID);
    c.template_lang = read(WHATSAPP_META_TEMPLATE_LANG, QStringLiteral("en"));
    c.account_sid = read(WHATSAPP_ACCOUNT_SID);
    c.auth_token = read(WHATSAPP_AUTH_TOKEN);
    c.from_number = read(WHATSAPP_FROM);
    c.template_sid = read(WHATSAPP_TEMPLATE_SID);
    c.template_name = read(WHATSAPP_TEMPLATE_NAME);
    return c;
}

bool WhatsAppConfig::is_configured() const
{
    // Lower-cased again because the fields are public and a record need not come from
    // from_settings().
    const QString p = provider.toLower();
    // The template language is not required; the Meta sender falls back to "en" when it is empty.
    if (p == QLatin1String("meta"))
        return !access_token.isEmpty() && !phone_number_id.isEmpty() && !template_name.isEmpty();
    if (p == QLatin1String("twilio"))
        return !account_sid.isEmpty() && !auth_token.isEmpty() && !from_number.isEmpty() && !template_sid.isEmpty();
    // Providers that are listed as valid but have no sending code end up here too, along with
    // unknown names.
    return false;
}

// Distinguishes an unknown provider, a supported one with empty fields, and a known one without an
// implementation. The fields listed per provider must match those in is_configured(); a field
// added to only one of them would break the promise that the reason is empty exactly when
// configured.
QString WhatsAppConfig::missing_reason() const
{
    const QString p = provider.toLower();
    if (!whatsapp::VALID_PROVIDERS.contains(p))
        return QStringLiteral("Unknown WhatsApp provider ") + whatsapp::quoted(provider)
            + QStringLiteral(". Supported: ") + whatsapp::VALID_PROVIDERS.join(QLatin1String(", ")) + QLatin1Char('.');
    if (p == QLatin1String("meta"))
        return missing(QStringLiteral("WhatsApp delivery requires a Meta WhatsApp Business Account + approved template"),
                       {{QStringLiteral("Access token"), &access_token},
                        {QStringLiteral("Phone number ID"), &phone_number_id},
                        {QStringLiteral("approved template name"), &template_name}});
    if (p == QLatin1String("twilio"))
        return missing(QStringLiteral("WhatsApp delivery requires a BSP account + Meta-approved template"),
                       {{QStringLiteral("Account SID"), &account_sid},
                        {QStringLiteral("Auth Token"), &auth_token},
                        {QStringLiteral("From number"), &from_number},
                        {QStringLiteral("approved message template (Content SID)"), &template_sid}});
    // Reached for "wati" and "gupshup", which pass the list check above but have no branch of
    // their own.
    return QStringLiteral("The ") + p
        + QStringLiteral(" provider is not implemented yet. Switch to 'meta' (recommended) or 'twilio'.");
}

namespace whatsapp {

// "98765 43210" gives "+919876543210", and "+44 20 7946 0000" gives "+442079460000". An empty
// result means the number cannot be used, for example "12+34" with its plus after a digit.
QString normalise_phone(const QString& raw)
{
    QString digits;
    bool plus = false;
    for (const QChar ch : raw) {
        if (ch.isDigit()) {
            // isDigit() is also true for digits of other scripts, so the character is rebuilt from
            // its numeric value.
            digits += QChar(u'0' + ch.digitValue());
        } else if (ch == QLatin1Char('+')) {
            // One "+", and only before the first digit.
            if (plus || !digits.isEmpty())
                return QString();
            plus = true;
        }
    }
    // Applies only without a plus: "+" followed by ten digits already carries its country code and
    // is left alone.
    if (!plus && digits.size() == 10)
        digits.prepend(QLatin1String("91"));
    // Counted after the prefix, so ten bare digits are measured as twelve.
    if (digits.size() < 8 || digits.size() > 15)
        return QString();
    return QLatin1Char('+') + digits;
}

QString quoted(const QString& text)
{
    // Text like it's is wrapped in double quotes and needs no escape. When both kinds of quote
    // occur, single quotes are used and the inner ones are escaped.
    const QChar q = (text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"'))) ? QLatin1Char('"')
                                                                                           : QLatin1Char('\'');
    QString out = q;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == q) {
            out += QLatin1Char('\\');
            out += ch;
        } else if (ch == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (ch == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else if (ch == QLatin1Char('\t')) {
            out += QLatin1String("\\t");
        } else if (!ch.isPrint() && !ch.isSurrogate()) {
            const ushort u = ch.unicode();
            out += u < 0x100 ? QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    return out + q;
}

} // namespace whatsapp
