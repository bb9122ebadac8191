#pragma once
// Approved self-claims of residents become members linked to their flats.

#include <QMutex>
#include <QString>

namespace cloud_sync {

// Every digit character of the text (any script), the last ten of them.
QString phone_key(const QString& phone);

// Claims asked for per page of the claim list; a shorter page is the last.
inline constexpr int CLAIM_PAGE_SIZE = 500;

// Held while one claim is looked up, applied and recorded, so the committee's
// own approval and a sync cycle's import never apply the same claim twice.
QMutex& claims_mutex();

} // namespace cloud_sync
