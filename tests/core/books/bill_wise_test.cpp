/*
 * Checks how a bill-wise engine turns posted vouchers into bill rows and allocation rows, by
 * driving it against a real database and reading the rows back. A fixture seeds two companies; its
 * helpers build a draft, store the voucher and its lines, then hand id and draft to the engine.
 * Sales and purchases open bills, receipts and payments lower their pending amounts, and edits,
 * reversals and party changes must undo or carry over that effect. The stored voucher has to exist
 * before the engine step, since the engine's rows hang on its id.
 */
#include "core/books/bill_wise.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "tests/support/test_env.h"

#include <QMap>

#include <tuple>

namespace {

// Shorthand for one voucher line, so that a voucher reads as a short table such as {{party, 100,
// 0}, {sales, 0, 100}}. Its place in the list matters, because the first party line decides the
// bill.
struct L {
    qint64 ledger;
    double dr;
    double cr;
};

// One bill_allocations row as read back, also used for the rows a test expects. An empty bill
// stands for SQL NULL, which is how money that settles no bill is stored.
struct AllocRow {
    std::optional<qint64> bill;
    double amount;
    QString type;
    qint64 ledger;
};

// A company with the party groups and a few ledgers, written by hand, plus a
// second company with its own debtor.
class BillWiseTest : public TempEnvTest {
protected:
    // Builds the tree the party rules depend on. Flat Owners sits below Sundry Debtors, so
    // sub_debtor is a party by descent and not by its own group. The second company repeats both
    // the group name and the ledger name Asha Rao, so a lookup that ignored the company would show
    // up as a wrong match.
    void SetUp() override
    {
        Transaction tx(db);
        company = insert("INSERT INTO companies(name) VALUES ('Green Park')", {});
        other_company = insert("INSERT INTO companies(name) VALUES ('Blue Hill')", {});
        const qint64 current_assets = group(company, "Current Assets", {}, "ASSET");
        const qint64 current_liab = group(company, "Current Liabilities", {}, "LIABILITY");
        const qint64 debtors = group(company, "Sundry Debtors", current_assets, "ASSET");
        const qint64 creditors = group(company, "Sundry Creditors", current_liab, "LIABILITY");
        const qint64 sub_debtors = group(company, "Flat Owners", debtors, "ASSET");
        const qint64 bank_group = group(company, "Bank Accounts", current_assets, "ASSET");
        const qint64 sales_group = group(company, "Sales Accounts", {}, "INCOME");
        const qint64 purchase_group = group(company, "Purchase Accounts", {}, "EXPENSE");
        const qint64 taxes = group(company, "Duties & Taxes", current_liab, "LIABILITY");
        debtor_a = ledger(company, debtors, "Asha Rao");
        debtor_b = ledger(company, debtors, "Bimal Sen");
        creditor = ledger(company, creditors, "Clean Co");
        creditor_b = ledger(company, creditors, "Dry Co");
        sub_debtor = ledger(company, sub_debtors, "Flat A-101");
        bank = ledger(company, bank_group, "Bank");
        sales = ledger(company, sales_group, "Sales");
        purchase = ledger(company, purchase_group, "Purchases");
        output_tax = ledger(company, taxes, "CGST");
        const qint64 other_debtors = group(other_company, "Sundry Debtors", {}, "ASSET");
        other_debtor = ledger(other_company, other_debtors, "Asha Rao");
        tx.commit();
    }

    // Returns the new row's id, which the group and ledger helpers pass on and which later inserts
    // need as their parent or group.
    qint64 insert(const char* sql, const QVariantList& params)
    {
        return db.execute(QString::fromUtf8(sql), params).lastrowid();
    }
    qint64 group(qint64 cid, const char* name, std::optional<qint64> parent, const char* nature)
    {
        // An absent parent is bound as an invalid QVariant, which reaches the table as NULL and
        // makes the group a root of the tree.
        return insert("INSERT INTO account_groups(company_id, name, parent_id, nature) VALUES (?, ?, ?, ?)",
                      {cid, QString::fromUtf8(name), parent ? QVariant(*parent) : QVariant(), QString::fromUtf8(nature)});
    }
    qint64 ledger(qint64 cid, qint64 group_id, const char* name)
    {
        return insert("INSERT INTO ledgers(company_id, group_id, name) VALUES (?, ?, ?)",
                      {cid, group_id, QString::fromUtf8(name)});
    }

    // Copies the lines in the order given and checks nothing, so a test can also build a voucher
    // with no lines, or one whose party stands on the unusual side. Reference and allocations
    // default to empty.
    static VoucherDraft draft(const QString& type, const QString& date, const QVector<L>& lines,
                              const QString& reference = {}, const QVector<Allocation>& allocations = {})
    {
        VoucherDraft d;
        d.voucher_type = type;
        d.voucher_date = date;
        d.reference = reference;
        for (const L& l : lines) {
            VoucherLine v;
            v.ledger_id = l.ledger;
            v.dr_amount = l.dr;
            v.cr_amount = l.cr;
            d.lines.append(v);
        }
        d.allocations = allocations;
        return d;
    }

    // Writes the voucher rows as the voucher engine would, without bill-wise.
    qint64 store(const VoucherDraft& d, qint64 cid = 0)
    {
        // A cid of 0 selects the main company. The number is raised before use and is shared by
        // both companies, so no two vouchers stored in a test get the same one.
        Transaction tx(db);
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO vouchers(company_id, voucher_type, voucher_number, "
                                                    "voucher_date, reference) VALUES (?, ?, ?, ?, ?)"),
                                     {cid ? cid : company, d.voucher_type, QString::number(++number), d.voucher_date,
                                      d.reference})
                              .lastrowid();
        write_lines(tx, id, d);
        tx.commit();
        return id;
    }
    static void write_lines(Transaction& tx, qint64 voucher_id, const VoucherDraft& d)
    {
        // The old lines go first, so the same helper serves a new voucher, where nothing is
        // deleted, and an edited one, where leftover lines would otherwise add to the new amounts.
        tx.execute(QStringLiteral("DELETE FROM voucher_lines WHERE voucher_id = ?"), {voucher_id});
        for (const VoucherLine& l : d.lines)
            tx.execute(QStringLiteral("INSERT INTO voucher_lines(voucher_id, ledger_id, dr_amount, cr_amount) "
                                      "VALUES (?, ?, ?, ?)"),
                       {voucher_id, l.ledger_id, l.dr_amount, l.cr_amount});
    }

    // Stores the voucher and runs the bill-wise step in the same transaction.
    qint64 post(const VoucherDraft& d)
    {
        const qint64 id = store(d);
        // The voucher and its lines were already committed inside store, so this second
        // transaction covers the engine's writes alone.
        Transaction tx(db);
        engine().on_voucher_posted(id, d);
        tx.commit();
        return id;
    }
    // Debits the party and credits Sales with the same amount. Unless a test passes a reference,
    // the bills share the number INV-1, so tests that use the default tell bills apart by id.
    qint64 sale(qint64 party, double amount, const QString& date = QStringLiteral("2025-05-01"),
                const QString& ref = QStringLiteral("INV-1"))
    {
        return post(draft(voucher_type::SALES, date, {{party, amount, 0}, {sales, 0, amount}}, ref));
    }
    // Debits the bank and credits the party, on a fixed date. With an empty allocation list the
    // money stays an unsettled credit of the party. Because the date is the same each time,
    // receipts made here follow one another by voucher id.
    qint64 receipt(qint64 party, double amount, const QVector<Allocation>& allocations)
    {
        return post(draft(voucher_type::RECEIPT, QStringLiteral("2025-05-10"), {{bank, amount, 0}, {party, 0, amount}},
                          {}, allocations));
    }

    // Builds a new engine on each call, so what one step leaves for the next must be in the
    // database and cannot hide in the engine object. A cid of 0 means the main company.
    BillWiseEngine engine(qint64 cid = 0) const { return BillWiseEngine(db, cid ? cid : company); }

    QVector<Row> bills_of(qint64 voucher_id) const
    {
        return db.execute(QStringLiteral("SELECT * FROM bill_references WHERE voucher_id = ? ORDER BY id"), {voucher_id})
            .rows();
    }
    // Uses EXPECT and not ASSERT because an ASSERT macro returns without a value and cannot stand
    // in a function that returns one. With no rows the failure is recorded and 0 comes back, which
    // avoids reading the first element of an empty list.
    qint64 only_bill(qint64 voucher_id) const
    {
        const QVector<Row> rows = bills_of(voucher_id);
        EXPECT_EQ(rows.size(), 1);
        return rows.isEmpty() ? 0 : rows.first().integer(u"id");
    }
    // Gives an empty optional once the row is deleted, which is how tests tell a removed bill from
    // one that is settled to 0.
    std::optional<Row> bill(qint64 id) const
    {
        return db.execute(QStringLiteral("SELECT * FROM bill_references WHERE id = ?"), {id}).fetchone();
    }
    // The bill must still exist, since the optional is dereferenced without a check.
    double pending(qint64 bill_id) const { return bill(bill_id)->real(u"pending_amount"); }
    // Rows come back by id, that is in the order the engine wrote them, so tests can compare them
    // by position. A NULL bill_ref_id becomes an empty optional and is not read as 0.
    QVector<AllocRow> allocations_of(qint64 voucher_id) const
    {
        QVector<AllocRow> out;
        for (const Row& r : db.execute(QStringLiteral("SELECT * FROM bill_allocations WHERE voucher_id = ? ORDER BY id"),
                                       {voucher_id})
                                .rows())
            out.append({r.is_null(u"bill_ref_id") ? std::nullopt : std::optional<qint64>(r.integer(u"bill_ref_id")),
                        r.real(u"amount"), r.text(u"alloc_type"), r.integer(u"ledger_id")});
        return out;
    }
    qint64 count(const char* table) const
    {
        return db.execute(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)).scalar().toLongLong();
    }

    Database db = Database(QStringLiteral("green_park"));
    qint64 company = 0, other_company = 0;
    qint64 debtor_a = 0, debtor_b = 0, creditor = 0, creditor_b = 0, sub_debtor = 0;
    qint64 bank = 0, sales = 0, purchase = 0, output_tax = 0, other_debtor = 0;
    // Last voucher number handed out; store raises it first, so the first voucher is number 1.
    int number = 0;
};

// Settles the given bill by id. The engine may apply less than the amount when the bill has less
// pending.
Allocation against(qint64 bill, double amount)
{
    return Allocation{bill, amount, bill_wise::AGAINST};
}
// Carries no bill, so it is recorded for the party without lowering any pending amount.
Allocation on_account(double amount)
{
    return Allocation{std::nullopt, amount, bill_wise::ON_ACCOUNT};
}

} // namespace

// ------------------------------------------------------------ recording bills

TEST_F(BillWiseTest, SaleToDebtorRecordsOneBill)
{
    // The bill must take the debtor's gross line of 1180, tax included, and not the 1000 on the
    // sales line.
    const qint64 v = post(draft(voucher_type::SALES, QStringLiteral("2025-05-03"),
                                {{debtor_a, 1180, 0}, {sales, 0, 1000}, {output_tax, 0, 180}}, QStringLiteral("INV-7")));
    const QVector<Row> rows = bills_of(v);
    ASSERT_EQ(rows.size(), 1);
    const Row& b = rows.first();
    EXPECT_EQ(b.integer(u"company_id"), company);
    EXPECT_EQ(b.integer(u"ledger_id"), debtor_a);
    EXPECT_EQ(b.text(u"bill_number"), QStringLiteral("INV-7"));
    EXPECT_EQ(b.text(u"bill_date"), QStringLiteral("2025-05-03"));
    EXPECT_DOUBLE_EQ(b.real(u"bill_amount"), 1180.0);
    EXPECT_DOUBLE_EQ(b.real(u"pending_amount"), 1180.0);
    EXPECT_EQ(b.text(u"ref_type"), QStringLiteral("BILL"));

    // A sale with no reference still gets a bill. Its number must be stored as empty text and not
    // as NULL, hence the two checks below, and 10.004 must be stored as 10.00.
    const qint64 no_ref = sale(debtor_b, 10.004, QStringLiteral("2025-05-04"), QString());
    const Row b2 = bills_of(no_ref).first();
    EXPECT_FALSE(b2.is_null(u"bill_number"));
    EXPECT_EQ(b2.text(u"bill_number"), QString());
    EXPECT_DOUBLE_EQ(b2.real(u"bill_amount"), 10.0) << "amounts are rounded to 2 places";
}

TEST_F(BillWiseTest, OnlyPartySalesAndPurchasesRecordBills)
{
    // One voucher and the bill it should open. When party is 0 the amount is not looked at.
    struct Case {
        const char* name;
        QString type;
        QVector<L> lines;
        qint64 party; // 0: no bill expected
        double amount;
    };
    // A sale needs a debtor that nets to a debit and a purchase a creditor that nets to a credit;
    // the rows vary type, group and side one by one. In the last row debtor_b comes first, so the
    // bill is 30, neither the larger 40 of debtor_a nor the sum of 70.
    const Case cases[] = {
        {"purchase from creditor", voucher_type::PURCHASE, {{purchase, 590, 0}, {creditor, 0, 590}}, creditor, 590},
        {"sale without debtor line", voucher_type::SALES, {{bank, 100, 0}, {sales, 0, 100}}, 0, 0},
        {"sale whose debtor nets to credit", voucher_type::SALES, {{sales, 100, 0}, {debtor_a, 0, 100}}, 0, 0},
        {"purchase whose creditor nets to debit", voucher_type::PURCHASE, {{creditor, 50, 0}, {purchase, 0, 50}}, 0, 0},
        {"debtor in a sub-group", voucher_type::SALES, {{sub_debtor, 100, 0}, {sales, 0, 100}}, sub_debtor, 100},
        {"purchase from a debtor", voucher_type::PURCHASE, {{purchase, 70, 0}, {debtor_a, 0, 70}}, 0, 0},
        {"sale to a creditor", voucher_type::SALES, {{creditor, 70, 0}, {sales, 0, 70}}, 0, 0},
        {"debit note", voucher_type::DEBIT_NOTE, {{debtor_a, 70, 0}, {sales, 0, 70}}, 0, 0},
        {"credit note", voucher_type::CREDIT_NOTE, {{purchase, 70, 0}, {creditor, 0, 70}}, 0, 0},
        {"journal", voucher_type::JOURNAL, {{debtor_a, 70, 0}, {sales, 0, 70}}, 0, 0},
        {"contra", voucher_type::CONTRA, {{debtor_a, 70, 0}, {bank, 0, 70}}, 0, 0},
        {"two debtor lines: the first counts", voucher_type::SALES,
         {{debtor_b, 30, 0}, {debtor_a, 40, 0}, {sales, 0, 70}}, debtor_b, 30},
    };
    // The vouchers pile up in one database, so each case looks for bills by its own voucher id and
    // not by a total count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 v = post(draft(c.type, QStringLiteral("2025-05-01"), c.lines));
        const QVector<Row> rows = bills_of(v);
        if (c.party == 0) {
            EXPECT_TRUE(rows.isEmpty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().integer(u"ledger_id"), c.party);
        EXPECT_DOUBLE_EQ(rows.first().real(u"bill_amount"), c.amount);
        EXPECT_DOUBLE_EQ(rows.first().real(u"pending_amount"), c.amount);
    }
}

TEST_F(BillWiseTest, PartyLineAndLedgerGroup)
{
    // ledger_group names the group a ledger sits in directly, while party_group climbs to the
    // party group above it. For Flat A-101 these differ: Flat Owners against Sundry Debtors. Both
    // give an empty string when there is no answer.
    BillWiseEngine e = engine();
    EXPECT_EQ(e.ledger_group(debtor_a), QStringLiteral("Sundry Debtors"));
    EXPECT_EQ(e.ledger_group(sub_debtor), QStringLiteral("Flat Owners"));
    EXPECT_EQ(e.ledger_group(999999), QString());
    EXPECT_EQ(e.ledger_group(other_debtor), QString()) << "a ledger of another company is not found";
    // A ledger of a group below a party group is that group's party.
    EXPECT_EQ(e.party_group(debtor_a), bill_wise::DEBTORS);
    EXPECT_EQ(e.party_group(sub_debtor), bill_wise::DEBTORS);
    EXPECT_EQ(e.party_group(creditor), bill_wise::CREDITORS);
    EXPECT_EQ(e.party_group(sales), QString());
    EXPECT_EQ(e.party_group(other_debtor), QString());
    // The sales line stands first here, so the search has to pass over a line that is no party
    // before it finds the debtor.
    EXPECT_EQ(e.party_line(draft(voucher_type::SALES, {}, {{sales, 0, 70}, {sub_debtor, 70, 0}}).lines,
                           bill_wise::DEBTORS)
                  .ledger_id,
              sub_debtor);

    // The debtor line carries both sides, and the net is debit less credit: 100 - 30 = 70.
    const VoucherDraft d = draft(voucher_type::SALES, {}, {{sales, 0, 70}, {debtor_a, 100, 30}});
    const PartyLine p = e.party_line(d.lines, bill_wise::DEBTORS);
    // Stops the test if no line was found, since the next check dereferences the optional.
    ASSERT_TRUE(p.ledger_id);
    EXPECT_EQ(*p.ledger_id, debtor_a);
    EXPECT_DOUBLE_EQ(p.net, 70.0);
    EXPECT_FALSE(e.party_line(d.lines, bill_wise::CREDITORS).ledger_id);
}

// A ledger's party is the party group above its own group, however deep; a
// group outside them, one in a loop of groups included, has none.
TEST_F(BillWiseTest, APartyIsThePartyGroupAboveTheLedgersGroupHoweverDeep)
{
    // The fixture keeps the ids of its groups in local variables only, so they are looked up again
    // by name within the main company.
    const auto group_named = [&](const char* name) {
        return db.execute(QStringLiteral("SELECT id FROM account_groups WHERE company_id = ? AND name = ?"),
                          {company, QString::fromLatin1(name)})
            .scalar()
            .toLongLong();
    };
    // Builds the chain Floor 3, Tower B, Flat Owners, Sundry Debtors, so a ledger in Floor 3 has
    // to climb three steps to reach its party group.
    const qint64 tower = group(company, "Tower B", group_named("Flat Owners"), "ASSET");
    const qint64 floor = group(company, "Floor 3", tower, "ASSET");
    const qint64 desk = group(company, "Vendor Desk", group_named("Sundry Creditors"), "LIABILITY");
    const qint64 loop_a = group(company, "Loop A", {}, "ASSET");
    const qint64 loop_b = group(company, "Loop B", loop_a, "ASSET");
    // The loop can be closed only after both rows exist, because each needs the other's id.
    // Walking up from either group never reaches a root, so the search must notice the repeat to
    // end at all.
    db.execute(QStringLiteral("UPDATE account_groups SET parent_id = ? WHERE id = ?"), {loop_b, loop_a});
    const struct {
        qint64 group;
        QString party;
    } cases[] = {
        {floor, bill_wise::DEBTORS},
        {tower, bill_wise::DEBTORS},
        {group(company, "Plumbers", desk, "LIABILITY"), bill_wise::CREDITORS},
        {loop_b, QString()},
        {group(company, "Loose", {}, "ASSET"), QString()},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a ledger of its own, placed straight in the group under test. The
        // temporary byte array lives until the call returns, so the pointer into it stays valid.
        const qint64 l = ledger(company, c.group, QStringLiteral("Party %1").arg(++n).toLatin1().constData());
        EXPECT_EQ(engine().party_group(l), c.party) << c.group;
        EXPECT_EQ(party_groups::party_root(db, other_company, l), QString()) << "not a ledger of that company";
    }
}

// ------------------------------------------------------------ allocations// ------------------------------------------------------------ allocations

TEST_F(BillWiseTest, ReceiptSettlesBillAndBooksOnAccount)
{
    const qint64 bill_a = only_bill(sale(debtor_a, 1180));
    // Of the 1000 received, 600 goes to the bill and leaves 1180 - 600 = 580 pending. The other
    // 400 is written as a row without a bill and changes no pending amount.
    const qint64 r = receipt(debtor_a, 1000, {against(bill_a, 600), on_account(400)});
    EXPECT_DOUBLE_EQ(pending(bill_a), 580.0);
    const QVector<AllocRow> rows = allocations_of(r);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].bill, bill_a);
    EXPECT_DOUBLE_EQ(rows[0].amount, 600.0);
    EXPECT_EQ(rows[0].type, QStringLiteral("AGAINST"));
    EXPECT_EQ(rows[0].ledger, debtor_a);
    EXPECT_FALSE(rows[1].bill);
    EXPECT_DOUBLE_EQ(rows[1].amount, 400.0);
    EXPECT_EQ(rows[1].type, QStringLiteral("ON_ACCOUNT"));

    // A payment settles a creditor's bill the same way.
    const qint64 pb = only_bill(post(draft(voucher_type::PURCHASE, QStringLiteral("2025-05-02"),
                                           {{purchase, 590, 0}, {creditor, 0, 590}})));
    // Pays the bill in full. It must then drop out of open_bills, though its row stays, as the
    // pending amount of 0 read back shows.
    const qint64 pay = post(draft(voucher_type::PAYMENT, QStringLiteral("2025-05-20"),
                                  {{creditor, 590, 0}, {bank, 0, 590}}, {}, {against(pb, 590)}));
    EXPECT_DOUBLE_EQ(pending(pb), 0.0);
    EXPECT_TRUE(engine().open_bills(creditor).isEmpty());
    EXPECT_EQ(allocations_of(pay).size(), 1);
}

TEST_F(BillWiseTest, AllocationLineRules)
{
    // A receipt's allocation lines, the rows the engine should write for them, and what stays
    // pending on a bill of 100.
    struct Case {
        const char* name;
        QVector<Allocation> lines; // bill_ref_id 1 stands for the case's fresh bill of 100.00
        QVector<AllocRow> expected;      // bill 1 likewise; ledger left 0
        double pending;
    };
    // A placeholder id for use in the table, since the real bill of each case does not exist yet.
    const std::optional<qint64> B = 1;
    // Amounts are rounded before they are judged, so 0.004 becomes 0.00 and writes nothing. A line
    // on a bill takes at most what is pending: 150 on a bill of 100 becomes 100 against it and 50
    // on account. Rounding 33.336 to 33.34 leaves 66.66. An ADVANCE line keeps its 30 but names no
    // bill, so the full 100 stays pending.
    const Case cases[] = {
        {"zero and negative amounts write nothing", {{B, 0, "AGAINST"}, {B, -5, "AGAINST"}, {{}, 0.004, "ON_ACCOUNT"}}, {}, 100},
        {"against without a bill goes on account", {{{}, 25, "AGAINST"}, {0, 5, "AGAINST"}},
         {{{}, 25, "ON_ACCOUNT", 0}, {{}, 5, "ON_ACCOUNT", 0}}, 100},
        {"empty type means against", {{B, 40, ""}}, {{B, 40, "AGAINST", 0}}, 60},
        {"over-allocation settles pending, rest on account", {{B, 150, "AGAINST"}}, {{B, 100, "AGAINST", 0}, {{}, 50, "ON_ACCOUNT", 0}}, 0},
        {"second line on a settled bill goes on account", {{B, 100, "AGAINST"}, {B, 20, "AGAINST"}},
         {{B, 100, "AGAINST", 0}, {{}, 20, "ON_ACCOUNT", 0}}, 0},
        {"other types keep their text and drop the bill", {{B, 30, "ADVANCE"}}, {{{}, 30, "ADVANCE", 0}}, 100},
        {"amounts are rounded", {{B, 33.336, "AGAINST"}}, {{B, 33.34, "AGAINST", 0}}, 66.66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sale for each case, so pending starts at 100 whatever the case before it settled.
        const qint64 b = only_bill(sale(debtor_a, 100));
        // Swaps the placeholder 1 for the real bill id and lets others through, so the 0 and the
        // empty id in the table reach the engine as written.
        auto real = [&](std::optional<qint64> id) { return id && *id == 1 ? std::optional<qint64>(b) : id; };
        QVector<Allocation> lines = c.lines;
        for (Allocation& a : lines)
            a.bill_ref_id = real(a.bill_ref_id);
        // The receipt is for 100 in each case, yet the rows follow the allocation lines and not
        // that amount: the over-allocated case gets rows adding up to 150.
        const qint64 r = receipt(debtor_a, 100, lines);
        const QVector<AllocRow> rows = allocations_of(r);
        // Must stop the case on a mismatch, because the loop below indexes both lists by the same
        // position. The ledger is left out of the comparison.
        ASSERT_EQ(rows.size(), c.expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].bill, real(c.expected[i].bill)) << i;
            EXPECT_DOUBLE_EQ(rows[i].amount, c.expected[i].amount) << i;
            EXPECT_EQ(rows[i].type, c.expected[i].type) << i;
        }
        EXPECT_DOUBLE_EQ(pending(b), c.pending);
    }
}

TEST_F(BillWiseTest, ForeignBillsAreRefusedAndNothingIsKept)
{
    const qint64 bill_b = only_bill(sale(debtor_b, 100));
    // Stored without the engine step, as the bill is recorded by hand on the next line. One ledger
    // on both sides is enough to balance the voucher, so the second company needs no sales ledger.
    const qint64 other_v = store(draft(voucher_type::SALES, QStringLiteral("2025-05-01"),
                                       {{other_debtor, 100, 0}, {other_debtor, 0, 100}}),
                                 other_company);
    const qint64 other_bill = engine(other_company).record_bill(other_debtor, "X", "2025-05-01", 100, other_v);
    const qint64 own_bill = only_bill(sale(debtor_a, 100));

    struct Case {
        const char* name;
        qint64 bill;
        QString message;
    };
    // The two wordings differ on purpose of the rule: a bill in the same company is reported as
    // another party's, while one in another company is reported like an id that does not exist.
    const Case cases[] = {
        {"bill of another party", bill_b, QStringLiteral("Bill reference %1 belongs to another party.").arg(bill_b)},
        {"bill of another company", other_bill, QStringLiteral("Bill reference %1 not found.").arg(other_bill)},
        {"no such bill", 987654, QStringLiteral("Bill reference 987654 not found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 r = store(draft(voucher_type::RECEIPT, "2025-05-10", {{bank, 80, 0}, {debtor_a, 0, 80}}));
        // Plays the part of a caller with work of its own in progress. The refusal must undo what
        // allocate wrote and leave this transaction usable, with its earlier update in place.
        Transaction outer(db);
        outer.execute(QStringLiteral("UPDATE vouchers SET narration = 'kept' WHERE id = ?"), {r});
        try {
            // The bad line comes last, after one that lowers a bill by 30 and one on account for
            // 10, so there are already writes to undo when the refusal is raised.
            engine().allocate(r, debtor_a, {against(own_bill, 30), on_account(10), against(c.bill, 40)});
            ADD_FAILURE() << "not refused";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Commits after the refusal on purpose: rows that allocate failed to take back would now
        // become permanent and be caught by the checks below.
        outer.commit();
        EXPECT_TRUE(allocations_of(r).isEmpty()) << "earlier lines of the refused call are undone";
        EXPECT_DOUBLE_EQ(pending(own_bill), 100.0);
        EXPECT_EQ(db.execute("SELECT narration FROM vouchers WHERE id = ?", {r}).scalar().toString(), "kept")
            << "the caller's own writes survive";
    }
    EXPECT_DOUBLE_EQ(pending(bill_b), 100.0);
    EXPECT_DOUBLE_EQ(pending(other_bill), 100.0);
}

TEST_F(BillWiseTest, ReceiptWithoutPartyLineRecordsNothing)
{
    // The allocations name a bill that is open and could be settled; it must stay at 100 because
    // the voucher has no debtor line, and the on-account 50 is dropped as well.
    const qint64 b = only_bill(sale(debtor_a, 100));
    // The party is a creditor, so a receipt finds no debtor line.
    const qint64 r = post(draft(voucher_type::RECEIPT, "2025-05-10", {{bank, 100, 0}, {creditor, 0, 100}}, {},
                                {against(b, 50), on_account(50)}));
    EXPECT_TRUE(allocations_of(r).isEmpty());
    EXPECT_DOUBLE_EQ(pending(b), 100.0);
}

TEST_F(BillWiseTest, AllocationMaps)
{
    // Loosely typed input, as text or numbers, and the allocation it should turn into.
    struct Case {
        const char* name;
        QVariantMap map;
        std::optional<qint64> bill;
        double amount;
        QString type;
    };
    // A missing or empty type becomes AGAINST and a missing amount becomes 0. An empty or zero
    // bill id means no bill, so both give an empty optional. Blanks around a number are ignored,
    // so " 250.50 " gives 250.5.
    const Case cases[] = {
        {"nothing given", {}, {}, 0.0, "AGAINST"},
        {"numeric text", {{"bill_ref_id", "12"}, {"amount", " 250.50 "}, {"alloc_type", "ON_ACCOUNT"}}, 12, 250.5,
         "ON_ACCOUNT"},
        {"numbers and empty type", {{"bill_ref_id", 7}, {"amount", 10}, {"alloc_type", ""}}, 7, 10.0, "AGAINST"},
        {"empty bill id", {{"bill_ref_id", ""}, {"amount", 1.5}}, {}, 1.5, "AGAINST"},
        {"zero bill id", {{"bill_ref_id", 0}, {"amount", 2}}, {}, 2.0, "AGAINST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Allocation a = BillWiseEngine::allocation_from_map(c.map);
        EXPECT_EQ(a.bill_ref_id, c.bill);
        EXPECT_DOUBLE_EQ(a.amount, c.amount);
        EXPECT_EQ(a.alloc_type, c.type);
    }
    // Malformed values must raise an error and not fall back to a default. The text nan needs its
    // own care, since number parsers may accept it, and B-1 must not be read as having no bill.
    for (const QVariantMap& bad : {QVariantMap{{"amount", "12abc"}}, QVariantMap{{"amount", "nan"}},
                                   QVariantMap{{"bill_ref_id", "B-1"}, {"amount", 1}}})
        EXPECT_THROW(BillWiseEngine::allocation_from_map(bad), UserError);

    const qint64 b = only_bill(sale(debtor_a, 100));
    const qint64 r = store(draft(voucher_type::RECEIPT, "2025-05-10", {{bank, 60, 0}, {debtor_a, 0, 60}}));
    // Passes the maps straight to allocate, which has to convert them itself: the text 60 leaves
    // 100 - 60 = 40 pending.
    engine().allocate(r, debtor_a, QVariantList{QVariantMap{{"bill_ref_id", b}, {"amount", "60"}}});
    EXPECT_DOUBLE_EQ(pending(b), 40.0);
}

// ------------------------------------------------------------ reversal

TEST_F(BillWiseTest, ReversalRestoresBillsAndRemovesUnsettledOnes)
{
    const qint64 s = sale(debtor_a, 1180);
    const qint64 bill_a = only_bill(s);
    const qint64 r = receipt(debtor_a, 1000, {against(bill_a, 600), on_account(400)});
    // The sale owns a bill that another voucher has settled, so it has foreign allocations. The
    // receipt holds allocations of its own but no bill that others could settle.
    EXPECT_TRUE(engine().has_foreign_allocations(s));
    EXPECT_FALSE(engine().has_foreign_allocations(r));

    // Cancelling the sale while it is settled keeps the bill as it is.
    engine().reverse_for_voucher(s);
    ASSERT_TRUE(bill(bill_a));
    EXPECT_DOUBLE_EQ(pending(bill_a), 580.0);
    EXPECT_EQ(bill(bill_a)->integer(u"voucher_id"), s);

    // Gives the 600 back, 580 + 600 = 1180, and deletes both of the receipt's rows, the on-account
    // one included. With those gone, nothing foreign points at the sale's bill any more.
    engine().reverse_for_voucher(r);
    EXPECT_DOUBLE_EQ(pending(bill_a), 1180.0);
    EXPECT_TRUE(allocations_of(r).isEmpty());
    EXPECT_FALSE(engine().has_foreign_allocations(s));

    const qint64 s2 = sale(debtor_b, 50);
    const qint64 bill2 = only_bill(s2);
    engine().reverse_for_voucher(s2);
    EXPECT_FALSE(bill(bill2)) << "an unsettled bill goes with its voucher";
}

// ------------------------------------------------------------ lists and aging

TEST_F(BillWiseTest, OpenBillsOldestFirst)
{
    BillWiseEngine e = engine();
    // A voucher without lines, there only to own the bills. Calling record_bill directly lets one
    // voucher hold many bills with chosen dates and amounts.
    const qint64 v = store(draft(voucher_type::SALES, "2025-04-01", {}));
    const qint64 may = e.record_bill(debtor_a, "M", "2025-05-01", 10, v);
    const qint64 apr1 = e.record_bill(debtor_a, "A1", "2025-04-15", 20, v);
    const qint64 apr2 = e.record_bill(debtor_a, "A2", "2025-04-15", 30, v);
    const qint64 tiny = e.record_bill(debtor_a, "T", "2025-04-01", 40, v);
    const qint64 negative = e.record_bill(debtor_a, "N", "2025-06-01", 50, v);
    e.record_bill(debtor_b, "B", "2025-01-01", 60, v);
    // Written straight into the table to test the edge of what counts as open: 0.004 rounds to
    // zero and hides the bill, while -0.01 does not and keeps it listed.
    db.execute("UPDATE bill_references SET pending_amount = 0.004 WHERE id = ?", {tiny});
    db.execute("UPDATE bill_references SET pending_amount = -0.01 WHERE id = ?", {negative});
    db.commit();

    QVector<qint64> ids;
    for (const OpenBill& b : e.open_bills(debtor_a))
        ids.append(b.id);
    // A1 and A2 share a date, so their order of entry decides. The bill of debtor_b is older than
    // all of these but belongs to another party.
    EXPECT_EQ(ids, (QVector<qint64>{apr1, apr2, may, negative}));
    const OpenBill first = e.open_bills(debtor_a).first();
    EXPECT_EQ(first.bill_number, QStringLiteral("A1"));
    EXPECT_EQ(first.voucher_id, v);
    EXPECT_EQ(first.to_map().value("pending_amount").toDouble(), 20.0);
}

TEST_F(BillWiseTest, OutstandingByGroup)
{
    // Entered out of the order expected below, so the sorting by party and then date has to come
    // from the query. The receipt further down clears A2, which must then vanish from the list.
    sale(debtor_b, 100, "2025-04-01", "B1");
    const qint64 a2 = only_bill(sale(debtor_a, 200, "2025-05-01", "A2"));
    sale(debtor_a, 300, "2025-04-01", "A1");
    sale(sub_debtor, 400, "2025-04-02", "F1"); // a party of a group below Sundry Debtors
    post(draft(voucher_type::PURCHASE, "2025-04-05", {{purchase, 590, 0}, {creditor, 0, 590}}, "P1"));
    receipt(debtor_a, 200, {against(a2, 200)});

    const BillOutstanding d = engine().bill_outstanding();
    EXPECT_EQ(d.group, QStringLiteral("Sundry Debtors"));
    QStringList seen;
    for (const OutstandingRow& r : d.rows)
        seen << r.party + "/" + r.bill_number;
    EXPECT_EQ(seen, (QStringList{"Asha Rao/A1", "Bimal Sen/B1", "Flat A-101/F1"}));
    // Adds up 300 for A1, 100 for B1 and 400 for F1. The bill of the sub-group counts under Sundry
    // Debtors, and the purchase does not.
    EXPECT_DOUBLE_EQ(d.total, 800.0);

    const BillOutstanding c = engine().bill_outstanding(bill_wise::CREDITORS);
    ASSERT_EQ(c.rows.size(), 1);
    EXPECT_EQ(c.rows.first().party, QStringLiteral("Clean Co"));
    EXPECT_DOUBLE_EQ(c.total, 590.0);
    EXPECT_DOUBLE_EQ(engine(other_company).bill_outstanding().total, 0.0);
}

TEST_F(BillWiseTest, OutstandingListsBillsByPartyNameThenDateThenEntry)
{
    BillWiseEngine e = engine();
    const qint64 v = store(draft(voucher_type::SALES, "2025-04-01", {}));
    // Names in byte order, as the file orders text: capitals first.
    db.execute("UPDATE ledgers SET name = 'asha lower' WHERE id = ?", {debtor_b});
    // The first bill entered belongs to the party that sorts last, and T1 and T2 share a date, so
    // name, date and entry order each decide at least one position.
    e.record_bill(debtor_b, "BM", "2025-05-01", 40, v);
    e.record_bill(debtor_a, "AL", "2025-06-01", 10, v);
    e.record_bill(debtor_a, "T1", "2025-04-15", 20, v);
    e.record_bill(debtor_a, "T2", "2025-04-15", 30, v);
    const qint64 tiny = e.record_bill(debtor_a, "TI", "2025-04-01", 50, v);
    const qint64 negative = e.record_bill(debtor_a, "N", "2025-03-01", 60, v);
    db.execute("UPDATE bill_references SET pending_amount = 0.004 WHERE id = ?", {tiny});
    db.execute("UPDATE bill_references SET pending_amount = -0.01 WHERE id = ?", {negative});
    db.commit();

    const BillOutstanding d = e.bill_outstanding();
    QStringList seen;
    for (const OutstandingRow& r : d.rows)
        seen << r.party + "/" + r.bill_number + "/" + r.bill_date;
    EXPECT_EQ(seen, (QStringList{"Asha Rao/N/2025-03-01", "Asha Rao/T1/2025-04-15", "Asha Rao/T2/2025-04-15",
                                 "Asha Rao/AL/2025-06-01", "asha lower/BM/2025-05-01"}));
    // Adds 40 + 10 + 20 + 30 and takes off 0.01 for the negative bill. The bill with 0.004 pending
    // is neither listed nor counted.
    EXPECT_DOUBLE_EQ(d.total, 99.99);
    EXPECT_EQ(d.rows.first().ledger_id, debtor_a);
    EXPECT_DOUBLE_EQ(d.rows.first().pending_amount, -0.01);
    EXPECT_DOUBLE_EQ(d.rows.first().bill_amount, 60);
}

TEST_F(BillWiseTest, AgingBuckets)
{
    // A bill date with its expected age in days and bucket as of 2025-06-30.
    struct Case {
        const char* date;
        qint64 age;
        const char* bucket;
        double amount;
    };
    // Dates sit on both sides of the bucket edges: 30 days is still b0_30 and 31 is b31_60, 90 is
    // b61_90 and 91 is b90p. A future date gives a negative age and an unreadable one age 0; both
    // land in the first bucket. The amounts are powers of two, so a bucket's sum shows exactly
    // which bills went into it.
    const Case cases[] = {
        {"2025-05-31", 30, "b0_30", 1},    {"2025-05-30", 31, "b31_60", 2},   {"2025-05-01", 60, "b31_60", 4},
        {"2025-04-01", 90, "b61_90", 8},   {"2025-03-31", 91, "b90p", 16},    {"2025-07-05", -5, "b0_30", 32},
        {"2025-06-30", 0, "b0_30", 64},    {"garbage", 0, "b0_30", 128},      {"2024-06-30", 365, "b90p", 256},
    };
    BillWiseEngine e = engine();
    // With no bills at all the report must still answer, with a zero for each bucket key and not a
    // missing entry.
    EXPECT_DOUBLE_EQ(e.aging_by_bill("2025-06-30").total, 0.0);
    const BillAging empty = e.aging_by_bill("2025-06-30");
    EXPECT_TRUE(empty.rows.isEmpty());
    for (const QString& k : bill_wise::BUCKETS)
        EXPECT_EQ(empty.buckets.value(k), 0.0);

    const qint64 v = store(draft(voucher_type::SALES, "2025-04-01", {}));
    // Finds the case for a row whatever order the rows come in, since each bill uses its date text
    // as its number. The pointers lead into the cases array, which outlives the map.
    QMap<QString, const Case*> by_number;
    for (const Case& c : cases) {
        const QString number = QString::fromUtf8(c.date);
        by_number.insert(number, &c);
        e.record_bill(debtor_a, number, number, c.amount, v);
    }
    const BillAging aging = e.aging_by_bill("2025-06-30");
    EXPECT_EQ(aging.as_of, QStringLiteral("2025-06-30"));
    EXPECT_EQ(aging.group, QStringLiteral("Sundry Debtors"));
    ASSERT_EQ(aging.rows.size(), int(std::size(cases)));
    for (const bill_wise::AgingRow& r : aging.rows) {
        SCOPED_TRACE(r.bill_number.toStdString());
        const Case* c = by_number.value(r.bill_number);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(r.age_days, c->age);
        EXPECT_EQ(r.bucket, QString::fromUtf8(c->bucket));
    }
    // Read as powers of two: 225 here is the bills of 1, 32, 64 and 128, then 6 is 2 + 4 and 272
    // is 16 + 256. The total of 511 is all nine, so no bill is lost or counted twice.
    EXPECT_DOUBLE_EQ(aging.buckets.b0_30, 1 + 32 + 64 + 128);
    EXPECT_DOUBLE_EQ(aging.buckets.b31_60, 6);
    EXPECT_DOUBLE_EQ(aging.buckets.b61_90, 8);
    EXPECT_DOUBLE_EQ(aging.buckets.b90p, 272);
    EXPECT_DOUBLE_EQ(aging.total, 511);
    // The map form must carry the same figures, with buckets as a nested map and rows as a list of
    // maps.
    const QVariantMap m = aging.to_map();
    EXPECT_EQ(m.value("buckets").toMap().value("b90p").toDouble(), 272.0);
    EXPECT_EQ(m.value("rows").toList().first().toMap().value("bucket").toString(),
              aging.rows.first().bucket);

    // The report date is held to a strict form, unlike a bill's own date, where garbage is put up
    // with. Single-digit months, other orders, missing dashes, an impossible day and empty text
    // are refused.
    for (const char* bad : {"2025-6-30", "30-06-2025", "2025-02-30", "20250630", ""})
        EXPECT_THROW(e.aging_by_bill(QString::fromUtf8(bad)), UserError) << bad;
}

// ------------------------------------------------------------ edits

TEST_F(BillWiseTest, FullEditOfUnsettledSaleReplacesItsBill)
{
    const qint64 s = sale(debtor_a, 1180);
    const VoucherDraft edited = draft(voucher_type::SALES, "2025-05-09", {{debtor_b, 2000, 0}, {sales, 0, 2000}},
                                      "INV-1A");
    // The stored lines still show debtor_a with 1180, so the new party, amount, number and date
    // can have come only from the draft.
    engine().on_voucher_edited(s, edited);
    const QVector<Row> rows = bills_of(s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().integer(u"ledger_id"), debtor_b);
    EXPECT_DOUBLE_EQ(rows.first().real(u"bill_amount"), 2000.0);
    EXPECT_DOUBLE_EQ(rows.first().real(u"pending_amount"), 2000.0);
    EXPECT_EQ(rows.first().text(u"bill_number"), QStringLiteral("INV-1A"));
    EXPECT_EQ(rows.first().text(u"bill_date"), QStringLiteral("2025-05-09"));

    // Edited so that it no longer has a debtor line: no bill.
    engine().on_voucher_edited(s, draft(voucher_type::SALES, "2025-05-09", {{bank, 10, 0}, {sales, 0, 10}}));
    EXPECT_TRUE(bills_of(s).isEmpty());
}

TEST_F(BillWiseTest, FullEditOfSettledSaleKeepsOneBill)
{
    const qint64 s = sale(debtor_a, 1180);
    const qint64 b = only_bill(s);
    receipt(debtor_a, 500, {against(b, 500)});

    // One edit of the sale with its outcome. For a refused edit, amount and pending are those left
    // by the last accepted one.
    struct Case {
        const char* name;
        VoucherDraft draft;
        QString error; // empty: accepted
        double amount;
        double pending;
    };
    // With 500 settled, pending is the new gross less 500: 800 leaves 300 and 900 leaves 400. An
    // edit down to exactly 500 passes and one to 499.99 is refused. The cases run on one voucher
    // and build on each other, so the refused ones must come after the edit to 900 whose figures
    // they expect.
    const Case cases[] = {
        {"lower gross", draft(voucher_type::SALES, "2025-05-02", {{debtor_a, 800, 0}, {sales, 0, 800}}, "INV-1B"), {}, 800, 300},
        {"exactly the settled amount", draft(voucher_type::SALES, "2025-05-02", {{debtor_a, 500, 0}, {sales, 0, 500}}), {}, 500, 0},
        {"stored type wins over the draft's", draft(voucher_type::JOURNAL, "2025-05-02", {{debtor_a, 900, 0}, {sales, 0, 900}}), {}, 900, 400},
        {"below the settled amount", draft(voucher_type::SALES, "2025-05-02", {{debtor_a, 499.99, 0}, {sales, 0, 499.99}}),
         "The new amount 499.99 is below the 500.00 already settled against this voucher's bill.", 900, 400},
        {"another party", draft(voucher_type::SALES, "2025-05-02", {{debtor_b, 900, 0}, {sales, 0, 900}}),
         "This voucher's bill has been settled by other vouchers, so its party cannot be changed.", 900, 400},
        {"party line gone", draft(voucher_type::SALES, "2025-05-02", {{bank, 900, 0}, {sales, 0, 900}}),
         "This voucher's bill has been settled by other vouchers, so it must keep its party line.", 900, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Committed after a refusal too, so changes left behind by a refused edit would show in
        // the checks below.
        Transaction tx(db);
        try {
            engine().on_voucher_edited(s, c.draft);
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        tx.commit();
        const QVector<Row> rows = bills_of(s);
        ASSERT_EQ(rows.size(), 1);
        // The bill must be updated in place and keep its id, because the receipt's allocation
        // refers to it.
        EXPECT_EQ(rows.first().integer(u"id"), b);
        EXPECT_DOUBLE_EQ(rows.first().real(u"bill_amount"), c.amount);
        EXPECT_DOUBLE_EQ(rows.first().real(u"pending_amount"), c.pending);
        EXPECT_EQ(rows.first().integer(u"ledger_id"), debtor_a);
    }
    // The first edit set INV-1B, and the later accepted drafts had no reference, so the number is
    // emptied again. The refused drafts play no part.
    EXPECT_EQ(bills_of(s).first().text(u"bill_number"), QString()) << "from the last accepted draft";
}

TEST_F(BillWiseTest, FullEditOfReceiptReplacesItsAllocations)
{
    const qint64 b1 = only_bill(sale(debtor_a, 300));
    const qint64 b2 = only_bill(sale(debtor_a, 200));
    const qint64 r = receipt(debtor_a, 300, {against(b1, 300)});
    // The old allocation must be undone before the new ones are applied: b1 returns to its full
    // 300, while b2 is settled by its 200 and the last 50 goes on account.
    engine().on_voucher_edited(r, draft(voucher_type::RECEIPT, "2025-05-10", {{bank, 250, 0}, {debtor_a, 0, 250}}, {},
                                        {against(b2, 200), on_account(50)}));
    EXPECT_DOUBLE_EQ(pending(b1), 300.0);
    EXPECT_DOUBLE_EQ(pending(b2), 0.0);
    EXPECT_EQ(allocations_of(r).size(), 2);
}

// Money that names no bill: the one rule sets a party's credits against its
// open bills oldest first, and a voucher's on-account rows give way to what
// now settles bills; a reversal gives it all back.
TEST_F(BillWiseTest, CreditsSettleTheOldestOpenBillsFirst)
{
    const qint64 older = only_bill(sale(debtor_a, 300, QStringLiteral("2025-04-01")));
    const qint64 newer = only_bill(sale(debtor_a, 500, QStringLiteral("2025-05-01")));
    // The oldest bill of all belongs to debtor_b, so settling the credits of debtor_a must not
    // reach it.
    const qint64 other = only_bill(sale(debtor_b, 100, QStringLiteral("2025-03-01")));
    // Two forms of the same thing: money booked with an on-account row, and money with no
    // allocation rows at all. Both must be reported as credit.
    const qint64 on_acct = receipt(debtor_a, 400, {on_account(400)});
    const qint64 bare = receipt(debtor_a, 250, {});
    const QVector<PartyCredit> credits = engine().unsettled_credits(debtor_a);
    ASSERT_EQ(credits.size(), 2);
    EXPECT_EQ(credits[0].voucher_id, on_acct);
    EXPECT_DOUBLE_EQ(credits[0].amount, 400.0);
    EXPECT_EQ(credits[1].voucher_id, bare);

    // The first credit of 400 pays the older bill's 300 and puts 100 on the newer one. The second
    // adds 250, so the newer bill keeps 500 - 100 - 250 = 150, and the 650 returned is what was
    // settled in all.
    EXPECT_DOUBLE_EQ(engine().settle_credits(debtor_a, credits), 650.0);
    EXPECT_DOUBLE_EQ(pending(older), 0.0);
    EXPECT_DOUBLE_EQ(pending(newer), 150.0);
    EXPECT_DOUBLE_EQ(pending(other), 100.0);
    const QVector<AllocRow> first = allocations_of(on_acct);
    ASSERT_EQ(first.size(), 2) << "the on-account row gave way";
    EXPECT_EQ(first[0].bill, older);
    EXPECT_DOUBLE_EQ(first[0].amount, 300.0);
    EXPECT_EQ(first[1].bill, newer);
    EXPECT_DOUBLE_EQ(first[1].amount, 100.0);
    EXPECT_TRUE(engine().unsettled_credits(debtor_a).isEmpty());

    // Only the bills named; a credit larger than they are keeps the rest.
    const qint64 third = only_bill(sale(debtor_a, 80, QStringLiteral("2025-06-01")));
    const qint64 more = receipt(debtor_a, 200, {});
    // The list limits the settlement to the bill named. The newer bill is older than it and still
    // has 150 open, yet gets nothing; 80 of the 200 is used and 120 stays as credit.
    EXPECT_DOUBLE_EQ(engine().settle_credits(debtor_a, engine().unsettled_credits(debtor_a), QVector<qint64>{third}),
                     80.0);
    EXPECT_DOUBLE_EQ(pending(newer), 150.0);
    // Reading through value gives a default entry if the list is empty, so the check fails cleanly
    // instead of indexing out of range.
    EXPECT_DOUBLE_EQ(engine().unsettled_credits(debtor_a).value(0).amount, 120.0);

    // Returns both parts of that credit: 300 to the older bill, and 100 to the newer one, which
    // goes from 150 to 250. The 250 from the other receipt stays applied.
    engine().reverse_for_voucher(on_acct);
    EXPECT_DOUBLE_EQ(pending(older), 300.0);
    EXPECT_DOUBLE_EQ(pending(newer), 250.0);
    // Its single row is the 80 that was settled. The 120 left over is worked out from the
    // voucher's lines and has no row of its own.
    EXPECT_TRUE(allocations_of(more).size() == 1);
    EXPECT_TRUE(engine().unsettled_credits(bank).isEmpty()) << "not a party";
}

// A creditor's credit is what it was paid: its purchases are none, a payment
// on no bill is, and a voucher with lines on both sides of the party counts
// by what it nets to; a debtor's journal that nets to a debit is none.
TEST_F(BillWiseTest, UnsettledCreditsAreTheVouchersNettingToThePartysCreditSide)
{
    post(draft(voucher_type::PURCHASE, "2025-04-05", {{purchase, 590, 0}, {creditor, 0, 590}}, "P1"));
    // For a creditor the credit side is the debit column: this payment of 200 names no bill and so
    // counts in full.
    const qint64 paid = post(draft(voucher_type::PAYMENT, "2025-04-20", {{creditor, 200, 0}, {bank, 0, 200}}));
    // Nets to 90 - 30 = 60 paid, which counts. The next journal nets to 10 - 40, which is more
    // owed to the creditor and so no credit.
    const qint64 netted =
        post(draft(voucher_type::JOURNAL, "2025-04-25", {{creditor, 90, 0}, {creditor, 0, 30}, {bank, 0, 60}}));
    post(draft(voucher_type::JOURNAL, "2025-04-26", {{creditor, 10, 0}, {creditor, 0, 40}, {bank, 30, 0}}));
    post(draft(voucher_type::JOURNAL, "2025-04-27", {{debtor_a, 80, 0}, {debtor_a, 0, 20}, {bank, 0, 60}}));

    const QVector<PartyCredit> credits = engine().unsettled_credits(creditor);
    ASSERT_EQ(credits.size(), 2);
    EXPECT_EQ(credits[0].voucher_id, paid);
    EXPECT_DOUBLE_EQ(credits[0].amount, 200.0);
    EXPECT_EQ(credits[1].voucher_id, netted);
    EXPECT_DOUBLE_EQ(credits[1].amount, 60.0);
    EXPECT_TRUE(engine().unsettled_credits(debtor_a).isEmpty());
}

// What a credit has left counts to the paisa: a receipt settled but for a
// paisa still holds that paisa, one settled whole holds nothing, and a
// cancelled receipt holds none of what it never settled.
TEST_F(BillWiseTest, UnsettledCreditsCountWhatIsLeftToThePaisa)
{
    const qint64 b1 = only_bill(sale(debtor_a, 100.01, QStringLiteral("2025-04-01")));
    const qint64 b2 = only_bill(sale(debtor_a, 70, QStringLiteral("2025-04-02"), QStringLiteral("INV-2")));
    // Leaves 100.02 - 100.01. Plain subtraction of doubles need not give exactly 0.01, so the
    // engine has to round the result for the check below to hold.
    const qint64 but_a_paisa = receipt(debtor_a, 100.02, {against(b1, 100.01)});
    receipt(debtor_a, 70, {against(b2, 70)});
    const qint64 cancelled = receipt(debtor_a, 40, {});
    // Cancelling takes both steps: the reversal clears the engine's rows, and the flag on the
    // voucher keeps its 40 from counting, since its lines are still stored.
    engine().reverse_for_voucher(cancelled);
    db.execute(QStringLiteral("UPDATE vouchers SET is_cancelled = 1 WHERE id = ?"), {cancelled});

    const QVector<PartyCredit> credits = engine().unsettled_credits(debtor_a);
    ASSERT_EQ(credits.size(), 1);
    EXPECT_EQ(credits[0].voucher_id, but_a_paisa);
    EXPECT_DOUBLE_EQ(credits[0].amount, 0.01);
}

// The credits against the figure worked out from the lines and allocations
// alone, after each step of a party's books: receipts dated out of their
// order of entry, part-settled ones, a voucher settling two bills, an edit,
// a cancel and a settlement of what was left.
TEST_F(BillWiseTest, UnsettledCreditsMatchTheFigureFromTheLinesAfterEveryStep)
{
    // Works out the credits without the engine, as a second opinion. The query nets credit less
    // debit, so side is 1 for a debtor and -1 for a creditor. Rows without a bill are left out of
    // the settled sum, which makes on-account money count as still available. Whole cents allow
    // exact comparison.
    const auto from_lines = [&](qint64 ledger, double side) {
        QVector<std::tuple<qint64, QString, qint64>> out; // voucher, date, cents
        for (const Row& r : db.execute(QStringLiteral("SELECT v.id, v.voucher_date, "
                                                      "(SELECT SUM(cr_amount) - SUM(dr_amount) FROM voucher_lines "
                                                      " WHERE voucher_id = v.id AND ledger_id = ?1) AS net, "
                                                      "(SELECT COALESCE(SUM(amount), 0) FROM bill_allocations "
                                                      " WHERE voucher_id = v.id AND ledger_id = ?1 "
                                                      " AND bill_ref_id IS NOT NULL) AS settled "
                                                      "FROM vouchers v WHERE v.company_id = ?2 AND v.is_cancelled = 0 "
                                                      "AND v.id IN (SELECT voucher_id FROM voucher_lines "
                                                      "WHERE ledger_id = ?1) ORDER BY v.voucher_date, v.id"),
                                       {ledger, company})
                                .rows()) {
            const double net = side * r.real(u"net");
            const qint64 left = to_cents(round2(net - r.real(u"settled")));
            // A voucher must net to the party's credit side and also have something left; a
            // purchase fails the first test and a fully used receipt the second.
            if (net > 0 && left > 0)
                out.append({r.integer(u"id"), r.text(u"voucher_date"), left});
        }
        return out;
    };
    // Brings the engine's answer into the same shape as from_lines, so that voucher, date, cents
    // and order are compared together.
    const auto kept = [&](qint64 ledger) {
        QVector<std::tuple<qint64, QString, qint64>> out;
        for (const PartyCredit& c : engine().unsettled_credits(ledger))
            out.append({c.voucher_id, c.date, to_cents(c.amount)});
        return out;
    };
    const auto same = [&](const char* step) {
        EXPECT_EQ(kept(debtor_a), from_lines(debtor_a, 1.0)) << step;
        EXPECT_EQ(kept(creditor), from_lines(creditor, -1.0)) << step;
    };
    // The shared receipt helper has a fixed date, and here the dates must differ from the order of
    // entry.
    const auto dated_receipt = [&](const char* date, double amount, const QVector<Allocation>& allocations) {
        return post(draft(voucher_type::RECEIPT, QString::fromLatin1(date), {{bank, amount, 0}, {debtor_a, 0, amount}},
                          {}, allocations));
    };
    const qint64 b1 = only_bill(sale(debtor_a, 300, QStringLiteral("2025-04-01")));
    const qint64 b2 = only_bill(sale(debtor_a, 200, QStringLiteral("2025-04-02"), QStringLiteral("INV-2")));
    same("bills only");
    const qint64 late = dated_receipt("2025-06-30", 120, {});
    // Uses 320 of its 350 and so keeps 30. It is entered after the receipt dated 2025-06-30 but
    // has to be listed before it. The next receipt is used up in full, which leaves two credits.
    const qint64 early = dated_receipt("2025-04-15", 350, {against(b1, 300), against(b2, 20)});
    dated_receipt("2025-05-20", 180, {against(b2, 180)});
    post(draft(voucher_type::PAYMENT, "2025-05-01", {{creditor, 75.5, 0}, {bank, 0, 75.5}}));
    same("posted");
    ASSERT_EQ(kept(debtor_a).size(), 2);
    EXPECT_EQ(std::get<0>(kept(debtor_a)[0]), early) << "oldest date first, not order of entry";

    // Drops the 20 on the second bill and lowers the receipt to 330, so 30 is left as before, but
    // the second bill is open again with 20.
    VoucherDraft edited = draft(voucher_type::RECEIPT, "2025-04-15", {{bank, 330, 0}, {debtor_a, 0, 330}}, {},
                                {against(b1, 300)});
    {
        Transaction tx(db);
        // The stored lines have to be replaced as well, because from_lines reads them and not the
        // draft.
        write_lines(tx, early, edited);
        engine().on_voucher_edited(early, edited);
        tx.commit();
    }
    same("edited");
    engine().reverse_for_voucher(late);
    db.execute(QStringLiteral("UPDATE vouchers SET is_cancelled = 1 WHERE id = ?"), {late});
    same("cancelled");
    // Only the receipt with 30 left remains, against 20 open on the second bill: the bill closes
    // and 10 stays as credit, which the comparison after it still has to find.
    engine().settle_credits(debtor_a, engine().unsettled_credits(debtor_a));
    same("settled");
    EXPECT_DOUBLE_EQ(pending(b2), 0.0);
}

// A charge posted as a journal opens the bill its allocation names, which a
// receipt settles by its number; an edit that does not name it again keeps
// it on the party's line, and a cancel removes it.
TEST_F(BillWiseTest, AJournalOpensTheBillItsAllocationNames)
{
    const QString number = QStringLiteral("LATE-FEE 2025-05");
    // A journal by itself opens no bill; the NEW_REF allocation is what asks for one and gives it
    // its number.
    const qint64 fee = post(draft(voucher_type::JOURNAL, QStringLiteral("2025-05-16"), {{debtor_a, 150, 0}, {sales, 0, 150}},
                                  number, {Allocation{std::nullopt, 150, bill_wise::NEW_REF, number, debtor_a}}));
    const qint64 b = only_bill(fee);
    EXPECT_EQ(bill(b)->text(u"bill_number"), number);
    EXPECT_DOUBLE_EQ(bill(b)->real(u"bill_amount"), 150.0);

    // Has no bill id but does carry a number, so it must be matched to the bill by that number and
    // not fall to on account. It leaves 150 - 100 = 50.
    receipt(debtor_a, 100, {Allocation{std::nullopt, 100, bill_wise::AGAINST, number}});
    EXPECT_DOUBLE_EQ(pending(b), 50.0);

    {
        Transaction tx(db);
        // The draft carries no allocation, so the engine has to know from the existing bill that
        // this journal opened one.
        const VoucherDraft edited =
            draft(voucher_type::JOURNAL, QStringLiteral("2025-05-17"), {{debtor_a, 200, 0}, {sales, 0, 200}}, number);
        write_lines(tx, fee, edited);
        engine().on_voucher_edited(fee, edited);
        tx.commit();
    }
    // A settled bill keeps its id through the edit. The new amount is 200, and less the 100
    // already received that leaves 100.
    ASSERT_EQ(only_bill(fee), b);
    EXPECT_DOUBLE_EQ(bill(b)->real(u"bill_amount"), 200.0);
    EXPECT_DOUBLE_EQ(pending(b), 100.0);

    // Unsettled, the charge's bill is replaced on an edit and gone on a cancel.
    const qint64 other = post(draft(voucher_type::JOURNAL, QStringLiteral("2025-06-16"), {{debtor_b, 150, 0}, {sales, 0, 150}},
                                    {}, {Allocation{std::nullopt, 150, bill_wise::NEW_REF, QStringLiteral("LF-6")}}));
    {
        Transaction tx(db);
        const VoucherDraft edited =
            draft(voucher_type::JOURNAL, QStringLiteral("2025-06-16"), {{debtor_b, 90, 0}, {sales, 0, 90}});
        write_lines(tx, other, edited);
        engine().on_voucher_edited(other, edited);
        tx.commit();
    }
    const qint64 kept = only_bill(other);
    // Neither the edited draft's reference nor an allocation gives this number, so it must have
    // been carried over from the bill being replaced.
    EXPECT_EQ(bill(kept)->text(u"bill_number"), QStringLiteral("LF-6"));
    EXPECT_DOUBLE_EQ(pending(kept), 90.0);
    engine().reverse_for_voucher(other);
    EXPECT_TRUE(bills_of(other).isEmpty());
}

TEST_F(BillWiseTest, RepointingAPartyLine)
{
    // Moves the stored line first and tells the engine afterwards, in one transaction, so the
    // engine runs with the lines already naming the new ledger.
    auto repoint = [&](qint64 v, qint64 from, qint64 to) {
        Transaction tx(db);
        tx.execute("UPDATE voucher_lines SET ledger_id = ? WHERE voucher_id = ? AND ledger_id = ?", {to, v, from});
        engine().repoint_party(v, from, to);
        tx.commit();
    };
    // Unsettled sale: the bill follows the party, then leaves with it and comes back.
    const qint64 s = sale(debtor_a, 100);
    const qint64 b = only_bill(s);
    repoint(s, debtor_a, debtor_b);
    EXPECT_EQ(bill(b)->integer(u"ledger_id"), debtor_b);
    EXPECT_DOUBLE_EQ(pending(b), 100.0);
    // The bank is no party, so the sale has no bill while it points there. Moving the line back to
    // a debtor has to record one again from the stored lines.
    repoint(s, debtor_b, bank);
    EXPECT_TRUE(bills_of(s).isEmpty());
    repoint(s, bank, debtor_a);
    ASSERT_EQ(bills_of(s).size(), 1);
    EXPECT_EQ(bills_of(s).first().integer(u"ledger_id"), debtor_a);

    // The first party line decides the bill, with its own amount.
    const qint64 split = post(draft(voucher_type::SALES, "2025-05-01", {{bank, 20, 0}, {debtor_a, 80, 0}, {sales, 0, 100}}));
    // At first the bill is debtor_a's 80. Once the bank line becomes debtor_b's it is the first
    // party line, so the bill changes both party and amount, to 20.
    repoint(split, bank, debtor_b);
    ASSERT_EQ(bills_of(split).size(), 1);
    EXPECT_EQ(bills_of(split).first().integer(u"ledger_id"), debtor_b);
    EXPECT_DOUBLE_EQ(bills_of(split).first().real(u"bill_amount"), 20.0);
    EXPECT_DOUBLE_EQ(bills_of(split).first().real(u"pending_amount"), 20.0);

    // Settled sale: refused, and the caller's transaction decides about the lines.
    const qint64 b3 = only_bill(s);
    receipt(debtor_a, 40, {against(b3, 40)});
    {
        // Left without a commit, so the changed line is not kept after the refusal.
        Transaction tx(db);
        tx.execute("UPDATE voucher_lines SET ledger_id = ? WHERE voucher_id = ? AND ledger_id = ?", {debtor_b, s, debtor_a});
        EXPECT_THROW(engine().repoint_party(s, debtor_a, debtor_b), UserError);
    }
    EXPECT_EQ(bill(b3)->integer(u"ledger_id"), debtor_a);

    // Receipt: on-account rows follow the party; rows settling bills refuse.
    const qint64 adv = receipt(debtor_a, 70, {on_account(70)});
    repoint(adv, debtor_a, debtor_b);
    EXPECT_EQ(allocations_of(adv).first().ledger, debtor_b);
    // On-account money needs a party to belong to, so the row is removed when the line goes to a
    // ledger that is none.
    repoint(adv, debtor_b, bank);
    EXPECT_TRUE(allocations_of(adv).isEmpty());

    // Settles a further 10 of the sale's bill; a row like this one ties the receipt to its party.
    const qint64 paid = receipt(debtor_a, 10, {against(b3, 10)});
    Transaction tx(db);
    tx.execute("UPDATE voucher_lines SET ledger_id = ? WHERE voucher_id = ? AND ledger_id = ?", {debtor_b, paid, debtor_a});
    try {
        engine().repoint_party(paid, debtor_a, debtor_b);
        ADD_FAILURE() << "not refused";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("This voucher is allocated against bills of its party; remove those "
                                              "allocations before changing its party."));
    }
    // Would be refused like the call above if the rows were checked first, so the equal ledgers
    // have to be noticed before that. The allocation stays as it was.
    engine().repoint_party(paid, debtor_a, debtor_a); // same ledger: nothing to do
    EXPECT_EQ(allocations_of(paid).size(), 1);
}
