#pragma once
// A small blocking IMAP4rev1 client over implicit TLS, for one worker thread:
// the few commands the document inbox needs (LOGIN, EXAMINE, UID SEARCH,
// UID FETCH, LIST, LOGOUT), each sent as one tagged command whose whole reply
// is read back. Certificates and host names are always checked. Every wait
// is bounded: the connection (TCP, TLS and the greeting) by the connect
// time-out, a reply that falls silent for the command time-out ends the
// session, and so does a reply that keeps dripping past the command's
// deadline or a session that runs past its own; the cancel token is polled
// while waiting. Literals larger than the cap are read and dropped, so memory
// stays bounded whatever the server sends.

#include "core/platform/cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace inbox {

struct ImapLimits {
    std::chrono::milliseconds connect{20000};
    std::chrono::milliseconds command{60000}; // silence within a reply
    // The longest one command's whole reply may take, however steadily its
    // bytes arrive (a 50 MB message at about 2 Mbit/s).
    std::chrono::milliseconds command_deadline{180000};
    // The longest a whole session may take, from the connection to the
    // last reply.
    std::chrono::milliseconds session_deadline{600000};
    // What the deadlines and the silences are measured by; empty: the
    // program's monotonic clock (core/platform/monotonic_clock.h).
    std::function<std::chrono::steady_clock::time_point()> clock;
    qint64 literal_cap = 64LL * 1024 * 1024;
    qint64 line_cap = 8LL * 1024 * 1024;
    QString ca_file; // trusted roots (PEM) in place of the system's; tests only
};

class ImapError : public std::runtime_error {
public:
    // timeout: silence; deadline: one command's reply took too long;
    // session_deadline: the whole session did.
    enum class Kind { connect, timeout, deadline, session_deadline, closed, protocol, cancelled };
    ImapError(Kind kind, const QString& text) : std::runtime_error(text.toStdString()), kind_(kind), text_(text) {}
    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }

private:
    Kind kind_;
    QString text_;
};

// One untagged response: its text with "{n}" where each literal stood, and
// the literals in order (an empty one, marked dropped, when it was over the
// cap).
struct ImapResponse {
    QByteArray line;
    QList<QByteArray> literals;
    QList<bool> dropped;
};

struct ImapReply {
    QByteArray status; // OK, NO or BAD
    QByteArray text;   // what follows the status on the tagged line
    QList<ImapResponse> untagged;
    bool ok() const { return status == "OK"; }
};

// One argument of a command: an atom as it is, a string quoted when it can
// be (else sent as a literal), or a string always quoted.
struct ImapArg {
    enum class Kind { atom, string, quoted };
    Kind kind = Kind::atom;
    QByteArray bytes;
    static ImapArg atom(const QByteArray& b) { return {Kind::atom, b}; }
    static ImapArg string(const QString& s) { return {Kind::string, s.toUtf8()}; }
    static ImapArg quoted(const QString& s) { return {Kind::quoted, s.toUtf8()}; }
};

// The pieces of a response line.
struct ImapToken {
    enum class Kind { atom, string, literal, open, close };
    Kind kind = Kind::atom;
    QByteArray text;      // atom or string content (a literal's bytes)
    bool dropped = false; // a literal over the cap, read and let go
};
QList<ImapToken> imap_tokens(const ImapResponse& response);

class ImapConnection {
public:
    ImapConnection(const QString& host, int port, const ImapLimits& limits, const CancelToken& token = {});
    ~ImapConnection();
    ImapConnection(const ImapConnection&) = delete;
    ImapConnection& operator=(const ImapConnection&) = delete;

    // TCP, TLS and the server's greeting. Throws ImapError (connect,
    // timeout, cancelled).
    void open();
    // Sends one command and reads its whole reply. Throws ImapError when
    // the session breaks (timeout, closed, protocol, cancelled).
    ImapReply run(const QList<ImapArg>& command);
    // LOGOUT, any failure ignored; the connection is closed after it.
    void logout() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace inbox
