// Form 1099 contractors and the Schedule C report.

#include "core/reports/reports_us_tax.h"
#include "core/reports/schedule_c.h"
#include "tests/core/reports/reports_fixture.h"

#include <cmath>
#include <tuple>

namespace {

using Payee = std::tuple<QString, QString, double, bool>; // name, form, paid, reportable

// Flattens the rows to tuples so that one comparison covers their order, form, amount and flag.
QVector<Payee> payees_of(const Form1099Report& r)
{
    QVector<Payee> out;
    for (const Form1099Contractor& c : r.contractors)
        out.append({c.name, c.form_type, c.total_paid, c.reportable});
    return out;
}

} // namespace

// Gives access to the reports through us(); the Schedule C and mileage fixtures further down build
// on it.
class UsTaxReportsTest : public ReportsFixture {
protected:
    // The report finds contractors by the same ledger flag that marks Indian deductees, and
    // tds_section carries the form. Without a form the report is expected to show 1099-NEC, as for
    // Plumber.
    qint64 contractor(const QString& name, const std::optional<QString>& form)
    {
        LedgerFields f;
        f.is_tds_applicable = true;
        f.tds_section = form;
        return AccountTree(*db, company).add_ledger(name, QStringLiteral("Sundry Creditors"), f);
    }
    // Pays from cash and returns the voucher id, so that a test can cancel the payment or alter
    // its lines.
    qint64 pay(const QString& date, qint64 payee, double amount) const
    {
        return post(QStringLiteral("PAYMENT"), date, {dr(payee, amount), cr(cash, amount)});
    }
    UsTaxReports us() const { return UsTaxReports(rpt()); }
};

// The expected rows run from the largest total down. Only live payment vouchers inside the period
// count: Painter keeps 599.99 out of everything booked to that ledger, and the total is 900 + 600
// + 599.99 = 2099.99.
TEST_F(UsTaxReportsTest, Form1099ListsPaymentsAboveZeroAgainstTheThreshold)
{
    const qint64 plumber = contractor(QStringLiteral("Plumber"), std::nullopt);
    const qint64 landlord = contractor(QStringLiteral("Landlord"), QStringLiteral("1099-MISC"));
    const qint64 painter = contractor(QStringLiteral("Painter"), QStringLiteral("1099-NEC"));
    const qint64 refunded = contractor(QStringLiteral("Refunded"), std::nullopt);
    pay(QStringLiteral("2025-01-01"), plumber, 600);   // on from_date
    pay(QStringLiteral("2025-12-31"), landlord, 900);  // on to_date
    pay(QStringLiteral("2025-06-01"), painter, 599.99);
    cancel(pay(QStringLiteral("2025-06-02"), painter, 5000));
    pay(QStringLiteral("2026-01-01"), painter, 5000);  // after the period
    jv(QStringLiteral("2025-06-03"), painter, bank, 7000); // a journal is not a payment
    pay(QStringLiteral("2025-03-01"), refunded, 100);
    // A refund entered in a payment voucher: the contractor credited.
    const qint64 back = pay(QStringLiteral("2025-03-02"), refunded, 100);
    // Turns the posted debit into a credit straight in the table. Both assignments read the row as
    // it was before the update, so the 100 reaches cr_amount before dr_amount is cleared. The
    // payee then nets 100 - 100 = 0 and drops out of the list.
    exec(QStringLiteral("UPDATE voucher_lines SET cr_amount = dr_amount, dr_amount = 0 WHERE voucher_id = ? AND ledger_id = ?"),
         {back, refunded});
    pay(QStringLiteral("2025-03-03"), creditor, 10000); // not a contractor

    const Form1099Report r = us().form_1099(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"));
    EXPECT_EQ(payees_of(r), (QVector<Payee>{{"Landlord", "1099-MISC", 900, true},
                                            {"Plumber", "1099-NEC", 600, true},
                                            {"Painter", "1099-NEC", 599.99, false}}));
    EXPECT_EQ(r.total_paid, 2099.99);
    EXPECT_EQ(r.reportable_count, 2);
    EXPECT_EQ(r.threshold, 600.0);

    const Form1099Report none = us().form_1099(QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"), 0);
    EXPECT_TRUE(none.contractors.isEmpty());
    EXPECT_EQ(none.total_paid, 0.0);
    EXPECT_EQ(none.reportable_count, 0);
    // A threshold of 0 makes all three payees reportable, Painter's 599.99 included. An amount
    // equal to the threshold counts as well, as Plumber's 600 shows under the default.
    EXPECT_EQ(us().form_1099(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"), 0).reportable_count, 3);
}

class ScheduleCReportTest : public UsTaxReportsTest {
protected:
    // The tag is passed on as given. An unknown code is accepted when the ledger is created, which
    // lets a test see how the report treats it.
    qint64 expense(const QString& name, const std::optional<QString>& tag)
    {
        LedgerFields f;
        f.schedule_c_line = tag;
        return AccountTree(*db, company).add_ledger(name, QStringLiteral("Indirect Expenses"), f);
    }
    // Without a rate the report picks its own, 0.7 for this period. A given rate replaces it, even
    // when it is 0.
    ScheduleCReport report(std::optional<double> rate = std::nullopt) const
    {
        return us().schedule_c(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"), rate);
    }
    static QVector<std::pair<QString, double>> lines_of(const ScheduleCReport& r)
    {
        QVector<std::pair<QString, double>> out;
        for (const ScheduleCLine& l : r.lines)
            out.append({l.code, l.amount});
        return out;
    }
    // The owner's session passes the permission check for writing. Each call builds a new log, but
    // the trips are kept in the database, so later calls and the report see them.
    MileageLog trips() const { return MileageLog(CompanySession(*db, company, {}, {}, Actor::books_owner())); }
};

// Uncategorised spending stays out of the lines but counts in the total: 200 + 300 - 40 + 60 =
// 520, which leaves 5000 - 520 = 4480. The lines follow the form and not the order in which
// ledgers or vouchers were made.
TEST_F(ScheduleCReportTest, TotalsByLineInFormOrderWithEveryUntaggedExpenseUncategorised)
{
    const qint64 office = expense(QStringLiteral("Office"), QStringLiteral("office"));
    const qint64 ads = expense(QStringLiteral("Ads"), QStringLiteral("advertising"));
    const qint64 refund = expense(QStringLiteral("Refunds"), QStringLiteral("other"));
    const qint64 untagged = expense(QStringLiteral("Sundries"), std::nullopt);
    const qint64 blank = expense(QStringLiteral("Blank tag"), QString());
    const qint64 unknown = expense(QStringLiteral("Old tag"), QStringLiteral("no_such_line"));
    // A null string is stored as NULL, so the empty tag has to be written directly to get a case
    // that differs from the untagged ledger.
    exec(QStringLiteral("UPDATE ledgers SET schedule_c_line = '' WHERE id = ?"), {blank});
    jv(QStringLiteral("2025-01-01"), debtor, sales, 5000); // on from_date
    jv(QStringLiteral("2025-12-31"), office, bank, 300);   // on to_date
    jv(QStringLiteral("2025-02-01"), ads, bank, 200);
    jv(QStringLiteral("2025-02-02"), bank, refund, 40);    // a net credit: a negative line
    jv(QStringLiteral("2025-02-03"), untagged, bank, 10);
    jv(QStringLiteral("2025-02-04"), blank, bank, 20);
    jv(QStringLiteral("2025-02-05"), unknown, bank, 30);
    cancel(jv(QStringLiteral("2025-02-06"), office, bank, 999));
    jv(QStringLiteral("2026-01-01"), ads, bank, 999);

    const ScheduleCReport r = report();
    EXPECT_EQ(r.gross_receipts, 5000.0);
    EXPECT_EQ(lines_of(r), (QVector<std::pair<QString, double>>{{"advertising", 200}, {"office", 300}, {"other", -40}}));
    EXPECT_EQ(r.lines[0].line, QStringLiteral("8"));
    EXPECT_EQ(r.lines[0].label, QStringLiteral("Advertising"));
    // Missing, empty and unknown tags are all uncategorised and all in the total.
    EXPECT_EQ(r.uncategorised, 60.0);
    EXPECT_EQ(r.total_expenses, 520.0);
    EXPECT_EQ(r.net_profit, 4480.0);
}

// With no booked cost, 60 + 40 = 100 miles at 0.7 give a car_truck line of 70.
TEST_F(ScheduleCReportTest, MileageStandsInForCarAndTruckOnlyWithoutBookedCosts)
{
    trips().add(QStringLiteral("2025-03-01"), 60);
    trips().add(QStringLiteral("2025-03-02"), 40);
    const ScheduleCReport by_miles = report();
    EXPECT_EQ(lines_of(by_miles), (QVector<std::pair<QString, double>>{{"car_truck", 70}}));
    EXPECT_EQ(by_miles.mileage.miles, 100.0);
    EXPECT_EQ(by_miles.mileage.rate, 0.7);
    EXPECT_EQ(by_miles.mileage.amount, 70.0);
    // A rate of 0 gives an amount of 0, and then no car_truck line is listed at all.
    EXPECT_TRUE(report(0.0).lines.isEmpty());

    const qint64 fuel = expense(QStringLiteral("Fuel"), QStringLiteral("car_truck"));
    // A cost that is booked and fully reversed counts as no cost: what decides is the net amount,
    // not whether the ledger has entries.
    jv(QStringLiteral("2025-04-01"), fuel, bank, 250);
    jv(QStringLiteral("2025-04-02"), bank, fuel, 250);
    EXPECT_EQ(lines_of(report()), (QVector<std::pair<QString, double>>{{"car_truck", 70}})); // nets to zero
    // Now 250 remains booked and takes the line. The mileage amount is still reported as 70 for
    // information, but it is not added, so the total is 250 and not 320.
    jv(QStringLiteral("2025-04-03"), fuel, bank, 250);
    const ScheduleCReport booked = report();
    EXPECT_EQ(lines_of(booked), (QVector<std::pair<QString, double>>{{"car_truck", 250}}));
    EXPECT_EQ(booked.mileage.amount, 70.0);
    EXPECT_EQ(booked.total_expenses, 250.0);
    // NaN compares false with every number, so a plain test for a negative rate would let it
    // through and spoil the totals.
    EXPECT_THROW(report(std::nan("")), UserError);
}

// The May trips add up to 12.3 + 10.14 + 1 = 23.44 and are reported as 23.4, to one decimal. The
// other company's 500 miles fall on a day inside the same range, so a missing company filter would
// show.
TEST_F(ScheduleCReportTest, MileageLogListsSumsAndDeletesOnlyItsCompanysTrips)
{
    const qint64 other = new_company(QStringLiteral("Other Co"));
    MileageLog(CompanySession(*db, other, {}, {}, Actor::books_owner())).add(QStringLiteral("2025-05-01"), 500);
    const qint64 a = trips().add(QStringLiteral("2025-05-01"), 12.3, QStringLiteral("bank"), QStringLiteral("van"));
    const qint64 b = trips().add(QStringLiteral("2025-05-31"), 10.14);
    const qint64 c = trips().add(QStringLiteral("2025-05-01"), 1);
    trips().add(QStringLiteral("2025-06-01"), 99);
    const QVector<MileageEntry> listed = trips().entries(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"));
    ASSERT_EQ(listed.size(), 3);
    // Entries are sorted by date and then by id: a and c share 1 May, and b comes last although it
    // was added before c.
    EXPECT_EQ(listed[0].id, a);
    EXPECT_EQ(listed[1].id, c);
    EXPECT_EQ(listed[2].id, b);
    EXPECT_EQ(listed[0].purpose, QStringLiteral("bank"));
    EXPECT_EQ(listed[0].vehicle, QStringLiteral("van"));
    EXPECT_EQ(trips().total_miles(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31")), 23.4);
    EXPECT_EQ(trips().total_miles(QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")), 0.0);
    trips().remove(c);
    // Removing a trip that is already gone does nothing and raises no error.
    trips().remove(c);
    // This session names no actor, which is enough for reading.
    const qint64 others_trip = MileageLog(CompanySession(*db, other))
                                   .entries(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"))[0]
                                   .id;
    // An id of another company is passed over silently. The two totals below show that neither log
    // changed: 22.4 is the earlier sum without c, and the other company keeps its 500.
    trips().remove(others_trip);
    EXPECT_EQ(trips().total_miles(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31")), 22.4);
    EXPECT_EQ(
        MileageLog(CompanySession(*db, other)).total_miles(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31")),
        500.0);
}

// The parameter is a trip date and its miles.
class MileageRefusalTest : public ScheduleCReportTest,
                           public ::testing::WithParamInterface<std::pair<const char*, double>> {};

// The exception is caught by hand because its message must be looked at too. If add returns
// normally, FAIL ends the test there.
TEST_P(MileageRefusalTest, BadTripIsRefusedWithASentenceAndNothingStored)
{
    const auto& [date, miles] = GetParam();
    try {
        trips().add(QString::fromLatin1(date), miles);
        FAIL() << "accepted";
    } catch (const UserError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM mileage_log")), 0);
}

// Each pair has one bad value and one good one, so the refusal can be traced to a single rule. The
// dates fail on day-first order, missing zero padding, a day February lacks and empty text; the
// miles on zero, a negative, NaN and infinity.
INSTANTIATE_TEST_SUITE_P(Trips, MileageRefusalTest,
                         ::testing::Values(std::pair{"15/05/2025", 10.0}, std::pair{"2025-5-1", 10.0},
                                           std::pair{"2025-02-30", 10.0}, std::pair{"", 10.0},
                                           std::pair{"2025-05-01", 0.0}, std::pair{"2025-05-01", -3.0},
                                           std::pair{"2025-05-01", std::nan("")},
                                           std::pair{"2025-05-01", HUGE_VAL}));

// Writing the log needs "edit_accounts"; anyone may read it.
TEST_F(ScheduleCReportTest, MileageLogWritesOnlyForWhoMayEditAccounts)
{
    // Written as the owner before the loop. It is the trip that each actor must be able to read
    // and that refused actors try to remove.
    const qint64 kept = trips().add(QStringLiteral("2025-05-01"), 10);
    Actor clerk;
    clerk.user_id = 7;
    clerk.permissions.insert(QStringLiteral("view_reports"));
    Actor editor = clerk;
    editor.permissions.insert(QStringLiteral("edit_accounts"));
    const struct {
        const char* who;
        std::optional<Actor> actor;
        bool may;
    } cases[] = {{"nobody", std::nullopt, false}, {"clerk", clerk, false}, {"editor", editor, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        // With no actor given, a default Actor stands in; it must be refused just like the clerk,
        // who may only view reports.
        const MileageLog log{CompanySession(*db, company, {}, {}, c.actor.value_or(Actor{}))};
        const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM mileage_log"));
        if (c.may) {
            const qint64 id = log.add(QStringLiteral("2025-05-02"), 5);
            // The editor removes the trip just added, so the checks after the branch hold for each
            // case: 10 miles and one entry.
            log.remove(id);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM mileage_log")), before);
        } else {
            EXPECT_THROW(log.add(QStringLiteral("2025-05-02"), 5), UserError);
            EXPECT_THROW(log.remove(kept), UserError);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM mileage_log")), before);
        }
        EXPECT_EQ(log.total_miles(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31")), 10.0);
        EXPECT_EQ(log.entries(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31")).size(), 1);
    }
}

TEST_F(ScheduleCReportTest, LedgerWithoutATagStoresNull)
{
    LedgerFields f;
    // The field is set, but to a null string. It must reach the column as NULL, the same as a tag
    // that was not given.
    f.schedule_c_line = QString();
    const qint64 id = AccountTree(*db, company).add_ledger(QStringLiteral("Plain"), QStringLiteral("Indirect Expenses"), f);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT schedule_c_line FROM ledgers WHERE id = ?"), {id}).isNull());
}
