// Invoice and demand numbers, invoice rows and their delivery status.

#include "core/reports/document_numbers.h"
#include "tests/app/services/billing_fixture.h"

#include <QMap>

#include <QSet>

#include <atomic>
#include <thread>

// Records invoice rows through svc->billing or straight SQL, then checks the numbers, statuses and
// refusals that come back. SetUp makes one flat, and fields() gives a complete set of values for
// it that a test changes before recording. Tax invoices and demands share the table rwa_invoices
// but are numbered in two series, INV and PI. The last test goes the other way: it starts from
// voucher ids and asks document_numbers for the numbers their invoices hold.
class BillingNumberingTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        flat = add_flat(QStringLiteral("A-1"));
    }
    InvoiceFields fields(const QString& doc_type = QStringLiteral("TAX_INVOICE")) const
    {
        InvoiceFields f;
        f.flat_id = flat;
        f.invoice_date = QStringLiteral("2026-01-05");
        f.period_from = QStringLiteral("2026-01-01");
        f.period_to = QStringLiteral("2026-01-31");
        f.amount = 1000;
        f.narration = QStringLiteral("Maintenance");
        f.doc_type = doc_type;
        // The lifecycle has to follow the document type: a PROFORMA is RAISED, anything else is
        // BOOKED.
        f.lifecycle = doc_type == QLatin1String("PROFORMA") ? QStringLiteral("RAISED") : QStringLiteral("BOOKED");
        return f;
    }
    qint64 flat = 0;
};

TEST_F(BillingNumberingTest, SeriesStartAtOneAndCountWhatOlderFilesHold)
{
    EXPECT_EQ(svc->billing.next_invoice_number(), "INV-0001");
    EXPECT_EQ(svc->billing.next_pi_number(), "PI-0001");
    // Rows an older version wrote: one without a document type (a tax
    // invoice) and a converted demand, which counts in both series.
    exec(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, doc_type) "
                        "VALUES (?, ?, 'X-1', '2025-01-01', NULL)"),
         {cid, flat});
    // The highest numbers now held are INV-0002, found in tax_invoice_number, and PI-0007. The
    // next ones are therefore INV-0003 and PI-0008, although the table has just two rows.
    exec(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, doc_type, "
                        "tax_invoice_number) VALUES (?, ?, 'PI-0007', '2025-01-01', 'PROFORMA', 'INV-0002')"),
         {cid, flat});
    EXPECT_EQ(svc->billing.next_invoice_number(), "INV-0003");
    EXPECT_EQ(svc->billing.next_pi_number(), "PI-0008") << "never a number already in use";
    // Asking for the next number does not use it up: INV-0003 was reported above and is still the
    // one this row gets. Recording it is what moves the series on to INV-0004.
    const qint64 id = svc->billing.record_invoice(fields(), manager);
    EXPECT_EQ(invoice(id).invoice_number, "INV-0003");
    EXPECT_EQ(svc->billing.next_invoice_number(), "INV-0004");
    // Four digits are a minimum width, so 1 is padded to 0001 while 10000 keeps all five digits.
    EXPECT_EQ(BillingService::format_number(BillingService::Series::TaxInvoice, 10000), "INV-10000");
}

// Decision: numbers come from a counter row drawn inside the inserting
// transaction; two threads drawing at once never get the same number.
TEST_F(BillingNumberingTest, TwoThreadsRecordingAtOnceNeverShareANumber)
{
    constexpr int per_thread = 40;
    std::atomic<int> failures{0};
    // Runs on each of the three threads. An exception leaving a std::thread function ends the
    // whole process, so it is caught here and counted in an atomic that the main thread reads
    // after the joins.
    auto work = [&](const QString& doc_type) {
        BillingService billing(*db, cid); // the thread's own connection
        for (int i = 0; i < per_thread; ++i) {
            try {
                billing.record_invoice(fields(doc_type), manager);
            } catch (const std::exception&) {
                ++failures;
            }
        }
        db->close();
    };
    std::thread t1(work, QStringLiteral("TAX_INVOICE"));
    std::thread t2(work, QStringLiteral("TAX_INVOICE"));
    std::thread t3(work, QStringLiteral("PROFORMA"));
    t1.join();
    t2.join();
    t3.join();
    EXPECT_EQ(failures.load(), 0);
    QSet<QString> numbers;
    for (const InvoiceRecord& r : svc->billing.list_invoices())
        numbers.insert(r.invoice_number);
    // The set folds equal numbers together, so one shared number would leave fewer than 3 × 40 =
    // 120 entries. The two tax invoice threads draw from one series and reach 2 × 40 = 80; the
    // demand thread has the other to itself and reaches 40.
    EXPECT_EQ(numbers.size(), 3 * per_thread);
    EXPECT_TRUE(numbers.contains(QStringLiteral("INV-0080")));
    EXPECT_TRUE(numbers.contains(QStringLiteral("PI-0040")));
}

TEST_F(BillingNumberingTest, ANumberInUseIsRefusedWithASentence)
{
    InvoiceFields f = fields();
    f.invoice_number = QStringLiteral("INV-0005");
    svc->billing.record_invoice(f, manager);
    EXPECT_EQ(svc->billing.next_invoice_number(), "INV-0006") << "an explicit number moves the counter on";
    EXPECT_EQ(user_error_of([&] { svc->billing.record_invoice(f, manager); }),
              "Invoice number INV-0005 is already in use.");
    // The refused second call must not leave a row of its own.
    EXPECT_EQ(invoices(), 1);
}

TEST_F(BillingNumberingTest, RecordedRowsAndDeliveryStatus)
{
    InvoiceFields f = fields();
    // A null source is stored as MANUAL. A settled amount of 0.0 is a real value and must come
    // back as such, not as an unset one.
    f.source = QString();
    f.settled_amount = 0.0;
    const qint64 id = svc->billing.record_invoice(f, manager);
    InvoiceRecord r = invoice(id);
    EXPECT_EQ(r.source, "MANUAL");
    EXPECT_EQ(r.status, "GENERATED");
    // ASSERT ends the test here if the value is unset, because the next line dereferences it.
    ASSERT_TRUE(r.settled_amount);
    EXPECT_DOUBLE_EQ(*r.settled_amount, 0.0);

    svc->billing.mark_sent(id, QStringLiteral("a@example.org"), manager);
    // The 600 characters are cut to 500 when stored. A failure keeps the earlier recipient in
    // sent_to, and the successful send after it clears the error to null.
    svc->billing.mark_failed(id, QString(600, QLatin1Char('x')), manager);
    r = invoice(id);
    EXPECT_EQ(r.status, "FAILED");
    EXPECT_EQ(r.error.size(), 500);
    EXPECT_EQ(r.sent_to, "a@example.org");
    svc->billing.mark_sent(id, QStringLiteral("b@example.org"), manager);
    r = invoice(id);
    EXPECT_EQ(r.status, "SENT");
    EXPECT_TRUE(r.error.isNull());

    const qint64 second = svc->billing.record_invoice(fields(), manager);
    EXPECT_EQ(svc->billing.list_invoices(flat).first().id, second) << "same date: the later row first";
    EXPECT_EQ(user_error_of([&] { svc->billing.record_invoice(fields(), auditor); }),
              "You do not have permission to record invoices.");
    InvoiceFields bad = fields();
    bad.amount = std::numeric_limits<double>::infinity();
    EXPECT_EQ(user_error_of([&] { svc->billing.record_invoice(bad, manager); }),
              "The invoice amount must be a finite number, not infinity.");
    // 1e300 is finite, so it gets past the check for infinity and is stopped by the limit on
    // digits instead.
    bad.amount = 1e300;
    EXPECT_EQ(user_error_of([&] { svc->billing.record_invoice(bad, manager); }),
              "The invoice amount is larger than the books can hold (at most 13 digits before the decimal point).");
}

// The returns list a bill's voucher by the number its member holds: a tax
// invoice's own, a converted demand's tax invoice's; a voucher without an
// invoice of the company (a late fee's) keeps its voucher number. Asked for
// any of the documents, near together or far apart, each gets its own.
TEST_F(BillingNumberingTest, SalesDocumentsAreListedByTheNumbersTheirMembersHold)
{
    BillingService::number_sales_documents();
    const qint64 other = count(QStringLiteral("INSERT INTO companies(name) VALUES ('Blue Hill') RETURNING id"));
    // Holds the expected numbers. A voucher that is not in the map yields a null QString from
    // value(), which stands for "no number" in the comparison below.
    QMap<qint64, QString> held; // by voucher
    const auto bill = [&](qint64 voucher, const QString& doc_type, const QString& number, const QVariant& tax_number,
                          qint64 company) {
        exec(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, doc_type, "
                            "tax_invoice_number, voucher_id) VALUES (?, ?, ?, '2026-01-05', ?, ?, ?)"),
             {company, flat, number, doc_type, tax_number, voucher});
    };
    std::vector<qint64> all;
    // The first matching branch decides, for ids 1000 to 1119. 1110 is even and expects INV-1110;
    // 1119 is odd and divisible by 3, so it expects INV-T1119 and not PI-1119; 1115 belongs to the
    // other company and expects nothing; 1001 has no invoice at all. 1005 divides by both 3 and 5
    // and is a demand.
    for (qint64 v = 1000; v < 1120; ++v) {
        const QString n = QString::number(v);
        if (v % 2 == 0) {
            bill(v, QStringLiteral("TAX_INVOICE"), QStringLiteral("INV-") + n, QVariant(), cid);
            held[v] = QStringLiteral("INV-") + n;
        } else if (v % 3 == 0) {
            bill(v, QStringLiteral("PROFORMA"), QStringLiteral("PI-") + n, QString(QStringLiteral("INV-T") + n), cid);
            held[v] = QStringLiteral("INV-T") + n;
        } else if (v % 5 == 0) {
            bill(v, QStringLiteral("TAX_INVOICE"), QStringLiteral("X-") + n, QVariant(), other);
        }
        all.push_back(v);
    }
    for (const qint64 far : {qint64(5000), qint64(900000)}) {
        bill(far, QStringLiteral("TAX_INVOICE"), QStringLiteral("INV-") + QString::number(far), QVariant(), cid);
        held[far] = QStringLiteral("INV-") + QString::number(far);
        all.push_back(far);
    }
    // Picks by position in all, not by id: every(17, 3) gives 1003, 1020, 1037 and so on, and
    // every(2, 1) gives the odd ids and, from the end of the list, 900000.
    const auto every = [&](int step, int from) {
        std::vector<qint64> out;
        for (size_t i = size_t(from); i < all.size(); i += size_t(step))
            out.push_back(all[i]);
        return out;
    };
    const std::pair<const char*, std::vector<qint64>> cases[] = {
        {"every document", all},
        {"every seventeenth, each far from the next", every(17, 3)},
        {"every other one", every(2, 1)},
        {"far apart", {1000, 1059, 1119, 5000, 900000}},
        {"one alone", {1110}},
        {"none of them numbered", {1001, 1007, 1025, 1115}},
        {"past every invoice", {900001, 900002}},
    };
    for (const auto& [what, ids] : cases) {
        SCOPED_TRACE(what);
        std::vector<QString> want;
        for (const qint64 id : ids)
            want.push_back(held.value(id));
        // Numbers come back in the order of the ids asked for, one entry per id, with a null
        // string where there is none.
        EXPECT_EQ(document_numbers::numbers(*db, cid, ids), want);
    }
}
