// The demand register reports.

#include "app/services/dues/billing_reports.h"
#include "tests/app/services/billing_fixture.h"

// Checks the dues register, aging, collection and adjustments log against known rows. Two of the
// tests read plain data: one an empty database, the other proforma rows written by direct INSERT,
// which fixes dates, settled and paid amounts exactly. The last test goes through the dues
// services instead, so its rows carry what payments and adjustments really write. SetUp must run
// the base fixture first, because the flats and the report session use its database and company.
class BillingReportsTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        a = add_flat(QStringLiteral("A-1"));
        b = add_flat(QStringLiteral("B-1"));
    }
    // Inserts a RAISED proforma directly, with no service checks. Leaving settled out stores NULL,
    // so the full amount stays payable, while 0.0 stores a real zero and leaves nothing payable.
    qint64 demand(qint64 flat, const QString& date, double amount, std::optional<double> settled = std::nullopt,
                  double paid = 0)
    {
        return insert(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, "
                                     "amount, doc_type, lifecycle, settled_amount, paid_amount) "
                                     "VALUES (?, ?, ?, ?, ?, 'PROFORMA', 'RAISED', ?, ?)"),
                      {cid, flat, QStringLiteral("PI-%1").arg(++n), date, amount,
                       settled ? QVariant(*settled) : QVariant(), paid});
    }
    BillingReports reports() const { return BillingReports(test_session(*db, cid)); }
    // Returns -1 for a missing key, so an absent bucket cannot pass for one that holds 0.
    double bucket(const DuesAgingBuckets& b, const QString& key) const
    {
        for (const auto& [k, v] : b)
            if (k == key)
                return v;
        return -1;
    }
    qint64 a = 0, b = 0;
    int n = 0;
};

TEST_F(BillingReportsTest, EmptyRegisterAndAging)
{
    const DuesRegister r = reports().dues_register();
    EXPECT_TRUE(r.rows.isEmpty());
    EXPECT_DOUBLE_EQ(r.total_outstanding, 0.0);
    const DuesAgingReport g = reports().aging(QStringLiteral("2026-03-31"));
    // All four buckets are present even with no demands.
    EXPECT_EQ(g.buckets.size(), 4);
    EXPECT_TRUE(g.by_flat.isEmpty());
    EXPECT_DOUBLE_EQ(g.total, 0.0);
}

TEST_F(BillingReportsTest, RegisterAndAgingBuckets)
{
    // Flat B-1 is inserted first, so the A-1 row expected at the top proves the register sorts
    // rather than keeping insertion order.
    demand(b, QStringLiteral("2026-03-01"), 1000, std::nullopt, 400); // 30 days
    demand(a, QStringLiteral("2026-01-30"), 500, 0.0);                // settled to 0
    demand(a, QStringLiteral("2026-01-30"), 200);                     // 60 days
    demand(a, QStringLiteral("2025-12-31"), 300);                     // 90 days
    demand(a, QStringLiteral("2025-12-30"), 100);                     // 91 days
    demand(a, QStringLiteral("2026-04-05"), 999);                     // after the date
    const DuesRegister r = reports().dues_register(QStringLiteral("2026-03-31"));
    // The demand settled to 0 still has a row; only the one dated after 2026-03-31 drops out.
    // Outstanding is 600 + 0 + 200 + 300 + 100 = 1200.
    ASSERT_EQ(r.rows.size(), 5);
    EXPECT_EQ(r.rows.first().flat_no, "A-1");
    EXPECT_EQ(r.rows.first().invoice_date, "2025-12-30");
    EXPECT_DOUBLE_EQ(r.rows.last().outstanding, 600.0);
    EXPECT_DOUBLE_EQ(r.total_outstanding, 1200.0);
    EXPECT_DOUBLE_EQ(r.total_paid, 400.0);

    const DuesAgingReport g = reports().aging(QStringLiteral("2026-03-31"));
    // Each upper limit is inclusive: 30, 60 and 90 days stay in the lower bucket, and 91 falls
    // into 90+.
    EXPECT_DOUBLE_EQ(bucket(g.buckets, QStringLiteral("0-30")), 600.0);
    EXPECT_DOUBLE_EQ(bucket(g.buckets, QStringLiteral("31-60")), 200.0);
    EXPECT_DOUBLE_EQ(bucket(g.buckets, QStringLiteral("61-90")), 300.0);
    EXPECT_DOUBLE_EQ(bucket(g.buckets, QStringLiteral("90+")), 100.0);
    EXPECT_DOUBLE_EQ(g.total, 1200.0);
    ASSERT_EQ(g.by_flat.size(), 2);
    EXPECT_EQ(g.by_flat[0].flat_no, "A-1");
    EXPECT_DOUBLE_EQ(g.by_flat[0].total, 600.0);
}

TEST_F(BillingReportsTest, CollectionAndAdjustmentsLogReadThroughTheServices)
{
    schedule({{QStringLiteral("gst_rate"), 18}, {QStringLiteral("gst_exempt_enabled"), 0}});
    const qint64 d1 = raise_demand(a, 1000);
    const qint64 d2 = raise_demand(b, 1000);
    svc->acting_for(manager).dues().record_payment(d1, 1180, QStringLiteral("2026-02-01"), bank);
    svc->acting_for(manager).dues().set_dispute(d2, true);
    svc->acting_for(manager).dues().adjust(d2, QStringLiteral("WAIVER"), 80);
    // Switched on only after the waiver of 80 was applied, so the concession of 20 is held.
    schedule({{QStringLiteral("waiver_requires_approval"), 1}});
    svc->acting_for(manager).dues().adjust(d2, QStringLiteral("CONCESSION"), 20);

    const CollectionReport c = reports().collection(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-01"));
    ASSERT_EQ(c.rows.size(), 1);
    EXPECT_EQ(c.rows[0].tax_invoice_number, "INV-0001");
    EXPECT_DOUBLE_EQ(c.rows[0].gross, 1180.0);
    EXPECT_DOUBLE_EQ(c.total_base, 1000.0);

    // The bound is tomorrow's date, leaving a day's margin above rows written during the test.
    const QString today = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    const AdjustmentsLog log = reports().adjustments_log({}, today);
    EXPECT_EQ(log.rows.size(), 2) << "dispute notes are left out";
    // The held concession is listed as a row but counts in neither the types nor the applied
    // total.
    ASSERT_EQ(log.by_type.size(), 1);
    EXPECT_EQ(log.by_type[0].first, "WAIVER");
    EXPECT_DOUBLE_EQ(log.total_applied, 80.0);
    EXPECT_EQ(reports().adjustments_log({}, today, false).rows.size(), 3);
    EXPECT_TRUE(reports().adjustments_log(QStringLiteral("2999-01-01")).rows.isEmpty());
}
