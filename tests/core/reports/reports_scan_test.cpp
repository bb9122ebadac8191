// The ledger sums behind the statements are kept in memory between reports:
// every write, from this connection or another one, must show at once, and a
// write rolled back must leave no trace.

#include "core/books/account_tree.h"
#include "core/platform/money.h"
#include "core/reports/reports_aging.h"
#include "core/books/ledger_sums.h"
#include "tests/core/reports/reports_fixture.h"

#include <sqlite3.h>

#include <array>
#include <functional>
#include <map>
#include <tuple>

namespace {

using Sums = std::map<qint64, std::tuple<double, double, double, double>>;
// Per ledger: debits and credits before the split, then on or after it, in paise.
using PaiseSums = std::map<qint64, std::array<qint64, 4>>;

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
    // A plain SQL sum over the file, line by line: the company's live lines
    // in the period, split at a date.
    PaiseSums sql_sums(const QString& from, const QString& to, const QString& split) const
    {
        PaiseSums out;
        for (const Row& r : db->execute(QStringLiteral(
                                            "SELECT vl.ledger_id, "
                                            "TOTAL(CASE WHEN v.voucher_date < ?3 THEN vl.dr_amount END), "
                                            "TOTAL(CASE WHEN v.voucher_date < ?3 THEN vl.cr_amount END), "
                                            "TOTAL(CASE WHEN v.voucher_date >= ?3 THEN vl.dr_amount END), "
                                            "TOTAL(CASE WHEN v.voucher_date >= ?3 THEN vl.cr_amount END) "
                                            "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                            "WHERE v.company_id = ?4 AND v.is_cancelled = 0 "
                                            "AND v.voucher_date >= ?1 AND v.voucher_date <= ?2 GROUP BY vl.ledger_id"),
                                        {from, to, split, company})
                                .rows())
            out[r[0].toLongLong()] = {to_cents(r[1].toDouble()), to_cents(r[2].toDouble()), to_cents(r[3].toDouble()),
                                      to_cents(r[4].toDouble())};
        return out;
    }
    PaiseSums kept_sums(const QString& from, const QString& to, const QString& split) const
    {
        PaiseSums out;
        const QHash<qint64, SplitSums> h = sum_ledger_lines(*db, company, from, to, split, LedgerScope::All);
        for (auto it = h.constBegin(); it != h.constEnd(); ++it)
            out[it.key()] = {to_cents(it->dr[0]), to_cents(it->cr[0]), to_cents(it->dr[1]), to_cents(it->cr[1])};
        return out;
    }
    // Every line's totals per ledger, whatever its voucher: kept, and by SQL.
    std::pair<PaiseSums, PaiseSums> all_line_totals() const
    {
        PaiseSums kept, plain;
        const std::optional<QHash<qint64, LineTotals>> totals = kept_line_totals(*db, company);
        EXPECT_TRUE(totals.has_value());
        if (totals)
            for (auto it = totals->constBegin(); it != totals->constEnd(); ++it)
                kept[it.key()] = {to_cents(it->dr), to_cents(it->cr), 0, 0};
        for (const Row& r : db->execute(QStringLiteral("SELECT ledger_id, TOTAL(dr_amount), TOTAL(cr_amount) "
                                                       "FROM voucher_lines GROUP BY ledger_id"))
                                .rows())
            plain[r[0].toLongLong()] = {to_cents(r[1].toDouble()), to_cents(r[2].toDouble()), 0, 0};
        return {kept, plain};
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

// A change of the schema changes no row: the books kept in memory (the
// aging's) must still notice it.
TEST_F(ReportsScanTest, SchemaChangesAreNoticed)
{
    const PartyAging aging(rpt());
    EXPECT_FALSE(aging.receivables_aging(QStringLiteral("2025-06-30")).rows.isEmpty());
    exec(QStringLiteral("ALTER TABLE voucher_lines RENAME TO voucher_lines_gone"));
    EXPECT_THROW(aging.receivables_aging(QStringLiteral("2025-06-30")), std::exception);
}

// The sums kept in memory are per ledger and per date, not per line: they
// must agree with a plain SQL sum over the lines on a book of many ledgers and
// dates, and follow every kind of change to it: posting, editing amounts,
// ledgers and dates, deleting, cancelling, a voucher back-dated before the
// first date, and a back-dated write from another connection.
TEST_F(ReportsScanTest, KeptDailySumsAgreeWithPlainSqlThroughEveryChange)
{
    const qint64 ledgers[] = {bank, cash, rent, salary, sales, purchase, debtor, debtor2, creditor, creditor2, capital};
    const int n_ledgers = int(std::size(ledgers));
    quint32 seed = 12345;
    auto next = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    auto amount = [&] { return double(next(2000000) + 1) / 100.0; }; // whole paise up to 20,000.00
    QVector<qint64> posted;
    for (int i = 0; i < 240; ++i) {
        // Two debits and one credit on three different ledgers.
        const int a = int(next(n_ledgers));
        const int b = (a + 1 + int(next(n_ledgers - 1))) % n_ledgers;
        int c = (b + 1) % n_ledgers;
        while (c == a || c == b)
            c = (c + 1) % n_ledgers;
        const double x = amount(), y = amount();
        const QDate day = QDate(2024, 11, 1).addDays(int(next(300)));
        posted << post(QStringLiteral("JOURNAL"), day.toString(Qt::ISODate),
                       {dr(ledgers[a], x), dr(ledgers[b], y), cr(ledgers[c], round2(x + y))});
    }

    const struct {
        const char* from;
        const char* to;
        const char* split;
    } periods[] = {
        {"", "9999-12-31", ""},
        {"", "2025-06-30", "2025-04-01"},
        {"2024-12-01", "2025-03-31", "2025-02-15"},
        {"2025-05-01", "2025-05-31", "2025-05-15"},
    };
    auto agree = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const auto& p : periods) {
            SCOPED_TRACE(std::string(p.from) + ".." + p.to + " split " + p.split);
            const QString from = QString::fromLatin1(p.from), to = QString::fromLatin1(p.to),
                          split = QString::fromLatin1(p.split);
            const PaiseSums plain = sql_sums(from, to, split);
            EXPECT_FALSE(plain.empty());
            EXPECT_EQ(kept_sums(from, to, split), plain);
        }
        const auto [kept, plain] = all_line_totals();
        EXPECT_EQ(kept, plain);
    };
    agree("posted");

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"amounts and ledgers edited",
         [&] {
             for (int k = 0; k < 20; ++k) {
                 const double x = amount();
                 engine()->update_voucher(posted[k * 11], draft(QStringLiteral("JOURNAL"), QStringLiteral("2025-01-15"),
                                                                {dr(debtor2, x), cr(creditor, x)}));
             }
         }},
        {"a voucher moved a year back",
         [&] {
             engine()->update_voucher(posted[3], draft(QStringLiteral("JOURNAL"), QStringLiteral("2023-12-31"),
                                                       {dr(rent, 77.77), cr(bank, 77.77)}));
         }},
        {"vouchers deleted",
         [&] {
             for (int k = 0; k < 10; ++k)
                 exec(QStringLiteral("DELETE FROM vouchers WHERE id = ?"), {posted[100 + k * 3]});
         }},
        {"vouchers cancelled",
         [&] {
             for (int k = 0; k < 5; ++k)
                 cancel(posted[150 + k * 7]);
         }},
        {"a voucher back-dated before every other", [&] { jv(QStringLiteral("2023-04-01"), purchase, creditor2, 0.05); }},
        {"an amount changed in place", [&] {
             exec(QStringLiteral("UPDATE voucher_lines SET dr_amount = dr_amount + 0.01 WHERE voucher_id = ? "
                                 "AND dr_amount > 0"),
                  {posted[200]});
             exec(QStringLiteral("UPDATE voucher_lines SET cr_amount = cr_amount + 0.01 WHERE voucher_id = ? "
                                 "AND cr_amount > 0"),
                  {posted[200]});
         }},
        {"a back-dated voucher written by another connection",
         [&] {
             write_elsewhere(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, "
                                            "total_amount) VALUES (%1, 'JOURNAL', 'EL/1', '2024-11-02', 10.1)")
                                 .arg(company));
             write_elsewhere(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                            "SELECT MAX(id), %1, 10.1, 0 FROM vouchers UNION ALL "
                                            "SELECT MAX(id), %2, 0, 10.1 FROM vouchers")
                                 .arg(salary)
                                 .arg(cash));
         }},
    };
    for (const auto& [step, change] : changes) {
        change();
        agree(step);
    }
}

// Sums are taken in whole paise, so they come out exact whatever the order
// of the lines: ten lines of 0.10 are 1.00, not 0.9999999999999999, kept in
// memory and off the file alike.
TEST_F(ReportsScanTest, SumsAreExactInWholePaise)
{
    for (int i = 0; i < 10; ++i)
        jv(QStringLiteral("2025-06-2%1").arg(i), cash, sales, 0.1);
    const Sums kept = sums();
    Sums scanned;
    {
        Transaction tx(*db);
        scanned = sums();
    }
    EXPECT_EQ(std::get<2>(kept.at(cash)), 1.0);
    EXPECT_EQ(std::get<3>(kept.at(sales)), 1.0 + 300.0);
    EXPECT_EQ(kept, scanned);
    EXPECT_EQ(kept_line_totals(*db, company).value().value(cash).dr, 1.0);
}

// A file written by other means may hold an amount that is not a whole
// number of paise: nothing is kept then, and every sum is the file's own.
TEST_F(ReportsScanTest, AmountsThatAreNotWholePaiseAreSummedOffTheFile)
{
    const qint64 v = jv(QStringLiteral("2025-06-25"), cash, sales, 1);
    exec(QStringLiteral("UPDATE voucher_lines SET dr_amount = 0.125 WHERE voucher_id = ? AND dr_amount > 0"), {v});
    const Sums kept = sums();
    Sums scanned;
    {
        Transaction tx(*db);
        scanned = sums();
    }
    EXPECT_EQ(std::get<2>(kept.at(cash)), 0.125);
    EXPECT_EQ(kept, scanned);
    EXPECT_FALSE(kept_line_totals(*db, company).has_value());
    EXPECT_EQ(bank_closing(), 700.0);
}
