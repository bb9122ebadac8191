#pragma once
// The society's verification document on the residents' portal: the status
// call and the upload call, one at a time, meant for a worker thread. Both
// send the sync token as bearer credential, so a call is never made without
// one and only to an address credentials may go to (https, or http on this
// computer; no redirects).

#include "core/platform/actor.h"
#include "core/platform/http_client.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace verification {

// (code, label) in the order the kind selector offers them.
const QList<QPair<QString, QString>>& doc_kinds();

// The portal's status of a document that waits for its review.
inline const QString STATUS_UPLOADED = QStringLiteral("UPLOADED");

inline constexpr int STATUS_TIMEOUT_S = 30;
inline constexpr int UPLOAD_TIMEOUT_S = 60;
inline constexpr qint64 MAX_DOCUMENT_BYTES = 5 * 1024 * 1024;

struct Call {
    QString base_url;   // trailing "/" removed when sent
    QString sync_token;
    QString method;     // "GET": the status call; anything else: the upload
    std::optional<http_client::FilePart> file; // the upload's part "file"
    http_client::Pairs data;                   // the upload's plain fields
    // Who the upload acts for: it needs "edit_members" (the program's own
    // call says so with a system actor).
    Actor actor;
};

// The parsed reply and "" on success; none and the sentence on failure.
struct Outcome {
    std::optional<QJsonValue> result;
    QString error;
};

// By the last suffix, in any case: application/pdf, image/png, image/jpeg,
// else application/octet-stream.
QString content_type_for(const QString& file_name);

// Performs the call; never throws.
Outcome perform(const Call& call);

} // namespace verification
