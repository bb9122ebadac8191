// The HTTP client for peers that receive credentials, against local servers:
// certificates are checked, redirects are not followed, and only https or
// loopback http is used.

#include "core/platform/http_client.h"
#include "tests/support/self_signed_cert.h"
#include "tests/support/test_env.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A server on 127.0.0.1 run on its own thread for the test's lifetime.
template <class Server>
class Running {
public:
    explicit Running(std::unique_ptr<Server> server) : server_(std::move(server))
    {
        port = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Running()
    {
        server_->stop();
        thread_.join();
    }
    Server& operator*() { return *server_; }
    int port = 0;

private:
    std::unique_ptr<Server> server_;
    std::thread thread_;
};

} // namespace

TEST(HttpClient, AllowedAddresses)
{
    for (const char* ok : {"https://example.org", "https://10.1.1.1:8443/a", "http://127.0.0.1:80", "http://127.8.9.10",
                           "http://localhost:9", "http://[::1]:9"})
        EXPECT_TRUE(http_client::is_allowed_address(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"http://example.org", "http://127.0.0.1.example.org", "http://128.0.0.1", "ftp://127.0.0.1",
                            "", "127.0.0.1:80"})
        EXPECT_FALSE(http_client::is_allowed_address(QString::fromLatin1(bad))) << bad;

    http_client::Request r;
    r.url = QStringLiteral("http://192.0.2.1/api");
    r.headers = {{"Authorization", "Bearer secret"}};
    EXPECT_THROW(http_client::send(r), http_client::AddressRefused);
}

TEST(HttpClient, CredentialsNeverFollowARedirect)
{
    std::atomic<int> elsewhere{0};
    Running<httplib::Server> other(std::make_unique<httplib::Server>());
    (*other).Get("/steal", [&](const httplib::Request&, httplib::Response& res) {
        ++elsewhere;
        res.set_content("{}", "application/json");
    });
    Running<httplib::Server> first(std::make_unique<httplib::Server>());
    const std::string target = "http://127.0.0.1:" + std::to_string(other.port) + "/steal";
    (*first).Get("/api", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });

    http_client::Request r;
    r.url = QStringLiteral("http://127.0.0.1:%1/api").arg(first.port);
    r.headers = {{"Authorization", "Bearer secret"}};
    const http_client::Response res = http_client::send(r);
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST(HttpClient, AnUntrustedCertificateIsATransportFailure)
{
    TempEnv env;
    EVP_PKEY* key = EVP_RSA_gen(2048);
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(env.path(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName().toStdString();
    };
    const std::string cert = write("cert.pem", self_signed(key));
    const std::string pkey = write("key.pem", pem_of(key, true));
    std::atomic<int> served{0};
    Running<httplib::SSLServer> server(std::make_unique<httplib::SSLServer>(cert.c_str(), pkey.c_str()));
    (*server).Get("/api", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("{}", "application/json");
    });

    http_client::Request r;
    r.url = QStringLiteral("https://127.0.0.1:%1/api").arg(server.port);
    r.timeout_seconds = 5;
    EXPECT_THROW(http_client::send(r), http_client::TransportError);
    EXPECT_EQ(served.load(), 0);
    EVP_PKEY_free(key);
}
