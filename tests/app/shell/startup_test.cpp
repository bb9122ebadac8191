#include "app/shell/app_main.h"
#include "app/shell/company_dialog.h"
#include "app/pages/users/login_dialog.h"
#include "app/services/users/auth.h"
#include "core/platform/app_release.h"
#include "core/platform/branding.h"
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/updates/background_calls.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/company_files.h"
#include "tests/support/maker_standin.h"
#include "tests/support/widget_test.h"
#include "ui/shell/main_window.h"
#include "tests/app/acting_users.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <stdexcept>

// g++ names an address-sanitized build by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define STARTUP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STARTUP_TEST_ASAN 1
#endif
#endif
#if defined(STARTUP_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

QString read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Environment variables set for one test and put back afterwards.
class ScopedEnv {
public:
    void set(const char* name, const QByteArray& value)
    {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->was_set)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool was_set;
    };
    QList<Saved> saved_;
};

struct ShownBox {
    QString title;
    QString text;
};

// Log folders in the test's own place, and error boxes recorded instead of shown.
class StartupTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        env_vars.set("APPDATA", env.path(QStringLiteral("appdata")).toUtf8());
        env_vars.set("HOME", env.path(QStringLiteral("home")).toUtf8());
        env_vars.set("TMPDIR", env.path(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(env.path(QStringLiteral("home")));
        QDir().mkpath(env.path(QStringLiteral("tmp")));
        app_main::set_error_box([this](const QString& title, const QString& text) { boxes.append({title, text}); });
    }
    void TearDown() override { app_main::set_error_box({}); }

    QString runtime_log() const { return env.path(QStringLiteral("appdata/AccTarsk/rwatarsk_runtime.log")); }

    ScopedEnv env_vars;
    QList<ShownBox> boxes;
};

// A button whose slot fails while `fail` is set.
struct FailingButton {
    QPushButton button{QStringLiteral("Save")};
    bool fail = true;
    int clicks = 0;
    QString message = QStringLiteral("SMTP login refused: password=hunter2 token: abc123xyz");

    FailingButton()
    {
        QObject::connect(&button, &QPushButton::clicked, [this] {
            ++clicks;
            if (fail)
                throw std::runtime_error(message.toStdString());
        });
    }

    // A full click delivered through the runtime hook, as the application's
    // notify delivers every event.
    void click_through_hook()
    {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
#if defined(STARTUP_TEST_ASAN)
        // Qt 6.4's QApplication::notify copies the mouse event for the widget
        // and does not free the copy when an exception unwinds through it; the
        // stack LeakSanitizer records for that copy ends inside Qt, so no
        // suppression line can name it. Only this deliberate unwinding is
        // left out of the leak check.
        __lsan::ScopedDisabler qt_unwinding_leaks;
#endif
        app_main::notify_guarded(qApp, &button, &press);
        app_main::notify_guarded(qApp, &button, &release);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Runtime error hook

TEST_F(StartupTest, FailureInASlotIsLoggedShownAndTheProgramCarriesOn)
{
    FailingButton fb;
    show_and_wait(&fb.button);
    // An exception thrown and handled before leaves its memory for the next
    // one: the log must still show where the new one came from.
    try {
        throw std::runtime_error("handled elsewhere");
    } catch (const std::exception&) {
    }

    fb.click_through_hook();

    ASSERT_EQ(fb.clicks, 1);
    const QString log = read_all(runtime_log());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.startsWith(QString(72, QLatin1Char('=')) + QLatin1Char('\n'))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("\n\n")));
    // Where it was thrown: the click's chain inside Qt, then the type and message.
    EXPECT_TRUE(log.contains(QStringLiteral("Call stack where it was thrown"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("QAbstractButton"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("MouseButtonRelease event to a QPushButton"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("std::runtime_error: SMTP login refused: password=***")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(log.contains(QStringLiteral("abc123xyz")));

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("RWA Qelvo \u2014 something went wrong"));
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral(
        "\n\nThe app stayed open. Details were saved to the log so this can be fixed.")));
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("hunter2")));

    // Still running: the same button works, and a second failure is a second entry.
    fb.fail = false;
    fb.click_through_hook();
    EXPECT_EQ(fb.clicks, 2);
    EXPECT_EQ(boxes.size(), 1);
    fb.fail = true;
    fb.click_through_hook();
    EXPECT_EQ(read_all(runtime_log()).count(QString(72, QLatin1Char('='))), 2);
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(fb.button.isVisible());
}

TEST_F(StartupTest, FailureWithoutMessageOrOfAnotherKindStillReported)
{
    struct Case {
        std::exception_ptr failure;
        QString box_start;
        QString log_line;
    };
    const Case cases[] = {
        {std::make_exception_ptr(std::runtime_error("")), QStringLiteral("\n\nThe app stayed open."),
         QStringLiteral("std::runtime_error: \n")},
        {std::make_exception_ptr(UserError(QStringLiteral("Flat A-101 already exists."))),
         QStringLiteral("Flat A-101 already exists.\n\n"), QStringLiteral("UserError: Flat A-101 already exists.\n")},
        {std::make_exception_ptr(42), QStringLiteral("An unexpected error occurred (int).\n\n"),
         QStringLiteral("int: An unexpected error occurred (int).\n")},
    };
    for (const Case& c : cases) {
        boxes.clear();
        app_main::report_runtime_failure(c.failure);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.startsWith(c.box_start)) << boxes[0].text.toStdString();
        EXPECT_TRUE(read_all(runtime_log()).contains(c.log_line)) << c.log_line.toStdString();
    }
}

TEST_F(StartupTest, HookNeverStacksBoxesWhileOneIsOpen)
{
    // A failure reported while the hook's box is open (a timer that keeps
    // failing) is logged but opens no second box.
    int shown = 0;
    app_main::set_error_box([&](const QString&, const QString&) {
        ++shown;
        if (shown == 1)
            app_main::report_runtime_failure(std::make_exception_ptr(std::runtime_error("again")));
    });
    app_main::report_runtime_failure(std::make_exception_ptr(std::runtime_error("first")));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(read_all(runtime_log()).count(QString(72, QLatin1Char('='))), 2);
}

TEST_F(StartupTest, RuntimeLogFolderThatCannotBeMadeStillShowsTheBox)
{
    // APPDATA names a file: its "AccTarsk" folder cannot exist.
    QFile blocker(env.path(QStringLiteral("appdata_file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    env_vars.set("APPDATA", blocker.fileName().toUtf8());

    app_main::report_runtime_failure(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(read_all(env.path(QStringLiteral("tmp/AccTarsk/rwatarsk_runtime.log")))
                    .contains(QStringLiteral("disk full")));
}

TEST(RedactSecrets, MasksCredentialValuesOnly)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"login failed: password=hunter2", "login failed: password=***"},
        {"smtp_password: 's3cr3t pass' rejected", "smtp_password: *** rejected"},
        {"API_KEY=sk-live-123 rest", "API_KEY=*** rest"},
        {"Authorization: Bearer abcdef123456", "Authorization: ***"},
        {"sent Bearer abcdef123456 upstream", "sent Bearer *** upstream"},
        {"the token is 99887766", "the token is ***"},
        {R"(body {"password": "hunter 2", "user": "ravi"})", R"(body {"password": ***, "user": "ravi"})"},
        {R"({"smtp_password":"a\"b","port":587})", R"({"smtp_password":***,"port":587})"},
        {"GET https://ravi:s3cr3t@mail.example.com/inbox failed",
         "GET https://ravi:***@mail.example.com/inbox failed"},
        {"imap://:p%40ss@host", "imap://:***@host"},
        {"owner PAN ABCDE1234F saved", "owner PAN XXXXXX234F saved"},
        {"aadhaar 2345 6789 0123, again 234567890123 or 2345-6789-0123",
         "aadhaar XXXX XXXX 0123, again XXXXXXXX0123 or XXXX-XXXX-0123"},
        // Ordinary sentences that only mention the words stay as they are.
        {"Password must be at least 4 characters.", "Password must be at least 4 characters."},
        {"The sync token was refused by the server.", "The sync token was refused by the server."},
        {"Shipping: 3 days", "Shipping: 3 days"},
        {"see https://example.com/a:b@c and voucher 1234567890 of 12-05-2026",
         "see https://example.com/a:b@c and voucher 1234567890 of 12-05-2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app_main::redact_secrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// ---------------------------------------------------------------------------
// Start-up log

TEST_F(StartupTest, StartupFailureGoesToTheLogAndTheBoxWhereverTheLogCanBeWritten)
{
    QFile blocker(env.path(QStringLiteral("not_a_folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray blocked = blocker.fileName().toUtf8();

    struct Case {
        const char* name;
        QByteArray appdata;
        QByteArray tmpdir;
        QString expected_file; // empty: only the standard error stream
    };
    const Case cases[] = {
        {"APPDATA", env.path(QStringLiteral("appdata")).toUtf8(), env.path(QStringLiteral("tmp")).toUtf8(),
         env.path(QStringLiteral("appdata/AccTarsk/rwatarsk_startup.log"))},
        {"home when APPDATA is empty", QByteArray(), env.path(QStringLiteral("tmp")).toUtf8(),
         env.path(QStringLiteral("home/AccTarsk/rwatarsk_startup.log"))},
        {"temporary folder", blocked, env.path(QStringLiteral("tmp")).toUtf8(),
         env.path(QStringLiteral("tmp/AccTarsk/rwatarsk_startup.log"))},
        {"standard error", blocked, blocked, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv local;
        local.set("APPDATA", c.appdata);
        local.set("TMPDIR", c.tmpdir);
        if (c.expected_file.isEmpty())
            local.set("HOME", blocked);
        boxes.clear();

        app_main::report_startup_failure(std::make_exception_ptr(std::runtime_error("stylesheet broken")));

        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, QStringLiteral("RWA Qelvo \u2014 startup failed"));
        const QString where =
            c.expected_file.isEmpty() ? QStringLiteral("the standard error stream") : c.expected_file;
        EXPECT_EQ(boxes[0].text, QStringLiteral("stylesheet broken\n\nDetails written to:\n") + where);
        if (c.expected_file.isEmpty())
            continue;
        const QString log = read_all(c.expected_file);
        EXPECT_TRUE(log.startsWith(QString(72, QLatin1Char('=')) +
                                   QStringLiteral("\nRWA Qelvo failed to launch.\n\nstylesheet broken\n\n")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("std::runtime_error: stylesheet broken\n\n")));
    }
    // The home-folder case wrote only its own file.
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("appdata/AccTarsk/rwatarsk_runtime.log"))));
}

TEST_F(StartupTest, TwoFailedStartsLeaveTwoEntries)
{
    app_main::report_startup_failure(std::make_exception_ptr(std::runtime_error("one")));
    app_main::report_startup_failure(std::make_exception_ptr(std::runtime_error("two")));
    const QString log = read_all(env.path(QStringLiteral("appdata/AccTarsk/rwatarsk_startup.log")));
    EXPECT_EQ(log.count(QStringLiteral("RWA Qelvo failed to launch.")), 2);
    EXPECT_EQ(log.count(QString(72, QLatin1Char('='))), 2);
}

// ---------------------------------------------------------------------------
// The sequence, driven as a user would through its dialogs

namespace {

// Runs `steps` one after the other whenever the event loop turns, each until
// it reports that it is done; works inside modal loops.
class Driver : public QObject {
public:
    using Step = std::function<bool()>;
    explicit Driver(QList<Step> steps) : steps_(std::move(steps))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (steps_.isEmpty()) {
                timer_.stop();
                return;
            }
            if (steps_.first()())
                steps_.removeFirst();
        });
        timer_.start(20);
    }
    int left() const { return int(steps_.size()); }

private:
    QList<Step> steps_;
    QTimer timer_;
};

template <class T>
T* active()
{
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

MainWindow* open_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* mw = qobject_cast<MainWindow*>(w); mw && mw->isVisible())
            return mw;
    }
    return nullptr;
}

} // namespace

TEST_F(StartupTest, CancellingThePickerEndsWithZeroAndTouchesNothing)
{
    Driver driver({[] {
        auto* picker = active<CompanyDialog>();
        if (!picker)
            return false;
        picker->reject();
        return true;
    }});
    EXPECT_EQ(app_main::run_startup(), 0);
    EXPECT_EQ(driver.left(), 0);
    EXPECT_TRUE(QDir(paths::companies_dir()).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty());
}

TEST_F(StartupTest, TheInstallationIsAnnouncedOnceWithoutHoldingUpThePicker)
{
    // As the launcher starts the society product.
    ScopedEnvVar product(app_release::PRODUCT_ENV, "rwatarsk");
    MakerStandin maker;
    maker.point_environment_here();
    // The server answers late: the picker is up before it does.
    HttpStandinReply slow;
    slow.delay_ms = 1500;
    maker.reply(MakerStandin::Road::Heartbeat, slow);
    bool picker_before_answer = false;
    Driver driver({[&] {
        auto* picker = active<CompanyDialog>();
        if (!picker || maker.requests().isEmpty())
            return false;
        picker_before_answer = background_calls::running() == 1;
        picker->reject();
        return true;
    }});
    EXPECT_EQ(app_main::run_startup(), 0);
    EXPECT_EQ(driver.left(), 0);
    EXPECT_TRUE(picker_before_answer);
    // Nothing is left running once start-up has ended.
    EXPECT_EQ(background_calls::running(), 0);
    const QList<MakerStandinRequest> sent = maker.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].road, MakerStandin::Road::Heartbeat);
    const QString body = QString::fromUtf8(sent[0].body);
    // The version the window's title shows, not a number of its own.
    EXPECT_TRUE(body.endsWith(QStringLiteral("\"app_version\": \"1.3 (build 40)\", \"os_name\": \"linux\"}")))
        << body.toStdString();
}

TEST_F(StartupTest, NewSocietyFirstAdministratorAndTheWindow)
{
    branding::set_product_name(QStringLiteral("RWA Qelvo"));
    QString window_title;
    QString seen_notice;
    std::optional<Actor> posting_as;
    Driver driver({
        [] {
            auto* picker = active<CompanyDialog>();
            if (!picker)
                return false;
            picker->goto_create();
            picker->name_edit()->setText(QStringLiteral("Green Park CHS"));
            picker->create_button()->click();
            return true;
        },
        [&] {
            auto* login = active<LoginDialog>();
            if (!login)
                return false;
            // The society's name is carried over; one press signs in.
            seen_notice = login->notice_label() ? login->notice_label()->text() : QString();
            login->sign_in_button()->click();
            return true;
        },
        [] {
            auto* login = active<LoginDialog>();
            if (!login || login->steps()->currentIndex() != 1)
                return false;
            login->new_password_edit()->setText(QStringLiteral("green-park-2024"));
            login->confirm_password_edit()->setText(QStringLiteral("green-park-2024"));
            login->set_password_button()->click();
            return true;
        },
        [&] {
            MainWindow* window = open_window();
            if (!window)
                return false;
            window_title = window->windowTitle();
            posting_as = window->engine().actor;
            window->close();
            return true;
        },
    });

    EXPECT_EQ(app_main::run_startup(), 0);
    EXPECT_EQ(driver.left(), 0);
    EXPECT_TRUE(seen_notice.contains(QStringLiteral("Username: <b>admin</b>")));
    // The window's books are posted as the signed-in user, with that user's permissions.
    ASSERT_TRUE(posting_as);
    EXPECT_EQ(posting_as->name, QStringLiteral("admin"));
    EXPECT_TRUE(posting_as->can(QLatin1String(auth::EDIT_ACCOUNTS)));
    EXPECT_TRUE(window_title.contains(QStringLiteral("Green Park CHS"))) << window_title.toStdString();

    // The administrator now signs in with the password chosen at the first sign-in.
    const Database db(QStringLiteral("green_park_chs"));
    const qint64 cid = db.execute(QStringLiteral("SELECT id FROM companies")).scalar().toLongLong();
    const UserService users = UserService(test_session(db, cid)).acting_for(test_admin_actor());
    const std::optional<AuthSession> s = users.authenticate(QStringLiteral("admin"), QStringLiteral("green-park-2024"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->must_change_password());
}

TEST_F(StartupTest, CancellingSignInEndsWithZeroWithoutAWindowAndTakesBackTheSeededAdministrator)
{
    const auto [db, cid] = create_society({QStringLiteral("Blue Hills"), {}, {}});
    Driver driver({
        [] {
            auto* picker = active<CompanyDialog>();
            if (!picker)
                return false;
            picker->open_button()->click();
            return true;
        },
        [] {
            auto* login = active<LoginDialog>();
            if (!login)
                return false;
            login->cancel_button()->click();
            return true;
        },
    });
    EXPECT_EQ(app_main::run_startup(), 0);
    EXPECT_EQ(driver.left(), 0);
    EXPECT_EQ(open_window(), nullptr);
    EXPECT_TRUE(UserService(test_session(db, cid)).acting_for(test_admin_actor()).list().isEmpty());
}

TEST_F(StartupTest, ADamagedSocietyFileBringsBackThePickerInsteadOfEndingTheProgram)
{
    {
        const auto [db, cid] = create_society({QStringLiteral("Blue Hills"), {}, {}});
        damage_inside(db, cid);
    }
    QString said;
    QString listed_after;
    Driver driver({
        [] {
            auto* picker = active<CompanyDialog>();
            if (!picker)
                return false;
            // Clicked from the event loop: the sentence's box has a loop of its own.
            QTimer::singleShot(0, picker->open_button(), &QPushButton::click);
            return true;
        },
        [&] {
            auto* box = active<QMessageBox>();
            if (!box)
                return false;
            said = box->text();
            box->accept();
            return true;
        },
        [&] {
            auto* picker = active<CompanyDialog>();
            if (!picker)
                return false;
            listed_after = picker->company_combo()->currentText();
            picker->reject();
            return true;
        },
    });
    EXPECT_EQ(app_main::run_startup(), 0);
    EXPECT_EQ(driver.left(), 0);
    EXPECT_TRUE(said.contains(QStringLiteral("is damaged and cannot be used"))) << said.toStdString();
    EXPECT_EQ(listed_after, QStringLiteral("blue_hills.db \u2014 damaged file, cannot be opened"));
    EXPECT_TRUE(boxes.isEmpty());
}
