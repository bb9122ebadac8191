#pragma once
// The database side of financial years: a company's FY start and the
// financial_years rows for the current and, near its end, the next FY.

#include "core/platform/date_format.h"

#include <QDate>
#include <QString>

class Database;

namespace fy_manager {

// The company's stored FY start, unchanged; "04-01" when the company has no
// row or an empty value.
QString company_fy_start(const Database& db, qint64 company_id);

// The first day of the company's financial year that holds `today`: where
// the screens' periods start by default.
QDate current_fy_start(const Database& db, qint64 company_id, const QDate& today = date_format::local_today());

// What a voucher dated `date` should say before it is posted: empty when the
// date lies in the financial year holding `today` or a later one, else
// "Dated 15-Apr-2025: this posts into FY 2025-26, an earlier financial year
// than the current one (2026-27)."
QString earlier_year_note(const Database& db, qint64 company_id, const QDate& date,
                          const QDate& today = date_format::local_today());

// Makes sure the financial_years row of the FY holding `today` exists, and the
// next FY's row too once `today` is within 60 days of the current FY's end.
// Existing rows are left as they are. One transaction.
void ensure_current_and_next(const Database& db, qint64 company_id,
                             const QDate& today = date_format::local_today());

} // namespace fy_manager
