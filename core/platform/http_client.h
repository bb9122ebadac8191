#pragma once
// The program's one HTTP client (libcurl). Every request goes to https with
// the certificate and host name checked, or as plain http only to this
// computer (tests and local stand-ins). Redirects are never followed, so a
// bearer header never reaches another host. A request gives up when it cannot
// connect within its time-out, when no byte moves for that long, when it
// stays below its lowest speed for a stretch, when its overall deadline
// passes, when the reply grows past its cap, or within a tenth of a second of
// its cancel token being set.

#include "core/platform/cancel_token.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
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

// Set from any thread to stop the requests that hold it; they end with
// Cancelled within a fraction of a second.
using CancelToken = ::CancelToken;

inline constexpr qint64 DEFAULT_MAX_REPLY_BYTES = 32 * 1024 * 1024;
inline constexpr int DEFAULT_DEADLINE_SECONDS = 180;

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
    // The longest wait to connect, and the longest wait without a byte of
    // progress afterwards; a slow reply that keeps moving is not cut.
    int timeout_seconds = 30;
    // The longest the whole request may take, from the first try to connect
    // to the last byte of the reply, however steadily the bytes move.
    int deadline_seconds = DEFAULT_DEADLINE_SECONDS;
    // The lowest speed kept up: a transfer that moves fewer than this many
    // bytes a second (both ways) over a stretch of lowest_speed_seconds gives
    // up, long before a generous deadline. 0 sets none.
    qint64 lowest_bytes_per_second = 0;
    int lowest_speed_seconds = 60;
    // Enforced as the reply arrives, announced or not.
    qint64 max_reply_bytes = DEFAULT_MAX_REPLY_BYTES;
    QString ca_file; // trusted roots in PEM; empty = the system's
    // Plain http to any host, for a peer on the user's own network that is
    // sent no credentials (Tally's XML server). A request that carries an
    // Authorization or Cookie header, or user information in its address,
    // is still refused.
    bool plain_http_without_credentials = false;
    // Not owned: the caller keeps the token alive until send() returns.
    const CancelToken* cancel = nullptr;
    // When set, the body of a successful reply (a 2xx status) is handed
    // here as it arrives instead of being kept (Response::body stays empty);
    // the reply of any other status (a redirect's, an error's) is kept as
    // without it. What it throws
    // stops the transfer and reaches the caller of send() as it was thrown.
    std::function<void(QByteArrayView)> body_sink;
};

struct Response {
    int status = 0;
    QString reason; // the status line's reason phrase
    Pairs headers;  // of the final response, in order
    QByteArray body;

    // The first header of that name (case-insensitive), or an empty string.
    QString header(const QString& name) const;
};

// The request could not be completed (refused, unreachable, timed out, TLS
// failure, malformed address). what() is the client's own wording.
class TransportError : public std::runtime_error {
public:
    // `sent` is false when nothing reached the peer (no connection, no TLS).
    TransportError(const std::string& what, bool sent = false) : std::runtime_error(what), sent_(sent) {}
    bool request_sent() const { return sent_; }
    // The status line that came before the failure (0 when none did), for
    // callers that report an error status whose body could not be read.
    int reply_status() const { return reply_status_; }
    QString reply_reason() const { return reply_reason_; }
    void set_reply_status(int status, const QString& reason)
    {
        reply_status_ = status;
        reply_reason_ = reason;
    }

private:
    bool sent_;
    int reply_status_ = 0;
    QString reply_reason_;
};

// The reply grew past Request::max_reply_bytes; the rest was not read.
class ReplyTooLarge : public TransportError {
public:
    using TransportError::TransportError;
};

// The request's overall deadline passed before the reply was whole.
class DeadlinePassed : public TransportError {
public:
    using TransportError::TransportError;
};

// The request's cancel token was set.
class Cancelled : public TransportError {
public:
    using TransportError::TransportError;
};

// The address is not one credentials may go to (plain http to another
// computer, or another scheme). Nothing was sent.
class AddressRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for "localhost", 127.0.0.0/8 and ::1 (brackets allowed).
bool is_loopback_host(const QString& host);
// https to any host, or http to a loopback host.
bool is_allowed_address(const QString& url);
// is_allowed_address, or a plain http request that may go anywhere because it
// carries no credentials (Request::plain_http_without_credentials).
bool is_allowed_request(const Request& request);
// http:// or https:// on a loopback host, without user information.
bool is_loopback_origin(const QString& url);
// A test override of a provider address: empty stays empty; anything but a
// loopback origin throws UserError.
QString checked_test_override(const QString& url);

// application/x-www-form-urlencoded: blanks as "+", every byte except ASCII
// letters, digits and _.-~ percent-encoded (upper-case hex).
QByteArray form_encode(const Pairs& fields);

// Sends the request and returns whatever status came back (redirects
// included, unfollowed). Throws AddressRefused or TransportError (or one of
// its kinds above).
Response send(const Request& request);

} // namespace http_client
