#include "tests/support/llm_standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1String kMessagesPath("/v1/messages");

} // namespace

LlmStandin::LlmStandin(int port) : http_(port)
{
    const QString proxy_path = QLatin1String(SERVER_BASE_PATH) + QStringLiteral("/ai/proxy");
    http_.answer_with([proxy_path](const HttpStandinRequest& r) -> std::optional<HttpStandinReply> {
        const QString path = path_without_query(r.path);
        if (r.method == QLatin1String("POST") && (path == kMessagesPath || path == proxy_path))
            return std::nullopt;
        HttpStandinReply missing;
        missing.status = 404;
        missing.body = "Not Found";
        missing.content_type = QStringLiteral("text/plain");
        return missing;
    });
}

QString LlmStandin::origin() const { return http_.origin(); }
QString LlmStandin::messages_url() const { return origin() + kMessagesPath; }
QString LlmStandin::server_base() const { return origin() + QLatin1String(SERVER_BASE_PATH); }
QString LlmStandin::proxy_url() const { return server_base() + QStringLiteral("/ai/proxy"); }

void LlmStandin::point_environment_here() const
{
    qputenv("ACCTARSK_ANTHROPIC_URL", messages_url().toUtf8());
    qputenv("ACCTARSK_SERVER_URL", server_base().toUtf8());
    qunsetenv("ANTHROPIC_API_KEY");
}

void LlmStandin::reply(const HttpStandinReply& r) { http_.reply(r); }

void LlmStandin::reply(int status, const QByteArray& body, const QString& content_type)
{
    http_.reply(status, body, content_type);
}

void LlmStandin::reply_text(const QString& text, int delay_ms)
{
    HttpStandinReply r;
    r.body = model_reply(text);
    r.delay_ms = delay_ms;
    http_.reply(r);
}

QList<HttpStandinRequest> LlmStandin::requests() const { return http_.requests(); }
void LlmStandin::clear() { http_.clear(); }

QByteArray LlmStandin::model_reply(const QString& text)
{
    const QJsonObject block{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
    const QJsonObject reply{
        {QStringLiteral("id"), QStringLiteral("msg_standin")},
        {QStringLiteral("type"), QStringLiteral("message")},
        {QStringLiteral("role"), QStringLiteral("assistant")},
        {QStringLiteral("model"), QStringLiteral("claude-sonnet-4-6")},
        {QStringLiteral("content"), QJsonArray{block}},
        {QStringLiteral("stop_reason"), QStringLiteral("end_turn")},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QByteArray LlmStandin::canned_invoice_reply()
{
    const QJsonObject voucher{
        {QStringLiteral("date"), QStringLiteral("2025-04-15")},
        {QStringLiteral("voucher_type"), QStringLiteral("JOURNAL")},
        {QStringLiteral("dr_ledger"), QStringLiteral("Purchases")},
        {QStringLiteral("cr_ledger"), QStringLiteral("Sharma Office Supplies (NEW)")},
        {QStringLiteral("amount"), 2360.0},
        {QStringLiteral("narration"), QStringLiteral("Office stationery, invoice SOS/2025/0412")},
        {QStringLiteral("reference"), QStringLiteral("SOS/2025/0412")},
        {QStringLiteral("party"), QStringLiteral("Sharma Office Supplies")},
        {QStringLiteral("confidence"), 0.92},
        {QStringLiteral("raw_line"), QStringLiteral("Total (incl. GST 18%): 2,360.00")},
    };
    return model_reply(QString::fromUtf8(QJsonDocument(QJsonArray{voucher}).toJson(QJsonDocument::Indented)));
}

LlmStandin& process_llm_standin()
{
    static LlmStandin standin;
    static const bool pointed = (standin.point_environment_here(), true);
    (void)pointed;
    return standin;
}
