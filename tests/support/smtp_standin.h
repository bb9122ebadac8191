#pragma once
// A local SMTP server on 127.0.0.1 for tests: plain with STARTTLS, or TLS from
// the first byte, with a certificate made at start (see test_tls.h). It
// records every session's commands and every accepted message, can refuse
// chosen recipients or a login, and can drop the connection mid-run.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct SmtpStandinMessage {
    QString mail_from;
    QStringList rcpt_to;
    QByteArray data; // as received, dot-unstuffed, CRLF line ends
    int session = 0; // 1-based number of the connection it came on
};

struct SmtpStandinOptions {
    bool implicit_tls = true;    // false: plain, STARTTLS on offer
    bool offer_starttls = true;  // plain mode only
    QString user = QStringLiteral("mailer@example.org");
    QString password = QStringLiteral("s3cret pass");
    QStringList refuse_rcpt;     // answered 550
    int drop_on_mail_from = 0;   // close the socket at the n-th MAIL FROM overall (0: never)
    int drop_count = 1;          // and at that many MAIL FROMs from there on
    int hang_up_after_message = 0; // close the connection once the n-th message is accepted (0: never)
    int drop_before_queued = 0; // store the n-th message, then close without its "250" (0: never)
    QString cert_san = QStringLiteral("IP:127.0.0.1,DNS:localhost"); // whom the certificate names
};

class SmtpStandin {
public:
    explicit SmtpStandin(SmtpStandinOptions options = {});
    ~SmtpStandin();
    SmtpStandin(const SmtpStandin&) = delete;
    SmtpStandin& operator=(const SmtpStandin&) = delete;

    int port() const;
    // The PEM file of the CA that signed the server certificate (for
    // SMTPSender::set_test_ca_file).
    QString ca_file() const;

    QList<SmtpStandinMessage> messages() const;
    // Each command line as received, prefixed "<session>:" and, once TLS is
    // up, "tls:" (e.g. "1:tls:AUTH PLAIN"). AUTH payloads are not kept.
    QStringList commands() const;
    int sessions() const;      // connections accepted
    int hang_ups() const;      // connections it closed after a message (hang_up_after_message)
    int logins() const;        // successful AUTHs
    int failed_logins() const; // refused AUTHs

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
