#pragma once
// Money as the Billing page shows it: "₹ 1,234.50".

#include <QString>

#include <optional>

namespace billing_money {

// "₹ " and the amount rounded to paise, grouped in threes, two decimals; none
// shows as ₹ 0.00.
QString fmt(std::optional<double> amount);
// An amount typed by the user: commas removed, blanks trimmed, rounded to
// paise; none for text that is no finite number.
std::optional<double> parse(const QString& text);

} // namespace billing_money
