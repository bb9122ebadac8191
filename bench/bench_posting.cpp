// Posting speed of the voucher engine against bare SQLite transactions, and
// the speed of the balance queries over the result.
//
//   bench_posting [N [DIR]]   (N vouchers each way, default 100000; files in DIR)
//
// Both sides use a fresh company file with the same schema and the same
// durability settings (WAL, the connection's default synchronous mode), and
// commit one transaction per voucher.

#include "core/books/account_tree.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/books/voucher_engine.h"
#include "bench/bench_books.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A realistic mix: receipts from flats, payments, GST sales and purchases,
// journals, spread over two financial years.
std::vector<VoucherDraft> make_drafts(VoucherEngine& e, const Database& db, qint64 company, int n)
{
    // The ledgers added below are written to the company file, so this function changes the books
    // even though it posts no voucher.
    AccountTree tree(db, company);
    std::vector<qint64> flats, suppliers;
    LedgerFields local;
    local.state_code = QStringLiteral("07");
    for (int i = 0; i < 200; ++i)
        flats.push_back(tree.add_ledger(QStringLiteral("Flat %1").arg(i + 1), QStringLiteral("Sundry Debtors"), local));
    LedgerFields outside;
    outside.state_code = QStringLiteral("27");
    // Odd suppliers share the flats' state code and even ones have the other, so the purchases
    // meet both kinds: drafts 3, 8, 13 and 18 use suppliers 3 (local), 8 (outside), 13 (local) and
    // 18 (outside).
    for (int i = 0; i < 20; ++i)
        suppliers.push_back(tree.add_ledger(QStringLiteral("Supplier %1").arg(i + 1), QStringLiteral("Sundry Creditors"),
                                            i % 2 ? local : outside));
    const qint64 sales = tree.add_ledger(QStringLiteral("Maintenance Charges"), QStringLiteral("Sales Accounts"));
    const qint64 purchase = tree.add_ledger(QStringLiteral("Repairs & Upkeep"), QStringLiteral("Purchase Accounts"));
    const qint64 bank = ledger_id(db, company, "Bank OD Account");
    const qint64 cash = ledger_id(db, company, "Cash");
    const qint64 rent = ledger_id(db, company, "Rent");
    const qint64 salary = ledger_id(db, company, "Salary");

    std::vector<VoucherDraft> out;
    out.reserve(size_t(n));
    const QDate first(2024, 4, 1);
    for (int i = 0; i < n; ++i) {
        // Day 729 is 2026-03-31, the last day of the second financial year; draft 730 starts again
        // at 2024-04-01. BarePoster::post repeats this formula and the amount's, so voucher i has
        // the same date and base amount on both sides.
        const QString date = first.addDays(i % 730).toString(Qt::ISODate);
        // Amounts run from 500.00 to 1,700.00 in steps of 12.50, which a double holds exactly.
        // Draft 100 gives 100 % 97 = 3, so 537.50.
        const double amount = 500.0 + (i % 97) * 12.5;
        // The five kinds take turns, so a block of 1,000 drafts holds 200 of each and the timed
        // blocks carry the same mix.
        switch (i % 5) {
        case 0:
            out.push_back(e.build_receipt(date, flats[size_t(i) % flats.size()], bank, amount, QStringLiteral("Dues")));
            break;
        case 1:
            out.push_back(e.build_payment(date, i % 2 ? rent : salary, i % 3 ? bank : cash, amount));
            break;
        case 2:
            out.push_back(e.build_sales(date, flats[size_t(i) % flats.size()], sales, amount, 18.0, {},
                                        QStringLiteral("INV-%1").arg(i)));
            break;
        case 3:
            out.push_back(e.build_purchase(date, suppliers[size_t(i) % suppliers.size()], purchase, amount, 12.0));
            break;
        default: {
            // The journal debits one ledger and credits another with the same amount, so it
            // balances.
            VoucherLine d;
            d.ledger_id = rent;
            d.dr_amount = amount;
            VoucherLine c;
            c.ledger_id = salary;
            c.cr_amount = amount;
            out.push_back(e.build_journal(date, {d, c}, QStringLiteral("Reclass")));
        }
        }
    }
    return out;
}

// sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW, the other calls as SQLITE_OK, so all
// three pass. The message is read at once because it describes the latest failed call on the
// handle. Any failure ends the process, so no rate is printed for a partial run.
void check(int rc, sqlite3* h, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(1);
    }
}

// One BEGIN IMMEDIATE ... COMMIT per voucher: a voucher row and two lines,
// straight through the C API with prepared statements.
class BarePoster {
public:
    // The handle is borrowed and never closed here, so the Database has to outlive the poster;
    // main declares it first for that reason. Looking up the ledgers and preparing the statements
    // here keeps both out of the timed post calls.
    BarePoster(const Database& db, qint64 company) : h_(db.connect().handle()), company_(company)
    {
        rent_ = ledger_id(db, company, "Rent");
        bank_ = ledger_id(db, company, "Bank OD Account");
        check(sqlite3_prepare_v2(h_,
                                 "INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, "
                                 "narration, reference, total_amount, source) "
                                 "VALUES (?, 'PAYMENT', ?, ?, '', '', ?, 'MANUAL')",
                                 -1, &ins_v_, nullptr),
              h_, "prepare voucher");
        check(sqlite3_prepare_v2(h_,
                                 "INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount, is_tax_line) "
                                 "VALUES (?, ?, ?, ?, 0)",
                                 -1, &ins_l_, nullptr),
              h_, "prepare line");
    }
    // SQLite does not fully close a connection while statements on it remain, so they are
    // finalized while the Database still exists.
    ~BarePoster()
    {
        sqlite3_finalize(ins_v_);
        sqlite3_finalize(ins_l_);
    }

    void post(int i)
    {
        static const QDate first(2024, 4, 1);
        // IMMEDIATE takes the write lock here rather than at the first insert, so a lock that
        // cannot be had shows up as a failed begin.
        check(sqlite3_exec(h_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), h_, "begin");
        const QByteArray number = QStringLiteral("PMT/BARE/%1").arg(i + 1, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray date = first.addDays(i % 730).toString(Qt::ISODate).toUtf8();
        const double amount = 500.0 + (i % 97) * 12.5;
        sqlite3_bind_int64(ins_v_, 1, company_);
        // Bindings survive sqlite3_reset, while number and date end with this call.
        // SQLITE_TRANSIENT makes SQLite keep its own copy. The lengths are in bytes, hence the
        // UTF-8 arrays.
        sqlite3_bind_text(ins_v_, 2, number.constData(), int(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins_v_, 3, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins_v_, 4, amount);
        check(sqlite3_step(ins_v_), h_, "insert voucher");
        // A stepped statement has to be reset before the next call can bind new values to it.
        sqlite3_reset(ins_v_);
        // Read before the line inserts below, since each of them replaces the last rowid with its
        // own.
        const sqlite3_int64 vid = sqlite3_last_insert_rowid(h_);
        // Side 0 debits rent and side 1 credits the bank with the same amount: for i = 2 that is
        // 525.00 on each.
        for (int side = 0; side < 2; ++side) {
            sqlite3_bind_int64(ins_l_, 1, vid);
            sqlite3_bind_int64(ins_l_, 2, side ? bank_ : rent_);
            sqlite3_bind_double(ins_l_, 3, side ? 0.0 : amount);
            sqlite3_bind_double(ins_l_, 4, side ? amount : 0.0);
            check(sqlite3_step(ins_l_), h_, "insert line");
            sqlite3_reset(ins_l_);
        }
        check(sqlite3_exec(h_, "COMMIT", nullptr, nullptr, nullptr), h_, "commit");
    }

private:
    sqlite3* h_;
    qint64 company_;
    qint64 rent_ = 0, bank_ = 0;
    sqlite3_stmt* ins_v_ = nullptr;
    sqlite3_stmt* ins_l_ = nullptr;
};

// The fastest run is the one least disturbed by other work on the machine. runs has to be at least
// 1, or the starting 1e300 comes back, and f has to stand being repeated.
template <typename F>
double best_ms(int runs, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, seconds_since(t0) * 1000.0);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    country::set_active(QStringLiteral("IN"));
    // Optional second argument: the folder for the two files (default: a
    // fresh temporary folder).
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX") : QString());
    const QString base = tmp.path();

    Database books = Database::at_path(base + QStringLiteral("/posting.db"));
    const qint64 company = new_company(books);
    VoucherEngine engine(books, company, Actor::books_owner());
    const auto tb = Clock::now();
    // All drafts are built before the posting loop, so its clock covers only engine.post; the
    // building time is printed separately.
    const std::vector<VoucherDraft> drafts = make_drafts(engine, books, company, n);
    const double build_secs = seconds_since(tb);

    Database bare_books = Database::at_path(base + QStringLiteral("/bare.db"));
    BarePoster bare(bare_books, new_company(bare_books));

    // The two run in alternating blocks so that both meet the same disk
    // (cache state, background flushes) and files of the same size.
    const int block = std::max(1, std::min(1000, n / 20));
    double post_secs = 0, bare_secs = 0;
    // A block is a twentieth of n, between 1 and 1,000 vouchers: 50 for n = 1,000, and 1 for n =
    // 10, where n / 20 is 0. The last block may be shorter. Both sides post the same index range
    // before the next block starts.
    for (int start = 0; start < n; start += block) {
        const int end = std::min(n, start + block);
        auto t0 = Clock::now();
        for (int i = start; i < end; ++i)
            engine.post(drafts[size_t(i)]);
        post_secs += seconds_since(t0);
        t0 = Clock::now();
        for (int i = start; i < end; ++i)
            bare.post(i);
        bare_secs += seconds_since(t0);
    }
    const double post_rate = n / post_secs;
    const double bare_rate = n / bare_secs;

    const qint64 lines =
        books.execute(QStringLiteral("SELECT COUNT(*) FROM voucher_lines")).scalar().toLongLong();
    AccountTree tree(books, company);
    QHash<qint64, LedgerBalance> balances;
    const double balance_ms = best_ms(5, [&] { balances = tree.get_all_ledger_balances(); });
    // A trial balance over that result: every ledger's balance on its side,
    // totalled per group (the group names come with the ledger list).
    struct GroupTotal {
        double dr = 0, cr = 0;
    };
    QHash<QString, GroupTotal> by_group;
    double dr = 0, cr = 0;
    // The balances are fetched again inside the timed part, so this figure includes the query as
    // well as the grouping.
    const double trial_ms = best_ms(5, [&] {
        const auto all = tree.get_all_ledger_balances();
        by_group.clear();
        // The lambda runs five times over the same totals; without clearing them the printed sums
        // would be five times too large.
        dr = cr = 0;
        for (const LedgerRecord& l : tree.get_all_ledgers(false)) {
            // A ledger with no entry in the hash gets a default LedgerBalance. Any type other than
            // "Dr" is added to the credit side.
            const LedgerBalance b = all.value(l.id);
            GroupTotal& g = by_group[l.group_name];
            (b.type == QLatin1String("Dr") ? g.dr : g.cr) += b.balance;
            (b.type == QLatin1String("Dr") ? dr : cr) += b.balance;
        }
    });

    std::printf("vouchers: %d (%lld lines), drafts built in %.2f s\n", n, static_cast<long long>(lines), build_secs);
    std::printf("VoucherEngine::post : %10.0f vouchers/s (%.1f us each)\n", post_rate, 1e6 / post_rate);
    std::printf("bare SQLite         : %10.0f vouchers/s (%.1f us each)\n", bare_rate, 1e6 / bare_rate);
    // The targets are only printed beside the figures; missing one does not change the exit code.
    std::printf("post / bare         : %10.2f   (target >= 0.50)\n", post_rate / bare_rate);
    std::printf("get_all_ledger_balances        : %8.1f ms (%lld ledgers; target < 100 ms)\n", balance_ms,
                static_cast<long long>(balances.size()));
    std::printf("trial balance by group         : %8.1f ms (%lld groups; Dr %.2f, Cr %.2f)\n", trial_ms,
                static_cast<long long>(by_group.size()), dr, cr);
    return 0;
}
