// Report speed over a company of 100,000 vouchers posted through the voucher
// engine (the mix of bench_posting over two financial years, 2,000 flats).
//
//   bench_reports [N [DIR]]   (N vouchers, default 100000; the file in DIR)
//
//   BENCH_REPORTS_BY_MONTH=1  the vouchers posted in date order, as books grow
//                             (a file of its own in DIR)
//
// Targets: trial balance and balance sheet < 70 ms each, one ledger account
// < 20 ms, the bank book of any period from one day to a year < 50 ms, every
// other report < 200 ms; peak memory of the process after the
// trial balance < 60 MiB (1,000,000 vouchers). The first trial balance reads
// the books into memory; its time is printed apart.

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
#include "bench/bench_reports_books.h"
#include "bench/bench_timing.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Company {
    qint64 id = 0;
    qint64 first_flat = 0;
};

// The peak resident memory of this process so far (VmHWM), in MiB; -1 when
// /proc cannot tell.
double bench_reports_peak_mib()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kib = std::atof(line + 6);
            break;
        }
    std::fclose(f);
    return kib < 0 ? -1 : kib / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    // With a folder the books are kept there and reused by the next run.
    QTemporaryDir tmp;
    const bool by_month = qEnvironmentVariableIntValue("BENCH_REPORTS_BY_MONTH") == 1;
    const QString name = by_month ? QStringLiteral("/bench_reports_by_month.db") : QStringLiteral("/bench_reports.db");
    const QString path = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path()) + name;

    const auto t0 = BenchClock::now();
    if (!QFile::exists(path) && !build_in_child([&] {
            country::set_active(QStringLiteral("IN"));
            build_reports_books(Database::at_path(path), n, 2000, 20, by_month);
        }))
        return 1;
    const double build_s = std::chrono::duration<double>(BenchClock::now() - t0).count();

    QCoreApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    const Database db = Database::at_path(path);
    Company c;
    c.id = bench_company_id(db);
    c.first_flat = ledger_id(db, c.id, "Flat 0001");
    std::printf("vouchers: %d%s, posted in %.1f s\n", n, by_month ? " in date order" : "", build_s);

    if (qEnvironmentVariableIsSet("BENCH_CACHE_KB"))
        db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(qEnvironmentVariableIntValue("BENCH_CACHE_KB")));
    const ReportsEngine rpt{CompanySession(db, c.id)};
    const LedgerBooks books(rpt);
    const PartyAging aging(rpt);
    const CashflowPlanner plan(rpt.session());
    const GstReports gst(rpt);
    const TdsReports tds(rpt);
    const QString as_of = QStringLiteral("2026-03-31");
    const int runs = 5;

    QVector<TrialBalanceRow> tb;
    const Timing first_tb = best_ms(1, [&] { tb = rpt.trial_balance(as_of); });
    std::printf("%-34s %8.1f ms  cpu %7.1f ms\n", "trial balance (first)", first_tb.wall, first_tb.cpu);
    report("trial balance", best_ms(runs, [&] { tb = rpt.trial_balance(as_of); }), 70);
    const double tb_peak = bench_reports_peak_mib();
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
    // Any period of the bank book costs its own lines, not the ledger's
    // whole history: one day up to a year.
    // (The books' vouchers take the days in turn, so a day's type is that of
    // its place: the 27th of March is a day of receipts.)
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } bank_periods[] = {{"bank book (one day)", "2026-03-27", "2026-03-27"},
                        {"bank book (a week)", "2026-03-25", "2026-03-31"},
                        {"bank book (a quarter)", "2026-01-01", "2026-03-31"},
                        {"bank book (a year)", "2025-04-01", "2026-03-31"}};
    for (const auto& p : bank_periods) {
        qsizetype lines = 0;
        report(p.name, best_ms(runs, [&] {
                   lines = 0;
                   for (const LedgerBook& b :
                        books.bank_book(QString::fromLatin1(p.from), QString::fromLatin1(p.to)).books)
                       lines += b.transactions.size();
               }),
               50);
        std::printf("%-34s %8lld lines\n", "", static_cast<long long>(lines));
    }
    // The same periods as the page reads them: the books' openings,
    // closings and counts, and a screenful of each book's first lines.
    for (const auto& p : bank_periods) {
        const QString name = QString::fromLatin1(p.name).replace(QStringLiteral("bank book"), QStringLiteral("bank book shown"));
        report(name.toLatin1().constData(), best_ms(runs, [&] {
                   const LedgerBookOutline o = books.ledger_book_outline(QString::fromLatin1(p.from),
                                                                         QString::fromLatin1(p.to), QStringLiteral("is_bank"));
                   for (const BookOutline& b : o.books)
                       books.book_lines(b, 0, 200);
               }),
               50);
    }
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
    const double all_peak = bench_reports_peak_mib();
    // Counted last: the count reads a whole index into the page cache, which
    // would be counted in the peaks above.
    const qint64 lines = db.execute(QStringLiteral("SELECT COUNT(*) FROM voucher_lines")).scalar().toLongLong();
    std::printf("lines: %lld\n", static_cast<long long>(lines));
    std::printf("peak memory: %.1f MiB after the trial balance (target < 60 MiB), %.1f MiB after every report\n",
                tb_peak, all_peak);
    return 0;
}
