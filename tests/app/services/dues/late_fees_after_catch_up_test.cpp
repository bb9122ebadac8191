// Late fees in the month after a start-up catch-up, on societies grown month
// by month through the services, one by invoice and one under proforma,
// whose billing stopped three months before: the catch-up on 30-Dec raises
// October, November and December at once, the members pay (or not) in the
// weeks after, and the fees are read where the user reads what each bill
// still asks (a flat's open bills, the Dues register). A fee is charged on
// the bill that is overdue, on its own unpaid rest, once per bill and
// period, and dated and charged only once its grace days have run.

#include "tests/app/services/grown_society.h"

#include "app/models/rwa_schema.h"
#include "app/services/dues/billing_run_worker.h"
#include "core/platform/money.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_env.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

class LateFeesAfterCatchUpTest : public TempEnvTest {
protected:
    // The catch-up's day; the bills it raises are overdue from the 15th of
    // January, once the 15 grace days have run.
    const QDate caught_up{2026, 12, 30};
    const QDate last_grace_day = caught_up.addDays(GrownSociety::GRACE_DAYS);
    const QStringList periods{QStringLiteral("2026-10"), QStringLiteral("2026-11"), QStringLiteral("2026-12")};

    struct Basis {
        const char* name;
        int accrual;
        int proforma;
    };

    // Six months grown, April to September, then nothing billed until the catch-up.
    std::unique_ptr<GrownSociety> grown(const Basis& b) const
    {
        install_rwa_schema();
        GrownSocietyOptions o;
        o.flats = 24;
        o.accrual_months = b.accrual;
        o.proforma_months = b.proforma;
        o.first_period = QStringLiteral("2026-04");
        return GrownSociety::grow(Database::at_path(env.path(QString::fromLatin1(b.name) + ".db")), o);
    }
};

} // namespace

TEST_F(LateFeesAfterCatchUpTest, AFeeIsChargedOnEachOverdueBillsOwnRestOnceAndOnlyAfterItsGrace)
{
    for (const Basis& b : {Basis{"by invoice", 6, 0}, Basis{"under proforma", 0, 6}}) {
        SCOPED_TRACE(b.name);
        const std::unique_ptr<GrownSociety> s = grown(b);
        const AutoBillingService svc = s->billing();
        QStringList billed;
        for (const RunSummary& run : s->catch_up(caught_up)) {
            EXPECT_EQ(run.status, "OK");
            billed << run.period;
        }
        ASSERT_EQ(billed, periods);
        s->pay_within_grace(caught_up);

        // What each bill still asked on the last day of its grace: the fee's
        // ground, where the flat owes more than the minimum on it.
        QMap<QString, QMap<qint64, qint64>> overdue; // in paise
        int owing_flats_with_a_bill_paid = 0;
        for (const GrownSociety::Flat& f : s->flats) {
            int unpaid = 0;
            for (const QString& p : periods) {
                const double rest = s->bill_still_asks(f.id, p);
                if (rest > 500.0) {
                    overdue[p].insert(f.id, to_cents(rest));
                    ++unpaid;
                }
            }
            if (unpaid > 0 && unpaid < periods.size())
                ++owing_flats_with_a_bill_paid;
        }
        ASSERT_FALSE(overdue.isEmpty());
        EXPECT_GT(owing_flats_with_a_bill_paid, 0) << "a flat that paid its oldest bill owes a fee on the others alone";

        EXPECT_TRUE(svc.dues().assess_late_fees_due(last_grace_day).isEmpty()) << "the last day of grace charges nobody";
        // The late payers pay the day after: too late, their bills were overdue.
        s->pay_after_grace(caught_up);
        const QDate today = last_grace_day.addDays(2);
        const QVector<LateFeeAssessment> due = svc.dues().assess_late_fees_due(today);
        ASSERT_EQ(due.size(), 3);
        const VoucherPoster poster = make_late_fee_voucher_poster(CompanySession::through(s->engine()));
        int fees = 0;
        for (const LateFeeAssessment& a : due) {
            SCOPED_TRACE(a.period.toStdString());
            QMap<qint64, qint64> assessed;
            for (const LateFeeLine& l : a.lines)
                assessed.insert(l.flat_id, to_cents(l.outstanding));
            EXPECT_EQ(assessed, overdue.value(a.period)) << "each fee on its own bill's unpaid rest";
            EXPECT_EQ(svc.acting_for(s->treasurer).dues().run_late_fees(a.period, poster, a, today).charges_created, a.flat_count);
            fees += a.flat_count;
        }

        // Posted as confirmed, each dated the first day the bill is overdue.
        const auto posted = s->db.execute(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT f.flat_id || '/' || f.period), "
                                                         "MIN(v.voucher_date), MAX(v.voucher_date) FROM rwa_late_fees f "
                                                         "JOIN vouchers v ON v.id = f.voucher_id WHERE f.period >= ?"),
                                          {periods.first()})
                                .fetchone();
        EXPECT_EQ((*posted)[0].toInt(), fees);
        EXPECT_EQ((*posted)[1].toInt(), fees) << "one fee per bill and period";
        const QString first_overdue = last_grace_day.addDays(1).toString(Qt::ISODate);
        EXPECT_EQ((*posted)[2].toString(), first_overdue);
        EXPECT_EQ((*posted)[3].toString(), first_overdue);

        // Charged once: nothing is due again, and a second run charges none.
        EXPECT_TRUE(svc.dues().assess_late_fees_due(today.addDays(10)).isEmpty());
        EXPECT_EQ(svc.acting_for(s->treasurer).dues().run_late_fees(periods.first(), poster, due.first(), today).charges_created, 0);
    }
}

// What a confirmation says before it posts of the documents it would date in
// past months: the invoices of a society billing GST belong in returns that
// may be filed, a demand in none until paid, and late fees charged long after
// their grace are dated in the month it ended.
TEST(PastMonthsNote, NamesWhatItDatesInPastMonthsAndTheReturnsThatMayBeFiled)
{
    const auto month = [](const char* period, bool demands, bool gst) {
        BillingPreview p;
        p.period = QString::fromLatin1(period);
        p.flat_count = 420;
        p.invoice_date = p.period + QStringLiteral("-01");
        p.demands = demands;
        p.gst = gst;
        return QVector<BillingPreview>{p};
    };
    LateFeeAssessment fees;
    fees.period = QStringLiteral("2026-12");
    fees.flat_count = 2;
    fees.in_gst_returns = true;
    fees.lines = {LateFeeLine{1, QStringLiteral("A-101"), 2950, 150, 0, QStringLiteral("2027-01-14"),
                              QStringLiteral("2027-01-15")},
                  LateFeeLine{2, QStringLiteral("A-102"), 2950, 150, 0, QStringLiteral("2027-01-14"),
                              QStringLiteral("2027-01-15")}};
    const QDate new_year_eve(2026, 12, 30);
    const struct {
        const char* name;
        QVector<BillingPreview> previews;
        QVector<LateFeeAssessment> fees;
        QDate today;
        QString said;
    } cases[] = {
        {"by invoice, with GST", month("2026-10", false, true) + month("2026-11", false, true)
                                     + month("2026-12", false, true),
         {}, new_year_eve,
         QStringLiteral("<b>Dated in past months:</b> 420 tax invoice(s) of 2026-10 dated 01-Oct-2026; 420 tax "
                        "invoice(s) of 2026-11 dated 01-Nov-2026. The GST returns of October 2026 and November 2026 "
                        "may already be filed without them.")},
        {"by invoice, no GST", month("2026-11", false, false), {}, new_year_eve,
         QStringLiteral("<b>Dated in past months:</b> 420 invoice(s) of 2026-11 dated 01-Nov-2026.")},
        {"under proforma", month("2026-11", true, true), {}, new_year_eve,
         QStringLiteral("<b>Dated in past months:</b> 420 payment demand(s) of 2026-11 dated 01-Nov-2026. A demand is "
                        "in neither the books nor the GST returns until the member pays: its tax invoice is dated "
                        "that day.")},
        {"late fees charged in February", {}, {fees}, QDate(2027, 2, 2),
         QStringLiteral("<b>Dated in past months:</b> 2 late fee(s) dated 15-Jan-2027. The GST returns of January 2027 "
                        "may already be filed without them.")},
        {"this month's documents", month("2027-01", false, true), {fees}, QDate(2027, 1, 16), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(past_months_note(c.previews, c.fees, c.today), c.said);
    }
}
