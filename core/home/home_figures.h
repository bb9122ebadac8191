#pragma once
// The engine home dashboard's figures: the company's name, cash and bank,
// party totals, this month's result, income and expense over aligned month
// ranges, the risk flags and the latest vouchers, plus the compact money
// text every amount on the dashboard is written in.
//
// A figure never throws: a read that fails is logged and gives zero or an
// empty list, so a fresh or damaged company still draws a page. The risk
// check also says when a check could not run, so the page never passes a
// failed check off as healthy books. Read-only; nothing is cached.

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/platform/database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace home {

// Both ends inclusive, ISO dates.
struct DateRange {
    QString start;
    QString end;
    bool operator==(const DateRange&) const = default;
};

// This month to date, last month to the same day, the same month last year
// to the same day.
struct MonthRanges {
    DateRange cur;
    DateRange lm;
    DateRange ly;
};

struct IncomeExpense {
    double income = 0.0;
    double expense = 0.0;
};

struct OverdrawnAccount {
    QString name;
    double net = 0.0; // below -0.01
};

struct RiskFlag {
    QString severity; // "bad" or "warn"
    QString text;
    QStringList target; // page labels, the first one the window has wins
};

struct RiskCheck {
    QVector<RiskFlag> flags;
    // Why a check could not run (the first such reason); empty when every
    // check ran.
    QString error;
};

struct RecentVoucher {
    QString voucher_date;
    QString voucher_type;
    QString voucher_number;
    QString narration; // null when none was stored
    double total_amount = 0.0;
};

// Sign, symbol, one blank, then the whole amount grouped by threes, or a
// two-decimal quotient with a suffix: " Cr" and " L" in the Indian style,
// " B", " M" and " K" otherwise ("₹ 2.50 L", "$ 1.50 K", "-₹ 1,500").
QString dashboard_money(double amount);

} // namespace home

class HomeFigures {
public:
    using Clock = std::function<QDate()>;

    // `today` gives the local calendar date; tests fix it.
    explicit HomeFigures(const CompanySession& session, Clock today = {});

    QDate today() const { return today_(); }

    QString company_name() const;
    // Net debit balance of the active bank and cash ledgers.
    double cash_bank() const;
    // Ledgers of the group of that name and of the groups below it, inactive
    // ones too; a balance on the other side counts against the total.
    double group_total(const QString& group_name, const QString& side) const;
    // This month's income less expense, 2 places.
    double net_this_month() const;
    home::MonthRanges month_ranges() const;
    home::IncomeExpense income_expense(const QString& start_iso, const QString& end_iso) const;
    // Active bank and cash ledgers in credit by more than 0.01, cash first.
    QVector<home::OverdrawnAccount> overdrawn_accounts() const;
    home::RiskCheck risk_flags() const;
    // The 8 newest live vouchers, newest first.
    QVector<home::RecentVoucher> recent_vouchers() const;

private:
    home::IncomeExpense read_income_expense(const QString& start_iso, const QString& end_iso) const;
    // Appends to `out` as it goes, so pairs found before a failure stay.
    void read_overdrawn(QVector<home::OverdrawnAccount>& out) const;

    CompanySession session_;
    Clock today_;
};
