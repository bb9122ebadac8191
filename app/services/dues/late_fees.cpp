// DuesService: late fees on the bills of a billed period still unpaid when
// their grace days have run.

#include "app/services/dues/dues_service.h"

#include "app/services/billing/billing_common.h"
#include "app/services/billing/member_month.h"
#include "app/services/register/flat_dues.h"
#include "core/books/gst_engine.h"
#include "core/platform/date_format.h"
#include "core/platform/deferred_checkpoint.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QHash>

#include <algorithm>

using namespace billing_detail;
using namespace auto_billing;

// The latest cutoff among the period's flats, so once it has passed the grace has run for every
// one of them; late_fee_due tests today against it.
QString DuesService::late_fee_cutoff_date(const QString& period) const { return late_fee_cutoffs(period).last; }

// A flat's cutoff is the latest of the billing day, its newest invoice date and the local date its
// newest invoice was created, plus the grace days. With billing day 1 April, an invoice raised on
// 5 April and 10 days of grace, the cutoff is 15 April and the bill is overdue from 16 April.
LateFeeCutoffs DuesService::late_fee_cutoffs(const QString& period) const
{
    // A negative setting counts as no grace, so a cutoff never falls before the day the bill was
    // raised.
    const int grace = std::max(0, runs_.get_schedule().late_fee_grace_days);
    const QDate billing_day = QDate::fromString(runs_.invoice_date_for(period), Qt::ISODate);
    const auto range = runs_.period_dates(period);
    LateFeeCutoffs out;
    // Starts at the billing day, so a period without invoices still gets a last cutoff.
    QDate last = billing_day;
    // A run writes a period's bills with a few dates and moments: each text
    // is read once (a local date of a moment costs a time-zone look-up), not
    // once for each of a township's flats.
    QHash<QString, QDate> dates, raised_on;
    // Many flats share a start date, so the date sum and its text are made once for each distinct
    // date.
    QHash<QDate, QString> cutoff_of;
    const auto date_of = [&](const QString& text) {
        auto it = dates.constFind(text);
        return it != dates.cend() ? *it : *dates.insert(text, QDate::fromString(text, Qt::ISODate));
    };
    const auto raised_date = [&](const QString& stamp) {
        auto it = raised_on.constFind(stamp);
        return it != raised_on.cend()
                   ? *it
                   : *raised_on.insert(stamp, QDate::fromString(date_format::local_date_text(stamp), Qt::ISODate));
    };
    // A bill raised late (a catch-up, a society that bills late) is not
    // overdue for days before it existed.
    for (const Row& r : db_.execute(QStringLiteral("SELECT flat_id, MAX(invoice_date), MAX(created_at) FROM rwa_invoices "
                                                  "WHERE company_id = ? AND period_from = ? AND period_to = ? "
                                                  "GROUP BY flat_id"),
                                   {company_id_, range.first, range.second})
                            .rows()) {
        QDate from = std::max(billing_day, date_of(r[1].toString()));
        const QDate raised = raised_date(r[2].toString());
        // A creation moment that gives no date leaves the billing day and invoice date to decide.
        if (raised.isValid())
            from = std::max(from, raised);
        auto cutoff = cutoff_of.constFind(from);
        if (cutoff == cutoff_of.cend())
            cutoff = cutoff_of.insert(from, from.addDays(grace).toString(Qt::ISODate));
        out.flats.insert(r[0].toLongLong(), *cutoff);
        // Kept without the grace, which is added once after the loop; adding it here too would
        // count it twice.
        last = std::max(last, from);
    }
    out.last = last.addDays(grace).toString(Qt::ISODate);
    return out;
}

// The cutoff is the last day of grace, so the bill is overdue from the next day: 15 April gives 16
// April. Fees are dated and their tax judged on this day.
QString LateFeeCutoffs::overdue_from(const QString& cutoff)
{
    return QDate::fromString(cutoff, Qt::ISODate).addDays(1).toString(Qt::ISODate);
}

// What each flat had left unpaid of this period's bills when its own cutoff came, adding booked
// invoices and demands. A flat paid in full is in the result with 0, while a flat with nothing to
// reckon is absent. Flats whose booked invoice has no bill reference go into `unreckoned`, which
// must not be null; the caller then uses what the flat owed overall.
QHash<qint64, double> DuesService::unpaid_at_cutoffs(const QString& period, const LateFeeCutoffs& cutoffs,
                                                     QSet<qint64>* unreckoned) const
{
    const auto range = runs_.period_dates(period);
    struct Bill {
        qint64 flat = 0;
        double asked = 0.0;
        double paid = 0.0;         // by receipts dated by the flat's cutoff
        double recorded = 0.0;     // a demand's paid amount
        double receipts = 0.0;     // of it, what its kept receipts paid, whenever
    };
    // By the bill of the books, and by the demand.
    QHash<qint64, Bill> bills;
    // Kept apart from `bills` because the keys are ids of different tables, and equal numbers
    // would merge unrelated bills.
    QHash<qint64, Bill> demands;
    // A month billed by invoice: its bill, and what each receipt settled of it.
    for (const Row& r : db_.execute(QStringLiteral("SELECT i.flat_id, b.id, b.bill_amount, pv.voucher_date, a.amount "
                                                  "FROM rwa_invoices i "
                                                  "JOIN vouchers v ON v.id = i.voucher_id AND v.is_cancelled = 0 "
                                                  "LEFT JOIN bill_references b ON b.voucher_id = i.voucher_id "
                                                  "AND b.company_id = i.company_id "
                                                  "LEFT JOIN bill_allocations a ON a.bill_ref_id = b.id "
                                                  "LEFT JOIN vouchers pv ON pv.id = a.voucher_id "
                                                  "AND pv.is_cancelled = 0 "
                                                  "WHERE i.company_id = ? AND i.period_from = ? AND i.period_to = ? "
                                                  "AND COALESCE(i.doc_type, '') <> 'PROFORMA'"),
                                   {company_id_, range.first, range.second})
                            .rows()) {
        const qint64 flat = r[0].toLongLong();
        if (r[1].isNull()) {
            unreckoned->insert(flat);
            continue;
        }
        // The join gives one row for each allocation of a bill, so the asked amount is set again
        // each time while the payments are added up.
        Bill& b = bills[r[1].toLongLong()];
        b.flat = flat;
        b.asked = r[2].toDouble();
        // A cancelled receipt has a null date here, because its test stands in the join and not in
        // the WHERE, which keeps the bill itself in the result. Dates are ISO text, so comparing
        // text compares dates, and a receipt dated on the cutoff day is in time.
        if (!r[3].isNull() && r[3].toString() <= cutoffs.of(flat))
            b.paid += r[4].toDouble();
    }
    // A demand, converted since or not: its payable and what each of its
    // receipts paid. What it was paid before its receipts were kept counts
    // as paid.
    for (const Row& r : db_.execute(QStringLiteral("SELECT i.id, i.flat_id, COALESCE(i.settled_amount, i.amount, 0), "
                                                  "COALESCE(i.paid_amount, 0), rv.voucher_date, r.amount "
                                                  "FROM rwa_invoices i "
                                                  "LEFT JOIN rwa_demand_receipts r ON r.invoice_id = i.id "
                                                  "LEFT JOIN vouchers rv ON rv.id = r.voucher_id "
                                                  "AND rv.is_cancelled = 0 "
                                                  "WHERE i.company_id = ? AND i.period_from = ? AND i.period_to = ? "
                                                  "AND i.doc_type = 'PROFORMA' "
                                                  "AND i.lifecycle NOT IN ('CANCELLED', 'WRITTEN_OFF')"),
                                   {company_id_, range.first, range.second})
                            .rows()) {
        Bill& d = demands[r[0].toLongLong()];
        d.flat = r[1].toLongLong();
        d.asked = r[2].toDouble();
        d.recorded = r[3].toDouble();
        if (r[4].isNull())
            continue;
        // Counts live receipts of any date, while `paid` takes only those in time. The difference
        // from the recorded amount is then money with no receipt kept, not money that came late.
        d.receipts += r[5].toDouble();
        if (r[4].toString() <= cutoffs.of(d.flat))
            d.paid += r[5].toDouble();
    }
    QHash<qint64, double> out;
    // Each bill is held at zero or above before it is added, so one paid beyond its amount does
    // not hide what another bill of the same flat still lacks.
    for (const Bill& b : std::as_const(bills))
        out[b.flat] += std::max(0.0, round2(b.asked - b.paid));
    for (const Bill& d : std::as_const(demands)) {
        // Asked 1000, recorded 700, receipts 500 of which 300 by the cutoff: 200 has no kept
        // receipt and counts as paid in time, so 1000 - 300 - 200 leaves 500 unpaid. The 200
        // received late stays in that figure.
        const double unkept = std::max(0.0, round2(d.recorded - d.receipts));
        out[d.flat] += std::max(0.0, round2(d.asked - d.paid - unkept));
    }
    for (auto it = out.begin(); it != out.end(); ++it)
        *it = round2(*it);
    return out;
}

// Decides whether a fee is a taxable supply, whether it is exempt and at what rate. With a zero
// schedule rate, or no bill dated by `as_of`, the result goes back untouched.
LateFeeTax DuesService::late_fee_tax(const BillingSchedule& schedule, qint64 flat_id, const QString& as_of,
                                     double fee) const
{
    LateFeeTax t;
    if (schedule.gst_rate == 0.0)
        return t;
    // The flat's newest bill, a late fee's own tax invoice aside.
    const auto bill = db_.execute(QStringLiteral("SELECT gst_exempt FROM rwa_invoices WHERE company_id = ? AND flat_id = ? "
                                                "AND invoice_date <= ? AND COALESCE(source, '') <> 'LATE_FEE' "
                                                "ORDER BY invoice_date DESC, id DESC LIMIT 1"),
                                 {company_id_, flat_id, as_of})
                          .fetchone();
    if (!bill)
        return t;
    t.supply = true;
    // Exempt as its dues are, while the member's month with the fee stays
    // within the exemption limit.
    t.exempt = (*bill)[0].toInt() != 0 && MemberMonthGst(session(), schedule).exempt(flat_id, as_of, fee);
    // An exempt fee is still marked as a supply, only at rate 0.
    t.rate = t.exempt ? 0.0 : schedule.gst_rate;
    return t;
}

// PERCENT, in any letter case, takes a share of the outstanding amount: 2 percent of 1500 is 30.
// Any other type charges the set value whatever is outstanding.
double DuesService::compute_late_fee(const BillingSchedule& schedule, double outstanding)
{
    const QString type = (schedule.late_fee_type.isEmpty() ? QStringLiteral("FLAT") : schedule.late_fee_type).toUpper();
    if (type == QLatin1String("PERCENT"))
        return round2(outstanding * schedule.late_fee_value / 100.0);
    return round2(schedule.late_fee_value);
}

// The rows run_late_fees writes for each charge are what keeps a flat from being charged twice for
// a period, with or without a voucher.
QSet<qint64> DuesService::late_fee_done_flats(const QString& period) const
{
    QSet<qint64> out;
    for (const Row& r : db_.execute(QStringLiteral("SELECT flat_id FROM rwa_late_fees WHERE company_id = ? AND period = ?"),
                                   {company_id_, period})
                            .rows())
        out.insert(r[0].toLongLong());
    return out;
}

// The test is strict: with a last cutoff of 15 April it is false on the 15th and true from the
// 16th.
bool DuesService::late_fee_due(const QString& period, const QDate& today) const
{
    if (!runs_.done_billing_periods().contains(period))
        return false;
    return late_fee_cutoff_date(period) < today.toString(Qt::ISODate);
}

// With late fees switched off or the period not yet billed, the answer is an assessment that names
// the period and has no lines.
LateFeeAssessment DuesService::assess_late_fees(const QString& period, std::optional<QDate> today) const
{
    const BillingSchedule s = runs_.get_schedule();
    if (!s.late_fee_enabled || !runs_.done_billing_periods().contains(period)) {
        LateFeeAssessment a;
        a.period = period;
        return a;
    }
    return assess_due_late_fees(s, period, late_fee_cutoffs(period), today.value_or(date_format::local_today()));
}

LateFeeAssessment DuesService::assess_due_late_fees(const BillingSchedule& s, const QString& period,
                                                    const LateFeeCutoffs& cutoffs, const QDate& today) const
{
    LateFeeAssessment a;
    a.period = period;
    a.in_gst_returns = s.gst_rate != 0.0;
    // One flat billed late holds back the whole period, since the last cutoff must be before
    // today. The caller passes cutoffs worked out for this same period.
    if (cutoffs.last >= today.toString(Qt::ISODate))
        return a;
    // The period is due: every flat's grace has run.
    const QSet<qint64> already = late_fee_done_flats(period);
    const QHash<qint64, FlatBilling> overrides = runs_.all_flat_billing();
    QSet<qint64> unreckoned;
    const QHash<qint64, double> unpaid = unpaid_at_cutoffs(period, cutoffs, &unreckoned);
    // What each flat owed on its cutoff date, on either billing basis: a
    // fee is never on more than that (an advance the bill has not met yet).
    // The flats of a period mostly share one date.
    QHash<QString, QHash<qint64, FlatDues>> dues_on;
    // Dues are worked out for all flats at once and kept by date, so flats sharing a cutoff cost
    // one reckoning, not one each.
    const auto owed = [&](qint64 flat_id, const QString& as_of) {
        auto it = dues_on.find(as_of);
        if (it == dues_on.end())
            it = dues_on.insert(as_of, FlatDuesService(db_, company_id_).for_flats(std::nullopt, as_of));
        return it->value(flat_id).owed;
    };
    GSTEngine gst(db_, company_id_);
    double total = 0.0, total_gst = 0.0;
    for (const FlatListRow& flat : FlatsService(session()).list_flats(true)) {
        if (already.contains(flat.id) || overrides.value(flat.id).exclude)
            continue;
        const auto bill = unpaid.constFind(flat.id);
        // No entry in either set means the period left this flat nothing to charge on. Past this
        // line `bill` may be read, except for a flat in `unreckoned`, which may have no entry.
        if (bill == unpaid.cend() && !unreckoned.contains(flat.id))
            continue;
        const QString as_of = cutoffs.of(flat.id);
        const double owed_then = owed(flat.id, as_of);
        // A bill unpaid by 1000 on a flat that owed only 600 in all, having 400 in advance, is
        // charged on 600.
        const double outstanding = unreckoned.contains(flat.id) ? owed_then : round2(std::min(*bill, owed_then));
        // Dues equal to the minimum bring no fee: with a minimum of 100, a flat owing 100 is
        // passed over and one owing 100.01 is not.
        if (outstanding <= s.late_fee_min_dues)
            continue;
        const double fee = compute_late_fee(s, outstanding);
        if (fee <= 0)
            continue;
        const QString date = LateFeeCutoffs::overdue_from(as_of);
        const LateFeeTax tax = late_fee_tax(s, flat.id, date, fee);
        const double fee_gst = gst_on(gst, flat.ledger_id.value_or(0), fee, tax.rate);
        a.lines << LateFeeLine{flat.id, flat_label(flat.flat_no, flat.id), outstanding, fee, fee_gst, as_of, date};
        // Fees and their GST are summed apart, so `total` does not include the tax.
        total += fee;
        total_gst += fee_gst;
    }
    a.flat_count = int(a.lines.size());
    a.total = round2(total);
    a.gst = round2(total_gst);
    return a;
}

QVector<LateFeeAssessment> DuesService::assess_late_fees_due(std::optional<QDate> today, const CancelToken& stop,
                                                             const std::function<void(int, int)>& progress) const
{
    const BillingSchedule s = runs_.get_schedule();
    if (!s.late_fee_enabled)
        return {};
    const QDate day = today.value_or(date_format::local_today());
    // Periods before the schedule's first period are not its own.
    const QString anchor = s.anchor_period.trimmed();
    // Only runs with status OK close a period. One whose run ended otherwise is assessed again,
    // and late_fee_done_flats passes over the flats already charged.
    QSet<QString> charged;
    for (const Row& r : db_.execute(QStringLiteral("SELECT DISTINCT period FROM rwa_billing_runs WHERE company_id = ? "
                                                  "AND kind = 'LATE_FEE' AND status = 'OK'"),
                                   {company_id_})
                            .rows())
        charged.insert(r[0].toString());
    QStringList periods = runs_.done_billing_periods().values();
    // The set has no order of its own; sorting gives the assessments in the order of their period
    // text.
    std::sort(periods.begin(), periods.end());
    periods.erase(std::remove_if(periods.begin(), periods.end(),
                                 [&](const QString& p) { return charged.contains(p) || p < anchor; }),
                  periods.end());
    const QString day_text = day.toString(Qt::ISODate);
    QVector<LateFeeAssessment> out;
    // Each period's cutoffs are worked out once, for whether it is due and
    // for its assessment.
    for (int i = 0; i < periods.size(); ++i) {
        // Stopping throws, so the caller gets no partial list.
        if (stop.cancelled())
            throw UserError(QStringLiteral("The late-fee assessment was stopped before it finished."));
        const LateFeeCutoffs cutoffs = late_fee_cutoffs(periods[i]);
        if (cutoffs.last < day_text)
            out << assess_due_late_fees(s, periods[i], cutoffs, day);
        if (progress)
            progress(i + 1, int(periods.size()));
    }
    return out;
}

// Charges the confirmed lines, or a fresh assessment when none are given, in one transaction with
// the run's log row. A flat that fails is reported in the summary while the others go on.
RunSummary DuesService::run_late_fees(const QString& period, const VoucherPoster& voucher_poster, const std::optional<LateFeeAssessment>& confirmed,
                                             std::optional<QDate> today,
                                             const std::function<void(int, int)>& progress) const
{
    require_permission(actor_, edit_permission(), QStringLiteral("charge late fees"));
    const QDate day = today.value_or(date_format::local_today());
    // As a billing run: the log is copied into the file in the background.
    const DeferredCheckpoint later(db_);
    // Opened before the schedule and cutoffs are read, and committed only after the run row is
    // written, so the charges and their log row are kept together.
    Transaction run_tx(db_);
    const BillingSchedule s = runs_.get_schedule();
    const LateFeeCutoffs cutoffs = late_fee_cutoffs(period);
    const QString today_text = day.toString(Qt::ISODate);
    // What the user confirmed was overdue then; a flat billed anew since is
    // passed over below.
    if (s.late_fee_enabled &&
        !(runs_.done_billing_periods().contains(period) && (confirmed || cutoffs.last < today_text)))
        throw UserError(QStringLiteral("Late fees for %1 can be charged only once the period has been billed and "
                                       "its cutoff date has passed.")
                            .arg(period));
    // With late fees switched off there are no lines, yet the run row is still written, with no
    // charges.
    const QVector<LateFeeLine> lines = !s.late_fee_enabled ? QVector<LateFeeLine>{}
                                       : confirmed        ? confirmed->lines
                                                          : assess_due_late_fees(s, period, cutoffs, day).lines;

    QHash<qint64, FlatListRow> flats;
    for (const FlatListRow& f : FlatsService(session()).list_flats(true))
        flats.insert(f.id, f);
    const QSet<qint64> already = late_fee_done_flats(period);
    const QString narration = resolve_late_fee_narration(s, period);

    int charges = 0, vouchers = 0;
    QStringList errors;
    int lines_done = 0;
    for (const LateFeeLine& line : lines) {
        if (progress)
            progress(lines_done++, int(lines.size()));
        const auto it = flats.constFind(line.flat_id);
        const QString cutoff = cutoffs.of(line.flat_id);
        // A confirmed line can be out of date. If it was assessed at a cutoff of 15 April and a
        // new bill has moved the flat's cutoff to 20 April, it is skipped even on the 25th,
        // because its amount belongs to the earlier cutoff.
        if (it == flats.constEnd() || already.contains(line.flat_id) || cutoff >= today_text
            || (!line.as_of.isEmpty() && line.as_of < cutoff))
            continue;
        try {
            // Stands inside the try, so an amount refused here becomes this flat's error and does
            // not end the run.
            require_amount(line.fee, QStringLiteral("The late fee"));
            const double fee = round2(line.fee);
            if (fee <= 0)
                continue;
            // Nested in the run's transaction, so the voucher and the late-fee row stand or fall
            // together for this flat without touching the flats before it.
            Transaction flat_tx(db_);
            // Dated the first day the bill is overdue.
            const qint64 voucher_id =
                voucher_poster ? voucher_poster(*it, fee, narration, period, LateFeeCutoffs::overdue_from(cutoff)) : 0;
            // Without a voucher the id is stored as null, not 0. This row is what later runs read
            // to know the flat is done.
            flat_tx.execute(QStringLiteral("INSERT INTO rwa_late_fees (company_id, flat_id, period, amount, "
                                           "outstanding_at_assessment, voucher_id) VALUES (?, ?, ?, ?, ?, ?)"),
                            {company_id_, line.flat_id, period, fee, round2(line.outstanding),
                             voucher_id ? QVariant(voucher_id) : QVariant()});
            flat_tx.commit();
            // Counted only after the flat's commit, so the summary leaves out a charge that
            // failed.
            ++charges;
            if (voucher_id)
                ++vouchers;
        } catch (const std::exception& e) {
            // If the failure ended the outer transaction as well, the earlier flats' charges are
            // gone with it. Going on would write outside the run and count charges that no longer
            // exist, so the error is passed up.
            if (!db_.connect().in_transaction())
                throw;
            errors << QStringLiteral("Flat %1: %2").arg(flat_label(it->flat_no, it->id), error_text(e));
        }
    }
    // The loop reports each line before handling it, from 0 to one less than the count, so the
    // full count is told here.
    if (progress)
        progress(int(lines.size()), int(lines.size()));
    RunSummary summary;
    summary.period = period;
    summary.kind = QStringLiteral("LATE_FEE");
    summary.charges_created = charges;
    summary.invoices_created = charges;
    summary.vouchers_posted = vouchers;
    summary.status = run_status(errors, charges);
    summary.message = run_message(errors);
    // Must come before the commit. Its kind and status are what assess_late_fees_due looks for
    // when it leaves out periods already charged.
    summary.run_id = runs_.write_run_row(s.id, period, charges, vouchers, summary.status, summary.message, summary.kind);
    run_tx.commit();
    return summary;
}

// The period is added to the society's own wording as well as to the default, so vouchers of
// different periods can be told apart.
QString DuesService::resolve_late_fee_narration(const BillingSchedule& schedule, const QString& period)
{
    const QString base =
        schedule.late_fee_narration.isEmpty() ? QStringLiteral("Late fee on overdue maintenance") : schedule.late_fee_narration;
    return base + QStringLiteral(" \u2014 ") + period;
}
