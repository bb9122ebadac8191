#include "core/reports/reports_aging.h"

#include "core/books/party_groups.h"
#include "core/platform/money.h"
#include "core/books/kept_sums.h"
#include "core/reports/party_accounts.h"
#include "core/reports/report_notes.h"
#include "core/books/ledger_sums.h"
#include "core/platform/sql_scan.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <cmath>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace {

struct Charge {
    std::optional<QDate> date; // none for the opening balance
    double remaining = 0.0;
};

// A party as the report lists it.
struct AgingParty {
    qint64 ledger = 0;
    QString name;
    OpeningBalance opening;
};

constexpr int OPENING_AGE = 9999;

// A line of a paisa on either side, word for word as the file's index of
// them (idx_vlines_paisa) is made.
constexpr const char* AGING_PAISA_LINE =
    "((dr_amount > 0 AND dr_amount < 0.015) OR (cr_amount > 0 AND cr_amount < 0.015))";

void add_to_bucket(AgingBuckets& b, int age, double amount)
{
    if (age <= 30)
        b.b0_30 += amount;
    else if (age <= 60)
        b.b31_60 += amount;
    else if (age <= 90)
        b.b61_90 += amount;
    else
        b.b90p += amount;
}

// Whole paise of an amount that is one, else none.
std::optional<qint64> aging_paise(double x)
{
    const double p = std::round(x * 100.0);
    if (!std::isfinite(p) || std::abs(p) > 1e15 || std::abs(x * 100.0 - p) > 1e-6)
        return std::nullopt;
    return qint64(p);
}

// A plain "YYYY-MM-DD" date as its Julian day number, else -1: the kept
// sums' dates are read without a text made for each.
qint64 aging_julian_day(QByteArrayView t)
{
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return -1;
    int out = 0;
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (t[i] < '0' || t[i] > '9')
            return -1;
        out = out * 10 + (t[i] - '0');
    }
    const QDate date(out / 10000, out / 100 % 100, out % 100);
    return date.isValid() ? date.toJulianDay() : -1;
}

QByteArray aging_date_text(qint64 julian_day)
{
    return QDate::fromJulianDay(julian_day).toString(Qt::ISODate).toUtf8();
}

// How far a ledger's kept newest debit days went.
enum class RecentDays {
    Enough, // the reader had what it wanted
    All,    // every day up to the date was handed over: there are no more
    Short,  // more may lie beyond the row's, or it is not as written
};

// A ledger's newest debit days up to `as_of` (a Julian day) from its kept
// text, "day,dr,lines;..." newest first, each handed to `take` (day, paise,
// lines) until it returns false. Only whole numbers, each day older than the
// last: any other text is not as the file writes it.
template <typename Take>
RecentDays read_recent_days(QByteArrayView text, qint64 as_of, Take&& take)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    int count = 0;
    qint64 newer = std::numeric_limits<qint64>::max();
    while (at < end) {
        if (count == RECENT_CHARGE_DAYS)
            return RecentDays::Short;
        qint64 numbers[3];
        for (int k = 0; k < 3; ++k) {
            const bool minus = *at == '-';
            at += minus ? 1 : 0;
            const char* const digits = at;
            quint64 n = 0;
            while (at < end && unsigned(*at - '0') < 10)
                n = n * 10 + unsigned(*at++ - '0');
            if (at == digits || at - digits > 18)
                return RecentDays::Short;
            numbers[k] = minus ? -qint64(n) : qint64(n);
            // "day,dr,lines", then ';' before the next day
            if (at == end ? k < 2 : (*at++ != (k < 2 ? ',' : ';') || (k < 2 && at == end)))
                return RecentDays::Short;
        }
        if (numbers[0] >= newer)
            return RecentDays::Short;
        newer = numbers[0];
        ++count;
        if (numbers[0] <= as_of && !take(numbers[0], numbers[1], numbers[2]))
            return RecentDays::Enough;
    }
    return count < RECENT_CHARGE_DAYS ? RecentDays::All : RecentDays::Short;
}

// A party's unsettled charges in paise, summed by age: 0-30, 31-60, 61-90
// and over 90 days (the opening balance's among the last).
using AgedSums = std::array<qint64, 4>;

// The aging from the sums the file keeps per ledger: each party's charges
// and payments up to the date from its totals (less what lies past it);
// only where something is left unsettled, its newest days (from its day
// sums) and their lines, the newest charges being the unsettled ones. The
// cost is the parties and their open charges, not their history. None where
// the kept sums cannot stand in for the lines (no such table, an amount or
// date they do not count whole), where the caller reads the lines.
struct KeptAgingParty {
    qint64 ledger = 0;
    qint64 opening_charge = 0; // paise
    qint64 opening_settled = 0;
    qint64 held = 0;
};
// The sums come in the parties' order; the parties are walked in ledger order,
// the order of the day sums' key, so that each party's days lie near the
// last one's in the file and in memory.
std::optional<std::vector<AgedSums>> kept_aging(Connection& h, qint64 company, const QVector<KeptAgingParty>& parties,
                                                const QByteArray& as_of, const QDate& as_of_date, bool debit_charges)
{
    if (!as_of_date.isValid())
        return std::nullopt; // no day to count the kept days up to
    const OneRead read(h);
    bool debit_days_kept = false; // each ledger's debits per day, on their own
    bool recent_debits_kept = false; // and its newest such days in a row
    {
        int tables = 0;
        SqlScan table(h, "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                         "('ledger_total_sums', 'ledger_day_sums', 'ledger_charge_days', 'ledger_recent_charges')");
        while (table.next()) {
            if (table.text(0) == "ledger_charge_days")
                debit_days_kept = true;
            else if (table.text(0) == "ledger_recent_charges")
                recent_debits_kept = true;
            else
                ++tables;
        }
        if (tables != 2)
            return std::nullopt;
    }
    // The ledgers with a line of a paisa: a charge of a paisa left unsettled
    // counts as settled, so theirs are aged line by line. None known (a file
    // without the index): every party's.
    QSet<qint64> paisa_lines;
    bool paisa_lines_known = false;
    {
        SqlScan index(h, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_vlines_paisa'");
        paisa_lines_known = index.next();
    }
    if (paisa_lines_known) {
        const QByteArray sql =
            QByteArray("SELECT DISTINCT ledger_id FROM voucher_lines INDEXED BY idx_vlines_paisa WHERE ") +
            AGING_PAISA_LINE;
        SqlScan paisa(h, sql.constData());
        while (paisa.next())
            paisa_lines.insert(paisa.integer(0));
    }
    struct Sums {
        qint64 charges = 0;
        qint64 paid = 0;
    };
    QHash<qint64, int> place; // each party's ledger: its place in `parties`
    place.reserve(parties.size());
    for (int i = 0; i < parties.size(); ++i)
        place.insert(parties[i].ledger, i);
    std::vector<Sums> sums(size_t(parties.size()));
    {
        // Handed over inside one step: a row per party and voucher type.
        bool whole = true;
        SqlCollect rows(h, "SELECT acct_collect(ledger_id, dr, cr, odd) FROM ledger_total_sums WHERE company_id = ?1",
                        [&](const SqlValues& row) {
                            const auto it = place.constFind(row.integer(0));
                            if (it == place.constEnd())
                                return;
                            if (row.integer(3) != 0 || !row.is_integer(1) || !row.is_integer(2)) {
                                whole = false;
                                return;
                            }
                            Sums& own = sums[size_t(*it)];
                            own.charges += row.integer(debit_charges ? 1 : 2);
                            own.paid += row.integer(debit_charges ? 2 : 1);
                        });
        rows.bind(1, company);
        rows.run();
        if (!whole)
            return std::nullopt;
    }
    {
        // What lies past the date is taken away again.
        SqlScan later(h, "SELECT vl.ledger_id, CAST(round(vl.dr_amount * 100) AS INTEGER), "
                         "CAST(round(vl.cr_amount * 100) AS INTEGER) FROM vouchers v "
                         "JOIN voucher_lines vl ON vl.voucher_id = v.id "
                         "WHERE v.company_id = ?1 AND v.is_cancelled = 0 AND v.voucher_date > ?2");
        later.bind(1, company);
        later.bind(2, as_of);
        while (later.next()) {
            const auto it = place.constFind(later.integer(0));
            if (it == place.constEnd())
                continue;
            Sums& own = sums[size_t(*it)];
            own.charges -= later.integer(debit_charges ? 1 : 2);
            own.paid -= later.integer(debit_charges ? 2 : 1);
        }
    }

    // A party's days, newest first, until their charges cover what is
    // unsettled (the days of its payments too, whose lines lie among them).
    SqlScan all_days(h, debit_charges ? "SELECT day, dr, first_voucher, last_voucher, lines FROM ledger_day_sums "
                                        "WHERE company_id = ?1 AND ledger_id = ?2 AND day <= ?3 "
                                        "ORDER BY day DESC"
                                      : "SELECT day, cr, first_voucher, last_voucher, lines FROM ledger_day_sums "
                                        "WHERE company_id = ?1 AND ledger_id = ?2 AND day <= ?3 "
                                        "ORDER BY day DESC");
    // Only the days that charged something, where no line is split but
    // the oldest day's: their voucher bounds are not read (none but that
    // day's are wanted, looked up when it is split). Debits off their own
    // kept days, by Julian day, whose rows the receipts' days do not crowd
    // (and whose `lines` are the debit lines alone).
    const bool julian_days = debit_charges && debit_days_kept;
    SqlScan charge_days(h, julian_days ? "SELECT day, dr, 0, -1, lines FROM ledger_charge_days "
                                         "WHERE company_id = ?1 AND ledger_id = ?2 AND day <= ?3 AND dr <> 0 "
                                         "ORDER BY day DESC"
                           : debit_charges ? "SELECT day, dr, 0, -1, lines FROM ledger_day_sums "
                                             "WHERE company_id = ?1 AND ledger_id = ?2 AND day <= ?3 AND dr <> 0 "
                                             "ORDER BY day DESC"
                                           : "SELECT day, cr, 0, -1, lines FROM ledger_day_sums "
                                             "WHERE company_id = ?1 AND ledger_id = ?2 AND day <= ?3 AND cr <> 0 "
                                             "ORDER BY day DESC");
    SqlScan day_bounds(h, "SELECT first_voucher, last_voucher FROM ledger_day_sums "
                          "WHERE company_id = ?1 AND ledger_id = ?2 AND day = ?3");
    // Those days' charges, in the order the line index holds them.
    SqlScan lines(h, debit_charges
                         ? "SELECT v.voucher_date, vl.dr_amount FROM voucher_lines vl INDEXED BY "
                           "idx_vlines_ledger_amounts CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                           "WHERE vl.ledger_id = ?2 AND vl.voucher_id BETWEEN ?4 AND ?5 AND v.company_id = ?1 "
                           "AND v.is_cancelled = 0 AND v.voucher_date >= ?6 AND v.voucher_date <= ?3 "
                           "AND vl.dr_amount > 0"
                         : "SELECT v.voucher_date, vl.cr_amount FROM voucher_lines vl INDEXED BY "
                           "idx_vlines_ledger_amounts CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                           "WHERE vl.ledger_id = ?2 AND vl.voucher_id BETWEEN ?4 AND ?5 AND v.company_id = ?1 "
                           "AND v.is_cancelled = 0 AND v.voucher_date >= ?6 AND v.voucher_date <= ?3 "
                           "AND vl.cr_amount > 0");
    SqlScan index_lines(h, debit_charges ? "SELECT voucher_id, dr_amount FROM voucher_lines INDEXED BY "
                                           "idx_vlines_ledger_amounts WHERE ledger_id = ?1 AND voucher_id BETWEEN ?2 AND ?3"
                                         : "SELECT voucher_id, cr_amount FROM voucher_lines INDEXED BY "
                                           "idx_vlines_ledger_amounts WHERE ledger_id = ?1 AND voucher_id BETWEEN ?2 AND ?3");
    // One day's charges, in the order the line index holds them.
    SqlScan day_lines(h, debit_charges
                             ? "SELECT vl.dr_amount FROM voucher_lines vl INDEXED BY idx_vlines_ledger_amounts "
                               "CROSS JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.ledger_id = ?2 "
                               "AND vl.voucher_id BETWEEN ?4 AND ?5 AND v.company_id = ?1 AND v.is_cancelled = 0 "
                               "AND v.voucher_date = ?3 AND vl.dr_amount > 0"
                             : "SELECT vl.cr_amount FROM voucher_lines vl INDEXED BY idx_vlines_ledger_amounts "
                               "CROSS JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.ledger_id = ?2 "
                               "AND vl.voucher_id BETWEEN ?4 AND ?5 AND v.company_id = ?1 AND v.is_cancelled = 0 "
                               "AND v.voucher_date = ?3 AND vl.cr_amount > 0");
    // Every ledger's newest debit days, in ledger order as the parties are
    // walked: a party's days are read from its row where they reach back
    // far enough.
    const bool recent_read = julian_days && recent_debits_kept;
    SqlScan recent_days(h, recent_read ? "SELECT ledger_id, days FROM ledger_recent_charges WHERE company_id = ?1 "
                                         "ORDER BY ledger_id"
                                       : "SELECT ?1, '' WHERE 0");
    recent_days.bind(1, company);
    bool recent_left = recent_read && recent_days.next();
    const qint64 as_of_day = as_of_date.toJulianDay();
    for (SqlScan* days : {&all_days, &charge_days})
        days->bind(1, company);
    all_days.bind(3, as_of);
    if (julian_days)
        charge_days.bind(3, as_of_day);
    else
        charge_days.bind(3, as_of);
    std::vector<AgedSums> out(size_t(parties.size()), AgedSums{0, 0, 0, 0});
    std::vector<int> walk(size_t(parties.size()));
    std::iota(walk.begin(), walk.end(), 0);
    std::sort(walk.begin(), walk.end(), [&](int a, int b) { return parties[a].ledger < parties[b].ledger; });
    // The charges of a party's days in (date, line) order; every older
    // charge is settled, or (all days read) the opening is the oldest.
    // A day of one line is its charge; a day of more is read line by line,
    // where each charge's paisa left counts on its own.
    struct Line {
        qint64 date; // Julian day
        qint64 paise;
    };
    std::vector<Line> recent;
    struct Day {
        qint64 first = 0, last = 0, lines = 0, paise = 0;
        int at = 0; // in `recent`
    };
    std::vector<Day> read_days;
    for (const int at : walk) {
        const KeptAgingParty& p = parties[at];
        const Sums s = sums[size_t(at)];
        const qint64 settled = p.opening_settled + std::max<qint64>(0, s.paid - p.held);
        const qint64 unsettled = p.opening_charge + s.charges - settled;
        if (unsettled <= 0)
            continue;
        // No charge of a paisa: every day but the oldest is unsettled whole,
        // its charges counting whole whatever their lines.
        const bool whole_days = paisa_lines_known && !paisa_lines.contains(p.ledger);
        qint64 covered = 0, first = 0, last = -1;
        qint64 from = 0;
        bool by_line = false;
        const auto start = [&] {
            covered = 0, first = 0, last = -1, from = 0;
            by_line = false;
            recent.clear();
            read_days.clear();
        };
        // Each day read, newest first, until the charges cover what is unsettled.
        const auto add_day = [&](qint64 day, qint64 paise, qint64 first_voucher, qint64 last_voucher,
                                 qint64 lines_of_day) {
            covered += paise;
            from = day;
            first = last < first ? first_voucher : std::min(first, first_voucher);
            last = std::max(last, last_voucher);
            by_line = by_line || lines_of_day != 1;
            read_days.push_back({first_voucher, last_voucher, lines_of_day, paise, 0});
            recent.push_back({day, paise});
        };
        start();
        while (recent_left && recent_days.integer(0) < p.ledger)
            recent_left = recent_days.next();
        const bool from_recent = whole_days && recent_left && recent_days.integer(0) == p.ledger &&
                                 read_recent_days(recent_days.text(1), as_of_day, [&](qint64 day, qint64 paise,
                                                                                      qint64 lines_of_day) {
                                     add_day(day, paise, 0, -1, lines_of_day);
                                     return covered < unsettled;
                                 }) != RecentDays::Short;
        if (!from_recent) {
            start();
            SqlScan& days = whole_days ? charge_days : all_days;
            days.reset();
            days.bind(2, p.ledger);
            while (covered < unsettled && days.next()) {
                if (!days.is_integer(1))
                    return std::nullopt;
                const qint64 day = julian_days && whole_days ? days.integer(0) : aging_julian_day(days.text(0));
                if (day < 0)
                    return std::nullopt;
                // A charge day's bounds are not wanted (see charge_days): not read.
                add_day(day, days.integer(1), whole_days ? 0 : days.integer(2), whole_days ? -1 : days.integer(3),
                        days.integer(4));
            }
        }
        std::reverse(recent.begin(), recent.end());
        std::reverse(read_days.begin(), read_days.end());
        if (by_line && whole_days) {
            // Only the oldest day, when partly settled, is split into its
            // lines.
            if (covered > unsettled && read_days.front().lines != 1) {
                const QByteArray day = aging_date_text(recent.front().date);
                day_bounds.reset();
                day_bounds.bind(1, company);
                day_bounds.bind(2, p.ledger);
                day_bounds.bind(3, day);
                if (!day_bounds.next())
                    return std::nullopt;
                day_lines.reset();
                day_lines.bind(1, company);
                day_lines.bind(2, p.ledger);
                day_lines.bind(3, day);
                day_lines.bind(4, day_bounds.integer(0));
                day_lines.bind(5, day_bounds.integer(1));
                std::vector<Line> split;
                qint64 in_day = 0;
                while (day_lines.next()) {
                    const std::optional<qint64> paise = aging_paise(day_lines.real(0));
                    if (!paise)
                        return std::nullopt;
                    split.push_back({recent.front().date, *paise});
                    in_day += *paise;
                }
                if (in_day != recent.front().paise)
                    return std::nullopt; // the day sums and the lines disagree: read the lines
                recent.erase(recent.begin());
                recent.insert(recent.begin(), split.begin(), split.end());
            }
            by_line = false;
        }
        if (by_line && last >= first) {
            // Off the line index alone where the days' vouchers do not
            // interleave: each line is its day's by its voucher id, and the
            // counts and sums of the days prove that no other line lies
            // among them.
            std::vector<Line> split;
            std::vector<int> order(read_days.size());
            for (size_t i = 0; i < read_days.size(); ++i)
                order[i] = int(i);
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return read_days[size_t(a)].first < read_days[size_t(b)].first; });
            bool apart = true;
            for (size_t i = 1; i < order.size() && apart; ++i)
                apart = read_days[size_t(order[i])].first > read_days[size_t(order[i - 1])].last;
            if (apart) {
                std::vector<qint64> count(read_days.size(), 0), sum(read_days.size(), 0);
                std::vector<std::pair<int, qint64>> charged; // (day, paise) in line order
                index_lines.reset();
                index_lines.bind(1, p.ledger);
                index_lines.bind(2, first);
                index_lines.bind(3, last);
                while (apart && index_lines.next()) {
                    const qint64 voucher = index_lines.integer(0);
                    const auto at = std::upper_bound(order.begin(), order.end(), voucher, [&](qint64 v, int d) {
                        return v < read_days[size_t(d)].first;
                    });
                    const std::optional<qint64> paise = aging_paise(index_lines.real(1));
                    if (at == order.begin() || !paise) {
                        apart = false;
                        break;
                    }
                    const int d = *(at - 1);
                    if (voucher > read_days[size_t(d)].last) {
                        apart = false;
                        break;
                    }
                    ++count[size_t(d)];
                    sum[size_t(d)] += *paise;
                    if (*paise > 0)
                        charged.push_back({d, *paise});
                }
                for (size_t d = 0; d < read_days.size() && apart; ++d)
                    apart = count[d] == read_days[d].lines && sum[d] == read_days[d].paise;
                if (apart) {
                    for (const auto& [d, paise] : charged)
                        split.push_back({recent[size_t(d)].date, paise});
                    std::stable_sort(split.begin(), split.end(),
                                     [](const Line& a, const Line& b) { return a.date < b.date; });
                    recent = std::move(split);
                    by_line = false;
                }
            }
        }
        if (by_line && last >= first) {
            recent.clear();
            lines.reset();
            lines.bind(1, company);
            lines.bind(2, p.ledger);
            lines.bind(3, as_of);
            lines.bind(4, first);
            lines.bind(5, last);
            lines.bind(6, aging_date_text(from));
            while (lines.next()) {
                const std::optional<qint64> paise = aging_paise(lines.real(1));
                const qint64 date = aging_julian_day(lines.text(0));
                if (!paise || date < 0)
                    return std::nullopt;
                recent.push_back({date, *paise});
            }
        }
        std::stable_sort(recent.begin(), recent.end(), [](const Line& a, const Line& b) { return a.date < b.date; });
        qint64 in_recent = 0;
        for (const Line& l : recent)
            in_recent += l.paise;
        if (in_recent != covered)
            return std::nullopt; // the day sums and the lines disagree: read the lines
        // First in, first out: what is settled goes to the oldest first.
        const qint64 dated_total = s.charges;
        qint64 pool = settled;
        AgedSums& charges = out[size_t(at)];
        const auto take = [&](int age, qint64 amount) {
            const qint64 used = std::min(pool, amount);
            pool -= used;
            if (amount - used > 1) // a paisa left counts as settled
                charges[age <= 30 ? 0 : age <= 60 ? 1 : age <= 90 ? 2 : 3] += amount - used;
        };
        if (p.opening_charge > 0)
            take(OPENING_AGE, p.opening_charge);
        pool -= std::min(pool, dated_total - in_recent); // the older charges, all settled
        for (const Line& l : recent)
            take(int(as_of_day - l.date), l.paise);
    }
    return out;
}

// The report from kept_aging, or none where it has none.
std::optional<AgingReport> aging_from_kept_sums(Connection& h, qint64 company, const QVector<AgingParty>& parties,
                                                const QHash<qint64, double>& held, const QString& as_of,
                                                const QDate& as_of_date, bool debit_charges)
{
    QVector<KeptAgingParty> kept_parties;
    kept_parties.reserve(parties.size());
    for (const AgingParty& l : parties) {
        const OpeningBalance& opening = l.opening;
        const qint64 ledger = l.ledger;
        const std::optional<qint64> charge = aging_paise(debit_charges ? opening.dr : opening.cr);
        const std::optional<qint64> settled = aging_paise(debit_charges ? opening.cr : opening.dr);
        const std::optional<qint64> waiting = aging_paise(held.value(ledger));
        if (!charge || !settled || !waiting)
            return std::nullopt;
        // An opening on the charges' side is a charge, else it settles.
        kept_parties.append({ledger, std::max<qint64>(0, *charge), *charge > 0 ? 0 : std::max<qint64>(0, *settled),
                             *waiting});
    }
    const auto charges = kept_aging(h, company, kept_parties, as_of.toUtf8(), as_of_date, debit_charges);
    if (!charges)
        return std::nullopt;
    AgingReport rep;
    rep.as_of = as_of;
    qint64 totals[4] = {0, 0, 0, 0};
    for (int i = 0; i < parties.size(); ++i) {
        const AgingParty& l = parties[i];
        const AgedSums& b = (*charges)[size_t(i)];
        const qint64 total = b[0] + b[1] + b[2] + b[3];
        if (total <= 1)
            continue;
        rep.rows.append({l.name, double(b[0]) / 100.0, double(b[1]) / 100.0, double(b[2]) / 100.0,
                         double(b[3]) / 100.0, double(total) / 100.0});
        for (int i = 0; i < 4; ++i)
            totals[i] += b[i];
    }
    rep.totals = {double(totals[0]) / 100.0, double(totals[1]) / 100.0, double(totals[2]) / 100.0,
                  double(totals[3]) / 100.0};
    std::stable_sort(rep.rows.begin(), rep.rows.end(),
                     [](const AgingRow& a, const AgingRow& b) { return a.total > b.total; });
    return rep;
}

} // namespace

AgingReport PartyAging::receivables_aging(const QString& as_of) const
{
    return aging(as_of, QStringLiteral("Sundry Debtors"), ChargeSide::Debit);
}

AgingReport PartyAging::payables_aging(const QString& as_of) const
{
    return aging(as_of, QStringLiteral("Sundry Creditors"), ChargeSide::Credit);
}

AgingReport PartyAging::aging(const QString& as_of, const QString& group, ChargeSide charges) const
{
    AgingReport rep = aged(as_of, group, charges);
    // The aging lists what is unsettled: it says what its parties hold on
    // account, what is not in the books and what they owe in all.
    rep.notes = report_export::owed_notes(party_accounts(engine_.db(), engine_.company_id(), group, as_of, true), false);
    return rep;
}

AgingReport PartyAging::aged(const QString& as_of, const QString& group, ChargeSide charge_side) const
{
    const QDate as_of_date = ReportsEngine::parse_date(as_of);
    const Database& db = engine_.db();
    const qint64 company = engine_.company_id();

    // Only charges settle in date order; payments just add up. So only the
    // charges are kept, each with its voucher's date, and put in (date, id)
    // order within its party.
    const bool debit_charges = charge_side == ChargeSide::Debit;
    struct Posting {
        qint64 order = 0; // sorts the party's charges in (date, id) order
        int date = 0;     // index into date_texts
        double charge = 0.0;
    };
    QHash<qint64, std::vector<Posting>> postings;
    QHash<qint64, double> paid;
    auto take_line = [&](qint64 ledger, qint64 order, int date, double dr, double cr) {
        const double charge = debit_charges ? dr : cr;
        const double payment = debit_charges ? cr : dr;
        if (charge > 0)
            postings[ledger].push_back({order, date, charge});
        if (payment > 0)
            paid[ledger] += payment;
    };
    const QByteArray as_of_text = as_of.toUtf8();
    const QByteArray group_text = group.toUtf8();
    Connection& h = db.connect();
    // Each scan here takes the company and one text (the group or the date).
    auto scan = [&](const char* sql, const QByteArray& text) {
        auto q = std::make_unique<SqlScan>(h, sql);
        q->bind(1, company);
        q->bind(2, text);
        return q;
    };
    // The parties, in the order the report lists them: stepped row by row,
    // a township's ten thousand never become rows of variants.
    QVector<AgingParty> parties;
    {
        static const QByteArray parties_sql =
            QByteArrayLiteral("SELECT l.id, l.name, l.opening_balance, l.opening_type FROM ledgers l "
                              "WHERE l.company_id = ?1 AND l.active = 1 AND l.group_id IN ")
            + party_groups::ids_under_named("?1", "?2").toUtf8() + QByteArrayLiteral(" ORDER BY l.name");
        const auto rows = scan(parties_sql.constData(), group_text);
        while (rows->next()) {
            // As ReportsEngine::opening_of reads a ledger's opening.
            const QByteArrayView type = rows->text(3);
            const double amount = std::abs(rows->real(2));
            parties.append({rows->integer(0), QString::fromUtf8(rows->text(1)),
                            type == "Dr"   ? OpeningBalance{amount, 0.0}
                            : type == "Cr" ? OpeningBalance{0.0, amount}
                                           : OpeningBalance{}});
        }
    }
    // Receipts waiting for charges not in the books yet settle none of these.
    const report_notes::Unbooked unbooked =
        debit_charges ? report_notes::unbooked(db, company, as_of) : report_notes::Unbooked();
    QHash<qint64, double> held;
    if (debit_charges)
        for (auto at = unbooked.by_ledger.cbegin(); at != unbooked.by_ledger.cend(); ++at)
            if (to_cents(at->held) != 0)
                held.insert(at.key(), at->held);
    if (std::optional<AgingReport> kept = aging_from_kept_sums(h, company, parties, held, as_of, as_of_date, debit_charges))
        return *std::move(kept);

    std::vector<QByteArray> date_texts; // distinct dates, ascending
    if (const std::optional<KeptBooks> kept = KeptBooks::of(db, company, group)) {
        // From the books kept in memory: a party's lines come by voucher id,
        // so ordering them by date alone, stably, gives (date, id).
        date_texts = kept->dates();
        const auto end = std::upper_bound(date_texts.begin(), date_texts.end(), as_of_text);
        const int counted = int(end - date_texts.begin()); // dates up to as_of
        for (const AgingParty& party : parties) {
            const qint64 ledger = party.ledger;
            const KeptBooks::Lines lines = kept->lines_of(ledger);
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines.date[i] < counted)
                    take_line(ledger, lines.date[i], lines.date[i], lines.dr[i], lines.cr[i]);
        }
    } else {
        // Inside a transaction, straight off the file: the live vouchers up to
        // the date, numbered in (date, id) order off their index; then the
        // parties' lines off the covering line index.
        std::vector<int> order; // by voucher id: place in (date, id) order, -1 not counted
        std::vector<int> date_at; // by place: index into date_texts
        order.assign(voucher_id_slots(h), -1);
        {
            const auto live = scan("SELECT id, voucher_date FROM vouchers INDEXED BY idx_vouchers_live_date "
                                   "WHERE company_id = ?1 AND is_cancelled = 0 AND voucher_date <= ?2 "
                                   "ORDER BY voucher_date, id",
                                   as_of_text);
            while (live->next()) {
                const QByteArrayView date = live->text(1);
                if (date_texts.empty() || date != date_texts.back())
                    date_texts.push_back(date.toByteArray());
                order[size_t(live->integer(0))] = int(date_at.size());
                date_at.push_back(int(date_texts.size()) - 1);
            }
        }
        static const QByteArray party_lines_sql =
            QByteArrayLiteral("SELECT vl.ledger_id, vl.voucher_id, vl.dr_amount, vl.cr_amount FROM ledgers l "
                              "CROSS JOIN voucher_lines vl INDEXED BY idx_vlines_ledger_amounts ON vl.ledger_id = l.id "
                              "WHERE l.company_id = ?1 AND l.active = 1 AND l.group_id IN ")
            + party_groups::ids_under_named("?1", "?2").toUtf8();
        const auto lines = scan(party_lines_sql.constData(), group_text);
        while (lines->next()) {
            const qint64 voucher = lines->integer(1);
            if (voucher < 0 || size_t(voucher) >= order.size() || order[size_t(voucher)] < 0)
                continue;
            const int place = order[size_t(voucher)];
            take_line(lines->integer(0), place, date_at[size_t(place)], lines->real(2), lines->real(3));
        }
    }
    for (std::vector<Posting>& p : postings)
        std::stable_sort(p.begin(), p.end(), [](const Posting& a, const Posting& b) { return a.order < b.order; });

    std::vector<std::optional<QDate>> dates(date_texts.size()); // each distinct date parsed once, when first used
    auto date_of = [&](int date) {
        std::optional<QDate>& d = dates[size_t(date)];
        if (!d)
            d = ReportsEngine::parse_date(QString::fromUtf8(date_texts[size_t(date)]));
        return *d;
    };

    AgingReport rep;
    rep.as_of = as_of;
    for (const AgingParty& l : parties) {
        QVector<Charge> charges;
        double settled = 0.0;
        const OpeningBalance& opening = l.opening;
        const double opening_charge = debit_charges ? opening.dr : opening.cr;
        const double opening_settled = debit_charges ? opening.cr : opening.dr;
        if (opening_charge > 0)
            charges.append({std::nullopt, opening_charge});
        else if (opening_settled > 0)
            settled += opening_settled;
        static const std::vector<Posting> none;
        const qint64 ledger = l.ledger;
        const auto own = postings.constFind(ledger);
        for (const Posting& p : own != postings.constEnd() ? *own : none)
            charges.append({date_of(p.date), p.charge});
        settled += std::max(0.0, paid.value(ledger) - held.value(ledger));
        double pool = settled;
        for (Charge& c : charges) {
            if (pool <= 0)
                break;
            const double take = std::min(pool, c.remaining);
            c.remaining -= take;
            pool -= take;
        }
        AgingBuckets b;
        for (const Charge& c : charges) {
            // A paisa left counts as settled, whichever way the sums of
            // its amounts round (100.00 less 99.99 is a hair over 0.01).
            if (round2(c.remaining) <= 0.01)
                continue;
            add_to_bucket(b, c.date ? int(c.date->daysTo(as_of_date)) : OPENING_AGE, c.remaining);
        }
        const double total = round2(b.b0_30 + b.b31_60 + b.b61_90 + b.b90p);
        if (total <= 0.01)
            continue;
        rep.rows.append({l.name, round2(b.b0_30), round2(b.b31_60), round2(b.b61_90), round2(b.b90p), total});
        rep.totals.b0_30 += b.b0_30;
        rep.totals.b31_60 += b.b31_60;
        rep.totals.b61_90 += b.b61_90;
        rep.totals.b90p += b.b90p;
    }
    rep.totals = {round2(rep.totals.b0_30), round2(rep.totals.b31_60), round2(rep.totals.b61_90),
                  round2(rep.totals.b90p)};
    std::stable_sort(rep.rows.begin(), rep.rows.end(),
                     [](const AgingRow& a, const AgingRow& b) { return a.total > b.total; });
    return rep;
}
