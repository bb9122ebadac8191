#pragma once
// Approved self-claims of residents become members linked to their flats.

#include <QString>

namespace cloud_sync {

// Every digit character of the text (any script), the last ten of them.
QString phone_key(const QString& phone);

// Claims asked for per page of the claim list; a shorter page is the last.
inline constexpr int CLAIM_PAGE_SIZE = 500;

} // namespace cloud_sync
