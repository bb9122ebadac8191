// Speed of the migration engine on a large source: a chart of 5,000 ledgers
// and 100,000 vouchers (two to four lines, three years) into an empty company,
// and the live Tally pull of the same books from the Tally stand-in on
// 127.0.0.1 (three requests, the strict parse of each reply, the payload).
//
//   bench_migration [LEDGERS VOUCHERS [DIR]]
//
// Times the chart dry run plus apply, the voucher dry run and the voucher
// import, and counts the import's commits (the run rows take one each); then
// the pull. Then the whole migration as the wizard runs it, in a process of
// its own so that its peak memory is its own: the pull from the stand-in
// (which stays in this process), the dry runs, and the apply of the chart
// and the vouchers into a new company; the times and the peak memory of each
// of three such processes are printed, and their median and worst.
//
// Target: that process's peak memory < 200 MiB.

#include "bench/bench_books.h"
#include "bench/bench_timing.h"
#include "bench/migration_payload.h"
#include "bench/tally_replies.h"
#include "core/country/country.h"
#include "core/migration/migrator.h"
#include "core/migration/tally_pull.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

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

// The most memory this process has held so far, as the system counts it
// (VmHWM). Not the resource usage's maximum: that carries over, through the
// program's start, the size of the process that started it.
double peak_mib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The migration as the wizard runs it, pulled from Tally at host:port into
// a new company in `dir`: one line of figures on standard output.
int migrate_in_child(const QString& host, int port, const QString& dir)
{
    const Database db = Database::at_path(dir + QStringLiteral("/migrated.db"));
    const qint64 company = new_company(db);
    migration::Migrator migrator{CompanySession(db, company)};
    const Actor actor = Actor::books_owner();
    const double cpu0 = cpu_ms();
    auto t0 = Clock::now();
    const migration::MigrationPayload pulled = migration::tally_http::pull(
        QStringLiteral("Bench"), QDate(2022, 4, 1), QDate(2025, 3, 31), host, port);
    const double pull_s = seconds_since(t0);
    const double after_pull = peak_mib();
    t0 = Clock::now();
    const migration::ValidationResult chart_check = migrator.validate(pulled);
    const migration::ValidationResult voucher_check = migrator.validate_vouchers(pulled);
    const double check_s = seconds_since(t0);
    const double after_check = peak_mib();
    t0 = Clock::now();
    if (!chart_check.ok || !voucher_check.ok)
        return 1;
    migrator.apply(pulled, actor);
    const migration::ApplyResult imported = migrator.apply_vouchers(pulled, actor);
    const double apply_s = seconds_since(t0);
    std::printf("%.3f %.3f %.3f %.3f %.1f %.1f %.1f %lld\n", pull_s, check_s, apply_s, (cpu_ms() - cpu0) / 1e3, after_pull,
                after_check, peak_mib(),
                qlonglong(migration::count_value(imported.counts, QStringLiteral("vouchers_added")).toLongLong()));
    return 0;
}

struct ChildRun {
    bool ok = false;
    double pull_s = 0, check_s = 0, apply_s = 0, cpu_s = 0, after_pull = 0, after_check = 0, peak = 0;
    long long added = 0;
};

ChildRun run_child(const char* self, int port, const QString& dir)
{
    ChildRun out;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const std::string port_text = std::to_string(port);
    const QByteArray dir_text = dir.toLocal8Bit();
    char* args[] = {const_cast<char*>(self), const_cast<char*>("--migrate-child"), const_cast<char*>(port_text.c_str()),
                    const_cast<char*>(dir_text.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return out;
    }
    std::string text;
    char buf[512];
    for (ssize_t got; (got = read(pipe_fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0
             && std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lld", &out.pull_s, &out.check_s, &out.apply_s,
                            &out.cpu_s, &out.after_pull, &out.after_check, &out.peak, &out.added)
                    == 8;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--migrate-child") {
        QCoreApplication app(argc, argv);
        country::set_active(QStringLiteral("IN"));
        return migrate_in_child(QStringLiteral("127.0.0.1"), std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const int ledgers = argc > 2 ? std::max(10, std::atoi(argv[1])) : 5000;
    const int vouchers = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    country::set_active(QStringLiteral("IN"));
    QTemporaryDir tmp(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/bench-XXXXXX") : QString());

    const migration::MigrationPayload payload = bench_migration_payload(ledgers, vouchers);
    const Database db = Database::at_path(tmp.path() + QStringLiteral("/migration.db"));
    const qint64 company = new_company(db);
    migration::Migrator migrator{CompanySession(db, company)};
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
    if (pulled.vouchers.size() != payload.vouchers.size())
        return 1;

    // The whole migration in processes of their own, the stand-in answering
    // from here.
    constexpr int PROCESSES = 3;
    std::vector<ChildRun> runs;
    for (int i = 0; i < PROCESSES; ++i) {
        tally.clear();
        tally.then_reply(bench_tally_reply(replies.groups));
        tally.then_reply(bench_tally_reply(replies.ledgers));
        tally.then_reply(bench_tally_reply(replies.day_book));
        QTemporaryDir child_dir(tmp.path() + QStringLiteral("/child-XXXXXX"));
        const ChildRun r = run_child(argv[0], tally.port(), child_dir.path());
        if (!r.ok || r.added != vouchers) {
            std::fprintf(stderr, "the migration process failed\n");
            return 1;
        }
        std::printf("migration process %d: pull %.3f s, dry runs %.3f s, apply %.3f s (cpu %.3f s in all); peak memory "
                    "%.1f MiB after the pull, %.1f after the dry runs, %.1f in all\n",
                    i + 1, r.pull_s, r.check_s, r.apply_s, r.cpu_s, r.after_pull, r.after_check, r.peak);
        runs.push_back(r);
    }
    const auto median_and_worst = [&](auto field) {
        std::vector<double> v;
        for (const ChildRun& r : runs)
            v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return std::pair{v[v.size() / 2], v.back()};
    };
    const auto [time_median, time_worst] = median_and_worst([](const ChildRun& r) { return r.pull_s + r.check_s + r.apply_s; });
    const auto [peak_median, peak_worst] = median_and_worst([](const ChildRun& r) { return r.peak; });
    std::printf("migration of %d vouchers from Tally: %.2f s median, %.2f s worst; peak memory %.1f MiB median, %.1f "
                "MiB worst (target < 200 MiB)%s\n",
                vouchers, time_median, time_worst, peak_median, peak_worst, peak_worst < 200 ? "" : "  OVER");
    return 0;
}
