/*
 * Turns typed text into a rounded amount; commas go wherever they stand, so "1,23,456.5" and
 * "123,456.5" both give 123456.5.
 */
#include "app/pages/billing/billing_money.h"

#include "core/platform/money.h"

#include <cmath>

namespace billing_money {

std::optional<double> parse(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return round2(v);
}

} // namespace billing_money
