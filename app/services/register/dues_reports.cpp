// The balance, dues and collection reports of FlatsService. Each report reads
// the flats' companion ledgers with a fixed number of grouped queries, never
// one query per flat; lists of flat ids travel as one JSON array parameter so
// a society of any size binds the same few parameters.

#include "app/services/register/flats_service.h"

#include "app/services/common/record_fields.h"
#include "app/services/register/flat_dues.h"
#include "core/platform/kept.h"
#include "app/services/register/record_columns.h"

#include "core/platform/money.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace {

const QString DR = QStringLiteral("Dr");
const QString CR = QStringLiteral("Cr");

// Anything up to a paisa is no due and no movement.
constexpr qint64 THRESHOLD_CENTS = 1;

using record_fields::text_of;

QString first_known(const QString& preferred, const QString& fallback)
{
    if (!preferred.isEmpty())
        return preferred;
    if (!fallback.isEmpty())
        return fallback;
    return QStringLiteral("");
}

// The active flats with a companion ledger, as a sub-select of ledger ids.
const QString ACTIVE_FLAT_LEDGERS = QStringLiteral(
    "SELECT f.ledger_id FROM rwa_flats f "
    "WHERE f.company_id = ?1 AND f.active = 1 AND f.ledger_id IS NOT NULL AND f.ledger_id <> 0");

} // namespace

QString FlatsService::json_ids(const QList<qint64>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QHash<qint64, FlatBalance> FlatsService::outstanding_balance_for_flats(
    const std::optional<QVector<qint64>>& flat_ids) const
{
    // What the flat owes on either billing basis, or its advance as "Cr".
    QHash<qint64, FlatBalance> out;
    const QHash<qint64, FlatDues> dues = FlatDuesService(db_, company_id_).for_flats(flat_ids);
    out.reserve(dues.size());
    for (auto it = dues.constBegin(); it != dues.constEnd(); ++it)
        out.insert(it.key(), it->advance > 0 ? FlatBalance{it->advance, CR} : FlatBalance{it->owed, DR});
    return out;
}

QVector<DuesRow> FlatsService::dues_outstanding_report() const
{
    // Read on each visit of the reports and on each refresh: kept until the
    // file changes.
    thread_local Kept<qint64, QVector<DuesRow>> kept;
    return kept.get(db_.connect(), company_id_, [&] { return read_dues_outstanding(); });
}

QVector<DuesRow> FlatsService::read_dues_outstanding() const
{
    const QHash<qint64, FlatBalance> balances = outstanding_balance_for_flats();
    // The debtors are active flats (those the balances are of): every active
    // flat stepped through once, the others passed over, instead of a list
    // of ids looked up one by one.
    RowReader r(db_,
                QStringLiteral("SELECT f.id, f.flat_no, f.block, f.tower, f.bill_payer, "
                               "       ow.name, ow.primary_phone, ow.email, tn.name, tn.primary_phone, tn.email "
                               "FROM rwa_flats f "
                               "LEFT JOIN rwa_owners ow ON ow.id = f.primary_owner_id AND ow.company_id = f.company_id "
                               "LEFT JOIN rwa_owners tn ON tn.id = f.primary_tenant_id AND tn.company_id = f.company_id "
                               "WHERE f.company_id = ? AND f.active = 1 ORDER BY f.id"),
                {company_id_});
    QVector<DuesRow> rows;
    while (r.next()) {
        const auto balance = balances.constFind(r.integer(0));
        if (balance == balances.constEnd() || balance->type != DR || to_cents(balance->balance) <= THRESHOLD_CENTS)
            continue;
        DuesRow& d = rows.emplace_back();
        d.id = r.integer(0);
        QString* const texts[] = {&d.flat_no,    &d.block,       &d.tower,       &d.bill_payer,
                                  &d.owner_name, &d.owner_phone, &d.owner_email, &d.tenant_name,
                                  &d.tenant_phone, &d.tenant_email};
        for (int c = 0; c < int(std::size(texts)); ++c)
            *texts[c] = register_columns::text_at(r, c + 1);
        d.outstanding = balance->balance;
        // Each contact field falls back to the owner's on its own.
        const bool tenant_pays = d.bill_payer.toUpper() == QLatin1String("TENANT");
        const QString none;
        d.payer_name = first_known(tenant_pays ? d.tenant_name : none, d.owner_name);
        d.payer_phone = first_known(tenant_pays ? d.tenant_phone : none, d.owner_phone);
        d.payer_email = first_known(tenant_pays ? d.tenant_email : none, d.owner_email);
    }
    // Largest first, equal amounts by id: the places are sorted, and each
    // record moved once into its own.
    QVector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&rows](int a, int b) { return rows[a].outstanding > rows[b].outstanding; });
    QVector<DuesRow> out;
    out.reserve(rows.size());
    for (int at : std::as_const(order))
        out.append(std::move(rows[at]));
    return out;
}

CollectionSummary FlatsService::collection_summary(const QString& from_date, const QString& to_date) const
{
    CollectionSummary summary;
    summary.unbooked_note = FlatDuesService(db_, company_id_).unbooked_demands_note(to_date);
    struct FlatInfo {
        qint64 id;
        QString flat_no;
        QString owner;
    };
    QHash<qint64, FlatInfo> by_ledger;
    for (const Row& r :
         db_.execute(QStringLiteral("SELECT f.id, f.flat_no, f.ledger_id, o.name AS owner FROM rwa_flats f "
                                    "LEFT JOIN rwa_owners o ON o.id = f.primary_owner_id "
                                    "AND o.company_id = f.company_id "
                                    "WHERE f.company_id = ? AND f.active = 1 AND f.ledger_id IS NOT NULL "
                                    "AND f.ledger_id <> 0 ORDER BY f.id"),
                     {company_id_})
             .rows())
        by_ledger.insert(r.integer(u"ledger_id"),
                         {r.integer(u"id"), text_of(r, u"flat_no"), first_known(text_of(r, u"owner"), {})});
    if (by_ledger.isEmpty())
        return summary;

    // The period's vouchers come first (date index), then their lines on
    // flat ledgers; led by the flat ledgers instead, the planner would probe
    // every flat ledger for every voucher. Those lines are gathered once and
    // give both the per-flat sums ('L') and the per-type sums ('M').
    const QString sql = QStringLiteral(
        "WITH period AS MATERIALIZED ("
        "  SELECT id, voucher_type FROM vouchers "
        "  WHERE company_id = ?1 AND is_cancelled = 0 AND voucher_date BETWEEN ?2 AND ?3), "
        "flat_lines AS MATERIALIZED ("
        "  SELECT p.id, p.voucher_type, vl.ledger_id, vl.dr_amount, vl.cr_amount "
        "  FROM period p CROSS JOIN voucher_lines vl ON vl.voucher_id = p.id "
        "  WHERE +vl.ledger_id IN (%1)) "
        "SELECT 'L' AS kind, ledger_id AS ledger, NULL AS mode, SUM(dr_amount) AS billed, "
        "  SUM(cr_amount) AS received, NULL AS count FROM flat_lines GROUP BY ledger_id "
        "UNION ALL "
        "SELECT 'M', NULL, voucher_type, NULL, SUM(cr_amount), COUNT(DISTINCT id) FROM flat_lines "
        "  WHERE cr_amount > 0 GROUP BY voucher_type "
        "ORDER BY 1, 2, 5 DESC, 3")
                            .arg(ACTIVE_FLAT_LEDGERS);

    double billed_total = 0.0;
    double received_total = 0.0;
    for (const Row& r : db_.execute(sql, {company_id_, from_date, to_date}).rows()) {
        if (r.text(u"kind") == QLatin1String("M")) {
            summary.by_mode.append({text_of(r, u"mode"), int(r.integer(u"count")), round2(r.real(u"received"))});
            continue;
        }
        const auto flat = by_ledger.constFind(r.integer(u"ledger"));
        if (flat == by_ledger.constEnd())
            continue;
        const double billed = round2(r.real(u"billed"));
        const double received = round2(r.real(u"received"));
        if (to_cents(billed) <= THRESHOLD_CENTS && to_cents(received) <= THRESHOLD_CENTS)
            continue;
        summary.by_flat.append({flat->id, flat->flat_no, flat->owner, billed, received});
        billed_total += billed;
        received_total += received;
    }
    std::stable_sort(summary.by_flat.begin(), summary.by_flat.end(),
                     [](const FlatCollectionRow& a, const FlatCollectionRow& b) { return a.billed > b.billed; });
    summary.total_billed = round2(billed_total);
    summary.total_received = round2(received_total);
    summary.net = round2(summary.total_billed - summary.total_received);
    return summary;
}
