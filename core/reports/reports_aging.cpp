#include "core/reports/reports_aging.h"

#include "core/books/party_groups.h"
#include "core/platform/money.h"
#include "core/reports/report_notes.h"
#include "core/reports/reports_scan.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct Charge {
    std::optional<QDate> date; // none for the opening balance
    double remaining = 0.0;
};

constexpr int OPENING_AGE = 9999;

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

} // namespace

AgingReport PartyAging::receivables_aging(const QString& as_of) const
{
    return aging(as_of, QStringLiteral("Sundry Debtors"), ChargeSide::Debit);
}

AgingReport PartyAging::payables_aging(const QString& as_of) const
{
    return aging(as_of, QStringLiteral("Sundry Creditors"), ChargeSide::Credit);
}

AgingReport PartyAging::aging(const QString& as_of, const QString& group, ChargeSide charge_side) const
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
    sqlite3* h = db.connect().handle();
    // Each scan here takes the company and one text (the group or the date).
    auto scan = [&](const char* sql, const QByteArray& text) {
        auto q = std::make_unique<SqlScan>(h, sql);
        q->bind(1, company);
        q->bind(2, text);
        return q;
    };
    // The parties, in the order the report lists them.
    const auto parties = db.execute(QStringLiteral("SELECT l.id, l.name, l.opening_balance, l.opening_type "
                                                   "FROM ledgers l WHERE l.company_id = ? AND l.active = 1 "
                                                   "AND l.group_id IN ")
                                        + party_groups::ids_under_named() + QStringLiteral(" ORDER BY l.name"),
                                    {company, company, group})
                             .rows();
    std::vector<QByteArray> date_texts; // distinct dates, ascending
    if (const std::optional<KeptBooks> kept = KeptBooks::of(db, company, group)) {
        // From the books kept in memory: a party's lines come by voucher id,
        // so ordering them by date alone, stably, gives (date, id).
        date_texts = kept->dates();
        const auto end = std::upper_bound(date_texts.begin(), date_texts.end(), as_of_text);
        const int counted = int(end - date_texts.begin()); // dates up to as_of
        for (const Row& party : parties) {
            const qint64 ledger = party[0].toLongLong();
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

    // Receipts waiting for charges not in the books yet settle none of these.
    const QHash<qint64, double> held =
        debit_charges ? report_notes::held_payments(db, company, as_of) : QHash<qint64, double>();
    AgingReport rep;
    rep.as_of = as_of;
    for (const Row& l : parties) {
        QVector<Charge> charges;
        double settled = 0.0;
        const OpeningBalance opening = ReportsEngine::opening_of(l[2], l[3]);
        const double opening_charge = debit_charges ? opening.dr : opening.cr;
        const double opening_settled = debit_charges ? opening.cr : opening.dr;
        if (opening_charge > 0)
            charges.append({std::nullopt, opening_charge});
        else if (opening_settled > 0)
            settled += opening_settled;
        static const std::vector<Posting> none;
        const qint64 ledger = l[0].toLongLong();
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
            if (c.remaining <= 0.01)
                continue;
            add_to_bucket(b, c.date ? int(c.date->daysTo(as_of_date)) : OPENING_AGE, c.remaining);
        }
        const double total = round2(b.b0_30 + b.b31_60 + b.b61_90 + b.b90p);
        if (total <= 0.01)
            continue;
        rep.rows.append({l[1].toString(), round2(b.b0_30), round2(b.b31_60), round2(b.b61_90), round2(b.b90p), total});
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
