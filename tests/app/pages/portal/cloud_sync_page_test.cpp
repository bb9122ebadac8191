// The Cloud Sync page offscreen, against the residents' portal stand-in.

#include "app/pages/portal/cloud_sync_page.h"
#include "app/services/users/auth.h"
#include "core/platform/installation_identity.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/support/portal_stand_in.h"
#include "tests/support/widget_test.h"
#include "tests/app/pages/page_actor.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace sk = settings_keys;

class CloudSyncPageTest : public RegisterPageTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the lines below use its database and cid. The flat
        // added last is the one the sync test later counts as "flats_upserted: 1".
        RegisterPageTest::SetUp();
        save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key"));
        portal = std::make_unique<PortalStandIn>();
        acting_for_set_up(CloudSyncService(test_session(*db, cid))).set_server_url(portal->base_url());
        add_flat(QStringLiteral("A-101"));
    }
    void TearDown() override
    {
        host.reset();
        portal.reset();
    }
    CloudSyncPage* open(const QString& role = QString::fromLatin1(auth::ROLE_ADMIN))
    {
        host = std::make_unique<TestHost>(*db, cid, role);
        auto* layout = new QVBoxLayout(host.get());
        AccountTree t = tree();
        // The acting user is read from the host, so the role given to open() decides which buttons
        // are enabled. The host is also the parent and deletes the page.
        page = new CloudSyncPage(test_session(*db, cid, acting_user_of(host.get())), host.get());
        layout->addWidget(page);
        show_and_wait(host.get());
        return page;
    }
    // Clicks and waits for the job's outcome.
    void run_job(QPushButton* button)
    {
        // The spy is connected before the click so the outcome can't be missed. The page must be
        // busy as soon as click() returns, which shows that the work goes on outside the click;
        // 60000 ms is just the upper limit of the wait.
        QSignalSpy finished(page, &CloudSyncPage::job_finished);
        button->click();
        ASSERT_TRUE(page->busy());
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_FALSE(page->busy());
    }
    // A key that isn't stored and a key stored as empty text both come back as an empty string, so
    // a comparison with QString() accepts either.
    QString setting(const char* key) const { return settings().get(QString::fromLatin1(key)).value_or(QString()); }

    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<TestHost> host;
    CloudSyncPage* page = nullptr;
};

TEST_F(CloudSyncPageTest, ActivateThenSwitchOffAndOn)
{
    // The enabled flag is set without a bootstrap. The flag alone must not read as ON: the label
    // still says "Not activated yet" and the sync button stays disabled.
    settings().set(QString::fromLatin1(sk::CLOUD_ENABLED), QStringLiteral("1"));
    open();
    EXPECT_EQ(page->state_label()->text(), QStringLiteral("Cloud sync \u00B7 Not activated yet"));
    EXPECT_TRUE(page->banner_frame()->styleSheet().contains(QStringLiteral("background:") + theme::at("warn_bg")));
    EXPECT_TRUE(page->toggle_button()->isHidden());
    EXPECT_TRUE(page->reconnect_button()->isHidden());
    EXPECT_TRUE(page->bootstrap_button()->isVisible());
    EXPECT_TRUE(page->bootstrap_button()->isEnabled());
    EXPECT_FALSE(page->sync_button()->isEnabled());
    EXPECT_EQ(page->slug_label()->text(), QStringLiteral("green-park"));
    EXPECT_EQ(page->pushed_label()->text(), QStringLiteral("never"));

    // isHidden() looks at the widget's own state, while isVisible() also needs every parent to be
    // shown. The sync button being visible after the job therefore proves that the panel around it
    // has opened.
    EXPECT_TRUE(page->advanced_panel()->isHidden());
    run_job(page->bootstrap_button());
    // The button the text names is in sight: Advanced opens with it.
    EXPECT_EQ(page->result_text()->text(),
              QStringLiteral("\u2713 Bootstrap done. The next auto-sync (every 30 min) pushes the society's data; to "
                             "push it now, click \u27F2 Sync now under Advanced, opened above."));
    EXPECT_TRUE(page->advanced_panel()->isVisible());
    EXPECT_TRUE(page->sync_button()->isVisible());
    EXPECT_EQ(page->advanced_button()->text(), QStringLiteral("\u25BE Advanced"));
    save_theme_shots(host.get(), QStringLiteral("cloud_sync_bootstrapped"));
    // The banner takes the theme's colours of its state, in dark as in light.
    for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
        switch_theme(mode);
        EXPECT_TRUE(page->banner_frame()->styleSheet().contains(QStringLiteral("background:") + theme::at("good_bg")))
            << mode.toStdString() << ": " << page->banner_frame()->styleSheet().toStdString();
    }
    // The style sheet belongs to the application object, which outlives this test, so it is
    // cleared to keep the theme out of the tests that follow.
    qApp->setStyleSheet(QString());
    EXPECT_EQ(page->state_label()->text(), QStringLiteral("Cloud sync \u00B7 ON \u2014 auto-syncing every 30 min"));
    EXPECT_TRUE(page->bootstrap_button()->isHidden());
    EXPECT_TRUE(page->reconnect_button()->isVisible());
    EXPECT_EQ(page->status_label()->text(), QStringLiteral("\u2713 Bootstrapped \u2014 sync is ready"));
    EXPECT_TRUE(page->sync_button()->isEnabled());

    // Switching is done within the click, so the labels are read straight after it with no job to
    // wait for.
    page->toggle_button()->click();
    EXPECT_EQ(page->state_label()->text(), QStringLiteral("Cloud sync \u00B7 OFF"));
    EXPECT_EQ(page->toggle_button()->text(), QStringLiteral("Turn ON"));
    EXPECT_FALSE(page->sync_button()->isEnabled());
    page->toggle_button()->click();
    EXPECT_EQ(page->toggle_button()->text(), QStringLiteral("Turn OFF"));
    EXPECT_TRUE(page->sync_button()->isEnabled());

    page->advanced_button()->click();
    EXPECT_FALSE(page->advanced_panel()->isVisible());
    EXPECT_EQ(page->advanced_button()->text(), QStringLiteral("\u25B8 Advanced"));
    page->advanced_button()->click();
    EXPECT_TRUE(page->advanced_panel()->isVisible());
    EXPECT_EQ(page->advanced_button()->text(), QStringLiteral("\u25BE Advanced"));
}

TEST_F(CloudSyncPageTest, SyncNowShowsTheSummaryAndIgnoresClicksWhileBusy)
{
    // Activation goes through the service, so the page opens in the activated state. The stored
    // "old error" is there to be cleared: a good sync must leave the key empty.
    acting_for_set_up(CloudSyncService(test_session(*db, cid))).bootstrap();
    settings().set(QString::fromLatin1(sk::CLOUD_LAST_ERROR), QStringLiteral("old error"));
    open();
    page->advanced_button()->click();
    // The snapshot stays under way until the clicks meanwhile have been tried.
    PortalHold held(*portal, QStringLiteral("/api/v1/sync/snapshot"));
    QSignalSpy finished(page, &CloudSyncPage::job_finished);
    page->sync_button()->click();
    EXPECT_EQ(page->result_text()->text(), QStringLiteral("Running sync\u2026"));
    // The thread pointer identifies the running job. If either click below started another one,
    // the pointer would change.
    QThread* job = page->job_thread();
    page->reconnect_button()->click();
    page->sync_button()->click();
    EXPECT_EQ(page->job_thread(), job);
    // The hold must be released before the wait, or the job could not finish and the wait would
    // run into its limit.
    held.release();
    ASSERT_TRUE(finished.wait(60000));
    // Three clicks were made while one job ran, two on sync and one on reconnect, and the portal
    // saw one snapshot.
    EXPECT_EQ(portal->requests(QStringLiteral("/api/v1/sync/snapshot")).size(), 1);
    const QString text = page->result_text()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("\u2713 Sync complete.<br><b>Pushed:</b> flats_upserted: 1  \u00B7  ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>Pulled:</b> complaints: 0")));
    EXPECT_EQ(setting(sk::CLOUD_LAST_ERROR), QString());
    EXPECT_NE(page->pushed_label()->text(), QStringLiteral("never"));
}

TEST_F(CloudSyncPageTest, PortalTextsAreShownAsPlainText)
{
    open();
    PortalScript s;
    s.path = QStringLiteral("/api/v1/sync/bootstrap");
    s.status = 403;
    s.body = QByteArray(R"({"ok": false, "error": "<b>taken</b> <img src=x>"})");
    portal->script(s);
    BoxSeen seen;
    // The answer is arranged before the job starts, because the failure box is modal and would
    // otherwise stay open while the test waits.
    answer_box(&seen);
    run_job(page->bootstrap_button());
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Sync failed"));
    EXPECT_EQ(seen.text, QStringLiteral("<b>taken</b> <img src=x>"));
    // The same portal text goes to the box, the label and the stored error unchanged. Plain text
    // format is what makes the label show the tags as characters instead of rendering them.
    EXPECT_EQ(page->result_text()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->result_text()->text(), QStringLiteral("\u274C <b>taken</b> <img src=x>"));
    EXPECT_EQ(setting(sk::CLOUD_LAST_ERROR), QStringLiteral("<b>taken</b> <img src=x>"));
    EXPECT_TRUE(page->bootstrap_button()->isEnabled());

    // A report's warning is escaped inside the formatted summary.
    SyncReport r;
    // summary_text() needs no page. An empty report gives the two "nothing" lines, and the warning
    // is appended as it came in, on a line of its own.
    const QString summary = CloudSyncPage::summary_text(r, QStringLiteral("push: <i>x</i>"));
    EXPECT_EQ(summary, QStringLiteral("\u2713 Sync complete.\nPushed: (nothing pushed)\nPulled: (nothing new pulled)\n"
                                      "\u26A0 push: <i>x</i>"));
}

TEST_F(CloudSyncPageTest, AUserWithoutEditSettingsCannotActivateSwitchOrSend)
{
    open(QString::fromLatin1(auth::ROLE_AUDITOR));
    EXPECT_FALSE(page->bootstrap_button()->isEnabled());
    EXPECT_FALSE(page->diag_button()->isEnabled());
    acting_for_set_up(CloudSyncService(test_session(*db, cid))).bootstrap();
    // The bootstrap happened behind the open page, so refresh() is needed before the buttons
    // reflect the activated state.
    page->refresh();
    EXPECT_FALSE(page->toggle_button()->isEnabled());
    EXPECT_FALSE(page->reconnect_button()->isEnabled());
    // Below the screen the service refuses too.
    EXPECT_THROW(page->service().set_enabled(false), UserError);
    // A fresh service reads the setting again, which shows that the refused call changed nothing.
    EXPECT_TRUE(CloudSyncService(test_session(*db, cid)).is_enabled());
}

TEST_F(CloudSyncPageTest, DiagnosticsShowTheReference)
{
    open();
    BoxSeen seen;
    answer_box(&seen);
    page->diag_button()->click();
    EXPECT_EQ(seen.title, QStringLiteral("Sent to support"));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Diagnostics sent \u2713\n\nReference: "))) << seen.text.toStdString();
    EXPECT_FALSE(seen.text.contains(QStringLiteral("(none)")));
    EXPECT_TRUE(page->diag_button()->isEnabled());

    // The second send meets a scripted status 500. The answer has to be arranged again for the new
    // box, and `seen` then holds that box's title.
    portal->script_status(QStringLiteral("/api/v1/diag"), 500);
    answer_box(&seen);
    page->diag_button()->click();
    EXPECT_EQ(seen.title, QStringLiteral("Couldn't send"));
}

TEST_F(CloudSyncPageTest, OnlyReconnectRegistersAgainWhenTheTokenIsRefused)
{
    CloudSyncService activate(test_session(*db, cid));
    activate.act_for(test_system_actor());
    activate.bootstrap();
    const QString old_token = activate.sync_token();
    open();
    page->advanced_button()->click();
    // The portal drops the token while the local settings keep it, so the page still looks
    // activated and the next push is refused.
    portal->revoke_tokens(QStringLiteral("green-park"));

    run_job(page->sync_button());
    EXPECT_TRUE(page->result_text()->text().contains(QStringLiteral("\u26A0 push: Sync token rejected")))
        << page->result_text()->text().toStdString();
    EXPECT_EQ(CloudSyncService(test_session(*db, cid)).sync_token(), old_token);
    // The single bootstrap request is the one made by `activate` above. A refused sync reports the
    // problem but neither registers again nor replaces the token; reconnecting brings the count to
    // 2.
    EXPECT_EQ(portal->requests(QStringLiteral("/api/v1/sync/bootstrap")).size(), 1);

    run_job(page->reconnect_button());
    EXPECT_FALSE(page->result_text()->text().contains(QStringLiteral("\u26A0"))) << page->result_text()->text().toStdString();
    EXPECT_NE(CloudSyncService(test_session(*db, cid)).sync_token(), old_token);
    EXPECT_EQ(portal->requests(QStringLiteral("/api/v1/sync/bootstrap")).size(), 2);
    EXPECT_EQ(setting(sk::CLOUD_LAST_ERROR), QString());
}

TEST_F(CloudSyncPageTest, APageClosedDuringAJobWaitsForItsThread)
{
    acting_for_set_up(CloudSyncService(test_session(*db, cid))).bootstrap();
    open();
    portal->script_delay(QStringLiteral("/api/v1/sync/snapshot"), 500);
    page->advanced_button()->click();
    page->sync_button()->click();
    // The thread object may be deleted along with the page. The QPointer then turns null, which
    // the last check accepts as well as a finished thread. The 500 ms delay keeps the job running
    // when the host is reset.
    QPointer<QThread> job = page->job_thread();
    ASSERT_TRUE(job);
    host.reset();
    EXPECT_TRUE(!job || job->isFinished());
}
