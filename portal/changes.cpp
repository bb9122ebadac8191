// GET /api/v1/sync/changes?since=<stamp>: what residents created or changed
// after the stamp (everything without one), with server_time, the stamp to
// ask from next time. Stamps are handed out in the order of writes, so a
// record written after this answer always lies after its server_time.

#include "portal/portal_server.h"

namespace {

const char* const FEED_KINDS[] = {"complaints", "visitor_passes", "profile_requests"};

} // namespace

void add_change_routes(PortalServer& server)
{
    server.api_get("/api/v1/sync/changes", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto society = server.require_society(req, res);
        if (!society)
            return;
        const QString since = QString::fromStdString(req.get_param_value("since"));
        QJsonObject reply{{"ok", true}, {"poll_votes", QJsonArray()}};
        PortalDb& db = server.db();
        db.transaction([&] {
            for (const char* kind : FEED_KINDS) {
                const auto rows = db.query("SELECT body FROM feed WHERE society_id = ? AND kind = ? AND changed_at > ? "
                                           "ORDER BY changed_at, id",
                                           {society->id, QString::fromLatin1(kind), since});
                QJsonArray list;
                for (const auto& row : rows)
                    list.append(json_object_from_text(row[0].toString()));
                reply[QLatin1String(kind)] = list;
            }
            reply["server_time"] = server.next_stamp();
        });
        reply_json(res, 200, reply);
    });
}
