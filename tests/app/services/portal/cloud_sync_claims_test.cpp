// Approved self-claims from the portal stand-in become members, each claim
// once; a claim that would take over another person's record waits for review.

#include "app/services/portal/cloud_sync_claims.h"
#include "tests/app/services/cloud_sync_fixture.h"
#include "tests/support/log_capture.h"

class CloudSyncClaims : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        activate_with_two_flats();
    }
    // `extra` is copied first and the named arguments are written over it, so it can add keys but
    // cannot change these five. A null flat is sent as JSON null, which makes a claim without a
    // flat.
    qint64 claim(const QString& name, const QString& phone, const QVariant& flat, const QString& role = "OWNER",
                 const QString& status = "APPROVED", const QJsonObject& extra = {})
    {
        QJsonObject c = extra;
        c["status"] = status;
        c["submitted_name"] = name;
        c["submitted_phone"] = phone;
        c["role_label"] = role;
        c["flat_desktop_id"] = QJsonValue::fromVariant(flat);
        return portal->add_claim(slug(), c);
    }
    qint64 members() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_owners WHERE company_id=?"), {cid}); }
    QString outcome(qint64 claim_id) const
    {
        return scalar(QStringLiteral("SELECT outcome FROM rwa_cloud_claims WHERE company_id=? AND claim_id=?"),
                      {cid, claim_id})
            .toString();
    }
};

TEST_F(CloudSyncClaims, AnApprovedClaimIsAppliedOnce)
{
    const qint64 id = claim(QStringLiteral("Asha Rao"), QStringLiteral("+91 98100 00001"), a101);
    // Still pending, so it must add neither to the count of 1 nor to the members.
    claim(QStringLiteral("Pending Person"), QStringLiteral("98100 00009"), a102, "OWNER", "PENDING");
    EXPECT_EQ(svc->materialise_approved_pendings(), 1);
    const qint64 member = flat_column(a101, "primary_owner_id").toLongLong();
    ASSERT_NE(member, 0);
    EXPECT_EQ(outcome(id), QStringLiteral("APPLIED"));

    // The committee makes someone else primary owner; the next pull does not undo it.
    const qint64 other_owner = person(QStringLiteral("Deed Holder"), 0, QStringLiteral("98100 00005"));
    flats().set_primary_owner(a101, other_owner);
    EXPECT_EQ(svc->materialise_approved_pendings(), 0);
    EXPECT_EQ(flat_column(a101, "primary_owner_id").toLongLong(), other_owner);
    // The two are Asha Rao and Deed Holder; the second run created nobody.
    EXPECT_EQ(members(), 2);
}

TEST_F(CloudSyncClaims, APhoneOfAnotherPersonIsQueuedForReview)
{
    // All the phones in this test are spelled differently but share one key: "098100 00001" has
    // eleven digits, and the last ten are 9810000001.
    const qint64 asha = person(QStringLiteral("Asha Rao"), 0, QStringLiteral("098100 00001"));
    flats().set_primary_owner(a102, asha);
    // Another name on Asha's phone must not become a member or take the flat.
    const qint64 impostor = claim(QStringLiteral("Mallory"), QStringLiteral("98100 00001"), a101);
    // The name is close to Asha's, but she holds a102 and the claim asks for a101, so it waits as
    // well.
    const qint64 elsewhere = claim(QStringLiteral("asha  RAO"), QStringLiteral("98100-00001"), a101);
    // Same person, same phone and the flat she already holds: applied to her existing row, which
    // is why the member count stays at 1.
    const qint64 same = claim(QStringLiteral("Asha Rao"), QStringLiteral("9810000001"), a102, "OWNER");

    EXPECT_EQ(svc->materialise_approved_pendings(), 1);
    EXPECT_EQ(outcome(impostor), QStringLiteral("REVIEW"));
    EXPECT_EQ(outcome(elsewhere), QStringLiteral("REVIEW"));
    EXPECT_EQ(outcome(same), QStringLiteral("APPLIED"));
    EXPECT_TRUE(flat_column(a101, "primary_owner_id").isNull());
    EXPECT_EQ(members(), 1);
}

TEST_F(CloudSyncClaims, AClaimWithoutDigitsIsRefused)
{
    const qint64 id = claim(QStringLiteral("No Phone"), QStringLiteral("call me"), a101);
    EXPECT_EQ(svc->materialise_approved_pendings(), 0);
    // The second run shows that a refused claim stays refused and is not counted later.
    EXPECT_EQ(svc->materialise_approved_pendings(), 0);
    EXPECT_EQ(members(), 0);
    EXPECT_EQ(outcome(id), QStringLiteral("REFUSED"));
    // The direct call follows the same rule: "--" holds no digit, so there is no key to match a
    // person by.
    EXPECT_EQ(svc->upsert_local_member({QStringLiteral("X"), QStringLiteral("--")}).outcome,
              ClaimResult::Outcome::refused);
}

TEST_F(CloudSyncClaims, RolesAndLinks)
{
    // The role label is given in lower case and still fills the primary tenant.
    claim(QStringLiteral("Tara Tenant"), QStringLiteral("98100 00011"), a101, "tenant");
    // The SUB_ACCOUNT kind outweighs the OWNER label, so the link is stored as FAMILY. The
    // relation of 40 letters is cut to 32.
    claim(QStringLiteral("Kid Family"), QStringLiteral("98100 00012"), a101, "OWNER", "APPROVED",
          {{"pending_kind", "SUB_ACCOUNT"}, {"family_relation", QString(40, QLatin1Char('r'))}});
    claim(QStringLiteral("No Flat"), QStringLiteral("98100 00013"), QVariant());
    LogCapture logs;
    claim(QStringLiteral("Bad Flat"), QStringLiteral("98100 00014"), 99999);
    // All four count as applied. A missing or unknown flat costs only the link, not the member,
    // and the unknown one leaves a log line.
    EXPECT_EQ(svc->materialise_approved_pendings(), 4);
    EXPECT_NE(flat_column(a101, "primary_tenant_id").toLongLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT family_relation FROM rwa_flat_owners WHERE role='FAMILY'")).toString(),
              QString(32, QLatin1Char('r')));
    EXPECT_EQ(members(), 4);
    EXPECT_TRUE(logs.all().contains(QStringLiteral("link flat 99999 -> owner"))) << logs.all().toStdString();
}

TEST_F(CloudSyncClaims, TheClaimListIsReadPageByPage)
{
    // A full first page of claims not yet approved, the approved one on page two.
    for (int i = 0; i < cloud_sync::CLAIM_PAGE_SIZE; ++i)
        portal->add_claim(slug(), {{"status", "PENDING"}, {"submitted_name", "P"}});
    claim(QStringLiteral("Late Approval"), QStringLiteral("98100 00077"), a102);
    EXPECT_EQ(svc->materialise_approved_pendings(), 1);
    QStringList offsets;
    for (const QJsonValue& v : portal->requests(QStringLiteral("/api/v1/pending")))
        offsets << v.toObject().value("query").toObject().value("offset").toString();
    // With 500 pending claims ahead of it, the approved one is record 501 and sits at offset 500.
    // The literal fixes the page size, so changing CLAIM_PAGE_SIZE means changing this list too.
    EXPECT_EQ(offsets, QStringList({"0", "500"}));
}

TEST_F(CloudSyncClaims, AFailingClaimListCountsNothing)
{
    claim(QStringLiteral("Asha Rao"), QStringLiteral("98100 00001"), a101);
    // Three bad replies, two results: an error status and a bare null both count as nothing, while
    // an object whose items is not a list throws.
    portal->script_status(QStringLiteral("/api/v1/pending"), 500);
    EXPECT_EQ(svc->materialise_approved_pendings(), 0);
    EXPECT_EQ(members(), 0);
    PortalScript s;
    s.path = QStringLiteral("/api/v1/pending");
    s.body = QByteArray("null");
    portal->script(s);
    EXPECT_EQ(svc->materialise_approved_pendings(), 0);
    s.body = QByteArray(R"({"items": 3})");
    portal->script(s);
    EXPECT_THROW(svc->materialise_approved_pendings(), CloudSyncError);
}

TEST(CloudSyncPhoneKey, LastTenDigitsOfAnyScript)
{
    EXPECT_EQ(cloud_sync::phone_key(QStringLiteral("+91 98100 00001")), QStringLiteral("9810000001"));
    EXPECT_EQ(cloud_sync::phone_key(QStringLiteral("098100-00001")), QStringLiteral("9810000001"));
    // Digits of another script count as digits and are kept as they are, not turned into ASCII. A
    // number shorter than ten digits is kept whole.
    EXPECT_EQ(cloud_sync::phone_key(QStringLiteral("\u0967\u0968\u0969")), QStringLiteral("\u0967\u0968\u0969"));
    EXPECT_EQ(cloud_sync::phone_key(QString()), QString());
}
