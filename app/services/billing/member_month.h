#pragma once
// The housing-society exemption a member's month at a time. A member (the
// flat's bill payer, whose account is the flat's ledger) pays no GST on his
// charges of a billing period (a month, or the schedule's quarter) while
// they stay within the exemption limit a month; once the period's charges
// pass it, every supply of the period to him is taxable. Charges are the
// values before GST of what he is billed in the period: tax invoices and
// other sales to the flat (bills, one-off bills, late fees, a sale from the
// voucher form) less credit notes, by their dates, and the demands raised in
// it (a demand's tax invoice counts as its demand, whenever it is booked).
//
// Every road that charges a member decides its own document by exempt(),
// and calls make_month_taxable() after it: a demand still open is asked its
// GST, and a supply already booked exempt is withdrawn by a credit note and
// billed again by a taxable invoice of the society's series, on the day of
// the charge that passed the limit (never before the supply's own date).
// The billing runs, late fees and demands' tax invoices do it in their own
// services; follow_sales() has every other road into the books do it.

#include "app/services/billing/auto_billing.h"
#include "core/books/company_session.h"

#include <QHash>
#include <QString>

#include <optional>

namespace member_month {

// Held while the society posts a charge it applies the rule to itself: the
// step follow_sales() installs leaves those posts alone. Per thread.
class OwnPosting {
public:
    OwnPosting();
    ~OwnPosting();
    OwnPosting(const OwnPosting&) = delete;
    OwnPosting& operator=(const OwnPosting&) = delete;
    static bool active();
};

} // namespace member_month

class MemberMonthGst {
public:
    explicit MemberMonthGst(const CompanySession& session);
    // The same with the schedule already read.
    MemberMonthGst(const CompanySession& session, const BillingSchedule& schedule);
    // On the books `engine` posts to, the documents it makes posted through it.
    MemberMonthGst(VoucherEngine& engine, const BillingSchedule& schedule);
    explicit MemberMonthGst(VoucherEngine& engine);

    // The billing period that holds a date: its first and last day, and the
    // most its charges may add up to and stay exempt.
    struct Month {
        QString from;
        QString to;
        double limit = 0.0;
    };

    // Whether the society's schedule bills GST with the exemption on.
    bool applies() const { return applies_; }
    double gst_rate() const { return rate_; }
    Month month_of(const QString& date) const;
    // Whether charges of `charges` stay within the month's limit (to the paisa).
    static bool within(const Month& month, double charges);

    // The flat's charges of the month, and every flat's (those with none
    // left out).
    double charges(qint64 flat_id, const Month& month) const;
    QHash<qint64, double> charges_by_flat(const Month& month) const;

    // Whether a new charge of `amount` to the flat dated `date` is exempt:
    // the rule applies and the month's charges with it stay within the limit.
    bool exempt(qint64 flat_id, const QString& date, double amount) const;

    // Once the flat's charges of the month holding `date` pass the limit,
    // makes every supply of the month to it that is still exempt taxable
    // (above). One transaction; the number of documents changed.
    int make_month_taxable(qint64 flat_id, const QString& date) const;

    // Has a sale posted to a flat's ledger by any other road (the voucher
    // form, the inbox, a statement line...) follow the rule: within the limit
    // a sale without GST is an exempt supply, past it the month is made
    // taxable; a taxable sale to a member is given a tax invoice of the
    // society's series. Safe to call again.
    static void follow_sales();

private:
    std::optional<qint64> ledger_of(qint64 flat_id) const;
    void replace_supply(qint64 flat_id, qint64 ledger, qint64 voucher_id, const QString& date) const;

    void take(const BillingSchedule& schedule);

    CompanySession session_;
    BillingSchedule schedule_;
    bool applies_ = false;
    double rate_ = 0.0;
    mutable QHash<QString, Month> months_of_;
};
