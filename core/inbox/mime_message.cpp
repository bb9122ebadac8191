/*
 * Turns the raw bytes of one mail into sender, subject, date and a flat list of the parts that
 * carry a file. parse_mail lets GMime build the message tree, then walk_mime goes down through
 * multiparts and forwarded messages and collects the parts. The subject takes its own path: its
 * raw value is decoded here by decode_header_text. GMime objects created here are held by MimeRef,
 * while those obtained from the message belong to it and are not released separately.
 */
#include "core/inbox/mime_message.h"

#include "core/platform/errors.h"

#include <QRegularExpression>
#include <QStringDecoder>

// glib's headers use "signals" as an identifier.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <mutex>

namespace inbox {

namespace {

void mime_init_once()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Frees a GObject at scope end.
template <typename T>
struct MimeRef {
    // Holds the one reference that the creating call returned. Copying is disabled because two
    // holders would release the same reference twice.
    T* p;
    explicit MimeRef(T* v) : p(v) {}
    ~MimeRef()
    {
        if (p)
            g_object_unref(p);
    }
    MimeRef(const MimeRef&) = delete;
    MimeRef& operator=(const MimeRef&) = delete;
};

QString utf8_lenient(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

QString decode_in_charset(const QByteArray& bytes, QByteArray charset)
{
    // "utf-8*en" becomes "utf-8"; with the suffix left on, the decoder would not know the name.
    const qsizetype star = charset.indexOf('*'); // RFC 2231 language suffix
    if (star >= 0)
        charset.truncate(star);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return utf8_lenient(bytes);
    return decoder(bytes);
}

QByteArray q_decode(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size()) {
            // "=41_b" gives "A b". An escape that is not hexadecimal, as in "=ZZ", or that is cut
            // off at the end stays in the text as it is.
            bool ok = false;
            const int v = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

QString raw_header(GMimeObject* obj, const char* name)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(obj);
    GMimeHeader* h = list ? g_mime_header_list_get_header(list, name) : nullptr;
    const char* raw = h ? g_mime_header_get_raw_value(h) : nullptr;
    return raw ? decode_header_text(QByteArray(raw)) : QString();
}

QByteArray part_content(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    MimeRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper, out.p);
    // The array belongs to the memory stream, so the bytes are copied before `out` releases it.
    // The wrapper has already undone the transfer encoding while writing.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

void walk_mime(GMimeObject* obj, QList<MimeFilePart>& parts, int depth)
{
    // Limits the recursion for deeply nested messages: the top part has depth 0, and anything
    // below depth 32 is left out.
    if (!obj || depth > 32)
        return;
    if (GMIME_IS_MULTIPART(obj)) {
        GMimeMultipart* mp = GMIME_MULTIPART(obj);
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
            walk_mime(g_mime_multipart_get_part(mp, i), parts, depth + 1);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(obj)) { // a forwarded message: its own parts count
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
        if (inner)
            walk_mime(g_mime_message_get_mime_part(inner), parts, depth + 1);
        return;
    }
    if (!GMIME_IS_PART(obj))
        return;
    GMimePart* part = GMIME_PART(obj);
    const char* name = g_mime_part_get_filename(part);
    MimeFilePart f;
    f.file_name = name ? QString::fromUtf8(name).trimmed() : QString();
    const char* disposition = g_mime_object_get_header(obj, "Content-Disposition");
    f.disposition = disposition ? QString::fromUtf8(disposition).toLower() : QString();
    // Leaves out plain message bodies before their content is decoded. A name alone is enough, so
    // a named inline picture is kept, and so is an unnamed part marked as an attachment.
    if (f.file_name.isEmpty() && !f.disposition.contains(QLatin1String("attachment")))
        return;
    f.content = part_content(part);
    parts.append(std::move(f));
}

} // namespace

QString decode_header_text(const QByteArray& raw_value)
{
    if (raw_value.isEmpty())
        return QString();
    QByteArray value = raw_value;
    value.replace("\r\n", "\n");
    static const QRegularExpression fold(QStringLiteral("\n(?=[ \t])"));
    // Latin-1 maps each byte to one character and back, so raw non-ASCII bytes survive the trip
    // through QString. Only the line break is removed: "Hello\r\n World" becomes "Hello World".
    QString unfolded = QString::fromLatin1(value);
    unfolded.remove(fold);
    value = unfolded.toLatin1();

    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?([QqBb])\\?([^?\\s]*)\\?="));
    QString out;
    qsizetype at = 0;
    bool last_was_word = false;
    // Through Latin-1 again, so match positions are also byte offsets into `value`.
    auto it = word.globalMatch(QString::fromLatin1(value));
    while (it.hasNext()) {
        const auto m = it.next();
        const QByteArray between = value.mid(at, m.capturedStart() - at);
        // White space between two encoded words only separates them: "=?utf-8?Q?a?= =?utf-8?Q?b?="
        // gives "ab". Next to ordinary text it is kept.
        if (!(last_was_word && between.trimmed().isEmpty()))
            out += utf8_lenient(between);
        const QByteArray charset = m.captured(1).toLatin1();
        const QByteArray text = m.captured(3).toLatin1();
        QByteArray bytes;
        if (m.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
            const auto decoded = QByteArray::fromBase64Encoding(text);
            bytes = decoded ? *decoded : QByteArray();
        } else {
            bytes = q_decode(text);
        }
        out += decode_in_charset(bytes, charset);
        at = m.capturedEnd();
        last_was_word = true;
    }
    out += utf8_lenient(value.mid(at));
    return out.trimmed();
}

ParsedMail parse_mail(const QByteArray& raw)
{
    mime_init_once();
    if (raw.trimmed().isEmpty())
        throw UserError(QStringLiteral("The message is empty."));
    // The holders are released in reverse order: message, parser, stream.
    MimeRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    MimeRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    MimeRef<GMimeMessage> msg(g_mime_parser_construct_message(parser.p, nullptr));
    if (!msg.p)
        throw UserError(QStringLiteral("The message could not be read."));

    ParsedMail mail;
    GMimeObject* top = GMIME_OBJECT(msg.p);
    mail.subject = raw_header(top, "Subject");
    InternetAddressList* from = g_mime_message_get_from(msg.p);
    if (from && internet_address_list_length(from) > 0) {
        // Only the first sender counts. A group address has a name but no mailbox, so
        // `from_address` stays empty for it.
        InternetAddress* ia = internet_address_list_get_address(from, 0);
        if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
            mail.from_address = addr ? QString::fromUtf8(addr).trimmed() : QString();
        }
        const char* name = internet_address_get_name(ia);
        mail.from_name = name ? QString::fromUtf8(name).trimmed() : QString();
    }
    if (GDateTime* when = g_mime_message_get_date(msg.p)) {
        int y = 0, m = 0, d = 0;
        // Day, month and year are taken in the message's own offset: a mail stamped 23:30 -0500
        // keeps that day, although the next one has begun in UTC.
        g_date_time_get_ymd(when, &y, &m, &d);
        mail.date = QDate(y, m, d);
    }
    walk_mime(g_mime_message_get_mime_part(msg.p), mail.parts, 0);
    return mail;
}

} // namespace inbox
