#include "core/reports/reports_aging.h"

#include "core/platform/money.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <optional>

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

    struct Posting {
        QString date;
        double dr = 0.0;
        double cr = 0.0;
    };
    // Every party's postings in one statement, oldest first within a party.
    QHash<qint64, QVector<Posting>> postings;
    for (const Row& r : db.execute(QStringLiteral(
                                       "SELECT l.id, v.voucher_date, vl.dr_amount, vl.cr_amount "
                                       "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                       "CROSS JOIN voucher_lines vl ON vl.ledger_id = l.id "
                                       "CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                                       "WHERE l.company_id = ?1 AND l.active = 1 AND g.name = ?2 "
                                       "  AND v.company_id = ?1 AND v.is_cancelled = 0 AND v.voucher_date <= ?3 "
                                       "ORDER BY l.id, v.voucher_date, v.id"),
                                   {company, group, as_of})
                              .rows())
        postings[r[0].toLongLong()].append({r[1].toString(), r[2].toDouble(), r[3].toDouble()});

    QHash<QString, QDate> dates; // a few hundred distinct dates, parsed once
    auto date_of = [&](const QString& iso) {
        auto it = dates.constFind(iso);
        if (it == dates.constEnd())
            it = dates.insert(iso, ReportsEngine::parse_date(iso));
        return *it;
    };

    const bool debit_charges = charge_side == ChargeSide::Debit;
    AgingReport rep;
    rep.as_of = as_of;
    for (const Row& l : db.execute(QStringLiteral("SELECT l.id, l.name, l.opening_balance, l.opening_type "
                                                  "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                                  "WHERE l.company_id = ? AND l.active = 1 AND g.name = ? "
                                                  "ORDER BY l.name"),
                                   {company, group})
                              .rows()) {
        QVector<Charge> charges;
        double settled = 0.0;
        const OpeningBalance opening = ReportsEngine::opening_of(l[2], l[3]);
        const double opening_charge = debit_charges ? opening.dr : opening.cr;
        const double opening_settled = debit_charges ? opening.cr : opening.dr;
        if (opening_charge > 0)
            charges.append({std::nullopt, opening_charge});
        else if (opening_settled > 0)
            settled += opening_settled;
        for (const Posting& p : postings.value(l[0].toLongLong())) {
            const double charge = debit_charges ? p.dr : p.cr;
            const double payment = debit_charges ? p.cr : p.dr;
            if (charge > 0)
                charges.append({date_of(p.date), charge});
            if (payment > 0)
                settled += payment;
        }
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
