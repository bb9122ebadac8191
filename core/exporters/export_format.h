#pragma once
// Texts shared by both report writers.

#include <QString>

struct CompanyRecord;

namespace exporters {

// An amount as "1,234,567.89": groups of three, two decimals, a leading "-"
// when negative, whatever the locale. NaN and infinities are refused with a
// UserError.
QString _fmt(double v);

// The company's `name`, "Company" when the record has none.
QString company_name(const CompanyRecord& company);

// The first `n` code points of `text` (a surrogate pair is never split).
QString cut(const QString& text, int n);

} // namespace exporters
