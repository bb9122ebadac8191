/*
 * Checks a mailbox over IMAP and puts the supported attachments of new messages into a staging
 * folder, each with a file of message details beside it. fetch_new drives the run: it logs in,
 * opens the folder read only, searches for UIDs above the stored cursor and handles them one at a
 * time in rising order. max_uid follows the last message finished and next the first one not
 * reached; together they decide where the following check starts. Connection errors become
 * EmailFetchError, while a problem with a single message is noted in the outcome and the run goes
 * on. test_connection and list_folders share the same login.
 */
#include "core/inbox/email_fetcher.h"

#include "core/inbox/mail_intake.h"
#include "core/inbox/mime_message.h"
#include "core/platform/date_format.h"
#include "core/platform/http_client.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace inbox {

namespace {

// Guards g_imap_limits, which is read and replaced as a whole through imap_limits and
// set_imap_limits.
std::mutex g_imap_limits_mutex;
ImapLimits g_imap_limits;

// IMAP dates use these English names whatever the user's language, so they are not taken from the
// locale.
const char* const kImapMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString login_hint()
{
    return QStringLiteral(". If this is Gmail/Yahoo/Outlook, use an app-password (not your normal password) and "
                          "enable IMAP.");
}

QString server_text(const QByteArray& text) { return QString::fromUtf8(text).trimmed(); }

// A deadline ended the session partway: one command's reply, or the whole
// check. The check keeps the messages it finished.
class MailDeadlinePassed : public EmailFetchError {
public:
    // Being an EmailFetchError, it ends a check like any other failure unless caught by its own
    // type. fetch_new does that only around the download of a message; a deadline during the
    // search or the size query therefore fails the whole check.
    MailDeadlinePassed(const QString& text, bool whole_check) : EmailFetchError(text), whole_check_(whole_check) {}
    bool whole_check() const { return whole_check_; }

private:
    bool whole_check_;
};

// An open, logged-in session that says LOGOUT when it goes.
struct MailSession {
    std::unique_ptr<ImapConnection> conn;
    ~MailSession()
    {
        // conn is empty until open_mailbox has logged in. The destructor also runs while an
        // exception passes, so a failed check says LOGOUT as well.
        if (conn)
            conn->logout();
    }
    // Needs a session opened by open_mailbox. A NO or BAD from the server is not thrown but left
    // in the reply for the caller to test with ok().
    ImapReply run(const QList<ImapArg>& command)
    {
        try {
            return conn->run(command);
        } catch (const ImapError& e) {
            if (e.kind() == ImapError::Kind::deadline || e.kind() == ImapError::Kind::session_deadline)
                throw MailDeadlinePassed(e.text(), e.kind() == ImapError::Kind::session_deadline);
            throw EmailFetchError(e.text());
        }
    }
};

void open_mailbox(MailSession& s, const EmailConfig& cfg, const CancelToken& token)
{
    if (cfg.host.trimmed().isEmpty())
        throw EmailFetchError(QStringLiteral("No IMAP host set."));
    ImapLimits limits = imap_limits();
    // Only lowers the cap: a smaller one set through set_imap_limits stays.
    limits.literal_cap = std::min(limits.literal_cap, MAX_MESSAGE_BYTES); // a size the server did not tell
    // A certificate file set in the limits wins. The environment variable is looked at only for a
    // server on this machine, so it cannot change how a remote host is checked.
    if (limits.ca_file.isEmpty() && http_client::is_loopback_host(cfg.host))
        limits.ca_file = qEnvironmentVariable(LOOPBACK_CA_ENV);
    auto conn = std::make_unique<ImapConnection>(cfg.host, cfg.port == 0 ? 993 : cfg.port, limits, token);
    try {
        conn->open();
    } catch (const ImapError& e) {
        // A stop asked for by the user is not told as an unreachable server.
        if (e.kind() == ImapError::Kind::cancelled)
            throw EmailFetchError(e.text());
        throw EmailFetchError(QStringLiteral("Could not reach %1:%2: %3").arg(cfg.host).arg(cfg.port).arg(e.text()));
    }
    ImapReply login;
    try {
        // Run on conn directly, since the session does not own it yet.
        login = conn->run({ImapArg::atom("LOGIN"), ImapArg::string(cfg.email), ImapArg::string(cfg.password)});
    } catch (const ImapError& e) {
        throw EmailFetchError(e.text());
    }
    if (!login.ok())
        throw EmailFetchError(QStringLiteral("Login failed: ") + server_text(login.text) + login_hint());
    // Handed over only after a successful login, so a refused one sends no LOGOUT.
    s.conn = std::move(conn);
}

// (ok, UIDVALIDITY) of the folder opened read only.
std::pair<bool, qint64> examine(MailSession& s, const QString& folder)
{
    // EXAMINE rather than SELECT: fetching RFC822 would otherwise mark the messages as read in the
    // user's mailbox.
    const ImapReply r = s.run({ImapArg::atom("EXAMINE"), ImapArg::quoted(folder)});
    // Stays 0 when the server does not tell it. The value is an unsigned 32-bit number in IMAP, so
    // one such as 3000000000 needs the wider type.
    qint64 validity = 0;
    static const QRegularExpression re(QStringLiteral("\\[UIDVALIDITY (\\d+)\\]"), QRegularExpression::CaseInsensitiveOption);
    for (const ImapResponse& u : r.untagged) {
        const auto m = re.match(QString::fromLatin1(u.line));
        if (m.hasMatch())
            validity = m.captured(1).toLongLong();
    }
    return {r.ok(), validity};
}

QStringList folder_names(MailSession& s)
{
    QStringList names;
    ImapReply r;
    try {
        r = s.run({ImapArg::atom("LIST"), ImapArg::quoted(QString()), ImapArg::quoted(QStringLiteral("*"))});
    } catch (const EmailFetchError&) {
        return names;
    }
    if (!r.ok())
        return names;
    for (const ImapResponse& u : r.untagged) {
        const QList<ImapToken> t = imap_tokens(u);
        if (t.size() < 3 || t[1].kind != ImapToken::Kind::atom || t[1].text.toUpper() != "LIST")
            continue;
        // The name is the last item of a line such as * LIST (\HasNoChildren) "/" "INBOX".
        // Counting from the end avoids depending on how many flags the list holds.
        const ImapToken& last = t.last();
        if (last.kind != ImapToken::Kind::open && last.kind != ImapToken::Kind::close)
            names << QString::fromUtf8(last.text);
    }
    return names;
}

QByteArray imap_date(const QDate& d)
{
    // 5 March 2024 becomes 05-Mar-2024. The date must be valid, as the month picks the name from
    // the table.
    return QByteArray::number(d.day()).rightJustified(2, '0') + '-' + kImapMonths[d.month() - 1] + '-'
           + QByteArray::number(d.year());
}

// "1:3,7,9:12" for sorted-or-not UIDs.
QByteArray uid_set(QList<qint64> uids)
{
    std::sort(uids.begin(), uids.end());
    QByteArray out;
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype j = i;
        // "At most one more" takes neighbours and duplicates into the same run: 7,3,1,2,2 is
        // sorted to 1,2,2,3,7 and gives "1:3,7".
        while (j + 1 < uids.size() && uids[j + 1] <= uids[j] + 1)
            ++j;
        if (!out.isEmpty())
            out += ',';
        out += QByteArray::number(uids[i]);
        if (uids[j] != uids[i])
            out += ':' + QByteArray::number(uids[j]);
        i = j + 1;
    }
    return out;
}

// The items of a "* n FETCH (...)" response, by upper-case name; lists
// other than the outer one are skipped.
std::optional<QHash<QByteArray, ImapToken>> fetch_items(const ImapResponse& r)
{
    const QList<ImapToken> t = imap_tokens(r);
    if (t.size() < 4 || t[2].kind != ImapToken::Kind::atom || t[2].text.toUpper() != "FETCH"
        || t[3].kind != ImapToken::Kind::open)
        return std::nullopt;
    QHash<QByteArray, ImapToken> items;
    // Steps through name and value pairs. In * 12 FETCH (UID 7 FLAGS (\Seen) RFC822.SIZE 900) it
    // keeps UID 7, jumps over the flags to their closing bracket and keeps RFC822.SIZE 900.
    for (qsizetype i = 4; i + 1 < t.size();) {
        if (t[i].kind == ImapToken::Kind::close)
            break;
        const QByteArray key = t[i].text.toUpper();
        qsizetype v = i + 1;
        if (t[v].kind == ImapToken::Kind::open) { // a list value: skipped
            int depth = 0;
            for (; v < t.size(); ++v) {
                // The depth counts nested lists, so the skip ends at the bracket that closes the
                // value and not at an inner one. A list that is never closed runs to the end and
                // stops the outer loop too.
                depth += t[v].kind == ImapToken::Kind::open ? 1 : t[v].kind == ImapToken::Kind::close ? -1 : 0;
                if (depth == 0)
                    break;
            }
        } else {
            items.insert(key, t[v]);
        }
        i = v + 1;
    }
    return items;
}

qint64 item_number(const QHash<QByteArray, ImapToken>& items, const QByteArray& key)
{
    bool ok = false;
    const qint64 n = items.value(key).text.toLongLong(&ok);
    // -1 means missing or not a number, which keeps it apart from a real 0.
    return ok ? n : -1;
}

// uid -> RFC822.SIZE, asked once for every message of the run.
QHash<qint64, qint64> message_sizes(MailSession& s, const QList<qint64>& uids)
{
    QHash<qint64, qint64> sizes;
    const ImapReply r = s.run({ImapArg::atom("UID"), ImapArg::atom("FETCH"), ImapArg::atom(uid_set(uids)),
                               ImapArg::atom("(UID RFC822.SIZE)")});
    if (!r.ok())
        return sizes;
    for (const ImapResponse& u : r.untagged)
        if (const auto items = fetch_items(u)) {
            const qint64 uid = item_number(*items, "UID");
            const qint64 size = item_number(*items, "RFC822.SIZE");
            if (uid > 0 && size >= 0)
                sizes.insert(uid, size);
        }
    return sizes;
}

struct WholeMessage {
    QByteArray bytes;
    // False when the server answered OK but sent no body for this UID, as for a message deleted in
    // the meantime.
    bool present = false;
    // The body went over the literal cap and was dropped by the connection, so bytes does not hold
    // the message.
    bool too_large = false;
};

WholeMessage fetch_message(MailSession& s, qint64 uid, bool* refused)
{
    WholeMessage m;
    const ImapReply r = s.run({ImapArg::atom("UID"), ImapArg::atom("FETCH"), ImapArg::atom(QByteArray::number(uid)),
                               ImapArg::atom("(RFC822)")});
    *refused = !r.ok();
    if (*refused)
        return m;
    // A server may slip in updates about other messages, so a response without a body or with
    // another UID is skipped. One that names no UID is accepted, as a single message was asked
    // for.
    for (const ImapResponse& u : r.untagged) {
        const auto items = fetch_items(u);
        if (!items || !items->contains("RFC822"))
            continue;
        const qint64 said = item_number(*items, "UID");
        if (said > 0 && said != uid)
            continue;
        const ImapToken body = items->value("RFC822");
        if (body.kind == ImapToken::Kind::atom) // NIL
            continue;
        m.present = true;
        m.bytes = body.text;
        m.too_large = body.dropped;
        return m;
    }
    return m;
}

// Only logs and lists the message. The caller counts it and moves max_uid, without which it would
// come up again at the next check.
void pass_message(FetchOutcome& out, qint64 uid, const QString& reason)
{
    qWarning().noquote() << QStringLiteral("Mailbox check: message UID %1 passed over: %2").arg(uid).arg(reason);
    out.passed.append({uid, reason});
}

// Counts 1024 * 1024 bytes to the MB: 57671680 bytes read as "55.0 MB".
QString mb_text(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB"); }

// Writes one attachment under its staged name, with its message's details
// beside it; the name appears only once the file is whole.
FetchedAttachment stage_attachment(const QString& dest_dir, const QString& name, const QByteArray& content,
                                   const EmailMeta& meta)
{
    const QString final_path = QDir(dest_dir).filePath(name);
    const QString part_path = final_path + QLatin1String(STAGED_PART_SUFFIX);
    QFile f(part_path);
    // Readable by the user alone, as the company file is.
    constexpr QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The permissions given to open apply to a file it creates, so they are set again for one that
    // was there already. Comparing the count catches a partial write, and flush brings out errors
    // that buffering would hide until the close.
    const bool written = f.open(QIODevice::WriteOnly, owner_only) && f.setPermissions(owner_only)
                         && f.write(content) == content.size() && f.flush();
    // Taken before close(), which resets the error text.
    const QString why = f.errorString();
    f.close();
    try {
        if (!written)
            throw UserError(why);
        // The details are written before the rename, so whoever sees the final name finds them
        // beside it.
        write_staged_meta(final_path, meta);
        if (!QFile::rename(part_path, final_path))
            throw UserError(QStringLiteral("could not be renamed"));
    } catch (...) {
        QFile::remove(part_path);
        QFile::remove(final_path + QLatin1String(STAGED_META_SUFFIX));
        throw;
    }
    FetchedAttachment a;
    a.path = final_path;
    a.from = meta.from;
    a.from_name = meta.from_name;
    a.subject = meta.subject;
    a.date = meta.date;
    return a;
}

// One attachment the inbox takes, under its cleaned name.
struct MailFile {
    QString name;
    // Points into the parts of the ParsedMail and owns nothing, so that mail must outlive the
    // list.
    const QByteArray* content = nullptr;
};

// The message's attachments of a supported kind that hold something.
QList<MailFile> supported_files(qint64 uid, const ParsedMail& mail)
{
    QList<MailFile> files;
    for (const MimeFilePart& p : mail.parts) {
        // The kind is judged on the cleaned name, the one the file will be staged under. A part
        // without a name is called after its message, such as attachment_17 for UID 17.
        const QString name = safe_filename(p.file_name.isEmpty() ? QStringLiteral("attachment_%1").arg(uid) : p.file_name);
        if (is_supported(name) && !p.content.isEmpty())
            files.append({name, &p.content});
    }
    return files;
}

// Stages the files of one message; throws when one cannot be written.
void stage_message(FetchOutcome& out, const QString& dest_dir, qint64 uid, const ParsedMail& mail,
                   const QList<MailFile>& files)
{
    EmailMeta meta;
    meta.from = mail.from_address;
    meta.from_name = mail.from_name.isEmpty() ? mail.from_address : mail.from_name;
    meta.subject = mail.subject;
    meta.date = (mail.date.isValid() ? mail.date : date_format::local_today()).toString(Qt::ISODate);
    // Each file is written before the next name is chosen, because staged_file_name looks at the
    // disk: two files bill.pdf of UID 7 become u7_bill.pdf and u7_bill (2).pdf. If one fails,
    // those written before it stay in out.saved.
    for (const MailFile& f : files)
        out.saved.append(stage_attachment(dest_dir, staged_file_name(uid, f.name, dest_dir), *f.content, meta));
}

// Whole seconds come out without a fraction: 30000 ms gives "30" and 1500 ms gives "1.5".
QString mail_seconds(std::chrono::milliseconds limit) { return QString::number(limit.count() / 1000.0); }

// Files a check stopped in the middle of writing.
void remove_unfinished(const QString& dest_dir)
{
    const QString pattern = QStringLiteral("*") + QLatin1String(STAGED_PART_SUFFIX);
    for (const QFileInfo& f : QDir(dest_dir).entryInfoList({pattern}, QDir::Files))
        QFile::remove(f.absoluteFilePath());
}

} // namespace

ImapLimits imap_limits()
{
    std::lock_guard lock(g_imap_limits_mutex);
    // Returns a copy made under the lock, so a check works with one consistent set even if the
    // limits are replaced meanwhile.
    return g_imap_limits;
}

void set_imap_limits(const ImapLimits& limits)
{
    std::lock_guard lock(g_imap_limits_mutex);
    g_imap_limits = limits;
}

QString folder_problem(const QString& folder)
{
    // The name is sent as an IMAP quoted string, which cannot hold these characters; a line break
    // would end the command early.
    if (folder.contains(QLatin1Char('\r')) || folder.contains(QLatin1Char('\n')) || folder.contains(QChar(0)))
        return QStringLiteral("The folder name must not contain line breaks.");
    return QString();
}

QString safe_filename(const QString& name, const QString& fallback_ext)
{
    // Line breaks become blanks one for one (the decoding would unfold them).
    QString raw = name;
    raw.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Decoded before the characters are replaced, since an encoded word can hide a slash or a
    // colon that shows only afterwards.
    QString n = raw.trimmed().isEmpty() ? QString() : decode_header_text(raw.toUtf8());
    if (n.isEmpty())
        return QStringLiteral("attachment") + fallback_ext;
    for (QChar& c : n)
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    n = n.trimmed();
    // Leading dots would hide the file or point to a parent folder, and Windows drops trailing
    // ones. The name ..\inv/7.pdf becomes .._inv_7.pdf and then _inv_7.pdf; a name of dots alone
    // falls back to "attachment".
    while (n.startsWith(QLatin1Char('.')))
        n.remove(0, 1);
    while (n.endsWith(QLatin1Char('.')))
        n.chop(1);
    return n.isEmpty() ? QStringLiteral("attachment") + fallback_ext : n;
}

QString staged_file_name(qint64 uid, const QString& clean_name, const QString& folder)
{
    const auto [stem, suffix] = split_file_name(clean_name);
    const QString base = QStringLiteral("u%1_").arg(uid) + stem;
    const QDir dir(folder);
    for (qint64 i = 1;; ++i) {
        const QString counter = i == 1 ? QString() : QStringLiteral(" (%1)").arg(i);
        // Only the stem is shortened, so the suffix that tells the kind and the counter that makes
        // the name unique survive. At least one character of the stem remains, even if suffix and
        // counter use up the limit.
        const int room = std::max(1, MAX_STAGED_NAME_CHARS - int(suffix.size()) - int(counter.size()));
        const QString name = first_chars(base, room) + counter + suffix;
        const QString path = dir.filePath(name);
        // A name whose unfinished file exists counts as taken too, as stage_attachment would write
        // over it.
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QLatin1String(STAGED_PART_SUFFIX)))
            return name;
    }
}

// Changes the cursor fields of cfg only at its end. A check that throws leaves them as they were,
// so the following one starts from the same place.
FetchOutcome fetch_new(const Actor& actor, EmailConfig& cfg, const QString& dest_dir, const CancelToken& token)
{
    require_permission(actor, QLatin1String(EDIT_PERMISSION), QStringLiteral("check the mailbox"));
    if (const QString p = folder_problem(cfg.folder); !p.isEmpty())
        throw EmailFetchError(p);
    if (!QDir().mkpath(dest_dir))
        throw EmailFetchError(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(dest_dir)));
    // Comes before this run writes its own unfinished files, which the pattern would match as
    // well.
    remove_unfinished(dest_dir);

    MailSession s;
    open_mailbox(s, cfg, token);
    FetchOutcome out;
    const auto [found, validity] = examine(s, cfg.folder);
    if (!found)
        throw EmailFetchError(QStringLiteral("Folder '%1' not found.").arg(cfg.folder));

    // A cursor taken from another mailbox, folder or UIDVALIDITY means nothing here.
    const qint64 from = cfg.cursor_belongs(validity) ? cfg.last_uid : 0;
    QList<ImapArg> search{ImapArg::atom("UID"), ImapArg::atom("SEARCH")};
    // With last_uid 120 the search asks for 121:*. Without a usable cursor it goes by date
    // instead, so a first check does not bring in the whole mailbox.
    if (from > 0)
        search << ImapArg::atom("UID") << ImapArg::atom(QByteArray::number(from + 1) + ":*");
    else
        search << ImapArg::atom("SINCE") << ImapArg::atom(imap_date(date_format::local_today().addDays(-FIRST_RUN_DAYS)));
    const ImapReply found_uids = s.run(search);
    if (!found_uids.ok())
        return out;
    QList<qint64> uids;
    for (const ImapResponse& u : found_uids.untagged) {
        const QList<ImapToken> t = imap_tokens(u);
        if (t.size() < 2 || t[1].text.toUpper() != "SEARCH")
            continue;
        for (qsizetype i = 2; i < t.size(); ++i) {
            bool ok = false;
            const qint64 uid = t[i].text.toLongLong(&ok);
            if (!ok || uid <= 0)
                throw EmailFetchError(QStringLiteral("The mail server answered the search with something that is not a "
                                                     "message number."));
            // "n:*" always names the folder's highest UID, even one already seen.
            if (uid > from)
                uids.append(uid);
        }
    }
    if (uids.isEmpty())
        return out;
    // In UID order, so that the cursor can stop before the messages left.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());

    static_assert(MAX_ATTACHMENTS_PER_MESSAGE <= MAX_ATTACHMENTS_PER_CHECK, "every message fits a check of its own");
    const ImapLimits limits = imap_limits();
    const QHash<qint64, qint64> sizes = message_sizes(s, uids);
    qint64 max_uid = from; // the last message finished
    qsizetype next = 0;    // the first message not reached
    QString why_left;
    for (; next < uids.size(); ++next) {
        const qint64 uid = uids[next];
        if (token.cancelled())
            throw EmailFetchError(QStringLiteral("The mailbox check was stopped."));
        // The size is looked at before the download, so a message known to be too large costs no
        // transfer.
        const qint64 size = sizes.value(uid, -1);
        if (size > MAX_MESSAGE_BYTES) {
            ++out.scanned;
            max_uid = uid;
            pass_message(out, uid, QStringLiteral("larger than 50 MB (%1)").arg(mb_text(size)));
            continue;
        }
        bool refused = false;
        WholeMessage m;
        try {
            m = fetch_message(s, uid, &refused);
        } catch (const MailDeadlinePassed& e) {
            // The session is over either way. A message whose own reply ran
            // too long is passed, so that it does not hold up later mail.
            if (e.whole_check()) {
                why_left = QStringLiteral("the check reached its time limit of %1 seconds")
                               .arg(mail_seconds(limits.session_deadline));
            } else {
                ++out.scanned;
                max_uid = uid;
                pass_message(out, uid,
                             QStringLiteral("did not arrive within %1 seconds").arg(mail_seconds(limits.command_deadline)));
                ++next;
                why_left = QStringLiteral("the mail server did not send a message within %1 seconds")
                               .arg(mail_seconds(limits.command_deadline));
            }
            break;
        }
        if (refused || !m.present) {
            ++out.scanned; // passed over for good, as the server would not give it
            max_uid = uid;
            continue;
        }
        if (m.too_large) {
            ++out.scanned;
            max_uid = uid;
            pass_message(out, uid, QStringLiteral("larger than 50 MB"));
            continue;
        }
        ParsedMail mail;
        try {
            mail = parse_mail(m.bytes);
        } catch (const std::exception& e) {
            ++out.scanned;
            max_uid = uid;
            pass_message(out, uid, QStringLiteral("could not be read: ") + error_text(e));
            continue;
        }
        QList<MailFile> files = supported_files(uid, mail);
        const qsizetype found = files.size();
        // Cut before the total is tested, so the test counts only the files that would be staged.
        if (found > MAX_ATTACHMENTS_PER_MESSAGE)
            files.resize(MAX_ATTACHMENTS_PER_MESSAGE);
        // Stops before the message is counted, leaving it whole for the next check. With nothing
        // saved yet a message always fits, as the assertion above ensures, so a check cannot get
        // stuck on it.
        if (out.saved.size() + files.size() > MAX_ATTACHMENTS_PER_CHECK) {
            why_left = QStringLiteral("the check reached its limit of %1 attachments").arg(MAX_ATTACHMENTS_PER_CHECK);
            break;
        }
        ++out.scanned;
        // Moved before staging, so a message whose file cannot be written is reported once and not
        // tried again at the next check.
        max_uid = uid;
        try {
            stage_message(out, dest_dir, uid, mail, files);
        } catch (const std::exception& e) {
            pass_message(out, uid, QStringLiteral("an attachment could not be written: ") + error_text(e));
            continue;
        }
        if (found > files.size()) {
            qWarning().noquote() << QStringLiteral("Mailbox check: message UID %1: %2 of its %3 attachments left (at most %4 "
                                                   "from one message)")
                                        .arg(uid)
                                        .arg(found - files.size())
                                        .arg(found)
                                        .arg(MAX_ATTACHMENTS_PER_MESSAGE);
            const QString what = mail.subject.isEmpty() ? QStringLiteral("A message")
                                                        : QStringLiteral("The message \"%1\"").arg(mail.subject);
            // One arg() for all, so a "%2" in the subject stays as it is.
            out.notes << QStringLiteral("%1 has %2 attachments: the first %3 were taken, the other %4 left in the mailbox.")
                             .arg(what, QString::number(found), QString::number(files.size()),
                                  QString::number(found - files.size()));
        }
    }
    // The messages not reached, which after a full loop is 0; why_left is filled in on each path
    // that breaks out.
    out.left = int(uids.size() - next);
    if (out.left > 0) {
        qWarning().noquote()
            << QStringLiteral("Mailbox check: %1 message(s) left for the next check: %2").arg(out.left).arg(why_left);
        out.notes << QStringLiteral("%1 new message(s) were left for the next check: %2.").arg(out.left).arg(why_left);
    }
    // Compared with from, not cfg.last_uid: when the stored cursor did not belong to this folder,
    // from is 0 and the old cursor is kept until a message is finished.
    if (max_uid == from)
        return out; // nothing finished: the cursor stays as it was
    // The UID means something only together with the mailbox, folder and validity it was read
    // under, so all are stored at once for the next cursor_belongs. This changes cfg in memory;
    // keeping it is up to the caller.
    cfg.last_uid = max_uid;
    cfg.uid_validity = validity;
    cfg.cursor_email = cfg.email;
    cfg.cursor_host = cfg.host;
    cfg.cursor_folder = cfg.folder;
    return out;
}

// Reports an EmailFetchError as a result with its text instead of throwing it. It opens the folder
// but neither searches nor downloads, and leaves the cursor alone.
std::pair<bool, QString> test_connection(const EmailConfig& cfg, const CancelToken& token)
{
    try {
        if (const QString p = folder_problem(cfg.folder); !p.isEmpty())
            return {false, p};
        MailSession s;
        open_mailbox(s, cfg, token);
        if (examine(s, cfg.folder).first)
            return {true, QStringLiteral("Connected. Folder '%1' is reachable.").arg(cfg.folder)};
        const QStringList names = folder_names(s);
        // At most twelve names are listed, to keep the message readable; with none known the hint
        // is left out.
        const QString hint = names.isEmpty() ? QString() : QStringLiteral("  Available: ") + names.mid(0, 12).join(QStringLiteral(", "));
        return {false, QStringLiteral("Folder '%1' not found.").arg(cfg.folder) + hint};
    } catch (const EmailFetchError& e) {
        return {false, e.message()};
    }
}

QStringList list_folders(const EmailConfig& cfg)
{
    try {
        MailSession s;
        open_mailbox(s, cfg, {});
        return folder_names(s);
    } catch (const EmailFetchError&) {
        // A failed login and a mailbox without folders look the same to the caller;
        // test_connection is the one that gives the reason.
        return {};
    }
}

} // namespace inbox
