// Speed of the society's window at a large society's size: a file of N flats
// (default 2,000), each with an owner, one month's maintenance bills and V
// vouchers (default 100,000) spread over three years. Times the sign-in (the
// window built and shown after the password check) and then every page of
// the window twice, offscreen: the first visit builds and refreshes the page,
// the second refreshes it again (target: every visit under 100 ms, the window
// within 1 s).
//
//   bench_society_screens [FLATS [VOUCHERS [DIR]]]

#include "app/models/rwa_schema.h"
#include "app/services/billing/auto_billing.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/services/users/auth.h"
#include "app/shell/main_window.h"
#include "core/books/account_tree.h"
#include "core/books/voucher_engine.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "tests/app/acting_users.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

QVector<qint64> ids_of(const Database& db, const QString& sql, const QVariantList& params)
{
    QVector<qint64> out;
    for (const Row& r : db.execute(sql, params).rows())
        out << r[0].toLongLong();
    return out;
}

// The flats with their owners and companion ledgers, and one month billed
// through the real billing run.
void seed_register_and_bills(const Database& db, qint64 company, int flats)
{
    AccountTree tree(db, company);
    FlatsService register_ = FlatsService(db, company, tree).acting_for(test_admin_actor());
    const OwnersService owners = OwnersService(db, company).acting_for(test_admin_actor());
    for (int i = 0; i < flats; ++i) {
        const QString no = QStringLiteral("%1-%2").arg(QChar(u'A' + i % 8)).arg(101 + i / 8);
        const qint64 owner = owners.add_owner({QStringLiteral("Owner of %1").arg(no)});
        register_.add_flat_with_people(no, {}, owner, std::nullopt);
    }
    const Actor manager{1, QStringLiteral("manager"), {QStringLiteral("edit_accounts")}};
    VoucherEngine engine(db, company, manager);
    AutoBillingService billing(db, company);
    const QString period = QDate::currentDate().addMonths(-1).toString(QStringLiteral("yyyy-MM"));
    billing.save_schedule({{QStringLiteral("enabled"), 1},
                           {QStringLiteral("default_amount"), 2500},
                           {QStringLiteral("gst_rate"), 18},
                           {QStringLiteral("anchor_period"), period}},
                          manager);
    billing.run_period(period, make_voucher_poster(db, tree, &engine, company), manager);
    // Off again, so the window asks nothing at start.
    billing.save_schedule({{QStringLiteral("enabled"), 0}}, manager);
}

// Receipts from flats, payments to expense ledgers and journals, written
// straight into the books in one transaction.
void seed_vouchers(const Database& db, qint64 company, int count)
{
    const QVector<qint64> flats = ids_of(db,
                                         QStringLiteral("SELECT l.id FROM ledgers l JOIN account_groups g ON g.id = "
                                                        "l.group_id WHERE l.company_id = ? AND g.name = 'Sundry Debtors'"),
                                         {company});
    const QVector<qint64> others = ids_of(
        db, QStringLiteral("SELECT l.id FROM ledgers l JOIN account_groups g ON g.id = l.group_id WHERE l.company_id = ? "
                           "AND g.name IN ('Bank Accounts', 'Cash-in-Hand', 'Indirect Expenses', 'Direct Expenses', "
                           "'Other Income')"),
        {company});
    std::mt19937 rng(34);
    auto pick = [&](const QVector<qint64>& from) {
        return from[std::uniform_int_distribution<int>(0, int(from.size()) - 1)(rng)];
    };
    std::uniform_int_distribution<int> cents(10'000, 5'000'000);
    const QDate last = QDate::currentDate();
    const QString voucher_sql = QStringLiteral(
        "INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, narration, total_amount) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    const QString line_sql =
        QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) VALUES (?, ?, ?, ?)");
    const char* types[] = {"RECEIPT", "PAYMENT", "JOURNAL"};
    Transaction tx(db);
    for (int v = 0; v < count; ++v) {
        const QString type = QString::fromLatin1(types[v % 3]);
        const double amount = cents(rng) / 100.0;
        const QString date = last.addDays(-(v % 1095)).toString(Qt::ISODate);
        const qint64 id = tx.execute(voucher_sql, {company, type, QStringLiteral("B/%1").arg(v), date,
                                                   QStringLiteral("Seeded %1").arg(v), amount})
                              .lastrowid();
        const qint64 flat = pick(flats);
        const qint64 other = pick(others);
        const bool flat_debited = v % 3 != 0;
        tx.execute(line_sql, {id, flat_debited ? flat : other, amount, 0.0});
        tx.execute(line_sql, {id, flat_debited ? other : flat, 0.0, amount});
    }
    tx.commit();
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Runs what the event loop has queued (layouts, paints) after a step.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int flats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int vouchers = argc > 2 ? std::max(0, std::atoi(argv[2])) : 100'000;
    QTemporaryDir tmp(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/bench-XXXXXX") : QString());
    qputenv("ACCTARSK_DATA_DIR", tmp.filePath(QStringLiteral("data")).toUtf8());
    qputenv("ACCTARSK_CONFIG_DIR", tmp.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    install_rwa_schema();

    const Database db(QStringLiteral("bench_society"));
    qint64 company = 0;
    {
        Transaction tx(db);
        company = tx.execute(QStringLiteral("INSERT INTO companies (name, state_code) VALUES ('Bench CHS', '07')"))
                      .lastrowid();
        tx.commit();
    }
    AccountTree(db, company).seed_defaults();
    auto t0 = Clock::now();
    seed_register_and_bills(db, company, flats);
    seed_vouchers(db, company, vouchers);
    std::printf("society: %d flats, %d vouchers (seeded in %.1f s)\n\n", flats, vouchers, ms_since(t0) / 1000.0);

    const AuthSession admin(1, QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("Administrator"));
    t0 = Clock::now();
    RWAMainWindow* window = MainWindow::create<RWAMainWindow>(CompanyContext(db, company), admin);
    // The start-up prompts, the update check and the portal sync are not part
    // of what is timed, and reach nothing.
    for (QTimer* t : window->findChildren<QTimer*>())
        t->stop();
    window->show();
    while (!window->windowHandle() || !window->windowHandle()->isExposed())
        QCoreApplication::processEvents();
    settle();
    const double sign_in_ms = ms_since(t0);

    std::printf("sign-in to window shown: %.1f ms (target < 1000)\n\n", sign_in_ms);
    std::fflush(stdout);

    // Each visit is printed as it is measured: on the slow side a single
    // visit can take minutes.
    const std::vector<PageEntry>& pages = window->pages();
    int slow = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::printf("%-28s %12s\n", "page", pass == 0 ? "first (ms)" : "second (ms)");
        for (size_t i = 0; i < pages.size(); ++i) {
            t0 = Clock::now();
            window->select_page(int(i));
            settle();
            const double ms = ms_since(t0);
            const bool over = ms >= 100;
            slow += over ? 1 : 0;
            std::printf("%-28s %12.1f%s\n", qPrintable(pages[i].label), ms, over ? "  *" : "");
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("visits over 100 ms (*): %d of %zu\n", slow, 2 * pages.size());
    window->close();
    delete window;
    return 0;
}
