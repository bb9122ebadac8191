// Report speed over a company of 100,000 vouchers posted through the voucher
// engine (the mix of bench_posting over two financial years, 2,000 flats).
//
//   bench_reports [N [DIR]]   (N vouchers, default 100000; the file in DIR)
//
// Targets: trial balance and balance sheet < 70 ms each, one ledger account
// < 20 ms, every other report < 200 ms; peak memory of the process < 60 MB.

#include "core/books/account_tree.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/reports/reports_aging.h"
#include "core/reports/reports_books.h"
#include "core/reports/reports_cashflow.h"
#include "core/reports/reports_engine.h"
#include "core/reports/reports_gst.h"
#include "core/reports/reports_tds.h"
#include "core/books/voucher_engine.h"
#include "bench/bench_books.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double wall = 0; // best of the runs, milliseconds
    double cpu = 0;  // CPU time of that run
};

// Wall time on a shared machine includes waiting for a core; the CPU time
// of the same run shows the work itself.
template <typename F>
Timing best_ms(int runs, F&& f)
{
    Timing best{1e300, 0};
    for (int i = 0; i < runs; ++i) {
        const double c0 = cpu_ms();
        const auto t0 = Clock::now();
        f();
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (wall < best.wall)
            best = {wall, cpu_ms() - c0};
    }
    return best;
}

struct Company {
    qint64 id = 0;
    qint64 first_flat = 0;
};

void build(const Database& db, int n)
{
    Company c;
    c.id = new_company(db);
    AccountTree tree(db, c.id);
    QVector<qint64> flats, suppliers;
    LedgerFields local;
    local.state_code = QStringLiteral("07");
    for (int i = 0; i < 2000; ++i)
        flats << tree.add_ledger(QStringLiteral("Flat %1").arg(i + 1, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("Sundry Debtors"), local);
    LedgerFields outside;
    outside.state_code = QStringLiteral("27");
    for (int i = 0; i < 20; ++i)
        suppliers << tree.add_ledger(QStringLiteral("Supplier %1").arg(i + 1), QStringLiteral("Sundry Creditors"),
                                     i % 2 ? local : outside);
    const qint64 sales = tree.add_ledger(QStringLiteral("Maintenance Charges"), QStringLiteral("Sales Accounts"));
    const qint64 purchase = tree.add_ledger(QStringLiteral("Repairs & Upkeep"), QStringLiteral("Purchase Accounts"));
    const qint64 bank = ledger_id(db, c.id, "Bank OD Account");
    const qint64 cash = ledger_id(db, c.id, "Cash");
    const qint64 rent = ledger_id(db, c.id, "Rent");
    const qint64 salary = ledger_id(db, c.id, "Salary");

    VoucherEngine e(db, c.id, Actor::books_owner());
    const QDate first(2024, 4, 1);
    Transaction tx(db);
    for (int i = 0; i < n; ++i) {
        const QString date = first.addDays(i % 730).toString(Qt::ISODate);
        const double amount = 500.0 + (i % 97) * 12.5;
        const qint64 flat = flats[(i / 5) % flats.size()];
        switch (i % 5) {
        case 0:
            e.post(e.build_receipt(date, flat, bank, amount, QStringLiteral("Dues")));
            break;
        case 1:
            e.post(e.build_payment(date, i % 2 ? rent : salary, i % 3 ? bank : cash, amount));
            break;
        case 2:
            e.post(e.build_sales(date, flat, sales, amount, 18.0, {}, QStringLiteral("INV-%1").arg(i)));
            break;
        case 3:
            e.post(e.build_purchase(date, suppliers[i % suppliers.size()], purchase, amount, 12.0));
            break;
        default: {
            VoucherLine d;
            d.ledger_id = rent;
            d.dr_amount = amount;
            VoucherLine cr;
            cr.ledger_id = salary;
            cr.cr_amount = amount;
            e.post(e.build_journal(date, {d, cr}, QStringLiteral("Reclass")));
        }
        }
    }
    tx.commit();
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void report(const char* name, Timing t, double target)
{
    std::printf("%-34s %8.1f ms  cpu %7.1f ms  (target < %.0f ms)%s\n", name, t.wall, t.cpu, target,
                t.wall < target ? "" : "  OVER");
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    // With a folder the books are kept there and reused by the next run.
    QTemporaryDir tmp;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench_reports.db")
                                  : tmp.path() + QStringLiteral("/reports.db");

    // The books are posted by a child process, so the peak memory below is
    // that of the reports alone, on a file opened afresh as after a restart.
    const auto t0 = Clock::now();
    if (!QFile::exists(path)) {
        const pid_t child = fork();
        if (child == 0) {
            country::set_active(QStringLiteral("IN"));
            build(Database::at_path(path), n);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "building the books failed\n");
            return 1;
        }
    }
    const double build_s = std::chrono::duration<double>(Clock::now() - t0).count();

    QCoreApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    const Database db = Database::at_path(path);
    Company c;
    c.id = db.execute(QStringLiteral("SELECT id FROM companies WHERE name = 'Bench CHS'")).scalar().toLongLong();
    c.first_flat = ledger_id(db, c.id, "Flat 0001");
    const qint64 lines = db.execute(QStringLiteral("SELECT COUNT(*) FROM voucher_lines")).scalar().toLongLong();
    std::printf("vouchers: %d (%lld lines), posted in %.1f s\n", n, static_cast<long long>(lines), build_s);

    if (qEnvironmentVariableIsSet("BENCH_CACHE_KB"))
        db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(qEnvironmentVariableIntValue("BENCH_CACHE_KB")));
    const ReportsEngine rpt(db, c.id);
    const LedgerBooks books(rpt);
    const PartyAging aging(rpt);
    const CashflowPlanner plan(rpt, Actor::books_owner());
    const GstReports gst(rpt);
    const TdsReports tds(rpt);
    const QString as_of = QStringLiteral("2026-03-31");
    const int runs = 5;

    QVector<TrialBalanceRow> tb;
    report("trial balance", best_ms(runs, [&] { tb = rpt.trial_balance(as_of); }), 70);
    double dr = 0, cr = 0;
    for (const TrialBalanceRow& r : tb) {
        dr += r.closing_dr;
        cr += r.closing_cr;
    }
    BalanceSheetReport bs;
    report("balance sheet", best_ms(runs, [&] { bs = rpt.balance_sheet(as_of); }), 70);
    report("profit and loss (a year)",
           best_ms(runs, [&] { rpt.profit_and_loss(QStringLiteral("2025-04-01"), as_of); }), 200);
    report("ledger account (one flat, a year)", best_ms(runs, [&] {
               books.ledger_account(c.first_flat, QStringLiteral("2025-04-01"), as_of);
           }),
           20);
    report("receivables aging", best_ms(runs, [&] { aging.receivables_aging(as_of); }), 200);
    report("payables aging", best_ms(runs, [&] { aging.payables_aging(as_of); }), 200);
    report("cash book (a month)", best_ms(runs, [&] {
               books.cash_book(QStringLiteral("2026-03-01"), as_of);
           }),
           200);
    report("bank book (a month)", best_ms(runs, [&] {
               books.bank_book(QStringLiteral("2026-03-01"), as_of);
           }),
           200);
    report("receipts and payments (a year)",
           best_ms(runs, [&] { books.receipts_payments(QStringLiteral("2025-04-01"), as_of); }), 200);
    const QString month = QStringLiteral("2026-03-01");
    report("GSTR-3B (a month)", best_ms(runs, [&] { gst.gstr3b(month, as_of); }), 200);
    report("GST summary (a month)", best_ms(runs, [&] { gst.gst_summary(month, as_of); }), 200);
    report("GSTR-1 (a month)", best_ms(runs, [&] { gst.gstr1(month, as_of); }), 200);
    report("HSN summary (a month)", best_ms(runs, [&] { gst.hsn_summary(month, as_of); }), 200);
    report("TDS register (a month)", best_ms(runs, [&] { tds.tds_register(month, as_of); }), 200);
    report("cash-flow forecast", best_ms(runs, [&] { plan.cashflow_forecast(QStringLiteral("2026-03-15")); }), 200);

    std::printf("trial balance: %lld rows, Dr %.2f Cr %.2f; balance sheet: assets %.2f liabilities %.2f\n",
                static_cast<long long>(tb.size()), dr, cr, bs.total_assets, bs.total_liabilities);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB (target < 60 MB)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
