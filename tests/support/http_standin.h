#pragma once
// A local HTTP server on 127.0.0.1 (cpp-httplib) standing in for the SMS and
// WhatsApp APIs: records every request and answers from a script.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>

struct HttpStandinRequest {
    QString method;
    QString path; // as sent, query included, not decoded
    QMap<QString, QString> headers; // names lower-cased
    QByteArray body;
};

struct HttpStandinReply {
    int status = 200;
    QByteArray body = "{}";
    QString content_type = QStringLiteral("application/json");
    QList<QPair<QString, QString>> headers; // extra headers (e.g. Location)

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
    // Over TLS with a certificate for 127.0.0.1 from a CA of its own
    // (ca_file()), which nothing trusts unless told to.
    struct Tls {};
    explicit HttpStandin(Tls);
    ~HttpStandin();
    HttpStandin(const HttpStandin&) = delete;
    HttpStandin& operator=(const HttpStandin&) = delete;

    // "http://127.0.0.1:<port>" ("https://…" over TLS)
    QString origin() const;
    QString ca_file() const;
    int port() const;

    // Replies are used in order; when the script runs out the last one
    // repeats (a 200 "{}" when none was given).
    void reply(const HttpStandinReply& r);
    void reply(int status, const QByteArray& body,
               const QString& content_type = QStringLiteral("application/json"));

    QList<HttpStandinRequest> requests() const;

private:
    void start();
    struct Impl;
    std::unique_ptr<Impl> d;
};
