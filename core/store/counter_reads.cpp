/*
 * Runs the small SELECTs behind the counter and returns pages and copies each result row into a
 * plain struct. Nothing is kept between calls, and a query that finds nothing gives an empty list
 * or nullopt. The customer and supplier lookups all build their result in party_of, so a row
 * without a ledger looks the same from each of them.
 */
#include "core/store/counter_reads.h"

namespace store {

namespace {

PartyChoice party_of(const Row& r)
{
    // A NULL ledger_id becomes a null QVariant, so a caller tests isNull() rather than comparing
    // with some id.
    return {r.integer(u"id"), r.text(u"name"), r.is_null(u"ledger_id") ? QVariant() : QVariant(r.integer(u"ledger_id"))};
}

} // namespace

QString PickerItem::label() const { return sku + QStringLiteral(" \u2014 ") + name; }

QVector<PickerItem> picker_items(StoreDB& s)
{
    QVector<PickerItem> out;
    // The values fill PickerItem by position, so its fields must stay in the order id, sku, name,
    // sale_price.
    for (const Row& r : s.execute(QStringLiteral("SELECT id, sku, name, sale_price FROM store_items WHERE active = 1 "
                                                 "ORDER BY name"))
                            .rows())
        out.append({r.integer(u"id"), r.text(u"sku"), r.text(u"name"), r.real(u"sale_price")});
    return out;
}

bool has_active_item(StoreDB& s)
{
    return !s.execute(QStringLiteral("SELECT 1 FROM store_items WHERE active = 1 LIMIT 1")).rows().isEmpty();
}

QVector<SaleReturnRow> sale_returns(StoreDB& s)
{
    QVector<SaleReturnRow> out;
    // The row id, not sale_date, decides what is newest: a return entered last comes first even if
    // it bears an earlier date.
    for (const Row& r : s.execute(QStringLiteral("SELECT sale_no, sale_date, subtotal, tax, total FROM store_sales "
                                                 "WHERE sale_type = 'RETURN' ORDER BY id DESC"))
                            .rows())
        out.append({r.text(u"sale_no"), r.text(u"sale_date"), r.real(u"subtotal"), r.real(u"tax"), r.real(u"total")});
    return out;
}

namespace {

// `table` is one of the store's own party tables, never outside text.
QVector<PartyChoice> active_parties(StoreDB& s, QLatin1String table)
{
    QVector<PartyChoice> out;
    // A table name can't be bound to a ?, so it is joined into the text. The id settles the order
    // of equal names.
    for (const Row& r : s.execute(QStringLiteral("SELECT id, name, ledger_id FROM ") + table +
                                  QStringLiteral(" WHERE active = 1 ORDER BY name, id"))
                            .rows())
        out.append(party_of(r));
    return out;
}

} // namespace

QVector<PartyChoice> active_customers(StoreDB& s) { return active_parties(s, QLatin1String("store_customers")); }

QVector<PartyChoice> active_suppliers(StoreDB& s) { return active_parties(s, QLatin1String("store_suppliers")); }

std::optional<PartyChoice> customer_named(StoreDB& s, const QString& name)
{
    const auto r = s.execute(QStringLiteral("SELECT id, name, ledger_id FROM store_customers WHERE name = ? "
                                            "ORDER BY id LIMIT 1"),
                             {name})
                       .fetchone();
    if (!r)
        return std::nullopt;
    return party_of(*r);
}

QStringList open_counter_dates(StoreDB& s, const QString& up_to)
{
    QStringList out;
    // DISTINCT gives one entry per day: three open sales on one date yield that date once.
    for (const Row& r : s.execute(QStringLiteral("SELECT DISTINCT sale_date FROM store_sales WHERE sale_type = 'COUNTER' "
                                                 "AND day_closed = 0 AND sale_date <= ? ORDER BY sale_date"),
                                  {up_to})
                            .rows())
        out << r.text(u"sale_date");
    return out;
}

} // namespace store
