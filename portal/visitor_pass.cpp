// POST /api/v1/visitor-pass/send: the desktop hands over a newly issued
// visitor pass and the portal messages the resident of the visited flat on
// WhatsApp. The stand-in sends nothing; it checks the request and answers as
// the portal does: 401 for a bad token, 422 for a payload it cannot use, else
// the id of the (pretended) message.

#include "portal/portal_server.h"

namespace {

const char* const TEXT_FIELDS[] = {"recipient_phone", "visitor_name", "pass_code", "expected_at",
                                   "valid_until",     "flat_no",      "ref"};

bool has_digit(const QString& s)
{
    for (const QChar c : s)
        if (c.isDigit())
            return true;
    return false;
}

} // namespace

void add_visitor_pass_routes(PortalServer& server)
{
    server.api_post("/api/v1/visitor-pass/send", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto society = server.require_society(req, res);
        if (!society)
            return;
        const auto body = json_object_of(req.body);
        if (!body)
            return reply_error(res, 422, QStringLiteral("The body is not a JSON object."));
        for (const char* field : TEXT_FIELDS)
            if (!body->value(QLatin1String(field)).isString())
                return reply_error(res, 422, QStringLiteral("%1 must be text.").arg(QLatin1String(field)));
        if (!has_digit(body->value(QStringLiteral("recipient_phone")).toString()))
            return reply_error(res, 422, QStringLiteral("recipient_phone is not a phone number."));
        if (body->value(QStringLiteral("pass_code")).toString().isEmpty())
            return reply_error(res, 422, QStringLiteral("pass_code is required."));
        const QString message_id = QStringLiteral("wamid.") + random_text(16, "0123456789ABCDEF");
        reply_json(res, 200, QJsonObject{{"ok", true}, {"message_id", message_id}});
    });
}
