#pragma once
// The Bill-wise Outstanding report's reading: the open bills of a group's
// parties found through an index of the open bills alone, in the report's
// order, so the report costs the open bills, not every bill the society
// ever raised, and a screenful of it costs that screenful.

#include "core/books/bill_wise.h"

// What BillWiseEngine::aging_by_bill gives for the same books, row for row
// and to the paisa. Throws UserError for an `as_of` that is not a plain
// "YYYY-MM-DD" calendar date.
BillAging open_bills_aging(const Database& db, qint64 company_id, const QString& as_of,
                           const QString& group_name = bill_wise::DEBTORS);

// The report's figures without its rows: how many open bills, the age
// buckets and the total, as open_bills_aging sums them.
struct OpenBillsSummary {
    QString as_of;
    QString group;
    qint64 count = 0;
    bill_wise::AgingBuckets buckets;
    double total = 0.0;
};
OpenBillsSummary open_bills_summary(const Database& db, qint64 company_id, const QString& as_of,
                                    const QString& group_name = bill_wise::DEBTORS);

// Rows [first, first + count) of open_bills_aging's rows, aged as of `as_of`;
// fewer past the end.
QVector<bill_wise::AgingRow> open_bills_window(const Database& db, qint64 company_id, const QString& as_of,
                                               const QString& group_name, qint64 first, qint64 count);
