#pragma once
// The residents' portal stand-in: one HTTP server on 127.0.0.1 with the
// portal's calls under /api/v1/, a page showing what a society pushed, and,
// when switched on, a control API under /_control/ through which tests script
// replies, read the record of requests and add what residents would create.

#include "portal/portal_db.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

struct PortalOptions {
    std::string db_path;
    bool control = false;                       // serve /_control/
    qint64 max_image_bytes = 2 * 1024 * 1024;   // cap of one logo or payment-QR upload
};

// A society as the bearer token names it.
struct PortalSociety {
    qint64 id = 0;
    QString slug;
};

// A reply the control API queued for the next call(s) of a path.
struct ScriptedReply {
    std::string path;        // exact call path; empty matches every /api/ call
    int times = 1;           // how many calls it answers
    int delay_ms = 0;        // waited before answering
    bool hold = false;       // waits for POST /_control/release (after the delay)
    int status = 0;          // 0: no status of its own (a delay only, then the real call)
    bool malformed = false;  // answer with a body that is not JSON
    std::optional<std::string> body;
    std::string content_type = "application/json";
};

class PortalServer {
public:
    explicit PortalServer(PortalOptions options);

    // Binds 127.0.0.1:port (0 = a free port); returns the port, or -1.
    int bind(int port);
    // Serves until stop(); returns false when serving failed.
    bool serve();
    void stop();

    const PortalOptions& options() const { return options_; }
    PortalDb& db() { return db_; }
    httplib::Server& http() { return http_; }

    // A portal call: recorded, and answered by a scripted reply when one is queued.
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    void api_get(const std::string& path, Handler handler);
    void api_post(const std::string& path, Handler handler);

    // The society of the request's bearer token; answers 401 and returns
    // nothing when the token is missing, unknown or revoked.
    std::optional<PortalSociety> require_society(const httplib::Request& req, httplib::Response& res);
    std::optional<PortalSociety> society_of_token(const QString& token);
    std::optional<PortalSociety> society_by_slug(const QString& slug);

    // A time stamp later than every one handed out before (UTC, microseconds).
    // Call it with the database lock held (inside a transaction) so the
    // order of stamps is the order of writes.
    QString next_stamp();

    // Scripted replies and the record of calls (control API).
    void add_script(const ScriptedReply& script);
    void clear_scripts();
    QJsonArray recorded_requests(const std::string& path_filter) const;
    void clear_recorded_requests();
    // Lets every held reply whose call has come go on.
    void release_held();

private:
    Handler wrap(const std::string& path, Handler handler);
    // A script queued for the route pattern or for the call's own path.
    std::optional<ScriptedReply> take_script(const std::string& path, const std::string& request_path);
    size_t record_begin(const httplib::Request& req);
    void record_end(size_t seq, int status, bool scripted);

    PortalOptions options_;
    PortalDb db_;
    httplib::Server http_;

    std::mutex stamp_mutex_;
    qint64 last_stamp_us_ = 0;

    mutable std::mutex script_mutex_;
    std::deque<ScriptedReply> scripts_;

    // Held replies wait for a release after their call came (or the end of serving).
    quint64 take_hold_ticket();
    void wait_for_release(quint64 ticket);
    std::mutex hold_mutex_;
    std::condition_variable hold_cv_;
    quint64 holds_taken_ = 0;
    quint64 released_up_to_ = 0;
    bool stopping_ = false;

    mutable std::mutex record_mutex_;
    std::deque<QJsonObject> record_;
    size_t record_seq_ = 0;
};

// Shared helpers of the call groups.
void reply_json(httplib::Response& res, int status, const QJsonObject& body);
void reply_error(httplib::Response& res, int status, const QString& error);
// The body as a JSON object; nothing when it is not one.
std::optional<QJsonObject> json_object_of(const std::string& body);
QString json_text(const QJsonObject& object);
QJsonObject json_object_from_text(const QString& text);
QString sha256_hex(const QByteArray& data);
// Random text of n characters from alphabet, from the system's secure source.
QString random_text(int n, const char* alphabet);
QString bearer_token(const httplib::Request& req);

// Call groups, one file each.
void add_registration_routes(PortalServer& server);
void add_snapshot_routes(PortalServer& server);
void add_change_routes(PortalServer& server);
void add_claim_routes(PortalServer& server);
void add_signup_routes(PortalServer& server);
void add_image_routes(PortalServer& server);
void add_diagnostics_routes(PortalServer& server);
void add_verification_routes(PortalServer& server);
void add_visitor_pass_routes(PortalServer& server);
void add_society_view_routes(PortalServer& server);
void add_control_routes(PortalServer& server);

// Everything the portal holds for a society, as JSON (control API and the
// society page's JSON form).
QJsonObject society_state(PortalServer& server, const PortalSociety& society);
