// The housing-society exemption a member's month at a time, on every road
// that charges a member, on a society grown month by month through the
// services: once his month's charges pass the limit, every supply of that
// month to him is taxable (those booked exempt before are withdrawn by a
// credit note and billed again with GST, an open demand asks its GST), and
// the month's GSTR-3B and GSTR-1 say so; his bills still add up to what he
// owes.

#include "tests/app/services/grown_society.h"

#include "app/models/rwa_schema.h"
#include "app/services/billing/billing.h"
#include "app/services/billing/member_month.h"
#include "app/services/dues/billing_reports.h"
#include "app/services/dues/dues_settlement.h"
#include "core/books/gst_engine.h"
#include "core/platform/money.h"
#include "core/reports/reports_gst.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>

#include <functional>

namespace {

enum class Road { BillingRun, OneOff, LateFee, DemandPaidFirst, SaleElsewhere };

struct RoadCase {
    const char* name;
    Road road;
    bool proforma;
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

class MemberMonthTest : public TempEnvTest, public ::testing::WithParamInterface<RoadCase> {
protected:
    void SetUp() override
    {
        install_rwa_schema();
        DuesSettlement::follow_cancellations();
        // As in the society window: the returns list the tax invoices the
        // members hold, and a sale posted by any other road follows the rule.
        BillingService::number_sales_documents();
        MemberMonthGst::follow_sales();
    }
};

} // namespace

TEST_P(MemberMonthTest, EveryRoadThatChargesAMemberFollowsHisMonthsLimit)
{
    const RoadCase c = GetParam();
    GrownSocietyOptions o;
    o.flats = 6;
    o.accrual_months = c.proforma ? 0 : 2;
    o.proforma_months = c.proforma ? 2 : 0;
    o.late_fees = false;
    const std::unique_ptr<GrownSociety> s = GrownSociety::grow(Database::at_path(env.path(QStringLiteral("m.db"))), o);
    const AutoBillingService svc = s->billing();
    const GrownSociety::Flat& flat = s->flats[1];
    const QString period = auto_billing::add_months(s->last_period, 1);
    const QString first = period + QStringLiteral("-01");
    const QString last = QDate::fromString(first, Qt::ISODate).addMonths(1).addDays(-1).toString(Qt::ISODate);
    const auto on = [&](int day) { return QStringLiteral("%1-%2").arg(period).arg(day, 2, 10, QLatin1Char('0')); };
    const double limit = auto_billing::RWA_GST_EXEMPT_THRESHOLD;
    double bill = 0.0;
    for (const BillingPreviewLine& l : svc.preview_period(period).lines)
        if (l.flat_id == flat.id)
            bill = l.amount;
    ASSERT_GT(to_cents(bill), 0);

    const auto regular_run = [&] {
        RunOptions day;
        day.today = QDate::fromString(svc.invoice_date_for(period), Qt::ISODate);
        ASSERT_EQ(svc.acting_for(s->treasurer).run_period(period, make_voucher_poster(CompanySession::through(s->engine())), day)
                      .status,
                  auto_billing::RUN_OK);
    };
    const auto one_off = [&](double amount, int day) {
        RunOptions o1;
        o1.flat_ids = QVector<qint64>{flat.id};
        o1.amount_override = amount;
        o1.narration_override = QStringLiteral("Lift replacement contribution");
        o1.invoice_date_override = on(day);
        o1.today = QDate::fromString(on(day), Qt::ISODate);
        ASSERT_EQ(svc.acting_for(s->treasurer).run_period(period, make_voucher_poster(CompanySession::through(s->engine())), o1)
                      .invoices_created,
                  1);
    };
    // What another road books for the member beside the billing side's charges.
    double elsewhere = 0.0;
    switch (c.road) {
    case Road::BillingRun:
        // The one-off alone stays within the limit; the month's bill takes it past.
        one_off(7000.0, 1);
        regular_run();
        break;
    case Road::OneOff:
        regular_run();
        one_off(7000.0, 20);
        break;
    case Road::LateFee: {
        regular_run();
        // Just within the limit until the late fee.
        one_off(round2(limit - 50.0 - bill), 2);
        svc.acting_for(s->treasurer).save_schedule({{QStringLiteral("late_fee_enabled"), 1}});
        // The fee falls due the day after the grace, still within the month.
        const QString overdue = LateFeeCutoffs::overdue_from(svc.dues().late_fee_cutoff_date(period));
        ASSERT_TRUE(overdue.startsWith(period)) << overdue.toStdString();
        const RunSummary fees =
            svc.acting_for(s->treasurer).dues().run_late_fees(period, make_late_fee_voucher_poster(CompanySession::through(s->engine())), std::nullopt, QDate::fromString(overdue, Qt::ISODate));
        ASSERT_GT(fees.charges_created, 0) << fees.message.toStdString();
        break;
    }
    case Road::DemandPaidFirst: {
        regular_run();
        const qint64 demand = s->db.execute(QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ? AND "
                                                           "period_from = ? AND doc_type = 'PROFORMA'"),
                                            {flat.id, first})
                                  .scalar()
                                  .toLongLong();
        const double payable = svc.dues().load_demand(demand).payable();
        ASSERT_TRUE(svc.acting_for(s->treasurer).dues().record_payment(demand, payable, on(5), s->bank).converted);
        one_off(7000.0, 20);
        break;
    }
    case Road::SaleElsewhere: {
        regular_run();
        // Booked as the inbox, a statement line or the voucher form books one.
        elsewhere = 7000.0;
        VoucherEngine& e = s->engine();
        e.post(e.build_sales(on(25), flat.ledger_id, ensure_maintenance_income_ledger(s->db, s->tree(), s->company_id),
                             elsewhere, 18.0, QStringLiteral("Community hall booking")));
        break;
    }
    }

    // The month's returns, as the billing side's charges say by the limit.
    const GstReports returns(ReportsEngine(CompanySession(s->db, s->company_id)));
    GrownSociety::Supplies want = s->supplies_by_month_limit(period, period);
    double booked = 0.0; // the member's supplies of the month the billing side booked
    for (const GrownSociety::Charge& ch : s->charges())
        if (ch.flat == flat.id && ch.month == period && ch.booked)
            booked = round2(booked + ch.base);
    if (elsewhere > 0) {
        // The billing side's charges alone stay within the limit; the sale
        // booked elsewhere takes the month past it.
        EXPECT_FALSE(want.months_over.contains({flat.id, period}));
        GSTEngine gst(s->db, s->company_id);
        for (const double base : {booked, elsewhere})
            for (const VoucherLine& l : gst.tax_shares(base, 18.0, flat.ledger_id, true))
                want.tax = round2(want.tax + l.cr_amount);
        want.taxable = round2(want.taxable + booked + elsewhere);
        want.exempt = round2(want.exempt - booked);
        booked = round2(booked + elsewhere);
    } else {
        EXPECT_TRUE(want.months_over.contains({flat.id, period}));
    }
    const Gstr3bReport r3b = returns.gstr3b(first, last);
    EXPECT_EQ(to_cents(r3b.outward.taxable), to_cents(want.taxable));
    EXPECT_EQ(to_cents(r3b.exempt_outward), to_cents(want.exempt));
    EXPECT_EQ(to_cents(r3b.total_output), to_cents(want.tax));
    // The member's documents of the month, each a tax invoice he holds.
    const QString party =
        s->db.execute(QStringLiteral("SELECT name FROM ledgers WHERE id = ?"), {flat.ledger_id}).scalar().toString();
    double listed = 0.0;
    for (const Gstr1Invoice& i : returns.gstr1(first, last).invoices)
        if (i.party == party) {
            EXPECT_TRUE(i.invoice_no.startsWith(QLatin1String("INV-"))) << i.invoice_no.toStdString();
            EXPECT_EQ(i.pos, QStringLiteral("07"));
            listed = round2(listed + i.taxable);
        }
    EXPECT_EQ(to_cents(listed), to_cents(booked));
    // An open demand of the month asks its GST.
    for (const DuesRegisterRow& row : BillingReports(s->billing().session()).dues_register().rows)
        if (row.flat_id == flat.id && row.invoice_date.startsWith(period) && row.lifecycle == LIFECYCLE_RAISED)
            EXPECT_GT(to_cents(row.gst), 0) << row.pi_number.toStdString();
    // His open bills add up to what the books say he owes.
    EXPECT_EQ(to_cents(s->bill_wise_of(flat.id)), to_cents(s->booked_dues_of(flat.id)));
}

INSTANTIATE_TEST_SUITE_P(Roads, MemberMonthTest,
                         ::testing::Values(RoadCase{"a billing run after a one-off bill", Road::BillingRun, false},
                                           RoadCase{"a one-off bill after the month's bill", Road::OneOff, false},
                                           RoadCase{"a late fee", Road::LateFee, false},
                                           RoadCase{"a sale from another road", Road::SaleElsewhere, false},
                                           RoadCase{"a one-off demand after the month's demand", Road::OneOff, true},
                                           RoadCase{"a one-off demand after the month's demand was paid",
                                                    Road::DemandPaidFirst, true},
                                           RoadCase{"a sale from another road beside an open demand",
                                                    Road::SaleElsewhere, true}),
                         [](const ::testing::TestParamInfo<RoadCase>& i) {
                             QString name = QString::fromLatin1(i.param.name);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return name.toStdString();
                         });
