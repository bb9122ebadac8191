// The society's logo and payment QR go to the portal after a confirmed
// push, each only when its bytes changed since its last accepted upload.
// Neither can fail the push.

#include "app/services/portal/cloud_sync.h"
#include "app/services/society/society_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCloudSync)

struct CloudSyncService::UploadKind {
    std::optional<QString> (*file)(const Database&);
    QString (*hash_key)(qint64);
    const char* path;
    const char* failure_text;
};

void CloudSyncService::upload_if_changed(const UploadKind& kind)
{
    try {
        const std::optional<QString> file = kind.file(db_);
        if (!file)
            return;
        QFile f(*file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(f.errorString().toStdString());
        const QByteArray bytes = f.readAll();
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        const QString key = kind.hash_key(company_id_);
        if (settings_.get(key).value_or(QString()) == digest)
            return;

        http_client::Request req;
        req.method = http_client::Request::Method::Post;
        req.url = QString::fromLatin1(kind.path);
        // The portal ties the image to the society whose token sent it.
        req.headers = _headers();
        req.file = http_client::FilePart{QStringLiteral("file"), QFileInfo(*file).fileName(), QStringLiteral("image/png"),
                                         bytes};
        req.timeout_seconds = cloud_sync::UPLOAD_TIMEOUT_S;
        if (_send(req).status < 400)
            settings_.set(key, digest);
    } catch (const std::exception& e) {
        qCCritical(lcCloudSync).noquote() << kind.failure_text << error_text(e);
    }
}

void CloudSyncService::_upload_logo_if_changed()
{
    upload_if_changed({&rwa_assets::society_logo_file, &settings_keys::cloud_logo_hash, "/api/v1/society/logo",
                       "Society logo upload failed (non-fatal)"});
}

void CloudSyncService::_upload_payqr_if_changed()
{
    upload_if_changed({&rwa_assets::society_payqr_file, &settings_keys::cloud_payqr_hash, "/api/v1/society/payqr",
                       "Society payment-QR upload failed (non-fatal)"});
}
