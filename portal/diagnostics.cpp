// POST /api/v1/diag: a support bundle, answered with a reference code. A
// valid bearer token ties the bundle to its society; without one (or with a
// stale one) the bundle is still taken, since a broken link is when support
// is needed most.

#include "portal/portal_server.h"

void add_diagnostics_routes(PortalServer& server)
{
    server.api_post("/api/v1/diag", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto body = json_object_of(req.body);
        if (!body)
            return reply_error(res, 400, QStringLiteral("The diagnostics bundle is not a JSON object."));
        const auto society = server.society_of_token(bearer_token(req));
        const QString ref = QStringLiteral("DG-") + random_text(8, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
        PortalDb& db = server.db();
        db.transaction([&] {
            db.exec("INSERT INTO diagnostics (ref, society_id, body, received_at) VALUES (?, ?, ?, ?)",
                    {ref, society ? QVariant(society->id) : QVariant(), json_text(*body), server.next_stamp()});
        });
        reply_json(res, 200, QJsonObject{{"ok", true}, {"ref", ref}});
    });
}
