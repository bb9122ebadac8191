#pragma once
// Cash-flow planning in half-month periods: the cash and bank position now,
// the open receivables and payables split into the vital few (placed by the
// user in the period they expect the money to move) and the tail (spread
// evenly), and the projection. The user's placements are stored per company,
// party ledger and direction in `cashflow_expectations`.

#include "core/platform/actor.h"
#include "core/reports/reports_engine.h"

#include <QHash>
#include <QPair>

struct CashflowOpenItem {
    qint64 ledger_id = 0;
    QString party;
    double amount = 0.0; // 2 places, above 0.01
};

struct ParetoSplit {
    QVector<CashflowOpenItem> vital; // largest first
    double tail = 0.0;               // 2 places
    double total = 0.0;              // 2 places
};

struct CashflowOpenItems {
    ParetoSplit in;  // receivables
    ParetoSplit out; // payables
};

struct CashflowPeriod {
    QString start;
    QString end;
    QString label; // e.g. "16–31 Mar 25"
};

// (ledger id, "IN" or "OUT") -> the stored period start.
using CashflowExpectations = QHash<QPair<qint64, QString>, QString>;

struct CashflowForecastRow {
    QString label;
    double inflow = 0.0; // all 2 places
    double outflow = 0.0;
    double net = 0.0;
    double closing = 0.0;
};

struct CashflowForecastReport {
    QString as_of;
    double opening = 0.0;
    QVector<CashflowForecastRow> rows;
    double unscheduled_in = 0.0;
    double unscheduled_out = 0.0;
    double tail_in = 0.0;
    double tail_out = 0.0;
};

class CashflowPlanner {
public:
    // Storing a placement needs "edit_accounts" of the session's actor (a
    // signed-in society user, or the books' owner when the engine runs alone).
    explicit CashflowPlanner(const CompanySession& session) : engine_(session) {}

    // Active cash and bank ledgers' combined balance at the end of `as_of`,
    // debit positive, 2 places.
    double opening_cash(const QString& as_of) const;
    // The largest items, largest first, up to the one at which their running
    // sum reaches `frac` of the total less 0.01; the rest is the tail.
    static ParetoSplit pareto(QVector<CashflowOpenItem> items, double frac = 0.8);
    // Debtors in debit and creditors in credit by more than 0.01 at `as_of`.
    CashflowOpenItems cashflow_open_items(const QString& as_of) const;
    // Half-months (1-15, 16-end) of `months` calendar months from the as-of
    // month, leaving out a half that ended before `as_of`. Throws UserError
    // for a malformed date.
    static QVector<CashflowPeriod> cashflow_periods(const QString& as_of, int months = 4);
    CashflowExpectations cashflow_get_expectations() const;
    // Stores (or, with an empty period start, clears) one placement and
    // commits. Refused with a UserError: a kind other than "IN"/"OUT", a
    // ledger the company does not hold, a period start that is not a date.
    void cashflow_set_expectation(qint64 ledger_id, const QString& kind, const QString& period_start = {}) const;
    CashflowForecastReport cashflow_forecast(const QString& as_of, int months = 4) const;
    // The same projection of open items already read at `as_of` (a screen
    // that shows them as well reads them once).
    CashflowForecastReport cashflow_forecast(const QString& as_of, int months, const CashflowOpenItems& items) const;

private:
    ReportsEngine engine_;
};

// The plan's export (core/reports/report_export.h).
struct ReportExport;
namespace report_export {
ReportExport cash_flow_export(const CashflowForecastReport& report);
} // namespace report_export
