#pragma once
// The bill-wise outstanding's export (core/reports/report_export.h): the
// bills with their age and pending amounts, the age buckets on the sheet,
// and the total; with the parties' accounts (core/reports/party_accounts.h),
// what is on account and owed in all under the total, and the balances not
// all in open bills.

struct BillAging;
struct PartyAccounts;
struct ReportExport;
namespace report_export {

ReportExport bill_wise_aging_export(const BillAging& report, const PartyAccounts* accounts = nullptr);
} // namespace report_export
