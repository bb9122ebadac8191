#pragma once
// Amounts as the Billing page reads them from typed text.

#include <QString>

#include <optional>

namespace billing_money {

// An amount typed by the user: commas removed, blanks trimmed, rounded to
// paise; none for text that is no finite number.
std::optional<double> parse(const QString& text);

} // namespace billing_money
