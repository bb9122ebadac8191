// The migration wizard on a real company file: the steps and their checks,
// each file reader's source previewed and applied, the boxes it shows, and
// closing it while its worker runs.

#include "tests/ui/migration/migration_wizard_support.h"
#include "core/country/i18n.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <algorithm>

using namespace migration;

namespace {

// Pins the state before any click. Back is disabled but Next is enabled, because a missing source
// is answered by a warning box on Next and not by a greyed button.
TEST_F(MigrationWizardTest, OpensOnStepOneWithNoSourceChosen)
{
    auto w = wizard();
    EXPECT_EQ(w->windowTitle(), "Book Migration");
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(step(*w), 0);
    QStringList titles;
    // The titles are compared as an ordered list, so moving a source within the group fails this
    // test just as renaming one does.
    for (QAbstractButton* b : w->src_group->buttons()) {
        titles << b->text();
        EXPECT_FALSE(b->isChecked());
    }
    EXPECT_EQ(titles, (QStringList{"Tally — live via HTTP", "Tally XML", "Excel chart of accounts",
                                   "Zoho Books / QuickBooks CSV"}));
    EXPECT_FALSE(w->back_btn->isEnabled());
    EXPECT_EQ(w->next_btn->text(), "Next →");
    EXPECT_TRUE(w->next_btn->isEnabled());
    EXPECT_EQ(w->cancel_btn->text(), "Cancel");
    EXPECT_TRUE(w->busy_lbl->text().isEmpty());
}

// Each row walks a new wizard to one step, presses Next once, and expects exactly one box, an
// unmoved step and an unchanged database.
TEST_F(MigrationWizardTest, EachNavigationCheckSaysWhyAndKeepsTheStep)
{
    // Two rows, because the expected text quotes the count: "already has 2 voucher(s)".
    const auto add_vouchers = [this] {
        for (const char* n : {"1", "2"})
            exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date) "
                                "VALUES (?, 'JOURNAL', ?, '2025-04-01')"),
                 {company, QString::fromLatin1(n)});
    };
    struct Case {
        const char* name;
        std::function<void(MigrationWizard&)> setup; // brings the wizard to the step tested
        ToldBox box;
        int step;
    } cases[] = {
        {"no source", [](MigrationWizard&) {},
         {QMessageBox::Warning, "Pick source", "Choose a source format first."}, 0},
        {"a file source on a company with vouchers",
         [&](MigrationWizard& w) {
             // The vouchers go in after the wizard was built, so a count taken at construction
             // would miss them and the refusal would not come.
             add_vouchers();
             pick(w, "EXCEL_COA");
         },
         {QMessageBox::Warning, "Cannot migrate",
          "This company already has 2 voucher(s). Migration only runs on companies with no vouchers yet — create a "
          "fresh company to migrate into."},
         0},
        {"a file source without a file",
         [](MigrationWizard& w) {
             // This Next only brings the wizard to step 1. The Next under test is the one pressed
             // in the loop below.
             pick(w, "CLOUD_CSV");
             next(w);
         },
         {QMessageBox::Warning, "Pick file", "Drop or browse to a source file."}, 1},
        {"live Tally without a company",
         [](MigrationWizard& w) {
             pick(w, "TALLY_HTTP");
             next(w);
         },
         {QMessageBox::Warning, "Pick company", "Probe Tally and select a company first."}, 1},
        {"live Tally without dates",
         [](MigrationWizard& w) {
             pick(w, "TALLY_HTTP");
             next(w);
             // The company is set straight on the wizard, without a probe, so the From and To
             // dates stay unset and the date check is reached. The row above has neither company
             // nor dates and gets the company box, which pins the order of the two checks.
             w.tally_company = QStringLiteral("Sharma Traders");
         },
         {QMessageBox::Warning, "Pick dates", "Set a From and To date for the voucher pull."}, 1},
    };
    for (const Case& c : cases) {
        // The rows share one company. Vouchers left by the second row would stop the later file
        // source on step 0 with "Cannot migrate" before its own check could run.
        exec(QStringLiteral("DELETE FROM vouchers"));
        auto w = wizard();
        c.setup(*w);
        // Setup may press Next itself and may insert vouchers, so the boxes are cleared and the
        // fingerprint is taken after it. What follows then measures the last Next alone.
        told.clear();
        const QString before = db_fingerprint(*db);
        next(*w);
        EXPECT_EQ(told, QVector<ToldBox>{c.box}) << c.name;
        EXPECT_EQ(step(*w), c.step) << c.name;
        EXPECT_EQ(db_fingerprint(*db), before) << c.name;
    }
}

// The live source gets past step 0 with a voucher in the books, while the file sources are tried
// on an emptied company. Inner page 1 is the live connection, page 0 the file choice shared by the
// other three sources.
TEST_F(MigrationWizardTest, TheSourceChoosesTheInnerPageAndOnlyFileSourcesCheckTheTarget)
{
    exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date) "
                        "VALUES (?, 'JOURNAL', '1', '2025-04-01')"),
         {company});
    auto w = wizard();
    // The live pull may run again on a company with vouchers.
    pick(*w, "TALLY_HTTP");
    next(*w);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(step(*w), 1);
    EXPECT_EQ(w->step_file_stack->currentIndex(), 1);
    EXPECT_TRUE(w->back_btn->isEnabled());

    // With the voucher still there, the file sources below would be refused on step 0 and the loop
    // would never reach step 1.
    exec(QStringLiteral("DELETE FROM vouchers"));
    // One wizard serves the whole loop, and each pass starts from step 1. The first pass therefore
    // has to swap the live page left by the block above for the file page.
    for (const char* code : {"TALLY_XML", "EXCEL_COA", "CLOUD_CSV"}) {
        w->back_btn->click();
        EXPECT_EQ(step(*w), 0);
        pick(*w, code);
        next(*w);
        EXPECT_EQ(step(*w), 1) << code;
        EXPECT_EQ(w->step_file_stack->currentIndex(), 0) << code;
    }
    // Returning to the live source after a file source shows that the inner page follows the
    // choice in both directions.
    w->back_btn->click();
    pick(*w, "TALLY_HTTP");
    next(*w);
    EXPECT_EQ(w->step_file_stack->currentIndex(), 1);
}

TEST_F(MigrationWizardTest, AChosenFileStaysChosenAcrossSourcesAndIsReadByTheNewSourcesReader)
{
    auto w = wizard();
    pick(*w, "TALLY_XML");
    next(*w);
    // chosen_file is what the open-file dialog answers in these tests, so it is set before the
    // button is clicked, and empty means cancelled. An Excel file is taken here while Tally XML is
    // the source: choosing does not check the file against the source.
    chosen_file = excel_chart();
    w->drop_zone->findChild<QPushButton*>()->click();
    EXPECT_EQ(w->file_path, chosen_file);
    EXPECT_EQ(w->file_label->text(), "Selected: " + chosen_file);
    // A cancelled open-file dialog keeps the choice.
    const QString kept = chosen_file;
    chosen_file.clear();
    w->drop_zone->findChild<QPushButton*>()->click();
    EXPECT_EQ(w->file_path, kept);

    w->back_btn->click();
    pick(*w, "EXCEL_COA");
    // The first Next only moves to step 1, where the file from the earlier source is still held.
    // The second one reads it, with the reader of the source that is checked now.
    next(*w);
    next(*w);
    EXPECT_TRUE(told.isEmpty());
    ASSERT_EQ(step(*w), 2);
    EXPECT_EQ(w->payload->source_type, "EXCEL_COA");

    // Back to step 2: Next previews again instead of applying.
    w->back_btn->click();
    EXPECT_EQ(w->next_btn->text(), "Next →");
    next(*w);
    EXPECT_EQ(step(*w), 2);
    // No run on record proves that the Next pressed after going back made a preview and did not
    // apply the payload already held.
    EXPECT_EQ(runs(), 0);
}

// Each file reader's source, previewed and applied as a user would.
TEST_F(MigrationWizardTest, EachFileReaderPreviewsAndAppliesItsSource)
{
    struct Case {
        const char* code;
        std::function<QString()> file;
        // An empty label or first_finding_line means that the case does not check it, as with
        // TALLY_XML.
        QString label;
        QStringList ledgers;
        QString first_finding_line;
    } cases[] = {
        {"EXCEL_COA", [this] { return excel_chart(); }, "Excel chart of accounts",
         {"A-101", "A-102", "Members Corpus"}, "No issues detected."},
        {"CLOUD_CSV", [this] { return zoho_csv(); }, "Zoho Books export",
         {"HDFC Current", "Members Contribution", "Acme Ltd", "Odd One"}, "PARSER NOTES:"},
        {"TALLY_XML", [this] { return tally_export(); }, "", {"HDFC Bank", "B-201", "Reserve Fund"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The cases share one company, so its run records are cleared for the counts of 0 and 1
        // below to hold in each pass. Ledgers from earlier passes stay in the books.
        exec(QStringLiteral("DELETE FROM migration_runs"));
        auto w = wizard();
        QSignalSpy completed(w.get(), &MigrationWizard::completed);
        // Starts at -1, which is no step, so a signal that never arrives cannot pass for one sent
        // on step 2.
        int step_when_completed = -1;
        QObject::connect(w.get(), &MigrationWizard::completed, w.get(), [&] { step_when_completed = step(*w); });
        preview_file(*w, c.code, c.file());
        // The streamed told.first() is evaluated only when the assertion fails, so it never reads
        // from an empty list.
        ASSERT_TRUE(told.isEmpty()) << told.first();
        ASSERT_EQ(step(*w), 2);
        EXPECT_EQ(runs(), 0); // the preview writes nothing
        EXPECT_TRUE(w->preview_summary->text().startsWith(
            QStringLiteral("<b>%1 ledger(s)</b> in <b>").arg(c.ledgers.size())))
            << w->preview_summary->text().toStdString();
        EXPECT_FALSE(w->preview_summary->text().contains("voucher(s)"));
        EXPECT_FALSE(w->vouch_validation.has_value());
        // Asserted before the loop so that the cell reads below stay within the rows that exist.
        // The loop then pins the order of the rows as well as their names.
        ASSERT_EQ(held_rows(w->preview_table), c.ledgers.size());
        for (int r = 0; r < c.ledgers.size(); ++r)
            EXPECT_EQ(cell_text(w->preview_table, r, 0), c.ledgers[r]);
        if (!c.first_finding_line.isEmpty()) {
            EXPECT_EQ(w->warnings_box->toPlainText().split('\n').first(), c.first_finding_line);
        }
        // The box keeps the warning colour even when it says "No issues detected.", as in the
        // Excel case. The danger colour goes with findings that block the apply.
        EXPECT_TRUE(w->warnings_box->styleSheet().contains(theme::at("warning")));
        EXPECT_EQ(w->next_btn->text(), "Apply migration");
        ASSERT_TRUE(w->next_btn->isEnabled());

        next(*w);
        ASSERT_TRUE(told.isEmpty()) << told.first();
        ASSERT_EQ(completed.size(), 1);
        EXPECT_EQ(step_when_completed, 2); // listeners hear it before the result shows
        // The signal carries the run's id. The same id has to find the stored run and appear in
        // the text of the last step.
        const qint64 run_id = completed.first().first().toLongLong();
        EXPECT_EQ(run(run_id).text(u"status"), "COMPLETED");
        EXPECT_EQ(run(run_id).text(u"source_type"), c.code);
        if (!c.label.isEmpty()) {
            EXPECT_EQ(run(run_id).text(u"source_label"), c.label);
        }
        EXPECT_EQ(runs(), 1); // no voucher run for a chart source
        EXPECT_EQ(step(*w), 3);
        EXPECT_EQ(w->done_lbl_label->text(), QStringLiteral("✓ Migration complete (run #%1)").arg(run_id));
        EXPECT_TRUE(w->done_detail->toPlainText().startsWith("Groups added:   "));
        EXPECT_FALSE(w->done_detail->toPlainText().contains("Vouchers in payload"));
        for (const QString& name : c.ledgers)
            EXPECT_TRUE(ledger(name).has_value()) << name.toStdString();
        EXPECT_FALSE(w->back_btn->isEnabled());
        // The wizard is never shown here, so isVisible() would be false for every child.
        // isVisibleTo() tells whether the button itself was hidden.
        EXPECT_FALSE(w->next_btn->isVisibleTo(w.get()));
        EXPECT_EQ(w->cancel_btn->text(), "Close");
        // The same dialog cannot apply twice.
        w->go_next();
        // go_next() was called directly because the Next button is hidden by now. It may neither
        // start a job nor send a second signal.
        EXPECT_FALSE(w->busy());
        EXPECT_EQ(completed.size(), 1);
    }
}

TEST_F(MigrationWizardTest, AReadFailureStaysOnStepTwoAndKeepsTheEarlierPreview)
{
    auto w = wizard();
    preview_file(*w, "EXCEL_COA", excel_chart());
    ASSERT_EQ(step(*w), 2);
    // A copy, so that the wizard's payload can be compared by value after the failed read.
    const MigrationPayload earlier = *w->payload;
    const QString summary = w->preview_summary->text();

    w->back_btn->click();
    const QString missing = env.path("gone.xlsx");
    chosen_file = missing;
    w->drop_zone->findChild<QPushButton*>()->click();
    next(*w);
    // The list was not cleared after the first preview, so this also shows that the good file
    // raised no box.
    EXPECT_EQ(told, (QVector<ToldBox>{{QMessageBox::Critical, "Could not parse", "File not found: " + missing}}));
    EXPECT_EQ(step(*w), 1);
    EXPECT_EQ(w->next_btn->text(), "Next →");
    EXPECT_TRUE(w->next_btn->isEnabled());
    // A failed read replaces neither the payload nor the summary, so the last good preview
    // survives it although the wizard is back on step 1.
    EXPECT_EQ(*w->payload, earlier);
    EXPECT_EQ(w->preview_summary->text(), summary);

    // A file none of the readers takes is recorded; the reader refuses it.
    told.clear();
    chosen_file = env.write_file("scan.pdf", "%PDF-1.4\n");
    w->drop_zone->findChild<QPushButton*>()->click();
    EXPECT_EQ(w->file_label->text(), "Selected: " + chosen_file);
    next(*w);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].title, "Could not parse");
    EXPECT_EQ(step(*w), 1);
}

// A file with headings and no rows is read without failure and reaches the preview. It is the
// validation that stops it there, as an error and not as a warning.
TEST_F(MigrationWizardTest, AnEmptySourceBlocksTheApplyUntilAnotherIsPreviewed)
{
    auto w = wizard();
    preview_file(*w, "CLOUD_CSV", env.write_file("empty.csv", "Account Name,Account Type\n"));
    ASSERT_EQ(step(*w), 2);
    EXPECT_TRUE(w->preview_summary->text().startsWith("<b>0 ledger(s)</b> in <b>0 group(s)</b>, 0 new"));
    EXPECT_EQ(w->warnings_box->toPlainText(),
              "ERRORS (must fix before applying):\n  • Payload is empty — no groups or ledgers to import.");
    EXPECT_TRUE(w->warnings_box->styleSheet().contains(theme::at("danger")));
    EXPECT_EQ(w->next_btn->text(), "(fix errors to apply)");
    EXPECT_FALSE(w->next_btn->isEnabled());

    w->back_btn->click();
    // Back has to undo both the text and the disabled state of Next. Otherwise the button blocked
    // by the empty file would also block previewing a better one.
    EXPECT_EQ(w->next_btn->text(), "Next →");
    EXPECT_TRUE(w->next_btn->isEnabled());
    chosen_file = zoho_csv();
    w->drop_zone->findChild<QPushButton*>()->click();
    next(*w);
    EXPECT_EQ(w->next_btn->text(), "Apply migration");
    EXPECT_TRUE(w->next_btn->isEnabled());
    EXPECT_TRUE(w->warnings_box->styleSheet().contains(theme::at("warning")));
    // The wizard is modal, so it is built in the theme it is seen in.
    if (!qEnvironmentVariableIsEmpty("ACCTARSK_SHOTS_DIR"))
        for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // This pass runs only when ACCTARSK_SHOTS_DIR is set, and saves one picture of the
            // preview per theme into that directory.
            switch_theme(mode);
            auto shown = wizard();
            preview_file(*shown, "CLOUD_CSV", zoho_csv());
            shown->show();
            // Lets pending layout and paint events run before the window is grabbed.
            QApplication::processEvents();
            shown->grab().save(
                QDir(qEnvironmentVariable("ACCTARSK_SHOTS_DIR")).filePath(QStringLiteral("migration_preview_%1.png").arg(mode)));
            // Theme mode and application style sheet belong to the whole process, so both are put
            // back after each picture. Later tests would otherwise inherit the dark theme.
            theme::set_theme_mode(QStringLiteral("light"));
            qApp->setStyleSheet(QString());
        }
}

TEST_F(MigrationWizardTest, TheSampleStopsAt200RowsButTheSummaryCountsAll)
{
    QByteArray csv = "Account Name,Account Type\n";
    for (int i = 1; i <= 250; ++i)
        csv += QByteArray("Member ") + QByteArray::number(i) + ",Accounts Receivable\n";
    auto w = wizard();
    preview_file(*w, "CLOUD_CSV", env.write_file("members.csv", csv));
    ASSERT_EQ(step(*w), 2);
    EXPECT_TRUE(w->preview_summary->text().startsWith("<b>250 ledger(s)</b>"));
    ASSERT_EQ(held_rows(w->preview_table), 200);
    // Row 199 is the 200th row, and the members count from 1, so it holds "Member 200". That also
    // shows file order: sorted as text, "Member 10" would come before "Member 2".
    EXPECT_EQ(cell_text(w->preview_table, 199, 0), "Member 200");

    // A second pass holds only its own rows.
    w->back_btn->click();
    chosen_file = excel_chart();
    // The source is changed while step 1 is showing, without a return to step 0. The read that
    // follows still goes by the newly checked button.
    pick(*w, "EXCEL_COA");
    w->drop_zone->findChild<QPushButton*>()->click();
    next(*w);
    // The Excel chart has three ledgers. Rows left from the first preview would give 203 here.
    EXPECT_EQ(held_rows(w->preview_table), 3);
}

TEST_F(MigrationWizardTest, TheSampleSortsItsOpeningsByAmount)
{
    auto w = wizard();
    // The file order is 500, 10,000, 2,500, which is sorted in neither direction, so a table that
    // ignored the sort would fail both passes.
    preview_file(*w, "CLOUD_CSV",
                 env.write_file("openings.csv", "Account Name,Account Type,Opening Balance,Opening Balance Type\n"
                                                "Small,Bank,500,Debit\n"
                                                "Large,Bank,\"10,000.00\",Debit\n"
                                                "Middle,Bank,\"2,500.00\",Debit\n"));
    ASSERT_EQ(step(*w), 2);
    QTableView* table = w->preview_table;
    // Formatted amounts as text would put "10,000.00" before "2,500.00".
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        table->sortByColumn(2, order);
        QStringList names;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            names << cell_text(table, r, 0);
        QStringList by_amount{"Small", "Middle", "Large"};
        if (order == Qt::DescendingOrder)
            std::reverse(by_amount.begin(), by_amount.end());
        EXPECT_EQ(names, by_amount);
    }
    // The last pass sorted downwards, so the first row is "Large", and its cell still shows the
    // formatted amount although sorting goes by the number.
    EXPECT_EQ(cell_text(table, 0, 2), i18n::format_currency(10000));
}

// A second source into books that hold openings already: the preview warns
// of the file's own difference, the result names one figure, the books', and
// the opening the books did not take.
TEST_F(MigrationWizardTest, TheResultNamesTheBooksOpeningDifferenceAlone)
{
    // The books start with 48,765.50 on the credit side. With the 1,00,000.00 debit taken from the
    // file, the difference becomes 100000 - 48765.5 = 51234.5, the figure expected below.
    exec(QStringLiteral("UPDATE ledgers SET opening_balance = 48765.5, opening_type = 'Cr' WHERE company_id = ? "
                        "AND name = 'Cash'"),
         {company});
    auto w = wizard();
    // The same ledger comes twice. Its first opening of 1,00,000.00 is carried, and the second of
    // 7,000.00 is listed as not carried.
    preview_file(*w, "CLOUD_CSV",
                 env.write_file("second.csv", "Account Name,Account Type,Opening Balance,Opening Balance Type\n"
                                              "HDFC Current,Bank,\"1,00,000.00\",Debit\n"
                                              "HDFC Current,Bank,\"7,000.00\",Debit\n"));
    ASSERT_EQ(step(*w), 2);
    ASSERT_TRUE(w->warnings_box->toPlainText().contains("Opening balances don't balance"))
        << w->warnings_box->toPlainText().toStdString();
    next(*w);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    ASSERT_EQ(step(*w), 3);
    const QString result = w->done_detail->toPlainText();
    EXPECT_TRUE(result.contains("Opening diff:   " + i18n::format_currency(51234.5) +
                                " in the books, without the openings not carried below"))
        << result.toStdString();
    EXPECT_TRUE(result.contains("Openings not carried (1):\n  \u2022 HDFC Current: " + i18n::format_currency(7000) +
                                " Dr"))
        << result.toStdString();
    // The file's own figure is not shown beside the books'.
    EXPECT_FALSE(result.contains("don't balance")) << result.toStdString();
    // 1,07,000 is the file's own total, 1,00,000 + 7,000, in Indian digit grouping. It belongs to
    // the preview's warning and must not reach the result.
    EXPECT_FALSE(result.contains("1,07,000")) << result.toStdString();
}

TEST_F(MigrationWizardTest, AFailedApplyReportsStaysOnThePreviewAndCanBeRepeated)
{
    // The books refuse the first new group: the chart apply fails as a whole.
    exec(QStringLiteral("CREATE TRIGGER no_groups BEFORE INSERT ON account_groups BEGIN "
                        "SELECT RAISE(ABORT, 'groups are frozen'); END"));
    auto w = wizard();
    QSignalSpy completed(w.get(), &MigrationWizard::completed);
    preview_file(*w, "EXCEL_COA", excel_chart());
    ASSERT_EQ(step(*w), 2);
    next(*w);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].icon, QMessageBox::Critical);
    EXPECT_EQ(told[0].title, "Migration failed");
    EXPECT_TRUE(told[0].text.contains("groups are frozen")) << told[0].text.toStdString();
    EXPECT_EQ(completed.size(), 0);
    EXPECT_EQ(step(*w), 2);
    EXPECT_EQ(w->next_btn->text(), "Apply migration");
    // Next stays enabled because the payload is still held: the apply can be repeated without
    // reading the file again.
    EXPECT_TRUE(w->next_btn->isEnabled());
    EXPECT_TRUE(w->back_btn->isEnabled());
    EXPECT_TRUE(w->done_lbl_label->text().isEmpty());
    EXPECT_FALSE(ledger("A-101").has_value());
    // The failed attempt is kept as a run with status FAILED, although none of its ledgers came
    // in.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM migration_runs WHERE status = 'FAILED'")), 1);

    // With the trigger gone, the same wizard applies the same preview. The signal count of 1
    // afterwards belongs to this attempt, as the failed one sent none.
    exec(QStringLiteral("DROP TRIGGER no_groups"));
    told.clear();
    next(*w);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(completed.size(), 1);
    EXPECT_EQ(step(*w), 3);
    EXPECT_TRUE(ledger("A-101").has_value());
}

TEST_F(MigrationWizardTest, WithoutEditAccountsTheEngineRefusesTheApply)
{
    // This actor holds view_reports and nothing else. Reading and previewing still work for it;
    // the refusal comes when the apply is asked for.
    Actor viewer{9, QStringLiteral("viewer"), {QStringLiteral("view_reports")}};
    auto w = wizard(viewer);
    preview_file(*w, "EXCEL_COA", excel_chart());
    const QString before = db_fingerprint(*db);
    next(*w);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].title, "Migration failed");
    EXPECT_EQ(told[0].text, "You do not have permission to bring books in from another program.");
    EXPECT_EQ(db_fingerprint(*db), before);
}

// Cancel on any step before the apply leaves every table as it was.
TEST_F(MigrationWizardTest, CancelBeforeTheApplyLeavesEveryTableUnchanged)
{
    // Written once, ahead of the table, because the last case's lambda captures it by reference
    // and runs later, inside the loop.
    const QString chart = excel_chart();
    struct Case {
        const char* name;
        std::function<void(MigrationWizard&)> walk;
        int step;
    } cases[] = {
        {"step 1", [](MigrationWizard& w) { pick(w, "EXCEL_COA"); }, 0},
        {"step 2", [](MigrationWizard& w) { pick(w, "EXCEL_COA"); next(w); }, 1},
        {"step 3", [&](MigrationWizard& w) { preview_file(w, "EXCEL_COA", chart); }, 2},
    };
    for (const Case& c : cases) {
        // Taken before the wizard is built, so that opening it is covered too, not just the steps
        // and the cancel.
        const QString before = db_fingerprint(*db);
        auto w = wizard();
        // The window has to be shown first, or the check that Cancel hid it would pass without any
        // click.
        w->show();
        c.walk(*w);
        ASSERT_EQ(step(*w), c.step) << c.name;
        w->cancel_btn->click();
        EXPECT_FALSE(w->isVisible()) << c.name;
        EXPECT_EQ(w->result(), QDialog::Rejected) << c.name;
        EXPECT_EQ(db_fingerprint(*db), before) << c.name;
    }
}

// An apply is not abandoned on close, unlike a pull: the close request is remembered, the writing
// finishes, and then the window goes.
TEST_F(MigrationWizardTest, ClosingDuringAnApplyWaitsForItThenCloses)
{
    auto w = wizard();
    QSignalSpy completed(w.get(), &MigrationWizard::completed);
    w->show();
    preview_file(*w, "EXCEL_COA", excel_chart());
    ASSERT_EQ(step(*w), 2);
    {
        // Another program holds the file's write lock: the apply waits on it.
        const Database other = Database::at_path(db->path());
        // The optional lets the transaction end by reset() at a chosen moment. It is declared
        // after its connection, so on an early exit from the block it is also destroyed first.
        std::optional<Transaction> hold(std::in_place, other);
        // A plain click returns while the job is still held up by the lock, which gives the test
        // time to try closing in the middle of the apply.
        w->next_btn->click();
        ASSERT_TRUE(w->busy());
        EXPECT_EQ(w->busy_lbl->text(), "Applying the migration…");
        EXPECT_FALSE(w->next_btn->isEnabled());
        EXPECT_FALSE(w->back_btn->isEnabled());
        w->reject();
        EXPECT_TRUE(w->isVisible()); // the close waits for the apply
        EXPECT_TRUE(w->busy());
        // Cancel goes grey once the close has been asked for, so it cannot be asked for a second
        // time from that button.
        EXPECT_FALSE(w->cancel_btn->isEnabled());
        // Frees the lock so that the apply can go on. Without this the wait below would run out
        // with the window still open.
        hold.reset();
    }
    EXPECT_EVENTUALLY(!w->isVisible());
    EXPECT_FALSE(w->busy());
    // The pending close does not swallow the outcome: the signal is still sent once, and the
    // ledgers and the COMPLETED run are in the books.
    EXPECT_EQ(completed.size(), 1);
    EXPECT_TRUE(ledger("A-101").has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM migration_runs WHERE status = 'COMPLETED'")), 1);
}

} // namespace
