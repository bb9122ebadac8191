// The balance, dues and collection reports of FlatsService. Each report reads
// the flats' companion ledgers with a fixed number of grouped queries, never
// one query per flat; lists of flat ids travel as one JSON array parameter so
// a society of any size binds the same few parameters.

#include "app/services/register/flats_service.h"

#include "app/services/common/record_fields.h"
#include "app/services/register/flat_dues.h"

#include "core/platform/money.h"

#include <QStringList>

#include <algorithm>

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
    const QHash<qint64, FlatBalance> balances = outstanding_balance_for_flats();
    QList<qint64> debtors;
    for (auto it = balances.constBegin(); it != balances.constEnd(); ++it)
        if (it->type == DR && to_cents(it->balance) > THRESHOLD_CENTS)
            debtors << it.key();
    if (debtors.isEmpty())
        return {};

    const QString sql = QStringLiteral(
        "SELECT f.id, f.flat_no, f.block, f.tower, f.bill_payer, "
        "       ow.name AS owner_name, ow.primary_phone AS owner_phone, ow.email AS owner_email, "
        "       tn.name AS tenant_name, tn.primary_phone AS tenant_phone, tn.email AS tenant_email "
        "FROM rwa_flats f "
        "LEFT JOIN rwa_owners ow ON ow.id = f.primary_owner_id AND ow.company_id = f.company_id "
        "LEFT JOIN rwa_owners tn ON tn.id = f.primary_tenant_id AND tn.company_id = f.company_id "
        "WHERE f.company_id = ? AND f.id IN (SELECT value FROM json_each(?)) "
        "ORDER BY f.id");
    QVector<DuesRow> out;
    out.reserve(debtors.size());
    for (const Row& r : db_.execute(sql, {company_id_, FlatsService::json_ids(debtors)}).rows()) {
        using D = DuesRow;
        DuesRow d;
        record_fields::read_columns(r, d, {{u"id", &D::id}, {u"flat_no", &D::flat_no}, {u"block", &D::block},
            {u"tower", &D::tower}, {u"bill_payer", &D::bill_payer}, {u"owner_name", &D::owner_name},
            {u"owner_phone", &D::owner_phone}, {u"owner_email", &D::owner_email}, {u"tenant_name", &D::tenant_name},
            {u"tenant_phone", &D::tenant_phone}, {u"tenant_email", &D::tenant_email}});
        d.outstanding = balances.value(d.id).balance;
        // Each contact field falls back to the owner's on its own.
        const bool tenant_pays = d.bill_payer.toUpper() == QLatin1String("TENANT");
        const QString none;
        d.payer_name = first_known(tenant_pays ? d.tenant_name : none, d.owner_name);
        d.payer_phone = first_known(tenant_pays ? d.tenant_phone : none, d.owner_phone);
        d.payer_email = first_known(tenant_pays ? d.tenant_email : none, d.owner_email);
        out.append(std::move(d));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const DuesRow& a, const DuesRow& b) { return a.outstanding > b.outstanding; });
    return out;
}

CollectionSummary FlatsService::collection_summary(const QString& from_date, const QString& to_date) const
{
    CollectionSummary summary;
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
