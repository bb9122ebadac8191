#pragma once
// The maker's server on 127.0.0.1, on the scripted HTTP stand-in: the update
// query GET <base>/app-version, the install heartbeat POST
// <base>/install/heartbeat, the feedback POST <base>/feedback, and the
// manual downloads GET /downloads/<file> of the download server (same
// origin here). Each road answers from its own script (status, body, delay,
// redirect; the last reply repeats); anything else is a 404. Every request is
// recorded with its road, query and headers.

#include "tests/support/http_standin.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <mutex>

struct MakerStandinRequest {
    enum class Road { AppVersion, Heartbeat, Feedback, Download, Other };
    Road road = Road::Other;
    QString method;
    QString path;                   // without the query
    QString raw_query;              // as sent, after the "?"
    QMap<QString, QString> query;   // decoded
    QMap<QString, QString> headers; // names lower-cased
    QByteArray body;
};

class MakerStandin {
public:
    using Road = MakerStandinRequest::Road;
    // The server base's path on the stand-in; the three API roads answer beneath it.
    static constexpr const char* SERVER_BASE_PATH = "/api/v1";
    static constexpr const char* FORM_PATH = "/forms/feedback/viewform";

    MakerStandin();
    // Over TLS (certificate for 127.0.0.1 from ca_file()).
    explicit MakerStandin(HttpStandin::Tls tls);

    QString origin() const { return http_.origin(); }
    QString ca_file() const { return http_.ca_file(); }
    QString server_base() const { return origin() + QLatin1String(SERVER_BASE_PATH); }
    QString download_url(const QString& file) const { return origin() + QStringLiteral("/downloads/") + file; }
    // A web-form address on the stand-in (never fetched by the program).
    QString form_url() const { return origin() + QLatin1String(FORM_PATH); }

    // Points the server, manual and feedback-form settings here. The server
    // address is fixed at its first use in a process: call this before.
    void point_environment_here() const;

    // Scripted replies of one road, used in order, the last repeating. By
    // default: app-version 200 with app_version_body("1.0"), heartbeat and
    // feedback 200 "{}", a download the file given to put_download (200,
    // application/pdf) or 404.
    void reply(Road road, const HttpStandinReply& r);
    void reply(Road road, int status, const QByteArray& body,
               const QString& content_type = QStringLiteral("application/json"));
    void put_download(const QString& file, const QByteArray& bytes);

    // {"latest": latest, "url": url, "notes": notes}, members left out when
    // given as a null string.
    static QByteArray app_version_body(const QString& latest, const QString& url = QString(),
                                       const QString& notes = QString());
    // A small valid PDF document with one line of text.
    static QByteArray pdf_bytes(const QString& text = QStringLiteral("User manual"));

    QList<MakerStandinRequest> requests() const;
    QList<MakerStandinRequest> requests(Road road) const;
    void clear();

    HttpStandin& http() { return http_; }

private:
    void install();
    std::optional<HttpStandinReply> answer(const HttpStandinRequest& request);

    HttpStandin http_;
    mutable std::mutex mutex_;
    QMap<Road, QList<HttpStandinReply>> scripts_;
    QMap<Road, int> next_;
    QMap<QString, QByteArray> files_;
};
