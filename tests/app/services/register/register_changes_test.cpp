// Every writer of flats, members, ledgers and vouchers raises its kind's
// change signal once it has committed, so lists on other pages reload; a
// refused write raises nothing.
#include "tests/app/services/register_fixture.h"

#include "core/books/voucher_engine.h"
#include "core/platform/record_changes.h"

#include "tests/support/record_change_counts.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>

namespace {

// The members stand in the order in which signalled() reads the counts: flats, members, ledgers,
// vouchers. The defaulted == lets a whole set be compared in one expectation.
struct Kinds {
    bool flats, members, ledgers, vouchers;
    bool operator==(const Kinds&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print a mismatch by name instead of as
// raw bytes.
void PrintTo(const Kinds& k, std::ostream* os)
{
    *os << "{flats " << k.flats << ", members " << k.members << ", ledgers " << k.ledgers << ", vouchers "
        << k.vouchers << "}";
}

class RegisterChanges : public RegisterFixture {
protected:
    void SetUp() override
    {
        RegisterFixture::SetUp();
        flat = add_flat(QStringLiteral("A-101"));
        owner = person(QStringLiteral("Asha Rao"));
        QCoreApplication::processEvents(); // the set-up's own signals
    }

    // The kinds signalled by `write`, as a receiver sees them.
    Kinds signalled(const std::function<void()>& write)
    {
        // Created before the write so that it sees signals of this write alone; anything still
        // queued from earlier must have been delivered by then.
        const RecordChangeCounts counts;
        // A refusal is swallowed because it is an expected outcome here: the result is then judged
        // by the counts, which must be zero for each kind.
        try {
            write();
        } catch (const UserError&) {
        }
        const QList<int> n = counts.delivered();
        // Checks for repeats here, since the result keeps only whether a kind was signalled and
        // would hide a count of two.
        EXPECT_LE(*std::max_element(n.begin(), n.end()), 1) << "one signal per kind per write";
        return {n[0] > 0, n[1] > 0, n[2] > 0, n[3] > 0};
    }

    qint64 flat = 0;
    qint64 owner = 0;
};

} // namespace

TEST_F(RegisterChanges, EachWriterRaisesTheKindsItChanged)
{
    struct Case {
        const char* what;
        std::function<void()> write;
        Kinds expected;
    };
    // The cases run in order on one database and lean on one another. The first adds A-102, which
    // is why the later attempt to add A-102 is refused. The member is linked to a flat that an
    // earlier case has renamed and deactivated.
    const Case cases[] = {
        {"add a flat (and its debtor ledger)", [&] { add_flat(QStringLiteral("A-102")); }, {true, false, true, false}},
        {"rename a flat", [&] {
             FlatEdit e;
             // The new number reaches further than the flat: members and ledgers are expected to
             // signal too, while the voucher list is not.
             e.flat_no = QStringLiteral("A-101X");
             flats().update_flat(flat, e);
         }, {true, true, true, false}},
        {"deactivate a flat", [&] { flats().deactivate_flat(flat); }, {true, true, false, false}},
        {"add a member", [&] { person(QStringLiteral("Ravi Kumar")); }, {false, true, false, false}},
        {"rename a member", [&] {
             OwnerEdit e;
             e.name = QStringLiteral("Asha R.");
             owners().update_owner(owner, e);
         }, {true, true, false, false}},
        {"link a member to a flat", [&] { flats().assign_owner(flat, owner, {}); }, {true, true, false, false}},
        {"add a ledger", [&] { AccountTree(*db, cid).add_ledger(QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts")); },
         {false, false, true, false}},
        {"post a voucher", [&] {
             VoucherEngine engine(*db, cid, Actor::books_owner());
             engine.post(engine.build_contra(QStringLiteral("2025-05-01"), ledger_named(QStringLiteral("Cash")),
                                             ledger_named(QStringLiteral("Bank OD Account")), 100.0));
         }, {false, false, false, true}},
        {"a refused flat (its number is taken)", [&] { add_flat(QStringLiteral("A-102")); }, {false, false, false, false}},
        {"a refused member (no name)", [&] { person(QStringLiteral("  ")); }, {false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signalled(c.write), c.expected) << c.what;
}
