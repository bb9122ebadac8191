// The GST portal pull against a local HTTPS stand-in on 127.0.0.1 that
// plays the portal's envelope with a key pair made here.

#include "core/reports/gst_portal_direct.h"
#include "tests/support/self_signed_cert.h"
#include "tests/support/test_env.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <thread>

namespace {

QByteArray rsa_unwrap(EVP_PKEY* key, const std::string& b64)
{
    const QByteArray in = QByteArray::fromBase64(QByteArray::fromStdString(b64));
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    size_t len = 512;
    QByteArray out(int(len), '\0');
    EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                     reinterpret_cast<const unsigned char*>(in.constData()), in.size());
    EVP_PKEY_CTX_free(ctx);
    out.resize(int(len));
    return out;
}

const QJsonObject PAYLOAD = QJsonDocument::fromJson(R"({"data":{"docdata":{"b2b":[
    {"ctin":" 07aaacr5055k1z5 ","inv":[{"inum":" A-1 ","dt":"01-04-2025","txval":1234.567,"cgst":"9.5","sgst":9.5},
                                      {"dt":"02-04-2025","txval":"1,234.50","igst":{}}]},
    {"ctin":"27XYZ","inv":[{"inum":"B-1","txval":100},{"inum":"B-2"},{"inum":"B-3","igst":18}]}]}}})")
                                .object();

} // namespace

class GstPortalTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        key = EVP_RSA_gen(2048);
        const QString cert = env.path(QStringLiteral("cert.pem"));
        const QString pkey = env.path(QStringLiteral("key.pem"));
        write(cert, self_signed(key));
        write(pkey, pem_of(key, true));
        settings.public_key_pem = pem_of(key, false);
        settings.ca_file = cert;
        settings.timeout_seconds = 5;
        server = std::make_unique<httplib::SSLServer>(cert.toUtf8().constData(), pkey.toUtf8().constData());
        server->Get(gst_portal::CAPTCHA_PATH, [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_header("Set-Cookie", "JSESSIONID=abc; Path=/");
            res.set_content("PNGDATA", "image/png");
        });
        server->Post(gst_portal::AUTH_PATH, [this](const httplib::Request& req, httplib::Response& res) {
            ++requests;
            login_cookie = req.get_header_value("Cookie");
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            if (body.value(QStringLiteral("password")).toString() != QStringLiteral(" secret")) {
                res.status = 401;
                res.set_content(std::string(300, 'x'), "text/plain");
                return;
            }
            app_key = rsa_unwrap(key, body.value(QStringLiteral("rek")).toString().toStdString());
            const QJsonObject answer{{QStringLiteral("sek"), QString()},
                                     {QStringLiteral("rek"), gst_portal::aes_ecb_encrypt(app_key, session_key)}};
            res.set_content(QJsonDocument(answer).toJson().toStdString(), "application/json");
        });
        server->Get(gst_portal::GSTR2B_PATH, [this](const httplib::Request& req, httplib::Response& res) {
            ++requests;
            query = req.get_param_value("rtnprd") + "|" + req.get_param_value("gstin");
            const QJsonObject answer{{QStringLiteral("data"),
                                      gst_portal::aes_ecb_encrypt(session_key, QJsonDocument(PAYLOAD).toJson())}};
            res.set_content(QJsonDocument(answer).toJson().toStdString(), "application/json");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        settings.base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    }
    void TearDown() override
    {
        server->stop();
        thread.join();
        EVP_PKEY_free(key);
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    EVP_PKEY* key = nullptr;
    GstPortalSettings settings;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::atomic<int> requests{0};
    QByteArray app_key;
    const QByteArray session_key = QByteArray(32, 'S');
    std::string login_cookie, query;
};

TEST_F(GstPortalTest, PullsAndDecryptsTheStatementThroughTheEnvelope)
{
    GstPortalDirect portal(settings, QStringLiteral(" user1 "), QStringLiteral(" 07aaacr5055k1z5 "));
    EXPECT_THROW(portal.fetch_2b(QStringLiteral("042025")), GstPortalError); // not logged in
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(portal.get_captcha(), QByteArray("PNGDATA"));
    try {
        portal.login(QStringLiteral("wrong"), QStringLiteral("x"));
        FAIL();
    } catch (const GstPortalError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Login failed (401): ") + QString(200, u'x'));
    }
    portal.login(QStringLiteral(" secret"), QStringLiteral(" ab12 "));
    EXPECT_EQ(login_cookie, "JSESSIONID=abc");
    EXPECT_EQ(app_key.size(), 32);
    const QJsonObject payload = portal.fetch_2b(QStringLiteral("042025"));
    EXPECT_EQ(query, "042025|07AAACR5055K1Z5");
    EXPECT_EQ(payload, PAYLOAD);

    const QVector<Gstr2bRow> rows = gst_portal::to_reconcile_rows(payload);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].gstin, QStringLiteral("07AAACR5055K1Z5"));
    EXPECT_EQ(rows[0].invoice_no, QStringLiteral("A-1"));
    EXPECT_EQ(rows[0].taxable, 1234.57);
    EXPECT_EQ(rows[0].cgst, 9.5);
    EXPECT_EQ(rows[1].invoice_no, QString());
    EXPECT_EQ(rows[1].taxable, 0.0); // a thousands comma is not a number here
    EXPECT_EQ(rows[1].igst, 0.0);
    EXPECT_EQ(rows[4].gstin, QStringLiteral("27XYZ"));
    EXPECT_EQ(rows[4].igst, 18.0);
    EXPECT_EQ(gst_portal::to_reconcile_rows(PAYLOAD.value(QStringLiteral("data")).toObject()).size(), 5);
    EXPECT_TRUE(gst_portal::to_reconcile_rows({}).isEmpty());
}

TEST_F(GstPortalTest, RefusesWithoutHttpsOrAPinnedKeyBeforeAnyTraffic)
{
    GstPortalSettings plain = settings;
    plain.base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    EXPECT_THROW(GstPortalDirect(plain, QStringLiteral("u")), GstPortalError);

    GstPortalSettings unpinned = settings;
    unpinned.public_key_pem.clear();
    GstPortalDirect portal(unpinned, QStringLiteral("u"));
    try {
        portal.login(QStringLiteral(" secret"), QStringLiteral("x"));
        FAIL();
    } catch (const GstPortalError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("GSTN public key not pinned yet (calibrate on first live pull)."));
    }
    EXPECT_EQ(requests.load(), 0);
}

TEST(GstPortalEnvelope, AesPadsAWholeBlockAndKeepsOddTrailers)
{
    const QByteArray key(32, 'k');
    const QString c = gst_portal::aes_ecb_encrypt(key, QByteArray(16, 'a'));
    EXPECT_EQ(QByteArray::fromBase64(c.toLatin1()).size(), 32);
    EXPECT_EQ(gst_portal::aes_ecb_decrypt(key, c), QByteArray(16, 'a'));
    // A last byte of 0 or above 16 is not padding: nothing is stripped.
    const QByteArray raw = QByteArray(15, 'b') + char(0);
    const QString unpadded = QString::fromLatin1(QByteArray::fromBase64(gst_portal::aes_ecb_encrypt(key, raw).toLatin1())
                                                     .left(16)
                                                     .toBase64());
    EXPECT_EQ(gst_portal::aes_ecb_decrypt(key, unpadded), raw);
    EXPECT_THROW(gst_portal::aes_ecb_decrypt(QByteArray(5, 'k'), c), GstPortalError);
}
