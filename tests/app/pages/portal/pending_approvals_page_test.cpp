// The sign-up queue page offscreen against the residents' portal stand-in:
// loading and filtering, the three decisions with the bodies the portal
// receives, the member register after an approval, and every refusal.

#include "app/pages/portal/approvals_page.h"
#include "app/pages/portal/pending_approvals_page.h"
#include "app/pages/portal/profile_requests_page.h"
#include "app/services/users/auth.h"
#include "app/services/portal/cloud_sync.h"
#include "app/services/portal/signup_queue.h"
#include "core/platform/installation_identity.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/support/portal_stand_in.h"
#include "tests/support/widget_test.h"
#include "tests/app/pages/page_actor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>

// Runs the sign-up queue page against an activated PortalStandIn, from loading the list to the
// decision and what it leaves in the register. Tests put sign-ups into the portal with claim(),
// open() the page and wait for its first load, then pick a row with select() and act through
// decide(). Results are read from three places: the page, the portal's request log and the local
// database. Loads and decisions end asynchronously, so loaded() and decide() wait for them before
// anything is checked. `page` belongs to the window in `host_` and is gone once that is reset.
class PendingApprovalsTest : public RegisterPageTest {
protected:
    void SetUp() override
    {
        RegisterPageTest::SetUp();
        save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key"));
        portal = std::make_unique<PortalStandIn>();
        CloudSyncService sync(test_session(*db, cid));
        sync.act_for(test_system_actor());
        sync.set_server_url(portal->base_url() + "/");
        sync.bootstrap();
        // claim() files sign-ups under this slug, so it is read after the bootstrap.
        slug = settings().get(QString::fromLatin1(settings_keys::CLOUD_SOCIETY_SLUG)).value_or(QString());
        a101 = add_flat(QStringLiteral("A-101"));
        a102 = add_flat(QStringLiteral("A-102"));
        // The signed-in user of the test window, for the audit entries.
        Transaction tx(*db);
        tx.execute(QStringLiteral("INSERT INTO rwa_users(id, company_id, username, password_hash, role) "
                                  "VALUES (1, ?, 'tester', 'pbkdf2:1:00:00', 'admin')"),
                   {cid});
        tx.commit();
    }
    void TearDown() override
    {
        // The window goes first, since a page with a request under way waits for it and needs the
        // portal to answer.
        host_.reset();
        portal.reset();
    }
    // Adds a pending OWNER sign-up and returns the id the portal gave it. The label and the
    // register id of the flat are passed separately, so a test can make them disagree.
    qint64 claim(const QString& name, const QString& flat, qint64 flat_id, const QJsonObject& extra = {})
    {
        QJsonObject c;
        c["status"] = "PENDING";
        c["submitted_name"] = name;
        // The counter gives each sign-up of a test its own number: the first gets 10000 + 1, so
        // "9810010001".
        c["submitted_phone"] = QStringLiteral("98100%1").arg(10000 + ++phones);
        c["submitted_email"] = QString(name.section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("@example.com"));
        c["role"] = "OWNER";
        c["flat_label"] = flat;
        c["flat_desktop_id"] = flat_id;
        c["created_at"] = "2025-03-14T09:26:53.5";
        // The extras are written last, so they can replace the defaults above as well as add keys.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            c[it.key()] = it.value();
        return portal->add_claim(slug, c);
    }
    PendingApprovalsPage* open(const QString& role = QString::fromLatin1(auth::ROLE_ADMIN))
    {
        host_ = host(role);
        auto* layout = new QVBoxLayout(host_.get());
        AccountTree t = tree();
        page = new PendingApprovalsPage(test_session(*db, cid, acting_user_of(host_.get())), host_.get());
        layout->addWidget(page);
        // The page starts loading in its constructor. Waiting here means that tests begin with a
        // filled table or with the final message.
        loaded(page);
        show_and_wait(host_.get());
        return page;
    }
    static void loaded(PendingApprovalsPage* p)
    {
        QSignalSpy spy(p, &PendingApprovalsPage::load_finished);
        // An idle page has no load_finished to come, and waiting for one would run into the limit.
        // A failed ASSERT leaves just this helper; the calling test goes on.
        if (p->busy())
            ASSERT_TRUE(spy.wait(60000));
    }
    void select(const QString& name) const
    {
        // Rows are found by the name in column 1 among those shown, so sorting and filtering don't
        // matter. A missing name fails the test but leaves the earlier selection in place.
        for (int r = 0; r < shown_rows(page->queue_table()); ++r)
            if (cell_text(page->queue_table(), r, 1) == name) {
                page->queue_table()->selectRow(r);
                return;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // Clicks a decision button, lets `drive` answer what opens, waits for the outcome.
    void decide(QPushButton* button, const std::function<void()>& drive = {})
    {
        QSignalSpy finished(page, &PendingApprovalsPage::decision_finished);
        // `drive` has to run before the click: the click blocks while a question or dialog is
        // open, so the answers must already be waiting.
        if (drive)
            drive();
        button->click();
        // A command that sent nothing has ended when the click returns.
        if (page->decision_in_flight())
            ASSERT_TRUE(finished.wait(60000));
        // A decision that went through is followed by a reload of the queue, and checks on the
        // table need that to be over. If no load is running this returns at once.
        loaded(page);
    }
    QJsonArray decisions_sent() const
    {
        QJsonArray out;
        // The whole request log is searched. Loading the list is no decision: its path has no
        // slash after "pending", so it doesn't match. An empty result thus proves that no decision
        // was posted.
        for (const QJsonValue& v : portal->requests())
            if (v["method"].toString() == "POST" && v["path"].toString().startsWith("/api/v1/pending/"))
                out.append(v);
        return out;
    }
    // Gives the member's id, or 0 when there is no member of that name.
    qint64 member_named(const QString& name) const
    {
        return count(QStringLiteral("SELECT id FROM rwa_owners WHERE company_id=? AND name=?"), {cid, name});
    }

    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<TestHost> host_;
    PendingApprovalsPage* page = nullptr;
    QString slug;
    qint64 a101 = 0, a102 = 0;
    int phones = 0;
};

TEST_F(PendingApprovalsTest, LoadsTheQueueAndFiltersIt)
{
    claim("Asha Rao", "A-101", a101);
    claim("Bina Shah", "A-102", a102, {{"role", "tenant"}, {"submitted_phone", ""}, {"created_at", ""}});
    claim("Old Approved", "A-102", a102, {{"status", "APPROVED"}});
    // Clears the bootstrap from the log, so the first entry for the queue below is the page's own.
    portal->clear_requests();
    open();
    auto* t = page->queue_table();
    // Three sign-ups exist, but the approved one is outside the PENDING list that the page asks
    // for first.
    ASSERT_EQ(held_rows(t), 2);
    EXPECT_EQ(page->summary_label()->text(), "Showing 2 item(s) for Green Park.");
    EXPECT_EQ(column_texts(t, 0), QStringList({"A-101", "A-102"}));
    // A plus sign is put before the stored digits, and an empty phone stays empty instead of
    // turning into a lone plus.
    EXPECT_EQ(column_texts(t, 2), QStringList({"+9810010001", ""}));
    EXPECT_EQ(column_texts(t, 4), QStringList({"Owner", "Tenant"}));
    // Seconds and fraction are cut off: "2025-03-14T09:26:53.5" shows as "2025-03-14 09:26". An
    // empty time stays empty.
    EXPECT_EQ(column_texts(t, 5), QStringList({"2025-03-14 09:26", ""}));
    EXPECT_EQ(portal->requests("/api/v1/pending").at(0)["query_string"].toString(),
              "status_filter=PENDING&limit=200&offset=0");

    // The filter ignores case and outer spaces.
    page->filter_box()->setText("  ASHA ");
    EXPECT_EQ(column_texts(t, 1, true), QStringList({"Asha Rao"}));
    // The plus sign exists just in the displayed phone, so this shows that the filter looks at the
    // cell text. Bina has no phone and drops out.
    page->filter_box()->setText("+");
    EXPECT_EQ(column_texts(t, 1, true), QStringList({"Asha Rao"}));
    page->filter_box()->setText(" ");
    EXPECT_EQ(column_texts(t, 1, true).size(), 2);

    // The tabbed page holds a queue page of its own, which does its own load, so that one is
    // waited for before the count in the tab title is read.
    auto* tabs = new ApprovalsPage(test_session(*db, cid, acting_user_of(host_.get())), host_.get());
    loaded(tabs->residents);
    EXPECT_EQ(tabs->tabs->tabText(0), "New residents (2)");
    QSignalSpy counts(page, &PendingApprovalsPage::pending_count_changed);
    // Index 2 is the entry that asks the portal for ALL.
    page->status_box()->setCurrentIndex(2);
    loaded(page);
    EXPECT_EQ(held_rows(t), 3);
    ASSERT_EQ(counts.size(), 1);
    // The signal counts pending sign-ups, not rows: three rows are listed now, but one of them is
    // already approved.
    EXPECT_EQ(counts.at(0).at(0).toInt(), 2);
    EXPECT_EQ(portal->requests("/api/v1/pending").last()["query"]["status_filter"].toString(), "ALL");

    // A failed reload keeps the rows on screen and says why.
    PortalScript down;
    down.path = "/api/v1/pending";
    down.status = 503;
    down.body = QByteArray(R"({"detail": "<b>maintenance</b>"})");
    portal->script(down);
    page->refresh_button()->click();
    loaded(page);
    EXPECT_EQ(page->summary_label()->text(), "Couldn't load queue: <b>maintenance</b>");
    EXPECT_EQ(page->summary_label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(held_rows(t), 3);
    // Still the one signal from before: a failed load reports no count, so a tab title would keep
    // its number.
    EXPECT_EQ(counts.size(), 1);
}

// The queue is the kit's record table: every cell of a row carries the
// sign-up's id, whatever the sort, and the decision takes the row chosen.
TEST_F(PendingApprovalsTest, QueueRowsKeepTheirSignUpWhenSorted)
{
    const qint64 asha = claim("Asha Rao", "A-101", a101);
    const qint64 bina = claim("Bina Shah", "A-102", a102);
    open();
    const auto* records = qobject_cast<const record_table::RecordTable*>(page->queue_table());
    ASSERT_NE(records, nullptr);
    // Descending by name puts Bina before Asha, the reverse of the order in which they were added.
    // An id tied to the row number instead of the sign-up would show up here.
    page->queue_table()->sortByColumn(1, Qt::DescendingOrder);
    const qint64 expected[] = {bina, asha};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < records->column_count(); ++c)
            EXPECT_EQ(cell_data(records, r, c, Qt::UserRole).toLongLong(), expected[r]) << r << "," << c;
}

TEST_F(PendingApprovalsTest, WithoutATokenNothingIsAsked)
{
    // A token of spaces counts as none. The log is cleared afterwards, because the bootstrap would
    // otherwise keep it from being empty.
    settings().set(QString::fromLatin1(settings_keys::CLOUD_SYNC_TOKEN), QStringLiteral("   "));
    portal->clear_requests();
    open();
    EXPECT_EQ(page->summary_label()->text(), signup_queue::NOT_ACTIVATED_TEXT);
    EXPECT_EQ(held_rows(page->queue_table()), 0);
    EXPECT_TRUE(portal->requests().isEmpty());
}

TEST_F(PendingApprovalsTest, ApprovingPostsTheDecisionAddsTheMemberAndSyncs)
{
    const qint64 id = claim("Asha Rao", "A-101", a101);
    claim("Bina Shah", "A-102", a102);
    open();
    // After this sort Asha stands in the second row though she was loaded first. A decision that
    // mixed up shown and loaded positions would approve Bina.
    page->queue_table()->sortByColumn(1, Qt::DescendingOrder);
    select("Asha Rao");
    PortalScript slow;
    slow.path = QStringLiteral("/api/v1/pending/%1/approve").arg(id);
    // The delay keeps the decision under way long enough for the check at 150 ms, which sees the
    // status box and the approve button locked.
    slow.delay_ms = 400;
    portal->script(slow);
    BoxSeen question;
    decide(page->approve_button(), [&] {
        answer_box(&question, QMessageBox::Yes);
        QTimer::singleShot(150, [&] {
            EXPECT_TRUE(page->decision_in_flight());
            EXPECT_FALSE(page->status_box()->isEnabled());
            EXPECT_FALSE(page->approve_button()->isEnabled());
        });
    });
    EXPECT_EQ(question.title, "Approve?");
    EXPECT_TRUE(question.text.startsWith("Approve Asha Rao for A-101?\n\nAsha Rao will be linked to A-101 as primary owner."))
        << question.text.toStdString();
    EXPECT_TRUE(page->status_box()->isEnabled());

    const QJsonArray sent = decisions_sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0)["path"].toString(), QStringLiteral("/api/v1/pending/%1/approve").arg(id));
    // The body is compared whole, so any extra field in a plain approval would fail the test.
    EXPECT_EQ(sent.at(0)["json"].toObject(), QJsonObject({{"decided_by", "manager"}}));
    const qint64 asha = member_named("Asha Rao");
    ASSERT_NE(asha, 0);
    // The approval reaches the local register too: the new member takes the primary owner's place
    // in the flat.
    EXPECT_EQ(flat_column(a101, "primary_owner_id").toLongLong(), asha);
    EXPECT_EQ(owner_column(asha, "email").toString(), "asha@example.com");
    EXPECT_EQ(audit().front().action, "approve_signup");
    EXPECT_EQ(column_texts(page->queue_table(), 1), QStringList({"Bina Shah"}));
    // The background sync mirrors the new member to the portal.
    ASSERT_EVENTUALLY(!portal->requests("/api/v1/sync/snapshot").isEmpty());
}

TEST_F(PendingApprovalsTest, NothingIsSentWhenTheManagerDeclinesOrTheRowIsNotPending)
{
    claim("Asha Rao", "A-101", a101);
    claim("Done Before", "A-102", a102, {{"status", "APPROVED"}});
    open();
    // The full list is needed here, since the default one would not show the approved row.
    page->status_box()->setCurrentIndex(2);
    loaded(page);

    select("Asha Rao");
    BoxSeen no;
    // Answering No ends the command inside the click, so decide() finds nothing in flight and the
    // request log stays without a decision.
    decide(page->approve_button(), [&] { answer_box(&no, QMessageBox::No); });
    select("Done Before");
    BoxSeen approve_warn, reject_warn, edit_warn;
    decide(page->approve_button(), [&] { answer_box(&approve_warn); });
    decide(page->reject_button(), [&] { answer_box(&reject_warn); });
    decide(page->edit_button(), [&] { answer_box(&edit_warn); });
    EXPECT_EQ(approve_warn.text, "This row is in status APPROVED \u2014 only PENDING rows can be approved.");
    EXPECT_EQ(reject_warn.text, "This row is in status APPROVED.");
    EXPECT_EQ(edit_warn.title, "Not pending");

    // With no row selected the command stops at a hint before any question about a sign-up.
    page->queue_table()->clearSelection();
    BoxSeen pick;
    decide(page->approve_button(), [&] { answer_box(&pick); });
    EXPECT_EQ(pick.text, "Select a row first.");
    EXPECT_TRUE(decisions_sent().isEmpty());
    EXPECT_EQ(member_named("Asha Rao"), 0);
}

TEST_F(PendingApprovalsTest, RejectingSendsTheTrimmedReason)
{
    // The helper's name is left empty and the real one comes in through the extras, which keeps
    // the tags out of the generated e-mail address.
    const qint64 id = claim("", "A-101", a101, {{"submitted_name", "<i>Eve</i>"}});
    open();
    page->queue_table()->selectRow(0);
    QString label;
    BoxSeen required;
    decide(page->reject_button(), [&] {
        when_modal<SignupRejectDialog>([&](SignupRejectDialog* d) {
            label = d->findChild<QLabel*>()->text();
            d->reason_edit->setText("   ");
            // The warning about the blank reason opens inside accept(), so its answer is arranged
            // just before that call.
            answer_box(&required);
            d->accept();
        });
    });
    // The label is rich text: its own bold tags stay, while the tags in the name must arrive
    // escaped.
    EXPECT_TRUE(label.contains("<b>&lt;i&gt;Eve&lt;/i&gt;</b>")) << label.toStdString();
    EXPECT_EQ(required.title, "Reason required");
    EXPECT_TRUE(decisions_sent().isEmpty());

    page->queue_table()->selectRow(0);
    decide(page->reject_button(), [&] {
        when_modal<SignupRejectDialog>([&](SignupRejectDialog* d) {
            d->reason_edit->setText("  not a resident  ");
            d->accept();
        });
    });
    const QJsonArray sent = decisions_sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0)["path"].toString(), QStringLiteral("/api/v1/pending/%1/reject").arg(id));
    EXPECT_EQ(sent.at(0)["json"].toObject(), QJsonObject({{"reason", "not a resident"}, {"decided_by", "manager"}}));
    EXPECT_EQ(audit().front().action, "reject_signup");
    // A rejection leaves the register as it was, and the row is gone because the reloaded list
    // holds pending sign-ups only.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_owners")), 0);
    EXPECT_EQ(held_rows(page->queue_table()), 0);
}

TEST_F(PendingApprovalsTest, EditAndApproveAddsExactlyTheDecidedValues)
{
    // The two role fields contradict each other on purpose. The dialog must follow "role", so
    // TENANT is preselected.
    claim("Asha", "A-101", a101, {{"role", "tenant"}, {"role_label", "OWNER"}});
    claim("Kid Rao", "A-102", a102, {{"pending_kind", "SUB_ACCOUNT"}, {"family_relation", "Son"}, {"role", "FAMILY"}});
    const qint64 owner = person("Deed Holder", "98100 99999");
    // A-102 has an owner before the family sign-up is approved, so the test can tell whether that
    // place was taken over.
    flats().set_primary_owner(a102, owner);
    open();

    select("Asha");
    QString preselected;
    decide(page->edit_button(), [&] {
        when_modal<SignupEditDialog>([&](SignupEditDialog* d) {
            preselected = d->role_combo->currentText();
            // The name is sent and stored without the outer spaces. The cleared e-mail goes to the
            // portal as empty text but is NULL in the register.
            d->name_edit->setText(" Asha Rao ");
            d->email_edit->clear();
            d->accept();
        });
    });
    EXPECT_EQ(preselected, "TENANT");
    QJsonArray sent = decisions_sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0)["json"].toObject(), QJsonObject({{"name", "Asha Rao"},
                                                          {"phone", "9810010001"},
                                                          {"email", ""},
                                                          {"role", "TENANT"},
                                                          {"decided_by", "manager"}}));
    const qint64 asha = member_named("Asha Rao");
    ASSERT_NE(asha, 0);
    EXPECT_TRUE(owner_column(asha, "email").isNull());
    // The role decides the place in the flat: a tenant goes into primary_tenant_id, not the
    // owner's column.
    EXPECT_EQ(flat_column(a101, "primary_tenant_id").toLongLong(), asha);
    EXPECT_EQ(audit().front().action, "edit_approve_signup");

    // A family member's sign-up stays FAMILY: the owner of A-102 keeps the place.
    select("Kid Rao");
    bool role_locked = false;
    decide(page->edit_button(), [&] {
        when_modal<SignupEditDialog>([&](SignupEditDialog* d) {
            // For a sub-account the role can't be changed in the dialog, and FAMILY is also what
            // gets sent.
            role_locked = !d->role_combo->isEnabled() && d->role_combo->currentText() == "FAMILY";
            d->accept();
        });
    });
    EXPECT_TRUE(role_locked);
    sent = decisions_sent();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(1)["json"]["role"].toString(), "FAMILY");
    EXPECT_EQ(flat_column(a102, "primary_owner_id").toLongLong(), owner);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners WHERE role='FAMILY' AND family_relation='Son'")), 1);
}

TEST_F(PendingApprovalsTest, TheRegisterCheckIsShownBeforeApproving)
{
    claim("Asha Rao", "A-101", a101);
    // The label says A-101 while the id belongs to A-102. The check stops such a sign-up before
    // the portal hears of it.
    claim("Wrong Flat", "A-101", a102);
    const qint64 deed = person("Deed Holder", "98100 99999");
    flats().set_primary_owner(a101, deed);
    open();

    select("Wrong Flat");
    BoxSeen mismatch;
    decide(page->approve_button(), [&] { answer_box(&mismatch); });
    EXPECT_EQ(mismatch.title, "Can't approve");
    EXPECT_TRUE(decisions_sent().isEmpty());

    select("Asha Rao");
    BoxSeen question;
    // Here the box is a question and not a refusal: it names the current owner, and answering Yes
    // puts Asha in that place.
    decide(page->approve_button(), [&] { answer_box(&question, QMessageBox::Yes); });
    EXPECT_TRUE(question.text.contains("Deed Holder is now the primary owner of A-101")) << question.text.toStdString();
    EXPECT_EQ(flat_column(a101, "primary_owner_id").toLongLong(), member_named("Asha Rao"));
}

// One answer of the portal to an approval and the text the user should see for it.
struct ApprovalFailureCase {
    const char* name;
    int status;
    QByteArray body;
    QString shown;
};

// Joins the queue fixture with the parameter, so each case starts with a fresh portal and
// database.
class PendingApprovalsFailures : public PendingApprovalsTest, public ::testing::WithParamInterface<ApprovalFailureCase> {};

TEST_P(PendingApprovalsFailures, AFailedDecisionSaysWhyAndChangesNothing)
{
    const ApprovalFailureCase& c = GetParam();
    const qint64 id = claim("Asha Rao", "A-101", a101);
    open();
    page->queue_table()->selectRow(0);
    PortalScript s;
    s.path = QStringLiteral("/api/v1/pending/%1/approve").arg(id);
    s.status = c.status;
    s.body = c.body;
    portal->script(s);
    // Connected after open(), so the first load isn't counted. An empty spy at the end means that
    // the failed decision did not reload the queue.
    QSignalSpy loads(page, &PendingApprovalsPage::load_finished);
    BoxSeen question, failure;
    decide(page->approve_button(), [&] {
        answer_box(&question, QMessageBox::Yes);
        // The second answer is arranged 50 ms later, so it meets the failure box and not the
        // question before it.
        QTimer::singleShot(50, [&] { answer_box(&failure); });
    });
    EXPECT_EQ(failure.title, "Action failed");
    EXPECT_EQ(failure.text, c.shown);
    EXPECT_EQ(failure.icon, QMessageBox::Critical);
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_FALSE(page->busy());
    // The member is added after the portal has agreed, so a failure leaves the register without
    // one.
    EXPECT_EQ(member_named("Asha Rao"), 0);
}

// A refusal can come with status 200: "ok" false or 0 counts as one, with "rejected by server"
// where no error is given. A null body gives "unknown". Other statuses show the portal's detail,
// except 401, where the text about re-activating replaces the "x". The lambda's names become part
// of the test names, so they must be letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Decisions, PendingApprovalsFailures,
    ::testing::Values(ApprovalFailureCase{"Refused", 200, R"({"ok": false})", "rejected by server"},
                      ApprovalFailureCase{"RefusedWithMarkup", 200, R"({"ok": 0, "error": "<b>closed</b>"})", "<b>closed</b>"},
                      ApprovalFailureCase{"Null", 200, "null", "unknown"},
                      ApprovalFailureCase{"Conflict", 409, R"({"detail": "Already decided."})", "Already decided."},
                      ApprovalFailureCase{"TokenRejected", 401, R"({"detail": "x"})",
                                  QStringLiteral("Sync token rejected \u2014 re-activate cloud sync.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PendingApprovalsTest, AnIdThePortalNeverIssuesIsNotSent)
{
    // Put into the address of a decision, this id would give
    // "/api/v1/pending/../sync/bootstrap/approve", which leads out of the queue. The page still
    // lists the row and asks its question; the id is turned down after the Yes, before any
    // request.
    PortalScript list;
    list.path = "/api/v1/pending";
    list.body = QByteArray(R"({"items": [{"id": "../sync/bootstrap", "status": "PENDING", "submitted_name": "X",
                           "submitted_phone": "9810000001", "flat_label": "A-101"}]})");
    portal->script(list);
    open();
    page->queue_table()->selectRow(0);
    BoxSeen question, failure;
    decide(page->approve_button(), [&] {
        answer_box(&question, QMessageBox::Yes);
        QTimer::singleShot(50, [&] { answer_box(&failure); });
    });
    EXPECT_EQ(failure.text, signup_queue::BAD_ID_TEXT);
    EXPECT_TRUE(decisions_sent().isEmpty());
    EXPECT_EQ(portal->requests("/api/v1/sync/bootstrap").size(), 1); // the fixture's own
}

TEST_F(PendingApprovalsTest, DecisionsNeedTheMembersPermission)
{
    claim("Asha Rao", "A-101", a101);
    open(QString::fromLatin1(auth::ROLE_AUDITOR));
    EXPECT_FALSE(page->approve_button()->isEnabled());
    EXPECT_FALSE(page->reject_button()->isEnabled());
    EXPECT_FALSE(page->edit_button()->isEnabled());
    // Reading the queue is open to this role, so refreshing stays possible while the three
    // decisions are not.
    EXPECT_TRUE(page->refresh_button()->isEnabled());
    page->queue_table()->selectRow(0);
    BoxSeen refused;
    answer_box(&refused);
    // Called directly, since a disabled button ignores click(). The command must check the
    // permission itself.
    page->on_approve();
    EXPECT_TRUE(refused.text.startsWith("You do not have permission")) << refused.text.toStdString();
    EXPECT_TRUE(decisions_sent().isEmpty());
}

TEST_F(PendingApprovalsTest, APageClosedMidRequestWaitsForIt)
{
    claim("Asha Rao", "A-101", a101);
    portal->script_delay("/api/v1/pending", 500);
    // The page is built by hand here, because open() would wait for the very load that has to be
    // running when the window closes.
    host_ = host(QString::fromLatin1(auth::ROLE_ADMIN));
    AccountTree t = tree();
    auto* p = new PendingApprovalsPage(test_session(*db, cid, acting_user_of(host_.get())), host_.get());
    ASSERT_TRUE(p->busy());
    host_.reset(); // no running thread is destroyed: the page waits
    // Reaching this line is the test: Qt aborts the program when a QThread is destroyed while it
    // runs.
    SUCCEED();
}

// Needs no portal: the counts are set by hand or read from the local database.
class ApprovalsTabs : public RegisterPageTest {};

TEST_F(ApprovalsTabs, CountsInLabelsAndTabsByKey)
{
    ApprovalsPage page(test_session(*db, cid, test_admin_actor()));
    EXPECT_EQ(page.tabs->currentIndex(), 0);
    EXPECT_EQ(page.tabs->tabText(0), "New residents");
    EXPECT_EQ(page.tabs->tabText(1), "Profile changes");
    page.set_residents_count(3);
    EXPECT_EQ(page.tabs->tabText(0), "New residents (3)");
    // Zero takes the number out of the title again instead of showing "(0)".
    page.set_residents_count(0);
    EXPECT_EQ(page.tabs->tabText(0), "New residents");
    page.set_profile_count(2);
    EXPECT_EQ(page.tabs->tabText(1), "Profile changes (2)");
    // The keys are matched exactly and in lower case. "Profile", an empty key and an unknown one
    // leave the current tab as it is.
    for (const char* ignored : {"Profile", "", "other"}) {
        page.select_sub_tab(QString::fromLatin1(ignored));
        EXPECT_EQ(page.tabs->currentIndex(), 0);
    }
    page.select_sub_tab("profile");
    EXPECT_EQ(page.tabs->currentIndex(), 1);
    page.select_sub_tab("residents");
    EXPECT_EQ(page.tabs->currentIndex(), 0);
}

TEST_F(ApprovalsTabs, TheProfileTabCountsFromTheStartAndOpensByItsKey)
{
    Transaction tx(*db);
    tx.execute(QStringLiteral("INSERT INTO rwa_profile_change_requests (company_id, cloud_id) VALUES (?, 9)"), {cid});
    // Committed before the page exists, so the count in the title must come from the page's own
    // first look at the table.
    tx.commit();
    ApprovalsPage page(test_session(*db, cid, test_admin_actor()));
    EXPECT_EQ(page.tabs->tabText(1), "Profile changes (1)");
    // The home page's "Approvals#profile" reaches the tab through the meta-object.
    ASSERT_TRUE(QMetaObject::invokeMethod(&page, "select_sub_tab", Q_ARG(QString, QStringLiteral("profile"))));
    EXPECT_EQ(page.tabs->currentWidget(), page.profile);
}
