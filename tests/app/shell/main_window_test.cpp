// The society main window on real company files, offscreen.
#include "app/shell/main_window.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/common/messaging_setup.h"
#include "app/pages/dues/dues_register_page.h"
#include "app/shell/setup_wizard.h"
#include "app/pages/society/home_page.h"
#include "app/pages/society/rwa_reports_page.h"
#include "app/models/rwa_schema.h"
#include "app/services/society/society_books.h"
#include "app/services/register/flats_service.h"
#include "app/services/users/settings.h"
#include "app/shell/sidebar.h"
#include "app/pages/common/theme.h"
#include "app/pages/common/version.h"
#include "core/books/account_tree.h"
#include "core/platform/app_release.h"
#include "core/platform/company_slug.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"
#include "tests/support/main_window_support.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/support/widget_test.h"
#include "ui/kit/bento_widgets.h"
#include "ui/shell/menu_tree.h"
#include "ui/shell/nav_launcher.h"
#include "ui/shell/startup_prompts.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "tests/app/acting_users.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

// Small page used in place of the real screens, so that navigation, sidebar and permissions can be
// tested without building them. It shows its label under the object name `page_title`, and its
// refresh reads no data but counts the calls in `refreshes`.
class LabelPage : public ScreenPage {
public:
    explicit LabelPage(const QString& label)
    {
        // A layout created with `this` installs itself on the page, which then owns it and the
        // label; neither needs deleting here.
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(label, this);
        title->setObjectName(QStringLiteral("page_title"));
        layout->addWidget(title);
        layout->addStretch();
    }
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

// Announces profile changes as the society settings page does.
class SettingsPageStub : public LabelPage {
    Q_OBJECT
public:
    SettingsPageStub() : LabelPage(QStringLiteral("Society Settings")) {}
    // Q_INVOKABLE puts the method in the meta-object, so a caller that holds just a QWidget can
    // reach it by name. The keys are kept in the order asked for; the messaging test expects
    // exactly one, "messaging", after the settings button and none after OK.
    Q_INVOKABLE void select_sub_tab(const QString& key) { keys << key; }
    QStringList keys;
Q_SIGNALS:
    // The tests raise this by name with QMetaObject::invokeMethod, which works because signals are
    // registered as meta-methods. The window answers by reading the society's name and logo again,
    // so a test must commit its change to the company file before raising it.
    void society_changed();
};

// Records the sub-tabs the home page's targets ask for.
class ApprovalsStub : public LabelPage {
    Q_OBJECT
public:
    ApprovalsStub() : LabelPage(QStringLiteral("Approvals")) {}
    // Records the part of a home target after the first '#'. The list starts empty with the page,
    // so a test that compares it whole needs a fresh window for each target.
    Q_INVOKABLE void select_sub_tab(const QString& key) { keys << key; }
    QStringList keys;
};

namespace {

// Voucher form that remembers which vouchers it was asked to load. The permission test reads
// `loaded` to see whether an edit request got as far as the form: it stays empty for an auditor
// and gets an entry for an admin.
class FakeVoucherForm : public VoucherFormPage {
public:
    // Reports success for whatever id it is given, so a test can ask for voucher 12 without
    // posting one first.
    bool load_voucher_for_edit(qint64 id) override
    {
        loaded << id;
        return true;
    }
    void prefill_for_create(const VoucherPrefill&, PostCallback, const QString&, PostFn) override {}
    QList<qint64> loaded;
};

// ---- what the window is built with ------------------------------------------------------

const QStringList kEngineLabels = {"Post Voucher", "Day Book",         "Trial Balance", "Ledger Account",
                                   "AI Documents Inbox", "Backup & Restore", "Feedback",  "User Manual",
                                   "Settings"};

// The program's engine rows with their builders replaced, so labels and order stay those of the
// program. A row gets the voucher form, a plain LabelPage, or no builder at all. "P & L", for
// example, is not in kEngineLabels, so its builder is null, and the registry test expects no such
// page in the window. Home gets a LabelPage as well, yet the tests find a HomePage under that
// label, so the society window puts its own there.
std::vector<engine_pages::Entry> engine_table()
{
    // A copy by value: the edits below stay in this vector and do not reach the table the program
    // itself uses, which other tests in this file read.
    std::vector<engine_pages::Entry> t = engine_pages::rows();
    for (engine_pages::Entry& r : t) {
        if (r.label == "Post Voucher")
            r.make = [](MainWindow& w) -> QWidget* {
                auto* form = new FakeVoucherForm();
                // The window has to be told which page is its voucher form. The permission test
                // later gets this same object back through `voucher_page()`.
                w.set_voucher_page(form);
                return form;
            };
        else if (kEngineLabels.contains(r.label) || r.label == "Home")
            r.make = [label = r.label](MainWindow&) -> QWidget* { return new LabelPage(label); };
        else
            r.make = nullptr;
    }
    return t;
}

// The program's society rows with light builders. The failing label is compared first, so it wins
// even over a page that has a stub of its own. The label is captured by value because the builder
// runs later, when the loop's `r` is gone. Building the failing page throws UserError, whose text
// the test then finds in the warning.
std::vector<society_pages::Entry> society_table(const QString& failing = {})
{
    std::vector<society_pages::Entry> t = society_pages::rows();
    for (society_pages::Entry& r : t) {
        if (r.label == failing)
            r.make = [](RWAMainWindow&) -> QWidget* { throw UserError(QStringLiteral("no page today")); };
        else if (r.label == society_pages::SOCIETY_SETTINGS)
            r.make = [](RWAMainWindow&) -> QWidget* { return new SettingsPageStub(); };
        else if (r.label == QLatin1String("Approvals"))
            r.make = [](RWAMainWindow&) -> QWidget* { return new ApprovalsStub(); };
        else
            r.make = [label = r.label](RWAMainWindow&) -> QWidget* { return new LabelPage(label); };
    }
    return t;
}

// What a test may vary about its window: whether it has a setup wizard, whether it has messaging
// dialogs, and which society page throws when built. TestSocietyWindow reads these from its
// virtual overrides, so they take effect whenever the window asks.
struct WindowSetup {
    bool wizard = false;
    bool messaging = false;
    QString failing_page;
};

// The society window with its outside contacts replaced: page tables, wizard, warning boxes and
// company switch. The tests obtain it through MainWindow::create. While the base constructor runs,
// C++ does not dispatch to these overrides and `setup` does not exist yet, so the replaced tables
// can take effect only once construction of the whole object is done. Code that reads them must
// therefore stay out of the base constructors.
class TestSocietyWindow : public RWAMainWindow {
public:
    TestSocietyWindow(CompanyContext company, std::optional<AuthSession> auth, WindowSetup s)
        : RWAMainWindow(std::move(company), std::move(auth)), setup(std::move(s))
    {
    }
    WindowSetup setup;
    QStringList warnings;

protected:
    std::vector<engine_pages::Entry> engine_page_table() const override { return engine_table(); }
    std::vector<society_pages::Entry> society_page_table() const override { return society_table(setup.failing_page); }
    bool has_setup_wizard() const override { return setup.wizard; }
    // Counts the request and returns no dialog, so a test can see that the wizard would have been
    // offered without a modal window waiting for input.
    QDialog* make_setup_wizard(const QString&) override
    {
        ++wizard_asks;
        return nullptr;
    }

public:
    int wizard_asks = 0;

protected:
    // When true, the settings card gains two messaging buttons beside its page links; the
    // permission test counts them. With the default of false only the two links are there, which
    // the settings card test relies on.
    bool has_messaging_dialogs() const override { return setup.messaging; }
    // Collects the message text and drops the title. No box opens, so a failing page or a refused
    // action does not stop the test to wait for a click.
    void show_warning(const QString&, const QString& text) override { warnings << text; }

public:
    // A switch that fails as an unreadable company file would.
    bool fail_switch = false;

protected:
    // The failure is thrown before the base method is reached, so no second window comes into
    // being. On success the base method builds the window, and the switch tests therefore treat
    // the result as an RWAMainWindow without relying on this class's extra members.
    MainWindow* create_window_for(CompanyContext next) override
    {
        if (fail_switch)
            throw UserError(QStringLiteral("The company file cannot be opened."));
        return RWAMainWindow::create_window_for(std::move(next));
    }
};

// A signed-in user with the given role. The display name and role are what the title shows, as in
// "(admin)" after the name. The switch tests sign in user 31 instead of the default 7, so the two
// sessions can be told apart.
AuthSession session_of_role(const QString& role, qint64 user_id = 7)
{
    return AuthSession(user_id, QStringLiteral("asha"), role, QStringLiteral("Asha Rao"));
}

CompanyContext make_window_society(const QString& name) { return new_company_context(name, true); }

// Text of a sidebar button, or an empty string for a widget that is not a NavButton. Callers
// compare the result with labels and so need no cast or null check of their own.
QString nav_label(const QWidget* w)
{
    if (auto* b = qobject_cast<const NavButton*>(w))
        return b->text_label()->text();
    return QString();
}

// The sidebar column top to bottom: "Home" and "SECTION: a, b" lines.
QStringList sidebar_lines(const RWAMainWindow& w)
{
    QStringList out;
    QVBoxLayout* column = w.nav_container();
    for (int i = 0; i < column->count(); ++i) {
        // Stretches and spacers in a layout have no widget, so this can be null. Such items match
        // neither branch below and leave no line. Sections are tested first, because nav_label
        // would turn one into an empty string.
        QWidget* item = column->itemAt(i)->widget();
        if (auto* section = qobject_cast<CollapsibleSection*>(item)) {
            QStringList labels;
            for (QWidget* b : section->buttons())
                labels << nav_label(b);
            // A section becomes one line in button order: the section "Settings" with the buttons
            // Feedback and Society Settings gives "Settings: Feedback, Society Settings".
            // Comparing these lines checks both the grouping and the order within a group.
            out << section->title() + QStringLiteral(": ") + labels.join(QStringLiteral(", "));
        } else if (item) {
            out << nav_label(item);
        }
    }
    return out;
}

// Builds the window title the way the tests expect it, leaving out empty parts together with their
// separator. With a society and no user there are two parts and one dash; with a user and no
// society it is the same, and no gap marks the missing part.
QString expected_title(const QString& society, const QString& user)
{
    // This text holds only while the product code set in SetUp is in force, since the version
    // number follows that code. A test that changes the code must compare titles before doing so.
    QStringList parts = {QStringLiteral("RWA Qelvo 1.3 (build 40)")};
    if (!society.isEmpty())
        parts << society;
    if (!user.isEmpty())
        parts << user;
    return parts.join(QStringLiteral("  \u2014  "));
}

// Fixture for windows on real company files. Navigation mode, product code, theme and application
// stylesheet are shared by the whole process, so SetUp puts them into a known state and TearDown
// takes back the product code and the look. Tests may leave windows open; TearDown deletes those
// still alive.
class SocietyWindowTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        keep_startup_prompts_away();
        // The accordion is what these tests look at; the launcher mode hides it.
        prefs().set(QStringLiteral("nav_mode"), QStringLiteral("sidebar"));
        // Chooses which product's version the title and status bar show; expected_title is written
        // for this one.
        qputenv(app_release::PRODUCT_ENV, "rwatarsk");
        // The mode has to be set before the stylesheet is fetched, since get_stylesheet takes no
        // argument and works from the current theme.
        rwa_theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(rwa_theme::get_stylesheet());
    }
    void TearDown() override
    {
        // Windows that a test left open are deleted here, before the stylesheet and product code
        // are reset, so none of them lives through that change. A test that deleted its own window
        // is no problem, as that window is no longer among the live ones.
        for (MainWindow* w : live_main_windows())
            delete w;
        qunsetenv(app_release::PRODUCT_ENV);
        rwa_theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(QString());
    }

    // Creates a society and opens the test window on it. Leaving out `auth` signs in an admin,
    // while passing std::nullopt means that nobody is signed in; the two give different titles and
    // permissions. The window is not shown, so a test about visibility or mouse input calls
    // show_and_wait first.
    TestSocietyWindow* make(std::optional<AuthSession> auth = session_of_role(auth::ROLE_ADMIN), WindowSetup s = {},
                            const QString& name = QStringLiteral("Green Park"))
    {
        return MainWindow::create<TestSocietyWindow>(make_window_society(name), std::move(auth), std::move(s));
    }
    // Label of the page on show. An index of -1 would become a huge size_t, and `at()` then throws
    // instead of reading outside the vector.
    static QString current_label(const MainWindow& w) { return w.pages().at(size_t(w.current_index())).label; }
    // Labels in the order the window registered its pages, which differs from the sidebar order.
    // Pages without a sidebar button, such as the engine's Settings, are included.
    static QStringList registry(const MainWindow& w)
    {
        QStringList out;
        for (const PageEntry& e : w.pages())
            out << e.label;
        return out;
    }
};

// ---- Construction ----------------------------------------------------------------------

TEST_F(SocietyWindowTest, OpensOnHomeWithTheSocietyTitleAndVersion)
{
    TestSocietyWindow* w = make();
    show_and_wait(w);

    EXPECT_EQ(w->windowTitle(), expected_title("Green Park", "Asha Rao (admin)"));
    EXPECT_EQ(current_label(*w), "Home");
    // Opening on Home is the starting point and not a visit, so Back has nowhere to go in a new
    // window.
    EXPECT_TRUE(w->history().back_entries().isEmpty());
    EXPECT_EQ(w->auth_session()->username(), "asha");
    EXPECT_EQ(session_host_of(w->stack()), w);
    EXPECT_EQ(w->host_database(), w->db());
    EXPECT_EQ(w->version_label()->text(),
              QStringLiteral("RWA Qelvo 1.3 (build 40)  |  Qt %1 + SQLite").arg(qVersion()));
    // The wordmark of the society product, 140 px wide.
    ASSERT_FALSE(w->logo_label()->pixmap().isNull());
    EXPECT_EQ(w->logo_label()->pixmap().width(), 140);
    EXPECT_TRUE(w->transactions_label()->isHidden());

    // Home, the engine pages, then the society pages in table order.
    QStringList expected = {"Home"};
    // The lists are compared whole, so kEngineLabels must keep the order of the engine table and
    // not just name the same pages. A label moved within that constant would fail this test
    // although the window had not changed.
    expected << kEngineLabels;
    for (const society_pages::Entry& r : society_pages::rows())
        expected << r.label;
    EXPECT_EQ(registry(*w), expected);

    // The home page is a real page of the society.
    auto* home = qobject_cast<HomePage*>(w->page_widget("Home"));
    ASSERT_TRUE(home);
    EXPECT_EQ(home->name_label()->text(), "Green Park");
    EXPECT_EQ(home->sub_label()->text(), "0 flats \u00B7 0 members");
    EXPECT_EQ(home->overdue_tile()->value_text(), in_currency("\u00A4 0"));
    EXPECT_EQ(home->quick_action_targets(), QStringList({"Broadcasts", "Visitor Pass", "Billing"}));

    // The society schema is in the company file.
    EXPECT_NO_THROW(w->db().execute(QStringLiteral("SELECT COUNT(*) FROM rwa_flats")).scalar());
}

// Adding a flat also gives it a ledger, and the two share a name. The ledger dialog is opened on
// that ledger with a new name; saving must end in a message and leave the ledger's name alone, or
// the flat and its ledger would drift apart.
TEST_F(SocietyWindowTest, TheBooksLedgerDialogLeavesAFlatsLedgerToItsFlat)
{
    TestSocietyWindow* w = make();
    const qint64 flat = FlatsService(test_session(w->db(), w->company_id())).acting_for(test_admin_actor()).add_flat(QStringLiteral("A-101"));
    // Both dereferences count on add_flat having created the flat and linked a ledger to it. The
    // rest of the test cannot run without that ledger's id.
    const qint64 ledger = *FlatsService(test_session(w->db(), w->company_id())).get_flat(flat)->ledger_id;

    // Has to exist before `save()` is called: the refusal is a modal box, and without a driver to
    // answer it the call would not return.
    ModalDriver driver(ModalDriver::MessagesOnly);
    QuickAddLedgerDialog d(w->tree(), QString(), nullptr, {}, ledger);
    d.name_edit()->setText(QStringLiteral("A-101 Dues"));
    d.save();
    ASSERT_EQ(driver.messages().size(), 1);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("This ledger belongs to flat A-101; rename the flat instead."));
    // Read again from the chart by id, so this checks what was stored and not what the dialog's
    // name field still shows.
    EXPECT_EQ(w->tree().get_ledger(ledger)->name, QStringLiteral("A-101"));
}

// A home target is a page label, optionally followed by '#' and a sub-tab key. The split is at the
// first '#', so "Approvals#a#b" asks the page for "a#b". With nothing after the '#', as in
// "Approvals#", the page opens and no key is passed on.
TEST_F(SocietyWindowTest, HomeTargetsOpenTheirPageAndSubTab)
{
    struct Case {
        const char* target;
        const char* shown;
        QStringList keys;
    };
    const Case cases[] = {
        {"Polls", "Polls", {}},
        {"Approvals#profile", "Approvals", {"profile"}},
        {"Approvals#", "Approvals", {}},
        {"Approvals#a#b", "Approvals", {"a#b"}},
        {"Receipts#profile", "Members", {}}, // no such page: nothing changes
    };
    for (const Case& c : cases) {
        // A new window for each case, because the stub adds to its list of keys and the comparison
        // is with the whole list.
        TestSocietyWindow* w = make();
        auto* home = qobject_cast<HomePage*>(w->page_widget("Home"));
        auto* approvals = dynamic_cast<ApprovalsStub*>(w->page_widget("Approvals"));
        ASSERT_TRUE(home && approvals);
        // Starting away from Home gives the case of an unknown page a clear result: the window
        // must still show Members, neither Home nor the page that was asked for.
        w->select_page_by_label("Members");
        home->go_to(QString::fromLatin1(c.target));
        EXPECT_EQ(current_label(*w), c.shown) << c.target;
        EXPECT_EQ(approvals->keys, c.keys) << c.target;
        delete w;
    }
}

TEST_F(SocietyWindowTest, TitleLeavesOutMissingPartsAndTheVersionFollowsTheProductCode)
{
    TestSocietyWindow* anonymous = make(std::nullopt, {}, QStringLiteral("Blue Ridge"));
    EXPECT_EQ(anonymous->windowTitle(), expected_title("Blue Ridge", ""));

    // A database and company id that no society was created for. The window still opens, but it
    // finds no society name and must leave that part out of the title.
    const Database nobody(QStringLiteral("nobody"));
    auto* orphan = MainWindow::create<TestSocietyWindow>(CompanyContext(nobody, 4242),
                                                         session_of_role(auth::ROLE_TREASURER), WindowSetup{});
    EXPECT_EQ(orphan->windowTitle(), expected_title("", "Asha Rao (treasurer)"));

    // The code is matched without regard to case or surrounding blanks: "RWATARSK " gives the same
    // label as "rwatarsk". An empty code gives the same as "acctarsk", and an unknown one falls
    // back to 1.0. The build number is the same for all five.
    const struct {
        const char* code;
        const char* label;
    } codes[] = {{"rwatarsk", "1.3 (build 40)"},
                 {"RWATARSK ", "1.3 (build 40)"},
                 {"acctarsk", "1.2.0 (build 40)"},
                 {"", "1.2.0 (build 40)"},
                 {"othertarsk", "1.0 (build 40)"}};
    for (const auto& c : codes) {
        // The variable is changed within one process and the label read straight after, so
        // version_label must look it up on each call and not keep an earlier answer.
        qputenv(app_release::PRODUCT_ENV, c.code);
        EXPECT_EQ(rwa_version::version_label(), QString::fromUtf8(c.label)) << c.code;
    }
    // Passes in a version source that throws. The label then shrinks to the build number and the
    // exception does not escape, so a missing version cannot keep a window from opening.
    EXPECT_EQ(rwa_version::version_label([]() -> QString { throw std::runtime_error("no release table"); }),
              "build 40");
}

TEST_F(SocietyWindowTest, APageThatCannotBeBuiltFailsOnlyItsVisit)
{
    WindowSetup s;
    s.failing_page = QStringLiteral("Polls");
    TestSocietyWindow* w = make(session_of_role(auth::ROLE_ADMIN), s);
    ASSERT_TRUE(w->select_page_by_label("Members"));
    // Remembered so the test can show that a failed visit leaves the window on the page it was on,
    // and not on an empty or half-built one.
    const int members = w->current_index();
    w->select_page_by_label("Polls");
    EXPECT_EQ(w->warnings, QStringList({"The page \"Polls\" could not be opened:\n\nno page today"}));
    EXPECT_EQ(w->current_index(), members);
    // The same builder fails in two ways depending on the route. Selecting the page turns the
    // exception into a warning, while `page_widget` lets it through to the caller. That it throws
    // again here also shows that the failed attempt was not stored as a built page.
    EXPECT_THROW(w->page_widget("Polls"), UserError);
}

// ---- Sidebar -------------------------------------------------------------------------------

TEST_F(SocietyWindowTest, SidebarGroupsThePagesIntoSectionsUnderAVisibleHome)
{
    TestSocietyWindow* w = make();
    show_and_wait(w);
    // Sections and groups of the menu tree, as the launcher shows them.
    EXPECT_EQ(sidebar_lines(*w),
              QStringList({"Home",
                           "RWA \u00B7 Society: Members, Visitor Pass, Approvals, Notice Board, Complaints, Broadcasts, "
                           "Polls, Flats, Facilities, Assets, Documents, Vendors, RWA Reports, Billing",
                           "Accounting: Post Voucher", "Reports: Day Book, Trial Balance, Ledger Account",
                           "Tools: Cloud Sync, Join Link, Verification, AI Documents Inbox, Backup & Restore, Users, "
                           "Audit Log, User Manual",
                           "Settings: Feedback, Society Settings"}));
    // Headings are the menu tree's group names in capitals, in the order the groups appear:
    // "People" there is "PEOPLE" here. The last section, Settings, holds pages whose group name is
    // empty and therefore has no headings.
    EXPECT_EQ(w->sections().front()->headings(), QStringList({"PEOPLE", "COMMUNITY", "PROPERTY", "BILLING"}));
    EXPECT_TRUE(w->sections().back()->headings().isEmpty());
    EXPECT_TRUE(w->home_button()->isVisible());
    EXPECT_TRUE(w->home_button()->isChecked());
    // At start the society's section is the one that is open and the others are closed.
    for (CollapsibleSection* s : w->sections())
        EXPECT_EQ(s->is_expanded(), s->title() == QStringLiteral("RWA \u00B7 Society")) << s->title().toStdString();
    // No heading of the flat sidebar is left.
    for (QLabel* l : w->nav_host()->findChildren<QLabel*>("nav_section"))
        EXPECT_FALSE(l->isVisible()) << l->text().toStdString();

    // The engine's Settings page has no button but is still reachable.
    const PageEntry& settings = w->pages().at(size_t(w->page_index("Settings")));
    EXPECT_FALSE(settings.button->isVisible());
    EXPECT_FALSE(w->nav_host()->isAncestorOf(settings.button));
    EXPECT_TRUE(w->select_page_by_label("Settings"));
    EXPECT_EQ(current_label(*w), "Settings");
}

// The Users and Audit Log pages are left out of the window for a role that may not use them, not
// merely disabled: `page_index` gives -1 and the sidebar has no button. An auditor gets the log
// without user management, and with nobody signed in neither page exists.
TEST_F(SocietyWindowTest, RolesDecideTheUserAndAuditPages)
{
    const struct {
        std::optional<QString> role;
        bool users;
        bool audit;
    } cases[] = {
        {std::nullopt, false, false},
        {QString::fromLatin1(auth::ROLE_ADMIN), true, true},
        {QString::fromLatin1(auth::ROLE_AUDITOR), false, true},
        {QString::fromLatin1(auth::ROLE_TREASURER), false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::optional<AuthSession> auth;
        if (c.role)
            auth = session_of_role(*c.role);
        // These windows stay open until TearDown, so each society gets a name of its own: "Society
        // 1" to "Society 4".
        TestSocietyWindow* w = make(auth, {}, QStringLiteral("Society %1").arg(++n));
        const QString role = c.role.value_or("none");
        EXPECT_EQ(w->page_index("Users") >= 0, c.users) << role.toStdString();
        EXPECT_EQ(w->page_index("Audit Log") >= 0, c.audit) << role.toStdString();
        // True if either of the two buttons is in the sidebar, hence the comparison with `users ||
        // audit` below. For the auditor this holds through Audit Log alone.
        bool admin_buttons = false;
        for (CollapsibleSection* s : w->sections())
            for (QWidget* b : s->buttons())
                admin_buttons = admin_buttons || nav_label(b) == "Users" || nav_label(b) == "Audit Log";
        EXPECT_EQ(admin_buttons, c.users || c.audit) << role.toStdString();
    }
}

TEST_F(SocietyWindowTest, ASocietyOfPlotsListsPlots)
{
    CompanyContext company = make_window_society(QStringLiteral("Palm Acres"));
    // The tables must exist before the setting can be stored. In other tests the window has
    // already created them by the time they are used, but here no window has been opened yet.
    apply_rwa_schema(company.db);
    // Stored before the window is created, because that is when the register page is given its
    // label. The page is then registered as "Plots" and the label "Flats" is not there at all.
    SettingsService(test_session(company.db, company.company_id)).acting_for(test_admin_actor()).set_unit_type(QStringLiteral("PLOT"));
    auto* w = MainWindow::create<TestSocietyWindow>(company, session_of_role(auth::ROLE_ADMIN), WindowSetup{});
    EXPECT_EQ(w->page_index("Flats"), -1);
    ASSERT_GE(w->page_index("Plots"), 0);
    QStringList society;
    // Looks at the first section, the society's, so the renamed page must also have kept its place
    // in the menu. The menu tree knows both names for this reason.
    for (QWidget* b : w->sections().front()->buttons())
        society << nav_label(b);
    EXPECT_TRUE(society.contains("Plots"));
    auto* home = qobject_cast<HomePage*>(w->page_widget("Home"));
    ASSERT_TRUE(home);
}

TEST_F(SocietyWindowTest, SectionHeadersAreAnAccordionAndPagesLeaveThemAlone)
{
    TestSocietyWindow* w = make();
    show_and_wait(w);
    // Finds a section by its exact title. A title that does not match gives nullptr, which the
    // calls below would dereference, so the strings must stay equal to the menu tree's section
    // names.
    const auto section = [w](const QString& title) -> CollapsibleSection* {
        for (CollapsibleSection* s : w->sections())
            if (s->title() == title)
                return s;
        return nullptr;
    };
    const auto open_ones = [w] {
        QStringList out;
        for (CollapsibleSection* s : w->sections())
            if (s->is_expanded())
                out << s->title();
        return out;
    };
    // Opening one section closes the one that was open: the society's section is open at start,
    // and after this click Reports stands alone in the list.
    QTest::mouseClick(section("Reports")->header(), Qt::LeftButton);
    EXPECT_EQ(open_ones(), QStringList({"Reports"}));
    EXPECT_FALSE(section(QStringLiteral("RWA \u00B7 Society"))->body()->isVisible());

    // A button inside a section shows its page; the sections stay as they are.
    QWidget* trial = section("Reports")->buttons().at(1);
    // Index 1 is Trial Balance because the Reports section of the test table holds Day Book, Trial
    // Balance and Ledger Account, in that order. A page added before it in that section would
    // shift the index.
    QTest::mouseClick(trial, Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Trial Balance");
    EXPECT_EQ(open_ones(), QStringList({"Reports"}));

    // Showing a page by its label opens nothing.
    EXPECT_TRUE(w->select_page_by_label("Members"));
    EXPECT_EQ(open_ones(), QStringList({"Reports"}));

    // A click on the header of the open section closes it and opens nothing in its place, so
    // having no open section is a valid state. Home stays reachable then, as its button lies
    // outside the sections.
    QTest::mouseClick(section("Reports")->header(), Qt::LeftButton);
    EXPECT_TRUE(open_ones().isEmpty());
    QTest::mouseClick(w->home_button(), Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Home");
}

TEST_F(SocietyWindowTest, LookUpByLabelIsExact)
{
    TestSocietyWindow* w = make();
    w->select_page_by_label("Members");
    // Near misses that must not match: other case, a plural, an empty string and a leading part of
    // a label. The lookup returns false and the page on show stays.
    for (const char* label : {"home", "Visitor Passes", "", "Member"}) {
        EXPECT_FALSE(w->select_page_by_label(QString::fromLatin1(label))) << label;
        EXPECT_EQ(current_label(*w), "Members");
    }
    EXPECT_TRUE(w->select_page_by_label("Home"));
    EXPECT_EQ(current_label(*w), "Home");
}

TEST_F(SocietyWindowTest, HomeActionsJumpByLabel)
{
    TestSocietyWindow* w = make();
    auto* home = qobject_cast<HomePage*>(w->page_widget("Home"));
    ASSERT_TRUE(home);
    // Only the company and the subject are given; the other columns take their defaults, and a
    // broadcast stored that way counts as pending on Home.
    w->db().execute(QStringLiteral("INSERT INTO rwa_broadcasts (company_id, subject) VALUES (?, 'Water cut')"),
                    {w->company_id()});
    w->db().commit();
    // The home page was built before the row was inserted, so it has to be told to read the books
    // again.
    home->refresh();
    EXPECT_EQ(home->action_texts(), QStringList({"Pending broadcasts \u00B7 1"}));

    // The pending row opens its page; the receipts card opens Billing.
    auto rows = home->findChildren<DashboardActionRow*>();
    ASSERT_EQ(rows.size(), 1);
    // The row reacts to the press of the left button, not to a full click. A right press must do
    // nothing, which is checked while Home is still on show.
    QTest::mousePress(rows.front(), Qt::RightButton);
    EXPECT_EQ(current_label(*w), "Home");
    QTest::mousePress(rows.front(), Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Broadcasts");
    // A sub-tab that Billing does not know still opens the page. An unknown page name, as in the
    // next call, leaves the window where it is, whatever follows the '#'.
    home->go_to("Billing#nothing");
    EXPECT_EQ(current_label(*w), "Billing");
    home->go_to("Nowhere#profile");
    EXPECT_EQ(current_label(*w), "Billing");
    auto cards = home->findChildren<bento::ActionCard*>();
    ASSERT_EQ(cards.size(), 3);
    w->select_page_by_label("Home");
    // The cards stand in the order of the quick action targets Broadcasts, Visitor Pass, Billing,
    // so index 2 is the one that opens Billing.
    QTest::mouseClick(cards.at(2), Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Billing");
}

// Held waivers are listed on Home, and the row opens Billing › Dues on the
// waiver log, where they are decided.
TEST_F(SocietyWindowTest, HeldAdjustmentsOnHomeOpenTheWaiverLog)
{
    // Uses the program's own window class and not the test one, because the checks below reach
    // into the real billing page and its dues tab, which the test table replaces with a label.
    auto* w = MainWindow::create<RWAMainWindow>(make_window_society(QStringLiteral("Green Park")),
                                                session_of_role(auth::ROLE_ADMIN));
    const qint64 flat =
        FlatsService(test_session(w->db(), w->company_id())).acting_for(test_admin_actor()).add_flat(QStringLiteral("A-1"));
    // The invoice and its adjustment are written in one transaction. The second insert finds its
    // invoice through MAX(id), which is right because the first insert has just run on the same
    // database and no other invoice is added in between.
    Transaction tx(w->db());
    tx.execute(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, doc_type, "
                              "lifecycle, amount) VALUES (?, ?, 'PI-0001', ?, 'PROFORMA', 'RAISED', 1000)"),
               {w->company_id(), flat, QDate::currentDate().toString(Qt::ISODate)});
    tx.execute(QStringLiteral("INSERT INTO rwa_invoice_adjustments (company_id, invoice_id, type, amount, status, "
                              "created_by) VALUES (?, (SELECT MAX(id) FROM rwa_invoices), 'WAIVER', 300, "
                              "'PENDING_APPROVAL', 'ravi')"),
               {w->company_id()});
    tx.commit();
    auto* home = qobject_cast<HomePage*>(w->page_widget("Home"));
    ASSERT_TRUE(home);
    home->refresh();
    // The raised invoice of 1000 makes the flat one with dues, and the waiver of 300 is still
    // waiting, so it has not settled that. The order matters, since the presses below take the
    // first and the last row.
    EXPECT_EQ(home->action_texts(),
              QStringList({"Flats with dues \u00B7 1", "Waivers / adjustments awaiting approval \u00B7 1"}));

    auto rows = home->findChildren<DashboardActionRow*>();
    ASSERT_EQ(rows.size(), 2);
    QTest::mousePress(rows.front(), Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "RWA Reports") << "the flats owing, in the dues report";
    QTest::mousePress(rows.back(), Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Billing");
    auto* billing = qobject_cast<AutoBillingPage*>(w->page_widget("Billing"));
    ASSERT_TRUE(billing);
    auto* dues = billing->dues_tab();
    ASSERT_TRUE(dues);
    // The tab widget holds the dues view inside a container, so the current tab is the view's
    // parent and not the view itself.
    EXPECT_EQ(billing->tabs->currentWidget(), dues->parentWidget());
    EXPECT_TRUE(dues->is_waiver_view());
    ASSERT_EQ(held_rows(dues->table), 1);
    // Approval works on the current row of the table. Without a selection the state of the button
    // would say nothing about whether this waiver can be decided.
    dues->table->setCurrentIndex(dues->table->model()->index(0, 0));
    EXPECT_FALSE(dues->btn_approve->isHidden());
    EXPECT_TRUE(dues->btn_approve->isEnabled());
}

// A box that found e-mail not set up offers to open Society Settings ›
// Messaging, also from a dialog over a page; OK leaves the window as it was.
TEST_F(SocietyWindowTest, TheMessagingSetupBoxOpensSocietySettingsMessaging)
{
    // Runs once for OK and once for the settings button; `open` is both the choice made and the
    // result expected from the call.
    for (const bool open : {false, true}) {
        TestSocietyWindow* w = make();
        auto* settings = dynamic_cast<SettingsPageStub*>(w->page_widget("Society Settings"));
        ASSERT_TRUE(settings);
        w->select_page_by_label("Billing");
        // Owned by the page, so it goes with the window.
        auto* over = new QDialog(w->page_widget("Billing"));
        ModalDriver driver(ModalDriver::MessagesOnly);
        QString offered;
        // Queued before the box is shown, because showing it blocks until a button is clicked. The
        // button offered is recorded first, so its text can be checked whichever answer is then
        // given.
        driver.then_any([open, &offered](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            ASSERT_TRUE(box);
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole)
                    offered = b->text();
            // Clicks the first button whose kind fits the case. With `open` true that is the one
            // with ActionRole; with `open` false the settings button is skipped and OK is clicked.
            // The return after the click matters, as the box is closing by then.
            for (QAbstractButton* b : box->buttons())
                if ((box->buttonRole(b) == QMessageBox::ActionRole) == open) {
                    b->click();
                    return;
                }
        });
        // The return value tells the caller whether the user chose the settings. The dialog passed
        // in is not a page, so the call has to find the window from a dialog lying over one.
        EXPECT_EQ(messaging_setup::tell_with_settings_button(over, QMessageBox::Warning, "SMTP not configured",
                                                             "Email isn't set up."),
                  open);
        EXPECT_EQ(offered, "Open Messaging settings");
        EXPECT_EQ(current_label(*w), open ? "Society Settings" : "Billing") << open;
        EXPECT_EQ(settings->keys, open ? QStringList{"messaging"} : QStringList{}) << open;
        delete w;
    }
}

// The wizard's menu-style choice is the mode the window is in, whether or
// not one was ever stored.
TEST_F(SocietyWindowTest, TheWizardShowsTheNavigationModeOfItsWindow)
{
    const struct {
        const char* stored; // nullptr: none stored
        bool launcher;
    } cases[] = {{nullptr, true}, {"launcher", true}, {"sidebar", false}};
    for (const auto& c : cases) {
        // SetUp stored "sidebar", so for the case without a stored mode the entry has to be
        // removed; leaving it alone would test the sidebar twice. With no entry the window uses
        // the launcher.
        if (c.stored)
            prefs().set(QStringLiteral("nav_mode"), QString::fromLatin1(c.stored));
        else
            prefs().remove(QStringLiteral("nav_mode"));
        TestSocietyWindow* w = make();
        EXPECT_EQ(w->nav_mode(), c.launcher ? "launcher" : "sidebar");
        // The wizard is handed the window and is expected to show that window's mode. Reading just
        // the preference would not do where none is stored.
        std::unique_ptr<SetupWizard> wizard(SetupWizard::create<RWASetupWizard>(
            CompanySession(w->db(), w->company_id(), {}, {}, test_admin_actor()), w->db().slug(), w));
        SetupLookFeelPage* look = nullptr;
        // Finds the page by type, since its id is not fixed here; the test on `look` keeps the
        // first match.
        for (int id : wizard->pageIds())
            if (!look)
                look = qobject_cast<SetupLookFeelPage*>(wizard->page(id));
        ASSERT_TRUE(look);
        EXPECT_EQ(look->parts().nav_launcher->isChecked(), c.launcher) << (c.stored ? c.stored : "none");
        EXPECT_EQ(look->parts().nav_sidebar->isChecked(), !c.launcher) << (c.stored ? c.stored : "none");
        // The wizard goes before the window it was given, so that it is not left holding a deleted
        // window and is not destroyed by both the window and the smart pointer.
        wizard.reset();
        delete w;
    }
}

// A society made on this computer gets the wizard on its first open even
// after another society's wizard was finished; others do not.
TEST_F(SocietyWindowTest, ANewSocietyGetsTheSetupWizardThoughAnotherWasSetUp)
{
    const QString pending = QString::fromLatin1(startup_prompts::SETUP_WIZARD_PENDING_KEY);
    // The wizard is asked for exactly when this society's own slug is in the list. Another society
    // waiting makes no difference, as the second and fourth cases show beside the first and third.
    const struct {
        bool this_one; // this society waits for its wizard
        bool another;  // another society does
        int asks;
    } cases[] = {{false, false, 0}, {false, true, 0}, {true, false, 1}, {true, true, 1}};
    int n = 0;
    for (const auto& c : cases) {
        WindowSetup setup;
        setup.wizard = true;
        TestSocietyWindow* w = make(session_of_role(auth::ROLE_ADMIN), setup, QStringLiteral("Society %1").arg(++n));
        // The preference is a list of slugs, so several societies can wait at once. It is written
        // after the window is made, because the slug comes from the window's database, and before
        // the check that reads it.
        QJsonArray list;
        if (c.another)
            list << QStringLiteral("another_society");
        if (c.this_one)
            list << w->db().slug();
        prefs().set(pending, list);
        // Called directly, so the test does not depend on a start-up timer. The count goes up by
        // one if the wizard was requested, even though the test window returns no dialog.
        w->maybe_setup_wizard();
        EXPECT_EQ(w->wizard_asks, c.asks) << n;
        delete w;
    }
}

// ---- Navigation --------------------------------------------------------------------------------

TEST(MenuTreeOfBothProducts, PlacesEveryLabelEitherWindowRegisters)
{
    const QString rwa = QStringLiteral("RWA \u00B7 Society");
    // Label to section and group, with an empty group for pages that stand directly under their
    // section. The map is written out by hand and not taken from the menu tree, so a page that
    // moves there shows up here as a difference.
    const std::map<QString, std::pair<QString, QString>> expected = {
        // The society's pages ("Plots" is the register's other name).
        {"Flats", {rwa, "Property"}}, {"Plots", {rwa, "Property"}}, {"Members", {rwa, "People"}},
        {"Notice Board", {rwa, "Community"}}, {"Complaints", {rwa, "Community"}}, {"Broadcasts", {rwa, "Community"}},
        {"Polls", {rwa, "Community"}}, {"Visitor Pass", {rwa, "People"}}, {"Facilities", {rwa, "Property"}},
        {"Assets", {rwa, "Property"}}, {"Documents", {rwa, "Property"}}, {"Vendors", {rwa, "Property"}},
        {"RWA Reports", {rwa, "Billing"}}, {"Billing", {rwa, "Billing"}},
        {"Cloud Sync", {"Tools", "Sync & Onboarding"}}, {"Join Link", {"Tools", "Sync & Onboarding"}},
        {"Approvals", {rwa, "People"}}, {"Verification", {"Tools", "Sync & Onboarding"}},
        {"Society Settings", {"Settings", ""}}, {"Users", {"Tools", "Admin"}}, {"Audit Log", {"Tools", "Admin"}},
        // The engine's pages.
        {"Home", {"More", ""}}, {"Post Voucher", {"Accounting", "Entry"}}, {"Day Book", {"Reports", "Books"}},
        {"Ledger Balances", {"Reports", "Books"}}, {"Trial Balance", {"Reports", "Financial"}},
        {"P & L", {"Reports", "Financial"}}, {"Balance Sheet", {"Reports", "Financial"}},
        {"Cash Book", {"Reports", "Financial"}}, {"Bank Book", {"Reports", "Financial"}},
        {"Ledger Account", {"Reports", "Financial"}}, {"Rcpts & Pmts", {"Reports", "Financial"}},
        {"Receivables Aging", {"Reports", "Financial"}}, {"Payables Aging", {"Reports", "Financial"}},
        {"Bill-wise Outstanding", {"Reports", "Financial"}}, {"Cash-Flow Planning", {"Reports", "Financial"}},
        {"Bank Reconciliation", {"Accounting", "Reconciliation"}},
        {"Ledger Reconciliation", {"Accounting", "Reconciliation"}}, {"GST Returns", {"Reports", "Tax"}},
        {"GSTR-3B", {"Reports", "Tax"}}, {"GSTR-1", {"Reports", "Tax"}}, {"HSN Summary", {"Reports", "Tax"}},
        {"GSTR-2B Recon", {"Reports", "Tax"}}, {"TDS Reports", {"Reports", "Tax"}}, {"TDS Register", {"Reports", "Tax"}},
        {"1099 Contractors", {"Reports", "Tax"}}, {"Schedule C", {"Reports", "Tax"}}, {"Mileage Log", {"Reports", "Tax"}},
        {"AI Documents Inbox", {"Tools", "AI & Documents"}}, {"Backup & Restore", {"Tools", "Data"}},
        {"Migration", {"Tools", "Data"}}, {"Feedback", {"Settings", ""}}, {"Period Locks", {"Tools", "Data"}},
        {"User Manual", {"Tools", "Help"}}, {"Settings", {"Settings", ""}},
    };
    // "Plots" is added by hand because the society table lists the register as "Flats"; the other
    // name appears only in a society of plots.
    QStringList labels = {"Plots"};
    for (const engine_pages::Entry& r : engine_pages::rows())
        labels << r.label;
    for (const society_pages::Entry& r : society_pages::rows())
        labels << r.label;
    for (const QString& label : labels) {
        SCOPED_TRACE(label.toStdString());
        const auto it = expected.find(label);
        // A page added to either table must get an entry in the map above. Without one the test
        // ends here, before the iterator is dereferenced.
        ASSERT_NE(it, expected.end()) << "a page without an expected place";
        EXPECT_EQ(menu_tree::resolve(label), (menu_tree::Placement{it->second.first, it->second.second}));
    }
}

// Section names of the launcher in the order they are shown. `isVisibleTo` asks whether a label
// would be visible if the body were, so a section hidden within the launcher is skipped while the
// answer does not depend on the window itself being on screen.
QStringList launcher_sections(const NavLauncher& l)
{
    QStringList out;
    for (QLabel* name : l.body()->findChildren<QLabel*>(QStringLiteral("section_name")))
        if (name->isVisibleTo(l.body()))
            out << name->text();
    return out;
}

// Sidebar and launcher are two views of one menu, so their section titles must agree in content
// and order. The test also follows a page through the launcher: choosing it shows the page, closes
// the launcher and puts the label at the front of the recent list.
TEST_F(SocietyWindowTest, AccordionAndLauncherShowTheSameSections)
{
    TestSocietyWindow* w = make();
    show_and_wait(w);
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    auto* launcher = dynamic_cast<NavLauncher*>(w->ensure_launcher());
    ASSERT_TRUE(launcher && launcher->isVisible());
    QStringList accordion;
    for (CollapsibleSection* s : w->sections())
        accordion << s->title();
    EXPECT_EQ(launcher_sections(*launcher), accordion);
    EXPECT_EQ(accordion.first(), QStringLiteral("RWA \u00B7 Society"));

    // Approvals sits with the society's people in both.
    QPushButton* approvals = nullptr;
    // Buttons are matched by their `menu_label` property and not by their text, which keeps the
    // lookup apart from how a button is drawn. If several carry the label, the last one is used.
    for (QPushButton* b : launcher->body()->findChildren<QPushButton*>())
        if (b->property("menu_label").toString() == "Approvals")
            approvals = b;
    ASSERT_TRUE(approvals);
    QTest::mouseClick(approvals, Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Approvals");
    EXPECT_FALSE(launcher->isVisible());
    EXPECT_EQ(prefs().get("nav_recent").toArray().first().toString(), "Approvals");
}

TEST_F(SocietyWindowTest, TheLauncherIsTheWayInUnderTheDefaultMode)
{
    // Removes the mode that SetUp stored, so the window falls back to its default, the launcher,
    // with the sidebar hidden and the menu button in its place.
    prefs().remove("nav_mode");
    TestSocietyWindow* w = make();
    show_and_wait(w);
    EXPECT_FALSE(w->sidebar()->isVisible());
    EXPECT_TRUE(w->menu_btn()->isVisible());
    QTest::mouseClick(w->menu_btn(), Qt::LeftButton);
    auto* launcher = dynamic_cast<NavLauncher*>(w->ensure_launcher());
    ASSERT_TRUE(launcher && launcher->isVisible());
    // The launcher covers the whole window. Its geometry is in the window's own coordinates, hence
    // the comparison with `rect()` and not with the window's position on the screen.
    EXPECT_EQ(launcher->geometry(), w->rect());
    // Sent to the search box, where typing goes while the launcher is open: Escape has to close
    // the launcher from there too, and not just when the window has the focus.
    QTest::keyClick(launcher->search_box(), Qt::Key_Escape);
    EXPECT_FALSE(launcher->isVisible());
    QTest::keyClick(w, Qt::Key_Menu);
    EXPECT_TRUE(launcher->isVisible());
}

TEST_F(SocietyWindowTest, LauncherRendersInLightAndDark)
{
    // Gives the launcher some recent pages before the window is made, so they are part of what is
    // drawn.
    prefs().set("nav_recent", QJsonArray{"Members", "Billing", "Day Book"});
    TestSocietyWindow* w = make();
    show_and_wait(w);
    // Pictures are written only if this variable names a folder; the colour check runs either way.
    const QString dir = qEnvironmentVariable("ACCTARSK_TEST_SHOTS");
    for (const char* mode : {"light", "dark"}) {
        w->set_theme(QString::fromLatin1(mode));
        const LauncherShot shot = grab_open_launcher(*w);
        NavLauncher* l = shot.launcher;
        ASSERT_TRUE(l);
        EXPECT_EQ(shot.panel, QColor(rwa_theme::THEME().value("bg_sidebar"))) << mode;
        if (!dir.isEmpty()) {
            shot.image.save(QDir(dir).filePath(QStringLiteral("society_launcher_%1.png").arg(QString::fromLatin1(mode))));
            // The launcher covers the window, so it has to be closed, and the closing processed,
            // before the sidebar can be pictured.
            l->close_launcher();
            QApplication::processEvents();
            w->grab().save(QDir(dir).filePath(QStringLiteral("society_sidebar_%1.png").arg(QString::fromLatin1(mode))));
        }
        // Also needed when no pictures are saved: the dark round should open the launcher anew
        // under its own theme and not find the one left from the light round.
        l->close_launcher();
    }
}

// ---- Permissions in the chrome ------------------------------------------------------------------

TEST_F(SocietyWindowTest, AnAuditorFindsTheDataChangingActionsShut)
{
    // Both switches are on so that there is something to shut: without them the window would have
    // no setup wizard and the settings card no messaging buttons, whatever the role.
    WindowSetup s;
    s.wizard = true;
    s.messaging = true;
    const struct {
        const char* role;
        bool may_change;
    } cases[] = {{auth::ROLE_AUDITOR, false}, {auth::ROLE_ADMIN, true}};
    int n = 0;
    for (const auto& c : cases) {
        TestSocietyWindow* w = make(session_of_role(QString::fromLatin1(c.role)), s, QStringLiteral("Co %1").arg(++n));
        EXPECT_EQ(w->can(auth::EDIT_SETTINGS), c.may_change) << c.role;
        EXPECT_EQ(w->setup_btn()->isHidden(), !c.may_change) << c.role;

        // The request is refused or passed on by the window itself. For the auditor the form's
        // list stays empty, so the check happens before the form is touched and does not rely on
        // the form to refuse.
        w->open_voucher_for_edit(12);
        // FakeVoucherForm has no Q_OBJECT macro, so the cast goes through C++ type information
        // instead of qobject_cast.
        auto* form = dynamic_cast<FakeVoucherForm*>(w->voucher_page());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->loaded.isEmpty(), !c.may_change) << c.role;

        QWidget settings;
        auto* layout = new QVBoxLayout(&settings);
        w->build_extra_settings_cards(layout);
        // Messaging buttons are told from the page links by their last character: they end in an
        // ellipsis, while the links end in an arrow and are not counted. An admin finds two
        // enabled, an auditor none.
        int enabled_messaging = 0;
        for (QPushButton* b : settings.findChildren<QPushButton*>())
            if (b->text().endsWith(QChar(0x2026)) && b->isEnabled())
                ++enabled_messaging;
        EXPECT_EQ(enabled_messaging, c.may_change ? 2 : 0) << c.role;

        // Counted as a difference, because the voucher request above may already have left a
        // warning. What matters is that this one refused action adds exactly one.
        const int warnings = int(w->warnings.size());
        w->open_whatsapp_settings();
        EXPECT_EQ(int(w->warnings.size()) - warnings, c.may_change ? 0 : 1) << c.role;
    }
    // Without a signed-in user nothing is allowed.
    EXPECT_FALSE(make(std::nullopt, s, QStringLiteral("Co 9"))->can(auth::EDIT_FLATS));
}

// ---- Settings card ------------------------------------------------------------------------------

TEST_F(SocietyWindowTest, SettingsCardLinksToTheSocietyPages)
{
    TestSocietyWindow* w = make();
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    w->build_extra_settings_cards(layout);

    // The caller owns the layout and the window adds one card to it, so the links can be placed on
    // a settings page that the society code did not build.
    ASSERT_EQ(layout->count(), 1);
    auto* card = qobject_cast<QFrame*>(layout->itemAt(0)->widget());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->objectName(), "card");
    QStringList texts;
    for (QLabel* l : card->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_EQ(texts, QStringList({"RWA settings", "Billing rules, facility approvals and messaging keys live on their "
                                                  "own screens \u2014 open them here."}));
    EXPECT_EQ(card->findChildren<QLabel*>().at(1)->styleSheet(), "color:#8a93a8; font-size:10px;");

    // This build has no messaging dialogs: only the two page links.
    const QList<QPushButton*> links = card->findChildren<QPushButton*>();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links.at(0)->text(), QStringLiteral("Billing settings  \u2014  waivers, caps, schedules, reminders \u2192"));
    EXPECT_EQ(links.at(1)->text(), QStringLiteral("Facility booking approvals  (set per facility) \u2192"));
    for (QPushButton* b : links) {
        EXPECT_EQ(b->height(), 34);
        EXPECT_TRUE(b->styleSheet().contains(rwa_theme::THEME().value("accent")));
    }
    // The links go through the window's own navigation, so clicking them changes the page on show
    // although the card sits in a separate widget that is not part of the window.
    links.at(0)->click();
    EXPECT_EQ(current_label(*w), "Billing");
    links.at(1)->click();
    EXPECT_EQ(current_label(*w), "Facilities");
}

// ---- Profile refresh ----------------------------------------------------------------------------

TEST_F(SocietyWindowTest, AProfileChangeRefreshesHomeLogoAndTitle)
{
    TestSocietyWindow* w = make();
    // Kept to show that a profile signal without any change leaves the title as it was: rebuilding
    // it on refresh must give the same text as building it at start.
    const QString built_title = w->windowTitle();
    EXPECT_EQ(built_title, expected_title("Green Park", "Asha Rao (admin)"));
    EXPECT_FALSE(w->society_logo_label());
    auto* settings = w->society_settings_page();
    ASSERT_TRUE(settings);
    auto* home = qobject_cast<HomePage*>(w->page_widget("Home"));

    // Nothing changed: the title stays what it was when built.
    QMetaObject::invokeMethod(settings, "society_changed");
    EXPECT_EQ(w->windowTitle(), built_title);

    // A new name and a logo.
    w->db().execute(QStringLiteral("UPDATE companies SET name='Green Park Phase II' WHERE id=?"), {w->company_id()});
    w->db().commit();
    QImage logo(300, 100, QImage::Format_ARGB32);
    logo.fill(Qt::darkGreen);
    // The logo is looked for beside the company file under the file's slug, here `green_park`. The
    // new name set above does not change the slug, so the logo is still found although the society
    // is now called something else.
    const QString logo_file = QFileInfo(w->db().path()).absolutePath() + "/green_park_logo.png";
    ASSERT_TRUE(logo.save(logo_file));
    QMetaObject::invokeMethod(settings, "society_changed");
    EXPECT_EQ(w->windowTitle(), expected_title("Green Park Phase II", "Asha Rao (admin)"));
    EXPECT_EQ(home->name_label()->text(), "Green Park Phase II");
    // The picture is fitted into a width of 120 with its proportions kept: 300 by 100 becomes 120
    // by 40. Home and the sidebar thumbnail use the same size.
    EXPECT_EQ(home->logo_label()->pixmap().size(), QSize(120, 40));
    QLabel* thumb = w->society_logo_label();
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixmap().size(), QSize(120, 40));
    auto* header = qobject_cast<QVBoxLayout*>(w->logo_box()->layout());
    // The society's logo goes between the product's wordmark and the company name. Checking
    // positions guards against a refresh that would append it at the end.
    EXPECT_EQ(header->indexOf(w->logo_label()), 0);
    EXPECT_EQ(header->indexOf(thumb), 1);
    EXPECT_EQ(header->indexOf(w->company_label()), 2);

    // A second change replaces the thumbnail; a removed logo takes it away.
    QMetaObject::invokeMethod(settings, "society_changed");
    // findChildren also returns hidden widgets, so a count of one means that the earlier thumbnail
    // is really gone and not just out of sight.
    EXPECT_EQ(w->findChildren<QLabel*>("sidebar_society_logo").size(), 1);
    QFile::remove(logo_file);
    QMetaObject::invokeMethod(settings, "society_changed");
    EXPECT_FALSE(w->society_logo_label());
    EXPECT_EQ(home->logo_label()->text(), "logo");
}

TEST_F(SocietyWindowTest, ALogoBesideTheCompanyFileShowsInTheSidebarFromTheStart)
{
    CompanyContext company = make_window_society(QStringLiteral("Maple Court"));
    QImage logo(60, 60, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    // Saved before the window is created, so the thumbnail has to come from the first build and
    // not from a later profile signal. A small picture is enlarged to the same width: 60 by 60
    // becomes 120 by 120.
    ASSERT_TRUE(logo.save(QFileInfo(company.db.path()).absolutePath() + "/maple_court_logo.png"));
    auto* w = MainWindow::create<TestSocietyWindow>(company, session_of_role(auth::ROLE_ADMIN), WindowSetup{});
    ASSERT_TRUE(w->society_logo_label());
    EXPECT_EQ(w->society_logo_label()->pixmap().size(), QSize(120, 120));
}

// ---- Later subsystems' call points --------------------------------------------------------------

TEST_F(SocietyWindowTest, CatchUpAndSyncTimersAreArmed)
{
    TestSocietyWindow* w = make();
    // Intervals of the running timers under the window, sorted so that the order of creation does
    // not matter. It is read straight after `make()`: once events are processed, a short
    // single-shot timer may have fired and would be missing. A new timer anywhere in the window
    // changes this list.
    const auto intervals = [w] {
        QList<int> out;
        for (QTimer* t : w->findChildren<QTimer*>())
            if (t->isActive())
                out << t->interval();
        std::sort(out.begin(), out.end());
        return out;
    };
    // The engine's three start-up checks, the catch-up, the first sync and
    // the two repeating sync timers.
    EXPECT_EQ(intervals(), QList<int>({0, 900, 2000, 4000, 5000, 30000, 1800000}));
    EXPECT_TRUE(w->first_sync_timer()->isSingleShot());
    EXPECT_EQ(w->first_sync_timer()->interval(), 5000);
    // Sync has a single-shot timer for the first run after 5 seconds and a repeating one of
    // 1800000 ms, which is 30 minutes. The label has a timer of its own, every 30 seconds, so the
    // age it shows can move on between two syncs.
    EXPECT_FALSE(w->sync_timer()->isSingleShot());
    EXPECT_EQ(w->sync_timer()->interval(), 1800000);
    EXPECT_EQ(w->sync_label_timer()->interval(), 30000);
    ASSERT_TRUE(w->sync_status_label());
    EXPECT_EQ(w->sync_status_label()->text(), QStringLiteral("Cloud sync: \u2026"));
    EXPECT_FALSE(w->sync_status_label()->isHidden());
    EXPECT_FALSE(w->auto_billing_page() == nullptr);
}

TEST(SyncAgePhrase, AgesInWords)
{
    const QDateTime last(QDate(2025, 3, 5), QTime(14, 30, 0));
    // Ages are measured from a fixed moment, so the result does not depend on the clock. Units are
    // cut and not rounded: 119900 ms is still "1 min ago" and 86399000 ms still "23h ago". From 24
    // hours on the phrase is the date and time of the sync. A negative age, as after the clock was
    // set back, reads "just now".
    const auto phrase = [&](qint64 ms) { return RWAMainWindow::sync_age_phrase(last, last.addMSecs(ms)); };
    EXPECT_EQ(phrase(59000), QStringLiteral("just now"));
    EXPECT_EQ(phrase(60000), QStringLiteral("1 min ago"));
    EXPECT_EQ(phrase(119900), QStringLiteral("1 min ago"));
    EXPECT_EQ(phrase(3599000), QStringLiteral("59 min ago"));
    EXPECT_EQ(phrase(3600000), QStringLiteral("1h ago"));
    EXPECT_EQ(phrase(86399000), QStringLiteral("23h ago"));
    EXPECT_EQ(phrase(86400000), QStringLiteral("05 Mar 14:30"));
    EXPECT_EQ(phrase(-5000), QStringLiteral("just now"));
}

// ---- Company switch -----------------------------------------------------------------------------

TEST_F(SocietyWindowTest, ASwitchSignsInAnewAndLeavesOneWindow)
{
    TestSocietyWindow* first = make();
    show_and_wait(first);
    // The society picker and sign-in are there from the start.
    EXPECT_FALSE(first->switch_btn()->isHidden());
    // With neither a picker nor a sign-in there is no way to switch, so the button hides; setting
    // them again brings it back.
    first->set_switch_dialogs({}, {});
    EXPECT_TRUE(first->switch_btn()->isHidden());

    CompanyContext blue = make_window_society(QStringLiteral("Blue Ridge"));
    QStringList asked;
    int choices = 0;
    bool sign_in_ok = false;
    // Both functions capture this test's locals by reference, and the next window takes them over.
    // They are therefore good only while this test body runs.
    first->set_switch_dialogs(
        [&](RWAMainWindow&) -> std::optional<CompanyContext> {
            ++choices;
            // Opens the company file by its slug, so the window gets a context of its own and not
            // the one this test still holds in `blue`.
            return CompanyContext(Database(QStringLiteral("blue_ridge")), blue.company_id);
        },
        [&](const Database& db, qint64 cid, const QString& name) -> std::optional<AuthSession> {
            asked << QStringLiteral("%1 %2 %3").arg(db.slug()).arg(cid).arg(name);
            // The first click is answered with a cancelled sign-in and the second with a user, so
            // one window goes through both outcomes. The old window must survive the first and be
            // gone after the second.
            if (!sign_in_ok)
                return std::nullopt;
            return AuthSession(31, QStringLiteral("ravi"), QStringLiteral("secretary"), QStringLiteral("Ravi K"));
        });
    EXPECT_FALSE(first->switch_btn()->isHidden());

    // A cancelled sign-in keeps the window as it was.
    QTest::mouseClick(first->switch_btn(), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList({QStringLiteral("blue_ridge %1 Blue Ridge").arg(blue.company_id)}));
    QList<MainWindow*> live = live_main_windows();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.front(), first);
    EXPECT_TRUE(first->isVisible());

    sign_in_ok = true;
    // A QPointer becomes null when its window is deleted, which lets the test ask whether the
    // window is gone. After the switch the plain pointer `first` must not be used.
    QPointer<MainWindow> old = first;
    QTest::mouseClick(first->switch_btn(), Qt::LeftButton);
    EXPECT_EQ(choices, 2);
    live = live_main_windows();
    EXPECT_FALSE(old);
    ASSERT_EQ(live.size(), 1);
    auto* now = qobject_cast<RWAMainWindow*>(live.front());
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->isVisible());
    EXPECT_EQ(now->windowTitle(), expected_title("Blue Ridge", "Ravi K (secretary)"));
    EXPECT_EQ(now->auth_session()->user_id(), 31);
    // The posting engine has to change user along with the session; if it kept the old one,
    // entries made in the new window would carry the wrong user.
    EXPECT_EQ(now->engine().user_id, std::optional<qint64>(31));
    // A secretary's window posts nothing: the engine carries her permissions.
    EXPECT_EQ(now->engine().actor.user_id, 31);
    EXPECT_FALSE(now->engine().actor.can(QLatin1String(auth::EDIT_ACCOUNTS)));
    EXPECT_EQ(current_label(*now), "Home");
    EXPECT_FALSE(now->switch_btn()->isHidden()); // the dialogs go along
    EXPECT_EQ(now->page_index("Users"), -1);     // a secretary manages no users
}

// After a restore the same company is opened again, so the society picker is not consulted and
// only the sign-in is asked. Cancelling differs from an ordinary switch: there the old window
// stays, here it goes as well.
TEST_F(SocietyWindowTest, ReopenAfterARestoreSignsInAnew)
{
    const struct {
        const char* name;
        bool signed_in;
        bool switch_fails;
        const char* warning; // "" when none
    } cases[] = {
        {"signed in", true, false, ""},
        {"sign-in cancelled", false, false, ""},
        {"switch failed", true, true, "The company file cannot be opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSocietyWindow* w = make();
        show_and_wait(w);
        w->fail_switch = c.switch_fails;
        QStringList asked;
        w->set_switch_dialogs([](RWAMainWindow&) { return std::optional<CompanyContext>(); },
                              [&](const Database& db, qint64 cid, const QString&) -> std::optional<AuthSession> {
                                  asked << QStringLiteral("%1 %2").arg(db.slug()).arg(cid);
                                  if (!c.signed_in)
                                      return std::nullopt;
                                  return AuthSession(31, QStringLiteral("ravi"), QStringLiteral("secretary"),
                                                     QStringLiteral("Ravi K"));
                              });
        // Taken before the call, because the window they come from is about to be closed.
        const QString slug = w->db().slug();
        const qint64 company = w->company_id();
        QPointer<MainWindow> old = w;
        w->reopen_after_restore();
        // Expected in all three cases, including the one where opening fails, so the sign-in comes
        // before the new window is built.
        EXPECT_EQ(asked, QStringList{QStringLiteral("%1 %2").arg(slug).arg(company)});
        EXPECT_EQ(w->warnings, *c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList());
        const QList<MainWindow*> live = live_main_windows();
        EXPECT_FALSE(old);
        if (c.signed_in && !c.switch_fails) {
            ASSERT_EQ(live.size(), 1);
            auto* now = qobject_cast<RWAMainWindow*>(live.front());
            ASSERT_TRUE(now);
            EXPECT_EQ(now->auth_session()->user_id(), 31);
            EXPECT_EQ(now->db().path(), Database(slug).path());
            // Deleted within the loop, since the next round counts the live windows and expects to
            // see just its own.
            delete now;
        } else {
            // The restored books may have other users, or could not be
            // opened: no window stays on a closed company.
            EXPECT_TRUE(live.isEmpty());
        }
    }
}

// The picker comes first, and an empty answer ends the switch: the sign-in is not asked, and the
// window keeps its page.
TEST_F(SocietyWindowTest, ACancelledPickerChangesNothing)
{
    TestSocietyWindow* w = make();
    int sign_ins = 0;
    w->set_switch_dialogs([](RWAMainWindow&) { return std::optional<CompanyContext>(); },
                          [&](const Database&, qint64, const QString&) {
                              ++sign_ins;
                              return std::optional<AuthSession>();
                          });
    w->select_page_by_label("Members");
    w->change_company();
    EXPECT_EQ(sign_ins, 0);
    const QList<MainWindow*> live = live_main_windows();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.front(), w);
    EXPECT_EQ(current_label(*w), "Members");
}

// ---- Look ---------------------------------------------------------------------------------------

TEST_F(SocietyWindowTest, TheProgramsOwnTableBuildsTheSocietyScreensThatExist)
{
    // The program's own window class with its real page tables, so a screen that fails to
    // register, or that moves in the menu, shows up here and not in the tests that use replaced
    // builders.
    auto* w = MainWindow::create<RWAMainWindow>(make_window_society(QStringLiteral("Green Park")),
                                                session_of_role(auth::ROLE_ADMIN));
    show_and_wait(w);
    EXPECT_EQ(registry(*w), QStringList({"Home", "Post Voucher", "Day Book", "Ledger Balances", "Trial Balance", "P & L", "Balance Sheet",
                                         "Cash Book", "Bank Book", "Ledger Account", "Rcpts & Pmts", "Receivables Aging",
                                         "Payables Aging", "Bill-wise Outstanding", "Cash-Flow Planning", "Bank Reconciliation",
                                          "Ledger Reconciliation", "GST Returns", "GSTR-3B", "GSTR-1", "HSN Summary", "GSTR-2B Recon", "TDS Reports",
                                          "TDS Register", "AI Documents Inbox", "Backup & Restore", "Migration", "Feedback", "Period Locks",
                                          "User Manual", "Settings", "Flats",
                                         "Members", "Notice Board", "Complaints", "Broadcasts", "Polls", "Visitor Pass",
                                         "Facilities", "Assets", "Documents", "Vendors", "RWA Reports", "Billing",
                                         "Cloud Sync", "Join Link", "Approvals", "Verification", "Society Settings", "Users",
                                         "Audit Log"}));
    // The registry above follows the tables, while this follows the menu tree, so the two orders
    // differ: Feedback comes before Period Locks there, but in the last section here. Settings is
    // registered and has no entry here.
    EXPECT_EQ(sidebar_lines(*w),
              QStringList({"Home", "RWA \u00B7 Society: Members, Visitor Pass, Approvals, Notice Board, Complaints, "
                           "Broadcasts, Polls, Flats, Facilities, Assets, Documents, Vendors, RWA Reports, Billing",
                           "Accounting: Post Voucher, Bank Reconciliation, Ledger Reconciliation",
                           "Reports: Day Book, Ledger Balances, Trial Balance, P & L, Balance Sheet, Cash Book, Bank Book, Ledger Account, Rcpts & Pmts, "
                           "Receivables Aging, Payables Aging, Bill-wise Outstanding, Cash-Flow Planning, "
                           "GST Returns, GSTR-3B, GSTR-1, HSN Summary, GSTR-2B Recon, TDS Reports, TDS Register",
                           "Tools: Cloud Sync, Join Link, Verification, AI Documents Inbox, Backup & Restore, Migration, Period Locks, "
                           "Users, Audit Log, User Manual",
                           "Settings: Feedback, Society Settings"}));
    // Index 2 is Reports, after the society's section and Accounting.
    EXPECT_EQ(w->sections().at(2)->headings(), QStringList({"BOOKS", "FINANCIAL", "TAX"}));
    EXPECT_TRUE(qobject_cast<RWAReportsPage*>(w->page_widget("RWA Reports")));
    EXPECT_FALSE(w->setup_btn()->isHidden());
    EXPECT_FALSE(w->switch_btn()->isHidden());
    // Saving the society profile reaches the window.
    w->db().execute(QStringLiteral("UPDATE companies SET name='Green Park Estate' WHERE id=?"), {w->company_id()});
    w->db().commit();
    QMetaObject::invokeMethod(w->society_settings_page(), "society_changed");
    EXPECT_EQ(w->windowTitle(), expected_title("Green Park Estate", "Asha Rao (admin)"));
}

// Each row of the table builds its own screen, from the one session the
// window keeps: the window's books, acting for the signed-in user.
TEST_F(SocietyWindowTest, EachRowBuildsItsScreenFromTheSessionOfTheSignedInUser)
{
    auto* w = MainWindow::create<RWAMainWindow>(make_window_society(QStringLiteral("Green Park")),
                                                session_of_role(auth::ROLE_ADMIN));
    show_and_wait(w);
    // A reference to the session the window keeps, not a copy, so these checks look at the very
    // object the pages are built from.
    const CompanySession& s = w->session();
    EXPECT_EQ(s.db, w->db());
    EXPECT_EQ(s.company_id, w->company_id());
    EXPECT_EQ(s.tree, w->company().tree) << "the window's chart, shared";
    EXPECT_EQ(s.actor.user_id, w->auth_session()->user_id());
    EXPECT_EQ(s.actor.permissions, w->acting_user().permissions);
    EXPECT_EQ(s.engine->actor.user_id, w->auth_session()->user_id()) << "posts as the signed-in user";
    // Even an admin acts through the permissions of the role and not as an owner, so the engine
    // can still refuse what the role does not allow.
    EXPECT_FALSE(s.engine->actor.is_owner);

    const std::map<QString, const char*> screens = {
        {"Flats", "FlatsPage"}, {"Members", "MembersPage"}, {"Notice Board", "NoticeBoardPage"},
        {"Complaints", "ComplaintsPage"}, {"Broadcasts", "BroadcastsPage"}, {"Polls", "PollsPage"},
        {"Visitor Pass", "VisitorPassPage"}, {"Facilities", "FacilitiesPage"}, {"Assets", "AssetsPage"},
        {"Documents", "DocumentsPage"}, {"Vendors", "VendorsPage"}, {"RWA Reports", "RWAReportsPage"},
        {"Billing", "AutoBillingPage"}, {"Cloud Sync", "CloudSyncPage"}, {"Join Link", "JoinLinkPage"},
        {"Approvals", "ApprovalsPage"}, {"Verification", "SoftKycPage"}, {"Society Settings", "SocietySettingsPage"},
        {"Users", "UsersPage"}, {"Audit Log", "AuditLogPage"},
    };
    // Comparing sizes catches an entry left in the map after its row is gone, which the loop over
    // the rows would not notice; the lookup in the loop catches the opposite.
    ASSERT_EQ(society_pages::rows().size(), screens.size());
    for (const society_pages::Entry& r : society_pages::rows()) {
        SCOPED_TRACE(r.label.toStdString());
        const auto it = screens.find(r.label);
        ASSERT_NE(it, screens.end()) << "a row without an expected screen";
        QWidget* page = w->page_widget(r.label);
        ASSERT_NE(page, nullptr);
        // Class names come from the meta-object, so a page class needs its own Q_OBJECT macro.
        // Without it the name of its nearest base that has one would be reported and this
        // comparison would fail.
        EXPECT_STREQ(page->metaObject()->className(), it->second);
    }
}

// ---- Look ---------------------------------------------------------------------------------------

TEST_F(SocietyWindowTest, RendersInLightAndDark)
{
    // A society with a logo of its own, drawn here.
    QImage logo(240, 120, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the image is saved.
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor("#2E8B57"));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(70, 10, 100, 100));
        p.setBrush(Qt::white);
        p.drawRect(QRect(105, 45, 30, 40));
    }
    // Saved before either window is made, under the slug that both societies' name gives, so the
    // logo is there when the sidebar is first built.
    ASSERT_TRUE(logo.save(QDir(paths::companies_dir()).filePath("green_park_logo.png")));
    const QString dir = QStringLiteral("/tmp/h13-shots");
    QDir().mkpath(dir);
    const struct {
        const char* name;
        bool full_table;
    } windows[] = {{"main_window", false}, {"main_window_all_pages", true}};
    for (const auto& kind : windows) {
        MainWindow* w = kind.full_table
            ? static_cast<MainWindow*>(make())
            : MainWindow::create<RWAMainWindow>(make_window_society(QStringLiteral("Green Park")),
                                                session_of_role(auth::ROLE_ADMIN));
        // Both branches produce an RWAMainWindow or a class derived from it, which makes the
        // static cast valid; it is needed for the society's own members.
        auto* society = static_cast<RWAMainWindow*>(w);
        show_and_wait(w);
        ASSERT_TRUE(society->society_logo_label());
        for (const char* mode : {"light", "dark"}) {
            w->set_theme(QString::fromLatin1(mode));
            // Lets the pending style changes and repaints happen before the colours are read and
            // the window is pictured.
            QApplication::processEvents();
            EXPECT_EQ(rwa_theme::THEME().value("accent"), QString::fromLatin1(mode) == "dark" ? "#FF8866" : "#EF7C4F");
            const QImage shot = w->grab().toImage();
            // The open section's header follows the mode.
            EXPECT_TRUE(society->sections().front()->header()->styleSheet().contains(
                rwa_theme::THEME().value("text_secondary")));
            QWidget* rail = w->nav_scroll()->viewport();
            // The point lies 2 pixels from the left edge and 3 above the bottom of the sidebar's
            // visible area, where its background is expected to show. It is mapped to the window,
            // because the picture covers the whole window and not just the sidebar.
            const QColor side = shot.pixelColor(rail->mapTo(w, QPoint(2, rail->height() - 3)));
            EXPECT_EQ(side, QColor(rwa_theme::THEME().value("bg_sidebar"))) << mode;
            shot.save(QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(kind.name, mode)));
        }
        // Each window is closed before the next one is made, so the two kinds are not open side by
        // side on societies of the same name.
        delete w;
    }
}

} // namespace

#include "main_window_test.moc"
