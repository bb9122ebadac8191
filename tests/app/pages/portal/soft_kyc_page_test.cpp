// The verification page offscreen against the portal stand-in: its states,
// the file checks, the upload, each error shown, and a page that goes while
// a call is still running.

#include "app/pages/portal/soft_kyc_page.h"
#include "app/services/users/auth.h"
#include "app/pages/common/theme.h"
#include "core/platform/installation_identity.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/support/portal_stand_in.h"
#include "tests/app/pages/page_actor.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sk = settings_keys;

class SoftKycPageTest : public RegisterPageTest {
protected:
    void SetUp() override
    {
        RegisterPageTest::SetUp();
        save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key"));
        portal = std::make_unique<PortalStandIn>();
        acting_for_set_up(CloudSyncService(test_session(*db, cid))).set_server_url(portal->base_url() + QStringLiteral("///"));
    }
    void TearDown() override
    {
        host.reset();
        portal.reset();
    }
    void activate() const { acting_for_set_up(CloudSyncService(test_session(*db, cid))).bootstrap(); }
    SoftKycPage* open(const QString& role = QString::fromLatin1(auth::ROLE_SECRETARY))
    {
        add_host_user(role);
        host = std::make_unique<TestHost>(*db, cid, role);
        auto* layout = new QVBoxLayout(host.get());
        page = new SoftKycPage(test_session(*db, cid, acting_user_of(host.get())), host.get());
        layout->addWidget(page);
        show_and_wait(host.get());
        settle();
        return page;
    }
    // Until every call of the page has reported.
    void settle() const
    {
        for (int i = 0; i < 2000 && page->calls_in_flight() > 0; ++i)
            QTest::qWait(5);
        QApplication::processEvents();
        ASSERT_EQ(page->calls_in_flight(), 0);
    }
    QString file_of(const QString& name, qint64 size) const
    {
        const QString path = env.path(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(size, 'x'));
        return path;
    }
    qsizetype status_calls() const { return portal->requests(QStringLiteral("/api/v1/society/kyc-status")).size(); }
    // Upload and wait for the box that follows.
    BoxSeen upload()
    {
        BoxSeen seen;
        answer_box(&seen);
        page->btn_upload->click();
        EXPECT_FALSE(page->btn_upload->isEnabled());
        for (int i = 0; i < 2000 && !seen.shown; ++i)
            QTest::qWait(5);
        settle();
        return seen;
    }

    BoxSeen upload_without_file()
    {
        BoxSeen seen;
        answer_box(&seen);
        page->btn_upload->click();
        return seen;
    }

    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<TestHost> host;
    SoftKycPage* page = nullptr;
};

TEST_F(SoftKycPageTest, WithoutASyncTokenNothingIsSent)
{
    settings().set(QString::fromLatin1(sk::CLOUD_SYNC_TOKEN), QStringLiteral("   "));
    open();
    EXPECT_EQ(page->lbl_status->text(), QStringLiteral("Cloud sync not activated yet"));
    EXPECT_TRUE(page->lbl_status->styleSheet().contains(rwa_theme::THEME().value(QStringLiteral("accent"))));
    EXPECT_EQ(page->lbl_filename->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(page->lbl_when->text(), QStringLiteral("\u2014"));
    EXPECT_FALSE(page->btn_upload->isEnabled());
    EXPECT_TRUE(page->kind_combo->isEnabled());
    EXPECT_EQ(page->kind_combo->currentData().toString(), QStringLiteral("REGISTRATION_CERT"));
    EXPECT_EQ(portal->requests().size(), 0);
}

TEST_F(SoftKycPageTest, UploadShowsTheDocumentOnRecord)
{
    activate();
    open();
    EXPECT_EQ(status_calls(), 1);
    EXPECT_EQ(portal->requests().last().toObject().value("path").toString(), QStringLiteral("/api/v1/society/kyc-status"));
    EXPECT_EQ(page->lbl_status->text(), QStringLiteral("Not yet uploaded"));
    EXPECT_TRUE(page->lbl_status->styleSheet().contains(rwa_theme::THEME().value(QStringLiteral("warning"))));
    EXPECT_TRUE(page->btn_upload->isEnabled());

    BoxSeen none = upload_without_file();
    EXPECT_EQ(none.title, QStringLiteral("Pick a file first"));

    // Exactly 5 MB is accepted; a byte more is refused and the pick stays.
    ASSERT_TRUE(page->accept_picked(file_of(QStringLiteral("deed &amp; <x>.PDF"), 5 * 1024 * 1024)));
    BoxSeen big;
    answer_box(&big);
    EXPECT_FALSE(page->accept_picked(file_of(QStringLiteral("big.pdf"), 5 * 1024 * 1024 + 1)));
    EXPECT_EQ(big.title, QStringLiteral("Too large"));
    EXPECT_EQ(big.text, QStringLiteral("File is larger than 5 MB."));
    EXPECT_TRUE(page->file_edit->text().endsWith(QStringLiteral("deed &amp; <x>.PDF")));
    EXPECT_FALSE(page->accept_picked(env.path(QStringLiteral("missing.pdf"))));

    page->kind_combo->setCurrentIndex(2);
    const BoxSeen seen = upload();
    EXPECT_EQ(seen.title, QStringLiteral("Uploaded"));
    EXPECT_EQ(seen.text, QStringLiteral("Document uploaded. Resident self-sign-up is now open."));
    EXPECT_EQ(page->lbl_status->text(), QStringLiteral("\u2713 Uploaded"));
    EXPECT_EQ(page->lbl_status->styleSheet(), QStringLiteral("font-size:14px;font-weight:bold;color:#10B981;"));
    EXPECT_EQ(page->lbl_filename->text(), QStringLiteral("deed &amp; <x>.PDF"));
    EXPECT_EQ(page->lbl_filename->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->lbl_kind->text(), QStringLiteral("Committee resolution naming you manager"));
    EXPECT_EQ(page->lbl_when->text().size(), 16);
    EXPECT_EQ(page->lbl_when->text().at(10), QLatin1Char(' '));
    EXPECT_TRUE(page->btn_upload->isEnabled());
    EXPECT_EQ(page->btn_upload->text(), QStringLiteral("Upload document"));
    const QJsonObject sent = portal->requests(QStringLiteral("/api/v1/society/kyc-upload")).last().toObject();
    for (const QJsonValue& f : sent.value("files").toArray())
        if (f.toObject().value("name") == QStringLiteral("file"))
            EXPECT_EQ(f.toObject().value("content_type").toString(), QStringLiteral("application/pdf"));
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit().first().action, QStringLiteral("upload_verification_document"));

    // A failed status call changes only the status text.
    portal->script_malformed(QStringLiteral("/api/v1/society/kyc-status"), 500);
    page->refresh();
    settle();
    EXPECT_EQ(page->lbl_status->text(),
              QStringLiteral("Couldn't load: Non-JSON: <html><body><h1>502 Bad Gateway</h1></body></html>"));
    EXPECT_EQ(page->lbl_status->styleSheet(), QStringLiteral("font-size:14px;font-weight:bold;color:#10B981;"));
    EXPECT_EQ(page->lbl_filename->text(), QStringLiteral("deed &amp; <x>.PDF"));

    // The token goes: the page says so at the next refresh.
    settings().set(QString::fromLatin1(sk::CLOUD_SYNC_TOKEN), QString());
    page->refresh();
    EXPECT_EQ(page->lbl_status->text(), QStringLiteral("Cloud sync not activated yet"));
    EXPECT_EQ(page->lbl_filename->text(), QStringLiteral("\u2014"));
    EXPECT_FALSE(page->btn_upload->isEnabled());
}

TEST_F(SoftKycPageTest, UploadFailuresAreShownAndTheButtonComesBack)
{
    activate();
    open();
    ASSERT_TRUE(page->accept_picked(file_of(QStringLiteral("scan"), 10)));
    struct Case {
        int status;
        const char* body;
        const char* text;
    };
    const Case cases[] = {
        {413, R"({"detail": "Too big for <b>us</b>"})", "Too big for <b>us</b>"},
        {403, R"({"detail": null})", "HTTP 403"},
        {200, "null", "unknown"},
    };
    for (const Case& c : cases) {
        PortalScript s;
        s.path = QStringLiteral("/api/v1/society/kyc-upload");
        s.status = c.status;
        s.body = QByteArray(c.body);
        portal->script(s);
        const BoxSeen seen = upload();
        EXPECT_EQ(seen.title, QStringLiteral("Upload failed"));
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.text, QString::fromUtf8(c.text));
        EXPECT_TRUE(page->btn_upload->isEnabled());
        EXPECT_EQ(page->lbl_status->text(), QStringLiteral("Not yet uploaded"));
    }
}

TEST_F(SoftKycPageTest, ReplyMembersAreShownAsTheyCome)
{
    activate();
    open();
    page->apply_status(QJsonObject{{"kyc_status", "uploaded"},
                                    {"kyc_doc_kind", "registration_cert"},
                                    {"kyc_uploaded_at", "2025-06-01T09:15:42.123+05:30"}});
    EXPECT_EQ(page->lbl_status->text(), QStringLiteral("\u2713 Uploaded"));
    EXPECT_EQ(page->lbl_kind->text(), QStringLiteral("registration_cert"));
    EXPECT_EQ(page->lbl_when->text(), QStringLiteral("2025-06-01 09:15"));
    page->apply_status(QJsonObject{{"kyc_doc_kind", "OTHER"}, {"kyc_uploaded_at", "2025-06-01T9"}});
    EXPECT_EQ(page->lbl_status->text(), QStringLiteral("Not yet uploaded"));
    EXPECT_EQ(page->lbl_kind->text(), QStringLiteral("Other (will be reviewed manually)"));
    EXPECT_EQ(page->lbl_when->text(), QStringLiteral("2025-06-01 9"));
    page->apply_status(QJsonObject{});
    EXPECT_EQ(page->lbl_filename->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(page->lbl_kind->text(), QStringLiteral("\u2014"));

    PortalScript s;
    s.path = QStringLiteral("/api/v1/society/kyc-status");
    s.body = QByteArray("null");
    portal->script(s);
    page->refresh();
    settle();
    EXPECT_EQ(page->lbl_status->text(), QStringLiteral("Couldn't load: "));
}

TEST_F(SoftKycPageTest, APageThatGoesWhileACallRunsWaitsForItsThread)
{
    activate();
    open();
    portal->script_delay(QStringLiteral("/api/v1/society/kyc-status"), 600);
    page->refresh();
    ASSERT_EQ(page->calls_in_flight(), 1);
    QPointer<QThread> thread = page->current_job.thread();
    host.reset(); // destroying a running QThread would abort the program
    EXPECT_TRUE(!thread || thread->isFinished());
    QApplication::processEvents();
}

TEST_F(SoftKycPageTest, WithoutEditMembersTheUploadIsOff)
{
    activate();
    open(QString::fromLatin1(auth::ROLE_AUDITOR));
    EXPECT_FALSE(page->btn_upload->isEnabled());
    EXPECT_EQ(page->lbl_status->text(), QStringLiteral("Not yet uploaded"));
}
