/*
 * Tests the chart of accounts of a company: its default groups and ledgers, the balances worked
 * out from openings and vouchers, the lists offered for picking, and the rules for adding and
 * changing ledgers. The fixture seeds one company before each test. Its helpers put groups and
 * vouchers straight into the tables or read rows back past AccountTree, so the tree's answers can
 * be held against the stored data. The refusal tests compare the exact message, a snapshot of the
 * table and the ledger generation, a counter shared between trees that must stand still when
 * nothing was written.
 */
#include "core/books/account_tree.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "tests/support/test_env.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <thread>
#include <tuple>

namespace {

// One line of a voucher added by hand. The tests fill one side, leave the other 0 and pair the
// lines so that debits equal credits, as add_voucher does not check it.
struct Line {
    qint64 ledger_id;
    double dr;
    double cr;
};

// Gives each test a seeded company, Green Park, with 25 groups and 25 ledgers. Ids are looked up
// by name because the database hands them out.
class AccountTreeTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        company = add_company(QStringLiteral("Green Park"));
        // Built here and not as a plain member, since the tree needs the company's id, which
        // exists only once the company has been added.
        tree.emplace(db, company);
        tree->seed_defaults();
    }

    // The leading :: reaches the shared helper; without it the name would find this one-parameter
    // member again and the call would not compile.
    qint64 add_company(const QString& name) { return ::add_company(db, name); }

    // A company_id of 0 stands for the fixture's own company, so only tests with a second company
    // pass one.
    qint64 ledger_id(const QString& name, qint64 company_id = 0) const
    {
        return db.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id=? AND name=?"),
                          {company_id ? company_id : company, name})
            .scalar()
            .toLongLong();
    }

    qint64 group_id(const QString& name) const
    {
        return db.execute(QStringLiteral("SELECT id FROM account_groups WHERE company_id=? AND name=?"), {company, name})
            .scalar()
            .toLongLong();
    }

    // The parent is found by name in the fixture's company and must be there already. The nature
    // is stored as given, not taken from the parent, so the caller passes a matching one.
    qint64 add_group(const QString& name, const QString& parent, const QString& nature)
    {
        const qint64 id = db.execute(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) "
                                                    "VALUES (?,?,?,?)"),
                                     {company, name, group_id(parent), nature})
                              .lastrowid();
        db.commit();
        return id;
    }

    // The voucher engine is not needed to test balances: rows go in by hand.
    void add_voucher(const QString& date, const QVector<Line>& lines, bool cancelled = false, qint64 in_company = 0)
    {
        Transaction tx(db);
        // Numbers run JV-1, JV-2 and so on, whichever company the voucher is for, so no two
        // vouchers of a test share one. An in_company of 0 means the fixture's company.
        const qint64 v = tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, "
                                                   "voucher_date, is_cancelled) VALUES (?, 'JOURNAL', ?, ?, ?)"),
                                    {in_company ? in_company : company, QStringLiteral("JV-%1").arg(++voucher_count),
                                     date, int(cancelled)})
                             .lastrowid();
        for (const Line& l : lines)
            tx.execute(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                      "VALUES (?,?,?,?)"),
                       {v, l.ledger_id, l.dr, l.cr});
        tx.commit();
    }

    // Reads the table across companies, in id order and with whole rows, so comparing two
    // snapshots shows an added, removed or altered row. The table name is joined into the SQL
    // because a ? can only stand for a value.
    QVariantList table_snapshot(const QString& table) const
    {
        QVariantList out;
        for (const Row& r : db.execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY id")).rows())
            out.append(r.to_map());
        return out;
    }

    // Reads the stored columns directly, which lets a test tell NULL from '' or 0. The id must
    // exist, as the row is used without a check.
    QVariantMap ledger_row(qint64 id) const
    {
        return db.execute(QStringLiteral("SELECT * FROM ledgers WHERE id=?"), {id}).fetchone()->to_map();
    }

    int count(const QString& table, qint64 company_id) const
    {
        return db.execute(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE company_id=?"),
                          {company_id})
            .scalar()
            .toInt();
    }

    Database db{QStringLiteral("green_park")};
    qint64 company = 0;
    std::optional<AccountTree> tree;
    int voucher_count = 0;
};

// Keeps the order of the list, so the comparisons below check the sorting as well as the members.
QStringList names(const QVector<PickListEntry>& list)
{
    QStringList out;
    for (const PickListEntry& e : list)
        out << e.name;
    return out;
}

QSet<qint64> as_set(const QVector<qint64>& ids) { return QSet<qint64>(ids.begin(), ids.end()); }

// Runs f and expects a UserError with exactly this message. Returning normally is a failure, and
// an exception of another type passes through to GoogleTest, which fails the test.
template <typename F>
void expect_user_error(F&& f, const QString& message)
{
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << message.toStdString();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), message);
    }
}

} // namespace

// ---------------------------------------------------------------- seeding

TEST_F(AccountTreeTest, SeedWritesTheDefaultChart)
{
    // Asserted, not only expected: the loops below index rows 0 to 24 and must not run past a
    // shorter result.
    ASSERT_EQ(count(QStringLiteral("account_groups"), company), 25);
    ASSERT_EQ(count(QStringLiteral("ledgers"), company), 25);

    // The LEFT JOIN keeps groups without a parent, whose parent name reads as NULL; an inner join
    // would drop them. Ordered by id, the rows have to follow the order of DEFAULT_GROUPS.
    const auto groups = db.execute(QStringLiteral("SELECT g.name, p.name AS parent, g.nature, g.affects_gross_profit "
                                                  "FROM account_groups g LEFT JOIN account_groups p ON p.id = g.parent_id "
                                                  "WHERE g.company_id=? ORDER BY g.id"),
                                   {company})
                            .rows();
    int top_level = 0;
    for (int i = 0; i < 25; ++i) {
        const DefaultGroup& want = AccountTree::DEFAULT_GROUPS[size_t(i)];
        const Row& r = groups[i];
        EXPECT_EQ(r.text(u"name"), QString::fromUtf8(want.name));
        // QString() equals an empty text in Qt, so this line alone does not tell a missing parent
        // from an empty name; the is_null count below does.
        EXPECT_EQ(r.text(u"parent"), want.parent ? QString::fromUtf8(want.parent) : QString());
        EXPECT_EQ(r.text(u"nature"), QString::fromUtf8(want.nature));
        EXPECT_EQ(r.integer(u"affects_gross_profit"), want.affects_gross_profit);
        top_level += r.is_null(u"parent") ? 1 : 0;
    }
    EXPECT_EQ(top_level, 12);
    // The loop compares with the program's own table. These two pairs are written out here, so a
    // parent changed in that table is noticed too.
    EXPECT_EQ(groups[1].text(u"parent"), QStringLiteral("Capital Account"));  // Reserves & Surplus
    EXPECT_EQ(groups[18].text(u"parent"), QStringLiteral("Current Assets"));  // Tax Assets

    const auto ledgers = db.execute(QStringLiteral("SELECT l.*, g.name AS group_name FROM ledgers l "
                                                   "JOIN account_groups g ON g.id = l.group_id "
                                                   "WHERE l.company_id=? ORDER BY l.id"),
                                    {company})
                             .rows();
    for (int i = 0; i < 25; ++i) {
        const DefaultLedger& want = AccountTree::DEFAULT_LEDGERS[size_t(i)];
        const Row& r = ledgers[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(r.text(u"name"), QString::fromUtf8(want.name));
        EXPECT_EQ(r.text(u"group_name"), QString::fromUtf8(want.group));
        EXPECT_EQ(r.integer(u"is_cash"), want.is_cash);
        EXPECT_EQ(r.integer(u"is_bank"), want.is_bank);
        EXPECT_EQ(r.integer(u"is_gst_ledger"), want.is_gst_ledger);
        // A ledger without a GST type must hold NULL, not ''. The text comparison takes both for
        // equal, so the null check on the next line settles it.
        EXPECT_EQ(r.text(u"gst_type"), want.gst_type ? QString::fromUtf8(want.gst_type) : QString());
        EXPECT_EQ(r.is_null(u"gst_type"), want.gst_type == nullptr);
        EXPECT_EQ(r.integer(u"is_system"), want.is_system);
        EXPECT_EQ(r.real(u"opening_balance"), 0.0);
        EXPECT_EQ(r.text(u"opening_type"), QStringLiteral("Dr"));
        EXPECT_EQ(r.integer(u"active"), 1);
        EXPECT_TRUE(r.is_null(u"code"));
    }
}

TEST_F(AccountTreeTest, ReseedChangesNothing)
{
    // Whole rows are compared, so a ledger replaced by an equal one under a new id would show as
    // well as a duplicate.
    const QVariantList groups = table_snapshot(QStringLiteral("account_groups"));
    const QVariantList ledgers = table_snapshot(QStringLiteral("ledgers"));
    tree->seed_defaults();
    EXPECT_EQ(table_snapshot(QStringLiteral("account_groups")), groups);
    EXPECT_EQ(table_snapshot(QStringLiteral("ledgers")), ledgers);
    // Seeding must leave no transaction open even when it finds nothing to add.
    EXPECT_FALSE(db.connect().in_transaction());
}

TEST_F(AccountTreeTest, AUsCompanysChartHasASalesLedgerAndNoGstOrTds)
{
    // The country is looked at when a chart is seeded, not when the tree is built. That is why the
    // switch here also affects the tree from SetUp when it seeds again further down.
    country::set_active(QStringLiteral("US"));
    const qint64 us = add_company(QStringLiteral("Pine Court HOA"));
    AccountTree(db, us).seed_defaults();
    const auto ledgers_of = [this](qint64 company_id) {
        QStringList out;
        for (const Row& r : db.execute(QStringLiteral("SELECT l.name || ' / ' || g.name AS n FROM ledgers l JOIN "
                                                      "account_groups g ON g.id = l.group_id WHERE l.company_id=? "
                                                      "ORDER BY l.id"),
                                       {company_id})
                                .rows())
            out << r.text(u"n");
        return out;
    };
    const QStringList us_ledgers = ledgers_of(us);
    // Looking for the name followed by " / " ties the match to the end of a ledger's name, so a
    // group's name cannot match by accident.
    for (const char* gone : {"CGST", "SGST/UTGST", "IGST", "GST Cess", "Input CGST", "Input SGST/UTGST",
                             "Input IGST", "TDS Payable"})
        EXPECT_FALSE(us_ledgers.join(u'|').contains(QString::fromLatin1(gone) + QStringLiteral(" / ")))
            << gone;
    EXPECT_TRUE(us_ledgers.contains(QStringLiteral("Sales / Sales Accounts")));
    // Of the 25 default ledgers the eight above fall away and Sales comes in, which makes 18.
    EXPECT_EQ(us_ledgers.size(), 25 - 8 + 1);
    EXPECT_EQ(count(QStringLiteral("account_groups"), us), 25);
    EXPECT_EQ(db.execute(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE company_id=? AND is_gst_ledger=1"), {us})
                  .scalar()
                  .toInt(),
              0);

    // A US company made before keeps the ledgers it was given; seeding again
    // only adds what the chart now holds.
    const QStringList before = ledgers_of(company);
    tree->seed_defaults();
    const QStringList after = ledgers_of(company);
    // The new list is cut in two: the first part must equal the old list, with its GST ledgers
    // still there, and the rest must be the one added ledger.
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(after.mid(before.size()), QStringList{QStringLiteral("Sales / Sales Accounts")});
}

TEST_F(AccountTreeTest, ReseedRecreatesARenamedDefaultLedger)
{
    const qint64 old_cash = ledger_id(QStringLiteral("Cash"));
    // Renamed in SQL, as update_ledger refuses a new name for the system ledger Cash.
    db.execute(QStringLiteral("UPDATE ledgers SET name='Cash Box' WHERE id=?"), {old_cash});
    db.commit();
    tree->seed_defaults();

    // Seeding goes by name: the old row no longer answers to Cash, so a new Cash is added and the
    // old row stays, 25 + 1.
    EXPECT_EQ(count(QStringLiteral("ledgers"), company), 26);
    const auto cash = tree->get_ledger(ledger_id(QStringLiteral("Cash")));
    ASSERT_TRUE(cash);
    EXPECT_NE(cash->id, old_cash);
    EXPECT_TRUE(cash->is_cash);
    EXPECT_TRUE(cash->is_system);
    EXPECT_EQ(cash->group_name, QStringLiteral("Cash-in-Hand"));
    EXPECT_EQ(tree->get_ledger(old_cash)->name, QStringLiteral("Cash Box"));
}

TEST_F(AccountTreeTest, ReseedTakesAGroupTheCompanyAlreadyHas)
{
    const qint64 other = add_company(QStringLiteral("Blue Hills"));
    // The company made "Current Assets" itself, with another nature.
    db.execute(QStringLiteral("INSERT INTO account_groups (company_id, name, nature) VALUES (?, 'Current Assets', "
                              "'LIABILITY')"),
               {other});
    db.commit();
    AccountTree(db, other).seed_defaults();
    // 25 and not 26: the company's own Current Assets, found by its name, takes the place of the
    // default one.
    EXPECT_EQ(count(QStringLiteral("account_groups"), other), 25);
    // Follows Bank Accounts up to its parent. LIABILITY shows that it hangs below the company's
    // own Current Assets, and that seeding left that group's nature as it was.
    const auto r = db.execute(QStringLiteral("SELECT p.nature FROM account_groups g JOIN account_groups p "
                                             "ON p.id = g.parent_id WHERE g.company_id=? AND g.name='Bank Accounts'"),
                              {other})
                       .fetchone();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(u"nature"), QStringLiteral("LIABILITY"));
}

TEST_F(AccountTreeTest, TwoCompaniesKeepSeparateCharts)
{
    const qint64 other = add_company(QStringLiteral("Blue Hills"));
    AccountTree other_tree(db, other);
    other_tree.seed_defaults();
    EXPECT_EQ(count(QStringLiteral("account_groups"), other), 25);
    EXPECT_EQ(count(QStringLiteral("ledgers"), other), 25);

    const qint64 their_cash = ledger_id(QStringLiteral("Cash"), other);
    EXPECT_NE(their_cash, ledger_id(QStringLiteral("Cash")));
    EXPECT_FALSE(tree->get_ledger(their_cash));
    EXPECT_TRUE(other_tree.get_ledger(their_cash));

    // A group only the other company has is not ours to use.
    db.execute(QStringLiteral("INSERT INTO account_groups (company_id, name, nature) VALUES (?, 'Wing C', 'ASSET')"),
               {other});
    db.commit();
    expect_user_error([&] { tree->add_ledger(QStringLiteral("Flat C-1"), QStringLiteral("Wing C")); },
                      QStringLiteral("Group 'Wing C' not found"));
    // The message is the one an unknown id gets, so it does not tell that the ledger exists in
    // another company.
    expect_user_error([&] { tree->update_ledger(their_cash, LedgerUpdate{.opening_balance = 5.0}); },
                      QStringLiteral("Ledger %1 not found").arg(their_cash));
    other_tree.update_ledger(their_cash, LedgerUpdate{.opening_balance = 500.0});
    EXPECT_EQ(other_tree.get_ledger_balance(their_cash).balance, 500.0);
    // Asked for a ledger that is not its own, the tree answers 0 without an error, though the
    // other company's tree gives 500.
    EXPECT_EQ(tree->get_ledger_balance(their_cash).balance, 0.0);
    EXPECT_FALSE(tree->get_all_ledger_balances().contains(their_cash));

    // Their postings stay in their balances, dated or not.
    const qint64 cash = ledger_id(QStringLiteral("Cash"));
    add_voucher(QStringLiteral("2025-05-01"), {{their_cash, 70, 0}, {ledger_id(QStringLiteral("Rent"), other), 0, 70}},
                false, other);
    add_voucher(QStringLiteral("2025-05-01"), {{cash, 30, 0}, {ledger_id(QStringLiteral("Rent")), 0, 30}});
    // Once without a date and once with one later than both vouchers, so the two calls must give
    // the same figures: 500 + 70 for their Cash and 30 for ours.
    for (const std::optional<QString>& as_of : {std::optional<QString>(), std::optional<QString>(QStringLiteral("2025-06-01"))}) {
        EXPECT_EQ(other_tree.get_all_ledger_balances(as_of).value(their_cash).balance, 570.0);
        const auto ours = tree->get_all_ledger_balances(as_of);
        EXPECT_FALSE(ours.contains(their_cash));
        EXPECT_EQ(ours.value(cash).balance, 30.0);
        EXPECT_EQ(ours.size(), count(QStringLiteral("ledgers"), company));
    }
}

// ---------------------------------------------------------------- balances

TEST_F(AccountTreeTest, BalancesFollowOpeningAndDebits)
{
    const qint64 loan = tree->add_ledger(QStringLiteral("Society Loan"), QStringLiteral("Secured Loans"),
                                         {.opening_balance = 500.0, .opening_type = QStringLiteral("Cr")});
    const qint64 cash = ledger_id(QStringLiteral("Cash"));
    // The debits add up over the steps: 500 Cr less 200 is 300 Cr, less 300 more is 0, and another
    // 50 gives 50 Dr. A balance of exactly 0 counts as Dr, even though the opening was Cr.
    const struct {
        double debit;
        double balance;
        const char* type;
    } steps[] = {{0, 500, "Cr"}, {200, 300, "Cr"}, {300, 0, "Dr"}, {50, 50, "Dr"}};
    for (const auto& s : steps) {
        if (s.debit > 0)
            add_voucher(QStringLiteral("2025-05-01"), {{loan, s.debit, 0}, {cash, 0, s.debit}});
        const LedgerBalance b = tree->get_all_ledger_balances().value(loan);
        EXPECT_DOUBLE_EQ(b.balance, s.balance) << "after debit " << s.debit;
        EXPECT_EQ(b.type, QString::fromLatin1(s.type)) << "after debit " << s.debit;
        const LedgerBalance single = tree->get_ledger_balance(loan);
        EXPECT_DOUBLE_EQ(single.balance, b.balance);
        EXPECT_EQ(single.type, b.type);
    }
}

TEST_F(AccountTreeTest, BalancesLeaveOutCancelledAndLaterVouchers)
{
    const qint64 cash = ledger_id(QStringLiteral("Cash"));
    const qint64 rent = ledger_id(QStringLiteral("Rent"));
    const qint64 negative = tree->add_ledger(QStringLiteral("Advance"), QStringLiteral("Loans & Advances (A)"));
    db.execute(QStringLiteral("UPDATE ledgers SET opening_balance=-100 WHERE id=?"), {negative});
    db.execute(QStringLiteral("UPDATE ledgers SET opening_balance=1000, opening_type='Dr' WHERE id=?"), {cash});
    db.commit();
    const qint64 idle = tree->add_ledger(QStringLiteral("Idle"), QStringLiteral("Indirect Expenses"));
    tree->update_ledger(idle, LedgerUpdate{.active = false});

    // Rent takes 100, 60 and 10, in all 170, and Cash falls from 1,000 to 830. The cancelled 40
    // counts on no date.
    add_voucher(QStringLiteral("2025-04-10"), {{rent, 100, 0}, {cash, 0, 100}});
    add_voucher(QStringLiteral("2025-04-20"), {{rent, 40, 0}, {cash, 0, 40}}, /*cancelled=*/true);
    add_voucher(QStringLiteral("2025-05-01"), {{rent, 60, 0}, {cash, 0, 60}});
    add_voucher(QStringLiteral("2025-06-01"), {{rent, 10, 0}, {cash, 0, 10}});

    // Dates before most vouchers sum the lines up to them; later dates take the later lines away.
    const struct {
        // The day itself is included: up to 2025-06-01 the last voucher counts and Cash is 830, up
        // to 2025-05-31 it does not and Cash is 840. No date and an empty text both mean no limit.
        std::optional<QString> as_of;
        double cash;
        double rent;
    } cases[] = {
        {std::nullopt, 830, 170},
        {QStringLiteral(""), 830, 170},
        {QStringLiteral("2025-06-01"), 830, 170},
        {QStringLiteral("2025-05-31"), 840, 160},
        {QStringLiteral("2025-04-30"), 900, 100},
        {QStringLiteral("2025-04-20"), 900, 100},
        {QStringLiteral("2025-04-01"), 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.as_of.value_or(QStringLiteral("(none)")).toStdString());
        const auto all = tree->get_all_ledger_balances(c.as_of);
        EXPECT_EQ(all.size(), 27); // every ledger of the company, inactive ones too
        EXPECT_DOUBLE_EQ(all.value(cash).balance, c.cash);
        EXPECT_EQ(all.value(cash).type, QStringLiteral("Dr"));
        EXPECT_DOUBLE_EQ(all.value(rent).balance, c.rent);
        EXPECT_EQ(all.value(rent).type, QStringLiteral("Dr"));
        EXPECT_DOUBLE_EQ(all.value(negative).balance, 100);
        EXPECT_EQ(all.value(negative).type, QStringLiteral("Dr"));
        ASSERT_TRUE(all.contains(idle));
        EXPECT_EQ(all.value(idle).balance, 0.0);
        EXPECT_EQ(all.value(idle).type, QStringLiteral("Dr"));
        // Each ledger is read again by itself for the same date, so the single read and the read
        // of all ledgers are held to one result.
        for (auto it = all.begin(); it != all.end(); ++it) {
            const LedgerBalance one = tree->get_ledger_balance(it.key(), c.as_of);
            EXPECT_DOUBLE_EQ(one.balance, it->balance) << it.key();
            EXPECT_EQ(one.type, it->type) << it.key();
        }
    }
    // An id no ledger has gives 0 Dr and no error, just like a ledger with no opening and no
    // postings, so the answer does not prove that the ledger exists.
    EXPECT_EQ(tree->get_ledger_balance(99999).type, QStringLiteral("Dr"));
    EXPECT_EQ(tree->get_ledger_balance(99999).balance, 0.0);
}

// ---------------------------------------------------------------- lists

TEST_F(AccountTreeTest, PickListsAndLedgerLists)
{
    const QString debtors = QStringLiteral("Sundry Debtors");
    // Wing B lies one level below Sundry Debtors and Maintenance one below Other Income, so the
    // lists are tried on subgroups too.
    add_group(QStringLiteral("Wing B"), debtors, QStringLiteral("ASSET"));
    const qint64 maintenance = add_group(QStringLiteral("Maintenance"), QStringLiteral("Other Income"),
                                         QStringLiteral("INCOME"));
    tree->add_ledger(QStringLiteral("Flat A-101"), debtors);
    tree->add_ledger(QStringLiteral("Flat B-201"), QStringLiteral("Wing B"));
    // Petty Float is a cash ledger within a party group, so it belongs in both the party list and
    // the bank and cash list.
    tree->add_ledger(QStringLiteral("Petty Float"), QStringLiteral("Wing B"), {.is_cash = true});
    tree->add_ledger(QStringLiteral("Vendor X"), QStringLiteral("Sundry Creditors"));
    tree->add_ledger(QStringLiteral("HDFC"), QStringLiteral("Bank Accounts"), {.is_bank = true});
    tree->add_ledger(QStringLiteral("Advance to Staff"), QStringLiteral("Loans & Advances (A)"));
    tree->add_ledger(QStringLiteral("Maintenance Charges"), QStringLiteral("Maintenance"));
    const qint64 old_flat = tree->add_ledger(QStringLiteral("Old Flat"), debtors);
    tree->add_ledger(QStringLiteral("Old Bank"), QStringLiteral("Bank Accounts"), {.is_bank = true});
    tree->update_ledger(old_flat, LedgerUpdate{.active = false});
    tree->update_ledger(ledger_id(QStringLiteral("Old Bank")), LedgerUpdate{.active = false});

    EXPECT_EQ(names(tree->get_income_ledgers()),
              QStringList({"Maintenance Charges", "Commission Received", "Discount Received", "Interest Received"}));
    EXPECT_EQ(names(tree->get_expense_ledgers()),
              QStringList({"Discount Allowed", "Depreciation", "Interest on Loan", "Misc Expenses", "Rent", "Salary",
                           "Telephone & Internet", "Travelling Expenses"}));
    // Ledgers of the groups below the party groups are parties too.
    EXPECT_EQ(names(tree->get_party_ledgers()), QStringList({"Vendor X", "Flat A-101", "Flat B-201", "Petty Float"}));
    EXPECT_EQ(names(tree->get_bank_cash_ledgers()), QStringList({"Cash", "Petty Float", "Bank OD Account", "HDFC"}));
    // Bank and cash lead, then the others follow. Petty Float qualifies twice but stands once.
    // Capital Account and Advance to Staff are here although the party list leaves them out.
    EXPECT_EQ(names(tree->get_party_and_bank_cash()),
              QStringList({"Cash", "Petty Float", "Bank OD Account", "HDFC", "Capital Account", "Advance to Staff",
                           "Vendor X", "Flat A-101", "Flat B-201"}));

    // One read gives the same five lists, entry for entry.
    const auto entries = [](const QVector<PickListEntry>& list) {
        // Puts six fields of an entry into one text, so a difference in id, flags, group or nature
        // shows and not just one in the name.
        QStringList out;
        for (const PickListEntry& e : list)
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(e.id)
                       .arg(e.name)
                       .arg(e.is_cash)
                       .arg(e.is_bank)
                       .arg(e.group_name, e.nature);
        return out;
    };
    const AccountTree::PickLists lists = tree->get_pick_lists();
    EXPECT_EQ(entries(lists.income), entries(tree->get_income_ledgers()));
    EXPECT_EQ(entries(lists.expense), entries(tree->get_expense_ledgers()));
    EXPECT_EQ(entries(lists.party), entries(tree->get_party_ledgers()));
    EXPECT_EQ(entries(lists.bank_cash), entries(tree->get_bank_cash_ledgers()));
    EXPECT_EQ(entries(lists.party_bank_cash), entries(tree->get_party_and_bank_cash()));

    const PickListEntry petty = tree->get_bank_cash_ledgers().at(1);
    EXPECT_TRUE(petty.is_cash);
    EXPECT_FALSE(petty.is_bank);
    EXPECT_EQ(petty.group_name, QStringLiteral("Wing B"));
    EXPECT_EQ(petty.nature, QStringLiteral("ASSET"));

    EXPECT_EQ(as_set(tree->get_income_group_ids()),
              QSet<qint64>({group_id(QStringLiteral("Sales Accounts")), group_id(QStringLiteral("Other Income")),
                            group_id(QStringLiteral("Direct Income")), maintenance}));
    EXPECT_EQ(as_set(tree->get_expense_group_ids()),
              QSet<qint64>({group_id(QStringLiteral("Purchase Accounts")), group_id(QStringLiteral("Direct Expenses")),
                            group_id(QStringLiteral("Indirect Expenses"))}));

    // Without an argument only active ledgers are listed. The 25 defaults and nine added make 34;
    // Old Flat and Old Bank are inactive, which leaves 32.
    const auto active = tree->get_all_ledgers();
    const auto all = tree->get_all_ledgers(false);
    EXPECT_EQ(active.size(), 32);
    EXPECT_EQ(all.size(), 34);
    const auto has = [](const QVector<LedgerRecord>& list, const QString& name) {
        return std::any_of(list.begin(), list.end(), [&](const LedgerRecord& r) { return r.name == name; });
    };
    EXPECT_FALSE(has(active, QStringLiteral("Old Flat")));
    EXPECT_TRUE(has(all, QStringLiteral("Old Flat")));
    // Sorted by nature, then group, then name. The comparison is strict, so a ledger listed twice
    // would fail too.
    for (int i = 1; i < all.size(); ++i) {
        const auto key = [](const LedgerRecord& r) { return std::tie(r.nature, r.group_name, r.name); };
        EXPECT_LT(key(all[i - 1]), key(all[i])) << all[i].name.toStdString();
    }
    EXPECT_EQ(all.first().nature, QStringLiteral("ASSET"));
    EXPECT_EQ(all.last().nature, QStringLiteral("LIABILITY"));
    const auto igst = std::find_if(all.begin(), all.end(), [](const LedgerRecord& r) { return r.name == "IGST"; });
    ASSERT_NE(igst, all.end());
    EXPECT_TRUE(igst->is_gst_ledger);
    EXPECT_EQ(igst->gst_type, QStringLiteral("IGST"));
    EXPECT_EQ(igst->group_name, QStringLiteral("Duties & Taxes"));
    EXPECT_EQ(igst->nature, QStringLiteral("LIABILITY"));

    // Each listed record reads as the ledger's own read does, an empty
    // text as empty and a missing one as null.
    tree->add_ledger(QStringLiteral("Contractor"), QStringLiteral("Sundry Creditors"),
                     {.opening_balance = 1250.5, .opening_type = QStringLiteral("Cr"),
                      .gstin = QStringLiteral("27AAAPL1234C1Z5"), .pan = QString(""),
                      .state_code = QString(""), .is_tds_applicable = true,
                      .tds_section = QStringLiteral("194C"), .tds_rate = 2.0});
    for (const LedgerRecord& r : tree->get_all_ledgers(false)) {
        SCOPED_TRACE(r.name.toStdString());
        // The listing and the single read fill different types, LedgerRecord and LedgerDetail, so
        // one could change without the other. Comparing them field by field brings that to light.
        const std::optional<LedgerDetail> d = tree->get_ledger(r.id);
        ASSERT_TRUE(d);
        const auto same_text = [](const QString& listed, const QString& own) {
            // Qt treats a null QString and an empty one as equal, so the null state is compared by
            // itself.
            EXPECT_EQ(listed, own);
            EXPECT_EQ(listed.isNull(), own.isNull());
        };
        // The first pair fixes the type of the list, and the braces after it follow. The last pair
        // joins two names for one thing: nature in the listing, group_nature in the ledger's own
        // read.
        for (const auto& [listed, own] : {std::pair{r.name, d->name}, {r.code, d->code},
                                          {r.opening_type, d->opening_type}, {r.gst_type, d->gst_type},
                                          {r.gstin, d->gstin}, {r.pan, d->pan}, {r.state_code, d->state_code},
                                          {r.tds_section, d->tds_section}, {r.group_name, d->group_name},
                                          {r.nature, d->group_nature}})
            same_text(listed, own);
        EXPECT_EQ(r.opening_balance, d->opening_balance);
        EXPECT_EQ(r.tds_rate, d->tds_rate);
        EXPECT_EQ(std::tuple(r.is_bank, r.is_cash, r.is_gst_ledger, r.is_tds_applicable),
                  std::tuple(d->is_bank, d->is_cash, d->is_gst_ledger, d->is_tds_applicable));
    }
    // Read again, because the earlier lists were taken before Contractor was added.
    const auto contractor = tree->get_all_ledgers();
    const auto c = std::find_if(contractor.begin(), contractor.end(),
                                [](const LedgerRecord& r) { return r.name == "Contractor"; });
    ASSERT_NE(c, contractor.end());
    EXPECT_EQ(c->tds_rate, 2.0);
    EXPECT_EQ(c->gstin, "27AAAPL1234C1Z5");
    EXPECT_TRUE(c->state_code.isEmpty() && !c->state_code.isNull()) << "stored as '', unlike the others' none";
    EXPECT_TRUE(c->code.isNull());
}

// ---------------------------------------------------------------- add / get

TEST_F(AccountTreeTest, AddLedgerStoresGivenFieldsAndDefaults)
{
    // The name has a blank on either side, and the check below expects both back: add_ledger
    // stores a name as given, without trimming.
    const qint64 vendor = tree->add_ledger(QStringLiteral(" Lift Co "), QStringLiteral("Sundry Creditors"),
                                           {.opening_balance = 250.5,
                                            .opening_type = QStringLiteral("Cr"),
                                            .gstin = QStringLiteral("07AAACL1234A1Z5"),
                                            .state_code = QStringLiteral("07"),
                                            .is_tds_applicable = true,
                                            .tds_section = QStringLiteral("194C"),
                                            .tds_rate = 2.0,
                                            .ifsc = QStringLiteral("HDFC0000001")});
    const auto l = tree->get_ledger(vendor);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->name, QStringLiteral(" Lift Co "));
    EXPECT_EQ(l->company_id, company);
    EXPECT_EQ(l->group_id, group_id(QStringLiteral("Sundry Creditors")));
    EXPECT_EQ(l->group_name, QStringLiteral("Sundry Creditors"));
    EXPECT_EQ(l->group_nature, QStringLiteral("LIABILITY"));
    EXPECT_EQ(l->opening_balance, 250.5);
    EXPECT_EQ(l->opening_type, QStringLiteral("Cr"));
    EXPECT_EQ(l->gstin, QStringLiteral("07AAACL1234A1Z5"));
    EXPECT_EQ(l->state_code, QStringLiteral("07"));
    EXPECT_TRUE(l->is_tds_applicable);
    EXPECT_EQ(l->tds_section, QStringLiteral("194C"));
    EXPECT_EQ(l->tds_rate, 2.0);
    EXPECT_EQ(l->ifsc, QStringLiteral("HDFC0000001"));
    EXPECT_TRUE(l->active);
    EXPECT_FALSE(l->is_system);
    EXPECT_FALSE(l->is_gst_ledger);

    // Added with a name and a group alone. The columns in the loop hold NULL, not '' or 0, while
    // opening_type, active and is_tds_applicable get a value of their own.
    const QVariantMap row = ledger_row(tree->add_ledger(QStringLiteral("Plain"), QStringLiteral("Indirect Expenses")));
    for (const char* column : {"code", "gstin", "pan", "state_code", "hsn_code", "tds_section", "tds_rate",
                               "schedule_c_line", "bank_name", "account_number", "ifsc", "gst_type"})
        EXPECT_TRUE(row.value(QString::fromLatin1(column)).isNull()) << column;
    EXPECT_EQ(row.value(QStringLiteral("opening_type")), QStringLiteral("Dr"));
    EXPECT_EQ(row.value(QStringLiteral("active")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("is_tds_applicable")).toInt(), 0);
}

TEST_F(AccountTreeTest, AddLedgerRefusalsWriteNothing)
{
    const QVariantList before = table_snapshot(QStringLiteral("ledgers"));
    const quint64 generation = AccountTree::ledger_generation();
    expect_user_error([&] { tree->add_ledger(QStringLiteral("Flat A-101"), QStringLiteral("Wing Z")); },
                      QStringLiteral("Group 'Wing Z' not found"));
    // The existing Cash is in Cash-in-Hand, yet the name is refused under Sundry Debtors as well:
    // a ledger's name is taken for the whole company, not just for its group.
    expect_user_error([&] { tree->add_ledger(QStringLiteral("Cash"), QStringLiteral("Sundry Debtors")); },
                      QStringLiteral("A ledger named 'Cash' already exists."));
    EXPECT_EQ(table_snapshot(QStringLiteral("ledgers")), before);
    EXPECT_FALSE(db.connect().in_transaction());
    EXPECT_EQ(AccountTree::ledger_generation(), generation);
    // Reading an unknown id is no error; it gives an empty optional.
    EXPECT_FALSE(tree->get_ledger(99999));
}

// ---------------------------------------------------------------- update

TEST_F(AccountTreeTest, UpdateLedgerChangesOnlyGivenColumns)
{
    const qint64 id = tree->add_ledger(QStringLiteral("Flat A-101"), QStringLiteral("Sundry Debtors"),
                                       {.gstin = QStringLiteral("07AAAAA0000A1Z5"), .pan = QStringLiteral("AAAAA0000A")});
    // Starts from the row as stored, and only the columns the update should change are altered in
    // it. Comparing the whole row afterwards shows that the others were left alone.
    QVariantMap expected = ledger_row(id);
    const quint64 generation = AccountTree::ledger_generation();

    // With both a group name and a group id given, the name decides, as the expected row shows. A
    // field left out, such as pan, keeps its value, while gstin is given as a null QString and so
    // is cleared.
    tree->update_ledger(id, LedgerUpdate{.name = QStringLiteral("Flat A-102"),
                                         .group_name = QStringLiteral("Sundry Creditors"),
                                         .group_id = group_id(QStringLiteral("Rent")),
                                         .opening_balance = 75.25,
                                         .is_cash = true,
                                         .gstin = QString(),
                                         .tds_rate = std::optional<double>(1.5),
                                         .active = false});
    expected[QStringLiteral("name")] = QStringLiteral("Flat A-102");
    expected[QStringLiteral("group_id")] = group_id(QStringLiteral("Sundry Creditors"));
    expected[QStringLiteral("opening_balance")] = 75.25;
    expected[QStringLiteral("is_cash")] = 1;
    expected[QStringLiteral("gstin")] = QVariant();
    expected[QStringLiteral("tds_rate")] = 1.5;
    expected[QStringLiteral("active")] = 0;
    EXPECT_EQ(ledger_row(id), expected);
    EXPECT_GT(AccountTree::ledger_generation(), generation);

    // tds_rate has two levels of absence: left out it means no change, given as an empty optional
    // it means NULL. Here the 1.5 from before is cleared.
    tree->update_ledger(id, LedgerUpdate{.tds_rate = std::optional<double>()});
    EXPECT_TRUE(ledger_row(id).value(QStringLiteral("tds_rate")).isNull());
}

TEST_F(AccountTreeTest, UpdateLedgerWithNothingToChangeWritesNothing)
{
    const qint64 rent = ledger_id(QStringLiteral("Rent"));
    Connection& conn = db.connect();
    // sqlite3_total_changes counts the rows changed on this connection since it was opened. An
    // UPDATE that writes the same values back would count too, so an equal number means no such
    // statement touched a row.
    const int changes = sqlite3_total_changes(conn.handle());
    const quint64 generation = AccountTree::ledger_generation();
    tree->update_ledger(rent, LedgerUpdate{});
    EXPECT_EQ(sqlite3_total_changes(conn.handle()), changes);
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(AccountTree::ledger_generation(), generation);
    // The ledger is looked up even when there is nothing to change, so a wrong id is still
    // reported.
    expect_user_error([&] { tree->update_ledger(99999, LedgerUpdate{}); }, QStringLiteral("Ledger 99999 not found"));
}

TEST_F(AccountTreeTest, UpdateLedgerRefusalsLeaveTheLedgerUnchanged)
{
    const qint64 rent = ledger_id(QStringLiteral("Rent"));
    // Unlike Rent, these three are system ledgers, one for each thing refused to such a ledger:
    // renaming, moving and deactivating.
    const qint64 cash = ledger_id(QStringLiteral("Cash"));
    const qint64 cgst = ledger_id(QStringLiteral("CGST"));
    const qint64 tds = ledger_id(QStringLiteral("TDS Payable"));
    // Several cases pair the refused field with an acceptable one, an opening balance of 9. The
    // snapshot after the loop shows that this part was not saved either: an update goes in whole
    // or not at all.
    const struct {
        qint64 id;
        LedgerUpdate update;
        QString message;
    } cases[] = {
        {rent, {.group_name = QStringLiteral("Nope"), .opening_balance = 9.0},
         QStringLiteral("Group 'Nope' not found")},
        {rent, {.group_id = 99999, .opening_balance = 9.0}, QStringLiteral("Group 99999 not found")},
        {99999, {.opening_balance = 9.0}, QStringLiteral("Ledger 99999 not found")},
        {rent, {.name = QStringLiteral("Salary"), .opening_balance = 9.0},
         QStringLiteral("A ledger named 'Salary' already exists.")},
        {cash, {.name = QStringLiteral("Cash Box")}, QStringLiteral("'Cash' is a system ledger and cannot be renamed.")},
        {cgst, {.group_name = QStringLiteral("Tax Assets")},
         QStringLiteral("'CGST' is a system ledger and cannot be moved to another group.")},
        {tds, {.opening_balance = 9.0, .active = false},
         QStringLiteral("'TDS Payable' is a system ledger and cannot be deactivated.")},
    };
    const QVariantList before = table_snapshot(QStringLiteral("ledgers"));
    const quint64 generation = AccountTree::ledger_generation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        expect_user_error([&] { tree->update_ledger(c.id, c.update); }, c.message);
        EXPECT_FALSE(db.connect().in_transaction());
    }
    EXPECT_EQ(table_snapshot(QStringLiteral("ledgers")), before);
    EXPECT_EQ(AccountTree::ledger_generation(), generation);
}

TEST_F(AccountTreeTest, SystemLedgersKeepOtherFieldsEditable)
{
    const qint64 cash = ledger_id(QStringLiteral("Cash"));
    const qint64 cgst = ledger_id(QStringLiteral("CGST"));
    // Name, group and active are given with the values Cash already has. That is accepted, so a
    // caller may send unchanged fields along; only a real change of these three is refused.
    tree->update_ledger(cash, LedgerUpdate{.name = QStringLiteral("Cash"),
                                           .group_name = QStringLiteral("Cash-in-Hand"),
                                           .opening_balance = 1200.0,
                                           .active = true});
    tree->update_ledger(cgst, LedgerUpdate{.gstin = QStringLiteral("07AAACG0000A1Z5")});
    EXPECT_EQ(tree->get_ledger(cash)->opening_balance, 1200.0);
    EXPECT_EQ(tree->get_ledger(cgst)->gstin, QStringLiteral("07AAACG0000A1Z5"));

    // An ordinary ledger may be renamed, moved and deactivated.
    const qint64 rent = ledger_id(QStringLiteral("Rent"));
    // The same three changes that a system ledger refuses, made in one call.
    tree->update_ledger(rent, LedgerUpdate{.name = QStringLiteral("Office Rent"),
                                           .group_name = QStringLiteral("Direct Expenses"),
                                           .active = false});
    const auto r = tree->get_ledger(rent);
    EXPECT_EQ(r->name, QStringLiteral("Office Rent"));
    EXPECT_EQ(r->group_name, QStringLiteral("Direct Expenses"));
    EXPECT_FALSE(r->active);
}

TEST_F(AccountTreeTest, GenerationMovesOnEveryLedgerWrite)
{
    quint64 last = AccountTree::ledger_generation();
    // Tells whether the counter has grown since the last call and then takes the new value as the
    // mark, so each check covers just the write before it.
    const auto moved = [&] {
        const quint64 now = AccountTree::ledger_generation();
        const bool result = now > last;
        last = now;
        return result;
    };
    const qint64 id = tree->add_ledger(QStringLiteral("Flat A-101"), QStringLiteral("Sundry Debtors"));
    EXPECT_TRUE(moved());
    tree->update_ledger(id, LedgerUpdate{.pan = QStringLiteral("AAAAA0000A")});
    EXPECT_TRUE(moved());
    // A ledger added from another thread's tree counts too.
    std::thread([&] {
        // The generation is read without a tree, so a tree made on another thread has to move the
        // same number. The join makes sure the add is done before the check reads it.
        AccountTree(db, company).add_ledger(QStringLiteral("Flat A-102"), QStringLiteral("Sundry Debtors"));
        db.close();
    }).join();
    EXPECT_TRUE(moved());
}
