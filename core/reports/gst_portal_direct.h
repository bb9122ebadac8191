#pragma once
// A direct GSTR-2B pull from the GST portal's web services, yielding the same
// rows as a downloaded GSTR-2B file. The portal wraps data in an envelope: a
// random 32-byte app key goes to the portal RSA-encrypted under its public
// key, the session key comes back AES-encrypted under the app key, and data
// answers are AES-encrypted under the session key.
//
// Nothing in the program calls this yet. The base address and the portal's
// public key come from the deployment's configuration: the address must be
// https, and without a pinned key nothing is sent. The password, the app key
// and the session key are never stored, logged or put in a message.

#include "core/platform/errors.h"
#include "core/reports/gst_import.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class GstPortalError : public UserError {
public:
    using UserError::UserError;
};

struct GstPortalSettings {
    QString base;              // https origin, no trailing slash
    QByteArray public_key_pem; // the portal's RSA public key; empty = not pinned
    int timeout_seconds = 60;
    QString ca_file;           // trusted roots for TLS; empty = the system's
};

namespace gst_portal {

inline constexpr const char* CAPTCHA_PATH = "/services/captcha";
inline constexpr const char* AUTH_PATH = "/services/api/authenticate";
inline constexpr const char* OTP_PATH = "/services/api/auth/otprequest";
inline constexpr const char* GSTR2B_PATH = "/services/api/returns/gstr2b/get2b";

// AES-ECB with the key's length choosing the variant. Decrypt strips n
// trailing bytes when the last byte n is 1..16 and keeps all bytes otherwise.
QByteArray aes_ecb_decrypt(const QByteArray& key, const QString& b64_ciphertext);
QString aes_ecb_encrypt(const QByteArray& key, const QByteArray& data);
// The app key RSA-encrypted (PKCS#1 v1.5) under the pinned key, Base64.
QString rsa_wrap(const QByteArray& public_key_pem, const QByteArray& app_key);

// One row per invoice of the payload's b2b suppliers, in payload order.
QVector<Gstr2bRow> to_reconcile_rows(const QJsonObject& payload);

// An answer body as a JSON object, empty for an empty body; GstPortalError
// for anything else.
QJsonObject json_of(const QByteArray& body);

} // namespace gst_portal

class GstPortalDirect {
public:
    // Refuses a base address that is not https.
    GstPortalDirect(GstPortalSettings settings, const QString& username, const QString& gstin = {});
    ~GstPortalDirect();

    QByteArray get_captcha();
    QJsonObject login(const QString& password, const QString& captcha);
    QJsonObject verify_otp(const QString& otp);
    QJsonObject fetch_2b(const QString& ret_period);

    const QString& username() const { return username_; }
    const QString& gstin() const { return gstin_; }

private:
    struct Http;
    GstPortalSettings settings_;
    QString username_;
    QString gstin_;
    QByteArray app_key_;
    std::optional<QByteArray> sek_;
    std::unique_ptr<Http> http_;
};
