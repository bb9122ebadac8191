#pragma once
// A society grown month by month through the program's own services, as a
// treasurer's books really grow: made as the program makes one (company,
// society schema, chart, a bank account of its own beside the seeded "Bank OD
// Account"), N flats with their owners (some rented, the tenant paying), one
// shop billed above the GST exemption limit, billed every month through the
// billing run (tax invoices under accrual billing, then demands under
// proforma billing), paid through the Dues register's services (payments in
// full and in part, lump sums, settling from an advance), late fees assessed
// and charged at each month's cut-off, a waiver, and some flats left owing.
// Everything is decided by a seeded generator, so a size and a seed always
// grow the same books.
//
// Tests and the benchmarks share it; the readers give what the user reads
// (the Dues register, Bill-wise Outstanding, Receivables Aging, a flat's
// ledger account), so two of them compare in one line.

#include "app/services/dues/auto_billing_service.h"
#include "app/services/register/flat_dues.h"
#include "core/books/account_tree.h"
#include "core/books/bill_wise.h"
#include "core/books/voucher_engine.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QDate>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

struct GrownSocietyOptions {
    int flats = 12; // the last one is the shop
    int accrual_months = 12;
    int proforma_months = 12;
    // The first month billed ("YYYY-MM"); empty: so that the last month
    // billed is the one before this.
    QString first_period = {};
    unsigned seed = 70;
    bool late_fees = true;
    // In the last month billed, money left on account beside what the flats
    // owe: the members who pay ahead neither pay nor are set against that
    // month's charge (the treasurer settles advances after the month's end),
    // and two members of every twelve pay by bank transfer, which the
    // treasurer puts on account on the flat's ledger: one pays ₹1,000 of what
    // he owes, the other a year ahead. Off, every advance is used as it falls
    // due.
    bool advances_left_open = false;
    // Each month, on the 10th, the society buys with input tax (GST at 18%
    // from registered suppliers in its state): a service for the whole
    // society, and upkeep of the shop alone.
    bool purchases = false;
    // In the third month under each basis, on the 20th (after the late
    // fees), a one-off bill of ONE_OFF_CHARGE to the flats one_off_flats()
    // names: two of them pass the exemption limit with it, one stays under.
    bool one_offs = false;
    // Called after each month is grown (its index from 0 and its period).
    std::function<void(int, const QString&)> on_month = {};
};

// A basis a test grows the society under, by name: its months billed by
// invoice, then under proforma.
struct GrownBasis {
    const char* name;
    int accrual;
    int proforma;
};
inline void PrintTo(const GrownBasis& b, std::ostream* os) { *os << b.name; }

class GrownSociety {
public:
    struct Flat {
        qint64 id = 0;
        QString no;
        qint64 ledger_id = 0;
        bool rented = false; // the tenant pays
        bool shop = false;
    };

    // Makes the society in the company file `db` (which holds no company yet)
    // and grows it.
    static std::unique_ptr<GrownSociety> grow(const Database& db, const GrownSocietyOptions& options = {});

    // The monthly charge of the shop, above the exemption limit.
    static constexpr double SHOP_CHARGE = 8000.0;
    static constexpr double LATE_FEE = 150.0;
    static constexpr int GRACE_DAYS = 15;
    // The purchases of a month (base values; GST at PURCHASE_GST_RATE).
    static constexpr double COMMON_PURCHASE = 18000.0;
    static constexpr double SHOP_PURCHASE = 1200.0;
    static constexpr double PURCHASE_GST_RATE = 18.0;
    static constexpr double ONE_OFF_CHARGE = 5000.0;
    static constexpr int ONE_OFF_DAY = 20;
    inline static const QString COMMON_EXPENSE = QStringLiteral("Security Services");
    inline static const QString SHOP_EXPENSE = QStringLiteral("Shop Frontage Upkeep");

    Database db;
    qint64 company_id = 0;
    // The society user who did it all (a treasurer) and the actor the
    // services were given.
    qint64 user_id = 0;
    QString username;
    QString role;
    Actor treasurer;
    qint64 bank = 0; // the society's own bank account
    QVector<Flat> flats;
    QString first_period;
    QString last_period;
    QString first_proforma_period; // empty when no month was billed under proforma
    GrownSocietyOptions options;

    AccountTree& tree() { return *tree_; }
    VoucherEngine& engine() { return *engine_; }
    AutoBillingService billing() const { return AutoBillingService(CompanySession(db, company_id, tree_, engine_)); }
    const Flat& shop() const;
    // The flats billed a one-off charge (options.one_offs): by their place
    // in the register, the one that stays under the exemption limit first.
    QVector<Flat> one_off_flats() const;
    // The months billed a one-off charge ("YYYY-MM"), one under each basis grown.
    QStringList one_off_periods() const;
    // The ledgers of the purchases (options.purchases).
    qint64 common_expense = 0;
    qint64 shop_expense = 0;
    const Flat& flat(qint64 flat_id) const;
    // The day after the last month billed: every date of the books is before it.
    QString end_date() const;

    // ---- billing stopped, then caught up
    // The start-up catch-up on `day`: every period due then is billed at
    // once, its documents raised that day, as the society window's catch-up
    // runs them (the billing run's own poster).
    QVector<RunSummary> catch_up(const QDate& day);
    // The members' weeks after a catch-up raised on `day`, each flat by its
    // habit. Within the grace: the prompt ones (and the shop) pay all they
    // owe, the partial ones all but the bills of the two newest months (their
    // older bills settle first), the ahead ones three months more than they
    // owe. After it (the
    // first day past the grace): the late ones pay all they owe. The
    // defaulters pay nothing.
    void pay_within_grace(const QDate& day);
    void pay_after_grace(const QDate& day);

    // Makes these books what the previous version wrote for the same growth:
    // no bill-wise allocation, no bill of a late fee, no record of which
    // receipt paid which demand, and never set right since.
    void forget_settlements() const;

    // ---- what the billing side says the GST returns hold
    // A charge the billing side made (a bill, a one-off bill or a demand, a
    // late fee; not the documents the GST rules make of them): its member's
    // month by the charge's own date, its value before GST, and whether and
    // in which month its supply is booked (its voucher's date).
    struct Charge {
        qint64 flat = 0;
        QString month;
        double base = 0.0;
        bool booked = false;
        QString booked_month;
    };
    QVector<Charge> charges() const;
    // The booked supplies by the member-month exemption limit: a charge whose
    // member's month passed it is taxable (GST at the schedule's rate on
    // it), the others exempt. Those booked in the months first..last
    // ("YYYY-MM"; empty: all), and the member-months beside the shop's that
    // passed the limit.
    struct Supplies {
        double taxable = 0.0;
        double exempt = 0.0;
        double tax = 0.0;
        QSet<QPair<qint64, QString>> months_over;
    };
    Supplies supplies_by_month_limit(const QString& first = {}, const QString& last = {}) const;
    // The input tax of the purchase documents (options.purchases): on the
    // society's common expense, and on the shop's own upkeep; and of the
    // common one, a head's (CGST's, as much as SGST's) by month ("YYYY-MM").
    struct PurchaseTax {
        double common = 0.0;
        double shop = 0.0;
        QHash<QString, double> common_head_by_month;
    };
    PurchaseTax purchase_tax() const;

    // ---- what the user reads
    // The Dues register: what the flats owe after advances and other charges.
    DuesTotals dues_totals() const;
    double dues_of(qint64 flat_id) const;
    FlatDues flat_dues(qint64 flat_id) const;
    // The part of it in the books: the flats' ledgers with what their open
    // demands were paid put back (a demand is outside the books until it is
    // paid), each flat at no less than 0. Under accrual billing this is
    // dues_totals().owed.
    double booked_dues_total() const;
    double booked_dues_of(qint64 flat_id) const;
    // The open demands' unpaid rest, outside the books.
    double unbooked_demands() const;
    // Bill-wise Outstanding of the debtors, and one flat's open bills.
    BillOutstanding bill_wise() const;
    double bill_wise_of(qint64 flat_id) const;
    QVector<OpenBill> open_bills_of(qint64 flat_id) const;
    // What the flat's bill of the period still asks: its open bill in
    // Bill-wise Outstanding (a month by invoice) or its row of the Dues
    // register (a demand); 0 for one paid or none.
    double bill_still_asks(qint64 flat_id, const QString& period) const;
    // Receivables Aging's four buckets added up, as of a date (default: end_date()).
    double receivables_aging_total(const QString& as_of = {}) const;
    // A flat's ledger account over the dates (default: all of the books):
    // its closing balance, Dr positive.
    double ledger_closing(qint64 flat_id, const QString& from = {}, const QString& to = {}) const;

private:
    GrownSociety(const Database& db, const GrownSocietyOptions& options);
    void start();
    void grow_month(int index, const QString& period);
    // What the flat's bill of the period asks, GST included; 0 without one.
    double billed_gross(qint64 flat_id, const QString& period) const;

    std::shared_ptr<AccountTree> tree_;
    std::shared_ptr<VoucherEngine> engine_;
    qint64 common_supplier_ = 0;
    qint64 shop_supplier_ = 0;
};
