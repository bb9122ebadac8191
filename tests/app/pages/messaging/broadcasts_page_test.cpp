// The Broadcasts page offscreen: the list, tiles and filter, delete, and the
// send run against the local SMS stand-in, with its boxes and audit entries.

#include "app/shell/main_window.h"
#include "app/pages/messaging/broadcast_dialog.h"
#include "app/pages/messaging/broadcast_settings_dialog.h"
#include "app/pages/messaging/broadcasts_page.h"
#include "app/pages/messaging/delivery_log_dialog.h"
#include "app/services/messaging/sms_sender.h"
#include "tests/app/pages/broadcast_fixture.h"
#include "tests/support/http_standin.h"

#include <QDir>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>

#include "ui/kit/bento_widgets.h"
#include "tests/app/pages/page_actor.h"

namespace sk = settings_keys;

namespace {

// Runs the Broadcasts page from list to finished send, with the SMS sender pointed at a local HTTP
// gateway that returns queued replies. A send test sets up the gateway and the members, selects a
// row, answers the confirmation and waits for the worker to report back. The outcome is then
// compared across the final box, the recipients table, the audit log and the requests the gateway
// received. Boxes are modal, so each answer is set up before the step that opens the box. The
// sender's test endpoint is static and shared between tests, so it is cleared after each one.
const QByteArray GATEWAY_OK = R"({"return": true, "message": ["SMS sent successfully."]})";

// A message box as seen, with its text format.
struct PlainBoxSeen : BoxSeen {
    // Starts as AutoText, so a box that was never recorded fails a check for PlainText.
    Qt::TextFormat format = Qt::AutoText;
};

// Like answer_box, but also keeps the text format, which shows whether tags in a subject or an
// error would be rendered. `seen` is a plain pointer and must live until the box has been
// answered.
void answer_plain_box(PlainBoxSeen* seen, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    when_modal<QMessageBox>(
        [seen, button](QMessageBox* box) {
            // The box is read before it is answered, while its contents are certain to be there.
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            seen->format = box->textFormat();
            // If the box lacks the wanted button it is closed with that result anyway, so the test
            // cannot hang in a modal loop.
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                box->done(button);
        },
        20000);
}

// Records the next message box into `seen` and answers it with `button`.
void answer_box_into(const std::shared_ptr<QList<BoxSeen>>& seen, QMessageBox::StandardButton button)
{
    // The handler holds its own share of the list, so the list lives until the box opens. `button`
    // must be one that the box has.
    when_modal<QMessageBox>([seen, button](QMessageBox* box) {
        seen->append(BoxSeen{true, box->windowTitle(), box->text(), box->icon()});
        box->button(button)->click();
    });
}

// Shared setup for the page tests: rows in the store, a page for a given host, and a complete send
// from click to final box.
class BroadcastsPageTest : public BroadcastFixture {
protected:
    void TearDown() override { Fast2SMSSender::set_test_endpoint({}); }

    qint64 add(const QString& subject, const QString& channel = QStringLiteral("NONE"),
               const QString& audience = QStringLiteral("ALL"), const QString& body = {})
    {
        // The store takes the body second, while this helper takes it last because few tests need
        // one.
        return store().add({subject, body, channel, audience});
    }
    // Marks a broadcast as sent without a run, so it has a time and a count but no rows in the
    // delivery log.
    void stamp(qint64 id, const QString& at, qint64 count)
    {
        BroadcastEdit e;
        e.sent_at = at;
        e.sent_count = count;
        store().update(id, e);
    }
    // The page is given `h`, so the host must outlive it. Tests declare the host first, and locals
    // are destroyed in reverse order.
    std::unique_ptr<BroadcastsPage> page_in(TestHost* h)
    {
        auto page = std::make_unique<BroadcastsPage>(test_session(*db, cid, acting_user_of(h)), h);
        return page;
    }
    void select(BroadcastsPage* page, const QString& subject)
    {
        // Looked up by subject each time, since a row number changes with sorting and filtering.
        const int row = row_of(page->table(), subject);
        // A failed ASSERT leaves only this helper and the calling test carries on, so the subject
        // is printed to make the cause clear.
        ASSERT_GE(row, 0) << subject.toStdString();
        page->table()->setCurrentIndex(page->table()->model()->index(row, 0));
    }
    void use_gateway(const HttpStandin& gateway)
    {
        Fast2SMSSender::set_test_endpoint(gateway.origin() + QStringLiteral("/dev/bulkV2"));
        // The endpoint alone is not enough: without a key the run fails before it reaches anyone.
        settings().set(QLatin1String(sk::SMS_API_KEY), QStringLiteral("gateway-key"));
    }
    // Five members with phones on five flats.
    void sms_society(int members = 5)
    {
        // The index is the last digit of the phone number, so Member 2 has 9876543212. Ten digits
        // hold only for indexes 0 to 9, so `members` should not go above 10.
        for (int i = 0; i < members; ++i)
            link(add_flat(QStringLiteral("F-%1").arg(i)),
                 person(QStringLiteral("Member %1").arg(i), QStringLiteral("987654321%1").arg(i)));
    }
    // Presses Send Now, answers Yes, and waits for the end of the run; the
    // final box is recorded in `end`.
    void send_and_wait(BroadcastsPage* page, PlainBoxSeen* end)
    {
        BoxSeen ask;
        answer_box(&ask, QMessageBox::Yes);
        // The spy is connected before the run starts, so a quick run cannot finish unseen.
        QSignalSpy done(page, &BroadcastsPage::send_done);
        page->on_send_now();
        ASSERT_TRUE(ask.shown);
        EXPECT_EQ(ask.title, QStringLiteral("Send broadcast"));
        // on_send_now() returns with the run still going. An ASSERT here stops the helper from
        // waiting for a run that never started.
        ASSERT_TRUE(page->send_running());
        ASSERT_TRUE(page->progress_dialog());
        // Set up only after the confirmation has been answered, so it catches the box at the end
        // of the run and not the first one.
        answer_plain_box(end);
        // Waiting spins the event loop, which lets the worker's results arrive and the final box
        // open.
        ASSERT_TRUE(done.wait(60000));
        // By the time send_done has been seen, the page must have cleared both its running state
        // and its progress dialog.
        EXPECT_FALSE(page->send_running());
        EXPECT_FALSE(page->progress_dialog());
    }
};

TEST_F(BroadcastsPageTest, AnEmptyStoreShowsZeroTilesAndSummary)
{
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    EXPECT_EQ(shown_rows(page->table()), 0);
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("0 broadcast(s)  \u00B7  0 sent  \u00B7  0 draft"));
    // An empty store must give a real "0" in each tile, not a blank.
    for (bento::KPITile* t : {page->total_tile(), page->pending_tile(), page->sent_tile(), page->failed_tile()})
        EXPECT_EQ(t->value_text(), QStringLiteral("0"));
    EXPECT_EQ(page->pending_tile()->delta_text(), QStringLiteral("draft or queued"));
    EXPECT_EQ(page->sent_tile()->delta_text(), QStringLiteral("dispatched OK"));
    EXPECT_EQ(page->failed_tile()->delta_text(), QStringLiteral("re-send needed"));
}

TEST_F(BroadcastsPageTest, RowsTilesFilterAndSorting)
{
    const qint64 sent = add(QStringLiteral("Water"), QStringLiteral("SMS"), QStringLiteral("OUTSTANDING"));
    // 9 here and 10 below are chosen for the sort check: as text "10" comes before "9", by value
    // after it.
    stamp(sent, QStringLiteral("2026-05-02T07:00:00"), 9);
    const qint64 big = add(QStringLiteral("Meeting"), QStringLiteral("EMAIL"));
    stamp(big, QStringLiteral("2026-05-01T07:00:00"), 10);
    // The body holds a word that no column shows, for the filter check below.
    add(QStringLiteral("Draft"), QStringLiteral("NONE"), QStringLiteral("ALL"), QStringLiteral("secret word"));
    const qint64 failed = add(QStringLiteral("Smsless"), QStringLiteral("WHATSAPP"));
    // One FAILED attempt and no send stamp, which makes this broadcast count as failed and not as
    // pending.
    exec_sql(QStringLiteral("INSERT INTO rwa_broadcast_recipients (broadcast_id, channel, address, status, error) "
                            "VALUES (?, 'SMS', '1', 'FAILED', 'x')"),
             {failed});

    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    QTableView* t = page->table();
    ASSERT_EQ(shown_rows(t), 4);
    const int w = row_of(t, QStringLiteral("Water"));
    EXPECT_EQ(cell_text(t, w, BroadcastsPage::COL_CHANNEL), QStringLiteral("Sms"));
    EXPECT_EQ(cell_text(t, w, BroadcastsPage::COL_AUDIENCE), QStringLiteral("Outstanding"));
    const int d = row_of(t, QStringLiteral("Draft"));
    EXPECT_EQ(cell_text(t, d, BroadcastsPage::COL_CHANNEL), QStringLiteral("None"));
    // A broadcast never sent shows a dash for the time but a plain 0 for the recipients.
    EXPECT_EQ(cell_text(t, d, BroadcastsPage::COL_SENT_AT), QStringLiteral("\u2014"));
    EXPECT_EQ(cell_text(t, d, BroadcastsPage::COL_RECIPIENTS), QStringLiteral("0"));
    EXPECT_EQ(cell_text(t, row_of(t, QStringLiteral("Smsless")), BroadcastsPage::COL_CHANNEL),
              QStringLiteral("Whatsapp"));

    // The summary splits the four by send stamp alone, so the failed one counts as a draft here.
    // The tiles set it apart: 2 sent, 1 failed, 1 pending.
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("4 broadcast(s)  \u00B7  2 sent  \u00B7  2 draft"));
    EXPECT_EQ(page->sent_tile()->value_text(), QStringLiteral("2"));
    EXPECT_EQ(page->failed_tile()->value_text(), QStringLiteral("1"));
    EXPECT_EQ(page->pending_tile()->value_text(), QStringLiteral("1"));

    // Filter over the shown cells only, any letter case; kept over a refresh.
    page->filter_edit()->setText(QStringLiteral("  sMs "));
    EXPECT_EQ(column_texts(t, 0, true), (QStringList{"Smsless", "Water"})); // the store's order: latest first
    page->refresh();
    EXPECT_EQ(column_texts(t, 0, true).size(), 2);
    // Only the draft's body contains this word, and the body is not a shown cell, so nothing
    // matches.
    page->filter_edit()->setText(QStringLiteral("secret"));
    EXPECT_TRUE(column_texts(t, 0, true).isEmpty());
    page->filter_edit()->clear();
    EXPECT_EQ(column_texts(t, 0, true).size(), 4);

    // Counts sort by value; the chosen order survives a refresh.
    t->sortByColumn(BroadcastsPage::COL_RECIPIENTS, Qt::AscendingOrder);
    page->refresh();
    // The two unsent broadcasts sort first with 0, so mid(2) skips them and leaves 9 and 10 in
    // order of value.
    EXPECT_EQ(column_texts(t, BroadcastsPage::COL_RECIPIENTS).mid(2), (QStringList{"9", "10"}));
}

TEST_F(BroadcastsPageTest, DeleteAsksThenRemovesAndAudits)
{
    const qint64 id = add(QStringLiteral("Lift <b>repair</b>"));
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    // An index of -1, -1 is invalid, and setting it clears the current row.
    page->table()->setCurrentIndex(page->table()->model()->index(-1, -1));
    page->on_delete(); // nothing selected: nothing happens, no box
    EXPECT_TRUE(store().get(id));

    select(page.get(), QStringLiteral("Lift <b>repair</b>"));
    PlainBoxSeen ask;
    // The answer No must leave both the row and the audit log untouched.
    answer_plain_box(&ask, QMessageBox::No);
    page->on_delete();
    EXPECT_EQ(ask.title, QStringLiteral("Delete broadcast"));
    EXPECT_EQ(ask.text, QStringLiteral("Delete 'Lift <b>repair</b>'? This can't be undone."));
    // Plain text keeps the tags in the subject visible as typed instead of turning the word bold.
    EXPECT_EQ(ask.format, Qt::PlainText);
    EXPECT_TRUE(store().get(id));
    EXPECT_TRUE(audit().isEmpty());

    answer_plain_box(&ask, QMessageBox::Yes);
    page->on_delete();
    EXPECT_FALSE(store().get(id));
    EXPECT_EQ(shown_rows(page->table()), 0);
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("delete_broadcast"));
    // The audit entry keeps the id of the row, although the row itself is gone.
    EXPECT_EQ(audit()[0].entity_id, id);
}

// One reason for the page to refuse a send, with the box it must show. `name` also becomes the end
// of the test's name, so it must be unique and use only letters, digits and underscores.
struct Refusal {
    const char* name;
    QString channel;
    QString audience;
    QString title;
    QString text;
};
// GoogleTest finds this by its name and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class SendRefused : public BroadcastsPageTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SendRefused, BeforeAskingAndWithoutTouchingTheLog)
{
    // Two members with phones exist, so a refusal comes from the case itself and not from an empty
    // society.
    sms_society(2);
    const qint64 id = add(QStringLiteral("Notice"), GetParam().channel, GetParam().audience);
    // An earlier attempt is placed in the log. The count must still be 1 at the end, so a refusal
    // neither clears the log nor adds to it.
    exec_sql(QStringLiteral("INSERT INTO rwa_broadcast_recipients (broadcast_id, channel, address, status) VALUES "
                            "(?, 'SMS', '1', 'SENT')"),
             {id});
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    if (std::string(GetParam().name) == "no_selection")
        page->table()->setCurrentIndex(page->table()->model()->index(-1, -1));
    else
        select(page.get(), QStringLiteral("Notice"));
    BoxSeen box;
    answer_box(&box);
    // The first box to open must already be the refusal, with no question asked before it.
    page->on_send_now();
    EXPECT_EQ(box.title, GetParam().title);
    EXPECT_EQ(box.text, GetParam().text);
    EXPECT_FALSE(page->send_running());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients")), 1);
    EXPECT_TRUE(audit().isEmpty());
}

// In the "nobody" case the audience is SELECTED but no flats are listed, so it resolves to zero
// despite the two members.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendRefused,
    ::testing::Values(
        Refusal{"no_selection", "SMS", "ALL", "No broadcast selected", "Pick a row first, then click Send Now."},
        Refusal{"channel_none", "NONE", "ALL", "No channel",
                "This broadcast has channel = None. Edit it and pick Email or SMS first."},
        Refusal{"whatsapp", "WHATSAPP", "ALL", "Not supported", "WhatsApp delivery isn't implemented yet."},
        Refusal{"nobody", "SMS", "SELECTED", "No recipients",
                "Audience resolved to zero recipients \u2014 nothing to send."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BroadcastsPageTest, ARoleWithoutSendBroadcastsCannotSend)
{
    sms_society(1);
    add(QStringLiteral("Notice"), QStringLiteral("SMS"));
    auto h = host(QLatin1String(auth::ROLE_AUDITOR));
    auto page = page_in(h.get());
    EXPECT_FALSE(page->send_button()->isEnabled());
    EXPECT_FALSE(page->add_button()->isEnabled());
    EXPECT_FALSE(page->delete_button()->isEnabled());
    // A sendable broadcast is selected, so the role is the only thing that can stop the send.
    select(page.get(), QStringLiteral("Notice"));
    BoxSeen box;
    answer_box(&box);
    // Called past the disabled button, because the handler must refuse on its own.
    page->on_send_now();
    EXPECT_EQ(box.title, QStringLiteral("Not allowed"));
    EXPECT_FALSE(page->send_running());
}

TEST_F(BroadcastsPageTest, ASmsSendRunsOnAWorkerAndAuditsTheCounts)
{
    HttpStandin gateway;
    gateway.reply(200, GATEWAY_OK);
    gateway.reply(200, GATEWAY_OK);
    // Replies are served in order, so this third one goes to Member 2, counting from 0. Its tags
    // test how the final box shows text from the gateway.
    gateway.reply(200, R"({"return": false, "message": "Out of <b>credits</b>"})");
    gateway.reply(200, GATEWAY_OK);
    use_gateway(gateway);
    sms_society(4);
    // A member with no phone is counted as skipped and causes no request: five members, four
    // requests.
    link(add_flat(QStringLiteral("F-9")), person(QStringLiteral("No phone")));
    const qint64 id = add(QStringLiteral("Water"), QStringLiteral("SMS"), QStringLiteral("ALL"),
                          QStringLiteral("Tank cleaning, Sunday"));

    auto h = host(QLatin1String(auth::ROLE_SECRETARY));
    auto page = page_in(h.get());
    show_and_wait(h.get());
    select(page.get(), QStringLiteral("Water"));
    PlainBoxSeen end;
    send_and_wait(page.get(), &end);

    EXPECT_EQ(end.title, QStringLiteral("Broadcast complete"));
    EXPECT_EQ(end.format, Qt::PlainText);
    // The five members add up as 3 sent, 1 failed and 1 skipped.
    EXPECT_TRUE(end.text.startsWith(QStringLiteral("\u2713 Sent:    3\n\u2717 Failed:  1\n\u2298 Skipped: 1  (no contact "
                                                   "on record)\n")));
    EXPECT_TRUE(end.text.contains(QStringLiteral("  \u2022 Member 2: Fast2SMS: Out of <b>credits</b>")));
    EXPECT_EQ(gateway.requests().size(), 4);

    const QList<AuditEntry> entries = audit();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].action, QStringLiteral("send_broadcast"));
    EXPECT_EQ(entries[0].entity_id, id);
    EXPECT_TRUE(entries[0].summary.endsWith(QStringLiteral("3 sent / 1 failed / 1 skipped")));
    const auto detail = AuditLogService(test_session(*db, cid)).detail(entries[0].id);
    // Both the entry and its stored JSON are optional, so they are checked before being read.
    ASSERT_TRUE(detail && detail->after_json);
    const QString after = *detail->after_json;
    EXPECT_TRUE(after.contains(QStringLiteral("\"channel\": \"SMS\"")));
    EXPECT_TRUE(after.contains(QStringLiteral("\"audience\": \"ALL\"")));
    EXPECT_TRUE(after.contains(QStringLiteral("\"sent\": 3")));
    // The audit entry keeps the counts and the codes but neither the message text nor a phone
    // number.
    EXPECT_FALSE(after.contains(QStringLiteral("Tank cleaning")));
    EXPECT_FALSE(after.contains(QStringLiteral("9876543210")));

    const int row = row_of(page->table(), QStringLiteral("Water"));
    // The column counts those sent to, 3, and not the five members addressed.
    EXPECT_EQ(cell_text(page->table(), row, BroadcastsPage::COL_RECIPIENTS), QStringLiteral("3"));
    EXPECT_EQ(page->sent_tile()->value_text(), QStringLiteral("1"));
}

TEST_F(BroadcastsPageTest, ASendThatCannotStartSaysSoAndWritesNoAudit)
{
    sms_society(2); // no SMS key
    add(QStringLiteral("Water"), QStringLiteral("SMS"));
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    select(page.get(), QStringLiteral("Water"));
    PlainBoxSeen end;
    // The missing key is found only once the run has started, so the confirmation and progress
    // dialog still appear and the failure arrives in the final box.
    send_and_wait(page.get(), &end);
    EXPECT_EQ(end.title, QStringLiteral("Send failed"));
    EXPECT_TRUE(end.text.startsWith(QStringLiteral("Broadcast send failed before any recipient was reached:\n\n"
                                                   "Fast2SMS not configured")));
    EXPECT_TRUE(end.text.contains(QStringLiteral("(Society Settings \u203A Messaging)"))) << end.text.toStdString();
    // Nobody was reached, so there is no send to put on record.
    EXPECT_TRUE(audit().isEmpty());
}

// The run stops at the third member: the box gives the true account of the
// two reached (never "before any recipient"), and the run is audited.
TEST_F(BroadcastsPageTest, ASendStoppedHalfWayReportsWhoWasReached)
{
    HttpStandin gateway;
    // One reply is queued but two sends succeed, as the gateway goes on giving its last reply.
    gateway.reply(200, GATEWAY_OK);
    use_gateway(gateway);
    sms_society(4);
    add(QStringLiteral("Water"), QStringLiteral("SMS"));
    // The trigger lets rows in while the table holds 0 or 1 of them. The insert for the third
    // member finds 2 and is aborted with the "disk is full" error.
    exec_sql(QStringLiteral("CREATE TRIGGER full_disk BEFORE INSERT ON rwa_broadcast_recipients WHEN (SELECT "
                            "COUNT(*) FROM rwa_broadcast_recipients) >= 2 BEGIN SELECT RAISE(ABORT, 'disk is "
                            "full'); END"));
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    select(page.get(), QStringLiteral("Water"));
    PlainBoxSeen end;
    send_and_wait(page.get(), &end);
    EXPECT_EQ(end.title, QStringLiteral("Send stopped"));
    EXPECT_FALSE(end.text.contains(QStringLiteral("before any recipient")));
    EXPECT_TRUE(end.text.contains(QStringLiteral("after 2 of 4 recipient(s)")));
    EXPECT_TRUE(end.text.contains(QStringLiteral("disk is full")));
    EXPECT_TRUE(end.text.contains(QStringLiteral("\u2713 Sent:    2")));
    ASSERT_EQ(audit().size(), 1);
    // The audit holds the partial counts. The two members not reached are neither failed nor
    // skipped.
    EXPECT_TRUE(audit()[0].summary.endsWith(QStringLiteral("2 sent / 0 failed / 0 skipped")));
}

// Closing the window while a send runs stops it between recipients and waits
// for the worker: no thread is destroyed running, no row is left PENDING.
TEST_F(BroadcastsPageTest, ClosingThePageStopsARunningSend)
{
    HttpStandin gateway;
    gateway.reply(200, GATEWAY_OK);
    use_gateway(gateway);
    sms_society(6);
    const qint64 id = add(QStringLiteral("Water"), QStringLiteral("SMS"));
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    select(page.get(), QStringLiteral("Water"));
    BoxSeen ask;
    answer_box(&ask, QMessageBox::Yes);
    page->on_send_now();
    ASSERT_TRUE(page->send_running());
    // Destroys the page in the middle of the run, without waiting for send_done.
    page.reset();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients WHERE status = 'PENDING'")), 0);
    // How many were sent depends on timing, so no fixed number is expected. The log rows, the
    // stored count and the gateway's requests must agree instead.
    const qint64 sent = count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients WHERE status = 'SENT'"));
    EXPECT_EQ(store().get(id)->sent_count, sent);
    EXPECT_EQ(gateway.requests().size(), sent);
}

// Send Now on a broadcast sent before: the members not reached yet are
// offered; everyone again needs its own confirmation; nobody is sent twice
// otherwise.
TEST_F(BroadcastsPageTest, SendNowAgainOffersThoseNotReachedAndEveryoneOnlyAfterAsking)
{
    HttpStandin gateway;
    gateway.reply(200, GATEWAY_OK);
    gateway.reply(200, GATEWAY_OK);
    // The third reply fails, so Member 2 is the one not reached. The OK after it also serves the
    // later sends.
    gateway.reply(200, R"({"return": false, "message": "Out of credits"})");
    gateway.reply(200, GATEWAY_OK);
    use_gateway(gateway);
    sms_society(4);
    add(QStringLiteral("Water"), QStringLiteral("SMS"));
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    select(page.get(), QStringLiteral("Water"));
    PlainBoxSeen end;
    send_and_wait(page.get(), &end);
    ASSERT_EQ(gateway.requests().size(), 4);

    // Presses Send Now, picks `choice` in the box (none: Cancel) and answers
    // a confirmation with `confirm`; the boxes seen, in order.
    const auto send_again = [&](const char* choice, QMessageBox::StandardButton confirm) {
        // The handlers capture by value, so the lists are shared pointers: the first box and the
        // confirmation write into the same list.
        auto seen = std::make_shared<QList<BoxSeen>>();
        auto buttons = std::make_shared<QStringList>();
        when_modal<QMessageBox>([=](QMessageBox* box) {
            seen->append(BoxSeen{true, box->windowTitle(), box->text(), box->icon()});
            // A button without an object name is noted by its text, so each one leaves a trace in
            // the list.
            for (QAbstractButton* b : box->buttons())
                *buttons << (b->objectName().isEmpty() ? b->text() : b->objectName());
            auto* picked = choice ? box->findChild<QPushButton*>(QString::fromLatin1(choice)) : nullptr;
            // Must be set up before the click, because clicking "send_everyone" opens the
            // confirmation box.
            if (picked && QString::fromLatin1(choice) == QLatin1String("send_everyone"))
                answer_box_into(seen, confirm);
            if (picked)
                picked->click();
            else
                box->button(QMessageBox::Cancel)->click();
        });
        QSignalSpy done(page.get(), &BroadcastsPage::send_done);
        page->on_send_now();
        // Cancel, or No at the confirmation, starts no run. Waiting then would only use up the
        // timeout.
        if (page->send_running()) {
            answer_plain_box(&end);
            EXPECT_TRUE(done.wait(60000));
        }
        return std::make_pair(*seen, *buttons);
    };

    // One member failed: only she is offered, and only she gets it.
    auto [boxes, buttons] = send_again("send_not_reached", QMessageBox::No);
    // A single box: sending to those not reached needs no second question.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Send broadcast again"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("already went to 3 of 4 member(s)"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("send_not_reached")));
    // Four requests from the first run plus one for the member who failed. The number in the
    // request is that of Member 2.
    EXPECT_EQ(gateway.requests().size(), 5);
    EXPECT_TRUE(gateway.requests().last().body.contains("numbers=9876543212"));
    EXPECT_TRUE(end.text.startsWith(QStringLiteral("\u2713 Sent:    1\n")));

    // Everyone reached: only "everyone again" is offered, and it asks first.
    std::tie(boxes, buttons) = send_again("send_everyone", QMessageBox::No);
    // The offer and then the confirmation. The answer No leaves the gateway at 5 requests.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Everyone has been reached.")));
    EXPECT_FALSE(buttons.contains(QStringLiteral("send_not_reached")));
    EXPECT_EQ(boxes[1].title, QStringLiteral("Send to everyone again"));
    EXPECT_EQ(gateway.requests().size(), 5);
    std::tie(boxes, buttons) = send_again(nullptr, QMessageBox::No);
    EXPECT_EQ(gateway.requests().size(), 5);

    std::tie(boxes, buttons) = send_again("send_everyone", QMessageBox::Yes);
    // Confirmed this time, so all four get it again: 5 + 4 = 9.
    EXPECT_EQ(gateway.requests().size(), 9);
    // 4 rows from the first run, 1 from the second and 4 from the third. A new send adds to the
    // log and replaces nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients")), 9) << "every send is kept";
}

TEST_F(BroadcastsPageTest, TheResultTextListsFiveFailuresAndCountsTheRest)
{
    SendResult r;
    r.failed = 7;
    for (int i = 1; i <= 7; ++i)
        r.errors << QStringLiteral("M%1: no").arg(i);
    // Called on the class with a result made by hand, so no page or send is needed. Seven errors
    // show five lines, then 7 - 5 = 2 more.
    const QString seven = BroadcastsPage::result_text(r);
    EXPECT_TRUE(seven.contains(QStringLiteral("  \u2022 M5: no\n  \u2026and 2 more (see Delivery log)\n")));
    EXPECT_FALSE(seven.contains(QStringLiteral("M6")));
    // Exactly five errors fit, so the line that counts the rest is left out.
    r.errors = r.errors.mid(0, 5);
    EXPECT_FALSE(BroadcastsPage::result_text(r).contains(QStringLiteral("more (see")));
    // `failed` is still 7, but with no error texts the heading is left out too.
    r.errors.clear();
    EXPECT_FALSE(BroadcastsPage::result_text(r).contains(QStringLiteral("Failures:")));
}

TEST_F(BroadcastsPageTest, SettingsOpensTheEmailAndSmsDialogForRolesThatMayChangeThem)
{
    auto admin = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(admin.get());
    EXPECT_TRUE(page->settings_button()->isEnabled());
    bool opened = false;
    // The flag shows that the dialog really opened, and reject() closes it so that on_settings()
    // can return.
    when_modal<BroadcastSettingsDialog>([&](BroadcastSettingsDialog* d) {
        opened = true;
        d->reject();
    });
    page->on_settings();
    EXPECT_TRUE(opened);

    // The secretary sends broadcasts too, and sets up their channels.
    auto secretary = host(QLatin1String(auth::ROLE_SECRETARY));
    // The page is a temporary and is gone at the end of this statement, before its host.
    EXPECT_TRUE(page_in(secretary.get())->settings_button()->isEnabled());
    auto auditor = host(QLatin1String(auth::ROLE_AUDITOR));
    auto other = page_in(auditor.get());
    EXPECT_FALSE(other->settings_button()->isEnabled());
    BoxSeen box;
    answer_box(&box);
    // Called past the disabled button, so the handler's own role check has to answer.
    other->on_settings();
    EXPECT_EQ(box.title, QStringLiteral("Not allowed"));
}

TEST_F(BroadcastsPageTest, TheSocietyWindowListsThePage)
{
    bool found = false;
    for (const society_pages::Entry& r : society_pages::rows())
        if (r.label == QStringLiteral("Broadcasts")) {
            found = true;
            EXPECT_EQ(r.icon, QStringLiteral("\U0001F4E3"));
            // Only checks that the entry has something to build the page with; nothing is built
            // here.
            EXPECT_TRUE(bool(r.make));
        }
    EXPECT_TRUE(found);
}

// The page as the committee sees it, written to a file when asked.
TEST_F(BroadcastsPageTest, RendersWithRowsAndTiles)
{
    const qint64 sent = add(QStringLiteral("Water tank cleaning on Sunday"), QStringLiteral("SMS"));
    // One sent broadcast beside two unsent ones, so the picture shows both kinds of row and tiles
    // with different values.
    stamp(sent, QStringLiteral("2026-05-02T07:00:00"), 42);
    add(QStringLiteral("AGM on 14 June"), QStringLiteral("EMAIL"), QStringLiteral("OWNERS"));
    add(QStringLiteral("Diwali decorations"));
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    auto page = page_in(h.get());
    page->resize(1200, 700);
    // grab() renders the widget without showing it on a screen.
    const QImage img = page->grab().toImage();
    EXPECT_FALSE(img.isNull());
    const QByteArray shots = qgetenv("ACCTARSK_SCREENSHOTS");
    // With the variable unset or empty nothing is written, and the test only checks that the page
    // renders.
    if (!shots.isEmpty()) {
        // Creates missing parent folders as well, and succeeds when the folder is already there.
        QDir().mkpath(QString::fromLocal8Bit(shots));
        img.save(QString::fromLocal8Bit(shots) + QStringLiteral("/broadcasts_page.png"));
        // The dialogs are only grabbed and never run, so no modal loop needs an answer.
        BroadcastDialog composer(store(), sent, acting_user_of(page.get()), page.get());
        composer.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/broadcast_dialog.png"));
        DeliveryLogDialog log(store(), sent, page.get());
        log.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/delivery_log.png"));
    }
}

} // namespace
