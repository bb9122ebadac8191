// Insert and read-back speed of the company database.
#include "core/platform/database.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Measures writing rows in batches and reading them back through column names, each benchmark on
// its own temporary database file. Both add a company first, because the mileage rows refer to
// company 1. Only the work inside the state loop is timed, so setup does not count.
static void BM_InsertInTransaction(benchmark::State& state)
{
    QTemporaryDir dir;
    Database db = Database::at_path(dir.filePath(QStringLiteral("bench.db")));
    db.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Bench')"));
    db.commit();
    // Rows are not cleared between iterations, so the table grows by 1,000 each time.
    for (auto _ : state) {
        Transaction tx(db);
        for (int i = 0; i < state.range(0); ++i)
            tx.execute(QStringLiteral("INSERT INTO mileage_log(company_id, trip_date, miles) VALUES (1, ?, ?)"),
                       {QStringLiteral("2025-04-01"), double(i)});
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertInTransaction)->Arg(1000);

static void BM_ReadRowsByName(benchmark::State& state)
{
    QTemporaryDir dir;
    Database db = Database::at_path(dir.filePath(QStringLiteral("bench.db")));
    db.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Bench')"));
    {
        // One transaction for all 5,000 rows avoids a commit per row.
        Transaction tx(db);
        for (int i = 0; i < 5000; ++i)
            tx.execute(QStringLiteral("INSERT INTO mileage_log(company_id, trip_date, miles) VALUES (1, '2025-04-01', ?)"),
                       {double(i)});
        tx.commit();
    }
    for (auto _ : state) {
        double total = 0;
        for (const Row& r : db.execute(QStringLiteral("SELECT * FROM mileage_log")).rows())
            total += r.real(u"miles");
        // Without this the compiler could drop the unused sum.
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadRowsByName);

BENCHMARK_MAIN();
