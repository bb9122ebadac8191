// The live Tally pull of a large company from the Tally stand-in on
// 127.0.0.1: 5,000 ledgers and a Day Book reply of 100,000 vouchers (two to
// four lines, three years), read through tally_http::pull (three requests,
// the strict parse of each reply, the payload).
//
//   bench_migration_pull [RUNS]   (best of RUNS, default 3)
//
// Target: under 20 s.

#include "core/migration/tally_pull.h"
#include "tests/support/tally_standin.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Ledger numbers run from 0 to 4,999 and fit the four digits of pull_ledger_name. main also
// compares both counts with the payload.
constexpr int PULL_LEDGERS = 5000;
constexpr int PULL_VOUCHERS = 100000;
const char* const PULL_TYPES[] = {"Sales", "Purchase", "Payment", "Receipt", "Journal", "Contra"};

// Ledger 7 becomes "Ledger 0007". The ledger masters and the voucher lines both take their names
// from here, so the two replies agree on them.
QString pull_ledger_name(int n) { return QStringLiteral("Ledger %1").arg(n, 4, 10, QLatin1Char('0')); }

struct PullReplies {
    QByteArray groups;
    QByteArray ledgers;
    QByteArray day_book;
};

// The three replies of a company as Tally would send them.
PullReplies pull_replies()
{
    using namespace tally_fixture;
    PullReplies r;
    QByteArray groups;
    // Groups 0 to 4 have an empty parent and the rest hang below them: group 17 goes under "Group
    // 2".
    for (int g = 0; g < 50; ++g)
        groups += group(QStringLiteral("Group %1").arg(g), g < 5 ? QString() : QStringLiteral("Group %1").arg(g % 5),
                        QStringLiteral("Assets"));
    r.groups = TallyStandin::envelope("<COLLECTION>" + groups + "</COLLECTION>");
    QByteArray ledgers;
    for (int n = 0; n < PULL_LEDGERS; ++n) {
        Ledger l;
        l.name = pull_ledger_name(n);
        l.parent = QStringLiteral("Group %1").arg(n % 50);
        // Opening balances alternate in sign so that both are parsed: ledger 6 opens at -6.00 and
        // ledger 7 at 7.00.
        l.opening = QStringLiteral("%1.00").arg(n % 2 ? n : -n);
        l.gstin = n % 3 ? QString() : QStringLiteral("27AAACS%1A1Z1").arg(n, 4, 10, QLatin1Char('0'));
        l.state = QStringLiteral("Maharashtra");
        ledgers += ledger(l);
    }
    r.ledgers = TallyStandin::envelope("<COLLECTION>" + ledgers + "</COLLECTION>");
    QByteArray day_book;
    // Room for 90 MB is taken at once, so that appending 100,000 messages does not keep moving a
    // growing buffer.
    day_book.reserve(PULL_VOUCHERS * 900);
    const QDate first(2022, 4, 1);
    for (int n = 0; n < PULL_VOUCHERS; ++n) {
        Voucher v;
        v.type = QString::fromLatin1(PULL_TYPES[n % 6]);
        // Multiplying first spreads the vouchers evenly in integer arithmetic: the last one gives
        // 99,999 * 1095 / 100,000 = 1094 days, which is 2025-03-30 and inside the period main asks
        // for. The product has to fit an int, which limits PULL_VOUCHERS to about 1.96 million.
        v.date = first.addDays(n * 1095 / PULL_VOUCHERS);
        v.number = QString::number(n + 1);
        v.narration = QStringLiteral("Voucher %1 of the bench").arg(n);
        const int lines = 2 + n % 3;
        const double amount = 100 + n % 997;
        // One entry balances all the others. Voucher 5 has 2 + 5 % 3 = 4 lines and an amount of
        // 105, so this entry carries 315 against three of 105.
        v.entries.append({pull_ledger_name(n % PULL_LEDGERS), amount * (lines - 1), true});
        for (int k = 1; k < lines; ++k)
            v.entries.append({pull_ledger_name((n * 7 + k) % PULL_LEDGERS), amount, false});
        day_book += "<TALLYMESSAGE>" + voucher(v).xml + "</TALLYMESSAGE>";
    }
    r.day_book = TallyStandin::envelope(day_book);
    return r;
}

HttpStandinReply pull_reply(const QByteArray& body)
{
    HttpStandinReply r;
    r.body = body;
    r.content_type = QStringLiteral("text/xml; charset=utf-8");
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Built once, outside the timed part; every run sends the same bytes.
    const PullReplies replies = pull_replies();
    std::printf("Day Book reply %.1f MB, ledgers reply %.1f MB\n", replies.day_book.size() / 1e6,
                replies.ledgers.size() / 1e6);
    TallyStandin tally;
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        tally.clear();
        // The queue order has to be the order in which pull makes its requests: groups, ledgers,
        // Day Book.
        tally.then_reply(pull_reply(replies.groups));
        tally.then_reply(pull_reply(replies.ledgers));
        tally.then_reply(pull_reply(replies.day_book));
        const auto t0 = std::chrono::steady_clock::now();
        const migration::MigrationPayload p = migration::tally_http::pull(
            QStringLiteral("Bench Co"), QDate(2022, 4, 1), QDate(2025, 3, 31), tally.host(), tally.port());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // A short payload ends the bench with 1, so a time gained by dropping records is never
        // printed as a result.
        if (p.vouchers.size() != PULL_VOUCHERS || p.ledgers.size() != PULL_LEDGERS) {
            std::fprintf(stderr, "pulled %lld vouchers and %lld ledgers\n", qint64(p.vouchers.size()),
                         qint64(p.ledgers.size()));
            return 1;
        }
    }
    std::printf("live pull, %d ledgers and %d vouchers: best of %d %.3f s (target < 20 s)%s\n", PULL_LEDGERS,
                PULL_VOUCHERS, runs, best, best < 20 ? "" : "  OVER");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. The peak is that of the whole process, so it includes
    // the replies built above.
    std::printf("peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
