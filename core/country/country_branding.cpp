/*
 * Tests the profile's tax system rather than its country code, so India, also the fallback for
 * unreadable settings, leaves the brand untouched.
 */
#include "core/country/country_branding.h"

#include "core/country/country.h"
#include "core/platform/branding.h"

namespace branding {

void apply_country_branding()
{
    try {
        if (country::active_profile().tax_system != QLatin1String(country::TAX_US_SALES_TAX))
            return;
    } catch (...) {
        return;
    }
    set_brand(QString::fromLatin1(US_PRODUCT_NAME), QString::fromLatin1(US_LOGO_FILE), QString::fromLatin1(US_ICON_FILE));
}

} // namespace branding
