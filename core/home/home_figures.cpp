/*
 * Computes the home dashboard's amounts, warnings and latest vouchers from the session's database
 * and account tree, and formats money for them. Single figures run their reads through guarded,
 * which turns an exception into a log line and a fallback value. The private read_income_expense
 * and read_overdrawn let errors through instead, so the risk check can tell a failed read from a
 * zero. Balances are brought to one sign, debit positive, before they are added or compared, and
 * thresholds are tested in cents. Dates come from the injected clock and travel as ISO text.
 */
#include "core/home/home_figures.h"

#include "core/books/party_groups.h"
#include "core/country/i18n.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/reports/reports_aging.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

namespace home {

namespace {

// Thousands grouping of a whole number's digits.
QString grouped(const QString& digits)
{
    // Works from the right, so an insertion never shifts a place still to be visited: "1234567"
    // gets a comma at 4, then at 1, giving "1,234,567". Three digits or fewer pass unchanged. The
    // digits must come without a sign.
    QString out = digits;
    for (qsizetype i = out.size() - 3; i > 0; i -= 3)
        out.insert(i, QLatin1Char(','));
    return out;
}

} // namespace

QString dashboard_money(double amount)
{
    // These defaults stand when the settings cannot be read.
    QString symbol = QStringLiteral("\u20B9");
    bool indian = true;
    try {
        // Both settings are read before either is stored, so a failure in the second cannot pair a
        // foreign symbol with Indian units.
        const QString sym = i18n::currency_symbol();
        const QString locale = i18n::display_locale();
        symbol = sym;
        indian = locale == QLatin1String("IN");
    } catch (const std::exception& e) {
        qWarning().noquote() << "Home dashboard: the money format could not be read; using the Indian one:"
                             << error_text(e);
    }
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    // The default rounding mode sends exact halves to the even neighbour.
    const double n = std::fabs(std::nearbyint(amount));
    // A unit and the suffix its quotient gets. Each table must run from the largest unit down,
    // because the first one that fits is taken.
    struct Step {
        double unit;
        const char* suffix;
    };
    static constexpr Step INDIAN[] = {{1e7, " Cr"}, {1e5, " L"}};
    static constexpr Step OTHER[] = {{1e9, " B"}, {1e6, " M"}, {1e3, " K"}};
    QString number;
    // In the Indian style 250000 misses 1e7, fits 1e5 and becomes "2.50 L"; in the other style it
    // misses 1e9 and 1e6 and becomes "250.00 K".
    for (const Step& s : indian ? std::span<const Step>(INDIAN) : std::span<const Step>(OTHER)) {
        if (n >= s.unit) {
            number = QString::number(n / s.unit, 'f', 2) + QLatin1String(s.suffix);
            break;
        }
    }
    // Still empty means the amount is below the smallest unit. In the Indian style that leaves at
    // most five digits, where grouping by threes and Indian grouping look the same (99,999).
    if (number.isEmpty())
        number = grouped(QString::number(n, 'f', 0));
    return sign + symbol + QLatin1Char(' ') + number;
}

} // namespace home

using namespace home;

namespace {

// Income counts credit less debit and expense debit less credit, so a reversing line lowers its
// own side. COALESCE turns the NULL sum of a period without lines into 0. Both dates are inclusive
// and are bound as ISO text.
const QString INCOME_EXPENSE_SQL = QStringLiteral(
    "SELECT COALESCE(SUM(CASE WHEN g.nature = 'INCOME' THEN vl.cr_amount - vl.dr_amount END), 0), "
    "COALESCE(SUM(CASE WHEN g.nature = 'EXPENSE' THEN vl.dr_amount - vl.cr_amount END), 0) "
    "FROM voucher_lines vl "
    "JOIN vouchers v ON v.id = vl.voucher_id "
    "JOIN ledgers l ON l.id = vl.ledger_id "
    "JOIN account_groups g ON g.id = l.group_id "
    "WHERE v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_date >= ? AND v.voucher_date <= ? "
    "AND g.nature IN ('INCOME', 'EXPENSE')");

// Rethrows the stored exception to reach its message, since an exception_ptr cannot be inspected
// directly. Anything not derived from std::exception gets a fixed text.
QString reason_of(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_text(e);
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

void log_failure(const char* figure, const QString& reason)
{
    qWarning().noquote() << QStringLiteral("Home dashboard: %1 could not be read: %2").arg(QLatin1String(figure), reason);
}

// Runs a read; on any error logs it and gives the fallback.
template <class T, class F>
T guarded(const char* figure, T fallback, F&& read)
{
    // The read must do its database work inside the callable; whatever is evaluated before the
    // call is outside this protection.
    try {
        return read();
    } catch (...) {
        log_failure(figure, reason_of(std::current_exception()));
        return fallback;
    }
}

// Debit is positive: 500 "Dr" gives 500, and 500 of any other type gives -500.
double signed_balance(const LedgerBalance& b) { return b.type == QLatin1String("Dr") ? b.balance : -b.balance; }

QString iso(const QDate& d) { return d.toString(Qt::ISODate); }

} // namespace

// An empty clock is replaced here, so today_ can be called without a check. It is asked anew for
// every figure, which lets a long-running window follow the date past midnight.
HomeFigures::HomeFigures(const CompanySession& session, Clock today)
    : session_(session), today_(today ? std::move(today) : Clock([] { return date_format::local_today(); }))
{
}

QString HomeFigures::company_name() const
{
    return guarded("the company name", QStringLiteral("Company"), [&] {
        const std::optional<Row> row =
            session_.db.execute(QStringLiteral("SELECT name FROM companies WHERE id = ?"), {session_.company_id})
                .fetchone();
        return row ? (*row)[0].toString() : QStringLiteral("Company");
    });
}

double HomeFigures::cash_bank() const
{
    // A listed ledger with no entry among the balances adds nothing. Overdrafts are subtracted:
    // 900 Dr and 200 Cr give 700.
    return guarded("cash and bank", 0.0, [&] {
        const QVector<PickListEntry> ledgers = session_.tree->get_bank_cash_ledgers();
        const QHash<qint64, LedgerBalance> balances = session_.tree->get_all_ledger_balances();
        double sum = 0.0;
        for (const PickListEntry& l : ledgers) {
            const auto it = balances.constFind(l.id);
            if (it != balances.constEnd())
                sum += signed_balance(*it);
        }
        return sum;
    });
}

double HomeFigures::group_total(const QString& group_name, const QString& side) const
{
    return guarded("a party total", 0.0, [&] {
        // The outer text has one placeholder and the party_groups fragment takes the other two,
        // which is why the company id is bound twice, ahead of the group name. The order of the
        // values must match that.
        const QVector<Row> ids = session_.db
                                     .execute(QStringLiteral("SELECT l.id FROM ledgers l WHERE l.company_id = ? "
                                                             "AND l.group_id IN ")
                                                  + party_groups::ids_under_named(),
                                              {session_.company_id, session_.company_id, group_name})
                                     .rows();
        const QHash<qint64, LedgerBalance> balances = session_.tree->get_all_ledger_balances();
        double sum = 0.0;
        for (const Row& r : ids) {
            const auto it = balances.constFind(r[0].toLongLong());
            if (it != balances.constEnd())
                sum += it->type == side ? it->balance : -it->balance;
        }
        return sum;
    });
}

double HomeFigures::net_this_month() const
{
    // Uses the throwing read, so a failure is logged under this figure's name and not as an income
    // and expense failure.
    return guarded("this month's result", 0.0, [&] {
        const DateRange cur = month_ranges().cur;
        const IncomeExpense ie = read_income_expense(cur.start, cur.end);
        return round2(ie.income - ie.expense);
    });
}

MonthRanges HomeFigures::month_ranges() const
{
    // The clock is asked once, so the three ranges cannot straddle midnight.
    const QDate today = today_();
    const int d = today.day();
    // The same day of another month, held to that month's length: from 31 March, last month ends
    // on 28 or 29 February, and from 29 February 2024, last year's range ends on 2023-02-28.
    const auto md = [d](int year, int month) {
        const QDate first(year, month, 1);
        return DateRange{iso(first), iso(QDate(year, month, std::min(d, first.daysInMonth())))};
    };
    // January steps back to December of the year before.
    const int lm_year = today.month() == 1 ? today.year() - 1 : today.year();
    const int lm_month = today.month() == 1 ? 12 : today.month() - 1;
    return {DateRange{iso(QDate(today.year(), today.month(), 1)), iso(today)}, md(lm_year, lm_month),
            md(today.year() - 1, today.month())};
}

IncomeExpense HomeFigures::read_income_expense(const QString& start_iso, const QString& end_iso) const
{
    // Throws when the query fails; income_expense and net_this_month wrap it where a zero is
    // wanted.
    const std::optional<Row> row =
        session_.db.execute(INCOME_EXPENSE_SQL, {session_.company_id, start_iso, end_iso}).fetchone();
    if (!row)
        return {};
    return {(*row)[0].toDouble(), (*row)[1].toDouble()};
}

IncomeExpense HomeFigures::income_expense(const QString& start_iso, const QString& end_iso) const
{
    return guarded("income and expense", IncomeExpense{}, [&] { return read_income_expense(start_iso, end_iso); });
}

void HomeFigures::read_overdrawn(QVector<OverdrawnAccount>& out) const
{
    const QVector<PickListEntry> ledgers = session_.tree->get_bank_cash_ledgers();
    const QHash<qint64, LedgerBalance> balances = session_.tree->get_all_ledger_balances();
    for (const PickListEntry& l : ledgers) {
        const auto it = balances.constFind(l.id);
        if (it == balances.constEnd())
            continue;
        const double net = signed_balance(*it);
        // One cent of credit is tolerated: -0.01 is -1 cent and passes, -0.02 is -2 and is
        // reported.
        if (to_cents(net) < -1)
            out.append(OverdrawnAccount{l.name.isNull() ? QStringLiteral("Account") : l.name, net});
    }
}

QVector<OverdrawnAccount> HomeFigures::overdrawn_accounts() const
{
    // Kept outside the try, so accounts appended before an error are still returned.
    QVector<OverdrawnAccount> out;
    try {
        read_overdrawn(out);
    } catch (...) {
        log_failure("the overdrawn accounts", reason_of(std::current_exception()));
    }
    return out;
}

RiskCheck HomeFigures::risk_flags() const
{
    // The checks run one after another, each in its own try, so one that fails does not stop the
    // next.
    RiskCheck out;
    // Call this only from a catch block: it reads the exception being handled. Every failure is
    // logged, but only the first reason goes to the page.
    const auto failed = [&out](const char* check) {
        const QString reason = reason_of(std::current_exception());
        log_failure(check, reason);
        if (out.error.isEmpty())
            out.error = reason;
    };
    const QString today = iso(today_());
    const MonthRanges ranges = month_ranges();

    try {
        // More than one cent must separate the two: expense 100.02 against income 100.00 raises
        // the flag, 100.01 does not.
        const IncomeExpense ie = read_income_expense(ranges.cur.start, ranges.cur.end);
        // Compared in cents, so sums of many lines carry no binary noise.
        if (to_cents(ie.expense) - to_cents(ie.income) > 1)
            out.flags.append(RiskFlag{QStringLiteral("bad"),
                              QStringLiteral("Spending is ahead of income this month by ")
                                  + dashboard_money(ie.expense - ie.income),
                              {QStringLiteral("P & L"), QStringLiteral("Trial Balance")}});
    } catch (...) {
        failed("the spending check");
    }

    QVector<OverdrawnAccount> overdrawn;
    try {
        read_overdrawn(overdrawn);
    } catch (...) {
        failed("the overdrawn accounts check");
    }
    // Runs after a failed read too, so accounts found before the failure are flagged beside the
    // error.
    for (const OverdrawnAccount& a : overdrawn)
        out.flags.append(RiskFlag{QStringLiteral("bad"), a.name + QStringLiteral(" is overdrawn (") + dashboard_money(a.net) + ")",
                          {QStringLiteral("Ledger Balances"), QStringLiteral("Bank Book"), QStringLiteral("Cash Book")}});

    try {
        const PartyAging aging{ReportsEngine(session_)};
        // Adds one warning for a report whose total beyond 90 days exceeds one cent.
        const auto old_flag = [&out](const AgingReport& r, const char* what, const char* page) {
            const double over90 = r.totals.b90p;
            if (to_cents(over90) <= 1)
                return;
            // The first row is named as the largest, so the wording depends on the order in which
            // the report gives its rows. Without rows or a name the tail is left out.
            const QString top = r.rows.isEmpty() ? QString() : r.rows.front().ledger;
            const QString tail = top.isEmpty() ? QString() : QString(QStringLiteral(" \u2014 ") + top + " the largest");
            out.flags.append(RiskFlag{QStringLiteral("warn"),
                              dashboard_money(over90) + QLatin1Char(' ') + QLatin1String(what)
                                  + QStringLiteral(" overdue beyond 90 days") + tail,
                              {QString::fromLatin1(page)}});
        };
        // Both reports share one try: when the receivables fail, the payables are not tried, and
        // when the payables fail, a receivables flag already added stays.
        old_flag(aging.receivables_aging(today), "receivable", "Receivables Aging");
        old_flag(aging.payables_aging(today), "payable", "Payables Aging");
    } catch (...) {
        failed("the aging check");
    }
    return out;
}

QVector<RecentVoucher> HomeFigures::recent_vouchers() const
{
    // The id settles the order of vouchers with the same date, later entries first.
    return guarded("the recent vouchers", QVector<RecentVoucher>{}, [&] {
        QVector<RecentVoucher> out;
        for (const Row& r :
             session_.db
                 .execute(QStringLiteral("SELECT voucher_date, voucher_type, voucher_number, narration, total_amount "
                                         "FROM vouchers WHERE company_id = ? AND is_cancelled = 0 "
                                         "ORDER BY voucher_date DESC, id DESC LIMIT 8"),
                          {session_.company_id})
                 .rows())
            out.append(RecentVoucher{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toDouble()});
        return out;
    });
}
