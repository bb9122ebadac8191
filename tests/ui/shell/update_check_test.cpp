// The Settings "Updates" card and the window's update check, offscreen,
// against the maker's-server stand-in.
#include "core/platform/app_release.h"
#include "core/platform/user_prefs.h"
#include "core/updates/background_calls.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/eventually.h"
#include "tests/support/main_window_support.h"
#include "tests/support/maker_standin.h"
#include "tests/support/widget_test.h"
#include "ui/kit/theme.h"
#include "ui/settings/settings_page.h"
#include "ui/shell/main_window.h"
#include "ui/shell/startup_prompts.h"
#include "ui/shell/update_check.h"

#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Road = MakerStandin::Road;

// What an "Update available" box showed.
struct AskedBox {
    // Plain values copied out of the message box while it is being asked, so the tests can compare
    // them after the box itself has gone.
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    // The role is the number of the QMessageBox role, so a "Download" button with AcceptRole is
    // noted as "Download/0" and "Later" with RejectRole as "Later/1".
    QStringList buttons; // "text/role"
};

// A window whose start-up timers wait for the test to start or fire them.
class HeldTimersWindow : public MainWindow {
public:
    using MainWindow::MainWindow;

protected:
    // The timers still exist and can be fetched with startup_timer(); a test fires one with
    // start(0) instead of waiting out its real delay.
    bool starts_startup_timers() const override { return false; }
};

// Its setup wizard is a plain dialog that stays open until the update check,
// started while it is open, has its answer; it notes how many update boxes
// showed while it was open.
class UpdateWizardWindow : public HeldTimersWindow {
public:
    using HeldTimersWindow::HeldTimersWindow;
    // Both callbacks must be set before the wizard timer fires, as calling an empty std::function
    // throws.
    std::function<int()> boxes_so_far;
    std::function<bool()> answered;
    // Stays -1 until the poll has taken its count, which lets a test tell "not looked yet" from
    // "looked and saw 0 boxes".
    int boxes_while_open = -1;
    bool result_in_while_open = false;

protected:
    QDialog* make_setup_wizard(const QString&) override
    {
        auto* d = new QDialog(this);
        auto* poll = new QTimer(d);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, d, [this, d, poll] {
            if (!answered() || update_check().running())
                return;
            poll->stop();
            // The count is taken before reject() closes the dialog; a box released by the closing
            // would otherwise be counted as shown while it was open.
            boxes_while_open = boxes_so_far();
            result_in_while_open = true;
            d->reject();
        });
        // The zero delay puts this off until the event loop runs again, after this method has
        // returned the dialog, so the check starts with the wizard already handed over.
        QTimer::singleShot(0, d, [this, poll] {
            startup_timer(startup_prompts::UPDATE_CHECK_TIMER)->start(0);
            poll->start();
        });
        return d;
    }
};

// Its backup reminder is a box that stays open until the update check,
// started while it is open, has its answer; it notes how many update boxes
// showed meanwhile.
class UpdateBoxReminderWindow : public HeldTimersWindow {
public:
    using HeldTimersWindow::HeldTimersWindow;
    std::function<int()> boxes_so_far;
    int reminders = 0;
    int boxes_while_reminder_open = -1;

protected:
    bool ask_yes_no(const QString&, const QString&) override
    {
        // Counted so that a test can tell that the reminder came up exactly once.
        ++reminders;
        startup_timer(startup_prompts::UPDATE_CHECK_TIMER)->start(0);
        // start(0) only queues the timer, so the check is first seen to start and then to finish.
        // Waiting for the finish alone would pass at once, before it had begun.
        EXPECT_EVENTUALLY(update_check().running());
        EXPECT_EVENTUALLY(!update_check().running());
        // Whatever the finished check has queued gets its chance to run here, so a box that failed
        // to wait would be in the count below.
        drain_events();
        boxes_while_reminder_open = boxes_so_far();
        return false;
    }
};

// A null url or notes is passed on as a null QString, so a table row names just the parts it cares
// about.
QByteArray version_reply(const char* latest, const char* url = nullptr, const char* notes = nullptr)
{
    return MakerStandin::app_version_body(QString::fromLatin1(latest), url ? QString::fromLatin1(url) : QString(),
                                          notes ? QString::fromLatin1(notes) : QString());
}

class UpdateCheckWindowTest : public MainWindowTestBase {
protected:
    void SetUp() override
    {
        MainWindowTestBase::SetUp();
        maker.point_environment_here();
        prefs().set(QStringLiteral("setup_wizard_done"), true);
        // No backup reminder box over these windows: 0 is "Don't remind me".
        prefs().set(QStringLiteral("backup_reminder_days"), 0);
    }
    void TearDown() override
    {
        MainWindowTestBase::TearDown();
        background_calls::stop_all();
    }

    template <class W = MainWindow>
    W* open(bool keep_automatic_check = false, const QString& company = QStringLiteral("Green Park Traders"))
    {
        ctx.emplace(new_company_context(company, true));
        W* w = MainWindow::create<W>(*ctx);
        window = w;
        if (!keep_automatic_check)
            window->startup_timer(startup_prompts::UPDATE_CHECK_TIMER)->stop();
        UpdateCheck::Seams seams;
        seams.inform = [this](const QString& t, const QString& x) { told << t + QStringLiteral(": ") + x; };
        // Stands in for showing the box: it notes what the user would see, then presses the button
        // whose text equals answer. With no such button it returns null, as when the box is closed
        // without a choice.
        seams.ask = [this](QMessageBox& box) -> QAbstractButton* {
            AskedBox seen{box.windowTitle(), box.text(), box.icon(), box.textFormat(), {}};
            for (QAbstractButton* b : box.buttons())
                seen.buttons << b->text() + QLatin1Char('/') + QString::number(box.buttonRole(b));
            asked << seen;
            for (QAbstractButton* b : box.buttons())
                if (b->text() == answer)
                    return b;
            return nullptr;
        };
        seams.open_url = [this](const QUrl& u) { opened << u.toString(); };
        window->update_check().set_seams(seams);
        return w;
    }
    SettingsPage* settings() { return qobject_cast<SettingsPage*>(window->page_widget(QStringLiteral("Settings"))); }
    // Needs an open window whose Settings page exists; the result of settings() is used unchecked.
    QPushButton* button() { return settings()->parts().check_updates_button; }
    void reply(const QByteArray& body, int delay_ms = 0, int status = 200)
    {
        HttpStandinReply r;
        r.status = status;
        r.body = body;
        r.delay_ms = delay_ms;
        maker.reply(Road::AppVersion, r);
    }
    // The table tests call this before they set a row's reply, so request counts and noted boxes
    // belong to that row alone. The scripted answer is kept.
    void forget()
    {
        maker.clear();
        told.clear();
        asked.clear();
        opened.clear();
    }

    MakerStandin maker;
    std::optional<CompanyContext> ctx;
    MainWindow* window = nullptr;
    QStringList told;
    QList<AskedBox> asked;
    QStringList opened;
    // Read when a box is asked, not when the window opens, so a test may change it between checks.
    QString answer = QStringLiteral("Later");
};

const QString kFailed =
    QStringLiteral("Check for updates: Couldn't check for updates right now. Please try again later.");

// The installed release is read under two settings of the product variable, with a new window for
// each, and the card's place is found by its title among the page's cards.
TEST_F(UpdateCheckWindowTest, TheCardFollowsThemeAndNamesTheInstalledRelease)
{
    const struct {
        const char* product;
        const char* text;
    } cases[] = {{nullptr, "You're on version 1.2.0 (build 40)."}, {"rwatarsk", "You're on version 1.3 (build 40)."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedEnvVar product(app_release::PRODUCT_ENV, c.product ? QByteArray(c.product) : QByteArray());
        open(false, QString::fromLatin1(c.product ? c.product : "acctarsk") + QStringLiteral(" Traders"));
        SettingsPage* page = settings();
        ASSERT_NE(page, nullptr);
        QStringList titles;
        // A card counts only if its first layout item is a label, which is taken as its title.
        for (QWidget* card : page->cards())
            if (auto* t = qobject_cast<QLabel*>(card->layout()->itemAt(0)->widget()))
                titles << t->text();
        // A missing title has index -1, and -1 + 1 is 0, so without this line a page lacking
        // "Theme" but starting with "Updates" would pass the next check.
        ASSERT_GE(titles.indexOf(QStringLiteral("Theme")), 0);
        EXPECT_EQ(titles.indexOf(QStringLiteral("Updates")), titles.indexOf(QStringLiteral("Theme")) + 1);
        EXPECT_EQ(page->parts().version_label->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(page->parts().version_label->styleSheet(),
                  QStringLiteral("color:%1; font-size:11px;").arg(theme::at(QStringLiteral("text_dim"))));
        EXPECT_EQ(button()->text(), QStringLiteral("Check for updates"));
        EXPECT_EQ(button()->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(button()->isEnabled());
        delete window;
    }
}

// The rows cover failure, an up-to-date reply and a newer release. The first three must end in the
// same failure text, even the one whose error status carries a body naming version 9.0.
TEST_F(UpdateCheckWindowTest, AManualCheckEndsWithOneBoxWhateverTheOutcome)
{
    const struct {
        const char* name;
        int status;
        QByteArray body;
        QString told;      // the information box, if any
        const char* asked; // the update box's text, if any
    } cases[] = {
        {"server error", 500, version_reply("9.0"), kFailed, nullptr},
        {"no reply at all", 200, "", kFailed, nullptr},
        {"empty latest is a failure", 200, version_reply(""), kFailed, nullptr},
        {"current", 200, version_reply("1.2.0"),
         QStringLiteral("Up to date: You're on the latest version, 1.2.0 (build 40)."), nullptr},
        {"newer with notes", 200, version_reply("1.3.0", nullptr, "Faster reports.\n<b>No</b> markup."), QString(),
         "A new version (1.3.0) is available.\nYou're on 1.2.0 (build 40).\n\nFaster reports.\n<b>No</b> markup."},
        {"newer without notes", 200, version_reply("1.3.0"), QString(),
         "A new version (1.3.0) is available.\nYou're on 1.2.0 (build 40)."},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        // Built by hand instead of through reply(), which has no way to set reset_after_bytes for
        // the row that breaks the connection.
        HttpStandinReply r;
        r.status = c.status;
        r.body = c.body;
        // The delay keeps the check under way while the disabled button and its "Checking" text
        // are looked at.
        r.delay_ms = 300;
        if (c.body.isEmpty())
            r.reset_after_bytes = 0;
        maker.reply(Road::AppVersion, r);
        QTest::mouseClick(button(), Qt::LeftButton);
        EXPECT_FALSE(button()->isEnabled());
        EXPECT_EQ(button()->text(), QStringLiteral("Checking\u2026"));
        ASSERT_EVENTUALLY(!window->update_check().running());
        EXPECT_TRUE(button()->isEnabled());
        EXPECT_EQ(button()->text(), QStringLiteral("Check for updates"));
        EXPECT_EQ(told, c.told.isEmpty() ? QStringList() : QStringList{c.told});
        ASSERT_EQ(asked.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(asked[0].text, QString::fromLatin1(c.asked));
            EXPECT_EQ(asked[0].title, QStringLiteral("Update available"));
            EXPECT_EQ(asked[0].icon, QMessageBox::NoIcon);
            // Release notes come from the server, so they must be shown as typed: the "<b>" in the
            // notes row has to appear as those characters and not turn into bold.
            EXPECT_EQ(asked[0].format, Qt::PlainText);
            EXPECT_EQ(asked[0].buttons, QStringList({QStringLiteral("Download/%1").arg(QMessageBox::AcceptRole),
                                                     QStringLiteral("Later/%1").arg(QMessageBox::RejectRole)}));
        }
        EXPECT_EQ(maker.requests(Road::AppVersion).size(), 1);
    }
}

// The rows vary scheme, host and pressed button one at a time against the accepted first row. The
// update box is still expected once in every row: an address that is not opened does not keep the
// news of the release from the user.
TEST_F(UpdateCheckWindowTest, DownloadOpensOnlyAnHttpsAddressOnTheMakersHosts)
{
    // The stand-in's host (127.0.0.1) is the maker's server here.
    const struct {
        const char* url;
        const char* answer;
        const char* opened;
    } cases[] = {
        {"https://127.0.0.1/releases/1.3.0", "Download", "https://127.0.0.1/releases/1.3.0"},
        {"https://127.0.0.1/releases/1.3.0", "Later", nullptr},
        {"https://127.0.0.1/releases/1.3.0", "", nullptr}, // closed otherwise
        {"http://127.0.0.1/releases/1.3.0", "Download", nullptr},
        {"https://downloads.example/1.3.0", "Download", nullptr},
        {"file:///usr/bin/true", "Download", nullptr},
        {"", "Download", nullptr},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.answer);
        forget();
        answer = QString::fromLatin1(c.answer);
        reply(version_reply("1.3.0", c.url));
        window->check_updates(true);
        ASSERT_EVENTUALLY(!window->update_check().running());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(opened, c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList());
    }
}

// The same kinds of outcome as for a manual check, but failure and "up to date" must leave no box
// at all; only 1.2.1 against the installed 1.2.0 may ask.
TEST_F(UpdateCheckWindowTest, TheAutomaticCheckStaysQuietUnlessANewerReleaseExists)
{
    const struct {
        const char* name;
        int status;
        QByteArray body;
        bool box;
    } cases[] = {
        {"unreachable", 503, "", false},
        {"current", 200, version_reply("1.2.0"), false},
        {"newer", 200, version_reply("1.2.1"), true},
    };
    open();
    settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        // The 200 ms delay leaves time to see that the button stays as it was while the check
        // runs.
        reply(c.body, 200, c.status);
        window->check_updates(false);
        // The automatic check leaves the button alone.
        EXPECT_TRUE(button()->isEnabled());
        EXPECT_EQ(button()->text(), QStringLiteral("Check for updates"));
        ASSERT_EVENTUALLY(!window->update_check().running());
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(asked.size(), c.box ? 1 : 0);
        EXPECT_TRUE(button()->isEnabled());
    }
}

TEST_F(UpdateCheckWindowTest, APressDuringTheAutomaticCheckMakesItTheUsersOwn)
{
    open();
    // The long delay, with the wait for the request below, makes sure that the press lands in the
    // middle of the automatic check and not before or after it.
    reply(version_reply("1.2.0"), 800);
    window->check_updates(false);
    ASSERT_EVENTUALLY(maker.requests().size() == 1);
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QStringLiteral("Checking\u2026"));
    ASSERT_EVENTUALLY(!window->update_check().running());
    // One request, and its outcome shown as the user's.
    EXPECT_EQ(maker.requests().size(), 1);
    EXPECT_EQ(told, QStringList{QStringLiteral("Up to date: You're on the latest version, 1.2.0 (build 40).")});
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(UpdateCheckWindowTest, TheWindowChecksByItselfShortlyAfterOpening)
{
    reply(version_reply("2.0"));
    open<HeldTimersWindow>(true);
    // Armed for its delay, and nothing asked before it runs out.
    QTimer* timer = window->startup_timer(startup_prompts::UPDATE_CHECK_TIMER);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    // Has to be read before start(0) further down, since QTimer::start with a number replaces the
    // interval.
    EXPECT_EQ(timer->interval(), startup_prompts::UPDATE_CHECK_DELAY_MS);
    // A request sent straight from opening, without waiting for the timer, would get its chance to
    // show up here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(maker.requests().isEmpty());
    timer->start(0);
    ASSERT_EVENTUALLY(asked.size() == 1);
    EXPECT_EQ(asked[0].text, QStringLiteral("A new version (2.0) is available.\nYou're on 1.2.0 (build 40)."));
    EXPECT_EQ(maker.requests().size(), 1);
}

TEST_F(UpdateCheckWindowTest, TheStartUpBoxWaitsUntilTheSetupWizardHasClosed)
{
    prefs().set(QStringLiteral("setup_wizard_done"), false);
    reply(version_reply("2.0"));
    auto* w = open<UpdateWizardWindow>(true);
    w->boxes_so_far = [this] { return int(asked.size()); };
    w->answered = [this] { return !maker.requests().isEmpty(); };
    w->startup_timer(startup_prompts::SETUP_WIZARD_TIMER)->start(0);
    ASSERT_EVENTUALLY(w->boxes_while_open >= 0);
    // The answer came while the wizard was open, and its box waited.
    EXPECT_TRUE(w->result_in_while_open);
    EXPECT_EQ(w->boxes_while_open, 0);
    ASSERT_EVENTUALLY(asked.size() == 1);
    EXPECT_EQ(maker.requests().size(), 1);
}

// First open: the backup reminder and the update box never stand one over
// the other; the update box waits for the reminder to close.
TEST_F(UpdateCheckWindowTest, TheUpdateBoxWaitsWhileTheBackupReminderIsOpen)
{
    // Undoes the 0 from SetUp, which had turned the reminder off.
    prefs().remove(QStringLiteral("backup_reminder_days")); // never backed up: due
    reply(version_reply("2.0"));
    auto* w = open<UpdateBoxReminderWindow>(true);
    age_company(w->db(), w->company_id());
    w->boxes_so_far = [this] { return int(asked.size()); };
    w->startup_timer(startup_prompts::BACKUP_REMINDER_TIMER)->start(0);
    ASSERT_EVENTUALLY(w->boxes_while_reminder_open >= 0);
    EXPECT_EQ(w->reminders, 1);
    EXPECT_EQ(w->boxes_while_reminder_open, 0);
    ASSERT_EVENTUALLY(asked.size() == 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("Update available"));
    // With both prompts answered, the window must no longer count one as open, or later prompts
    // would have something to wait for.
    EXPECT_FALSE(window->prompt_open());
}

// "Later" puts that release off for the rest of the day, also across a
// reopen; the next day, a newer release or the user's own check shows it.
TEST_F(UpdateCheckWindowTest, LaterHoldsForThatReleaseUntilTheNextDay)
{
    QDate today(2026, 12, 19);
    // Replaces the seams set by open() with a set that also supplies the date. today is captured
    // by reference, so moving the variable moves the day for a window that is already open.
    const auto dated_open = [&] {
        open();
        UpdateCheck::Seams seams;
        seams.inform = [this](const QString& t, const QString& x) { told << t + QStringLiteral(": ") + x; };
        seams.ask = [this](QMessageBox& box) -> QAbstractButton* {
            asked << AskedBox{box.windowTitle(), box.text(), box.icon(), box.textFormat(), {}};
            for (QAbstractButton* b : box.buttons())
                if (b->text() == answer)
                    return b;
            return nullptr;
        };
        seams.today = [&today] { return today; };
        window->update_check().set_seams(seams);
    };
    const auto check = [&](bool manual) {
        window->check_updates(manual);
        EXPECT_EVENTUALLY(!window->update_check().running());
    };
    dated_open();
    reply(version_reply("2.0"));
    check(false);
    ASSERT_EQ(asked.size(), 1); // answered "Later"
    // The record holds the version offered and the day it was put off, the two values the rows
    // below play against each other.
    EXPECT_EQ(prefs().get(QString::fromLatin1(UpdateCheck::LATER_KEY)).toObject(),
              QJsonObject({{"version", "2.0"}, {"date", "2026-12-19"}}));

    const struct {
        const char* name;
        bool reopen;
        int days_on;
        const char* latest;
        bool manual;
        bool box;
    } cases[] = {
        {"same day", false, 0, "2.0", false, false},
        {"same day, reopened", true, 0, "2.0", false, false},
        {"the user's own check", false, 0, "2.0", true, true},
        {"a newer release", false, 0, "2.1", false, true},
        {"the next day", true, 1, "2.0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same record. The "a newer release" row answers "Later" to 2.1,
        // which would otherwise be the version on record when "the next day" offers 2.0.
        prefs().set(QString::fromLatin1(UpdateCheck::LATER_KEY), UpdateCheck::later_record("2.0", QDate(2026, 12, 19)));
        // With days_on 1 this is 2026-12-20, one day past the recorded date, so the same 2.0 may
        // be shown again.
        today = QDate(2026, 12, 19).addDays(c.days_on);
        if (c.reopen) {
            // The old window goes first, and the new one has just the stored preference to know of
            // the "Later" by.
            delete window;
            dated_open();
        }
        forget();
        reply(version_reply(c.latest));
        check(c.manual);
        EXPECT_EQ(asked.size(), c.box ? 1 : 0);
    }
    // "Download" is no "Later": nothing is put off.
    prefs().remove(QString::fromLatin1(UpdateCheck::LATER_KEY));
    answer = QStringLiteral("Download");
    forget();
    reply(version_reply("2.0"));
    check(false);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(prefs().get(QString::fromLatin1(UpdateCheck::LATER_KEY)).isObject());
}

// Holds the server's answer, closes the window in mid-check, then lets the answer through. The
// order matters: the request must have arrived before the close, or there would be no running call
// to outlive the window.
TEST_F(UpdateCheckWindowTest, AWindowThatGoesDuringTheCheckNeitherWaitsNorHearsTheOutcome)
{
    open();
    // The answer is held until the window has gone.
    reply(version_reply("2.0"));
    maker.http().hold();
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_EVENTUALLY(maker.requests().size() == 1);
    window->close();
    EXPECT_TRUE(live_main_windows().isEmpty());
    // Closed while the check still waits for its answer: nothing waited for it.
    EXPECT_EQ(background_calls::running(), 1);
    maker.http().release();
    ASSERT_EVENTUALLY(background_calls::running() == 0);
    // The call has ended, but an outcome still queued for the window would be delivered only now;
    // after this, the empty lists show that none was.
    drain_events();
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
