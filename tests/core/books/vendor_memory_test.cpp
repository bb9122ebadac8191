/*
 * Exercises a per-company memory of how a vendor was last booked, held in the table
 * ai_vendor_memory. A vendor name is reduced to a key, remember() writes or updates the row under
 * company and key, and recall() reads it back. Both do nothing while the feature is switched off,
 * so most tests pass a final true to turn it on for that one call. Each test starts with two
 * companies and an empty memory.
 */
#include "core/platform/database.h"
#include "core/books/vendor_memory.h"
#include "tests/support/test_env.h"

using namespace vendor_memory;

namespace {

class VendorMemoryTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The rows belong to real companies, so both are committed before a test calls remember(),
        // which gets the database itself and not this transaction.
        Transaction tx(db);
        company = tx.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Green Park')")).lastrowid();
        other = tx.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Blue Hill')")).lastrowid();
        tx.commit();
    }

    qint64 rows() const { return db.execute(QStringLiteral("SELECT COUNT(*) FROM ai_vendor_memory")).scalar().toLongLong(); }
    QString updated_at(const QString& vendor_key) const
    {
        return db.execute(QStringLiteral("SELECT updated_at FROM ai_vendor_memory WHERE vendor_key = ?"), {vendor_key})
            .scalar()
            .toString();
    }

    Database db = Database(QStringLiteral("green_park"));
    qint64 company = 0, other = 0;
};

const RememberArgs kRent{.voucher_type = QStringLiteral("PURCHASE"),
                         .dr_ledger = QStringLiteral("Rent"),
                         .cr_ledger = QStringLiteral("Acme Estates"),
                         .gst_rate = 18.0};

} // namespace

TEST(VendorMemoryKey, NormalisesCaseAndWhitespace)
{
    const struct {
        QString vendor;
        QString key;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \t\n "), QString()},
        {QStringLiteral("ACME Traders"), QStringLiteral("acme traders")},
        {QStringLiteral("  acme \t  traders\n"), QStringLiteral("acme traders")},
        {QStringLiteral("Shree\u00A0Ram  Ltd."), QStringLiteral("shree ram ltd.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key(c.vendor), c.key) << c.vendor.toStdString();
}

TEST_F(VendorMemoryTest, SwitchedOffByDefault)
{
    EXPECT_FALSE(VENDOR_CACHE_ENABLED);
    remember(db, company, QStringLiteral("Acme"), kRent);
    EXPECT_EQ(rows(), 0);

    remember(db, company, QStringLiteral("Acme"), kRent, true);
    ASSERT_EQ(rows(), 1);
    EXPECT_FALSE(recall(db, company, QStringLiteral("Acme"))) << "a stored row is not used while off";
    remember(db, company, QStringLiteral("Acme"), kRent);
    // The row was written once with the override. Had the call before this one counted as well,
    // hits would be 2.
    EXPECT_EQ(recall(db, company, QStringLiteral("Acme"), true)->hits, 1) << "remember while off changes nothing";
}

TEST_F(VendorMemoryTest, RemembersPerVendorKey)
{
    remember(db, company, QStringLiteral("ACME ESTATES"), kRent, true);
    const QString first = updated_at(QStringLiteral("acme estates"));
    // The spelling differs but the key is the same, so this updates the first row. The call leaves
    // out gst_rate on purpose: the new values replace the old ones whole, and the 18.0 of kRent
    // must become 0.0 instead of lingering.
    remember(db, company, QStringLiteral("  acme   estates "),
             {.voucher_type = QStringLiteral("JOURNAL"), .dr_ledger = QStringLiteral("Repairs"),
              .cr_ledger = QStringLiteral("Bank")},
             true);
    EXPECT_EQ(rows(), 1);
    const auto m = recall(db, company, QStringLiteral("Acme Estates"), true);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->hits, 2);
    EXPECT_EQ(m->voucher_type, QStringLiteral("JOURNAL"));
    EXPECT_EQ(m->dr_ledger, QStringLiteral("Repairs"));
    EXPECT_EQ(m->cr_ledger, QStringLiteral("Bank"));
    EXPECT_EQ(m->gst_rate, 0.0);
    // At least, not greater: both calls can fall within the same tick of the clock.
    EXPECT_GE(updated_at(QStringLiteral("acme estates")), first);
    EXPECT_FALSE(first.isEmpty());

    // The other company keeps its own row for the same vendor.
    EXPECT_FALSE(recall(db, other, QStringLiteral("Acme Estates"), true));
    remember(db, other, QStringLiteral("Acme Estates"), kRent, true);
    EXPECT_EQ(recall(db, other, QStringLiteral("acme estates"), true)->dr_ledger, QStringLiteral("Rent"));
    EXPECT_EQ(recall(db, company, QStringLiteral("acme estates"), true)->dr_ledger, QStringLiteral("Repairs"));
}

TEST_F(VendorMemoryTest, IncompleteCallsWriteNothing)
{
    const struct {
        const char* name;
        QString vendor;
        RememberArgs args;
    } skipped[] = {
        {"empty credit ledger", QStringLiteral("Acme"), {.voucher_type = "PURCHASE", .dr_ledger = "Rent"}},
        {"empty debit ledger", QStringLiteral("Acme"), {.voucher_type = "PURCHASE", .cr_ledger = "Bank"}},
        {"blank vendor", QStringLiteral("   "), kRent},
    };
    // The table is not cleared between cases, so a row wrongly written by one case also fails the
    // ones after it.
    for (const auto& c : skipped) {
        remember(db, company, c.vendor, c.args, true);
        EXPECT_EQ(rows(), 0) << c.name;
    }
    EXPECT_FALSE(recall(db, company, QStringLiteral("  "), true));

    // The voucher type, unlike the two ledgers, may be missing: the row is still written.
    remember(db, company, QStringLiteral("Acme"), {.dr_ledger = "Rent", .cr_ledger = "Bank"}, true);
    const auto m = recall(db, company, QStringLiteral("acme"), true);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->voucher_type.isEmpty());
    EXPECT_FALSE(db.execute(QStringLiteral("SELECT voucher_type FROM ai_vendor_memory")).scalar().isNull())
        << "an empty type is stored as \"\"";
}
