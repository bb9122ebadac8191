/*
 * Gathers the tables and key figures of the store dashboard in one call, and serves the customers
 * page its list and single records. dashboard_data values the stock in one replay, fills the
 * stock, low-stock, sales, supplier and customer tables, and then works out the cards from what it
 * has just read, apart from the counter receivable, which it asks of StoreSales. The tables must
 * therefore be filled before the cards. Ledger balances go through one DashBalances per call,
 * which suppliers and customers share.
 */
#include "core/store/dashboard_reads.h"

#include "core/platform/money.h"

#include <QHash>
#include <QSet>

namespace store {

namespace {

// Keeps "no ledger" apart from a real id; DashBalances::of and dash_side_once both test for it.
std::optional<qint64> dash_ledger_of(const Row& r)
{
    if (r.is_null(u"ledger_id"))
        return std::nullopt;
    return r.integer(u"ledger_id");
}

CustomerRecord dash_customer_from(const Row& r)
{
    CustomerRecord c;
    c.id = r.integer(u"id");
    c.name = r.text(u"name");
    c.ledger_id = dash_ledger_of(r);
    c.contact_person = r.text(u"contact_person");
    c.phone = r.text(u"phone");
    c.email = r.text(u"email");
    c.address = r.text(u"address");
    c.city = r.text(u"city");
    c.state = r.text(u"state");
    c.postal_code = r.text(u"postal_code");
    c.tax_id = r.text(u"tax_id");
    c.terms = r.text(u"terms");
    c.notes = r.text(u"notes");
    c.credit_limit = r.real(u"credit_limit");
    // A NULL active flag counts as active; only a stored 0 makes the customer inactive.
    c.active = r.is_null(u"active") || r.integer(u"active") != 0;
    return c;
}

// Balances by ledger, each ledger read once per refresh.
class DashBalances {
public:
    // Holds a reference, so the engine must outlive it. A cached figure is never read again from
    // the books, so each refresh needs a new instance.
    explicit DashBalances(StoreEngine& se) : se_(se) {}
    double of(const std::optional<qint64>& ledger)
    {
        if (!ledger)
            return 0.0;
        const auto it = cache_.constFind(*ledger);
        if (it != cache_.constEnd())
            return *it;
        const double b = ledger_balance(se_.tree.db(), se_.tree.company_id(), *ledger);
        cache_.insert(*ledger, b);
        return b;
    }

private:
    StoreEngine& se_;
    QHash<qint64, double> cache_;
};

// The cache comes from the caller, so the dashboard can pass the one it has already filled from
// the suppliers.
QVector<CustomerBalance> dash_customers(StoreEngine& se, DashBalances& balances)
{
    QVector<CustomerBalance> out;
    for (const Row& r : se.s.execute(QStringLiteral("SELECT id, name, contact_person, phone, email, credit_limit, "
                                                    "ledger_id FROM store_customers WHERE active = 1 ORDER BY name, id"))
                            .rows()) {
        CustomerBalance c;
        c.id = r.integer(u"id");
        c.name = r.text(u"name");
        c.contact_person = r.text(u"contact_person");
        c.phone = r.text(u"phone");
        c.email = r.text(u"email");
        c.credit_limit = r.real(u"credit_limit");
        c.ledger_id = dash_ledger_of(r);
        c.balance = balances.of(c.ledger_id);
        out << c;
    }
    return out;
}

// The balances on one side summed (`sign` +1: the positive ones, -1: the
// negative ones, as a positive figure), each ledger once however many rows
// share it.
template <typename Rows, typename Amount>
double dash_side_once(const Rows& rows, Amount amount, int sign = 1)
{
    // Example: customers A and B share ledger 7 at 150, and C has ledger 9 at -40. With sign +1
    // the result is 150, since B is skipped as seen and C is negative; with -1 it is 40. Rows
    // without a ledger add nothing.
    QSet<qint64> seen;
    NeumaierSum sum;
    for (const auto& r : rows) {
        if (!r.ledger_id || seen.contains(*r.ledger_id))
            continue;
        seen.insert(*r.ledger_id);
        const double a = sign * amount(r);
        if (a > 0)
            sum.add(a);
    }
    return round2(sum.value());
}

} // namespace

QVector<CustomerBalance> customers_with_balances(StoreEngine& se)
{
    DashBalances balances(se);
    return dash_customers(se, balances);
}

std::optional<CustomerRecord> customer_record(StoreEngine& se, qint64 customer_id)
{
    const auto r = se.s.execute(QStringLiteral("SELECT * FROM store_customers WHERE id = ?"), {customer_id}).fetchone();
    if (!r)
        return std::nullopt;
    return dash_customer_from(*r);
}

std::optional<CustomerRecord> customer_named(StoreEngine& se, const QString& name)
{
    // `=` on text compares bytes: letter case counts, as in add_customer.
    const auto r =
        se.s.execute(QStringLiteral("SELECT * FROM store_customers WHERE name = ? ORDER BY id LIMIT 1"), {name}).fetchone();
    if (!r)
        return std::nullopt;
    return dash_customer_from(*r);
}

QString item_label(const QString& sku, const QString& name) { return sku + QStringLiteral(" — ") + name; }

std::optional<double> low_stock_suggestion(double on_hand, double reorder_level, double reorder_qty)
{
    // Level 10 with 4 on hand suggests 6, or 25 when the reorder quantity is 25; with 11 on hand
    // there is no suggestion. A level of 0 means the item has no reorder level.
    if (reorder_level == 0.0 || on_hand > reorder_level)
        return std::nullopt;
    return reorder_qty != 0.0 ? reorder_qty : reorder_level - on_hand;
}

double sales_all_time(const QVector<RegisterRow>& sales)
{
    NeumaierSum sum;
    // A counter sale of 100, an invoice of 50 and a return of 20 give 130. The return's total is
    // negated here, so it is expected as a positive figure. Rows of another type are left out.
    for (const RegisterRow& r : sales) {
        if (r.sale_type == u"RETURN")
            sum.add(-r.total);
        else if (r.sale_type == u"COUNTER" || r.sale_type == u"INVOICE")
            sum.add(r.total);
    }
    return round2(sum.value());
}

DashboardData dashboard_data(StoreSales& ss)
{
    StoreEngine& se = ss.se;
    DashboardData d;

    // One replay of every movement instead of one per item.
    const QHash<qint64, Valuation> values = se.valuate_all();
    NeumaierSum stock;
    for (const Row& r : se.s.execute(QStringLiteral("SELECT id, sku, name, reorder_level, reorder_qty FROM store_items "
                                                    "WHERE active = 1 ORDER BY name, id"))
                            .rows()) {
        StockValueRow v;
        v.item_id = r.integer(u"id");
        v.label = item_label(r.text(u"sku"), r.text(u"name"));
        // An item that the replay did not return gets a default-constructed Valuation.
        v.valuation = values.value(v.item_id);
        stock.add(v.valuation.value);
        const double level = r.real(u"reorder_level");
        if (const auto suggest = low_stock_suggestion(v.valuation.on_hand, level, r.real(u"reorder_qty")))
            d.low << LowStockLine{v.label, v.valuation.on_hand, level, *suggest};
        d.valuation << v;
    }

    const QVector<Row> sales = se.s.execute(QStringLiteral("SELECT sale_no, sale_type, sale_date, subtotal, tax, total, "
                                                           "status FROM store_sales ORDER BY id DESC"))
                                   .rows();
    d.sales.reserve(sales.size());
    for (const Row& r : sales)
        d.sales << RegisterRow{r.text(u"sale_no"),   r.text(u"sale_type"), r.text(u"sale_date"), r.real(u"subtotal"),
                               r.real(u"tax"),       r.real(u"total"),     r.text(u"status")};

    // One cache serves both party tables, so a ledger shared by a supplier and a customer is
    // queried once.
    DashBalances balances(se);
    for (const Row& r :
         se.s.execute(QStringLiteral("SELECT name, phone, ledger_id FROM store_suppliers WHERE active = 1 ORDER BY name, id"))
             .rows()) {
        // A ledger at -200 shows as 200 owed. Negating a balance of 0 gives -0.0, and the added
        // 0.0 turns that into a plain 0.
        SupplierDue s;
        s.name = r.text(u"name");
        s.phone = r.text(u"phone");
        s.ledger_id = dash_ledger_of(r);
        // The chart's balance is Dr positive; a creditor's is what we owe.
        s.owe = round2(-balances.of(s.ledger_id) + 0.0);
        d.suppliers << s;
    }
    d.customers = dash_customers(se, balances);

    d.cards.stock_value = round2(stock.value());
    d.cards.items = int(d.valuation.size());
    d.cards.low_stock = int(d.low.size());
    const auto owe = [](const SupplierDue& s) { return s.owe; };
    // Dues and advances are not netted: 300 owed to one supplier and 50 paid ahead to another show
    // as 300 and 50.
    d.cards.supplier_dues = dash_side_once(d.suppliers, owe);
    d.cards.supplier_advances = dash_side_once(d.suppliers, owe, -1);
    d.cards.customer_receivable = dash_side_once(d.customers, [](const CustomerBalance& c) { return c.balance; });
    d.cards.sales_all_time = sales_all_time(d.sales);
    d.cards.counter_receivable = ss.counter_receivable_balance();
    return d;
}

} // namespace store
