#pragma once
// The read-only report service of one company: the frame every report family
// builds on (company scope, financial-year opening, the opening-balance rule)
// and the financial statements themselves. Other report families (books,
// aging, cash-flow planning, tax returns) are classes of their own, built on
// an engine: `LedgerBooks books(rpt); books.cash_book(...)`.
//
// Records are plain structs whose members carry the names the screens and
// exporters read. Amounts marked "2 places" are rounded with round2; the
// others are sums as the database gives them.

#include "core/books/company_session.h"
#include "core/reports/company_record.h"
#include "core/reports/report_export.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>

struct TrialBalanceRow {
    QString ledger;
    QString group;
    QString nature;
    double opening_dr = 0.0; // 2 places
    double opening_cr = 0.0;
    double txn_dr = 0.0;
    double txn_cr = 0.0;
    double closing_dr = 0.0;
    double closing_cr = 0.0;
    // The row that carries openings which do not agree among themselves: it
    // makes the columns agree, so it never makes the books balanced.
    bool opening_gap = false;
};

struct ProfitAndLossLine {
    QString ledger;
    double dr = 0.0; // the period's debits, unrounded
    double cr = 0.0;
    QString group;
    double amount = 0.0; // 2 places: cr - dr for income, dr - cr for expenses
};

struct ProfitAndLossReport {
    QVector<ProfitAndLossLine> income;
    QVector<ProfitAndLossLine> expenses;
    double total_income = 0.0;
    double total_expense = 0.0;
    double net_profit = 0.0;
    QString from_date;
    QString to_date;

    // The net result as it is shown: "Net Profit" or "Net Loss", and its
    // amount, never negative (the caption carries the sign).
    QString net_caption() const;
    double net_amount() const;
};

// What the trial balance or the balance sheet as on a day says beside its
// figures, on the page and in its exports alike.
struct StatementNotes {
    // The warning of openings that do not agree; empty when they do.
    QString opening_difference;
    // What a layer above the books says the report leaves out (a society's
    // open demands, booked only when paid); empty when nothing.
    QString left_out;
    // Those that are there, in that order.
    QStringList lines() const;
};

struct BalanceSheetLine {
    QString ledger;
    QString group;
    double balance = 0.0; // 2 places, never negative
    QString side;         // "Dr" or "Cr"
};

struct BalanceSheetReport {
    QVector<BalanceSheetLine> assets;
    QVector<BalanceSheetLine> liabilities; // ledgers, then the profit lines and any opening difference
    double total_assets = 0.0;
    double total_liabilities = 0.0;
    double period_pnl = 0.0;
    double prior_pnl = 0.0;
    double total_income = 0.0;
    double total_expense = 0.0;
    // Debit openings less credit openings (2 places); when not zero, a line of
    // that name stands on the side that balances the sheet.
    double opening_difference = 0.0;
    QString as_of;
    // What the sheet says beside its figures.
    StatementNotes notes;
};

// The four age buckets shared by both agings, the bill-wise list and the
// exporters.
struct AgingBuckets {
    double b0_30 = 0.0;
    double b31_60 = 0.0;
    double b61_90 = 0.0;
    double b90p = 0.0;
};

struct AgingRow {
    QString ledger;
    double b0_30 = 0.0; // 2 places
    double b31_60 = 0.0;
    double b61_90 = 0.0;
    double b90p = 0.0;
    double total = 0.0; // the unrounded buckets summed, then rounded
};

struct AgingReport {
    QString as_of;
    QVector<AgingRow> rows; // largest total first
    AgingBuckets totals;    // no grand total: consumers add the four
    // What the report says under its figures: what is on account, what is
    // not in the books, and what the parties owe in all
    // (report_export::owed_notes).
    QList<report_export::Note> notes;
};

// A voucher of the day book: a list entry (core/books/voucher_engine.h),
// never a cancelled one.
using DayBookEntry = VoucherListEntry;

// An opening balance by the rule every report follows: its absolute value,
// a debit when the type is exactly "Dr", a credit when exactly "Cr", nothing
// for any other type.
struct OpeningBalance {
    double dr = 0.0;
    double cr = 0.0;
    double net() const { return dr - cr; }
};

class ReportsEngine {
public:
    // Reads the company's financial-year start once; "04-01" when the row is
    // missing or the value empty.
    explicit ReportsEngine(const CompanySession& session);

    // The tax heads of the GST returns, in record order.
    static constexpr std::array<const char*, 3> GST_TYPES{"IGST", "CGST", "SGST"};
    static constexpr const char* RETAINED_BF = "Retained Earnings (b/f)";
    static constexpr const char* PERIOD_PROFIT = "Profit/Loss for the period";
    static constexpr const char* RETAINED_EARLIER = "Retained Earnings (earlier years)";
    static constexpr const char* RESERVES_GROUP = "Reserves & Surplus";
    static constexpr const char* OPENING_DIFFERENCE = "Difference in opening balances";

    const CompanySession& session() const { return session_; }
    const Database& db() const { return session_.db; }
    qint64 company_id() const { return session_.company_id; }
    const QString& fy_start() const { return fy_start_; }

    static OpeningBalance opening_of(const QVariant& opening_balance, const QVariant& opening_type);
    // Debit openings less credit openings over every ledger of the company,
    // 2 places: what the trial balance and the balance sheet carry as the
    // difference in opening balances.
    double opening_difference() const;
    // The warning of books whose openings differ by `opening_difference`
    // (debits less credits): "⚠ Opening balances differ: debits exceed
    // credits by ₹ 500.00". Empty when they agree.
    static QString opening_difference_note(double opening_difference);
    // What the trial balance or the balance sheet (report_notes'
    // TRIAL_BALANCE, BALANCE_SHEET) as on a day says beside its figures.
    StatementNotes statement_notes(const QString& report, double opening_difference, const QString& as_of) const;

    // An ISO date, or UserError naming the text.
    static QDate parse_date(const QString& iso);

    // First day of the financial year holding `as_of`. Throws UserError for a
    // malformed date.
    QString fy_open(const QString& as_of) const;
    // Profit of every nominal posting dated before `fy_open` (income credits
    // less debits, less expense debits less credits), inactive ledgers
    // included, opening balances not; 2 places.
    double prior_fy_pnl(const QString& fy_open) const;

    CompanyRecord get_company() const;
    // Live vouchers dated in the period, by date then id; `voucher_type` empty
    // means every type.
    QVector<DayBookEntry> day_book(const QString& from_date, const QString& to_date,
                                   const QString& voucher_type = {}) const;

    // As on a date: real ledgers carry every posting, nominal ledgers only the
    // current financial year's; earlier years' profit is one last row.
    QVector<TrialBalanceRow> trial_balance(const QString& as_of) const;
    ProfitAndLossReport profit_and_loss(const QString& from_date, const QString& to_date) const;
    BalanceSheetReport balance_sheet(const QString& as_of) const;

private:
    CompanySession session_;
    QString fy_start_;
};

// The financial statements' exports (core/reports/report_export.h).
struct ReportExport;
namespace report_export {
ReportExport trial_balance_export(const QVector<TrialBalanceRow>& rows, const QString& as_of,
                                  const QStringList& notes = {});
ReportExport profit_and_loss_export(const ProfitAndLossReport& report);
ReportExport balance_sheet_export(const BalanceSheetReport& report);
} // namespace report_export
