#pragma once
// The residents' portal stand-in (the rwa_portal program) run as a child
// process on 127.0.0.1 for one test: a fresh database in a temporary folder,
// a free port, the control API switched on. Stopped on destruction.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <thread>

// A reply queued for the next call(s) of a portal path.
struct PortalScript {
    QString path;                  // e.g. "/api/v1/sync/snapshot"; empty = any portal call
    int status = 0;                // 0 = the stand-in's own status (with malformed: 200)
    bool malformed = false;        // a body that is not JSON (an HTML page)
    std::optional<QByteArray> body;  // this exact body instead of the stand-in's answer
    QString content_type = QStringLiteral("application/json");
    int delay_ms = 0;              // waited before answering; alone, the real call follows
    bool hold = false;             // waits for release() (after the delay)
    int times = 1;
};

class PortalStandIn {
public:
    // extra_args go to the program as they stand (e.g. "--max-image-bytes", "1000").
    explicit PortalStandIn(const QStringList& extra_args = {});
    ~PortalStandIn();
    PortalStandIn(const PortalStandIn&) = delete;
    PortalStandIn& operator=(const PortalStandIn&) = delete;

    // The stand-in program itself.
    static QString program_path();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>", the address to store as the portal's base.
    QString base_url() const;
    QString db_path() const;

    // One HTTP call to the stand-in (portal, page or control path). Throws
    // std::runtime_error when no answer comes.
    struct Reply {
        int status = 0;
        QByteArray body;
        QJsonObject json() const;
    };
    Reply call(const QString& method, const QString& path, const QJsonObject& body = {},
               const QString& bearer = {}) const;

    // Scripted replies.
    void script(const PortalScript& script) const;
    void script_status(const QString& path, int status, int times = 1) const;
    void script_malformed(const QString& path, int status = 200) const;
    void script_delay(const QString& path, int delay_ms, int times = 1) const;
    // The next call(s) of the path stay under way until a release() after
    // they showed in requests(): no test has to guess how long a call takes.
    void script_hold(const QString& path, int times = 1) const;
    void release() const;
    void clear_scripts() const;

    // The record of portal calls, oldest first; each entry holds "seq",
    // "method", "path", "query_string", "query", "authorization" (null when
    // the header was absent), "content_type", "json" (a JSON body) or "body",
    // "files" (multipart parts: name, filename, content_type, size, sha256),
    // "status" and "scripted".
    QJsonArray requests(const QString& path = {}) const;
    void clear_requests() const;

    // What residents create on the portal; each returns the record's cloud_id
    // (a given integer "cloud_id" replaces the record that has it).
    qint64 add_complaint(const QString& slug, const QJsonObject& record) const;
    qint64 add_visitor_pass(const QString& slug, const QJsonObject& record) const;
    qint64 add_profile_request(const QString& slug, const QJsonObject& record) const;
    // A record stored exactly as given (no cloud_id added), for malformed feeds.
    void add_raw_record(const QString& slug, const QString& kind, const QJsonObject& record) const;
    // A resident self-claim (PendingItem); returns its id. A given existing
    // "id" replaces that claim (e.g. to approve it).
    qint64 add_claim(const QString& slug, const QJsonObject& claim) const;
    // Makes every sync token of the society invalid (the next call gets 401).
    void revoke_tokens(const QString& slug) const;

    // Everything held for a society: "slug", "name", "state_code",
    // "app_version", "device_id", "has_account_key", "join_code",
    // "join_token", "content_hash", "society_meta", "last_push_at",
    // "valid_tokens", the pushed collections ("flats", "residents",
    // "invoices", "notices", "polls", "complaint_updates",
    // "profile_resolutions"), "feed_complaints", "feed_visitor_passes",
    // "feed_profile_requests", "images" and "diagnostics".
    QJsonObject society(const QString& slug) const;

private:
    QJsonObject control(const QString& method, const QString& path, const QJsonObject& body = {}) const;

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// The next call(s) of a path held for a scope: released by release() or at
// the end of the scope. A watchdog releases them after a minute, so a test
// whose code waits on the held call itself fails instead of hanging.
class PortalHold {
public:
    PortalHold(const PortalStandIn& portal, const QString& path, int times = 1);
    ~PortalHold();
    PortalHold(const PortalHold&) = delete;
    PortalHold& operator=(const PortalHold&) = delete;
    // Lets the held calls go on once `path` has been called `calls` times in all.
    void release(int calls = 1);

private:
    const PortalStandIn& portal_;
    QString path_;
    std::atomic<bool> done_{false};
    std::thread watchdog_;
};
