// Screens reach the window through the navigator (ui/kit/navigator.h), never
// through a shell header, and society screens take what they share from
// app/pages/common, never from app/shell; the kit stands below every screen,
// on the kit and the back end alone. The program's sources are read as text
// to keep it so; tests and benchmarks may still build windows.
#include <gtest/gtest.h>

#include "tests/support/source_includes.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace {

// The program's own source folders; tests/ and bench/ are left out.
const QStringList SCREEN_INCLUDES_ROOTS = {QStringLiteral("core"), QStringLiteral("ai"), QStringLiteral("ui"),
                                           QStringLiteral("app"), QStringLiteral("portal")};

// Why `file` (a path relative to the source root) may not include `header`;
// empty when it may.
QString screen_include_fault(const QString& file, const QString& header)
{
    const auto in = [&file](const char* dir) { return file.startsWith(QLatin1String(dir)); };
    const auto from = [&header](const char* dir) { return header.startsWith(QLatin1String(dir)); };
    if (in("ui/kit/") && !from("ui/kit/") && !from("core/") && !from("ai/"))
        return QStringLiteral("the kit includes outside the kit and the back end");
    if (in("ui/shell/") || in("app/shell/"))
        return {};
    static const QRegularExpression window_header(QStringLiteral(R"re(^(ui|app)/shell/[^/]*window[^/]*\.h$)re"));
    if (window_header.match(header).hasMatch())
        return QStringLiteral("includes a main window header");
    if (from("app/shell/"))
        return QStringLiteral("includes from app/shell");
    if (from("ui/shell/"))
        return QStringLiteral("includes from ui/shell");
    return {};
}

} // namespace

TEST(ScreenIncludesTest, TellsWhichIncludesReachIntoTheShell)
{
    struct Case {
        const char* file;
        const char* header;
        bool fault;
    };
    const Case cases[] = {
        {"ui/reports/report_base.cpp", "ui/shell/main_window.h", true},
        {"app/pages/society/home_page.cpp", "ui/shell/main_window.h", true},
        {"app/pages/common/messaging_setup.cpp", "app/shell/main_window.h", true},
        {"ui/home/home_page.cpp", "app/shell/society_window.h", true},
        {"app/pages/billing/auto_billing_page.cpp", "app/shell/theme.h", true},
        {"app/pages/users/login_dialog.cpp", "app/shell/version.h", true},
        {"core/books/vouchers.cpp", "ui/shell/main_window.h", true},
        {"ui/reports/report_base.cpp", "ui/kit/navigator.h", false},
        {"app/pages/society/home_page.cpp", "app/pages/common/theme.h", false},
        {"ui/settings/settings_page.cpp", "ui/shell/startup_prompts.h", true},
        {"ui/setup_wizard/common_pages.cpp", "ui/shell/startup_prompts.h", true},
        {"ui/settings/settings_page.cpp", "ui/shell/engine_page_table.h", true},
        {"app/pages/society/home_page.cpp", "ui/shell/nav_history.h", true},
        {"ui/settings/settings_page.cpp", "ui/kit/startup_prefs.h", false},
        {"ui/settings/settings_page.cpp", "ui/kit/page_labels.h", false},
        {"app/shell/main_window.cpp", "ui/shell/startup_prompts.h", false},
        {"ui/kit/ledger_search_edit.cpp", "ui/ledgers/quick_add_ledger_dialog.h", true},
        {"ui/kit/widgets.h", "ui/vouchers/voucher_line_row.h", true},
        {"ui/kit/navigator.h", "ui/shell/main_window.h", true},
        {"ui/kit/page.cpp", "ui/shell/page_registry.h", true},
        {"ui/kit/theme.cpp", "app/pages/common/theme.h", true},
        {"ui/kit/job_runner.cpp", "portal/portal_server.h", true},
        {"ui/kit/ledger_search_edit.cpp", "ui/kit/quick_add_ledger_dialog.h", false},
        {"ui/kit/quick_add_ledger_dialog.cpp", "core/books/account_tree.h", false},
        {"ui/kit/job_runner.h", "ai/llm_client.h", false},
        {"ui/migration/migration_wizard.h", "ui/kit/drop_zone.h", false},
        {"ui/store/store_page.cpp", "ui/store/store_window.h", false},
        {"ui/shell/nav_launcher.cpp", "ui/shell/main_window.h", false},
        {"app/shell/sidebar.cpp", "app/shell/main_window.h", false},
        {"app/shell/app_main.cpp", "app/shell/theme.h", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " <- " + c.header);
        EXPECT_EQ(!screen_include_fault(QString::fromLatin1(c.file), QString::fromLatin1(c.header)).isEmpty(),
                  c.fault);
    }
    EXPECT_EQ(source_includes::quoted(QStringLiteral("#include \"a/b.h\"\n  #  include \"c.h\"\n#include <QWidget>\n"
                                                "// #include \"d.h\" in a comment\n")),
              QStringList({QStringLiteral("a/b.h"), QStringLiteral("c.h")}));
}

TEST(ScreenIncludesTest, NoFileOutsideTheShellsIncludesAShellHeaderAndTheKitStandsOnTheBackEnd)
{
    const source_includes::Scan scan = source_includes::scan(SCREEN_INCLUDES_ROOTS, screen_include_fault);
    // The tree was found at all.
    EXPECT_FALSE(scan.files.isEmpty());
    EXPECT_TRUE(scan.faults.isEmpty()) << scan.faults.join(QLatin1Char('\n')).toStdString();
}
