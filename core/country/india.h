/*
 * Declares the India profile extern, so all includers share one object.
 */
#pragma once
#include "core/country/base.h"

namespace country {
extern const CountryProfile INDIA;
}
