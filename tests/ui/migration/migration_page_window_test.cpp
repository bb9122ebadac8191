// The engine window's "Migration" page: the run history of the window's
// company, launched for the window's acting user.

#include "tests/support/main_window_support.h"
#include "tests/support/widget_test.h"
#include "ui/migration/migration_page.h"

#include <QPushButton>
#include <QTableWidget>

namespace {

using MigrationPageWindowTest = MainWindowTestBase;

// Checks the page's wiring inside the main window: the history is read for the window's company,
// and the right to launch follows the acting user, both at first and after a change of user.
TEST_F(MigrationPageWindowTest, TheWindowBuildsThePageForItsCompanyAndUser)
{
    const CompanyContext ctx = new_company_context(QStringLiteral("Green Park"), true);
    {
        // Committed before the window exists, because nothing here refreshes the page later. The
        // columns left out take the table's own defaults.
        Transaction tx(ctx.db);
        tx.execute(QStringLiteral("INSERT INTO migration_runs (company_id, source_type, file_name, file_hash) "
                                  "VALUES (?, 'EXCEL_COA', 'chart.xlsx', '')"),
                   {ctx.company_id});
        tx.commit();
    }
    MainWindow* w = MainWindow::create(ctx);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Migration")));
    auto* page = dynamic_cast<MigrationPage*>(w->page_widget(QStringLiteral("Migration")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->history_table->row_count(), 1);
    EXPECT_TRUE(page->launch_button()->isEnabled()); // the books' owner

    // May view reports but not edit accounts, so the page already open must turn its button off.
    Actor reader;
    reader.user_id = 3;
    reader.permissions.insert(QStringLiteral("view_reports"));
    hand_acting_user(w, reader);
    EXPECT_FALSE(page->launch_button()->isEnabled());
    delete w;
}

} // namespace
