#pragma once
// The per-society key/value store (rwa_settings). Every value is text; the
// typed readers interpret it. Credential values are kept protected at rest by
// SecretBox and handed back in clear.

#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class SecretBox;

// The keys in use, by family. The billing service keeps the invoice keys with
// its own statements on the same table.
namespace settings_keys {

// SMTP and SMS (broadcast settings dialog, broadcast sender, invoice e-mail)
inline constexpr char SMTP_HOST[] = "smtp.host";
inline constexpr char SMTP_PORT[] = "smtp.port";
inline constexpr char SMTP_USE_SSL[] = "smtp.use_ssl";
inline constexpr char SMTP_USER[] = "smtp.user";
inline constexpr char SMTP_PASSWORD[] = "smtp.password"; // credential
inline constexpr char SMTP_FROM_NAME[] = "smtp.from_name";
inline constexpr char SMTP_FROM_EMAIL[] = "smtp.from_email";
inline constexpr char SMS_PROVIDER[] = "sms.provider";
inline constexpr char SMS_API_KEY[] = "sms.api_key"; // credential
inline constexpr char SMS_SENDER_ID[] = "sms.sender_id";
inline constexpr char SMS_ROUTE[] = "sms.route";

// Society profile
inline constexpr char SOCIETY_UNIT_TYPE[] = "society.unit_type";
inline constexpr char SOCIETY_AREA_UNIT[] = "society.area_unit";
inline constexpr char SOCIETY_CITY[] = "society.city";
inline constexpr char SOCIETY_STATE[] = "society.state";
inline constexpr char SOCIETY_PINCODE[] = "society.pincode";
inline constexpr char SOCIETY_PHONE[] = "society.phone";
inline constexpr char SOCIETY_EMAIL[] = "society.email";
inline constexpr char SOCIETY_PAY_UPI[] = "society.pay_upi";
inline constexpr char SOCIETY_PAY_LINKS[] = "society.pay_links";

// Residents' portal sync
inline constexpr char CLOUD_ENABLED[] = "cloud.enabled";
inline constexpr char CLOUD_SYNC_SERVER_URL[] = "cloud.sync_server_url";
inline constexpr char CLOUD_SYNC_TOKEN[] = "cloud.sync_token"; // credential
inline constexpr char CLOUD_SOCIETY_SLUG[] = "cloud.society_slug";
inline constexpr char CLOUD_LAST_PUSHED_AT[] = "cloud.last_pushed_at";
inline constexpr char CLOUD_LAST_PULLED_AT[] = "cloud.last_pulled_at";
inline constexpr char CLOUD_ROW_HASHES[] = "cloud.row_hashes";
inline constexpr char CLOUD_JOIN_CODE[] = "cloud.join_code";
inline constexpr char CLOUD_JOIN_TOKEN[] = "cloud.join_token"; // credential
inline constexpr char CLOUD_LOGO_HASH_PREFIX[] = "cloud.logo_hash.";
inline constexpr char CLOUD_PAYQR_HASH_PREFIX[] = "cloud.payqr_hash.";
inline constexpr char CLOUD_LAST_ERROR[] = "cloud.last_error";
inline constexpr char CLOUD_SERVER_URL[] = "cloud.server_url";
// "cloud.logo_hash.<company id>" and "cloud.payqr_hash.<company id>"
QString cloud_logo_hash(qint64 company_id);
QString cloud_payqr_hash(qint64 company_id);

// WhatsApp
inline constexpr char WHATSAPP_PROVIDER[] = "whatsapp_provider";
inline constexpr char WHATSAPP_META_ACCESS_TOKEN[] = "whatsapp_meta_access_token"; // credential
inline constexpr char WHATSAPP_META_PHONE_NUMBER_ID[] = "whatsapp_meta_phone_number_id";
inline constexpr char WHATSAPP_META_TEMPLATE_LANG[] = "whatsapp_meta_template_lang";
inline constexpr char WHATSAPP_TEMPLATE_NAME[] = "whatsapp_template_name";
inline constexpr char WHATSAPP_VISITOR_PASS_TEMPLATE_NAME[] = "whatsapp_visitor_pass_template_name";
inline constexpr char WHATSAPP_ACCOUNT_SID[] = "whatsapp_account_sid";
inline constexpr char WHATSAPP_AUTH_TOKEN[] = "whatsapp_auth_token"; // credential
inline constexpr char WHATSAPP_FROM[] = "whatsapp_from";
inline constexpr char WHATSAPP_TEMPLATE_SID[] = "whatsapp_template_sid";

// Invoices (owned by the billing service)
inline constexpr char INVOICE_TEMPLATE[] = "invoice_template";
inline constexpr char INVOICE_HEADER_NAME[] = "invoice_header_name";
inline constexpr char INVOICE_HEADER_ADDRESS[] = "invoice_header_address";
inline constexpr char INVOICE_FOOTER[] = "invoice_footer";

} // namespace settings_keys

// What the e-mail senders take as their configuration.
struct SmtpConfig {
    QString host;
    int port = 465;
    bool use_ssl = true;
    QString user;
    QString password; // in clear: never log or show it
    QString from_name;
    QString from_email;
};

// What the SMS sender takes as its configuration.
struct SmsConfig {
    QString provider = QStringLiteral("fast2sms");
    QString api_key; // in clear: never log or show it
    QString sender_id;
    QString route = QStringLiteral("q");
};

class SettingsService : public SocietyServiceBase<SettingsService> {
public:
    // What the society calls its units: flats of a building or plots of land.
    inline static const QString UNIT_FLAT = QStringLiteral("FLAT");
    inline static const QString UNIT_PLOT = QStringLiteral("PLOT");
    inline static const QStringList UNIT_TYPES = {UNIT_FLAT, UNIT_PLOT};
    inline static const QStringList AREA_UNITS = {QStringLiteral("SQFT"), QStringLiteral("SQM"), QStringLiteral("SQYD"),
                                                  QStringLiteral("ACRE")};
    inline static const QHash<QString, QString> AREA_UNIT_LABELS = {{QStringLiteral("SQFT"), QStringLiteral("sq ft")},
                                                                    {QStringLiteral("SQM"), QStringLiteral("sq m")},
                                                                    {QStringLiteral("SQYD"), QStringLiteral("sq yd")},
                                                                    {QStringLiteral("ACRE"), QStringLiteral("acre")}};
    // The keys whose values are protected at rest.
    inline static const QStringList CREDENTIAL_KEYS = {
        QString::fromLatin1(settings_keys::SMTP_PASSWORD), QString::fromLatin1(settings_keys::SMS_API_KEY),
        QString::fromLatin1(settings_keys::WHATSAPP_META_ACCESS_TOKEN),
        QString::fromLatin1(settings_keys::WHATSAPP_AUTH_TOKEN), QString::fromLatin1(settings_keys::CLOUD_SYNC_TOKEN),
        QString::fromLatin1(settings_keys::CLOUD_JOIN_TOKEN)};

    // An ordered list of (key, value) pairs for set_many.
    using Items = QList<QPair<QString, QVariant>>;

    // Keeps both and touches nothing; the secret key file is found on first use.
    using SocietyServiceBase::SocietyServiceBase;
    // With an explicit secret store (tests, tools).
    SettingsService(const CompanySession& session, std::shared_ptr<const SecretBox> box);

    // Acting for a signed-in user (acting_for): every write then needs
    // "edit_settings", or for the messaging channels' keys (smtp.*, sms.*,
    // whatsapp_*) "edit_broadcasts": whoever runs the broadcasts sets up
    // their channels (UserError otherwise, nothing written).

    static bool is_credential_key(const QString& key);
    static bool is_messaging_key(const QString& key);
    // The stored text of a value: null -> "", bool -> "True"/"False", numbers in
    // decimal, text unchanged.
    static QString to_text(const QVariant& value);

    // The stored value (in clear for a credential), else `def`. A row holding
    // null reads as absent. A credential that cannot be unprotected reads as
    // `def`; one still stored in plain text is protected in place.
    std::optional<QString> get(const QString& key, const std::optional<QString>& def = std::nullopt) const;
    // Absent, empty or not a whole decimal number: `def`.
    qint64 get_int(const QString& key, qint64 def = 0) const;
    // Absent: `def`; otherwise true exactly for 1/true/yes/y/on (trimmed, any case).
    bool get_bool(const QString& key, bool def = false) const;

    // Inserts or overwrites the key in one transaction. A credential that cannot
    // be protected is not written (the error propagates).
    void set(const QString& key, const QVariant& value) const;
    // All the keys in one transaction, in the given order: all or none.
    void set_many(const Items& items) const;
    // Removing an absent key is no error.
    void remove(const QString& key) const;

    SmtpConfig smtp_config() const;
    SmsConfig sms_config() const;

    QString unit_type() const;
    // Throws UserError "unit_type must be one of ('FLAT', 'PLOT')" for other codes.
    void set_unit_type(const QString& v) const;
    QString area_unit() const;
    void set_area_unit(const QString& v) const;
    QString area_unit_label() const;
    // "Flat", "Flats", "Plot" or "Plots".
    QString unit_noun(bool plural = false) const;

private:
    void require_can_write(const QString& key) const;
    const SecretBox& box() const;
    QString stored_text(const QString& key, const QVariant& value) const;
    void upsert(Transaction& tx, const QString& key, const QString& text) const;
    QString coded(const char* key, const QStringList& allowed, const QString& fallback) const;
    void set_coded(const char* key, const char* name, const QStringList& allowed, const QString& v) const;

    mutable std::shared_ptr<const SecretBox> box_;
};
