/*
 * Sends one HTTP request with libcurl and blocks until the reply is whole or the transfer has to
 * end. send() checks the address, sets up an easy handle and lets perform() drive it. During that,
 * libcurl calls on_header, on_body and on_progress on the same thread, and they share one Transfer
 * with the loop: it gathers the reply and remembers why our side stopped. Afterwards send() reads
 * that record before libcurl's own result code, because a stop from a callback reaches it only as
 * a general abort or write error. The remaining functions decide which addresses are allowed and
 * encode queries and forms.
 */
#include "core/platform/http_client.h"

#include "core/platform/errors.h"
#include "core/platform/monotonic_clock.h"

#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

namespace http_client {

namespace {

// The flag lets concurrent first calls of send() wait for a single initialisation. It must come
// before the first easy handle, or libcurl would initialise itself there, which is not thread-safe
// in all its builds.
void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What arrives, and why a transfer was stopped from our side.
struct Transfer {
    using Clock = std::chrono::steady_clock;
    // Each value except none ends the transfer, and send() turns it into its own error or wording.
    enum class Stop { none, cancelled, stalled, too_slow, deadline };
    const Request* request = nullptr;
    // Set just before the transfer runs; on_body needs it to ask for the status.
    CURL* handle = nullptr;
    Response response;
    qint64 received = 0; // bytes of the body so far, kept or handed on
    // An exception from the body sink, parked here until libcurl has returned and send() can
    // rethrow it.
    std::exception_ptr sink_failed;
    bool too_large = false;
    Stop stop = Stop::none;
    curl_off_t moved = 0; // bytes up and down so far
    Clock::time_point started = monotonic_clock::now();
    // Starts at the beginning of the request, so time spent connecting without a byte counts as
    // silence too.
    Clock::time_point last_move = started;
    // The stretch the lowest speed is judged over: from here, with this much moved.
    Clock::time_point stretch_start = started;
    curl_off_t stretch_moved = 0;

    // Bytes up and down so far, as libcurl counts them: silence is counted
    // from the last time they grew.
    void note(curl_off_t moved_now, Clock::time_point now)
    {
        if (moved_now != moved) {
            moved = moved_now;
            last_move = now;
        }
    }

    // Why the transfer must end now, if it must; remembered for the error.
    Stop check(Clock::time_point now)
    {
        // The first reason sticks: a token set after a stall was found does not turn the error
        // into Cancelled. Otherwise cancellation is tested first, then the deadline, the silence
        // and the speed.
        if (stop != Stop::none)
            return stop;
        if (request->cancel && request->cancel->cancelled())
            stop = Stop::cancelled;
        else if (now - started >= std::chrono::seconds(std::max(1, request->deadline_seconds)))
            stop = Stop::deadline;
        else if (now - last_move >= std::chrono::seconds(std::max(1, request->timeout_seconds)))
            stop = Stop::stalled;
        else if (request->lowest_bytes_per_second > 0
                 && now - stretch_start >= std::chrono::seconds(std::max(1, request->lowest_speed_seconds))) {
            // With a lowest speed of 1000 bytes and a stretch of 60 s, at least 60000 bytes must
            // have moved since the stretch began; 59999 end the transfer.
            if (moved - stretch_moved < request->lowest_bytes_per_second * std::max(1, request->lowest_speed_seconds))
                stop = Stop::too_slow;
            // A new stretch starts from the present count, so a fast beginning cannot make up for
            // a slow stretch later.
            stretch_start = now;
            stretch_moved = moved;
        }
        return stop;
    }
};

// Takes one piece of the body. Returning anything other than the piece's length makes libcurl fail
// the transfer, which is how both the cap and a failing sink stop it.
size_t on_body(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 len = qint64(size * n);
    // Checked as it arrives: a peer without a Content-Length is cut here.
    if (t->received + len > t->request->max_reply_bytes) {
        // The piece that crosses the cap is dropped whole: with a cap of 100 and 90 received, 10
        // more bytes pass and 11 are refused. The flag tells send() that this write error means a
        // reply too large.
        t->too_large = true;
        return 0;
    }
    // Counted before the sink is chosen, so the cap holds for bodies handed on as well as for
    // those kept.
    t->received += len;
    long status = 0;
    if (t->request->body_sink && curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK
        && status >= 200 && status < 300) {
        // An exception must not unwind through libcurl's C frames, so it is caught here and kept
        // for send().
        try {
            t->request->body_sink(QByteArrayView(data, qsizetype(len)));
        } catch (...) {
            t->sink_failed = std::current_exception();
            return 0;
        }
        return size * n;
    }
    t->response.body.append(data, qsizetype(len));
    return size * n;
}

// Called once for each header line, status lines and the closing blank line included; the blank
// one has no colon and is passed over.
size_t on_header(char* data, size_t size, size_t n, void* user)
{
    Response& r = static_cast<Transfer*>(user)->response;
    const QByteArray line = QByteArray(data, qsizetype(size * n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (after a 100 Continue, say): only the last counts.
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 404 Not Found" splits into four parts, and those from the third on are joined
        // again to "Not Found". A line without a phrase gives an empty reason.
        r.reason = parts.size() > 2 ? QString::fromUtf8(parts.mid(2).join(' ')) : QString();
        r.headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // The split is at the first colon, so a value such as a time or an address keeps its own
        // colons.
        r.headers.append({QString::fromLatin1(line.left(colon).trimmed()), QString::fromUtf8(line.mid(colon + 1).trimmed())});
    }
    return size * n;
}

// A result other than 0 makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; the reason stays in
// the Transfer.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto* t = static_cast<Transfer*>(user);
    // Once stopped, the time no longer matters (and is not read).
    if (t->stop != Transfer::Stop::none)
        return 1;
    // libcurl's low-speed check averages over several seconds, so a reply
    // that stops after a first burst would hang on longer than the time-out;
    // this counts the silence itself.
    const auto now = monotonic_clock::now();
    // The new count is noted before the check, so bytes that have just arrived end the silence
    // instead of being judged as part of it.
    t->note(down + up, now);
    return t->check(now) == Transfer::Stop::none ? 0 : 1;
}

// How long one wait for the sockets may last: the cancel token and the
// deadline are looked at this often even when nothing arrives.
constexpr int POLL_MS = 100;

// Runs the transfer, looking at the cancel token, the deadline and the
// silence between waits as well as in libcurl's progress calls (which come
// only about once a second while nothing moves).
CURLcode perform(CURL* c, Transfer& transfer)
{
    // Both handle types are void to the compiler, so this one has a deleter of its own.
    struct MultiDeleter {
        void operator()(CURLM* m) const { curl_multi_cleanup(m); }
    };
    // The multi interface is used for one handle because it gives control back between waits,
    // where a blocking curl_easy_perform would leave only the callbacks.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode rc = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        // Completion is looked at before the watch below, so a reply that became whole in this
        // pass is returned even if the deadline goes by at the same moment.
        if (running == 0) {
            int left = 0;
            // The transfer's own result comes as a message; curl_multi_perform reports only
            // failures of the multi handle itself.
            while (CURLMsg* m = curl_multi_info_read(multi.get(), &left))
                if (m->msg == CURLMSG_DONE && m->easy_handle == c)
                    rc = m->data.result;
            break;
        }
        if (transfer.stop != Transfer::Stop::none) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // The counts are read here too: libcurl's progress calls lag the
        // sockets by up to a second, which would start the silence late.
        curl_off_t up = 0;
        curl_off_t down = 0;
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &down);
        const auto now = monotonic_clock::now();
        transfer.note(down + up, now);
        if (transfer.check(now) != Transfer::Stop::none) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns early when a socket is ready, otherwise after POLL_MS. Setting the cancel token
        // does not wake it, so a cancellation may wait that long to be seen.
        if (curl_multi_poll(multi.get(), nullptr, 0, POLL_MS, nullptr) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
    }
    // Each way out of the loop comes through here: the easy handle must leave the multi handle
    // before either is cleaned up, and send() still reads its figures afterwards.
    curl_multi_remove_handle(multi.get(), c);
    return rc;
}

// Names and values are encoded one by one before they are joined, so a "&" or "=" inside them
// cannot split a pair: q with the value "a&b" becomes q=a%26b. An address that already has a query
// is continued with "&" instead of a second "?".
QByteArray target_of(const Request& request)
{
    QByteArray url = QUrl(request.url, QUrl::StrictMode).toEncoded();
    if (!request.query.isEmpty()) {
        QByteArrayList items;
        for (const auto& [k, v] : request.query)
            items << QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
        url += (url.contains('?') ? '&' : '?') + items.join('&');
    }
    return url;
}

// Header names are case-insensitive in HTTP. The refusal of credentials over plain http relies on
// this, as "authorization" must count like "Authorization".
bool has_header(const Pairs& headers, const QString& name)
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Throws `error` carrying the status line that came before the failure.
template <class Error>
[[noreturn]] void throw_with_status(Error error, long status, const QString& reason)
{
    // Error is the concrete class at the call, so the throw keeps its kind and a handler for
    // Cancelled or DeadlinePassed still matches. A parameter of the base type would slice it.
    error.set_reply_status(int(status), reason);
    throw error;
}

// One deleter serves three handle types; the overload is picked by the pointer's type.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

} // namespace

QString Response::header(const QString& name) const
{
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return QString();
}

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

// An address that is_allowed_address accepts may carry credentials. Any other must be plain http,
// have the request's explicit consent, and show no user information and none of the three
// credential headers.
bool is_allowed_request(const Request& request)
{
    if (is_allowed_address(request.url))
        return true;
    if (!request.plain_http_without_credentials)
        return false;
    const QUrl u(request.url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || u.scheme().toLower() != QLatin1String("http") || !u.userInfo().isEmpty())
        return false;
    for (const QString& h : {QStringLiteral("Authorization"), QStringLiteral("Proxy-Authorization"), QStringLiteral("Cookie")})
        if (has_header(request.headers, h))
            return false;
    return true;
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

QByteArray form_encode(const Pairs& fields)
{
    // Blanks are left out of the percent-encoding and then become "+". A real "+" has been encoded
    // by that time, so the two stay apart: "a b+c" gives "a+b%2Bc".
    auto enc = [](const QString& s) { return s.toUtf8().toPercentEncoding(QByteArrayLiteral(" ")).replace(' ', '+'); };
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += enc(name) + '=' + enc(value);
    }
    return out;
}

Response send(const Request& request)
{
    const QUrl url(request.url, QUrl::StrictMode);
    // Tested before the permission check, which also fails on a malformed address and would report
    // it as AddressRefused.
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty())
        throw TransportError("malformed address");
    if (!is_allowed_request(request))
        throw AddressRefused("credentials go only to https addresses, or http on this computer");
    // A token set beforehand ends the request without any network use, and the error says that
    // nothing was sent.
    if (request.cancel && request.cancel->cancelled())
        throw Cancelled("cancelled");

    global_init();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw TransportError("the HTTP client could not start");
    CURL* c = curl.get();
    const bool loopback = is_loopback_host(url.host());
    const long timeout = std::max(1, request.timeout_seconds);
    const QByteArray target = target_of(request);
    Transfer transfer;
    transfer.request = &request;
    // Starts out empty, so that a first byte of zero later means libcurl left no text and its
    // general wording for the code is used.
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_slist* list = nullptr;
    for (const auto& [k, v] : request.headers)
        list = curl_slist_append(list, (k + QStringLiteral(": ") + v).toUtf8().constData());
    std::unique_ptr<curl_mime, CurlDeleter> mime;
    const QByteArray ca = request.ca_file.toLocal8Bit();
    if (request.method == Request::Method::Post) {
        if (request.file) {
            // In a multipart body the form fields go first and the file last. No Content-Type is
            // added to the headers here, since libcurl writes the one that names the boundary.
            mime.reset(curl_mime_init(c));
            for (const auto& [k, v] : request.form_fields) {
                curl_mimepart* part = curl_mime_addpart(mime.get());
                curl_mime_name(part, k.toUtf8().constData());
                const QByteArray value = v.toUtf8();
                curl_mime_data(part, value.constData(), size_t(value.size()));
            }
            const FilePart& f = *request.file;
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, f.field.toUtf8().constData());
            curl_mime_filename(part, f.file_name.toUtf8().constData());
            if (!f.content_type.isEmpty())
                curl_mime_type(part, f.content_type.toUtf8().constData());
            curl_mime_data(part, f.content.constData(), size_t(f.content.size()));
            curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
        } else {
            // Without a type of our own libcurl would label the body as a URL-encoded form.
            if (!has_header(request.headers, QStringLiteral("Content-Type"))) {
                const QString type = request.content_type.isEmpty() ? QStringLiteral("application/octet-stream")
                                                                    : request.content_type;
                list = curl_slist_append(list, ("Content-Type: " + type).toUtf8().constData());
            }
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // libcurl keeps this pointer and makes no copy, so the request's body must stay
            // unchanged until perform() returns. The size is given on its own because the body may
            // be empty or contain zero bytes.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        }
        // No "Expect: 100-continue" round trip.
        list = curl_slist_append(list, "Expect:");
    }
    // Ownership is taken after the last append, because appending to an empty list is what creates
    // its head.
    std::unique_ptr<curl_slist, CurlDeleter> list_guard(list);

    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    // Repeats the address rule inside libcurl: plain http is open only to a loopback host or a
    // request that asked for it.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR,
                     loopback || request.plain_http_without_credentials ? "http,https" : "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    // A stand-in on this computer is never reached through a proxy.
    if (loopback)
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // At most `timeout` seconds without a byte of progress, however long the
    // whole transfer takes. On a test's clock only our own watch decides.
    if (!monotonic_clock::replaced()) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    }
    // Refuses a reply whose announced length is over the cap before its body is read; on_body
    // covers the unannounced ones.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.max_reply_bytes));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    // Progress calls are off by default, and on_progress would never run without this.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

    transfer.handle = c;
    const CURLcode rc = perform(c, transfer);
    // Comes before the result code, which would show just a write error in place of the sink's own
    // exception.
    if (transfer.sink_failed)
        std::rethrow_exception(transfer.sink_failed);
    if (rc != CURLE_OK) {
        // Bytes of the request written means the connection (and TLS) stood.
        long request_size = 0;
        curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &request_size);
        const bool sent = request_size > 0;
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        const QString& reason = transfer.response.reason;
        // Our own reason for stopping goes before libcurl's code. The cases need no break, as
        // throw_with_status never returns.
        switch (transfer.stop) {
        case Transfer::Stop::cancelled: throw_with_status(Cancelled("cancelled", sent), status, reason);
        case Transfer::Stop::stalled:
            throw_with_status(TransportError("no data for " + std::to_string(timeout) + " s", sent), status, reason);
        case Transfer::Stop::too_slow:
            throw_with_status(TransportError("fewer than " + std::to_string(request.lowest_bytes_per_second)
                                                 + " bytes a second for " + std::to_string(std::max(1, request.lowest_speed_seconds))
                                                 + " s",
                                             sent),
                              status, reason);
        case Transfer::Stop::deadline:
            throw_with_status(DeadlinePassed("no complete reply within "
                                                 + std::to_string(std::max(1, request.deadline_seconds)) + " s",
                                             sent),
                              status, reason);
        case Transfer::Stop::none: break;
        }
        if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED)
            throw_with_status(
                ReplyTooLarge("the reply is larger than " + std::to_string(request.max_reply_bytes) + " bytes", sent),
                status, reason);
        throw_with_status(TransportError(errbuf[0] ? errbuf : curl_easy_strerror(rc), sent), status, reason);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = int(status);
    return std::move(transfer.response);
}

} // namespace http_client
