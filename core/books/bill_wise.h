#pragma once
// Bill-wise open items: every sales voucher to a debtor and every purchase
// from a creditor opens a bill; receipts and payments settle bills of their
// party or go on account.
//
// The engine never commits or rolls back. Every write runs on the calling
// thread's connection inside the caller's transaction (the voucher engine's);
// each public write opens a nested Transaction (a savepoint), so a refusal or
// a database error leaves none of its own writes behind and is thrown on: the
// caller's whole post, edit or cancel must fail with it. (Called with no
// transaction open, a write is its own transaction.)

#include "core/books/party_groups.h"
#include "core/books/voucher_types.h"
#include "core/platform/database.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <optional>

namespace bill_wise {
// The party groups of the default chart; ledgers of the groups below them
// are parties too (party_groups).
inline const QString DEBTORS = party_groups::DEBTORS;
inline const QString CREDITORS = party_groups::CREDITORS;
// Voucher types whose allocation lines settle bills.
inline const QStringList SETTLE_TYPES = {voucher_type::RECEIPT, voucher_type::PAYMENT};

inline const QString REF_BILL = QStringLiteral("BILL");
inline const QString AGAINST = QStringLiteral("AGAINST");
inline const QString ON_ACCOUNT = QStringLiteral("ON_ACCOUNT");
// An allocation line that opens a bill (a charge posted as a journal, a
// migrated voucher's own bill-wise details).
inline const QString NEW_REF = QStringLiteral("NEW_REF");

// Aging bucket keys, youngest first.
inline const QString B0_30 = QStringLiteral("b0_30");
inline const QString B31_60 = QStringLiteral("b31_60");
inline const QString B61_90 = QStringLiteral("b61_90");
inline const QString B90P = QStringLiteral("b90p");
inline const QStringList BUCKETS = {B0_30, B31_60, B61_90, B90P};

// The bucket of an age in days: 30 or less (negative ages too), 31-60,
// 61-90, 91 and more.
QString bucket_for_age(qint64 age_days);
} // namespace bill_wise

// One open bill of a party (open_bills).
struct OpenBill {
    qint64 id = 0;
    QString bill_number;
    QString bill_date;
    double bill_amount = 0.0;
    double pending_amount = 0.0;
    QString ref_type;
    std::optional<qint64> voucher_id;

    // Keys "id", "bill_number", "bill_date", "bill_amount", "pending_amount",
    // "ref_type", "voucher_id".
    QVariantMap to_map() const;
};

// One open bill in the outstanding list of a group.
struct OutstandingRow {
    QString party; // the ledger's name
    QString bill_number;
    QString bill_date;
    double bill_amount = 0.0;
    double pending_amount = 0.0;
    QString ref_type;
    // Not shown by the report, handy for drilling down.
    qint64 bill_ref_id = 0;
    qint64 ledger_id = 0;

    // Keys "party", "bill_number", "bill_date", "bill_amount",
    // "pending_amount", "ref_type".
    QVariantMap to_map() const;
};

struct BillOutstanding {
    QString group;
    QVector<OutstandingRow> rows; // party name, then bill date, then id
    double total = 0.0;           // sum of pending amounts, rounded

    // Keys "group", "rows" (list of maps), "total".
    QVariantMap to_map() const;
};

// The reports engine has aging records of the same names (party aging): these
// stay in a namespace of their own and are always named with it, so that the
// two never share a linker symbol and both headers can meet in one unit.
namespace bill_wise {
struct AgingRow : OutstandingRow {
    qint64 age_days = 0;
    QString bucket;

    // The outstanding keys plus "age_days" and "bucket".
    QVariantMap to_map() const;
};

struct AgingBuckets {
    double b0_30 = 0.0;
    double b31_60 = 0.0;
    double b61_90 = 0.0;
    double b90p = 0.0;

    double value(const QString& key) const;
    QVariantMap to_map() const;
};
} // namespace bill_wise

struct BillAging {
    QString as_of; // exactly as passed
    QString group;
    QVector<bill_wise::AgingRow> rows;
    bill_wise::AgingBuckets buckets;
    double total = 0.0;

    // Keys "as_of", "group", "rows", "buckets", "total".
    QVariantMap to_map() const;
};

namespace bill_wise {
// Only the plain "YYYY-MM-DD" form of a real calendar date.
std::optional<QDate> plain_iso_date(const QString& text);

// Ages bills into an aging as of a date: each bill's age and bucket, its
// pending amount into its bucket's sum. Bills share their dates, so each
// date's age is worked out once. finish() rounds the bucket sums.
class AgingSums {
public:
    AgingSums(BillAging& aging, const QDate& as_of) : aging_(aging), as_of_(as_of) {}
    void add(AgingRow row);
    void finish();

private:
    BillAging& aging_;
    QDate as_of_;
    QHash<QString, qint64> age_of_date_;
};
} // namespace bill_wise

// What a live voucher credits a debtor (or debits a creditor) that its
// allocations have not set against bills.
struct PartyCredit {
    qint64 voucher_id = 0;
    QString date;
    double amount = 0.0;
};

// The first line of a voucher on a ledger of a party group.
struct PartyLine {
    std::optional<qint64> ledger_id; // empty when no line matched
    double net = 0.0;                // that line's debit minus credit
};

class BillWiseEngine {
public:
    BillWiseEngine(Database db, qint64 company_id);

    // After a new voucher's rows are written, inside the post's transaction:
    // SALES to a debtor (net debit) and PURCHASE from a creditor (net credit)
    // record one bill for the first party line, unless the draft's
    // allocations open its bills themselves ("NEW_REF"). The draft's
    // allocation lines, on any type, then open, settle or go on account for
    // their party: the ledger a line names, else the first party line of
    // Sundry Debtors (SALES, RECEIPT) / Sundry Creditors (PURCHASE, PAYMENT),
    // or of either for the other types (nothing when there is none).
    void on_voucher_posted(qint64 voucher_id, const VoucherDraft& draft);

    // Undoes a voucher's bill-wise effects (cancel): its allocations give
    // their amounts back to the bills they settled and are removed; the bills
    // it created are removed unless another voucher holds allocations against
    // them (those stay, pending unchanged). The voucher engine refuses a
    // cancel beforehand when has_foreign_allocations() is true.
    void reverse_for_voucher(qint64 voucher_id);

    // Full edit, in place of reverse + post, inside the edit's transaction
    // and after the new lines are written. Uses the voucher's STORED type.
    // Its own allocations are reversed and the new draft's applied; an
    // unsettled bill is replaced by the one the new draft would record. A
    // bill that other vouchers have settled against survives and is brought
    // up to date instead of getting a second bill beside it: party unchanged,
    // bill_number / bill_date from the draft, bill_amount = new gross,
    // pending_amount = new gross - already settled. Refused (UserError) when
    // the new gross is below what is settled, the party line is gone or
    // points at another party.
    void on_voucher_edited(qint64 voucher_id, const VoucherDraft& draft);

    // Constrained edit that re-pointed a line from old_ledger_id to
    // new_ledger_id: call after the lines are updated, inside the edit's
    // transaction (once per re-pointed line is fine; equal ids do nothing).
    // Reads the voucher's stored type and lines and keeps the register in
    // step with them: a sales/purchase bill moves to the new party (or is
    // dropped / recorded when the party line disappears / appears); a
    // receipt's or payment's on-account rows move to the new party (dropped
    // when it has none). Refused (UserError) when other vouchers have settled
    // against the voucher's bill, or the voucher itself settles bills of the
    // party it would leave.
    void repoint_party(qint64 voucher_id, qint64 old_ledger_id, qint64 new_ledger_id);

    // True when vouchers other than voucher_id hold allocations against a bill
    // that voucher_id created.
    bool has_foreign_allocations(qint64 voucher_id) const;

    // Inserts one bill reference (amount rounded, pending = amount); the new id.
    qint64 record_bill(qint64 ledger_id, const QString& bill_number, const QString& bill_date,
                       double amount, qint64 voucher_id,
                       const QString& ref_type = bill_wise::REF_BILL);

    // Applies allocation lines of a receipt or payment of party ledger_id.
    // Amounts are rounded; a line of 0 or less is skipped; an empty type means
    // "AGAINST". "AGAINST" a bill settles it: the bill must be this company's
    // and this party's (UserError otherwise); above its pending amount only the
    // pending amount settles and the rest is booked on account. "AGAINST"
    // without a bill is stored as "ON_ACCOUNT"; other types go on account as
    // given.
    void allocate(qint64 voucher_id, qint64 ledger_id, const QVector<Allocation>& allocations);
    // The same for the allocation dialog's maps ("bill_ref_id", "amount",
    // "alloc_type").
    void allocate(qint64 voucher_id, qint64 ledger_id, const QVariantList& allocation_maps);

    // One allocation line read from a map: missing keys take the defaults; an
    // amount may be numeric text. UserError for an amount or bill id that is
    // not a number.
    static Allocation allocation_from_map(const QVariantMap& map);

    // The allocation lines a voucher holds now, in the order they were
    // stored: what an edit applies again so the settlements stay.
    QVector<Allocation> voucher_allocations(qint64 voucher_id) const;

    // The party's bills with a pending amount that rounds to non-zero,
    // oldest bill date first, then by id.
    QVector<OpenBill> open_bills(qint64 ledger_id) const;

    // The party's credits not yet set against bills, oldest voucher date
    // first, then by voucher id. A ledger outside the party groups has none.
    QVector<PartyCredit> unsettled_credits(qint64 ledger_id) const;
    // The one settlement rule of money that names no bill: each credit in the
    // order given, for at most its amount, settles the party's open bills
    // oldest first (only those of bill_ids when given), each up to its
    // pending amount. A settlement is an "AGAINST" allocation of the credit's
    // voucher, and that voucher's on-account rows give way to it. Returns
    // the amount settled.
    double settle_credits(qint64 ledger_id, const QVector<PartyCredit>& credits,
                          const std::optional<QVector<qint64>>& bill_ids = std::nullopt);
    // Gives back to bill `bill_id` what voucher `voucher_id` settled on it and
    // removes those allocations, leaving the credit unsettled; the amount
    // given back.
    double release_settlement(qint64 voucher_id, qint64 bill_id);
    // The bills a voucher opened, by id.
    QVector<qint64> bills_of_voucher(qint64 voucher_id) const;

    // Open bills of every ledger in group_name or a group below it.
    BillOutstanding bill_outstanding(const QString& group_name = bill_wise::DEBTORS) const;

    // The outstanding bills of now, aged at as_of ("YYYY-MM-DD"; anything
    // else is a UserError). An unreadable bill date ages 0.
    BillAging aging_by_bill(const QString& as_of, const QString& group_name = bill_wise::DEBTORS) const;

    // Name of the ledger's own group; empty for a missing ledger or one of
    // another company.
    QString ledger_group(qint64 ledger_id) const;

    // The party group (DEBTORS or CREDITORS) the ledger's group is or lies
    // below; empty for any other ledger.
    QString party_group(qint64 ledger_id) const;

    // The first line whose ledger is a party of `group_name` (DEBTORS or
    // CREDITORS).
    PartyLine party_line(const QVector<VoucherLine>& lines, const QString& group_name) const;

    qint64 company_id() const { return company_id_; }

    // For a caller that records the bills of many vouchers at once (a
    // migration): the party group of every ledger of the company is read now,
    // in one query, and this engine asks for none again.
    void read_party_groups();

private:
    // Records the bill or applies the allocations a draft of `type` calls for.
    void record_for_draft(qint64 voucher_id, const QString& type, const VoucherDraft& draft);
    // The bill an allocation line names by number, for AGAINST without an id.
    std::optional<qint64> bill_numbered(qint64 ledger_id, const QString& bill_number) const;

    Database db_;
    qint64 company_id_;
    std::optional<QHash<qint64, QString>> party_groups_; // read_party_groups()
};
