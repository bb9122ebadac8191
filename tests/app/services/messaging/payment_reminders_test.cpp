// Payment reminders on a seeded society: the dues scan, the texts, and send
// runs against a local stand-in for Meta's WhatsApp Cloud API.

#include "app/services/messaging/payment_reminders.h"
#include "tests/app/services/billing_fixture.h"
#include "tests/support/http_standin.h"
#include "tests/app/acting_users.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// Gives flats ledger balances, scans for those that owe money, and sends WhatsApp reminders to a
// local HTTP server that plays the provider. The scan returns a candidate list, which the send run
// takes as input; the run looks up each flat's dues again and logs the outcome. Tests can
// therefore post payments between scan and run to make the list stale. They set the server's reply
// before sending, then compare the run's counts with the requests received and the rows in the
// reminder table.
WhatsAppConfig meta_cfg()
{
    WhatsAppConfig c;
    c.access_token = QStringLiteral("EAAG-token");
    c.phone_number_id = QStringLiteral("1098765432");
    c.template_name = QStringLiteral("dues_reminder");
    return c;
}

// The id in this reply is what the log row later holds as provider_message_id.
const QByteArray ACCEPTED = R"({"messages": [{"id": "wamid.OK"}]})";

// Joins the billing fixture's ledgers with an HTTP server and the reminder service, which runs as
// an admin unless a test switches the actor.
class PaymentRemindersTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        // Both origins lead to the local server, so no request leaves the machine. They are static
        // state of WhatsAppSender, which is why TearDown has to reset them.
        WhatsAppSender::set_test_origins(peer.origin(), peer.origin());
        reminders = std::make_unique<PaymentRemindersService>(PaymentRemindersService(CompanySession(*db, cid, {}, {}, test_admin_actor())));
    }
    void TearDown() override { WhatsAppSender::set_test_origins(QString(), QString()); }

    // A flat whose bill payer has the given phones, with `dues` billed on the date.
    qint64 flat_with_dues(const QString& no, double dues, const QString& payer = {}, const QString& phone = {},
                          const QString& alternate = {}, const QString& date = QStringLiteral("2026-01-05"))
    {
        const qint64 f = add_flat(no);
        // With no payer name the flat gets no owner at all, which is how tests make a flat that
        // owes money but has nobody to remind.
        if (!payer.isEmpty()) {
            OwnerFields o;
            o.name = payer;
            o.primary_phone = phone;
            o.alternate_phone = alternate;
            const qint64 id = owners().add_owner(o);
            exec(QStringLiteral("UPDATE rwa_flats SET primary_owner_id = ? WHERE id = ?"), {id, f});
        }
        // The sign chooses the voucher. Positive dues debit the flat's ledger through a sale;
        // negative dues credit it through a receipt, with -300 negated so that 300 is posted; zero
        // posts nothing.
        if (dues > 0)
            post(QStringLiteral("SALES"), date, {{ledger_of(f), dues, 0}, {cash, 0, dues}});
        else if (dues < 0)
            post(QStringLiteral("RECEIPT"), date, {{cash, -dues, 0}, {ledger_of(f), 0, -dues}});
        return f;
    }
    // Credits the flat's ledger, lowering its dues. Called after a scan, it leaves the scanned
    // amounts out of date.
    void pays(qint64 flat, double amount)
    {
        post(QStringLiteral("RECEIPT"), QStringLiteral("2026-02-01"), {{cash, amount, 0}, {ledger_of(flat), 0, amount}});
    }
    // Id order is the order of writing, so the index of a row matches the candidate's place in the
    // run.
    QVector<Row> log_rows() const
    {
        return db->execute(QStringLiteral("SELECT * FROM rwa_payment_reminders ORDER BY id")).rows();
    }

    HttpStandin peer;
    std::unique_ptr<PaymentRemindersService> reminders;
};

// Flattens each candidate to one line for comparison. An empty field still leaves its separators:
// no phone shows as two spaces, no payer and no phone as three.
QStringList labels(const QVector<ReminderCandidate>& cs)
{
    QStringList out;
    for (const auto& c : cs)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(c.flat_no, c.payer_name, c.phone, QString::number(c.amount, 'f', 2),
                        c.sendable ? QStringLiteral("yes") : QStringLiteral("no"));
    return out;
}

TEST_F(PaymentRemindersTest, ScanListsFlatsWithDuesLargestFirstWithTheirPayerAndPhone)
{
    // The spaces around the number are trimmed by the scan. A-9 and A-10 owe the same, and the tie
    // is settled by comparing flat numbers as text, so A-10 comes first although it was added
    // later.
    flat_with_dues(QStringLiteral("A-9"), 1000, QStringLiteral("Asha"), QStringLiteral(" 9876500001 "));
    // With no primary phone the alternate is used.
    flat_with_dues(QStringLiteral("A-10"), 1000, QStringLiteral("Ravi"), QString(), QStringLiteral("9876500002"));
    // A primary phone made of spaces still takes precedence over the alternate and then trims to
    // nothing, so B-1 is listed but not sendable.
    flat_with_dues(QStringLiteral("B-1"), 500, QStringLiteral("Meena"), QStringLiteral("   "),
                   QStringLiteral("9876500003"));
    flat_with_dues(QStringLiteral("C-1"), 200.5);
    // A flat in credit is not listed, even though it has a payer and a phone.
    flat_with_dues(QStringLiteral("D-1"), -300, QStringLiteral("Credit"), QStringLiteral("9876500004"));
    flat_with_dues(QStringLiteral("E-1"), 0);
    // Billed after the cut-off, and a cancelled bill: neither counts.
    flat_with_dues(QStringLiteral("F-1"), 700, {}, {}, {}, QStringLiteral("2026-03-01"));
    const qint64 g = add_flat(QStringLiteral("G-1"));
    post(QStringLiteral("SALES"), QStringLiteral("2026-01-05"), {{ledger_of(g), 900, 0}, {cash, 0, 900}}, 0, true);

    EXPECT_EQ(labels(reminders->candidates(0.0, QStringLiteral("2026-02-28"))),
              (QStringList{QStringLiteral("A-10 Ravi 9876500002 1000.00 yes"),
                           QStringLiteral("A-9 Asha 9876500001 1000.00 yes"), QStringLiteral("B-1 Meena  500.00 no"),
                           QStringLiteral("C-1   200.50 no")}));
    // The dues must exceed the minimum.
    EXPECT_EQ(reminders->candidates(200.5, QStringLiteral("2026-02-28")).size(), 3);
    // C-1 owes exactly 200.50, so a minimum of 200.5 drops it and 200.49 keeps it.
    EXPECT_EQ(reminders->candidates(200.49, QStringLiteral("2026-02-28")).size(), 4);
    // Without a cut-off the scan counts up to today.
    EXPECT_EQ(reminders->candidates().size(), 5);
}

// The scan names the bill payer the register names for each way a flat
// points at its person: the owner's pointer, the tenant's on a tenant-paid
// flat, no pointer (the primary owner link), and a pointer to a person of
// another society.
TEST_F(PaymentRemindersTest, TheScanFindsEveryFlatsBillPayerAsTheRegisterDoes)
{
    const qint64 oscar = person(QStringLiteral("Oscar"), 0, QStringLiteral("9000000001"));
    const qint64 tina = person(QStringLiteral("Tina"), 0, QStringLiteral("9000000002"));
    const qint64 lina = person(QStringLiteral("Lina"), 0, QStringLiteral("9000000003"));
    // This person belongs to the other society and must never be named as a payer here.
    const qint64 stranger = person(QStringLiteral("Stranger"), other, QStringLiteral("9000000004"));
    const auto link = [&](qint64 flat, qint64 who, const char* role, bool primary) {
        exec(QStringLiteral("INSERT INTO rwa_flat_owners (flat_id, owner_id, role, is_primary) VALUES (?, ?, ?, ?)"),
             {flat, who, QString::fromLatin1(role), int(primary)});
    };
    const auto point = [&](qint64 flat, const QString& payer, const QVariant& owner, const QVariant& tenant) {
        exec(QStringLiteral("UPDATE rwa_flats SET bill_payer = ?, primary_owner_id = ?, primary_tenant_id = ? "
                            "WHERE id = ?"),
             {payer, owner, tenant, flat});
    };
    const QVariant none;
    // Pairs one way of linking a flat to people with the payer name expected from it; an empty
    // name means that no payer is found.
    struct Case {
        const char* flat;
        std::function<void(qint64)> set_up;
        const char* payer;
    };
    const QVector<Case> cases{
        {"P-1", [&](qint64 f) { point(f, QStringLiteral("OWNER"), oscar, tina); }, "Oscar"},
        {"P-2", [&](qint64 f) { point(f, QStringLiteral("TENANT"), oscar, tina); }, "Tina"},
        {"P-3",
         [&](qint64 f) {
             // A tenant-paid flat without a tenant pointer falls back to the primary owner link.
             // Neither the tenant link to Tina nor the owner pointer to Oscar is used.
             point(f, QStringLiteral("TENANT"), oscar, none);
             link(f, tina, "TENANT", true);
             link(f, lina, "OWNER", true);
         },
         "Lina"},
        {"P-4",
         [&](qint64 f) {
             // With no pointers the owner links decide. The stranger is primary but from another
             // society and Oscar is not primary, which leaves Lina.
             point(f, QStringLiteral("OWNER"), none, none);
             link(f, stranger, "OWNER", true);
             link(f, oscar, "OWNER", false);
             link(f, lina, "OWNER", true);
         },
         "Lina"},
        {"P-5",
         [&](qint64 f) {
             // A pointer that is set rules out the fallback, even when it leads to another
             // society's person, so Lina's link is ignored and no payer is found.
             point(f, QStringLiteral("OWNER"), stranger, none);
             link(f, lina, "OWNER", true);
         },
         ""},
    };
    QHash<QString, QString> expected;
    for (const Case& c : cases) {
        // The flat must exist before its links, because set_up needs the id. The dues of 100 bring
        // every case into the scan.
        const qint64 f = flat_with_dues(QString::fromLatin1(c.flat), 100);
        c.set_up(f);
        expected.insert(QString::fromLatin1(c.flat), QString::fromLatin1(c.payer));
    }
    const QVector<ReminderCandidate> scan = reminders->candidates(0.0, QStringLiteral("2026-02-28"));
    // P-5 is among them: a flat without a payer is still listed.
    ASSERT_EQ(scan.size(), cases.size());
    for (const ReminderCandidate& c : scan) {
        SCOPED_TRACE(c.flat_no.toStdString());
        EXPECT_EQ(c.payer_name, expected.value(c.flat_no));
        // The scan is also compared with the register's own lookup, so a change to the payer rules
        // in just one of the two makes this test fail.
        const std::optional<OwnerRecord> payer = flats().bill_payer_for_flat(c.flat_id);
        EXPECT_EQ(c.payer_name, payer ? payer->name : QString());
        EXPECT_EQ(c.phone, payer ? payer->primary_phone : QString());
    }
}

TEST_F(PaymentRemindersTest, ProformaBillingCountsTheOpenDemands)
{
    // In this mode the dues come from open demands, so the part payment of 400 leaves 1500 - 400 =
    // 1100.
    monthly(1500, QStringLiteral("2026-01"), 0.0, QStringLiteral("PROFORMA"));
    const qint64 f = add_flat(QStringLiteral("P-1"));
    const qint64 demand = raise_demand(f, 1500);
    svc->acting_for(manager).dues().record_payment(demand, 400, QStringLiteral("2026-01-20"), bank);

    const auto cs = reminders->candidates();
    ASSERT_EQ(cs.size(), 1);
    EXPECT_EQ(cs[0].flat_id, f);
    EXPECT_DOUBLE_EQ(cs[0].amount, 1100.0);
}

TEST(PaymentReminderTexts, MessageAndTemplateVariables)
{
    ReminderCandidate c;
    c.flat_no = QStringLiteral("A-101");
    c.amount = 1234567.5;
    // Without a payer or a society name the text falls back to "Resident" and "your society".
    // Digits are grouped in threes, so 1234567.5 prints as 1,234,567.50.
    EXPECT_EQ(PaymentRemindersService::compose_message(c, {}),
              QStringLiteral("Dear Resident, this is a payment reminder from your society. Maintenance dues of "
                             "Rs. 1,234,567.50 are outstanding for unit A-101. Please clear the amount at the "
                             "earliest. Ignore if already paid."));
    c.payer_name = QStringLiteral("Asha");
    c.amount = 0;
    // The order is fixed as payer, society, flat, amount; the checks below go by position.
    const WhatsAppSender::Params p = PaymentRemindersService::template_params(c, QStringLiteral("Green Park"));
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p[0].second, QStringLiteral("Asha"));
    EXPECT_EQ(p[1].second, QStringLiteral("Green Park"));
    EXPECT_EQ(p[2].second, QStringLiteral("A-101"));
    EXPECT_EQ(p[3].second, QStringLiteral("0.00"));
}

// The run handles the largest dues first: A-1 is sent, B-1 fails on its number, C-1 is skipped as
// paid, E-1 is sent for the remainder and D-1 is skipped for lack of a phone.
TEST_F(PaymentRemindersTest, SendRunLogsEveryAttemptAndSkipsMembersWhoPaidAfterTheScan)
{
    flat_with_dues(QStringLiteral("A-1"), 3000, QStringLiteral("Asha"), QStringLiteral("9876500001"));
    const qint64 b = flat_with_dues(QStringLiteral("B-1"), 2000, QStringLiteral("Ravi"), QStringLiteral("12"));
    const qint64 c = flat_with_dues(QStringLiteral("C-1"), 1000, QStringLiteral("Meena"), QStringLiteral("9876500003"));
    flat_with_dues(QStringLiteral("D-1"), 500);
    const qint64 e = flat_with_dues(QStringLiteral("E-1"), 800, QStringLiteral("Vik"), QStringLiteral("9876500005"));
    // The list is taken before the payments below, so it still shows C-1 at 1000 and E-1 at 800.
    const auto list = reminders->candidates();
    ASSERT_EQ(list.size(), 5);
    pays(c, 1000); // cleared after the scan
    pays(e, 300);  // part paid: reminded of the rest
    peer.reply(200, ACCEPTED); // B-1's number is refused before any traffic

    const ReminderRunResult r = reminders->send_reminders(list, WhatsAppSender(meta_cfg()), QStringLiteral("Green Park"));
    EXPECT_EQ(r.sent, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.skipped, 2);
    EXPECT_EQ(r.total(), 5);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].startsWith(QLatin1String("B-1: "))) << r.errors[0].toStdString();
    EXPECT_TRUE(r.log_errors.isEmpty());
    EXPECT_EQ(r.sent_to, (QStringList{QStringLiteral("A-1"), QStringLiteral("E-1")}));

    // Nothing went to the member who paid, nor to the flat without a phone.
    const auto sent = peer.requests();
    // Five candidates cause only two requests; the failed and skipped ones never reach the server.
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject last = QJsonDocument::fromJson(sent[1].body).object();
    // Only the last ten digits are compared, which leaves room for a country prefix.
    EXPECT_EQ(last[u"to"].toString().right(10), QStringLiteral("9876500005"));
    // The message names the 500 still owed after the payment of 300, not the 800 found by the
    // scan.
    EXPECT_TRUE(QString::fromUtf8(sent[1].body).contains(QLatin1String("\"500.00\""))) << sent[1].body.toStdString();

    const QVector<Row> rows = log_rows();
    ASSERT_EQ(rows.size(), 5);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(rows[0].text(u"status"), QStringLiteral("SENT"));
    EXPECT_EQ(rows[0].text(u"provider_message_id"), QStringLiteral("wamid.OK"));
    EXPECT_EQ(rows[0].text(u"sent_at"), today);
    EXPECT_TRUE(rows[0].is_null(u"error"));
    EXPECT_EQ(rows[0].text(u"channel"), QStringLiteral("WHATSAPP"));
    EXPECT_EQ(rows[1].integer(u"flat_id"), b);
    EXPECT_EQ(rows[1].text(u"status"), QStringLiteral("FAILED"));
    EXPECT_TRUE(rows[1].is_null(u"sent_at"));
    EXPECT_TRUE(rows[1].is_null(u"provider_message_id"));
    EXPECT_TRUE(rows[1].text(u"error").startsWith(QLatin1String("Invalid phone number"))) << rows[1].text(u"error").toStdString();
    EXPECT_EQ(rows[2].integer(u"flat_id"), c);
    EXPECT_EQ(rows[2].text(u"status"), QStringLiteral("SKIPPED"));
    // For a skipped row the error column holds the reason for the skip.
    EXPECT_EQ(rows[2].text(u"error"), QLatin1String(PaymentRemindersService::NO_DUES));
    EXPECT_EQ(rows[3].text(u"status"), QStringLiteral("SENT"));
    // The log stores the amount the member was told, again 500 and not 800.
    EXPECT_DOUBLE_EQ(rows[3].real(u"amount"), 500.0);
    EXPECT_EQ(rows[4].text(u"status"), QStringLiteral("SKIPPED"));
    EXPECT_EQ(rows[4].text(u"phone"), QString());
    EXPECT_EQ(rows[4].text(u"error"), QLatin1String(PaymentRemindersService::NO_PHONE));
    // The text is composed and logged even when there is no phone to send it to.
    EXPECT_TRUE(rows[4].text(u"message").startsWith(QLatin1String("Dear Resident, ")));
    for (const Row& row : rows)
        EXPECT_NE(row.text(u"status"), QStringLiteral("PENDING"));

    // The history: newest first, with the flat numbers.
    const auto history = reminders->list_reminders();
    ASSERT_EQ(history.size(), 5);
    // D-1 had the smallest dues, so it was handled last and heads the history.
    EXPECT_EQ(history[0].flat_no, QStringLiteral("D-1"));
    EXPECT_EQ(history[4].flat_no, QStringLiteral("A-1"));
    EXPECT_EQ(reminders->list_reminders(2).size(), 2);
}

TEST_F(PaymentRemindersTest, AnAcceptedMessageStaysSentWhenItsLogRowCannotBeWritten)
{
    flat_with_dues(QStringLiteral("A-1"), 3000, QStringLiteral("Asha"), QStringLiteral("9876500001"));
    // The trigger rejects only rows with the status SENT, so the message is accepted by the
    // provider before the log write fails.
    exec(QStringLiteral("CREATE TRIGGER no_sent_rows BEFORE INSERT ON rwa_payment_reminders "
                        "WHEN NEW.status = 'SENT' BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    peer.reply(200, ACCEPTED);

    const ReminderRunResult r = reminders->send_reminders(reminders->candidates(), WhatsAppSender(meta_cfg()));
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_TRUE(r.errors.isEmpty());
    // The lost log row is reported apart from the send errors. Counting it as a failure would
    // invite a second message to a member who already got one.
    ASSERT_EQ(r.log_errors.size(), 1);
    EXPECT_TRUE(r.log_errors[0].startsWith(QLatin1String("A-1: ")));
    // A single request shows that the failed log write did not cause a resend.
    EXPECT_EQ(peer.requests().size(), 1);
}

TEST_F(PaymentRemindersTest, UnconfiguredWhatsAppFailsEachPhoneAndLongErrorsAreCut)
{
    flat_with_dues(QStringLiteral("A-1"), 3000, QStringLiteral("Asha"), QStringLiteral("9876500001"));
    flat_with_dues(QStringLiteral("B-1"), 2000);
    // An empty configuration counts as a failure for A-1, which has a phone. B-1 has none and is
    // skipped as usual.
    const ReminderRunResult r = reminders->send_reminders(reminders->candidates(), WhatsAppSender(WhatsAppConfig{}));
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_TRUE(peer.requests().isEmpty());

    const qint64 f = add_flat(QStringLiteral("Z-1"));
    // The error is 600 characters long and is stored cut to 500.
    reminders->log_reminder(f, QStringLiteral("1"), 1, QStringLiteral("m"), QStringLiteral("FAILED"), {}, QString(600, u'x'));
    EXPECT_EQ(reminders->list_reminders(1).at(0).error.size(), 500);
}

TEST_F(PaymentRemindersTest, SendingNeedsTheBroadcastPermission)
{
    flat_with_dues(QStringLiteral("A-1"), 3000, QStringLiteral("Asha"), QStringLiteral("9876500001"));
    const Actor clerk{9, QStringLiteral("clerk"), {QStringLiteral("edit_accounts")}};
    // The scan runs as the admin, so the exception comes from sending. It is raised before any log
    // row is written or request made.
    EXPECT_THROW(reminders->acting_for(clerk).send_reminders(reminders->candidates(), WhatsAppSender(meta_cfg())),
                 UserError);
    EXPECT_TRUE(log_rows().isEmpty());
    EXPECT_TRUE(peer.requests().isEmpty());

    peer.reply(200, ACCEPTED);
    // This permission is enough by itself; the actor has no rights to the accounts.
    const Actor sender{8, QStringLiteral("secretary"), {QStringLiteral("send_broadcasts")}};
    EXPECT_EQ(reminders->acting_for(sender).send_reminders(reminders->candidates(), WhatsAppSender(meta_cfg())).sent, 1);
}

} // namespace
