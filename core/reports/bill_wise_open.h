#pragma once
// The Bill-wise Outstanding report's reading: the open bills of a group's
// parties found through the party index by their pending amount, so the
// report costs the open bills, not every bill the society ever raised.

#include "core/books/bill_wise.h"

// What BillWiseEngine::aging_by_bill gives for the same books, row for row
// and to the paisa. Throws UserError for an `as_of` that is not a plain
// "YYYY-MM-DD" calendar date.
BillAging open_bills_aging(const Database& db, qint64 company_id, const QString& as_of,
                           const QString& group_name = bill_wise::DEBTORS);
