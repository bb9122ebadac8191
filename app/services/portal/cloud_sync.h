#pragma once
// The desktop end of the sync with the society's residents' portal (a JSON
// API under /api/v1/): registration and the sync settings here; the snapshot
// push, the change pull, the image uploads, the approved self-claims and the
// sync cycle in the cloud_sync_* files beside this one.
//
// Every caller builds its own service on the company database; instances
// share nothing but the database and the settings rows. Nothing is cached:
// every accessor reads the settings afresh. The sync token is a credential:
// it is kept protected at rest and never logged or shown.

#include "app/services/users/settings.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/http_client.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

// A failure of the sync reported to the user; the text is the sentence shown.
class CloudSyncError : public UserError {
public:
    using UserError::UserError;
};

// The call needs the sync token and none is stored, or the portal refused it.
class NotBootstrapped : public CloudSyncError {
public:
    using CloudSyncError::CloudSyncError;
};

namespace cloud_sync {

// Counts by name, in the order they were made.
using Counts = QList<QPair<QString, qint64>>;

inline constexpr const char* SYNC_URL_ENV = "RWATARSK_SYNC_URL";
inline constexpr const char* BUILT_IN_SYNC_SERVER = "https://portal.qelvo.com";
// The version the sync protocol speaks, whatever the program's own version.
inline constexpr const char* PROTOCOL_APP_VERSION = "0.1.4";

inline constexpr int REGISTRATION_TIMEOUT_S = 30;
inline constexpr int SYNC_TIMEOUT_S = 60;
inline constexpr int UPLOAD_TIMEOUT_S = 30;
// Every portal request ends by then, however slowly its bytes move, and its
// reply may hold at most this much.
inline constexpr int REQUEST_DEADLINE_S = 120;
inline constexpr qint64 MAX_REPLY_BYTES = 8 * 1024 * 1024;
// How far ahead of this computer's clock the portal's time may run and still
// be where the next pull starts.
inline constexpr int CURSOR_SKEW_S = 5 * 60;

inline constexpr const char* NOT_BOOTSTRAPPED_TEXT =
    "Cloud sync isn't bootstrapped yet \u2014 click 'Activate cloud' first.";
inline constexpr const char* TOKEN_REJECTED_TEXT = "Sync token rejected \u2014 re-activate cloud sync.";
inline constexpr const char* NO_SERVER_TEXT = "No sync server URL is configured.";
inline constexpr const char* CANCELLED_TEXT = "Sync cancelled.";
inline constexpr const char* REDIRECT_TEXT = "The portal answered with a redirect, which is not followed.";
inline constexpr const char* ADDRESS_REFUSED_TEXT =
    "The sync server address must begin with https:// (http:// only for this computer).";

// RWATARSK_SYNC_URL when the variable exists (even empty), else the built-in
// address; read once per process.
QString default_sync_server();

// Throws CloudSyncError unless `base` is one credentials may go to: empty
// (nothing configured), or neither https nor http on this computer.
void check_base_address(const QString& base);

// The current UTC time as "YYYY-MM-DDTHH:MM:SS".
QString utc_stamp();

// A reply body read as JSON: the value, or none when it is not JSON.
std::optional<QJsonValue> parse_json(const QByteArray& body);

// A worker's request to the portal: the reply, or the sentence shown when
// none came (the refused address, or `network_lead` and the error).
struct PortalReply {
    std::optional<http_client::Response> response;
    QString error;
};
PortalReply send_for_worker(const http_client::Request& request, const QString& network_lead);

// The flat id a portal record carries as text: none for "" or "0", the
// refusal for anything that is not a number.
std::optional<qint64> flat_id_in(const QString& text, const QString& refusal);
// A name as two are compared: white space collapsed, case folded.
QString comparable_name(const QString& name);

} // namespace cloud_sync

// What `status` reports, in this order.
struct SyncStatus {
    bool enabled = false;
    QString server_url;
    QString society_slug;
    bool bootstrapped = false;
    QString last_pushed_at;
    QString last_pulled_at;
};

// The outcome of one sync cycle.
struct SyncReport {
    cloud_sync::Counts pushed;
    cloud_sync::Counts pulled;
    QStringList errors; // "push: …" / "pull: …", one per failed half
    // Another cycle of the society was running: nothing was done.
    bool skipped = false;
};

// One approved self-claim to bring into the register of members.
struct ClaimInput {
    QString name;
    QString phone;
    QString email;
    QString role = QStringLiteral("OWNER"); // OWNER, TENANT or FAMILY, any case
    QVariant flat_desktop_id;               // null, 0 or "" = no link
    QString relation;                       // FAMILY only
    // A flat's primary owner or tenant is replaced only when this names
    // them: the person the committee was shown and confirmed.
    std::optional<qint64> confirmed_replace;
};

// What applying a claim did.
struct ClaimResult {
    enum class Outcome {
        linked,  // member found or added (and linked when a flat was given)
        review,  // waits for the committee: nothing linked
        refused, // a phone without digits: nothing written
        nothing, // no name: nothing written
    };
    Outcome outcome = Outcome::nothing;
    std::optional<qint64> member_id; // the member found or added (also for review)
    QString reason;                  // why it waits or was refused
};

class CloudSyncService {
public:
    // Whether a rejected token may be answered by registering again: only a
    // cycle the user asked for (Activate, Reconnect) may.
    enum class Reauth { never, once };

    // Acts for the session's user until act_for names another.
    explicit CloudSyncService(const CompanySession& session);
    CloudSyncService(const CloudSyncService&) = delete;
    CloudSyncService& operator=(const CloudSyncService&) = delete;

    // Who the service acts for: registration, the on/off switch and the
    // server address need "edit_settings". A session acting for nobody may
    // do none of them; the automatic sync acts as the program (a system actor).
    void act_for(const Actor& actor) { actor_ = actor; }
    const Actor& actor() const { return actor_; }

    const Database& db() const { return db_; }
    qint64 company_id() const { return company_id_; }
    const CompanySession& session() const { return session_; }
    const SettingsService& settings() const { return settings_; }

    // ---- settings and registration
    bool is_enabled() const;
    void set_enabled(bool on);
    // Trimmed, without trailing "/"; the default address when none is stored.
    QString server_url() const;
    // Needs "edit_settings" (see act_for).
    void set_server_url(const QString& url);
    QString sync_token() const;
    QString society_slug();
    SyncStatus status();
    // {"Authorization": "Bearer <token>"}; NotBootstrapped without a token.
    http_client::Pairs auth_headers() const;
    // Registers the society (authenticated by the installation's account key
    // and device id, and the stored token when there is one), stores the new
    // token and switches sync on. CloudSyncError; nothing stored on failure.
    void bootstrap();
    void reconnect() { bootstrap(); }

    // ---- push (the snapshot is built in cloud_sync_push.cpp; the images
    // follow a confirmed push, cloud_sync_images.h)
    QJsonObject push();

    // ---- pull (the feed's records are applied in cloud_sync_pull.cpp)
    cloud_sync::Counts pull();

    // ---- approved self-claims
    int materialise_approved_pendings();
    ClaimResult upsert_local_member(const ClaimInput& claim);
    // Notes that the claim was dealt with, so the next pull leaves it alone.
    void record_claim(qint64 claim_id, const ClaimInput& claim, const ClaimResult& result);
    // What was recorded for the claim; none when it was not dealt with yet.
    std::optional<ClaimResult> recorded_claim(qint64 claim_id) const;

    // ---- cycle
    // One push and pull; never raises for a failed half. A cycle of this
    // society already running elsewhere in the process makes it a no-op with
    // `skipped` set.
    SyncReport sync_all(Reauth reauth = Reauth::never);
    // Asks a running cycle to stop (any thread): a request under way ends at
    // once, and the cycle stops at its next step.
    void cancel() { cancel_token_.cancel(); }
    bool cancelled() const { return cancel_token_.cancelled(); }
    // Whether a cycle of this society is running in this process.
    static bool cycle_running(const CompanySession& session);

    // A request to the portal: the base address checked (CloudSyncError when
    // empty or not allowed), then sent under the cycle's cancel token, the
    // portal's deadline and reply cap. TransportError passes through; a
    // cancelled request is "Sync cancelled.", a redirect REDIRECT_TEXT.
    http_client::Response send(http_client::Request request) const;
    // send, a transport failure thrown as CloudSyncError(network_lead + its text).
    http_client::Response send_or_fail(const http_client::Request& request, const QString& network_lead) const;
    // Throws CloudSyncError("Sync cancelled.") once cancel() was asked for.
    void stop_if_cancelled() const;

private:
    void require_edit_settings(const QString& what) const;

    CompanySession session_;
    Database db_;
    qint64 company_id_;
    SettingsService settings_;
    Actor actor_;
    http_client::CancelToken cancel_token_;
};
