#include "ai/ai_client.h"

#include <QJsonArray>

namespace ai {

AIRouteError::AIRouteError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString AIRouteError::message() const { return QString::fromStdString(what()); }

HttpStatusError::HttpStatusError(int code, const QString& reason, const QString& body_text)
    : std::runtime_error(QStringLiteral("HTTP %1 %2").arg(code).arg(reason).trimmed().toStdString()),
      code_(code), reason_(reason), body_text_(body_text)
{
}

QString reply_text(const QJsonObject& reply)
{
    const QJsonValue first = reply.value(QStringLiteral("content")).toArray().at(0);
    const QJsonValue text = first.toObject().value(QStringLiteral("text"));
    if (!text.isString())
        throw AIRouteError(QStringLiteral("The AI reply contained no text."));
    return text.toString();
}

QString environment_key() { return qEnvironmentVariable("ANTHROPIC_API_KEY").trimmed(); }

// The roads themselves come with the client.
QString anthropic_url() { throw AIRouteError(QStringLiteral("The AI client is not built yet.")); }

QJsonObject post(const QString&, const QJsonObject&, const QMap<QString, QString>&, double, const CancelToken*)
{
    throw AIRouteError(QStringLiteral("The AI client is not built yet."));
}

QJsonObject call_direct(const QString&, const QJsonObject&, double, const CancelToken*)
{
    throw AIRouteError(QStringLiteral("The AI client is not built yet."));
}

QJsonObject call_messages(const QString&, const QJsonObject&, double, const CancelToken*)
{
    throw AIRouteError(QStringLiteral("The AI client is not built yet."));
}

} // namespace ai
