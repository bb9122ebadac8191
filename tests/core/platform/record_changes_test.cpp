// The change signals of the records several screens list: a write's signal
// goes out only once the writing transaction has committed, once per kind,
// never after a rollback; the counters move at once.
#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "core/platform/record_changes.h"
#include "tests/support/record_change_counts.h"
#include "tests/support/test_env.h"

#include <functional>
#include <thread>

namespace {

using Spies = RecordChangeCounts;

// One row of the table. The write function opens and ends its own transactions; its return value
// is compared with before_end, and a fresh count taken after it has returned is compared with
// after_end.
struct ChangeCase {
    const char* name;
    // Raises within whatever it opens; returns the signal counts seen before
    // the outermost transaction ended.
    std::function<QList<int>(const Database&, const Spies&)> write;
    QList<int> before_end; // flats, members, ledgers, vouchers
    QList<int> after_end;
};

void raise(const Database& db, RecordKind kind) { RecordChanges::raise(db, kind); }

// The sum lets one check serve every case without knowing which kind it raises: a single counter
// moving up is enough to raise it.
quint64 all_generations()
{
    quint64 sum = 0;
    for (RecordKind k : {RecordKind::Flats, RecordKind::Members, RecordKind::Ledgers, RecordKind::Vouchers})
        sum += RecordChanges::generation(k);
    return sum;
}

const ChangeCase CASES[] = {
    {"OutsideATransactionSignalsAtOnce",
     [](const Database& db, const Spies& s) {
         raise(db, RecordKind::Members);
         return s.delivered();
     },
     {0, 1, 0, 0}, {0, 1, 0, 0}},
    {"CommitSignalsEachKindOnce",
     [](const Database& db, const Spies& s) {
         Transaction tx(db);
         raise(db, RecordKind::Flats);
         raise(db, RecordKind::Flats);
         raise(db, RecordKind::Vouchers);
         // Copied before the commit, because afterwards the spies would already show 1, 0, 0, 1.
         // The two Flats raises count as one signal.
         const QList<int> seen = s.delivered();
         tx.commit();
         return seen;
     },
     {0, 0, 0, 0}, {1, 0, 0, 1}},
    {"RollbackSignalsNothing",
     [](const Database& db, const Spies& s) {
         // This transaction is never committed, so its destructor rolls back. The return value is
         // computed before that destructor runs.
         Transaction tx(db);
         raise(db, RecordKind::Ledgers);
         return s.delivered();
     },
     {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"NestedWriteWaitsForTheOuterCommit",
     [](const Database& db, const Spies& s) {
         Transaction outer(db);
         {
             // The inner block ends the nested transaction before the outer one commits, so the
             // count taken in between shows that an inner commit alone sends nothing.
             Transaction inner(db);
             raise(db, RecordKind::Ledgers);
             inner.commit();
         }
         const QList<int> seen = s.delivered();
         outer.commit();
         return seen;
     },
     {0, 0, 0, 0}, {0, 0, 1, 0}},
    {"NestedWriteGoesWithTheOuterRollback",
     [](const Database& db, const Spies& s) {
         // Locals are destroyed in reverse order: the committed inner transaction goes first, then
         // the uncommitted outer one rolls back and takes the inner raise with it.
         Transaction outer(db);
         Transaction inner(db);
         raise(db, RecordKind::Members);
         inner.commit();
         return s.delivered();
     },
     {0, 0, 0, 0}, {0, 0, 0, 0}},
};

class RecordChangesTest : public TempEnvTest, public ::testing::WithParamInterface<ChangeCase> {};

} // namespace

TEST_P(RecordChangesTest, SignalFollowsTheOutermostCommit)
{
    const Database db(QStringLiteral("changes"));
    db.connect();
    Spies spies;
    // Read after connecting, so that anything connect might raise is not mistaken for the raise of
    // the case.
    const quint64 moved_before = all_generations();
    const ChangeCase& c = GetParam();
    // By the time write returns, its transactions have been destroyed, so the next two checks see
    // the finished state.
    EXPECT_EQ(c.write(db, spies), c.before_end);
    EXPECT_EQ(spies.delivered(), c.after_end);
    EXPECT_FALSE(db.connect().in_transaction());
    // The counters move with the raise, committed or not: a cache read inside
    // the writing transaction must not serve what it replaced.
    EXPECT_GT(all_generations(), moved_before);
}

INSTANTIATE_TEST_SUITE_P(Writes, RecordChangesTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordChangesThreads, AWorkerThreadsWriteReachesAReceiverOfThisThreadQueued)
{
    TempEnv env;
    const Database db(QStringLiteral("changes"));
    db.connect();
    deliver_earlier_change_signals();
    QObject receiver;
    int seen = 0;
    // Passing the receiver as context ties the lambda to this thread. Qt compares the emitting
    // thread with the receiver's thread and queues the call when they differ, so seen is changed
    // by this thread alone.
    QObject::connect(&RecordChanges::instance(), &RecordChanges::vouchers_changed, &receiver, [&] { ++seen; });
    std::thread worker([db] {
        Transaction tx(db);
        RecordChanges::raise(db, RecordKind::Vouchers);
        tx.commit();
    });
    // The join comes before both checks: the commit is over by then, so a count of 0 means the
    // signal is waiting and not that it has yet to be sent.
    worker.join();
    EXPECT_EQ(seen, 0) << "delivered by the receiver's event loop, not in the writer's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, 1);
}

TEST(RecordChangesLedgers, AddingALedgerMovesTheLedgerCounterAndSignals)
{
    TempEnv env;
    const Database db(QStringLiteral("changes"));
    const qint64 company = add_company(db, QStringLiteral("Changes"));
    AccountTree tree(db, company);
    tree.seed_defaults();
    QCoreApplication::processEvents(); // the chart's own signal
    // Created only after the seeding signal has been handled, so the expected single Ledgers
    // signal belongs to add_ledger. The counter is likewise read after seeding.
    const Spies spies;
    const quint64 before = AccountTree::ledger_generation();
    tree.add_ledger(QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts"));
    EXPECT_GT(AccountTree::ledger_generation(), before);
    EXPECT_EQ(spies.delivered(), QList<int>({0, 0, 1, 0}));
}
