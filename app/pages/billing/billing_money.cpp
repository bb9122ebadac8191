#include "app/pages/billing/billing_money.h"

#include "app/pages/common/register_common.h"
#include "core/platform/money.h"

#include <cmath>

namespace billing_money {

QString fmt(std::optional<double> amount) { return register_ui::rupees(round2(amount.value_or(0.0)) + 0.0, 2); }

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
