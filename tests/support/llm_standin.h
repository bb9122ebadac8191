#pragma once
// The model's messages service and the maker's AI proxy on 127.0.0.1, on the
// scripted HTTP stand-in: answers POST /v1/messages and
// POST <server base>/ai/proxy from its script (404 for anything else) and
// records every request as it came (method, path, headers, raw body).

#include "tests/support/http_standin.h"

#include <QByteArray>
#include <QList>
#include <QString>

class LlmStandin {
public:
    // Path of the maker's server base address on the stand-in; the AI proxy
    // answers beneath it.
    static constexpr const char* SERVER_BASE_PATH = "/api/v1";

    // On a given port of 127.0.0.1 (0: any free one).
    explicit LlmStandin(int port = 0);

    QString origin() const;       // "http://127.0.0.1:<port>"
    QString messages_url() const; // origin + "/v1/messages"
    QString server_base() const;  // origin + SERVER_BASE_PATH
    QString proxy_url() const;    // server_base() + "/ai/proxy"

    // Points ACCTARSK_ANTHROPIC_URL and ACCTARSK_SERVER_URL here and unsets
    // ANTHROPIC_API_KEY, so no call can leave this computer. The server
    // address is fixed at its first use in a process: call this before.
    void point_environment_here() const;

    // Scripted replies, used in order; the last repeats.
    void reply(const HttpStandinReply& r);
    void reply(int status, const QByteArray& body, const QString& content_type = QStringLiteral("application/json"));
    // A model reply whose first content block carries `text`.
    void reply_text(const QString& text, int delay_ms = 0);

    QList<HttpStandinRequest> requests() const;
    // Forgets the script and the recorded requests.
    void clear();

    // {"content":[{"type":"text","text":text}], ...} as the service sends it.
    static QByteArray model_reply(const QString& text);
    // A model reply carrying a purchase invoice as voucher extraction reads
    // it (2,000.00 + 18 % tax = 2,360.00), for trying the AI fill by hand.
    static QByteArray canned_invoice_reply();

    // An origin on 127.0.0.1 where nothing listens.
    static QString closed_origin() { return HttpStandin::closed_origin(); }
    // The scripted stand-in underneath.
    HttpStandin& http() { return http_; }

private:
    HttpStandin http_;
};

// One stand-in for the whole test process, pointed at by the environment
// (made and pointed at on first use). Tests clear() it before use.
LlmStandin& process_llm_standin();
