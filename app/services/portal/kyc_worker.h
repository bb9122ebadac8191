#pragma once
// One call of the society verification protocol off the GUI thread. Made
// without a parent (it is moved to its thread); run() sends exactly one
// request and emits done exactly once: (the reply as a QJsonValue, "") or (an
// invalid QVariant, the error text).

#include "app/services/portal/society_verification.h"

#include <QObject>
#include <QVariant>

#include <optional>

class KycWorker : public QObject {
    Q_OBJECT
public:
    KycWorker(const QString& base_url, const QString& sync_token, const QString& method,
              std::optional<http_client::FilePart> file = std::nullopt, const http_client::Pairs& data = {},
              const Actor& actor = Actor{});

    const verification::Call& call() const { return call_; }

public Q_SLOTS:
    void run();

Q_SIGNALS:
    void done(const QVariant& result, const QString& error);

private:
    verification::Call call_;
};
