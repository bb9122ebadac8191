// Speed of the migration engine on a large source: a chart of 5,000 ledgers
// and 100,000 vouchers (two to four lines, three years) into an empty company,
// and the live Tally pull of the same books from the Tally stand-in on
// 127.0.0.1 (three requests, the strict parse of each reply, the payload).
//
//   bench_migration [LEDGERS VOUCHERS [DIR]]
//
// Times the chart dry run plus apply, the voucher dry run and the voucher
// import, and counts the import's commits (the run rows take one each); then
// the pull.

#include "bench/bench_books.h"
#include "bench/bench_timing.h"
#include "bench/migration_payload.h"
#include "bench/tally_replies.h"
#include "core/country/country.h"
#include "core/migration/migrator.h"
#include "core/migration/tally_pull.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

int bench_count_commit(void* commits)
{
    ++*static_cast<int*>(commits);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int ledgers = argc > 2 ? std::max(10, std::atoi(argv[1])) : 5000;
    const int vouchers = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    country::set_active(QStringLiteral("IN"));
    QTemporaryDir tmp(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/bench-XXXXXX") : QString());

    const migration::MigrationPayload payload = bench_migration_payload(ledgers, vouchers);
    const Database db = Database::at_path(tmp.path() + QStringLiteral("/migration.db"));
    const qint64 company = new_company(db);
    migration::Migrator migrator(db, company, AccountTree(db, company));
    const Actor actor = Actor::books_owner();

    auto t0 = Clock::now();
    const migration::ValidationResult chart_check = migrator.validate(payload);
    const migration::ApplyResult chart = migrator.apply(payload, actor);
    const double chart_secs = seconds_since(t0);

    t0 = Clock::now();
    const migration::ValidationResult voucher_check = migrator.validate_vouchers(payload);
    const double validate_secs = seconds_since(t0);

    int commits = 0;
    sqlite3_commit_hook(db.connect().handle(), bench_count_commit, &commits);
    t0 = Clock::now();
    const double import_cpu0 = cpu_ms();
    const migration::ApplyResult imported = migrator.apply_vouchers(payload, actor);
    const double import_secs = seconds_since(t0);
    const double import_cpu = (cpu_ms() - import_cpu0) / 1e3;
    sqlite3_commit_hook(db.connect().handle(), nullptr, nullptr);

    std::printf("chart: %d ledgers, %s added, %lld warnings: validate + apply %.3f s (target < 1 s)\n", ledgers,
                qPrintable(migration::count_value(chart.counts, QStringLiteral("ledgers_added")).toString()),
                qlonglong(chart_check.warnings.size()), chart_secs);
    std::printf("validate_vouchers: %d vouchers, %lld warnings: %.3f s (target < 1 s)\n", vouchers,
                qlonglong(voucher_check.warnings.size()), validate_secs);
    std::printf("apply_vouchers: %s added, %lld skipped: %.3f s, cpu %.3f s (target < 5 s), %d commits (run opened, "
                "vouchers, run closed)\n",
                qPrintable(migration::count_value(imported.counts, QStringLiteral("vouchers_added")).toString()),
                qlonglong(migration::count_value(imported.counts, QStringLiteral("skipped")).toList().size()),
                import_secs, import_cpu, commits);

    // The same books read live from Tally.
    const BenchTallyReplies replies = bench_tally_replies(payload);
    TallyStandin tally;
    tally.then_reply(bench_tally_reply(replies.groups));
    tally.then_reply(bench_tally_reply(replies.ledgers));
    tally.then_reply(bench_tally_reply(replies.day_book));
    t0 = Clock::now();
    const migration::MigrationPayload pulled = migration::tally_http::pull(
        QStringLiteral("Bench"), QDate(2022, 4, 1), QDate(2025, 3, 31), tally.host(), tally.port());
    const double pull_secs = seconds_since(t0);
    std::printf("live pull: %lld ledgers, %lld vouchers from a %.1f MB Day Book reply: %.3f s (target < 20 s)\n",
                qlonglong(pulled.ledgers.size()), qlonglong(pulled.vouchers.size()), replies.day_book.size() / 1e6,
                pull_secs);
    return pulled.vouchers.size() == payload.vouchers.size() ? 0 : 1;
}
