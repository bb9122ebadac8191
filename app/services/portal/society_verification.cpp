/*
 * Reads the status of the society's document or uploads it, through one function whose two
 * branches differ in permission, address, payload and timeout. perform first turns away what
 * cannot be sent: no token, no address, then an upload its actor may not make. What remains goes
 * out through cloud_sync, and the response is judged as transport failure, non-JSON, error status
 * or result, in that order. The calls share no state.
 */
#include "app/services/portal/society_verification.h"

#include "app/services/users/auth.h"
#include "app/services/portal/cloud_sync.h"
#include "core/platform/errors.h"

#include <QFileInfo>
#include <QJsonObject>

namespace verification {

const QList<QPair<QString, QString>>& doc_kinds()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<QPair<QString, QString>> kinds = {
        {QStringLiteral("REGISTRATION_CERT"), QStringLiteral("Society Registration Certificate")},
        {QStringLiteral("SOCIETY_PAN"), QStringLiteral("Society PAN card")},
        {QStringLiteral("COMMITTEE_RES"), QStringLiteral("Committee resolution naming you manager")},
        {QStringLiteral("OTHER"), QStringLiteral("Other (will be reviewed manually)")},
    };
    return kinds;
}

QString content_type_for(const QString& file_name)
{
    // "Deed.v2.PDF" gives "pdf"; a name without a dot gives an empty suffix and falls through to
    // the last return.
    const QString suffix = QFileInfo(file_name).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (suffix == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    return QStringLiteral("application/octet-stream");
}

Outcome perform(const Call& call)
{
    const bool status_call = call.method.toUpper() == QLatin1String("GET");
    QString base = call.base_url.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString token = call.sync_token.trimmed();
    if (token.isEmpty())
        return {std::nullopt, QString::fromUtf8(cloud_sync::NOT_BOOTSTRAPPED_TEXT)};
    if (base.isEmpty())
        return {std::nullopt, QString::fromUtf8(cloud_sync::NO_SERVER_TEXT)};
    // Only the upload needs the permission. A refusal arrives as an exception and is turned into
    // an Outcome here, before a request exists.
    if (!status_call) {
        try {
            require_permission(call.actor, QString::fromLatin1(auth::EDIT_MEMBERS),
                               QStringLiteral("upload the verification document"));
        } catch (const UserError& e) {
            return {std::nullopt, e.message()};
        }
    }

    http_client::Request req;
    req.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    if (status_call) {
        req.url = base + QStringLiteral("/api/v1/society/kyc-status");
        req.timeout_seconds = STATUS_TIMEOUT_S;
    } else {
        req.method = http_client::Request::Method::Post;
        req.url = base + QStringLiteral("/api/v1/society/kyc-upload");
        req.file = call.file;
        req.form_fields = call.data;
        req.timeout_seconds = UPLOAD_TIMEOUT_S;
    }

    const cloud_sync::PortalReply sent = cloud_sync::send_for_worker(req, QStringLiteral("Network: "));
    if (!sent.response)
        return {std::nullopt, sent.error};
    const http_client::Response& res = *sent.response;
    const std::optional<QJsonValue> reply = cloud_sync::parse_json(res.body);
    // The parse comes before the status test, so a 502 with an HTML page shows the page's first
    // 200 characters, not "HTTP 502".
    if (!reply)
        return {std::nullopt, QStringLiteral("Non-JSON: ") + QString::fromUtf8(res.body).left(200)};
    if (res.status >= 400) {
        const QJsonValue detail = reply->toObject().value(u"detail");
        // A "detail" that is a list, empty or absent falls back to the status, such as "HTTP 422".
        if (detail.isString() && !detail.toString().isEmpty())
            return {std::nullopt, detail.toString()};
        return {std::nullopt, QStringLiteral("HTTP %1").arg(res.status)};
    }
    // The result can be any JSON value, null and arrays included, so a caller must check its shape
    // before reading members.
    return {reply, QString()};
}

} // namespace verification
