// The report page frame: dates, row filter, refresh failures, export names
// and the print-out.

#include "tests/support/widget_test.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/kit/record_table.h"
#include "ui/reports/reports_page_books.h"
#include "ui/reports/reports_page_profit_loss.h"
#include "ui/reports/reports_page_trial_balance.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

using ReportBaseTest = ReportPageTest;

TEST_F(ReportBaseTest, AsOfAndPeriodPagesShowTheirDatesAndReadThemAsIso)
{
    // A page has either one as-of date or a period. The accessor for the kind it lacks returns
    // null, so callers must check before using it.
    auto tb = make_page<TrialBalancePage>();
    EXPECT_NE(tb->as_of_edit(), nullptr);
    EXPECT_EQ(tb->from_edit(), nullptr);
    EXPECT_EQ(tb->as_of_edit()->date(), QDate::currentDate());
    set_as_of(*tb, "2026-06-13");
    EXPECT_EQ(tb->as_of_text(), QStringLiteral("2026-06-13"));

    auto pl = make_page<ProfitLossPage>();
    EXPECT_EQ(pl->as_of_edit(), nullptr);
    EXPECT_EQ(pl->to_edit()->date(), QDate::currentDate());
    set_period(*pl, "2026-04-01", "2026-06-13");
    // Both ends come back as ISO text, start first, whatever format the date fields display.
    EXPECT_EQ(pl->period(), std::make_pair(QStringLiteral("2026-04-01"), QStringLiteral("2026-06-13")));
    // Nothing is computed before the first refresh.
    EXPECT_EQ(shown_rows(pl->parts().income_table), 0);
    EXPECT_TRUE(pl->status_label()->text().isEmpty());
}

TEST_F(ReportBaseTest, FromDateStartsAtTheCompanysOwnFinancialYear)
{
    const QDate today = QDate::currentDate();
    // The start is stored as month-day. It is changed before the page is built, and a new page is
    // made for each value, because the default date is set during construction.
    exec(QStringLiteral("UPDATE companies SET fy_start = '01-01' WHERE id = ?"), {company});
    EXPECT_EQ(make_page<ProfitLossPage>()->from_edit()->date(), QDate(today.year(), 1, 1));

    exec(QStringLiteral("UPDATE companies SET fy_start = '10-01' WHERE id = ?"), {company});
    // The latest 1 October that is not in the future: on 15 November 2026 that is 1 October 2026,
    // on 15 February 2026 it is 1 October 2025.
    const QDate oct(today.month() >= 10 ? today.year() : today.year() - 1, 10, 1);
    EXPECT_EQ(make_page<ProfitLossPage>()->from_edit()->date(), oct);

    // The two sides of the boundary: the day before the start still belongs to the year begun in
    // 2025, the start day itself opens the new one.
    EXPECT_EQ(report_ui::fy_start(QStringLiteral("04-01"), QDate(2026, 3, 31)), QDate(2025, 4, 1));
    EXPECT_EQ(report_ui::fy_start(QStringLiteral("04-01"), QDate(2026, 4, 1)), QDate(2026, 4, 1));
}

TEST_F(ReportBaseTest, ShellShowsTitleSubtitleAndTheFourButtons)
{
    auto tb = make_page<TrialBalancePage>();
    QStringList labels;
    // The page has other labels too, so they are picked by object name. The comparison also fixes
    // that the title comes before the subtitle.
    for (const QLabel* l : tb->findChildren<QLabel*>())
        if (l->objectName() == QLatin1String("page_title") || l->objectName() == QLatin1String("page_subtitle"))
            labels << l->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Trial Balance"),
                                   QStringLiteral("Ledger-wise debit and credit summary for the period")}));
    EXPECT_EQ(tb->refresh_button()->text(), QStringLiteral("\u21BB  Refresh"));
    EXPECT_EQ(tb->excel_button()->text(), QStringLiteral("\u2B07  Excel"));
    EXPECT_EQ(tb->pdf_button()->text(), QStringLiteral("\u2B07  PDF"));
    EXPECT_EQ(tb->print_button()->text(), QStringLiteral("\U0001F5A8  Print"));
    EXPECT_EQ(tb->search_box()->placeholderText(), QStringLiteral("\U0001F50D Filter rows\u2026"));
}

TEST_F(ReportBaseTest, RowFilterMatchesAnyCellWithoutCaseAndClearsAgain)
{
    seed();
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    const int all = shown_rows(tb->table());
    // There must be several rows, or the single match below would not show that the filter hid
    // something.
    ASSERT_GT(all, 3);

    // The outer blanks are dropped, the inner one counts, and case does not matter: "flat A" finds
    // "Flat A-101".
    tb->search_box()->setText(QStringLiteral("  flat A  "));
    EXPECT_EQ(column(tb->table(), 1, true), QStringList{QStringLiteral("Flat A-101")});
    // Nothing but blanks is the same as no filter, so every row returns.
    tb->search_box()->setText(QStringLiteral("   "));
    EXPECT_EQ(column(tb->table(), 1, true).size(), all);
    // Registering on every refresh keeps one entry.
    tb->refresh();
    EXPECT_EQ(tb->filter_targets().size(), 1);
}

TEST_F(ReportBaseTest, FilterAfterABookRefreshReachesOnlyTheCurrentTables)
{
    seed();
    auto cash_book = make_page<CashBookPage>();
    set_period(*cash_book, "2025-04-01", "2025-06-30");
    cash_book->refresh();
    ASSERT_EQ(cash_book->book_tables().size(), 1);
    // This page builds new tables on each refresh. The second one makes the first table obsolete,
    // and the filter must let go of it.
    cash_book->refresh();
    run_deferred_deletes(); // the first refresh's tables are gone now
    const QList<record_table::RecordTable*> books = cash_book->book_tables();
    // Copied into a list of the base type, because filter_targets() holds plain table views and
    // the two lists must have one type to be compared.
    const QList<QTableView*> current(books.begin(), books.end());
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(cash_book->filter_targets(), current);

    // Matches no row, so an empty column proves that the filter reaches the table now on the page.
    // Clearing it must bring every row back.
    cash_book->search_box()->setText(QStringLiteral("no such party"));
    EXPECT_TRUE(column(current[0], 0, true).isEmpty());
    cash_book->search_box()->clear();
    EXPECT_EQ(column(current[0], 0, true).size(), shown_rows(current[0]));
}

TEST_F(ReportBaseTest, FailedRefreshKeepsTheShownResultAndSaysWhy)
{
    seed();
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    // Taken while the books can still be read, to compare with what is shown after the failure.
    const QStringList ledgers = column(tb->table(), 1);
    const QString status = tb->status_label()->text();
    // Without this, a warning from the first refresh could be mistaken for the one expected below.
    ASSERT_TRUE(messages.isEmpty());

    break_books();
    tb->refresh_button()->click(); // must not throw into Qt
    EXPECT_EQ(column(tb->table(), 1), ledgers);
    EXPECT_EQ(tb->status_label()->text(), status);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings()[0].title, QStringLiteral("Trial Balance"));
    EXPECT_FALSE(warnings()[0].text.isEmpty());
}

// The name as entered for the company, in UTF-8, and the part of the file name expected before the
// report's title.
struct ExportNameCase {
    const char* company;
    const char* expected_company_part;
};

class ExportNameTest : public ReportPageTest, public ::testing::WithParamInterface<ExportNameCase> {};

TEST_P(ExportNameTest, CompanyPartKeepsLettersDigitsAndHyphens)
{
    exec(QStringLiteral("UPDATE companies SET name = ? WHERE id = ?"),
         {QString::fromUtf8(GetParam().company), company});
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2026-06-13");
    // default_export_name() returns a path with its folder; this test looks at the last part
    // alone.
    const QString name = QFileInfo(tb->default_export_name(QStringLiteral("xlsx"))).fileName();
    EXPECT_EQ(name,
              QString::fromUtf8(GetParam().expected_company_part) + QStringLiteral("_Trial_Balance_2026-06-13.xlsx"));
}

// Blanks part the words and a run of them gives one underscore, with none at either end; other
// signs vanish without leaving a gap. So "Sunrise Heights & Co." loses the ampersand and the full
// stop and becomes "Sunrise_Heights_Co". Accented letters count as letters. A name with nothing
// left, such as "&&", falls back to a fixed word, so the file name never starts with an
// underscore.
INSTANTIATE_TEST_SUITE_P(
    Names, ExportNameTest,
    ::testing::Values(ExportNameCase{"Sunrise Heights & Co.", "Sunrise_Heights_Co"},
                      ExportNameCase{"  Blue  Ridge   Towers ", "Blue_Ridge_Towers"},
                      ExportNameCase{"Ravi's (HUF)", "Ravis_HUF"}, ExportNameCase{"Sector-5 Homes", "Sector-5_Homes"},
                      ExportNameCase{"&&", "AccTarsk"},
                      ExportNameCase{"Soci\u00E9t\u00E9 G\u00E9n\u00E9rale", "Soci\u00E9t\u00E9_G\u00E9n\u00E9rale"}));

TEST_F(ReportBaseTest, PeriodExportNameJoinsTheDatesAndGoesToDownloads)
{
    exec(QStringLiteral("UPDATE companies SET name = 'Sunrise Heights & Co.' WHERE id = ?"), {company});
    auto pl = make_page<ProfitLossPage>();
    set_period(*pl, "2026-04-01", "2026-06-30");
    const QString path = pl->default_export_name(QStringLiteral("pdf"));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Sunrise_Heights_Co_Profit_Loss_2026-04-01_to_2026-06-30.pdf"));
    const QDir home = QDir::home();
    // Downloads is used if the home folder has one, otherwise the home folder itself, so the test
    // holds on machines without it.
    const QString folder = home.exists(QStringLiteral("Downloads")) ? home.filePath(QStringLiteral("Downloads"))
                                                                    : home.path();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
}

TEST_F(ReportBaseTest, PrintEscapesEveryTextAndTakesOnlyWhatTheUserSees)
{
    seed();
    // Markup characters in both the company and a ledger name: escaping has to cover the heading
    // as well as the table cells.
    exec(QStringLiteral("UPDATE companies SET name = 'A&B <Traders>' WHERE id = ?"), {company});
    exec(QStringLiteral("UPDATE ledgers SET name = '<b>Rent</b>' WHERE id = ?"), {rent});
    auto pl = make_page<ProfitLossPage>();
    set_period(*pl, "2025-04-01", "2025-06-30");
    pl->refresh();
    // An income row must exist before filtering, or its absence from the print-out below would
    // prove nothing.
    ASSERT_GE(shown_rows(pl->parts().income_table), 1);

    pl->search_box()->setText(QStringLiteral("rent"));
    QString html = pl->build_print_html();
    EXPECT_TRUE(html.contains(QStringLiteral("<h2 style='margin:0'>A&amp;B &lt;Traders&gt;</h2>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;Rent&lt;/b&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>Rent")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h3 style='margin:4px 0;color:#444'>Profit &amp; Loss</h3>")));
    EXPECT_TRUE(html.contains(QStringLiteral("2025-04-01 to 2025-06-30")));
    // The income rows are filtered out; the expense table keeps its rent row.
    EXPECT_FALSE(html.contains(QStringLiteral("Maintenance Charges")));
    // A table whose rows are all filtered out still prints as a table; it is dropped when the
    // widget itself is hidden, as the next step shows.
    EXPECT_EQ(html.count(QStringLiteral("<table ")), 2);

    pl->parts().income_table->hide();
    html = pl->build_print_html();
    EXPECT_EQ(html.count(QStringLiteral("<table ")), 1);

    report_ui::PrintDocument doc;
    doc.setHtml(html);
    // Reading the HTML back gives the name as entered, so the text is escaped once and not twice.
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("A&B <Traders>")));
}

TEST_F(ReportBaseTest, PrintDocumentLoadsNoFileItWasPointedAt)
{
    const QString png = env.path(QStringLiteral("pixel.png"));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    // A real, readable image, so that an empty result below cannot come from a missing or broken
    // file.
    ASSERT_TRUE(img.save(png));
    const QUrl url = QUrl::fromLocalFile(png);

    // The control: an ordinary QTextDocument does load this file, which shows that the null result
    // further down is PrintDocument's own doing.
    QTextDocument plain;
    plain.setHtml(QStringLiteral("<img src='%1'>").arg(url.toString()));
    ASSERT_FALSE(plain.resource(QTextDocument::ImageResource, url).isNull()); // what it guards against

    report_ui::PrintDocument doc;
    doc.setHtml(QStringLiteral("<img src='%1'>").arg(url.toString()));
    EXPECT_TRUE(doc.resource(QTextDocument::ImageResource, url).isNull());
}

TEST_F(ReportBaseTest, PrintButtonRendersTheTablesToAnA4Pdf)
{
    seed();
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    // Has to be set before the click, since the print-out is written to this file while the click
    // is handled.
    print_path = env.path(QStringLiteral("tb.pdf"));
    tb->print_button()->click();
    EXPECT_EQ(preview_titles, QStringList{QStringLiteral("Trial Balance")});
    EXPECT_TRUE(messages.isEmpty());

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(print_path), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 1);
    // Pages count from 0 and sizes are in points. A4 is 210 by 297 mm, about 595 by 842 points, so
    // a width of 842 means landscape; the tolerance of 2 takes up rounding.
    const QSizeF size = pdf.pagePointSize(0);
    // A4, turned for the ten columns.
    EXPECT_NEAR(size.width(), 842, 2);
    EXPECT_NEAR(size.height(), 595, 2);
    // Narrow columns wrap their words: compare without white space.
    const QString text = pdf.getAllText(0).text().remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(text.contains(QStringLiteral("GreenParkCHS")));
    EXPECT_TRUE(text.contains(QStringLiteral("TrialBalance")));
    EXPECT_TRUE(text.contains(QStringLiteral("FlatA-101")));
}
