#pragma once
// The change pull's id mapping and its cursor check. The desktop keeps no
// map from the portal's flat and member ids to its own, so both answer none
// without a read.

#include "core/platform/database.h"

#include <QDateTime>
#include <QJsonValue>

#include <optional>

namespace cloud_sync {

std::optional<qint64> _map_cloud_to_desktop_flat(const Database& db, qint64 cid, const QJsonValue& cloud_flat_id);
std::optional<qint64> _map_cloud_to_desktop_owner(const Database& db, qint64 cid, const QJsonValue& cloud_owner_id);

// Whether the portal's server_time may be where the next pull starts: an
// ISO time (UTC when it names no zone) not later than `now_utc` plus
// CURSOR_SKEW_S. A later one would skip every change made before it.
bool is_usable_cursor(const QString& server_time, const QDateTime& now_utc);

} // namespace cloud_sync
