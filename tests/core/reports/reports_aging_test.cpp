// Receivables and payables aging: first in, first out settlement over the
// party ledgers, one routine for both sides.

#include "core/reports/reports_aging.h"
#include "tests/core/reports/reports_fixture.h"

#include <algorithm>
#include <tuple>

namespace {

using Aged = std::tuple<QString, double, double, double, double, double>;

QVector<Aged> rows_of(const AgingReport& r)
{
    QVector<Aged> out;
    for (const AgingRow& a : r.rows)
        out.append({a.ledger, a.b0_30, a.b31_60, a.b61_90, a.b90p, a.total});
    return out;
}

std::tuple<double, double, double, double> totals_of(const AgingReport& r)
{
    return {r.totals.b0_30, r.totals.b31_60, r.totals.b61_90, r.totals.b90p};
}

} // namespace

using ReportsAgingTest = ReportsFixture;

TEST_F(ReportsAgingTest, ReceivablesAgeTheUnsettledChargesByTheirDates)
{
    // As on 2025-03-31.
    // Flat A-101: opening 1000 Dr (the oldest charge), 400 received, a charge
    //   30 days old: 600 over 90 days, 200 in 0-30.
    set_opening(debtor, 1000, QStringLiteral("Dr"));
    jv(QStringLiteral("2025-02-01"), bank, debtor, 400);
    jv(QStringLiteral("2025-03-01"), debtor, sales, 200);
    // Flat B-202: unpaid charges of 100 on each bucket edge.
    for (const char* d : {"2025-03-31", "2025-02-28", "2025-01-30", "2025-01-29", "2024-12-31", "2024-12-30"})
        jv(QString::fromLatin1(d), debtor2, sales, 100);
    // Acme Mumbai: a 500 advance (Cr opening) against a charge of 800.
    set_opening(outstation, 500, QStringLiteral("Cr"));
    jv(QStringLiteral("2025-03-21"), outstation, sales, 800);
    // Later and cancelled postings change nothing.
    jv(QStringLiteral("2025-04-05"), debtor, sales, 999);
    cancel(jv(QStringLiteral("2025-03-30"), debtor2, sales, 999));
    // A customer in credit shows nowhere.
    const qint64 paid_ahead = AccountTree(*db, company).add_ledger(QStringLiteral("Flat C-303"), QStringLiteral("Sundry Debtors"));
    jv(QStringLiteral("2025-03-01"), paid_ahead, sales, 100);
    jv(QStringLiteral("2025-03-02"), bank, paid_ahead, 150);

    const AgingReport r = PartyAging(rpt()).receivables_aging(QStringLiteral("2025-03-31"));
    EXPECT_EQ(r.as_of, QStringLiteral("2025-03-31"));
    EXPECT_EQ(rows_of(r), (QVector<Aged>{{"Flat A-101", 200, 0, 0, 600, 800},
                                         {"Flat B-202", 100, 200, 200, 100, 600},
                                         {"Acme Mumbai", 300, 0, 0, 0, 300}}));
    EXPECT_EQ(totals_of(r), std::make_tuple(600.0, 200.0, 200.0, 700.0));
}

TEST_F(ReportsAgingTest, PayablesAreTheSameRoutineWithSidesExchanged)
{
    // As on 2025-03-31. Power Co: only a 5000 Cr opening. Lift Services:
    // bills of 100 (100 days old) and 200 (40 days old), 150 paid: the older
    // bill is settled and 50 of the newer one.
    set_opening(creditor, 5000, QStringLiteral("Cr"));
    jv(QStringLiteral("2024-12-21"), purchase, creditor2, 100);
    jv(QStringLiteral("2025-02-19"), purchase, creditor2, 200);
    jv(QStringLiteral("2025-03-01"), creditor2, bank, 150);
    // A supplier two groups below Sundry Creditors is a party as well.
    for (const auto& [name, parent] : {std::pair{"Local Suppliers", "Sundry Creditors"}, std::pair{"Delhi", "Local Suppliers"}})
        exec(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) "
                            "SELECT ?, ?, id, 'LIABILITY' FROM account_groups WHERE company_id = ? AND name = ?"),
             {company, QString::fromLatin1(name), company, QString::fromLatin1(parent)});
    const qint64 sub = AccountTree(*db, company).add_ledger(QStringLiteral("Sub Supplier"), QStringLiteral("Delhi"));
    jv(QStringLiteral("2025-03-01"), purchase, sub, 300);

    const AgingReport r = PartyAging(rpt()).payables_aging(QStringLiteral("2025-03-31"));
    EXPECT_EQ(rows_of(r), (QVector<Aged>{{"Power Co", 0, 0, 0, 5000, 5000},
                                         {"Sub Supplier", 300, 0, 0, 0, 300},
                                         {"Lift Services", 0, 150, 0, 0, 150}}));
    EXPECT_EQ(totals_of(r), std::make_tuple(300.0, 150.0, 0.0, 5000.0));
    // The receivables side sees none of it.
    EXPECT_TRUE(PartyAging(rpt()).receivables_aging(QStringLiteral("2025-03-31")).rows.isEmpty());
}

TEST_F(ReportsAgingTest, CentResiduesAndTiesAndBadDates)
{
    jv(QStringLiteral("2025-03-01"), debtor, sales, 100.01);
    jv(QStringLiteral("2025-03-02"), bank, debtor, 100); // 0.01 left: settled
    jv(QStringLiteral("2025-03-01"), outstation, sales, 40);
    jv(QStringLiteral("2025-03-01"), debtor2, sales, 40);
    const AgingReport r = PartyAging(rpt()).receivables_aging(QStringLiteral("2025-03-31"));
    EXPECT_EQ(rows_of(r), (QVector<Aged>{{"Acme Mumbai", 40, 0, 0, 0, 40}, {"Flat B-202", 40, 0, 0, 0, 40}}));
    EXPECT_FALSE(user_error_of([&] { PartyAging(rpt()).receivables_aging(QStringLiteral("2025-3-31")); }).isEmpty());
}

// Charges are settled in date order, not in the order they were posted, and
// the as-on date counts the vouchers of that very day.
TEST_F(ReportsAgingTest, SettlesInDateOrderWhateverThePostingOrderAndCountsTheAsOnDay)
{
    jv(QStringLiteral("2025-03-20"), debtor, sales, 100); // posted first, charged last
    jv(QStringLiteral("2025-01-10"), debtor, sales, 70);
    jv(QStringLiteral("2025-02-01"), bank, debtor, 50); // settles 50 of the January charge
    jv(QStringLiteral("2025-03-31"), debtor, sales, 5);
    jv(QStringLiteral("2025-04-01"), debtor, sales, 1000);
    const struct {
        const char* as_of;
        QVector<Aged> rows;
    } cases[] = {
        {"2025-03-31", {{"Flat A-101", 105, 0, 20, 0, 125}}},
        {"2025-03-30", {{"Flat A-101", 100, 0, 20, 0, 120}}},
        {"2025-03-19", {{"Flat A-101", 0, 0, 20, 0, 20}}},
        {"2025-01-31", {{"Flat A-101", 70, 0, 0, 0, 70}}},
        {"2025-01-09", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.as_of);
        EXPECT_EQ(rows_of(PartyAging(rpt()).receivables_aging(QString::fromLatin1(c.as_of))), c.rows);
    }
}

// Outside a transaction the aging walks the books kept in memory; inside one
// it reads the file. Both give the same figures on either side and any date,
// and a new posting shows at once.
TEST_F(ReportsAgingTest, KeptBooksAgreeWithTheFileAndFollowWrites)
{
    set_opening(debtor, 1000, QStringLiteral("Dr"));
    set_opening(creditor, 300, QStringLiteral("Cr"));
    for (const char* d : {"2025-01-10", "2025-01-10", "2025-02-15", "2025-03-31", "2025-04-02"}) {
        jv(QString::fromLatin1(d), debtor, sales, 110.5);
        jv(QString::fromLatin1(d), debtor2, sales, 40);
        jv(QString::fromLatin1(d), purchase, creditor2, 75.25);
    }
    jv(QStringLiteral("2025-02-20"), bank, debtor, 500);
    jv(QStringLiteral("2025-03-01"), creditor2, bank, 100);
    cancel(jv(QStringLiteral("2025-03-05"), debtor2, sales, 999));
    // Another society's voucher on our debtor's ledger counts for neither.
    const qint64 other = new_company(QStringLiteral("Other CHS"));
    exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, total_amount) "
                        "VALUES (?, 'JOURNAL', 'X/1', '2025-02-01', 77)"),
         {other});
    exec(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount) VALUES (?, ?, 77)"),
         {scalar(QStringLiteral("SELECT MAX(id) FROM vouchers")), debtor2});

    auto both = [&](bool payables, const QString& as_of) {
        const PartyAging aging(rpt());
        const AgingReport r = payables ? aging.payables_aging(as_of) : aging.receivables_aging(as_of);
        return std::make_pair(rows_of(r), totals_of(r));
    };
    for (const bool payables : {false, true})
        for (const char* as_of : {"2024-12-31", "2025-01-10", "2025-02-19", "2025-03-31", "2025-06-30"}) {
            SCOPED_TRACE(std::string(payables ? "payables " : "receivables ") + as_of);
            const auto kept = both(payables, QString::fromLatin1(as_of));
            Transaction tx(*db);
            EXPECT_EQ(kept, both(payables, QString::fromLatin1(as_of)));
        }
    const auto before = both(false, QStringLiteral("2025-03-31"));
    jv(QStringLiteral("2025-03-30"), debtor2, sales, 60);
    const auto after = both(false, QStringLiteral("2025-03-31"));
    EXPECT_EQ(std::get<0>(after.second), std::get<0>(before.second) + 60);
}

// Each party is listed as its ledger holds it: its name whatever its script,
// its opening read as the books read one (only "Dr" and "Cr" count, the
// amount without its sign), an inactive party left out.
TEST_F(ReportsAgingTest, EachPartyIsReadWithItsNameAndOpeningAsItsLedgerHoldsThem)
{
    struct Party {
        const char* name;
        double opening;
        const char* type;
        bool active;
        double owed; // 0-30 days, over 90
        double opening_owed;
    };
    const Party parties[] = {
        {"Flat \xC3\x84-1 \xE0\xA4\xB6\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xAE\xE0\xA4\xBE", 300, "Dr", true, 100, 300},
        {"Flat D-1", -250, "Dr", true, 100, 250},
        {"Flat D-2", 60, "Cr", true, 40, 0},
        {"Flat D-3", 500, "dr", true, 100, 0},
        {"Flat D-4", 500, "", true, 100, 0},
        {"Flat D-5", 500, "Dr", false, 0, 0},
    };
    QVector<Aged> expected;
    for (const Party& p : parties) {
        const QString name = QString::fromUtf8(p.name);
        const qint64 ledger = AccountTree(*db, company).add_ledger(name, QStringLiteral("Sundry Debtors"));
        set_opening(ledger, p.opening, QString::fromLatin1(p.type));
        jv(QStringLiteral("2025-03-20"), ledger, sales, 100);
        if (!p.active)
            exec(QStringLiteral("UPDATE ledgers SET active = 0 WHERE id = ?"), {ledger});
        if (p.owed + p.opening_owed > 0)
            expected.append({name, p.owed, 0, 0, p.opening_owed, p.owed + p.opening_owed});
    }
    std::stable_sort(expected.begin(), expected.end(), [](const Aged& a, const Aged& b) {
        return std::get<5>(a) > std::get<5>(b) || (std::get<5>(a) == std::get<5>(b) && std::get<0>(a) < std::get<0>(b));
    });
    EXPECT_EQ(rows_of(PartyAging(rpt()).receivables_aging(QStringLiteral("2025-03-31"))), expected);
}
