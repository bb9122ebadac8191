/*
 * Turns a user's bug report or feature request into either a JSON POST to a server or the address
 * of a form with its fields filled in. Both routes take their texts from kind_text and
 * full_description, so a change there shows in both. app_version and os_info describe the running
 * program and system as plain strings.
 */
#include "core/help/feedback.h"

#include "core/platform/app_release.h"
#include "core/platform/http_client.h"

#include <QSysInfo>

namespace feedback {

QString app_version()
{
    // Worked out on the first call and reused for the rest of the run.
    static const QString version = app_release::version_text();
    return version;
}

QString os_info()
{
    // Kernel type "linux" with version "6.1.0" on x86_64 gives "Linux 6.1.0 x86_64"; "winnt" would
    // mean little to a reader, so it is replaced.
    QString name = QSysInfo::kernelType();
    if (name == QLatin1String("winnt"))
        name = QStringLiteral("Windows");
    else if (!name.isEmpty())
        name[0] = name[0].toUpper();
    QStringList parts{name, QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture()};
    // An empty QString equals a null one, so this drops any part the system could not name and
    // leaves no doubled blanks.
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

QString Feedback::kind_text() const
{
    return bug ? QStringLiteral("Bug Report") : QStringLiteral("Feature Request");
}

QString Feedback::full_description() const
{
    // Without steps the heading is left out too, so the description goes through unchanged.
    if (steps.isEmpty())
        return description;
    return description + QStringLiteral("\n\nSteps to reproduce:\n") + steps;
}

json_text::Members payload(const Feedback& f, const QString& product)
{
    // The steps go out twice, inside the description and as their own member.
    return {
        {QStringLiteral("kind"), f.kind_text()},
        {QStringLiteral("subject"), f.subject},
        {QStringLiteral("description"), f.full_description()},
        {QStringLiteral("steps"), f.steps},
        {QStringLiteral("product"), product},
        {QStringLiteral("app_version"), f.app_version},
        {QStringLiteral("os"), f.os},
    };
}

QByteArray payload_json(const Feedback& f, const QString& product)
{
    json_text::Options options;
    options.ascii = true;
    return json_text::dumps(payload(f, product), options).toUtf8();
}

// True only for status 200; any other status, and any std::exception raised while building or
// sending, gives false, so the caller learns that it failed but not why. `cancel` is only borrowed
// and must outlive the call.
bool send(const Feedback& f, const QString& product, const QString& server_base, const CancelToken* cancel)
{
    try {
        QString base = server_base;
        // A base written with one or more trailing slashes gives the same URL as one without.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        http_client::Request request;
        request.method = http_client::Request::Method::Post;
        request.url = base + QLatin1String(FEEDBACK_PATH);
        request.body = payload_json(f, product);
        request.content_type = QStringLiteral("application/json");
        request.timeout_seconds = TIMEOUT_SECONDS;
        request.max_reply_bytes = 1024 * 1024;
        request.cancel = cancel;
        return http_client::send(request).status == 200;
    } catch (const std::exception&) {
        return false;
    }
}

QString form_url(const QString& form_base, const Feedback& f)
{
    const http_client::Pairs query = {
        {QLatin1String(ENTRY_TYPE), f.kind_text()},
        {QLatin1String(ENTRY_SUBJECT), f.subject},
        {QLatin1String(ENTRY_DESCRIPTION), f.full_description()},
        {QLatin1String(ENTRY_STEPS), f.steps},
        {QLatin1String(ENTRY_VERSION), f.app_version},
        {QLatin1String(ENTRY_OS), f.os},
    };
    // The "?" is added unconditionally, so form_base has to come without a query of its own.
    return form_base + QLatin1Char('?') + QString::fromLatin1(http_client::form_encode(query));
}

} // namespace feedback
