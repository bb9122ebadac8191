/*
 * Builds plain-text e-mails with gmime and delivers them over one SMTP session that libcurl keeps
 * connected between messages. Opening a session checks the settings, sets up the curl handle and
 * logs in with a NOOP. Sending validates the message, opens the session if needed, renders the
 * message to bytes and streams them through a read callback. That callback records whether the
 * last byte was taken, and this decides between one reconnect and an "unconfirmed" error. The
 * handle outlives each message, so options that point at a message's local data are cleared before
 * the send returns or throws. The test CA path is shared by all senders and guarded by a mutex.
 */
#include "app/services/messaging/smtp_sender.h"

#include "core/platform/errors.h"
#include "core/platform/http_client.h"

#include <QRegularExpression>

#include <curl/curl.h>

// glib's headers use "signals" as an identifier.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <mutex>

namespace {

// Guards test_ca_file, which is process-wide while senders may live on different threads.
std::mutex ca_mutex;
QString test_ca_file;

// Returns a copy made under the lock, so the caller can use it after another thread changes the
// path.
QString test_ca()
{
    std::lock_guard lock(ca_mutex);
    return test_ca_file;
}

// Runs the libcurl and gmime start-up once per process. Every path that touches either library
// calls this first; callers arriving during the first run wait until it has finished.
void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        g_mime_init();
    });
}

bool has_line_break(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// A CR or LF inside a header value or address could begin a new header line or SMTP command, so
// the value is refused, not silently stripped. `what` opens the sentence the user reads.
void refuse_line_breaks(const QString& value, const char* what)
{
    if (has_line_break(value))
        throw UserError(QLatin1String(what) + QStringLiteral(" must not contain line breaks."));
}

// Frees a GObject at scope end.
template <typename T>
struct GRef {
    // The reference is taken over as it comes from a g_mime_*_new call; no extra one is added.
    // Null is allowed.
    T* p;
    explicit GRef(T* v) : p(v) {}
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
    // A copy would release the same reference twice.
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

// Accepts one or more of the listed characters. An empty string fails, and so does
// "application/pdf" given as one half, because of the slash.
bool is_token(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9!#$&^_.+-]+$"));
    return re.match(s).hasMatch();
}

// The whole message as it goes over the wire (CRLF line ends).
QByteArray build_message(const QString& from_name, const QString& from_addr, const QString& to,
                         const QString& subject, const QString& body, const QList<MailAttachment>& attachments)
{
    // gmime containers take their own reference to what is put into them. Each GRef here can
    // therefore drop its reference at scope end while the part lives on inside the message.
    GRef<GMimeMessage> msg(g_mime_message_new(FALSE));
    g_mime_message_set_subject(msg.p, subject.toUtf8().constData(), "utf-8");
    const QByteArray name8 = from_name.toUtf8();
    // A null name gives a bare address; an empty string is not passed on as a display name.
    g_mime_message_add_mailbox(msg.p, GMIME_ADDRESS_TYPE_FROM, from_name.isEmpty() ? nullptr : name8.constData(),
                               from_addr.toUtf8().constData());
    g_mime_message_add_mailbox(msg.p, GMIME_ADDRESS_TYPE_TO, nullptr, to.toUtf8().constData());

    GRef<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_text(text.p, body.toUtf8().constData());
    g_mime_text_part_set_charset(text.p, "utf-8");
    // The best encoding is worked out from the content, so this has to come after the text is set.
    // The 7-bit constraint keeps non-ASCII bodies intact on servers that do not accept 8-bit mail.
    g_mime_part_set_content_encoding(
        GMIME_PART(text.p), g_mime_part_get_best_content_encoding(GMIME_PART(text.p), GMIME_ENCODING_CONSTRAINT_7BIT));

    // Without attachments the text part is the message itself; otherwise it becomes the first part
    // of a multipart/mixed, ahead of the files.
    if (attachments.isEmpty()) {
        g_mime_message_set_mime_part(msg.p, GMIME_OBJECT(text.p));
    } else {
        GRef<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.p, GMIME_OBJECT(text.p));
        for (const MailAttachment& a : attachments) {
            GRef<GMimePart> part(g_mime_part_new_with_type(a.maintype.toLatin1().constData(),
                                                           a.subtype.toLatin1().constData()));
            GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(a.content.constData(), size_t(a.content.size())));
            GRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.p, GMIME_CONTENT_ENCODING_DEFAULT));
            g_mime_part_set_content(part.p, wrapper.p);
            g_mime_object_set_disposition(GMIME_OBJECT(part.p), GMIME_DISPOSITION_ATTACHMENT);
            g_mime_part_set_filename(part.p, a.file_name.toUtf8().constData());
            // The wrapper above holds the raw bytes as unencoded content; this makes the writer
            // apply base64 on output, so binary files survive a 7-bit route.
            g_mime_part_set_content_encoding(part.p, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(mixed.p, GMIME_OBJECT(part.p));
        }
        g_mime_message_set_mime_part(msg.p, GMIME_OBJECT(mixed.p));
    }

    GMimeFormatOptions* opts = g_mime_format_options_new();
    // SMTP requires CRLF line ends, and the bytes written here are uploaded as they are.
    g_mime_format_options_set_newline_format(opts, GMIME_NEWLINE_FORMAT_DOS);
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(msg.p), opts, out.p);
    g_mime_format_options_free(opts);
    // The array belongs to the stream, so its bytes are copied into the result before `out`
    // releases it.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

// Progress of one message through read_upload. It lives on the stack of send() and is reached by
// libcurl through a raw pointer.
struct Upload {
    QByteArray data;
    // Offset of the next byte to hand out, from 0 up to data.size().
    qsizetype pos = 0;
    // libcurl has taken the last byte: the whole message is on its way, and
    // only the server's confirmation is still to come.
    bool handed_over = false;
};

// Called by libcurl whenever it wants more of the message. Returning 0 means the end. With 10000
// bytes and room for 4096 per call it returns 4096, 4096 and 1808; the third call sets
// handed_over.
size_t read_upload(char* buffer, size_t size, size_t n, void* user)
{
    auto* up = static_cast<Upload*>(user);
    const qsizetype room = qsizetype(size * n);
    const qsizetype len = std::min(room, up->data.size() - up->pos);
    memcpy(buffer, up->data.constData() + up->pos, size_t(len));
    up->pos += len;
    // Set together with the last bytes and not on a closing empty read, which need not come when
    // the size is known in advance.
    if (up->pos == up->data.size())
        up->handed_over = true;
    return size_t(len);
}

// Claims every byte as consumed, since any other count makes libcurl abort the transfer. Without a
// callback the server's replies would be written to stdout.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

} // namespace

// Owns the curl handle and the error buffer registered with it. libcurl keeps a raw pointer to
// errbuf, so the object must stay at one address; open() moves only the unique_ptr. The destructor
// body runs before the members go, so errbuf is still there during cleanup.
struct SMTPSender::Session {
    CURL* curl = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {0};
    QByteArray url;
    QByteArray user;
    QByteArray password;
    QByteArray ca;

    ~Session()
    {
        if (curl)
            curl_easy_cleanup(curl); // sends QUIT; failures there are ignored
    }

    // Runs the configured transfer; the sentence of the failure, if any.
    CURLcode perform()
    {
        // libcurl fills the buffer only when it has something to report, so an old message would
        // otherwise be shown for a new failure.
        errbuf[0] = 0;
        return curl_easy_perform(curl);
    }

    // Prefers libcurl's detailed message, then its general text for the code, then the bare
    // number. The reply code is added only if the text lacks it: "Login denied" with 535 becomes
    // "SMTP: Login denied (server replied 535)", while a text already holding 535 stays as it is.
    QString error_text(CURLcode rc) const
    {
        QString text = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
        if (text.isEmpty())
            text = QStringLiteral("error %1").arg(int(rc));
        QString msg = QStringLiteral("SMTP: ") + text;
        // The server's refusal by its code alone: no protocol trace is kept,
        // as it would hold the login.
        if (const long code = last_code(); rc != CURLE_OK && code >= 400 && !text.contains(QString::number(code)))
            msg += QStringLiteral(" (server replied %1)").arg(code);
        return msg;
    }

    // The last reply code received from the server, or 0 when there was none. Callers take
    // anything below 400, including 0, as "no refusal".
    long last_code() const
    {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
};

SMTPSender::SMTPSender(const SmtpConfig& cfg) : cfg_(cfg) {}

SMTPSender::~SMTPSender() { close(); }

bool SMTPSender::is_open() const { return smtp_ != nullptr; }

// Takes effect at the next open(); a session already connected keeps the trust settings it was
// opened with.
void SMTPSender::set_test_ca_file(const QString& pem_path)
{
    std::lock_guard lock(ca_mutex);
    test_ca_file = pem_path;
}

bool SMTPSender::is_valid_address(const QString& address)
{
    // Plain dot-atom local part and a host name: what every server accepts.
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$"));
    if (address.size() > 254 || !re.match(address).hasMatch())
        return false;
    // And the MIME library must read it back as exactly this one mailbox.
    global_init();
    // Parsing guards against the pattern and gmime disagreeing: the result must be a single
    // mailbox, not a group, with the same address text and no display name.
    InternetAddressList* list = internet_address_list_parse(nullptr, address.toUtf8().constData());
    if (!list)
        return false;
    bool ok = internet_address_list_length(list) == 1;
    if (ok) {
        // Borrowed from the list, so only the list is released, and only after the last use of
        // this pointer.
        InternetAddress* ia = internet_address_list_get_address(list, 0);
        ok = INTERNET_ADDRESS_IS_MAILBOX(ia)
            && QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia))) == address
            && QString::fromUtf8(internet_address_get_name(ia)).isEmpty();
    }
    g_object_unref(list);
    return ok;
}

namespace {

// Host counts as empty when it holds only blanks; user and password are tested as they stand. Port
// and sender fields are optional because they have fallbacks.
void require_configured(const SmtpConfig& cfg)
{
    if (cfg.host.trimmed().isEmpty() || cfg.user.isEmpty() || cfg.password.isEmpty())
        throw UserError(QString::fromUtf8(SMTP_NOT_CONFIGURED));
}

} // namespace

void SMTPSender::open()
{
    // Opening twice is harmless: the existing connection is kept.
    if (smtp_)
        return;
    require_configured(cfg_);
    const QString host = cfg_.host.trimmed();
    // Zero or a negative port means 465.
    const int port = cfg_.port > 0 ? cfg_.port : 465;
    // The host is pasted into a URL, so only name characters or a bracketed IPv6 address such as
    // [::1] are accepted. "mail.example:25" is refused because the port has its own setting.
    static const QRegularExpression host_re(QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])$"));
    if (!host_re.match(host).hasMatch() || port > 65535)
        throw UserError(QStringLiteral("The SMTP server name is not valid: ") + host);
    global_init();

    // Built in a local and stored in smtp_ only after the login worked. If anything below throws,
    // the handle is freed and is_open() stays false.
    auto s = std::make_unique<Session>();
    s->curl = curl_easy_init();
    if (!s->curl)
        throw UserError(QStringLiteral("SMTP: the mail client could not start."));
    s->url = QByteArray(cfg_.use_ssl ? "smtps://" : "smtp://") + host.toUtf8() + ':' + QByteArray::number(port);
    s->user = cfg_.user.toUtf8();
    s->password = cfg_.password.toUtf8();
    // The test CA is ignored for any host that is not loopback, so real servers are still checked
    // against the default roots.
    const QString ca = test_ca();
    if (!ca.isEmpty() && http_client::is_loopback_host(host))
        s->ca = ca.toUtf8();

    CURL* c = s->curl;
    curl_easy_setopt(c, CURLOPT_URL, s->url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // TLS for everything, STARTTLS required on a plain port: no plaintext
    // fallback, and the login only ever goes over TLS.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s->ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, s->ca.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, s->user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, s->password.constData());
    // Keeps libcurl from using signals for timeouts, which would be a problem in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
    // Gives up when the transfer stays below 1 byte per second for 30 seconds. There is no limit
    // on total time, so a large attachment on a slow line may continue as long as it moves.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s->errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);

    // Connect, secure, log in and say NOOP; the connection stays with the
    // handle for the messages that follow.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
    const CURLcode rc = s->perform();
    // Options persist on the handle between transfers, so the command is cleared whether or not
    // the login worked.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    if (rc != CURLE_OK)
        throw UserError(s->error_text(rc));
    smtp_ = std::move(s);
}

// Validates, connects if needed, builds the message and transfers it, retrying at most once. After
// a failed transfer the session object stays, and a later send() uses the same handle, on which
// libcurl can connect anew.
void SMTPSender::send(const QString& to, const QString& subject, const QString& body,
                      const QList<MailAttachment>& attachments)
{
    // Reports missing settings before any complaint about the message. With a session open, open()
    // has already made this check.
    if (!smtp_)
        require_configured(cfg_);
    // Everything about the message is checked before the server hears of it.
    refuse_line_breaks(to, "An e-mail address");
    // The line break check runs on the untrimmed value, as trimming would quietly remove a
    // trailing newline. Other surrounding whitespace is accepted and dropped.
    const QString rcpt = to.trimmed();
    if (!is_valid_address(rcpt))
        throw UserError(QStringLiteral("Invalid e-mail address: ") + to);
    refuse_line_breaks(subject, "The subject");
    refuse_line_breaks(cfg_.from_name, "The sender name");
    // Without a sender address the login name is used. A login such as "mailer" is no address, so
    // the check below then refuses the message.
    const QString from = !cfg_.from_email.trimmed().isEmpty() ? cfg_.from_email.trimmed() : cfg_.user.trimmed();
    refuse_line_breaks(from, "The sender address");
    if (!is_valid_address(from))
        throw UserError(QStringLiteral("The sender address is not a valid e-mail address: ") + from);
    for (const MailAttachment& a : attachments) {
        refuse_line_breaks(a.file_name, "An attachment's file name");
        if (!is_token(a.maintype) || !is_token(a.subtype))
            throw UserError(QStringLiteral("An attachment's media type is not valid: ") + a.maintype
                            + QLatin1Char('/') + a.subtype);
    }

    if (!smtp_)
        open();
    global_init();
    Upload upload{build_message(cfg_.from_name.trimmed(), from, rcpt, subject, body, attachments)};
    const QByteArray mail_from = '<' + from.toUtf8() + '>';
    // libcurl copies the string into the list but not the list itself when it is set as an option,
    // so the guard must keep it alive across both attempts.
    curl_slist* rcpts = curl_slist_append(nullptr, QByteArray('<' + rcpt.toUtf8() + '>').constData());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcpt_guard(rcpts, &curl_slist_free_all);

    CURL* c = smtp_->curl;
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mail_from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpts);
    // Upload mode together with a recipient list makes the transfer a mail delivery. The size set
    // below also lets libcurl announce it to servers that support SIZE.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &read_upload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));

    CURLcode rc = smtp_->perform();
    // Removes the pointers to the local recipient list and upload. MAIL_FROM can stay, since
    // libcurl keeps its own copy of that string.
    const auto reset = [c] {
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    };
    // Sent whole but never confirmed (no refusal either): the server may
    // have stored it, so sending it again could deliver it twice.
    const auto unconfirmed = [&] { return rc != CURLE_OK && upload.handed_over && smtp_->last_code() < 400; };
    // A connection that dropped before the message went out (no refusal
    // from the server) is reconnected once.
    const bool dropped = !unconfirmed()
        && (rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING)
        && smtp_->last_code() < 400;
    // At this point handed_over is false: with an error and no refusal, a message taken whole
    // would have counted as unconfirmed. A second attempt therefore cannot repeat a complete
    // message.
    if (dropped) {
        // The first attempt may have used up part of the message; the new one must start from its
        // first byte.
        upload.pos = 0;
        // Forces a new connection instead of a pooled one that may be dead. It is switched off
        // afterwards so later messages reuse the new connection.
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        rc = smtp_->perform();
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 0L);
    }
    const QString error = rc == CURLE_OK ? QString() : smtp_->error_text(rc);
    // Evaluated again, because rc and upload now describe the second attempt if there was one.
    const bool not_confirmed = unconfirmed();
    // Runs before either throw, so no exit leaves the handle pointing at this call's locals.
    reset();
    // Tested before the general failure, since rc is an error in both cases and the caller must be
    // able to tell that a resend could duplicate the message.
    if (not_confirmed)
        throw SmtpUnconfirmedError(
            QStringLiteral("The message was sent, but the connection ended before the server confirmed it (%1).")
                .arg(error));
    if (rc != CURLE_OK)
        throw UserError(error);
}

void SMTPSender::close() noexcept
{
    // Destroying the Session ends the connection. Calling this again does nothing, and a later
    // open() or send() connects afresh.
    smtp_.reset();
}
