// What flats owe and what members paid, read by every service that shows or
// acts on dues, on a proforma society and on an accrual one.

#include "app/services/dues/billing_reports.h"
#include "app/services/register/flat_dues.h"
#include "app/services/messaging/payment_reminders.h"
#include "app/services/dashboards/society_dashboard.h"
#include "core/country/money_text.h"
#include "tests/app/services/billing_fixture.h"

#include <QDate>

#include <functional>
#include <thread>

namespace {

class FlatDuesTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        for (const char* no : {"A-1", "A-2", "A-3", "A-4"})
            flats_ << add_flat(QString::fromLatin1(no));
        hall = tree->add_ledger(QStringLiteral("Hall Hire"), QStringLiteral("Direct Income"));
    }
    void bill_three_months(const QString& basis)
    {
        monthly(1000, QStringLiteral("2026-01"), 0.0, basis);
        for (const char* p : {"2026-01", "2026-02", "2026-03"})
            ASSERT_EQ(svc->acting_for(manager).run_period(QString::fromLatin1(p), poster()).status, "OK");
    }
    qint64 demand(qint64 flat, const QString& period) const
    {
        return scalar(QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ? AND doc_type = 'PROFORMA' "
                                     "AND substr(invoice_date, 1, 7) = ?"),
                      {flat, period})
            .toLongLong();
    }
    // Pays the flat's demand of the period (a flat by its place in flats_).
    void pay(int flat, const char* period, double amount) const
    {
        svc->acting_for(manager).dues().record_payment(demand(flats_[flat], QString::fromLatin1(period)), amount, QStringLiteral("2026-03-05"),
                            bank);
    }
    void receive(qint64 ledger, double amount, const QString& date = QStringLiteral("2026-03-10"))
    {
        post(QStringLiteral("RECEIPT"), date, {{bank, amount, 0}, {ledger, 0, amount}});
    }
    FlatDuesService dues() const { return FlatDuesService(*db, cid); }

    QVector<qint64> flats_;
    qint64 hall = 0;
};

// Three months billed at 1,000 with part payments, a waiver and an advance:
// A-1 paid January in full and 400 of February, A-2 had 200 of January
// waived and paid 300 of February, A-3 paid 1,500 ahead, A-4 nothing. A hall
// booking is a receipt too, but not a member's payment.
TEST_F(FlatDuesTest, EveryServiceReadsTheSameOwedAndCollectedFiguresUnderProforma)
{
    bill_three_months(QStringLiteral("PROFORMA"));
    pay(0, "2026-01", 1000);
    pay(0, "2026-02", 400);
    svc->acting_for(manager).dues().adjust(demand(flats_[1], QStringLiteral("2026-01")), QStringLiteral("WAIVER"), 200);
    pay(1, "2026-02", 300);
    receive(ledger_of(flats_[2]), 1500);
    receive(hall, 5000);

    const QList<double> owed{1600, 2500, 1500, 3000};
    const double total_owed = 8600;
    const double collected = 3200; // 1,000 + 400 + 300 + 1,500

    const QHash<qint64, FlatDues> by_flat = dues().for_flats();
    for (int i = 0; i < flats_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(by_flat.value(flats_[i]).owed, owed[i]);
        EXPECT_DOUBLE_EQ(reader().outstanding_balance_for_flats().value(flats_[i]).balance, owed[i]);
    }
    EXPECT_DOUBLE_EQ(by_flat.value(flats_[2]).open_demands, 3000.0) << "before the advance";

    const DuesTotals totals = dues().totals();
    EXPECT_DOUBLE_EQ(totals.owed, total_owed);
    EXPECT_EQ(totals.owing_flats, 4);

    double report = 0;
    for (const DuesRow& r : reader().dues_outstanding_report())
        report += r.outstanding;
    EXPECT_DOUBLE_EQ(report, total_owed);
    EXPECT_EQ(reader().dues_outstanding_report().size(), 4);

    const DashboardFigures home = SocietyDashboard(test_session(*db, cid)).figures(QDate(2026, 3, 20));
    EXPECT_DOUBLE_EQ(*home.overdue_total, total_owed);
    EXPECT_EQ(*home.owing_flats, 4);
    EXPECT_DOUBLE_EQ(*home.collected_month, collected);

    double reminded = 0;
    for (const ReminderCandidate& c : PaymentRemindersService(CompanySession(*db, cid)).candidates(0, QStringLiteral("2026-03-20")))
        reminded += c.amount;
    EXPECT_DOUBLE_EQ(reminded, total_owed);

    const BillingReports reports(test_session(*db, cid));
    EXPECT_DOUBLE_EQ(reports.aging(QStringLiteral("2026-03-20")).total, total_owed);
    const double listed = reports.dues_register().total_outstanding;
    EXPECT_DOUBLE_EQ(listed, 10100.0) << "the register lists demands before A-3's advance";
    EXPECT_DOUBLE_EQ(round2(listed + by_flat.value(flats_[2]).own_balance), total_owed);

    EXPECT_DOUBLE_EQ(dues().maintenance_receipts(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31")),
                     collected);
    const CollectionSummary summary =
        reader().collection_summary(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
    ASSERT_FALSE(summary.by_mode.isEmpty());
    EXPECT_EQ(summary.by_mode[0].mode, QStringLiteral("RECEIPT"));
    EXPECT_DOUBLE_EQ(summary.by_mode[0].total, collected);
}

// The ledger is the whole story under accrual billing; an advance shows as
// such, and a day's figures leave later vouchers out.
TEST_F(FlatDuesTest, AccrualDuesAreTheLedgerAsOfTheDate)
{
    bill_three_months(QStringLiteral("ACCRUAL"));
    receive(ledger_of(flats_[0]), 1000, QStringLiteral("2026-01-15"));
    receive(ledger_of(flats_[1]), 3500, QStringLiteral("2026-03-10"));
    struct Case {
        const char* as_of;
        int flat;
        double owed;
        double advance;
    };
    for (const Case& c : {Case{"", 0, 2000, 0}, Case{"2026-01-31", 0, 0, 0}, Case{"2026-02-01", 0, 1000, 0},
                          Case{"", 1, 0, 500}, Case{"2026-03-09", 1, 3000, 0}, Case{"2025-12-31", 3, 0, 0}}) {
        SCOPED_TRACE(QStringLiteral("%1 flat %2").arg(QLatin1String(c.as_of)).arg(c.flat).toStdString());
        const FlatDues d = dues().for_flat(flats_[c.flat], QString::fromLatin1(c.as_of));
        EXPECT_DOUBLE_EQ(d.owed, c.owed);
        EXPECT_DOUBLE_EQ(d.advance, c.advance);
        EXPECT_DOUBLE_EQ(d.open_demands, 0.0);
    }
}

// A demand converted after the day was still owed on it; part payments on a
// written-off demand stay with that demand and are no advance.
TEST_F(FlatDuesTest, ProformaDuesAsOfADateAndAfterAWriteOff)
{
    bill_three_months(QStringLiteral("PROFORMA"));
    const qint64 jan = demand(flats_[0], QStringLiteral("2026-01"));
    svc->acting_for(manager).dues().record_payment(jan, 1000, QStringLiteral("2026-02-10"), bank);
    EXPECT_DOUBLE_EQ(dues().for_flat(flats_[0], QStringLiteral("2026-02-09")).owed, 2000.0);
    EXPECT_DOUBLE_EQ(dues().for_flat(flats_[0], QStringLiteral("2026-02-10")).owed, 1000.0);
    EXPECT_DOUBLE_EQ(dues().for_flat(flats_[0]).owed, 2000.0);

    const qint64 feb = demand(flats_[1], QStringLiteral("2026-02"));
    svc->acting_for(manager).dues().record_payment(feb, 400, QStringLiteral("2026-02-10"), bank);
    svc->acting_for(manager).dues().write_off(feb, QStringLiteral("left"));
    const FlatDues d = dues().for_flat(flats_[1]);
    EXPECT_DOUBLE_EQ(d.owed, 2000.0);
    EXPECT_DOUBLE_EQ(d.advance, 0.0);
    EXPECT_DOUBLE_EQ(d.own_balance, 0.0);
}

// The part payments the receivables hold back and the note under them count
// the open demands only: a part-paid demand open, disputed or written off
// holds its payment (a written-off one is no longer open), one paid in full
// or cancelled holds nothing, a demand dated after the day none; the note
// leaves out an inactive flat, whose payments are still held.
TEST_F(FlatDuesTest, HeldPaymentsAndTheNoteCountTheOpenDemandsOnly)
{
    bill_three_months(QStringLiteral("PROFORMA"));
    pay(0, "2026-01", 300);
    pay(0, "2026-02", 1000);
    pay(1, "2026-01", 200);
    svc->acting_for(manager).dues().set_dispute(demand(flats_[1], QStringLiteral("2026-01")), true, QStringLiteral("meter"));
    pay(1, "2026-03", 100);
    pay(2, "2026-02", 400);
    svc->acting_for(manager).dues().write_off(demand(flats_[2], QStringLiteral("2026-02")), QStringLiteral("left"));
    svc->acting_for(manager).dues().cancel(demand(flats_[2], QStringLiteral("2026-03")), QStringLiteral("billed twice"));
    pay(3, "2026-03", 250);
    flats().deactivate_flat(flats_[3]);

    const QString before_march =
        QDate::fromString(scalar(QStringLiteral("SELECT invoice_date FROM rwa_invoices WHERE id = ?"),
                                 {demand(flats_[0], QStringLiteral("2026-03"))})
                              .toString(),
                          Qt::ISODate)
            .addDays(-1)
            .toString(Qt::ISODate);
    struct Held {
        QString as_of;
        double a1, a2, a3, a4;
    };
    for (const Held& h : {Held{QString(), 300, 300, 400, 250}, Held{before_march, 300, 200, 400, 0}}) {
        SCOPED_TRACE(h.as_of.toStdString());
        QHash<qint64, double> expected;
        for (const auto& [flat, amount] : {std::pair{0, h.a1}, {1, h.a2}, {2, h.a3}, {3, h.a4}})
            if (amount > 0)
                expected.insert(ledger_of(flats_[flat]), amount);
        EXPECT_EQ(dues().demand_payments_by_ledger(h.as_of), expected);
    }
    // Open on active flats: A-1 700 of January and March, A-2 800 (disputed)
    // and February and 900, A-3 January.
    EXPECT_EQ(dues().unbooked_demands_note(),
              QStringLiteral("Not counted: %1 of open proforma demands on 3 flat(s), booked only when paid (see "
                             "Billing \u203A Dues)")
                  .arg(fmt_money(1700 + 2700 + 1000)));
    // Both read the demands once while the file stands still; a payment
    // after them shows in both.
    pay(0, "2026-03", 100);
    EXPECT_EQ(dues().demand_payments_by_ledger().value(ledger_of(flats_[0])), 400.0);
    EXPECT_EQ(dues().unbooked_demands_note(),
              QStringLiteral("Not counted: %1 of open proforma demands on 3 flat(s), booked only when paid (see "
                             "Billing \u203A Dues)")
                  .arg(fmt_money(1700 + 2700 + 1000 - 100)));
}

// Every flat's figures are kept between reads while the file stands still:
// each kind of change to it (a posting here, a commit on another thread's
// connection, a write inside a transaction and its rollback) shows at once,
// and they agree with one flat's own read, which is never kept.
TEST_F(FlatDuesTest, TheKeptFiguresFollowEveryChangeToTheFile)
{
    bill_three_months(QStringLiteral("PROFORMA"));
    const qint64 a2 = ledger_of(flats_[1]);
    const auto agrees = [&](double a2_owed) {
        const QHash<qint64, FlatDues> all = dues().for_flats();
        ASSERT_EQ(all.size(), flats_.size());
        for (qint64 flat : flats_) {
            const FlatDues one = dues().for_flat(flat);
            EXPECT_DOUBLE_EQ(all.value(flat).owed, one.owed) << flat;
            EXPECT_DOUBLE_EQ(all.value(flat).advance, one.advance) << flat;
            EXPECT_DOUBLE_EQ(all.value(flat).own_balance, one.own_balance) << flat;
        }
        EXPECT_DOUBLE_EQ(all.value(flats_[1]).owed, a2_owed);
        EXPECT_DOUBLE_EQ(dues().totals().owed, round2(3 * 3000.0 + a2_owed));
    };
    agrees(3000.0);
    agrees(3000.0);
    struct Step {
        const char* what;
        std::function<void()> change;
        double a2_owed;
    };
    const QVector<Step> steps{
        {"a receipt posted here", [&] { receive(a2, 500); }, 2500.0},
        {"an opening committed on another thread",
         [&] {
             std::thread other([&] {
                 const Database there = *db;
                 there.execute(QStringLiteral("UPDATE ledgers SET opening_balance = 200, opening_type = 'Dr' "
                                              "WHERE id = ?"),
                               {a2});
                 there.commit();
                 there.close();
             });
             other.join();
         },
         2700.0},
        {"a write inside a transaction",
         [&] { db->execute(QStringLiteral("UPDATE ledgers SET opening_balance = 0 WHERE id = ?"), {a2}); }, 2500.0},
        {"its rollback", [&] { db->rollback(); }, 2700.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        agrees(step.a2_owed);
    }
}

// A read as of a date agrees with one flat's own read as of it, whether
// the books hold nothing after the date (it reads as every date) or a
// receipt, a demand or a demand's conversion dated after it.
TEST_F(FlatDuesTest, AllFlatsAsOfADateAgreeWithEachFlatsOwnRead)
{
    bill_three_months(QStringLiteral("PROFORMA"));
    receive(ledger_of(flats_[1]), 500, QStringLiteral("2026-03-10"));
    const QString end_of_march = QStringLiteral("2026-03-31");
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const QVector<Step> steps{
        {"nothing after the date", [] {}},
        {"a receipt after it", [&] { receive(ledger_of(flats_[2]), 300, QStringLiteral("2026-04-05")); }},
        {"a demand after it", [&] { ASSERT_EQ(svc->acting_for(manager).run_period(QStringLiteral("2026-04"), poster()).status, "OK"); }},
        {"a conversion after it",
         [&] {
             svc->acting_for(manager).dues().record_payment(demand(flats_[3], QStringLiteral("2026-01")), 1000, QStringLiteral("2026-04-10"), bank);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (const QString& date : {end_of_march, QString()}) {
            const QHash<qint64, FlatDues> all = dues().for_flats(std::nullopt, date);
            for (qint64 flat : flats_) {
                const FlatDues one = dues().for_flat(flat, date);
                EXPECT_DOUBLE_EQ(all.value(flat).owed, one.owed) << date.toStdString() << " " << flat;
                EXPECT_DOUBLE_EQ(all.value(flat).own_balance, one.own_balance) << date.toStdString() << " " << flat;
                EXPECT_DOUBLE_EQ(all.value(flat).open_payable, one.open_payable) << date.toStdString() << " " << flat;
            }
        }
    }
    EXPECT_DOUBLE_EQ(dues().for_flat(flats_[3], end_of_march).owed, 3000.0);
    EXPECT_DOUBLE_EQ(dues().for_flat(flats_[3]).owed, 3000.0);
}

} // namespace
