// POST /api/v1/sync/bootstrap: registers a society by its slug and mints its
// sync token. A slug that is already registered is taken over only by a
// caller that shows one of its valid tokens (as the bearer header, or as
// "previous_token" in the body) or the account key it was registered with;
// every earlier token then stops working.

#include "portal/portal_server.h"

namespace {

// Lengths count UTF-16 units, as QString does. A slug over the limit is refused, because cutting
// it could give two societies the same identity; a name over the limit is merely cut, so one of
// 201 units keeps its first 200.
constexpr int SOCIETY_SLUG_MAX = 200;
constexpr int SOCIETY_NAME_MAX = 200;

const char* const TOKEN_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// An absent member, a value that is not a string and a text of blanks all come back empty, so
// callers need just one isEmpty check. The account key is trimmed here too: " k1 " and "k1" lead
// to the same hash.
QString text_member(const QJsonObject& body, const char* key)
{
    const QJsonValue v = body.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

} // namespace

void add_registration_routes(PortalServer& server)
{
    server.api_post("/api/v1/sync/bootstrap", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto body = json_object_of(req.body);
        if (!body)
            return reply_error(res, 400, QStringLiteral("The registration request is not a JSON object."));
        const QString slug = text_member(*body, "society_slug");
        if (slug.isEmpty())
            return reply_error(res, 400, QStringLiteral("The society's identifier (society_slug) is missing."));
        if (slug.size() > SOCIETY_SLUG_MAX)
            return reply_error(res, 400, QStringLiteral("The society's identifier is too long."));
        const QString name = text_member(*body, "society_name").left(SOCIETY_NAME_MAX);
        const QString state_code = text_member(*body, "state_code");
        const QString app_version = text_member(*body, "app_version");
        const QString account_key = text_member(*body, "account_key");
        const QString device_id = text_member(*body, "device_id").left(64);
        // The bearer header wins; the body's token is looked at when the header yields nothing.
        QString shown_token = bearer_token(req);
        if (shown_token.isEmpty())
            shown_token = text_member(*body, "previous_token");
        // Without an account key the hash stays empty instead of becoming the SHA-256 of an empty
        // text, which would pass for a real key in the check below.
        const QString key_hash = account_key.isEmpty() ? QString() : sha256_hex(account_key.toUtf8());

        const QString token = random_text(48, TOKEN_ALPHABET);
        // A return inside the lambda leaves the lambda, not the handler, so a refusal is carried
        // out through this flag and answered after the transaction.
        bool refused = false;
        PortalDb& db = server.db();
        db.transaction([&] {
            const QString now = server.next_stamp();
            const auto existing = db.query("SELECT id, account_key_hash FROM societies WHERE slug = ?", {slug});
            qint64 society_id = 0;
            if (existing.isEmpty()) {
                society_id = db.exec("INSERT INTO societies (slug, name, state_code, app_version, account_key_hash, "
                                     "device_id, registered_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                                     {slug, name, state_code, app_version, key_hash, device_id, now});
            } else {
                society_id = existing[0][0].toLongLong();
                const QString stored_key = existing[0][1].toString();
                const auto by_token = server.society_of_token(shown_token);
                // The token has to belong to this very society: one issued to society 7 proves
                // nothing about society 9.
                const bool token_ok = by_token && by_token->id == society_id;
                // Both hashes must be non-empty. A society registered without a key and a caller
                // who sends none would otherwise compare as equal, and the slug could be taken
                // over without proof.
                const bool key_ok = !key_hash.isEmpty() && !stored_key.isEmpty() && key_hash == stored_key;
                if (!token_ok && !key_ok) {
                    refused = true;
                    return;
                }
                db.exec("UPDATE societies SET name = ?, state_code = ?, app_version = ?, device_id = ?, "
                        "account_key_hash = CASE WHEN ? = '' THEN account_key_hash ELSE ? END WHERE id = ?",
                        {name, state_code, app_version, device_id, key_hash, key_hash, society_id});
                // This has to run before the INSERT below; in the other order the new token would
                // be revoked together with the old ones.
                db.exec("UPDATE tokens SET revoked = 1 WHERE society_id = ?", {society_id});
            }
            // The table keeps the token's hash, so the plain token can be handed out in this reply
            // but not read back later.
            db.exec("INSERT INTO tokens (token_hash, society_id, issued_at) VALUES (?, ?, ?)",
                    {sha256_hex(token.toUtf8()), society_id, now});
        });
        if (refused)
            return reply_error(res, 403,
                               QStringLiteral("This society is already registered with the portal. Reconnect from "
                                              "the installation that registered it."));
        reply_json(res, 200, QJsonObject{{"ok", true}, {"sync_token", token}, {"society_slug", slug}});
    });
}
