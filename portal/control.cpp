// The control API under /_control/, served only when the program is started
// with --control: tests script the next replies, read the record of calls
// and add what residents would create on the portal.
//
//   POST   /_control/replies        {"path", "times", "delay_ms", "hold", "status", "malformed", "body", "content_type"}
//   DELETE /_control/replies
//   POST   /_control/release        (replies scripted with "hold" go on)
//   GET    /_control/requests[?path=/api/v1/...]
//   DELETE /_control/requests
//   GET    /_control/societies/<slug>
//   POST   /_control/societies/<slug>/complaints | visitor_passes | profile_requests [?raw=1]
//   POST   /_control/societies/<slug>/claims
//   POST   /_control/societies/<slug>/revoke_tokens

#include "portal/portal_server.h"

#include <QJsonDocument>

namespace {

using Handler = std::function<void(const httplib::Request&, httplib::Response&, const PortalSociety&,
                                   const QJsonObject&)>;

// A control call on a registered society with a JSON object body.
httplib::Server::Handler on_society(PortalServer& server, Handler handler)
{
    // The handler is copied into the route, while the server is held by reference and must outlive
    // it.
    return [&server, handler](const httplib::Request& req, httplib::Response& res) {
        // The first group of the route's pattern has to be the slug, so every pattern wrapped by
        // on_society() starts its groups with it.
        const auto society = server.society_by_slug(QString::fromStdString(req.matches[1].str()));
        if (!society)
            return reply_error(res, 404, QStringLiteral("unknown society"));
        // Stays empty for a GET or a POST without a body, so handlers must cope with missing
        // members.
        QJsonObject body;
        if (req.method == "POST" && !req.body.empty()) {
            const auto parsed = json_object_of(req.body);
            if (!parsed)
                return reply_error(res, 400, QStringLiteral("the body is not a JSON object"));
            body = *parsed;
        }
        // A handler that throws, for instance on a database error, is answered with status 500 and
        // the exception's text, so the test sees the cause.
        try {
            handler(req, res, *society, body);
        } catch (const std::exception& e) {
            reply_error(res, 500, QString::fromUtf8(e.what()));
        }
    };
}

// Gives nothing for a missing member, text or a fraction. toInteger() falls back to 0 for a number
// that is not whole, so 2.5 is compared with 0 and refused, while 7.0 gives 7.
std::optional<qint64> integer_of(const QJsonValue& v)
{
    if (!v.isDouble() || v.toDouble() != double(v.toInteger()))
        return std::nullopt;
    return v.toInteger();
}

// Stores one record in the feed that the sync route reads. Normally the record is keyed by its
// cloud_id, and posting the same id again replaces it; with raw=1 it is stored just as it came,
// and each post adds a row.
void add_feed_record(PortalServer& server, const httplib::Request& req, httplib::Response& res,
                     const PortalSociety& society, QJsonObject record)
{
    // The second group of the route's pattern, which admits just the three kinds the change feed
    // asks for.
    const QString kind = QString::fromStdString(req.matches[2].str());
    const bool raw = req.get_param_value("raw") == "1";
    const QJsonValue given = record.value("cloud_id");
    // A missing cloud_id is fine, as one is made below, but an explicit null is refused like any
    // other value that is no integer. Raw records skip the check and may carry anything there.
    if (!raw && !given.isUndefined() && !integer_of(given))
        return reply_error(res, 400, QStringLiteral("cloud_id must be an integer"));
    PortalDb& db = server.db();
    QJsonValue cloud_id;
    db.transaction([&] {
        // The stamp is taken in the same transaction as the write, just as the change feed takes
        // its server_time in the transaction that reads. Taken outside, a stamp could be older
        // than an answer that did not yet hold the record, and a client asking from that
        // server_time would miss it.
        const QString now = server.next_stamp();
        if (raw) {
            // The column is NULL whatever the body says, so a raw row never meets the conflict
            // rule below.
            db.exec("INSERT INTO feed (society_id, kind, cloud_id, body, changed_at) VALUES (?, ?, NULL, ?, ?)",
                    {society.id, kind, json_text(record), now});
            // When the record had no cloud_id this is undefined, and the answer then has no such
            // member either.
            cloud_id = given;
            return;
        }
        qint64 id = 0;
        if (given.isUndefined()) {
            // The highest id over all societies and kinds plus one: 8 after 7, and 1 for an empty
            // table. It is written into the record too, so that the body sent to clients carries
            // it.
            id = db.value("SELECT coalesce(max(cloud_id), 0) + 1 FROM feed").toLongLong();
            record["cloud_id"] = id;
        } else {
            id = given.toInteger();
        }
        // The same cloud_id under another society or kind is a separate row. A replaced record
        // gets a new changed_at, so a client that has already fetched it receives it again with
        // its next request.
        db.exec("INSERT INTO feed (society_id, kind, cloud_id, body, changed_at) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT (society_id, kind, cloud_id) WHERE cloud_id IS NOT NULL "
                "DO UPDATE SET body = excluded.body, changed_at = excluded.changed_at",
                {society.id, kind, id, json_text(record), now});
        cloud_id = id;
    });
    reply_json(res, 200, QJsonObject{{"ok", true}, {"cloud_id", cloud_id}});
}

// Replaces a claim when the body names the id of one this society has, and otherwise adds a new
// one. The id in the answer tells the caller which row was written.
void add_claim(PortalServer& server, httplib::Response& res, const PortalSociety& society, QJsonObject claim)
{
    PortalDb& db = server.db();
    qint64 id = 0;
    db.transaction([&] {
        const QString now = server.next_stamp();
        const auto given = integer_of(claim.value("id"));
        // The society is part of the test, so another society's claim is not overwritten. An id
        // that is not found is no error: the claim is added under a new id.
        if (given && !db.query("SELECT 1 FROM claims WHERE id = ? AND society_id = ?", {*given, society.id}).isEmpty()) {
            id = *given;
            // The body is replaced as a whole, not merged, so members left out of the call are
            // lost. The status is also copied to its own column, because the claims list filters
            // by that.
            db.exec("UPDATE claims SET status = ?, body = ? WHERE id = ?",
                    {claim.value("status").toString(), json_text(claim), id});
            return;
        }
        // An id that matched nothing must not stay in the stored body, where it would contradict
        // the row's own.
        claim.remove("id");
        id = db.exec("INSERT INTO claims (society_id, status, body, created_at) VALUES (?, ?, ?, ?)",
                     {society.id, claim.value("status").toString(), json_text(claim), now});
        claim["id"] = id;
        // The id is known only after the insert, so the body is written a second time with it.
        db.exec("UPDATE claims SET body = ? WHERE id = ?", {json_text(claim), id});
    });
    reply_json(res, 200, QJsonObject{{"ok", true}, {"id", id}});
}

// Returns false with `error` set, and adds nothing, when a number is out of range.
bool add_script(PortalServer& server, const QJsonObject& body, QString& error)
{
    ScriptedReply script;
    script.path = body.value("path").toString().toStdString();
    // A member that is missing, of another type or not a whole number takes the default given
    // here: "3" as text counts as 1.
    script.times = body.value("times").toInt(1);
    script.delay_ms = body.value("delay_ms").toInt(0);
    script.hold = body.value("hold").toBool(false);
    script.status = body.value("status").toInt(0);
    script.malformed = body.value("malformed").toBool(false);
    // Text is used as it stands, without quotes, so a reply need not be JSON; objects and arrays
    // are written compactly. A number, true, false or null leaves the script's body untouched.
    const QJsonValue reply_body = body.value("body");
    if (reply_body.isString())
        script.body = reply_body.toString().toStdString();
    else if (reply_body.isObject())
        script.body = QJsonDocument(reply_body.toObject()).toJson(QJsonDocument::Compact).toStdString();
    else if (reply_body.isArray())
        script.body = QJsonDocument(reply_body.toArray()).toJson(QJsonDocument::Compact).toStdString();
    // Set only when named, so that otherwise the script keeps its own default.
    if (body.contains("content_type"))
        script.content_type = body.value("content_type").toString().toStdString();
    if (script.times < 1 || script.delay_ms < 0 || script.status < 0 || script.status > 599) {
        error = QStringLiteral("times must be at least 1, delay_ms at least 0, status within 0 to 599");
        return false;
    }
    server.add_script(script);
    return true;
}

} // namespace

void add_control_routes(PortalServer& server)
{
    httplib::Server& http = server.http();
    http.Post("/_control/replies", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto body = json_object_of(req.body);
        if (!body)
            return reply_error(res, 400, QStringLiteral("the body is not a JSON object"));
        QString error;
        if (!add_script(server, *body, error))
            return reply_error(res, 400, error);
        reply_json(res, 200, QJsonObject{{"ok", true}});
    });
    http.Post("/_control/release", [&server](const httplib::Request&, httplib::Response& res) {
        server.release_held();
        reply_json(res, 200, QJsonObject{{"ok", true}});
    });
    http.Delete("/_control/replies", [&server](const httplib::Request&, httplib::Response& res) {
        server.clear_scripts();
        reply_json(res, 200, QJsonObject{{"ok", true}});
    });
    http.Get("/_control/requests", [&server](const httplib::Request& req, httplib::Response& res) {
        // Without a path parameter the filter passed on is empty text.
        reply_json(res, 200, QJsonObject{{"requests", server.recorded_requests(req.get_param_value("path"))}});
    });
    http.Delete("/_control/requests", [&server](const httplib::Request&, httplib::Response& res) {
        server.clear_recorded_requests();
        reply_json(res, 200, QJsonObject{{"ok", true}});
    });
    // The pattern must match the whole path, and the group takes everything after the prefix,
    // slashes included.
    http.Get("/_control/societies/(.+)",
             on_society(server, [&server](const httplib::Request&, httplib::Response& res, const PortalSociety& society,
                                          const QJsonObject&) {
                 reply_json(res, 200, society_state(server, society));
             }));
    // The greedy first group leaves just the last segment to the second, so "a/b/complaints" gives
    // the slug "a/b" and the kind "complaints".
    http.Post("/_control/societies/(.+)/(complaints|visitor_passes|profile_requests)",
              on_society(server, [&server](const httplib::Request& req, httplib::Response& res,
                                           const PortalSociety& society, const QJsonObject& body) {
                  add_feed_record(server, req, res, society, body);
              }));
    http.Post("/_control/societies/(.+)/claims",
              on_society(server, [&server](const httplib::Request&, httplib::Response& res,
                                           const PortalSociety& society, const QJsonObject& body) {
                  add_claim(server, res, society, body);
              }));
    http.Post("/_control/societies/(.+)/revoke_tokens",
              on_society(server, [&server](const httplib::Request&, httplib::Response& res,
                                           const PortalSociety& society, const QJsonObject&) {
                  // Marks the rows instead of deleting them, and touches only tokens that exist at
                  // this moment.
                  server.db().exec("UPDATE tokens SET revoked = 1 WHERE society_id = ?", {society.id});
                  reply_json(res, 200, QJsonObject{{"ok", true}});
              }));
}
