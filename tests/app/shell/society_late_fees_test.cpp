// Late fees of a society grown month by month through the services that
// bills a month late, read where its treasurer reads them in the society
// window: the Billing page's "Assess late fees now", the confirmation and
// the Late fees tab. A bill is overdue only once its grace days have run from
// the day it was raised; the shop's fee is taxed as its dues, and the
// confirmation shows what is posted.

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/billing/catch_up_dialog.h"
#include "app/pages/dues/late_fees_tab.h"
#include "app/services/register/flat_dues.h"
#include "core/books/gst_engine.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "core/reports/reports_gst.h"
#include "tests/app/shell/grown_society_window.h"
#include "tests/support/eventually.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_today.h"
#include "ui/kit/record_table.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class SocietyLateFeesTest : public GrownSocietyWindowTest {
protected:
    // The late-fee vouchers of a period: their dates and what they debit the flats.
    struct Posted {
        QSet<QString> dates;
        double charged = 0.0;
        double tax = 0.0;
        qint64 count = 0;
    };
    static Posted posted_fees(const GrownSociety& s, const QString& period)
    {
        Posted p;
        for (const Row& r : s.db.execute(QStringLiteral("SELECT v.voucher_date, v.total_amount, "
                                                        "(SELECT TOTAL(cr_amount) FROM voucher_lines "
                                                        "WHERE voucher_id = v.id AND is_tax_line = 1) "
                                                        "FROM rwa_late_fees f JOIN vouchers v ON v.id = f.voucher_id "
                                                        "WHERE f.company_id = ? AND f.period = ?"),
                                         {s.company_id, period})
                                .rows()) {
            p.dates.insert(r[0].toString());
            p.charged = round2(p.charged + r[1].toDouble());
            p.tax = round2(p.tax + r[2].toDouble());
            ++p.count;
        }
        return p;
    }

    // What the catch-up box the window offers at sign-in said: every label
    // of it, and its late-fee table's periods and flat counts.
    struct Offer {
        bool shown = false;
        QString text;
        QStringList fee_periods;
        QStringList fee_flats;
    };
    // Signs the treasurer in and answers the catch-up box: a run it starts
    // is waited for, its outcome box read into `outcome`.
    RWAMainWindow* sign_in_and_post(const GrownSociety& s, Offer* offer, BoxSeen* outcome)
    {
        when_modal<CatchUpConfirmDialog>(
            [offer](CatchUpConfirmDialog* d) {
                offer->shown = true;
                // Hyphens kept from breaking read as hyphens.
                for (const QLabel* l : d->findChildren<QLabel*>())
                    offer->text += QString(l->text()).replace(QChar(0x2011), QLatin1Char('-')) + QLatin1Char('\n');
                if (d->fee_table()) {
                    offer->fee_periods = column(d->fee_table(), 0);
                    offer->fee_flats = column(d->fee_table(), 1);
                }
                d->accept();
            },
            60000);
        when_modal<QMessageBox>(
            [outcome](QMessageBox* box) {
                outcome->shown = true;
                outcome->title = box->windowTitle();
                outcome->text = box->text();
                box->button(QMessageBox::Ok)->click();
            },
            120000);
        RWAMainWindow* w =
            window_on(s.db, s.company_id, AuthSession(s.user_id, s.username, s.role, QStringLiteral("Tara Treasurer")));
        EXPECT_EVENTUALLY_WITHIN(outcome->shown, 120000);
        return w;
    }
};

} // namespace

// A month billed after its billing day (a catch-up): members who pay at once
// owe no fee, nobody is charged before the grace days have run from the day
// the bill was raised, and the fees then charged are those the confirmation
// showed, the shop's with GST.
TEST_F(SocietyLateFeesTest, AMonthBilledLateIsOverdueOnlyAfterItsGraceFromTheDayItWasRaised)
{
    const struct {
        const char* basis;
        int accrual;
        int proforma;
    } cases[] = {{"by invoice", 3, 0}, {"under proforma", 0, 3}};
    const QDate today = QDate::currentDate();
    const QString month = auto_billing::add_months(auto_billing::period_of_date(today), -1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basis);
        GrownSocietyOptions o;
        o.accrual_months = c.accrual;
        o.proforma_months = c.proforma;
        // The last month grown is the one before `month`, which is billed late, today.
        o.first_period = auto_billing::add_months(month, -3);
        const std::unique_ptr<GrownSociety> s =
            GrownSociety::grow(Database::at_path(env.path(QString::fromLatin1(c.basis) + ".db")), o);
        const AutoBillingService svc = s->billing();
        ASSERT_EQ(svc.acting_for(s->treasurer).run_period(month, make_voucher_poster(CompanySession::through(s->engine())))
                      .status,
                  "OK");
        // Everyone pays in full at once, but the shop and one flat.
        const GrownSociety::Flat& slow = s->flats[1];
        for (const GrownSociety::Flat& f : s->flats) {
            const double owed = s->dues_of(f.id);
            if (f.shop || f.id == slow.id || to_cents(owed) <= 0)
                continue;
            svc.acting_for(s->treasurer).dues().apply_payment_fifo(f.id, owed, today.toString(Qt::ISODate), s->bank);
        }

        RWAMainWindow* w = treasurer_window(*s);
        ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Billing")));
        auto* page = dynamic_cast<AutoBillingPage*>(w->page_widget(QStringLiteral("Billing")));
        ASSERT_NE(page, nullptr);
        // The Late fees tab says how a fee is taxed on this society.
        const QString hint = page->late_fees_tab()->hint->text();
        EXPECT_FALSE(hint.contains(QStringLiteral("no GST"))) << hint.toStdString();
        EXPECT_TRUE(hint.contains(QStringLiteral("GST at 18% on the fee of a taxable flat"))) << hint.toStdString();

        // Raised today: not overdue yet, so nothing to charge.
        BoxSeen seen;
        answer_box(&seen);
        page->late_fees_tab()->assess_now->click();
        // What is due is read on a worker; the box follows.
        ASSERT_EVENTUALLY(!page->scanning());
        EXPECT_EQ(seen.title, "Nothing to charge");
        EXPECT_EQ(svc.dues().late_fee_cutoff_date(month), today.addDays(GrownSociety::GRACE_DAYS).toString(Qt::ISODate));
        EXPECT_EQ(s->db.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_late_fees WHERE period = ?"), {month})
                      .scalar()
                      .toInt(),
                  0);

        // Once the grace has run: the two who have not paid, the shop's fee
        // with its GST, as the confirmation shows and the books then hold,
        // dated the day after the grace.
        const QDate overdue = today.addDays(GrownSociety::GRACE_DAYS + 1);
        EXPECT_TRUE(svc.dues().assess_late_fees_due(overdue.addDays(-1)).isEmpty()) << "the last day of grace";
        const QVector<LateFeeAssessment> due = svc.dues().assess_late_fees_due(overdue);
        ASSERT_EQ(due.size(), 1);
        ASSERT_EQ(due[0].period, month);
        QStringList charged;
        for (const LateFeeLine& l : due[0].lines)
            charged << l.flat_no;
        EXPECT_EQ(charged, (QStringList{slow.no, s->shop().no}));
        CatchUpConfirmDialog dialog({}, due, svc.get_schedule().billing_basis);
        ASSERT_NE(dialog.fee_table(), nullptr);
        const double fee = GrownSociety::LATE_FEE;
        const double gst = round2(fee * 0.18);
        EXPECT_EQ(column(dialog.fee_table(), 1), QStringList{QStringLiteral("2")});
        EXPECT_EQ(column(dialog.fee_table(), 2), QStringList{fmt_money(2 * fee + gst)});
        EXPECT_EQ(column(dialog.fee_table(), 3), QStringList{fmt_money(gst)});
        // No billing period is due: the late fees begin the line.
        EXPECT_TRUE(dialog.totals_label()->text().contains(QStringLiteral("Late fees %1 (GST %2)")
                                                               .arg(fmt_money(2 * fee + gst), fmt_money(gst))))
            << dialog.totals_label()->text().toStdString();

        const RunSummary run = svc.acting_for(s->treasurer).dues().run_late_fees(month, make_late_fee_voucher_poster(CompanySession::through(s->engine())), due[0], overdue);
        EXPECT_EQ(run.charges_created, 2);
        const Posted fees = posted_fees(*s, month);
        EXPECT_EQ(fees.count, 2);
        EXPECT_EQ(to_cents(fees.charged), to_cents(2 * fee + gst)) << "what the confirmation showed";
        EXPECT_EQ(to_cents(fees.tax), to_cents(gst));
        EXPECT_EQ(fees.dates, QSet<QString>{overdue.toString(Qt::ISODate)});

        // The returns show the shop's fee as the taxable supply it is part
        // of, the flat's with the exempt ones.
        const Gstr3bReport r3b = GstReports(ReportsEngine(CompanySession(s->db, s->company_id)))
                                     .gstr3b(overdue.toString(Qt::ISODate), overdue.toString(Qt::ISODate));
        EXPECT_EQ(to_cents(r3b.outward.taxable), to_cents(fee));
        EXPECT_EQ(to_cents(r3b.outward.total()), to_cents(gst));
        EXPECT_EQ(to_cents(r3b.exempt_outward), to_cents(fee));
        delete w;
    }
}

// A society that bills no GST keeps its plain late-fee journals, and its
// tab says so.
TEST_F(SocietyLateFeesTest, ASocietyBillingNoGstChargesPlainJournals)
{
    GrownSocietyOptions o;
    o.flats = 4;
    o.accrual_months = 2;
    o.proforma_months = 0;
    const std::unique_ptr<GrownSociety> s = GrownSociety::grow(Database::at_path(env.path("plain.db")), o);
    s->billing().acting_for(s->treasurer).save_schedule({{QStringLiteral("gst_rate"), 0}});
    const LateFeeTax tax = s->billing().dues().late_fee_tax(s->billing().get_schedule(), s->shop().id, s->end_date(), GrownSociety::LATE_FEE);
    EXPECT_FALSE(tax.supply);
    RWAMainWindow* w = treasurer_window(*s);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Billing")));
    auto* page = dynamic_cast<AutoBillingPage*>(w->page_widget(QStringLiteral("Billing")));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->late_fees_tab()->hint->text().endsWith(QStringLiteral("\u2014 no GST.")));
    delete w;
}

// Billing stopped after September; the treasurer signs in on 30-Dec, and the
// catch-up box names the past months whose documents it will date (and, by
// invoice, that their returns may already be filed) before it posts. Signed
// in again on 16-Jan, after the members' weeks of paying, the box charges a
// fee on each bill still unpaid after its grace, on its own rest, says how
// many fees and how much it posts (never that nothing is booked), and posts
// them dated the first day the bills are overdue.
TEST_F(SocietyLateFeesTest, AfterACatchUpSignInChargesEachOverdueBillOnceAndSaysWhatItPosts)
{
    const struct {
        const char* basis;
        int accrual;
        int proforma;
    } cases[] = {{"by invoice", 6, 0}, {"under proforma", 0, 6}};
    const QDate caught_up(2026, 12, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basis);
        GrownSocietyOptions o;
        o.flats = 24;
        o.accrual_months = c.accrual;
        o.proforma_months = c.proforma;
        o.first_period = QStringLiteral("2026-04");
        const std::unique_ptr<GrownSociety> s =
            GrownSociety::grow(Database::at_path(env.path(QString::fromLatin1(c.basis) + ".db")), o);
        const bool proforma = c.proforma > 0;

        TestToday today(caught_up);
        Offer catch_up;
        BoxSeen billed;
        delete sign_in_and_post(*s, &catch_up, &billed);
        ASSERT_TRUE(catch_up.shown);
        EXPECT_EQ(billed.title, "Billing complete");
        EXPECT_TRUE(billed.text.startsWith(QStringLiteral("Billed 3 period(s): 2026-10, 2026-11, 2026-12")))
            << billed.text.toStdString();
        const QString documents = proforma ? QStringLiteral("payment demand") : QStringLiteral("tax invoice");
        EXPECT_TRUE(catch_up.text.contains(QStringLiteral("Dated in past months")) &&
                    catch_up.text.contains(documents) && catch_up.text.contains(QStringLiteral("01-Oct-2026")) &&
                    catch_up.text.contains(QStringLiteral("01-Nov-2026")) &&
                    !catch_up.text.contains(QStringLiteral("01-Dec-2026")))
            << catch_up.text.toStdString();
        // By invoice the documents are in the returns of their months; a
        // demand is in no return until it is paid.
        EXPECT_EQ(catch_up.text.contains(QStringLiteral("may already be filed")), !proforma)
            << catch_up.text.toStdString();

        // The weeks after: what each bill of the three months still asks on
        // the last day of its grace, where the flat owes more than the minimum.
        s->pay_within_grace(caught_up);
        int overdue = 0;
        QStringList per_period;
        for (const QString& p : {QStringLiteral("2026-10"), QStringLiteral("2026-11"), QStringLiteral("2026-12")}) {
            int n = 0;
            for (const GrownSociety::Flat& f : s->flats)
                if (s->bill_still_asks(f.id, p) > 500.0)
                    ++n;
            overdue += n;
            per_period << QString::number(n);
        }
        ASSERT_GT(overdue, 0);
        s->pay_after_grace(caught_up);

        today.set(QDate(2027, 1, 16));
        Offer month_after;
        BoxSeen posted;
        RWAMainWindow* w = sign_in_and_post(*s, &month_after, &posted);
        ASSERT_TRUE(month_after.shown);
        EXPECT_EQ(month_after.fee_periods, (QStringList{"2026-10", "2026-11", "2026-12"}));
        EXPECT_EQ(month_after.fee_flats, per_period) << "a fee on each bill still unpaid after its grace";
        const double charged = round2(overdue * GrownSociety::LATE_FEE);
        EXPECT_TRUE(month_after.text.contains(
            QStringLiteral("post %1 late fee(s), %2").arg(overdue).arg(fmt_money(charged))))
            << month_after.text.toStdString();
        EXPECT_FALSE(month_after.text.contains(QStringLiteral("Nothing is booked"))) << month_after.text.toStdString();
        EXPECT_TRUE(posted.text.contains(QStringLiteral("Late fees charged:  %1").arg(overdue)))
            << posted.text.toStdString();

        // The books hold what the box said, each fee dated the 15th.
        const auto fees = s->db.execute(QStringLiteral("SELECT COUNT(*), TOTAL(v.total_amount), MIN(v.voucher_date), "
                                                       "MAX(v.voucher_date) FROM rwa_late_fees f JOIN vouchers v ON "
                                                       "v.id = f.voucher_id WHERE f.period >= '2026-10'"))
                              .fetchone();
        EXPECT_EQ((*fees)[0].toInt(), overdue);
        EXPECT_EQ(to_cents((*fees)[1].toDouble()), to_cents(charged));
        EXPECT_EQ((*fees)[2].toString(), "2027-01-15");
        EXPECT_EQ((*fees)[3].toString(), "2027-01-15");

        // Charged once: the Late fees tab has nothing more to charge.
        ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Billing")));
        auto* page = dynamic_cast<AutoBillingPage*>(w->page_widget(QStringLiteral("Billing")));
        ASSERT_NE(page, nullptr);
        BoxSeen again;
        answer_box(&again);
        page->late_fees_tab()->assess_now->click();
        ASSERT_EVENTUALLY(!page->scanning());
        EXPECT_EVENTUALLY(again.shown);
        EXPECT_EQ(again.title, "Nothing to charge");
        delete w;
    }
}
