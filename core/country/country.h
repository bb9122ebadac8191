#pragma once
// The registry of country profiles and the installation's active one.
// Callers ask active_profile() when they need it and keep nothing, so a change
// through set_active or reset_active reaches every later caller.

#include "core/country/base.h"
#include "core/country/india.h"
#include "core/country/us.h"

#include <QStringList>

namespace country {

// The profile registered for an ISO-2 code (blanks and case ignored); India
// for anything unknown or empty. Never fails.
const CountryProfile& get_profile(const QString& country_code = QString());

// Registered codes, sorted: "IN", "US".
QStringList available_country_codes();

// The installation's profile, resolved from its stored country code on first
// use and then cached until the identity is saved again. Safe from any thread. When the installation's settings
// cannot be read, India is returned for that call only and a later call tries
// again.
const CountryProfile& active_profile();

// Makes the profile of country_code active and returns it.
const CountryProfile& set_active(const QString& country_code = QString());

// Drops the cached profile; the next active_profile() reads the country again.
void reset_active();

} // namespace country
