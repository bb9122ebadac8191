#include "core/store/catalogue_reads.h"

#include "core/platform/money.h"
#include "core/store/sales.h"

namespace store {

QVector<InventoryRow> inventory_rows(StoreEngine& se)
{
    const QHash<qint64, Valuation> values = se.valuate_all();
    QVector<InventoryRow> out;
    for (const Row& r : se.s.execute(QStringLiteral("SELECT i.id, i.sku, i.name, i.unit, i.reorder_level, "
                                                    "c.name AS category FROM store_items i "
                                                    "LEFT JOIN store_categories c ON c.id = i.category_id "
                                                    "WHERE i.active = 1 ORDER BY i.name"))
                            .rows()) {
        InventoryRow row;
        row.id = r.integer(u"id");
        row.sku = r.text(u"sku");
        row.name = r.text(u"name");
        row.category = r.text(u"category");
        row.unit = r.text(u"unit");
        row.reorder_level = r.real(u"reorder_level");
        row.valuation = values.value(row.id);
        out << row;
    }
    return out;
}

QStringList category_names(StoreDB& s)
{
    QStringList out;
    for (const Row& r : s.execute(QStringLiteral("SELECT name FROM store_categories ORDER BY name")).rows())
        out << r.text(u"name");
    return out;
}

QVector<Row> active_items(StoreDB& s)
{
    return s.execute(QStringLiteral("SELECT id, sku, name, sale_price FROM store_items WHERE active=1 ORDER BY name"))
        .rows();
}

std::optional<Row> item_with_category(StoreDB& s, qint64 item_id)
{
    return s
        .execute(QStringLiteral("SELECT i.*, c.name AS category FROM store_items i "
                                "LEFT JOIN store_categories c ON c.id = i.category_id WHERE i.id = ?"),
                 {item_id})
        .fetchone();
}

QVector<Row> supplier_directory(StoreDB& s)
{
    return s
        .execute(QStringLiteral("SELECT id, name, contact_person, phone, terms FROM store_suppliers WHERE active=1 "
                                "ORDER BY name"))
        .rows();
}

std::optional<Row> supplier_row(StoreDB& s, qint64 supplier_id)
{
    return s.execute(QStringLiteral("SELECT * FROM store_suppliers WHERE id=?"), {supplier_id}).fetchone();
}

QVector<Row> purchase_order_list(StoreDB& s)
{
    return s
        .execute(QStringLiteral("SELECT po.id, po.po_no, su.name AS supplier, po.po_date, po.status, po.subtotal "
                                "FROM store_purchase_orders po JOIN store_suppliers su ON su.id = po.supplier_id "
                                "ORDER BY po.id DESC"))
        .rows();
}

std::optional<Row> purchase_order(StoreDB& s, qint64 po_id)
{
    return s.execute(QStringLiteral("SELECT * FROM store_purchase_orders WHERE id=?"), {po_id}).fetchone();
}

QVector<OutstandingLine> outstanding_lines(StoreDB& s, qint64 po_id)
{
    QVector<OutstandingLine> out;
    for (const Row& r :
         s.execute(QStringLiteral("SELECT item_id, qty, received_qty, rate FROM store_po_lines WHERE po_id=?"), {po_id})
             .rows()) {
        const double remaining = r.real(u"qty") - r.real(u"received_qty");
        if (remaining > 1e-9)
            out << OutstandingLine{r.integer(u"item_id"), remaining, r.real(u"rate")};
    }
    return out;
}

std::optional<CompanyProfile> company_profile(const AccountTree& tree)
{
    const std::optional<Row> r =
        tree.db()
            .execute(QStringLiteral("SELECT name, sales_tax_rate FROM companies WHERE id=?"), {tree.company_id()})
            .fetchone();
    if (!r)
        return std::nullopt;
    return CompanyProfile{r->text(u"name"), r->value(u"sales_tax_rate")};
}

int save_sales_tax_rate(StoreSales& ss, double rate)
{
    require_permission(ss.se.actor, QStringLiteral("edit_settings"), QStringLiteral("change the sales tax rate"));
    if (!(rate >= 0.0 && rate <= 100.0))
        throw StoreError(QStringLiteral("The sales tax rate must be between 0 and 100 %."));
    Transaction tx(ss.tree.db());
    const int changed = tx.execute(QStringLiteral("UPDATE companies SET sales_tax_rate=? WHERE id=?"),
                                   {round_dp(rate, 3), ss.tree.company_id()})
                            .rowcount();
    if (changed == 0)
        throw StoreError(QStringLiteral("The company's record was not found, so the rate was not saved."));
    tx.commit();
    ss._rate.reset();
    return changed;
}

} // namespace store
