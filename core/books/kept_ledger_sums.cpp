#include "core/books/kept_sums.h"

#include "core/platform/database.h"
#include "core/platform/row_reader.h"
#include "core/platform/row_writer.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Every ledger's lines on the live vouchers of each company, summed per day
// and per month in whole paise as the lines are written, so that a balance
// costs the days and months it spans instead of every line the ledger ever
// had. Triggers keep them, whatever writes the lines (posting, editing,
// cancelling, the migrator's own inserts); `odd` counts the lines that are
// not whole paise or whose voucher date is not an ISO date (month 01 to 12,
// day 01 to 31: the days of a month then all sort between its first and
// 31st), where a reader must sum the lines themselves. A day's first and last voucher ids bound the
// vouchers of every line it ever had (they only widen), so that a ledger's
// lines of a period are found in its line index without a look at the
// vouchers outside them.
const char* const LEDGER_DAY_SUMS_TABLE =
    "CREATE TABLE ledger_day_sums (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, day TEXT NOT NULL, "
    "dr INTEGER NOT NULL, cr INTEGER NOT NULL, lines INTEGER NOT NULL, odd INTEGER NOT NULL, "
    "first_voucher INTEGER NOT NULL, last_voucher INTEGER NOT NULL, "
    "PRIMARY KEY (company_id, ledger_id, day)) WITHOUT ROWID";
const char* const LEDGER_MONTH_SUMS_TABLE =
    "CREATE TABLE ledger_month_sums (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, month TEXT NOT NULL, "
    "dr INTEGER NOT NULL, cr INTEGER NOT NULL, lines INTEGER NOT NULL, odd INTEGER NOT NULL, "
    "PRIMARY KEY (company_id, ledger_id, month)) WITHOUT ROWID";
// The days that debited a ledger, which files of an earlier version
// indexed here, are kept in a table of their own (kept_charge_days.cpp).
const char* const DROP_LEDGER_DAY_DEBITS_INDEX = "DROP INDEX IF EXISTS idx_ledger_day_debits";
// And at any date, per voucher type: a ledger's balance, or what one type of
// voucher brought it, costs its few rows instead of its history.
const char* const LEDGER_TOTAL_SUMS_TABLE =
    "CREATE TABLE ledger_total_sums (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, "
    "voucher_type TEXT NOT NULL, dr INTEGER NOT NULL, cr INTEGER NOT NULL, lines INTEGER NOT NULL, "
    "odd INTEGER NOT NULL, PRIMARY KEY (company_id, ledger_id, voucher_type)) WITHOUT ROWID";

// A line's `odd` count: amounts that are not whole paise, a voucher date
// that is not an ISO date as SQLite's date() reads one.
QString sums_odd(const QString& line, const QString& voucher)
{
    return QStringLiteral("(round(%1.dr_amount * 100) / 100.0 <> %1.dr_amount) + (round(%1.cr_amount * 100) / 100.0 "
                          "<> %1.cr_amount) + (date(%2.voucher_date) IS NOT %2.voucher_date)")
        .arg(line, voucher);
}

// Adds to the three tables, `sign` times (1 or -1): one line `line` (NEW or OLD)
// with its voucher `v` read from the vouchers, or, `voucher` set (NEW or
// OLD), the lines of that voucher grouped by ledger. Only a live voucher's
// lines count.
QString sums_upserts(const QString& sign, const QString& line, const QString& voucher)
{
    const bool one = voucher.isEmpty();
    const QString v = one ? QStringLiteral("v") : voucher;
    const QString l = one ? line : QStringLiteral("vl");
    const auto agg = [&](const QString& x) { return one ? x : QStringLiteral("SUM(%1)").arg(x); };
    const QString amounts =
        QStringLiteral("%1 * %2, %1 * %3, %1 * %4, %1 * (%5)")
            .arg(sign, agg(QStringLiteral("CAST(round(%1.dr_amount * 100) AS INTEGER)").arg(l)),
                 agg(QStringLiteral("CAST(round(%1.cr_amount * 100) AS INTEGER)").arg(l)),
                 one ? QStringLiteral("1") : QStringLiteral("COUNT(*)"), agg(sums_odd(l, v)));
    const QString from =
        one ? QStringLiteral(" FROM vouchers v WHERE v.id = %1.voucher_id AND v.is_cancelled = 0").arg(line)
            : QStringLiteral(" FROM voucher_lines vl WHERE vl.voucher_id = %1.id AND %1.is_cancelled = 0 "
                             "GROUP BY vl.ledger_id")
                  .arg(voucher);
    const QString set = QStringLiteral(" DO UPDATE SET dr = dr + excluded.dr, cr = cr + excluded.cr, "
                                       "lines = lines + excluded.lines, odd = odd + excluded.odd");
    return QStringLiteral("INSERT INTO ledger_day_sums (company_id, ledger_id, day, dr, cr, lines, odd, first_voucher, "
                          "last_voucher) SELECT %1.company_id, %2.ledger_id, %1.voucher_date, %3, %1.id, %1.id%4 "
                          "ON CONFLICT (company_id, ledger_id, day)%5, first_voucher = min(first_voucher, "
                          "excluded.first_voucher), last_voucher = max(last_voucher, excluded.last_voucher); "
                          "INSERT INTO ledger_month_sums (company_id, ledger_id, month, dr, cr, lines, odd) "
                          "SELECT %1.company_id, %2.ledger_id, substr(%1.voucher_date, 1, 7), %3%4 "
                          "ON CONFLICT (company_id, ledger_id, month)%5; "
                          "INSERT INTO ledger_total_sums (company_id, ledger_id, voucher_type, dr, cr, lines, odd) "
                          "SELECT %1.company_id, %2.ledger_id, %1.voucher_type, %3%4 "
                          "ON CONFLICT (company_id, ledger_id, voucher_type)%5; ")
        .arg(v, l, amounts, from, set);
}

// The triggers that keep the sums, each with the text it is made with.
const std::vector<KeptTrigger>& ledger_sums_triggers()
{
    static const std::vector<KeptTrigger> triggers = [] {
        const QString plus = QStringLiteral("1"), minus = QStringLiteral("-1");
        const QString NEW = QStringLiteral("NEW"), OLD = QStringLiteral("OLD");
        return kept_triggers({
            {"trg_ledger_sums_line_insert", QStringLiteral("AFTER INSERT ON voucher_lines BEGIN ") +
                                                sums_upserts(plus, NEW, {})},
            {"trg_ledger_sums_line_delete", QStringLiteral("AFTER DELETE ON voucher_lines BEGIN ") +
                                                sums_upserts(minus, OLD, {})},
            {"trg_ledger_sums_line_update",
             QStringLiteral("AFTER UPDATE OF voucher_id, ledger_id, dr_amount, cr_amount ON voucher_lines BEGIN ") +
                 sums_upserts(minus, OLD, {}) + sums_upserts(plus, NEW, {})},
            // Before the row goes: the cascade then deletes lines whose
            // voucher is gone, which the line trigger leaves alone.
            {"trg_ledger_sums_voucher_delete", QStringLiteral("BEFORE DELETE ON vouchers BEGIN ") +
                                                   sums_upserts(minus, {}, OLD)},
            {"trg_ledger_sums_voucher_update",
             QStringLiteral("AFTER UPDATE OF company_id, voucher_date, voucher_type, is_cancelled ON vouchers "
                            "WHEN OLD.company_id IS NOT NEW.company_id OR OLD.voucher_date IS NOT NEW.voucher_date "
                            "OR OLD.voucher_type IS NOT NEW.voucher_type "
                            "OR OLD.is_cancelled IS NOT NEW.is_cancelled BEGIN ") +
                 sums_upserts(minus, {}, OLD) + sums_upserts(plus, {}, NEW)},
        });
    }();
    return triggers;
}

// One row of the sums: its company, ledger, day or month, then its numbers.
struct SumsRow {
    qint64 company;
    qint64 ledger;
    QString key;
    std::array<qint64, 6> numbers;
};

// Rows into one table, many to a statement: a statement a row cost more
// than the rows. flush() writes what is left.
class SumsRowWriter {
public:
    SumsRowWriter(Connection& conn, const char* into, int numbers)
        : conn_(conn), into_(QString::fromLatin1(into)), numbers_(numbers)
    {
        rows_.reserve(ROWS);
    }
    void add(SumsRow row)
    {
        rows_.push_back(std::move(row));
        if (rows_.size() == ROWS)
            flush();
    }
    void flush()
    {
        if (rows_.empty())
            return;
        RowWriter& w = writer(int(rows_.size()));
        for (const SumsRow& r : rows_) {
            w.bind(r.company).bind(r.ledger).bind(r.key);
            for (int i = 0; i < numbers_; ++i)
                w.bind(r.numbers[size_t(i)]);
        }
        rows_.clear();
        w.run();
    }

private:
    static constexpr size_t ROWS = 64;
    RowWriter& writer(int rows)
    {
        std::unique_ptr<RowWriter>& w = writers_[rows];
        if (!w) {
            QString group = QStringLiteral("(?, ?, ?");
            for (int i = 0; i < numbers_; ++i)
                group += QStringLiteral(", ?");
            group += QLatin1Char(')');
            QStringList groups;
            for (int i = 0; i < rows; ++i)
                groups << group;
            w = std::make_unique<RowWriter>(conn_, QStringLiteral("INSERT INTO ") + into_ + QStringLiteral(" VALUES ") +
                                                       groups.join(QStringLiteral(", ")));
        }
        return *w;
    }
    Connection& conn_;
    QString into_;
    int numbers_;
    std::map<int, std::unique_ptr<RowWriter>> writers_;
    std::vector<SumsRow> rows_;
};

// The sums of the live vouchers of one company (of every company when
// `company` is 0) made from their lines, into tables that hold none of
// them: the vouchers' dates by id first, then every line off the covering
// line index in ledger order, added up in memory per ledger and day. (A
// GROUP BY over the join sorts every line by ledger and day: several times
// as slow.) Paise and odd lines are counted by the triggers' own expressions.
void fill_ledger_sums(Connection& conn, qint64 company)
{
    struct Voucher {
        qint64 company = -1; // -1: not a live voucher counted here
        qint32 date = -1;    // place in `dates`
        qint32 type = -1;    // place in `types`
        bool odd_date = false;
    };
    // By id in a table where the ids run from 1 with few gaps, as the
    // program's own do; in a hash where a file holds others.
    std::vector<Voucher> vouchers;
    std::unordered_map<qint64, Voucher> sparse;
    bool dense = false;
    const auto voucher_at = [&](qint64 id) -> Voucher* {
        if (!dense) {
            const auto it = sparse.find(id);
            return it == sparse.end() ? nullptr : &it->second;
        }
        return id >= 0 && quint64(id) < vouchers.size() ? &vouchers[size_t(id)] : nullptr;
    };
    std::vector<QString> dates;
    std::vector<QString> types;
    {
        RowReader top(conn, QStringLiteral("SELECT COALESCE(MIN(id), 0), COALESCE(MAX(id), 0), COUNT(*) FROM vouchers"));
        top.next();
        dense = top.integer(0) >= 0 && top.integer(1) <= 2 * top.integer(2) + 4096;
        if (dense)
            vouchers.resize(size_t(top.integer(1)) + 1);
        QHash<QByteArray, qint32> date_places, type_places;
        RowReader live(conn,
                       QStringLiteral("SELECT id, company_id, voucher_date, date(voucher_date) IS NOT voucher_date, "
                                      "voucher_type "
                                      "FROM vouchers WHERE is_cancelled = 0 AND (?1 = 0 OR company_id = ?1)"),
                       {company});
        while (live.next()) {
            const QByteArray date = live.utf8(2).toByteArray();
            auto at = date_places.constFind(date);
            if (at == date_places.constEnd()) {
                at = date_places.insert(date, qint32(dates.size()));
                dates.push_back(QString::fromUtf8(date));
            }
            Voucher& v = dense ? vouchers[size_t(live.integer(0))] : sparse[live.integer(0)];
            v.company = live.integer(1);
            v.date = *at;
            v.odd_date = live.integer(3) != 0;
            const QByteArray type = live.utf8(4).toByteArray();
            auto type_at = type_places.constFind(type);
            if (type_at == type_places.constEnd()) {
                type_at = type_places.insert(type, qint32(types.size()));
                types.push_back(QString::fromUtf8(type));
            }
            v.type = *type_at;
        }
        // The dates' places in their order as text, so that the rows are
        // written in the order of their keys (appended, not inserted).
        std::vector<qint32> order(dates.size());
        for (qint32 i = 0; i < qint32(order.size()); ++i)
            order[size_t(i)] = i;
        std::sort(order.begin(), order.end(), [&](qint32 a, qint32 b) { return dates[size_t(a)] < dates[size_t(b)]; });
        std::vector<qint32> place(order.size());
        std::vector<QString> sorted(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            place[size_t(order[i])] = qint32(i);
            sorted[i] = std::move(dates[size_t(order[i])]);
        }
        dates = std::move(sorted);
        for (Voucher& v : vouchers)
            if (v.company >= 0)
                v.date = place[size_t(v.date)];
        for (auto& [id, v] : sparse)
            v.date = place[size_t(v.date)];
    }
    struct Sum {
        qint64 dr = 0, cr = 0, lines = 0, odd = 0;
        qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
        void add(const Sum& o)
        {
            // A sum past 64 bits is not kept: the row counts as odd.
            if (__builtin_add_overflow(dr, o.dr, &dr) || __builtin_add_overflow(cr, o.cr, &cr))
                ++odd;
            lines += o.lines;
            odd += o.odd;
            first = std::min(first, o.first);
            last = std::max(last, o.last);
        }
    };
    SumsRowWriter day_rows(conn, "ledger_day_sums (company_id, ledger_id, day, dr, cr, lines, odd, first_voucher, "
                                 "last_voucher)",
                           6);
    SumsRowWriter month_rows(conn, "ledger_month_sums (company_id, ledger_id, month, dr, cr, lines, odd)", 4);
    SumsRowWriter total_rows(conn, "ledger_total_sums (company_id, ledger_id, voucher_type, dr, cr, lines, odd)", 4);
    qint64 ledger = 0;
    std::map<std::pair<qint64, qint32>, Sum> days; // of `ledger`, by company and date
    std::map<std::pair<qint64, QString>, Sum> totals; // of `ledger`, by company and voucher type
    const auto write_ledger = [&] {
        for (const auto& [key, sum] : totals)
            total_rows.add({key.first, ledger, key.second, {sum.dr, sum.cr, sum.lines, sum.odd, 0, 0}});
        totals.clear();
        std::map<std::pair<qint64, QString>, Sum> months;
        for (const auto& [key, sum] : days) {
            const QString& date = dates[size_t(key.second)];
            day_rows.add({key.first, ledger, date, {sum.dr, sum.cr, sum.lines, sum.odd, sum.first, sum.last}});
            months[{key.first, date.left(7)}].add(sum);
        }
        for (const auto& [key, sum] : months)
            month_rows.add({key.first, ledger, key.second, {sum.dr, sum.cr, sum.lines, sum.odd, 0, 0}});
        days.clear();
    };
    RowReader lines(conn, QStringLiteral("SELECT ledger_id, voucher_id, CAST(round(dr_amount * 100) AS INTEGER), "
                                         "CAST(round(cr_amount * 100) AS INTEGER), "
                                         "(round(dr_amount * 100) / 100.0 <> dr_amount) + "
                                         "(round(cr_amount * 100) / 100.0 <> cr_amount) "
                                         "FROM voucher_lines INDEXED BY idx_vlines_ledger_amounts"));
    while (lines.next()) {
        if (lines.integer(0) != ledger) {
            write_ledger();
            ledger = lines.integer(0);
        }
        const qint64 id = lines.integer(1);
        const Voucher* found = voucher_at(id);
        if (!found || found->company < 0)
            continue;
        const Voucher& v = *found;
        Sum line;
        line.dr = lines.integer(2);
        line.cr = lines.integer(3);
        line.lines = 1;
        line.odd = lines.integer(4) + (v.odd_date ? 1 : 0);
        line.first = line.last = id;
        days[{v.company, v.date}].add(line);
        totals[{v.company, types[size_t(v.type)]}].add(line);
    }
    write_ledger();
    day_rows.flush();
    month_rows.flush();
    total_rows.flush();
}

} // namespace

const KeptSums& kept_sums::ledger_sums()
{
    static const KeptSums sums{
        {{QStringLiteral("ledger_day_sums"), QString::fromLatin1(LEDGER_DAY_SUMS_TABLE)},
         {QStringLiteral("ledger_month_sums"), QString::fromLatin1(LEDGER_MONTH_SUMS_TABLE)},
         {QStringLiteral("ledger_total_sums"), QString::fromLatin1(LEDGER_TOTAL_SUMS_TABLE)}},
        ledger_sums_triggers(),
        fill_ledger_sums,
        {QString::fromLatin1(DROP_LEDGER_DAY_DEBITS_INDEX)},
        nullptr,
    };
    return sums;
}
