/*
 * Defines the US profile, with month-first dates, no region codes and the tax system that makes
 * apply_country_branding switch brands.
 */
#include "core/country/us.h"

namespace country {

const CountryProfile US(
    QStringLiteral("US"),
    QStringLiteral("United States"),
    QStringLiteral("US"),
    QStringLiteral("USD"),
    QStringLiteral("$"),
    QStringLiteral("%m/%d/%Y"),
    QString::fromLatin1(TAX_US_SALES_TAX),
    QStringLiteral("EIN"),
    false,
    QStringList{QStringLiteral("schedule_c"), QStringLiteral("1099")});

} // namespace country
