// Late fees: cutoffs, assessment, charge runs.

#include "app/services/register/flat_dues.h"
#include "tests/app/services/billing_fixture.h"

// Each test starts with three flats owing nothing and no period billed. A bill is 1000 a flat,
// dated the 5th; a flat still owing at least 50 after the 15th is charged a fixed 100. Tests that
// need other terms call schedule() with just the keys that change.
class LateFeesTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        a = add_flat(QStringLiteral("A-1"));
        b = add_flat(QStringLiteral("A-2"));
        c = add_flat(QStringLiteral("A-3"));
        // Billed on the 5th, fees after 10 days of grace.
        schedule({{QStringLiteral("enabled"), 1},
                  {QStringLiteral("default_amount"), 1000},
                  {QStringLiteral("anchor_period"), QStringLiteral("2026-01")},
                  {QStringLiteral("day_of_month"), 5},
                  {QStringLiteral("late_fee_enabled"), 1},
                  {QStringLiteral("late_fee_value"), 100},
                  {QStringLiteral("late_fee_grace_days"), 10},
                  {QStringLiteral("late_fee_min_dues"), 50}});
    }
    // Billed on its billing day.
    void bill(const QString& period)
    {
        // The run's own day is set to the period's invoice date, so a test can bill January,
        // February and March in turn without the real clock deciding what is due.
        RunOptions o;
        o.today = QDate::fromString(svc->invoice_date_for(period), Qt::ISODate);
        ASSERT_EQ(svc->acting_for(manager).run_period(period, poster(), o).status, "OK");
    }
    void receive(qint64 flat, double amount, const QString& date)
    {
        // The bank is debited and the flat's ledger credited directly. The receipt names no bill
        // or demand, unlike record_payment, which is given the demand it pays.
        post(QStringLiteral("RECEIPT"), date, {{bank, amount, 0}, {ledger_of(flat), 0, amount}});
    }
    QList<qint64> charged(const QString& period) const
    {
        // Reads the charge rows themselves, not a run's summary, so a test sees which flats were
        // charged and not just how many. The list is empty when the period has no charge.
        QList<qint64> out;
        for (const Row& r : db->execute(QStringLiteral("SELECT flat_id FROM rwa_late_fees WHERE period = ? "
                                                       "ORDER BY flat_id"),
                                        {period})
                                .rows())
            out << r[0].toLongLong();
        return out;
    }
    qint64 a = 0, b = 0, c = 0;
};

TEST_F(LateFeesTest, CutoffAndFeeRules)
{
    // The cutoff is the billing day plus the grace days: 5 April and 10 days give the 15th.
    EXPECT_EQ(svc->dues().late_fee_cutoff_date(QStringLiteral("2025-04")), "2025-04-15");
    // Only the billing day changes and the 10 grace days stay, so 28 December runs over the year's
    // end to 7 January.
    schedule({{QStringLiteral("day_of_month"), 28}});
    EXPECT_EQ(svc->dues().late_fee_cutoff_date(QStringLiteral("2025-12")), "2026-01-07");
    BillingSchedule s = svc->get_schedule();
    // These edits touch the local copy, not the stored schedule. 1.5 percent of 1234.56 is
    // 18.5184, rounded to paise as 18.52.
    s.late_fee_type = QStringLiteral("percent");
    s.late_fee_value = 1.5;
    EXPECT_DOUBLE_EQ(DuesService::compute_late_fee(s, 1234.56), 18.52);
    // Any type but "percent" asserted here falls to the fixed amount, whatever is owed: 100 on a
    // rest of 1.0. The minimum of 50 is not applied by this function; the assessment leaves such
    // flats out.
    s.late_fee_type = QStringLiteral("other");
    s.late_fee_value = 100;
    EXPECT_DOUBLE_EQ(DuesService::compute_late_fee(s, 1.0), 100.0);
    EXPECT_EQ(DuesService::resolve_late_fee_narration(s, QStringLiteral("2026-01")),
              QStringLiteral("Late fee on overdue maintenance \u2014 2026-01"));
}

// Decision: fees only for periods that were billed and whose cutoff has
// passed; a late-fee run never marks a period billed.
TEST_F(LateFeesTest, FeesOnlyForBilledPeriodsPastTheirCutoff)
{
    // 20 February is past the cutoffs of both January and February, so only the lack of a bill can
    // keep the list empty.
    EXPECT_TRUE(svc->dues().assess_late_fees_due(QDate(2026, 2, 20)).isEmpty()) << "nothing billed yet";
    EXPECT_EQ(svc->dues().assess_late_fees(QStringLiteral("2026-01"), QDate(2026, 2, 20)).flat_count, 0);
    // With no assessment handed in, a run for an unbilled period is refused with a user error. The
    // check on due_periods below shows that the refusal leaves January still to be billed.
    EXPECT_FALSE(user_error_of([&] {
                     svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), std::nullopt,
                                        QDate(2026, 2, 20));
                 }).isEmpty());
    EXPECT_EQ(svc->due_periods(QDate(2026, 2, 20)), (QStringList{"2026-01", "2026-02"}));

    bill(QStringLiteral("2026-01"));
    receive(b, 1000, QStringLiteral("2026-01-10"));
    receive(c, 960, QStringLiteral("2026-01-10")); // 40 left: under the minimum
    EXPECT_TRUE(svc->dues().assess_late_fees_due(QDate(2026, 1, 15)).isEmpty()) << "the cutoff, the last day of grace, is the 15th";
    const QVector<LateFeeAssessment> due = svc->dues().assess_late_fees_due(QDate(2026, 1, 16));
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due[0].period, "2026-01");
    ASSERT_EQ(due[0].flat_count, 1);
    EXPECT_EQ(due[0].lines[0].flat_id, a);
    EXPECT_DOUBLE_EQ(due[0].lines[0].outstanding, 1000.0);

    const RunSummary run = svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), due[0],
                                              QDate(2026, 1, 16));
    EXPECT_EQ(run.status, "OK");
    EXPECT_EQ(run.charges_created, 1);
    EXPECT_EQ(run.vouchers_posted, 1);
    // The bill of 1000 and the fixed fee of 100, both on the flat's ledger.
    EXPECT_DOUBLE_EQ(net(a), 1100.0);
    EXPECT_TRUE(svc->dues().assess_late_fees_due(QDate(2026, 1, 20)).isEmpty()) << "charged periods drop out";
    // The old assessment is handed in again on purpose. It still names flat a, so the zero below
    // has to come from the run finding the charge already made, not from an empty list.
    const RunSummary again = svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), due[0],
                                                QDate(2026, 1, 20));
    EXPECT_EQ(again.charges_created, 0) << "one charge per flat and period";
}

// The look over every period billed reports each one it has looked at, and
// a stop asked ends it before the next with nothing handed over.
TEST_F(LateFeesTest, TheLookOverEveryPeriodReportsItsStepsAndStops)
{
    for (const char* p : {"2026-01", "2026-02", "2026-03"})
        bill(QString::fromLatin1(p));
    const QDate today(2026, 3, 10); // March's cutoff is still ahead
    QList<std::pair<int, int>> steps;
    const QVector<LateFeeAssessment> due =
        svc->dues().assess_late_fees_due(today, CancelToken(), [&](int done, int total) { steps.append({done, total}); });
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due[1].period, "2026-02");
    // Steps count periods looked at, not assessments found: March is reported as the third
    // although it yields none.
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    // The stop is asked from within the first progress call, so it is noticed before the second of
    // the three periods. It ends in a user error, so the caller gets no partial list it could
    // mistake for a full one.
    const CancelToken stop;
    int heard = 0;
    const QString refusal = user_error_of([&] {
        svc->dues().assess_late_fees_due(today, stop, [&](int, int) {
            ++heard;
            stop.cancel();
        });
    });
    EXPECT_EQ(refusal, "The late-fee assessment was stopped before it finished.");
    EXPECT_EQ(heard, 1);
}

// A charge run tells how many of the assessment's flats it has been through,
// the ones it passes over too.
TEST_F(LateFeesTest, AChargeRunCountsEveryFlatOfItsAssessment)
{
    bill(QStringLiteral("2026-01"));
    receive(b, 1000, QStringLiteral("2026-01-10"));
    const LateFeeAssessment due = svc->dues().assess_late_fees(QStringLiteral("2026-01"), QDate(2026, 2, 1));
    ASSERT_EQ(due.flat_count, 2);
    QList<std::pair<int, int>> steps;
    svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), due, QDate(2026, 2, 1),
                       [&](int done, int total) { steps.append({done, total}); });
    // A charge run also reports 0 of 2 before its first flat, whereas the look over the periods
    // starts at 1 of 3.
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    steps.clear();
    svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), due, QDate(2026, 2, 1),
                       [&](int done, int total) { steps.append({done, total}); });
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}})) << "each already charged";
}

// Under proforma billing a demand is not in the ledger until it is paid, so
// the fee reads what the flat owed on the cutoff: its open demands less the
// credit not yet applied to them.
TEST_F(LateFeesTest, ProformaDemandsLeftOpenPastTheGraceAreCharged)
{
    // Added before bill() so that this flat gets a January demand too.
    const qint64 d = add_flat(QStringLiteral("A-4"));
    // Grace grows to 15 days here, which puts January's cutoff on the 20th; both payments and the
    // advance fall before it.
    schedule({{QStringLiteral("billing_basis"), QStringLiteral("PROFORMA")},
              {QStringLiteral("late_fee_grace_days"), 15}});
    bill(QStringLiteral("2026-01"));
    const auto pay = [&](qint64 flat, double amount) {
        svc->acting_for(manager).dues().record_payment(demand_of(flat), amount, QStringLiteral("2026-01-10"), bank);
    };
    pay(b, 1000);                                   // converted: owes nothing
    pay(c, 960);                                    // 40 left: under the minimum
    receive(d, 1000, QStringLiteral("2026-01-06")); // an advance that covers the demand
    const QDate today(2026, 3, 23);                 // the demands are 77 days old
    const QVector<LateFeeAssessment> due = svc->dues().assess_late_fees_due(today);
    ASSERT_EQ(due.size(), 1);
    ASSERT_EQ(due[0].flat_count, 1);
    EXPECT_EQ(due[0].lines[0].flat_id, a);
    EXPECT_DOUBLE_EQ(due[0].lines[0].outstanding, 1000.0);
    EXPECT_DOUBLE_EQ(due[0].lines[0].fee, 100.0);

    EXPECT_EQ(svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), due[0], today).charges_created, 1);
    // Read through FlatDuesService and not net(), since the open demand of 1000 is not in the
    // ledger: owed adds it to the fee of 100.
    EXPECT_DOUBLE_EQ(FlatDuesService(*db, cid).for_flat(a).owed, 1100.0) << "the fee is owed beside the demand";
}

// Decision: a combined run charges what the user confirmed, never a fee on
// the bill it has just raised.
TEST_F(LateFeesTest, ACombinedRunChargesWhatWasConfirmed)
{
    bill(QStringLiteral("2026-01"));
    // Half of a's bill is left unpaid.
    receive(a, 500, QStringLiteral("2026-01-06"));
    receive(b, 1000, QStringLiteral("2026-01-06"));
    receive(c, 1000, QStringLiteral("2026-01-06"));
    const QVector<LateFeeAssessment> confirmed = svc->dues().assess_late_fees_due(QDate(2026, 2, 20));
    ASSERT_EQ(confirmed.size(), 1);
    ASSERT_EQ(confirmed[0].flat_count, 1);
    // Moving the anchor past January hides its unpaid bill from the assessment. It is put back
    // before the runs below, which work on January again.
    schedule({{QStringLiteral("anchor_period"), QStringLiteral("2026-02")}});
    EXPECT_TRUE(svc->dues().assess_late_fees_due(QDate(2026, 2, 20)).isEmpty()) << "January lies before the schedule";
    schedule({{QStringLiteral("anchor_period"), QStringLiteral("2026-01")}});

    // The run then bills a member by hand, dated inside January's cutoff.
    RunOptions by_hand;
    // After this bill b owes 700 dated 8 January, within the cutoff of the 15th and above the
    // minimum of 50. A fresh assessment could therefore name b; handing over the confirmed one
    // keeps the charge to a alone.
    by_hand.flat_ids = QVector<qint64>{b};
    by_hand.amount_override = 700;
    by_hand.invoice_date_override = QStringLiteral("2026-01-08");
    svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), by_hand);
    svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), confirmed[0], QDate(2026, 2, 20));
    EXPECT_EQ(charged(QStringLiteral("2026-01")), QList<qint64>{a});
    EXPECT_EQ(svc->due_periods(QDate(2026, 2, 20)), QStringList{"2026-02"});
}

// Decision: a flat's fee voucher and its charge row are one unit.
TEST_F(LateFeesTest, AFlatWhoseChargeCannotBeWrittenKeepsNoVoucher)
{
    bill(QStringLiteral("2026-01"));
    // The trigger fails the insert for b alone. The flat's id is written into the text because
    // SQLite takes no bound parameters inside a trigger.
    exec(QStringLiteral("CREATE TRIGGER refuse_b BEFORE INSERT ON rwa_late_fees WHEN NEW.flat_id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'no room'); END")
             .arg(b));
    // Without a ledger c has nowhere for a fee to be posted. It gets no charge, and the run's
    // message does not mention it.
    exec(QStringLiteral("UPDATE rwa_flats SET ledger_id = NULL WHERE id = ?"), {c});
    const LateFeeAssessment before = svc->dues().assess_late_fees(QStringLiteral("2026-01"), QDate(2026, 2, 1));
    const RunSummary run = svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), before,
                                              QDate(2026, 2, 1));
    // One flat's failure does not undo the others: a keeps its charge, b is named in the message
    // with the database's own reason, and the run is recorded as PARTIAL.
    EXPECT_EQ(run.status, "PARTIAL");
    EXPECT_EQ(run.charges_created, 1);
    EXPECT_EQ(run.message, "Flat A-2: no room");
    // A voucher left behind without its charge row would show here as 1100, and as a second
    // journal below.
    EXPECT_DOUBLE_EQ(net(b), 1000.0) << "b's fee voucher went with its charge row";
    EXPECT_EQ(vouchers(QStringLiteral("JOURNAL")), 1);
    EXPECT_EQ(svc->list_runs().first().kind, "LATE_FEE");
}

TEST_F(LateFeesTest, RuleOffChargesNobodyButRecordsTheRun)
{
    bill(QStringLiteral("2026-01"));
    // Switched off only after billing, with all three flats owing 1000 well past the cutoff, so
    // the rule alone explains why nobody is charged.
    schedule({{QStringLiteral("late_fee_enabled"), 0}});
    EXPECT_TRUE(svc->dues().assess_late_fees_due(QDate(2026, 3, 1)).isEmpty());
    // The period is billed, so unlike the refused run on an unbilled one this ends as OK with no
    // charges, and still writes its row in rwa_billing_runs.
    const RunSummary run = svc->acting_for(manager).dues().run_late_fees(QStringLiteral("2026-01"), fee_poster(), std::nullopt,
                                              QDate(2026, 3, 1));
    EXPECT_EQ(run.status, "OK");
    EXPECT_EQ(run.charges_created, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_runs WHERE kind = 'LATE_FEE'")), 1);
}
