#include "app/services/messaging/broadcasts.h"

#include "app/services/common/record_fields.h"
#include "app/services/users/auth.h"
#include "app/services/register/flats_service.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QSet>

namespace {

const QString COLUMNS =
    rwa_tables::broadcasts().select_list(u"b")
    + QStringLiteral(", (SELECT COUNT(*) FROM rwa_broadcast_recipients r WHERE r.broadcast_id = b.id "
                     "AND r.status = 'FAILED' AND r.id = (SELECT MAX(l.id) FROM rwa_broadcast_recipients l "
                     "WHERE l.broadcast_id = r.broadcast_id AND l.owner_id IS r.owner_id)) AS failed_count");

BroadcastRecord record_of(const Row& r)
{
    using R = BroadcastRecord;
    return rwa_tables::broadcasts().read(r, {{u"failed_count", &R::failed_count}});
}


} // namespace

void BroadcastsService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_BROADCASTS), QStringLiteral("change broadcasts"));
}

QString BroadcastsService::AudienceFilter::from_where() const
{
    return QStringLiteral("FROM rwa_owners o JOIN rwa_flat_owners fo ON fo.owner_id = o.id "
                          "JOIN rwa_flats f ON f.id = fo.flat_id AND f.active = 1 "
                          "WHERE o.company_id = ? AND o.active = 1 AND ") +
           sql;
}

QVariantList BroadcastsService::AudienceFilter::params(qint64 company_id) const
{
    QVariantList out{company_id};
    out << values;
    return out;
}

QString BroadcastsService::channel_code(const QString& channel)
{
    return channel.isEmpty() ? QStringLiteral("NONE") : channel.toUpper();
}

QString BroadcastsService::audience_code(const QString& audience)
{
    return audience.isEmpty() ? QStringLiteral("ALL") : audience.toUpper();
}

QString BroadcastsService::code_label(const QString& code)
{
    if (code.isEmpty())
        return code;
    return code.left(1).toUpper() + code.mid(1).toLower();
}

QVector<BroadcastRecord> BroadcastsService::list() const
{
    return record_fields::records_of(db_.execute(QStringLiteral("SELECT %1 FROM rwa_broadcasts b WHERE b.company_id = ? "
                                                                "ORDER BY COALESCE(b.sent_at, b.created_at) DESC")
                                                     .arg(COLUMNS),
                                                 {company_id_}),
                                     record_of);
}

std::optional<BroadcastRecord> BroadcastsService::get(qint64 bid) const
{
    return record_by_id(
        QStringLiteral("SELECT %1 FROM rwa_broadcasts b WHERE b.id = ? AND b.company_id = ?").arg(COLUMNS),
        bid, record_of);
}

qint64 BroadcastsService::add(const BroadcastFields& fields) const
{
    require_can_edit();
    const QString subject = record_fields::required_text(fields.subject, QStringLiteral("Subject is required."));
    const QString channel = channel_code(fields.channel);
    if (!VALID_CHANNELS.contains(channel))
        throw UserError(QStringLiteral("channel must be one of ") + record_fields::quoted_list(VALID_CHANNELS));
    const QString audience = audience_code(fields.audience);
    if (!VALID_AUDIENCES.contains(audience))
        throw UserError(QStringLiteral("audience must be one of ") + record_fields::quoted_list(VALID_AUDIENCES));
    return record_fields::insert_row(db_, "rwa_broadcasts",
        {{"company_id", company_id_}, {"subject", subject}, {"body", record_fields::empty_if_null(fields.body)},
         {"channel", channel}, {"audience", audience},
         {"selected_flats", record_fields::null_if_empty(fields.selected_flats)}});
}

int BroadcastsService::update(qint64 bid, const BroadcastEdit& edit) const
{
    require_can_edit();
    if (edit.empty())
        return 0;
    QStringList sets;
    QVariantList params;
    auto put = [&](const char* column, const QVariant& value) {
        sets << QLatin1String(column) + QStringLiteral(" = ?");
        params << value;
    };
    auto text = [](const QString& v) { return v.isNull() ? QVariant(QStringLiteral("")) : QVariant(v); };
    if (edit.subject)
        put("subject", text(*edit.subject));
    if (edit.body)
        put("body", text(*edit.body));
    if (edit.channel)
        put("channel", text(*edit.channel));
    if (edit.audience)
        put("audience", text(*edit.audience));
    if (edit.selected_flats)
        put("selected_flats", record_fields::null_if_empty(*edit.selected_flats));
    if (edit.sent_at)
        put("sent_at", record_fields::null_if_empty(*edit.sent_at));
    if (edit.sent_count)
        put("sent_count", *edit.sent_count);
    params << bid << company_id_;

    Transaction tx(db_);
    const int changed =
        tx.execute(QStringLiteral("UPDATE rwa_broadcasts SET %1 WHERE id = ? AND company_id = ?").arg(sets.join(", ")),
                   params)
            .rowcount();
    tx.commit();
    return changed;
}

void BroadcastsService::remove(qint64 bid) const
{
    require_can_edit();
    record_fields::delete_row(db_, "rwa_broadcasts", bid, company_id_);
}

QVector<qint64> BroadcastsService::parse_flat_ids(const QString& selected_flats)
{
    QVector<qint64> ids;
    QSet<qint64> seen;
    for (const QString& piece : selected_flats.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (t.isEmpty() || t.size() > 18)
            continue;
        bool digits = true;
        for (QChar c : t)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digits)
            continue;
        const qint64 id = t.toLongLong();
        if (!seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    return ids;
}

QVector<qint64> BroadcastsService::flats_with_dr_balance() const
{
    QVector<qint64> out;
    const QHash<qint64, FlatBalance> balances = FlatsService(session_).outstanding_balance_for_flats();
    for (auto it = balances.constBegin(); it != balances.constEnd(); ++it)
        if (it->type == QLatin1String("Dr") && to_cents(it->balance) > 1)
            out << it.key();
    return out;
}

std::optional<BroadcastsService::AudienceFilter> BroadcastsService::audience_filter(const QString& audience,
                                                                                   const QString& selected_flats) const
{
    const QString code = audience_code(audience);
    if (code == QLatin1String("ALL"))
        return AudienceFilter{QStringLiteral("1 = 1"), {}};
    if (code == QLatin1String("OWNERS") || code == QLatin1String("TENANTS"))
        return AudienceFilter{QStringLiteral("fo.role = ?"),
                              {code == QLatin1String("OWNERS") ? QStringLiteral("OWNER") : QStringLiteral("TENANT")}};
    if (code == QLatin1String("OUTSTANDING")) {
        // Dues concern whoever pays the flat's bills, not everyone living
        // there; a flat with no bill payer on record reaches its owners.
        const QVector<qint64> flats = flats_with_dr_balance();
        if (flats.isEmpty())
            return std::nullopt;
        const QHash<qint64, OwnerRecord> payers = FlatsService(session_).bill_payers_for_flats(flats);
        QVector<qint64> paid_by, payer_ids, unnamed;
        for (const qint64 f : flats) {
            const auto it = payers.constFind(f);
            if (it == payers.constEnd()) {
                unnamed << f;
            } else {
                paid_by << f;
                payer_ids << it->id;
            }
        }
        return AudienceFilter{QStringLiteral("((f.id IN (SELECT value FROM json_each(?)) "
                                             "AND o.id IN (SELECT value FROM json_each(?))) "
                                             "OR (f.id IN (SELECT value FROM json_each(?)) AND fo.role = 'OWNER'))"),
                              {FlatsService::json_ids(paid_by), FlatsService::json_ids(payer_ids),
                               FlatsService::json_ids(unnamed)}};
    }
    if (code != QLatin1String("SELECTED"))
        return std::nullopt;
    const QVector<qint64> flats = parse_flat_ids(selected_flats);
    if (flats.isEmpty())
        return std::nullopt;
    return AudienceFilter{QStringLiteral("f.id IN (SELECT value FROM json_each(?))"), {FlatsService::json_ids(flats)}};
}

int BroadcastsService::resolve_audience_count(const QString& audience, const QString& selected_flats) const
{
    const std::optional<AudienceFilter> filter = audience_filter(audience, selected_flats);
    if (!filter)
        return 0;
    return int(db_.execute(QStringLiteral("SELECT COUNT(DISTINCT o.id) ") + filter->from_where(), filter->params(company_id_))
                   .scalar()
                   .toLongLong());
}

QVector<DeliveryLogEntry> BroadcastsService::delivery_log(qint64 bid) const
{
    // The log of a broadcast of another society is nobody's business here.
    auto rows = db_.execute(QStringLiteral("SELECT r.id, o.name, r.address, r.status, r.error, r.attempted_at "
                                           "FROM rwa_broadcast_recipients r "
                                           "JOIN rwa_broadcasts b ON b.id = r.broadcast_id AND b.company_id = ? "
                                           "LEFT JOIN rwa_owners o ON o.id = r.owner_id "
                                           "WHERE r.broadcast_id = ? ORDER BY r.id"),
                            {company_id_, bid});
    return record_fields::records_of(std::move(rows), [](const Row& r) {
        using E = DeliveryLogEntry;
        E e;
        record_fields::read_columns(r, e, {{u"id", &E::id}, {u"address", &E::address}, {u"status", &E::status},
                                           {u"error", &E::error}, {u"attempted_at", &E::attempted_at}});
        e.recipient = r.is_null(u"name") ? QStringLiteral("(unknown)") : r.text(u"name");
        return e;
    });
}
