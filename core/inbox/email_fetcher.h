#pragma once
// The mailbox feeder of the document inbox: reads one folder of the
// company's own mailbox over IMAP with TLS, strictly read only (EXAMINE,
// UID SEARCH, UID FETCH; never SELECT, STORE, COPY, MOVE, EXPUNGE or APPEND),
// and stages every supported attachment of the messages that arrived since
// the cursor in a staging folder (see mail_intake.h). Taking the files in and
// storing the cursor are the caller's work. Blocking: run it on a worker.

#include "core/inbox/doc_inbox.h"
#include "core/inbox/imap_client.h"
#include "core/inbox/mailbox_settings.h"
#include "core/platform/actor.h"
#include "core/platform/cancel_token.h"
#include "core/platform/errors.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <utility>

namespace inbox {

// How many days back a mailbox's first check looks.
inline constexpr int FIRST_RUN_DAYS = 14;
// Messages larger than this (by RFC822.SIZE) are passed over unread.
inline constexpr qint64 MAX_MESSAGE_BYTES = 50LL * 1024 * 1024;
// Staged file names are cut to this many characters, the suffix kept.
inline constexpr int MAX_STAGED_NAME_CHARS = 120;
// The most attachments taken from one message (a bill mail carries a few, a
// scanner's batch some dozens); the rest of that message is left.
inline constexpr int MAX_ATTACHMENTS_PER_MESSAGE = 50;
// The most attachments one check stages (two weeks of a busy mailbox); the
// messages after the one that would pass it wait for the next check.
inline constexpr int MAX_ATTACHMENTS_PER_CHECK = 500;

// A failure shown to the user as it is: no host, server unreachable, login
// refused, folder missing, the session broke off.
class EmailFetchError : public UserError {
public:
    using UserError::UserError;
};

// One staged attachment and the message it came from.
struct FetchedAttachment {
    QString path;
    QString from;      // the sender's bare address
    QString from_name; // display name, else the address
    QString subject;
    QString date; // the Date header's calendar date (ISO); today when missing
    EmailMeta meta() const { return {from, from_name, subject, date}; }
};

// A message the cursor passed without taking it (too large, unreadable,
// not writable), logged as well.
struct PassedMessage {
    qint64 uid = 0;
    QString reason;
};

struct FetchOutcome {
    int scanned = 0; // messages examined
    QList<FetchedAttachment> saved;
    QList<PassedMessage> passed;
    // New messages this check did not reach (the attachment cap or the
    // check's time limit stopped it); the cursor stays before them.
    int left = 0;
    // What was left, one sentence each, for the user.
    QStringList notes;
};

// Trusted roots (PEM) for a mail server on this computer only, so the IMAP
// stand-in (scripts/imap-standin) can be tried by hand; ignored for any
// other host.
inline constexpr const char* LOOPBACK_CA_ENV = "ACCTARSK_IMAP_CA_FILE";

// The connection limits every check uses (20 s to connect, 60 s of silence
// and 180 s in all per command, 600 s for the whole check). Tests shorten
// them and name their own trusted roots.
ImapLimits imap_limits();
void set_imap_limits(const ImapLimits& limits);

// Stages the attachments of the messages new since the cursor in
// `dest_dir` and moves the cursor in `cfg` (with the mailbox it belongs to)
// past every message examined; the caller stores it (finish_mail_check).
// Messages are taken in UID order; one whose reply runs past the command's
// deadline is passed, and when the check's own deadline or its attachment
// cap stops it early, the messages not reached are left for the next check
// (FetchOutcome::left and notes). Needs EDIT_PERMISSION. Throws
// EmailFetchError; the cursor stays unchanged then.
FetchOutcome fetch_new(const Actor& actor, EmailConfig& cfg, const QString& dest_dir, const CancelToken& token = {});
// Logs in, opens the folder read only, logs out: (ok, message).
std::pair<bool, QString> test_connection(const EmailConfig& cfg, const CancelToken& token = {});
// The mailbox's folder names as the server writes them; [] when the
// connection or login fails. (No screen offers a folder list yet.)
QStringList list_folders(const EmailConfig& cfg);

// What is wrong with a folder name (a line break or NUL), or "".
QString folder_problem(const QString& folder);
// An attachment's name made safe for a file name; "attachment" +
// fallback_ext when nothing is left.
QString safe_filename(const QString& name, const QString& fallback_ext = QStringLiteral(".pdf"));
// "u<uid>_<name>", numbered " (i)" until free in `folder`, cut to
// MAX_STAGED_NAME_CHARS with the suffix kept.
QString staged_file_name(qint64 uid, const QString& clean_name, const QString& folder);

} // namespace inbox
