/*
 * Speaks IMAP over a TLS socket, one command at a time, by running an event loop of its own on the
 * calling thread until the bytes it needs are there. Bytes go from the socket into one buffer,
 * from there into lines and counted literals, then into responses, which run() collects until the
 * line bearing its tag; imap_tokens() cuts such a response into pieces afterwards. open() has to
 * come before run(), since it makes the socket and sets the session's end. A failure while
 * waiting, reading or sending marks the connection broken, and run() then refuses further
 * commands.
 */
#include "core/inbox/imap_client.h"

#include "core/platform/monotonic_clock.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <functional>
#include <optional>

namespace inbox {

namespace {

constexpr int kImapTickMs = 100; // how often a wait looks at the cancel token

// Escapes quotes and backslashes only: a"b becomes "a\"b". A line break would pass through as it
// is and end the command early, so it has to be ruled out beforehand, by quotable() or by whoever
// builds the argument.
QByteArray quote_imap(const QByteArray& b)
{
    QByteArray out = "\"";
    for (const char c : b) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Decides whether a string argument may go out in quotes. Line breaks, NUL, bytes above 127 and
// texts of 1000 bytes or more have to travel as a literal instead; an empty text is quotable and
// goes out as "".
bool quotable(const QByteArray& b)
{
    for (const char c : b)
        if (c == '\r' || c == '\n' || c == '\0' || (static_cast<unsigned char>(c) & 0x80))
            return false;
    return b.size() < 1000;
}

// "{123}" or "{123+}" closing a line: the literal's size, else -1.
qint64 literal_size_at_end(const QByteArray& line)
{
    if (!line.endsWith('}'))
        return -1;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    // The 2 taken off are the braces: for "{123}" open is 0 and the size 5, which leaves the 3
    // digits. "{}" leaves nothing, and text such as "{abc}" fails the conversion, so both give -1
    // and the line counts as complete.
    QByteArray digits = line.mid(open + 1, line.size() - open - 2);
    if (digits.endsWith('+'))
        digits.chop(1);
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok && n >= 0 && !digits.isEmpty() ? n : -1;
}

} // namespace

// Walks the line once and pairs the n-th literal marker with the n-th entry of response.literals.
// "* 1 FETCH (UID 7 BODY[] {5})" gives the atoms *, 1 and FETCH, an open, the atoms UID, 7 and
// BODY[], the literal's bytes and a close.
QList<ImapToken> imap_tokens(const ImapResponse& response)
{
    QList<ImapToken> out;
    const QByteArray& s = response.line;
    int literal = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ') {
            ++i;
        } else if (c == '(') {
            out.append({ImapToken::Kind::open, {}});
            ++i;
        } else if (c == ')') {
            out.append({ImapToken::Kind::close, {}});
            ++i;
        } else if (c == '"') {
            QByteArray text;
            ++i;
            // A backslash is skipped and the character after it taken as it stands, so an escaped
            // quote does not end the string. Without a closing quote the string runs to the end of
            // the line.
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size())
                    ++i;
                text += s[i++];
            }
            ++i;
            out.append({ImapToken::Kind::string, text});
        } else if (c == '{' && s.indexOf('}', i) > i && literal_size_at_end(s.mid(i, s.indexOf('}', i) - i + 1)) >= 0) {
            i = s.indexOf('}', i) + 1;
            const bool known = literal < response.literals.size();
            out.append({ImapToken::Kind::literal, known ? response.literals[literal] : QByteArray(),
                        known && response.dropped.value(literal)});
            ++literal;
        } else {
            // The first character here is none of those the loop stops at, so i moves on by at
            // least one and the outer loop ends. A brace that opens no valid marker lands here
            // too, as plain text.
            const qsizetype start = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '(' && s[i] != ')' && s[i] != '"')
                ++i;
            out.append({ImapToken::Kind::atom, s.mid(start, i - start)});
        }
    }
    return out;
}

struct ImapConnection::Impl {
    QString host;
    int port;
    ImapLimits limits;
    CancelToken token;
    std::unique_ptr<QSslSocket> socket;
    QByteArray buffer;
    qsizetype pos = 0; // start of what is not yet read in buffer
    int next_tag = 1;
    bool broken = false;
    // The end of the whole session, and of the reply being read (the
    // greeting's counts as reaching the server).
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> session_end;
    std::optional<Clock::time_point> reply_end;
    ImapError::Kind reply_end_kind = ImapError::Kind::deadline;
    QString reply_end_text;

    Clock::time_point now() const { return limits.clock ? limits.clock() : monotonic_clock::now(); }
    bool session_over() const { return session_end && now() >= *session_end; }

    static QString seconds_text(std::chrono::milliseconds limit) { return QString::number(limit.count() / 1000.0); }

    [[noreturn]] void fail_session_over()
    {
        fail(ImapError::Kind::session_deadline, QStringLiteral("The mailbox check did not finish within %1 seconds.")
                                                    .arg(seconds_text(limits.session_deadline)));
    }

    // Pumps this thread's events until `done` holds; the deadline moves on
    // whenever bytes arrive when `on_data` is set.
    void wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit, bool on_data,
                    ImapError::Kind kind_on_timeout)
    {
        // Silence is measured on the session's clock, as its deadlines are.
        Clock::time_point silent_until = now() + limit;
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(kImapTickMs);
        // The tick ends the inner loop even when the socket is quiet; without it cancelling and
        // the time limits would go unnoticed until the next socket event.
        QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(socket.get(), &QSslSocket::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(socket.get(), &QSslSocket::encrypted, &loop, &QEventLoop::quit);
        QObject::connect(socket.get(), &QSslSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(socket.get(), &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
        tick.start();
        for (;;) {
            if (socket->isEncrypted() && socket->bytesAvailable() > 0) {
                compact();
                buffer += socket->readAll();
                if (on_data)
                    silent_until = now() + limit;
            }
            // Tested ahead of every failure below, so a reply that is already complete still
            // counts when the server has closed the connection or a deadline has just passed.
            if (done())
                return;
            if (token.cancelled())
                fail(ImapError::Kind::cancelled, QStringLiteral("The mailbox check was stopped."));
            // UnknownSocketError is the value a socket holds before anything has gone wrong, so it
            // must not be read as a failure.
            if (socket->state() == QAbstractSocket::UnconnectedState || (socket->error() != QAbstractSocket::UnknownSocketError
                                                                         && socket->error() != QAbstractSocket::SocketTimeoutError)) {
                if (!socket->isEncrypted())
                    fail(ImapError::Kind::connect, socket->errorString());
                fail(ImapError::Kind::closed, QStringLiteral("The mail server closed the connection."));
            }
            if (session_over())
                fail_session_over();
            if (reply_end && now() >= *reply_end)
                fail(reply_end_kind, reply_end_text);
            if (now() >= silent_until)
                fail(kind_on_timeout, kind_on_timeout == ImapError::Kind::connect
                                          ? QStringLiteral("no answer within %1 seconds").arg(limit.count() / 1000.0)
                                          : QStringLiteral("The mail server did not answer for %1 seconds.")
                                                .arg(limit.count() / 1000.0));
            loop.exec();
        }
    }

    [[noreturn]] void fail(ImapError::Kind kind, const QString& text)
    {
        // Set before the throw, because after a break the rest of a reply may still be under way
        // and would be taken for the next command's answer.
        broken = true;
        throw ImapError(kind, text);
    }

    void compact()
    {
        // Cheap when everything is read; otherwise the unread bytes are moved only once more than
        // 1 MiB before them is used up, not after each line. This changes pos, so an index into
        // the buffer must not be kept across a call.
        if (pos > 0 && pos == buffer.size()) {
            buffer.clear();
            pos = 0;
        } else if (pos > (1 << 20)) {
            buffer.remove(0, pos);
            pos = 0;
        }
    }

    QByteArray read_line(std::chrono::milliseconds limit, ImapError::Kind kind_on_timeout)
    {
        // Counted from pos and not from the buffer's start, so it stays right when compact()
        // shifts the bytes. With 4000 unread bytes and no line end yet, the next search starts at
        // the 4001st.
        qsizetype seen = 0; // bytes after pos already searched
        qsizetype nl = -1;
        wait_until(
            [&] {
                nl = buffer.indexOf('\n', pos + seen);
                if (nl < 0)
                    seen = buffer.size() - pos;
                if (nl < 0 && seen > limits.line_cap)
                    fail(ImapError::Kind::protocol, QStringLiteral("The mail server sent a line that is too long."));
                return nl >= 0;
            },
            limit, true, kind_on_timeout);
        QByteArray line = buffer.mid(pos, nl - pos);
        pos = nl + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }

    // Reads n bytes, keeping them when within the cap; false when dropped.
    bool read_literal(qint64 n, QByteArray& out)
    {
        const bool keep = n <= limits.literal_cap;
        qint64 left = n;
        out.clear();
        // The condition itself consumes what has arrived, on every pass. Bytes over the cap are
        // still counted and skipped, so that the next read starts right behind the literal; a size
        // of 0 is done at once.
        wait_until(
            [&] {
                const qint64 take = std::min<qint64>(left, buffer.size() - pos);
                if (keep)
                    out.append(buffer.constData() + pos, take);
                pos += take;
                left -= take;
                compact();
                return left == 0;
            },
            limits.command, true, ImapError::Kind::timeout);
        return keep;
    }

    // One response: a line and the literals it announces.
    ImapResponse read_response(std::chrono::milliseconds limit, ImapError::Kind kind_on_timeout)
    {
        ImapResponse r;
        r.line = read_line(limit, kind_on_timeout);
        // A literal may contain line ends, so it is read by its size, and the line then goes on
        // behind it. After "BODY[] {5}" come 5 bytes and perhaps ")", which makes "BODY[] {5})";
        // that no longer ends in a marker, so the loop stops.
        for (qint64 n = literal_size_at_end(r.line); n >= 0; n = literal_size_at_end(r.line)) {
            QByteArray lit;
            const bool kept = read_literal(n, lit);
            r.literals.append(lit);
            r.dropped.append(!kept);
            r.line += read_line(limits.command, ImapError::Kind::timeout);
        }
        return r;
    }

    void send(const QByteArray& bytes)
    {
        if (socket->write(bytes) != bytes.size())
            fail(ImapError::Kind::closed, QStringLiteral("The mail server closed the connection."));
    }
};

ImapConnection::ImapConnection(const QString& host, int port, const ImapLimits& limits, const CancelToken& token)
    : d(std::make_unique<Impl>())
{
    d->host = host;
    d->port = port;
    d->limits = limits;
    d->token = token;
}

ImapConnection::~ImapConnection()
{
    if (d->socket)
        d->socket->abort();
}

void ImapConnection::open()
{
    d->socket = std::make_unique<QSslSocket>();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!d->limits.ca_file.isEmpty())
        conf.setCaCertificates(QSslCertificate::fromPath(d->limits.ca_file, QSsl::Pem));
    d->socket->setSslConfiguration(conf);
    // Both ends are set before connecting, since wait_until() reads them from its first pass on.
    d->session_end = d->now() + d->limits.session_deadline;
    // A greeting dripped a byte at a time still ends with the connect time-out.
    d->reply_end = d->now() + d->limits.connect;
    d->reply_end_kind = ImapError::Kind::connect;
    d->reply_end_text = QStringLiteral("no answer within %1 seconds").arg(Impl::seconds_text(d->limits.connect));
    d->socket->connectToHostEncrypted(d->host, quint16(d->port));
    const Impl::Clock::time_point whole = d->now() + d->limits.connect;
    d->wait_until([this] { return d->socket->isEncrypted(); }, d->limits.connect, false, ImapError::Kind::connect);
    // The greeting gets what the TLS handshake left over: with 20 s allowed and 15 s used, 5 s
    // remain. At least 1 ms is kept, so the limit never becomes zero or negative.
    const auto left = std::max(std::chrono::milliseconds(1),
                               std::chrono::duration_cast<std::chrono::milliseconds>(whole - d->now()));
    const ImapResponse greeting = d->read_response(left, ImapError::Kind::connect);
    // PREAUTH is the greeting of a server that counts the client as logged in already. Any other
    // line, "* BYE" included, fails as a connect error and quotes at most 200 bytes of it.
    if (!greeting.line.startsWith("* OK") && !greeting.line.startsWith("* PREAUTH"))
        d->fail(ImapError::Kind::connect, QStringLiteral("the server did not greet as an IMAP server: ")
                                              + QString::fromUtf8(greeting.line.left(200)));
}

ImapReply ImapConnection::run(const QList<ImapArg>& command)
{
    if (d->broken || !d->socket)
        throw ImapError(ImapError::Kind::closed, QStringLiteral("The mail server closed the connection."));
    if (d->session_over())
        d->fail_session_over();
    // One deadline spans the whole command, including the waits for leave to send a literal; only
    // the silence limit starts again as bytes arrive.
    d->reply_end = d->now() + d->limits.command_deadline;
    d->reply_end_kind = ImapError::Kind::deadline;
    d->reply_end_text = QStringLiteral("The mail server did not finish its reply within %1 seconds.")
                            .arg(Impl::seconds_text(d->limits.command_deadline));
    const QByteArray tag = "A" + QByteArray::number(d->next_tag++);
    ImapReply reply;
    // Reads responses until the tagged one (true) or a continuation (false).
    auto read_until_tagged_or_go_on = [&]() -> bool {
        for (;;) {
            ImapResponse r = d->read_response(d->limits.command, ImapError::Kind::timeout);
            // The space belongs to the comparison: without it tag A1 would also match a line
            // starting with A10. "A3 NO no such folder" gives the status NO and the text "no such
            // folder".
            if (r.line.startsWith(QByteArray(tag + ' '))) {
                const QByteArray rest = r.line.mid(tag.size() + 1);
                const qsizetype sp = rest.indexOf(' ');
                reply.status = (sp < 0 ? rest : rest.left(sp)).toUpper();
                reply.text = sp < 0 ? QByteArray() : rest.mid(sp + 1);
                return true;
            }
            if (r.line.startsWith('+'))
                return false;
            reply.untagged.append(std::move(r));
        }
    };

    QByteArray out = tag;
    // Arguments gather in `out` until a literal forces a send. For a user anna and the password
    // "pä", 3 bytes in UTF-8, the line A1 LOGIN "anna" {3} goes out first, and the password only
    // after the server's "+".
    for (const ImapArg& a : command) {
        out += ' ';
        if (a.kind == ImapArg::Kind::atom) {
            out += a.bytes;
        } else if (a.kind == ImapArg::Kind::quoted || quotable(a.bytes)) {
            out += quote_imap(a.bytes);
        } else {
            out += '{' + QByteArray::number(a.bytes.size()) + "}\r\n";
            d->send(out);
            out.clear();
            // A tagged reply at this point ends the command. Sending the literal anyway would make
            // the server read its bytes as a new command.
            if (read_until_tagged_or_go_on())
                return reply; // refused before the literal
            out = a.bytes;
        }
    }
    d->send(out + "\r\n");
    // Nothing is left to send, so a further "+" is passed over and reading goes on to the tagged
    // line.
    while (!read_until_tagged_or_go_on()) {
    }
    return reply;
}

void ImapConnection::logout() noexcept
{
    try {
        if (d->socket && !d->broken && d->socket->isEncrypted()) {
            const ImapLimits saved = d->limits;
            constexpr std::chrono::milliseconds brief(5000);
            // Taking the smaller value keeps limits that are already below 5 s, so a server that
            // ignores the farewell holds up the worker only briefly.
            d->limits.command = std::min(saved.command, brief);
            d->limits.command_deadline = std::min(saved.command_deadline, brief);
            run({ImapArg::atom("LOGOUT")});
            d->limits = saved;
        }
    } catch (...) {
    }
    if (d->socket)
        d->socket->abort();
}

} // namespace inbox
