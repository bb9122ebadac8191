#pragma once
// A local HTTP server on 127.0.0.1 (cpp-httplib) standing in for the HTTP
// peers (SMS and WhatsApp APIs and the like): records every request and
// answers from a script, slowly or in pieces when told.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TestClock;

struct HttpStandinRequest {
    QString method;
    QString path; // as sent, query included, not decoded
    QMap<QString, QString> headers; // names lower-cased
    QByteArray body; // empty for a multipart form: see parts
    struct Part {
        QString file_name;
        QString content_type;
        QByteArray content;
    };
    QMap<QString, Part> parts; // a multipart form's parts by name
};

// A request target without its query.
inline QString path_without_query(const QString& target) { return target.section(QLatin1Char('?'), 0, 0); }

struct HttpStandinReply {
    int status = 200;
    QByteArray body = "{}";
    QString content_type = QStringLiteral("application/json");
    QList<QPair<QString, QString>> headers; // extra headers (e.g. Location)
    int delay_ms = 0; // silence before the status line
    // Sent in this many chunked pieces (no Content-Length), with a pause
    // before each piece after the first.
    int pieces = 1;
    int piece_delay_ms = 0;
    // The connection is dropped after this many bytes of the body (the status
    // line and headers, announcing the whole length, already sent); -1 sends
    // it whole.
    int reset_after_bytes = -1;

    // An empty reply sending the client to `location`.
    static HttpStandinReply redirect(int status, const QString& location)
    {
        HttpStandinReply r;
        r.status = status;
        r.body = QByteArray();
        r.headers = {{QStringLiteral("Location"), location}};
        return r;
    }
};

class HttpStandin {
public:
    HttpStandin();
    // On a given port of 127.0.0.1 (0: any free one); throws
    // std::runtime_error when it is taken.
    explicit HttpStandin(int port);
    // Over TLS with a certificate for 127.0.0.1 from a CA of its own
    // (ca_file()), which nothing trusts unless told to.
    struct Tls {
        QString san = QStringLiteral("IP:127.0.0.1,DNS:localhost"); // the names the certificate holds
    };
    explicit HttpStandin(Tls);
    ~HttpStandin();
    HttpStandin(const HttpStandin&) = delete;
    HttpStandin& operator=(const HttpStandin&) = delete;

    // "http://127.0.0.1:<port>" ("https://…" over TLS)
    QString origin() const;
    QString ca_file() const;
    int port() const;
    // An origin on 127.0.0.1 where nothing listens.
    static QString closed_origin();

    // Replies are used in order; when the script runs out the last one
    // repeats (a 200 "{}" when none was given).
    void reply(const HttpStandinReply& r);
    void reply(int status, const QByteArray& body,
               const QString& content_type = QStringLiteral("application/json"));

    // Asked first for every request; a reply it gives is sent instead of the
    // script's (which is not advanced).
    using Answer = std::function<std::optional<HttpStandinReply>(const HttpStandinRequest&)>;
    void answer_with(Answer answer);

    QList<HttpStandinRequest> requests() const;
    // Forgets the script and the recorded requests.
    void clear();

    // Scripted waits (delay_ms, piece_delay_ms) move this clock, step by
    // step as the client looks at it, instead of passing real time; a wait
    // under way when the clock goes ends the reply.
    void use_clock(TestClock* clock);
    // While held, every reply waits before its status line until release()
    // (or the stand-in goes): a request stays under way as long as the test
    // needs it to. A reply held a minute goes on by itself, so a test whose
    // code waits on it fails instead of hanging.
    void hold();
    void release();

private:
    void start(int port = 0);
    struct Impl;
    std::unique_ptr<Impl> d;
};
