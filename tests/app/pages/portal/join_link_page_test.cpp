// The join link page offscreen: the ready card and the missing steps, the
// copy, share and open actions, and the diagnostics send to the portal
// stand-in.

#include "app/pages/portal/join_link_page.h"
#include "app/services/users/auth.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/support/portal_stand_in.h"
#include "tests/app/pages/page_actor.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sk = settings_keys;

// Receives what the page hands to the desktop's URL handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can tell the opened link from the shared one by index.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this slot by its name, "open", which is why the class needs Q_OBJECT
    // and the moc include at the end.
    void open(const QUrl& url) { urls << url; }
};

// Shows a JoinLinkPage in a test window and feeds it through the settings table, with a
// PortalStandIn as its server. Tests write settings with set() and then call open(), or refresh()
// if the page is already up, because the page is not told of the change. Activation is not part of
// the set-up, so a token or join code exists just where a test stores one.
class JoinLinkPageTest : public RegisterPageTest {
protected:
    void SetUp() override
    {
        RegisterPageTest::SetUp();
        portal = std::make_unique<PortalStandIn>();
        // The address is stored with a trailing slash on purpose. The link expected later is
        // base_url() plus "/join/tok123", so the slash must not turn up twice.
        acting_for_set_up(CloudSyncService(test_session(*db, cid))).set_server_url(portal->base_url() + QStringLiteral("/"));
    }
    void TearDown() override
    {
        // The page goes before the server it talks to.
        host.reset();
        portal.reset();
    }
    void set(const char* key, const QString& value) const { settings().set(QString::fromLatin1(key), value); }
    JoinLinkPage* open(const QString& role = QString::fromLatin1(auth::ROLE_SECRETARY))
    {
        add_host_user(role);
        host = std::make_unique<TestHost>(*db, cid, role);
        auto* layout = new QVBoxLayout(host.get());
        page = new JoinLinkPage(test_session(*db, cid, acting_user_of(host.get())), host.get());
        layout->addWidget(page);
        show_and_wait(host.get());
        return page;
    }
    // Runs fn; a message box it opens is closed and counted as a failure.
    static bool opens_a_box(const std::function<void()>& fn)
    {
        bool seen = false;
        // A modal box runs its own event loop inside fn, so code after fn() can't close it. The
        // timer fires within that loop every 5 ms, closes the box and lets fn return. Being local,
        // it also stops when this helper returns.
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [&seen] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = true;
                box->done(QMessageBox::Ok);
            }
        });
        guard.start(5);
        fn();
        QApplication::processEvents();
        return seen;
    }

    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<TestHost> host;
    JoinLinkPage* page = nullptr;
};

TEST_F(JoinLinkPageTest, TheMissingStepsForEachState)
{
    const QString pin = QStringLiteral("Set the society's <b>PIN code</b> on the Society Settings page (required for "
                                       "resident self-sign-up).");
    const QString activate = QStringLiteral("Open <b>Cloud Sync</b> and click <b>Activate cloud</b>.");
    const QString sync = QStringLiteral("Open <b>Cloud Sync</b> and click <b>Sync now</b> \u2014 the server mints your "
                                        "link on first push.");
    const QString check = QStringLiteral("Open <b>Cloud Sync</b> to check the connection status.");
    // The four settings of one state and the steps the page should list for it, in order.
    struct Case {
        const char* pin;
        const char* token;
        const char* code;
        const char* join_token;
        QStringList steps;
    };
    // A blank PIN asks for the PIN and a blank sync token for activation, and both can appear
    // together. With PIN and token set, a missing code asks for a sync; with the code there too, a
    // blank join token leads to the status check. Spaces count as blank, as the PIN of the second
    // row and the join token of the last show. The third row lists just the PIN step although its
    // code is missing as well.
    const Case cases[] = {
        {"", "", "", "", {pin, activate}},
        {"  ", "", "ABCD", "", {pin, activate}},
        {"", "tok", "", "", {pin}},
        {"110001", "", "", "", {activate}},
        {"110001", "tok", "", "jt", {sync}},
        {"110001", "tok", "ABCD", "  ", {check}},
    };
    open();
    // One page goes through all the states, so each refresh() must replace the steps of the state
    // before.
    for (const Case& c : cases) {
        set(sk::SOCIETY_PINCODE, QString::fromLatin1(c.pin));
        set(sk::CLOUD_SYNC_TOKEN, QString::fromLatin1(c.token));
        set(sk::CLOUD_JOIN_CODE, QString::fromLatin1(c.code));
        set(sk::CLOUD_JOIN_TOKEN, QString::fromLatin1(c.join_token));
        page->refresh();
        QStringList lines;
        for (int i = 0; i < c.steps.size(); ++i)
            lines << QStringLiteral("&nbsp;&nbsp;%1. %2").arg(i + 1).arg(c.steps[i]);
        EXPECT_EQ(page->nr_step_list->text(), lines.join(QStringLiteral("<br>"))) << c.pin << "|" << c.token << "|" << c.code;
        // A join token without a code, as in the fifth row, is not enough for the ready card, nor
        // is a code with a blank join token.
        EXPECT_FALSE(page->ready_card->isVisible());
        EXPECT_TRUE(page->not_ready_card->isVisible());
    }
}

TEST_F(JoinLinkPageTest, ReadyShowsCopiesAndOpensTheTrimmedLink)
{
    set(sk::CLOUD_JOIN_CODE, QStringLiteral(" AB12CD34 "));
    set(sk::CLOUD_JOIN_TOKEN, QStringLiteral(" tok123 "));
    open();
    const QString url = portal->base_url() + QStringLiteral("/join/tok123");
    EXPECT_TRUE(page->ready_card->isVisible());
    EXPECT_FALSE(page->not_ready_card->isVisible());
    EXPECT_EQ(page->lbl_code->text(), QStringLiteral("AB12CD34"));
    EXPECT_EQ(page->url_edit->text(), url);

    BoxSeen seen;
    // Each copy ends in a modal box, so the answer is arranged before every call that opens one.
    answer_box(&seen);
    page->on_copy_code();
    EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("AB12CD34"));
    EXPECT_EQ(seen.title, QStringLiteral("Copied"));
    EXPECT_EQ(seen.text, QStringLiteral("Short code copied:\n\nAB12CD34"));
    answer_box(&seen);
    page->on_copy_url();
    EXPECT_EQ(seen.text, QStringLiteral("Join URL copied:\n\n") + url);

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    page->btn_open->click();
    page->btn_whatsapp->click();
    // The handlers hold for the whole application and point at a local object. They are removed
    // before the ASSERT, which would leave the function early if it failed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toString(), url);
    // In the encoded query each colon of the link becomes %3A while its slashes stay as they are,
    // so replacing the colons is enough to build the expected text.
    const QString encoded_url = QString(url).replace(QStringLiteral(":"), QStringLiteral("%3A"));
    EXPECT_EQ(QString::fromLatin1(catcher.urls[1].toEncoded()),
              QStringLiteral("https://wa.me/?text=Sign%20up%20for%20the%20Green%20Park%20resident%20portal%3A%0A") +
                  encoded_url +
                  QStringLiteral("%0A%0AShort%20code%3A%20AB12CD34%0A%0APick%20your%20flat%2C%20enter%20your%20details"
                                 "%2C%20and%20confirm%20a%20code%20on%20WhatsApp.%20I%27ll%20approve%20you%20after%20that."));

    // The token goes: the card hides, and nothing is copied from what it showed.
    set(sk::CLOUD_JOIN_TOKEN, QString());
    // A known clipboard text shows whether a later copy wrote anything.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    page->refresh();
    EXPECT_FALSE(page->ready_card->isVisible());
    // The hidden field still holds the old link, so copying and sharing must go by the current
    // state and not by what the field contains.
    EXPECT_EQ(page->url_edit->text(), url);
    EXPECT_FALSE(opens_a_box([this] { page->on_copy_url(); }));
    EXPECT_FALSE(opens_a_box([this] { page->share_whatsapp(); }));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(JoinLinkPageTest, ABlankSocietyNameAndAMissingCode)
{
    // A name of three spaces counts as no name, and the message falls back to "our society".
    db->execute(QStringLiteral("UPDATE companies SET name='   ' WHERE id=?"), {cid});
    db->commit();
    set(sk::CLOUD_JOIN_TOKEN, QStringLiteral("tok"));
    open();
    EXPECT_FALSE(page->ready_card->isVisible());
    // The query is taken fully encoded and decoded once, so the checks below can compare readable
    // text with real line breaks.
    const QString text = QUrl::fromPercentEncoding(page->whatsapp_share_url().query(QUrl::FullyEncoded).toLatin1());
    EXPECT_TRUE(text.startsWith(QStringLiteral("text=Sign up for the our society resident portal:\n"))) << text.toStdString();
    // Without a code the line stays in the message with nothing after the colon. Copying that
    // missing code must open no box.
    EXPECT_TRUE(text.contains(QStringLiteral("\n\nShort code: \n\n")));
    EXPECT_FALSE(opens_a_box([this] { page->on_copy_code(); }));
}

TEST_F(JoinLinkPageTest, DiagnosticsGoToThePortalForMembersManagersOnly)
{
    open();
    ASSERT_TRUE(page->btn_diag->isEnabled());
    BoxSeen seen;
    answer_box(&seen);
    page->btn_diag->click();
    EXPECT_EQ(seen.title, QStringLiteral("Sent to support"));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Diagnostics sent \u2713\n\nReference: DG-"))) << seen.text.toStdString();
    EXPECT_EQ(portal->requests(QStringLiteral("/api/v1/diag")).size(), 1);
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit().first().action, QStringLiteral("send_diagnostics"));
    EXPECT_TRUE(page->btn_diag->isEnabled());
    // A null cursor means that no override is left, so the page has put back whatever it set
    // during the send. The same is checked again after the failed send.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // This reply can't be read as a result; its beginning is quoted in the message shown to the
    // user.
    portal->script_malformed(QStringLiteral("/api/v1/diag"));
    answer_box(&seen);
    page->btn_diag->click();
    EXPECT_EQ(seen.title, QStringLiteral("Couldn't send"));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("We couldn't reach support right now.\n\nUnexpected response: <html>")));
    EXPECT_TRUE(seen.text.endsWith(QStringLiteral("\n\nCheck your internet connection and try again.")));
    EXPECT_TRUE(page->btn_diag->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The secretary's window is destroyed first, so the auditor's page is the only one alive when
    // its button is checked.
    host.reset();
    open(QString::fromLatin1(auth::ROLE_AUDITOR));
    EXPECT_FALSE(page->btn_diag->isEnabled());
}

#include "join_link_page_test.moc"
