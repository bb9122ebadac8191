/*
 * Serves a mailbox held in memory over IMAP and TLS, from a thread with its own event loop. Each
 * connection gets a session that gathers lines and literals into whole commands, records them, and
 * answers from a script or from the folders. The options, the command log and the session count
 * are shared with the test's thread under one mutex, so folders can change between two commands of
 * an open session. Sockets, timers and sessions stay on the server's thread and are destroyed
 * there.
 */
#include "tests/support/imap_standin.h"

#include "tests/support/test_tls.h"

#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>

namespace {

// SELECT counts as changing because it opens a folder for writing, where EXAMINE opens it
// read-only. The UID forms are listed apart since handle() joins UID and the next word into one
// verb.
const QStringList kChangingVerbs = {
    QStringLiteral("SELECT"),     QStringLiteral("STORE"),     QStringLiteral("UID STORE"),  QStringLiteral("COPY"),
    QStringLiteral("UID COPY"),   QStringLiteral("MOVE"),      QStringLiteral("UID MOVE"),   QStringLiteral("EXPUNGE"),
    QStringLiteral("UID EXPUNGE"), QStringLiteral("APPEND"),   QStringLiteral("CREATE"),     QStringLiteral("DELETE"),
    QStringLiteral("RENAME"),     QStringLiteral("SUBSCRIBE"), QStringLiteral("UNSUBSCRIBE")};

const char* const kStandinMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "{12}" or "{12+}" ending a line: the size, else -1.
qint64 standin_literal_at_end(const QByteArray& line)
{
    if (!line.endsWith('}'))
        return -1;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    // For "A1 LOGIN {4+}" the text between the braces is "4+" and the size 4. Braces with no
    // number in them give -1, so such a line counts as complete.
    QByteArray digits = line.mid(open + 1, line.size() - open - 2);
    if (digits.endsWith('+'))
        digits.chop(1);
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? n : -1;
}

// The arguments of a command line: atoms, quoted strings and literals as
// strings, parenthesised lists as one argument (their text).
QList<QByteArray> standin_args(const QByteArray& line, const QList<QByteArray>& literals)
{
    QList<QByteArray> out;
    int lit = 0;
    qsizetype i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ') {
            ++i;
        } else if (c == '"') {
            QByteArray s;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                s += line[i];
            }
            ++i;
            out << s;
        } else if (c == '(') {
            int depth = 0;
            const qsizetype start = i;
            for (; i < line.size(); ++i) {
                depth += line[i] == '(' ? 1 : line[i] == ')' ? -1 : 0;
                if (depth == 0)
                    break;
            }
            out << line.mid(start, i - start + 1);
            ++i;
        } else if (c == '{' && line.indexOf('}', i) > i) {
            // The size marks where a literal stood, and the literals are used in the order they
            // came: "LOGIN {3} {6}" takes the first for the user and the second for the password.
            // A marker without a literal becomes an empty argument.
            i = line.indexOf('}', i) + 1;
            out << literals.value(lit++);
        } else {
            const qsizetype start = i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            out << line.mid(start, i - start);
        }
    }
    return out;
}

QDate standin_imap_date(const QByteArray& text)
{
    const QList<QByteArray> p = text.split('-');
    if (p.size() != 3)
        return {};
    // "5-Feb-2026" gives 5 February 2026. An unknown month leaves 0, which makes the QDate
    // invalid, and search() then finds nothing.
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (p[1].compare(kStandinMonths[m], Qt::CaseInsensitive) == 0)
            month = m + 1;
    return QDate(p[2].toInt(), month, p[0].toInt());
}

} // namespace

struct ImapStandin::Impl {
    ImapStandinOptions opt;
    mutable std::mutex mu;
    QStringList commands;
    int sessions = 0;
    QTemporaryDir dir;
    TestTlsFiles tls;
    QThread thread;
    QObject* ctx = nullptr; // lives on `thread`; owns the server and sessions
    int port = 0;

    // The caller holds mu. The pointer goes into opt.folders, so it must not be kept once the
    // mutex is free: set_folder() may move the list. Names are compared exactly, case included.
    ImapStandinFolder* folder(const QString& name)
    {
        for (ImapStandinFolder& f : opt.folders)
            if (f.name == name)
                return &f;
        return nullptr;
    }

    void start_session(QTcpSocket* sock);
};

namespace {

// One client connection on the stand-in's thread.
class StandinSession : public QObject {
public:
    // As a child of the session, the socket is deleted with it. deleteLater() is used because the
    // disconnect may be signalled while a method of the session is still running.
    StandinSession(ImapStandin::Impl* d, QTcpSocket* sock) : d_(d), sock_(sock)
    {
        sock_->setParent(this);
        connect(sock_, &QTcpSocket::readyRead, this, [this] { on_data(); });
        connect(sock_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        send("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] stand-in ready");
        // Data that came before the connect above may raise no further readyRead, so it is read
        // here.
        if (sock_->bytesAvailable() > 0)
            on_data();
    }

private:
    void send(const QByteArray& line) { write_out(line + "\r\n"); }

    void write_out(const QByteArray& bytes)
    {
        // While a drip runs, all output joins its queue; a direct write would overtake bytes still
        // waiting there.
        if (drip_timer_)
            drip_ += bytes;
        else
            sock_->write(bytes);
    }

    // From now on the session's output goes out two bytes a tick.
    void start_drip(int ms)
    {
        if (drip_timer_)
            return;
        drip_timer_ = new QTimer(this);
        connect(drip_timer_, &QTimer::timeout, this, [this] {
            if (!sock_)
                return;
            // At 10 ms a tick, 100 bytes take 50 ticks, about half a second. Once the queue is
            // empty the timer goes and output is direct again.
            sock_->write(drip_.left(2));
            drip_.remove(0, 2);
            if (drip_.isEmpty()) {
                drip_timer_->deleteLater();
                drip_timer_ = nullptr;
            }
        });
        drip_timer_->start(ms);
    }

    void on_data()
    {
        buf_ += sock_->readAll();
        for (;;) {
            // A literal is counted in bytes and may hold line ends, so it is taken off the buffer
            // before looking for the next line. If it is incomplete, literal_left_ keeps the place
            // until more data comes.
            if (literal_left_ > 0) {
                if (buf_.size() < literal_left_)
                    return;
                literals_ << buf_.left(literal_left_);
                buf_.remove(0, literal_left_);
                literal_left_ = 0;
            }
            const qsizetype nl = buf_.indexOf('\n');
            if (nl < 0)
                return;
            QByteArray part = buf_.left(nl);
            buf_.remove(0, nl + 1);
            if (part.endsWith('\r'))
                part.chop(1);
            // The parts around literals are joined: "A1 LOGIN {3}", then " {6}", then an empty
            // part make "A1 LOGIN {3} {6}", with the two literals kept apart in literals_.
            line_ += part;
            const qint64 lit = standin_literal_at_end(part);
            if (lit >= 0) {
                literal_left_ = lit;
                if (!part.endsWith("+}"))
                    send("+ Ready for literal data");
                // A literal of no bytes leaves literal_left_ at 0 and would skip the branch above,
                // shifting the command's later literals by one.
                if (lit == 0)
                    literals_ << QByteArray();
                continue;
            }
            const QByteArray line = line_;
            const QList<QByteArray> lits = literals_;
            line_.clear();
            literals_.clear();
            handle(line, lits);
            if (!sock_ || sock_->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void handle(const QByteArray& line, const QList<QByteArray>& literals)
    {
        const qsizetype sp = line.indexOf(' ');
        const QByteArray tag = sp < 0 ? line : line.left(sp);
        const QByteArray rest = sp < 0 ? QByteArray() : line.mid(sp + 1);
        // "A1 UID FETCH 1:* (RFC822)" becomes tag A1, verb "UID FETCH" and the arguments "1:*" and
        // "(RFC822)". The verb is upper-cased, so the keys in replies and stall_on must be in
        // capitals.
        QList<QByteArray> args = standin_args(rest, literals);
        QString verb = args.isEmpty() ? QString() : QString::fromLatin1(args.takeFirst()).toUpper();
        if (verb == QLatin1String("UID") && !args.isEmpty())
            verb += QLatin1Char(' ') + QString::fromLatin1(args.takeFirst()).toUpper();

        // The log holds the command without its tag, and literals as their size markers. LOGIN is
        // rebuilt with the password masked.
        QString recorded = QString::fromUtf8(rest);
        if (verb == QLatin1String("LOGIN"))
            recorded = QStringLiteral("LOGIN ") + QString::fromUtf8(args.value(0)) + QStringLiteral(" ***");
        QString scripted;
        bool stall = false;
        {
            // Copied out under the lock, which is freed before the answers: several of them take
            // the same mutex, and it is not recursive.
            std::lock_guard lock(d_->mu);
            d_->commands << recorded;
            scripted = d_->opt.replies.value(verb);
            stall = d_->opt.stall_on.contains(verb);
        }
        // Checked before the script, so a scripted reply or a stall cannot hide a changing command
        // from the test.
        if (kChangingVerbs.contains(verb)) {
            ADD_FAILURE() << "The IMAP stand-in got a command that changes the mailbox: " << recorded.toStdString();
            send(tag + " NO not allowed here");
            return;
        }
        if (stall)
            return;
        // The text follows the tag and so needs its own status, as in "NO try later". Nothing else
        // happens: a scripted OK to LOGIN does not log the session in.
        if (!scripted.isEmpty()) {
            send(tag + ' ' + scripted.toUtf8());
            return;
        }
        if (verb == QLatin1String("CAPABILITY")) {
            send("* CAPABILITY IMAP4rev1 AUTH=PLAIN");
            send(tag + " OK CAPABILITY completed");
        } else if (verb == QLatin1String("NOOP")) {
            send(tag + " OK NOOP completed");
        } else if (verb == QLatin1String("LOGIN")) {
            std::lock_guard lock(d_->mu);
            logged_in_ = args.size() == 2 && QString::fromUtf8(args[0]) == d_->opt.user
                         && QString::fromUtf8(args[1]) == d_->opt.password;
            send(tag + (logged_in_ ? " OK LOGIN completed" : " NO [AUTHENTICATIONFAILED] Invalid credentials"));
        } else if (verb == QLatin1String("LOGOUT")) {
            send("* BYE stand-in logging out");
            send(tag + " OK LOGOUT completed");
            sock_->disconnectFromHost();
        } else if (!logged_in_) {
            send(tag + " BAD log in first");
        } else if (verb == QLatin1String("EXAMINE")) {
            examine(tag, QString::fromUtf8(args.value(0)));
        } else if (verb == QLatin1String("LIST")) {
            std::lock_guard lock(d_->mu);
            for (const ImapStandinFolder& f : d_->opt.folders)
                send("* LIST (\\HasNoChildren) \"/\" \"" + f.name.toUtf8() + '"');
            send(tag + " OK LIST completed");
        } else if (verb == QLatin1String("UID SEARCH")) {
            search(tag, args);
        } else if (verb == QLatin1String("UID FETCH")) {
            fetch(tag, args);
        } else {
            send(tag + " BAD unknown command");
        }
    }

    void examine(const QByteArray& tag, const QString& name)
    {
        std::lock_guard lock(d_->mu);
        const ImapStandinFolder* f = d_->folder(name);
        if (!f) {
            // A failed EXAMINE leaves no folder open, so a later search or fetch gets BAD.
            selected_.clear();
            send(tag + " NO [NONEXISTENT] Unknown Mailbox");
            return;
        }
        selected_ = name;
        // One above the highest UID: 3 and 7 give 8, and an empty folder gives 1.
        qint64 next = 1;
        for (const ImapStandinMessage& m : f->messages)
            next = std::max(next, m.uid + 1);
        send("* " + QByteArray::number(f->messages.size()) + " EXISTS");
        send("* OK [UIDVALIDITY " + QByteArray::number(f->uid_validity) + "] UIDs valid");
        send("* OK [UIDNEXT " + QByteArray::number(next) + "] Predicted next UID");
        send(tag + " OK [READ-ONLY] EXAMINE completed");
    }

    // The folder's messages by UID order (sequence numbers from 1).
    QList<ImapStandinMessage> messages()
    {
        // Called with mu held. The copy is sorted, not the folder itself, and it is taken anew for
        // each command, so a message added meanwhile shows up in the next one.
        const ImapStandinFolder* f = d_->folder(selected_);
        QList<ImapStandinMessage> m = f ? f->messages : QList<ImapStandinMessage>();
        std::sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
        return m;
    }

    // UIDs of a set such as "1,3:5,9:*"; "n:*" always holds the highest UID.
    static QList<qint64> in_set(const QByteArray& set, const QList<ImapStandinMessage>& msgs)
    {
        // msgs must be sorted by UID, as the last is taken for "*". With UIDs 3 and 7, "9:*" is 9
        // to 7, swapped to 7 to 9, and gives 7.
        const qint64 top = msgs.isEmpty() ? 0 : msgs.last().uid;
        QList<qint64> out;
        for (const QByteArray& piece : set.split(',')) {
            const QList<QByteArray> ends = piece.split(':');
            auto value = [&](const QByteArray& v) { return v == "*" ? top : v.toLongLong(); };
            qint64 lo = value(ends.value(0));
            qint64 hi = ends.size() > 1 ? value(ends[1]) : lo;
            if (lo > hi)
                std::swap(lo, hi);
            for (const ImapStandinMessage& m : msgs)
                if (m.uid >= lo && m.uid <= hi && !out.contains(m.uid))
                    out << m.uid;
        }
        return out;
    }

    void search(const QByteArray& tag, const QList<QByteArray>& args)
    {
        std::lock_guard lock(d_->mu);
        if (selected_.isEmpty()) {
            send(tag + " BAD no folder open");
            return;
        }
        const QList<ImapStandinMessage> msgs = messages();
        QList<qint64> found;
        const QByteArray key = args.value(0).toUpper();
        if (key == "UID") {
            found = in_set(args.value(1), msgs);
        } else if (key == "SINCE") {
            // The day itself is included, and a date that cannot be read finds nothing.
            const QDate since = standin_imap_date(args.value(1));
            for (const ImapStandinMessage& m : msgs)
                if (since.isValid() && m.internal_date >= since)
                    found << m.uid;
        } else if (key == "ALL") {
            for (const ImapStandinMessage& m : msgs)
                found << m.uid;
        } else {
            send(tag + " BAD unknown search key");
            return;
        }
        QByteArray line = "* SEARCH";
        for (const qint64 u : found)
            line += ' ' + QByteArray::number(u);
        send(line);
        send(tag + " OK SEARCH completed");
    }

    void fetch(const QByteArray& tag, const QList<QByteArray>& args)
    {
        std::lock_guard lock(d_->mu);
        if (selected_.isEmpty()) {
            send(tag + " BAD no folder open");
            return;
        }
        const QList<ImapStandinMessage> msgs = messages();
        const QByteArray items = args.value(1).toUpper();
        // The closing bracket or the space tells the whole message from its size: "(UID
        // RFC822.SIZE)" asks for no body, "(RFC822.SIZE RFC822)" for both.
        const bool wants_body = items.contains("RFC822)") || items.contains("RFC822 ") || items == "RFC822";
        const bool wants_size = items.contains("RFC822.SIZE");
        for (const qint64 uid : in_set(args.value(0), msgs)) {
            // The loop ends because in_set() returns just UIDs that are in msgs. The index counts
            // from 0, the sequence number sent from 1.
            qsizetype seq = 0;
            while (msgs[seq].uid != uid)
                ++seq;
            const ImapStandinMessage& m = msgs[seq];
            // No tagged line follows, so the client is left waiting; messages earlier in the set
            // have already been written.
            if (wants_body && m.stall_fetch)
                return;
            if (wants_body && m.refuse_fetch) {
                send(tag + " NO message cannot be fetched");
                return;
            }
            QByteArray head = "* " + QByteArray::number(seq + 1) + " FETCH (UID " + QByteArray::number(uid);
            // A size of 0 or more replaces the real one here, while the literal below keeps the
            // true length, so the two can be made to differ.
            if (wants_size)
                head += " RFC822.SIZE " + QByteArray::number(m.size >= 0 ? m.size : m.raw.size());
            if (wants_body) {
                // Started before the write, so the header line drips too, as does what follows
                // until the queue is empty.
                if (m.drip_ms > 0)
                    start_drip(m.drip_ms);
                write_out(head + " RFC822 {" + QByteArray::number(m.raw.size()) + "}\r\n");
                write_out(m.raw);
                send(")");
            } else {
                send(head + ')');
            }
        }
        send(tag + " OK FETCH completed");
    }

    ImapStandin::Impl* d_;
    QPointer<QTcpSocket> sock_;
    QByteArray buf_;
    QByteArray line_;
    QList<QByteArray> literals_;
    qint64 literal_left_ = 0;
    QTimer* drip_timer_ = nullptr; // set while output is dripped
    QByteArray drip_;
    bool logged_in_ = false;
    QString selected_;
};

} // namespace

void ImapStandin::Impl::start_session(QTcpSocket* sock)
{
    {
        // Freed before the session is made: its constructor may handle a command already received,
        // and that takes mu.
        std::lock_guard lock(mu);
        ++sessions;
    }
    auto* s = new StandinSession(this, sock);
    s->setParent(ctx);
}

ImapStandin::ImapStandin(ImapStandinOptions options) : d(std::make_unique<Impl>())
{
    d->opt = std::move(options);
    d->tls = make_test_tls(d->dir.path(), d->opt.cert_san);
    d->thread.start();
    d->ctx = new QObject;
    d->ctx->moveToThread(&d->thread);
    std::promise<int> ready;
    Impl* impl = d.get();
    // Queued to the server's thread, since ctx lives there. ready is a local taken by reference,
    // which holds because get() below waits for the port.
    QMetaObject::invokeMethod(d->ctx, [impl, &ready] {
        if (impl->opt.silent_tls) {
            auto* server = new QTcpServer(impl->ctx);
            QObject::connect(server, &QTcpServer::newConnection, server, [impl, server] {
                while (server->nextPendingConnection()) {
                    std::lock_guard lock(impl->mu);
                    ++impl->sessions; // held open, never answered
                }
            });
            server->listen(QHostAddress::LocalHost, 0);
            ready.set_value(server->serverPort());
            return;
        }
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QFile cert(impl->tls.server_cert);
        QFile key(impl->tls.server_key);
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        conf.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        conf.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto* server = new QSslServer(impl->ctx);
        server->setSslConfiguration(conf);
        QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [impl, server] {
            while (QTcpSocket* s = server->nextPendingConnection())
                impl->start_session(s);
        });
        server->listen(QHostAddress::LocalHost, 0);
        ready.set_value(server->serverPort());
    });
    d->port = ready.get_future().get();
}

ImapStandin::~ImapStandin()
{
    QObject* ctx = d->ctx;
    QMetaObject::invokeMethod(ctx, [ctx] { delete ctx; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

int ImapStandin::port() const { return d->port; }
QString ImapStandin::ca_file() const { return d->tls.ca_cert; }

QStringList ImapStandin::commands() const
{
    std::lock_guard lock(d->mu);
    return d->commands;
}

int ImapStandin::sessions() const
{
    std::lock_guard lock(d->mu);
    return d->sessions;
}

void ImapStandin::set_folder(const ImapStandinFolder& folder)
{
    std::lock_guard lock(d->mu);
    if (ImapStandinFolder* f = d->folder(folder.name))
        *f = folder;
    else
        d->opt.folders << folder;
}

void ImapStandin::add_message(const QString& folder, const ImapStandinMessage& message)
{
    std::lock_guard lock(d->mu);
    // A message for an unknown folder is dropped; no folder is created for it.
    if (ImapStandinFolder* f = d->folder(folder))
        f->messages << message;
}

void ImapStandin::set_uid_validity(const QString& folder, qint64 uid_validity)
{
    std::lock_guard lock(d->mu);
    if (ImapStandinFolder* f = d->folder(folder))
        f->uid_validity = uid_validity;
}

QByteArray standin_mail(const QString& from, const QString& subject, const QString& date_header,
                        const QList<StandinAttachment>& attachments)
{
    const QByteArray boundary = "=-standin-boundary-7f3a";
    QByteArray m;
    m += "From: " + from.toUtf8() + "\r\n";
    m += "To: books@example.org\r\n";
    // A null subject or date leaves the header out; an empty one still writes it, with no value.
    if (!subject.isNull())
        m += "Subject: " + subject.toUtf8() + "\r\n";
    if (!date_header.isNull())
        m += "Date: " + date_header.toUtf8() + "\r\n";
    // Made from sender, subject and date alone, so mails that share all three share the ID,
    // whatever their attachments.
    m += "Message-ID: <" + QByteArray::number(qHash(from + subject + date_header)) + "@standin.test>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee attached.\r\n";
    for (const StandinAttachment& a : attachments) {
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + a.content_type.toUtf8();
        // The file name goes in one place: in Content-Type when there is no disposition, else in
        // Content-Disposition.
        if (!a.file_name.isEmpty() && a.disposition.isEmpty())
            m += "; name=\"" + a.file_name.toUtf8() + '"';
        m += "\r\nContent-Transfer-Encoding: base64\r\n";
        if (!a.disposition.isEmpty()) {
            m += "Content-Disposition: " + a.disposition.toUtf8();
            if (!a.file_name.isEmpty())
                m += "; filename=\"" + a.file_name.toUtf8() + '"';
            m += "\r\n";
        }
        m += "\r\n";
        const QByteArray b64 = a.content.toBase64();
        // For example, 100 bytes become 136 characters of base64, sent as lines of 76 and 60.
        for (qsizetype i = 0; i < b64.size(); i += 76)
            m += b64.mid(i, 76) + "\r\n";
    }
    m += "--" + boundary + "--\r\n";
    return m;
}
