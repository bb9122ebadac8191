/*
 * Runs the queries for items, categories, suppliers, purchase orders and the company, and copies
 * the rows into plain structs by column name. The list functions give an empty vector when nothing
 * matches, and the single-record ones give nullopt when the id has no row. The one write is
 * save_sales_tax_rate, which stores the rate company_profile reads and then clears the rate held
 * on the StoreSales object.
 */
#include "core/store/catalogue_reads.h"

#include "core/platform/money.h"
#include "core/store/sales.h"

namespace store {

QVector<InventoryRow> inventory_rows(StoreEngine& se)
{
    // Valuations are fetched once for the whole store and looked up by item id below, so the loop
    // does not run a valuation for each row.
    const QHash<qint64, Valuation> values = se.valuate_all();
    QVector<InventoryRow> out;
    // The LEFT JOIN keeps active items that have no matching category; an inner join would drop
    // them from the inventory.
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
        // QHash::value gives a default-constructed Valuation when the id is absent, so such an
        // item still gets its row.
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

// Inactive items are left out of this list, yet item_with_category still finds them by id.
QVector<ItemChoice> active_items(StoreDB& s)
{
    QVector<ItemChoice> out;
    for (const Row& r :
         s.execute(QStringLiteral("SELECT id, sku, name, sale_price FROM store_items WHERE active=1 ORDER BY name")).rows())
        out << ItemChoice{r.integer(u"id"), r.text(u"sku"), r.text(u"name"), r.real(u"sale_price")};
    return out;
}

// There is no test on active, so a record that has been switched off can still be opened by its
// id.
std::optional<ItemRecord> item_with_category(StoreDB& s, qint64 item_id)
{
    const std::optional<Row> r =
        s.execute(QStringLiteral("SELECT i.id, i.sku, i.barcode, i.name, i.description, c.name AS category, i.brand, "
                                 "i.unit, i.purchase_unit, i.units_per_purchase, i.sale_price, i.mrp, i.min_price, "
                                 "i.taxable, i.reorder_level, i.reorder_qty, i.max_level FROM store_items i "
                                 "LEFT JOIN store_categories c ON c.id = i.category_id WHERE i.id = ?"),
                  {item_id})
            .fetchone();
    if (!r)
        return std::nullopt;
    ItemRecord item;
    item.id = r->integer(u"id");
    item.sku = r->text(u"sku");
    item.barcode = r->text(u"barcode");
    item.name = r->text(u"name");
    item.description = r->text(u"description");
    item.category = r->text(u"category");
    item.brand = r->text(u"brand");
    item.unit = r->text(u"unit");
    item.purchase_unit = r->text(u"purchase_unit");
    item.units_per_purchase = r->real(u"units_per_purchase");
    item.sale_price = r->real(u"sale_price");
    item.mrp = r->real(u"mrp");
    item.min_price = r->real(u"min_price");
    // The flag is stored as an integer, and any nonzero value counts as taxable.
    item.taxable = r->integer(u"taxable") != 0;
    item.reorder_level = r->real(u"reorder_level");
    item.reorder_qty = r->real(u"reorder_qty");
    item.max_level = r->real(u"max_level");
    return item;
}

QVector<SupplierListing> supplier_directory(StoreDB& s)
{
    QVector<SupplierListing> out;
    for (const Row& r : s.execute(QStringLiteral("SELECT id, name, contact_person, phone, terms FROM store_suppliers "
                                                 "WHERE active=1 ORDER BY name"))
                            .rows())
        out << SupplierListing{r.integer(u"id"), r.text(u"name"), r.text(u"contact_person"), r.text(u"phone"),
                               r.text(u"terms")};
    return out;
}

// Reads a supplier whether active or not, unlike supplier_directory, so an order's supplier_id can
// be resolved after the supplier has left the directory.
std::optional<SupplierRecord> supplier_row(StoreDB& s, qint64 supplier_id)
{
    const std::optional<Row> r =
        s.execute(QStringLiteral("SELECT id, name, contact_person, phone, alt_phone, email, website, address, city, "
                                 "state, postal_code, country, tax_id, terms, lead_time_days, bank_name, "
                                 "bank_account, bank_routing, notes FROM store_suppliers WHERE id=?"),
                  {supplier_id})
            .fetchone();
    if (!r)
        return std::nullopt;
    SupplierRecord sup;
    sup.id = r->integer(u"id");
    sup.name = r->text(u"name");
    sup.contact_person = r->text(u"contact_person");
    sup.phone = r->text(u"phone");
    sup.alt_phone = r->text(u"alt_phone");
    sup.email = r->text(u"email");
    sup.website = r->text(u"website");
    sup.address = r->text(u"address");
    sup.city = r->text(u"city");
    sup.state = r->text(u"state");
    sup.postal_code = r->text(u"postal_code");
    sup.country = r->text(u"country");
    sup.tax_id = r->text(u"tax_id");
    sup.terms = r->text(u"terms");
    sup.lead_time_days = r->integer(u"lead_time_days");
    sup.bank_name = r->text(u"bank_name");
    sup.bank_account = r->text(u"bank_account");
    sup.bank_routing = r->text(u"bank_routing");
    sup.notes = r->text(u"notes");
    return sup;
}

QVector<PurchaseOrderListing> purchase_order_list(StoreDB& s)
{
    QVector<PurchaseOrderListing> out;
    // The inner join hides an order whose supplier row is gone, but orders of inactive suppliers
    // stay because active is not tested. Sorting is by id, highest first, so a back-dated po_date
    // does not move an order down.
    for (const Row& r :
         s.execute(QStringLiteral("SELECT po.id, po.po_no, su.name AS supplier, po.po_date, po.status, po.subtotal "
                                  "FROM store_purchase_orders po JOIN store_suppliers su ON su.id = po.supplier_id "
                                  "ORDER BY po.id DESC"))
             .rows())
        out << PurchaseOrderListing{r.integer(u"id"), r.text(u"po_no"), r.text(u"supplier"), r.text(u"po_date"),
                                    r.text(u"status"), r.real(u"subtotal")};
    return out;
}

std::optional<PurchaseOrderRecord> purchase_order(StoreDB& s, qint64 po_id)
{
    const std::optional<Row> r =
        s.execute(QStringLiteral("SELECT id, po_no, supplier_id, po_date, expected_date, status, terms, subtotal, notes "
                                 "FROM store_purchase_orders WHERE id=?"),
                  {po_id})
            .fetchone();
    if (!r)
        return std::nullopt;
    // The values are matched to the struct's fields by position. Several neighbours are texts, so
    // swapping two of them, or reordering the fields, would still compile and put data in the
    // wrong place.
    return PurchaseOrderRecord{r->integer(u"id"),     r->text(u"po_no"),  r->integer(u"supplier_id"),
                               r->text(u"po_date"),   r->text(u"expected_date"), r->text(u"status"),
                               r->text(u"terms"),     r->real(u"subtotal"), r->text(u"notes")};
}

// Gives one entry per order line still open, so an item on two lines appears twice, and the query
// sets no order. An empty result can mean that everything was received, that the order has no
// lines or that the id is unknown.
QVector<OutstandingLine> outstanding_lines(StoreDB& s, qint64 po_id)
{
    QVector<OutstandingLine> out;
    for (const Row& r :
         s.execute(QStringLiteral("SELECT item_id, qty, received_qty, rate FROM store_po_lines WHERE po_id=?"), {po_id})
             .rows()) {
        // With 10 ordered and 4 received, 6 remain; an over-received line comes out negative and
        // is skipped by the test below.
        const double remaining = r.real(u"qty") - r.real(u"received_qty");
        // The tolerance absorbs floating-point residue: 0.8 ordered and 0.7 + 0.1 received leaves
        // about 1e-16, which must not count as outstanding.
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
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too; 0 and
    // 100 themselves are accepted.
    if (!(rate >= 0.0 && rate <= 100.0))
        throw StoreError(QStringLiteral("The sales tax rate must be between 0 and 100 %."));
    Transaction tx(ss.tree.db());
    // The rate is kept to three decimals, so 7.12345 is stored as 7.123.
    const int changed = tx.execute(QStringLiteral("UPDATE companies SET sales_tax_rate=? WHERE id=?"),
                                   {round_dp(rate, 3), ss.tree.company_id()})
                            .rowcount();
    // Zero changed rows is treated as a missing company record, and the throw leaves before
    // commit, so the caller never takes such a save as done.
    if (changed == 0)
        throw StoreError(QStringLiteral("The company's record was not found, so the rate was not saved."));
    tx.commit();
    // Cleared only after the commit, so that a save that throws earlier leaves the held rate as it
    // was, and a successful one does not leave the old rate in use.
    ss.rate.reset();
    return changed;
}

} // namespace store
