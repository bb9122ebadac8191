#pragma once
// A local IMAP server on 127.0.0.1 for tests, TLS from the first byte with a
// throwaway certificate (see test_tls.h), run on a thread of its own. It
// serves scripted folders (UIDs, UIDVALIDITY, sizes, messages), answers
// chosen commands with NO or BAD, can fall silent, and records every command.
// A command that would change the mailbox (SELECT, STORE, COPY, MOVE,
// EXPUNGE, APPEND, ...) fails the running test.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

struct ImapStandinMessage {
    qint64 uid = 0;
    QByteArray raw;
    QDate internal_date = QDate::currentDate(); // what SINCE compares
    qint64 size = -1;          // the RFC822.SIZE told; -1: the real size
    bool refuse_fetch = false; // UID FETCH of its body answered NO
    bool stall_fetch = false;  // UID FETCH of its body never answered
    // UID FETCH of its body answered two bytes every drip_ms (0: at once),
    // and everything the session sends after it queued behind them.
    int drip_ms = 0;
};

struct ImapStandinFolder {
    QString name = QStringLiteral("INBOX");
    qint64 uid_validity = 1;
    QList<ImapStandinMessage> messages;
};

struct ImapStandinOptions {
    QString user = QStringLiteral("books@example.org");
    QString password = QStringLiteral("app pass 1");
    QList<ImapStandinFolder> folders = {ImapStandinFolder{}};
    // The tagged reply to a command, by its verb ("LOGIN", "EXAMINE",
    // "UID SEARCH", "UID FETCH", "LIST"), e.g. "NO [UNAVAILABLE] try later".
    QMap<QString, QString> replies;
    // Verbs that are read and never answered.
    QStringList stall_on;
    bool silent_tls = false; // accept, then never take part in TLS
    QString cert_san = QStringLiteral("IP:127.0.0.1,DNS:localhost");
};

class ImapStandin {
public:
    explicit ImapStandin(ImapStandinOptions options = {});
    ~ImapStandin();
    ImapStandin(const ImapStandin&) = delete;
    ImapStandin& operator=(const ImapStandin&) = delete;

    int port() const;
    QString ca_file() const;

    // Every command as received, without its tag ("EXAMINE \"INBOX\"",
    // "UID SEARCH UID 58:*"); LOGIN's password reads "***".
    QStringList commands() const;
    int sessions() const;
    // Replaces the folder of that name (or adds it) between checks.
    void set_folder(const ImapStandinFolder& folder);
    void add_message(const QString& folder, const ImapStandinMessage& message);
    void set_uid_validity(const QString& folder, qint64 uid_validity);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// One attachment of a scripted message.
struct StandinAttachment {
    QString file_name; // empty: no name given
    QByteArray content;
    QString disposition = QStringLiteral("attachment"); // "" for none
    QString content_type = QStringLiteral("application/pdf");
};

// A whole message (CRLF line ends) with base64 attachments after a short
// text part; `from` and `subject` go into the headers as given.
QByteArray standin_mail(const QString& from, const QString& subject, const QString& date_header,
                        const QList<StandinAttachment>& attachments);
