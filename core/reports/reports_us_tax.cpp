/*
 * Derives two tax reports from the voucher lines of one company: net payments per contractor, and
 * income less expenses by Schedule C line. The first needs a single query. The second reads
 * income, then expenses per tag, then the mileage log, and last walks the line table to put the
 * amounts in form order. Mileage has to come after the tags, because it fills the car line only
 * when that holds nothing. Both methods only read.
 */
#include "core/reports/reports_us_tax.h"

#include "core/platform/money.h"
#include "core/reports/schedule_c.h"

#include <QHash>

#include <algorithm>

// The threshold sets the reportable flag and nothing else; contractors below it stay in the list
// and in the total. HAVING tests the unrounded sum, so a net of 0.003 is listed as 0.00.
Form1099Report UsTaxReports::form_1099(const QString& from_date, const QString& to_date, double threshold) const
{
    Form1099Report out;
    out.threshold = threshold;
    out.from_date = from_date;
    out.to_date = to_date;
    const auto rows = engine_.db()
                          .execute(QStringLiteral(
                                       "SELECT l.id, l.name, l.tds_section, "
                                       "COALESCE(SUM(vl.dr_amount), 0) - COALESCE(SUM(vl.cr_amount), 0) AS paid "
                                       "FROM ledgers l JOIN voucher_lines vl ON vl.ledger_id = l.id "
                                       "JOIN vouchers v ON v.id = vl.voucher_id "
                                       "WHERE l.company_id = ? AND l.is_tds_applicable = 1 AND v.is_cancelled = 0 "
                                       "AND v.voucher_type = 'PAYMENT' AND v.voucher_date BETWEEN ? AND ? "
                                       "GROUP BY l.id, l.name, l.tds_section HAVING paid > 0 ORDER BY paid DESC"),
                                   {engine_.company_id(), from_date, to_date})
                          .rows();
    double total = 0.0;
    for (const Row& r : rows) {
        Form1099Contractor c;
        c.ledger_id = r[0].toLongLong();
        c.name = r[1].toString();
        const QString form = r[2].toString();
        c.form_type = form.isEmpty() ? QStringLiteral("1099-NEC") : form;
        c.total_paid = round2(r[3].toDouble());
        // Compares the rounded amount, so 599.996 becomes 600.00 and is reportable at a threshold
        // of 600.
        c.reportable = c.total_paid >= threshold;
        total += c.total_paid;
        out.reportable_count += c.reportable ? 1 : 0;
        out.contractors.append(std::move(c));
    }
    out.total_paid = round2(total);
    return out;
}

ScheduleCReport UsTaxReports::schedule_c(const QString& from_date, const QString& to_date,
                                         std::optional<double> mileage_rate) const
{
    const double rate = mileage_rate.value_or(schedule_c::DEFAULT_MILEAGE_RATE);
    // Checked before any query: a NaN rate would spread through the mileage amount into the
    // expenses and net profit.
    require_finite(rate, QStringLiteral("Mileage rate"));

    ScheduleCReport out;
    out.from_date = from_date;
    out.to_date = to_date;
    // Bound to the three placeholders of lines_in_period, so the order must stay company, from,
    // to. Both queries below share the pair.
    const QVariantList period{engine_.company_id(), from_date, to_date};
    static const QString lines_in_period = QStringLiteral(
        "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
        "JOIN ledgers l ON l.id = vl.ledger_id JOIN account_groups g ON g.id = l.group_id "
        "WHERE v.company_id = ? AND v.is_cancelled = 0 AND v.voucher_date BETWEEN ? AND ? ");

    // Income counts credits less debits, so a debit to an income ledger lowers receipts. Expenses
    // below use the opposite sign.
    out.gross_receipts = round2(
        engine_.db()
            .execute(QStringLiteral("SELECT COALESCE(SUM(vl.cr_amount), 0) - COALESCE(SUM(vl.dr_amount), 0) ")
                         + lines_in_period + QStringLiteral("AND g.nature = 'INCOME'"),
                     period)
            .scalar()
            .toDouble());

    // Net expense per tag. A missing, empty or unknown tag is uncategorised,
    // so no expense is left out of the totals.
    QHash<QString, double> tagged;
    double uncategorised = 0.0;
    for (const Row& r : engine_.db()
                            .execute(QStringLiteral("SELECT l.schedule_c_line, "
                                                    "COALESCE(SUM(vl.dr_amount), 0) - COALESCE(SUM(vl.cr_amount), 0) ")
                                         + lines_in_period
                                         + QStringLiteral("AND g.nature = 'EXPENSE' GROUP BY l.schedule_c_line"),
                                     period)
                            .rows()) {
        // GROUP BY returns a known tag once, so it is assigned. Null, empty and unknown tags come
        // as separate groups and have to be added up.
        const QString tag = r[0].toString();
        if (schedule_c::find_line(tag))
            tagged[tag] = round2(r[1].toDouble());
        else
            uncategorised += r[1].toDouble();
    }
    out.uncategorised = round2(uncategorised);

    out.mileage.rate = rate;
    // Miles are already rounded to 1 place before the rate applies: 123.46 logged miles become
    // 123.5, and at 0.7 give 86.45.
    out.mileage.miles = MileageLog(engine_.session()).total_miles(from_date, to_date);
    out.mileage.amount = round2(out.mileage.miles * rate);
    const QString car = QStringLiteral("car_truck");
    // The mileage summary is filled in either case. With 500.00 booked to the car line, that
    // amount is the expense and the mileage amount is just shown.
    if (out.mileage.amount != 0.0 && tagged.value(car, 0.0) == 0.0)
        tagged[car] = out.mileage.amount; // actual costs, when booked, win

    double total = 0.0;
    for (const schedule_c::ScheduleCLineDef& def : schedule_c::SCHEDULE_C_LINES) {
        // Zero lines are dropped, but a negative one, from an expense ledger with net credits,
        // stays and lowers the total.
        const double amount = round2(tagged.value(QString::fromLatin1(def.code), 0.0));
        if (amount == 0.0)
            continue;
        out.lines.append({QString::fromLatin1(def.code), QString::fromLatin1(def.line), QString::fromUtf8(def.label),
                          amount});
        total += amount;
    }
    // With lines of 3,000, uncategorised 500 and receipts of 10,000, expenses are 3,500 and net
    // profit 6,500. A loss comes out negative.
    out.total_expenses = round2(total + out.uncategorised);
    out.net_profit = round2(out.gross_receipts - out.total_expenses);
    return out;
}
