// A company pulled live from the Tally stand-in into a fresh company file:
// chart and opening balances, then two years of vouchers that Tally numbered
// afresh each year, every one stored under its year; a second pull of the same
// Day Book finds every voucher again as a duplicate.

#include "core/migration/tally_pull.h"
#include "tests/core/migration/migration_fixture.h"
#include "tests/support/tally_standin.h"

using namespace migration;

namespace {

using TallyImport = MigrationFixture;

TEST_F(TallyImport, TwoYearsOfVouchersNumberedAfreshAreAllStored)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    const auto pull = [&] {
        return tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1), QDate(2026, 3, 31), tally.host(),
                                tally.port());
    };
    const MigrationPayload p = pull();

    migrator().check_target_compatible();
    ASSERT_TRUE(migrator().validate(p).ok);
    const ApplyResult chart = migrator().apply(p, accountant());
    EXPECT_TRUE(ledger(QStringLiteral("HDFC Bank Current A/c")));
    EXPECT_TRUE(ledger(QStringLiteral("Kumar Contractors")));
    EXPECT_EQ(count_value(chart.counts, QStringLiteral("opening_diff")).toDouble(), 0.0);

    const ValidationResult dry = migrator().validate_vouchers(p);
    EXPECT_EQ(dry.warnings, QStringList()) << dry.warnings.join(QLatin1Char('\n')).toStdString();
    const ApplyResult first = migrator().apply_vouchers(p, accountant());
    EXPECT_EQ(count_value(first.counts, QStringLiteral("vouchers_added")).toInt(), 8);
    EXPECT_EQ(count_value(first.counts, QStringLiteral("duplicate")).toInt(), 0);
    EXPECT_EQ(count_value(first.counts, QStringLiteral("skipped")).toStringList(), QStringList());

    QStringList stored;
    for (const Row& r : db->execute(QStringLiteral("SELECT voucher_type, voucher_number FROM vouchers WHERE company_id = ? "
                                                   "AND voucher_type IN ('SALES', 'CONTRA') ORDER BY id"),
                                    {company})
                            .fetchall())
        stored << r.value(QStringLiteral("voucher_type")).toString() + QLatin1Char(' ')
                + r.value(QStringLiteral("voucher_number")).toString();
    EXPECT_EQ(stored, QStringList({"SALES 2024-25/1", "SALES 2025-26/1", "CONTRA 2025-26/000000a1",
                                   "CONTRA 2025-26/AUTO-20250506-1"}));

    // Pulled again, every voucher is found again, the unnumbered one too.
    const ApplyResult again = migrator().apply_vouchers(pull(), accountant());
    EXPECT_EQ(count_value(again.counts, QStringLiteral("vouchers_added")).toInt(), 0);
    EXPECT_EQ(count_value(again.counts, QStringLiteral("duplicate")).toInt(), 8);
}

} // namespace
