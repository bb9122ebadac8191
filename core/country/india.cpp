/*
 * Defines the one India profile that get_profile returns by reference, also for empty or unknown
 * codes; active_profile caches its address.
 */
#include "core/country/india.h"

namespace country {

const CountryProfile INDIA(
    QStringLiteral("IN"),
    QStringLiteral("India"),
    QStringLiteral("IN"),
    QStringLiteral("INR"),
    QStringLiteral("\u20B9"),
    QStringLiteral("%d-%m-%Y"),
    QString::fromLatin1(TAX_IN_GST),
    QStringLiteral("GSTIN"),
    true,
    QStringList{QStringLiteral("gst"), QStringLiteral("tds")});

} // namespace country
