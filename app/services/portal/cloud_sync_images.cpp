#include "app/services/portal/cloud_sync_images.h"

#include "app/services/portal/cloud_sync.h"
#include "app/services/society/society_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCloudSync)

namespace {

struct UploadKind {
    std::optional<QString> (*file)(const Database&);
    QString (*hash_key)(qint64);
    const char* path;
    const char* failure_text;
};

void upload_if_changed(const CloudSyncService& sync, const UploadKind& kind)
{
    try {
        const std::optional<QString> file = kind.file(sync.db());
        if (!file)
            return;
        QFile f(*file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(f.errorString().toStdString());
        const QByteArray bytes = f.readAll();
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        const QString key = kind.hash_key(sync.company_id());
        if (sync.settings().get(key).value_or(QString()) == digest)
            return;

        http_client::Request req;
        req.method = http_client::Request::Method::Post;
        req.url = QString::fromLatin1(kind.path);
        // The portal ties the image to the society whose token sent it.
        req.headers = sync.auth_headers();
        req.file = http_client::FilePart{QStringLiteral("file"), QFileInfo(*file).fileName(), QStringLiteral("image/png"),
                                         bytes};
        req.timeout_seconds = cloud_sync::UPLOAD_TIMEOUT_S;
        if (sync.send(req).status < 400)
            sync.settings().set(key, digest);
    } catch (const std::exception& e) {
        qCCritical(lcCloudSync).noquote() << kind.failure_text << error_text(e);
    }
}

} // namespace

namespace cloud_sync {

void upload_logo_if_changed(const CloudSyncService& sync)
{
    upload_if_changed(sync, {&rwa_assets::society_logo_file, &settings_keys::cloud_logo_hash, "/api/v1/society/logo",
                       "Society logo upload failed (non-fatal)"});
}

void upload_payqr_if_changed(const CloudSyncService& sync)
{
    upload_if_changed(sync, {&rwa_assets::society_payqr_file, &settings_keys::cloud_payqr_hash, "/api/v1/society/payqr",
                       "Society payment-QR upload failed (non-fatal)"});
}

} // namespace cloud_sync
