// The engine main window with real widgets on the offscreen platform.
#include "core/country/money_text.h"
#include "core/platform/branding.h"
#include "core/platform/company_slug.h"
#include "core/platform/config.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"
#include "core/books/voucher_engine.h"
#include "core/store/frame.h"
#include "core/store/sales.h"
#include "tests/support/main_window_support.h"
#include "tests/support/widget_test.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/calculator.h"
#include "ui/shell/main_window.h"
#include "ui/kit/screen_fit.h"
#include "ui/kit/theme.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// ---- Test pages and window --------------------------------------------------

class TestPage : public ScreenPage {
public:
    // The flags decide which child widgets exist: first and second stay null unless with_amounts
    // is set, and input stays null unless change_only is. A test that uses one of them has to ask
    // for it here.
    explicit TestPage(const QString& text, bool with_amounts = false, bool loaded = false, bool change_only = false)
        : loaded_(loaded), change_only_(change_only)
    {
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(text, this);
        title->setObjectName(QStringLiteral("page_title"));
        layout->addWidget(title);
        if (with_amounts) {
            first = new AmountEdit(this);
            second = new AmountEdit(this);
            layout->addWidget(first);
            layout->addWidget(second);
        }
        if (change_only) {
            input = new QLineEdit(this);
            layout->addWidget(input);
        }
        layout->addStretch();
    }
    void refresh() override
    {
        // Counted before anything else, so a load that goes on to fail is in the number too. Tests
        // read it as loads started, not loads that worked.
        ++refreshes;
        // The flag is cleared as it is read, so one setting fails exactly one load. The failure is
        // reported as reload_on_next_visit(), called from inside the load itself.
        if (std::exchange(fail_next, false))
            reload_on_next_visit();
        // The callable is moved out before it runs. It therefore runs once, and stays alive in the
        // local even if what it does leads to another refresh.
        if (const auto also = std::exchange(during_load, {}))
            also();
    }
    // True says the constructor has already loaded the data, so the visit that builds the page
    // need not refresh it. Pages handed over ready-made in register_product_pages() answer false.
    bool loads_when_built() const override { return loaded_; }
    bool reloads_on_change_only() const override { return change_only_; }

    bool loaded_ = false;
    bool change_only_ = false;
    bool fail_next = false; // the next load fails
    std::function<void()> during_load; // runs once, inside the next load
    int refreshes = 0;
    QLineEdit* input = nullptr;
    AmountEdit* first = nullptr;
    AmountEdit* second = nullptr;
};

// Stands in for the voucher form and only records what the drill-downs hand it. Nothing is read
// from or written to the books, so ids such as 41 need no voucher behind them.
class FakeVoucherForm : public VoucherFormPage {
public:
    bool load_voucher_for_edit(qint64 voucher_id) override
    {
        // Noted before the answer is given, so an id the form refuses is recorded as well: with
        // loads false, opening 41 still leaves {41} here.
        loaded << voucher_id;
        return loads;
    }
    // The callback is kept and not called, so the test chooses the moment of posting. The last
    // argument has no name and is dropped.
    void prefill_for_create(const VoucherPrefill& p, PostCallback cb, const QString& b, PostFn) override
    {
        prefill = p;
        callback = std::move(cb);
        banner = b;
    }
    void refresh() override { ++refreshes; }

    bool loads = true;
    QList<qint64> loaded;
    VoucherPrefill prefill;
    PostCallback callback;
    QString banner;
    int refreshes = 0;
};

// Both a page for the stack and a ledger view. The setters and refresh() write into one list,
// calls, so a test can check the order in which the window used them and not just the final
// values.
class FakeLedgerView : public ScreenPage, public LedgerAccountView {
public:
    bool select_ledger_by_name(const QString& name) override
    {
        // Cash is the one ledger this view knows. Surrounding blanks are ignored, so " Cash " is
        // found, while "Current Assets" is refused the way a group heading would be. A refusal
        // leaves selected as it was.
        if (name.trimmed() != QLatin1String("Cash"))
            return false;
        selected = name.trimmed();
        return true;
    }
    void set_from_date(const QDate& d) override
    {
        from = d;
        calls << QStringLiteral("from");
    }
    void set_to_date(const QDate& d) override
    {
        to = d;
        calls << QStringLiteral("to");
    }
    void refresh() override { calls << QStringLiteral("refresh"); }

    QString selected;
    // The starting period is April 2024 to March 2025. A drill-down with an empty start date must
    // leave this value alone, which is how the ledger test tells "not set" from "set".
    QDate from{2024, 4, 1};
    QDate to{2025, 3, 31};
    QStringList calls;
};

// Counts the requests to open and shows nothing, so no popup takes the focus from the window under
// test.
class TestLauncher : public NavLauncherBase {
public:
    using NavLauncherBase::NavLauncherBase;
    void open_launcher() override { ++opens; }
    int opens = 0;
};

// Filled by position, and three of the members are bools. In {"Amounts", icon, "", false, true}
// the last value means amounts; a member inserted in between would compile and quietly change what
// those lists mean.
struct PageSpec {
    QString label;
    QString icon;
    // Empty means no heading of its own: the page is listed under whatever heading came before it.
    QString section;
    bool plain = false;   // a plain QWidget, not a ScreenPage
    bool amounts = false; // two amount fields on it
    bool change_only = false; // reloaded by a visit only after a change
};

// Everything one TestWindow should pretend to be. The hooks read it whenever the window calls
// them, so a test describes the whole scene before the window is created.
struct TestSetup {
    std::vector<PageSpec> pages;
    // Without a value the window uses the real engine table. With one, these rows replace it
    // entirely.
    std::optional<std::vector<engine_pages::Entry>> table;
    bool engine_home = true;
    bool launcher = false;
    bool wizard = false;
    std::function<void()> wizard_action;
    // Two kinds of nothing: no value means there is no backup service, and a null string means
    // there is one but the company was never backed up. Only the second leads to a question.
    std::optional<QString> last_backup;
    bool answer_yes = true;
    QSet<QString> denied;
    // This list and events belong to the test and must outlive the window. Null means nobody is
    // listening, and the hooks check for that before writing.
    QStringList* startup_errors = nullptr;
    QStringList* events = nullptr;
};

TestSetup three_pages()
{
    // The rows are copied into the setup and only the copy loses its factories. A row without a
    // factory gives no page, so Alpha, Beta and Gamma end up at indices 0, 1 and 2.
    TestSetup s;
    s.pages = {{"Alpha", "\U0001F4CA", ""}, {"Beta", "\U0001F4B5", "REPORTS"}, {"Gamma", "\U0001F512", "SETTINGS"}};
    // The product's pages alone, whichever engine pages are built.
    s.table = engine_pages::rows();
    for (engine_pages::Entry& r : *s.table)
        r.make = nullptr;
    return s;
}

// A main window whose questions, warnings and dialogs are recorded instead of shown, so no test
// waits for a user. The base constructor cannot reach these overrides and runs before setup
// exists, which is why tests build the window through MainWindow::create.
class TestWindow : public MainWindow {
public:
    TestWindow(CompanyContext company, TestSetup s) : MainWindow(std::move(company)), setup(std::move(s)) {}

    // Null for an unknown label and for a page that is not a TestPage. The look-up also builds a
    // table page that has not been visited yet, so do not call it before checking that nothing was
    // built.
    TestPage* test_page(const QString& label) const { return dynamic_cast<TestPage*>(page_widget(label)); }
    void note(const QString& e)
    {
        if (setup.events)
            *setup.events << e;
    }

    TestSetup setup;
    QStringList questions;
    QStringList warnings;
    int launcher_builds = 0;
    int wizard_runs = 0;
    QString wizard_slug;

protected:
    bool registers_engine_home() const override { return setup.engine_home; }
    std::vector<engine_pages::Entry> engine_page_table() const override
    {
        return setup.table ? *setup.table : MainWindow::engine_page_table();
    }
    void register_product_pages() override
    {
        for (const PageSpec& p : setup.pages) {
            // The cast gives both branches of the conditional the common type QWidget*. The pages
            // exist from the start, unlike those of the engine table, which are built on demand.
            QWidget* w = p.plain ? new QLabel(p.label)
                                 : static_cast<QWidget*>(new TestPage(p.label, p.amounts, false, p.change_only));
            register_page(p.label, p.icon, w, p.section);
        }
    }
    // The flat list stays: the section rail has tests of its own.
    void finalize_sidebar() override {}
    bool offers_launcher() const override { return setup.launcher; }
    NavLauncherBase* make_launcher() override
    {
        // Counting the builds lets a test prove that one launcher is reused. The window is its
        // parent and so deletes it.
        ++launcher_builds;
        return new TestLauncher(this);
    }
    bool has_setup_wizard() const override { return setup.wizard; }
    QDialog* make_setup_wizard(const QString& slug) override
    {
        ++wizard_runs;
        wizard_slug = slug;
        note(QStringLiteral("wizard"));
        auto* d = new QDialog(this);
        // A zero timer fires only when an event loop runs, which is once the dialog has been
        // started. The dialog is also the timer's context object, so the callback is dropped if
        // the dialog is deleted first.
        QTimer::singleShot(0, d, [this, d] {
            if (setup.wizard_action)
                setup.wizard_action();
            // Accepted after the action, so whatever the wizard chose is already stored when the
            // window carries on.
            d->accept();
        });
        return d;
    }
    std::optional<QString> last_backup_timestamp() override { return setup.last_backup; }
    // Only the request is noted, with manual and automatic checks told apart; no check is made.
    void check_updates(bool manual) override { note(manual ? QStringLiteral("update manual") : QStringLiteral("update")); }
    bool can(const QString& permission) const override { return !setup.denied.contains(permission); }
    bool ask_yes_no(const QString& title, const QString& text) override
    {
        // Whatever the question is, it is noted as "backup". A test that makes the window ask
        // something else would find the same word in its events and has to look at questions to
        // tell them apart.
        note(QStringLiteral("backup"));
        questions << title + QStringLiteral(" | ") + text;
        return setup.answer_yes;
    }
    // Keeps the text and drops the title. No message box opens, so a warning cannot block the
    // test.
    void show_warning(const QString& /*title*/, const QString& text) override { warnings << text; }
    void report_startup_error(const QString& text) override
    {
        if (setup.startup_errors)
            *setup.startup_errors << text;
    }
};

CompanyContext make_company(const QString& name) { return new_company_context(name, false); }

// Searches the whole tree below the owner, pages and child widgets included. The switch tests
// expect 3 for a shown window, so a new running timer anywhere in it changes that number.
int active_timers(const QObject* owner)
{
    int n = 0;
    for (const QTimer* t : owner->findChildren<QTimer*>())
        n += t->isActive() ? 1 : 0;
    return n;
}

QString labels_in_container(const MainWindow& w)
{
    // The flat sidebar top to bottom: headings in brackets, buttons by label.
    QStringList out;
    for (int i = 0; i < w.nav_container()->count(); ++i) {
        // A layout item such as a stretch has no widget. Both casts then give null and the item is
        // skipped.
        QWidget* item = w.nav_container()->itemAt(i)->widget();
        // The name is read from the inner label because the button's own text is empty.
        if (auto* b = qobject_cast<NavButton*>(item))
            out << b->text_label()->text();
        else if (auto* l = qobject_cast<QLabel*>(item))
            out << QLatin1Char('[') + l->text() + QLatin1Char(']');
    }
    return out.join(QStringLiteral(", "));
}

class MainWindowTest : public MainWindowTestBase {
protected:
    // Creates the company row and the window but does not show it. That is enough for state, while
    // focus, real key presses, visibility and painting need make_shown().
    TestWindow* make(TestSetup s = three_pages(), const QString& company = QStringLiteral("Green Park"))
    {
        return MainWindow::create<TestWindow>(make_company(company), std::move(s));
    }
    TestWindow* make_shown(TestSetup s = three_pages())
    {
        TestWindow* w = make(std::move(s));
        show_and_wait(w);
        return w;
    }
    // The index is used unchecked apart from at(), which throws if the registry is empty or the
    // index is negative.
    static QString current_label(const MainWindow& w) { return w.pages().at(size_t(w.current_index())).label; }
};

// ---- Frame ----------------------------------------------------------------------------

TEST_F(MainWindowTest, FrameStartsOnTheFirstPageWithEmptyHistory)
{
    TestWindow* w = make();
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(") \u2014 Green Park")));
    EXPECT_TRUE(w->windowTitle().startsWith(branding::product_name() + QLatin1Char(' ')));
    // The offscreen screen (800x800) is smaller than the 1280x780 it asks for.
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    // boundedTo takes the smaller value in each direction. On a screen 800 wide the 900 gives way
    // to the available width less the frame allowance, so the minimum can never exceed what fits.
    EXPECT_EQ(w->minimumSize(), QSize(900, 600).boundedTo(screen_fit::available_geometry(w).size()
                                                          - screen_fit::FRAME_ALLOWANCE));
    EXPECT_EQ(w->current_index(), 0);
    EXPECT_FALSE(w->back_btn()->isEnabled());
    EXPECT_FALSE(w->forward_btn()->isEnabled());
    EXPECT_TRUE(w->pages().at(0).button->isChecked());
    EXPECT_EQ(w->crumb_label()->text(), QStringLiteral("  Green Park  |  \U0001F4CA  Alpha"));
    // Opening on the first page counts as a visit, so it has been loaded once before the test does
    // anything.
    EXPECT_EQ(w->test_page("Alpha")->refreshes, 1);
    EXPECT_FALSE(w->calculator()->isVisible());
    // An empty application stylesheet receives the engine's.
    EXPECT_EQ(qApp->styleSheet(), theme::get_stylesheet());

    // What product windows find by name.
    EXPECT_EQ(w->sidebar()->objectName(), "sidebar");
    EXPECT_EQ(w->logo_box()->objectName(), "sidebar_logo");
    // indexOf gives -1 for a widget that is not in the layout, so this proves the logo sits inside
    // its box.
    EXPECT_NE(w->logo_box()->layout()->indexOf(w->logo_label()), -1);
    EXPECT_EQ(w->company_label()->objectName(), "company_text");
    EXPECT_EQ(w->transactions_label()->objectName(), "nav_section");
    EXPECT_EQ(w->transactions_label()->text(), "TRANSACTIONS");
    EXPECT_EQ(w->stack()->objectName(), "content_area");
    EXPECT_EQ(w->statusBar()->findChild<QLabel*>("nav_crumb"), w->crumb_label());
    EXPECT_EQ(w->theme_btn()->objectName(), "theme_toggle");
    EXPECT_EQ(w->theme_btn()->text(), QStringLiteral("  \U0001F319   Dark Mode"));
    EXPECT_EQ(w->calc_btn()->text(), QStringLiteral("  \u2328   Calculator   (Alt+C)"));
    EXPECT_EQ(w->back_btn()->text(), QStringLiteral("  \u2190  Back  "));
    EXPECT_EQ(w->back_btn()->toolTip(), QStringLiteral("Back to the previous screen  (Alt+\u2190)"));
    EXPECT_TRUE(w->version_label()->text().contains(QStringLiteral(" (build ")));
    // Hooks this build does not have show no buttons.
    EXPECT_TRUE(w->setup_btn()->isHidden());
    EXPECT_TRUE(w->switch_btn()->isHidden());
    EXPECT_TRUE(w->menu_btn()->isHidden());
}

TEST_F(MainWindowTest, CompanyNameShowsInTitleLabelAndCrumb)
{
    const struct {
        bool with_row;
        const char* name;
        const char* label;
    } cases[] = {
        {true, "Green Park", "Green Park"},
        {true, "Sunshine Heights Co-operative Housing Society", "Sunshine Heights Co-operat"},
        {false, "", "Company"},
    };
    // The side label keeps 26 characters and the title and crumb keep them all: "Sunshine Heights
    // Co-operative Housing Society" becomes "Sunshine Heights Co-operat". With no row to read,
    // "Company" is shown in all three places.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a row the id points nowhere (and its financial year cannot be added).
        const CompanyContext company = c.with_row ? make_company(QString::fromUtf8(c.name))
                                                  : CompanyContext(Database(QStringLiteral("nobody")), 9999);
        auto* w = MainWindow::create<TestWindow>(company, three_pages());
        const QString shown = c.with_row ? QString::fromUtf8(c.name) : QStringLiteral("Company");
        EXPECT_EQ(w->company_name(), shown);
        EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" \u2014 ") + shown));
        EXPECT_EQ(w->company_label()->text(), QString::fromUtf8(c.label).left(26));
        EXPECT_TRUE(w->crumb_label()->text().startsWith(QStringLiteral("  ") + shown + QStringLiteral("  |  ")));
        // Deleted at once, so this window is gone before the next case creates its own.
        delete w;
    }
}

TEST_F(MainWindowTest, SidebarShowsAtTheStylesheetWidth)
{
    TestWindow* w = make_shown();
    // The width is settled by the layout, so the window has to be shown first. Two pixels above
    // 220 are allowed.
    EXPECT_GE(w->sidebar()->width(), 220);
    EXPECT_LE(w->sidebar()->width(), 222);
}

TEST_F(MainWindowTest, ApplicationStylesheetAlreadySetIsKept)
{
    // Has to come before the window is created, because creation is the moment when an empty
    // application stylesheet would be filled.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    make();
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));
}

// ---- Registry and selection -------------------------------------------------------------

TEST_F(MainWindowTest, RegisteringPutsHeadingsButtonsAndPagesInOrder)
{
    TestSetup s = three_pages();
    // This page is a bare QLabel with an empty section. It checks that the registry takes any
    // QWidget, and that the page joins SETTINGS without a new heading.
    s.pages.push_back({"Plain", "\u2696", "", true});
    TestWindow* w = make(s);
    EXPECT_EQ(labels_in_container(*w), "Alpha, [REPORTS], Beta, [SETTINGS], Gamma, Plain");
    ASSERT_EQ(w->pages().size(), 4u);
    for (size_t i = 0; i < w->pages().size(); ++i) {
        const PageEntry& e = w->pages()[i];
        // Registry index and stack index are the same number for pages that exist from the start.
        // Selecting a page by its index relies on the two staying in step.
        EXPECT_EQ(w->stack()->indexOf(e.widget), int(i));
        EXPECT_EQ(e.button->icon_label()->text(), e.icon);
        EXPECT_EQ(e.button->text(), "");
        EXPECT_EQ(e.button->height(), 36);
    }
    // A page added later gets the next index and its button selects it.
    auto* late = new TestPage(QStringLiteral("Late"));
    // Four pages are there already, so the new index is 4. Registering does not load the page; its
    // count stays 0 until the click below visits it.
    EXPECT_EQ(w->register_page("Late", "\U0001F4D6", late), 4);
    EXPECT_EQ(late->refreshes, 0);
    QTest::mouseClick(w->pages().at(4).button, Qt::LeftButton);
    EXPECT_EQ(w->stack()->currentWidget(), late);
    EXPECT_EQ(late->refreshes, 1);
    EXPECT_TRUE(w->pages().at(4).button->isChecked());
    EXPECT_FALSE(w->pages().at(0).button->isChecked());
}

TEST_F(MainWindowTest, SelectingByLabelIsExactAndUnknownLabelsChangeNothing)
{
    TestSetup s = three_pages();
    // Placed at index 3, behind the first Beta at index 1. Selecting "Beta" must find the earlier
    // one.
    s.pages.push_back({"Beta", "\U0001F4B5", ""}); // a second "Beta"
    TestWindow* w = make(s);
    EXPECT_TRUE(w->select_page_by_label("Gamma"));
    EXPECT_EQ(current_label(*w), "Gamma");
    const QString crumb = w->crumb_label()->text();

    for (const char* label : {"gamma", "Gamma ", " Beta", "Nowhere", ""}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(w->select_page_by_label(QString::fromUtf8(label)));
        EXPECT_EQ(current_label(*w), "Gamma");
        EXPECT_EQ(w->crumb_label()->text(), crumb);
        // Only the move from Alpha to Gamma is recorded. An attempt that finds no page must leave
        // no entry, or Back would appear to do nothing.
        EXPECT_EQ(w->history().back_entries(), QList<int>({0}));
    }
    EXPECT_TRUE(w->select_page_by_label("Beta"));
    EXPECT_EQ(w->current_index(), 1);
    EXPECT_EQ(w->crumb_label()->text(), QStringLiteral("  Green Park  |  \U0001F4B5  Beta"));
}

TEST_F(MainWindowTest, EveryVisitRefreshesThePage)
{
    TestWindow* w = make();
    TestPage* alpha = w->test_page("Alpha");
    TestPage* beta = w->test_page("Beta");
    EXPECT_EQ(alpha->refreshes, 1);
    w->select_page(0); // already shown: refreshed, nothing recorded
    EXPECT_EQ(alpha->refreshes, 2);
    EXPECT_TRUE(w->history().back_entries().isEmpty());
    w->select_page_by_label("Beta");
    // Going back is a visit like any other: Alpha has been loaded at the start, by the repeated
    // selection and now by this, which makes 3.
    w->go_back();
    EXPECT_EQ(alpha->refreshes, 3);
    EXPECT_EQ(beta->refreshes, 1);
    // A click on the checked button of the page shown keeps it checked.
    QTest::mouseClick(w->pages().at(0).button, Qt::LeftButton);
    EXPECT_TRUE(w->pages().at(0).button->isChecked());
    EXPECT_EQ(alpha->refreshes, 4);
}

// A page of the books is loaded again by a visit only when something it
// reads changed since its last load; other pages on every visit.
TEST_F(MainWindowTest, APageOfTheBooksReloadsOnAVisitOnlyAfterAChange)
{
    TestSetup s = three_pages();
    s.pages[1].change_only = true;
    TestWindow* w = make(std::move(s));
    TestPage* alpha = w->test_page("Alpha");
    TestPage* beta = w->test_page("Beta");
    // Goes by way of Alpha because the rule is about coming back to a page. Each call also loads
    // Alpha once more, which the checks on alpha->refreshes count on.
    const auto visit_beta = [&] {
        w->select_page_by_label("Alpha");
        w->select_page_by_label("Beta");
    };
    visit_beta();
    EXPECT_EQ(beta->refreshes, 1) << "its first visit loads it";
    // Taken after the first visit. Of the two steps that follow, only visit_beta() passes through
    // Alpha, so exactly one more load is expected; selecting Beta while it is shown adds none.
    const int alpha_loads = alpha->refreshes;
    visit_beta();
    w->select_page_by_label("Beta"); // already shown
    EXPECT_EQ(beta->refreshes, 1);
    EXPECT_EQ(alpha->refreshes, alpha_loads + 1) << "a page of its own data reloads on every visit";

    const Database db = w->db();
    // TestPage reads no table, so the insert shows that a commit to the books is itself what
    // counts as a change, whichever row it touches.
    const QString insert = QStringLiteral("INSERT INTO companies (name) VALUES ('Other')");
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // The thread is joined inside its step, so its commit is complete before the visit that
    // follows. Without the join the visit could come first and find nothing new.
    const std::vector<Change> changes = {
        {"a write on the window's thread", [&] { Transaction tx(db); tx.execute(insert); tx.commit(); }},
        {"a worker's write on its own connection",
         [&] { std::thread([&] { Transaction tx(db); tx.execute(insert); tx.commit(); }).join(); }},
        {"the page's own input", [&] { beta->input->setText(QStringLiteral("March")); }},
        {"a preference", [&] { prefs().set(QStringLiteral("visit_test"), beta->refreshes); }},
    };
    // Each change is followed by two visits. The first must load exactly once more, and the second
    // must not, which shows that the change was used up and not seen again for ever.
    for (const Change& change : changes) {
        const int before = beta->refreshes;
        change.make();
        visit_beta();
        EXPECT_EQ(beta->refreshes, before + 1) << change.name;
        visit_beta();
        EXPECT_EQ(beta->refreshes, before + 1) << change.name << ", then nothing";
    }

    // A load after which the next visit loads again, and the one after not.
    const auto loads_again_once = [&](const char* why, const QString& input) {
        // A page that reloads only on change needs a reason to load, or the prepared failure or
        // commit would never run. The text must differ from the present one, since QLineEdit
        // reports no change for an equal text.
        beta->input->setText(input);
        visit_beta();
        // The load just made is the one that failed or was overtaken. If it was number 6, the next
        // visit must make it 7 and the visit after that must leave it at 7.
        const int loaded_at = beta->refreshes;
        visit_beta();
        EXPECT_EQ(beta->refreshes, loaded_at + 1) << why;
        visit_beta();
        EXPECT_EQ(beta->refreshes, loaded_at + 1) << why << ", then nothing";
    };
    beta->fail_next = true;
    loads_again_once("a load that failed", QStringLiteral("April"));
    // What the page shows may lack a commit that landed while it read.
    beta->during_load = [&] { std::thread([&] { Transaction tx(db); tx.execute(insert); tx.commit(); }).join(); };
    // The hook runs inside refresh() and joins its thread there, so the commit lands while the
    // page is still loading. A window that marked the page up to date as of the end of the load
    // would miss it.
    loads_again_once("a worker's commit during the load", QStringLiteral("May"));
}

// Counts the style changes of the widgets it watches.
class StyleChangeCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++changes[watched];
        // False lets the event go on to the button. Returning true would swallow it, and the
        // counting would alter what is being counted.
        return false;
    }
    QHash<QObject*, int> changes;
};

// A visit restyles only the entry that lost the page and the one that got
// it: restyling every entry cost more than most pages themselves.
TEST_F(MainWindowTest, AVisitRestylesOnlyTheTwoEntriesThatChanged)
{
    TestWindow* w = make();
    StyleChangeCounter counter;
    // Installed once the window is complete, so the styling done while it was built is not in the
    // counts.
    for (const PageEntry& e : w->pages())
        e.button->installEventFilter(&counter);
    NavButton* alpha = w->pages().at(0).button;
    NavButton* beta = w->pages().at(1).button;
    NavButton* gamma = w->pages().at(2).button;

    w->select_page_by_label("Beta");
    // Exactly one, not at least one: an entry styled twice in one visit fails here too.
    EXPECT_EQ(counter.changes.value(alpha), 1);
    EXPECT_EQ(counter.changes.value(beta), 1);
    EXPECT_EQ(counter.changes.value(gamma), 0);
    EXPECT_TRUE(beta->isChecked());
    EXPECT_FALSE(alpha->isChecked());
    EXPECT_TRUE(beta->styleSheet().contains(QStringLiteral("border-left")));
    EXPECT_FALSE(alpha->styleSheet().contains(QStringLiteral("border-left")));

    counter.changes.clear();
    w->select_page_by_label("Beta"); // the page shown again: nothing to restyle
    EXPECT_TRUE(counter.changes.isEmpty());
    EXPECT_TRUE(beta->isChecked());
}

TEST_F(MainWindowTest, IndicesAreClampedIntoTheRegistry)
{
    TestWindow* w = make();
    // With three pages -5 becomes 0 and 99 becomes 2. An index out of range is not an error.
    w->select_page(-5);
    EXPECT_EQ(w->current_index(), 0);
    w->select_page(99);
    EXPECT_EQ(w->current_index(), 2);
}

// ---- History and its triggers --------------------------------------------------------------

TEST_F(MainWindowTest, BackAndForwardThroughButtonsKeysAndMouse)
{
    TestWindow* w = make_shown();
    w->select_page_by_label("Beta");
    w->select_page_by_label("Gamma");
    EXPECT_TRUE(w->back_btn()->isEnabled());

    struct Step {
        std::function<void()> act;
        const char* shown;
        bool back_enabled;
        bool forward_enabled;
    };
    // The steps build on each other. From Gamma, with Alpha and Beta behind it, two steps back
    // reach Alpha; the third finds no history and must stay there. The rest go forward and back
    // again by key, button and mouse, checking both buttons' state each time.
    const Step steps[] = {
        {[&] { QTest::mouseClick(w->back_btn(), Qt::LeftButton); }, "Beta", true, true},
        {[&] { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); }, "Alpha", false, true},
        {[&] { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); }, "Alpha", false, true},
        {[&] { QTest::keyClick(w, Qt::Key_Right, Qt::AltModifier); }, "Beta", true, true},
        {[&] { QTest::mouseClick(w->forward_btn(), Qt::LeftButton); }, "Gamma", true, false},
        {[&] { QTest::mouseClick(w->stack()->currentWidget(), Qt::BackButton); }, "Beta", true, true},
        {[&] { QTest::mouseClick(w->stack()->currentWidget(), Qt::ForwardButton); }, "Gamma", true, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].act();
        EXPECT_EQ(current_label(*w), steps[i].shown);
        EXPECT_EQ(w->back_btn()->isEnabled(), steps[i].back_enabled);
        EXPECT_EQ(w->forward_btn()->isEnabled(), steps[i].forward_enabled);
    }
}

// ---- Shortcuts and calculator ------------------------------------------------------------

TEST_F(MainWindowTest, CtrlDigitsSelectRegistryPositions)
{
    TestSetup s = three_pages();
    s.pages.push_back({"Delta", "\U0001F4D6", ""});
    TestWindow* w = make_shown(s);
    const int expected[] = {0, 1, 2, 3, 3, 3, 3, 3, 3}; // beyond the last page: the last page
    for (int digit = 1; digit <= 9; ++digit) {
        // Starting from the first page each time means that, for digits 2 to 9, a key that does
        // nothing is noticed and is not covered by the page left from the digit before.
        w->select_page(0, false);
        // The digit keys have consecutive codes in Qt, so adding the digit to Key_0 gives Key_1 to
        // Key_9.
        QTest::keyClick(w, Qt::Key(Qt::Key_0 + digit), Qt::ControlModifier);
        EXPECT_EQ(w->current_index(), expected[digit - 1]) << "Ctrl+" << digit;
    }
    // Counts every QShortcut below the window, those of its pages included. Whoever adds or
    // removes one has to change this number.
    EXPECT_EQ(w->findChildren<QShortcut*>().size(), 14);
}

TEST_F(MainWindowTest, CtrlQAndTheMenuKeyOpenOneLauncher)
{
    TestSetup s = three_pages();
    s.launcher = true;
    TestWindow* w = make_shown(s);
    EXPECT_FALSE(w->menu_btn()->isHidden());
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Menu);
    QTest::mouseClick(w->menu_btn(), Qt::LeftButton);
    // Asked for after the three triggers, so that they had to bring the launcher about themselves.
    // The build count of 1 shows that this call returned the same one.
    auto* launcher = dynamic_cast<TestLauncher*>(w->ensure_launcher());
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->opens, 3);
    EXPECT_EQ(w->launcher_builds, 1);
    EXPECT_TRUE(w->isVisible()); // Ctrl+Q never quits
}

TEST_F(MainWindowTest, AltCShowsTheCalculatorWhichPastesIntoTheFocusedAmount)
{
    TestSetup s = three_pages();
    s.pages.push_back({"Amounts", "\u270F", "", false, true});
    TestWindow* w = make_shown(s);
    w->select_page_by_label("Amounts");
    TestPage* page = w->test_page("Amounts");
    // Both fields get the focus in turn, the second one first. The paste must then go to the field
    // focused last, and a window that kept the first it ever saw would fill the wrong one.
    page->second->setFocus();
    ASSERT_EVENTUALLY(page->second->hasFocus());
    page->first->setFocus();
    ASSERT_EVENTUALLY(page->first->hasFocus());

    // Sent to the field and not to the window, because the shortcut has to work while the user is
    // typing an amount.
    QTest::keyClick(page->first, Qt::Key_C, Qt::AltModifier);
    CalculatorWidget* calc = w->calculator();
    ASSERT_TRUE(calc->isVisible());
    // The expected place is worked out by the same function the product uses, from the sidebar's
    // top right corner in screen coordinates, so it holds for any screen size.
    const QPoint anchor = w->sidebar()->mapToGlobal(w->sidebar()->rect().topRight());
    EXPECT_EQ(calc->pos(), calculator_position(anchor, calc->size(),
                                               QGuiApplication::primaryScreen()->availableGeometry()));

    // 7 times 8 gives the 56.0 expected in the first field below.
    for (const char* key : {"7", "\u00D7", "8", "="})
        calc->on_btn(QString::fromUtf8(key));
    // The paste button is found by its text. If the text changes, nothing is clicked and the check
    // for 56.0 fails.
    for (QPushButton* b : calc->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("\u2B06  Paste to amount field"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(page->first->value(), 56.0);
    EXPECT_EQ(page->second->value(), 0.0);

    // The sidebar button shows it again, placed afresh.
    calc->move(0, 0);
    QTest::mouseClick(w->calc_btn(), Qt::LeftButton);
    EXPECT_TRUE(calc->isVisible());
    // The calculator was dragged to the corner just before. Showing it again must place it anew
    // and not leave it where it was.
    EXPECT_NE(calc->pos(), QPoint(0, 0));
}

// ---- Theme ---------------------------------------------------------------------------------

QColor window_pixel(QWidget* w, QPoint at)
{
    // The point is in image pixels. They match widget coordinates only at a device pixel ratio of
    // 1.
    const QImage img = w->grab().toImage();
    return img.pixelColor(at);
}

TEST_F(MainWindowTest, ThemeSwitchReskinsChromeAndStoresTheMode)
{
    TestWindow* w = make_shown();
    w->select_page(1);
    QPushButton light_btn, dark_btn;
    // A button that is not checkable ignores setChecked(), so without this the checks on both
    // buttons could not tell the modes apart.
    light_btn.setCheckable(true);
    dark_btn.setCheckable(true);
    w->set_theme_buttons(&light_btn, &dark_btn);
    // A point near the bottom edge, well below the three entries, so it shows bare sidebar
    // background.
    const QColor light_sidebar = window_pixel(w->nav_host(), {5, w->nav_host()->height() - 5});
    EXPECT_EQ(light_sidebar, QColor(theme::THEME_LIGHT().value("bg_sidebar")));

    QTest::mouseClick(w->theme_btn(), Qt::LeftButton);

    EXPECT_EQ(theme::get_theme_mode(), "dark");
    EXPECT_EQ(config::current_theme_mode(), "dark");
    EXPECT_EQ(qApp->styleSheet(), theme::get_stylesheet());
    EXPECT_EQ(w->theme_btn()->text(), QStringLiteral("  \u2600   Light Mode"));
    EXPECT_TRUE(dark_btn.isChecked());
    EXPECT_FALSE(light_btn.isChecked());
    // A window left with updates switched off would stop repainting, so they must be on again when
    // the switch ends.
    EXPECT_TRUE(w->updatesEnabled());

    const theme::Palette& dark = theme::THEME_DARK();
    // These widgets carry stylesheets of their own with the colours written into them. A new
    // application stylesheet does not change those, so each has to be written again for the new
    // palette.
    EXPECT_TRUE(w->nav_scroll()->styleSheet().contains(dark.value("bg_sidebar")));
    EXPECT_TRUE(w->setup_btn()->styleSheet().contains(dark.value("text_secondary")));
    EXPECT_TRUE(w->version_label()->styleSheet().contains(dark.value("text_dim")));
    EXPECT_TRUE(w->back_btn()->styleSheet().contains(dark.value("border")));
    EXPECT_TRUE(w->crumb_label()->styleSheet().contains(dark.value("text_secondary")));
    // Only the page shown is painted active, in the new accent.
    for (size_t i = 0; i < w->pages().size(); ++i) {
        const NavButton* b = w->pages()[i].button;
        EXPECT_EQ(b->text_label()->styleSheet().contains("font-weight: bold"), i == 1) << i;
        EXPECT_EQ(b->styleSheet().contains(dark.value("accent_dim")), i == 1) << i;
    }
    // What the user sees: the sidebar's background and the active button's bar.
    EXPECT_EQ(window_pixel(w->nav_host(), {5, w->nav_host()->height() - 5}), QColor(dark.value("bg_sidebar")));
    NavButton* active = w->pages()[1].button;
    // One pixel from the left edge falls on the active entry's bar. The next check looks at the
    // middle near the top, clear of icon and text, and so sees the entry's background.
    EXPECT_EQ(window_pixel(active, {1, active->height() / 2}), QColor(dark.value("accent")));
    EXPECT_EQ(window_pixel(active, {active->width() / 2, 2}), QColor(dark.value("accent_dim")));

    // The Settings page's own buttons go the same one way.
    w->set_theme("light");
    EXPECT_TRUE(light_btn.isChecked());
    EXPECT_FALSE(dark_btn.isChecked());
    EXPECT_EQ(w->theme_btn()->text(), QStringLiteral("  \U0001F319   Dark Mode"));
    EXPECT_EQ(window_pixel(active, {1, active->height() / 2}), QColor(theme::THEME_LIGHT().value("accent")));
}

TEST_F(MainWindowTest, UnchangedOrInvalidModesDoNothing)
{
    TestWindow* w = make();
    const QString sheet = qApp->styleSheet();
    // "light" is the mode already set, and the others are not modes, since names must match in
    // exact lower case. In each case nothing may be stored, not even the mode in force.
    for (const char* mode : {"light", "Dark", "DARK", "", "blue"}) {
        SCOPED_TRACE(mode);
        w->set_theme(QString::fromUtf8(mode));
        EXPECT_EQ(theme::get_theme_mode(), "light");
        EXPECT_FALSE(prefs().contains(config::THEME_MODE_KEY));
        EXPECT_EQ(qApp->styleSheet(), sheet);
    }
}

// ---- Navigation modes -----------------------------------------------------------------------

TEST_F(MainWindowTest, NavigationModeDecidesWhetherTheRailShows)
{
    const struct {
        QJsonValue nav_mode;
        QJsonValue hidden;
        bool launcher;
        bool rail_shown;
    } cases[] = {
        {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Undefined), true, false}, // default: launcher
        {QJsonValue("launcher"), QJsonValue(false), true, false},
        {QJsonValue("launcher"), QJsonValue(false), false, true}, // no launcher built: the rail stays
        {QJsonValue("sidebar"), QJsonValue(false), true, true},
        {QJsonValue("sidebar"), QJsonValue(true), true, false},
        {QJsonValue("tiles"), QJsonValue(false), true, true}, // anything else is the sidebar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nav_mode.toString().toStdString() + (c.launcher ? " with launcher" : ""));
        // Both keys are removed first, because preferences outlast the window and an Undefined
        // case would otherwise inherit the values of the case before it.
        prefs().remove("nav_mode");
        prefs().remove("sidebar_hidden");
        if (!c.nav_mode.isUndefined())
            prefs().set("nav_mode", c.nav_mode);
        if (!c.hidden.isUndefined())
            prefs().set("sidebar_hidden", c.hidden);
        TestSetup s = three_pages();
        s.launcher = c.launcher;
        TestWindow* w = make(s);
        // The window is never shown here, so isVisible() would be false for every child.
        // isHidden() tells whether the rail itself was hidden on purpose.
        EXPECT_EQ(!w->sidebar()->isHidden(), c.rail_shown);
        EXPECT_EQ(w->launcher_builds, 0); // applying a mode opens nothing
        delete w;
    }
}

TEST_F(MainWindowTest, ToggleRemembersTheRailAndAModeChoiceAppliesAtOnce)
{
    prefs().set("nav_mode", "sidebar");
    prefs().set("sidebar_hidden", true);
    TestSetup s = three_pages();
    s.launcher = true;
    TestWindow* w = make_shown(s);
    EXPECT_FALSE(w->sidebar()->isVisible());

    QTest::mouseClick(w->sidebar_toggle_btn(), Qt::LeftButton);
    EXPECT_TRUE(w->sidebar()->isVisible());
    // The preference is written on the click itself and not when the window closes, so it is
    // checked after each one.
    EXPECT_EQ(prefs().get("sidebar_hidden"), QJsonValue(false));
    QTest::mouseClick(w->sidebar_toggle_btn(), Qt::LeftButton);
    EXPECT_FALSE(w->sidebar()->isVisible());
    EXPECT_EQ(prefs().get("sidebar_hidden"), QJsonValue(true));

    // The Settings card stores sidebar (and not hidden), then asks to apply.
    prefs().set("sidebar_hidden", false);
    w->apply_nav_mode();
    EXPECT_TRUE(w->sidebar()->isVisible());
    prefs().set("nav_mode", "launcher");
    w->apply_nav_mode();
    EXPECT_FALSE(w->sidebar()->isVisible());
    // Launcher mode hid the rail without touching this key. Going back to sidebar mode therefore
    // finds the rail as the user left it there.
    EXPECT_EQ(prefs().get("sidebar_hidden"), QJsonValue(false));
}

// In the default launcher mode the rail's toggle is remembered: a rail shown
// (or hidden again) stays so at the next start.
TEST_F(MainWindowTest, TheRailsToggleBesideTheLauncherHoldsAcrossARestart)
{
    prefs().remove("nav_mode");
    prefs().remove("sidebar_hidden");
    TestSetup s = three_pages();
    s.launcher = true;
    TestWindow* w = make_shown(s);
    EXPECT_FALSE(w->sidebar()->isVisible()); // first start: the launcher alone
    // Each pass clicks once and then restarts the window. Ending on true matters: the sidebar
    // check after the loop then starts with the launcher's rail shown, and proves that the two
    // modes do not share a state.
    for (const bool shown : {true, false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        QTest::mouseClick(w->sidebar_toggle_btn(), Qt::LeftButton);
        EXPECT_EQ(w->sidebar()->isVisible(), shown);
        EXPECT_EQ(prefs().get("launcher_sidebar_shown"), QJsonValue(shown));
        // The old window goes before the new one is built, which makes it a restart and not a
        // second window reading the same preferences.
        delete w;
        w = make_shown(s);
        EXPECT_EQ(w->nav_mode(), QStringLiteral("launcher"));
        EXPECT_EQ(w->sidebar()->isVisible(), shown);
    }
    // The sidebar mode keeps its own state.
    prefs().set("nav_mode", "sidebar");
    prefs().set("sidebar_hidden", true);
    w->apply_nav_mode();
    EXPECT_FALSE(w->sidebar()->isVisible());
}

// ---- Company switch ---------------------------------------------------------------------------

TEST_F(MainWindowTest, SwitchLeavesOneWindowAndStopsTheOldOnesTimers)
{
    TestWindow* first = make_shown();
    first->select_page(2);
    EXPECT_EQ(active_timers(first), 3);
    // A page's job that stops when asked; its result must never arrive.
    bool delivered = false;
    // The job loops on its worker until it is asked to stop, looking every 2 ms. It does return a
    // result, which is what makes the later check for a dropped delivery mean something.
    const Job polite = first->jobs().run(
        first, "the import",
        [](const CancelToken& token) {
            while (!token.cancelled())
                QThread::msleep(2);
            return true;
        },
        [&delivered](const JobOutcome<bool>&) { delivered = true; });
    int picks = 0;
    first->set_company_picker([&](MainWindow&) -> std::optional<CompanyContext> {
        ++picks;
        return make_company(QStringLiteral("Blue Ridge"));
    });
    EXPECT_FALSE(first->switch_btn()->isHidden());
    // A QPointer turns null when its object is deleted, so the test can tell a retired window from
    // a destroyed one without touching freed memory.
    QPointer<MainWindow> old = first;

    QTest::mouseClick(first->switch_btn(), Qt::LeftButton);

    EXPECT_EQ(picks, 1);
    // Already finished when the click returns: the switch waits for the worker and does not leave
    // it running against the old company.
    EXPECT_FALSE(polite.running());
    ASSERT_TRUE(old); // deleted once the event loop comes round
    EXPECT_EQ(active_timers(old), 0);
    EXPECT_FALSE(old->isVisible());
    // The old window still exists until the event loop deletes it, so its shortcuts must be off in
    // the meantime.
    for (QShortcut* sc : old->findChildren<QShortcut*>())
        EXPECT_FALSE(sc->isEnabled());

    // The old window is still there before this call and gone after it, so the call has to stay
    // below the checks that use old.
    const QList<MainWindow*> live = live_main_windows();
    EXPECT_FALSE(old);
    ASSERT_EQ(live.size(), 1);
    MainWindow* now = live.front();
    EXPECT_EQ(now->company_name(), "Blue Ridge");
    EXPECT_TRUE(now->isVisible());
    EXPECT_TRUE(now->windowTitle().endsWith(QStringLiteral("\u2014 Blue Ridge")));
    EXPECT_EQ(active_timers(now), 3);
    // The old window had visited Gamma. Its page indices must not carry over into the new
    // company's history.
    EXPECT_TRUE(now->history().back_entries().isEmpty());
    EXPECT_FALSE(delivered) << "a result after the switch is dropped";
    EXPECT_FALSE(now->switch_btn()->isHidden()); // the picker goes along
    ASSERT_EVENTUALLY_EQ(now->all_co_label()->text(), QStringLiteral("All companies: 2 co \u00B7 0 vouchers"));
}

TEST_F(MainWindowTest, CancelledPickerChangesNothing)
{
    TestWindow* w = make_shown();
    w->select_page(1);
    // An empty optional is how a picker says that the user cancelled.
    w->set_company_picker([](MainWindow&) { return std::optional<CompanyContext>(); });
    w->change_company();
    const QList<MainWindow*> live = live_main_windows();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.front(), w);
    EXPECT_EQ(w->current_index(), 1);
    // Still 3, so no timer was stopped on the strength of a picker that had not yet chosen a
    // company.
    EXPECT_EQ(active_timers(w), 3);
    EXPECT_TRUE(w->warnings.isEmpty());
}

TEST_F(MainWindowTest, SwitchIsRefusedWhileAWorkerWillNotStop)
{
    TestWindow* w = make_shown();
    // Written by the test and read by the worker thread at the same time, hence atomic.
    std::atomic<bool> release{false};
    // This worker never looks at its token, so cancelling has no effect on it. The name given here
    // is the one the warning quotes.
    const Job stubborn = w->jobs().run(
        w, "the bank import",
        [&release](const CancelToken&) {
            while (!release)
                QThread::msleep(2);
            return true;
        },
        [](const JobOutcome<bool>&) {});
    // Shortens the wait for the worker, so that the refusal comes after about a tenth of a second.
    w->set_worker_stop_bound(100ms);
    w->set_company_picker([](MainWindow&) -> std::optional<CompanyContext> {
        return make_company(QStringLiteral("Blue Ridge"));
    });

    w->change_company();
    EXPECT_EQ(w->warnings, QStringList({"The company cannot be switched while the bank import is still running. "
                                        "Wait for it to finish, then try again."}));
    QList<MainWindow*> live = live_main_windows();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.front(), w);
    EXPECT_TRUE(w->isVisible());
    // A refused switch must leave a working window behind: the timers are running, and the same
    // window can switch later.
    EXPECT_EQ(active_timers(w), 3);
    // The direct call reports the refusal as a UserError, while change_company() above turned it
    // into a warning for the user.
    EXPECT_THROW(w->switch_company(make_company(QStringLiteral("Red Oak"))), UserError);

    // The worker holds a reference to this local and would loop for ever without it. Waiting for
    // the job as well makes sure that the second attempt meets no running worker.
    release = true;
    stubborn.wait();
    w->change_company();
    live = live_main_windows();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.front()->company_name(), "Blue Ridge");
}

// ---- Engine page table and drill-downs ----------------------------------------------------------

std::vector<engine_pages::Entry> drill_table()
{
    std::vector<engine_pages::Entry> t = engine_pages::rows();
    for (engine_pages::Entry& r : t) {
        // Rows are matched by label and keep their place and section in the table. A row that is
        // renamed falls through to the last branch and loses its page, which the test of the order
        // would show.
        if (r.label == "Home" || r.label == "Day Book" || r.label == "Settings")
            r.make = [label = r.label](MainWindow&) -> QWidget* { return new TestPage(label); };
        else if (r.label == "Post Voucher")
            r.make = [](MainWindow& w) -> QWidget* {
                // The factory itself has to hand the form to the window: building the page is not
                // enough for voucher_page() and the drill-downs to know it.
                auto* form = new FakeVoucherForm();
                w.set_voucher_page(form);
                return form;
            };
        else if (r.label == "Ledger Account")
            r.make = [](MainWindow&) -> QWidget* { return new FakeLedgerView(); };
        else if (r.label == "Backup & Restore")
            r.make = [](MainWindow&) -> QWidget* { return new QLabel("Backup"); };
        else
            r.make = nullptr;
    }
    return t;
}

TestSetup drill_setup()
{
    TestSetup s;
    s.table = drill_table();
    s.pages = {{"Extra", "\U0001F4D6", "SOCIETY"}};
    return s;
}

TEST_F(MainWindowTest, EngineTableRegistersHomeFirstAndItsRowsInOrder)
{
    TestWindow* w = make_shown(drill_setup());
    QStringList labels;
    for (const PageEntry& e : w->pages())
        labels << e.label;
    EXPECT_EQ(labels, QStringList({"Home", "Post Voucher", "Day Book", "Ledger Account", "Backup & Restore",
                                   "Settings", "Extra"}));
    EXPECT_EQ(w->current_index(), 0);
    EXPECT_TRUE(w->pages()[0].button->isHidden());
    // Home is in the list although its button is hidden, because a hidden widget keeps its place
    // in the layout.
    EXPECT_EQ(labels_in_container(*w), "Home, Post Voucher, Day Book, [REPORTS], Ledger Account, [DATA], "
                                       "Backup & Restore, [SETTINGS], Settings, [SOCIETY], Extra");
    // The logo leads home, through the window's own look-up.
    w->select_page(3);
    QTest::mouseClick(w->logo_label(), Qt::RightButton);
    // A right click must not navigate, so the ledger page at index 3 is still shown.
    EXPECT_EQ(w->current_index(), 3);
    QTest::mouseClick(w->logo_label(), Qt::LeftButton);
    EXPECT_EQ(current_label(*w), "Home");
    EXPECT_TRUE(w->navigate_to_settings());
    EXPECT_EQ(current_label(*w), "Settings");
}

TEST_F(MainWindowTest, ProductWindowRegistersNoEngineHome)
{
    TestSetup s = drill_setup();
    s.engine_home = false;
    TestWindow* w = make(s);
    EXPECT_EQ(w->pages().front().label, "Post Voucher");
    // -1 means that the label is not registered. The first page of this window is Post Voucher,
    // not an empty place kept for Home.
    EXPECT_EQ(w->page_index("Home"), -1);
    EXPECT_FALSE(w->select_page_by_label("Home"));
}

TEST_F(MainWindowTest, TablePagesAreBuiltOnTheirFirstVisitOnce)
{
    // The factories write into this list by reference and may run at any visit, so it is declared
    // before the window and lives as long as the test.
    QStringList built;
    TestSetup s = drill_setup();
    for (engine_pages::Entry& r : *s.table) {
        if (r.label == "Day Book" || r.label == "Settings")
            r.make = [&built, label = r.label](MainWindow&) -> QWidget* {
                built << label;
                return new TestPage(label);
            };
    }
    TestWindow* w = make_shown(s);
    EXPECT_TRUE(built.isEmpty());
    // The entry is registered with its label and button but with a null widget until the first
    // visit. Code that walks pages() must expect that.
    EXPECT_EQ(w->pages()[size_t(w->page_index("Day Book"))].widget, nullptr);

    // A visit builds, refreshes and shows the page; later visits reuse it.
    for (int visit = 0; visit < 2; ++visit) {
        ASSERT_TRUE(w->select_page_by_label("Day Book"));
        EXPECT_EQ(current_label(*w), "Day Book");
        EXPECT_EQ(w->stack()->currentWidget(), w->test_page("Day Book"));
        EXPECT_EQ(w->test_page("Day Book")->refreshes, visit + 1);
    }
    // A look-up by label builds too.
    ASSERT_NE(w->test_page("Settings"), nullptr);
    // Two visits and several look-ups of Day Book leave one entry for it, so its factory ran once.
    EXPECT_EQ(built, QStringList({"Day Book", "Settings"}));
    // The drill-downs reach a voucher form nobody has visited.
    EXPECT_NE(dynamic_cast<FakeVoucherForm*>(w->voucher_page()), nullptr);
}

TEST_F(MainWindowTest, APageLoadedWhileBuiltIsNotReloadedByThatVisit)
{
    TestSetup s = drill_setup();
    for (engine_pages::Entry& r : *s.table) {
        if (r.label == "Day Book")
            r.make = [](MainWindow&) -> QWidget* { return new TestPage(QStringLiteral("Day Book"), false, true); };
        if (r.label == "Settings")
            r.make = [](MainWindow&) -> QWidget* { return new TestPage(QStringLiteral("Settings"), false, true); };
    }
    TestWindow* w = make_shown(s);
    // The visit that builds it finds it loaded; every later visit reloads.
    for (int visit = 0; visit < 3; ++visit) {
        ASSERT_TRUE(w->select_page_by_label("Day Book"));
        EXPECT_EQ(w->stack()->currentWidget(), w->test_page("Day Book"));
        // The counts run 0, 1, 2. The building visit adds nothing because the page says it is
        // loaded, and from then on it behaves like any other page.
        EXPECT_EQ(w->test_page("Day Book")->refreshes, visit) << visit;
    }
    // Built earlier by a look-up, it was loaded then: its first visit reloads.
    ASSERT_NE(w->test_page("Settings"), nullptr);
    ASSERT_TRUE(w->select_page_by_label("Settings"));
    EXPECT_EQ(w->test_page("Settings")->refreshes, 1);
}

TEST_F(MainWindowTest, PageThatCannotBeBuiltFailsOnlyItsVisit)
{
    QStringList errors;
    TestSetup s = drill_setup();
    for (engine_pages::Entry& r : *s.table) {
        if (r.label == "Day Book")
            r.make = [](MainWindow&) -> QWidget* { throw std::runtime_error("no day book today"); };
        if (r.label == "Backup & Restore")
            r.make = [](MainWindow&) -> QWidget* { return nullptr; };
    }
    s.startup_errors = &errors;
    TestWindow* w = make_shown(s);
    // Both broken factories are in the table by now, yet start-up reports nothing: they run only
    // when their page is visited.
    EXPECT_TRUE(errors.isEmpty());
    const struct {
        const char* label;
        const char* warning;
    } cases[] = {
        {"Day Book", "The page \"Day Book\" could not be opened:\n\nno day book today"},
        {"Backup & Restore", "The page \"Backup & Restore\" could not be opened:\n\nthe page \"Backup & Restore\" "
                             "was not built"},
    };
    for (const auto& c : cases) {
        // The cases share one window, so the warning of the case before has to go first.
        w->warnings.clear();
        w->select_page_by_label("Settings");
        const int before = w->current_index();
        w->select_page_by_label(c.label);
        // Exactly one warning for each attempt. An exception's own text is quoted after a blank
        // line, and a factory that returns null gets a text made for it.
        EXPECT_EQ(w->warnings, QStringList({c.warning})) << c.label;
        // The window stays where it was, and the history has no visit of it.
        EXPECT_EQ(w->current_index(), before) << c.label;
        // Had the failed visit been recorded, a step back could lead to a page that has no widget.
        w->go_back();
        EXPECT_NE(current_label(*w), c.label);
    }
}

TEST_F(MainWindowTest, VoucherDrillDownsReturnToTheirOrigin)
{
    TestWindow* w = make(drill_setup());
    // Asking for the form builds it without visiting it, so the current page and the history stay
    // as they were.
    auto* form = dynamic_cast<FakeVoucherForm*>(w->voucher_page());
    ASSERT_NE(form, nullptr);
    w->select_page_by_label("Day Book");
    const int day_book = w->current_index();

    // A voucher the form refuses: nothing moves, nothing is remembered.
    form->loads = false;
    w->open_voucher_for_edit(41);
    EXPECT_EQ(form->loaded, QList<qint64>({41}));
    EXPECT_EQ(w->current_index(), day_book);
    // An optional, and empty here: a refused voucher leaves no place to return to.
    EXPECT_FALSE(w->voucher_origin());

    form->loads = true;
    w->open_voucher_for_edit(42);
    EXPECT_EQ(current_label(*w), "Post Voucher");
    EXPECT_EQ(w->voucher_origin(), day_book);
    w->return_from_voucher_edit();
    EXPECT_EQ(w->current_index(), day_book);
    EXPECT_FALSE(w->voucher_origin());
    w->return_from_voucher_edit(); // nothing pending
    EXPECT_EQ(w->current_index(), day_book);

    // Create mode from Home (index 0 is an origin like any other).
    w->select_page(0);
    bool called = false;
    w->open_voucher_for_create({.voucher_type = "PAYMENT", .party_amount = 250.0},
                               [&](const PostedVoucher&) { called = true; }, "Statement line 3");
    EXPECT_EQ(form->prefill.voucher_type, "PAYMENT");
    EXPECT_EQ(form->banner, "Statement line 3");
    // The window must pass the caller's callback on to the form. The form is then made to report a
    // posting, with an empty voucher, to see it reach the caller.
    ASSERT_TRUE(form->callback);
    form->callback(PostedVoucher{});
    EXPECT_TRUE(called);
    // The optional holds 0, which counts as set. Testing the index itself for truth would take
    // Home for "no origin".
    EXPECT_EQ(w->voucher_origin(), 0);
    // A second open replaces the origin.
    w->select_page_by_label("Settings");
    w->open_voucher_for_create({});
    // The return to Home was still pending when this was opened. The new origin takes its place
    // and is not stacked on top, so the one return below goes to Settings.
    EXPECT_EQ(w->voucher_origin(), w->page_index("Settings"));
    w->return_from_voucher_edit();
    EXPECT_EQ(current_label(*w), "Settings");
}

TEST_F(MainWindowTest, PostedVoucherFillsTheCrumb)
{
    TestWindow* w = make(drill_setup());
    // The signal is sent by hand, so the crumb is tested without a voucher in the books.
    Q_EMIT w->voucher_page()->voucher_posted("PMT/2024-25/00012", "PAYMENT", 1500.0);
    EXPECT_EQ(w->crumb_label()->text(), QStringLiteral("  \u2713  PMT/2024-25/00012  posted  |  ") +
                                            fmt_money(1500.0) + QStringLiteral("  |  Green Park"));
    // The amount is checked a second time with its digits written out, since the check above would
    // follow along if fmt_money() changed its grouping or decimals.
    EXPECT_TRUE(w->crumb_label()->text().contains(in_currency(QStringLiteral("\u00A4 1,500.00"))));
    // The next page switch writes the page's own crumb again.
    w->select_page(2);
    EXPECT_EQ(w->crumb_label()->text(), QStringLiteral("  Green Park  |  \U0001F4CB  Day Book"));
}

TEST_F(MainWindowTest, LedgerDrillDownSetsThePeriodThenShowsTheAccount)
{
    TestWindow* w = make(drill_setup());
    auto* view = dynamic_cast<FakeLedgerView*>(w->page_widget("Ledger Account"));
    ASSERT_NE(view, nullptr);
    w->select_page_by_label("Day Book");

    w->open_ledger_account("Current Assets", "2024-04-01", "2024-09-30"); // a group heading
    EXPECT_EQ(current_label(*w), "Day Book");
    // Not one call was made, neither dates nor refresh. The account is looked up before the period
    // is set, so a refused name cannot leave the ledger page with a changed period.
    EXPECT_TRUE(view->calls.isEmpty());

    w->open_ledger_account("Cash", QString(), "2024-09-30");
    EXPECT_EQ(current_label(*w), "Ledger Account");
    EXPECT_EQ(view->to, QDate(2024, 9, 30));
    // The start date was passed empty and the view keeps its own. An empty string means "leave
    // it", not an invalid date.
    EXPECT_EQ(view->from, QDate(2024, 4, 1));
    // End date before start date, then the one load: the visit's.
    w->select_page(0);
    view->calls.clear();
    w->open_ledger_account(" Cash ", "2024-05-01", "2024-05-31");
    EXPECT_EQ(view->calls, QStringList({"to", "from", "refresh"}));
    EXPECT_EQ(view->from, QDate(2024, 5, 1));
}

// ---- Permissions -----------------------------------------------------------------------------

TEST_F(MainWindowTest, DataChangingActionsFollowThePermissions)
{
    TestSetup s = drill_setup();
    s.wizard = true;
    // The two denials cover different actions: the setup wizard and the editing of a voucher.
    s.denied = {permissions::EDIT_SETTINGS, permissions::EDIT_ACCOUNTS};
    TestWindow* w = make(s);
    EXPECT_TRUE(w->setup_btn()->isHidden());
    w->open_setup_wizard();
    // Hiding the button is not enough. The slot can also be reached by a direct call, so it has to
    // check the permission itself.
    EXPECT_EQ(w->wizard_runs, 0);
    w->open_voucher_for_edit(7);
    EXPECT_TRUE(dynamic_cast<FakeVoucherForm*>(w->voucher_page())->loaded.isEmpty());
    // Two refused actions leave one warning between them, so one of the two is refused without a
    // word.
    EXPECT_EQ(w->warnings.size(), 1);
    EXPECT_EQ(w->current_index(), 0);

    TestSetup allowed = drill_setup();
    allowed.wizard = true;
    TestWindow* w2 = make(allowed, QStringLiteral("Blue Ridge"));
    // The same setup without denials shows the button, which proves that the permission hid it and
    // not the setup.
    EXPECT_FALSE(w2->setup_btn()->isHidden());
}

// ---- Start-up prompts --------------------------------------------------------------------------

TEST_F(MainWindowTest, StartupTimersRunWizardThenBackupThenUpdateCheck)
{
    QStringList events;
    TestSetup s = drill_setup();
    s.wizard = true;
    s.last_backup = QString(); // never backed up, a month after it was made
    s.events = &events;
    TestWindow* w = make(s);
    // Done between creation and showing, so the company already counts as old when the start-up
    // prompts look at its age.
    age_company(w->db(), w->company_id());
    show_and_wait(w);
    // Waits for the number of events first and compares the order afterwards. Comparing at once
    // would fail while the later prompts are still to come.
    ASSERT_EVENTUALLY_EQ(events.size(), 3);
    EXPECT_EQ(events, QStringList({"wizard", "backup", "update"}));
    EXPECT_EQ(w->wizard_slug, "green_park");
    EXPECT_EQ(w->questions, QStringList({"Backup Reminder | You have never backed up this company.\n\n"
                                         "Would you like to back up now?"}));
    EXPECT_EQ(current_label(*w), "Backup & Restore");
}

TEST_F(MainWindowTest, BackupReminderAsksOnlyWhenDue)
{
    const struct {
        std::optional<QString> last;
        QJsonValue threshold;
        bool answer;
        const char* question;
        const char* shown;
    } cases[] = {
        {std::nullopt, QJsonValue(QJsonValue::Undefined), true, nullptr, "Home"}, // no backup service
        {QString(QDate::currentDate().addDays(-9).toString(Qt::ISODate) + "T10:00:00"), QJsonValue(QJsonValue::Undefined),
         true, "Your last backup was 9 day(s) ago.", "Backup & Restore"},
        {QString(QDate::currentDate().addDays(-6).toString(Qt::ISODate) + "T10:00:00"), QJsonValue(QJsonValue::Undefined),
         true, nullptr, "Home"},
        // 0 is "Don't remind me".
        {QString(QDate::currentDate().addDays(-30).toString(Qt::ISODate) + "T08:00:00"), QJsonValue(0), true, nullptr,
         "Home"},
        {QString(), QJsonValue(QJsonValue::Undefined), false, "You have never backed up this company.", "Home"},
    };
    // With the preference removed, 9 days lead to a question and 6 do not, so the default limit
    // lies from 7 to 9 days. A stored 0 keeps quiet even after 30 days.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question ? c.question : "no question");
        prefs().remove("backup_reminder_days");
        if (!c.threshold.isUndefined())
            prefs().set("backup_reminder_days", c.threshold);
        TestSetup s = drill_setup();
        s.last_backup = c.last;
        s.answer_yes = c.answer;
        TestWindow* w = make(s);
        // Needed for the row that was never backed up: there the company's own age decides whether
        // a reminder is due.
        age_company(w->db(), w->company_id());
        w->check_backup_reminder();
        if (c.question) {
            // An ASSERT, because front() on an empty list would crash instead of failing the test.
            ASSERT_EQ(w->questions.size(), 1);
            EXPECT_EQ(w->questions.front(), QStringLiteral("Backup Reminder | ") + QString::fromUtf8(c.question) +
                                                QStringLiteral("\n\nWould you like to back up now?"));
        } else {
            EXPECT_TRUE(w->questions.isEmpty());
        }
        // Only a question answered with yes leads to the backup page. The last row is asked,
        // answers no and stays on Home.
        EXPECT_EQ(current_label(*w), c.shown);
        delete w;
    }
}

TEST_F(MainWindowTest, WizardRunsUntilDoneAndItsChoicesApplyAtOnce)
{
    TestSetup s = three_pages();
    s.wizard = true;
    s.launcher = true;
    s.wizard_action = [] {
        // What the wizard's pages store and apply themselves.
        theme::set_theme_mode("dark");
        qApp->setStyleSheet(theme::get_stylesheet());
        prefs().set("nav_mode", "launcher");
        prefs().set("setup_wizard_done", true);
    };
    // Starts in the opposite mode to the one the wizard picks, so that the change of the rail can
    // be seen.
    prefs().set("nav_mode", "sidebar");
    prefs().set("setup_wizard_done", false);
    TestWindow* w = make_shown(s);
    EXPECT_TRUE(w->sidebar()->isVisible());

    w->maybe_setup_wizard();
    EXPECT_EQ(w->wizard_runs, 1);
    // The wizard changed the theme without going through set_theme(). The window therefore has to
    // read the mode again when the wizard closes, or its own widgets would keep the light colours.
    EXPECT_EQ(w->theme_btn()->text(), QStringLiteral("  \u2600   Light Mode"));
    EXPECT_TRUE(w->pages()[0].button->styleSheet().contains(theme::THEME_DARK().value("accent_dim")));
    EXPECT_TRUE(w->nav_host()->styleSheet().contains(theme::THEME_DARK().value("bg_sidebar")));
    EXPECT_FALSE(w->sidebar()->isVisible());

    // The wizard stored setup_wizard_done, so this automatic run does nothing. The button below is
    // the user's own wish and ignores the flag.
    w->maybe_setup_wizard(); // done now
    EXPECT_EQ(w->wizard_runs, 1);
    w->setup_btn()->click(); // the button runs it anyway
    EXPECT_EQ(w->wizard_runs, 2);
}

// ---- All-companies total and screenshots -----------------------------------------------------

TEST_F(MainWindowTest, AllCompaniesTotalArrivesFromTheWorker)
{
    make_company(QStringLiteral("Blue Ridge"));
    QFile store(QDir(paths::companies_dir()).filePath("store.db"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly)); // not a company file: not counted
    store.close();
    TestWindow* w = make();
    ASSERT_EVENTUALLY_EQ(w->all_co_label()->text(), QStringLiteral("All companies: 2 co \u00B7 0 vouchers"));
    // Once the label has its text, the job that counted the companies must be off the running
    // list.
    EXPECT_TRUE(w->jobs().running().isEmpty());
}

TEST_F(MainWindowTest, AllCompaniesTotalFollowsVouchersPostedAnywhere)
{
    TestWindow* w = make_shown();
    ASSERT_EVENTUALLY_EQ(w->all_co_label()->text(), QStringLiteral("All companies: 1 co \u00B7 0 vouchers"));
    // Posted by the books, not the voucher form: as a billing run or a dues
    // payment does.
    AccountTree(w->db(), w->company_id()).seed_defaults();
    // Built on the window's database but apart from its voucher form, so no voucher_posted signal
    // is sent. The total has to follow from the write to the books.
    VoucherEngine engine(w->db(), w->company_id(), Actor::books_owner());
    const auto id_of = [&](const char* name) {
        return w->db()
            .execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                     {w->company_id(), QString::fromLatin1(name)})
            .scalar()
            .toLongLong();
    };
    engine.post(engine.build_contra(QStringLiteral("2025-05-01"), id_of("Cash"), id_of("Bank OD Account"), 100.0));
    // The count reaches the label through a worker, so it is waited for. The word stays "vouchers"
    // even for one.
    EXPECT_EVENTUALLY_EQ(w->all_co_label()->text(), QStringLiteral("All companies: 1 co \u00B7 1 vouchers"));
}

TEST_F(MainWindowTest, OpeningTheCompanySettlesAStorePostingCutOffAfterTheBooksCommitted)
{
    // The books committed a counter sale's voucher, then the program died
    // before the store did: the intent file names it and no anchor row exists.
    const CompanyContext company = new_company_context(QStringLiteral("Corner Shop"), true);
    VoucherEngine engine(company.db, company.company_id, Actor::books_owner());
    // Unlike the test above, this one seeds no accounts. The ledgers looked up here come with
    // new_company_context() when its second argument is true.
    const auto id_of = [&](const char* name) {
        return company.db
            .execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                     {company.company_id, QString::fromLatin1(name)})
            .scalar()
            .toLongLong();
    };
    const PostedVoucher v =
        engine.post(engine.build_contra(QStringLiteral("2025-05-01"), id_of("Cash"), id_of("Bank OD Account"), 100.0));
    // Read back from the books, because the intent file has to describe the voucher exactly as it
    // was stored.
    const QString narration =
        company.db.execute(QStringLiteral("SELECT narration FROM vouchers WHERE id = ?"), {v.voucher_id}).scalar().toString();
    const QString pending = QDir(paths::companies_dir()).filePath(company.db.slug() + QStringLiteral("_store.pending"));
    {
        // The file is closed at the end of this block. Its content is then on disk before the
        // window is created and looks for it.
        QFile f(pending);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The intent names the voucher by id, type, number, narration and amount, and the store
        // row it was meant for. That row, store_sales 1, was never written, which marks the
        // posting as cut off.
        f.write(QJsonDocument(QJsonObject{
                                  {"document", "SALE"},
                                  {"anchor", QJsonObject{{"table", "store_sales"}, {"id", 1}, {"number", v.voucher_number}}},
                                  {"vouchers", QJsonArray{QJsonObject{{"id", v.voucher_id},
                                                                      {"type", v.voucher_type},
                                                                      {"number", v.voucher_number},
                                                                      {"narration", narration},
                                                                      {"amount", v.total_amount}}}}})
                    .toJson());
    }
    auto* w = MainWindow::create<TestWindow>(company, three_pages());
    // Settled by the time create() returns, without showing the window or running the event loop:
    // no page can show the half-finished sale.
    EXPECT_FALSE(QFile::exists(pending));
    // The voucher is cancelled and not deleted, so its number stays in the books.
    EXPECT_EQ(w->db().execute(QStringLiteral("SELECT is_cancelled FROM vouchers WHERE id = ?"), {v.voucher_id}).scalar().toInt(), 1);
}

TEST_F(MainWindowTest, OpeningTheCompanySettlesASaleWhoseIntentTheBooksKeep)
{
    // A counter sale cut off once the books committed: its intent is a row of
    // the books, and no file is left beside the store.
    const CompanyContext company = new_company_context(QStringLiteral("Corner Shop"), true);
    const auto books_count = [&](const char* sql) { return company.db.execute(QString::fromLatin1(sql)).scalar().toLongLong(); };
    {
        // Store, engine and counter live only in this block. They are closed before the window
        // opens the same company, as they would be after the program had died.
        const std::unique_ptr<store::StoreDB> s = store::StoreDB::for_company(company.db.slug());
        store::StoreEngine se(*s, company);
        const qint64 tea = se.add_item(QStringLiteral("TEA"), QStringLiteral("Tea"));
        // The sale needs stock to draw on: ten of the item are received at 4.0 the day before, and
        // one is then sold for 10.0 in cash.
        se.receive_grn(se.add_supplier(QStringLiteral("Wholesale Mart")).id, {{tea, 10, 4.0}}, QStringLiteral("2026-04-01"));
        store::StoreSales counter(se, 0.0);
        // A global hook that throws at the moment when the books have committed and the store has
        // not. Throwing at any other step would give a different state to recover from.
        store::frame_fault = [](store::FrameStep step) {
            if (step == store::FrameStep::company_committed)
                throw store::FrameCrash();
        };
        EXPECT_THROW(counter.record_counter_sale({{tea, 1, 10.0}}, {{QStringLiteral("CASH"), 10.0}}, QStringLiteral("2026-04-02")),
                     store::FrameCrash);
        // Cleared at once, since the hook is shared by the whole process and would cut off every
        // later store posting, in other tests too.
        store::frame_fault = nullptr;
        EXPECT_FALSE(QFile::exists(s->pending_path()));
    }
    ASSERT_EQ(books_count("SELECT COUNT(*) FROM store_posting_intents"), 1);
    // Taken before the window opens. The receipt of the goods may have vouchers of its own, so the
    // test compares counts and does not assume a fixed number.
    const qint64 live_before = books_count("SELECT COUNT(*) FROM vouchers WHERE is_cancelled = 0");
    MainWindow::create<TestWindow>(company, three_pages());
    EXPECT_EQ(books_count("SELECT COUNT(*) FROM store_posting_intents"), 0);
    EXPECT_GT(books_count("SELECT COUNT(*) FROM vouchers WHERE is_cancelled = 1"), 0);
    // Fewer live vouchers and no intent left: the sale has been taken back, and opening the
    // company again has nothing more to settle.
    EXPECT_LT(books_count("SELECT COUNT(*) FROM vouchers WHERE is_cancelled = 0"), live_before);
}

TEST_F(MainWindowTest, RendersInLightAndDark)
{
    TestSetup s = three_pages();
    s.pages.push_back({"Amounts", "\u270F", "", false, true});
    TestWindow* w = make_shown(s);
    w->select_page(1);
    // Waits for the worker's total, so the pictures do not depend on how fast it arrives.
    ASSERT_EVENTUALLY(!w->all_co_label()->text().isEmpty());
    // Empty when the variable is not set. The pictures are then still drawn and checked, but not
    // saved.
    const QString dir = qEnvironmentVariable("ACCTARSK_TEST_SHOTS");
    for (const char* mode : {"light", "dark"}) {
        w->set_theme(QString::fromLatin1(mode));
        // Lets the repainting and layout that the new theme has queued take place before the
        // picture is taken.
        QApplication::processEvents();
        const QImage shot = w->grab().toImage();
        EXPECT_EQ(shot.size(), w->size());
        // The point is taken in the sidebar and converted to the window's coordinates, because the
        // picture is of the whole window.
        const QColor side = shot.pixelColor(w->nav_host()->mapTo(w, QPoint(5, w->nav_host()->height() - 5)));
        EXPECT_EQ(side, QColor(theme::THEME().value("bg_sidebar"))) << mode;
        if (!dir.isEmpty())
            shot.save(QDir(dir).filePath(QStringLiteral("main_window_%1.png").arg(QString::fromLatin1(mode))));
    }
}

} // namespace
