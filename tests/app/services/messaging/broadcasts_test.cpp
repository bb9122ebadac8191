// The broadcast store: what add refuses and stores, what update and remove
// touch, who each audience counts, and the permission on writes.

#include "app/services/users/audit.h"
#include "app/services/users/auth.h"
#include "app/services/messaging/broadcasts.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

namespace {

// One input that add must refuse, with the exact sentence the user sees. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores.
struct Refusal {
    const char* name;
    BroadcastFields fields;
    QString message;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Works on two societies in one database: the fixture's own, cid, and a second one, other, which
// shows that reads and writes stay within their society.
class BroadcastsStoreTest : public RegisterFixture {
protected:
    // 0 stands for the fixture's own society; pass other to look from the second one.
    BroadcastsService store(qint64 company = 0) const { return BroadcastsService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }
    // Counts the rows of both societies, so a row written to the wrong one is noticed too.
    qint64 broadcasts() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcasts")); }
    qint64 link(qint64 flat, qint64 owner, const QString& role = QStringLiteral("OWNER")) const
    {
        LinkFields f;
        f.role = role;
        return flats().assign_owner(flat, owner, f);
    }
    // A debit (bill) or, negative, a credit (advance) on the flat's ledger.
    void owe(qint64 flat, double amount)
    {
        // Each entry is balanced against Cash. A negative amount swaps the sides and is posted as
        // a positive figure: owe(b, -50) debits Cash with 50 and credits the flat with 50.
        const qint64 cash = ledger_named(QStringLiteral("Cash"));
        const qint64 l = ledger_of(flat);
        if (amount >= 0)
            post(QStringLiteral("Journal"), QStringLiteral("2026-04-01"), {{l, amount, 0}, {cash, 0, amount}});
        else
            post(QStringLiteral("Journal"), QStringLiteral("2026-04-01"), {{cash, -amount, 0}, {l, 0, -amount}});
    }
};

class BroadcastAddRefused : public BroadcastsStoreTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BroadcastAddRefused, WithOneSentenceAndNothingWritten)
{
    try {
        // If add throws nothing, FAIL ends the test here. An exception other than UserError is not
        // caught and fails the test as well.
        store().add(GetParam().fields);
        FAIL() << "accepted";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), GetParam().message);
    }
    EXPECT_EQ(broadcasts(), 0);
}

// subject_before_channel has two faults and pins down which is reported first. The audience " ALL"
// is refused for its leading blank, whereas the subject is trimmed before it is checked, so three
// blanks count as empty.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BroadcastAddRefused,
    ::testing::Values(
        Refusal{"blank_subject", {QStringLiteral("   "), QStringLiteral("body")}, QStringLiteral("Subject is required.")},
        Refusal{"subject_before_channel",
                {QString(), {}, QStringLiteral("fax")},
                QStringLiteral("Subject is required.")},
        Refusal{"unknown_channel",
                {QStringLiteral("Hi"), {}, QStringLiteral("fax")},
                QStringLiteral("channel must be one of ('NONE', 'EMAIL', 'SMS', 'WHATSAPP')")},
        Refusal{"audience_not_trimmed",
                {QStringLiteral("Hi"), {}, QStringLiteral("EMAIL"), QStringLiteral(" ALL")},
                QStringLiteral("audience must be one of ('ALL', 'OWNERS', 'TENANTS', 'OUTSTANDING', 'SELECTED')")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BroadcastsStoreTest, AddStoresCodesInCapitalsAndDefaults)
{
    // Only the subject is trimmed. The body keeps its blanks and line break, and the flat
    // selection is stored as typed, so whoever reads it must cope with blanks around the ids.
    const qint64 a = store().add({QStringLiteral("  Water tank  "), QStringLiteral(" line 1\n  line 2 "),
                                  QStringLiteral("email"), QStringLiteral("owners"), QStringLiteral(" 3, 7 ")});
    // Only a subject is given, so the channel and the audience have to come from the defaults.
    const qint64 b = store().add({QStringLiteral("Plain")});
    const qint64 w = store().add({QStringLiteral("Later"), {}, QStringLiteral("WHATSAPP")});

    const BroadcastRecord ra = *store().get(a);
    EXPECT_EQ(ra.subject, QStringLiteral("Water tank"));
    EXPECT_EQ(ra.body, QStringLiteral(" line 1\n  line 2 ")); // body unchanged
    EXPECT_EQ(ra.channel, QStringLiteral("EMAIL"));
    EXPECT_EQ(ra.audience, QStringLiteral("OWNERS"));
    EXPECT_EQ(ra.selected_flats, QStringLiteral(" 3, 7 "));

    const BroadcastRecord rb = *store().get(b);
    EXPECT_EQ(rb.channel, QStringLiteral("NONE"));
    EXPECT_EQ(rb.audience, QStringLiteral("ALL"));
    // Read from the column itself, to tell NULL from an empty text.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT selected_flats FROM rwa_broadcasts WHERE id = ?"), {b}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT sent_at FROM rwa_broadcasts WHERE id = ?"), {b}).isNull());
    EXPECT_EQ(rb.sent_count, 0);
    EXPECT_FALSE(rb.is_sent());
    EXPECT_EQ(store().get(w)->channel, QStringLiteral("WHATSAPP"));

    // Another society sees none of them.
    EXPECT_FALSE(store(other).get(a));
    // The same holds for the list: a society's view contains its own broadcasts only.
    EXPECT_TRUE(store(other).list().isEmpty());
}

TEST_F(BroadcastsStoreTest, UpdateChangesOnlyGivenFieldsOfThisSociety)
{
    const qint64 id = store().add({QStringLiteral("Hi"), QStringLiteral("Body"), QStringLiteral("SMS")});
    BroadcastEdit e;
    // Assigning an empty text still marks the field as given, so the subject is cleared; a field
    // never assigned keeps its stored value. Unlike add, update accepts an empty subject.
    e.subject = QString();
    e.sent_at = QStringLiteral("2026-05-01T08:00:00");
    e.sent_count = 4;
    // The return value is the number of rows changed: 1 here, 0 in the three calls below that find
    // nothing to do.
    EXPECT_EQ(store().update(id, e), 1);
    const BroadcastRecord r = *store().get(id);
    EXPECT_EQ(r.subject, QString()); // an edit may clear the subject
    EXPECT_EQ(r.body, QStringLiteral("Body"));
    EXPECT_EQ(r.channel, QStringLiteral("SMS"));
    EXPECT_EQ(r.sent_at, QStringLiteral("2026-05-01T08:00:00"));
    EXPECT_EQ(r.sent_count, 4);

    // An edit with no field set is no error and touches no row.
    EXPECT_EQ(store().update(id, BroadcastEdit{}), 0);
    BroadcastEdit body;
    body.body = QStringLiteral("x");
    // The id exists but belongs to the first society, so the second one changes nothing. The body
    // is read back to confirm it.
    EXPECT_EQ(store(other).update(id, body), 0);
    EXPECT_EQ(store().get(id)->body, QStringLiteral("Body"));
    store().remove(id);
    EXPECT_EQ(store().update(id, body), 0); // gone: the composer offers "Save as new"
}

TEST_F(BroadcastsStoreTest, RemoveTakesTheDeliveryLogAlongAndOnlyThisSociety)
{
    const qint64 mine = store().add({QStringLiteral("Mine")});
    const qint64 theirs = store(other).add({QStringLiteral("Theirs")});
    // Each broadcast gets one log row, so the single row left at the end shows that one log went
    // and the other stayed.
    for (qint64 b : {mine, theirs})
        exec(QStringLiteral("INSERT INTO rwa_broadcast_recipients (broadcast_id, channel, address, status) "
                            "VALUES (?, 'EMAIL', 'a@b.in', 'SENT')"),
             {b});
    store().remove(theirs); // not this society's: nothing happens
    store().remove(mine);
    // Removing an id that does not exist passes without an error.
    store().remove(9999);
    EXPECT_EQ(broadcasts(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients")), 1);
    EXPECT_TRUE(store(other).get(theirs));
}

TEST_F(BroadcastsStoreTest, WritesNeedEditBroadcasts)
{
    const qint64 id = store().add({QStringLiteral("Hi")});
    const AuthSession auditor(7, QStringLiteral("aud"), QLatin1String(auth::ROLE_AUDITOR));
    // The same society and database, but with the auditor's rights.
    const BroadcastsService as_auditor = store().acting_for(auditor.actor());
    BroadcastEdit e;
    e.subject = QStringLiteral("Changed");
    // Each call would go through for the admin, so the exception can only come from the missing
    // permission.
    EXPECT_THROW(as_auditor.add({QStringLiteral("New")}), UserError);
    EXPECT_THROW(as_auditor.update(id, e), UserError);
    EXPECT_THROW(as_auditor.remove(id), UserError);
    EXPECT_EQ(broadcasts(), 1);
    EXPECT_EQ(store().get(id)->subject, QStringLiteral("Hi"));

    // The counterpart: the very edit refused to the auditor goes through for a secretary, which
    // shows that the check depends on the role.
    const AuthSession secretary(8, QStringLiteral("sec"), QLatin1String(auth::ROLE_SECRETARY));
    EXPECT_EQ(store().acting_for(secretary.actor()).update(id, e), 1);

    // The page's audit entries are actions the same roles may record.
    EXPECT_EQ(AuditLogService::action_permission(QStringLiteral("delete_broadcast")),
              QLatin1String(auth::EDIT_BROADCASTS));
    EXPECT_EQ(AuditLogService::action_permission(QStringLiteral("send_broadcast")),
              QLatin1String(auth::SEND_BROADCASTS));
    EXPECT_FALSE(auth::role_permissions(QLatin1String(auth::ROLE_AUDITOR)).contains(QLatin1String(auth::SEND_BROADCASTS)));
}

TEST_F(BroadcastsStoreTest, ListShowsTheLatestActivityFirst)
{
    const qint64 sent = store().add({QStringLiteral("Morning send")});
    const qint64 draft = store().add({QStringLiteral("Evening draft")});
    exec(QStringLiteral("UPDATE rwa_broadcasts SET created_at = '2026-05-01 06:00:00', sent_at = "
                        "'2026-05-01T07:00:00' WHERE id = ?"),
         {sent});
    exec(QStringLiteral("UPDATE rwa_broadcasts SET created_at = '2026-05-01 21:00:00' WHERE id = ?"), {draft});
    const QVector<BroadcastRecord> rows = store().list();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, sent);
    EXPECT_EQ(rows[1].id, draft);
}

// A society with every kind of link: who each audience counts.
class AudienceCountTest : public BroadcastsStoreTest {
protected:
    void SetUp() override
    {
        // The base must run first, since it prepares the database and the societies that the calls
        // below use.
        BroadcastsStoreTest::SetUp();
        a = add_flat(QStringLiteral("A-1"));
        b = add_flat(QStringLiteral("A-2"));
        c = add_flat(QStringLiteral("A-3"));
        // Linked to A-1 and A-2, so a count of links would find this owner twice. The audiences
        // count people.
        const qint64 two_flats = person(QStringLiteral("Owner of two"));
        link(a, two_flats);
        link(b, two_flats);
        const qint64 tenant = person(QStringLiteral("Tenant"));
        link(a, tenant, QStringLiteral("TENANT"));
        const qint64 family = person(QStringLiteral("Family"));
        link(b, family, QStringLiteral("FAMILY"));
        // Two links to the same flat under different roles: counted once in ALL, and once each in
        // OWNERS and TENANTS.
        const qint64 both_roles = person(QStringLiteral("Owner and tenant"));
        link(b, both_roles, QStringLiteral("OWNER"));
        link(b, both_roles, QStringLiteral("TENANT"));
        // Linked first and deactivated afterwards, so that what rules the person out is their own
        // state and not a missing link.
        const qint64 inactive = person(QStringLiteral("Gone"));
        link(a, inactive);
        owners().deactivate_owner(inactive);
        // The reverse case: the person is active, but their one flat is not.
        const qint64 only_inactive_flat = person(QStringLiteral("Inactive flat only"));
        link(c, only_inactive_flat);
        flats().deactivate_flat(c);
        person(QStringLiteral("Unlinked"));
        // An active owner of an active flat, left out of the counts only because both belong to
        // the other society.
        const qint64 elsewhere_flat = add_flat(QStringLiteral("B-1"), {}, other);
        const qint64 elsewhere = person(QStringLiteral("Other society"), other);
        flats(other).assign_owner(elsewhere_flat, elsewhere, LinkFields{});
    }
    qint64 a = 0, b = 0, c = 0;
};

// The selection is written with {a}, {b} and {c}, because the parameters are built before SetUp
// has created the flats and their ids are known.
struct CountCase {
    const char* name;
    QString audience;
    QString selected;
    int expected;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class AudienceCounts : public AudienceCountTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(AudienceCounts, CountDistinctActiveMembersOfActiveFlats)
{
    // Puts the real flat ids in place of the marks; a selection without marks passes through
    // unchanged.
    QString selected = GetParam().selected;
    selected.replace(QStringLiteral("{a}"), QString::number(a))
        .replace(QStringLiteral("{b}"), QString::number(b))
        .replace(QStringLiteral("{c}"), QString::number(c));
    EXPECT_EQ(store().resolve_audience_count(GetParam().audience, selected), GetParam().expected);
}

// ALL is 4: the owner of two, the tenant, the family member and the one with both roles. With
// junk, the ids come down to A-2, whose three members are counted once although it is named twice.
// A-1 and A-2 together give 2 + 3 - 1 = 4, as the owner of two is in both. An empty audience means
// all, but an unknown one reaches nobody.
INSTANTIATE_TEST_SUITE_P(
    Audiences, AudienceCounts,
    ::testing::Values(CountCase{"all", QStringLiteral("ALL"), {}, 4},
                      CountCase{"all_lower_case", QStringLiteral("all"), {}, 4},
                      CountCase{"empty_is_all", QString(), {}, 4},
                      CountCase{"owners", QStringLiteral("OWNERS"), {}, 2},
                      CountCase{"tenants", QStringLiteral("TENANTS"), {}, 2},
                      CountCase{"unknown", QStringLiteral("VIPS"), {}, 0},
                      CountCase{"selected_with_junk", QStringLiteral("SELECTED"), QStringLiteral(" {b} , x,, {b} "), 3},
                      CountCase{"selected_two", QStringLiteral("SELECTED"), QStringLiteral("{a},{b}"), 4},
                      CountCase{"selected_letters", QStringLiteral("SELECTED"), QStringLiteral("abc"), 0},
                      CountCase{"selected_empty", QStringLiteral("SELECTED"), QString(), 0},
                      CountCase{"selected_inactive_flat", QStringLiteral("SELECTED"), QStringLiteral("{c}"), 0},
                      CountCase{"outstanding_none", QStringLiteral("OUTSTANDING"), {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudienceCountTest, OutstandingCountsFlatsOwingMoreThanAPaisa)
{
    // Exactly one paisa is still within the limit; the balance has to be above 0.01.
    owe(a, 0.01);
    EXPECT_EQ(store().resolve_audience_count(QStringLiteral("OUTSTANDING")), 0);
    // An advance leaves the flat in credit, which is not money owed.
    owe(b, -50);
    EXPECT_EQ(store().resolve_audience_count(QStringLiteral("OUTSTANDING")), 0);
    owe(a, 0.01); // 0.02 now
    // Only A-1 owes anything, as A-2 is in credit by 50.
    EXPECT_EQ(store().flats_with_dr_balance(), QVector<qint64>{a});
    // The owner of two, not the tenant living there: no bill payer is on
    // record, so the flat's owners are reached.
    EXPECT_EQ(store().resolve_audience_count(QStringLiteral("OUTSTANDING")), 1);
}

// The reminder reaches the flat's bill payer only: the tenant of a flat the
// tenant pays for, the owner of one the owner pays for.
TEST_F(AudienceCountTest, OutstandingReachesEachOwingFlatsBillPayer)
{
    // A second tenant for A-1, next to the one from SetUp. Being primary and named by the bill
    // payer setting makes this person the payer.
    const qint64 tenant = person(QStringLiteral("Paying tenant"));
    LinkFields t;
    t.role = QStringLiteral("TENANT");
    t.is_primary = true;
    flats().assign_owner(a, tenant, t);
    flats().set_bill_payer(a, QStringLiteral("TENANT"));
    owe(a, 500);
    const std::optional<OwnerRecord> payer = reader().bill_payer_for_flat(a);
    ASSERT_TRUE(payer);
    EXPECT_EQ(payer->id, tenant);
    // One and not more: the flat's owner and its other tenant are not reminded, and the count
    // agrees with the payer the reader names.
    EXPECT_EQ(store().resolve_audience_count(QStringLiteral("OUTSTANDING")), 1);

    // Only the payer changes; the 500 posted above is still owed, so the flat stays in the
    // audience.
    flats().set_bill_payer(a, QStringLiteral("OWNER"));
    LinkFields o;
    o.is_primary = true;
    const qint64 owner = person(QStringLiteral("Paying owner"));
    flats().assign_owner(a, owner, o);
    EXPECT_EQ(reader().bill_payer_for_flat(a)->id, owner);
    // The flat now has two active owners, but the reminder goes to the primary one alone.
    EXPECT_EQ(store().resolve_audience_count(QStringLiteral("OUTSTANDING")), 1);
}

} // namespace
