#pragma once
// The bill-wise outstanding's export (core/reports/report_export.h): the
// bills with their age and pending amounts, the age buckets on the sheet,
// and the total.

struct BillAging;
struct ReportExport;
namespace report_export {

ReportExport bill_wise_aging_export(const BillAging& report);
} // namespace report_export
