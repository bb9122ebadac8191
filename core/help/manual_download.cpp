#include "core/help/manual_download.h"

#include "core/platform/app_release.h"
#include "core/platform/http_client.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace manual_download {

namespace {

const QByteArray kPdfMagic("%PDF-");

[[noreturn]] void refuse_download(const QString& text) { throw DownloadError(text.toStdString()); }
[[noreturn]] void refuse_saving(const QString& text) { throw SaveError(text.toStdString()); }

// Where a redirect may lead: the server of the first address only, so a
// moved manual is found but nothing is fetched from another site.
bool hop_allowed(const QUrl& next, const QUrl& first)
{
    const int default_port = first.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    return next.scheme().toLower() == first.scheme().toLower()
           && next.host().compare(first.host(), Qt::CaseInsensitive) == 0 && next.userInfo().isEmpty()
           && next.port(default_port) == first.port(default_port);
}

// What an error status says of the manual at `url`: a 404 names where it
// was looked for.
[[noreturn]] void refuse_status(const http_client::Response& r, const QUrl& url)
{
    const QString text = r.status == 404
                             ? QStringLiteral("The manual was not found at the maker's address (%1): the server "
                                              "answered HTTP Error 404: Not Found.")
                                   .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                             : QStringLiteral("The maker's server answered HTTP Error %1: %2.")
                                   .arg(r.status)
                                   .arg(r.reason.trimmed());
    throw ServerAnswered(text.toStdString());
}

} // namespace

QString manual_file_name()
{
    try {
        if (app_release::current_product() == QLatin1String("rwatarsk"))
            return QString::fromLatin1(SOCIETY_MANUAL_FILE);
    } catch (...) {
    }
    return QString::fromLatin1(BASE_MANUAL_FILE);
}

QString default_downloads_folder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty())
        return folder;
    return QDir(QDir::homePath()).filePath(QStringLiteral("Downloads"));
}

namespace {

// The reply's body on its way to the folder: its first bytes must be a
// PDF's, and from there it goes straight into the file, so neither a reply
// that is no PDF nor a large manual is ever held whole.
class ManualSink {
public:
    ManualSink(const QString& folder) : folder_(folder) {}

    void feed(QByteArrayView bytes)
    {
        if (!out_) {
            head_.append(bytes.constData(), bytes.size());
            if (!head_.startsWith(kPdfMagic.left(head_.size())))
                refuse_download(QStringLiteral("The server did not send a PDF."));
            if (head_.size() < kPdfMagic.size())
                return;
            open();
            write(head_);
            head_.clear();
            return;
        }
        write(QByteArray::fromRawData(bytes.constData(), bytes.size()));
    }

    // The whole body has arrived: the saved file's full path.
    QString finish()
    {
        if (!out_)
            refuse_download(QStringLiteral("The server did not send a PDF."));
        if (!out_->commit())
            refuse_saving(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path_), out_->errorString()));
        return QDir::cleanPath(QFileInfo(path_).absoluteFilePath());
    }

private:
    void open()
    {
        // A fresh account may have no Downloads folder yet.
        if (!QDir().mkpath(folder_))
            refuse_saving(QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder_)));
        // Never the address's name: a PDF saved as "manual.exe" would be run, not read.
        path_ = QDir(folder_).filePath(manual_file_name());
        // Written beside the old copy and renamed over it only when complete;
        // let go unfinished, nothing of it stays.
        out_ = std::make_unique<QSaveFile>(path_);
        if (!out_->open(QIODevice::WriteOnly))
            refuse_saving(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path_), out_->errorString()));
    }
    void write(const QByteArray& bytes)
    {
        if (out_->write(bytes) != bytes.size())
            refuse_saving(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path_), out_->errorString()));
    }

    QString folder_;
    QString path_;
    QByteArray head_;
    std::unique_ptr<QSaveFile> out_;
};

} // namespace

QString download(const QString& url, const QString& folder, const Options& options)
{
    const QUrl first(url, QUrl::StrictMode);
    const bool loopback_origin = first.scheme().toLower() == QLatin1String("http")
                                 && http_client::is_loopback_host(first.host());
    if (!first.isValid() || (first.scheme().toLower() != QLatin1String("https") && !loopback_origin))
        refuse_download(QStringLiteral("The manual's address is not an https:// address."));

    http_client::Request request;
    request.headers = {{QStringLiteral("User-Agent"), QString::fromLatin1(USER_AGENT)}};
    request.timeout_seconds = options.timeout_seconds;
    // The whole transfer of a large manual on a slow line may take long;
    // each wait for data stays bounded by the time-out, and a trickle by the
    // lowest speed.
    request.deadline_seconds = 3600;
    request.lowest_bytes_per_second = options.lowest_bytes_per_second;
    request.lowest_speed_seconds = options.lowest_speed_seconds;
    request.max_reply_bytes = options.max_bytes;
    request.ca_file = options.ca_file;
    request.cancel = options.cancel;

    QUrl current = first;
    http_client::Response response;
    for (int hop = 0;; ++hop) {
        request.url = current.toString(QUrl::FullyEncoded);
        // Each hop's successful reply starts the file afresh.
        auto sink = std::make_shared<ManualSink>(folder);
        request.body_sink = [sink](QByteArrayView bytes) { sink->feed(bytes); };
        try {
            response = http_client::send(request);
        } catch (const DownloadError&) {
            throw; // the sink's own: no PDF, or the file could not be written
        } catch (const http_client::ReplyTooLarge&) {
            refuse_download(QStringLiteral("The server did not send a PDF (the reply is larger than %1 MB).")
                     .arg(options.max_bytes / (1024 * 1024)));
        } catch (const std::exception& e) {
            refuse_download(QString::fromUtf8(e.what()));
        }
        const bool redirect = response.status >= 300 && response.status < 400 && !response.header(QStringLiteral("Location")).isEmpty();
        if (!redirect) {
            if (response.status < 200 || response.status >= 300)
                refuse_status(response, current);
            return sink->finish();
        }
        if (hop >= MAX_REDIRECTS)
            refuse_download(QStringLiteral("Too many redirects."));
        const QUrl next = current.resolved(QUrl(response.header(QStringLiteral("Location")).trimmed()));
        if (!next.isValid() || !hop_allowed(next, first))
            refuse_download(QStringLiteral("The server redirected the download to another server; the manual is taken "
                                           "from its own server only."));
        current = next;
    }
}

} // namespace manual_download
