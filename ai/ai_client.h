#pragma once
// The one road to the model's messages service. A request goes straight to
// the vendor on the user's own key, or through the maker's AI proxy on the
// installation's identity, as the routing says; the body is the same on
// both roads. Nothing else in the program knows the proxy's address.

#include "core/platform/cancel_token.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <stdexcept>

namespace ai {

// The vendor's Messages endpoint.
inline constexpr const char* ANTHROPIC_URL = "https://api.anthropic.com/v1/messages";
inline constexpr const char* ANTHROPIC_VERSION = "2023-06-01";
inline constexpr const char* PROXY_URL_PATH = "/ai/proxy";
inline constexpr const char* MODEL = "claude-sonnet-4-6";
// Replaces the vendor's endpoint (https, or http to this computer only).
inline constexpr const char* ANTHROPIC_URL_ENV = "ACCTARSK_ANTHROPIC_URL";
// The vendor's developer console, where a user gets a key, and its override
// (the same rule as the endpoint's).
inline constexpr const char* ANTHROPIC_CONSOLE_URL = "https://console.anthropic.com";
inline constexpr const char* ANTHROPIC_CONSOLE_URL_ENV = "ACCTARSK_ANTHROPIC_CONSOLE_URL";
// Replies larger than this are refused before they are parsed.
inline constexpr qint64 MAX_REPLY_BYTES = 16 * 1024 * 1024;

// A routing or HTTP failure of an AI call; what() is the sentence shown.
class AIRouteError : public std::runtime_error {
public:
    explicit AIRouteError(const QString& message);
    QString message() const;
};
// The call needs the user's own model key and none is available.
class FeatureNeedsOwnKey : public AIRouteError {
public:
    using AIRouteError::AIRouteError;
};
// The maker's AI proxy answered that it is not configured (503).
class AIServiceUnavailable : public AIRouteError {
public:
    using AIRouteError::AIRouteError;
};
// The service answered with a status outside 200-299.
class HttpStatusError : public std::runtime_error {
public:
    HttpStatusError(int code, const QString& reason, const QString& body_text);
    int code() const { return code_; }
    QString reason() const { return reason_; }
    QString body_text() const { return body_text_; }

private:
    int code_;
    QString reason_;
    QString body_text_;
};

// A success reply that is not a JSON object.
class ReplyNotJson : public std::runtime_error {
public:
    explicit ReplyNotJson(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The vendor's Messages endpoint: ANTHROPIC_URL_ENV when it is acceptable,
// else ANTHROPIC_URL. Read on every call.
QString anthropic_url();
// The sentence for a 404 from anthropic_url(): the address is wrong, which
// one it is, and where it is set.
QString address_not_found_text();
// What anthropic_url() picks for a given override value (empty = none).
QString resolve_anthropic_url(const QString& override_value);
// The developer console: ANTHROPIC_CONSOLE_URL_ENV when it is acceptable,
// else ANTHROPIC_CONSOLE_URL. Read on every call.
QString anthropic_console_url();
// The override when it is an https:// address, or http:// to this computer,
// without user information or fragment; else `fallback` (logged, naming
// `env_name` but not the value).
QString resolve_service_address(const QString& override_value, const QString& fallback, const char* env_name);
// The maker's AI proxy under a server base address, trailing slashes removed.
QString proxy_url(const QString& server_base);

// Sends `payload` on the route the routing gives `feature` and returns the
// parsed reply. `timeout` bounds connecting and every wait for data.
// `cancel`, when given, stops the call within a fraction of a second.
// A locked route throws FeatureNeedsOwnKey before anything is sent; on the
// proxy route an error status becomes AIServiceUnavailable (503) or
// AIRouteError "AI request failed (HTTP n): " + the body's first 300
// characters; on the own-key route it stays HttpStatusError.
QJsonObject call_messages(const QString& feature, const QJsonObject& payload, double timeout = 120.0,
                          const CancelToken* cancel = nullptr);

// The direct request on `key`, bypassing the routing: what a caller holding
// its own key (given, or from ANTHROPIC_API_KEY) sends.
QJsonObject call_direct(const QString& key, const QJsonObject& payload, double timeout,
                        const CancelToken* cancel = nullptr);

// The one POST both roads use. A status outside 200-299 throws
// HttpStatusError; nothing sent (no connection, refused address) throws
// AIRouteError "Cannot reach the AI service: ..."; a failure after sending
// and a cancel come as http_client's own errors; a success body that is not
// a JSON object throws ReplyNotJson. Replies over MAX_REPLY_BYTES are
// refused unread.
QJsonObject post(const QString& url, const QJsonObject& payload, const QMap<QString, QString>& headers,
                 double timeout, const CancelToken* cancel = nullptr);

// The text of the first element of the reply's `content`; throws
// AIRouteError("The AI reply contained no text.") when there is none.
QString reply_text(const QJsonObject& reply);

// ANTHROPIC_API_KEY, trimmed; empty when unset.
QString environment_key();

} // namespace ai
