/*
 * Runs an httplib server on a thread of its own while the test steers it from outside. Each
 * request is recorded and matched to a reply under one mutex; the handler then waits out holds and
 * delays with the mutex free, so the test can go on scripting meanwhile. Setting the stop flag and
 * waking the waiters ends those waits, which the destructor needs before it joins the server's
 * thread.
 */
#include "tests/support/http_standin.h"

#include "tests/support/test_clock.h"
#include "tests/support/test_tls.h"

#include <QTemporaryDir>

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

struct HttpStandin::Impl {
    QTemporaryDir dir;
    TestTlsFiles tls;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    QList<HttpStandinReply> script;
    int next = 0;
    QList<HttpStandinRequest> requests;
    HttpStandin::Answer answer;
    std::condition_variable wake;
    bool stopping = false;
    bool held = false;
    std::shared_ptr<TestClock::State> clock;

    // Waits ms, or less when the stand-in is going away; false then.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        // The shared copy keeps the clock's state alive during the wait even if use_clock() swaps
        // it. The mutex is let go first because the stop check takes it again and std::mutex is
        // not recursive.
        if (const std::shared_ptr<TestClock::State> c = clock) {
            lock.unlock();
            return c->pass(std::chrono::milliseconds(ms), [this] {
                std::lock_guard stop_lock(mutex);
                return stopping;
            });
        }
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    // Waits while replies are held; false when the stand-in is going away.
    bool wait_released()
    {
        std::unique_lock lock(mutex);
        // The result depends on stopping alone, so a hold that times out counts as released.
        wake.wait_for(lock, std::chrono::minutes(1), [this] { return stopping || !held; });
        return !stopping;
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        HttpStandinReply r;
        {
            // The answer function runs with the mutex held: it must not call reply(), requests()
            // or another member that locks, or the handler deadlocks.
            std::lock_guard lock(mutex);
            HttpStandinRequest rec;
            rec.method = QString::fromStdString(req.method);
            rec.path = QString::fromStdString(req.target);
            for (const auto& [name, value] : req.headers)
                rec.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
            rec.body = QByteArray::fromStdString(req.body);
            for (const auto& [name, part] : req.files)
                rec.parts.insert(QString::fromStdString(name),
                                 {QString::fromStdString(part.filename), QString::fromStdString(part.content_type),
                                  QByteArray::fromStdString(part.content)});
            requests.append(rec);
            // With no answer and two scripted replies, requests take index 0, 1, 1 and so on,
            // since the index is capped at the last one. An empty script leaves r at its defaults.
            if (std::optional<HttpStandinReply> given = answer ? answer(rec) : std::nullopt)
                r = *given;
            else if (!script.isEmpty())
                r = script.at(std::min(next++, int(script.size()) - 1));
        }
        // The lock is gone by now; waiting here with it held would block release() itself.
        if (!wait_released())
            return;
        if (r.delay_ms > 0 && !pause(r.delay_ms))
            return;
        res.status = r.status;
        for (const auto& [name, value] : r.headers)
            res.set_header(name.toStdString(), value.toStdString());
        // The whole length is announced but the provider stops short: for a 10-byte body cut at 4,
        // the first call writes 4 bytes and the next, at offset 4, returns false. A cut at or past
        // the end sends the body whole.
        if (r.reset_after_bytes >= 0) {
            const std::string body = r.body.toStdString();
            const size_t keep = std::min(size_t(r.reset_after_bytes), body.size());
            res.set_content_provider(body.size(), r.content_type.toStdString(),
                                     [body, keep](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < keep)
                                             return sink.write(body.data() + offset, keep - offset);
                                         return false; // drops the connection
                                     });
            return;
        }
        if (r.pieces <= 1) {
            res.set_content(r.body.toStdString(), r.content_type.toStdString());
            return;
        }
        const std::string body = r.body.toStdString();
        // Rounded up so that no bytes are left over: 10 bytes in 3 pieces go out as 4, 4 and 2. A
        // short body can take fewer pieces than asked: 5 bytes in 4 give 2, 2 and 1.
        const size_t piece = (body.size() + size_t(r.pieces) - 1) / size_t(r.pieces);
        res.set_chunked_content_provider(r.content_type.toStdString(), [this, body, piece, r](size_t offset, httplib::DataSink& sink) {
            if (offset > 0 && offset < body.size() && !pause(r.piece_delay_ms))
                return false;
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            // A client that went away ends the reply.
            return sink.write(body.data() + offset, std::min(piece, body.size() - offset));
        });
    }
};

HttpStandin::HttpStandin() : d(std::make_unique<Impl>())
{
    d->server = std::make_unique<httplib::Server>();
    start();
}

HttpStandin::HttpStandin(int port) : d(std::make_unique<Impl>())
{
    d->server = std::make_unique<httplib::Server>();
    start(port);
}

HttpStandin::HttpStandin(Tls tls) : d(std::make_unique<Impl>())
{
    d->tls = make_test_tls(d->dir.path(), tls.san);
    d->server = std::make_unique<httplib::SSLServer>(d->tls.server_cert.toLocal8Bit().constData(),
                                                     d->tls.server_key.toLocal8Bit().constData());
    start();
}

void HttpStandin::start(int port)
{
    auto h = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    d->server->Post(".*", h);
    d->server->Get(".*", h);
    d->server->Put(".*", h);
    d->server->Delete(".*", h);
    // Bound before the thread starts, so the port is known here and a taken one throws while there
    // is no thread to join.
    if (port == 0)
        d->port = d->server->bind_to_any_port("127.0.0.1");
    else if (d->server->bind_to_port("127.0.0.1", port))
        d->port = port;
    else
        throw std::runtime_error("port " + std::to_string(port) + " on 127.0.0.1 is taken");
    d->thread = std::thread([this] { d->server->listen_after_bind(); });
    while (!d->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

HttpStandin::~HttpStandin()
{
    {
        // Set under the mutex so that a waiter between its check and its sleep cannot miss the
        // wake-up.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString HttpStandin::origin() const
{
    return (d->tls.ca_cert.isEmpty() ? QStringLiteral("http://127.0.0.1:%1") : QStringLiteral("https://127.0.0.1:%1"))
        .arg(d->port);
}
QString HttpStandin::ca_file() const { return d->tls.ca_cert; }
int HttpStandin::port() const { return d->port; }

QString HttpStandin::closed_origin()
{
    int port = 0;
    {
        const HttpStandin gone;
        port = gone.port();
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void HttpStandin::reply(const HttpStandinReply& r)
{
    std::lock_guard lock(d->mutex);
    d->script.append(r);
}

void HttpStandin::reply(int status, const QByteArray& body, const QString& content_type)
{
    HttpStandinReply r;
    r.status = status;
    r.body = body;
    r.content_type = content_type;
    reply(r);
}

QList<HttpStandinRequest> HttpStandin::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

void HttpStandin::answer_with(Answer answer)
{
    std::lock_guard lock(d->mutex);
    d->answer = std::move(answer);
}

void HttpStandin::clear()
{
    std::lock_guard lock(d->mutex);
    d->script.clear();
    // Without this the next script would start at the old index and skip its first replies. The
    // answer function, the hold and the clock stay as they are.
    d->next = 0;
    d->requests.clear();
}

void HttpStandin::use_clock(TestClock* clock)
{
    std::lock_guard lock(d->mutex);
    // A wait already under way keeps the clock it began with; null returns later waits to real
    // time.
    d->clock = clock ? clock->state() : nullptr;
}

void HttpStandin::hold()
{
    std::lock_guard lock(d->mutex);
    // Requests already past wait_released() are not caught by this.
    d->held = true;
}

void HttpStandin::release()
{
    {
        std::lock_guard lock(d->mutex);
        d->held = false;
    }
    d->wake.notify_all();
}
