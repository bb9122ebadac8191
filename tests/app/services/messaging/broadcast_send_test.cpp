// Broadcast delivery against the local SMTP and SMS stand-ins: the roster,
// the delivery log, the counts and the stamp, and how a run that cannot start
// or stops half-way leaves the books of who was reached.

#include "app/services/users/auth.h"
#include "app/services/messaging/broadcast_send.h"
#include "app/services/users/settings.h"
#include "app/services/messaging/sms_sender.h"
#include "app/services/messaging/smtp_sender.h"
#include "tests/app/services/register_fixture.h"
#include "tests/support/http_standin.h"
#include "tests/support/log_capture.h"
#include "tests/support/smtp_standin.h"
#include "tests/app/acting_users.h"

#include <httplib.h>

#include <QDateTime>
#include <QMap>
#include <QSet>

#include <mutex>
#include <thread>

namespace sk = settings_keys;

namespace {

// An accepted SMS is told by "return": true in the body, not by the HTTP status: the refusal used
// further down also comes with status 200, but with "return": false.
const QByteArray GATEWAY_OK = R"({"return": true, "request_id": "r1", "message": ["SMS sent successfully."]})";

class BroadcastSendTest : public RegisterFixture {
protected:
    void TearDown() override
    {
        SMTPSender::set_test_ca_file({});
        Fast2SMSSender::set_test_endpoint({});
    }

    // The three services act as the admin. A test that needs another role calls acting_for again
    // on the result, as the auditor case does.
    BroadcastsService store() const { return BroadcastsService(test_session(*db, cid)).acting_for(test_admin_actor()); }
    BroadcastSendService sender() const { return BroadcastSendService(test_session(*db, cid)).acting_for(test_admin_actor()); }
    SettingsService settings() const { return SettingsService(test_session(*db, cid)).acting_for(test_admin_actor()); }

    // Gives the new person a flat of their own (F-1, F-2 and so on), so the roster comes out in
    // the order in which the members were added. Several tests compare names and statuses in that
    // order. An empty phone or email stands for a contact that is not on record.
    qint64 member(const QString& name, const QString& phone, const QString& email, const QString& role = "OWNER")
    {
        const qint64 flat = add_flat(QStringLiteral("F-%1").arg(++flat_no));
        const qint64 id = person(name, 0, phone, email);
        LinkFields f;
        f.role = role;
        flats().assign_owner(flat, id, f);
        return id;
    }
    // Goes through the store's own add, so the channel may be in lower case, and an empty one is
    // stored as NONE. Returns the broadcast id.
    qint64 broadcast(const QString& channel, const QString& audience = QStringLiteral("ALL"))
    {
        return store().add({QStringLiteral("Water tank cleaning"), QStringLiteral("Sunday 9 to 1, no water."),
                            channel, audience});
    }
    // The path appended here must match the route registered by the hand-written server in
    // NoTransactionIsHeldWhileAMessageIsOnTheWire.
    void use_sms_gateway(const QString& origin)
    {
        settings().set(QLatin1String(sk::SMS_API_KEY), QStringLiteral("gateway-key"));
        Fast2SMSSender::set_test_endpoint(origin + QStringLiteral("/dev/bulkV2"));
    }
    // Pass the same options the server was built with, since the user and password come from them.
    // A non-empty password replaces the right one, which is how a refused login is brought about.
    void use_smtp(const SmtpStandin& server, const SmtpStandinOptions& opts, const QString& password = {})
    {
        SMTPSender::set_test_ca_file(server.ca_file());
        settings().set_many({{QLatin1String(sk::SMTP_HOST), QStringLiteral("127.0.0.1")},
                             {QLatin1String(sk::SMTP_PORT), server.port()},
                             {QLatin1String(sk::SMTP_USE_SSL), QStringLiteral("1")},
                             {QLatin1String(sk::SMTP_USER), opts.user},
                             {QLatin1String(sk::SMTP_PASSWORD), password.isEmpty() ? opts.password : password},
                             {QLatin1String(sk::SMTP_FROM_NAME), QStringLiteral("Green Park RWA")},
                             {QLatin1String(sk::SMTP_FROM_EMAIL), QStringLiteral("office@greenpark.example")}});
    }
    // Ordered by id, that is by insertion: rows of an earlier send come first, followed by those
    // of later runs in roster order.
    QStringList statuses(qint64 bid) const
    {
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT status FROM rwa_broadcast_recipients WHERE "
                                                       "broadcast_id = ? ORDER BY id"),
                                        {bid})
                                 .rows())
            out << r.text(u"status");
        return out;
    }
    // A log and a stamp from an earlier send.
    void earlier_send(qint64 bid)
    {
        // The row has no owner_id, so it belongs to no member: a later run still goes to the whole
        // roster, and queries can leave the row out with owner_id IS NOT NULL.
        exec(QStringLiteral("INSERT INTO rwa_broadcast_recipients (broadcast_id, channel, address, status) "
                            "VALUES (?, 'SMS', '9000000000', 'SENT')"),
             {bid});
        // A fixed past time, so that a test can tell a kept stamp from a new one by comparing the
        // text.
        exec(QStringLiteral("UPDATE rwa_broadcasts SET sent_at = '2026-01-01T08:00:00', sent_count = 1 WHERE id = ?"),
             {bid});
    }

    // Raised before use, so the first flat is F-1. It keeps the flat numbers distinct within one
    // test.
    int flat_no = 0;
};

TEST_F(BroadcastSendTest, RosterReachesEachActiveMemberOnceThroughTheLowestFlat)
{
    const qint64 f1 = add_flat(QStringLiteral("A-1"));
    const qint64 f2 = add_flat(QStringLiteral("A-2"));
    const qint64 both = person(QStringLiteral("Two flats"), 0, {}, QStringLiteral("two@example.org"));
    // The higher flat is linked first on purpose: if the first link decided instead of the lowest
    // flat, flat_id would come out as A-2.
    flats().assign_owner(f2, both, {});
    flats().assign_owner(f1, both, {});
    const qint64 family = person(QStringLiteral("Family"));
    LinkFields fam;
    fam.role = QStringLiteral("FAMILY");
    flats().assign_owner(f2, family, fam);

    const QVector<Recipient> all = sender().resolve_recipients(QStringLiteral("all"));
    // Three links but two people: the member with two flats appears once, under A-1, and so stands
    // ahead of the family member in A-2.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].owner_id, both);
    EXPECT_EQ(all[0].flat_id, f1);
    EXPECT_EQ(all[0].email, QStringLiteral("two@example.org"));
    EXPECT_EQ(all[1].owner_id, family);
    // The FAMILY link does not count as an owner, which leaves the member with two flats.
    EXPECT_EQ(sender().resolve_recipients(QStringLiteral("OWNERS")).size(), 1);
    // Both members are linked to A-2, so choosing that flat finds the one who is listed under A-1
    // in the full roster as well.
    EXPECT_EQ(sender().resolve_recipients(QStringLiteral("SELECTED"), QString::number(f2)).size(), 2);
    // Neither "x" nor the blank part is a flat id. A selection without a usable id reaches nobody;
    // it does not fall back to everyone.
    EXPECT_TRUE(sender().resolve_recipients(QStringLiteral("SELECTED"), QStringLiteral("x, ")).isEmpty());
    // No bill has been posted in this test, so no flat owes anything.
    EXPECT_TRUE(sender().resolve_recipients(QStringLiteral("OUTSTANDING")).isEmpty());
}

// Fifty members by e-mail: two addresses that are no addresses, and the
// server drops the connection once in the middle of the run.
TEST_F(BroadcastSendTest, EmailToFiftyWithTwoBadAddressesAndADroppedConnection)
{
    SmtpStandinOptions opts;
    // One drop, at the 20th MAIL FROM the server sees. The retry on a new connection gets through,
    // so it costs no member the message.
    opts.drop_on_mail_from = 20;
    SmtpStandin server(opts);
    use_smtp(server, opts);
    QStringList bad = {QStringLiteral("flat 12 at example.org"), QStringLiteral("a@b@example.org")};
    for (int i = 1; i <= 50; ++i) {
        // Members 7 and 33 get the unusable addresses, which leaves 48 that can be delivered.
        const QString email = i == 7 ? bad[0] : i == 33 ? bad[1] : QStringLiteral("member%1@example.org").arg(i);
        member(QStringLiteral("Member %1").arg(i), {}, email);
    }
    const qint64 bid = broadcast(QStringLiteral("EMAIL"));
    // The earlier row and stamp are there to show that a new run adds to the log but replaces the
    // stamp and the count.
    earlier_send(bid);

    QList<int> progress;
    // The callback runs once per member, failures included, and is given the running position and
    // the size of the roster.
    const SendResult r = sender().send(bid, [&](int done, int total, const QString&) {
        EXPECT_EQ(total, 50);
        progress << done;
    });

    EXPECT_EQ(progress.size(), 50);
    EXPECT_EQ(progress.last(), 50);
    // The total adds up the outcomes: 48 sent, 2 failed and none skipped make 50.
    EXPECT_EQ(r.total(), 50);
    EXPECT_EQ(r.skipped, 0);
    // The message in hand when the line dropped goes out on the new connection.
    EXPECT_EQ(r.sent, 48);
    EXPECT_EQ(r.failed, 2);
    // One line per failure, opening with the member's name so that the user knows whom to correct.
    EXPECT_EQ(r.errors.size(), r.failed);
    EXPECT_TRUE(r.errors.filter(QStringLiteral("Member 7: ")).size() == 1);
    EXPECT_TRUE(r.errors.filter(QStringLiteral("Member 33: ")).size() == 1);
    EXPECT_EQ(server.sessions(), 2); // one reconnect, not one per message

    // The earlier send's row stays; this run adds one final row per member,
    // none left PENDING.
    const QStringList log = statuses(bid);
    // 1 row from the earlier send plus 50 from this run. The retry after the dropped line adds no
    // row of its own.
    EXPECT_EQ(log.size(), 51);
    // 48 from this run and 1 from the earlier send make 49.
    EXPECT_EQ(log.count(QStringLiteral("SENT")), r.sent + 1);
    EXPECT_EQ(log.count(QStringLiteral("FAILED")), r.failed);
    EXPECT_EQ(log.count(QStringLiteral("PENDING")), 0);
    // A rejected address is logged as it was entered, together with a reason.
    for (const QString& b : bad)
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients WHERE address = ? AND "
                                       "status = 'FAILED' AND error <> ''"),
                        {b}),
                  1);

    // What the server accepted is exactly what the log calls sent.
    QSet<QString> delivered;
    // Sets compare who was reached, not how often; deliveries() in the resend tests counts
    // repeats. Both sides are put in lower case so that spelling cannot make them differ.
    for (const SmtpStandinMessage& m : server.messages())
        for (const QString& to : m.rcpt_to)
            delivered.insert(to.toLower());
    QSet<QString> logged;
    // The owner_id condition leaves out the row of earlier_send, whose address is a phone number
    // the mail server never saw.
    for (const Row& row : db->execute(QStringLiteral("SELECT address FROM rwa_broadcast_recipients WHERE "
                                                     "broadcast_id = ? AND status = 'SENT' AND owner_id IS NOT NULL"),
                                      {bid})
                              .rows())
        logged.insert(row.text(u"address").toLower());
    EXPECT_EQ(delivered, logged);
    // The address with two @ signs is turned down before anything about it goes to the server.
    EXPECT_FALSE(server.commands().join('\n').contains(QStringLiteral("a@b@example.org")));

    const BroadcastRecord b = *store().get(bid);
    // The count becomes 48, not 49: the earlier row has no member, so it adds nobody.
    EXPECT_EQ(b.sent_count, r.sent);
    EXPECT_NE(b.sent_at, QStringLiteral("2026-01-01T08:00:00"));
    EXPECT_TRUE(QDateTime::fromString(b.sent_at, Qt::ISODate).isValid());
    // 19 characters is the form 2026-01-01T08:00:00, without milliseconds or a zone suffix.
    EXPECT_EQ(b.sent_at.size(), 19);
}

TEST_F(BroadcastSendTest, SmsRunLogsEveryOutcomeAndStampsTheSentCount)
{
    // Three replies are enough for five members: Chetan's number is refused and Dev has none, so
    // neither leads to a request, and the third reply falls to Esha.
    HttpStandin gateway;
    gateway.reply(200, GATEWAY_OK);
    gateway.reply(200, GATEWAY_OK);
    gateway.reply(200, R"({"return": false, "message": ["Out of credits"]})");
    use_sms_gateway(gateway.origin());
    // Spaces, hyphens and a leading +91 are dropped, which leaves the ten digits checked in the
    // requests below. Chetan's twelve digits do not begin with 91, so they cannot be cut down to a
    // mobile number.
    member(QStringLiteral("Asha"), QStringLiteral("98765 43210"), {});
    member(QStringLiteral("Bina"), QStringLiteral("+91 98765-43211"), {});
    member(QStringLiteral("Chetan"), QStringLiteral("987654321012"), {});
    member(QStringLiteral("Dev"), {}, QStringLiteral("dev@example.org"));
    member(QStringLiteral("Esha"), QStringLiteral("9876543213"), {});
    const qint64 bid = broadcast(QStringLiteral("sms"));

    // Must exist before the send, or the warnings would be written with nobody collecting them.
    LogCapture logs;
    QStringList names;
    const SendResult r = sender().send(bid, [&](int, int, const QString& name) { names << name; });

    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.skipped, 1);
    // The texts for the user do show the refused number, unlike the log lines checked at the end.
    // Dev is missing here because a skipped member is no failure.
    EXPECT_EQ(r.errors, (QStringList{QStringLiteral("Chetan: Invalid Indian mobile number: '987654321012'"),
                                     QStringLiteral("Esha: Fast2SMS: Out of credits")}));
    // Progress is reported for failed and skipped members too, in roster order.
    EXPECT_EQ(names, (QStringList{"Asha", "Bina", "Chetan", "Dev", "Esha"}));
    EXPECT_EQ(statuses(bid), (QStringList{"SENT", "SENT", "FAILED", "SKIPPED", "FAILED"}));
    // A skipped member still gets a row, with an empty address and the reason, so that the log
    // accounts for the whole roster.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients WHERE status = 'SKIPPED' AND "
                                   "address = '' AND error = 'No phone on record'")),
              1);

    const QList<HttpStandinRequest> requests = gateway.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, QStringLiteral("POST"));
    EXPECT_TRUE(requests[0].body.contains("numbers=9876543210"));
    EXPECT_TRUE(requests[1].body.contains("numbers=9876543211"));
    // Only the two delivered messages count, and they are enough to mark the broadcast as sent
    // although others failed.
    EXPECT_EQ(store().get(bid)->sent_count, 2);
    EXPECT_TRUE(store().get(bid)->is_sent());

    // One warning per failure, without the number it was sent to.
    const QStringList warnings = logs.lines().filter(QStringLiteral("app.services.broadcast_send"));
    // Chetan and Esha give one warning each; the skipped Dev gives none.
    EXPECT_EQ(warnings.size(), 2);
    EXPECT_FALSE(warnings.join('\n').contains(QStringLiteral("987654321012")));
    // "Sunday" comes from the body of the broadcast: the message text has to stay out of the log
    // as well.
    EXPECT_FALSE(warnings.join('\n').contains(QStringLiteral("Sunday")));
}

// While a message is on the wire no write transaction is open, and the
// recipient's row is already in the log as PENDING.
TEST_F(BroadcastSendTest, NoTransactionIsHeldWhileAMessageIsOnTheWire)
{
    // What the gateway saw during one request. The handler only records it, and the test thread
    // does the checking once the server has stopped.
    struct Seen {
        qint64 pending = 0;
        bool wrote = false;
    };
    // The handler runs on the server's threads, so adding to the list is guarded. The test reads
    // the list without the lock, after join().
    std::mutex mutex;
    QList<Seen> seen;
    const QString path = db->path();
    httplib::Server server;
    server.Post("/dev/bulkV2", [&](const httplib::Request&, httplib::Response& res) {
        Seen s;
        // A second connection sees only committed rows, so finding the PENDING row here proves it
        // was committed before the message left.
        const Database other = Database::at_path(path);
        s.pending = other.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients WHERE status = "
                                                 "'PENDING'"))
                        .scalar()
                        .toLongLong();
        // No waiting for a lock: the write goes through at once or fails.
        other.execute(QStringLiteral("PRAGMA busy_timeout = 0"));
        try {
            Transaction tx(other);
            // Sets the name to itself: no data changes, but SQLite still needs the write lock,
            // which it could not get if the sender held a write transaction. A failure is
            // swallowed and shows up as wrote == false.
            tx.execute(QStringLiteral("UPDATE companies SET name = name WHERE id = ?"), {cid});
            tx.commit();
            s.wrote = true;
        } catch (...) {
        }
        other.close();
        {
            std::lock_guard lock(mutex);
            seen << s;
        }
        res.set_content(GATEWAY_OK.toStdString(), "application/json");
    });
    // Binding first yields a free port. Listening blocks, so it gets its own thread, and the loop
    // waits until the server is running before a message can be sent.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    use_sms_gateway(QStringLiteral("http://127.0.0.1:%1").arg(port));
    member(QStringLiteral("Asha"), QStringLiteral("9876543210"), {});
    member(QStringLiteral("Bina"), QStringLiteral("9876543211"), {});
    const qint64 bid = broadcast(QStringLiteral("SMS"));
    const SendResult r = sender().send(bid);
    // The server must be stopped and its thread joined before the list is read. The thread's
    // lambda and the handler also refer to locals of this test.
    server.stop();
    serving.join();

    EXPECT_EQ(r.sent, 2);
    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        // One and not two: rows are written as their turn comes, and Asha's row has its final
        // status before Bina's is added.
        EXPECT_EQ(s.pending, 1);
        EXPECT_TRUE(s.wrote);
    }
}

// A run that cannot open or check its channel stops before the old log.
TEST_F(BroadcastSendTest, ARunThatCannotStartLeavesTheLastSendAlone)
{
    SmtpStandinOptions opts;
    SmtpStandin server(opts);
    // The member has both a phone and an email, so neither refusal can come from an empty roster
    // or a missing contact.
    member(QStringLiteral("Asha"), QStringLiteral("9876543210"), QStringLiteral("asha@example.org"));
    const qint64 email = broadcast(QStringLiteral("EMAIL"));
    const qint64 sms = broadcast(QStringLiteral("SMS"));
    for (qint64 b : {email, sms})
        earlier_send(b);

    // No SMTP settings; then the wrong password; no SMS key.
    EXPECT_EQ(user_error_of([&] { sender().send(email); }),
              QStringLiteral("SMTP not configured \u2014 fill in Host, Username and Password under Society Settings "
                             "\u203A Messaging \u203A Broadcast settings."));
    // From here on the settings are complete and only the password is wrong, so the run gets as
    // far as the login.
    use_smtp(server, opts, QStringLiteral("wrong password"));
    EXPECT_FALSE(user_error_of([&] { sender().send(email); }).isEmpty());
    // One login is tried and the run ends there, without another try for the member.
    EXPECT_EQ(server.failed_logins(), 1);
    EXPECT_EQ(user_error_of([&] { sender().send(sms); }),
              QString::fromUtf8(messaging::SMS_NOT_CONFIGURED_TEXT));

    for (qint64 b : {email, sms}) {
        // Still just the earlier row: the channel is checked before any PENDING or FAILED row is
        // written.
        EXPECT_EQ(statuses(b), QStringList{QStringLiteral("SENT")});
        EXPECT_EQ(store().get(b)->sent_at, QStringLiteral("2026-01-01T08:00:00"));
        EXPECT_EQ(store().get(b)->sent_count, 1);
    }
}

TEST_F(BroadcastSendTest, ChannelsThatCannotBeDeliveredAndRolesThatMayNotSendAreRefused)
{
    member(QStringLiteral("Asha"), QStringLiteral("9876543210"), {});
    const qint64 none = broadcast(QString());
    // The store accepts WHATSAPP for a draft, so it is the send that has to refuse it.
    const qint64 whatsapp = broadcast(QStringLiteral("WHATSAPP"));
    const qint64 sms = broadcast(QStringLiteral("SMS"));
    EXPECT_EQ(user_error_of([&] { sender().send(none); }),
              QStringLiteral("Broadcast has channel=None. Set it to Email or SMS before sending."));
    EXPECT_EQ(user_error_of([&] { sender().send(whatsapp); }), QStringLiteral("WhatsApp delivery isn't implemented yet."));
    EXPECT_EQ(user_error_of([&] { sender().send(9999); }), QStringLiteral("Broadcast 9999 not found."));
    const AuthSession auditor(3, QStringLiteral("aud"), QLatin1String(auth::ROLE_AUDITOR));
    // No SMS key is set in this test, so getting the permission text also shows that the role is
    // checked before the channel.
    EXPECT_EQ(user_error_of([&] { sender().acting_for(auditor.actor()).send(sms); }),
              QStringLiteral("You do not have permission to send broadcasts."));
    // Counts over all broadcasts: none of the four refusals left a row behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients")), 0);
}

// Nothing went out: the earlier stamp stays, the log shows the failures.
TEST_F(BroadcastSendTest, ARunThatReachesNobodyIsNotStamped)
{
    // No reply is queued, since neither member should lead to a request: one number is too short
    // and the other is missing.
    HttpStandin gateway;
    use_sms_gateway(gateway.origin());
    member(QStringLiteral("Asha"), QStringLiteral("12345"), {});
    member(QStringLiteral("Bina"), {}, {});
    const qint64 fresh = broadcast(QStringLiteral("SMS"));
    const SendResult r = sender().send(fresh);
    EXPECT_EQ(r.sent, 0);
    EXPECT_EQ(statuses(fresh), (QStringList{"FAILED", "SKIPPED"}));
    EXPECT_FALSE(store().get(fresh)->is_sent());
    EXPECT_EQ(store().get(fresh)->sent_count, 0);

    // The same roster again, this time on a broadcast that already has a stamp, which a run with
    // no delivery must not overwrite.
    const qint64 resent = broadcast(QStringLiteral("SMS"));
    earlier_send(resent);
    sender().send(resent);
    EXPECT_EQ(store().get(resent)->sent_at, QStringLiteral("2026-01-01T08:00:00"));
    EXPECT_EQ(statuses(resent), (QStringList{"SENT", "FAILED", "SKIPPED"})); // the old log is kept
    EXPECT_TRUE(gateway.requests().isEmpty());
}

// The database fails at the third recipient: the run stops with the account
// of the two it reached, and stamps them.
TEST_F(BroadcastSendTest, ARunStoppedHalfWayReportsWhoWasReached)
{
    HttpStandin gateway;
    // The one queued reply serves both requests that the run makes.
    gateway.reply(200, GATEWAY_OK);
    use_sms_gateway(gateway.origin());
    for (int i = 0; i < 4; ++i)
        member(QStringLiteral("M%1").arg(i), QStringLiteral("987654321%1").arg(i), {});
    const qint64 bid = broadcast(QStringLiteral("SMS"));
    // The trigger counts the rows already there: with 0 or 1 the insert passes, with 2 it aborts.
    // It fires on INSERT only, so the first two rows can still be updated to SENT and the
    // broadcast can still be stamped.
    exec(QStringLiteral("CREATE TRIGGER full_disk BEFORE INSERT ON rwa_broadcast_recipients WHEN (SELECT COUNT(*) "
                        "FROM rwa_broadcast_recipients) >= 2 BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    try {
        sender().send(bid);
        FAIL() << "the run went through";
    } catch (const BroadcastSendError& e) {
        // The database's own message is carried in the error, so the user learns why the run
        // stopped.
        EXPECT_TRUE(e.message().contains(QStringLiteral("disk is full")));
        EXPECT_TRUE(e.reached_anyone());
        EXPECT_EQ(e.result().sent, 2);
        // The total covers the members dealt with, not those left over. With a roster of 4 the
        // caller can work out that 2 were not reached.
        EXPECT_EQ(e.result().total(), 2);
        EXPECT_EQ(e.roster_size(), 4);
    }
    // The third row fails before its message goes out, so the gateway sees two requests. Nobody is
    // sent a message that the log does not know of.
    EXPECT_EQ(gateway.requests().size(), 2);
    EXPECT_EQ(statuses(bid), (QStringList{"SENT", "SENT"}));
    // The stamp and the count are written even though the run ends in an exception.
    EXPECT_EQ(store().get(bid)->sent_count, 2);
    EXPECT_TRUE(store().get(bid)->is_sent());
}

// Twenty members by e-mail: the statuses of the delivery log by member, in
// roster order.
class BroadcastResendTest : public BroadcastSendTest {
protected:
    // The twenty, a mail server with these options, and an e-mail broadcast to all.
    qint64 twenty_by_email(const SmtpStandinOptions& opts)
    {
        // Kept as a member so that the server outlives this call and deliveries() can read it. The
        // pointer is null until this has run.
        server = std::make_unique<SmtpStandin>(opts);
        use_smtp(*server, opts);
        for (int i = 1; i <= 20; ++i)
            member(QStringLiteral("Member %1").arg(i), {}, QStringLiteral("member%1@example.org").arg(i));
        return broadcast(QStringLiteral("EMAIL"));
    }
    // How many messages each address got, over every session.
    QMap<QString, int> deliveries() const
    {
        // Counts per address, so a message sent twice shows as 2 and a missing one has no entry.
        QMap<QString, int> out;
        for (const SmtpStandinMessage& m : server->messages())
            for (const QString& to : m.rcpt_to)
                ++out[to];
        return out;
    }
    // Must build the same twenty addresses as twenty_by_email. Comparing the whole map finds a
    // missed, a doubled and an unexpected address at once.
    static QMap<QString, int> each_once()
    {
        QMap<QString, int> out;
        for (int i = 1; i <= 20; ++i)
            out[QStringLiteral("member%1@example.org").arg(i)] = 1;
        return out;
    }

    std::unique_ptr<SmtpStandin> server;
};

// The connection drops at the 10th recipient (its attempt and the retry):
// that member fails, the rest are reached. Sending again reaches only her;
// everyone again is a choice of its own.
TEST_F(BroadcastResendTest, SendingAgainReachesOnlyThoseNotReached)
{
    SmtpStandinOptions opts;
    opts.drop_on_mail_from = 10;
    // In the run to fifty a single drop was made good by the retry. Two in a row use up both the
    // attempt and its retry.
    opts.drop_count = 2;
    const qint64 bid = twenty_by_email(opts);

    const SendResult first = sender().send(bid);
    EXPECT_EQ(first.sent, 19);
    EXPECT_EQ(first.failed, 1);
    EXPECT_EQ(first.errors.filter(QStringLiteral("Member 10: ")).size(), 1);
    EXPECT_EQ(sender().reach(bid).not_reached(), 1);
    EXPECT_EQ(store().get(bid)->failed_count, 1);

    QStringList names;
    // Without a scope, a second send picks only the members not reached so far, so progress names
    // Member 10 alone.
    const SendResult again = sender().send(bid, [&](int, int, const QString& name) { names << name; });
    EXPECT_EQ(names, QStringList{QStringLiteral("Member 10")});
    EXPECT_EQ(again.sent, 1);
    EXPECT_EQ(again.total(), 1);
    EXPECT_EQ(deliveries(), each_once());
    // Both sends stay in the log; the count is of members reached.
    EXPECT_EQ(statuses(bid).size(), 21);
    // Member 10 now has two rows, FAILED and then SENT, which makes 21. The old failure stays as
    // history, while failed_count below drops to 0 because she has been reached since.
    EXPECT_EQ(statuses(bid).count(QStringLiteral("FAILED")), 1);
    EXPECT_EQ(store().get(bid)->sent_count, 20);
    EXPECT_EQ(store().get(bid)->failed_count, 0);
    const SendReach reach = sender().reach(bid);
    EXPECT_EQ(reach.audience, 20);
    EXPECT_EQ(reach.reached, 20);
    EXPECT_EQ(reach.not_reached(), 0);

    EXPECT_EQ(sender().send(bid).total(), 0) << "nobody is left to reach";
    // The empty run is no error, and it puts nothing on the wire.
    EXPECT_EQ(server->messages().size(), 20);
    // Sends to all twenty whatever the log says. The server then holds 40 messages, but sent_count
    // stays at 20 because it counts members, not messages.
    EXPECT_EQ(sender().send(bid, {}, nullptr, SendScope::everyone).sent, 20);
    EXPECT_EQ(server->messages().size(), 40);
    EXPECT_EQ(store().get(bid)->sent_count, 20);
}

// The server stores the 10th message but drops the connection before its
// "250": she is marked unconfirmed, not sent to again, and said so.
TEST_F(BroadcastResendTest, AMessageTheServerNeverConfirmedIsNotSentAgain)
{
    SmtpStandinOptions opts;
    // Unlike a drop at MAIL FROM, the message has been taken in by then, so a retry would deliver
    // it twice.
    opts.drop_before_queued = 10;
    const qint64 bid = twenty_by_email(opts);

    const SendResult r = sender().send(bid);
    EXPECT_EQ(r.sent, 19);
    // Neither sent nor failed: the sender cannot know which it was, so the result keeps a count
    // and a list of names of its own.
    EXPECT_EQ(r.unconfirmed, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.unconfirmed_names, QStringList{QStringLiteral("Member 10")});
    // Member 10 is in the map with 1: the message did arrive, and it was not repeated on a new
    // connection.
    EXPECT_EQ(deliveries(), each_once());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients r JOIN rwa_owners o ON o.id = "
                                   "r.owner_id WHERE r.status = 'UNCONFIRMED' AND o.name = 'Member 10'")),
              1);
    EXPECT_EQ(store().get(bid)->sent_count, 19);

    const SendReach reach = sender().reach(bid);
    EXPECT_EQ(reach.unconfirmed, 1);
    // An unconfirmed member is not counted as not reached. That keeps the next send from picking
    // her, so its total is 0.
    EXPECT_EQ(reach.not_reached(), 0);
    EXPECT_EQ(sender().send(bid).total(), 0);
    EXPECT_EQ(deliveries(), each_once());
}

TEST(BroadcastFailureText, IsNeverEmptyAndAtMostFiveHundredCharacters)
{
    // An error without any text still has to give a reason, since a failed row is expected to
    // carry one.
    EXPECT_FALSE(BroadcastSendService::failure_text(UserError(QString())).isEmpty());
    // Text made up of blanks counts as no text, and an exception that is not a UserError is
    // handled as well.
    EXPECT_FALSE(BroadcastSendService::failure_text(std::runtime_error("  ")).trimmed().isEmpty());
    // 900 characters are cut to exactly 500.
    EXPECT_EQ(BroadcastSendService::failure_text(UserError(QString(900, QLatin1Char('x')))).size(), 500);
}

} // namespace
