// POST /api/v1/pending/<id>/<action>: the committee's decision on one resident
// sign-up of its society. "approve" and "edit-and-approve" make it APPROVED
// (the latter with the corrected details stored as the sign-up's own),
// "reject" makes it REJECTED with the reason the resident sees. Only a
// PENDING sign-up can be decided.

#include "portal/portal_server.h"

namespace {

QString text_of(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

// The checks that need no stored data come first; the rest runs in one transaction that fills
// status and reply, and the answer goes out after it. The checks inside return before the UPDATE,
// so a refused decision leaves the sign-up as it was.
void decide(PortalServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto society = server.require_society(req, res);
    if (!society)
        return;
    // The route accepts any text without a slash as the id. "abc" leaves numeric false, skips the
    // query and ends as a 404, just like an unknown number.
    bool numeric = false;
    const qint64 id = QString::fromStdString(req.matches[1].str()).toLongLong(&numeric);
    const QString action = QString::fromStdString(req.matches[2].str());
    const auto body = json_object_of(req.body);
    if (!body)
        return reply_json(res, 400, QJsonObject{{"detail", "The decision body is not a JSON object."}});
    if (text_of(*body, "decided_by").isEmpty())
        return reply_json(res, 400, QJsonObject{{"detail", "decided_by is required."}});

    PortalDb& db = server.db();
    QJsonObject reply;
    int status = 200;
    db.transaction([&] {
        // Matching on the society as well makes another society's sign-up look the same as one
        // that does not exist.
        const auto rows = numeric ? db.query("SELECT body, status FROM claims WHERE id = ? AND society_id = ?",
                                             {id, society->id})
                                  : QList<QVariantList>();
        if (rows.isEmpty()) {
            status = 404;
            reply = {{"detail", "Sign-up not found."}};
            return;
        }
        QJsonObject claim = json_object_from_text(rows[0][0].toString());
        // The status column decides, not the copy inside the body. It is read in the transaction
        // that later changes it, so repeating a decision gets a 409 that names the earlier
        // outcome.
        if (rows[0][1].toString().toUpper() != QLatin1String("PENDING")) {
            status = 409;
            reply = {{"ok", false}, {"error", QStringLiteral("This sign-up is already %1.").arg(rows[0][1].toString())}};
            return;
        }
        // This default stands for both approving actions. The route pattern lets no other action
        // through, so plain "approve" needs no branch of its own.
        QString new_status = QStringLiteral("APPROVED");
        if (action == QLatin1String("reject")) {
            const QString reason = text_of(*body, "reason").trimmed();
            if (reason.isEmpty()) {
                status = 400;
                reply = {{"detail", "A reason is required."}};
                return;
            }
            new_status = QStringLiteral("REJECTED");
            claim["reject_reason"] = reason;
        } else if (action == QLatin1String("edit-and-approve")) {
            const QString role = text_of(*body, "role").toUpper();
            // What kind of sign-up this is comes from the stored claim, not from the request. For
            // a SUB_ACCOUNT "family" passes and "tenant" gives a 400; for other kinds it is the
            // reverse, and "owner" passes too.
            const bool family = text_of(claim, "pending_kind").toUpper() == QLatin1String("SUB_ACCOUNT");
            const bool role_ok = family ? role == QLatin1String("FAMILY")
                                        : role == QLatin1String("OWNER") || role == QLatin1String("TENANT");
            if (!role_ok) {
                status = 400;
                reply = {{"detail", QStringLiteral("The role %1 is not allowed here.").arg(role)}};
                return;
            }
            claim["submitted_name"] = text_of(*body, "name");
            claim["submitted_phone"] = text_of(*body, "phone");
            claim["submitted_email"] = text_of(*body, "email");
            claim["role_label"] = role;
        }
        claim["status"] = new_status;
        claim["decided_by"] = text_of(*body, "decided_by");
        claim["decided_at"] = server.next_stamp();
        // The status lives both in the column and in the JSON body, so the two are written
        // together to stay equal. The id alone is enough here, because the SELECT above has
        // already tied it to the society.
        db.exec("UPDATE claims SET status = ?, body = ? WHERE id = ?", {new_status, json_text(claim), id});
        reply = {{"ok", true}, {"id", id}, {"status", new_status}};
    });
    reply_json(res, status, reply);
}

} // namespace

void add_signup_routes(PortalServer& server)
{
    server.api_post(R"(/api/v1/pending/([^/]+)/(approve|reject|edit-and-approve))",
                    [&server](const httplib::Request& req, httplib::Response& res) { decide(server, req, res); });
}
