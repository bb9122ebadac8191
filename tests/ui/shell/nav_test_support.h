/*
 * Builds main windows around a page list chosen by the caller, so a navigation test decides which
 * pages exist, in what order, and whether a setup wizard is offered. The fixture hands a NavSetup
 * to the window, whose overrides turn off the engine's home and table and register one simple page
 * per entry. The setup and the wizard counter stay public on the window, so a test can install a
 * hook or read the count after creation.
 */
#pragma once
// A main window with pages of the test's choosing, for the navigation tests:
// no engine table, the rail and the real launcher of the engine window.

#include "core/platform/user_prefs.h"
#include "tests/support/main_window_support.h"
#include "tests/support/widget_test.h"
#include "ui/shell/main_window.h"
#include "ui/kit/page.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

class NavTestPage : public ScreenPage {
public:
    explicit NavTestPage(const QString& label)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(label, this));
        layout->addStretch();
    }
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

struct NavPage {
    NavPage(QString l, QString i, QString s = {}) : label(std::move(l)), icon(std::move(i)), section_above(std::move(s)) {}
    QString label;
    QString icon;
    QString section_above;
};

struct NavSetup {
    // Registered in this order.
    std::vector<NavPage> pages;
    bool wizard = false;
    // Runs while the wizard is open.
    std::function<void()> on_wizard;
};

// The order fixes the page indexes: Home is 0, Day Book 2 and Settings 4. Tests rely on these
// positions and on Settings being last.
inline NavSetup five_pages(bool wizard = true)
{
    NavSetup s;
    s.pages = {{"Home", "\U0001F3E0"},
               {"Post Voucher", "\u270F"},
               {"Day Book", "\U0001F4CB"},
               {"Trial Balance", "\U0001F4CA"},
               {"Settings", "\u2699"}};
    s.wizard = wizard;
    return s;
}

class NavTestWindow : public MainWindow {
public:
    // The base class is built before setup, so register_product_pages(), which reads setup, must
    // not run until this constructor has finished.
    NavTestWindow(CompanyContext company, NavSetup s) : MainWindow(std::move(company)), setup(std::move(s)) {}

    NavSetup setup;
    int wizard_runs = 0;

protected:
    bool registers_engine_home() const override { return false; }
    std::vector<engine_pages::Entry> engine_page_table() const override { return {}; }
    void register_product_pages() override
    {
        for (const NavPage& p : setup.pages)
            register_page(p.label, p.icon, new NavTestPage(p.label), p.section_above);
    }
    bool has_setup_wizard() const override { return setup.wizard; }
    QDialog* make_setup_wizard(const QString&) override
    {
        ++wizard_runs;
        auto* d = new QDialog(this);
        // The zero timer fires once events are processed, which lets the dialog open first, run
        // the hook and then accept itself; otherwise a modal wizard would hold up the test. With
        // the dialog as context, the call is dropped if the dialog is destroyed earlier.
        QTimer::singleShot(0, d, [this, d] {
            if (setup.on_wizard)
                setup.on_wizard();
            d->accept();
        });
        return d;
    }
    void report_startup_error(const QString&) override {}
};

class NavTest : public MainWindowTestBase {
protected:
    void SetUp() override
    {
        MainWindowTestBase::SetUp();
        keep_startup_prompts_away();
    }
    NavTestWindow* make(NavSetup s = five_pages(), const QString& company = QStringLiteral("Green Park"))
    {
        return MainWindow::create<NavTestWindow>(new_company_context(company, false), std::move(s));
    }
    NavTestWindow* make_shown(NavSetup s = five_pages())
    {
        NavTestWindow* w = make(std::move(s));
        show_and_wait(w);
        return w;
    }
    static QString current_label(const MainWindow& w) { return w.pages().at(size_t(w.current_index())).label; }
};

// Top-level widgets that nothing owns: neither a window of their own class
// (main windows) nor a child window (dialogs, the calculator).
inline QStringList orphan_widgets()
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<MainWindow*>(w) || w->parent())
            continue;
        // Class and object name make a failed before-and-after comparison show which widget was
        // left behind.
        out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
    }
    return out;
}
