// Billing runs through the real posters and posting core.

#include "tests/app/services/billing_fixture.h"

// Bills three flats for a period and reads the outcome back from invoices, vouchers, run rows and
// the schedule's cursor. A test sets up a schedule, then calls run_period with a poster, which
// writes the voucher for one flat and returns its id. RunOptions narrows the run to some flats,
// overrides the amount or turns off the skipping of flats already billed. The run's status then
// bears on the cursor, and the cursor together with the run rows decides which periods are still
// due.
class BillingRunTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        // Flats are billed in text order of their numbers, where "A-10" comes before "A-9" because
        // 1 sorts before 9. Expected numbers, messages and progress steps in the tests below rely
        // on the order a, b, c.
        a = add_flat(QStringLiteral("A-10"));
        b = add_flat(QStringLiteral("A-9"));
        c = add_flat(QStringLiteral("B-1"));
    }
    // Reads the schedule afresh at each call, so it shows what the last run stored. It is empty
    // until a run has moved it.
    QString cursor() const { return svc->get_schedule().last_run_period; }
    qint64 invoices_of(qint64 flat) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE flat_id = ?"), {flat});
    }
    // Makes a flat fail in an accrual run: without a ledger its voucher cannot be posted, and the
    // run reports "flat has no companion ledger".
    void drop_ledger(qint64 flat) { exec(QStringLiteral("UPDATE rwa_flats SET ledger_id = NULL WHERE id = ?"), {flat}); }

    qint64 a = 0, b = 0, c = 0;
};

TEST_F(BillingRunTest, AccrualRunPostsOneSalesVoucherPerFlatInFlatOrder)
{
    monthly(1000, QStringLiteral("2026-01"), 18);
    const RunSummary s = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster());
    EXPECT_EQ(s.status, "OK");
    EXPECT_EQ(s.invoices_created, 3);
    EXPECT_EQ(s.vouchers_posted, 3);
    EXPECT_TRUE(s.message.isEmpty());
    EXPECT_EQ(cursor(), "2026-01");

    const QVector<InvoiceRecord> rows = svc->billing.list_invoices(a);
    ASSERT_EQ(rows.size(), 1);
    const InvoiceRecord inv = rows[0];
    EXPECT_EQ(inv.invoice_number, "INV-0001") << "A-10 sorts before A-9";
    EXPECT_EQ(inv.doc_type, "TAX_INVOICE");
    EXPECT_EQ(inv.lifecycle, "BOOKED");
    EXPECT_EQ(inv.source, "AUTO");
    EXPECT_EQ(inv.period_from, "2026-01-01");
    EXPECT_EQ(inv.period_to, "2026-01-31");
    EXPECT_EQ(inv.narration, QStringLiteral("Maintenance charges \u2014 2026-01"));
    ASSERT_TRUE(inv.voucher_id);
    // The flat owes 1000 plus 18% tax, 1180. The income ledger below is credited with the untaxed
    // part alone, 3 × 1000 = 3000.
    EXPECT_DOUBLE_EQ(net(a), 1180.0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT reference FROM vouchers WHERE id = ?"), {*inv.voucher_id}).toString(),
              "AUTO-BILL 2026-01");
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT SUM(cr_amount) FROM voucher_lines WHERE ledger_id = ?"),
               {ledger_named(QStringLiteral("Maintenance Income"))})
            .toDouble(),
        3000.0);
}

TEST_F(BillingRunTest, ProformaRunRaisesDemandsWithoutVouchers)
{
    monthly(1000, QStringLiteral("2026-01"), 18, QStringLiteral("PROFORMA"));
    // A page without an engine can still raise demands.
    CompanySession unposted = svc->session();
    unposted.engine.reset();
    const VoucherPoster no_engine = make_voucher_poster(unposted);
    const RunSummary s = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), no_engine);
    EXPECT_EQ(s.status, "OK");
    EXPECT_EQ(s.vouchers_posted, 0);
    EXPECT_EQ(vouchers(), 0);
    const InvoiceRecord d = invoice(demand_of(a));
    EXPECT_EQ(d.invoice_number, "PI-0001");
    EXPECT_EQ(d.lifecycle, "RAISED");
    // Amount and tax are kept apart on the row: 18% of 1000 is 180, and payable() adds the two to
    // 1180.
    EXPECT_DOUBLE_EQ(d.amount, 1000.0);
    EXPECT_DOUBLE_EQ(d.gst_amount, 180.0);
    EXPECT_DOUBLE_EQ(d.payable(), 1180.0);
    EXPECT_FALSE(d.voucher_id);
}

TEST_F(BillingRunTest, SecondRunOfAPeriodSkipsBilledFlatsUnlessDedupIsOff)
{
    monthly(500);
    svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster());
    const RunSummary again = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster());
    // A run that finds every flat already billed still ends as OK, with nothing created.
    EXPECT_EQ(again.status, "OK");
    EXPECT_EQ(again.invoices_created, 0);
    EXPECT_EQ(invoices(), 3);
    RunOptions o;
    // With dedup off all three flats are billed a second time for the same period, which brings
    // the rows from 3 to 6.
    o.dedup = false;
    EXPECT_EQ(svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), o).invoices_created, 3);
    EXPECT_EQ(invoices(), 6);
}

// Decision: one flat's voucher and its document row are written together or
// not at all; the failed flat is logged and the rest of the run goes on.
TEST_F(BillingRunTest, AFailedFlatLeavesNothingBehind)
{
    monthly(500);
    drop_ledger(b);
    const VoucherPoster real = poster();
    // Posts c's voucher, then fails before its row is recorded.
    const VoucherPoster flaky = [&](const FlatListRow& f, double amt, const QString& n, const QString& p,
                                    const QString& d) {
        const qint64 id = real(f, amt, n, p, d);
        if (f.id == c)
            throw UserError(QStringLiteral("printer on fire"));
        return id;
    };
    const RunSummary s = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), flaky);
    // One billed flat out of three makes the run PARTIAL. The message joins the failures in flat
    // order with semicolons. b fails before anything is posted, while c fails with its voucher
    // already written, so c is the one that shows the voucher being taken back.
    EXPECT_EQ(s.status, "PARTIAL");
    EXPECT_EQ(s.invoices_created, 1);
    EXPECT_EQ(s.message, "Flat A-9: flat has no companion ledger; Flat B-1: printer on fire");
    EXPECT_EQ(vouchers(), 1) << "c's voucher went with its failed row";
    EXPECT_DOUBLE_EQ(net(c), 0.0);
    EXPECT_EQ(invoices_of(c), 0);
    EXPECT_EQ(svc->billing.next_invoice_number(), "INV-0002") << "no number is used by a failed flat";
}

// A run tells how many of its flats it has been through, a failed one too.
TEST_F(BillingRunTest, ARunCountsEveryFlatItHasBeenThrough)
{
    monthly(500);
    drop_ledger(b);
    QList<std::pair<int, int>> steps;
    RunOptions o;
    // Called once before the first flat with 0 of 3, then after each flat. Step 2 of 3 is A-9, the
    // flat that fails.
    o.progress = [&](int done, int total) { steps.append({done, total}); };
    EXPECT_EQ(svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), o).status, "PARTIAL");
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

// A run numbers its documents in turn, a flat that fails gives its number to
// the next, and the series' counter is left where a draw for each document
// would have left it: on a file whose counter is stored and on one whose
// counter the run starts.
TEST_F(BillingRunTest, ARunNumbersItsDocumentsInTurnAndLeavesTheCounterWhereSingleDrawsWould)
{
    // One row of expectations: the numbers a and c get and the one that is next after the run. b
    // has no column because its row is refused in all four cases.
    struct Case {
        const char* basis;
        bool counter_stored;
        const char* a_number;
        const char* c_number;
        const char* next;
    };
    for (const Case& k : {Case{"ACCRUAL", false, "INV-0001", "INV-0002", "INV-0003"},
                          Case{"ACCRUAL", true, "INV-0002", "INV-0003", "INV-0004"},
                          Case{"PROFORMA", false, "PI-0001", "PI-0002", "PI-0003"},
                          Case{"PROFORMA", true, "PI-0002", "PI-0003", "PI-0004"}}) {
        SCOPED_TRACE(QStringLiteral("%1, counter stored %2").arg(QLatin1String(k.basis)).arg(k.counter_stored).toStdString());
        const bool proforma = QLatin1String(k.basis) == QLatin1String("PROFORMA");
        // Both the rows and the stored counters go, because a series without a stored counter
        // starts after the numbers already in the table. Leftover rows would shift the numbers of
        // the next case.
        exec(QStringLiteral("DELETE FROM rwa_invoices"));
        exec(QStringLiteral("DELETE FROM rwa_settings WHERE key LIKE 'invoice_series.%'"));
        monthly(500, QStringLiteral("2026-01"), 0.0, QLatin1String(k.basis));
        const BillingService::Series series =
            proforma ? BillingService::Series::Proforma : BillingService::Series::TaxInvoice;
        // Draws one number that no document will carry and commits it, so the counter exists
        // before the run. The run then starts at 0002 instead of 0001, and the later numbers in
        // the case move up by one.
        if (k.counter_stored) {
            Transaction tx(*db);
            svc->billing.draw_number(series);
            tx.commit();
        }
        // Refuses b when its document row is inserted, with its number already part of that row.
        // That is later than a missing ledger would stop it, and it works for demands too, which
        // post no voucher. The number must still be free for c.
        exec(QStringLiteral("CREATE TRIGGER refuse_b BEFORE INSERT ON rwa_invoices WHEN NEW.flat_id = %1 "
                            "BEGIN SELECT RAISE(ABORT, 'paper jam'); END")
                 .arg(b));
        RunOptions o;
        o.dedup = false;
        const RunSummary s = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), o);
        // The next case creates a trigger of the same name, which would fail if this one were
        // still there.
        exec(QStringLiteral("DROP TRIGGER refuse_b"));
        EXPECT_EQ(s.invoices_created, 2);
        const auto number_of = [&](qint64 flat) {
            return scalar(QStringLiteral("SELECT invoice_number FROM rwa_invoices WHERE flat_id = ?"), {flat}).toString();
        };
        EXPECT_EQ(number_of(a), k.a_number);
        EXPECT_EQ(invoices_of(b), 0);
        EXPECT_EQ(number_of(c), k.c_number) << "the failed flat's number goes to the next";
        EXPECT_EQ(proforma ? svc->billing.next_pi_number() : svc->billing.next_invoice_number(), k.next);
        Transaction tx(*db);
        // Looking at the next number and drawing it must agree. This draw is committed as well,
        // but the next case starts by deleting the counter.
        EXPECT_EQ(svc->billing.draw_number(series), k.next) << "a draw after the run goes on from it";
        tx.commit();
    }
}

// Decision: a run is one unit; one that is cut off leaves nothing, and the
// next run picks up every flat.
TEST_F(BillingRunTest, ARunCutOffLeavesNothingAndTheNextRunPicksUpEveryFlat)
{
    monthly(500);
    // Blocks the row that records the run itself, not that of a flat. Such an error is not
    // collected into the message like a flat's failure: it leaves run_period as an exception, and
    // the invoices and vouchers of all three flats are undone with it.
    exec(QStringLiteral("CREATE TRIGGER refuse_runs BEFORE INSERT ON rwa_billing_runs "
                        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    EXPECT_THROW(svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster()), std::exception);
    EXPECT_EQ(invoices(), 0);
    EXPECT_EQ(vouchers(), 0);
    // The trigger has to go before the next run can store its row. That run skips flats already
    // billed, so billing 3 shows that no flat still counts as billed.
    exec(QStringLiteral("DROP TRIGGER refuse_runs"));
    EXPECT_EQ(svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster()).invoices_created, 3);
}

// Decision: the cursor advances only on "OK" and never backwards, so the
// flats of a PARTIAL period are offered again.
TEST_F(BillingRunTest, CursorAdvancesOnlyOnOkAndPartialPeriodsStayDue)
{
    monthly(500, QStringLiteral("2026-01"));
    // Read before drop_ledger clears it, so that the same ledger can be given back to b further
    // down.
    const qint64 b_ledger = ledger_of(b);
    drop_ledger(b);
    EXPECT_EQ(svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster()).status, "PARTIAL");
    EXPECT_TRUE(cursor().isEmpty());
    exec(QStringLiteral("UPDATE rwa_flats SET ledger_id = ? WHERE id = ?"), {b_ledger, b});
    EXPECT_EQ(svc->acting_for(manager).run_period(QStringLiteral("2026-02"), poster()).status, "OK");
    EXPECT_TRUE(cursor().isEmpty()) << "2026-01 is still open";
    // February has its own OK run and is not offered again, although the cursor has not moved.
    // January is still offered because its run was PARTIAL.
    EXPECT_EQ(svc->due_periods(QDate(2026, 2, 10)), QStringList{"2026-01"});

    const RunSummary retry = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster());
    EXPECT_EQ(retry.status, "OK");
    EXPECT_EQ(retry.invoices_created, 1) << "only the flat that failed is billed again";
    // Closing January carries the cursor over February as well, since that month was already done:
    // it goes from empty straight to 2026-02.
    EXPECT_EQ(cursor(), "2026-02");
    EXPECT_TRUE(svc->due_periods(QDate(2026, 2, 10)).isEmpty());

    RunOptions again;
    again.dedup = false;
    svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), again);
    EXPECT_EQ(cursor(), "2026-02") << "never backwards";
}

// Decision: a scoped run that had failures reports them.
TEST_F(BillingRunTest, ScopedRunReportsItsFailures)
{
    monthly(500);
    drop_ledger(a);
    RunOptions o;
    o.flat_ids = QVector<qint64>{a, b};
    const RunSummary s = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), o);
    // A run limited to named flats ends as MANUAL even when one of them fails, so the message is
    // where the failure shows. The same text is stored with the run, and the cursor stays where it
    // was.
    EXPECT_EQ(s.status, "MANUAL");
    EXPECT_EQ(s.invoices_created, 1);
    EXPECT_EQ(s.message, "Flat A-10: flat has no companion ledger");
    EXPECT_EQ(svc->list_runs().first().message, s.message);
    EXPECT_TRUE(cursor().isEmpty());
}

// Decision: ad-hoc (custom-amount) bills do not stop the schedule's own bill
// of the period; a manual bill at the scheduled rate lands on the schedule's
// grid, so the schedule's run skips it.
TEST_F(BillingRunTest, AdHocBillsAreIgnoredByTheScheduleAndScheduledBillsSnapToItsGrid)
{
    schedule({{QStringLiteral("enabled"), 1},
              {QStringLiteral("frequency"), QStringLiteral("QUARTERLY")},
              {QStringLiteral("default_amount"), 3000},
              {QStringLiteral("anchor_period"), QStringLiteral("2025-11")}});
    RunOptions diwali;
    diwali.flat_ids = QVector<qint64>{a};
    // The custom amount makes this an ad-hoc bill. It covers the same period as the scheduled run
    // below but does not count as that period's bill, so a ends up with two invoices.
    diwali.amount_override = 250;
    diwali.narration_override = QStringLiteral("Diwali fund");
    svc->acting_for(manager).run_period(QStringLiteral("2025-11"), poster(), diwali);

    RunOptions by_hand;
    by_hand.flat_ids = QVector<qint64>{b};
    const RunSummary manual = svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), by_hand);
    EXPECT_EQ(manual.period, "2025-11") << "January lies in the quarter that starts in November";
    EXPECT_EQ(svc->billing.list_invoices(b).first().period_from, "2025-11-01");

    const RunSummary scheduled = svc->acting_for(manager).run_period(QStringLiteral("2025-11"), poster());
    EXPECT_EQ(scheduled.invoices_created, 2) << "a (ad-hoc only) and c; b was billed by hand";
    EXPECT_EQ(invoices_of(a), 2);
    EXPECT_EQ(invoices_of(b), 1);
}

TEST_F(BillingRunTest, ScopedRunBillsExcludedFlatsAndEmptyScopeBillsNobody)
{
    monthly(500);
    FlatBillingFields out;
    // Exclusion takes a flat out of runs over the whole society, which leaves 2 of 3 in the
    // preview. Naming the flat in flat_ids overrides it, and it is billed.
    out.exclude = true;
    svc->acting_for(manager).save_flat_billing(a, out);
    EXPECT_EQ(svc->preview_period(QStringLiteral("2026-01")).flat_count, 2);
    RunOptions scoped;
    scoped.flat_ids = QVector<qint64>{a};
    EXPECT_EQ(svc->preview_period(QStringLiteral("2026-01"), scoped).lines.first().flat_no, "A-10");
    EXPECT_EQ(svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster(), scoped).invoices_created, 1);
    // An empty list is not the same as no list: leaving flat_ids unset bills the flats that are
    // not excluded, while an empty list bills none.
    scoped.flat_ids = QVector<qint64>{};
    const RunSummary none = svc->acting_for(manager).run_period(QStringLiteral("2026-02"), poster(), scoped);
    EXPECT_EQ(none.status, "MANUAL");
    EXPECT_EQ(none.invoices_created, 0);
}

TEST_F(BillingRunTest, PreviewDueListsEveryDuePeriodAndRunDueBillsThem)
{
    monthly(400, QStringLiteral("2026-01"));
    const QVector<BillingPreview> previews = svc->preview_due(QDate(2026, 2, 1));
    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews[1].period, "2026-02");
    // Three flats at 400 make 1200. The preview works this out without writing any invoice, as the
    // next check shows.
    EXPECT_DOUBLE_EQ(previews[1].total, 1200.0);
    EXPECT_EQ(invoices(), 0);
    const QVector<RunSummary> runs = svc->acting_for(manager).run_due(poster(), QDate(2026, 2, 1));
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(cursor(), "2026-02");
    EXPECT_EQ(svc->list_runs().size(), 2);
    EXPECT_TRUE(svc->due_periods(QDate(2026, 2, 1)).isEmpty());
}

TEST_F(BillingRunTest, RunsRefuseUsersWithoutAccountsRightsAndBadAmounts)
{
    monthly(500);
    // The empty poster is never called, because the user's rights are checked before anything is
    // posted.
    EXPECT_EQ(user_error_of([&] { svc->acting_for(auditor).run_period(QStringLiteral("2026-01"), {}); }),
              "You do not have permission to run billing.");
    RunOptions nan;
    nan.amount_override = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(user_error_of([&] { svc->acting_for(manager).run_period(QStringLiteral("2026-01"), {}, nan); }),
              "The amount must be a finite number, not NaN.");
    RunOptions huge;
    // 1e14 is finite but has 15 digits before the decimal point, two more than allowed. Like the
    // other refusals here it comes before any writing, so not even a run row is left.
    huge.amount_override = 1e14;
    EXPECT_EQ(user_error_of([&] { svc->acting_for(manager).run_period(QStringLiteral("2026-01"), {}, huge); }),
              "The amount is larger than the books can hold (at most 13 digits before the decimal point).");
    EXPECT_EQ(invoices(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_billing_runs")), 0);
}

TEST_F(BillingRunTest, IncomeLedgerIsFoundByExactNameOrCreatedUnderAnIncomeGroup)
{
    // The first call creates the ledger and the second finds it by name, so both give the same id.
    const qint64 id = ensure_maintenance_income_ledger(*db, *tree, cid);
    EXPECT_EQ(scalar(QStringLiteral("SELECT g.name FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                    "WHERE l.id = ?"),
                     {id})
                  .toString(),
              "Direct Income");
    EXPECT_EQ(ensure_maintenance_income_ledger(*db, *tree, cid), id);
    const VoucherPoster fee = fee_poster();
    const FlatListRow flat = reader().list_flats().first();
    // The fee poster has the same signature as the billing one but marks its vouchers LATE-FEE
    // instead of AUTO-BILL, followed by the period.
    const qint64 v = fee(flat, 150, QStringLiteral("Late"), QStringLiteral("2026-01"), QStringLiteral("2026-01-15"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT reference FROM vouchers WHERE id = ?"), {v}).toString(),
              "LATE-FEE 2026-01");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM voucher_lines WHERE voucher_id = ?"), {v}), 2);
}
