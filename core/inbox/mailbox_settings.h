#pragma once
// One company's mailbox settings for the document inbox, kept per company
// slug (the company file's) in email_inbox.json of the configuration folder.
// The password is stored protected by SecretBox; a value in the machine-keyed
// form of older files is still read, and written back protected.
//
// The UID cursor belongs to its mailbox: the folder's UIDVALIDITY, the
// address, host and folder it was taken from are stored with `last_uid`, and
// the fetch starts afresh (the first-run rule) when any of them differs.

#include "core/platform/actor.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <utility>

namespace inbox {

inline constexpr const char* EMAIL_INBOX_FILE_NAME = "email_inbox.json";
// Changing the mailbox settings needs this.
inline constexpr const char* SETTINGS_PERMISSION = "edit_settings";

struct EmailConfig {
    bool enabled = false; // checked by the inbox page's timer
    QString email;        // the address, also the IMAP login
    QString host;
    int port = 993; // IMAP over TLS
    QString password; // in clear only in memory
    QString folder = QStringLiteral("INBOX");
    qint64 last_uid = 0; // highest UID a completed check examined
    QString created;     // local date of the first save, yyyy-MM-dd
    // The mailbox `last_uid` belongs to.
    qint64 uid_validity = 0;
    QString cursor_email;
    QString cursor_host;
    QString cursor_folder;

    bool operator==(const EmailConfig&) const = default;

    // Address, host and password are all set.
    bool connected() const { return !email.isEmpty() && !host.isEmpty() && !password.isEmpty(); }
    // True when the cursor was taken from this mailbox and folder, whose
    // UIDVALIDITY is now `server_uid_validity`.
    bool cursor_belongs(qint64 server_uid_validity) const;
    // Field name -> value in field order, the password as "********" (or "").
    QList<QPair<QString, QString>> redacted() const;
};

// (host, port) proposed for an address: a known provider's, else "imap." +
// the domain; an empty host when the address has no domain.
std::pair<QString, int> guess_host(const QString& address);
// The known providers: lower-case domain -> (host, port).
const QList<QPair<QString, std::pair<QString, int>>>& known_imap();

// The company's settings, the password in clear; defaults when there are
// none or the file cannot be read. A password still in the machine-keyed
// form is written back protected (nothing else of the file changes).
EmailConfig load_config(const QString& slug);
// Stores the company's settings in place of its earlier entry, keeping every
// other company's; stamps `created` when empty. Refuses (UserError) to
// replace a settings file that cannot be read or parsed.
void save_config(const QString& slug, EmailConfig& cfg);
// save_config for a user: needs SETTINGS_PERMISSION.
void save_mailbox_settings(const Actor& actor, const QString& slug, EmailConfig& cfg);
// After a check: reads the settings afresh and writes only the cursor
// fields of `checked` into them, so settings saved meanwhile survive.
void save_cursor(const QString& slug, const EmailConfig& checked);

// Stored form of a password: "" or SecretBox's protected form.
QString obfuscate(const QString& password);
// The password from a stored form (empty, protected, machine-keyed); "" when
// it cannot be read. Never throws.
QString deobfuscate(const QString& stored);
bool is_machine_keyed(const QString& stored);

// The machine-keyed form of older files: Base64 of the UTF-8 bytes XOR the
// repeating 32-byte key SHA-256(prefix + device id).
QByteArray machine_key();
QByteArray xor_bytes(const QByteArray& data, const QByteArray& key);

QString settings_path();

} // namespace inbox
