#pragma once
// The change pull's id mapping. The desktop keeps no map from the portal's
// flat and member ids to its own, so both answer none without a read.

#include "core/platform/database.h"

#include <QJsonValue>

#include <optional>

namespace cloud_sync {

std::optional<qint64> _map_cloud_to_desktop_flat(const Database& db, qint64 cid, const QJsonValue& cloud_flat_id);
std::optional<qint64> _map_cloud_to_desktop_owner(const Database& db, qint64 cid, const QJsonValue& cloud_owner_id);

} // namespace cloud_sync
