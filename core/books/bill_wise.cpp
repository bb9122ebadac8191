/*
 * Keeps the bills opened on party ledgers, the allocations that settle them, and the reports of
 * what is still pending. Table bill_references holds a bill with its pending amount;
 * bill_allocations holds what a voucher set against a bill, or on account where the bill id is
 * NULL. The two must move together, so pending_amount changes in the same transaction as the
 * allocation rows behind it. Posting records bills before settlements; editing first gives the
 * voucher's own settlements back, then records again or adjusts a bill that others have settled.
 * The ageing report is built on the rows of the outstanding one.
 */
#include "core/books/bill_wise.h"

#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace bill_wise {

// Checks twice: the pattern fixes the shape to four, two and two digits, and QDate then rejects
// days that do not exist. "2024-02-30" fits the pattern but gives nullopt; "2024-2-3" already
// fails the pattern.
std::optional<QDate> plain_iso_date(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Fills in the row's age and bucket, adds its pending amount to that bucket and takes the row
// over. Bucket sums stay unrounded until finish(), which has to run after the last row.
void AgingSums::add(AgingRow row)
{
    // Ages are kept by date text, so a date shared by many bills is parsed once. A bill dated
    // 2024-03-01 seen as of 2024-04-15 is 45 days old and lands in the 31 to 60 bucket. A bill
    // without a readable date gets age 0 and so counts in the youngest bucket.
    auto age = age_of_date_.constFind(row.bill_date);
    if (age == age_of_date_.constEnd()) {
        const std::optional<QDate> bill_date = plain_iso_date(row.bill_date);
        age = age_of_date_.insert(row.bill_date, bill_date ? bill_date->daysTo(as_of_) : 0);
    }
    row.age_days = *age;
    row.bucket = bucket_for_age(row.age_days);
    // A reference into the totals, so the addition below changes the chosen bucket itself. The
    // last branch takes whatever is not one of the first three, which matches the fall-through in
    // bucket_for_age.
    double& bucket = row.bucket == B0_30    ? aging_.buckets.b0_30
                     : row.bucket == B31_60 ? aging_.buckets.b31_60
                     : row.bucket == B61_90 ? aging_.buckets.b61_90
                                            : aging_.buckets.b90p;
    bucket += row.pending_amount;
    aging_.rows.append(std::move(row));
}

// Rounds once at the end instead of after each row, which removes the binary residue of the
// additions without adding a rounding step per bill.
void AgingSums::finish()
{
    aging_.buckets.b0_30 = round2(aging_.buckets.b0_30);
    aging_.buckets.b31_60 = round2(aging_.buckets.b31_60);
    aging_.buckets.b61_90 = round2(aging_.buckets.b61_90);
    aging_.buckets.b90p = round2(aging_.buckets.b90p);
}

// Upper bounds are inclusive: 30 gives the first bucket, 31 the second, 90 the third and 91 the
// last. A bill dated after the as-of date has a negative age and also falls in the first.
QString bucket_for_age(qint64 age_days)
{
    if (age_days <= 30)
        return B0_30;
    if (age_days <= 60)
        return B31_60;
    if (age_days <= 90)
        return B61_90;
    return B90P;
}

} // namespace bill_wise

namespace {

// An absent id becomes an invalid QVariant, which is written as NULL. The queries that look for
// on-account rows with "bill_ref_id IS NULL" depend on this, so an absent id must not be stored as
// 0.
QVariant nullable_id(const std::optional<qint64>& id)
{
    return id ? QVariant(*id) : QVariant();
}

// Bill numbers are NOT NULL: a voucher without a reference gives "".
QString not_null(const QString& text)
{
    // A null QString and an empty one are different values in Qt; the literal gives an empty text
    // that is not null, so the column constraint holds.
    return text.isNull() ? QStringLiteral("") : text;
}

// An id of 0 counts as no id, the same as an empty optional.
bool is_set(const std::optional<qint64>& id)
{
    return id.has_value() && *id != 0;
}

// The party group whose ledger a voucher type opens bills on or settles them
// for; empty for types that do neither.
QString party_group_for(const QString& type)
{
    // Sales open bills on debtors and receipts settle them; purchases and payments do the same for
    // creditors. A journal, for example, gets the empty text, and callers then have to find the
    // party from the lines.
    if (type == voucher_type::SALES || type == voucher_type::RECEIPT)
        return bill_wise::DEBTORS;
    if (type == voucher_type::PURCHASE || type == voucher_type::PAYMENT)
        return bill_wise::CREDITORS;
    return {};
}

// Receipts and payments have a party group too, but they open no bill by themselves, so
// party_group_for alone cannot answer this.
bool opens_bills(const QString& type)
{
    return type == voucher_type::SALES || type == voucher_type::PURCHASE;
}

// The bill a sales or purchase voucher would open: its party and the positive
// gross, or nothing when the party line is missing or on the wrong side.
struct ExpectedBill {
    qint64 ledger_id = 0;
    double amount = 0.0;
};

// The net is debit minus credit of the party's line. A sale that debits the customer 1180 has net
// 1180 and gives a bill of 1180; a purchase that credits the supplier 590 has net -590 and gives a
// bill of 590. A zero net or one on the other side gives no bill.
std::optional<ExpectedBill> expected_bill(const QString& type, const PartyLine& party)
{
    if (!party.ledger_id)
        return std::nullopt;
    // The sign is tested in cents after rounding, so a residue smaller than a cent does not open a
    // bill.
    const double net = round2(party.net);
    if (type == voucher_type::SALES && to_cents(net) > 0)
        return ExpectedBill{*party.ledger_id, net};
    if (type == voucher_type::PURCHASE && to_cents(net) < 0)
        return ExpectedBill{*party.ledger_id, round2(-net)};
    return std::nullopt;
}

// A voucher as saved in the database, for the methods that must work from the stored type, lines
// or cancelled flag and not from a draft.
struct StoredVoucher {
    QString voucher_type;
    QString voucher_date;
    QString reference;
    bool is_cancelled = false;
    QVector<VoucherLine> lines;
};

// A bill together with what other vouchers did to it. The count decides whether the bill may be
// deleted, and the sum is the least amount an edit may bring it down to. The voucher's own
// allocations are in neither.
struct OwnBill {
    qint64 id = 0;
    qint64 ledger_id = 0;
    double bill_amount = 0.0;
    double settled_by_others = 0.0;
    qint64 foreign_count = 0;
};

// Used when the bill would move to another ledger while allocations of other vouchers still name
// the old one.
const QString SETTLED_BY_OTHERS_PARTY = QStringLiteral(
    "This voucher's bill has been settled by other vouchers, so its party cannot be changed.");
// Used when the voucher would no longer yield a bill, although other vouchers' allocations still
// point at it.
const QString SETTLED_BY_OTHERS_GONE = QStringLiteral(
    "This voucher's bill has been settled by other vouchers, so it must keep its party line.");
// Used for receipts and payments: their settled rows name bills of the old party, and a bill can
// be settled only under its own ledger.
const QString SETTLES_OLD_PARTY = QStringLiteral(
    "This voucher is allocated against bills of its party; remove those allocations before changing its party.");

} // namespace

// ---------------------------------------------------------------- result maps

QVariantMap OpenBill::to_map() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("bill_number"), bill_number},
        {QStringLiteral("bill_date"), bill_date},
        {QStringLiteral("bill_amount"), bill_amount},
        {QStringLiteral("pending_amount"), pending_amount},
        {QStringLiteral("ref_type"), ref_type},
        {QStringLiteral("voucher_id"), nullable_id(voucher_id)},
    };
}

// The ids of the bill and the ledger are held in the row but left out of the map.
QVariantMap OutstandingRow::to_map() const
{
    return {
        {QStringLiteral("party"), party},
        {QStringLiteral("bill_number"), bill_number},
        {QStringLiteral("bill_date"), bill_date},
        {QStringLiteral("bill_amount"), bill_amount},
        {QStringLiteral("pending_amount"), pending_amount},
        {QStringLiteral("ref_type"), ref_type},
    };
}

QVariantMap BillOutstanding::to_map() const
{
    QVariantList list;
    for (const OutstandingRow& r : rows)
        list.append(r.to_map());
    return {{QStringLiteral("group"), group}, {QStringLiteral("rows"), list}, {QStringLiteral("total"), total}};
}

// Extends the base map, so a key added to OutstandingRow shows up in the ageing rows as well.
QVariantMap bill_wise::AgingRow::to_map() const
{
    QVariantMap m = OutstandingRow::to_map();
    m.insert(QStringLiteral("age_days"), age_days);
    m.insert(QStringLiteral("bucket"), bucket);
    return m;
}

// The keys are the same labels that bucket_for_age puts on rows. An unknown key reads as 0 and
// raises no error.
double bill_wise::AgingBuckets::value(const QString& key) const
{
    if (key == B0_30)
        return b0_30;
    if (key == B31_60)
        return b31_60;
    if (key == B61_90)
        return b61_90;
    if (key == B90P)
        return b90p;
    return 0.0;
}

// Goes through value(), so a new label in BUCKETS also needs a branch there, or it would come out
// as 0.
QVariantMap bill_wise::AgingBuckets::to_map() const
{
    QVariantMap m;
    for (const QString& key : BUCKETS)
        m.insert(key, value(key));
    return m;
}

QVariantMap BillAging::to_map() const
{
    QVariantList list;
    for (const bill_wise::AgingRow& r : rows)
        list.append(r.to_map());
    return {
        {QStringLiteral("as_of"), as_of},
        {QStringLiteral("group"), group},
        {QStringLiteral("rows"), list},
        {QStringLiteral("buckets"), buckets.to_map()},
        {QStringLiteral("total"), total},
    };
}

// ---------------------------------------------------------------- engine

BillWiseEngine::BillWiseEngine(Database db, qint64 company_id) : db_(std::move(db)), company_id_(company_id) {}

// Gives the group the ledger sits in directly, while party_group climbs to the debtor or creditor
// group above it. The result is a null text when the company has no such ledger.
QString BillWiseEngine::ledger_group(qint64 ledger_id) const
{
    const QVariant name = db_.execute(QStringLiteral("SELECT g.name FROM ledgers l "
                                                     "JOIN account_groups g ON g.id = l.group_id "
                                                     "WHERE l.id = ? AND l.company_id = ?"),
                                      {ledger_id, company_id_})
                              .scalar();
    return name.isNull() ? QString() : name.toString();
}

// Answers from the cache once read_party_groups has run, and with a query per call before that. A
// ledger that is not in the cache gives an empty text, meaning it is no party. The cache is not
// checked against the database here, so a ledger regrouped later needs a new read.
QString BillWiseEngine::party_group(qint64 ledger_id) const
{
    if (party_groups_)
        return party_groups_->value(ledger_id);
    return party_groups::party_root(db_, company_id_, ledger_id);
}

// Loads the root group of the party ledgers in one query, for callers about to ask for many. The
// inner join leaves out ledgers that are under no party group.
void BillWiseEngine::read_party_groups()
{
    QHash<qint64, QString> roots;
    for (const Row& r : db_.execute(QStringLiteral("SELECT l.id, p.root FROM ledgers l JOIN ") + party_groups::roots_table()
                                        + QStringLiteral(" p ON p.id = l.group_id WHERE l.company_id = ?"),
                                    {company_id_})
                            .rows())
        roots.insert(r[0].toLongLong(), r[1].toString());
    // Assigned after the whole read, so a query that throws leaves the former state of the cache
    // in place.
    party_groups_ = std::move(roots);
}

// Takes the first line whose root group matches and nets that line alone; later party lines are
// not added to it. The order of the lines therefore decides which ledger gets the bill. Without a
// match the result carries no ledger id, which expected_bill treats as no bill.
PartyLine BillWiseEngine::party_line(const QVector<VoucherLine>& lines, const QString& group_name) const
{
    for (const VoucherLine& line : lines) {
        if (party_group(line.ledger_id) == group_name)
            return PartyLine{line.ledger_id, round2(line.dr_amount - line.cr_amount)};
    }
    return PartyLine{};
}

// A new bill starts wholly pending, so the one rounded amount goes into both columns. Callers in
// this class already hold a transaction when they get here, so the one opened below has to work
// inside another.
qint64 BillWiseEngine::record_bill(qint64 ledger_id, const QString& bill_number, const QString& bill_date,
                                   double amount, qint64 voucher_id, const QString& ref_type)
{
    const double rounded = round2(amount);
    Transaction tx(db_.connect());
    const qint64 id = tx.conn()
        .execute(QStringLiteral("INSERT INTO bill_references (company_id, ledger_id, bill_number, bill_date, "
                                "bill_amount, pending_amount, voucher_id, ref_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {company_id_, ledger_id, not_null(bill_number), bill_date, rounded,
                  rounded, voucher_id, ref_type})
        .lastrowid();
    tx.commit();
    return id;
}

namespace {

// Writes the row and nothing else. When a bill is named, the caller must also lower that bill's
// pending_amount by the same amount, in the same transaction.
void insert_allocation(Connection& conn, qint64 company_id, const std::optional<qint64>& bill_ref_id,
                       qint64 voucher_id, qint64 ledger_id, double amount, const QString& alloc_type)
{
    conn.execute(QStringLiteral("INSERT INTO bill_allocations (company_id, bill_ref_id, voucher_id, ledger_id, "
                                "amount, alloc_type) VALUES (?, ?, ?, ?, ?, ?)"),
                 {company_id, nullable_id(bill_ref_id), voucher_id, ledger_id, round2(amount), alloc_type});
}

// Gives the voucher's settled amounts back to their bills and removes all of
// its allocation rows.
void reverse_own_allocations(Connection& conn, qint64 company_id, qint64 voucher_id)
{
    // The amounts have to be given back before the delete below, because these rows are the record
    // of what was taken from each bill. Rows without a bill never lowered a pending amount and are
    // skipped here.
    const QVector<Row> settled = conn.execute(QStringLiteral("SELECT bill_ref_id, amount FROM bill_allocations "
                                                             "WHERE voucher_id = ? AND company_id = ? "
                                                             "AND bill_ref_id IS NOT NULL ORDER BY id"),
                                              {voucher_id, company_id})
                                     .rows();
    for (const Row& r : settled) {
        conn.execute(QStringLiteral("UPDATE bill_references SET pending_amount = ROUND(pending_amount + ?, 2) "
                                    "WHERE id = ? AND company_id = ?"),
                     {round2(r.real(u"amount")), r.integer(u"bill_ref_id"), company_id});
    }
    // Removes the on-account rows as well, which the query above left out.
    conn.execute(QStringLiteral("DELETE FROM bill_allocations WHERE voucher_id = ? AND company_id = ?"),
                 {voucher_id, company_id});
}

// The bills a voucher created, with what other vouchers have settled on each.
QVector<OwnBill> own_bills(Connection& conn, qint64 company_id, qint64 voucher_id)
{
    // The voucher id is bound three times, in the order of the placeholders: for the count, for
    // the sum and for the bill's owner. A bill of 1000 on which two receipts settled 300 and 200
    // gives count 2 and sum 500.
    QVector<OwnBill> bills;
    const QVector<Row> rows = conn.execute(QStringLiteral("SELECT b.id, b.ledger_id, b.bill_amount, "
                                                          "(SELECT COUNT(*) FROM bill_allocations a "
                                                          " WHERE a.bill_ref_id = b.id AND a.voucher_id <> ?) AS c, "
                                                          "(SELECT COALESCE(SUM(a.amount), 0) FROM bill_allocations a "
                                                          " WHERE a.bill_ref_id = b.id AND a.voucher_id <> ?) AS s "
                                                          "FROM bill_references b "
                                                          "WHERE b.voucher_id = ? AND b.company_id = ? ORDER BY b.id"),
                                           {voucher_id, voucher_id, voucher_id, company_id})
                                  .rows();
    for (const Row& r : rows)
        bills.append(OwnBill{r.integer(u"id"), r.integer(u"ledger_id"), round2(r.real(u"bill_amount")),
                             round2(r.real(u"s")), r.integer(u"c")});
    return bills;
}

// Reads through the caller's connection, so changes made earlier in an open transaction are seen.
// Gives nullopt when the company has no such voucher; the lines carry no company filter of their
// own and rely on that check.
std::optional<StoredVoucher> read_voucher(Connection& conn, qint64 company_id, qint64 voucher_id)
{
    const std::optional<Row> head = conn.execute(QStringLiteral("SELECT voucher_type, voucher_date, reference, "
                                                                "is_cancelled FROM vouchers "
                                                                "WHERE id = ? AND company_id = ?"),
                                                 {voucher_id, company_id})
                                        .fetchone();
    if (!head)
        return std::nullopt;
    StoredVoucher v;
    v.voucher_type = head->text(u"voucher_type");
    v.voucher_date = head->text(u"voucher_date");
    v.reference = head->text(u"reference");
    v.is_cancelled = head->integer(u"is_cancelled") != 0;
    // The id order matters: party_line takes the first matching line.
    for (const Row& r : conn.execute(QStringLiteral("SELECT ledger_id, dr_amount, cr_amount FROM voucher_lines "
                                                    "WHERE voucher_id = ? ORDER BY id"),
                                     {voucher_id})
                            .rows()) {
        VoucherLine line;
        line.ledger_id = r.integer(u"ledger_id");
        line.dr_amount = r.real(u"dr_amount");
        line.cr_amount = r.real(u"cr_amount");
        v.lines.append(line);
    }
    return v;
}

} // namespace

// Turns the allocation lines of one party into rows, lowering the bills they settle. What a bill
// cannot absorb is kept as an on-account row, so the amounts written add up to the amount given.
// An unknown bill id or another party's bill throws before the commit.
void BillWiseEngine::allocate(qint64 voucher_id, qint64 ledger_id, const QVector<Allocation>& allocations)
{
    Connection& conn = db_.connect();
    Transaction tx(conn);
    for (const Allocation& line : allocations) {
        const double amount = round2(line.amount);
        // Zero, negative and non-finite amounts are passed over silently. The finite test comes
        // first, so that to_cents is not handed a NaN or an infinity.
        if (!std::isfinite(amount) || to_cents(amount) <= 0)
            continue;
        const QString type = line.alloc_type.isEmpty() ? bill_wise::AGAINST : line.alloc_type;
        // Any type other than AGAINST is stored without a bill and leaves pending amounts alone,
        // even if the line names a bill.
        if (type != bill_wise::AGAINST) {
            insert_allocation(conn, company_id_, std::nullopt, voucher_id, ledger_id, amount, type);
            continue;
        }
        // An id wins over a number; the number is looked up only when the id is absent or 0.
        std::optional<qint64> named = line.bill_ref_id;
        if (!is_set(named) && !line.bill_number.isEmpty())
            named = bill_numbered(ledger_id, line.bill_number);
        // A number that matches no bill of the party ends up here and is kept on account, whereas
        // an id that matches no bill throws below.
        if (!is_set(named)) {
            insert_allocation(conn, company_id_, std::nullopt, voucher_id, ledger_id, amount, bill_wise::ON_ACCOUNT);
            continue;
        }
        const qint64 bill_id = *named;
        // Pending is read afresh for each line, so several lines may name the same bill. With 500
        // pending and two lines of 300, the first settles 300 and the second finds 200 left,
        // settles that and puts 100 on account.
        const std::optional<Row> bill = conn.execute(QStringLiteral("SELECT ledger_id, pending_amount "
                                                                    "FROM bill_references "
                                                                    "WHERE id = ? AND company_id = ?"),
                                                     {bill_id, company_id_})
                                            .fetchone();
        if (!bill)
            throw UserError(QStringLiteral("Bill reference %1 not found.").arg(bill_id));
        // Without this check one party's money would lower another party's bill, and the row's
        // ledger would disagree with the bill's.
        if (bill->integer(u"ledger_id") != ledger_id)
            throw UserError(QStringLiteral("Bill reference %1 belongs to another party.").arg(bill_id));
        // Only what is still pending settles the bill; the rest is an advance.
        const double pending = std::max(0.0, round2(bill->real(u"pending_amount")));
        // For an amount of 1000 against a bill with 700 pending, settle is 700 and rest is 300. A
        // bill with nothing pending gives settle 0, so the whole amount goes on account and no
        // AGAINST row is written.
        const double settle = round2(std::min(amount, pending));
        const double rest = round2(amount - settle);
        if (to_cents(settle) > 0) {
            conn.execute(QStringLiteral("UPDATE bill_references SET pending_amount = ROUND(pending_amount - ?, 2) "
                                        "WHERE id = ? AND company_id = ?"),
                         {settle, bill_id, company_id_});
            insert_allocation(conn, company_id_, bill_id, voucher_id, ledger_id, settle, bill_wise::AGAINST);
        }
        if (to_cents(rest) > 0)
            insert_allocation(conn, company_id_, std::nullopt, voucher_id, ledger_id, rest, bill_wise::ON_ACCOUNT);
    }
    tx.commit();
}

// Reads three keys: bill_ref_id, amount and alloc_type. Values may come as numbers or as typed
// text, and text that is not a number throws a UserError naming the value.
Allocation BillWiseEngine::allocation_from_map(const QVariantMap& map)
{
    Allocation a;

    const QVariant bill = map.value(QStringLiteral("bill_ref_id"));
    // A missing, null or blank reference means that no bill was chosen and is not an error.
    if (bill.isValid() && !bill.isNull() && !bill.toString().trimmed().isEmpty()) {
        bool ok = false;
        // Text is trimmed before it is parsed; other types go through QVariant's own conversion.
        const qint64 id = bill.typeId() == QMetaType::QString ? bill.toString().trimmed().toLongLong(&ok)
                                                              : bill.toLongLong(&ok);
        if (!ok)
            throw UserError(QStringLiteral("Allocation bill reference '%1' is not a number.").arg(bill.toString()));
        if (id != 0)
            a.bill_ref_id = id;
    }

    const QVariant amount = map.value(QStringLiteral("amount"));
    if (amount.isValid() && !amount.isNull()) {
        bool ok = false;
        const double value = amount.typeId() == QMetaType::QString ? amount.toString().trimmed().toDouble(&ok)
                                                                   : amount.toDouble(&ok);
        // The finite test is needed besides ok, because Qt's text conversion accepts "inf" and
        // "nan" as valid doubles.
        if (!ok || !std::isfinite(value))
            throw UserError(QStringLiteral("Allocation amount '%1' is not a number.").arg(amount.toString()));
        a.amount = value;
    }

    const QString type = map.value(QStringLiteral("alloc_type")).toString();
    a.alloc_type = type.isEmpty() ? bill_wise::AGAINST : type;
    return a;
}

// Converts the whole list before the first write, so a malformed line throws while nothing has
// been stored yet.
void BillWiseEngine::allocate(qint64 voucher_id, qint64 ledger_id, const QVariantList& allocation_maps)
{
    QVector<Allocation> lines;
    lines.reserve(allocation_maps.size());
    for (const QVariant& m : allocation_maps)
        lines.append(allocation_from_map(m.toMap()));
    allocate(voucher_id, ledger_id, lines);
}

// Opens the voucher's own bill, then the bills its lines name, then the settlements. It holds no
// transaction across these steps, so a caller that needs them to stand or fall together must open
// one, as on_voucher_posted and on_voucher_edited do.
void BillWiseEngine::record_for_draft(qint64 voucher_id, const QString& type, const VoucherDraft& draft)
{
    const QString group = party_group_for(type);
    const bool own_new_refs = std::any_of(draft.allocations.begin(), draft.allocations.end(),
                                          [](const Allocation& a) { return a.alloc_type == bill_wise::NEW_REF; });
    // Lines that open bills by name replace the automatic one. A sale of 1000 split into new
    // references of 600 and 400 gives those two bills; opening the gross as well would show 2000
    // owed.
    if (opens_bills(type) && !own_new_refs) {
        if (const auto bill = expected_bill(type, party_line(draft.lines, group)))
            record_bill(bill->ledger_id, draft.reference, draft.voucher_date, bill->amount, voucher_id);
    }
    if (draft.allocations.isEmpty())
        return;
    // The voucher's first party line takes the lines that name no party.
    std::optional<qint64> first_party;
    // The voucher type fixes the party group for sales, purchases, receipts and payments. For
    // other types, such as a journal, the first line on a debtor or creditor ledger is taken.
    if (!group.isEmpty()) {
        first_party = party_line(draft.lines, group).ledger_id;
    } else {
        for (const VoucherLine& line : draft.lines) {
            if (!party_group(line.ledger_id).isEmpty()) {
                first_party = line.ledger_id;
                break;
            }
        }
    }
    // New bills first, so that a line settling by number finds one opened
    // by the same voucher; then the settlements of each party in turn.
    QVector<qint64> parties;
    // The hash has no order, so the list of parties keeps the order in which they first appear,
    // and allocations are written in that order.
    QHash<qint64, QVector<Allocation>> settling;
    for (const Allocation& a : draft.allocations) {
        // A line that names no party, in a voucher without a party line, has no ledger to go to
        // and is passed over.
        const std::optional<qint64> party = a.ledger_id ? a.ledger_id : first_party;
        if (!party)
            continue;
        // A new reference without a number takes the voucher's reference, and it is dated with the
        // voucher. Like other lines, one that does not come to at least a cent is ignored.
        if (a.alloc_type == bill_wise::NEW_REF) {
            const double amount = round2(a.amount);
            if (std::isfinite(amount) && to_cents(amount) > 0)
                record_bill(*party, a.bill_number.isEmpty() ? draft.reference : a.bill_number, draft.voucher_date,
                            amount, voucher_id);
            continue;
        }
        if (!settling.contains(*party))
            parties << *party;
        settling[*party] << a;
    }
    for (qint64 party : std::as_const(parties))
        allocate(voucher_id, party, settling.value(party));
}

// In SQLite the comparison in the ORDER BY yields 0 for an open bill and 1 for a settled one,
// which puts open bills first. If every match is settled, one of them is still returned; allocate
// then finds nothing pending and books the amount on account.
std::optional<qint64> BillWiseEngine::bill_numbered(qint64 ledger_id, const QString& bill_number) const
{
    // An open bill of that number before a settled one, the oldest first.
    const QVariant id = db_.execute(QStringLiteral("SELECT id FROM bill_references WHERE company_id = ? "
                                                   "AND ledger_id = ? AND bill_number = ? "
                                                   "ORDER BY ROUND(pending_amount, 2) = 0, bill_date, id LIMIT 1"),
                                    {company_id_, ledger_id, bill_number})
                            .scalar();
    return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
}

// Lists what the party's vouchers brought it and have not yet set against bills, oldest first. A
// ledger that is under neither party group gives an empty list.
QVector<PartyCredit> BillWiseEngine::unsettled_credits(qint64 ledger_id) const
{
    const QString root = party_group(ledger_id);
    if (root.isEmpty())
        return {};
    // A debtor's credit is what it paid; a creditor's, what it was paid.
    const double side = root == bill_wise::DEBTORS ? 1.0 : -1.0;
    // What each of the party's vouchers brought it and has not set against
    // its bills is kept as the lines and allocations are written, for the
    // vouchers with some of it left alone: most credits were set against
    // bills long ago.
    struct Left {
        qint64 voucher_id;
        double net;
        double settled;
    };
    QVector<Left> left;
    for (const Row& r : db_.execute(QStringLiteral("SELECT voucher_id, net, settled FROM ledger_voucher_credits "
                                                   "WHERE ledger_id = ? AND company_id = ? ORDER BY voucher_id"),
                                    {ledger_id, company_id_})
                            .rows()) {
        const double net = r[1].toDouble(), settled = r[2].toDouble();
        // With side, both kinds of party read as positive credits. A debtor's net of 1000 with 400
        // settled leaves 600; a creditor's net of -500 with 200 settled leaves 300. The small
        // margin drops floating-point residue before the voucher is looked up below.
        if (side * net - settled > 0.001)
            left.append(Left{r[0].toLongLong(), net, settled});
    }
    QVector<std::pair<std::pair<QString, qint64>, double>> dated;
    for (const Left& l : std::as_const(left)) {
        const std::optional<Row> v = db_.execute(QStringLiteral("SELECT voucher_date FROM vouchers WHERE id = ? "
                                                                "AND company_id = ? AND is_cancelled = 0"),
                                                 {l.voucher_id, company_id_})
                                         .fetchone();
        // Cancelled vouchers, and those not in this company, bring no credit.
        if (!v)
            continue;
        // The margin above was a first sieve; the rounded amount in cents decides here, so what
        // remains is at least one cent.
        const double amount = round2(side * l.net - l.settled);
        if (to_cents(amount) > 0)
            dated.append({{v->text(u"voucher_date"), l.voucher_id}, amount});
    }
    // The dates are compared as text, which is chronological for the year-month-day form; vouchers
    // of the same date follow by id.
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVector<PartyCredit> out;
    out.reserve(dated.size());
    for (const auto& [key, amount] : std::as_const(dated))
        out << PartyCredit{key.second, key.first, amount};
    return out;
}

// Sets the given credits against the party's bills: credits in the order given, bills from the
// oldest on. Returns the total settled, which is less than the credits when the bills run out.
double BillWiseEngine::settle_credits(qint64 ledger_id, const QVector<PartyCredit>& credits,
                                      const std::optional<QVector<qint64>>& bill_ids)
{
    Connection& conn = db_.connect();
    Transaction tx(conn);
    struct Open {
        qint64 id;
        double pending;
    };
    QVector<Open> bills;
    // No list means the party's open bills; a list that is present but empty settles nothing.
    if (bill_ids) {
        // The bills named, each by its id, oldest first.
        QVector<std::pair<std::pair<QString, qint64>, Open>> named;
        for (qint64 id : *bill_ids) {
            const std::optional<Row> r = conn.execute(QStringLiteral("SELECT bill_date, pending_amount FROM bill_references "
                                                                     "WHERE id = ? AND company_id = ? AND ledger_id = ?"),
                                                      {id, company_id_, ledger_id})
                                             .fetchone();
            // An id of another party, of another company or of a bill already settled is passed
            // over without an error, unlike in allocate.
            if (r && to_cents(round2(r->real(u"pending_amount"))) > 0)
                named.append({{r->text(u"bill_date"), id}, Open{id, round2(r->real(u"pending_amount"))}});
        }
        std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& n : std::as_const(named))
            bills << n.second;
    } else {
        // open_bills also returns bills whose pending amount is negative, and those cannot take a
        // settlement.
        for (const OpenBill& b : open_bills(ledger_id))
            if (to_cents(b.pending_amount) > 0)
                bills << Open{b.id, b.pending_amount};
    }
    double total = 0.0;
    for (const PartyCredit& credit : credits) {
        double left = round2(credit.amount);
        double used = 0.0;
        // Taken by reference, because what one credit settles must be seen by the next. With
        // credits of 500 and 300 and bills of 600 and 400, the first credit leaves 100 on the
        // first bill; the second takes that 100 and then 200 from the second bill, for a total of
        // 800.
        for (Open& bill : bills) {
            if (to_cents(left) <= 0)
                break;
            const double take = round2(std::min(left, bill.pending));
            if (to_cents(take) <= 0)
                continue;
            conn.execute(QStringLiteral("UPDATE bill_references SET pending_amount = ROUND(pending_amount - ?, 2) "
                                        "WHERE id = ? AND company_id = ?"),
                         {take, bill.id, company_id_});
            insert_allocation(conn, company_id_, bill.id, credit.voucher_id, ledger_id, take, bill_wise::AGAINST);
            bill.pending = round2(bill.pending - take);
            left = round2(left - take);
            used = round2(used + take);
        }
        // A credit that found no bill changed nothing, so its on-account rows must stay as they
        // are.
        if (to_cents(used) == 0)
            continue;
        total += used;
        // What now settles a bill was on account until now.
        double give = used;
        // Lowers the voucher's on-account rows by what was just settled; otherwise the same money
        // would stand both on account and against a bill. With 700 used and rows of 300 and 500,
        // the first is deleted and the second becomes 200 less what is over: 400 is still to give,
        // so 100 stays. A voucher with fewer such rows simply runs out of them.
        for (const Row& r : conn.execute(QStringLiteral("SELECT id, amount FROM bill_allocations WHERE voucher_id = ? "
                                                        "AND company_id = ? AND ledger_id = ? AND bill_ref_id IS NULL "
                                                        "ORDER BY id"),
                                         {credit.voucher_id, company_id_, ledger_id})
                                .rows()) {
            if (to_cents(give) <= 0)
                break;
            const double amount = round2(r.real(u"amount"));
            // An equal amount is deleted too, so no on-account row of 0 is left behind.
            if (to_cents(amount) <= to_cents(give)) {
                conn.execute(QStringLiteral("DELETE FROM bill_allocations WHERE id = ?"), {r.integer(u"id")});
                give = round2(give - amount);
            } else {
                conn.execute(QStringLiteral("UPDATE bill_allocations SET amount = ? WHERE id = ?"),
                             {round2(amount - give), r.integer(u"id")});
                give = 0.0;
            }
        }
    }
    tx.commit();
    return round2(total);
}

// Undoes what one voucher settled on one bill, however many rows that took, and returns the amount
// given back. It returns 0 and writes nothing when there was no settlement. No on-account row is
// written in place of the removed ones.
double BillWiseEngine::release_settlement(qint64 voucher_id, qint64 bill_id)
{
    Connection& conn = db_.connect();
    Transaction tx(conn);
    const double settled = round2(conn.execute(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM bill_allocations "
                                                              "WHERE voucher_id = ? AND company_id = ? AND bill_ref_id = ?"),
                                               {voucher_id, company_id_, bill_id})
                                      .scalar()
                                      .toDouble());
    if (to_cents(settled) != 0) {
        conn.execute(QStringLiteral("UPDATE bill_references SET pending_amount = ROUND(pending_amount + ?, 2) "
                                    "WHERE id = ? AND company_id = ?"),
                     {settled, bill_id, company_id_});
        conn.execute(QStringLiteral("DELETE FROM bill_allocations WHERE voucher_id = ? AND company_id = ? "
                                    "AND bill_ref_id = ?"),
                     {voucher_id, company_id_, bill_id});
    }
    tx.commit();
    return settled;
}

// SQLite keeps the written order of a CROSS JOIN, so the few lines of the voucher are read first
// and bills are then sought by ledger. DISTINCT is needed because two lines on the same ledger
// would give the bill twice. A bill on a ledger the voucher has no line for is not found.
QVector<qint64> BillWiseEngine::bills_of_voucher(qint64 voucher_id) const
{
    QVector<qint64> out;
    // The bills the voucher holds on its own party lines' ledgers.
    for (const Row& r : db_.execute(QStringLiteral("SELECT DISTINCT b.id FROM voucher_lines vl "
                                                   "CROSS JOIN bill_references b ON b.company_id = ? "
                                                   "AND b.ledger_id = vl.ledger_id AND b.voucher_id = vl.voucher_id "
                                                   "WHERE vl.voucher_id = ? ORDER BY b.id"),
                                    {company_id_, voucher_id})
                            .rows())
        out << r.integer(u"id");
    return out;
}

// Wraps the recording in one transaction, so a settlement that throws does not leave the voucher's
// new bill committed without it.
void BillWiseEngine::on_voucher_posted(qint64 voucher_id, const VoucherDraft& draft)
{
    Transaction tx(db_.connect());
    record_for_draft(voucher_id, draft.voucher_type, draft);
    tx.commit();
}

// Takes back what the voucher did to bills: first its settlements, then the bills it opened.
void BillWiseEngine::reverse_for_voucher(qint64 voucher_id)
{
    Connection& conn = db_.connect();
    Transaction tx(conn);
    reverse_own_allocations(conn, company_id_, voucher_id);
    for (const OwnBill& bill : own_bills(conn, company_id_, voucher_id)) {
        // A bill that other vouchers have settled stays, because their allocation rows still point
        // at it.
        if (bill.foreign_count == 0)
            conn.execute(QStringLiteral("DELETE FROM bill_references WHERE id = ? AND company_id = ?"),
                         {bill.id, company_id_});
    }
    tx.commit();
}

// Returns the rows as stored, which need not be the lines once entered: an entry of 1000 against a
// bill with 700 pending comes back as 700 against the bill and 300 on account.
QVector<Allocation> BillWiseEngine::voucher_allocations(qint64 voucher_id) const
{
    QVector<Allocation> out;
    for (const Row& r : db_.execute(QStringLiteral("SELECT bill_ref_id, amount, alloc_type FROM bill_allocations "
                                                   "WHERE voucher_id = ? AND company_id = ? ORDER BY id"),
                                    {voucher_id, company_id_})
                            .rows()) {
        Allocation a;
        if (!r.is_null(u"bill_ref_id"))
            a.bill_ref_id = r.integer(u"bill_ref_id");
        a.amount = round2(r.real(u"amount"));
        a.alloc_type = r.text(u"alloc_type");
        out.append(a);
    }
    return out;
}

// Tells whether another voucher has settled a bill this one opened. The voucher's own allocations
// do not count, and EXISTS stops at the first row found.
bool BillWiseEngine::has_foreign_allocations(qint64 voucher_id) const
{
    return db_.execute(QStringLiteral("SELECT EXISTS (SELECT 1 FROM bill_allocations a "
                                      "JOIN bill_references b ON b.id = a.bill_ref_id "
                                      "WHERE b.voucher_id = ? AND b.company_id = ? AND a.voucher_id <> ?)"),
                       {voucher_id, company_id_, voucher_id})
               .scalar()
               .toLongLong()
        != 0;
}

// Replays the edited voucher over its old effects. Its settlements are reversed, and its bills are
// deleted unless others have settled them. With no bill left it records as for a new voucher; with
// one left it adjusts that bill in place. Each refusal throws before the commit.
void BillWiseEngine::on_voucher_edited(qint64 voucher_id, const VoucherDraft& draft)
{
    Connection& conn = db_.connect();
    Transaction tx(conn);
    const std::optional<StoredVoucher> stored = read_voucher(conn, company_id_, voucher_id);
    // The stored type wins over the draft's, which is used only when the voucher is not found.
    const QString type = stored ? stored->voucher_type : draft.voucher_type;

    // Has to come before recording again. A payment that fully settled a bill of 500 has left it
    // with 0 pending; without the reversal, the same line would find nothing to settle and go on
    // account.
    reverse_own_allocations(conn, company_id_, voucher_id);
    // A voucher of a type that opens no bill by itself (a charge posted as a
    // journal) keeps the bills it opened through an edit that does not name
    // them again: each follows its party's line.
    const bool carries = !opens_bills(type)
                         && std::none_of(draft.allocations.begin(), draft.allocations.end(),
                                         [](const Allocation& a) { return a.alloc_type == bill_wise::NEW_REF; });
    // What the edited lines make the party owe, or be owed. This sums all lines on the ledger,
    // unlike party_line, which takes one. A journal debiting a debtor 300 and crediting it 50
    // carries a bill of 250; a sum of zero or on the other side carries none.
    const auto carried = [&](qint64 ledger_id) -> std::optional<ExpectedBill> {
        double net = 0.0;
        for (const VoucherLine& line : draft.lines)
            if (line.ledger_id == ledger_id)
                net += line.dr_amount - line.cr_amount;
        const double owed = round2(party_group(ledger_id) == bill_wise::DEBTORS ? net : -net);
        if (to_cents(owed) <= 0)
            return std::nullopt;
        return ExpectedBill{ledger_id, owed};
    };
    const auto number_of = [&](qint64 bill_id) {
        return conn.execute(QStringLiteral("SELECT bill_number FROM bill_references WHERE id = ?"), {bill_id})
            .scalar()
            .toString();
    };
    QVector<OwnBill> surviving;
    QVector<std::pair<qint64, QString>> dropped; // ledger, number
    for (const OwnBill& bill : own_bills(conn, company_id_, voucher_id)) {
        if (bill.foreign_count == 0) {
            // The number is read before the row goes, since the bill may be opened again under it
            // further down.
            dropped.append({bill.ledger_id, number_of(bill.id)});
            conn.execute(QStringLiteral("DELETE FROM bill_references WHERE id = ? AND company_id = ?"),
                         {bill.id, company_id_});
        } else {
            surviving.append(bill);
        }
    }

    if (surviving.isEmpty()) {
        record_for_draft(voucher_id, type, draft);
        // Carried bills come back as new rows under their old numbers, with the draft's date and
        // the amount now on the party's line. A party whose line is gone gets no bill.
        if (carries)
            for (const auto& [ledger, number] : std::as_const(dropped))
                if (const std::optional<ExpectedBill> bill = carried(ledger))
                    record_bill(ledger, number, draft.voucher_date, bill->amount, voucher_id);
        tx.commit();
        return;
    }

    // Other vouchers settled against this voucher's bill: keep that bill and
    // bring it up to the edited amount rather than opening a second one.
    if (surviving.size() > 1)
        throw UserError(QStringLiteral(
            "This voucher has more than one bill settled by other vouchers, so it cannot be edited."));
    // From here on one bill with foreign settlements is left. Its row and id must survive, because
    // the other vouchers' allocations refer to it.
    const OwnBill& bill = surviving.first();
    // Stays empty when the edited voucher yields no bill, and also when a type that opens none by
    // itself names new references in the draft; both are refused below.
    std::optional<ExpectedBill> expected;
    if (opens_bills(type))
        expected = expected_bill(type, party_line(draft.lines, party_group_for(type)));
    else if (carries)
        expected = carried(bill.ledger_id);
    if (!expected)
        throw UserError(SETTLED_BY_OTHERS_GONE);
    if (expected->ledger_id != bill.ledger_id)
        throw UserError(SETTLED_BY_OTHERS_PARTY);
    // A bill of 1000 with 600 settled by others may be edited to 800, leaving 200 pending, or to
    // exactly 600, leaving 0. An edit to 500 is refused, because the pending amount would turn
    // negative.
    if (to_cents(expected->amount) < to_cents(bill.settled_by_others))
        throw UserError(QStringLiteral("The new amount %1 is below the %2 already settled against this voucher's bill.")
                            .arg(fmt_amount(expected->amount), fmt_amount(bill.settled_by_others)));
    // The pending amount is worked out anew from the edited total and the settlements of others,
    // not shifted by the difference. A carried bill keeps its number; a sales or purchase bill
    // follows the voucher's reference.
    conn.execute(QStringLiteral("UPDATE bill_references SET bill_number = ?, bill_date = ?, bill_amount = ?, "
                                "pending_amount = ? WHERE id = ? AND company_id = ?"),
                 {opens_bills(type) ? not_null(draft.reference) : number_of(bill.id), draft.voucher_date,
                  round2(expected->amount), round2(expected->amount - bill.settled_by_others), bill.id,
                  company_id_});
    tx.commit();
}

// Brings bills and allocations into line after a voucher's party ledger was changed. The new party
// is read from the stored lines, so those must be written before this is called.
void BillWiseEngine::repoint_party(qint64 voucher_id, qint64 old_ledger_id, qint64 new_ledger_id)
{
    // The two ids serve only for this test; nothing below uses them.
    if (old_ledger_id == new_ledger_id)
        return;
    Connection& conn = db_.connect();
    Transaction tx(conn);
    const std::optional<StoredVoucher> v = read_voucher(conn, company_id_, voucher_id);
    // A cancelled voucher's effects were reversed already.
    if (!v || v->is_cancelled) {
        tx.commit();
        return;
    }
    const QString group = party_group_for(v->voucher_type);
    // Types without a fixed party group, such as journals, are left as they are.
    if (group.isEmpty()) {
        tx.commit();
        return;
    }
    const PartyLine party = party_line(v->lines, group);

    if (opens_bills(v->voucher_type)) {
        const std::optional<ExpectedBill> expected = expected_bill(v->voucher_type, party);
        const QVector<OwnBill> bills = own_bills(conn, company_id_, voucher_id);
        // True when the one bill already has the ledger and amount of the first party line, as
        // when the ledger was changed on some other line. Nothing needs writing then, and
        // settlements by others are no obstacle.
        const bool in_step = bills.size() == 1 && expected && bills.first().ledger_id == expected->ledger_id
                             && to_cents(bills.first().bill_amount) == to_cents(expected->amount);
        if (!in_step) {
            // Goes through the bills before anything is written, so a refusal does not come
            // halfway through the changes.
            for (const OwnBill& bill : bills) {
                if (bill.foreign_count > 0)
                    throw UserError(expected ? SETTLED_BY_OTHERS_PARTY : SETTLED_BY_OTHERS_GONE);
            }
            if (bills.size() == 1 && expected) {
                // Nobody settled it: it simply becomes the bill of the new first party line.
                conn.execute(QStringLiteral("UPDATE bill_references SET ledger_id = ?, bill_amount = ?, "
                                            "pending_amount = ? WHERE id = ? AND company_id = ?"),
                             {expected->ledger_id, expected->amount, expected->amount, bills.first().id, company_id_});
            } else {
                // Reached when the voucher has no bill, has several, or no longer yields one. The
                // old ones are removed, and a single new one is opened if the first party line
                // calls for it.
                for (const OwnBill& bill : bills)
                    conn.execute(QStringLiteral("DELETE FROM bill_references WHERE id = ? AND company_id = ?"),
                                 {bill.id, company_id_});
                if (expected)
                    record_bill(expected->ledger_id, v->reference, v->voucher_date, expected->amount, voucher_id);
            }
        }
        tx.commit();
        return;
    }

    // Receipt or payment: rows settling bills must stay with the bills' party;
    // on-account rows follow the voucher's party.
    const std::optional<qint64> target = party.ledger_id;
    // By the voucher: SQLite would rather read the parties' settlements
    // index, every settlement of the books, for being partial and covering.
    const QVariant misplaced = conn.execute(QStringLiteral("SELECT COUNT(*) FROM bill_allocations INDEXED BY "
                                                           "idx_bill_alloc_voucher WHERE voucher_id = ? AND "
                                                           "company_id = ? AND bill_ref_id IS NOT NULL AND ledger_id <> ?"),
                                            {voucher_id, company_id_, target ? *target : qint64(0)})
                                   .scalar();
    // Without a party line the query compares with 0, so that settling rows on any real ledger
    // count as misplaced. INDEXED BY makes SQLite fail the statement when that index is missing,
    // so renaming or dropping the index breaks this method.
    if (misplaced.toLongLong() > 0)
        throw UserError(SETTLES_OLD_PARTY);
    // On-account rows name no bill and can move freely to the new party. When no party line is
    // left, they have no ledger to stand on and are deleted.
    if (target)
        conn.execute(QStringLiteral("UPDATE bill_allocations SET ledger_id = ? "
                                    "WHERE voucher_id = ? AND company_id = ? AND bill_ref_id IS NULL"),
                     {*target, voucher_id, company_id_});
    else
        conn.execute(QStringLiteral("DELETE FROM bill_allocations "
                                    "WHERE voucher_id = ? AND company_id = ? AND bill_ref_id IS NULL"),
                     {voucher_id, company_id_});
    tx.commit();
}

// Oldest first, which settle_credits relies on when it is given no list of bills. Rounding in the
// filter keeps out bills with less than half a cent left; a negative pending amount is not zero
// and is included.
QVector<OpenBill> BillWiseEngine::open_bills(qint64 ledger_id) const
{
    QVector<OpenBill> bills;
    for (const Row& r : db_.execute(QStringLiteral("SELECT id, bill_number, bill_date, bill_amount, pending_amount, "
                                                   "ref_type, voucher_id FROM bill_references "
                                                   "WHERE company_id = ? AND ledger_id = ? "
                                                   "AND ROUND(pending_amount, 2) <> 0 ORDER BY bill_date, id"),
                                    {company_id_, ledger_id})
                            .rows()) {
        OpenBill b;
        b.id = r.integer(u"id");
        b.bill_number = r.text(u"bill_number");
        b.bill_date = r.text(u"bill_date");
        b.bill_amount = round2(r.real(u"bill_amount"));
        b.pending_amount = round2(r.real(u"pending_amount"));
        b.ref_type = r.text(u"ref_type");
        if (!r.is_null(u"voucher_id"))
            b.voucher_id = r.integer(u"voucher_id");
        bills.append(b);
    }
    return bills;
}

namespace {

// Where an open bill goes in the report: by its party's name, its date (none
// first) and its id, texts compared by their UTF-8 bytes as SQLite does.
struct BillWisePlace {
    int party = 0;
    int date = 0;
    qint64 id = 0;
    bool operator<(const BillWisePlace& o) const
    {
        // Compares integers in place of texts. Ledgers with the same name share a rank, so their
        // bills mix by date, and the id makes the order definite.
        return std::tie(party, date, id) < std::tie(o.party, o.date, o.id);
    }
};

// Ranks of texts in UTF-8 byte order.
QHash<QByteArray, int> bill_wise_ranks(QList<QByteArray> texts)
{
    // Ranks start at 1, which leaves 0 free for bills without a date. Equal texts share the last
    // position they hold: "A", "B", "B" give A rank 1 and B rank 3. The gap does no harm, since
    // only the order counts.
    std::sort(texts.begin(), texts.end());
    QHash<QByteArray, int> out;
    for (int i = 0; i < texts.size(); ++i)
        out.insert(texts[i], i + 1);
    return out;
}

} // namespace

BillOutstanding BillWiseEngine::bill_outstanding(const QString& group_name) const
{
    BillOutstanding out;
    out.group = group_name;
    // The group's ledgers first, then one pass over the company's bills in
    // the order they are stored: seeking each bill's ledger and group in the
    // file costs more than the bills themselves when a society holds tens of
    // thousands of them. The order is made here.
    struct Party {
        QString name;
        int rank = 0;
    };
    // Doubles as the filter for the scan below: a bill whose ledger is not in this map is outside
    // the group.
    QHash<qint64, Party> parties;
    QHash<qint64, QByteArray> party_bytes;
    {
        // The group and every group below it.
        RowReader r(db_, QStringLiteral("SELECT l.id, l.name FROM ledgers l WHERE l.group_id IN ")
                             + party_groups::ids_under_named(),
                    {company_id_, group_name});
        while (r.next()) {
            parties.insert(r.integer(0), Party{r.text(1), 0});
            // The UTF-8 bytes are kept beside the name because QString compares by UTF-16 units,
            // which can order some characters differently from SQLite.
            party_bytes.insert(r.integer(0), r.utf8(1).toByteArray());
        }
    }
    {
        const QHash<QByteArray, int> ranks = bill_wise_ranks(party_bytes.values());
        for (auto p = parties.begin(); p != parties.end(); ++p)
            p->rank = ranks.value(party_bytes.value(p.key()));
    }

    // A society's open bills share a few dates, references and kinds.
    SharedTexts texts;
    QHash<QString, QByteArray> dates; // each date's bytes, for its rank
    QVector<BillWisePlace> places;
    QVector<OutstandingRow> rows;
    QVector<bool> dated;
    // NOT INDEXED makes SQLite read the table itself and use no index for the company filter,
    // which gives the single pass described above.
    RowReader r(db_, QStringLiteral("SELECT id, ledger_id, bill_number, bill_date, bill_amount, pending_amount, "
                                    "ref_type FROM bill_references NOT INDEXED WHERE company_id = ?"),
                {company_id_});
    while (r.next()) {
        const qint64 ledger = r.integer(1);
        const auto party = parties.constFind(ledger);
        if (party == parties.constEnd())
            continue;
        // Rounded before the test, so a residue below half a cent counts as settled. Negative
        // pending amounts stay in the report and lower its total.
        const double pending = round2(r.real(5));
        if (pending == 0.0)
            continue;
        OutstandingRow row;
        row.bill_ref_id = r.integer(0);
        row.ledger_id = ledger;
        row.party = party->name;
        row.bill_number = texts.text(r.utf8(2));
        row.bill_date = texts.text(r.utf8(3));
        if (!r.is_null(3) && !dates.contains(row.bill_date))
            dates.insert(row.bill_date, r.utf8(3).toByteArray());
        row.bill_amount = round2(r.real(4));
        row.pending_amount = pending;
        row.ref_type = texts.text(r.utf8(6));
        // The date place is 0 for now, since ranks can be given only once all dates have been
        // seen. The lists places, dated and rows are filled together and share one index.
        places.append({party->rank, 0, row.bill_ref_id});
        dated.append(!r.is_null(3));
        rows.append(std::move(row));
    }
    const QHash<QByteArray, int> date_ranks = bill_wise_ranks(dates.values());
    // The separate flag tells a NULL date from an empty text, which has a rank of its own; NULL
    // dates keep 0 and come first within their party.
    for (int i = 0; i < rows.size(); ++i)
        places[i].date = dated[i] ? date_ranks.value(dates.value(rows[i].bill_date)) : 0;
    // Sorts positions and not the rows, so the texts are moved once, at the end. The lists must
    // keep their order until then, because the comparison looks places up by position.
    QVector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return places[a] < places[b]; });

    double total = 0.0;
    out.rows.reserve(rows.size());
    for (int i : std::as_const(order)) {
        // Read before the row is moved out on the next line.
        total += rows[i].pending_amount;
        out.rows.append(std::move(rows[i]));
    }
    out.total = round2(total);
    return out;
}

// Ages the rows of bill_outstanding against one date and keeps their order. The date is checked
// strictly before any bill is read, so a date such as "2024-13-01" throws at once.
BillAging BillWiseEngine::aging_by_bill(const QString& as_of, const QString& group_name) const
{
    const std::optional<QDate> as_of_date = bill_wise::plain_iso_date(as_of);
    if (!as_of_date)
        throw UserError(QStringLiteral("Invalid as-of date: %1").arg(as_of));

    BillOutstanding outstanding = bill_outstanding(group_name);
    BillAging aging;
    aging.as_of = as_of;
    aging.group = group_name;
    // The total is that of the outstanding report and is not added up again from the rounded
    // buckets.
    aging.total = outstanding.total;
    aging.rows.reserve(outstanding.rows.size());
    // Works on aging directly, adding rows and bucket sums to it, so finish() has to run before
    // aging is returned.
    bill_wise::AgingSums sums(aging, *as_of_date);
    for (OutstandingRow& o : outstanding.rows) {
        bill_wise::AgingRow row;
        // Moves just the base part over; add() fills in the age and the bucket.
        static_cast<OutstandingRow&>(row) = std::move(o);
        sums.add(std::move(row));
    }
    sums.finish();
    return aging;
}
