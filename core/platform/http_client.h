#pragma once
// One HTTP request to a peer that receives credentials: https with the
// certificate checked, or plain http only to this computer (tests and local
// stand-ins). Redirects are never followed, so a bearer header never reaches
// another host.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <stdexcept>

namespace http_client {

using Pairs = QList<QPair<QString, QString>>;

// One file part of a multipart form body.
struct FilePart {
    QString field;
    QString file_name;
    QString content_type;
    QByteArray content;
};

struct Request {
    enum class Method { Get, Post };
    Method method = Method::Get;
    QString url;  // scheme, host, optional port and path
    Pairs query;  // appended in this order, URL-encoded
    Pairs headers;
    QByteArray body; // with content_type, for a POST
    QString content_type;
    std::optional<FilePart> file; // a multipart body instead of `body`
    Pairs form_fields;            // plain fields of that multipart body, before the file
    int timeout_seconds = 30;
};

struct Response {
    int status = 0;
    QByteArray body;
};

// The request could not be completed (refused, unreachable, timed out, TLS
// failure, malformed address). what() is the client's own wording.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The address is not one credentials may go to (plain http to another
// computer, or another scheme). Nothing was sent.
class AddressRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for "localhost", 127.0.0.0/8 and ::1.
bool is_loopback_host(const QString& host);
// https to any host, or http to a loopback host.
bool is_allowed_address(const QString& url);

// Sends the request and returns whatever status came back (redirects
// included, unfollowed). Throws AddressRefused or TransportError.
Response send(const Request& request);

} // namespace http_client
