#pragma once
// Plain-text e-mail (with optional attachments) through the society's own SMTP
// server. One sender holds one authenticated connection and reuses it for
// every message until close(), so a run pays for the TLS handshake and the
// login once.
//
// TLS is always on (implicit TLS, or STARTTLS required before anything else is
// said), the certificate and host name are always checked, and the login is
// only ever sent over TLS. Errors are UserError sentences; none carries the
// password.

#include "app/services/users/settings.h"
#include "core/platform/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// One file attached to a message.
struct MailAttachment {
    QString file_name;
    QByteArray content;
    QString maintype; // e.g. "application"
    QString subtype;  // e.g. "pdf"
};

// The whole message went out but the connection ended before the server
// confirmed it: the server may hold it. It is never sent again on its own.
class SmtpUnconfirmedError : public UserError {
public:
    using UserError::UserError;
};

// Where the e-mail settings are entered, for sentences that send the user
// there.
inline constexpr const char* SMTP_SETTINGS_PLACE = "Society Settings \u203A Messaging \u203A Broadcast settings";
inline constexpr const char* SMTP_NOT_CONFIGURED =
    "SMTP not configured \u2014 fill in Host, Username and Password under Society Settings \u203A Messaging \u203A "
    "Broadcast settings.";

class SMTPSender {
public:
    // Keeps `cfg`; no network and no checks yet.
    explicit SMTPSender(const SmtpConfig& cfg);
    ~SMTPSender(); // closes
    SMTPSender(const SMTPSender&) = delete;
    SMTPSender& operator=(const SMTPSender&) = delete;

    const SmtpConfig& cfg() const { return cfg_; }
    bool is_open() const;

    // Checks the settings, connects, secures the connection and logs in.
    // UserError SMTP_NOT_CONFIGURED before any network activity when host,
    // user or password is empty; otherwise the client's error.
    void open();

    // Sends one message, opening the connection first when none is open.
    // `to` must be one plain address (local@domain); a bad one is refused
    // before anything is said to the server. Line breaks in the subject, the
    // display name or an address are refused. A connection found dropped
    // before the message went out is reconnected once; one that drops after
    // the whole message went out, before the server's confirmation, throws
    // SmtpUnconfirmedError and is not sent again.
    void send(const QString& to, const QString& subject, const QString& body,
              const QList<MailAttachment>& attachments = {});

    // Ends the connection, if any; never throws.
    void close() noexcept;

    // True when `address` is exactly one addr-spec (local@domain, no display
    // name, no comments, no line breaks).
    static bool is_valid_address(const QString& address);

    // Tests: trust this CA file instead of the system roots, for loopback
    // hosts only (127.0.0.1, ::1, localhost). Empty switches it off.
    static void set_test_ca_file(const QString& pem_path);

private:
    struct Session;
    SmtpConfig cfg_;
    std::unique_ptr<Session> smtp_;
};
