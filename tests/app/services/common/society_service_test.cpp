// What every society service shares, on a real company file holding two
// societies: the acting copy, the own-row checks, and the insert and delete
// of one row with the check that runs inside their transaction.

#include "app/services/common/society_service.h"
#include "tests/app/services/register_fixture.h"

#include <vector>

namespace {

// The smallest service on the shared base: what the registers use of it.
class ProbeService : public SocietyServiceBase<ProbeService> {
public:
    using SocietyServiceBase::SocietyServiceBase;
    // An empty optional passes. An id with no flat in the acting society, whether foreign or
    // unknown, throws UserError with "Flat not found."
    void require_flat(const std::optional<qint64>& id) const { require_own_flat(id); }
    void require_member(const std::optional<qint64>& id) const
    {
        // Table and refusal sentence are given by the caller, so the base check itself knows
        // nothing of members.
        require_own_row("rwa_owners", id, QStringLiteral("Member not found."));
    }
    std::optional<QString> name_of(qint64 owner_id) const
    {
        // Just the id is handed over; the second placeholder, company_id, is filled in by the
        // base, so the two must keep this order. A row of another society gives nullopt here,
        // where the require checks throw.
        return record_by_id(QStringLiteral("SELECT name FROM rwa_owners WHERE id=? AND company_id=?"), owner_id,
                            [](const Row& r) { return r.text(u"name"); });
    }
};

class SocietyServiceTest : public RegisterFixture {
protected:
    // Writes through record_fields directly, so no service or actor takes part and a row can be
    // planted in either society.
    qint64 asset(qint64 company, const QString& name) const
    {
        return record_fields::insert_row(*db, "rwa_assets", {{"company_id", company}, {"name", name}});
    }
    qint64 count(const QString& table) const
    {
        // Expects a bare table name, while the count calls in the other suites pass a whole
        // SELECT. SQL can't bind a table name as a parameter, hence the joined text: pass fixed
        // names.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }
};

TEST_F(SocietyServiceTest, ActingCopyCarriesTheUserAndLeavesTheOriginalWithNobody)
{
    // No user is given to this session, so the service starts with an empty actor name and no
    // permissions.
    const ProbeService base(test_session(*db, cid));
    const Actor admin = test_admin_actor();
    const ProbeService acting = base.acting_for(admin);
    EXPECT_EQ(acting.actor().name, admin.name);
    EXPECT_EQ(acting.actor().permissions, admin.permissions);
    EXPECT_EQ(acting.company_id(), cid);
    // Had acting_for changed the service in place, the admin's name and rights would show up here.
    EXPECT_TRUE(base.actor().name.isEmpty());
    EXPECT_FALSE(base.actor().can(QStringLiteral("edit_flats")));
}

TEST_F(SocietyServiceTest, BuiltFromASessionItActsForTheSessionsUserOnItsBooks)
{
    const Actor admin = test_admin_actor();
    const CompanySession books = test_session(*db, cid, admin);
    const ProbeService svc(books);
    EXPECT_EQ(svc.actor().name, admin.name);
    EXPECT_TRUE(svc.actor().can(QStringLiteral("edit_flats")));
    EXPECT_EQ(svc.company_id(), cid);
    EXPECT_EQ(svc.session().tree, books.tree) << "the session's own chart, shared";
    EXPECT_EQ(svc.session().engine, books.engine);

    // The new actor replaces the old one whole. Rights of the admin must not carry over into a
    // copy made from the admin's service.
    const ProbeService nobody = svc.acting_for(test_nobody_actor());
    EXPECT_FALSE(nobody.actor().can(QStringLiteral("edit_flats")));
    EXPECT_EQ(svc.actor().name, admin.name) << "the original keeps its user";
}

TEST_F(SocietyServiceTest, OwnRowChecksRefuseRowsOfAnotherSocietyAndPassNoId)
{
    const qint64 own_flat = add_flat(QStringLiteral("A-1"));
    const qint64 other_flat = add_flat(QStringLiteral("B-1"), {}, other);
    const qint64 own_member = person(QStringLiteral("Asha"));
    const qint64 other_member = person(QStringLiteral("Ravi"), other);
    const ProbeService svc(test_session(*db, cid));

    EXPECT_NO_THROW(svc.require_flat(own_flat));
    EXPECT_NO_THROW(svc.require_flat(std::nullopt));
    EXPECT_NO_THROW(svc.require_member(own_member));
    // Each entry pairs a call with its expected sentence. The lambdas capture by reference, so
    // they must run while this body's locals live. The id 1000 past other_flat exists in neither
    // society and gets the same sentence as a foreign flat, so a caller can't tell the two apart.
    const std::vector<std::pair<std::function<void()>, QString>> refused = {
        {[&] { svc.require_flat(other_flat); }, QStringLiteral("Flat not found.")},
        {[&] { svc.require_flat(other_flat + 1000); }, QStringLiteral("Flat not found.")},
        {[&] { svc.require_member(other_member); }, QStringLiteral("Member not found.")},
    };
    for (const auto& [call, sentence] : refused) {
        try {
            call();
            // ADD_FAILURE records the failure without throwing, so the loop still tries the
            // remaining entries.
            ADD_FAILURE() << "not refused: " << sentence.toStdString();
        } catch (const UserError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), sentence);
        }
    }

    EXPECT_EQ(svc.name_of(own_member), std::optional<QString>(QStringLiteral("Asha")));
    EXPECT_EQ(svc.name_of(other_member), std::nullopt);
}

TEST_F(SocietyServiceTest, InsertWritesTheNamedColumnsAndARefusingCheckWritesNothing)
{
    // An invalid QVariant is written as NULL, which is how a caller leaves a named column empty.
    const qint64 id = record_fields::insert_row(
        *db, "rwa_assets", {{"company_id", cid}, {"name", QStringLiteral("Lift")}, {"make", QVariant()}});
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM rwa_assets WHERE id=?"), {id}).toString(),
              QStringLiteral("Lift"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT make FROM rwa_assets WHERE id=?"), {id}).isNull());

    // The check runs inside the insert's own transaction, so its exception must leave no "Pump"
    // row behind and must reach the caller unchanged in type.
    EXPECT_THROW(record_fields::insert_row(*db, "rwa_assets", {{"company_id", cid}, {"name", QStringLiteral("Pump")}},
                                           [](Transaction&) { throw UserError(QStringLiteral("taken")); }),
                 UserError);
    // One row is left, the "Lift" inserted above.
    EXPECT_EQ(count(QStringLiteral("rwa_assets")), 1);
}

TEST_F(SocietyServiceTest, DeleteIsRefusedWhileAChildRowNamesTheRecord)
{
    const qint64 lift = asset(cid, QStringLiteral("Lift"));
    const qint64 theirs = asset(other, QStringLiteral("Pump"));
    const qint64 contract = insert(QStringLiteral("INSERT INTO rwa_asset_amcs (company_id, asset_id) VALUES (?,?)"),
                                   {cid, lift});
    // The last three arguments name the child table, its column pointing at the record, and the
    // sentence for the refusal.
    const auto remove = [&](qint64 id) {
        return record_fields::delete_row(*db, "rwa_assets", id, cid, "rwa_asset_amcs", "asset_id",
                                         QStringLiteral("has contracts"));
    };

    EXPECT_THROW(remove(lift), UserError);
    EXPECT_EQ(count(QStringLiteral("rwa_assets")), 2);
    // The id exists but belongs to the other society, so nothing matches cid: the answer is 0
    // deleted rows, not an exception.
    EXPECT_EQ(remove(theirs), 0);
    // Without a child table there is no such check. Removing the contract frees the lift, so the
    // same call that threw above now deletes 1 row.
    EXPECT_EQ(record_fields::delete_row(*db, "rwa_asset_amcs", contract, cid), 1);
    EXPECT_EQ(remove(lift), 1);
    EXPECT_EQ(count(QStringLiteral("rwa_assets")), 1);
}

TEST(RecordTextsTest, RequiredTextAndQuotedCodes)
{
    // The second argument is the refusal sentence, unused when some text is left after trimming.
    EXPECT_EQ(record_fields::required_text(QStringLiteral("  Gate  "), QStringLiteral("x")), QStringLiteral("Gate"));
    // Null, empty and spaces-only text are all refused alike.
    for (const QString& blank : {QString(), QStringLiteral(""), QStringLiteral("   ")}) {
        try {
            record_fields::required_text(blank, QStringLiteral("Name is required."));
            ADD_FAILURE() << "blank text passed";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), "Name is required.");
        }
    }
    EXPECT_EQ(record_fields::quoted_list({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("('A', 'B')"));
    // A single code gets no comma, and one_of puts the space between the sentence and the list.
    EXPECT_EQ(record_fields::one_of(QStringLiteral("status must be one of"), {QStringLiteral("OPEN")}),
              QStringLiteral("status must be one of ('OPEN')"));
}

} // namespace
