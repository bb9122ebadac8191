// Backup and restore of a large company while the books are in use: about
// 400,000 vouchers (the reports benchmark's books, some 250 MB).
//
//   bench_backup [N [DIR]]   (N vouchers, default 400000; the generated file
//                             is kept in DIR, default /tmp, and reused)
//
// Targets: the backup with its checks < 5 s with nobody writing, and < 5 s
// while another thread posts through VoucherEngine::post (the share of the
// checks printed beside each); that posting goes on without error at three
// quarters of its undisturbed rate or better (undisturbed: the mean of the
// rate before the backups and after the one beside postings; the shares of
// the rates before and after alone printed beside it, and the rate until the
// copy is on the disk and after it); the copy holds every voucher
// committed before the backup began; the restore of that copy (checks,
// safety copy, swap, reopen) < 15 s. Then a backup with a store file beside the books
// while counter sales are rung up: timed, and the copied store's sales must
// carry exactly the cost-of-sale vouchers of the copied books.

#include "bench/bench_reports_books.h"
#include "bench/bench_timing.h"
#include "core/backup/backup_manager.h"
#include "core/backup/sqlite_copy.h"
#include "core/books/voucher_engine.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/store/sales.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <pthread.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

double seconds_since(BenchClock::time_point t0) { return std::chrono::duration<double>(BenchClock::now() - t0).count(); }

// CPU time of one running thread, in milliseconds: the process's CPU less
// that of the thread that posts or sells meanwhile is the backup's own.
double thread_cpu_ms(std::thread& t)
{
    clockid_t clock{};
    timespec at{};
    if (pthread_getcpuclockid(t.native_handle(), &clock) != 0 || clock_gettime(clock, &at) != 0)
        return 0;
    return at.tv_sec * 1e3 + at.tv_nsec / 1e6;
}

// A post this slow waited on the disk far longer than its commit's sync takes.
// On a shared machine such waits come in bursts, as often with no backup
// running as beside one: their share of the posting time in each window tells
// how much of a change in the rate is theirs rather than the backup's.
constexpr double SLOW_POST_S = 0.02;

// Posts payments on a connection of its own until told to stop.
struct Poster {
    explicit Poster(QString path, qint64 company) : path_(std::move(path)), company_(company) {}
    void start()
    {
        thread_ = std::thread([this] {
            try {
                const Database db = Database::at_path(path_);
                VoucherEngine e(db, company_, Actor::books_owner());
                const qint64 rent = ledger_id(db, company_, "Rent");
                const qint64 bank = ledger_id(db, company_, "Bank OD Account");
                while (!stop) {
                    const auto t0 = BenchClock::now();
                    const qint64 id =
                        e.post(e.build_payment(QStringLiteral("2025-06-01"), rent, bank, 100.0, QStringLiteral("bench"))).voucher_id;
                    if (const double took = seconds_since(t0); took > SLOW_POST_S)
                        slow_s = slow_s + took;
                    last_id = id;
                    ++posted;
                }
                db.close();
            } catch (const std::exception& ex) {
                error = QString::fromUtf8(ex.what());
            }
        });
    }
    void finish()
    {
        stop = true;
        thread_.join();
    }
    double cpu_ms() { return thread_cpu_ms(thread_); }
    std::atomic<bool> stop{false};
    std::atomic<qint64> posted{0};
    std::atomic<qint64> last_id{0};
    // The time spent in posts that took longer than SLOW_POST_S.
    std::atomic<double> slow_s{0};
    QString error;

private:
    QString path_;
    qint64 company_;
    std::thread thread_;
};

// Rings up one-item counter sales on connections of its own until told to stop.
struct Counter {
    Counter(QString company_path, QString store_path, qint64 company)
        : company_path_(std::move(company_path)), store_path_(std::move(store_path)), company_(company)
    {
    }
    void start()
    {
        thread_ = std::thread([this] {
            try {
                const Database db = Database::at_path(company_path_);
                store::StoreDB sdb(store_path_);
                store::StoreEngine se(sdb, CompanySession(db, company_));
                const qint64 item = se.add_item(QStringLiteral("BENCH"), QStringLiteral("Bench item"));
                se.receive_grn(se.add_supplier(QStringLiteral("Bench Supplier")).id, {{item, 1000000, 4}},
                               QStringLiteral("2025-06-01"));
                store::StoreSales counter(se, 0.0);
                ready = true;
                while (!stop) {
                    counter.record_counter_sale({{item, 1, 10.0}}, {{QStringLiteral("cash"), 10.0}}, QStringLiteral("2025-06-01"));
                    ++sold;
                }
                sdb.close();
                db.close();
            } catch (const std::exception& ex) {
                error = QString::fromUtf8(ex.what());
                ready = true;
            }
        });
    }
    void finish()
    {
        stop = true;
        thread_.join();
    }
    double cpu_ms() { return thread_cpu_ms(thread_); }
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::atomic<qint64> sold{0};
    QString error;

private:
    QString company_path_;
    QString store_path_;
    qint64 company_;
    std::thread thread_;
};

QStringList column_texts(const QString& path, const QString& sql)
{
    // A plain connection: a store file is no company file.
    Connection conn(path);
    QStringList out;
    for (const Row& r : conn.execute(sql).fetchall())
        out << r[0].toString();
    out.sort();
    return out;
}

// Posts for three seconds with nobody else writing; -1 when posting failed.
// `slow_share`: the share of the time spent in slow posts; `cpu_ms`: the
// processor's time a post.
double undisturbed_rate(const QString& live, qint64 company, double* slow_share, double* cpu_ms)
{
    Poster p(live, company);
    const auto t0 = BenchClock::now();
    p.start();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = p.cpu_ms();
    p.finish();
    if (!p.error.isEmpty()) {
        std::fprintf(stderr, "posting failed: %s\n", qPrintable(p.error));
        return -1;
    }
    const double took = seconds_since(t0);
    *slow_share = p.slow_s / took;
    *cpu_ms = cpu / std::max<qint64>(1, p.posted);
    return p.posted / took;
}

qint64 scalar(const QString& path, const QString& sql)
{
    const Database db = Database::at_path(path);
    const qint64 v = db.execute(sql).scalar().toLongLong();
    db.close_all();
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400000;
    const QString cache_dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");
    const QString cached = cache_dir + QStringLiteral("/acctarsk_bench_backup_%1.db").arg(n);

    const auto t_build = BenchClock::now();
    if (!QFile::exists(cached)) {
        const QString part = cached + QStringLiteral(".part");
        QFile::remove(part);
        if (!build_in_child([&] {
                country::set_active(QStringLiteral("IN"));
                const Database db = Database::at_path(part);
                build_reports_books(db, n);
                db.close_all();
            }))
            return 1;
        QFile::rename(part, cached);
        std::printf("books generated in %.1f s (not timed)\n", seconds_since(t_build));
    }

    QTemporaryDir work;
    qputenv("ACCTARSK_DATA_DIR", work.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    QDir().mkpath(work.path() + QStringLiteral("/companies"));
    const QString live = work.path() + QStringLiteral("/companies/bench_chs.db");
    if (!QFile::copy(cached, live)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(cached));
        return 1;
    }
    // The copy on the disk before anything is timed: left in the cache, the
    // first checkpoint's sync would write it all out inside a measurement.
    {
        QFile f(live);
        if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(live));
            return 1;
        }
    }
    const qint64 company = scalar(live, QStringLiteral("SELECT id FROM companies WHERE name = 'Bench CHS'"));
    const qint64 vouchers = scalar(live, QStringLiteral("SELECT count(*) FROM vouchers"));
    double load[1] = {0};
    getloadavg(load, 1);
    // Wall times on a shared machine include waiting for a processor.
    std::printf("company file: %lld vouchers, %.0f MB; load average %.1f on %d processors\n",
                static_cast<long long>(vouchers), QFileInfo(live).size() / 1048576.0, load[0],
                QThread::idealThreadCount());

    // Undisturbed posting rate, before the backups and again after the one
    // beside postings: the disk's own pace drifts on a shared machine, and
    // the rate during the backup is set against both.
    double slow_before = 0;
    double post_cpu_before = 0;
    const double undisturbed = undisturbed_rate(live, company, &slow_before, &post_cpu_before);
    if (undisturbed < 0)
        return 1;

    backup::BackupManager mgr(live, QStringLiteral("bench_chs"));
    // The backup with nobody writing: nobody to share the disk with.
    {
        const auto checks_alone = backup::copy_check_time();
        const double cpu_alone = ::cpu_ms();
        const auto t_alone = BenchClock::now();
        backup::BackupSet alone;
        try {
            alone = mgr.make_copy(QString());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(error_text(e)));
            return 1;
        }
        const double alone_s = seconds_since(t_alone);
        const double check_s = std::chrono::duration<double>(backup::copy_check_time() - checks_alone).count();
        std::printf("%-44s %8.2f s   (target < 5 s)%s, cpu %.2f s; its checks %.2f s (%.0f%%)\n",
                    "backup with its checks, nobody writing", alone_s, alone_s < 5 ? "" : "  OVER",
                    (::cpu_ms() - cpu_alone) / 1e3, check_s, 100.0 * check_s / alone_s);
        for (const QString& f : alone.files())
            QFile::remove(f);
    }
    Poster p(live, company);
    p.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const qint64 committed_before = p.last_id;
    const qint64 posted_before = p.posted;
    const double slow_s_before = p.slow_s;
    const auto checks_before = backup::copy_check_time();
    const double posting_cpu_before = p.cpu_ms();
    const double cpu_before = ::cpu_ms() - posting_cpu_before;
    // Where the posts' time goes: until the copy is on the disk (copied,
    // written out, synced) and after it (read back, checked, placed).
    std::optional<BenchClock::time_point> on_disk_at;
    qint64 posted_on_disk = 0;
    backup::copy_written_hook = [&](const QString&) {
        if (!on_disk_at) {
            on_disk_at = BenchClock::now();
            posted_on_disk = p.posted;
        }
    };
    const auto t0 = BenchClock::now();
    backup::BackupSet set;
    QString failure;
    std::thread worker([&] {
        try {
            set = mgr.make_copy(QString());
        } catch (const std::exception& e) {
            failure = error_text(e);
        }
    });
    worker.join();
    backup::copy_written_hook = nullptr;
    const double backup_s = seconds_since(t0);
    const double posting_cpu_ms = p.cpu_ms();
    const double backup_cpu_s = (::cpu_ms() - posting_cpu_ms - cpu_before) / 1e3;
    const double check_s = std::chrono::duration<double>(backup::copy_check_time() - checks_before).count();
    const qint64 posted_at_end = p.posted;
    const double during = (posted_at_end - posted_before) / backup_s;
    const double slow_during = (p.slow_s - slow_s_before) / backup_s;
    const double post_cpu_during = (posting_cpu_ms - posting_cpu_before) / std::max<qint64>(1, p.posted - posted_before);
    p.finish();
    if (!failure.isEmpty() || !p.error.isEmpty()) {
        std::fprintf(stderr, "backup or posting failed: %s %s\n", qPrintable(failure), qPrintable(p.error));
        return 1;
    }
    mgr.record(set, true);
    double slow_after = 0;
    double post_cpu_after = 0;
    const double undisturbed_after = undisturbed_rate(live, company, &slow_after, &post_cpu_after);
    if (undisturbed_after < 0)
        return 1;
    const double undisturbed_mean = (undisturbed + undisturbed_after) / 2;
    const qint64 live_before = scalar(live, QStringLiteral("SELECT count(*) FROM vouchers WHERE id <= %1").arg(committed_before));
    const qint64 copy_before = scalar(set.db_file, QStringLiteral("SELECT count(*) FROM vouchers WHERE id <= %1").arg(committed_before));

    std::printf("%-44s %8.2f s   (target < 5 s)%s, cpu %.2f s; its checks %.2f s (%.0f%%)\n", "backup with its checks, posting meanwhile",
                backup_s, backup_s < 5 ? "" : "  OVER", backup_cpu_s, check_s, 100.0 * check_s / backup_s);
    std::printf("%-44s %8.0f /s undisturbed before, %.0f /s after; %.0f /s during the backup (%.0f%% of before, "
                "%.0f%% of after, %.0f%% of both, target >= 75%%)%s\n",
                "posting rate", undisturbed, undisturbed_after, during, 100.0 * during / undisturbed,
                100.0 * during / undisturbed_after, 100.0 * during / undisturbed_mean,
                during >= undisturbed_mean * 0.75 ? "" : "  UNDER");
    if (on_disk_at) {
        const double written_s = std::chrono::duration<double>(*on_disk_at - t0).count();
        const double written_rate = (posted_on_disk - posted_before) / written_s;
        const double checked_rate = (posted_at_end - posted_on_disk) / std::max(1e-3, backup_s - written_s);
        std::printf("%-44s %8.0f /s (%.0f%% of both) over %.2f s until the copy was on the disk, %.0f /s (%.0f%%) over "
                    "%.2f s while it was read back and checked\n",
                    "posting rate, by step", written_rate, 100.0 * written_rate / undisturbed_mean, written_s, checked_rate,
                    100.0 * checked_rate / undisturbed_mean, backup_s - written_s);
    }
    std::printf("%-44s %7.0f%% of the time during the backup, %.0f%% before, %.0f%% after\n", "in posts over 20 ms",
                100.0 * slow_during, 100.0 * slow_before, 100.0 * slow_after);
    std::printf("%-44s %8.2f ms during the backup, %.2f before, %.2f after\n", "cpu a post", post_cpu_during,
                post_cpu_before, post_cpu_after);
    std::printf("%-44s %lld of %lld%s\n", "vouchers committed before the backup, in it", static_cast<long long>(copy_before),
                static_cast<long long>(live_before), copy_before == live_before && copy_before > 0 ? "" : "  MISSING");
    // A copy holding none of them agrees with books holding none: that proves nothing.
    if (copy_before != live_before || copy_before == 0)
        return 1;

    const auto t1 = BenchClock::now();
    const Database reopened = Database::at_path(live);
    backup::RestoreHooks hooks;
    hooks.close_company = [&] { reopened.close_all(); };
    mgr.restore_backup(set.db_file, company, hooks);
    const qint64 after = reopened.execute(QStringLiteral("SELECT count(*) FROM vouchers")).scalar().toLongLong();
    const double restore_s = seconds_since(t1);
    std::printf("%-44s %8.2f s   (target < 15 s)%s; %lld vouchers after\n", "restore (checks, safety copy, swap, reopen)",
                restore_s, restore_s < 15 ? "" : "  OVER", static_cast<long long>(after));
    reopened.close_all();

    // The store beside the books, selling while the backup runs.
    const QString store_path = work.path() + QStringLiteral("/companies/bench_chs_store.db");
    Counter counter(live, store_path, company);
    counter.start();
    while (!counter.ready || (counter.error.isEmpty() && counter.sold < 20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const qint64 sold_before = counter.sold;
    const auto store_checks_before = backup::copy_check_time();
    const double store_cpu_before = ::cpu_ms() - counter.cpu_ms();
    const auto t2 = BenchClock::now();
    backup::BackupSet with_store;
    std::thread store_worker([&] {
        try {
            with_store = mgr.make_copy(QString());
        } catch (const std::exception& e) {
            failure = error_text(e);
        }
    });
    store_worker.join();
    const double store_backup_s = seconds_since(t2);
    const double store_backup_cpu_s = (::cpu_ms() - counter.cpu_ms() - store_cpu_before) / 1e3;
    const double store_check_s = std::chrono::duration<double>(backup::copy_check_time() - store_checks_before).count();
    const double sales_rate = (counter.sold - sold_before) / store_backup_s;
    counter.finish();
    if (!failure.isEmpty() || !counter.error.isEmpty()) {
        std::fprintf(stderr, "backup with a store or its sales failed: %s %s\n", qPrintable(failure), qPrintable(counter.error));
        return 1;
    }
    const QStringList stamped = column_texts(
        with_store.store_file, QStringLiteral("SELECT DISTINCT m.voucher_no FROM store_sales s JOIN store_stock_movements m "
                                              "ON m.ref = s.sale_no AND m.move_type = 'SALE'"));
    const QStringList booked = column_texts(
        with_store.db_file, QStringLiteral("SELECT voucher_number FROM vouchers WHERE is_cancelled = 0 AND narration LIKE 'COGS %'"));
    std::printf("%-44s %8.2f s   (target < 5 s)%s, cpu %.2f s; its checks %.2f s (%.0f%%); %.0f sales/s meanwhile\n",
                "backup with a store, sales going on", store_backup_s, store_backup_s < 5 ? "" : "  OVER",
                store_backup_cpu_s, store_check_s, 100.0 * store_check_s / store_backup_s, sales_rate);
    std::printf("%-44s %lld sales, %lld cost-of-sale vouchers%s\n", "copied store and books agree",
                static_cast<long long>(stamped.size()), static_cast<long long>(booked.size()),
                stamped == booked && !booked.isEmpty() ? "" : "  DISAGREE");
    return stamped == booked && !booked.isEmpty() ? 0 : 1;
}
