/*
 * Keeps the store's catalogue, suppliers, purchase orders and stock, and posts vouchers to the
 * company's books for goods that come in, go out or are adjusted. Catalogue, supplier and order
 * methods check the permission, convert their input and then write in one Transaction. Methods
 * that move stock work inside a PostingFrame: they write store rows and movements, build a voucher
 * draft, post it, stamp its number back on the rows and commit. Quantity and average cost are
 * worked out from the movements, so an issue reads the average before it writes its own movement.
 */
#include "core/store/engine.h"

#include "core/books/party_groups.h"
#include "core/platform/money.h"
#include "core/store/frame.h"

#include <cmath>

namespace store {

namespace {

// Ledgers are looked up by these exact names, so changing a text here makes the next posting open
// a new ledger instead of using the existing one.
const QString INVENTORY = QStringLiteral("Inventory");
const QString COGS = QStringLiteral("Cost of Goods Sold");
const QString SHRINKAGE = QStringLiteral("Inventory Shrinkage");
const QString COUNTER_SALES = QStringLiteral("Counter Sales");
const QString EM = QStringLiteral(" \u2014 ");

// Blank or null reads as 0, and a fraction is cut toward zero: "7.9" gives 7 and "-7.9" gives -7.
// Text that is no number throws from to_double.
qint64 to_int(const QVariant& v, const QString& field)
{
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return 0;
    return qint64(std::trunc(to_double(v, field)));
}

// For fields that may be left empty. Only null and blank text become 0; other text that is not a
// number still throws.
double to_double_or_zero(const QVariant& v, const QString& field)
{
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return 0.0;
    return to_double(v, field);
}

// Gives 1 or 0 for storing. QVariant::toBool takes the texts "0" and "false" as false, so a flag
// may also arrive as text.
QVariant flag(const QVariant& v) { return v.toBool() ? 1 : 0; }

// One UPDATE of the gathered columns, in their order.
void update_columns(StoreDB& s, const QString& table, qint64 id, const QStringList& cols, const QVariantList& values)
{
    // cols and values run in parallel, and the id is bound last, for the WHERE. For brand and unit
    // the text becomes "SET brand = ?, unit = ? WHERE id = ?". Column names go into the SQL as
    // they are, so a caller must first check them against its fixed list, and cols must not be
    // empty. An id with no row updates nothing and is not reported.
    QStringList sets;
    for (const QString& c : cols)
        sets << c + QStringLiteral(" = ?");
    QVariantList params = values;
    params << id;
    s.execute(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, sets.join(QStringLiteral(", "))), params);
}

} // namespace

// The strict conversion for input. Text is trimmed first, so " 12.5 " gives 12.5, while null,
// blank or other text throws a UserError that names the field.
double to_double(const QVariant& v, const QString& field)
{
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    // A null variant of a numeric type can convert to 0 with ok set, hence the separate isNull
    // test.
    if (!ok || v.isNull())
        throw UserError(QStringLiteral("%1 is not a number: \"%2\"").arg(field, v.toString()));
    return d;
}

// The columns update_item may set; each must match a store_items column, since the name goes into
// the SQL. category_id is absent because the category comes by name in an argument of its own.
const QStringList StoreEngine::ITEM_COLS_ = {
    "sku",           "barcode",  "name",      "description", "brand",         "unit",
    "purchase_unit", "units_per_purchase",    "sale_price",  "mrp",           "min_price",
    "taxable",       "tax_code", "reorder_level",            "reorder_qty",   "max_level",
    "preferred_supplier_id",     "active"};
// The columns of ITEM_COLS_ that update_item passes through to_double. A column missing here would
// be stored just as it was given, without a check that it is a number.
const QStringList StoreEngine::ITEM_FLOATS_ = {"units_per_purchase", "sale_price",  "mrp",      "min_price",
                                               "reorder_level",      "reorder_qty", "max_level"};
// The columns update_supplier may set. ledger_id is absent, so the link between a supplier and its
// ledger can't be changed that way.
const QStringList StoreEngine::SUPPLIER_COLS_ = {
    "name",  "contact_person", "phone", "alt_phone",      "email",     "website",   "address",
    "city",  "state",          "postal_code",             "country",   "tax_id",    "terms",
    "lead_time_days",          "bank_name",               "bank_account",           "bank_routing",
    "active", "notes"};

// The initialisers of engine, tree and actor read the member books, so books has to be declared
// before them in the class. Both books.engine and books.tree are dereferenced here and must be set
// by then.
StoreEngine::StoreEngine(StoreDB& s_, const CompanySession& books_, double default_tax_rate)
    : s(s_), books(books_), engine(*books.engine), tree(*books.tree), actor(books.actor), tax(default_tax_rate)
{
}

// Called first by the methods that change items, suppliers, orders or stock, before they convert
// input or open a transaction, so a refused user leaves nothing behind.
void StoreEngine::require_can_write() const
{
    require_permission(actor, QStringLiteral("edit_accounts"), QStringLiteral("change the store"));
}

// ------------------------------------------------------------------ ledgers

qint64 StoreEngine::ensure_ledger(const QString& name, const QString& group, const LedgerFields& fields)
{
    // Finds the ledger by name within the company and creates it only when there is none. group
    // and fields count only for a new ledger; an existing one is returned as it is, whatever group
    // it is in.
    const QVariant id = tree.db()
                            .execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                                     {tree.company_id(), name})
                            .scalar();
    if (!id.isNull())
        return id.toLongLong();
    return tree.add_ledger(name, group, fields);
}

QPair<qint64, bool> StoreEngine::party_ledger(const QString& name, const QString& party_group,
                                              const LedgerFields& fields)
{
    // The result pairs the ledger's id with true when the ledger was already there. In that case
    // fields is not used, so an opening balance takes effect only on a new ledger.
    const auto row = tree.db()
                         .execute(QStringLiteral("SELECT l.id, l.group_id, g.name AS group_name FROM ledgers l "
                                                 "JOIN account_groups g ON g.id = l.group_id "
                                                 "WHERE l.company_id = ? AND l.name = ?"),
                                  {tree.company_id(), name})
                         .fetchone();
    // The counter's own receivable is never a party's, found or made.
    if (name == COUNTER_SALES)
        throw StoreError(QStringLiteral("\"%1\" is the ledger of the counter's sales. Choose another name.").arg(name));
    if (!row)
        return {tree.add_ledger(name, party_group, fields), false};
    // A ledger that only happens to share the name, such as an expense, must not collect a party's
    // postings, so it has to lie under party_group.
    if (!party_groups::ledger_under(tree.db(), tree.company_id(), row->integer(u"id"), party_group))
        throw StoreError(QStringLiteral("A ledger named \"%1\" already exists in \"%2\", not under \"%3\". "
                                        "Choose another name.")
                             .arg(name, row->text(u"group_name"), party_group));
    return {row->integer(u"id"), true};
}

// These three create their ledger on first use, in the group given, so a posting method can call
// them without any set-up.
qint64 StoreEngine::inventory_ledger() { return ensure_ledger(INVENTORY, QStringLiteral("Stock-in-Trade")); }
qint64 StoreEngine::cogs_ledger() { return ensure_ledger(COGS, QStringLiteral("Purchase Accounts")); }
qint64 StoreEngine::shrinkage_ledger() { return ensure_ledger(SHRINKAGE, QStringLiteral("Indirect Expenses")); }

// Gives an empty string both when nothing was posted and when the posted voucher has no number.
QString StoreEngine::posted_voucher_no(const std::optional<PostedVoucher>& posted)
{
    return posted && !posted->voucher_number.isEmpty() ? posted->voucher_number : QString(QLatin1String(""));
}

std::optional<qint64> StoreEngine::category_id(const QString& name)
{
    // Looks the trimmed name up and inserts it when it is new, so " Tools " and "Tools" share one
    // row. Blank means no category. As this may write, callers run it inside their transaction.
    const QString n = name.trimmed();
    if (n.isEmpty())
        return std::nullopt;
    const QVariant id = s.execute(QStringLiteral("SELECT id FROM store_categories WHERE name = ?"), {n}).scalar();
    if (!id.isNull())
        return id.toLongLong();
    return s.execute(QStringLiteral("INSERT INTO store_categories (name) VALUES (?)"), {n}).lastrowid();
}

// ------------------------------------------------------------------ catalogue

qint64 StoreEngine::add_item(const QString& sku, const QString& name, const ItemFields& f)
{
    require_can_write();
    // Numbers are converted before the transaction opens, so a bad one throws with nothing
    // written. Units per purchase may be blank or 0 and is then stored as 1; prices and stock
    // levels go through to_double, which refuses a blank.
    const double upp = to_double_or_zero(f.units_per_purchase, QStringLiteral("units_per_purchase"));
    // The values stand in the column order of the INSERT below. The empty QVariant at index 4
    // keeps the place of category_id.
    const QVariantList values{sku,
                              f.barcode,
                              name,
                              f.description,
                              QVariant(),
                              f.brand,
                              f.unit,
                              f.purchase_unit,
                              upp == 0.0 ? 1.0 : upp,
                              to_double(f.sale_price, QStringLiteral("sale_price")),
                              to_double(f.mrp, QStringLiteral("mrp")),
                              to_double(f.min_price, QStringLiteral("min_price")),
                              f.taxable ? 1 : 0,
                              f.tax_code,
                              to_double(f.reorder_level, QStringLiteral("reorder_level")),
                              to_double(f.reorder_qty, QStringLiteral("reorder_qty")),
                              to_double(f.max_level, QStringLiteral("max_level")),
                              f.preferred_supplier_id};
    Transaction tx(s.connect());
    QVariantList row = values;
    // A category made here is committed together with the item. A blank one leaves index 4 as
    // NULL.
    if (const auto cat = category_id(f.category))
        row[4] = *cat;
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO store_items (sku, barcode, name, description, category_id, brand, unit, "
                                  "purchase_unit, units_per_purchase, sale_price, mrp, min_price, taxable, tax_code, "
                                  "reorder_level, reorder_qty, max_level, preferred_supplier_id) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   row)
            .lastrowid();
    tx.commit();
    return id;
}

void StoreEngine::update_item(qint64 item_id, const FieldList& fields, const std::optional<QString>& category)
{
    require_can_write();
    // Changes only the fields given. No category argument keeps the stored one, blank text clears
    // it to NULL, and a new name is created. Unknown fields and bad numbers throw in the loop,
    // before the transaction opens, so an update is not half applied.
    QStringList cols;
    QVariantList values;
    for (const auto& [name, value] : fields) {
        if (!ITEM_COLS_.contains(name))
            throw StoreError(QStringLiteral("unknown item field: ") + name);
        cols << name;
        if (ITEM_FLOATS_.contains(name))
            values << to_double(value, name);
        else if (name == u"taxable" || name == u"active")
            values << flag(value);
        else
            values << value;
    }
    // With nothing to set, update_columns would build an UPDATE with an empty SET.
    if (!category && cols.isEmpty())
        return;
    Transaction tx(s.connect());
    if (category) {
        const auto cat = category_id(*category);
        // The category goes to the front of both lists, so each column keeps the index of its
        // value.
        cols.prepend(QStringLiteral("category_id"));
        values.prepend(cat ? QVariant(*cat) : QVariant());
    }
    update_columns(s, QStringLiteral("store_items"), item_id, cols, values);
    tx.commit();
}

PartyAdded StoreEngine::add_supplier(const QString& name, const SupplierFields& f)
{
    require_can_write();
    LedgerFields lf;
    // The opening balance is a credit, money the store owes the supplier. It reaches the books
    // only if party_ledger creates the ledger below.
    lf.opening_balance = to_double_or_zero(f.opening_balance, QStringLiteral("opening_balance"));
    lf.opening_type = QStringLiteral("Cr");
    if (!f.tax_id.isEmpty())
        lf.pan = f.tax_id;
    const qint64 lead = to_int(f.lead_time_days, QStringLiteral("lead_time_days"));
    // Checked before party_ledger, so a repeated name is refused before a ledger is created for
    // it. The query does not look at active, so an inactive supplier's name is taken too.
    if (!s.execute(QStringLiteral("SELECT id FROM store_suppliers WHERE name = ?"), {name}).rows().isEmpty())
        throw StoreError(QStringLiteral("A supplier named \"%1\" already exists.").arg(name));
    // linked tells the caller that the supplier was joined to a ledger that already existed.
    const auto [ledger, linked] = party_ledger(name, QStringLiteral("Sundry Creditors"), lf);
    Transaction tx(s.connect());
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO store_suppliers (name, ledger_id, contact_person, phone, alt_phone, email, "
                                  "website, address, city, state, postal_code, country, tax_id, terms, lead_time_days, "
                                  "bank_name, bank_account, bank_routing, notes) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {name, ledger, f.contact_person, f.phone, f.alt_phone, f.email, f.website, f.address, f.city,
                    f.state, f.postal_code, f.country, f.tax_id, f.terms, lead, f.bank_name, f.bank_account,
                    f.bank_routing, f.notes})
            .lastrowid();
    tx.commit();
    return {id, linked};
}

void StoreEngine::update_supplier(qint64 supplier_id, const FieldList& fields)
{
    require_can_write();
    // Follows the pattern of update_item: check and convert everything first, then write once. A
    // blank lead_time_days becomes 0, whereas update_item refuses a blank number. Only the
    // supplier's store row is written, not its ledger.
    QStringList cols;
    QVariantList values;
    for (const auto& [name, value] : fields) {
        if (!SUPPLIER_COLS_.contains(name))
            throw StoreError(QStringLiteral("unknown supplier field: ") + name);
        cols << name;
        if (name == u"lead_time_days")
            values << to_int(value, name);
        else if (name == u"active")
            values << flag(value);
        else
            values << value;
    }
    if (cols.isEmpty())
        return;
    Transaction tx(s.connect());
    update_columns(s, QStringLiteral("store_suppliers"), supplier_id, cols, values);
    tx.commit();
}

// ------------------------------------------------------------------ valuation

Valuation StoreEngine::valuate(qint64 item_id) { return current_valuation(s.connect(), item_id); }

// For a single item. Code that needs many should take valuate_all once, as stock_value and
// low_stock do.
double StoreEngine::on_hand(qint64 item_id) { return valuate(item_id).on_hand; }

QHash<qint64, Valuation> StoreEngine::valuate_all() { return current_valuations(s.connect()); }

double StoreEngine::stock_value()
{
    // Values every item in one go, then adds up only the active ones. Rounding comes once, after
    // the sum, so it does not build up from item to item.
    const QHash<qint64, Valuation> all = valuate_all();
    NeumaierSum sum;
    for (const Row& i : s.execute(QStringLiteral("SELECT id FROM store_items WHERE active = 1")).rows())
        sum.add(all.value(i.integer(u"id")).value);
    return round2(sum.value());
}

QVector<LowStockRow> StoreEngine::low_stock()
{
    // An item exactly at its level is low: level 10 with 10 on hand is listed, with 10.5 it is
    // not. Level 0 means no reorder level, so the item is left out even when its stock is 0.
    const QHash<qint64, Valuation> all = valuate_all();
    QVector<LowStockRow> out;
    for (const Row& i : s.execute(QStringLiteral("SELECT id, sku, name, reorder_level FROM store_items "
                                                 "WHERE active = 1 ORDER BY id"))
                            .rows()) {
        const double level = i.real(u"reorder_level");
        const double q = all.value(i.integer(u"id")).on_hand;
        if (level > 0 && q <= level)
            out << LowStockRow{i.integer(u"id"), i.text(u"sku"), i.text(u"name"), q, level};
    }
    return out;
}

// ------------------------------------------------------------------ purchasing

Row StoreEngine::supplier_row(qint64 supplier_id)
{
    // Throws on an unknown id, so callers can read ledger_id and name without a test. They call it
    // before opening their frame, so the error comes before a document number is taken.
    const auto row =
        s.execute(QStringLiteral("SELECT ledger_id, name FROM store_suppliers WHERE id = ?"), {supplier_id}).fetchone();
    if (!row)
        throw StoreError(QStringLiteral("supplier %1 not found").arg(supplier_id));
    return *row;
}

// Records what is ordered and nothing more: no stock movement and no voucher arise until
// receive_grn.
PoCreated StoreEngine::create_po(qint64 supplier_id, const QVector<OrderLine>& lines, const QString& po_date,
                                 const QString& expected_date, const QString& terms, const QString& note)
{
    require_can_write();
    NeumaierSum sum;
    // Holds each line's quantity and rate as numbers, at the same index as in lines, so the
    // subtotal and the stored lines use the same figures. 3 at 2.50 and 2 at 1.25 give a subtotal
    // of 10.00.
    QVector<QPair<double, double>> parsed;
    for (const OrderLine& l : lines) {
        parsed << qMakePair(to_double(l.qty, QStringLiteral("qty")), to_double(l.rate, QStringLiteral("rate")));
        sum.add(parsed.last().first * parsed.last().second);
    }
    Transaction tx(s.connect());
    // The number is drawn inside the transaction that stores the order bearing it.
    const QString po_no = document_number(QStringLiteral("PO"), s.next_number(QStringLiteral("PO")));
    const qint64 po_id =
        tx.execute(QStringLiteral("INSERT INTO store_purchase_orders (po_no, supplier_id, po_date, expected_date, terms, "
                                  "subtotal, notes) VALUES (?,?,?,?,?,?,?)"),
                   {po_no, supplier_id, po_date, expected_date, terms, round2(sum.value()), note})
            .lastrowid();
    for (int i = 0; i < lines.size(); ++i)
        tx.execute(QStringLiteral("INSERT INTO store_po_lines (po_id, item_id, qty, rate) VALUES (?,?,?,?)"),
                   {po_id, lines[i].item_id, parsed[i].first, parsed[i].second});
    tx.commit();
    return {po_id, po_no};
}

// Takes goods into stock at the rates given, brings the purchase order up to date when there is
// one, and posts the purchase. The GRN number ties the receipt, its movements and the voucher
// together.
GrnReceived StoreEngine::receive_grn(qint64 supplier_id, const QVector<OrderLine>& lines, const QString& grn_date,
                                     std::optional<qint64> po_id, const QString& supplier_invoice_no,
                                     const QString& supplier_invoice_date, const QString& due_date,
                                     const QString& note)
{
    require_can_write();
    const Row supplier = supplier_row(supplier_id);
    NeumaierSum sum;
    QVector<QPair<double, double>> parsed;
    for (const OrderLine& l : lines) {
        parsed << qMakePair(to_double(l.qty, QStringLiteral("qty")), to_double(l.rate, QStringLiteral("rate")));
        sum.add(parsed.last().first * parsed.last().second);
    }
    const double total = round2(sum.value());
    // An id of 0 counts as no order, just like nullopt, and is stored as NULL.
    const bool against_po = po_id && *po_id != 0;

    PostingFrame frame(s, engine, QStringLiteral("GRN"));
    const QString grn_no = document_number(QStringLiteral("GRN"), s.next_number(QStringLiteral("GRN")));
    const qint64 grn_id =
        s.execute(QStringLiteral("INSERT INTO store_grns (grn_no, po_id, supplier_id, grn_date, supplier_invoice_no, "
                                 "supplier_invoice_date, due_date, subtotal, total, notes) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                  {grn_no, against_po ? QVariant(*po_id) : QVariant(), supplier_id, grn_date, supplier_invoice_no,
                   supplier_invoice_date, due_date, total, total, note})
            .lastrowid();
    // Ids of the movements written below, kept so that they can be stamped once the voucher has
    // its number.
    QVector<qint64> moves;
    for (int i = 0; i < lines.size(); ++i) {
        const auto [qty, rate] = parsed[i];
        s.execute(QStringLiteral("INSERT INTO store_grn_lines (grn_id, item_id, qty, rate) VALUES (?,?,?,?)"),
                  {grn_id, lines[i].item_id, qty, rate});
        // The movement carries the purchase rate, which is how a receipt changes the item's
        // average cost. Returns and issues carry the average instead.
        moves << write_movement(s.connect(), {lines[i].item_id, grn_date, qty, rate, QStringLiteral("GRN"), grn_no, {}});
        // The match is by order and item. Goods that are not on the order still enter stock, but
        // they change no order line.
        if (against_po)
            s.execute(QStringLiteral("UPDATE store_po_lines SET received_qty = received_qty + ? "
                                     "WHERE po_id = ? AND item_id = ?"),
                      {qty, *po_id, lines[i].item_id});
    }
    // Runs after the loop, since the status depends on the received quantities of all the order's
    // lines.
    if (against_po)
        refresh_po_status(*po_id);
    frame.reached(FrameStep::store_rows_written);

    // The supplier's ledger and the inventory ledger are the two parties to the purchase. The
    // total is the rounded sum of the lines, and the tax rate is the one given to the constructor.
    const VoucherDraft draft =
        engine.build_purchase(grn_date, supplier.integer(u"ledger_id"), inventory_ledger(), total, tax,
                              QStringLiteral("GRN ") + grn_no + EM + supplier.text(u"name"), grn_no);
    frame.reached(FrameStep::drafts_built);
    // The voucher number exists only after posting, so the rows were written without it and are
    // stamped now, before the commit.
    const QString vno = posted_voucher_no(frame.post(draft));
    frame.stamp(QStringLiteral("store_grns"), {grn_id}, vno);
    frame.stamp(QStringLiteral("store_stock_movements"), moves, vno);
    frame.commit();
    return {grn_id, grn_no, vno, total};
}

// Works the status out afresh from the lines instead of stepping it forward, so it does not matter
// in what order the receipts came.
void StoreEngine::refresh_po_status(qint64 po_id)
{
    const QVector<Row> rows =
        s.execute(QStringLiteral("SELECT qty, received_qty FROM store_po_lines WHERE po_id = ?"), {po_id}).rows();
    // Starts as false when the order has no lines; such an order is OPEN, not RECEIVED.
    bool all = !rows.isEmpty();
    bool any = false;
    for (const Row& r : rows) {
        // The small margin absorbs rounding in repeated additions: ten receipts of 0.1 add up to
        // 0.9999999999999999, which must still fill an order for 1.
        all = all && r.real(u"received_qty") >= r.real(u"qty") - 1e-9;
        any = any || r.real(u"received_qty") > 0;
    }
    // With 10 and 5 ordered, receiving 10 and 0 gives PARTIAL, and 10 and 5 gives RECEIVED. More
    // than was ordered counts as received.
    const QString status = all ? QStringLiteral("RECEIVED") : any ? QStringLiteral("PARTIAL") : QStringLiteral("OPEN");
    s.execute(QStringLiteral("UPDATE store_purchase_orders SET status = ? WHERE id = ?"), {status, po_id});
}

// Sends goods back at their present average cost, not at the rate once paid. 3 units at an average
// of 2.50 write a movement of -3, debit the supplier 7.50 and credit inventory 7.50. Quantities
// are given as positive numbers; the sign is set here.
PurchaseReturned StoreEngine::purchase_return(qint64 supplier_id, const QVector<QtyLine>& lines, const QString& date)
{
    require_can_write();
    const Row supplier = supplier_row(supplier_id);
    QVector<double> qtys;
    for (const QtyLine& l : lines)
        qtys << to_double(l.qty, QStringLiteral("qty"));

    PostingFrame frame(s, engine, QStringLiteral("DN"));
    const QString dn_no = document_number(QStringLiteral("DN"), s.next_number(QStringLiteral("DN")));
    double cost = 0.0;
    QVector<qint64> moves;
    for (int i = 0; i < lines.size(); ++i) {
        // Read before this line's movement is written, and after those of the lines before it, so
        // an item that appears twice is valued with its first return already counted.
        const double avg = valuate(lines[i].item_id).avg_cost;
        moves << write_movement(s.connect(),
                                {lines[i].item_id, date, -qtys[i], avg, QStringLiteral("PURCHASE_RETURN"), dn_no, {}});
        cost += qtys[i] * avg;
    }
    cost = round2(cost);
    frame.reached(FrameStep::store_rows_written);
    QString vno = QLatin1String("");
    // Goods with no cost still leave stock, but there is no amount to post: the voucher number
    // stays empty and the movements are not stamped.
    if (cost > 0) {
        const qint64 party = supplier.integer(u"ledger_id");
        const VoucherDraft draft =
            engine.build_journal(date, {dr_line(party, cost), cr_line(inventory_ledger(), cost)},
                                 QStringLiteral("Purchase return ") + dn_no + EM + supplier.text(u"name"), dn_no);
        frame.reached(FrameStep::drafts_built);
        vno = posted_voucher_no(frame.post(draft));
        frame.stamp(QStringLiteral("store_stock_movements"), moves, vno);
    }
    frame.commit();
    return {dn_no, vno, cost};
}

// ------------------------------------------------------------------ stock issues

StockPosted StoreEngine::move_at_cost(const QVector<QtyLine>& lines, const QString& date, const QString& ref, bool out)
{
    // Shared by sales and returns to stock; out picks the sign of the movement, its type and the
    // direction of the journal. It books only the cost of the goods, not the price they were sold
    // for.
    require_can_write();
    QVector<double> qtys;
    for (const QtyLine& l : lines)
        qtys << to_double(l.qty, QStringLiteral("qty"));
    PostingFrame frame(s, engine, ref);
    double cost = 0.0;
    QVector<qint64> moves;
    for (int i = 0; i < lines.size(); ++i) {
        // The average comes from the movements so far, including those just written for earlier
        // lines. It is stored on the new movement and also used for the journal, so stock and
        // books move by the same cost.
        const double avg = valuate(lines[i].item_id).avg_cost;
        moves << write_movement(s.connect(), {lines[i].item_id, date, out ? -qtys[i] : qtys[i], avg,
                                              out ? QStringLiteral("SALE") : QStringLiteral("RETURN"), ref, {}});
        cost += qtys[i] * avg;
    }
    // Line costs are added up unrounded and rounded once, to give a single amount for both sides
    // of the journal.
    cost = round2(cost);
    frame.reached(FrameStep::store_rows_written);
    QString vno = QLatin1String("");
    if (cost > 0) {
        // The first variable is the ledger to debit and the second the one to credit. A sale of 4
        // units at 2.00 debits cost of goods sold 8.00 and credits inventory; a return swaps the
        // two, so there cogs holds the inventory ledger.
        const qint64 cogs = out ? cogs_ledger() : inventory_ledger();
        const qint64 inv = out ? inventory_ledger() : cogs_ledger();
        const VoucherDraft draft = engine.build_journal(
            date, {dr_line(cogs, cost), cr_line(inv, cost)},
            (out ? QStringLiteral("COGS \u2014 sale ") : QStringLiteral("Sale return to stock ")) + ref, ref);
        frame.reached(FrameStep::drafts_built);
        vno = posted_voucher_no(frame.post(draft));
        frame.stamp(QStringLiteral("store_stock_movements"), moves, vno);
    }
    frame.commit();
    return {cost, vno};
}

StockPosted StoreEngine::record_sale(const QVector<QtyLine>& lines, const QString& sale_date, const QString& ref)
{
    // ref must identify the sale: it labels the frame and goes on both the movements and the
    // journal.
    return move_at_cost(lines, sale_date, ref, true);
}

StockPosted StoreEngine::return_to_stock(const QVector<QtyLine>& lines, const QString& date, const QString& ref)
{
    // The goods come back at today's average, which may differ from the cost at which they were
    // sold.
    return move_at_cost(lines, date, ref, false);
}

// Corrects the count of one item by a signed quantity and returns the voucher number, empty when
// the item has no cost. The reason is kept on the movement and in the journal's narration.
QString StoreEngine::adjust_stock(qint64 item_id, double qty_delta, const QString& adj_date, const QString& reason)
{
    require_can_write();
    // A zero adjustment at or below empty stock would write the value off with no journal.
    if (qty_delta == 0.0)
        throw StoreError(QStringLiteral("An adjustment needs a quantity other than 0."));
    // NaN is not equal to 0, so it gets past the test above and has to be stopped here, before it
    // enters a movement.
    require_finite(qty_delta, QStringLiteral("Quantity"));
    PostingFrame frame(s, engine, QStringLiteral("Stock adjustment"));
    const double avg = valuate(item_id).avg_cost;
    const qint64 move =
        write_movement(s.connect(), {item_id, adj_date, qty_delta, avg, QStringLiteral("ADJUST"), {}, reason});
    // The amount is always taken as positive; the sign of qty_delta only decides which ledger is
    // debited.
    const double cost = round2(std::fabs(qty_delta) * avg);
    frame.reached(FrameStep::store_rows_written);
    QString vno = QLatin1String("");
    if (cost > 0) {
        const qint64 inv = inventory_ledger();
        const qint64 shrink = shrinkage_ledger();
        // A loss of 2 units at an average of 4.00 debits shrinkage 8.00 and credits inventory. A
        // surplus of 2 does the opposite, lowering the shrinkage expense.
        const QVector<VoucherLine> lines = qty_delta < 0 ? QVector<VoucherLine>{dr_line(shrink, cost), cr_line(inv, cost)}
                                                         : QVector<VoucherLine>{dr_line(inv, cost), cr_line(shrink, cost)};
        const VoucherDraft draft = engine.build_journal(adj_date, lines, QStringLiteral("Stock adjust") + EM + reason);
        frame.reached(FrameStep::drafts_built);
        vno = posted_voucher_no(frame.post(draft));
        frame.stamp(QStringLiteral("store_stock_movements"), {move}, vno);
    }
    // Reached with or without a journal, so an adjustment without cost still keeps its movement.
    frame.commit();
    return vno;
}

} // namespace store
