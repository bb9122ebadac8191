// The Billing page's Payment reminders tab on a seeded society, sending to a
// local stand-in for Meta's WhatsApp Cloud API on a worker thread.

#include "app/pages/dues/payment_reminders_tab.h"
#include "app/services/messaging/whatsapp_sender.h"
#include "tests/app/pages/billing_page_support.h"
#include "tests/support/http_standin.h"
#include "tests/support/widget_test.h"

namespace {

namespace sk = settings_keys;

// The bodies have the shape of the provider's answers. The failure cases also compare a reply with
// ACCEPTED to pick its HTTP status.
const QByteArray ACCEPTED = R"({"messages": [{"id": "wamid.OK"}]})";
const QByteArray REJECTED = R"({"error": {"message": "Recipient not on WhatsApp", "code": 131026}})";

// Flats a1 and a2 owe 3000 and 2000 and can be reached; b1 owes 500 and has no phone. A plain run
// therefore has two flats to send to and one to skip.
class PaymentRemindersTabTest : public BillingPageTest {
protected:
    void SetUp() override
    {
        BillingPageTest::SetUp();
        // The addresses are set on the class, so they would carry over into other tests if
        // TearDown did not clear them.
        WhatsAppSender::set_test_origins(peer.origin(), peer.origin());
        // These settings make sending possible; the last test on refusals blanks the template name
        // and finds the button disabled.
        settings().set_many({{QLatin1String(sk::WHATSAPP_PROVIDER), QStringLiteral("meta")},
                             {QLatin1String(sk::WHATSAPP_META_ACCESS_TOKEN), QStringLiteral("EAAG-token")},
                             {QLatin1String(sk::WHATSAPP_META_PHONE_NUMBER_ID), QStringLiteral("1098765432")},
                             {QLatin1String(sk::WHATSAPP_TEMPLATE_NAME), QStringLiteral("dues_reminder")}});
        set_phone(a1, QStringLiteral("9876500001"));
        set_phone(a2, QStringLiteral("9876500002"));
        // A positive amount adds to what the flat owes, and a negative one, used later, pays it
        // off.
        post_to_flat(a1, 3000);
        post_to_flat(a2, 2000);
        post_to_flat(b1, 500); // no phone
    }
    void TearDown() override
    {
        WhatsAppSender::set_test_origins(QString(), QString());
        BillingPageTest::TearDown();
    }

    // The number goes to each owner linked to the flat through the link table.
    void set_phone(qint64 flat, const QString& phone) const
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_owners SET primary_phone = ? WHERE id IN (SELECT owner_id FROM "
                                  "rwa_flat_owners WHERE flat_id = ?)"),
                   {phone, flat});
        tx.commit();
    }
    // Presses Send, answers the confirmation Yes and the summary OK, and
    // waits for the run to end.
    QList<BoxSeen> send(PaymentRemindersTab* tab)
    {
        // Shared ownership keeps the list valid for the answering code, even if a box were to turn
        // up after the wait has ended.
        auto seen = std::make_shared<QList<BoxSeen>>();
        answer_boxes(seen, {QMessageBox::Yes, QMessageBox::Ok});
        tab->send();
        QElapsedTimer t;
        t.start();
        // The run has ended only when the worker is idle and both boxes are answered, so both are
        // waited for. Processing events lets the worker's results reach the window. After 30
        // seconds the loop gives up and the caller's check on the number of boxes fails.
        while ((tab->is_running() || seen->size() < 2) && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return *seen;
    }
    // Joins flat and status, columns 1 and 4, and sorts the lines, so that tests do not depend on
    // the order in which the rows were logged.
    QStringList history(const PaymentRemindersTab* tab) const
    {
        QStringList out;
        for (int r = 0; r < held_rows(tab->history); ++r)
            out << held_text(tab->history, r, 1) + QLatin1Char(' ') + held_text(tab->history, r, 4);
        out.sort();
        return out;
    }

    // A plain member, so it listens before SetUp asks for its origin and is still there when
    // TearDown runs.
    HttpStandin peer;
};

// The flats with dues are listed on the kit's record table (cells worked
// out for the rows in view): amounts right-aligned, a flat that will be
// skipped in red.
TEST_F(PaymentRemindersTabTest, TheFlatsWithDuesAreARecordTableWithTheSkippedInRed)
{
    PaymentRemindersTab* tab = make_page()->reminders_tab();
    const auto* records = qobject_cast<const record_table::RecordTable*>(tab->table);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(held_rows(records), 3);
    // Row 2 is B-1, the flat without a phone.
    EXPECT_EQ(cell_colour(records, 2, PaymentRemindersTab::C_STATUS), QColor(Qt::red));
    // An invalid value means the cell sets no colour of its own and is drawn in the normal text
    // colour.
    EXPECT_FALSE(cell_data(records, 0, PaymentRemindersTab::C_STATUS, Qt::ForegroundRole).isValid());
    EXPECT_EQ(cell_data(records, 0, PaymentRemindersTab::C_AMOUNT, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}

// The recent reminders are a record table too: every cell of a row carries
// its reminder's id whatever the sort, amounts sort by value, a failure in red.
TEST_F(PaymentRemindersTabTest, TheHistoryRowsKeepTheirReminderWhenSorted)
{
    // The amounts are picked so that sorting by text would fail: as text 12,000 comes before 50
    // and 900, by value it comes last.
    const struct {
        qint64 flat;
        double amount;
        const char* status;
    } logged[] = {{a1, 900.0, "SENT"}, {a2, 12000.0, "FAILED"}, {b1, 50.0, "SKIPPED"}};
    QVector<std::pair<double, qint64>> by_amount;
    Transaction tx(*db);
    for (const auto& l : logged) {
        tx.execute(QStringLiteral("INSERT INTO rwa_payment_reminders (company_id, flat_id, amount, status) "
                                  "VALUES (?, ?, ?, ?)"),
                   {cid, l.flat, l.amount, QString::fromLatin1(l.status)});
        // The id is read straight after its insert and on the same connection, before another
        // insert can change it.
        by_amount.append({l.amount, tx.execute(QStringLiteral("SELECT last_insert_rowid()")).scalar().toLongLong()});
    }
    // Committed before the page is made, so the rows are there when the history is first loaded.
    tx.commit();
    // Pairs compare by amount first, which gives the expected order 50, 900, 12000.
    std::sort(by_amount.begin(), by_amount.end());
    PaymentRemindersTab* tab = make_page()->reminders_tab();
    const auto* records = qobject_cast<const record_table::RecordTable*>(tab->history);
    ASSERT_NE(records, nullptr);
    // Column 3 holds the amount.
    tab->history->sortByColumn(3, Qt::AscendingOrder);
    for (int r = 0; r < by_amount.size(); ++r)
        for (int c = 0; c < records->column_count(); ++c)
            EXPECT_EQ(cell_data(records, r, c, Qt::UserRole).toLongLong(), by_amount[r].second) << r << "," << c;
    EXPECT_EQ(cell_colour(records, 2, 4), QColor(Qt::red)); // the 12,000 that failed
    // Row 0 is the skipped reminder of 50: a skip is not coloured as a failure here.
    EXPECT_FALSE(cell_data(records, 0, 4, Qt::ForegroundRole).isValid());
}

TEST_F(PaymentRemindersTabTest, ListsTheDuesAndSendsOnAWorkerSkippingAMemberWhoPaidMeanwhile)
{
    // The list of dues is taken when the page is made; what is posted afterwards is not yet in it.
    PaymentRemindersTab* tab = make_page()->reminders_tab();
    EXPECT_TRUE(tab->send_btn->isEnabled());
    EXPECT_TRUE(tab->banner->text().contains(QLatin1String("configured via Meta")));
    EXPECT_EQ(column_texts(tab->table, PaymentRemindersTab::C_FLAT),
              (QStringList{QStringLiteral("A-1"), QStringLiteral("A-2"), QStringLiteral("B-1")}));
    EXPECT_EQ(held_text(tab->table, 2, PaymentRemindersTab::C_STATUS), QStringLiteral("no phone \u2014 will skip"));
    // The three flats with dues split into two that can be sent to and one that cannot.
    EXPECT_EQ(tab->summary->text(), QStringLiteral("3 flat(s) with dues  \u00B7  2 sendable  \u00B7  1 without a phone"));

    // A-2 owed 2000 and now owes nothing, but the table still lists it. The run has to look at the
    // dues again before it sends.
    post_to_flat(a2, -2000); // paid after the scan
    // One reply is enough, as A-1 is the one flat still to be sent to.
    peer.reply(200, ACCEPTED);
    const QList<BoxSeen> boxes = send(tab);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Send payment reminders"));
    // The question is built from the list as scanned, so it counts B-1 but knows nothing of A-2's
    // payment.
    EXPECT_TRUE(boxes[0].text.endsWith(QLatin1String("1 flat(s) without a phone will be skipped.")));
    EXPECT_EQ(boxes[1].title, QStringLiteral("Reminders sent"));
    // Skipped flats alone do not turn the summary into a warning.
    EXPECT_EQ(boxes[1].icon, QMessageBox::Information);
    // The two skipped are B-1, which has no phone, and A-2, which paid in the meantime.
    EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("\u2713 Sent:    1\n\u2717 Failed:  0\n\u2298 Skipped: 2")))
        << boxes[1].text.toStdString();

    // The provider is not contacted for a skipped flat.
    EXPECT_EQ(peer.requests().size(), 1);
    // Skips are logged as well, so the history accounts for all three flats.
    EXPECT_EQ(history(tab), (QStringList{QStringLiteral("A-1 SENT"), QStringLiteral("A-2 SKIPPED"),
                                         QStringLiteral("B-1 SKIPPED")}));
    // The button can be used again once the run is over.
    EXPECT_TRUE(tab->send_btn->isEnabled());
    const std::optional<AuditEntry> entry = audit_of(QStringLiteral("send_payment_reminders"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->summary, QStringLiteral("1 sent / 0 failed / 2 skipped"));
    EXPECT_TRUE(entry->after_json.value_or(QString()).contains(QLatin1String("A-1")));
}

// One run with its replies and the summary title it should lead to. The name becomes part of the
// test's name, so it may hold letters and digits but no spaces.
struct FailureCase {
    const char* name;
    QList<QByteArray> replies; // A-1's, then A-2's
    const char* title;
};

class ReminderFailures : public PaymentRemindersTabTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReminderFailures, AnyFailureMakesTheSummaryAWarning)
{
    PaymentRemindersTab* tab = make_page()->reminders_tab();
    // The replies are queued in the order the flats are sent to. A body other than ACCEPTED goes
    // out with status 400, as the provider would send it.
    for (const QByteArray& body : GetParam().replies)
        peer.reply(body == ACCEPTED ? 200 : 400, body);
    const QList<BoxSeen> boxes = send(tab);
    ASSERT_EQ(boxes.size(), 2);
    // One of the titles holds a dash outside ASCII, so it is decoded as UTF-8.
    EXPECT_EQ(boxes[1].title, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(boxes[1].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("Failures:\n  \u2022 "))) << boxes[1].text.toStdString();
    // A-2 is the rejected flat in both cases, so this line holds for either.
    EXPECT_TRUE(boxes[1].text.contains(QLatin1String("A-2: "))) << boxes[1].text.toStdString();
}

// The title depends on whether anything went out, while the warning icon is the same for a partial
// and a complete failure.
INSTANTIATE_TEST_SUITE_P(
    Runs, ReminderFailures,
    ::testing::Values(FailureCase{"SomeSent", {ACCEPTED, REJECTED}, "Reminders sent"},
                      FailureCase{"NoneSent", {REJECTED, REJECTED}, "Reminders \u2014 done with issues"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaymentRemindersTabTest, AReminderTheProviderTookIsSentEvenWhenItsLogRowCannotBeWritten)
{
    PaymentRemindersTab* tab = make_page()->reminders_tab();
    {
        Transaction tx(*db);
        // The trigger stops just the rows with status SENT. The message goes out and its log entry
        // fails, while B-1's SKIPPED row can still be written.
        tx.execute(QStringLiteral("CREATE TRIGGER no_sent_rows BEFORE INSERT ON rwa_payment_reminders "
                                  "WHEN NEW.status = 'SENT' BEGIN SELECT RAISE(ABORT, 'log is read-only'); END"));
        tx.commit();
    }
    // This one reply answers the requests for both A-1 and A-2.
    peer.reply(200, ACCEPTED);
    const QList<BoxSeen> boxes = send(tab);
    ASSERT_EQ(boxes.size(), 2);
    const QString text = boxes[1].text;
    EXPECT_EQ(boxes[1].title, QStringLiteral("Reminders sent"));
    EXPECT_EQ(boxes[1].icon, QMessageBox::Warning);
    // What the provider accepted counts as sent. Calling it failed would invite the user to send
    // the same reminder again.
    EXPECT_TRUE(text.startsWith(QStringLiteral("\u2713 Sent:    2\n\u2717 Failed:  0\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Failures:")));
    // The missing log rows get a list of their own with the reason after the flat, and the icon is
    // a warning although the count of failures is 0.
    EXPECT_TRUE(text.contains(QStringLiteral("Sent, but not written to the history:\n  \u2022 A-1: ")))
        << text.toStdString();
}

TEST_F(PaymentRemindersTabTest, SendIsRefusedWithoutThePermissionOrTheSettings)
{
    // The auditor may open the page, and the refusal comes when Send is used.
    PaymentRemindersTab* tab = make_page(QStringLiteral("auditor"))->reminders_tab();
    BoxSeen refused;
    answer_box(&refused);
    tab->send();
    QElapsedTimer t;
    t.start();
    // The box may open after send has returned, so events are processed until it has been seen or
    // a minute has passed.
    while (!refused.shown && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(refused.text.startsWith(QLatin1String("You do not have permission"))) << refused.text.toStdString();
    EXPECT_FALSE(tab->is_running());
    EXPECT_TRUE(peer.requests().isEmpty());

    // An empty template name makes the settings incomplete. The tab learns of it through refresh,
    // which updates the banner and the button.
    settings().set_many({{QLatin1String(sk::WHATSAPP_TEMPLATE_NAME), QString()}});
    tab->refresh();
    EXPECT_FALSE(tab->send_btn->isEnabled());
    // The disabled button carries a tooltip, so the user is not left without an explanation.
    EXPECT_FALSE(tab->send_btn->toolTip().isEmpty());
    EXPECT_TRUE(tab->banner->text().startsWith(QStringLiteral("\u26A0 WhatsApp delivery needs")));
}

// The history shows when a reminder was logged in local time; the date of a
// sent one is a local date already.
TEST_F(PaymentRemindersTabTest, HistoryShowsLogStampsInLocalTime)
{
    // In this notation the sign is reversed: "-5:30" lies 5 hours 30 minutes ahead of UTC. The
    // zone is set before the page is built and holds until the end of the test.
    const ScopedTimeZone india("IST-5:30");
    Transaction tx(*db);
    // The failed reminder has no sent date, so its log stamp is shown. 20:00 UTC on 31 March plus
    // 5:30 is 01:30 on 1 April, so the day and the month change too.
    tx.execute(QStringLiteral("INSERT INTO rwa_payment_reminders (company_id, flat_id, channel, phone, amount, message, "
                              "status, sent_at, created_at) VALUES (?, ?, 'WHATSAPP', '9876500001', 10, 'm', ?, ?, ?)"),
               {cid, a1, QStringLiteral("FAILED"), QVariant(), QStringLiteral("2026-03-31 20:00:00")});
    // The sent reminder shows its own date unchanged and without a time, even though the row has a
    // log stamp as well.
    tx.execute(QStringLiteral("INSERT INTO rwa_payment_reminders (company_id, flat_id, channel, phone, amount, message, "
                              "status, sent_at, created_at) VALUES (?, ?, 'WHATSAPP', '9876500002', 10, 'm', ?, ?, ?)"),
               {cid, a2, QStringLiteral("SENT"), QStringLiteral("2026-03-30"), QStringLiteral("2026-03-30 04:00:00")});
    tx.commit();
    PaymentRemindersTab* tab = make_page()->reminders_tab();
    QStringList shown;
    for (int r = 0; r < held_rows(tab->history); ++r)
        shown << held_text(tab->history, r, 0);
    // Sorted because the order of the history is not what is tested here.
    shown.sort();
    EXPECT_EQ(shown, QStringList({QStringLiteral("2026-03-30"), QStringLiteral("2026-04-01 01:30:00")}));
}

} // namespace
