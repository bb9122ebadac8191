#include "core/platform/http_client.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <QUrl>

namespace http_client {

bool is_loopback_host(const QString& host)
{
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h == QLatin1String("localhost") || h == QLatin1String("::1"))
        return true;
    const QStringList parts = h.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return false;
    }
    return true;
}

bool is_allowed_address(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && is_loopback_host(u.host()));
}

Response send(const Request& request)
{
    const QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty())
        throw TransportError("malformed address");
    if (!is_allowed_address(request.url))
        throw AddressRefused("credentials go only to https addresses, or http on this computer");

    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QString origin = QStringLiteral("%1://%2:%3")
                               .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                    url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                                                         : url.host())
                               .arg(url.port(tls ? 443 : 80));
    httplib::Client client(origin.toStdString());
    if (!client.is_valid())
        throw TransportError("malformed address");
    client.enable_server_certificate_verification(true);
    client.set_follow_location(false);
    client.set_connection_timeout(request.timeout_seconds, 0);
    client.set_read_timeout(request.timeout_seconds, 0);
    client.set_write_timeout(request.timeout_seconds, 0);

    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (!request.query.isEmpty()) {
        QStringList items;
        for (const auto& [k, v] : request.query)
            items << QString::fromLatin1(QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v));
        path += QLatin1Char('?') + items.join(QLatin1Char('&'));
    }
    const std::string target = path.toStdString();

    httplib::Headers headers;
    for (const auto& [k, v] : request.headers)
        headers.emplace(k.toStdString(), v.toStdString());

    httplib::Result result = [&] {
        if (request.method == Request::Method::Get)
            return client.Get(target, headers);
        if (request.file) {
            const FilePart& f = *request.file;
            httplib::MultipartFormDataItems items;
            for (const auto& [k, v] : request.form_fields)
                items.push_back({k.toStdString(), v.toStdString(), std::string(), std::string()});
            items.push_back({f.field.toStdString(), f.content.toStdString(), f.file_name.toStdString(),
                             f.content_type.toStdString()});
            return client.Post(target, headers, items);
        }
        const QString type =
            request.content_type.isEmpty() ? QStringLiteral("application/octet-stream") : request.content_type;
        return client.Post(target, headers, request.body.toStdString(), type.toStdString());
    }();
    if (!result)
        throw TransportError(httplib::to_string(result.error()));
    return Response{result->status, QByteArray::fromStdString(result->body)};
}

} // namespace http_client
