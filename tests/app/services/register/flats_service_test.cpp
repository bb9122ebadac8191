/*
 * Exercises the flat register against a real database: flats, the debtor ledger each added flat
 * gets, and the links that make people its owners, tenants or family. A typical test calls the
 * service, then reads the result back through it or by plain SQL, so that a refusal is judged by
 * what the tables hold as well as by its message. Two facts are stored twice and must stay in
 * step: a flat's number is also its ledger's name, and a link's primary mark is mirrored by a
 * pointer column on the flat. Services from reader() serve for reading, link changes and edits
 * that keep the number, while adding or renaming a flat goes through add_flat or flats(), since
 * the ledger is written too. The second society, other, supplies flats and people that must stay
 * out of reach.
 */
#include "tests/app/services/register_fixture.h"

#include "core/books/ledger_owners.h"

#include <QScopeGuard>

#include <cmath>
#include <limits>

namespace {

using FlatRegister = RegisterFixture;

// The refusal is compared whole, dash included, so a change of wording in the service has to be
// made here too.
const QString RENAME_REFUSED = QStringLiteral(
    "Cannot rename a flat whose ledger already has transactions — would change historical references. "
    "Create a new flat and deactivate the old one instead.");

// ---- adding flats ----------------------------------------------------------

TEST_F(FlatRegister, AddFlatStoresTheTrimmedNumberWithItsOwnDebtorLedger)
{
    // Each field set here is changed or defaulted on the way in, except the tower, which must
    // arrive as typed.
    FlatFields f;
    f.block = QStringLiteral("");
    f.tower = QStringLiteral("T1");
    f.parking_count = 2.7;
    f.ownership_type = QStringLiteral("");
    const qint64 id = add_flat(QStringLiteral("  A-101 "), f);

    // Read back through a separate service, so the checks see what was stored and not what
    // add_flat was handed.
    const auto flat = reader().get_flat(id);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->flat_no, QStringLiteral("A-101"));
    EXPECT_EQ(flat->company_id, cid);
    // An empty block becomes NULL when a flat is added. An edit behaves differently and keeps the
    // empty text.
    EXPECT_TRUE(flat->block.isNull());
    EXPECT_EQ(flat->tower, QStringLiteral("T1"));
    // The fraction is cut off, not rounded: 2.7 gives 2, where rounding would give 3.
    EXPECT_EQ(flat->parking_count, 2);
    // An empty ownership type falls back to the default instead of being stored empty. The two
    // checks below cover defaults for fields that were not given at all.
    EXPECT_EQ(flat->ownership_type, QStringLiteral("OWNED"));
    EXPECT_EQ(flat->occupation_status, QStringLiteral("OWNER_OCCUPIED"));
    EXPECT_EQ(flat->bill_payer, QStringLiteral("OWNER"));
    EXPECT_TRUE(flat->active);
    EXPECT_FALSE(flat->created_at.isEmpty());

    // Stops the test before the optional ledger id is dereferenced.
    ASSERT_TRUE(flat->ledger_id);
    const auto ledger = AccountTree(*db, cid).get_ledger(*flat->ledger_id);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->name, QStringLiteral("A-101"));
    EXPECT_EQ(ledger->group_name, FlatsService::SUNDRY_DEBTORS);
    EXPECT_EQ(ledger->opening_balance, 0.0);

    // No parking count given: none.
    EXPECT_EQ(reader().get_flat(add_flat(QStringLiteral("A-102")))->parking_count, 0);
}

// The cases run one after another on the same database, and the counts are compared once at the
// end, so a write left behind by any one of them would show.
TEST_F(FlatRegister, AddFlatRefusesBadInputAndWritesNothing)
{
    // A deactivated flat still holds its number. The case " A-101 " is refused although the flat
    // is hidden, and although the spaces make the raw text differ.
    const qint64 old = add_flat(QStringLiteral("A-101"));
    reader().deactivate_flat(old);
    struct Case {
        const char* no;
        FlatFields fields;
        const char* refusal;
    };
    // Applies one change to default fields and returns them, so that each row of the table holds a
    // single bad value and its refusal can have no other cause.
    const auto with = [](auto set) {
        FlatFields f;
        set(f);
        return f;
    };
    // Statuses and payers are matched by exact case, so 'rented' and 'Tenant' fail. NaN gets the
    // same refusal as -1. A date must have the right shape and also exist: 12/03/2020 fails on the
    // first, 2024-02-30 on the second.
    const Case cases[] = {
        {"   ", {}, "Flat number is required."},
        {" A-101 ", {}, "Flat 'A-101' already exists."},
        {"B-1", with([](FlatFields& f) { f.occupation_status = QStringLiteral("rented"); }),
         "Invalid occupation_status 'rented'; expected one of ('OWNER_OCCUPIED', 'RENTED', 'VACANT')."},
        {"B-1", with([](FlatFields& f) { f.bill_payer = QStringLiteral("Tenant"); }),
         "Invalid bill_payer 'Tenant'; expected one of ('OWNER', 'TENANT')."},
        {"B-1", with([](FlatFields& f) { f.parking_count = -1; }),
         "Parking count must be a whole number of 0 or more."},
        {"B-1", with([](FlatFields& f) { f.parking_count = std::numeric_limits<double>::quiet_NaN(); }),
         "Parking count must be a whole number of 0 or more."},
        {"B-1", with([](FlatFields& f) { f.area_sqft = std::numeric_limits<double>::infinity(); }),
         "Area must be a finite number, not infinity."},
        {"B-1", with([](FlatFields& f) { f.sale_deed_date = QStringLiteral("12/03/2020"); }),
         "Sale deed date must be a date written as YYYY-MM-DD."},
        {"B-1", with([](FlatFields& f) { f.move_in_date = QStringLiteral("2024-02-30"); }),
         "Move-in date must be a date written as YYYY-MM-DD."},
    };
    // Taken after A-101 was added and deactivated, so the set-up is not counted as a change.
    const qint64 flats_before = flat_count();
    const qint64 ledgers_before = ledger_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(user_error_of([&] { add_flat(QString::fromUtf8(c.no), c.fields); }), QString::fromUtf8(c.refusal));
    }
    EXPECT_EQ(flat_count(), flats_before);
    EXPECT_EQ(ledger_count(), ledgers_before);
}

// Numbers that differ in case alone are two flats with two ledgers. A comparison that ignored case
// would refuse the second flat or hand it the first one's ledger.
TEST_F(FlatRegister, NumbersAndLedgerNamesCompareExactly)
{
    const qint64 upper = add_flat(QStringLiteral("A-101"));
    const qint64 lower = add_flat(QStringLiteral("a-101"));
    EXPECT_NE(ledger_of(upper), ledger_of(lower));
    EXPECT_EQ(ledger_name(ledger_of(lower)), QStringLiteral("a-101"));
}

// A ledger may be taken over when it sits under Sundry Debtors and no flat owns it. It is switched
// on again, since a flat needs a ledger that can be used.
TEST_F(FlatRegister, AddFlatTakesOverAFreeDebtorLedgerOfTheSameName)
{
    AccountTree tree(*db, cid);
    const qint64 ledger = tree.add_ledger(QStringLiteral("B-7"), QStringLiteral("Sundry Debtors"));
    LedgerUpdate off;
    off.active = false;
    tree.update_ledger(ledger, off);
    // Counted after B-7's ledger exists, so an unchanged count proves that no second one was made.
    const qint64 before = ledger_count();

    const qint64 id = add_flat(QStringLiteral("B-7"));
    EXPECT_EQ(ledger_of(id), ledger);
    EXPECT_EQ(ledger_count(), before);
    EXPECT_TRUE(tree.get_ledger(ledger)->active);
}

// Two separate obstacles: C-1 is a ledger in the wrong group, D-1 is in the right group but
// already owned by a flat with another number.
TEST_F(FlatRegister, AddFlatRefusesALedgerOfTheSameNameItMayNotUse)
{
    AccountTree tree(*db, cid);
    tree.add_ledger(QStringLiteral("C-1"), QStringLiteral("Indirect Expenses"));
    // A flat whose ledger is named unlike the flat (older data).
    const qint64 legacy = add_flat(QStringLiteral("Z-9"));
    const qint64 shared = tree.add_ledger(QStringLiteral("D-1"), QStringLiteral("Sundry Debtors"));
    // Set by SQL because the service keeps a flat and its ledger under one name and would not
    // produce this pair. Z-9 now owns D-1.
    exec(QStringLiteral("UPDATE rwa_flats SET ledger_id = ? WHERE id = ?"), {shared, legacy});

    const qint64 flats_before = flat_count();
    EXPECT_EQ(user_error_of([&] { add_flat(QStringLiteral("C-1")); }),
              QStringLiteral("A ledger named 'C-1' already exists outside Sundry Debtors. Rename that ledger or "
                             "choose another flat number."));
    EXPECT_EQ(user_error_of([&] { add_flat(QStringLiteral("D-1")); }),
              QStringLiteral("The ledger 'D-1' already belongs to flat 'Z-9'."));
    EXPECT_EQ(flat_count(), flats_before);
    // The expense ledger must be left in its group, not moved under the debtors to make room for
    // the flat.
    EXPECT_EQ(tree.get_ledger(ledger_named(QStringLiteral("C-1")))->group_name, QStringLiteral("Indirect Expenses"));
}

TEST_F(FlatRegister, AddFlatKeepsNoLedgerWhenTheFlatCannotBeStored)
{
    // RAISE(ABORT) undoes the failing statement alone and leaves an open transaction open. A
    // ledger written before it disappears only if the service rolls its own work back.
    exec(QStringLiteral("CREATE TRIGGER no_flats BEFORE INSERT ON rwa_flats BEGIN SELECT RAISE(ABORT, 'full'); END"));
    const qint64 before = ledger_count();
    EXPECT_THROW(add_flat(QStringLiteral("E-1")), SqliteError);
    EXPECT_EQ(ledger_count(), before);
    // The helper gives 0 when no ledger has the name, so this also rules out a ledger that merely
    // replaced another in the count.
    EXPECT_EQ(ledger_named(QStringLiteral("E-1")), 0);
}

// Two different failures: calling add_flat on a service that cannot create ledgers is a
// programming error, while a society without the debtor group is reported to the user.
TEST_F(FlatRegister, AddFlatNeedsTheChartAndItsDebtorGroup)
{
    // A service from reader() is not equipped to add flats, hence std::logic_error and not a
    // message meant for the user.
    EXPECT_THROW(reader().add_flat(QStringLiteral("A-1")), std::logic_error);

    // The second argument leaves the new company without its account groups, so the lookup of
    // Sundry Debtors fails before a flat is stored.
    const qint64 bare = new_company(QStringLiteral("No Chart"), false);
    EXPECT_EQ(user_error_of([&] { add_flat(QStringLiteral("A-1"), {}, bare); }),
              QStringLiteral("Group 'Sundry Debtors' not found"));
    EXPECT_EQ(flat_count(), 0);
}

// ---- editing flats ---------------------------------------------------------

TEST_F(FlatRegister, RenamingAFlatRenamesItsLedger)
{
    // This ledger has no voucher lines. That is what allows the rename; a flat with postings is
    // refused in the next test.
    const qint64 id = add_flat(QStringLiteral("A-101"));
    const qint64 ledger = ledger_of(id);
    FlatEdit e;
    e.flat_no = QStringLiteral("  A-201 ");
    flats().update_flat(id, e);
    EXPECT_EQ(flat_column(id, "flat_no").toString(), QStringLiteral("A-201"));
    EXPECT_EQ(ledger_name(ledger), QStringLiteral("A-201"));
    // The same ledger row is renamed, not replaced by a new one, so whatever refers to its id
    // still holds.
    EXPECT_EQ(ledger_of(id), ledger);

    // A blank number keeps the current one.
    for (const QString& blank : {QStringLiteral(""), QStringLiteral("   ")}) {
        FlatEdit keep;
        keep.flat_no = blank;
        // A blank number means no change here, whereas add_flat refuses it with "Flat number is
        // required."
        flats().update_flat(id, keep);
        EXPECT_EQ(flat_column(id, "flat_no").toString(), QStringLiteral("A-201"));
        EXPECT_EQ(ledger_name(ledger), QStringLiteral("A-201"));
    }
}

// An edit is all or nothing: one bad field must hold back the good ones sent with it, and a rename
// must not reach the ledger first.
TEST_F(FlatRegister, RefusedUpdatesChangeNeitherTheFlatNorItsLedger)
{
    const qint64 id = add_flat(QStringLiteral("A-101"));
    const qint64 posted = add_flat(QStringLiteral("P-1"));
    add_flat(QStringLiteral("B-5"));
    AccountTree(*db, cid).add_ledger(QStringLiteral("Lift Fund"), QStringLiteral("Reserves & Surplus"));
    // Even a line of a cancelled voucher fixes the number.
    post(QStringLiteral("SALES"), QStringLiteral("2025-04-01"), {{ledger_of(posted), 100, 0}}, 0, true);

    // The edit is a function rather than a value so that it can be applied on top of the note
    // which each case also carries.
    struct Case {
        qint64 flat;
        std::function<void(FlatEdit&)> edit;
        QString refusal;
    };
    // The Lift Fund row shows that a new number must be free among all ledger names, not just
    // among flats. The two rows with A-102 pair a valid rename with a bad value, which would leave
    // the ledger renamed if the rename ran first and stayed. A person of the other society is
    // reported as not found, the same as an unknown id.
    const Case cases[] = {
        {posted, [](FlatEdit& e) { e.flat_no = QStringLiteral("P-2"); }, RENAME_REFUSED},
        {id, [](FlatEdit& e) { e.flat_no = QStringLiteral("B-5"); }, QStringLiteral("Flat 'B-5' already exists.")},
        {id, [](FlatEdit& e) { e.flat_no = QStringLiteral("Lift Fund"); },
         QStringLiteral("A ledger named 'Lift Fund' already exists.")},
        {id,
         [](FlatEdit& e) {
             e.flat_no = QStringLiteral("A-102");
             e.occupation_status = QStringLiteral("LEASED");
         },
         QStringLiteral("Invalid occupation_status 'LEASED'")},
        {id,
         [](FlatEdit& e) {
             e.flat_no = QStringLiteral("A-102");
             e.bill_payer = QStringLiteral("owner");
         },
         QStringLiteral("Invalid bill_payer 'owner'")},
        {id, [](FlatEdit& e) { e.parking_count = -2; },
         QStringLiteral("Parking count must be a whole number of 0 or more.")},
        {id, [](FlatEdit& e) { e.built_up_area_sqft = std::optional<double>(std::numeric_limits<double>::quiet_NaN()); },
         QStringLiteral("Built-up area must be a finite number, not NaN.")},
        {id, [](FlatEdit& e) { e.possession_date = QStringLiteral("2024-13-01"); },
         QStringLiteral("Possession date must be a date written as YYYY-MM-DD.")},
        {id, [&](FlatEdit& e) { e.primary_owner_id = std::optional<qint64>(person(QStringLiteral("Far"), other)); },
         QStringLiteral("Person not found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        // Taken anew for each case, because the table mixes two flats and each must keep its own
        // number and ledger name.
        const auto before = reader().get_flat(c.flat);
        const QString ledger_before = ledger_name(ledger_of(c.flat));
        FlatEdit e;
        // A valid change sent along with the bad one. If the notes are still null afterwards, no
        // part of the edit was stored.
        e.notes = QStringLiteral("changed");
        c.edit(e);
        EXPECT_EQ(user_error_of([&] { flats().update_flat(c.flat, e); }), c.refusal);
        EXPECT_EQ(reader().get_flat(c.flat)->flat_no, before->flat_no);
        EXPECT_TRUE(reader().get_flat(c.flat)->notes.isNull());
        EXPECT_EQ(ledger_name(ledger_of(c.flat)), ledger_before);
    }
}

TEST_F(FlatRegister, ALedgerRenameIsUndoneWhenTheFlatCannotBeWritten)
{
    const qint64 id = add_flat(QStringLiteral("A-101"));
    // The trigger blocks the flats table alone, so the ledger's rename can succeed by itself and
    // has to be undone when the flat's own update fails.
    exec(QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON rwa_flats BEGIN SELECT RAISE(ABORT, 'frozen'); END"));
    FlatEdit e;
    e.flat_no = QStringLiteral("A-102");
    EXPECT_THROW(flats().update_flat(id, e), SqliteError);
    EXPECT_EQ(ledger_name(ledger_of(id)), QStringLiteral("A-101"));
}

// An edit tells three states apart: a field not given stays as it is, a field given as null is
// cleared, and a field given a value is written.
TEST_F(FlatRegister, UpdateWritesTheGivenFieldsOnly)
{
    // The fields are built by a lambda called on the spot. It gives block, area and notes values
    // that the edit can then empty, clear or overwrite.
    const qint64 id = add_flat(QStringLiteral("A-101"), [] {
        FlatFields f;
        f.block = QStringLiteral("North");
        f.area_sqft = 850;
        f.notes = QStringLiteral("corner");
        return f;
    }());
    const qint64 owner = person(QStringLiteral("Asha"));
    FlatEdit e;
    e.block = QStringLiteral("");        // empty text stays empty text
    e.notes = QString();                 // null clears
    // An empty optional inside the edit's own optional: the outer one says the area is given, the
    // inner one that it has no value. The stored 850 becomes NULL. Assigning std::nullopt would
    // leave the field not given.
    e.area_sqft = std::optional<double>(); // cleared
    // Cut off as in add_flat: 3.9 is stored as 3.
    e.parking_count = 3.9;
    // Empty text passes the check that refuses 'LEASED' and is stored as it is, with no default
    // put in its place.
    e.occupation_status = QStringLiteral("");
    e.primary_owner_id = std::optional<qint64>(owner);
    // A service from reader() is enough because the number is not edited, so no ledger has to be
    // renamed.
    reader().update_flat(id, e);

    EXPECT_EQ(flat_column(id, "block"), QVariant(QStringLiteral("")));
    EXPECT_TRUE(flat_column(id, "notes").isNull());
    EXPECT_TRUE(flat_column(id, "area_sqft").isNull());
    EXPECT_EQ(flat_column(id, "parking_count").toLongLong(), 3);
    EXPECT_EQ(flat_column(id, "occupation_status"), QVariant(QStringLiteral("")));
    EXPECT_EQ(flat_column(id, "primary_owner_id").toLongLong(), owner);
    // The payer was not in the edit and must keep the default it got when the flat was added.
    EXPECT_EQ(flat_column(id, "bill_payer").toString(), QStringLiteral("OWNER"));
    // The pointer alone moved: no link was made.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners")), 0);
}

// A flat of another society gets the same answer as an id that does not exist, so the message does
// not reveal that it does.
TEST_F(FlatRegister, UnknownOrForeignFlatsAreNotFound)
{
    const qint64 mine = add_flat(QStringLiteral("A-1"));
    // Uses the same number as the flat above, so a lookup by number alone would confuse the two.
    const qint64 theirs = add_flat(QStringLiteral("A-1"), {}, other);
    EXPECT_TRUE(reader().get_flat(mine));
    EXPECT_FALSE(reader().get_flat(theirs));
    EXPECT_FALSE(reader().get_flat(9999));
    for (const qint64 id : {theirs, qint64(9999)}) {
        EXPECT_EQ(user_error_of([&] { reader().update_flat(id, {}); }), QStringLiteral("Flat not found."));
        EXPECT_EQ(user_error_of([&] { reader().deactivate_flat(id); }), QStringLiteral("Flat not found."));
        EXPECT_EQ(user_error_of([&] { reader().reactivate_flat(id); }), QStringLiteral("Flat not found."));
    }
    EXPECT_TRUE(flat_column(theirs, "active").toBool());
    // An empty edit of an own flat is accepted and is not an error.
    EXPECT_NO_THROW(reader().update_flat(mine, {}));
}

// Deactivation is a switch on the flat. Its ledger, owner pointer and links stay in place, which
// is why reactivation has nothing to rebuild.
TEST_F(FlatRegister, DeactivationHidesTheFlatAndReactivationBringsItBackUnchanged)
{
    const qint64 id = add_flat(QStringLiteral("A-1"));
    const qint64 owner = person(QStringLiteral("Asha"));
    reader().set_primary_owner(id, owner);
    const auto before = reader().get_flat(id);

    reader().deactivate_flat(id);
    // list_flats() leaves inactive flats out by default; passing false brings them in.
    EXPECT_TRUE(reader().list_flats().isEmpty());
    ASSERT_EQ(reader().list_flats(false).size(), 1);
    EXPECT_FALSE(reader().list_flats(false)[0].active);
    // get_flat still finds an inactive flat by its id, with its owner intact.
    EXPECT_EQ(reader().get_flat(id)->primary_owner_id, owner);

    reader().reactivate_flat(id);
    const auto after = reader().get_flat(id);
    ASSERT_EQ(reader().list_flats().size(), 1);
    EXPECT_EQ(after->flat_no, before->flat_no);
    EXPECT_EQ(after->ledger_id, before->ledger_id);
    EXPECT_EQ(after->primary_owner_id, before->primary_owner_id);
    // Still the one link made by set_primary_owner: switching off and on neither drops nor repeats
    // it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners WHERE flat_id = ?"), {id}), 1);

    FlatEdit text_true;
    text_true.active = true;
    reader().update_flat(id, text_true);
    // Read as a number, because a check by toBool would also accept other values than the 1
    // expected here.
    EXPECT_EQ(flat_column(id, "active").toLongLong(), 1);
}

// The order is that of the characters' codes, not of the numbers: A-10 precedes A-2 because '1'
// sorts before '2', and a-1 comes last because capitals sort before small letters.
TEST_F(FlatRegister, ListIsInByteOrderWithNamesAndLinkCounts)
{
    for (const char* no : {"B-1", "a-1", "A-2", "A-10"})
        add_flat(QString::fromUtf8(no));
    // A flat of the other society, whose number would fall between A-2 and B-1 if the list let it
    // in.
    add_flat(QStringLiteral("A-3"), {}, other);
    // The first row is A-10, so the people below are linked to that flat and the checks on rows[0]
    // are about it.
    const qint64 flat = reader().list_flats()[0].id;
    const qint64 owner = person(QStringLiteral("Asha"));
    const qint64 tenant = person(QStringLiteral("Ravi"));
    const qint64 child = person(QStringLiteral("Mira"));
    reader().set_primary_owner(flat, owner);
    reader().set_primary_tenant(flat, tenant);
    reader().add_family_member(flat, child, QStringLiteral("Daughter"));
    owners().deactivate_owner(owner); // still named

    const QVector<FlatListRow> rows = reader().list_flats();
    QStringList order;
    for (const FlatListRow& r : rows)
        order << r.flat_no;
    EXPECT_EQ(order, (QStringList{"A-10", "A-2", "B-1", "a-1"}));
    EXPECT_EQ(rows[0].ledger_name, QStringLiteral("A-10"));
    EXPECT_EQ(rows[0].primary_owner_name, QStringLiteral("Asha"));
    EXPECT_EQ(rows[0].primary_tenant_name, QStringLiteral("Ravi"));
    // Links in all three roles are counted, one each for owner, tenant and daughter, and the
    // deactivated owner still counts.
    EXPECT_EQ(rows[0].owner_count, 3);
    EXPECT_TRUE(rows[1].primary_owner_name.isNull());
    EXPECT_EQ(rows[1].owner_count, 0);
}

TEST_F(FlatRegister, TheListReadsEveryFieldAsTheFlatItselfReadsIt)
{
    // Every field set, none set, and texts stored empty beside NULL: the
    // list's records are the flats' own, shared texts and all.
    const FlatFields full{.block = QStringLiteral("A"), .tower = QStringLiteral("T1"), .floor = QStringLiteral("3"),
                          .flat_type = QStringLiteral("2BHK"), .area_sqft = 812.5, .built_up_area_sqft = 1040.0,
                          .parking_count = 2, .storage_no = QStringLiteral("S-4"),
                          .ownership_type = QStringLiteral("LEASED"), .occupation_status = QStringLiteral("RENTED"),
                          .bill_payer = QStringLiteral("TENANT"), .sale_deed_date = QStringLiteral("2019-04-01"),
                          .possession_date = QStringLiteral("2019-05-01"), .move_in_date = QStringLiteral("2019-06-15"),
                          .notes = QStringLiteral("corner flat")};
    // Shares its block with the full flat and leaves nearly everything else unset, so a value
    // carried over from a neighbouring row would show.
    const FlatFields same_block{.block = QStringLiteral("A"), .occupation_status = QStringLiteral("VACANT")};
    const qint64 emptied = add_flat(QStringLiteral("C-1"));
    // Done by SQL because add_flat turns an empty block into NULL and fills in a default status
    // and payer, so it cannot produce this mix.
    exec(QStringLiteral("UPDATE rwa_flats SET block = '', notes = '', occupation_status = NULL, bill_payer = NULL "
                        "WHERE id = ?"),
         {emptied});
    const qint64 closed = add_flat(QStringLiteral("D-1"), same_block);
    reader().deactivate_flat(closed);
    const QList<qint64> ids{add_flat(QStringLiteral("A-1"), full), add_flat(QStringLiteral("A-2"), same_block),
                            add_flat(QStringLiteral("B-1")), emptied, closed};

    // Passing false is needed for D-1, which is inactive, to be listed at all.
    const QVector<FlatListRow> rows = reader().list_flats(false);
    ASSERT_EQ(rows.size(), ids.size());
    for (const FlatListRow& row : rows) {
        const std::optional<FlatRecord> own = reader().get_flat(row.id);
        ASSERT_TRUE(own) << qPrintable(row.flat_no);
        // Compares the values that the flats table definition yields for each record, so the
        // columns need not be named here one by one.
        EXPECT_EQ(rwa_tables::flats().values_of(row), rwa_tables::flats().values_of(*own)) << qPrintable(row.flat_no);
        // Checked separately because a null QString equals an empty one, so a comparison of values
        // can miss a NULL turned into empty text.
        EXPECT_EQ(row.block.isNull(), own->block.isNull()) << qPrintable(row.flat_no);
        EXPECT_EQ(row.notes.isNull(), own->notes.isNull()) << qPrintable(row.flat_no);
    }
    // The fixed positions follow from the sort order: A-1 is 0, A-2 is 1, B-1 is 2, C-1 with its
    // emptied texts is 3 and the inactive D-1 is 4.
    EXPECT_EQ(rows[0].area_sqft, std::optional<double>(812.5));
    EXPECT_FALSE(rows[2].area_sqft);
    EXPECT_TRUE(rows[3].block.isEmpty() && !rows[3].block.isNull());
    EXPECT_TRUE(rows[3].occupation_status.isNull());
    EXPECT_FALSE(rows[4].active);
}

// Flat numbers and ledger names need to be unique within one society, not across the whole
// database.
TEST_F(FlatRegister, EachSocietyKeepsItsOwnNumbersAndLedgers)
{
    const qint64 mine = add_flat(QStringLiteral("A-1"));
    const qint64 theirs = add_flat(QStringLiteral("A-1"), {}, other);
    EXPECT_EQ(ledger_of(mine), ledger_named(QStringLiteral("A-1"), cid));
    EXPECT_EQ(ledger_of(theirs), ledger_named(QStringLiteral("A-1"), other));
    ASSERT_EQ(reader(other).list_flats().size(), 1);
    EXPECT_EQ(reader(other).list_flats()[0].id, theirs);

    // Renaming one society's flat leaves the other's alone.
    FlatEdit e;
    e.flat_no = QStringLiteral("A-9");
    flats().update_flat(mine, e);
    EXPECT_EQ(ledger_name(ledger_of(theirs)), QStringLiteral("A-1"));
    // The other society's service is given an id that exists but is not its own, and it must
    // refuse to touch it.
    EXPECT_THROW(flats(other).update_flat(mine, e), UserError);
}

// ---- links, pointers and the bill payer ------------------------------------

class FlatLinks : public RegisterFixture {
protected:
    // The base set-up runs first because add_flat and person build on it. Each test then starts
    // from one flat without links and three people not yet tied to it.
    void SetUp() override
    {
        RegisterFixture::SetUp();
        flat = add_flat(QStringLiteral("A-101"));
        asha = person(QStringLiteral("Asha"));
        ravi = person(QStringLiteral("Ravi"));
        mira = person(QStringLiteral("Mira"));
    }
    // Returns the id of the new link. Leaving out the last argument, or passing 0, means the
    // fixture's own flat.
    qint64 assign(qint64 who, const QString& role, bool primary = false, qint64 on = 0)
    {
        LinkFields f;
        f.role = role;
        f.is_primary = primary;
        return svc().assign_owner(on ? on : flat, who, f);
    }
    // Reads the flat's side of the double record. NULL becomes an empty optional, so an unset
    // pointer cannot be mistaken for the id 0.
    std::optional<qint64> pointer(const char* column) const
    {
        const QVariant v = flat_column(flat, column);
        return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
    }
    QString occupation() const { return flat_column(flat, "occupation_status").toString(); }
    // Reads the link's side of the double record. Tests check it together with pointer(), since
    // either one can be right while the other is stale.
    bool primary(qint64 link) const
    {
        return scalar(QStringLiteral("SELECT is_primary FROM rwa_flat_owners WHERE id = ?"), {link}).toBool();
    }
    // Counts links of all flats and societies, so a link written to the wrong flat also shows.
    qint64 links() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners")); }
    FlatsService svc() const { return reader(); }

    qint64 flat = 0, asha = 0, ravi = 0, mira = 0;
};

// The role is trimmed and put in capitals before it is stored: " tenant" becomes TENANT, and an
// empty role becomes OWNER.
TEST_F(FlatLinks, AssignNormalisesTheRoleAndKeepsTenancyDetailsForTenantsOnly)
{
    LinkFields t;
    t.role = QStringLiteral(" tenant");
    t.tenancy_from = QStringLiteral("2025-04-01");
    // A rent of 0 is an amount that was given. It must be stored as 0 and not treated as missing,
    // which the null check below confirms.
    t.monthly_rent = 0;
    t.security_deposit = 50000;
    const qint64 tenant_link = svc().assign_owner(flat, ravi, t);
    // A copy with all the tenancy details still filled in, so their absence from the owner's link
    // shows that the service dropped them.
    LinkFields o = t;
    o.role = QStringLiteral("");
    const qint64 owner_link = svc().assign_owner(flat, asha, o);

    const auto row = [&](qint64 link) {
        return *db->execute(QStringLiteral("SELECT * FROM rwa_flat_owners WHERE id = ?"), {link}).fetchone();
    };
    EXPECT_EQ(row(tenant_link).text(u"role"), QStringLiteral("TENANT"));
    EXPECT_EQ(row(tenant_link).text(u"tenancy_from"), QStringLiteral("2025-04-01"));
    EXPECT_FALSE(row(tenant_link).is_null(u"monthly_rent"));
    EXPECT_EQ(row(tenant_link).real(u"security_deposit"), 50000);
    EXPECT_EQ(row(owner_link).text(u"role"), QStringLiteral("OWNER"));
    for (const char* col : {"tenancy_from", "monthly_rent", "security_deposit"})
        EXPECT_TRUE(row(owner_link).is_null(QString::fromLatin1(col))) << col;
    // A tenant moves in, primary or not; no pointer moves for a non-primary link.
    EXPECT_EQ(occupation(), QStringLiteral("RENTED"));
    EXPECT_FALSE(pointer("primary_tenant_id"));
    EXPECT_FALSE(pointer("primary_owner_id"));
}

// Each attempt asks for a primary link. If a refusal came too late, Asha's mark or the owner
// pointer would already have moved, and the checks at the end would catch it.
TEST_F(FlatLinks, AssignRefusalsSayWhatWentWrongAndWriteNothing)
{
    const qint64 link = assign(asha, QStringLiteral("OWNER"), true);
    const qint64 foreign_person = person(QStringLiteral("Far"), other);
    const qint64 foreign_flat = add_flat(QStringLiteral("X-1"), {}, other);
    struct Case {
        qint64 flat;
        qint64 person;
        const char* role;
        const char* refusal;
    };
    // The role is normalised before the duplicate check, so "owner" clashes with Asha's OWNER
    // link, and 'LANDLORD' is the case shown in the refusal. People and flats of the other society
    // read as not found.
    const Case cases[] = {
        {flat, ravi, "LANDLORD", "Invalid role 'LANDLORD'; expected one of ('OWNER', 'TENANT', 'FAMILY')"},
        {flat, asha, "owner", "This person is already assigned to this flat in that role."},
        {flat, 9999, "OWNER", "Person not found."},
        {flat, foreign_person, "OWNER", "Person not found."},
        {9999, ravi, "OWNER", "Flat not found."},
        {foreign_flat, ravi, "OWNER", "Flat not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_EQ(user_error_of([&] { assign(c.person, QString::fromUtf8(c.role), true, c.flat); }),
                  QString::fromUtf8(c.refusal));
    }
    EXPECT_EQ(links(), 1);
    EXPECT_TRUE(primary(link));
    EXPECT_EQ(pointer("primary_owner_id"), asha);
}

TEST_F(FlatLinks, TenancyAmountsMustBeFinite)
{
    constexpr double INF = std::numeric_limits<double>::infinity();
    LinkFields t;
    t.role = QStringLiteral("TENANT");
    t.monthly_rent = INF;
    EXPECT_EQ(user_error_of([&] { svc().assign_owner(flat, ravi, t); }),
              QStringLiteral("Monthly rent must be a finite number, not infinity."));
    // The rent is made valid so that the deposit is what gets refused this time.
    t.monthly_rent = 12000;
    t.security_deposit = -INF;
    EXPECT_EQ(user_error_of([&] { svc().assign_owner(flat, ravi, t); }),
              QStringLiteral("Security deposit must be a finite number, not minus infinity."));
    EXPECT_EQ(links(), 0);

    t.security_deposit = 50000;
    const qint64 link = svc().assign_owner(flat, ravi, t);
    LinkEdit e;
    // Edits pass through the same check as new links. The stored rent of 12000 must survive the
    // refused NaN.
    e.monthly_rent = std::optional<double>(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(user_error_of([&] { svc().update_link(link, e); }),
              QStringLiteral("Monthly rent must be a finite number, not NaN."));
    EXPECT_EQ(scalar(QStringLiteral("SELECT monthly_rent FROM rwa_flat_owners WHERE id = ?"), {link}).toDouble(), 12000);
}

// There is one primary per role, not per flat: a second primary owner takes the mark from the
// first, while a primary tenant leaves the owner's mark and pointer alone.
TEST_F(FlatLinks, PrimaryAssignmentsMoveTheMarkAndThePointerOfTheirRole)
{
    const qint64 first = assign(asha, QStringLiteral("OWNER"), true);
    const qint64 second = assign(ravi, QStringLiteral("OWNER"), true);
    EXPECT_FALSE(primary(first));
    EXPECT_TRUE(primary(second));
    EXPECT_EQ(pointer("primary_owner_id"), ravi);

    const qint64 tenant = assign(mira, QStringLiteral("TENANT"), true);
    EXPECT_EQ(pointer("primary_tenant_id"), mira);
    EXPECT_EQ(pointer("primary_owner_id"), ravi);
    EXPECT_TRUE(primary(tenant));
}

TEST_F(FlatLinks, FamilyLinksNeverTouchTheOwnerPointer)
{
    assign(asha, QStringLiteral("OWNER"), true);
    // A family link can carry the primary mark, but a flat has pointers for an owner and a tenant
    // only, so neither adding nor removing this link may move one.
    const qint64 family = assign(mira, QStringLiteral("FAMILY"), true);
    EXPECT_TRUE(primary(family));
    EXPECT_EQ(pointer("primary_owner_id"), asha);
    svc().unassign_owner(family);
    EXPECT_EQ(pointer("primary_owner_id"), asha);
}

TEST_F(FlatLinks, RemovingLinksMovesPointersAndOccupation)
{
    const qint64 lead_tenant = assign(ravi, QStringLiteral("TENANT"), true);
    const qint64 flatmate = assign(mira, QStringLiteral("TENANT"));
    // The lead tenant is still linked, so the flat stays let and the pointer does not move.
    svc().unassign_owner(flatmate);
    EXPECT_EQ(pointer("primary_tenant_id"), ravi);
    EXPECT_EQ(occupation(), QStringLiteral("RENTED"));

    svc().unassign_owner(lead_tenant);
    EXPECT_FALSE(pointer("primary_tenant_id"));
    // With the last tenant gone, the occupation goes back from RENTED to OWNER_OCCUPIED.
    EXPECT_EQ(occupation(), QStringLiteral("OWNER_OCCUPIED"));

    // Two primary owner links (older data): the pointer falls to the other.
    const qint64 a = assign(asha, QStringLiteral("OWNER"), true);
    const qint64 b = assign(ravi, QStringLiteral("OWNER"));
    // The mark is set by SQL because assigning Ravi as primary through the service would take the
    // mark from Asha, and two marked owners could not arise.
    exec(QStringLiteral("UPDATE rwa_flat_owners SET is_primary = 1 WHERE id = ?"), {b});
    svc().unassign_owner(a);
    EXPECT_EQ(pointer("primary_owner_id"), ravi);
    // No marked owner is left to fall back on, so the pointer is cleared and does not keep a
    // person who is no longer linked.
    svc().unassign_owner(b);
    EXPECT_FALSE(pointer("primary_owner_id"));

    // Removing a link that does not exist is quietly accepted, unlike calls on an unknown flat,
    // which are refused.
    EXPECT_NO_THROW(svc().unassign_owner(9999));
}

TEST_F(FlatLinks, SetPrimaryOwnerCreatesOrMarksTheLink)
{
    const qint64 old = assign(asha, QStringLiteral("OWNER"), true);
    const qint64 joint = assign(ravi, QStringLiteral("OWNER"));
    // Ravi already has an owner link, so that link is marked and no second one is made. The count
    // of three further down depends on this.
    svc().set_primary_owner(flat, ravi);
    EXPECT_TRUE(primary(joint));
    EXPECT_FALSE(primary(old));
    EXPECT_EQ(pointer("primary_owner_id"), ravi);

    // Mira has no link to the flat yet, so one is created, which takes the links from two to
    // three.
    svc().set_primary_owner(flat, mira);
    EXPECT_EQ(links(), 3);
    EXPECT_FALSE(primary(joint));
    EXPECT_EQ(pointer("primary_owner_id"), mira);
    // Naming an owner does not touch the occupation; naming a tenant does.
    EXPECT_EQ(occupation(), QStringLiteral("OWNER_OCCUPIED"));

    EXPECT_EQ(user_error_of([&] { svc().set_primary_owner(flat, 9999); }), QStringLiteral("Person not found."));
    EXPECT_EQ(user_error_of([&] { svc().set_primary_owner(9999, asha); }), QStringLiteral("Flat not found."));
}

TEST_F(FlatLinks, SetPrimaryTenantAndTheTenantMovingOut)
{
    svc().set_primary_tenant(flat, ravi);
    EXPECT_EQ(pointer("primary_tenant_id"), ravi);
    EXPECT_EQ(occupation(), QStringLiteral("RENTED"));
    // The flat has a single link at this point, so the first entry is Ravi's tenancy.
    const qint64 link = svc().owners_for_flat(flat)[0].link_id;

    // An empty tenant clears the pointer and nothing else: the link keeps its mark and the flat
    // stays RENTED. Removing the last tenant's link with unassign_owner, by contrast, resets the
    // occupation.
    svc().set_primary_tenant(flat, std::nullopt);
    EXPECT_FALSE(pointer("primary_tenant_id"));
    EXPECT_TRUE(primary(link));
    EXPECT_EQ(occupation(), QStringLiteral("RENTED"));
    // The flat is checked even when there is no tenant to set.
    EXPECT_EQ(user_error_of([&] { svc().set_primary_tenant(9999, std::nullopt); }), QStringLiteral("Flat not found."));
}

TEST_F(FlatLinks, FamilyMembersAreAddedOnce)
{
    svc().add_family_member(flat, mira, QStringLiteral("Son"));
    // Adding the same person again finds the existing link. With no relation given, the stored
    // "Son" is kept.
    svc().add_family_member(flat, mira);
    EXPECT_EQ(links(), 1);
    const auto relation = [&] {
        return scalar(QStringLiteral("SELECT family_relation FROM rwa_flat_owners WHERE owner_id = ?"), {mira});
    };
    EXPECT_EQ(relation().toString(), QStringLiteral("Son"));
    // A relation that is given replaces the old one, cut to 32 characters: 40 are sent and 32
    // remain.
    svc().add_family_member(flat, mira, QString(40, QLatin1Char('x')));
    EXPECT_EQ(relation().toString(), QString(32, QLatin1Char('x')));

    svc().add_family_member(flat, asha);
    const auto row = *db->execute(QStringLiteral("SELECT role, is_primary, family_relation FROM rwa_flat_owners "
                                                 "WHERE owner_id = ?"),
                                  {asha})
                          .fetchone();
    EXPECT_EQ(row.text(u"role"), QStringLiteral("FAMILY"));
    EXPECT_EQ(row.integer(u"is_primary"), 0);
    // A new link without a relation stores empty text and not NULL.
    EXPECT_EQ(row[u"family_relation"], QVariant(QStringLiteral("")));
    EXPECT_FALSE(pointer("primary_owner_id"));
    EXPECT_EQ(occupation(), QStringLiteral("OWNER_OCCUPIED"));
}

// The steps build on each other: each edit starts from the marks, pointers and occupation the
// previous one left, so their order cannot be changed freely.
TEST_F(FlatLinks, UpdateLinkKeepsMarksPointersAndOccupationInStep)
{
    const qint64 owner = assign(asha, QStringLiteral("OWNER"), true);
    const qint64 tenant = assign(ravi, QStringLiteral("TENANT"), true);

    // A renewal moves nothing else.
    LinkEdit renew;
    renew.tenancy_to = QStringLiteral("2026-03-31");
    renew.police_verification_date = QStringLiteral("2025-04-02");
    svc().update_link(tenant, renew);
    EXPECT_EQ(scalar(QStringLiteral("SELECT tenancy_to FROM rwa_flat_owners WHERE id = ?"), {tenant}).toString(),
              QStringLiteral("2026-03-31"));
    EXPECT_EQ(pointer("primary_tenant_id"), ravi);

    LinkEdit bad;
    bad.role = QStringLiteral("landlord");
    // The message shows 'LANDLORD' for the "landlord" that was sent, because the role is put in
    // capitals before it is checked.
    EXPECT_EQ(user_error_of([&] { svc().update_link(tenant, bad); }),
              QStringLiteral("Invalid role 'LANDLORD'; expected one of ('OWNER', 'TENANT', 'FAMILY')"));

    // The tenant stops being primary: the pointer goes, the flat stays let.
    LinkEdit unmark;
    unmark.is_primary = false;
    svc().update_link(tenant, unmark);
    EXPECT_FALSE(pointer("primary_tenant_id"));
    EXPECT_EQ(occupation(), QStringLiteral("RENTED"));

    // The primary owner becomes the primary tenant.
    LinkEdit to_tenant;
    to_tenant.role = QStringLiteral("tenant");
    // The mark travels with the link into the new role. Asha's link therefore gives up the owner
    // pointer and takes the tenant pointer, which Ravi's unmarking had left empty.
    svc().update_link(owner, to_tenant);
    EXPECT_FALSE(pointer("primary_owner_id"));
    EXPECT_EQ(pointer("primary_tenant_id"), asha);
    EXPECT_TRUE(primary(owner));

    // ... then a family member: the flat has no tenant pointer left.
    LinkEdit to_family;
    to_family.role = QStringLiteral("FAMILY");
    svc().update_link(owner, to_family);
    EXPECT_FALSE(pointer("primary_tenant_id"));
    EXPECT_FALSE(pointer("primary_owner_id"));
    // Ravi's tenant link still exists but is unmarked, and it does not keep the flat let once the
    // primary tenant has turned into family.
    EXPECT_EQ(occupation(), QStringLiteral("OWNER_OCCUPIED"));

    // Marking a link primary unmarks the others of its role.
    const qint64 second = assign(mira, QStringLiteral("TENANT"), true);
    LinkEdit mark;
    mark.is_primary = true;
    svc().update_link(tenant, mark);
    EXPECT_FALSE(primary(second));
    EXPECT_EQ(pointer("primary_tenant_id"), ravi);

    // A flatmate turning family leaves the lead tenant and the letting alone.
    svc().update_link(second, to_family);
    EXPECT_EQ(pointer("primary_tenant_id"), ravi);
    EXPECT_EQ(occupation(), QStringLiteral("RENTED"));
}

// One person may hold several roles on a flat, but one link per role, so turning Asha's tenancy
// into a second ownership is refused.
TEST_F(FlatLinks, UpdateLinkRefusesARoleThePersonAlreadyHolds)
{
    assign(asha, QStringLiteral("OWNER"));
    const qint64 tenant = assign(asha, QStringLiteral("TENANT"));
    LinkEdit e;
    e.role = QStringLiteral("OWNER");
    EXPECT_EQ(user_error_of([&] { svc().update_link(tenant, e); }),
              QStringLiteral("This person is already assigned to this flat in that role."));
    EXPECT_EQ(scalar(QStringLiteral("SELECT role FROM rwa_flat_owners WHERE id = ?"), {tenant}).toString(),
              QStringLiteral("TENANT"));
    // Editing an unknown link does nothing and raises no error, as with removing one.
    EXPECT_NO_THROW(svc().update_link(9999, e));
}

// Links are added out of order so that the sorting and not the insertion decides. Ravi appears
// twice, because the list has a row for each link and not for each person.
TEST_F(FlatLinks, OwnersForFlatListsPrimaryFirstThenRoleThenName)
{
    assign(ravi, QStringLiteral("TENANT"));
    assign(mira, QStringLiteral("OWNER"));
    assign(asha, QStringLiteral("OWNER"));
    assign(ravi, QStringLiteral("OWNER"), true);
    svc().add_family_member(flat, mira, QStringLiteral("Wife"));

    QStringList seen;
    for (const FlatLink& l : svc().owners_for_flat(flat))
        seen << l.role + QLatin1Char(':') + l.name;
    // Ravi's ownership leads as the primary link. The rest go by role in alphabetical order,
    // FAMILY, OWNER, TENANT, and by name within a role, so Asha comes before Mira.
    EXPECT_EQ(seen, (QStringList{"OWNER:Ravi", "FAMILY:Mira", "OWNER:Asha", "OWNER:Mira", "TENANT:Ravi"}));
    EXPECT_EQ(svc().owners_for_flat(flat)[1].family_relation, QStringLiteral("Wife"));
}

// Calls that start from a link id pass quietly without effect, reads come back empty, and setting
// an owner on the flat is refused. In all three cases the link, its mark and the pointer must stay
// as they were.
TEST_F(FlatLinks, LinksOfAnotherSocietyAreOutOfReach)
{
    const qint64 link = assign(asha, QStringLiteral("TENANT"), true);
    FlatsService theirs = reader(other);
    EXPECT_TRUE(theirs.owners_for_flat(flat).isEmpty());
    LinkEdit e;
    e.is_primary = false;
    theirs.update_link(link, e);
    theirs.unassign_owner(link);
    EXPECT_EQ(links(), 1);
    EXPECT_TRUE(primary(link));
    EXPECT_EQ(pointer("primary_tenant_id"), asha);
    EXPECT_THROW(theirs.set_primary_owner(flat, asha), UserError);
    EXPECT_FALSE(theirs.bill_payer_for_flat(flat));

    // A stray link to a person of another society is not listed or counted.
    exec(QStringLiteral("INSERT INTO rwa_flat_owners (flat_id, owner_id, role) VALUES (?,?, 'OWNER')"),
         {flat, person(QStringLiteral("Stranger"), other)});
    // Both the flat's own list and the count in the register must skip the stray link, leaving
    // Ashas's tenancy alone.
    EXPECT_EQ(svc().owners_for_flat(flat).size(), 1);
    EXPECT_EQ(reader().list_flats()[0].owner_count, 1);
}

// Nothing is trimmed or put in capitals here, unlike a link's role: "owner" is refused though
// "OWNER" is valid.
TEST_F(FlatLinks, SetBillPayerTakesExactValues)
{
    EXPECT_EQ(user_error_of([&] { svc().set_bill_payer(flat, QStringLiteral("owner")); }),
              QStringLiteral("bill_payer must be one of ('OWNER', 'TENANT')"));
    EXPECT_EQ(user_error_of([&] { svc().set_bill_payer(9999, QStringLiteral("OWNER")); }),
              QStringLiteral("Flat not found."));
    svc().set_bill_payer(flat, QStringLiteral("TENANT"));
    EXPECT_EQ(flat_column(flat, "bill_payer").toString(), QStringLiteral("TENANT"));
}

TEST_F(FlatLinks, BillPayerResolution)
{
    // Gives the payer's name, with a marker that no person here bears when nobody can be found.
    const auto payer = [&] {
        const auto p = svc().bill_payer_for_flat(flat);
        return p ? p->name : QStringLiteral("<none>");
    };
    EXPECT_EQ(payer(), QStringLiteral("<none>"));

    // The primary owner link stands in when the pointer is empty.
    assign(asha, QStringLiteral("OWNER"), true);
    // Clears the pointer behind the service's back, so the marked link is the one thing left that
    // names an owner.
    exec(QStringLiteral("UPDATE rwa_flats SET primary_owner_id = NULL WHERE id = ?"), {flat});
    EXPECT_EQ(payer(), QStringLiteral("Asha"));

    FlatEdit e;
    e.primary_owner_id = std::optional<qint64>(mira);
    svc().update_flat(flat, e);
    // The edit moved the pointer without making a link, so the pointer to Mira wins over Asha's
    // marked owner link.
    EXPECT_EQ(payer(), QStringLiteral("Mira"));

    // Tenant-paid (stored in small letters): the tenant, else the primary
    // owner link rather than the owner pointer.
    exec(QStringLiteral("UPDATE rwa_flats SET bill_payer = 'tenant' WHERE id = ?"), {flat});
    EXPECT_EQ(payer(), QStringLiteral("Asha"));
    // Once a tenant is set, the tenant takes precedence over the owner link that stood in before.
    svc().set_primary_tenant(flat, ravi);
    EXPECT_EQ(payer(), QStringLiteral("Ravi"));
    owners().deactivate_owner(ravi);
    // Being deactivated does not free a person from paying: the flat still points to Ravi.
    EXPECT_EQ(payer(), QStringLiteral("Ravi"));
    EXPECT_FALSE(svc().bill_payer_for_flat(9999));
}

// The batch read must give the same answers as asking flat by flat, including which flats have no
// payer at all.
TEST_F(FlatLinks, BillPayersOfManyFlatsFollowTheSameRules)
{
    // Owner pointer; tenant-paid with a tenant; tenant-paid without one (the
    // primary owner link decides); nobody known; another society's flat.
    const qint64 owned = add_flat(QStringLiteral("A-102"));
    svc().set_primary_owner(owned, mira);
    const qint64 rented = add_flat(QStringLiteral("A-103"));
    svc().set_primary_tenant(rented, ravi);
    svc().set_bill_payer(rented, QStringLiteral("TENANT"));
    assign(asha, QStringLiteral("OWNER"), true);
    // Puts the fixture's flat into the fallback case: the payer is the tenant, there is none, and
    // the owner pointer is empty too, so Asha's marked link has to decide.
    exec(QStringLiteral("UPDATE rwa_flats SET primary_owner_id = NULL, bill_payer = 'tenant' WHERE id = ?"), {flat});
    const qint64 empty = add_flat(QStringLiteral("A-104"));
    const qint64 theirs = add_flat(QStringLiteral("A-1"), {}, other);

    // Flats without a payer, flats of another society and unknown ids get no entry in the result,
    // so a caller has to allow for missing keys.
    const QHash<qint64, OwnerRecord> payers = svc().bill_payers_for_flats({owned, rented, flat, empty, theirs, 9999});
    // Copied into a sorted map of names, which makes the comparison short and a failure readable.
    QMap<qint64, QString> names;
    for (auto it = payers.constBegin(); it != payers.constEnd(); ++it)
        names.insert(it.key(), it->name);
    EXPECT_EQ(names, (QMap<qint64, QString>{{owned, "Mira"}, {rented, "Ravi"}, {flat, "Asha"}}));
    for (qint64 id : {owned, rented, flat, empty}) {
        const auto one = svc().bill_payer_for_flat(id);
        // Checks presence as well as identity, so the flat with nobody known must be missing from
        // both reads.
        EXPECT_EQ(one.has_value(), payers.contains(id)) << id;
        if (one)
            EXPECT_EQ(one->id, payers.value(id).id) << id;
    }
    EXPECT_TRUE(svc().bill_payers_for_flats({}).isEmpty());
}

// ---- a flat with its people, and the ledgers flats own ----------------------

TEST_F(FlatLinks, AFlatAndItsPeopleAreWrittenTogetherOrNotAtAll)
{
    const qint64 added = flats().add_flat_with_people(QStringLiteral("B-7"), {}, asha, ravi);
    EXPECT_EQ(flat_column(added, "primary_owner_id").toLongLong(), asha);
    EXPECT_EQ(flat_column(added, "primary_tenant_id").toLongLong(), ravi);
    // The status was not given; it follows from the tenant being set together with the flat.
    EXPECT_EQ(flat_column(added, "occupation_status").toString(), QStringLiteral("RENTED"));

    // A person of another society refuses the whole flat: no flat, no ledger, no link.
    const qint64 stranger = person(QStringLiteral("Stranger"), other);
    const qint64 flats_before = flat_count(), ledgers_before = ledger_count(), links_before = links();
    // The first pair fails on the owner. The second has a good owner and fails on the tenant, so
    // anything already written for the owner must be undone as well.
    for (const auto& [owner, tenant] : {std::pair<std::optional<qint64>, std::optional<qint64>>{stranger, std::nullopt},
                                        {asha, stranger}}) {
        EXPECT_THROW(flats().add_flat_with_people(QStringLiteral("B-8"), {}, owner, tenant), UserError);
        EXPECT_EQ(flat_count(), flats_before);
        EXPECT_EQ(ledger_count(), ledgers_before);
        EXPECT_EQ(links(), links_before);
        // A transaction left open by the failure would take in later writes, which could then be
        // lost with it.
        EXPECT_FALSE(db->connect().in_transaction());
    }
}

TEST_F(FlatLinks, AnEditAndItsPeopleAreWrittenTogetherOrNotAtAll)
{
    flats().set_primary_owner(flat, asha);
    flats().set_primary_tenant(flat, mira);
    FlatEdit rename;
    rename.flat_no = QStringLiteral("A-102");

    // A refused tenant keeps the number, the ledger's name and the owner.
    const qint64 stranger = person(QStringLiteral("Stranger"), other);
    // The rename and the new owner Ravi are both valid on their own; the tenant alone is refused,
    // and it must take the other two down with it.
    EXPECT_THROW(flats().update_flat_with_people(flat, rename, ravi, std::optional<qint64>(stranger)), UserError);
    EXPECT_EQ(flat_column(flat, "flat_no").toString(), QStringLiteral("A-101"));
    EXPECT_EQ(ledger_name(ledger_of(flat)), QStringLiteral("A-101"));
    EXPECT_EQ(pointer("primary_owner_id"), asha);
    EXPECT_FALSE(db->connect().in_transaction());

    // No owner and no tenant choice leave both pointers; an empty tenant choice moves the tenant out.
    flats().update_flat_with_people(flat, rename, std::nullopt, std::nullopt);
    EXPECT_EQ(flat_column(flat, "flat_no").toString(), QStringLiteral("A-102"));
    EXPECT_EQ(pointer("primary_owner_id"), asha);
    EXPECT_EQ(pointer("primary_tenant_id"), mira);
    // For the tenant, std::nullopt means no choice was made, while an empty std::optional<qint64>
    // inside it means that there is to be no tenant. The edit itself is empty, so the number
    // stays.
    flats().update_flat_with_people(flat, {}, ravi, std::optional<qint64>());
    EXPECT_EQ(pointer("primary_owner_id"), ravi);
    EXPECT_EQ(pointer("primary_tenant_id"), std::nullopt);
}

// The books ask through a registered lookup whether a ledger may be renamed, so that a flat's
// number and its ledger's name cannot drift apart from that side.
TEST_F(FlatRegister, OnlyAFlatsOwnLedgerIsGuardedAgainstARenameInTheBooks)
{
    const qint64 mine = add_flat(QStringLiteral("A-1"));
    const qint64 theirs = add_flat(QStringLiteral("C-3"), {}, other);
    const qint64 plain = AccountTree(*db, cid).add_ledger(QStringLiteral("Lift AMC"), QStringLiteral("Indirect Expenses"));
    EXPECT_EQ(reader().flat_no_of_ledger(ledger_of(mine)), QStringLiteral("A-1"));
    // The ledger does belong to a flat, but to one of the other society, so this society's service
    // does not report it.
    EXPECT_EQ(reader().flat_no_of_ledger(ledger_of(theirs)), std::nullopt);
    EXPECT_EQ(reader().flat_no_of_ledger(plain), std::nullopt);

    FlatsService::guard_flat_ledgers();
    // The lookup is registered for the whole process. Clearing it on scope exit keeps it from
    // reaching later tests, even if this one leaves early.
    const auto unguard = qScopeGuard([] { ledger_owners::set_lookup(QStringLiteral("flats"), {}); });
    EXPECT_EQ(ledger_owners::rename_refusal(*db, cid, ledger_of(mine)),
              QStringLiteral("This ledger belongs to flat A-1; rename the flat instead."));
    // One registration serves all societies: the lookup goes by the company passed in and not by
    // the one this test mostly uses.
    EXPECT_EQ(ledger_owners::rename_refusal(*db, other, ledger_of(theirs)),
              QStringLiteral("This ledger belongs to flat C-3; rename the flat instead."));
    // An empty answer means there is no objection, so ledgers that no flat owns can still be
    // renamed.
    EXPECT_EQ(ledger_owners::rename_refusal(*db, cid, plain), std::nullopt);
}

} // namespace
