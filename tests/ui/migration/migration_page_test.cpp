// The Book Migration page: the run history from seeded runs, its sorting,
// who may launch the wizard, and when the table reloads.

#include "tests/ui/migration/migration_wizard_support.h"
#include "tests/support/widget_test.h"
#include "ui/migration/migration_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

using namespace migration;

namespace {

// Builds the page on the fixture's database and writes run rows straight into migration_runs, so a
// test sets the times, counts and error log itself instead of importing files to get them. The
// table is read back as cell text, one row or one column at a time.
class MigrationPageTest : public MigrationWizardTest {
protected:
    // `run_wizard` is handed the wizard the page has built and drives it in the page's place; the
    // tests that launch one pass a callback. The wizard's own seams come from seams(), whose
    // callbacks hold the fixture's `this`, so the page must not outlive the test.
    std::unique_ptr<MigrationPage> page(const Actor& actor = accountant(),
                                        std::function<void(MigrationWizard&)> run_wizard = {})
    {
        MigrationPage::Seams s;
        s.wizard = seams();
        s.run_wizard = std::move(run_wizard);
        return std::make_unique<MigrationPage>(CompanySession(*db, company, {}, {}, actor), nullptr, s);
    }
    // A `company_id` of 0 stands for the fixture's own company. A default QVariant is bound as
    // NULL, which is how a run without label, counts or errors is made. The insert bypasses the
    // page, so one already open lists the run only after its next reload.
    void seed_run(const QString& started, const QVariant& label, const QString& type, const QString& file,
                  const QString& status, const QVariant& counts, const QVariant& errors, qint64 company_id = 0)
    {
        exec(QStringLiteral("INSERT INTO migration_runs (company_id, source_type, source_label, file_name, file_hash, "
                            "started_at, status, counts, error_log) VALUES (?, ?, ?, ?, '', ?, ?, ?, ?)"),
             {company_id ? company_id : company, type, label, file, started, status, counts, errors});
    }
    static QStringList row(const QTableView* t, int r)
    {
        QStringList out;
        for (int c = 0; c < t->model()->columnCount(); ++c)
            out << cell_text(t, r, c);
        return out;
    }
    static QStringList column(const QTableView* t, int c)
    {
        QStringList out;
        for (int r = 0; r < shown_rows(t); ++r)
            out << cell_text(t, r, c);
        return out;
    }
};

TEST_F(MigrationPageTest, ACompanyWithoutRunsShowsTheHeadersAlone)
{
    auto p = page();
    QStringList headers;
    for (int c = 0; c < p->history_table->column_count(); ++c)
        headers << p->history_table->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Started", "Source", "File", "Status", "Counts", "Errors"}));
    EXPECT_EQ(p->history_table->row_count(), 0);
    EXPECT_EQ(p->launch_button()->text(), "Launch migration wizard");
    EXPECT_EQ(p->findChild<QLabel*>("page_title")->text(), "Book Migration");
}

TEST_F(MigrationPageTest, EachRunBecomesOneRowOfPlainCells)
{
    // Runs are stamped in UTC and listed in local time.
    ScopedTimeZone india("IST-5:30");
    // 300 characters in three blocks, so the expected left(120) is 100 a's and 20 b's: a cut at
    // another length or from the other end would not match.
    const QString long_error = QString(100, 'a') + QString(100, 'b') + QString(100, 'c');
    // Only the three cells that vary are listed. A NULL or empty label falls back to the source
    // type, and counts that are not a JSON object are shown as they are stored.
    struct Case {
        const char* name;
        QVariant label;
        QVariant counts;
        QVariant errors;
        QStringList cells; // Source, Counts, Errors
    } cases[] = {
        {"a chart run", "Excel chart of accounts", R"({"groups_added": 12, "ledgers_added": 148, "skipped": []})",
         QVariant(), {"Excel chart of accounts", "12 groups · 148 ledgers", ""}},
        {"no label, no counts", QVariant(), QVariant(), QVariant(), {"CLOUD_CSV", "0 groups · 0 ledgers", ""}},
        {"an empty label and empty counts", "", "", QVariant(), {"CLOUD_CSV", "0 groups · 0 ledgers", ""}},
        // A voucher run names its vouchers, not the groups and ledgers it never adds.
        {"a voucher-only run", "Tally live (X)", R"({"vouchers_in_payload": 8, "vouchers_added": 8, "duplicate": 0})",
         QVariant(), {"Tally live (X)", "8 vouchers", ""}},
        {"a voucher run meeting vouchers of an earlier one", "Tally live (X)",
         R"({"vouchers_in_payload": 9, "vouchers_added": 6, "duplicate": 3})", QVariant(),
         {"Tally live (X)", "6 vouchers · 3 already in the books", ""}},
        {"a failed voucher run", "Tally live (X)", R"({"vouchers_added": 0, "duplicate": 0})", QVariant(),
         {"Tally live (X)", "0 vouchers", ""}},
        {"counts that are not JSON", "L", "not json {", QVariant(), {"L", "not json {", ""}},
        {"counts that are a JSON array", "L", "[1, 2]", QVariant(), {"L", "[1, 2]", ""}},
        {"a long error log", "L", QVariant(), long_error, {"L", "0 groups · 0 ledgers", long_error.left(120)}},
    };
    for (const Case& c : cases) {
        // The cases share one database, so the earlier run must go before row 0 can be taken for
        // this case's run.
        exec(QStringLiteral("DELETE FROM migration_runs"));
        seed_run("2025-03-05 14:07:12", c.label, "CLOUD_CSV", "accounts.csv", "FAILED", c.counts, c.errors);
        auto p = page();
        ASSERT_EQ(p->history_table->row_count(), 1) << c.name;
        // 14:07:12 UTC plus 5:30 is 19:37, with the seconds dropped. In the zone string above, the
        // minus sign means east of UTC, as POSIX writes it.
        EXPECT_EQ(row(p->history_table, 0),
                  (QStringList{"2025-03-05 19:37", c.cells[0], "accounts.csv", "FAILED", c.cells[1], c.cells[2]}))
            << c.name;
        EXPECT_EQ(p->history_table->editTriggers(), QAbstractItemView::NoEditTriggers) << c.name;
    }
    // A chart run and the voucher run after it, as the page lists them.
    exec(QStringLiteral("DELETE FROM migration_runs"));
    seed_run("2025-03-05 14:07:12", "Tally live (X)", "TALLY_LIVE", "", "COMPLETED",
             R"({"groups_added": 3, "ledgers_added": 41})", QVariant());
    seed_run("2025-03-05 14:09:40", "Tally live (X)", "TALLY_LIVE", "", "COMPLETED",
             R"({"vouchers_in_payload": 812, "vouchers_added": 812, "duplicate": 0})", QVariant());
    // No expectations follow; this page is only laid out and shown for the saved pictures.
    auto shown = page();
    shown->resize(1366, 500);
    shown->show();
    save_theme_shots(shown.get(), QStringLiteral("migration_runs"));
}

TEST_F(MigrationPageTest, NewestRunOnTopAndAChosenSortSurvivesARefresh)
{
    // Seeded as January, March, February, so neither the order of insertion (B, C, A) nor its
    // reverse (A, C, B) passes for newest first (C, A, B).
    seed_run("2025-01-01 09:00:00", "B", "EXCEL_COA", "b.xlsx", "COMPLETED", QVariant(), QVariant());
    seed_run("2025-03-01 09:00:00", "C", "TALLY_XML", "a.xml", "COMPLETED", QVariant(), QVariant());
    seed_run("2025-02-01 09:00:00", "A", "CLOUD_CSV", "c.csv", "FAILED", QVariant(), QVariant());
    // Another company's run is not listed.
    seed_run("2025-04-01 09:00:00", "Z", "CLOUD_CSV", "z.csv", "FAILED", QVariant(), QVariant(),
             add_company(*db, QStringLiteral("Other")));
    auto p = page();
    // The other company's April run is the newest of all, so it would stand on top if the list
    // were not limited to this company.
    EXPECT_EQ(column(p->history_table, 1), (QStringList{"C", "A", "B"}));

    // Moving the header's indicator sorts the table, as a click on the File header would.
    p->history_table->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
    EXPECT_EQ(column(p->history_table, 2), (QStringList{"a.xml", "b.xlsx", "c.csv"}));
    // Newest first would now give 0.xlsx, a.xml, c.csv, b.xlsx; by file name b.xlsx comes before
    // c.csv. The last two rows therefore tell a kept sort from one that fell back to the default.
    seed_run("2025-05-01 09:00:00", "D", "EXCEL_COA", "0.xlsx", "COMPLETED", QVariant(), QVariant());
    p->refresh();
    EXPECT_EQ(column(p->history_table, 2), (QStringList{"0.xlsx", "a.xml", "b.xlsx", "c.csv"}));
    EXPECT_EQ(p->history_table->horizontalHeader()->sortIndicatorSection(), 2);
}

TEST_F(MigrationPageTest, OnlyWhoMayEditAccountsLaunchesTheWizard)
{
    Actor viewer{9, QStringLiteral("viewer"), {QStringLiteral("view_reports")}};
    int launched = 0;
    auto p = page(viewer, [&](MigrationWizard&) { ++launched; });
    EXPECT_FALSE(p->launch_button()->isEnabled());
    // A click on a disabled button does nothing and would prove little, so the handler is called
    // directly.
    p->launch_wizard(); // the handler checks again
    EXPECT_EQ(launched, 0);

    // The same page takes the new actor: the button must follow without the page being built
    // again.
    p->act_for(accountant());
    EXPECT_TRUE(p->launch_button()->isEnabled());
    p->launch_button()->click();
    EXPECT_EQ(launched, 1);
}

TEST_F(MigrationPageTest, TheTableReloadsOnACompletedApplyOnly)
{
    const QString chart = excel_chart();
    // Cancelled after a preview: a run written meanwhile shows only at the next refresh.
    std::unique_ptr<MigrationPage> p;
    // The callback captures `p` by reference and compares it with the wizard's parent. `p` is
    // declared first and is still empty while page() runs; it is set by the time launch_wizard()
    // calls back.
    p = page(accountant(), [&](MigrationWizard& w) {
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.parentWidget(), p.get());
        preview_file(w, "EXCEL_COA", chart);
        // Written while the wizard is open, so a reload on cancel would bring this row into the
        // table and fail the count of 0 below.
        seed_run("2025-01-01 09:00:00", "Elsewhere", "CLOUD_CSV", "x.csv", "FAILED", QVariant(), QVariant());
        w.cancel_btn->click();
    });
    p->launch_wizard();
    EXPECT_EQ(p->history_table->row_count(), 0);
    p->refresh();
    EXPECT_EQ(p->history_table->row_count(), 1);

    // A successful apply reloads while the wizard still shows its result; the new run on top.
    std::unique_ptr<MigrationPage> q;
    // This page is built after the seeded run was written, so it starts with one row and the apply
    // must bring it to two before the wizard closes.
    q = page(accountant(), [&](MigrationWizard& w) {
        preview_file(w, "EXCEL_COA", chart);
        next(w);
        // ASSERT inside a lambda leaves the lambda only; the test itself goes on after
        // launch_wizard().
        ASSERT_EQ(step(w), 3);
        EXPECT_EQ(q->history_table->row_count(), 2);
        EXPECT_EQ(row(q->history_table, 0)[1], "Excel chart of accounts");
        EXPECT_EQ(row(q->history_table, 0)[3], "COMPLETED");
        // excel_chart() lists one group and three ledgers; the count keeps the plural even for
        // one.
        EXPECT_EQ(row(q->history_table, 0)[4], "1 groups · 3 ledgers");
        w.cancel_btn->click();
    });
    q->launch_wizard();
    // `told` is not cleared between the two wizards, so this covers both. The streamed
    // told.first() is evaluated only on failure, when the list has an entry.
    EXPECT_TRUE(told.isEmpty()) << told.first();
}

} // namespace
