/*
 * Speaks the portal's session protocol over HTTPS and turns the GSTR-2B answer into invoice rows.
 * The calls depend on each other through shared state: get_captcha and login gather cookies that
 * go out with later requests, login also stores the session key in sek_, and fetch_2b refuses to
 * run without that key. The free functions in gst_portal do the encryption and JSON reading and
 * keep no state. Http::send is the one place where requests leave and cookies come in.
 * to_reconcile_rows is a separate last step that the caller applies to what fetch_2b returns.
 */
#include "core/reports/gst_portal_direct.h"

#include "core/platform/http_client.h"
#include "core/platform/money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QStringDecoder>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cmath>

namespace gst_portal {
namespace {

// OpenSSL takes the key as a bare pointer and reads as many bytes as the cipher needs, so the
// length has to be matched here; a shorter key would be read past its end.
const EVP_CIPHER* ecb_for(const QByteArray& key)
{
    switch (key.size()) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: throw GstPortalError(QStringLiteral("AES needs a key of 16, 24 or 32 bytes."));
    }
}

// Transforms whole blocks in either direction and leaves padding to the callers: aes_ecb_encrypt
// adds it beforehand and aes_ecb_decrypt strips it afterwards.
QByteArray aes_ecb(const QByteArray& key, const QByteArray& in, bool encrypt)
{
    const EVP_CIPHER* cipher = ecb_for(key);
    // Only incoming text needs this check, as the encrypting caller has already padded. 20 bytes
    // are refused here with a clear message, 32 pass, and 0 pass and give an empty result.
    if (!encrypt && in.size() % 16 != 0)
        throw GstPortalError(QStringLiteral("The portal's encrypted text is not a whole number of blocks."));
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // One block more than the input is the most room EVP_CipherUpdate may ask for. The real
    // length, n1 + n2, is set at the end.
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.constData());
    // The chain stops at the first failure, so a null context is never used. Padding is switched
    // off before any data goes in; otherwise OpenSSL would add a block of its own when encrypting
    // and reject text with other padding when decrypting.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key_bytes, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                            reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1)
        throw GstPortalError(QStringLiteral("AES failed on the portal's data."));
    out.resize(n1 + n2);
    return out;
}

// Takes an amount given as a JSON number or as numeric text, so 1180.5 and " 1180.50 " both give
// 1180.5. A missing value, another type or text that does not parse gives 0.0 and does not stop
// the import.
double payload_number(const QJsonValue& v)
{
    double d = 0.0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0.0;
    } else {
        return 0.0;
    }
    return std::isfinite(d) ? round2(d) : 0.0;
}

// An invoice number may arrive as a JSON number, so 1042 becomes "1042". Types other than text and
// number, and missing values, give an empty text.
QString payload_text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return {};
}

} // namespace

// An answer body as a JSON object; empty for an empty body.
QJsonObject json_of(const QByteArray& body)
{
    if (body.isEmpty())
        return {};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    // A JSON array or bare value is refused too, because the callers look up members by name.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw GstPortalError(QStringLiteral("The portal's answer is not JSON."));
    return doc.object();
}

QByteArray aes_ecb_decrypt(const QByteArray& key, const QString& b64_ciphertext)
{
    // The default decoding skips characters that are not Base64 and would hand shifted bytes to
    // AES; aborting reports the bad input here instead.
    const auto decoded = QByteArray::fromBase64Encoding(b64_ciphertext.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw GstPortalError(QStringLiteral("The portal's encrypted text is not Base64."));
    QByteArray clear = aes_ecb(key, *decoded, false);
    if (!clear.isEmpty()) {
        // Only the last byte is looked at. 48 clear bytes ending in the value 16 become 32, while
        // JSON text ending in "}" (value 125) is kept whole.
        const int pad = static_cast<unsigned char>(clear.back());
        if (pad >= 1 && pad <= 16 && pad <= clear.size())
            clear.chop(pad);
    }
    return clear;
}

QString aes_ecb_encrypt(const QByteArray& key, const QByteArray& data)
{
    // The pad is 1 to 16 bytes, each holding the pad's length. 20 bytes get 12 bytes of value 12,
    // and 16 bytes get a whole extra block, so decryption always finds a pad to strip.
    const int pad = 16 - int(data.size() % 16);
    return QString::fromLatin1(aes_ecb(key, data + QByteArray(pad, char(pad)), true).toBase64());
}

// Stops on an empty key before touching OpenSSL; login relies on this to fail before it sends the
// password.
QString rsa_wrap(const QByteArray& public_key_pem, const QByteArray& app_key)
{
    if (public_key_pem.trimmed().isEmpty())
        throw GstPortalError(QStringLiteral("GSTN public key not pinned yet (calibrate on first live pull)."));
    // The BIO reads the PEM text in place without copying it, so public_key_pem must stay alive
    // and unchanged while the key is parsed.
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(public_key_pem.constData(), int(public_key_pem.size())),
                                            BIO_free);
    // This reader wants a PEM public key; a certificate gives null and is reported below.
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                        EVP_PKEY_free);
    if (!pkey)
        throw GstPortalError(QStringLiteral("The configured GSTN public key is not a PEM public key."));
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr),
                                                               EVP_PKEY_CTX_free);
    size_t len = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(app_key.constData());
    // Encrypting into a null buffer only asks for the largest output size, which then sizes the
    // real buffer. A 2048-bit key gives 256 bytes, or 344 Base64 characters.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_encrypt(ctx.get(), nullptr, &len, in, size_t(app_key.size())) != 1)
        throw GstPortalError(QStringLiteral("The configured GSTN public key can't encrypt."));
    QByteArray out(int(len), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in, size_t(app_key.size())) != 1)
        throw GstPortalError(QStringLiteral("The configured GSTN public key can't encrypt."));
    // The second call sets len to the bytes really written, which may be fewer than the size first
    // reported.
    out.resize(int(len));
    return QString::fromLatin1(out.toBase64());
}

QVector<Gstr2bRow> to_reconcile_rows(const QJsonObject& payload)
{
    // The documents may sit under data.docdata or directly under docdata; the nested place wins
    // when it holds anything. Qt gives empty objects and arrays for missing members, so a payload
    // with neither yields no rows and no error.
    QJsonObject doc = payload.value(QStringLiteral("data")).toObject().value(QStringLiteral("docdata")).toObject();
    if (doc.isEmpty())
        doc = payload.value(QStringLiteral("docdata")).toObject();
    QVector<Gstr2bRow> out;
    for (const QJsonValue& supplier : doc.value(QStringLiteral("b2b")).toArray()) {
        const QJsonObject s = supplier.toObject();
        // The supplier's GSTIN stands once above its invoices and is copied into each row:
        // suppliers with 3 and 1 invoices give 4 rows.
        const QString gstin = payload_text(s.value(QStringLiteral("ctin"))).toUpper();
        for (const QJsonValue& invoice : s.value(QStringLiteral("inv")).toArray()) {
            const QJsonObject i = invoice.toObject();
            Gstr2bRow r;
            r.gstin = gstin;
            r.invoice_no = payload_text(i.value(QStringLiteral("inum")));
            r.invoice_date = payload_text(i.value(QStringLiteral("dt")));
            r.taxable = payload_number(i.value(QStringLiteral("txval")));
            r.igst = payload_number(i.value(QStringLiteral("igst")));
            r.cgst = payload_number(i.value(QStringLiteral("cgst")));
            r.sgst = payload_number(i.value(QStringLiteral("sgst")));
            out.append(std::move(r));
        }
    }
    return out;
}

} // namespace gst_portal

// One portal session: its cookies travel with every request.
struct GstPortalDirect::Http {
    // Keyed by cookie name, so a later Set-Cookie of the same name replaces the earlier value.
    QMap<QString, QString> cookies;

    // Expects request.url to hold only the path and puts the base address in front. Timeout,
    // trusted roots and headers are also set here, so get and post need not know them.
    http_client::Response send(const GstPortalSettings& settings, http_client::Request request)
    {
        request.url = settings.base + request.url;
        request.timeout_seconds = settings.timeout_seconds;
        request.ca_file = settings.ca_file;
        // This replaces the whole header list, so a header set by a caller before this point would
        // be lost.
        request.headers = {{QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0")},
                           {QStringLiteral("Accept"), QStringLiteral("application/json, text/plain, */*")},
                           {QStringLiteral("Referer"), settings.base + QStringLiteral("/services/login")}};
        if (!cookies.isEmpty()) {
            QStringList c;
            for (auto it = cookies.cbegin(); it != cookies.cend(); ++it)
                c << it.key() + QLatin1Char('=') + it.value();
            request.headers.append({QStringLiteral("Cookie"), c.join(QLatin1String("; "))});
        }
        http_client::Response r;
        // Transport failures become GstPortalError here. An HTTP error status is not turned into
        // an exception at this level; each caller tests r.status itself.
        try {
            r = http_client::send(request);
        } catch (const std::runtime_error& e) {
            throw GstPortalError(QStringLiteral("The GST portal could not be reached (%1).").arg(QString::fromUtf8(e.what())));
        }
        for (const auto& [name, value] : r.headers)
            if (name.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0) {
                // Only the part before the first ";" is kept, split at its first "=" because
                // values may contain that sign: "SID=ab=; Path=/" is stored as SID with the value
                // "ab=".
                const QString pair = value.section(QLatin1Char(';'), 0, 0);
                const qsizetype eq = pair.indexOf(QLatin1Char('='));
                if (eq >= 0)
                    cookies.insert(pair.left(eq), pair.mid(eq + 1));
            }
        return r;
    }
    http_client::Response get(const GstPortalSettings& settings, const char* path, const http_client::Pairs& query = {})
    {
        http_client::Request request;
        request.url = QString::fromLatin1(path);
        request.query = query;
        return send(settings, std::move(request));
    }
    http_client::Response post(const GstPortalSettings& settings, const char* path, const QJsonObject& body)
    {
        http_client::Request request;
        request.method = http_client::Request::Method::Post;
        request.url = QString::fromLatin1(path);
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.content_type = QStringLiteral("application/json");
        return send(settings, std::move(request));
    }
};

namespace {

// Quotes at most 200 characters of the answer, which keeps an HTML error page from flooding the
// message. The answer is filled in last, so a "%1" inside it stays plain text.
[[noreturn]] void fail(const char* stage, const http_client::Response& r)
{
    throw GstPortalError(QStringLiteral("%1 failed (%2): %3")
                             .arg(QString::fromLatin1(stage))
                             .arg(r.status)
                             .arg(QString::fromUtf8(r.body).left(200)));
}

} // namespace

// The app key is drawn once per object. Its 32 bytes select AES-256 when login decrypts the
// session key with it.
GstPortalDirect::GstPortalDirect(GstPortalSettings settings, const QString& username, const QString& gstin)
    : settings_(std::move(settings)), username_(username.trimmed()), gstin_(gstin.trimmed().toUpper()),
      app_key_(32, Qt::Uninitialized), http_(std::make_unique<Http>())
{
    const QUrl base(settings_.base);
    // The service paths are appended to this address as text, so it must be a bare origin.
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()
        || !(base.path().isEmpty() || base.path() == QLatin1String("/")))
        throw GstPortalError(QStringLiteral("The GST portal address must be an https address without a path."));
    // The key buffer is uninitialized until this call fills it, so a failure has to end
    // construction.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(app_key_.data()), int(app_key_.size())) != 1)
        throw GstPortalError(QStringLiteral("No secure random key could be made."));
    // The path constants begin with a slash, so one left on the base would be doubled in each
    // request.
    while (settings_.base.endsWith(QLatin1Char('/')))
        settings_.base.chop(1);
}

// Overwrites both keys before their buffers are released. The destructor is defined in this file
// because unique_ptr can delete Http only where that type is complete.
GstPortalDirect::~GstPortalDirect()
{
    app_key_.fill('\0');
    if (sek_)
        sek_->fill('\0');
}

// Comes before login: the cookies received with the image are kept and go back with the typed
// captcha. The bytes are returned as received.
QByteArray GstPortalDirect::get_captcha()
{
    const http_client::Response r = http_->get(settings_, gst_portal::CAPTCHA_PATH);
    if (r.status != 200 || r.body.isEmpty())
        throw GstPortalError(QStringLiteral("Captcha fetch failed (%1).").arg(r.status));
    return r.body;
}

QJsonObject GstPortalDirect::login(const QString& password, const QString& captcha)
{
    // Wrapped before anything is sent: no pinned key, no traffic.
    const QString rek = gst_portal::rsa_wrap(settings_.public_key_pem, app_key_);
    QJsonObject body{{QStringLiteral("username"), username_},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("captcha"), captcha.trimmed()},
                     {QStringLiteral("rek"), rek}};
    const http_client::Response r = http_->post(settings_, gst_portal::AUTH_PATH, body);
    if (r.status != 200)
        fail("Login", r);
    const QJsonObject answer = gst_portal::json_of(r.body);
    // The session key is looked for under "sek" first and then under "rek", the name the request
    // uses for the wrapped app key.
    QString key = answer.value(QStringLiteral("sek")).toString();
    if (key.isEmpty())
        key = answer.value(QStringLiteral("rek")).toString();
    // An answer without a key is still returned to the caller and leaves sek_ as it was; fetch_2b
    // refuses while it is unset.
    if (!key.isEmpty())
        sek_ = gst_portal::aes_ecb_decrypt(app_key_, key);
    return answer;
}

// Depends on the cookies gathered so far and does not touch sek_; the session key comes from login
// alone.
QJsonObject GstPortalDirect::verify_otp(const QString& otp)
{
    const QJsonObject body{{QStringLiteral("username"), username_}, {QStringLiteral("otp"), otp.trimmed()}};
    const http_client::Response r = http_->post(settings_, gst_portal::OTP_PATH, body);
    if (r.status != 200)
        fail("OTP verify", r);
    return gst_portal::json_of(r.body);
}

QJsonObject GstPortalDirect::fetch_2b(const QString& ret_period)
{
    if (!sek_ || sek_->isEmpty())
        throw GstPortalError(QStringLiteral("Not logged in (no session key)."));
    const http_client::Response r =
        http_->get(settings_, gst_portal::GSTR2B_PATH, {{QStringLiteral("rtnprd"), ret_period}, {QStringLiteral("gstin"), gstin_}});
    if (r.status != 200)
        fail("GSTR-2B fetch", r);
    const QJsonObject answer = gst_portal::json_of(r.body);
    // toString gives an empty text when the member is not a string, so a "data" member that is a
    // plain object is not taken for encrypted text.
    QString data = answer.value(QStringLiteral("data")).toString();
    if (data.isEmpty())
        data = answer.value(QStringLiteral("rek")).toString();
    // Nothing is encrypted, so the answer goes back as it came; to_reconcile_rows can read its
    // documents under "data".
    if (data.isEmpty())
        return answer;
    // Text decrypted with the wrong key is rarely valid UTF-8, so a key mismatch usually shows up
    // here, before the JSON is parsed.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(gst_portal::aes_ecb_decrypt(*sek_, data));
    if (utf8.hasError())
        throw GstPortalError(QStringLiteral("The portal's GSTR-2B data is not UTF-8 text."));
    return gst_portal::json_of(text.toUtf8());
}
