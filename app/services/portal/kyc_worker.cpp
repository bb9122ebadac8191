/*
 * Tidies the call's values once, on construction, and later performs that call in run(). Trailing
 * slashes go from the base address and the method is upper-cased, so "post" becomes "POST".
 */
#include "app/services/portal/kyc_worker.h"

KycWorker::KycWorker(const QString& base_url, const QString& sync_token, const QString& method,
                     std::optional<http_client::FilePart> file, const http_client::Pairs& data,
                     const Actor& actor)
    : QObject(nullptr)
{
    QString base = base_url;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    call_.base_url = base;
    call_.sync_token = sync_token;
    call_.method = method.toUpper();
    call_.file = std::move(file);
    call_.data = data;
    call_.actor = actor;
}

void KycWorker::run()
{
    const verification::Outcome out = verification::perform(call_);
    // A missing result becomes an invalid QVariant, which receivers can test for.
    Q_EMIT done(out.result ? QVariant::fromValue(*out.result) : QVariant(), out.error);
}
