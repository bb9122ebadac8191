// Disputes, reductions and their approval, write-offs and cancellations.

#include "tests/app/services/billing_fixture.h"

// Exercises the operations that change a demand without a payment: reductions applied at once or
// held, their approval or rejection, disputes, write-offs and cancellations. Each test starts from
// one fresh demand of 1000 without GST, so the outstanding amount is 1000 less payments and
// applied reductions. Calls go through the service acting for a named user, and results are read
// back from the stored invoice and its adjustment rows. Reductions depend on the schedule in force
// when they are asked for, so tests set it before calling adjust.
class DemandAdjustmentsTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        a = add_flat(QStringLiteral("A-1"));
        d = raise_demand(a, 1000); // no GST: payable 1000
    }
    void pay(double amount)
    {
        svc->acting_for(manager).dues().record_payment(d, amount, QStringLiteral("2026-02-10"), bank);
    }
    // Reads the stored invoice again on each call, so it shows what an operation saved rather than
    // what it returned.
    double payable() const { return invoice(d).payable(); }
    qint64 a = 0, d = 0;
};

TEST_F(DemandAdjustmentsTest, ReductionsApplyAtOnceWithinTheOutstanding)
{
    // Leaves 600 outstanding: 600.01 is refused and exactly 600 is accepted, which brings the
    // payable down to the 400 already paid.
    pay(400);
    EXPECT_EQ(user_error_of([&] { svc->acting_for(manager).dues().adjust(d, QStringLiteral("waiver"), 600.01); }),
              "adjustment exceeds the outstanding amount");
    const AdjustmentResult r = svc->acting_for(manager).dues().adjust(d, QStringLiteral("waiver"), 600, QStringLiteral("hardship"));
    EXPECT_EQ(r.status, "APPLIED");
    EXPECT_DOUBLE_EQ(*r.settled_amount, 400.0);
    EXPECT_EQ(invoice(d).lifecycle, "RAISED") << "nothing left to pay does not close the demand";
    // The type was passed in lower case and is stored in upper case, with the acting user's name
    // as creator.
    EXPECT_EQ(scalar(QStringLiteral("SELECT type || '/' || created_by FROM rwa_invoice_adjustments WHERE id = ?"),
                     {r.adjustment_id})
                  .toString(),
              "WAIVER/manager");
    // Demand 9999 does not exist, yet the error is about the type, so the type is checked before
    // the demand is looked up.
    EXPECT_EQ(user_error_of([&] { svc->acting_for(manager).dues().adjust(9999, QStringLiteral("LATE_FEE"), 1); }),
              "adjust() handles ('WAIVER', 'CONCESSION', 'SETTLEMENT')");
    EXPECT_EQ(user_error_of([&] {
                  svc->acting_for(manager).dues().adjust(d, QStringLiteral("WAIVER"), std::numeric_limits<double>::infinity());
              }),
              "The adjustment amount must be a finite number, not infinity.");
    // The size limit is reported rather than the outstanding amount, although 1e300 exceeds both.
    EXPECT_EQ(user_error_of([&] { svc->acting_for(manager).dues().adjust(d, QStringLiteral("WAIVER"), 1e300); }),
              "The adjustment amount is larger than the books can hold (at most 13 digits before the decimal point).");
}

// One row of the hold rule: the approval flag, the cap, the amount asked for and the status
// expected.
struct HoldCase {
    bool flag;
    double cap;
    double amount;
    const char* status;
};

// Inherits the demand fixture, so SetUp gives each case its own demand of 1000 and no case sees
// another's reduction.
class HoldRuleTest : public DemandAdjustmentsTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldRuleTest, HeldByTheFlagOrTheCap)
{
    const HoldCase& c = GetParam();
    schedule({{QStringLiteral("waiver_requires_approval"), int(c.flag)}, {QStringLiteral("waiver_cap_amount"), c.cap}});
    const AdjustmentResult r = svc->acting_for(manager).dues().adjust(d, QStringLiteral("CONCESSION"), c.amount);
    EXPECT_EQ(r.status, QString::fromLatin1(c.status));
    // A held reduction must not touch the payable until someone approves it.
    if (r.status == QLatin1String("PENDING_APPROVAL"))
        EXPECT_DOUBLE_EQ(payable(), 1000.0);
}

// The cap is inclusive: 500 passes and 500.01 is held. A cap of 0 means no cap, so 999 is applied
// at once. With the flag on, even 1 is held.
INSTANTIATE_TEST_SUITE_P(Rules, HoldRuleTest,
                         ::testing::Values(HoldCase{false, 500, 500, "APPLIED"},
                                           HoldCase{false, 500, 500.01, "PENDING_APPROVAL"},
                                           HoldCase{false, 0, 999, "APPLIED"},
                                           HoldCase{true, 0, 1, "PENDING_APPROVAL"}));

// Decision: approval re-checks that the demand is open and that the amount
// still fits, and the approver is not the one who asked.
TEST_F(DemandAdjustmentsTest, ApprovalRechecksTheDemandAndNeedsASecondPerson)
{
    schedule({{QStringLiteral("waiver_requires_approval"), 1}});
    pay(600);
    // With 600 paid, 400 is outstanding. Both requests for 300 are accepted because a held one
    // reserves nothing; they fit singly but not together.
    const qint64 first = svc->acting_for(manager).dues().adjust(d, QStringLiteral("WAIVER"), 300).adjustment_id;
    const qint64 second = svc->acting_for(manager).dues().adjust(d, QStringLiteral("WAIVER"), 300).adjustment_id;
    // Changing demands is not enough to decide a held reduction.
    const Actor clerk{4, QStringLiteral("clerk"), {QStringLiteral("edit_accounts")}};
    EXPECT_EQ(user_error_of([&] { svc->acting_for(clerk).dues().approve_adjustment(first); }),
              "You do not have permission to approve adjustments.");
    // Rejecting needs the same permission as approving.
    EXPECT_EQ(user_error_of([&] { svc->acting_for(clerk).dues().approve_adjustment(first, false); }),
              "You do not have permission to approve adjustments.");
    // Holds the approval permission, so the refusal can only come from being the one who asked.
    const Actor asker{1, QStringLiteral("manager"),
                      {QStringLiteral("edit_accounts"), QStringLiteral("approve_adjustments")}};
    EXPECT_EQ(user_error_of([&] { svc->acting_for(asker).dues().approve_adjustment(first); }),
              "An adjustment must be decided by someone other than the person who asked for it.");
    const AdjustmentResult ok = svc->acting_for(treasurer).dues().approve_adjustment(first);
    EXPECT_EQ(ok.status, "APPLIED");
    EXPECT_DOUBLE_EQ(*ok.settled_amount, 700.0);
    // The first approval left 700 - 600 = 100 outstanding, so the second 300 no longer fits. The
    // failed approval leaves it pending, which is why it can still be rejected below.
    EXPECT_EQ(user_error_of([&] { svc->acting_for(treasurer).dues().approve_adjustment(second); }),
              "adjustment exceeds the outstanding amount");
    EXPECT_DOUBLE_EQ(payable(), 700.0);
    EXPECT_EQ(svc->acting_for(treasurer).dues().approve_adjustment(second, false).status, "REJECTED");
    EXPECT_EQ(user_error_of([&] { svc->acting_for(treasurer).dues().approve_adjustment(second); }),
              "adjustment is REJECTED, not pending");
    EXPECT_EQ(scalar(QStringLiteral("SELECT approved_by FROM rwa_invoice_adjustments WHERE id = ?"), {first}).toString(),
              "treasurer");

    // 50 fits within the remaining 100, so the later refusal comes from the write-off and not from
    // the amount.
    const qint64 third = svc->acting_for(manager).dues().adjust(d, QStringLiteral("SETTLEMENT"), 50).adjustment_id;
    svc->acting_for(manager).dues().write_off(d);
    EXPECT_EQ(user_error_of([&] { svc->acting_for(treasurer).dues().approve_adjustment(third); }),
              "cannot adjust a WRITTEN_OFF demand");
    EXPECT_DOUBLE_EQ(payable(), 700.0);
}

TEST_F(DemandAdjustmentsTest, DisputesAndClosures)
{
    // Lifting a dispute requires a DISPUTED demand; this one is still RAISED.
    EXPECT_EQ(user_error_of([&] { svc->acting_for(manager).dues().set_dispute(d, false); }), "demand is not disputed (=RAISED)");
    svc->acting_for(manager).dues().set_dispute(d, true, QStringLiteral("area is wrong"));
    EXPECT_EQ(invoice(d).lifecycle, "DISPUTED");
    EXPECT_EQ(user_error_of([&] { svc->acting_for(manager).dues().set_dispute(d, true); }), "cannot dispute a DISPUTED demand");
    svc->acting_for(manager).dues().set_dispute(d, false);
    svc->acting_for(treasurer).dues().cancel(d, QStringLiteral("raised in error"));
    EXPECT_EQ(invoice(d).lifecycle, "CANCELLED");
    // CANCELLED is final: each operation names itself and the state in its refusal.
    for (const auto& [what, op] : QList<QPair<QString, std::function<void()>>>{
             {QStringLiteral("cannot dispute a CANCELLED demand"), [&] { svc->acting_for(manager).dues().set_dispute(d, true); }},
             {QStringLiteral("cannot adjust a CANCELLED demand"),
              [&] { svc->acting_for(manager).dues().adjust(d, QStringLiteral("WAIVER"), 1); }},
             {QStringLiteral("cannot write off a CANCELLED demand"), [&] { svc->acting_for(manager).dues().write_off(d); }},
             {QStringLiteral("cannot cancel a CANCELLED demand"), [&] { svc->acting_for(manager).dues().cancel(d); }}})
        EXPECT_EQ(user_error_of(op), what);
    // The three rows are the dispute, its lifting and the cancellation; the refused calls added
    // none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoice_adjustments WHERE invoice_id = ?"), {d}), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT created_by FROM rwa_invoice_adjustments WHERE type = 'CANCEL'")).toString(),
              "treasurer");
    // The demand is already cancelled, yet the permission error is reported, so the actor is
    // checked before the state.
    EXPECT_EQ(user_error_of([&] { svc->acting_for(auditor).dues().cancel(d); }), "You do not have permission to cancel demands.");
}

// Adjustment rows are written only by the operations that check their actor.
template <class Service>
concept adjustment_row_writable_from_outside =
    requires(const Service& s) { s.log_adjustment(1, QString(), 0.0, QString(), QString(), QString()); } ||
    requires(const Service& s) { s._log_adjustment(1, QString(), 0.0, QString(), QString(), QString()); };

// The concept tests access at compile time. Inside a template, a call to an inaccessible or absent
// member makes the requires expression false instead of stopping the build. A call whose arguments
// do not match also gives false, so the argument lists in the concept must follow the function's
// signature.
TEST(DemandAdjustmentsSurface, NoUncheckedAdjustmentWriteIsReachableFromOutside)
{
    EXPECT_FALSE(adjustment_row_writable_from_outside<AutoBillingService>);
}
