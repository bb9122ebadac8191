#pragma once
// One HTTPS POST through libcurl for the messaging senders: certificates and
// host names always checked, redirects never followed, plain http only for a
// loopback test origin. Kept in memory; nothing is logged.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace http_post {

struct Reply {
    enum class Failure {
        None,
        NotSent, // could not connect, resolve, finish TLS or send the request
        Exchange // failed while waiting for or reading the reply
    };
    Failure failure = Failure::None;
    QString error; // libcurl's reason when failure != None
    int status = 0;
    QString reason; // the status line's reason phrase
    QByteArray body;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// POSTs `body` to `url`, waiting at most `timeout_s` to connect and
// `timeout_s` without any byte of the reply.
Reply post(const QString& url, const Headers& headers, const QByteArray& body, int timeout_s = 30);

// True for http:// or https:// addresses on 127.0.0.1, ::1 or localhost.
bool is_loopback_origin(const QString& url);
bool is_loopback_host(const QString& host);

// Checks and keeps a test override of a provider address: empty clears it;
// anything but a loopback address throws UserError.
QString checked_test_override(const QString& url);

// application/x-www-form-urlencoded: blanks as "+", every byte except ASCII
// letters, digits and _.-~ percent-encoded (upper-case hex).
QByteArray form_encode(const QList<QPair<QString, QString>>& fields);

} // namespace http_post
