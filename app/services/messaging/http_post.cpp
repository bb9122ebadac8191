#include "app/services/messaging/http_post.h"

#include "core/platform/errors.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace http_post {

namespace {

void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    QByteArray body;
    QString reason;
    bool got_header = false;
};

size_t on_body(char* data, size_t size, size_t n, void* user)
{
    static_cast<Sink*>(user)->body.append(data, qsizetype(size * n));
    return size * n;
}

size_t on_header(char* data, size_t size, size_t n, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * n)).trimmed();
    sink->got_header = true;
    // "HTTP/1.1 503 Service Unavailable": the last status line wins.
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        sink->reason = parts.size() > 2 ? QString::fromUtf8(parts.mid(2).join(' ')) : QString();
    }
    return size * n;
}

bool not_sent(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SEND_ERROR:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return true;
    default: return false;
    }
}

} // namespace

bool is_loopback_host(const QString& host)
{
    const QString h = host.toLower();
    return h == QLatin1String("127.0.0.1") || h == QLatin1String("::1") || h == QLatin1String("[::1]")
        || h == QLatin1String("localhost");
}

bool is_loopback_origin(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !u.userInfo().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && is_loopback_host(u.host());
}

QString checked_test_override(const QString& url)
{
    if (url.isEmpty())
        return QString();
    if (!is_loopback_origin(url))
        throw UserError(QStringLiteral("A test address must be a loopback http:// address."));
    return url;
}

QByteArray form_encode(const QList<QPair<QString, QString>>& fields)
{
    auto enc = [](const QString& s) {
        return s.toUtf8().toPercentEncoding(QByteArrayLiteral(" ")).replace(' ', '+');
    };
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += enc(name) + '=' + enc(value);
    }
    return out;
}

Reply post(const QString& url, const Headers& headers, const QByteArray& body, int timeout_s)
{
    global_init();
    Reply reply;
    // Credentials go over https only; plain http is for loopback stand-ins.
    const bool loopback = is_loopback_origin(url);
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && !loopback) {
        reply.failure = Reply::Failure::NotSent;
        reply.error = QStringLiteral("only https addresses are allowed");
        return reply;
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        reply.failure = Reply::Failure::NotSent;
        reply.error = QStringLiteral("the HTTP client could not start");
        return reply;
    }
    CURL* c = curl.get();
    Sink sink;
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray url8 = url.toUtf8();
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers)
        list = curl_slist_append(list, QByteArray(name + ": " + value).constData());
    // No "Expect: 100-continue" round trip.
    list = curl_slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list_guard(list, &curl_slist_free_all);

    curl_easy_setopt(c, CURLOPT_URL, url8.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(timeout_s));
    // At most timeout_s without a byte of progress.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(timeout_s));
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        reply.failure = (not_sent(rc) && !sink.got_header) ? Reply::Failure::NotSent : Reply::Failure::Exchange;
        reply.error = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
        return reply;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.status = int(status);
    reply.reason = sink.reason;
    reply.body = sink.body;
    return reply;
}

} // namespace http_post
