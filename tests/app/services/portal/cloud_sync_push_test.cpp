// The snapshot push against the portal stand-in: the row-hash delta, the
// stores after a confirmed push, and the dues sent for each flat.

#include "app/services/portal/cloud_sync_push.h"
#include "app/services/society/society_books.h"
#include "tests/app/services/cloud_sync_fixture.h"
#include "tests/app/services/grown_society.h"
#include "core/platform/money.h"

#include <QCryptographicHash>

#include <thread>

namespace sk = settings_keys;

// Starts each push test with an activated society of two flats, a101 and a102, and two residents
// whose ids are kept. The tests edit rows in the database, call svc->push(), and then judge it by
// the body the portal recorded, the settings left behind, or dues() read directly.
class CloudSyncPush : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        // Overriding SetUp() hides the base version, and GoogleTest calls only the override, so
        // the base has to be run by hand before anything here uses the database.
        CloudSyncFixture::SetUp();
        activate_with_two_flats();
        asha = person(QStringLiteral("Asha Rao"), 0, QStringLiteral("98100 00001"), QStringLiteral("asha@example.org"));
        ravi = person(QStringLiteral("Ravi Kumar"), 0, QStringLiteral("98100 00002"));
    }
    // Needs at least one snapshot request to have reached the portal, because last() on an empty
    // list is not allowed. It gives the newest body, so a snapshot to be compared later must be
    // copied before the next push.
    QJsonObject last_snapshot() const { return bodies(QStringLiteral("/api/v1/sync/snapshot")).last(); }
    // Inserts a proforma demand straight into the table and returns its id. An invalid QVariant
    // for settled is bound as NULL, which is how a demand without a settled amount is written. The
    // counter gives each demand its own number: PF-1, PF-2 and so on.
    qint64 demand(qint64 flat, double amount, const QVariant& settled, double paid, const QString& lifecycle)
    {
        return insert(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, "
                                     "amount, settled_amount, paid_amount, doc_type, lifecycle) "
                                     "VALUES (?,?,?,?,?,?,?,'PROFORMA',?)"),
                      {cid, flat, QStringLiteral("PF-%1").arg(++demands), QStringLiteral("2025-04-01"), amount, settled,
                       paid, lifecycle});
    }
    // Works out a flat's dues directly, without a push, from the flat's open demands and its
    // ledger.
    double dues(qint64 flat) const { return cloud_sync::_outstanding_inr(*db, flat, ledger_of(flat), cid); }

    qint64 asha = 0, ravi = 0;
    int demands = 0;
};

// Three pushes in a row: the first has no baseline and sends every row, the second finds nothing
// changed, and the third sends a single flat.
TEST_F(CloudSyncPush, SecondPushSendsOnlyTheChangedRows)
{
    const QJsonObject reply = svc->push();
    EXPECT_TRUE(reply.value("ok").toBool());
    QJsonObject first = last_snapshot();
    EXPECT_EQ(ids_of(first.value("flats").toArray()), QStringList({QString::number(a101), QString::number(a102)}));
    EXPECT_EQ(ids_of(first.value("residents").toArray()).size(), 2);
    const QJsonObject resident = first.value("residents").toArray().at(0).toObject();
    // Nobody has agreed to share anything here, so both flags must go out as false even though the
    // resident has a phone number and an e-mail address on record.
    EXPECT_FALSE(resident.value("share_phone").toBool());
    EXPECT_FALSE(resident.value("share_email").toBool());
    // These three settings are empty unless a push was confirmed, so together they show that the
    // portal's reply was taken in and stored.
    EXPECT_FALSE(setting(sk::CLOUD_LAST_PUSHED_AT).isEmpty());
    EXPECT_FALSE(setting(sk::CLOUD_JOIN_CODE).isEmpty());
    EXPECT_FALSE(setting(sk::CLOUD_JOIN_TOKEN).isEmpty());
    // The join token is kept protected like the sync token.
    EXPECT_FALSE(raw_setting(sk::CLOUD_JOIN_TOKEN).contains(setting(sk::CLOUD_JOIN_TOKEN)));

    // Nothing changed: no rows, but the full id lists and the same content hash.
    svc->push();
    const QJsonObject second = last_snapshot();
    EXPECT_TRUE(second.value("flats").toArray().isEmpty());
    EXPECT_TRUE(second.value("residents").toArray().isEmpty());
    // With the row arrays empty, the id lists are the only place in this snapshot that still names
    // both flats and both residents.
    EXPECT_EQ(second.value("flat_ids").toArray().size(), 2);
    EXPECT_EQ(second.value("resident_ids").toArray().size(), 2);
    // The hash covers the whole content and not just the rows sent: this push carried no rows and
    // the first carried four, yet the two hashes agree.
    EXPECT_EQ(second.value("content_hash"), first.value("content_hash"));

    // A demand raised on A-102 changes its dues: only that flat goes again.
    demand(a102, 1000, QVariant(), 0, QStringLiteral("RAISED"));
    svc->push();
    const QJsonObject third = last_snapshot();
    EXPECT_EQ(ids_of(third.value("flats").toArray()), QStringList({QString::number(a102)}));
    // With settled NULL and nothing paid, the full amount of 1000 counts as due, on top of a
    // ledger that stands at zero.
    EXPECT_EQ(third.value("flats").toArray().at(0).toObject().value("outstanding_inr").toDouble(), 1000.0);
    EXPECT_TRUE(third.value("residents").toArray().isEmpty());
    EXPECT_NE(third.value("content_hash"), first.value("content_hash"));

    // The portal shows what it holds: the flat with its dues.
    const QJsonArray held = portal->society(slug()).value("flats").toArray();
    // The last push carried only A-102, so two flats held means that the portal merges changed
    // rows into what it has and does not replace the list.
    EXPECT_EQ(held.size(), 2);
}

// The row hashes may move forward only after the portal has confirmed a push. Otherwise a row lost
// in a failed push would count as sent and would stay out of later pushes until it changed again.
TEST_F(CloudSyncPush, AFailedPushKeepsTheBaselineAndSendsTheSameRowsAgain)
{
    svc->push();
    const QString baseline = setting(sk::CLOUD_ROW_HASHES);
    const QString pushed_at = setting(sk::CLOUD_LAST_PUSHED_AT);
    // Changes one resident behind the service's back, so exactly one row differs from the stored
    // baseline.
    exec(QStringLiteral("UPDATE rwa_owners SET name='Asha R.' WHERE id=?"), {asha});

    // The scripted 500 answers one request only; the push further down relies on getting a normal
    // reply.
    portal->script_status(QStringLiteral("/api/v1/sync/snapshot"), 500);
    try {
        svc->push();
        ADD_FAILURE();
    } catch (const CloudSyncError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Push failed: "))) << e.message().toStdString();
    }
    EXPECT_EQ(setting(sk::CLOUD_ROW_HASHES), baseline);
    EXPECT_EQ(setting(sk::CLOUD_LAST_PUSHED_AT), pushed_at);

    svc->push();
    // Ravi's row still matches the baseline and stays out, so the retry is the same delta that
    // failed and not a full resend.
    EXPECT_EQ(ids_of(last_snapshot().value("residents").toArray()), QStringList({QString::number(asha)}));
}

// Tells two kinds of 401 apart: one whose body is not JSON, which says nothing about the token,
// and one where the portal itself rejects the token.
TEST_F(CloudSyncPush, RejectedTokenAndNonJsonReplies)
{
    portal->script_malformed(QStringLiteral("/api/v1/sync/snapshot"), 401);
    // Handlers are tried in order. NotBootstrapped stands ahead of CloudSyncError so that a push
    // mistaking this reply for a rejected token fails here by type.
    try {
        svc->push();
        ADD_FAILURE();
    } catch (const NotBootstrapped&) {
        ADD_FAILURE() << "an HTML 401 is a non-JSON reply";
    } catch (const CloudSyncError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Push: non-JSON response 401"));
    }
    // From here the 401 is the portal's own answer to a revoked token, and it must surface as
    // NotBootstrapped with the text for a rejected token.
    portal->revoke_tokens(slug());
    try {
        svc->push();
        ADD_FAILURE();
    } catch (const NotBootstrapped& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(cloud_sync::TOKEN_REJECTED_TEXT));
    }
    // Neither push was confirmed, so there must be no baseline at all.
    EXPECT_TRUE(setting(sk::CLOUD_ROW_HASHES).isEmpty());
}

// Checks that pushed_at is set by what the snapshot really carried and not by the status a request
// has when the reply arrives. Request 72 changes from PENDING to REJECTED between those two
// moments.
TEST_F(CloudSyncPush, VerdictsAreStampedOnlyWhenTheirPushCarriedThem)
{
    const auto request = [this](qint64 cloud_id, const char* status) {
        insert(QStringLiteral("INSERT INTO rwa_profile_change_requests (company_id, cloud_id, status, resolved_at) "
                              "VALUES (?,?,?,?)"),
               {cid, cloud_id, QString::fromLatin1(status), QStringLiteral("2025-05-01T10:00:00")});
    };
    request(71, "APPLIED");
    request(72, "PENDING");
    // A verdict given while the push is in flight: after the snapshot was
    // built and sent, before the portal answered it.
    PortalHold held(*portal, QStringLiteral("/api/v1/sync/snapshot"));
    // Runs beside the push, which blocks on the held reply. It waits until the portal has recorded
    // the request, which proves the snapshot is already built, then commits the verdict through
    // its own connection and lets the reply go. The commit must come before release(), or the push
    // could finish before the verdict is there.
    std::thread resolve([this, &held] {
        while (portal->requests(QStringLiteral("/api/v1/sync/snapshot")).isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const Database here = Database::at_path(db->path());
        here.execute(QStringLiteral("UPDATE rwa_profile_change_requests SET status='REJECTED' WHERE cloud_id=72"));
        here.commit();
        here.close();
        held.release();
    });
    svc->push();
    resolve.join();

    // 72 was still PENDING when the snapshot was built, so only 71 went out.
    EXPECT_EQ(ids_of(last_snapshot().value("profile_resolutions").toArray(), "cloud_id"), QStringList({"71"}));
    const auto pushed_at = [this](int cloud_id) {
        return scalar(QStringLiteral("SELECT pushed_at FROM rwa_profile_change_requests WHERE cloud_id=?"), {cloud_id});
    };
    EXPECT_FALSE(pushed_at(71).isNull());
    // Stamping every resolved request at this point would mark 72 as delivered, and its verdict
    // would then never be sent.
    EXPECT_TRUE(pushed_at(72).isNull());

    // Now 72 is resolved and unstamped, so it goes, while 71 is held back by its stamp. After that
    // push both are stamped and the list is empty.
    svc->push();
    EXPECT_EQ(ids_of(last_snapshot().value("profile_resolutions").toArray(), "cloud_id"), QStringList({"72"}));
    svc->push();
    EXPECT_TRUE(last_snapshot().value("profile_resolutions").toArray().isEmpty());
}

// Follows one flat's dues step by step: ledger balance plus open demands, with zero as the floor.
TEST_F(CloudSyncPush, DuesAreLedgerPlusOpenDemandsNeverNegative)
{
    const qint64 ledger = ledger_of(a101);
    exec(QStringLiteral("UPDATE ledgers SET opening_balance=500, opening_type='Dr' WHERE id=?"), {ledger});
    EXPECT_EQ(dues(a101), 500.0);
    // A cancelled receipt must not touch the balance; counted, it would leave 500 - 200 = 300.
    post(QStringLiteral("Receipt"), QStringLiteral("2025-04-02"), {{ledger, 0, 200}}, 0, /*cancelled=*/true);
    EXPECT_EQ(dues(a101), 500.0);
    // A part payment is a receipt in the ledger and the demand's paid part:
    // it is taken off once.
    post(QStringLiteral("Receipt"), QStringLiteral("2025-04-02"), {{ledger, 0, 300}});
    // The ledger now stands at 500 - 300 = 200 and the demand adds its settled amount of 800,
    // which makes 1000. Taking the paid 300 off the demand as well would give 700, and using the
    // full amount would give 1200.
    demand(a101, 1000, 800.0, 300, QStringLiteral("RAISED"));
    EXPECT_EQ(dues(a101), 1000.0);
    // Demands written off or cancelled are no longer owed; counting either one would raise the
    // dues to 1700.
    demand(a101, 700, QVariant(), 0, QStringLiteral("WRITTEN_OFF"));
    demand(a101, 700, QVariant(), 0, QStringLiteral("CANCELLED"));
    EXPECT_EQ(dues(a101), 1000.0);
    // The ledger falls to 200 - 2000 = -1800, and with the demand of 800 the sum is -1000. Such a
    // credit is reported as 0.
    post(QStringLiteral("Receipt"), QStringLiteral("2025-04-03"), {{ledger, 0, 2000}});
    EXPECT_EQ(dues(a101), 0.0);
}

// An unreadable balance must stop the push. Taking it for zero would tell the residents that they
// owe nothing.
TEST_F(CloudSyncPush, AFailedDuesReadFailsThePushInsteadOfShowingNothingOwed)
{
    // The lines gone, and the ledger totals kept of them.
    exec(QStringLiteral("ALTER TABLE voucher_lines RENAME TO voucher_lines_away"));
    exec(QStringLiteral("ALTER TABLE ledger_total_sums RENAME TO ledger_total_sums_away"));
    // The type of the exception does not matter here. What counts is that the dues are read before
    // anything is sent, so the portal sees no request and no push time is stored.
    EXPECT_THROW(svc->push(), std::exception);
    EXPECT_TRUE(portal->requests(QStringLiteral("/api/v1/sync/snapshot")).isEmpty());
    EXPECT_TRUE(setting(sk::CLOUD_LAST_PUSHED_AT).isEmpty());
    exec(QStringLiteral("ALTER TABLE ledger_total_sums_away RENAME TO ledger_total_sums"));
    exec(QStringLiteral("ALTER TABLE voucher_lines_away RENAME TO voucher_lines"));
}

TEST_F(CloudSyncPush, InvoiceStatusAndCollectionFilters)
{
    using cloud_sync::payment_status;
    // The arguments are amount, settled amount and paid amount. With settled NULL the paid part is
    // measured against the amount: 1000 of 1000 is PAID, 400 of 1000 is PARTIAL.
    EXPECT_EQ(payment_status(1000.0, QVariant(), 1000.0), QStringLiteral("PAID"));
    EXPECT_EQ(payment_status(1000.0, QVariant(), 400.0), QStringLiteral("PARTIAL"));
    EXPECT_EQ(payment_status(1000.0, QVariant(), 0.0), QStringLiteral("OUTSTANDING"));
    // Nothing paid means OUTSTANDING even where nothing is payable. A bare test for paid >=
    // payable would read 0 >= 0 as PAID, both here and in the next case.
    EXPECT_EQ(payment_status(1000.0, 0.0, 0.0), QStringLiteral("OUTSTANDING"));
    EXPECT_EQ(payment_status(0.0, QVariant(), 0.0), QStringLiteral("OUTSTANDING"));

    demand(a101, 100, QVariant(), 0, QStringLiteral("RAISED"));
    // The cancelled demand must stay out, which leaves one invoice in the snapshot.
    demand(a101, 100, QVariant(), 0, QStringLiteral("CANCELLED"));
    // Notices live by the local calendar date, as on the notice board.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The expiry day itself still counts: a notice expiring today is sent, and one that expired
    // yesterday is not.
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    insert(QStringLiteral("INSERT INTO rwa_notices (company_id, title, expires_on) VALUES (?, 'today', ?)"), {cid, today});
    insert(QStringLiteral("INSERT INTO rwa_notices (company_id, title, expires_on) VALUES (?, 'gone', ?)"),
           {cid, yesterday});
    // Empty options are sent as an empty JSON array, so that the field always parses as JSON.
    insert(QStringLiteral("INSERT INTO rwa_polls (company_id, title, options_json) VALUES (?, 'p', '')"), {cid});
    // Only a complaint with a cloud_id is known to the portal, so the one entered at the desk gets
    // no update.
    insert(QStringLiteral("INSERT INTO rwa_complaints (company_id, title) VALUES (?, 'desk')"), {cid});
    insert(QStringLiteral("INSERT INTO rwa_complaints (company_id, title, cloud_id) VALUES (?, 'web', 9)"), {cid});
    // Stored with stray spaces and in lower case; the snapshot must carry it trimmed and in
    // capitals.
    settings().set(QString::fromLatin1(sk::SOCIETY_UNIT_TYPE), QStringLiteral("  plot "));

    svc->push();
    const QJsonObject s = last_snapshot();
    EXPECT_EQ(s.value("invoices").toArray().size(), 1);
    EXPECT_EQ(s.value("notices").toArray().size(), 1);
    EXPECT_EQ(s.value("notices").toArray().at(0).toObject().value("title").toString(), QStringLiteral("today"));
    EXPECT_EQ(s.value("polls").toArray().at(0).toObject().value("options_json").toString(), QStringLiteral("[]"));
    EXPECT_EQ(ids_of(s.value("complaint_updates").toArray(), "cloud_id"), QStringList({"9"}));
    const QJsonObject meta = s.value("society_meta").toObject();
    EXPECT_EQ(meta.value("unit_type").toString(), QStringLiteral("PLOT"));
    EXPECT_EQ(meta.value("pay_links").toString(), QString());
    EXPECT_EQ(meta.value("name").toString(), QStringLiteral("Green Park"));
}

// The hash has to depend on a row's content alone, since it is compared with one stored by an
// earlier push. Any change to the text form would make every row look changed.
TEST(CloudSyncHashes, RowHashIsCanonical)
{
    const QVariantMap a{{"desktop_id", 1}, {"name", QStringLiteral("Zo\u00EB \"Z\"")}, {"area", 1500.0},
                        {"tags", QVariantList{1, QVariant()}}};
    QVariantMap b;
    for (auto it = a.keyValueBegin(); it != a.keyValueEnd(); ++it)
        b.insert(it->first, it->second);
    EXPECT_EQ(cloud_sync::_row_hash(a), cloud_sync::_row_hash(b));
    // The text hashed: sorted keys, ", " and ": ", \u escapes, 1500.0.
    const QByteArray text = R"({"area": 1500.0, "desktop_id": 1, "name": "Zo\u00eb \"Z\"", "tags": [1, null]})";
    // Computes the expected value on its own, as lower-case hex of the SHA-256. In the raw literal
    // the escape for the accented letter stays as six plain characters, and those are what is
    // hashed.
    EXPECT_EQ(cloud_sync::_row_hash(a),
              QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    b.insert("area", 1500.5);
    EXPECT_NE(cloud_sync::_row_hash(a), cloud_sync::_row_hash(b));

    // Row 1 matches its stored hash and is left out, row 2 has no stored hash and counts as
    // changed, and id 3 is in the baseline but no longer among the rows.
    const auto [changed, hashes] = cloud_sync::_delta_filter({a, QVariantMap{{"desktop_id", 2}}},
                                                              {{"1", cloud_sync::_row_hash(a)}, {"3", "old"}});
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).toMap().value("desktop_id").toInt(), 2);
    // The returned hashes describe the current rows only: 1 is kept though it was not sent, and 3
    // is gone.
    EXPECT_EQ(hashes.keys(), QStringList({"1", "2"}));
}

// Books grown through the billing run under accrual billing, then pushed: a
// tax invoice is paid through its bill (a receipt set against it, an advance
// the run set off against it), never through its own paid column.
class CloudSyncPushGrownBooks : public TempEnvTest {};

// Compares the status sent for each tax invoice with the open bill of the same voucher, on books
// large enough to hold paid, part-paid and unpaid bills.
TEST_F(CloudSyncPushGrownBooks, EachTaxInvoiceGoesOutAsPaidAsItsBill)
{
    society_books::install();
    save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key-grown"));
    GrownSocietyOptions options;
    options.accrual_months = 4;
    options.proforma_months = 0;
    const std::unique_ptr<GrownSociety> s =
        GrownSociety::grow(Database::at_path(env.path(QStringLiteral("grown.db"))), options);
    PortalStandIn portal;
    CloudSyncService svc(test_session(s->db, s->company_id));
    // The order matters: setting the address and registering both need an actor who may edit
    // settings, and a push needs the token that registering stores.
    svc.act_for(test_system_actor());
    svc.set_server_url(portal.base_url());
    svc.bootstrap();
    svc.push();
    const QJsonArray sent = portal.requests(QStringLiteral("/api/v1/sync/snapshot"))
                                .last()
                                .toObject()
                                .value(QStringLiteral("json"))
                                .toObject()
                                .value(QStringLiteral("invoices"))
                                .toArray();

    // What Bill-wise Outstanding shows of each flat's bills, by voucher.
    QHash<qint64, OpenBill> open;
    // Bills without a voucher cannot be matched to an invoice and are skipped.
    for (const GrownSociety::Flat& f : s->flats)
        for (const OpenBill& b : s->open_bills_of(f.id))
            if (b.voucher_id)
                open.insert(*b.voucher_id, b);
    // A voucher missing from the open bills has nothing pending and is PAID. Otherwise a bill of
    // 1000 with 400 pending is PARTIAL, and with 1000 pending OUTSTANDING. Comparing in cents
    // keeps a tiny floating-point difference from looking like a part payment.
    const auto expected = [&](qint64 voucher_id) {
        if (!open.contains(voucher_id))
            return QStringLiteral("PAID");
        const OpenBill& b = open.value(voucher_id);
        return to_cents(b.pending_amount) < to_cents(b.bill_amount) ? QStringLiteral("PARTIAL")
                                                                     : QStringLiteral("OUTSTANDING");
    };
    const qint64 ahead = s->flats.at(9).id; // pays three months at a time
    // The snapshot names an invoice by its desktop_id and the open bills go by voucher, so this
    // map joins the two.
    QHash<qint64, qint64> voucher_of;
    for (const Row& r : s->db.execute(QStringLiteral("SELECT id, voucher_id FROM rwa_invoices WHERE company_id = ? "
                                                     "AND doc_type = 'TAX_INVOICE'"),
                                      {s->company_id})
                            .rows())
        voucher_of.insert(r.integer(u"id"), r.integer(u"voucher_id"));

    // This is the first push, so no invoice is held back as unchanged: one for each flat in each
    // of the four months.
    ASSERT_EQ(sent.size(), s->flats.size() * options.accrual_months);
    QSet<QString> seen;
    int ahead_paid = 0;
    for (const QJsonValue& v : sent) {
        const QJsonObject inv = v.toObject();
        const qint64 id = inv.value(QStringLiteral("desktop_id")).toInteger();
        // Stops at an unknown id, because value() would return voucher 0 for it and the expected
        // status would wrongly come out as PAID.
        ASSERT_TRUE(voucher_of.contains(id));
        const QString status = inv.value(QStringLiteral("status")).toString();
        EXPECT_EQ(status.toStdString(), expected(voucher_of.value(id)).toStdString())
            << inv.value(QStringLiteral("invoice_number")).toString().toStdString();
        seen << status;
        // After its first month the flat paying ahead is billed against its advance.
        if (inv.value(QStringLiteral("flat_desktop_id")).toInteger() == ahead && status == QLatin1String("PAID"))
            ++ahead_paid;
    }
    EXPECT_GE(ahead_paid, options.accrual_months - 1);
    // Guards the loop above: had all invoices shared one status, it could pass without trying the
    // other two.
    EXPECT_EQ(seen, QSet<QString>({QStringLiteral("PAID"), QStringLiteral("PARTIAL"), QStringLiteral("OUTSTANDING")}));
}
