// Bank reconciliation at the size of a busy society's year: 100,000 vouchers
// on one bank ledger (and others on other ledgers beside it), a 10,000-line
// CSV statement of that year (most lines with one book partner, some with
// two, some with none), then the import, the automatic pairing, a candidate
// search, the review lists and a bank feed pull of 1,000 rows.
//
// Then the automatic pairing alone on books of three sizes, ten book lines
// to a statement line: 1,000, 10,000 and 40,000 statement lines.
//
//   bench_reconciliation [RUNS [DIR [LINES...]]]   (best of RUNS, default 3;
//                        files in DIR; the sizes of the last table)
//   SHUFFLED_DAYS=1 bench_reconciliation   (vouchers posted in no date order)
//
// Targets: import < 1.5 s, auto-match < 150 ms (10,000 lines against
// 100,000 book lines) and as many microseconds a line at every size up to
// 40,000, candidate search < 20 ms, the review lists with the book balance
// < 50 ms, feed import of 1,000 rows < 0.3 s.

#include "bench/bench_books.h"
#include "bench/bench_timing.h"
#include "core/country/country.h"
#include "core/reconciliation/bank_reconciliation.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The books and statement of one size: ten book lines on the bank ledger to
// a statement line, and a fifth as many on other ledgers beside them.
struct Scale {
    int statement_lines = 10000;
    int bank_vouchers() const { return statement_lines * 10; }
    int other_vouchers() const { return statement_lines * 2; }
};
constexpr Scale FULL_SCALE{};
constexpr int FEED_ROWS = 1000;
const QDate YEAR_START(2024, 4, 1);

struct BookEntry {
    QString date;
    double amount;
    bool money_in;
};

// Voucher i of the bank ledger: about 274 a day, posted day by day as books
// are kept, each of a day's amounts its own, receipts and payments in turn.
// SHUFFLED_DAYS deals them out over the days instead (voucher order nothing
// like date order): the worst case for the review lists.
BookEntry bank_entry(int i, const Scale& scale)
{
    static const bool shuffled = qEnvironmentVariableIsSet("SHUFFLED_DAYS");
    if (shuffled)
        return {YEAR_START.addDays(i % 365).toString(Qt::ISODate), 500.0 + i / 365, i % 2 == 0};
    const qint64 vouchers = scale.bank_vouchers();
    const int day = int(qint64(i) * 365 / vouchers);
    const int first_of_day = int((qint64(day) * vouchers + 364) / 365);
    return {YEAR_START.addDays(day).toString(Qt::ISODate), 500.0 + (i - first_of_day), i % 2 == 0};
}

// Vouchers and lines written straight into the company file, in one
// transaction: the posting core's speed is another benchmark's business.
void write_books(const Database& db, qint64 company, qint64 bank, qint64 party, qint64 cash, qint64 rent,
                 const std::vector<int>& duplicates, const Scale& scale)
{
    Transaction tx(db);
    QVector<QVariantList> vouchers;
    QVector<QVariantList> lines;
    qint64 id = 0;
    const auto add = [&](const QString& type, const QString& date, qint64 dr, qint64 cr, double amount) {
        ++id;
        vouchers.append({id, company, type, QStringLiteral("B/%1").arg(id, 7, 10, QLatin1Char('0')), date, amount});
        lines.append({id, dr, amount, 0.0});
        lines.append({id, cr, 0.0, amount});
    };
    for (int i = 0; i < scale.bank_vouchers(); ++i) {
        const BookEntry e = bank_entry(i, scale);
        add(e.money_in ? QStringLiteral("RECEIPT") : QStringLiteral("PAYMENT"), e.date, e.money_in ? bank : party,
            e.money_in ? party : bank, e.amount);
    }
    // A second book line on the key of some statement lines: ambiguous.
    for (int i : duplicates) {
        const BookEntry e = bank_entry(i, scale);
        add(e.money_in ? QStringLiteral("RECEIPT") : QStringLiteral("PAYMENT"), e.date, e.money_in ? bank : party,
            e.money_in ? party : bank, e.amount);
    }
    for (int i = 0; i < scale.other_vouchers(); ++i)
        add(QStringLiteral("PAYMENT"), YEAR_START.addDays(i % 365).toString(Qt::ISODate), rent, cash,
            100.0 + i % 50);
    tx.conn().executemany(QStringLiteral("INSERT INTO vouchers (id, company_id, voucher_type, voucher_number, "
                                         "voucher_date, narration, reference, total_amount, source) "
                                         "VALUES (?, ?, ?, ?, ?, '', '', ?, 'MANUAL')"),
                          vouchers);
    tx.conn().executemany(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                         "VALUES (?, ?, ?, ?)"),
                          lines);
    tx.commit();
}

// Statement line n faces bank voucher n * 10; every 20th has no partner
// (a fraction no voucher carries).
BookEntry statement_entry(int n, const Scale& scale)
{
    BookEntry e = bank_entry(n * 10, scale);
    if (n % 20 == 0)
        e.amount += 0.37;
    return e;
}

void write_statement(const QString& path, const Scale& scale)
{
    std::vector<int> order(size_t(scale.statement_lines));
    for (int n = 0; n < scale.statement_lines; ++n)
        order[size_t(n)] = n;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return statement_entry(a, scale).date < statement_entry(b, scale).date;
    });
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    f.write("Date,Narration,Ref No,Withdrawal,Deposit,Balance\n");
    double balance = 5000000.0;
    for (int n : order) {
        const BookEntry e = statement_entry(n, scale);
        balance += e.money_in ? e.amount : -e.amount;
        const QDate d = QDate::fromString(e.date, Qt::ISODate);
        const QString amount = QString::number(e.amount, 'f', 2);
        f.write(QStringList({d.toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("NEFT transfer %1").arg(n),
                             QStringLiteral("REF%1").arg(n), e.money_in ? QString() : amount,
                             e.money_in ? amount : QString(), QString::number(balance, 'f', 2)})
                    .join(u',')
                    .toUtf8()
                + '\n');
    }
}

statements::ParseResult feed_pull()
{
    statements::ParseResult r;
    r.success = true;
    r.bank_name = QStringLiteral("First Demo Bank");
    r.account_number = QStringLiteral("ACT-1");
    for (int n = 0; n < FEED_ROWS; ++n) {
        statements::StatementLine l;
        l.line_index = n;
        l.txn_date = YEAR_START.addDays(n % 365).toString(Qt::ISODate);
        l.amount = 250.0 + n;
        l.sign = n % 2 ? QStringLiteral("DR") : QStringLiteral("CR");
        l.narration = QStringLiteral("Feed row %1").arg(n);
        l.reference = QStringLiteral("FEED-%1").arg(n);
        l.raw_row = {QStringLiteral("{\"id\": \"FEED-%1\"}").arg(n)};
        r.lines.append(l);
    }
    return r;
}

struct BenchBooks {
    qint64 company = 0;
    qint64 bank = 0;
    int duplicates = 0;
};

// A company with the books of one size, and its statement written to `csv`.
BenchBooks build_books(const Database& db, const QString& csv, const Scale& scale)
{
    BenchBooks out;
    out.company = new_company(db);
    AccountTree tree(db, out.company);
    out.bank = ledger_id(db, out.company, "Bank OD Account");
    const qint64 party = tree.add_ledger(QStringLiteral("Members"), QStringLiteral("Sundry Debtors"));
    std::vector<int> duplicates;
    for (int n = 1; n < scale.statement_lines; n += 20)
        duplicates.push_back(n * 10);
    out.duplicates = int(duplicates.size());
    write_books(db, out.company, out.bank, party, ledger_id(db, out.company, "Cash"), ledger_id(db, out.company, "Rent"),
                duplicates, scale);
    write_statement(csv, scale);
    return out;
}

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best of `runs`; `prepare` runs untimed before each.
double best_of(int runs, const std::function<void()>& prepare, const std::function<void()>& timed)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        const auto t0 = Clock::now();
        timed();
        best = std::min(best, seconds_since(t0));
    }
    return best;
}

bool report(const char* what, double seconds, double target_seconds)
{
    const bool ok = seconds < target_seconds;
    std::printf("%-34s %9.1f ms  (target < %.0f ms)%s\n", what, seconds * 1000, target_seconds * 1000,
                ok ? "" : "  OVER");
    return ok;
}

void forget_statements(const Database& db)
{
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE voucher_lines SET cleared_date = NULL, bank_statement_line_id = NULL, "
                              "cleared_by_user_id = NULL WHERE bank_statement_line_id IS NOT NULL"));
    tx.execute(QStringLiteral("DELETE FROM bank_statements"));
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    country::set_active(QStringLiteral("IN"));
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX") : QString());
    const QString base = tmp.path();

    Database db = Database::at_path(base + QStringLiteral("/reconciliation.db"));
    const auto tb = Clock::now();
    const BenchBooks books = build_books(db, base + QStringLiteral("/statement.csv"), FULL_SCALE);
    const qint64 company = books.company;
    const qint64 bank = books.bank;
    const QString csv = base + QStringLiteral("/statement.csv");
    std::printf("books: %d bank vouchers, %d others; statement %d lines (set up in %.1f s)\n",
                FULL_SCALE.bank_vouchers() + books.duplicates, FULL_SCALE.other_vouchers(), FULL_SCALE.statement_lines,
                seconds_since(tb));

    bank_reco::BankReconciler reco(CompanySession(db, company));
    bank_reco::StatementImport request;
    request.bank_ledger_id = bank;
    request.file_path = csv;
    request.confirm_unverified = true;

    bool ok = true;
    qint64 statement_id = 0;
    ok &= report("import_statement", best_of(runs, [&] { forget_statements(db); },
                                             [&] { statement_id = reco.import_statement(request); }),
                 1.5);

    bank_reco::AutoMatchResult matched;
    ok &= report("auto_match", best_of(runs, [&] { reco.unmatch_all_auto(statement_id); },
                                       [&] { matched = reco.auto_match(statement_id); }),
                 0.150);
    std::printf("  paired %d, ambiguous %d, statement lines open %d, book lines open %d\n", matched.matched,
                matched.ambiguous_skipped, matched.unmatched_stmt, matched.unmatched_book);

    const auto open = reco.unmatched_statement_lines(statement_id);
    const StatementLineRecord probe = open.isEmpty() ? StatementLineRecord() : open[open.size() / 2];
    int candidates = 0;
    ok &= report("candidate_book_lines", best_of(std::max(runs, 10), {}, [&] {
                     candidates = int(reco.candidate_book_lines(bank, probe.txn_date, probe.amount, probe.sign)
                                          .size());
                 }),
                 0.020);
    int split_candidates = 0;
    ok &= report("candidate_book_lines (split)", best_of(std::max(runs, 10), {}, [&] {
                     split_candidates = int(reco.candidate_book_lines(bank, probe.txn_date, probe.amount, probe.sign,
                                                                      7, 1.0, true)
                                                .size());
                 }),
                 0.020);
    std::printf("  %d candidates, %d in split mode\n", candidates, split_candidates);

    const auto statement = reco.get_statement(statement_id);
    const QString from = statement ? statement->period_from : QString();
    const QString to = statement ? statement->period_to : QString();
    // Each list on its own, then all of them as the matching screen loads
    // them: most of the year's book lines are still open here.
    const std::pair<const char*, std::function<qsizetype()>> lists[] = {
        {"  matched_lines", [&] { return reco.matched_lines(statement_id).size(); }},
        {"  unmatched_statement_lines", [&] { return reco.unmatched_statement_lines(statement_id).size(); }},
        {"  ignored_statement_lines", [&] { return reco.ignored_statement_lines(statement_id).size(); }},
        {"  unmatched_book_lines", [&] { return reco.unmatched_book_lines(bank, from, to).size(); }},
        {"  _book_balance", [&] { return qsizetype(reco.book_balance(bank, to) != 0); }},
    };
    // Wall time on a busy machine includes waiting for a core; the CPU time
    // of the same run is printed beside it.
    double lists_total = 0;
    double lists_cpu = 0;
    for (const auto& [name, list] : lists) {
        qsizetype rows = 0;
        const Timing t = best_ms(runs, [&] { rows = list(); });
        lists_total += t.wall / 1000;
        lists_cpu += t.cpu;
        std::printf("%-34s %9.1f ms  cpu %7.1f ms  (%lld rows)\n", name, t.wall, t.cpu, static_cast<long long>(rows));
    }
    ok &= report("review lists with _book_balance", lists_total, 0.050);
    std::printf("%-34s %9.1f ms\n", "  (cpu of the lists)", lists_cpu);
    // A month's statement on the same books: its open book lines should
    // cost that month, not the year.
    {
        const QDate month = QDate::fromString(from, Qt::ISODate);
        const QString month_to = month.addMonths(1).addDays(-1).toString(Qt::ISODate);
        qsizetype rows = 0;
        const Timing t = best_ms(runs, [&] { rows = reco.unmatched_book_lines(bank, from, month_to).size(); });
        std::printf("%-34s %9.1f ms  cpu %7.1f ms  (%lld rows)\n", "  unmatched_book_lines (a month)", t.wall, t.cpu,
                    static_cast<long long>(rows));
    }

    const statements::ParseResult pull = feed_pull();
    const auto forget_pull = [&] {
        Transaction tx(db);
        tx.execute(QStringLiteral("DELETE FROM bank_statements WHERE import_method = 'FEED'"));
        tx.commit();
    };
    ok &= report("import_feed_account (1,000 rows)", best_of(runs, forget_pull, [&] {
                     reco.import_feed_account(bank, pull, QStringLiteral("SimpleFIN · Bench · Checking"));
                 }),
                 0.3);

    // The pairing alone at three sizes: its cost a line should not grow.
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::max(20, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {1000, 10000, 40000};
    std::printf("auto_match by size (best of %d; wall ms, cpu ms, microseconds a statement line, "
                "and the time against the first size's, beside the lines'):\n",
                runs);
    double first_wall = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int lines = sizes[i];
        const Scale scale{lines};
        // A file of its own each time: the schema is set up once per file.
        const QString file = base + QStringLiteral("/scale-%1.db").arg(i);
        {
            Database sized = Database::at_path(file);
            const QString sized_csv = base + QStringLiteral("/scale-%1.csv").arg(i);
            const BenchBooks sized_books = build_books(sized, sized_csv, scale);
            bank_reco::BankReconciler sized_reco(CompanySession(sized, sized_books.company));
            bank_reco::StatementImport sized_request;
            sized_request.bank_ledger_id = sized_books.bank;
            sized_request.file_path = sized_csv;
            sized_request.confirm_unverified = true;
            const qint64 sized_statement = sized_reco.import_statement(sized_request);
            bank_reco::AutoMatchResult sized_matched;
            Timing best{1e300, 0};
            for (int run = 0; run < runs; ++run) {
                sized_reco.unmatch_all_auto(sized_statement);
                const double c0 = cpu_ms();
                const auto t0 = Clock::now();
                sized_matched = sized_reco.auto_match(sized_statement);
                const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (wall < best.wall)
                    best = {wall, cpu_ms() - c0};
            }
            if (i == 0)
                first_wall = best.wall;
            std::printf("  %6d lines, %7d book lines %9.1f ms  cpu %7.1f ms  %6.2f us a line  x%.1f for x%.1f  "
                        "(paired %d, ambiguous %d)\n",
                        lines, scale.bank_vouchers() + sized_books.duplicates, best.wall, best.cpu,
                        best.wall * 1000 / lines, best.wall / first_wall, double(lines) / sizes[0],
                        sized_matched.matched, sized_matched.ambiguous_skipped);
            if (lines == FULL_SCALE.statement_lines)
                ok &= best.wall < 150;
            sized.close_all();
        }
        QFile::remove(file);
        QFile::remove(base + QStringLiteral("/scale-%1.csv").arg(i));
    }
    return ok ? 0 : 2;
}
