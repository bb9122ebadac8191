/*
 * Checks what a society's flats owe, who is to pay it, and what was billed and received over a
 * period. The tests set opening balances straight on the flats' ledgers, post vouchers against the
 * shared bank and sales ledgers, and then read the reports through reader(), so each expected
 * figure can be worked out from the postings above it. A second company, other, gets flats with
 * the same numbers to show that reports stay within one society. The last test loads two thousand
 * flats and limits the number of statements each report may run.
 */
#include "tests/app/services/register_fixture.h"

#include "core/country/country.h"
#include "core/books/voucher_engine.h"


#include <iostream>

namespace {

class DuesReports : public RegisterFixture {
protected:
    void SetUp() override
    {
        RegisterFixture::SetUp();
        bank = ledger_named(QStringLiteral("Bank OD Account"));
        sales = AccountTree(*db, cid).add_ledger(QStringLiteral("Maintenance Charges"),
                                                 QStringLiteral("Sales Accounts"));
    }
    // Writes the ledger row directly, so the flat has a balance without a voucher behind it. "Dr"
    // means that the flat owes the society, "Cr" that it has paid in advance.
    void opening(qint64 flat, double amount, const char* side) const
    {
        exec(QStringLiteral("UPDATE ledgers SET opening_balance = ?, opening_type = ? WHERE id = ?"),
             {amount, QString::fromLatin1(side), ledger_of(flat)});
    }
    // A flat with an opening balance and nothing posted.
    qint64 flat_owing(const QString& no, double amount, const char* side = "Dr", qint64 company = 0)
    {
        const qint64 id = add_flat(no, {}, company);
        opening(id, amount, side);
        return id;
    }
    // The balance is an unsigned amount and its side is held in type, so both are joined to be
    // compared at once.
    static QString balance_text(const FlatBalance& b)
    {
        return QString::number(b.balance, 'f', 2) + QLatin1Char(' ') + b.type;
    }

    // Ledger ids of the main company, used as the other side of the flats' vouchers. They are set
    // afresh for each test and do not fit vouchers of another company.
    qint64 bank = 0;
    qint64 sales = 0;
};

TEST_F(DuesReports, BalancesComeFromOpeningAndUncancelledPostings)
{
    const qint64 busy = flat_owing(QStringLiteral("A-1"), 1000, "Dr");
    const qint64 advance = flat_owing(QStringLiteral("A-2"), 200, "Cr");
    const qint64 quiet = add_flat(QStringLiteral("A-3"));
    const qint64 drift = add_flat(QStringLiteral("A-4"));
    const qint64 l = ledger_of(busy);
    post(QStringLiteral("SALES"), QStringLiteral("2025-04-01"), {{l, 2500, 0}, {sales, 0, 2500}});
    // Dated years ahead and still counted: the balance has no cut-off date. For this flat 1000 +
    // 2500 - 3000 leaves 500 Dr.
    const qint64 receipt =
        post(QStringLiteral("RECEIPT"), QStringLiteral("2030-01-01"), {{bank, 3000, 0}, {l, 0, 3000}});
    // The final true posts this voucher as cancelled, so its 999 must not show in any balance.
    post(QStringLiteral("RECEIPT"), QStringLiteral("2025-04-02"), {{bank, 999, 0}, {l, 0, 999}}, 0, true);
    for (const double amount : {0.1, 0.2})
        post(QStringLiteral("SALES"), QStringLiteral("2025-04-01"),
             {{ledger_of(drift), amount, 0}, {sales, 0, amount}});
    post(QStringLiteral("RECEIPT"), QStringLiteral("2025-04-02"), {{bank, 0.3, 0}, {ledger_of(drift), 0, 0.3}});

    auto balances = reader().outstanding_balance_for_flats();
    EXPECT_EQ(balance_text(balances.value(busy)), QStringLiteral("500.00 Dr"));
    EXPECT_EQ(balance_text(balances.value(advance)), QStringLiteral("200.00 Cr"));
    // A flat with no opening balance and no postings is still listed, with zero on the Dr side.
    EXPECT_EQ(balance_text(balances.value(quiet)), QStringLiteral("0.00 Dr"));
    // 0.1 + 0.2 - 0.3 is a hair below zero in binary: settled, not in advance.
    EXPECT_EQ(balances.value(drift).type, QStringLiteral("Dr"));
    // The comparison is exact, so a leftover from binary fractions would fail here even though it
    // prints as 0.00.
    EXPECT_EQ(balances.value(drift).balance, 0.0);

    // With the receipt cancelled the flat is back to 1000 + 2500 = 3500. The flag alone is enough,
    // as the voucher's lines stay in place.
    exec(QStringLiteral("UPDATE vouchers SET is_cancelled = 1 WHERE id = ?"), {receipt});
    balances = reader().outstanding_balance_for_flats();
    EXPECT_EQ(balance_text(balances.value(busy)), QStringLiteral("3500.00 Dr"));
}

TEST_F(DuesReports, WhichFlatsGetABalance)
{
    const qint64 active = add_flat(QStringLiteral("A-1"));
    const qint64 inactive = add_flat(QStringLiteral("A-2"));
    reader().deactivate_flat(inactive);
    const qint64 no_ledger = add_flat(QStringLiteral("A-3"));
    // A flat without a ledger has nowhere to take a balance from and is left out, whether or not
    // it is asked for by id.
    exec(QStringLiteral("UPDATE rwa_flats SET ledger_id = NULL WHERE id = ?"), {no_ledger});
    const qint64 foreign = add_flat(QStringLiteral("A-1"), {}, other);

    EXPECT_EQ(reader().outstanding_balance_for_flats().keys(), QList<qint64>{active});
    // Naming a flat brings in an inactive one. Ids without a ledger, of another company or of no
    // flat at all are dropped without an error.
    EXPECT_EQ(reader().outstanding_balance_for_flats(QVector<qint64>{inactive, no_ledger, foreign, 9999}).keys(),
              QList<qint64>{inactive});
    // An empty list means no flats, unlike the call without an argument, which means all active
    // ones.
    EXPECT_TRUE(reader().outstanding_balance_for_flats(QVector<qint64>{}).isEmpty());
    EXPECT_EQ(reader(other).outstanding_balance_for_flats().keys(), QList<qint64>{foreign});

    // Two flats on one ledger (older data): the balance is counted once.
    const qint64 sharing = add_flat(QStringLiteral("A-4"));
    exec(QStringLiteral("UPDATE rwa_flats SET ledger_id = ? WHERE id = ?"), {ledger_of(active), sharing});
    // The shared ledger is reported under the flat added later, and the earlier one disappears
    // from the result. Callers cannot count on finding every active flat here.
    EXPECT_EQ(reader().outstanding_balance_for_flats().keys(), QList<qint64>{sharing});
}

TEST_F(DuesReports, DuesListsDebtorsAboveAPaisaLargestFirst)
{
    // Exactly 0.01 is not listed; the amount has to be above it, as the 0.02 of the next flat is.
    flat_owing(QStringLiteral("P-1"), 0.01);
    const qint64 two_paise = flat_owing(QStringLiteral("P-2"), 0.02);
    const qint64 first_750 = flat_owing(QStringLiteral("Q-1"), 750);
    const qint64 second_750 = flat_owing(QStringLiteral("Q-2"), 750);
    const qint64 most = flat_owing(QStringLiteral("Q-3"), 900);
    flat_owing(QStringLiteral("R-1"), 100, "Cr");
    // These 5000 would head the list if inactive flats were included.
    reader().deactivate_flat(flat_owing(QStringLiteral("R-2"), 5000));
    flat_owing(QStringLiteral("Q-3"), 8000, "Dr", other);

    QList<qint64> ids;
    QList<double> amounts;
    for (const DuesRow& d : reader().dues_outstanding_report()) {
        ids << d.id;
        amounts << d.outstanding;
    }
    // The two flats that owe 750 keep the order of their numbers, which is also the order in which
    // they were added.
    EXPECT_EQ(ids, (QList<qint64>{most, first_750, second_750, two_paise}));
    EXPECT_EQ(amounts, (QList<double>{900, 750, 750, 0.02}));
}

TEST_F(DuesReports, DuesRowsCarryTheContactsOfWhoeverPays)
{
    struct Case {
        const char* bill_payer;
        bool owner;
        bool tenant;
        bool tenant_phone;
        const char* payer; // name|phone|email
    };
    const Case cases[] = {
        {"tenant", true, true, true, "Ravi|222|ravi@x.in"},
        {"TENANT", true, true, false, "Ravi|111|ravi@x.in"},
        {"TENANT", true, false, false, "Asha|111|asha@x.in"},
        {"OWNER", true, true, true, "Asha|111|asha@x.in"},
        {"", true, true, true, "Asha|111|asha@x.in"},
        {"TENANT", false, false, false, "||"},
    };
    QHash<qint64, const Case*> by_flat;
    int n = 0;
    // Taken by reference because the address of c is stored below; the address of a loop copy
    // would dangle after the pass.
    for (const Case& c : cases) {
        ++n;
        // Amounts run from 101 to 106, so each flat is listed, but the largest comes first and the
        // rows return in reverse. That is why the cases are looked up by flat id.
        const qint64 flat = flat_owing(QStringLiteral("F-%1").arg(n), 100 + n);
        exec(QStringLiteral("UPDATE rwa_flats SET bill_payer = ? WHERE id = ?"),
             {QString::fromLatin1(c.bill_payer), flat});
        if (c.owner)
            reader().set_primary_owner(flat, person(QStringLiteral("Asha"), 0, QStringLiteral("111"),
                                                    QStringLiteral("asha@x.in")));
        if (c.tenant)
            reader().set_primary_tenant(flat, person(QStringLiteral("Ravi"), 0,
                                                     c.tenant_phone ? QStringLiteral("222") : QString(),
                                                     QStringLiteral("ravi@x.in")));
        by_flat.insert(flat, &c);
    }
    const QVector<DuesRow> rows = reader().dues_outstanding_report();
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (const DuesRow& d : rows) {
        const Case& c = *by_flat.value(d.id);
        SCOPED_TRACE(d.flat_no.toStdString());
        EXPECT_EQ(QStringList({d.payer_name, d.payer_phone, d.payer_email}).join(QLatin1Char('|')),
                  QString::fromLatin1(c.payer));
        // The joined text above cannot tell a null from an empty string. The payer's fields must
        // be empty at worst, while the owner's and tenant's names are null when there is no such
        // person.
        EXPECT_FALSE(d.payer_name.isNull());
        EXPECT_FALSE(d.payer_phone.isNull());
        EXPECT_EQ(d.bill_payer, QString::fromLatin1(c.bill_payer));
        EXPECT_EQ(d.owner_name.isNull(), !c.owner);
        EXPECT_EQ(d.tenant_name.isNull(), !c.tenant);
    }
}

TEST_F(DuesReports, CollectionSummaryOverAPeriod)
{
    const qint64 f1 = add_flat(QStringLiteral("A-1"));
    const qint64 f2 = add_flat(QStringLiteral("A-2"));
    const qint64 closed = add_flat(QStringLiteral("A-3"));
    const qint64 crumbs = add_flat(QStringLiteral("A-4"));
    const qint64 foreign = add_flat(QStringLiteral("A-1"), {}, other);
    reader().set_primary_owner(f1, person(QStringLiteral("Asha")));
    const qint64 l1 = ledger_of(f1), l2 = ledger_of(f2);

    // The period's first day counts, as does its last, on which the 800 receipt falls. One voucher
    // may bill several flats, and each gets its own line's amount.
    post(QStringLiteral("SALES"), QStringLiteral("2025-04-01"), {{l1, 1000, 0}, {l2, 500, 0}, {sales, 0, 1500}});
    // A debit on a flat's ledger counts as billed and a credit as received, whatever the voucher
    // type. This moves 50 from one flat to the other: f2 is billed 500 + 50 = 550 and f1 has
    // received 600 + 50 = 650.
    post(QStringLiteral("JOURNAL"), QStringLiteral("2025-04-15"), {{l2, 50, 0}, {l1, 0, 50}});
    post(QStringLiteral("RECEIPT"), QStringLiteral("2025-04-30"), {{bank, 800, 0}, {l1, 0, 600}, {l2, 0, 200}});
    post(QStringLiteral("RECEIPT"), QStringLiteral("2025-05-01"), {{bank, 400, 0}, {l1, 0, 400}});
    post(QStringLiteral("RECEIPT"), QStringLiteral("2025-04-10"), {{bank, 999, 0}, {l1, 0, 999}}, 0, true);
    // Half a paisa is too little to count, so this flat gets no row and does not disturb the
    // totals.
    post(QStringLiteral("SALES"), QStringLiteral("2025-04-05"), {{ledger_of(crumbs), 0.005, 0}, {sales, 0, 0.005}});
    // Posted while the flat is active. Once it is deactivated the 300 is missing from the rows,
    // from the total received and from the receipts' total.
    post(QStringLiteral("RECEIPT"), QStringLiteral("2025-04-10"), {{bank, 300, 0}, {ledger_of(closed), 0, 300}});
    reader().deactivate_flat(closed);
    post(QStringLiteral("RECEIPT"), QStringLiteral("2025-04-10"),
         {{ledger_named(QStringLiteral("Bank OD Account"), other), 70, 0}, {ledger_of(foreign), 0, 70}}, other);

    const CollectionSummary s = reader().collection_summary(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30"));
    ASSERT_EQ(s.by_flat.size(), 2);
    EXPECT_EQ(s.by_flat[0].flat_id, f1);
    EXPECT_EQ(s.by_flat[0].owner, QStringLiteral("Asha"));
    EXPECT_EQ(s.by_flat[0].billed, 1000);
    EXPECT_EQ(s.by_flat[0].received, 650);
    EXPECT_EQ(s.by_flat[1].flat_id, f2);
    EXPECT_EQ(s.by_flat[1].flat_no, QStringLiteral("A-2"));
    // A flat without an owner shows an empty name.
    EXPECT_EQ(s.by_flat[1].owner, QStringLiteral(""));
    EXPECT_EQ(s.by_flat[1].billed, 550);
    EXPECT_EQ(s.by_flat[1].received, 200);
    EXPECT_EQ(s.total_billed, 1550);
    EXPECT_EQ(s.total_received, 850);
    // Billed less received: 1550 - 850.
    EXPECT_EQ(s.net, 700);
    // Only vouchers that credit a flat appear here, largest total first: the receipt of 800, then
    // the journal with its 50. The sales voucher is absent because it only debits flats.
    ASSERT_EQ(s.by_mode.size(), 2);
    EXPECT_EQ(s.by_mode[0].mode, QStringLiteral("RECEIPT"));
    EXPECT_EQ(s.by_mode[0].count, 1);
    EXPECT_EQ(s.by_mode[0].total, 800);
    EXPECT_EQ(s.by_mode[1].mode, QStringLiteral("JOURNAL"));
    EXPECT_EQ(s.by_mode[1].total, 50);

    // The day after the period moves only the later receipt in.
    const CollectionSummary may =
        reader().collection_summary(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-01"));
    ASSERT_EQ(may.by_flat.size(), 1);
    EXPECT_EQ(may.total_received, 400);

    // Equal totals list by type name; each voucher counts once for its type.
    post(QStringLiteral("RECEIPT"), QStringLiteral("2025-06-01"), {{bank, 100, 0}, {l1, 0, 60}, {l2, 0, 40}});
    // Credits a flat with 100 without any bank line, to match the receipt's 60 + 40. The two types
    // tie, and JOURNAL comes before RECEIPT by name.
    post(QStringLiteral("JOURNAL"), QStringLiteral("2025-06-02"), {{sales, 100, 0}, {l2, 0, 100}});
    const CollectionSummary june =
        reader().collection_summary(QStringLiteral("2025-06-01"), QStringLiteral("2025-06-30"));
    ASSERT_EQ(june.by_mode.size(), 2);
    EXPECT_EQ(june.by_mode[0].mode, QStringLiteral("JOURNAL"));
    EXPECT_EQ(june.by_mode[1].mode, QStringLiteral("RECEIPT"));
    // The receipt has two flat lines but is one voucher, so the count is 1 while both lines add to
    // its total.
    EXPECT_EQ(june.by_mode[1].count, 1);
    EXPECT_EQ(june.by_mode[1].total, 100);
    ASSERT_EQ(june.by_flat.size(), 2);
    EXPECT_EQ(june.total_received, 200);

    // A period that ends before it starts gives an empty summary; the dates are not swapped and no
    // error is raised.
    const CollectionSummary backwards =
        reader().collection_summary(QStringLiteral("2025-04-30"), QStringLiteral("2025-04-01"));
    EXPECT_EQ(backwards.total_billed, 0.0);
    EXPECT_TRUE(backwards.by_flat.isEmpty());
    EXPECT_TRUE(backwards.by_mode.isEmpty());
}

TEST_F(DuesReports, ASocietyWithoutFlatsGetsTheZeroSummary)
{
    // The period spans a century, so the zeros come from the lack of flats and not from the dates.
    const qint64 empty = new_company(QStringLiteral("Empty"));
    const CollectionSummary s =
        reader(empty).collection_summary(QStringLiteral("2000-01-01"), QStringLiteral("2099-12-31"));
    EXPECT_EQ(s.total_billed, 0.0);
    EXPECT_EQ(s.net, 0.0);
    EXPECT_TRUE(s.by_flat.isEmpty());
    EXPECT_TRUE(s.by_mode.isEmpty());
    EXPECT_TRUE(reader(empty).dues_outstanding_report().isEmpty());
}

TEST_F(DuesReports, PostedBillsAndReceiptsMoveTheFlatsBalance)
{
    country::set_active(QStringLiteral("IN"));
    const qint64 flat = add_flat(QStringLiteral("B-202"));
    // These vouchers go through the engine itself, not through the fixture's post(), so its own
    // lines and its own cancelling are what the reports read.
    VoucherEngine engine(*db, cid, Actor::books_owner());
    engine.post(engine.build_sales(QStringLiteral("2025-05-01"), ledger_of(flat), sales, 2500, 0.0));
    const PostedVoucher paid =
        engine.post(engine.build_receipt(QStringLiteral("2025-05-10"), ledger_of(flat), bank, 3000));
    // 2500 billed and 3000 paid leave 500 in advance, and a flat in advance is not in the dues
    // list.
    EXPECT_EQ(balance_text(reader().outstanding_balance_for_flats().value(flat)), QStringLiteral("500.00 Cr"));
    EXPECT_TRUE(reader().dues_outstanding_report().isEmpty());

    // Cancelling the receipt takes its 3000 out again, so the flat owes the full 2500 of the bill.
    engine.cancel_voucher(paid.voucher_id);
    const QVector<DuesRow> dues = reader().dues_outstanding_report();
    ASSERT_EQ(dues.size(), 1);
    EXPECT_EQ(dues[0].outstanding, 2500);
    // The ledger now carries lines: the number is fixed.
    FlatEdit e;
    e.flat_no = QStringLiteral("B-203");
    EXPECT_THROW(flats().update_flat(flat, e), UserError);
}

TEST_F(DuesReports, TwoThousandFlatsAreReadInAFewStatements)
{
    constexpr int FLATS = 2000;
    {
        // The flats' ledgers are inserted by hand below and need the id of their group.
        const qint64 debtors =
            scalar(QStringLiteral("SELECT id FROM account_groups WHERE company_id = ? AND name = 'Sundry Debtors'"),
                   {cid})
                .toLongLong();
        // One transaction holds all 10,000 inserts, five for each flat, which spares a commit
        // after each of them. The block ends it before any report is read.
        Transaction tx(*db);
        for (int i = 1; i <= FLATS; ++i) {
            // The hundreds and the two-digit remainder together keep each number unique: 1 gives
            // T0-01 and 2000 gives T20-00.
            const QString no = QStringLiteral("T%1-%2").arg(i / 100).arg(i % 100, 2, 10, QLatin1Char('0'));
            const qint64 ledger = tx.execute(QStringLiteral("INSERT INTO ledgers (company_id, group_id, name) "
                                                            "VALUES (?,?,?)"),
                                             {cid, debtors, no})
                                      .lastrowid();
            const qint64 owner =
                tx.execute(QStringLiteral("INSERT INTO rwa_owners (company_id, name, primary_phone) VALUES (?,?,?)"),
                           {cid, QStringLiteral("Owner %1").arg(i), QStringLiteral("9810%1").arg(i)})
                    .lastrowid();
            tx.execute(QStringLiteral("INSERT INTO rwa_flats (company_id, flat_no, ledger_id, primary_owner_id) "
                                      "VALUES (?,?,?,?)"),
                       {cid, no, ledger, owner});
            const qint64 voucher = tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, "
                                                             "voucher_number, voucher_date) VALUES (?,?,?,?)"),
                                              {cid, QStringLiteral("SALES"), QString::number(i),
                                               QStringLiteral("2025-04-01")})
                                       .lastrowid();
            // Both sides of the voucher go in with one statement. Each flat owes a different sum,
            // 1000 + i, so the order of the dues list is fully determined.
            tx.execute(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                      "VALUES (?,?,?,0), (?,?,0,?)"),
                       {voucher, ledger, 1000 + i, voucher, sales, 1000 + i});
        }
        tx.commit();
    }

    // Each report reads the society in a few statements, not one a flat:
    // what it costs then stays flat as the society grows (the times are
    // bench_society_screens' to measure).
    const FlatsService svc = reader();
    // Takes the difference of a counter kept for the current thread, so the work has to run its
    // statements on this thread to be counted. The service is made beforehand and its construction
    // is not included.
    const auto statements_of = [](auto&& work) {
        const quint64 before = Database::statements_run_on_this_thread();
        work();
        return Database::statements_run_on_this_thread() - before;
    };
    QVector<DuesRow> dues;
    CollectionSummary summary;
    QVector<FlatListRow> listed;
    const quint64 dues_reads = statements_of([&] { dues = svc.dues_outstanding_report(); });
    const quint64 summary_reads = statements_of(
        [&] { summary = svc.collection_summary(QStringLiteral("2025-04-01"), QStringLiteral("2025-04-30")); });
    const quint64 list_reads = statements_of([&] { listed = svc.list_flats(); });
    std::cout << "2000 flats: dues report " << dues_reads << " statements, collection summary " << summary_reads
              << ", flat list " << list_reads << "\n";

    // first() must not be called on an empty list, so a wrong size ends the test here.
    ASSERT_EQ(dues.size(), FLATS);
    // The last flat added owes the most, 1000 + 2000 = 3000, and so comes first, with its own
    // owner as payer.
    EXPECT_EQ(dues.first().outstanding, 1000 + FLATS);
    EXPECT_EQ(dues.first().payer_name, QStringLiteral("Owner %1").arg(FLATS));
    EXPECT_EQ(summary.by_flat.size(), FLATS);
    EXPECT_EQ(listed.size(), FLATS);
    // One statement for each flat would come to at least 2000, so a limit of 50 catches that while
    // leaving room for small changes in how a report reads.
    EXPECT_LT(dues_reads, 50u);
    EXPECT_LT(summary_reads, 50u);
    EXPECT_LT(list_reads, 50u);
}

} // namespace
