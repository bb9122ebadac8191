/*
 * Builds the heartbeat's JSON and posts it to the server. The ids, version and address are
 * gathered on the caller's thread, which includes reading or writing the install id file; only the
 * HTTP exchange moves to a background call. That call's token is handed down to the request, so
 * cancelling the call reaches the exchange.
 */
#include "core/updates/telemetry.h"

#include "core/platform/app_release.h"
#include "core/platform/http_client.h"
#include "core/platform/paths.h"
#include "core/updates/background_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUuid>

namespace telemetry {

QString heartbeat_url(const QString& server_base)
{
    return (server_base.isEmpty() ? server_url() : server_base) + QLatin1String(HEARTBEAT_PATH);
}

QString get_or_create_install_id()
{
    const QString path = paths::install_id_file();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder runs only when its result is converted to a QString, so hasError() has a
        // meaning only after this line.
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            const QString id = text.trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    // Reached when the file is missing, unreadable, not UTF-8 or blank; the new id then replaces
    // what was there.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile puts the text in place only at commit(), so a failed write leaves the old file as
    // it was. If nothing is saved, the next call makes another id.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(id.toUtf8());
        out.commit();
    }
    return id;
}

QString os_name()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

json_text::Members heartbeat_body(const InstallationIdentity& identity, const QString& app_version)
{
    return {
        {QStringLiteral("install_id"), get_or_create_install_id()},
        {QStringLiteral("machine_id"), identity.machine_id},
        {QStringLiteral("app_version"), app_version},
        {QStringLiteral("os_name"), os_name()},
    };
}

// Blocks until the exchange ends. `cancel` may be null; otherwise it must outlive the call.
void post_heartbeat(const json_text::Members& payload, const QString& url, const CancelToken* cancel)
{
    try {
        http_client::Request request;
        request.method = http_client::Request::Method::Post;
        request.url = url;
        request.body = json_text::dumps(payload).toUtf8();
        request.content_type = QStringLiteral("application/json");
        request.timeout_seconds = TIMEOUT_SECS;
        request.max_reply_bytes = 64 * 1024;
        request.cancel = cancel;
        (void)http_client::send(request);
    } catch (...) {
    }
}

void send_install_heartbeat(const std::optional<InstallationIdentity>& identity, const QString& app_version,
                            const QString& server_base)
{
    // Only the device id is needed: the stored account key is not read for it.
    InstallationIdentity id;
    if (identity)
        id = *identity;
    else
        id.machine_id = compute_machine_id();
    json_text::Members body = heartbeat_body(id, app_version.isEmpty() ? app_release::version_text() : app_version);
    const QString url = heartbeat_url(server_base);
    // Body and address are captured by value because the caller's variables are gone while the
    // thread runs. The token belongs to the registry's entry, which lives until the thread is
    // joined.
    background_calls::start([body = std::move(body), url](const CancelToken& token) {
        post_heartbeat(body, url, &token);
    });
}

} // namespace telemetry
