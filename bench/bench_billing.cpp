// Speed of the maintenance billing engine on a society of N flats (default
// 1000), each with its companion ledger:
//   - one accrual run of a period through the real posters (GST 18 %),
//   - one proforma run of the next period,
//   - N payments that each convert a demand (receipt + tax invoice),
// against the voucher engine's plain `post` in the same file.
//
//   bench_billing [N [DIR]]

#include "app/services/society/society_books.h"
#include "app/services/dues/auto_billing_service.h"
#include "app/services/register/flats_service.h"
#include "core/books/account_tree.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/books/voucher_engine.h"
#include "tests/app/acting_users.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Registers n flats in a temporary database, then times an accrual run for one month, a proforma
// run for the next, and a payment against each proforma demand. The proforma run has to come
// before the payments, as it creates the demands they convert. Plain receipts through the
// session's engine are timed between the payments, and the closing ratio sets the two rates
// against each other. Setting up the register is timed apart and enters none of the rates.
double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    country::set_active(QStringLiteral("IN"));
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX") : QString());
    society_books::install();

    Database db = Database::at_path(tmp.path() + QStringLiteral("/society.db"));
    qint64 company = 0;
    {
        Transaction tx(db);
        company = tx.execute(QStringLiteral("INSERT INTO companies (name, state_code) VALUES ('Bench CHS', '07')"))
                      .lastrowid();
        tx.commit();
    }
    AccountTree tree(db, company);
    tree.seed_defaults();
    FlatsService flats = FlatsService(test_session(db, company)).acting_for(test_admin_actor());
    const auto t_setup = Clock::now();
    for (int i = 0; i < n; ++i)
        flats.add_flat(QStringLiteral("F-%1").arg(i + 1, 5, 10, QLatin1Char('0')));
    const double setup_secs = seconds_since(t_setup);

    // The flats are added under the admin actor, while the billing runs, payments and plain posts
    // use a session for this manager, who holds just the one permission listed.
    const Actor manager{1, QStringLiteral("manager"), {QStringLiteral("edit_accounts")}};
    const CompanySession books(db, company, {}, {}, manager);
    VoucherEngine& engine = *books.engine;
    AutoBillingService svc(books);
    // The default amount and the rate fix what each demand comes to: 2500 plus 18 percent, 450, is
    // 2950. The payments below use that total as a literal, so the values must be changed
    // together.
    svc.save_schedule({{QStringLiteral("enabled"), 1},
                       {QStringLiteral("default_amount"), 2500},
                       {QStringLiteral("gst_rate"), 18},
                       // Every demand carries GST, so each conversion books the tax lines.
                       {QStringLiteral("gst_exempt_enabled"), 0},
                       {QStringLiteral("anchor_period"), QStringLiteral("2026-01")}});
    const qint64 bank =
        db.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = 'Bank OD Account'"),
                   {company})
            .scalar()
            .toLongLong();

    const VoucherPoster poster = make_voucher_poster(books);
    auto t0 = Clock::now();
    const RunSummary accrual = svc.run_period(QStringLiteral("2026-01"), poster);
    const double accrual_secs = seconds_since(t0);

    RunOptions proforma;
    // Only this run overrides the basis; the accrual run goes by the default options. Using the
    // following month keeps its demands apart from the invoices already made for January.
    proforma.basis_override = QStringLiteral("PROFORMA");
    t0 = Clock::now();
    const RunSummary demands = svc.run_period(QStringLiteral("2026-02"), poster, proforma);
    const double proforma_secs = seconds_since(t0);

    // The ids are gathered before the clock starts, so neither the query nor the growth of the
    // list counts as conversion time.
    QVector<qint64> ids;
    for (const Row& r : db.execute(QStringLiteral("SELECT id FROM rwa_invoices WHERE doc_type = 'PROFORMA' ORDER BY id"))
                            .rows())
        ids << r[0].toLongLong();
    // Conversions and plain posts run in alternating blocks, so both meet the
    // same disk state.
    const FlatListRow first = flats.list_flats().first();
    // A tenth of the flats, at most 100 and at least 1: 1000 flats give blocks of 100, 50 give 5.
    // With 5 flats the division yields 0, and without the lower bound the loop below would never
    // advance.
    const int block = std::max(1, std::min(100, n / 10));
    int converted = 0;
    double convert_secs = 0, post_secs = 0;
    for (int start = 0; start < ids.size(); start += block) {
        // The last block may be shorter: 1050 demands make ten blocks of 100 and one of 50.
        const int end = std::min(int(ids.size()), start + block);
        t0 = Clock::now();
        // Pays the demand in full, tax included. The count grows by what the call reports as
        // converted, so a payment that converts nothing adds time but no conversion.
        for (int i = start; i < end; ++i)
            converted += svc.dues().record_payment(ids[i], 2950, QStringLiteral("2026-02-15"), bank)
                             .converted;
        convert_secs += seconds_since(t0);
        t0 = Clock::now();
        // As many plain receipts as payments in the block, all on the first flat's ledger, which
        // that flat must have. The amount changes with i, so no two receipts are alike.
        for (int i = start; i < end; ++i)
            engine.post(engine.build_receipt(QStringLiteral("2026-02-20"), *first.ledger_id, bank, 10.0 + i));
        post_secs += seconds_since(t0);
    }

    // The number of demands is also the number of plain posts, since each block makes one post per
    // demand.
    const double post_rate = ids.size() / post_secs;
    const double convert_rate = converted / convert_secs;
    std::printf("flats: %d (register set up in %.2f s)\n", n, setup_secs);
    // The rate counts invoices created, not flats registered, so a flat left without an invoice
    // lowers it.
    std::printf("accrual run   : %5d invoices, %5d vouchers, %s in %7.3f s  -> %8.0f flats/s (target: %d flats < 1 s)\n",
                accrual.invoices_created, accrual.vouchers_posted, qPrintable(accrual.status), accrual_secs,
                accrual.invoices_created / accrual_secs, n);
    std::printf("proforma run  : %5d demands, %s in %7.3f s  -> %8.0f flats/s\n", demands.invoices_created,
                qPrintable(demands.status), proforma_secs, demands.invoices_created / proforma_secs);
    std::printf("conversions   : %5d in %7.3f s  -> %8.0f /s (each a receipt and a tax invoice)\n", converted,
                convert_secs, convert_rate);
    std::printf("plain post    : %5d in %7.3f s  -> %8.0f vouchers/s\n", int(ids.size()), post_secs, post_rate);
    // A conversion writes two vouchers, so 0.50 means it costs no more per voucher than a plain
    // post: 1000 conversions in 2 s against 1000 posts in 1 s gives 500 / 1000.
    std::printf("conversion / post : %.2f   (target >= 0.50)\n", convert_rate / post_rate);
    // The exit status is 0 whether or not the targets are met; they are there to be read in the
    // output.
    return 0;
}
