// What approving a sign-up does in the member register: exactly what the
// committee was shown, with the flat checked against its label, a present
// primary owner or tenant replaced only when named and confirmed, and the
// corrected details taken as they were decided.

#include "app/services/users/auth.h"
#include "app/services/portal/signup_decisions.h"
#include "tests/app/services/cloud_sync_fixture.h"
#include "tests/app/acting_users.h"

// Runs sign-ups through the two steps of an approval on a society activated with two flats.
// Preparing checks a portal record and returns what the committee is shown, with notes and any
// member to be replaced; applying takes that object and writes the member and the flat link. The
// register can change between the two steps, so several tests alter it there and expect the
// outcome "review" and no link in place of a write based on old facts. Invalid details and missing
// permission raise a UserError.
class SignupDecisions : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        activate_with_two_flats();
    }
    // Builds a pending sign-up as the portal would list it. The extra members are copied last and
    // replace the defaults, so a test can even swap the numeric flat id for a string.
    QJsonObject item(const QString& name, const QString& phone, const QString& flat_label, qint64 flat_id,
                     const QJsonObject& extra = {}) const
    {
        QJsonObject o;
        o["id"] = ++next_id;
        o["status"] = "PENDING";
        o["submitted_name"] = name;
        o["submitted_phone"] = phone;
        o["submitted_email"] = "asha@example.com";
        o["flat_label"] = flat_label;
        o["flat_desktop_id"] = flat_id;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o[it.key()] = it.value();
        return o;
    }
    SignupDecisionService decisions() const { return SignupDecisionService(test_session(*db, cid)).acting_for(test_admin_actor()); }
    qint64 members() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_owners WHERE company_id=?"), {cid}); }
    // Mutable because item() is const. The first record gets 101, and each further one in the same
    // test gets a new id, so it is not taken for a claim already handled.
    mutable qint64 next_id = 100;
};

TEST_F(SignupDecisions, AFlatIdMustBeThatOfTheLabelShown)
{
    // Three ids that do not fit the label: another flat's id, an id no flat has, and text where a
    // number belongs. Each is refused before anything can be applied.
    EXPECT_THROW(decisions().prepare(item("Asha", "9810000001", "A-101", a102)), UserError);
    EXPECT_THROW(decisions().prepare(item("Asha", "9810000001", "A-101", 99999)), UserError);
    EXPECT_THROW(decisions().prepare(item("Asha", "9810000001", "A-101", 0, {{"flat_desktop_id", "A-101"}})), UserError);
    // The label is compared without regard to case or outer spaces. With no role given the claim
    // becomes OWNER, and an empty flat and an unknown phone give no notes.
    const SignupApproval ok = decisions().prepare(item("Asha", "9810000001", " a-101 ", a101));
    EXPECT_EQ(ok.claim.flat_desktop_id.toLongLong(), a101);
    EXPECT_EQ(ok.claim.role, "OWNER");
    EXPECT_TRUE(ok.notes.isEmpty());
}

TEST_F(SignupDecisions, ApprovingAddsTheMemberOnceAndThePullLeavesItAlone)
{
    QJsonObject it = item("Asha Rao", "98100 00001", "A-101", a101, {{"role_label", "tenant"}});
    // The record takes over the portal's own id, so that the later import can recognise the claim
    // as the one applied here.
    it["id"] = portal->add_claim(slug(), it);
    const ClaimResult r = decisions().apply(decisions().prepare(it));
    ASSERT_EQ(r.outcome, ClaimResult::Outcome::linked);
    EXPECT_EQ(flat_column(a101, "primary_tenant_id").toLongLong(), *r.member_id);

    it["status"] = "APPROVED";
    portal->add_claim(slug(), it);
    // The claim now comes back as approved. The import must return 0 and leave one member;
    // otherwise each approval would add the person a second time.
    EXPECT_EQ(svc->materialise_approved_pendings(), 0);
    EXPECT_EQ(members(), 1);
}

TEST_F(SignupDecisions, APresentPrimaryOwnerIsReplacedOnlyWhenNamedAndConfirmed)
{
    const qint64 deed = person(QStringLiteral("Deed Holder"), 0, QStringLiteral("98100 00005"));
    flats().set_primary_owner(a101, deed);

    const SignupApproval shown = decisions().prepare(item("Asha Rao", "98100 00001", "A-101", a101));
    // The approval names the member who would lose the place. Applying depends on this id, not
    // just on the place being taken.
    ASSERT_EQ(shown.replaced_id, deed);
    ASSERT_EQ(shown.notes.size(), 1);
    EXPECT_TRUE(shown.notes.front().contains("Deed Holder")) << shown.notes.front().toStdString();

    // The pull's own import of an approved claim never takes the place.
    QJsonObject elsewhere = item("Bina Shah", "98100 00002", "A-101", a101);
    elsewhere["status"] = "APPROVED";
    portal->add_claim(slug(), elsewhere);
    EXPECT_EQ(svc->materialise_approved_pendings(), 0);
    EXPECT_EQ(flat_column(a101, "primary_owner_id").toLongLong(), deed);

    // Someone else took the place after the committee confirmed: not replaced.
    const qint64 other = person(QStringLiteral("Late Comer"), 0, QStringLiteral("98100 00006"));
    flats().set_primary_owner(a101, other);
    // The approval still names the deed holder, but the place now belongs to someone else.
    // Applying compares the two and hands the case to review without raising an error.
    EXPECT_EQ(decisions().apply(shown).outcome, ClaimResult::Outcome::review);
    EXPECT_EQ(flat_column(a101, "primary_owner_id").toLongLong(), other);

    // Confirmed as shown, for a sign-up not dealt with before.
    flats().set_primary_owner(a101, deed);
    SignupApproval again = shown;
    // Only the claim id is new. The replaced member is still the deed holder, who is primary owner
    // again, so the confirmation holds and the place changes hands.
    again.claim_id = 999;
    const ClaimResult r = decisions().apply(again);
    ASSERT_EQ(r.outcome, ClaimResult::Outcome::linked);
    EXPECT_EQ(flat_column(a101, "primary_owner_id").toLongLong(), *r.member_id);
}

TEST_F(SignupDecisions, APhoneMatchIsShownAndLinksThatMember)
{
    const qint64 asha = person(QStringLiteral("Asha Rao"), 0, QStringLiteral("+91 98100 00001"));
    // "+91 98100 00001" and "9810000001" count as the same number, and the names are compared
    // without regard to case, so this is the same person.
    const SignupApproval same = decisions().prepare(item("asha rao", "9810000001", "A-102", a102));
    EXPECT_EQ(same.phone_member_id, asha);
    ASSERT_EQ(same.notes.size(), 1);
    EXPECT_TRUE(same.notes.front().contains("Asha Rao"));
    EXPECT_EQ(*decisions().apply(same).member_id, asha);
    EXPECT_EQ(flat_column(a102, "primary_owner_id").toLongLong(), asha);
    // Still one member: the flat was linked to the existing record and no second one was added.
    EXPECT_EQ(members(), 1);

    const SignupApproval other = decisions().prepare(item("Mallory", "98100-00001", "A-101", a101));
    ASSERT_EQ(other.notes.size(), 1);
    EXPECT_TRUE(other.notes.front().contains("whose name differs"));
    // Same number, different name: the note warns the committee, and even a confirmed approval
    // links nobody and goes to review.
    EXPECT_EQ(decisions().apply(other).outcome, ClaimResult::Outcome::review);
    EXPECT_TRUE(flat_column(a101, "primary_owner_id").isNull());

    // A member given that number after the committee confirmed: nothing linked.
    const SignupApproval fresh = decisions().prepare(item("Chitra", "98100 00003", "A-101", a101));
    person(QStringLiteral("Chitra Other"), 0, QStringLiteral("9810000003"));
    EXPECT_EQ(decisions().apply(fresh).outcome, ClaimResult::Outcome::review);
    EXPECT_TRUE(flat_column(a101, "primary_owner_id").isNull());
}

TEST_F(SignupDecisions, CorrectedDetailsAreTakenExactlyAndFamilyStaysFamily)
{
    // Outer spaces go but the space inside the phone number stays. The empty email removes the
    // submitted address, and TENANT takes precedence over the default role.
    const EditedSignup edited{" Asha R. Rao ", " 98100 00009 ", "", "TENANT"};
    const ClaimResult r = decisions().apply(decisions().prepare(item("Asha", "98100 00001", "A-101", a101), edited));
    ASSERT_EQ(r.outcome, ClaimResult::Outcome::linked);
    const auto m = owners().get_owner(*r.member_id);
    EXPECT_EQ(m->name, "Asha R. Rao");
    EXPECT_EQ(m->primary_phone, "98100 00009");
    EXPECT_TRUE(m->email.isNull());
    EXPECT_EQ(flat_column(a101, "primary_tenant_id").toLongLong(), *r.member_id);

    const qint64 owner = person(QStringLiteral("Owner"), 0, QStringLiteral("98100 00050"));
    flats().set_primary_owner(a102, owner);
    const QJsonObject kid = item("Kid", "98100 00010", "A-102", a102,
                                 {{"pending_kind", "sub_account"}, {"family_relation", "Son"}});
    // The edited role says OWNER, but a sub-account remains FAMILY. It does not compete for the
    // primary place, so the present owner causes no note and keeps the flat.
    const SignupApproval fam = decisions().prepare(kid, EditedSignup{"Kid Rao", "98100 00010", "", "OWNER"});
    EXPECT_EQ(fam.claim.role, "FAMILY");
    EXPECT_TRUE(fam.notes.isEmpty());
    EXPECT_EQ(decisions().apply(fam).outcome, ClaimResult::Outcome::linked);
    EXPECT_EQ(flat_column(a102, "primary_owner_id").toLongLong(), owner);
    EXPECT_EQ(scalar(QStringLiteral("SELECT family_relation FROM rwa_flat_owners WHERE role='FAMILY'")).toString(), "Son");

    // Corrected details are checked as well: a blank name, or a phone such as "none", is refused
    // already when preparing.
    EXPECT_THROW(decisions().prepare(kid, EditedSignup{"  ", "98100 00010", "", "OWNER"}), UserError);
    EXPECT_THROW(decisions().prepare(kid, EditedSignup{"Kid", "none", "", "OWNER"}), UserError);
}

TEST_F(SignupDecisions, ApplyingNeedsTheMembersPermission)
{
    // Prepared by an administrator on purpose: applying checks the actor who applies, not the one
    // who prepared.
    const SignupApproval a = decisions().prepare(item("Asha Rao", "98100 00001", "A-101", a101));
    const Actor viewer{7, QStringLiteral("viewer"), {QStringLiteral("view_reports")}};
    EXPECT_THROW(decisions().acting_for(viewer).apply(a), UserError);
    EXPECT_EQ(members(), 0);
    const Actor secretary{8, QStringLiteral("sec"), {QString::fromLatin1(auth::EDIT_MEMBERS)}};
    // The single permission to edit members is enough. The same approval still works after the
    // refused attempt, so that attempt did not mark the claim as handled.
    EXPECT_EQ(decisions().acting_for(secretary).apply(a).outcome, ClaimResult::Outcome::linked);
}
