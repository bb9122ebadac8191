#pragma once
// The residents' portal's queue of resident sign-ups, as the committee's
// screen reads and decides it: the list call, the three decision calls and
// what their replies mean. One request at a time, on the caller's thread (the
// screen runs it on a worker thread). The sync token goes only to an https
// address, or http on this computer, and never follows a redirect.

#include "core/platform/http_client.h"
#include "core/platform/json_text.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace signup_queue {

inline constexpr int REQUEST_TIMEOUT_S = 30;
inline constexpr int LIST_LIMIT = 200;
inline constexpr const char* LIST_PATH = "/api/v1/pending";
inline constexpr const char* DECIDED_BY = "manager";

// A sign-up's status on the portal, and the list's status filters.
inline const QString STATUS_PENDING = QStringLiteral("PENDING");
inline const QString FILTER_ALL_OPEN = QStringLiteral("ALL_OPEN");
inline const QString FILTER_ALL = QStringLiteral("ALL");
// The kind of a family member's sign-up under a resident's account.
inline const QString KIND_SUB_ACCOUNT = QStringLiteral("SUB_ACCOUNT");

inline constexpr const char* APPROVE = "approve";
inline constexpr const char* REJECT = "reject";
inline constexpr const char* EDIT_AND_APPROVE = "edit-and-approve";

inline constexpr const char* NOT_ACTIVATED_TEXT =
    "Cloud sync isn't activated yet. Open Cloud Sync and click Activate first.";
inline constexpr const char* BAD_ID_TEXT = "This sign-up's id is not one the portal issues; nothing was sent.";

// One call to the portal. A GET sends `params` as its query; any other
// method is a POST of `body` as a JSON object.
struct QueueRequest {
    QString base_url; // every trailing "/" removed
    QString sync_token;
    QString method;   // upper-cased
    QString path;     // beginning with "/"
    json_text::Members body;
    http_client::Pairs params;
};

// What came back: the parsed reply, or none and the sentence for the user.
struct QueueReply {
    std::optional<QJsonValue> result;
    QString error;
};

QueueRequest make_request(const QString& base_url, const QString& sync_token, const QString& method,
                          const QString& path, const json_text::Members& body = {},
                          const http_client::Pairs& params = {});

// The list call for one status filter ("PENDING", "ALL_OPEN", "ALL").
QueueRequest list_request(const QString& base_url, const QString& sync_token, const QString& status_filter);

// "/api/v1/pending/<id>/<action>", the id percent-encoded; none when the id
// is not a whole number or a text of letters, digits, "_" and "-".
std::optional<QString> decision_path(const QJsonValue& id, const QString& action);

// Sends the request and maps its outcome. Never throws. An empty token, or
// an address credentials may not go to, sends nothing.
QueueReply perform(const QueueRequest& request);

} // namespace signup_queue
