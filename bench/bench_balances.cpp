// All ledger balances of a company with 100,000 vouchers (target: < 100 ms).
#include "core/books/account_tree.h"
#include "core/platform/database.h"

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Times AccountTree::get_all_ledger_balances over one generated set of books, once without a date
// and once up to a given date. The first call of books() builds the database in a temporary
// directory, and the later benchmark runs share it, so the benchmark must only read. In Books, dir
// stands before db and tree because members are destroyed in reverse order: the tree and the
// connection go before the directory is removed.
struct Books {
    QTemporaryDir dir;
    Database db = Database::at_path(dir.filePath(QStringLiteral("bench.db")));
    qint64 company = 0;
    std::unique_ptr<AccountTree> tree;

    Books()
    {
        company = db.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Bench')")).lastrowid();
        db.commit();
        tree = std::make_unique<AccountTree>(db, company);
        tree->seed_defaults();
        for (int i = 0; i < 25; ++i)
            tree->add_ledger(QStringLiteral("Flat %1").arg(101 + i), QStringLiteral("Sundry Debtors"));
        QVector<qint64> ledgers;
        for (const LedgerRecord& l : tree->get_all_ledgers(false))
            ledgers << l.id;

        // The fixed seed makes the amounts and ledger picks repeat from run to run with the same
        // standard library, so timings compare like with like.
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> pick(0, int(ledgers.size()) - 1);
        std::uniform_int_distribution<int> cents(100, 10'000'000);
        const QDate first(2020, 4, 1);
        Transaction tx(db);
        for (int v = 0; v < 100'000; ++v) {
            // Dates cycle through 2000 days from 2020-04-01, 50 vouchers to a day, and every
            // fiftieth voucher is cancelled, 2000 in all.
            const qint64 id =
                tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, "
                                          "is_cancelled) VALUES (?, 'JOURNAL', ?, ?, ?)"),
                           {company, QStringLiteral("JV/%1").arg(v), first.addDays(v % 2000).toString(Qt::ISODate),
                            int(v % 50 == 0)})
                    .lastrowid();
            const double amount = cents(rng) / 100.0;
            const QString line = QStringLiteral(
                "INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) VALUES (?,?,?,?)");
            if (v % 3 == 0) { // one debit split over two credits
                // About 40 percent, rounded to whole cents: 1234.56 gives 493.82, and the second
                // credit takes the remaining 740.74, so the voucher still balances.
                const double part = std::round(amount * 40) / 100.0;
                tx.execute(line, {id, ledgers[pick(rng)], amount, 0.0});
                tx.execute(line, {id, ledgers[pick(rng)], 0.0, part});
                tx.execute(line, {id, ledgers[pick(rng)], 0.0, amount - part});
            } else {
                tx.execute(line, {id, ledgers[pick(rng)], amount, 0.0});
                tx.execute(line, {id, ledgers[pick(rng)], 0.0, amount});
            }
        }
        // The commit must come before the checkpoint, which SQLite refuses inside an open write
        // transaction.
        tx.commit();
        // A book in use has its WAL checkpointed; reads then come from the main file.
        db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
};

Books& books()
{
    // Built on the first call only; the benchmark library may enter the function several times
    // while it settles the iteration count.
    static Books b;
    return b;
}

void BM_AllLedgerBalances(benchmark::State& state)
{
    // Fetched before the timed loop, so building the books is not measured.
    Books& b = books();
    // The cut-off leaves the first 1095 of the 2000 dates, that is 54,750 of the 100,000 vouchers.
    const std::optional<QString> as_of =
        state.range(0) ? std::optional<QString>(QStringLiteral("2023-03-31")) : std::nullopt;
    for (auto _ : state) {
        auto balances = b.tree->get_all_ledger_balances(as_of);
        benchmark::DoNotOptimize(balances);
    }
    state.SetLabel(state.range(0) ? "as of a date" : "all dates");
}

} // namespace

BENCHMARK(BM_AllLedgerBalances)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
