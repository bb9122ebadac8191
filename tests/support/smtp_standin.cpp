#include "tests/support/smtp_standin.h"

#include "tests/support/test_tls.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One client connection, plain or TLS, read line by line.
class Conn {
public:
    Conn(int fd, SSL_CTX* ctx) : fd_(fd), ctx_(ctx) {}
    ~Conn()
    {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    bool start_tls()
    {
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        return SSL_accept(ssl_) == 1;
    }
    bool tls() const { return ssl_ != nullptr; }
    bool write(const QByteArray& line)
    {
        const QByteArray out = line + "\r\n";
        if (ssl_)
            return SSL_write(ssl_, out.constData(), int(out.size())) == out.size();
        return ::send(fd_, out.constData(), size_t(out.size()), MSG_NOSIGNAL) == out.size();
    }
    // A line without its CRLF; false at the end of the stream.
    bool read_line(QByteArray& line)
    {
        for (;;) {
            const qsizetype nl = buf_.indexOf('\n');
            if (nl >= 0) {
                line = buf_.left(nl);
                if (line.endsWith('\r'))
                    line.chop(1);
                buf_.remove(0, nl + 1);
                return true;
            }
            char tmp[4096];
            const int n = ssl_ ? SSL_read(ssl_, tmp, sizeof tmp) : int(::recv(fd_, tmp, sizeof tmp, 0));
            if (n <= 0)
                return false;
            buf_.append(tmp, n);
        }
    }

private:
    int fd_;
    SSL_CTX* ctx_;
    SSL* ssl_ = nullptr;
    QByteArray buf_;
};

QByteArray angle_addr(const QByteArray& arg)
{
    const qsizetype a = arg.indexOf('<');
    const qsizetype b = arg.indexOf('>', a + 1);
    return (a >= 0 && b > a) ? arg.mid(a + 1, b - a - 1) : arg.trimmed();
}

} // namespace

struct SmtpStandin::Impl {
    SmtpStandinOptions opt;
    QTemporaryDir dir;
    TestTlsFiles tls;
    SSL_CTX* ctx = nullptr;
    int listen_fd = -1;
    int port = 0;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::vector<int> client_fds;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    QList<SmtpStandinMessage> messages;
    QStringList commands;
    int sessions = 0;
    int hang_ups = 0;
    int logins = 0;
    int failed_logins = 0;
    int mail_froms = 0;

    void log(int session, bool tls, const QByteArray& line)
    {
        std::lock_guard lock(mutex);
        commands << QString::number(session) + QLatin1Char(':') + (tls ? QStringLiteral("tls:") : QString())
                + QString::fromUtf8(line);
    }

    bool check_login(const QByteArray& user, const QByteArray& pass)
    {
        std::lock_guard lock(mutex);
        const bool ok = QString::fromUtf8(user) == opt.user && QString::fromUtf8(pass) == opt.password;
        ++(ok ? logins : failed_logins);
        return ok;
    }

    void serve(int fd, int session)
    {
        Conn c(fd, ctx);
        if (opt.implicit_tls && !c.start_tls())
            return;
        c.write("220 standin ESMTP ready");
        bool authed = false;
        QByteArray from;
        QList<QByteArray> rcpts;
        QByteArray line;
        while (c.read_line(line)) {
            const QByteArray verb = line.split(' ').first().toUpper();
            const QByteArray arg = line.mid(verb.size()).trimmed();
            log(session, c.tls(), verb == "AUTH" ? "AUTH " + arg.split(' ').first().toUpper() : line);
            if (verb == "EHLO") {
                c.write("250-standin");
                if (!c.tls() && opt.offer_starttls)
                    c.write("250-STARTTLS");
                // Offered on a plain connection too: a careless client would use it.
                c.write("250-AUTH PLAIN LOGIN");
                c.write("250 8BITMIME");
            } else if (verb == "HELO") {
                c.write("250 standin");
            } else if (verb == "STARTTLS" && !c.tls() && opt.offer_starttls) {
                c.write("220 go ahead");
                if (!c.start_tls())
                    return;
                authed = false;
            } else if (verb == "AUTH") {
                const QList<QByteArray> parts = arg.split(' ');
                const QByteArray mech = parts.value(0).toUpper();
                QByteArray user, pass;
                if (mech == "PLAIN") {
                    QByteArray b64 = parts.value(1);
                    if (b64.isEmpty()) {
                        c.write("334 ");
                        if (!c.read_line(b64))
                            return;
                    }
                    const QList<QByteArray> f = QByteArray::fromBase64(b64).split('\0');
                    user = f.value(1);
                    pass = f.value(2);
                } else if (mech == "LOGIN") {
                    QByteArray u = parts.value(1), p;
                    if (u.isEmpty()) {
                        c.write("334 VXNlcm5hbWU6");
                        if (!c.read_line(u))
                            return;
                    }
                    c.write("334 UGFzc3dvcmQ6");
                    if (!c.read_line(p))
                        return;
                    user = QByteArray::fromBase64(u);
                    pass = QByteArray::fromBase64(p);
                } else {
                    c.write("504 5.5.4 mechanism not supported");
                    continue;
                }
                authed = check_login(user, pass);
                c.write(authed ? "235 2.7.0 accepted" : "535 5.7.8 Authentication credentials invalid");
            } else if (verb == "MAIL") {
                int n;
                {
                    std::lock_guard lock(mutex);
                    n = ++mail_froms;
                }
                if (opt.drop_on_mail_from > 0 && n >= opt.drop_on_mail_from && n < opt.drop_on_mail_from + opt.drop_count) {
                    ::shutdown(fd, SHUT_RDWR);
                    return;
                }
                if (!authed) {
                    c.write("530 5.7.0 Authentication required");
                    continue;
                }
                from = angle_addr(arg.mid(arg.indexOf(':') + 1));
                rcpts.clear();
                c.write("250 2.1.0 ok");
            } else if (verb == "RCPT") {
                const QByteArray to = angle_addr(arg.mid(arg.indexOf(':') + 1));
                if (opt.refuse_rcpt.contains(QString::fromUtf8(to))) {
                    c.write("550 5.1.1 mailbox unavailable");
                } else {
                    rcpts << to;
                    c.write("250 2.1.5 ok");
                }
            } else if (verb == "DATA") {
                if (rcpts.isEmpty()) {
                    c.write("503 5.5.1 no recipients");
                    continue;
                }
                c.write("354 end with .");
                QByteArray data;
                QByteArray l;
                bool done = false;
                while (c.read_line(l)) {
                    if (l == ".") {
                        done = true;
                        break;
                    }
                    if (l.startsWith('.'))
                        l.remove(0, 1);
                    data += l + "\r\n";
                }
                if (!done)
                    return;
                SmtpStandinMessage m;
                m.mail_from = QString::fromUtf8(from);
                for (const QByteArray& r : rcpts)
                    m.rcpt_to << QString::fromUtf8(r);
                m.data = data;
                m.session = session;
                qsizetype count;
                {
                    std::lock_guard lock(mutex);
                    messages << m;
                    count = messages.size();
                }
                rcpts.clear();
                if (opt.drop_before_queued == count) {
                    ::shutdown(fd, SHUT_RDWR);
                    return;
                }
                c.write("250 2.0.0 queued");
                if (opt.hang_up_after_message == count) {
                    ::shutdown(fd, SHUT_RDWR);
                    std::lock_guard lock(mutex);
                    ++hang_ups;
                    return;
                }
            } else if (verb == "RSET") {
                rcpts.clear();
                c.write("250 ok");
            } else if (verb == "NOOP") {
                c.write("250 ok");
            } else if (verb == "QUIT") {
                c.write("221 bye");
                return;
            } else {
                c.write("502 5.5.2 command not implemented");
            }
        }
    }

    void accept_loop()
    {
        for (;;) {
            const int fd = ::accept(listen_fd, nullptr, nullptr);
            if (fd < 0 || stopping)
                break;
            int session;
            {
                std::lock_guard lock(mutex);
                session = ++sessions;
                client_fds.push_back(fd);
            }
            workers.emplace_back([this, fd, session] {
                serve(fd, session);
                ::shutdown(fd, SHUT_RDWR);
            });
        }
    }
};

SmtpStandin::SmtpStandin(SmtpStandinOptions options) : d(std::make_unique<Impl>())
{
    d->opt = std::move(options);
    d->tls = make_test_tls(d->dir.path(), d->opt.cert_san);
    d->ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(d->ctx, d->tls.server_cert.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(d->ctx, d->tls.server_key.toLocal8Bit().constData(), SSL_FILETYPE_PEM);

    d->listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(d->listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(d->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(d->listen_fd, 16);
    socklen_t len = sizeof addr;
    getsockname(d->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    d->port = ntohs(addr.sin_port);
    d->acceptor = std::thread([this] { d->accept_loop(); });
}

SmtpStandin::~SmtpStandin()
{
    d->stopping = true;
    ::shutdown(d->listen_fd, SHUT_RDWR);
    d->acceptor.join();
    {
        std::lock_guard lock(d->mutex);
        for (int fd : d->client_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : d->workers)
        t.join();
    for (int fd : d->client_fds)
        ::close(fd);
    ::close(d->listen_fd);
    SSL_CTX_free(d->ctx);
}

int SmtpStandin::port() const { return d->port; }
QString SmtpStandin::ca_file() const { return d->tls.ca_cert; }

QList<SmtpStandinMessage> SmtpStandin::messages() const
{
    std::lock_guard lock(d->mutex);
    return d->messages;
}

QStringList SmtpStandin::commands() const
{
    std::lock_guard lock(d->mutex);
    return d->commands;
}

int SmtpStandin::sessions() const
{
    std::lock_guard lock(d->mutex);
    return d->sessions;
}

int SmtpStandin::hang_ups() const
{
    std::lock_guard lock(d->mutex);
    return d->hang_ups;
}

int SmtpStandin::logins() const
{
    std::lock_guard lock(d->mutex);
    return d->logins;
}

int SmtpStandin::failed_logins() const
{
    std::lock_guard lock(d->mutex);
    return d->failed_logins;
}
