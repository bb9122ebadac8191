#pragma once
// A small troubleshooting bundle for support: the society's sync set-up as
// booleans, time stamps, counts and the last sync error. It never carries a
// token, code, PIN or anything about a resident.

#include "core/books/company_session.h"
#include "core/platform/json_text.h"

#include <QString>

class CloudSyncService;

namespace diagnostics {

// The bundle's members in their order ("app_version", "os", "society_slug",
// "cloud", "self_claim", "last_error", and "counts" when one count worked).
using DiagBundle = json_text::Members;

inline constexpr int LAST_ERROR_LIMIT = 1000;
inline constexpr int SEND_TIMEOUT_S = 30;

// Of the service's society.
DiagBundle build_bundle(CloudSyncService& svc);

// Posts the bundle to the portal's diagnostics address and returns the
// reference code ("" when the answer has none). Needs "edit_settings" when
// the service acts for a user. Throws CloudSyncError (or UserError).
QString send_to_support(CloudSyncService& svc, const DiagBundle& bundle);

// Stores the first 1000 characters of `message` as the last sync error;
// empty clears it. Never throws.
void record_last_error(const CompanySession& session, const QString& message);

} // namespace diagnostics
