#pragma once
// The snapshot push's pure parts: the canonical hash of a row or of the
// snapshot's collections, the row-hash delta and a flat's dues.

#include "core/platform/database.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

namespace cloud_sync {

// Canonical JSON (keys sorted at every depth, ", " and ": ", non-ASCII as
// \u escapes), UTF-8, SHA-256, lower-case hex.
QString canonical_hash(const QVariant& value);
QString _row_hash(const QVariantMap& row);
// Over exactly complaint_updates, flats, invoices, notices, polls,
// profile_resolutions and residents (a missing one counts as null).
QString _content_hash(const QVariantMap& collections);
// The rows whose hash differs from the baseline (by desktop_id), in order,
// and the new baseline covering exactly the rows given.
std::pair<QVariantList, QVariantMap> _delta_filter(const QVariantList& rows, const QVariantMap& baseline);
// The flat's dues as FlatDuesService reads them (its ledger and open
// proforma demands, less advances), never below 0. A failed read fails (no flat is shown
// owing nothing because its figures could not be read).
double _outstanding_inr(const Database& db, qint64 flat_id, qint64 ledger_id, qint64 company_id);
// "PAID", "PARTIAL" or "OUTSTANDING".
QString payment_status(const QVariant& amount, const QVariant& settled_amount, const QVariant& paid_amount);

} // namespace cloud_sync
