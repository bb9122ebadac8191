/*
 * Forecasts cash by half-month from ledger balances at a date and stored expectations of when
 * larger dues will be paid. Balances of party ledgers become receivables and payables, each split
 * into large items that are scheduled one by one and a tail that is spread evenly. The forecast
 * starts from the cash and bank balance, places each large item in the period whose start date
 * equals its stored expectation, and carries a running position from period to period. That ISO
 * start date is the only link between expectations and periods, so both sides must write it alike.
 */
#include "core/reports/reports_cashflow.h"

#include "core/books/party_groups.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/books/ledger_sums.h"

#include <QDate>
#include <QLocale>

#include <algorithm>

namespace {

// Each ledger of the scope with its signed opening plus its live movement up
// to `as_of`, in ascending id: (id, name, party group or empty, balance).
struct ScopedBalance {
    qint64 id = 0;
    QString name;
    QString party_group;
    // Debit positive: money owed to the company is above zero, money it owes is below.
    double balance = 0.0;
};

// The movement is summed per ledger in one call and looked up by id, while the ledger query
// decides which ledgers appear. A ledger without lines therefore still comes out, with its opening
// balance alone.
QVector<ScopedBalance> balances(const ReportsEngine& e, const QString& as_of, LedgerScope scope)
{
    const QHash<qint64, SplitSums> moved = sum_ledger_lines(e.db(), e.company_id(), QString(), as_of, QString(), scope);
    // The same scope goes to the line sums and to this filter, so the two must select matching
    // ledgers. The LEFT JOIN below keeps cash and bank ledgers whose group has no party root; for
    // parties the NULL test drops them.
    const QString where = scope == LedgerScope::CashAndBank ? QStringLiteral("(l.is_bank = 1 OR l.is_cash = 1)")
                                                            : QStringLiteral("p.root IS NOT NULL");
    QVector<ScopedBalance> out;
    for (const Row& r : e.db()
                            .execute(QStringLiteral("SELECT l.id, l.name, p.root, l.opening_balance, l.opening_type "
                                                    "FROM ledgers l LEFT JOIN %1 p ON p.id = l.group_id "
                                                    "WHERE l.company_id = ? AND l.active = 1 AND %2 ORDER BY l.id")
                                         .arg(party_groups::roots_table(), where),
                                     {e.company_id()})
                            .rows()) {
        const SplitSums s = moved.value(r[0].toLongLong());
        // Both parts of the split are added together, as only the net movement matters here.
        const double movement = (s.dr[0] + s.dr[1]) - (s.cr[0] + s.cr[1]);
        out.append({r[0].toLongLong(), r[1].toString(), r[2].toString(),
                    ReportsEngine::opening_of(r[3], r[4]).net() + movement});
    }
    return out;
}

} // namespace

double CashflowPlanner::opening_cash(const QString& as_of) const
{
    double total = 0.0;
    for (const ScopedBalance& b : balances(engine_, as_of, LedgerScope::CashAndBank))
        total += b.balance;
    return round2(total);
}

// Takes items from the largest down until they reach the share `frac` of the total; the item that
// crosses the mark is still included. With 600, 300 and 100 at 0.8 the mark is 799.99, so 600 and
// 300 are vital and the tail is 100. No items give an empty list and a zero tail.
ParetoSplit CashflowPlanner::pareto(QVector<CashflowOpenItem> items, double frac)
{
    // Stable, so equal amounts keep the order they came in and the split is repeatable.
    std::stable_sort(items.begin(), items.end(),
                     [](const CashflowOpenItem& a, const CashflowOpenItem& b) { return a.amount > b.amount; });
    ParetoSplit out;
    double total = 0.0;
    for (const CashflowOpenItem& i : items)
        total += i.amount;
    out.total = round2(total);
    double running = 0.0;
    for (const CashflowOpenItem& i : items) {
        out.vital.append(i);
        running += i.amount;
        // The 0.01 lets a sum that falls a hair short through floating point still count as
        // reaching the mark.
        if (running >= frac * out.total - 0.01)
            break;
    }
    out.tail = round2(out.total - running);
    return out;
}

CashflowOpenItems CashflowPlanner::cashflow_open_items(const QString& as_of) const
{
    QVector<CashflowOpenItem> receivables, payables;
    for (const ScopedBalance& b : balances(engine_, as_of, LedgerScope::Parties)) {
        // Rounded before the tests, so a balance of exactly 0.01 either way is left out and 0.02
        // is kept. A debtor in credit or another party in debit appears on neither side.
        const double balance = round2(b.balance);
        const bool debtor = b.party_group == party_groups::DEBTORS;
        if (debtor && balance > 0.01)
            receivables.append({b.id, b.name, balance});
        else if (!debtor && balance < -0.01)
            payables.append({b.id, b.name, round2(-balance)});
    }
    return {pareto(receivables), pareto(payables)};
}

// Cuts each month into the 1st to 15th and the 16th to its last day. From 20 June with `months` 3
// the first half of June is skipped, leaving five periods; zero months give none.
QVector<CashflowPeriod> CashflowPlanner::cashflow_periods(const QString& as_of, int months)
{
    const QDate d = ReportsEngine::parse_date(as_of);
    const QLocale c = QLocale::c();
    QVector<CashflowPeriod> out;
    // Counting from the 1st keeps addMonths from shortening the day in a shorter month.
    const QDate first_of_month(d.year(), d.month(), 1);
    for (int m = 0; m < months; ++m) {
        const QDate month = first_of_month.addMonths(m);
        const QDate halves[2][2] = {{month, month.addDays(14)},
                                    {month.addDays(15), QDate(month.year(), month.month(), month.daysInMonth())}};
        for (const auto& h : halves) {
            // A half that contains `as_of` stays whole, with its usual start, so expectations
            // stored for it still match.
            if (h[1] < d)
                continue;
            out.append({h[0].toString(Qt::ISODate), h[1].toString(Qt::ISODate),
                        QStringLiteral("%1\u2013%2 %3").arg(h[0].day()).arg(h[1].day()).arg(c.toString(h[0], u"MMM yy"))});
        }
    }
    return out;
}

// Keyed by ledger and kind, so one ledger can hold both an IN and an OUT date. Dates of past
// periods are returned too.
CashflowExpectations CashflowPlanner::cashflow_get_expectations() const
{
    CashflowExpectations out;
    for (const Row& r : engine_.db()
                            .execute(QStringLiteral("SELECT ledger_id, kind, period_start FROM cashflow_expectations "
                                                    "WHERE company_id = ?"),
                                     {engine_.company_id()})
                            .rows())
        out.insert({r[0].toLongLong(), r[1].toString()}, r[2].toString());
    return out;
}

// Stores one date per ledger and kind, replacing an earlier one; an empty `period_start` removes
// it. The forecast counts the date only if it equals a period's start, such as 2025-06-16.
void CashflowPlanner::cashflow_set_expectation(qint64 ledger_id, const QString& kind,
                                               const QString& period_start) const
{
    require_permission(engine_.session().actor, QStringLiteral("edit_accounts"),
                       QStringLiteral("change the cash-flow plan"));
    if (kind != QLatin1String("IN") && kind != QLatin1String("OUT"))
        throw UserError(QStringLiteral("An expected payment is either IN or OUT, not '%1'.").arg(kind));
    // The parsed value is not used; the text is stored as it was given.
    if (!period_start.isEmpty())
        ReportsEngine::parse_date(period_start);
    Transaction tx(engine_.db());
    if (tx.execute(QStringLiteral("SELECT 1 FROM ledgers WHERE id = ? AND company_id = ?"),
                   {ledger_id, engine_.company_id()})
            .rows()
            .isEmpty())
        throw UserError(QStringLiteral("This ledger no longer exists."));
    if (period_start.isEmpty()) {
        tx.execute(QStringLiteral("DELETE FROM cashflow_expectations WHERE company_id = ? AND ledger_id = ? AND kind = ?"),
                   {engine_.company_id(), ledger_id, kind});
    } else {
        tx.execute(QStringLiteral("INSERT INTO cashflow_expectations (company_id, ledger_id, kind, period_start) "
                                  "VALUES (?, ?, ?, ?) ON CONFLICT (company_id, ledger_id, kind) DO UPDATE "
                                  "SET period_start = excluded.period_start, updated_at = datetime('now')"),
                   {engine_.company_id(), ledger_id, kind, period_start});
    }
    tx.commit();
}

CashflowForecastReport CashflowPlanner::cashflow_forecast(const QString& as_of, int months) const
{
    return cashflow_forecast(as_of, months, cashflow_open_items(as_of));
}

// Uses `items` as given, so they should have been read for the same `as_of`.
CashflowForecastReport CashflowPlanner::cashflow_forecast(const QString& as_of, int months,
                                                          const CashflowOpenItems& items) const
{
    CashflowForecastReport rep;
    rep.as_of = as_of;
    rep.opening = opening_cash(as_of);
    const QVector<CashflowPeriod> periods = cashflow_periods(as_of, months);
    const CashflowExpectations expected = cashflow_get_expectations();

    QHash<QString, int> period_of_start;
    for (int i = 0; i < periods.size(); ++i)
        period_of_start.insert(periods[i].start, i);
    QVector<double> inflow(periods.size(), 0.0), outflow(periods.size(), 0.0);
    auto place = [&](const ParetoSplit& side, const QString& kind, QVector<double>& into, double& unscheduled) {
        double left = 0.0;
        for (const CashflowOpenItem& item : side.vital) {
            // A missing expectation gives an empty string, which is no period's start, so the item
            // counts as unscheduled, as does one whose date lies outside the periods. Unscheduled
            // amounts are reported but enter no row.
            const auto it = period_of_start.constFind(expected.value({item.ledger_id, kind}));
            if (it != period_of_start.constEnd())
                into[*it] += item.amount;
            else
                left += item.amount;
        }
        unscheduled = round2(left);
    };
    place(items.in, QStringLiteral("IN"), inflow, rep.unscheduled_in);
    place(items.out, QStringLiteral("OUT"), outflow, rep.unscheduled_out);

    // Avoids a division by zero when there are no periods. Otherwise a tail of 1200 over five
    // periods adds 240 to each.
    const double divisor = periods.isEmpty() ? 1.0 : double(periods.size());
    const double share_in = items.in.tail / divisor;
    const double share_out = items.out.tail / divisor;
    double position = rep.opening;
    for (int i = 0; i < periods.size(); ++i) {
        CashflowForecastRow row;
        row.label = periods[i].label;
        row.inflow = round2(inflow[i] + share_in);
        row.outflow = round2(outflow[i] + share_out);
        row.net = round2(row.inflow - row.outflow);
        // Built from the rounded figures of the row, so each closing equals the one before plus
        // the net shown.
        position = round2(position + row.net);
        row.closing = position;
        rep.rows.append(std::move(row));
    }
    rep.tail_in = items.in.tail;
    rep.tail_out = items.out.tail;
    return rep;
}
