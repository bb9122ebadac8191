/*
 * Runs the portal program as a child process with a database in a temporary folder, and drives it
 * over HTTP on 127.0.0.1. The constructor returns only once the child has printed its port, which
 * call() then uses for each request. Scripting, seeding and inspection go through control(), which
 * turns a status other than 200 into an exception, while call() returns the status to the test.
 * PortalHold scripts a held reply on a path and sees that it is released, even when the test stops
 * early.
 */
#include "tests/support/portal_stand_in.h"

// The same build of the HTTP library as the rest of the program.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QUrl>

#include <stdexcept>

namespace {

// Applied twice, once to the process starting and once to its port line, so the constructor can
// wait up to about 30 seconds.
constexpr int START_TIMEOUT_MS = 15000;

std::runtime_error failure(const QString& what)
{
    return std::runtime_error(what.toStdString());
}

// The slug is percent-encoded to stay one path segment: "a b/c" becomes "a%20b%2Fc". `rest` is
// appended as it stands.
QString slug_path(const QString& slug, const char* rest = "")
{
    return QStringLiteral("/_control/societies/") + QString::fromLatin1(QUrl::toPercentEncoding(slug)) +
           QLatin1String(rest);
}

} // namespace

// A body that is not a JSON object gives an empty object, not an error.
QJsonObject PortalStandIn::Reply::json() const
{
    return QJsonDocument::fromJson(body).object();
}

PortalStandIn::PortalStandIn(const QStringList& extra_args)
{
    if (!dir_.isValid())
        throw failure(QStringLiteral("no temporary folder for the portal stand-in"));
    // Port 0 leaves the choice of port to the child, which is why it is read back below. The last
    // option is what lets the destructor end the child by closing its input.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db_path(),
                     QStringLiteral("--control"), QStringLiteral("--exit-on-stdin-eof")};
    args += extra_args;
    process_.setProgram(program_path());
    process_.setArguments(args);
    // Keeps error output out of the line that carries the port, and available for the failure
    // message.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(START_TIMEOUT_MS))
        throw failure(QStringLiteral("the portal stand-in did not start: ") + process_.errorString());
    const QDeadlineTimer deadline(START_TIMEOUT_MS);
    // Waits for a whole line, not just some bytes, and stops early if the child exits. The floor
    // of 1 ms covers the deadline passing between the test and the call.
    while (!process_.canReadLine() && !deadline.hasExpired() && process_.state() == QProcess::Running)
        process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    bool ok = false;
    // The line "43127\n" gives 43127. With no line `ok` stays false, so silence and unreadable
    // text fail alike.
    port_ = process_.canReadLine() ? QString::fromLatin1(process_.readLine()).trimmed().toInt(&ok) : 0;
    if (!ok || port_ <= 0) {
        // The destructor does not run when the constructor throws, so the child is ended here.
        // Waiting for its end also lets all its error output be gathered for the message.
        process_.kill();
        process_.waitForFinished();
        throw failure(QStringLiteral("the portal stand-in did not report its port: ") +
                      QString::fromLocal8Bit(process_.readAllStandardError()));
    }
}

QString PortalStandIn::program_path()
{
    return QStringLiteral(RWA_PORTAL_EXE);
}

PortalStandIn::~PortalStandIn()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // End of input asks the child to leave by itself; it is killed only if still running after 5
    // seconds.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QString PortalStandIn::base_url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString PortalStandIn::db_path() const
{
    return dir_.filePath(QStringLiteral("portal.sqlite"));
}

PortalStandIn::Reply PortalStandIn::call(const QString& method, const QString& path, const QJsonObject& body,
                                         const QString& bearer) const
{
    // A client for each call, so the watchdog thread of a PortalHold and the test's own thread
    // share no connection.
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(10);
    // In seconds. A delayed or held reply that takes longer makes the call throw.
    client.set_read_timeout(60);
    httplib::Headers headers;
    if (!bearer.isEmpty())
        headers.emplace("Authorization", QString(QStringLiteral("Bearer ") + bearer).toStdString());
    const std::string target = path.toStdString();
    // Sent by POST alone, where an empty object goes out as "{}"; GET and DELETE ignore the body.
    const std::string payload = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    auto send = [&]() -> httplib::Result {
        if (method == QLatin1String("GET"))
            return client.Get(target, headers);
        if (method == QLatin1String("POST"))
            return client.Post(target, headers, payload, "application/json");
        if (method == QLatin1String("DELETE"))
            return client.Delete(target, headers);
        throw failure(QStringLiteral("unsupported method ") + method);
    };
    const httplib::Result result = send();
    // Only a missing answer throws here, such as a refused connection or a timeout. A 404 or 500
    // is still a result and is returned.
    if (!result)
        throw failure(QStringLiteral("no answer from the portal stand-in for %1 %2: %3")
                          .arg(method, path, QString::fromStdString(httplib::to_string(result.error()))));
    return Reply{result->status, QByteArray::fromStdString(result->body)};
}

QJsonObject PortalStandIn::control(const QString& method, const QString& path, const QJsonObject& body) const
{
    const Reply reply = call(method, path, body);
    if (reply.status != 200)
        throw failure(QStringLiteral("portal control %1 %2 answered %3: %4")
                          .arg(method, path)
                          .arg(reply.status)
                          .arg(QString::fromUtf8(reply.body)));
    return reply.json();
}

void PortalStandIn::script(const PortalScript& script) const
{
    QJsonObject body{{"path", script.path},       {"status", script.status}, {"malformed", script.malformed},
                     {"delay_ms", script.delay_ms}, {"hold", script.hold},   {"times", script.times},
                     {"content_type", script.content_type}};
    // An unset body leaves the key out, which keeps it distinct from a body set to empty text. It
    // travels as a JSON string, so it must be UTF-8.
    if (script.body)
        body["body"] = QString::fromUtf8(*script.body);
    control(QStringLiteral("POST"), QStringLiteral("/_control/replies"), body);
}

void PortalStandIn::script_status(const QString& path, int status, int times) const
{
    // Designated initialisers must follow the order of PortalScript's fields. The empty braces
    // leave the body unset, so script() sends none.
    script(PortalScript{.path = path, .status = status, .body = {}, .times = times});
}

void PortalStandIn::script_malformed(const QString& path, int status) const
{
    script(PortalScript{.path = path, .status = status, .malformed = true, .body = {}});
}

void PortalStandIn::script_delay(const QString& path, int delay_ms, int times) const
{
    script(PortalScript{.path = path, .body = {}, .delay_ms = delay_ms, .times = times});
}

void PortalStandIn::script_hold(const QString& path, int times) const
{
    script(PortalScript{.path = path, .body = {}, .hold = true, .times = times});
}

void PortalStandIn::release() const { control(QStringLiteral("POST"), QStringLiteral("/_control/release")); }

void PortalStandIn::clear_scripts() const
{
    control(QStringLiteral("DELETE"), QStringLiteral("/_control/replies"));
}

QJsonArray PortalStandIn::requests(const QString& path) const
{
    QString target = QStringLiteral("/_control/requests");
    // Encoded so that a "?" or "&" in the path stays inside this one parameter. An empty path
    // sends no filter.
    if (!path.isEmpty())
        target += QStringLiteral("?path=") + QString::fromLatin1(QUrl::toPercentEncoding(path));
    return control(QStringLiteral("GET"), target)["requests"].toArray();
}

void PortalStandIn::clear_requests() const
{
    control(QStringLiteral("DELETE"), QStringLiteral("/_control/requests"));
}

qint64 PortalStandIn::add_complaint(const QString& slug, const QJsonObject& record) const
{
    // A reply without a numeric "cloud_id" gives 0, as toInteger() does by default.
    return control(QStringLiteral("POST"), slug_path(slug, "/complaints"), record)["cloud_id"].toInteger();
}

qint64 PortalStandIn::add_visitor_pass(const QString& slug, const QJsonObject& record) const
{
    return control(QStringLiteral("POST"), slug_path(slug, "/visitor_passes"), record)["cloud_id"].toInteger();
}

qint64 PortalStandIn::add_profile_request(const QString& slug, const QJsonObject& record) const
{
    return control(QStringLiteral("POST"), slug_path(slug, "/profile_requests"), record)["cloud_id"].toInteger();
}

void PortalStandIn::add_raw_record(const QString& slug, const QString& kind, const QJsonObject& record) const
{
    // `kind` goes into the address unencoded, so it must already be a plain path segment such as
    // "complaints". The reply's content is dropped.
    control(QStringLiteral("POST"), slug_path(slug) + QLatin1Char('/') + kind + QStringLiteral("?raw=1"), record);
}

qint64 PortalStandIn::add_claim(const QString& slug, const QJsonObject& claim) const
{
    return control(QStringLiteral("POST"), slug_path(slug, "/claims"), claim)["id"].toInteger();
}

void PortalStandIn::revoke_tokens(const QString& slug) const
{
    control(QStringLiteral("POST"), slug_path(slug, "/revoke_tokens"));
}

QJsonObject PortalStandIn::society(const QString& slug) const
{
    return control(QStringLiteral("GET"), slug_path(slug));
}

PortalHold::PortalHold(const PortalStandIn& portal, const QString& path, int times) : portal_(portal), path_(path)
{
    // Scripted before the thread starts: if this throws, there is no running thread left to join.
    portal_.script_hold(path, times);
    watchdog_ = std::thread([this] {
        // Checks every 10 ms, 6000 times, so after about a minute the hold is released even if the
        // test is stuck behind it. The exception is caught because one leaving a thread ends the
        // program.
        for (int i = 0; i < 6000 && !done_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done_)
            try {
                portal_.release();
            } catch (const std::exception&) {
            }
    });
}

PortalHold::~PortalHold()
{
    // Set before the join, so the watchdog leaves at its next check and not after the full minute.
    done_ = true;
    watchdog_.join();
    try {
        portal_.release();
    } catch (const std::exception&) {
        // The stand-in has gone already: nothing is held.
    }
}

// Waits until the portal has recorded at least `calls` requests for the path, then lets them go;
// release(2) returns after two have arrived. The count is what requests() reports, not calls since
// the hold began. After 6000 tries it releases anyway.
void PortalHold::release(int calls)
{
    for (int i = 0; i < 6000 && portal_.requests(path_).size() < calls; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    portal_.release();
}
