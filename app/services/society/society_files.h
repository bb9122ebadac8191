#pragma once
// Each society's logo and payment QR lie beside its company file as
// "<stem>_logo.png" and "<stem>_payqr.png". Nothing is cached; a missing
// file is never a failure: the answer is none.

#include "core/platform/database.h"

#include <QString>

#include <optional>

namespace rwa_assets {

inline constexpr const char* SOCIETY_LOGO_SUFFIX = "_logo.png";
inline constexpr const char* SOCIETY_PAYQR_SUFFIX = "_payqr.png";

// The society's logo file when one is there.
std::optional<QString> society_logo_file(const Database& db);
// Where the payment QR goes, whether or not a file is there yet.
std::optional<QString> society_payqr_target(const Database& db);
// The payment QR file when one is there.
std::optional<QString> society_payqr_file(const Database& db);

} // namespace rwa_assets
