// The ledger sums behind the statements are kept in memory between reports:
// every write, from this connection or another one, must show at once, and a
// write rolled back must leave no trace.

#include "core/books/account_tree.h"
#include "core/reports/reports_scan.h"
#include "tests/core/reports/reports_fixture.h"

#include <sqlite3.h>

#include <map>
#include <tuple>

namespace {

using Sums = std::map<qint64, std::tuple<double, double, double, double>>;

Sums plain(const QHash<qint64, SplitSums>& h)
{
    Sums out;
    for (auto it = h.constBegin(); it != h.constEnd(); ++it)
        out[it.key()] = {it->dr[0], it->cr[0], it->dr[1], it->cr[1]};
    return out;
}

class ReportsScanTest : public ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        post_small_book();
    }
    Sums sums(LedgerScope scope = LedgerScope::All, const QString& from = {}, const QString& to = QStringLiteral("2025-06-30"),
              const QString& split = QStringLiteral("2025-04-01")) const
    {
        return plain(sum_ledger_lines(*db, company, from, to, split, scope));
    }
    // Runs `sql` on a connection of its own, as another window or a worker would.
    void write_elsewhere(const QString& sql) const
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db->path().toUtf8().constData(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        char* error = nullptr;
        const int rc = sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, &error);
        const QString text = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(other);
        ASSERT_EQ(rc, SQLITE_OK) << text.toStdString();
    }
    double bank_closing(const QString& as_of = QStringLiteral("2025-06-30")) const
    {
        for (const TrialBalanceRow& r : rpt().trial_balance(as_of))
            if (r.ledger == QLatin1String("Bank OD Account"))
                return r.closing_dr - r.closing_cr;
        return 0.0;
    }
};

} // namespace

struct LedgerScanCase {
    LedgerScope scope;
    const char* from;
    const char* to;
    const char* split;
};

class ReportsScanAgreementTest : public ReportsScanTest, public ::testing::WithParamInterface<LedgerScanCase> {};

// Inside a transaction the sums come straight off the file; outside, from
// memory. Both must agree to the last bit.
TEST_P(ReportsScanAgreementTest, MemoryAgreesWithTheFile)
{
    const LedgerScanCase c = GetParam();
    const QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to),
                  split = QString::fromLatin1(c.split);
    const Sums kept = sums(c.scope, from, to, split);
    const Sums again = sums(c.scope, from, to, split);
    Sums scanned;
    {
        Transaction tx(*db);
        scanned = sums(c.scope, from, to, split);
    }
    EXPECT_EQ(kept, scanned);
    EXPECT_EQ(again, scanned);
    EXPECT_FALSE(scanned.empty() && c.scope != LedgerScope::Nominal);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, ReportsScanAgreementTest,
    ::testing::Values(LedgerScanCase{LedgerScope::All, "", "2025-06-30", "2025-04-01"},
                      LedgerScanCase{LedgerScope::All, "2025-03-31", "2025-05-10", "2025-05-10"},
                      LedgerScanCase{LedgerScope::All, "", "9999-12-31", ""},
                      LedgerScanCase{LedgerScope::Nominal, "2025-04-01", "2025-06-30", "2025-04-01"},
                      LedgerScanCase{LedgerScope::CashAndBank, "", "2025-06-30", ""},
                      LedgerScanCase{LedgerScope::Parties, "", "2025-06-30", "2025-04-01"}));

TEST_F(ReportsScanTest, OwnWritesShowAtOnce)
{
    EXPECT_EQ(bank_closing(), 700.0);
    jv(QStringLiteral("2025-06-25"), bank, sales, 125);
    EXPECT_EQ(bank_closing(), 825.0);
    // An amount changed in place: the count of lines stays the same.
    db->execute(QStringLiteral("UPDATE voucher_lines SET dr_amount = 200 WHERE voucher_id = ? AND dr_amount = 400"),
                {v_receipt});
    db->connect().commit();
    EXPECT_EQ(bank_closing(), 625.0);
    exec(QStringLiteral("UPDATE vouchers SET is_cancelled = 1 WHERE id = ?"), {v_receipt});
    EXPECT_EQ(bank_closing(), 425.0);
}

TEST_F(ReportsScanTest, WritesOfAnotherConnectionShowAtOnce)
{
    EXPECT_EQ(bank_closing(), 700.0);
    write_elsewhere(QStringLiteral("UPDATE voucher_lines SET dr_amount = 450 WHERE voucher_id = %1 AND dr_amount = 400")
                        .arg(v_receipt));
    EXPECT_EQ(bank_closing(), 750.0);
    write_elsewhere(QStringLiteral("UPDATE vouchers SET voucher_date = '2025-07-02' WHERE id = %1").arg(v_receipt));
    EXPECT_EQ(bank_closing(), 300.0);
    write_elsewhere(QStringLiteral("DELETE FROM voucher_lines WHERE voucher_id = %1").arg(v_rent));
    EXPECT_EQ(bank_closing(), 800.0);
}

TEST_F(ReportsScanTest, RolledBackWritesLeaveNoTrace)
{
    const Sums before = sums();
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE voucher_lines SET dr_amount = 9000 WHERE voucher_id = ? AND dr_amount = 400"),
                   {v_receipt});
        EXPECT_NE(sums(), before); // its own uncommitted write is seen inside
    }
    EXPECT_EQ(sums(), before);
    EXPECT_EQ(bank_closing(), 700.0);
}

TEST_F(ReportsScanTest, EachCompanySeesOnlyItsVouchers)
{
    const qint64 other = new_company(QStringLiteral("Other CHS"));
    exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, total_amount) "
                        "VALUES (?, 'JOURNAL', 'X/1', '2025-05-01', 77)"),
         {other});
    const qint64 vid = scalar(QStringLiteral("SELECT MAX(id) FROM vouchers")).toLongLong();
    exec(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount) VALUES (?, ?, 77)"), {vid, bank});
    const Sums mine = sums();
    const Sums theirs = plain(sum_ledger_lines(*db, other, {}, QStringLiteral("2025-06-30"), {}, LedgerScope::All));
    EXPECT_EQ(theirs, (Sums{{bank, {0.0, 0.0, 77.0, 0.0}}}));
    EXPECT_EQ(sums(), mine);
    EXPECT_EQ(bank_closing(), 700.0);
}

// The all-time balances of every ledger take their line totals from memory
// too: the same figures as off the file, and a write elsewhere shows at once.
TEST_F(ReportsScanTest, AllTimeBalancesAgreeWithTheFileAndFollowWrites)
{
    using Balances = std::map<qint64, std::pair<double, QString>>;
    auto balances = [&] {
        Balances out;
        const QHash<qint64, LedgerBalance> all = AccountTree(*db, company).get_all_ledger_balances();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it)
            out[it.key()] = {it->balance, it->type};
        return out;
    };
    const Balances kept = balances();
    Balances scanned;
    {
        Transaction tx(*db);
        scanned = balances();
    }
    EXPECT_EQ(kept, scanned);
    EXPECT_EQ(kept.at(bank), std::make_pair(650.0, QStringLiteral("Dr")));
    write_elsewhere(QStringLiteral("UPDATE voucher_lines SET dr_amount = 450 WHERE voucher_id = %1 AND dr_amount = 400")
                        .arg(v_receipt));
    EXPECT_EQ(balances().at(bank), std::make_pair(700.0, QStringLiteral("Dr")));
    jv(QStringLiteral("2025-07-05"), bank, sales, 25);
    EXPECT_EQ(balances().at(bank), std::make_pair(725.0, QStringLiteral("Dr")));
}

// A change of the schema changes no row: it must still be noticed.
TEST_F(ReportsScanTest, SchemaChangesAreNoticed)
{
    EXPECT_EQ(bank_closing(), 700.0);
    exec(QStringLiteral("ALTER TABLE voucher_lines RENAME TO voucher_lines_gone"));
    EXPECT_THROW(rpt().trial_balance(QStringLiteral("2025-06-30")), std::exception);
}
