// Speed of the engine home page, offscreen, over the reports benchmark's
// company (100,000 vouchers over two years) with 300 debtors and 300
// creditors, "today" fixed at 20 March 2026 so the month holds vouchers.
//
//   bench_home [N [DIR]]   (N vouchers, default 100000; the file in DIR)
//
// Times one refresh of the page (every figure, both agings, recent activity
// and the widgets rebuilt, with the paint that follows) and each figure
// alone. Target: a refresh < 150 ms, since the page refreshes on every
// visit.

#include "bench/bench_reports_books.h"
#include "bench/bench_timing.h"
#include "core/country/country.h"
#include "core/home/home_figures.h"
#include "core/platform/database.h"
#include "ui/home/home_page.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const QDate TODAY(2026, 3, 20);
constexpr int PARTIES = 300;

// Keeps a result alive so the call is not optimised away.
template <class T>
void keep(T&& value)
{
    benchmark::DoNotOptimize(value);
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir tmp;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    const QString path = dir + QStringLiteral("/bench_home.db");

    const auto t0 = BenchClock::now();
    if (!QFile::exists(path) && !build_in_child([&] {
            country::set_active(QStringLiteral("IN"));
            build_reports_books(Database::at_path(path), n, PARTIES, PARTIES);
        }))
        return 1;
    const double build_s = std::chrono::duration<double>(BenchClock::now() - t0).count();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    theme::set_theme_mode(QStringLiteral("light"));
    const Database db = Database::at_path(path);
    const qint64 company = bench_company_id(db);
    const qint64 vouchers = voucher_count(db);
    std::printf("vouchers: %lld, posted in %.1f s; %d debtors and %d creditors; today %s\n",
                static_cast<long long>(vouchers), build_s, PARTIES, PARTIES, qPrintable(TODAY.toString(Qt::ISODate)));

    const CompanySession session(db, company);
    const HomeFigures f(session, [] { return TODAY; });
    EngineHomePage page(session, [] { return TODAY; });
    page.resize(1366, 900);
    page.show();
    QApplication::processEvents();
    report("Home refresh", best_ms(5, [&] {
               page.refresh();
               QApplication::processEvents();
           }),
           150);

    const home::MonthRanges r = f.month_ranges();
    struct Figure {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Figure> figures = {
        {"company_name", [&] { keep(f.company_name()); }},
        {"cash_bank", [&] { keep(f.cash_bank()); }},
        {"group_total Sundry Debtors", [&] { keep(f.group_total(QStringLiteral("Sundry Debtors"), QStringLiteral("Dr"))); }},
        {"group_total Sundry Creditors",
         [&] { keep(f.group_total(QStringLiteral("Sundry Creditors"), QStringLiteral("Cr"))); }},
        {"net_this_month", [&] { keep(f.net_this_month()); }},
        {"income_expense x3 (comparison)",
         [&] {
             keep(f.income_expense(r.cur.start, r.cur.end));
             keep(f.income_expense(r.lm.start, r.lm.end));
             keep(f.income_expense(r.ly.start, r.ly.end));
         }},
        {"overdrawn_accounts", [&] { keep(f.overdrawn_accounts()); }},
        {"risk_flags (with both agings)", [&] { keep(f.risk_flags()); }},
        {"recent_vouchers", [&] { keep(f.recent_vouchers()); }},
    };
    const char* slowest = nullptr;
    double slowest_ms = -1;
    double sum = 0;
    for (const Figure& fig : figures) {
        const Timing t = best_ms(5, fig.run);
        std::printf("  %-34s %8.1f ms  cpu %7.1f ms\n", fig.name, t.wall, t.cpu);
        sum += t.wall;
        if (t.wall > slowest_ms) {
            slowest_ms = t.wall;
            slowest = fig.name;
        }
    }
    std::printf("figures together %.1f ms; slowest: %s (%.1f ms)\n", sum, slowest, slowest_ms);
    const home::RiskCheck check = f.risk_flags();
    for (const home::RiskFlag& flag : check.flags)
        std::printf("  flag: %s\n", qPrintable(flag.text));
    if (!check.error.isEmpty()) {
        std::fprintf(stderr, "a risk check failed: %s\n", qPrintable(check.error));
        return 1;
    }
    return 0;
}
