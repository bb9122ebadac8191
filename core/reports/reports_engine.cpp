#include "core/reports/reports_engine.h"

#include "core/platform/errors.h"
#include "core/platform/kept.h"
#include "core/books/fy.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"
#include "core/reports/report_notes.h"
#include "core/books/ledger_sums.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <memory>
#include <utility>
#include <tuple>
#include <vector>

namespace {

const QString DR = QStringLiteral("Dr");
const QString CR = QStringLiteral("Cr");

bool is_nominal(const QString& nature)
{
    return nature == QLatin1String("INCOME") || nature == QLatin1String("EXPENSE");
}

// One ledger's amounts as the financial statements need them: every live
// posting up to the as-on date, and of an income or expense ledger the part
// of it dated before the financial-year opening.
struct LedgerSums {
    QString ledger;
    QString group;
    QString nature;
    bool active = true;
    OpeningBalance opening;
    double upto_dr = 0.0;
    double upto_cr = 0.0;
    double prior_dr = 0.0;
    double prior_cr = 0.0;
};

// A row's opening balance by ReportsEngine::opening_of, its amount read
// without a QVariant when it is stored as a number.
OpeningBalance opening_in(const RowReader& r, int balance, int type)
{
    const RowReader::Cell kind = r.cell(balance);
    if (kind != RowReader::Cell::integer && kind != RowReader::Cell::real)
        return ReportsEngine::opening_of(r.value(balance), r.value(type));
    const double amount = std::abs(r.real(balance));
    const QByteArrayView side = r.utf8(type);
    if (side == QByteArrayView("Dr"))
        return {amount, 0.0};
    if (side == QByteArrayView("Cr"))
        return {0.0, amount};
    return {};
}

// Every ledger of the company, active or not, ordered by nature, group name,
// ledger name, with its postings up to `as_of`, split at `fy_open` for the
// income and expense ledgers (the part before the opening is read of those
// alone; another ledger's is left at 0).
QVector<LedgerSums> read_ledger_sums(const Database& db, qint64 company, const QString& as_of, const QString& fy_open)
{
    // Unsplit, every ledger's sums up to a date no voucher lies past are
    // its few kept totals.
    const QHash<qint64, SplitSums> upto = sum_ledger_lines(db, company, QString(), as_of, QString(), LedgerScope::All);
    const QHash<qint64, SplitSums> nominal =
        sum_ledger_lines(db, company, QString(), as_of, fy_open, LedgerScope::Nominal);
    // Ordered here rather than by the query: SQLite's sort of a township's
    // joined rows costs several times their read. Each text is compared by
    // its UTF-8 bytes, as SQLite's own order compares them; the few groups
    // are ranked once, by nature and then name.
    std::map<std::pair<QByteArray, QByteArray>, int> group_ranks;
    std::vector<const int*> group_rank;
    std::vector<QByteArray> names;
    QVector<LedgerSums> read;
    SharedTexts texts;
    RowReader r(db,
                QStringLiteral("SELECT l.id, l.name, g.name, g.nature, l.active, l.opening_balance, "
                               "l.opening_type FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                               "WHERE l.company_id = ?"),
                {company});
    while (r.next()) {
        const QByteArrayView name = r.utf8(1), group = r.utf8(2), nature = r.utf8(3);
        auto rank = group_ranks.find({QByteArray::fromRawData(nature.data(), nature.size()),
                                      QByteArray::fromRawData(group.data(), group.size())});
        if (rank == group_ranks.end())
            rank = group_ranks.emplace(std::pair{nature.toByteArray(), group.toByteArray()}, 0).first;
        group_rank.push_back(&rank->second);
        names.push_back(name.toByteArray());
        LedgerSums& s = read.emplaceBack();
        s.group = texts.text(group);
        s.nature = texts.text(nature);
        s.active = r.integer(4) != 0;
        s.opening = opening_in(r, 5, 6);
        const qint64 id = r.integer(0);
        const SplitSums t = is_nominal(s.nature) ? nominal.value(id) : upto.value(id);
        s.upto_dr = t.dr[0] + t.dr[1];
        s.upto_cr = t.cr[0] + t.cr[1];
        s.prior_dr = t.dr[0];
        s.prior_cr = t.cr[0];
    }
    int next_rank = 0;
    for (auto& [key, rank] : group_ranks)
        rank = next_rank++;
    std::vector<int> order(read.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int ra = *group_rank[size_t(a)], rb = *group_rank[size_t(b)];
        return ra != rb ? ra < rb : names[size_t(a)] < names[size_t(b)];
    });
    QVector<LedgerSums> out;
    out.reserve(read.size());
    for (const int i : order) {
        LedgerSums& s = read[i];
        s.ledger = QString::fromUtf8(names[size_t(i)]);
        out.append(std::move(s));
    }
    return out;
}

// read_ledger_sums, kept beside the connection: a refresh at the same date
// over a file nobody has changed since reads none of it again, and the
// balance sheet at the trial balance's date shares its read.
QVector<LedgerSums> ledger_sums(const Database& db, qint64 company, const QString& as_of, const QString& fy_open)
{
    thread_local Kept<std::tuple<qint64, QString, QString>, QVector<LedgerSums>, 1> kept;
    return kept.get(db.connect(), {company, as_of, fy_open}, [&] { return read_ledger_sums(db, company, as_of, fy_open); });
}

// Earlier years' profit out of the same sums: the one figure both the trial
// balance and the balance sheet show.
double prior_profit(const QVector<LedgerSums>& sums)
{
    double profit = 0.0;
    for (const LedgerSums& s : sums)
        if (is_nominal(s.nature))
            profit += s.prior_cr - s.prior_dr;
    return round2(profit);
}

BalanceSheetLine profit_line(const char* name, double pnl)
{
    return {QString::fromUtf8(name), QString::fromUtf8(ReportsEngine::RESERVES_GROUP), std::abs(pnl),
            pnl >= 0 ? CR : DR};
}

double signed_total(const QVector<BalanceSheetLine>& lines, const QString& natural_side)
{
    double total = 0.0;
    for (const BalanceSheetLine& l : lines)
        total += l.side == natural_side ? l.balance : -l.balance;
    return total;
}

// Debit openings less credit openings over every ledger: what the books were
// given out of balance before the first voucher; 2 places.
double openings_net(const QVector<LedgerSums>& sums)
{
    double net = 0.0;
    for (const LedgerSums& s : sums)
        net += s.opening.net();
    return round2(net);
}

// Lines whose balance is contrary to their side go over to the other side,
// where that balance is at home (a loss among the assets, an overdraft among
// the liabilities).
void move_contrary_lines(QVector<BalanceSheetLine>& from, const QString& natural_side, QVector<BalanceSheetLine>& to)
{
    QVector<BalanceSheetLine> kept;
    for (BalanceSheetLine& l : from)
        (l.side == natural_side ? kept : to).append(std::move(l));
    from = std::move(kept);
}

} // namespace

QString ProfitAndLossReport::net_caption() const
{
    return to_cents(net_profit) < 0 ? QStringLiteral("Net Loss") : QStringLiteral("Net Profit");
}

double ProfitAndLossReport::net_amount() const { return std::abs(net_profit); }

QVariant CompanyRecord::value(const QString& column) const
{
    const int i = columns.indexOf(column);
    return i < 0 ? QVariant() : values.at(i);
}

ReportsEngine::ReportsEngine(const CompanySession& session) : session_(session)
{
    const QString stored =
        session_.db.execute(QStringLiteral("SELECT fy_start FROM companies WHERE id=?"), {session_.company_id})
            .scalar()
            .toString();
    fy_start_ = stored.isEmpty() ? fy::DEFAULT : stored;
}

OpeningBalance ReportsEngine::opening_of(const QVariant& opening_balance, const QVariant& opening_type)
{
    const double amount = opening_balance.isNull() ? 0.0 : std::abs(opening_balance.toDouble());
    const QString type = opening_type.toString();
    if (type == DR)
        return {amount, 0.0};
    if (type == CR)
        return {0.0, amount};
    return {};
}

double ReportsEngine::opening_difference() const
{
    // The ledgers in the order the trial balance adds them.
    QVector<LedgerSums> openings;
    for (const Row& r : session_.db
                            .execute(QStringLiteral("SELECT l.opening_balance, l.opening_type FROM ledgers l "
                                                    "JOIN account_groups g ON g.id = l.group_id "
                                                    "WHERE l.company_id = ? ORDER BY g.nature, g.name, l.name"),
                                     {session_.company_id})
                            .rows()) {
        LedgerSums s;
        s.opening = opening_of(r[0], r[1]);
        openings.append(std::move(s));
    }
    return openings_net(openings);
}

QString ReportsEngine::opening_difference_note(double opening_difference)
{
    const double gap = round2(opening_difference);
    if (to_cents(gap) == 0)
        return {};
    return QStringLiteral("\u26A0 Opening balances differ: %1 exceed %2 by %3")
        .arg(gap > 0 ? QStringLiteral("debits") : QStringLiteral("credits"),
             gap > 0 ? QStringLiteral("credits") : QStringLiteral("debits"), fmt_money(std::abs(gap)));
}

QStringList StatementNotes::lines() const
{
    QStringList out;
    for (const QString* line : {&opening_difference, &left_out})
        if (!line->isEmpty())
            out << *line;
    return out;
}

StatementNotes ReportsEngine::statement_notes(const QString& report, double opening_difference,
                                              const QString& as_of) const
{
    return {opening_difference_note(opening_difference),
            report_notes::note(report, session_.db, session_.company_id, as_of)};
}

QDate ReportsEngine::parse_date(const QString& iso)
{
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    if (!d.isValid() || iso.size() != 10)
        throw UserError(QStringLiteral("'%1' is not a valid date (YYYY-MM-DD).").arg(iso));
    return d;
}

QString ReportsEngine::fy_open(const QString& as_of) const
{
    const QDate d = parse_date(as_of);
    return fy::fy_bounds(fy_start_, fy::fy_start_year(fy_start_, d)).first;
}

double ReportsEngine::prior_fy_pnl(const QString& fy_open) const
{
    return prior_profit(ledger_sums(session_.db, session_.company_id, fy_open, fy_open));
}

CompanyRecord ReportsEngine::get_company() const
{
    CompanyRecord rec;
    const Cursor c = session_.db.execute(QStringLiteral("SELECT * FROM companies WHERE id=?"), {session_.company_id});
    if (c.rows().isEmpty())
        return rec;
    rec.columns = c.columns();
    const Row& r = c.rows().first();
    for (int i = 0; i < r.size(); ++i)
        rec.values.append(r[i]);
    return rec;
}

QVector<DayBookEntry> ReportsEngine::day_book(const QString& from_date, const QString& to_date,
                                              const QString& voucher_type) const
{
    QString sql = QStringLiteral(
        "SELECT id, voucher_date, voucher_number, voucher_type, narration, reference, total_amount FROM vouchers "
        "WHERE company_id = ? AND is_cancelled = 0 AND voucher_date >= ? AND voucher_date <= ? ");
    QVariantList params{session_.company_id, from_date, to_date};
    if (!voucher_type.isEmpty()) {
        sql += QStringLiteral("AND voucher_type = ? ");
        params.append(voucher_type);
    }
    sql += QStringLiteral("ORDER BY voucher_date, id");
    QVector<DayBookEntry> out;
    for (const Row& r : session_.db.execute(sql, params).rows()) {
        DayBookEntry& e = out.emplaceBack();
        e.id = r[0].toLongLong();
        e.voucher_date = r[1].toString();
        e.voucher_number = r[2].toString();
        e.voucher_type = r[3].toString();
        e.narration = r[4].toString();
        e.reference = r[5].toString();
        e.total_amount = r[6].toDouble();
    }
    return out;
}

QVector<TrialBalanceRow> ReportsEngine::trial_balance(const QString& as_of) const
{
    const QVector<LedgerSums> sums = ledger_sums(session_.db, session_.company_id, as_of, fy_open(as_of));
    QVector<TrialBalanceRow> out;
    out.reserve(sums.size() + 2);
    for (const LedgerSums& s : sums) {
        double dr = s.upto_dr;
        double cr = s.upto_cr;
        if (is_nominal(s.nature)) {
            dr -= s.prior_dr;
            cr -= s.prior_cr;
        }
        const double net = s.opening.dr + dr - s.opening.cr - cr;
        if (s.opening.dr == 0.0 && s.opening.cr == 0.0 && dr == 0.0 && cr == 0.0)
            continue;
        // A deactivated ledger still carrying a balance stays listed, or the
        // columns would no longer agree.
        if (!s.active && to_cents(net) == 0)
            continue;
        TrialBalanceRow row;
        row.ledger = s.ledger;
        row.group = s.group;
        row.nature = s.nature;
        row.opening_dr = round2(s.opening.dr);
        row.opening_cr = round2(s.opening.cr);
        row.txn_dr = round2(dr);
        row.txn_cr = round2(cr);
        row.closing_dr = net >= 0 ? round2(net) : 0.0;
        row.closing_cr = net < 0 ? round2(-net) : 0.0;
        out.append(std::move(row));
    }
    const double prior = prior_profit(sums);
    if (std::abs(prior) > 0.001) {
        // Earlier years' income and expense postings, left out of their own
        // rows, stand here as one: the row adds across as every row does, and
        // the transaction columns agree.
        TrialBalanceRow row;
        row.ledger = QString::fromUtf8(RETAINED_BF);
        row.group = QString::fromUtf8(RESERVES_GROUP);
        row.nature = QStringLiteral("LIABILITY");
        row.txn_cr = row.closing_cr = prior > 0 ? prior : 0.0;
        row.txn_dr = row.closing_dr = prior < 0 ? -prior : 0.0;
        out.append(std::move(row));
    }
    // Openings that do not agree among themselves are named on a line of
    // their own, on the side that makes the columns agree.
    const double opening_gap = openings_net(sums);
    if (to_cents(opening_gap) != 0) {
        TrialBalanceRow row;
        row.ledger = QString::fromUtf8(OPENING_DIFFERENCE);
        row.opening_gap = true;
        row.nature = opening_gap > 0 ? QStringLiteral("LIABILITY") : QStringLiteral("ASSET");
        row.opening_cr = row.closing_cr = opening_gap > 0 ? opening_gap : 0.0;
        row.opening_dr = row.closing_dr = opening_gap < 0 ? -opening_gap : 0.0;
        out.append(std::move(row));
    }
    return out;
}

ProfitAndLossReport ReportsEngine::profit_and_loss(const QString& from_date, const QString& to_date) const
{
    ProfitAndLossReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    const QHash<qint64, SplitSums> sums =
        sum_ledger_lines(session_.db, session_.company_id, from_date, to_date, from_date, LedgerScope::Nominal);
    double total_income = 0.0, total_expense = 0.0;
    for (const Row& r : session_.db
                            .execute(QStringLiteral("SELECT l.id, l.name, g.name, g.nature FROM ledgers l "
                                                    "JOIN account_groups g ON g.id = l.group_id WHERE l.company_id = ? "
                                                    "AND g.nature IN ('INCOME', 'EXPENSE') ORDER BY g.name, l.name"),
                                     {session_.company_id})
                            .rows()) {
        const auto it = sums.constFind(r[0].toLongLong());
        if (it == sums.constEnd())
            continue;
        ProfitAndLossLine line;
        line.ledger = r[1].toString();
        line.dr = it->dr[0] + it->dr[1];
        line.cr = it->cr[0] + it->cr[1];
        line.group = r[2].toString();
        if (!(line.dr + line.cr > 0))
            continue;
        const bool income = r[3].toString() == QLatin1String("INCOME");
        line.amount = round2(income ? line.cr - line.dr : line.dr - line.cr);
        (income ? total_income : total_expense) += line.amount;
        (income ? rep.income : rep.expenses).append(std::move(line));
    }
    rep.total_income = round2(total_income);
    rep.total_expense = round2(total_expense);
    rep.net_profit = round2(rep.total_income - rep.total_expense);
    return rep;
}

BalanceSheetReport ReportsEngine::balance_sheet(const QString& as_of) const
{
    const QVector<LedgerSums> sums = ledger_sums(session_.db, session_.company_id, as_of, fy_open(as_of));
    // The lists come out of the query by nature, then group and ledger name.
    QVector<BalanceSheetLine> incomes, expenses;
    BalanceSheetReport rep;
    rep.as_of = as_of;
    for (const LedgerSums& s : sums) {
        const bool nominal = is_nominal(s.nature);
        const double dr = nominal ? s.upto_dr - s.prior_dr : s.upto_dr;
        const double cr = nominal ? s.upto_cr - s.prior_cr : s.upto_cr;
        const double net = s.opening.dr + dr - s.opening.cr - cr;
        if (std::abs(net) <= 0.001)
            continue;
        // Inactive ledgers count like any other: deactivating a ledger that
        // still has a balance must not unbalance the sheet.
        const BalanceSheetLine line{s.ledger, s.group, round2(std::abs(net)), net >= 0 ? DR : CR};
        if (s.nature == QLatin1String("ASSET"))
            rep.assets.append(line);
        else if (s.nature == QLatin1String("LIABILITY"))
            rep.liabilities.append(line);
        else if (s.nature == QLatin1String("INCOME"))
            incomes.append(line);
        else if (s.nature == QLatin1String("EXPENSE"))
            expenses.append(line);
    }
    const double income = signed_total(incomes, CR);
    const double expense = signed_total(expenses, DR);
    rep.period_pnl = round2(income - expense);
    rep.prior_pnl = prior_profit(sums);
    if (std::abs(rep.period_pnl) > 0.001)
        rep.liabilities.append(profit_line(PERIOD_PROFIT, rep.period_pnl));
    if (std::abs(rep.prior_pnl) > 0.001)
        rep.liabilities.append(profit_line(RETAINED_EARLIER, rep.prior_pnl));
    rep.opening_difference = openings_net(sums);
    if (to_cents(rep.opening_difference) != 0) {
        // Its own heading too, so the grouped listing names it.
        const BalanceSheetLine gap{QString::fromUtf8(OPENING_DIFFERENCE), QString::fromUtf8(OPENING_DIFFERENCE),
                                   std::abs(rep.opening_difference), rep.opening_difference > 0 ? CR : DR};
        (rep.opening_difference > 0 ? rep.liabilities : rep.assets).append(gap);
    }
    // Contrary lines normally stand as deductions on their own side; when that
    // would leave a side's total below zero, each goes to the side where its
    // balance belongs, so no total is ever negative.
    if (to_cents(signed_total(rep.liabilities, CR)) < 0 || to_cents(signed_total(rep.assets, DR)) < 0) {
        move_contrary_lines(rep.liabilities, CR, rep.assets);
        move_contrary_lines(rep.assets, DR, rep.liabilities);
    }
    rep.total_assets = round2(signed_total(rep.assets, DR));
    rep.total_liabilities = round2(signed_total(rep.liabilities, CR));
    rep.total_income = round2(income);
    rep.total_expense = round2(expense);
    rep.notes = statement_notes(report_notes::BALANCE_SHEET, rep.opening_difference, as_of);
    return rep;
}
