/*
 * Builds the list of rates for the active tax system and takes the tax back out of a total.
 */
#include "core/books/tax_rates.h"

#include "core/books/account_tree.h"
#include "core/country/country.h"
#include "core/platform/money.h"

namespace tax_rates {

QString rate_text(double rate) { return QString::number(rate, 'g', 6); }

Offer offered(const AccountTree& tree)
{
    try {
        if (country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX)) {
            Offer us{{{QStringLiteral("No tax"), 0.0}}, 0};
            if (const double rate = tree.company_sales_tax_rate(); rate > 0) {
                us.choices.append({rate_text(rate) + QStringLiteral("%"), rate});
                us.chosen = 1;
            }
            return us;
        }
    } catch (...) {
        // India's list stands.
    }
    // Also reached when reading the company's own rate throws, not just the country profile.
    Offer india{{{QStringLiteral("No GST"), 0.0}}, 0};
    for (const int r : {0, 5, 12, 18, 28})
        india.choices.append({QStringLiteral("%1%").arg(r), double(r)});
    // "No GST" holds index 0, so 0, 5, 12 and 18 sit at 1 to 4.
    india.chosen = 4; // 18%
    return india;
}

double base_from_total(double total, double rate_percent)
{
    // For example, 118 at 18% gives 118 / 1.18 = 100.
    return round2(total / (1.0 + rate_percent / 100.0));
}

} // namespace tax_rates
