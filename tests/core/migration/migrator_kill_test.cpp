// A migration killed at any point of its apply, as kill -9 would, leaves the
// whole payload in the books or none of it.

#include "tests/core/migration/migration_fixture.h"
#include "tests/support/kill_child.h"

using namespace migration;

namespace {

using MigrationKillTest = MigrationFixture;

} // namespace

TEST_F(MigrationKillTest, AnApplyKilledAtAnyPointLeavesAllOfThePayloadOrNone)
{
    MigrationPayload chart = payload();
    chart.groups << GroupSpec{.name = QStringLiteral("Flat Owners"), .parent_name = QStringLiteral("Sundry Debtors")};
    for (int i = 1; i <= 4; ++i)
        chart.ledgers << LedgerSpec{.name = QStringLiteral("A-10%1").arg(i), .group_name = QStringLiteral("Flat Owners"),
                                    .opening_balance = 100.0 * i, .opening_type = QStringLiteral("Dr")};
    MigrationPayload books = payload(QStringLiteral("TALLY_XML"));
    for (int i = 1; i <= 4; ++i)
        books.vouchers << voucher(QStringLiteral("RECEIPT"), QStringLiteral("R-%1").arg(i), QStringLiteral("2024-04-0%1").arg(i),
                                  QStringLiteral("Cash"), QStringLiteral("Rent"), 50.0 * i);
    // Large enough for the import's bulk road (its indexes built again at the end).
    const MigrationPayload bulk = bulk_payload(600);
    // The list is taken before any run, so every check compares with the books as they first
    // stood. A kill between the dropping of the indexes and their building again must not leave
    // the books short of one.
    const QStringList indexes = voucher_indexes();
    const struct {
        const char* name;
        std::function<void(Migrator&)> apply;
        // The filter must match no row of the other cases, because all three share one set of
        // books: the receipts are R-1 to R-4, and the bulk vouchers are told apart by the type
        // JOURNAL.
        QString added; // counts what the payload brings
        qint64 whole;
        QString source;
    } cases[] = {
        {"chart", [&](Migrator& m) { m.apply(chart, accountant()); },
         QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE name LIKE 'A-10%'"), 4, chart.source_type},
        {"vouchers", [&](Migrator& m) { m.apply_vouchers(books, accountant()); },
         QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE voucher_number LIKE 'R-%'"), 4, books.source_type},
        {"vouchers in bulk", [&](Migrator& m) { m.apply_vouchers(bulk, accountant()); },
         QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'JOURNAL'"), 600, bulk.source_type},
    };
    // The vouchers go into the books the chart's last, whole run left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kill_child::sweep_file(
            *db,
            [&](const Database& own) {
                Migrator m{CompanySession(own, company)};
                c.apply(m);
            },
            [&](kill_child::Outcome outcome) {
                // A count in between, such as 2 of the 4 ledgers, would mean the payload was
                // committed in pieces.
                const qint64 added = count(c.added);
                EXPECT_TRUE(added == 0 || added == c.whole) << added;
                const qint64 completed = count(QStringLiteral("SELECT COUNT(*) FROM migration_runs WHERE status = "
                                                              "'COMPLETED' AND source_type = ?"),
                                               {c.source});
                // This holds one way only. The run row is closed in a commit after the payload's,
                // so a kill between the two leaves all the vouchers and no COMPLETED run. A case
                // sharing its source type with an earlier one would find that one's completed run
                // here, and a kill that rightly left nothing would then fail.
                if (outcome == kill_child::Outcome::finished || completed > 0)
                    EXPECT_EQ(added, c.whole);
                EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
                EXPECT_EQ(voucher_indexes(), indexes);
            });
    }
}
