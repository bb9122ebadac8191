/*
 * Prices sales, writes them to the store file and posts them to the company's books. A sale,
 * invoice or return is priced by quote() and checked before a PostingFrame opens; inside the frame
 * come the document number, the store rows, the voucher or stock movement, and the commit that
 * makes them stand together. Counter sales are the two-stage case: each is left open with
 * day_closed = 0, and close_day() gathers a date's open ones into one sales voucher and a cash
 * receipt. Methods called inside an open frame join it, so the outermost one decides when things
 * become final.
 */
#include "core/store/sales.h"

#include "core/books/bill_wise.h"

#include "core/platform/money.h"
#include "core/store/frame.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace store {

namespace {

// Each product rounded to cents, with the cents that rounding line by line
// gains or loses against the subtotal (rounded once) put back on the lines
// whose rounding went furthest the other way, so the lines add up to it.
QVector<double> sale_line_totals(const QVector<double>& products, double subtotal)
{
    QVector<double> totals;
    NeumaierSum rounded;
    for (double p : products) {
        totals << round2(p);
        rounded.add(totals.last());
    }
    // Three lines of 0.333 round to 0.33 each, 0.99 together, while the subtotal is 1.00, so cents
    // is 1 and the first line becomes 0.34. llround is needed because the difference in doubles is
    // seldom exactly a whole cent.
    const qint64 cents = std::llround((subtotal - rounded.value()) * 100.0);
    if (cents == 0)
        return totals;
    // Sorts positions, not totals, so the result keeps the order of the lines. With cents to add,
    // the lines that were rounded down the furthest come first; with cents to take away, those
    // rounded up the furthest. The stable sort keeps equal lines in their given order, so the same
    // sale is split the same way each time.
    QVector<qsizetype> order(products.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const double left_a = products[a] - totals[a], left_b = products[b] - totals[b];
        return cents > 0 ? left_a > left_b : left_a < left_b;
    });
    const double step = cents > 0 ? 0.01 : -0.01;
    // One cent at most per line, and the min keeps the index inside the list. Rounding again after
    // the step stops a binary remainder from building up in the stored total.
    for (qsizetype k = 0; k < std::min<qsizetype>(std::llabs(cents), order.size()); ++k)
        totals[order[k]] = round2(totals[order[k]] + step);
    return totals;
}

// The tenders that have a column of their own in store_day_close. They are spelled in capitals, as
// record_counter_sale() stores them.
const QStringList DAY_TENDERS = {QStringLiteral("CASH"), QStringLiteral("CARD"), QStringLiteral("UPI"),
                                 QStringLiteral("ON_ACCOUNT")};

} // namespace

double ledger_balance(const Database& db, qint64 company_id, qint64 ledger_id)
{
    // The sign convention is debit positive, credit negative. The opening amount takes its sign
    // from opening_type alone, with ABS removing any stored sign, and a missing or empty type
    // counts as debit. An opening of 100 Cr with a debit of 30 gives -100 + 30 = -70. Cancelled
    // vouchers are left out of the movement.
    const Row r = db.execute(QStringLiteral("SELECT CASE WHEN COALESCE(l.opening_type, 'Dr') IN ('Dr', '') "
                                             "THEN ABS(l.opening_balance) ELSE -ABS(l.opening_balance) END AS opening, "
                                             "(SELECT COALESCE(SUM(vl.dr_amount - vl.cr_amount), 0) FROM voucher_lines vl "
                                             " JOIN vouchers v ON v.id = vl.voucher_id "
                                             " WHERE vl.ledger_id = l.id AND v.is_cancelled = 0) AS moved "
                                             "FROM ledgers l WHERE l.id = ? AND l.company_id = ?"),
                                  {ledger_id, company_id})
                      .fetchone()
                      .value_or(Row());
    return round2(r.real(u"opening") + r.real(u"moved"));
}

StoreSales::StoreSales(StoreEngine& store_engine, std::optional<double> sales_tax_rate)
    : se(store_engine), s(store_engine.s), eng(store_engine.engine), tree(store_engine.tree), rate(sales_tax_rate)
{
}

// A percentage, so 8 means 8%. A rate given to the constructor wins; without one the company's
// rate is read again on each call, so a change to it applies from the next quote. No rate on
// record counts as 0, which means no tax.
double StoreSales::tax_rate()
{
    if (rate)
        return *rate;
    const QVariant v = tree.db()
                           .execute(QStringLiteral("SELECT sales_tax_rate FROM companies WHERE id = ?"),
                                    {tree.company_id()})
                           .scalar();
    return v.isNull() ? 0.0 : v.toDouble();
}

// Looks the group up by nature because its name can differ from chart to chart. Where several
// share a nature, the one with the lowest id is taken, so the answer stays the same between calls.
QString StoreSales::group_of_nature(const QString& nature)
{
    const QVariant name = tree.db()
                              .execute(QStringLiteral("SELECT name FROM account_groups WHERE company_id = ? AND nature = ? "
                                                      "ORDER BY id LIMIT 1"),
                                       {tree.company_id(), nature})
                              .scalar();
    if (name.isNull())
        throw StoreSalesError(QStringLiteral("no ") + nature + QStringLiteral(" group in chart"));
    return name.toString();
}

// The group is resolved first, so a chart without an INCOME group throws before a ledger is asked
// for.
qint64 StoreSales::find_sales_ledger()
{
    const QString group = group_of_nature(QStringLiteral("INCOME"));
    return se.ensure_ledger(QStringLiteral("Sales"), group);
}

// receive_payment() calls this just when there is a fee to book, so a chart without an EXPENSE
// group can still take payments that have none.
qint64 StoreSales::collection_charges()
{
    const QString group = group_of_nature(QStringLiteral("EXPENSE"));
    return se.ensure_ledger(QStringLiteral("Collection Charges"), group);
}

// The party for a closed day's sales voucher. close_day() debits it with the day's total and
// credits it with the cash, so what stays on it is the part not paid in cash.
qint64 StoreSales::counter_recv()
{
    return se.ensure_ledger(QStringLiteral("Counter Sales"), QStringLiteral("Sundry Debtors"));
}

// The key picks the counter in store_series and the prefix is what gets printed. The callers here
// open their frame first, so a posting that fails does not use up its number.
QString StoreSales::next_document_no(const QString& key, const QString& prefix)
{
    return document_number(prefix, s.next_number(key));
}

// Prices the lines without writing anything. With 3 x 9.99 taxable, 1 x 5.00 not taxable and a
// rate of 8, the subtotal is 34.97, the tax 29.97 x 8% = 2.3976, so 2.40, and the total 37.37.
Quote StoreSales::quote(const QVector<SaleLine>& lines)
{
    NeumaierSum all, taxable;
    QVector<double> products;
    for (const SaleLine& l : lines) {
        const double amount = to_double(l.qty, QStringLiteral("qty")) * to_double(l.unit_price, QStringLiteral("unit_price"));
        products << amount;
        all.add(amount);
        const QVariant flag =
            s.execute(QStringLiteral("SELECT taxable FROM store_items WHERE id = ?"), {l.item_id}).scalar();
        // No row for the item, or no value in the column, counts as taxable; an explicit 0 is
        // needed to leave a line out of the tax.
        if (flag.isNull() || flag.toLongLong() != 0)
            taxable.add(amount);
    }
    Quote q;
    q.subtotal = round2(all.value());
    // Tax is worked out once on the rounded taxable sum, not line by line, so the rounding of many
    // small lines cannot pile up.
    q.tax = round2(round2(taxable.value()) * tax_rate() / 100.0);
    q.total = round2(q.subtotal + q.tax);
    q.line_totals = sale_line_totals(products, q.subtotal);
    return q;
}

// The columns update_customer() may set. ledger_id is not among them, so an edit cannot move a
// customer to another ledger.
const QStringList StoreSales::CUSTOMER_COLS_ = {"name",        "contact_person", "phone",        "email", "address",
                                               "city",        "state",          "postal_code",  "tax_id",
                                               "credit_limit", "terms",         "active",       "notes"};

CustomerAdded StoreSales::add_customer(const QString& name, const CustomerFields& f)
{
    se.require_can_write();
    // A blank limit is a normal entry and means 0; anything else has to pass to_double().
    const QVariant limit = f.credit_limit.toString().trimmed().isEmpty() ? QVariant(0.0) : f.credit_limit;
    const double credit = to_double(limit, QStringLiteral("credit_limit"));
    LedgerFields lf;
    if (!f.tax_id.isEmpty())
        lf.pan = f.tax_id;
    // The ledger is settled before the customer row is written, because the row stores its id.
    const auto [ledger, linked] = se.party_ledger(name, QStringLiteral("Sundry Debtors"), lf);
    Transaction tx(s.connect());
    // A name that already exists keeps its row untouched: the new contact details are not merged
    // in, and the ledger is still returned. Use update_customer() to change an existing one.
    if (s.execute(QStringLiteral("SELECT id FROM store_customers WHERE name = ?"), {name}).rows().isEmpty())
        tx.execute(QStringLiteral("INSERT INTO store_customers (name, ledger_id, contact_person, phone, email, address, "
                                  "city, state, postal_code, tax_id, credit_limit, terms, notes) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {name, ledger, f.contact_person, f.phone, f.email, f.address, f.city, f.state, f.postal_code,
                    f.tax_id, credit, f.terms, f.notes});
    tx.commit();
    return {ledger, linked};
}

// Changes just the fields that are passed. sets and values grow in step, one placeholder to one
// value, and the customer's id is added last to match the ? in the WHERE clause.
void StoreSales::update_customer(qint64 customer_id, const FieldList& fields)
{
    se.require_can_write();
    QStringList sets;
    QVariantList values;
    for (const auto& [name, value] : fields) {
        // The name becomes part of the SQL text, where a parameter cannot stand for a column, so
        // it must match the list before it is used.
        if (!CUSTOMER_COLS_.contains(name))
            throw StoreSalesError(QStringLiteral("unknown customer field: ") + name);
        sets << name + QStringLiteral(" = ?");
        // A blank limit is stored as 0, as in add_customer(), and active is reduced to 1 or 0, the
        // form its INTEGER column uses.
        if (name == u"credit_limit")
            values << (value.toString().trimmed().isEmpty() ? 0.0 : to_double(value, name));
        else if (name == u"active")
            values << (value.toBool() ? 1 : 0);
        else
            values << value;
    }
    // With no fields the statement would have an empty SET list, which is not valid SQL.
    if (sets.isEmpty())
        return;
    values << customer_id;
    Transaction tx(s.connect());
    tx.execute(QStringLiteral("UPDATE store_customers SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), values);
    tx.commit();
}

// amount is what arrives in the money ledger and fees is what was held back, so the party is
// credited with the two together. For 97 received with fees of 3: debit money 97, debit Collection
// Charges 3, credit the party 100, and 100 is also what gets allocated to the bill in ref.
QString StoreSales::receive_payment(qint64 party_ledger_id, double amount, const QString& date,
                                    const MoneyLedger& to_ledger, double fees, const QString& ref)
{
    se.require_can_write();
    require_amount(amount, QStringLiteral("The payment amount"));
    require_amount(fees, QStringLiteral("The fees"));
    // The conditional picks one of the two flags and sets it. A kind other than "cash" counts as
    // bank.
    LedgerFields money;
    (to_ledger.kind == u"cash" ? money.is_cash : money.is_bank) = true;
    const qint64 money_id = se.ensure_ledger(to_ledger.name, to_ledger.group, money);
    const double fee = round2(fees);
    QVector<VoucherLine> lines{dr_line(money_id, round2(amount))};
    // The rounded fee decides: a fee that rounds to nothing gets no line.
    if (fee > 0)
        lines << dr_line(collection_charges(), fee);
    lines << cr_line(party_ledger_id, round2(amount + fees));
    // The trim leaves plain "Receipt" when there is no reference.
    VoucherDraft draft = eng.build_journal(date, lines, QString(QStringLiteral("Receipt ") + ref).trimmed(), ref);
    // It settles the bill it pays, named by its reference (on account when none is).
    draft.allocations = {Allocation{std::nullopt, round2(amount + fees), bill_wise::AGAINST, ref, party_ledger_id}};
    PostingFrame frame(s, eng, QStringLiteral("Receipt ") + ref);
    // When close_day() is the caller, this frame has joined its frame and the commit below leaves
    // the work to it. The number returned then belongs to a voucher that still depends on the
    // day's close going through.
    const QString vno = StoreEngine::posted_voucher_no(frame.post(draft));
    frame.commit();
    return vno;
}

double StoreSales::counter_receivable_balance()
{
    // For a closed day of 110 with 60 in cash, this ledger is debited 110 and credited 60, which
    // adds 50 to the balance.
    return ledger_balance(tree.db(), tree.company_id(), counter_recv());
}

// Everything that can be judged from the input is checked before the frame opens, so a refused
// sale takes no number. The sales voucher is not posted here: the row keeps day_closed = 0 and an
// empty voucher_no until close_day() fills them in.
CounterSale StoreSales::record_counter_sale(const QVector<SaleLine>& lines, const QVector<Tender>& tenders,
                                            const QString& sale_date, const QString& note)
{
    Q_UNUSED(note);
    se.require_can_write();
    if (lines.isEmpty())
        throw StoreSalesError(QStringLiteral("A sale needs at least one line."));
    const Quote q = quote(lines);
    if (q.total == 0.0)
        throw StoreSalesError(QStringLiteral("A sale needs a total other than 0."));
    require_counter_day_room(q, sale_date);
    NeumaierSum paid;
    QVector<double> amounts;
    for (const Tender& t : tenders) {
        amounts << to_double(t.amount, QStringLiteral("amount"));
        paid.add(amounts.last());
    }
    // Half a cent of tolerance absorbs the noise of adding doubles: 10.004 passes for a total of
    // 10.00, 10.01 does not. Too much is refused as well as too little, so a 20.00 note for a sale
    // of 18.50 must come in as 18.50, with the change already taken off.
    if (std::fabs(paid.value() - q.total) > 0.005)
        throw StoreSalesError(QStringLiteral("The tenders come to %1 but the sale totals %2.")
                                  .arg(QString::number(paid.value(), 'f', 2), QString::number(q.total, 'f', 2)));

    PostingFrame frame(s, eng, QStringLiteral("SALE"));
    const QString sale_no = next_document_no(QStringLiteral("SALE"), QStringLiteral("SALE"));
    const qint64 sale_id = s.execute(QStringLiteral("INSERT INTO store_sales (sale_no, sale_type, sale_date, subtotal, "
                                                    "tax, total) VALUES (?, 'COUNTER', ?, ?, ?, ?)"),
                                     {sale_no, sale_date, q.subtotal, q.tax, q.total})
                               .lastrowid();
    write_sale_lines(sale_id, lines, q);
    QVector<QtyLine> issue;
    for (const SaleLine& l : lines)
        issue << QtyLine{l.item_id, l.qty};
    // The tender is stored in capitals so that "cash" and "Cash" fall into the same group when
    // close_day() sums them. amounts runs parallel to tenders, so the figure stored is the one
    // that was checked.
    for (int i = 0; i < tenders.size(); ++i)
        s.execute(QStringLiteral("INSERT INTO store_sale_tenders (sale_id, tender, amount) VALUES (?,?,?)"),
                  {sale_id, tenders[i].tender.toUpper(), amounts[i]});
    frame.reached(FrameStep::store_rows_written);
    // Runs before the commit, so if the stock issue throws, the sale's rows and its number are not
    // kept either.
    se.record_sale(issue, sale_date, sale_no);
    frame.commit();
    return {sale_id, sale_no, q.subtotal, q.tax, q.total};
}

void StoreSales::require_counter_day_room(const Quote& q, const QString& sale_date)
{
    // The sale's own figures come first, so that a sale too large by itself gets a message about
    // the sale and not about the day. An empty sentence means the amount is in range.
    for (const auto& [amount, field] : {std::pair{q.subtotal, "The sale's subtotal"}, std::pair{q.tax, "The sale's tax"},
                                        std::pair{q.total, "The sale's total"}})
        if (const QString why = amount_range_sentence(amount, QString::fromLatin1(field)); !why.isEmpty())
            throw StoreSalesError(why);
    // The day's close posts the day's open counter sales as one voucher: a
    // sale it could not post is refused now, not at the close.
    const Row open = *s.execute(QStringLiteral("SELECT COALESCE(SUM(subtotal), 0) AS subtotal, COALESCE(SUM(tax), 0) AS "
                                               "tax FROM store_sales WHERE sale_type = 'COUNTER' AND day_closed = 0 AND "
                                               "sale_date = ?"),
                                {sale_date})
                          .fetchone();
    // COALESCE gives 0 for the first sale of a date. The query is an aggregate without GROUP BY,
    // so it yields a row even when no sale matches, and the result can be dereferenced.
    const double subtotal = round2(open.real(u"subtotal") + q.subtotal);
    const double tax = round2(open.real(u"tax") + q.tax);
    // The total needs its own check because both parts can fit while their sum does not:
    // 9,999,999,999,990.00 plus tax of 20.00 makes 10,000,000,000,010.00, which has 14 digits.
    for (const double day : {subtotal, tax, round2(subtotal + tax)})
        if (!amount_range_sentence(day, QString()).isEmpty())
            throw StoreSalesError(QStringLiteral("With this sale the counter sales of %1 would come to more than the "
                                                 "books can hold (at most 13 digits before the decimal point), so the "
                                                 "day could not be closed. Close the day first, then record this sale.")
                                      .arg(sale_date));
}

// The frame opens before the first read, unlike in the other postings, so that the batch is read,
// posted and marked closed within one store transaction.
DayClose StoreSales::close_day(const QString& sale_date)
{
    se.require_can_write();
    static const QString OPEN = QStringLiteral("sale_type = 'COUNTER' AND day_closed = 0 AND sale_date = ?");
    PostingFrame frame(s, eng, QStringLiteral("DAY ") + sale_date);
    const Row batch = *s.execute(QStringLiteral("SELECT MAX(id) AS last, COUNT(*) AS n FROM store_sales WHERE ") + OPEN,
                                 {sale_date})
                           .fetchone();
    if (batch.integer(u"n") == 0)
        throw StoreSalesError(QStringLiteral("no open counter sales on ") + sale_date);
    // The highest id fixes the batch. The sums, the tenders and the final update all use the same
    // condition, so they cover the same sales, and a sale with a higher id stays open for a later
    // close of that date.
    const qint64 last = batch.integer(u"last");
    const QString in_batch = OPEN + QStringLiteral(" AND id <= ?");
    NeumaierSum sub, tx;
    for (const Row& r : s.execute(QStringLiteral("SELECT subtotal, tax FROM store_sales WHERE ") + in_batch,
                                  {sale_date, last})
                            .rows()) {
        sub.add(r.real(u"subtotal"));
        tx.add(r.real(u"tax"));
    }
    DayClose d;
    d.subtotal = round2(sub.value());
    // The tax is the sum of what the sales charged, not worked out again from the subtotal. Two
    // sales of 5.05 at 8% charged 0.40 each, so the day posts 0.80, while 8% of 10.10 would round
    // to 0.81.
    d.tax = round2(tx.value());
    d.total = round2(d.subtotal + d.tax);
    // Each of the four starts at 0, so a tender nobody used still reads as 0 in the result and in
    // the close row.
    for (const QString& t : DAY_TENDERS)
        d.tenders.insert(t, 0.0);
    for (const Row& r : s.execute(QStringLiteral("SELECT tender, SUM(amount) AS total FROM store_sale_tenders "
                                                 "WHERE sale_id IN (SELECT id FROM store_sales WHERE ") +
                                      in_batch + QStringLiteral(") GROUP BY tender"),
                                  {sale_date, last})
                            .rows())
        d.tenders.insert(r.text(u"tender"), round2(r.real(u"total")));
    const double cash = d.tenders.value(QStringLiteral("CASH"));
    // Everything except cash, card payments included, stays owed on the counter ledger. A total of
    // 110 with 60 in cash and 50 by card leaves 50.
    d.outstanding = round2(d.total - cash);

    d.day_no = next_document_no(QStringLiteral("DAY"), QStringLiteral("DAY"));
    d.voucher_no = QLatin1String("");
    // Written before the voucher exists, because stamp() needs the id of a row to put the number
    // on.
    const qint64 close_id =
        s.execute(QStringLiteral("INSERT INTO store_day_close (close_date, cash_total, card_total, upi_total, "
                                 "on_account_total, subtotal, tax, total) VALUES (?,?,?,?,?,?,?,?)"),
                  {sale_date, cash, d.tenders.value(QStringLiteral("CARD")), d.tenders.value(QStringLiteral("UPI")),
                   d.tenders.value(QStringLiteral("ON_ACCOUNT")), d.subtotal, d.tax, d.total})
            .lastrowid();
    frame.reached(FrameStep::store_rows_written);
    // Older files may hold sales of 0: their close posts nothing.
    if (d.total != 0.0) {
        const qint64 recv = counter_recv();
        const VoucherDraft draft = eng.build_sales_with_tax(
            sale_date, recv, find_sales_ledger(), d.subtotal, d.tax, tax_rate(),
            QStringLiteral("Counter sales %1 (%2)").arg(sale_date, d.day_no), d.day_no);
        frame.reached(FrameStep::drafts_built);
        d.voucher_no = StoreEngine::posted_voucher_no(frame.post(draft));
        // Stamped before the cash receipt is posted, so the close row becomes the anchor and
        // carries the sales voucher's number, the first one this frame posts itself.
        frame.stamp(QStringLiteral("store_day_close"), {close_id}, d.voucher_no);
        // The receipt carries the same day number as the sales voucher, and receive_payment()
        // allocates against that reference. With no cash there is nothing to receive, and the call
        // is skipped.
        if (cash > 0)
            receive_payment(recv, cash, sale_date,
                            MoneyLedger{QStringLiteral("Cash"), QStringLiteral("Cash-in-Hand"), QStringLiteral("cash")},
                            0.0, d.day_no);
    }
    // The batch by condition, not one parameter per sale.
    s.execute(QStringLiteral("UPDATE store_sales SET day_closed = 1, voucher_no = ? WHERE ") + in_batch,
              {d.voucher_no, sale_date, last});
    // By now the batch is marked closed in the same transaction, so a second close of the date
    // finds just the sales made since, or throws if there are none.
    frame.commit();
    return d;
}

// Writes the header and lines for invoices and returns and gives back the row id that the caller
// stamps later. voucher_no is left at its default until then. q must come from quote() on these
// same lines.
qint64 StoreSales::write_sale(const QString& no, const QString& type, const QString& date, const Quote& q,
                              const QVector<SaleLine>& lines, const QVariant& customer_id,
                              const QVariant& customer_ledger_id)
{
    const qint64 sale_id =
        s.execute(QStringLiteral("INSERT INTO store_sales (sale_no, sale_type, customer_id, customer_ledger_id, sale_date, "
                                 "subtotal, tax, total) VALUES (?,?,?,?,?,?,?,?)"),
                  {no, type, customer_id, customer_ledger_id, date, q.subtotal, q.tax, q.total})
            .lastrowid();
    write_sale_lines(sale_id, lines, q);
    return sale_id;
}

// line_totals is matched to lines by position. The stored line total is the adjusted one, so the
// lines add up to the header's subtotal, even where qty times unit_price rounds to a cent more or
// less.
void StoreSales::write_sale_lines(qint64 sale_id, const QVector<SaleLine>& lines, const Quote& q)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        s.execute(QStringLiteral("INSERT INTO store_sale_lines (sale_id, item_id, qty, unit_price, line_total) "
                                 "VALUES (?,?,?,?,?)"),
                  {sale_id, lines[i].item_id, to_double(lines[i].qty, QStringLiteral("qty")),
                   to_double(lines[i].unit_price, QStringLiteral("unit_price")), q.line_totals[i]});
}

// Uses the same rule as receive_payment(): a kind of "cash" marks a cash ledger, and other kinds a
// bank ledger.
qint64 StoreSales::money_ledger(const MoneyLedger& to)
{
    LedgerFields money;
    (to.kind == u"cash" ? money.is_cash : money.is_bank) = true;
    return se.ensure_ledger(to.name, to.group, money);
}

// Posts its voucher at once against the customer's own ledger, so an invoice does not wait for
// close_day(), whose query takes COUNTER rows alone. customer_id is optional and stored as NULL
// when absent; the ledger is what the books need.
Invoice StoreSales::create_invoice(qint64 customer_ledger_id, const QVector<SaleLine>& lines, const QString& sale_date,
                                   std::optional<qint64> customer_id)
{
    se.require_can_write();
    if (lines.isEmpty())
        throw StoreSalesError(QStringLiteral("A sale needs at least one line."));
    const Quote q = quote(lines);
    if (q.total == 0.0)
        throw StoreSalesError(QStringLiteral("A sale needs a total other than 0."));
    PostingFrame frame(s, eng, QStringLiteral("INV"));
    Invoice inv;
    inv.invoice_no = next_document_no(QStringLiteral("INV"), QStringLiteral("INV"));
    inv.sale_id = write_sale(inv.invoice_no, QStringLiteral("INVOICE"), sale_date, q, lines,
                             customer_id ? QVariant(*customer_id) : QVariant(), customer_ledger_id);
    frame.reached(FrameStep::store_rows_written);
    // The invoice number goes into both the narration and the final argument. It is the reference
    // to give to receive_payment() when the customer pays.
    const VoucherDraft draft = eng.build_sales_with_tax(sale_date, customer_ledger_id, find_sales_ledger(), q.subtotal, q.tax,
                                                        tax_rate(), QStringLiteral("Invoice ") + inv.invoice_no,
                                                        inv.invoice_no);
    frame.reached(FrameStep::drafts_built);
    inv.voucher_no = StoreEngine::posted_voucher_no(frame.post(draft));
    // Stamped straight after the post and before the stock step, so the invoice row is the first
    // one stamped here and serves as the frame's anchor.
    frame.stamp(QStringLiteral("store_sales"), {inv.sale_id}, inv.voucher_no);
    QVector<QtyLine> issue;
    for (const SaleLine& l : lines)
        issue << QtyLine{l.item_id, l.qty};
    // Stock is issued under the invoice number while the frame is still open, so a failure here
    // also undoes the voucher.
    se.record_sale(issue, sale_date, inv.invoice_no);
    frame.commit();
    inv.subtotal = q.subtotal;
    inv.tax = q.tax;
    inv.total = q.total;
    return inv;
}

// The mirror image of a sale: goods come back, Sales and tax are debited, and the customer or the
// refund ledger is credited. The row in store_sales holds its amounts with the same sign as a
// sale, so code that adds up that table has to tell returns apart by sale_type.
SaleReturn StoreSales::return_sale(const QVector<SaleLine>& lines, const QString& return_date,
                                   std::optional<qint64> party_ledger_id, const MoneyLedger& refund)
{
    se.require_can_write();
    if (lines.isEmpty())
        throw StoreSalesError(QStringLiteral("A return needs at least one line."));
    const Quote q = quote(lines);
    if (q.total == 0.0)
        throw StoreSalesError(QStringLiteral("A return needs a total other than 0."));
    PostingFrame frame(s, eng, QStringLiteral("RET"));
    SaleReturn r;
    r.return_no = next_document_no(QStringLiteral("RET"), QStringLiteral("RET"));
    const qint64 sale_id = write_sale(r.return_no, QStringLiteral("RETURN"), return_date, q, lines);
    frame.reached(FrameStep::store_rows_written);
    QVector<QtyLine> back;
    for (const SaleLine& l : lines)
        back << QtyLine{l.item_id, l.qty};
    se.return_to_stock(back, return_date, r.return_no);

    // With a party the return lowers what that customer owes; without one the money leaves the
    // cash or bank ledger described by refund.
    const qint64 sales_ledger = find_sales_ledger();
    // A refund has no party of its own and counts as local.
    const qint64 credited = party_ledger_id ? *party_ledger_id : money_ledger(refund);
    QVector<VoucherLine> jl{dr_line(sales_ledger, q.subtotal)};
    if (q.tax > 0) {
        // The ledgers and split the sale itself would have used.
        const VoucherDraft shape =
            eng.build_sales_with_tax(return_date, credited, sales_ledger, q.subtotal, q.tax, tax_rate());
        // shape is built for its tax lines and never posted. The loop starts at 2 and so relies on
        // build_sales_with_tax() putting the party and Sales lines first; a change to that order
        // has to be matched here. For a subtotal of 100 and tax of 8, its tax credits of 8 become
        // debits, and the journal reads debit Sales 100, debit tax 8, credit 108.
        for (int i = 2; i < shape.lines.size(); ++i)
            jl << dr_line(shape.lines[i].ledger_id, shape.lines[i].cr_amount);
    }
    jl << cr_line(credited, q.total);
    const VoucherDraft draft =
        eng.build_journal(return_date, jl, QStringLiteral("Sale return ") + r.return_no, r.return_no);
    frame.reached(FrameStep::drafts_built);
    r.voucher_no = StoreEngine::posted_voucher_no(frame.post(draft));
    // Puts the voucher number on the return's own row, which was written with an empty one, and so
    // ties the store's record to the journal before both files are committed.
    frame.stamp(QStringLiteral("store_sales"), {sale_id}, r.voucher_no);
    frame.commit();
    r.subtotal = q.subtotal;
    r.tax = q.tax;
    r.total = q.total;
    return r;
}

} // namespace store
