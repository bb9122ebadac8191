// The TDS report and TDS register pages on the month of taxed vouchers
// (India profile), and what every page of this half takes from the pattern.
// Figures worked out by hand from the book of
// reports_tax_fixture.h, May 2025:
//   Ravi Contractors (194C, PAN ABCPR1234K)  paid 10,000 and 20,000, TDS 100 + 200 @1
//   Dr Mehta (194J, no PAN)                  paid 50,000, TDS 5,000 @10
//   Rent journal without a deductee          TDS 10 @1
// By rate: 1% 310.00 over 3 vouchers, 10% 5,000.00 over 1; total 5,310.00.
// By deductee: (unknown) 0 / 10, Ravi 30,000 / 300 (2), Dr Mehta 50,000 / 5,000.

#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/ui/reports/tax_pages_support.h"
#include "ui/reports/reports_page_form_1099.h"
#include "ui/reports/reports_page_schedule_c.h"
#include "ui/reports/reports_page_tds_register.h"
#include "ui/reports/reports_page_tds_report.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Fixture for the TDS pages: every test starts with the May 2025 book already posted, so the tests
// just choose a page and a period.
class TdsPagesTest : public TaxPageTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the book is posted into the company and ledgers it sets
        // up.
        TaxPageTest::SetUp();
        post_tax_book();
    }

    // Gives the caller a page that already shows a record, for May 2025 unless told otherwise. The
    // dates have to be set before refresh(), which reads them; setting them afterwards would leave
    // the page on its opening period.
    template <class P>
    std::unique_ptr<P> refreshed(const char* from = "2025-05-01", const char* to = "2025-05-31")
    {
        auto p = make_page<P>();
        set_period(*p, from, to);
        p->refresh();
        return p;
    }
    // A JOURNAL in July with two TDS lines at one rate.
    void post_twice_taxed_journal()
    {
        // The entry balances: 2,000 debited against 1,800 + 120 + 80 credited. Its July date keeps
        // it out of the May figures the other tests expect.
        post(QStringLiteral("JOURNAL"), QStringLiteral("2025-07-05"),
             {dr(rent, 2000), cr(bank, 1800), tax_line(tds_payable, 0, 120, QStringLiteral("TDS"), 10),
              tax_line(tds_payable, 0, 80, QStringLiteral("TDS"), 10)});
    }
};

} // namespace

// Looks at the page before and after its first refresh: the status line is empty at first and
// carries the period and the total once the rows are there.
TEST_F(TdsPagesTest, ReportListsEachRateWithItsTaxAndVouchers)
{
    auto p = make_page<TDSReportPage>();
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("page_title"))->text(), QStringLiteral("TDS Reports"));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
              QStringLiteral("TDS deducted \u2014 26Q / 27Q summary"));
    EXPECT_EQ(headers(p->table()), (QStringList{"Rate %", "TDS Amount", "Voucher Count"}));
    EXPECT_EQ(p->table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(p->summary_strip(), nullptr);
    EXPECT_TRUE(p->status_label()->text().isEmpty());
    // No registered table: no filter box.
    EXPECT_TRUE(p->search_box()->isHidden());

    // Setting the dates loads nothing by itself; the rows come with the refresh below.
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    QTableView* t = p->table();
    // Rows 0 and 1 are read next, so another number of rows has to stop the test.
    ASSERT_EQ(shown_rows(t), 2);
    // The 1% row joins Ravi's 100 + 200 with the 10 of the rent journal, which has no deductee but
    // still counts as a third voucher.
    EXPECT_EQ(row_texts(t, 0), (QStringList{"1.0%", money("\u00A4 310.00"), "3"}));
    EXPECT_EQ(row_texts(t, 1), (QStringList{"10.0%", money("\u00A4 5,000.00"), "1"}));
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(right_aligned(t, 0, c)) << c;
    // The tax amount is in the warning colour, the same one the register uses for its TDS column.
    EXPECT_EQ(colour_of(t, 1, 1), light("warning"));
    EXPECT_EQ(p->status_label()->text(),
              "Period: 01-May-2025  \u2192  31-May-2025  |  Total TDS: " + money("\u00A4 5,310.00"));

    // The rows stay in the engine's order when a header is clicked.
    click_header(t, 1);
    // The header was just clicked, and sorting is still off: this page does not turn it on with
    // its first refresh as the register does.
    EXPECT_FALSE(t->isSortingEnabled());
    EXPECT_EQ(column(t, 0), (QStringList{"1.0%", "10.0%"}));
    EXPECT_TRUE(p->filter_targets().isEmpty());
}

// The journal has two tax lines of 120 and 80 at 10%. They have to come out as one row of 200 with
// a voucher count of 1, not 2.
TEST_F(TdsPagesTest, ReportCountsAVoucherOnceForTwoLinesAtOneRate)
{
    post_twice_taxed_journal();
    // A null total marks the reversed period, where the status line is a fixed text with no
    // figures. An empty but valid period keeps its dates and a total of 0.00.
    const struct {
        const char* from;
        const char* to;
        QVector<QStringList> rows;
        const char* total;
    } cases[] = {
        {"2025-07-01", "2025-07-31", {{"10.0%", money("\u00A4 200.00"), "1"}}, "\u00A4 200.00"},
        {"2024-01-01", "2024-12-31", {}, "\u00A4 0.00"},
        // From after To: no period, and the status line says so.
        {"2025-05-31", "2025-05-01", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // A new page for each case, so that no rows or status text of the case before can be
        // mistaken for this one's.
        auto p = refreshed<TDSReportPage>(c.from, c.to);
        // Collected first and compared whole: a missing or extra row then fails the comparison,
        // and an empty table needs no case of its own.
        QVector<QStringList> rows;
        for (int r = 0; r < shown_rows(p->table()); ++r)
            rows << row_texts(p->table(), r);
        EXPECT_EQ(rows, c.rows);
        // With a total, the expected line is built from the case's own dates in the format the
        // page shows. Without one, it has to be exactly the text for a reversed period.
        EXPECT_EQ(p->status_label()->text(), c.total ? QStringLiteral("Period: ") + date_format::format_iso(QString::fromLatin1(c.from)) +
                                                           QStringLiteral("  \u2192  ") +
                                                           date_format::format_iso(QString::fromLatin1(c.to)) +
                                                           QStringLiteral("  |  Total TDS: ") + money(c.total)
                                                     : TaxReportPage::reversed_period_text());
    }
}

TEST_F(TdsPagesTest, RegisterListsEachDeducteeAndSectionWithTheStrip)
{
    auto p = make_page<TDSRegisterPage>();
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
              QStringLiteral("TDS deducted by deductee & section \u2014 the 26Q working set"));
    EXPECT_EQ(headers(p->table()), (QStringList{"Party", "PAN", "Section", "Nature", "Rate %", "Gross Paid", "TDS",
                                                "Txns"}));
    // Party and Nature, the columns with the longest texts, share the spare width.
    for (int c : {0, 3})
        EXPECT_EQ(p->table()->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch) << c;
    // Dashes mean that nothing has been loaded yet; an empty period further down gives zeros
    // instead.
    EXPECT_EQ(figures(*p), (QStringList{"\u2014", "\u2014", "\u2014"}));
    const QStringList captions_want = {"Deductees", "Gross Paid", "Total TDS"};
    const char* colours[] = {"text_secondary", "text_secondary", "warning"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(p->figure(i)->styleSheet().contains(light(colours[i]), Qt::CaseInsensitive));
        // The strip's labels come in pairs, a caption and then its value, so the caption of figure
        // i is label 2 * i: 0, 2 and 4.
        EXPECT_TRUE(p->summary_strip()->findChildren<QLabel*>().at(2 * i)->text() == captions_want[i]);
    }
    EXPECT_FALSE(p->search_box()->isHidden());
    // The filter box is there from the start, but sorting is still off; it is on after the refresh
    // below.
    EXPECT_FALSE(p->table()->isSortingEnabled());

    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    QTableView* t = p->table();
    ASSERT_EQ(shown_rows(t), 3);
    // The rent journal names no deductee, so PAN, section and nature stay empty and the gross is
    // 0. The row is still listed: leaving it out would make the tax total 10 short of the TDS
    // report's.
    EXPECT_EQ(row_texts(t, 0), (QStringList{"(unknown)", "", "", "", "1.0%", money("\u00A4 0.00"),
                                            money("\u00A4 10.00"), "1"}));
    // Two payments to one deductee under one section make one row: 10,000 + 20,000 paid, 100 + 200
    // deducted, 2 transactions.
    EXPECT_EQ(row_texts(t, 1), (QStringList{"Ravi Contractors", "ABCPR1234K", "194C", "Contractor / Sub-contractor",
                                            "1.0%", money("\u00A4 30,000.00"), money("\u00A4 300.00"), "2"}));
    EXPECT_EQ(row_texts(t, 2), (QStringList{"Dr Mehta", "", "194J", "Professional / Technical fees", "10.0%",
                                            money("\u00A4 50,000.00"), money("\u00A4 5,000.00"), "1"}));
    // The texts in columns 0 to 3 are on the left, the numbers from Rate % on are on the right.
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(right_aligned(t, 1, c), c >= 4) << c;
    EXPECT_EQ(colour_of(t, 1, 6), light("warning"));
    EXPECT_TRUE(t->isSortingEnabled());
    EXPECT_EQ(p->filter_targets(), QList<QTableView*>{t});
    // The unknown deductee counts as one of the three. Paid is 0 + 30,000 + 50,000, tax is 10 +
    // 300 + 5,000, the same 5,310 as on the TDS report.
    EXPECT_EQ(figures(*p), (QStringList{"3", money("\u00A4 80,000.00"), money("\u00A4 5,310.00")}));
    EXPECT_EQ(p->status_label()->text(),
              "Period: 01-May-2025  \u2192  31-May-2025  |  Total TDS deducted: " + money("\u00A4 5,310.00"));

    // An empty period: no rows, a zero count and formatted zeros.
    set_period(*p, "2024-01-01", "2024-12-31");
    p->refresh();
    EXPECT_EQ(shown_rows(t), 0);
    // A record without rows is still a record, so the dashes do not come back.
    EXPECT_EQ(figures(*p), (QStringList{"0", money("\u00A4 0.00"), money("\u00A4 0.00")}));
    EXPECT_TRUE(p->status_label()->text().endsWith("  |  Total TDS deducted: " + money("\u00A4 0.00")));
}

TEST_F(TdsPagesTest, RegisterSortedByPartyStaysWholeAndSortedAfterNewDates)
{
    auto p = refreshed<TDSRegisterPage>();
    QTableView* t = p->table();
    click_header(t, 0);
    // The first click sorts upwards, and the bracket of "(unknown)" sorts before the letters.
    EXPECT_EQ(column(t, 0), (QStringList{"(unknown)", "Dr Mehta", "Ravi Contractors"}));

    // 20 to 21 May: Ravi's first payment and Dr Mehta's.
    set_period(*p, "2025-05-20", "2025-05-21");
    // Goes through the Refresh button as a user would, with the sort by party still in force.
    p->refresh_button()->click();
    ASSERT_EQ(shown_rows(t), 2);
    // The two days leave out the rent journal and Ravi's second payment. Dr Mehta is still first
    // by name, and the row has to have all eight of its own cells.
    EXPECT_EQ(row_texts(t, 0), (QStringList{"Dr Mehta", "", "194J", "Professional / Technical fees", "10.0%",
                                            money("\u00A4 50,000.00"), money("\u00A4 5,000.00"), "1"}));
    EXPECT_EQ(row_texts(t, 1), (QStringList{"Ravi Contractors", "ABCPR1234K", "194C", "Contractor / Sub-contractor",
                                            "1.0%", money("\u00A4 10,000.00"), money("\u00A4 100.00"), "1"}));
    // Amounts sort by value: 10,000 before 50,000 ascending.
    click_header(t, 5);
    // By party Dr Mehta was first, so the swapped order shows that the click on Gross Paid took
    // over from the earlier sort.
    EXPECT_EQ(column(t, 0), (QStringList{"Ravi Contractors", "Dr Mehta"}));
}

TEST_F(TdsPagesTest, RegisterFilterFindsAPanAndHoldsAcrossRefreshes)
{
    auto p = refreshed<TDSRegisterPage>();
    // Part of a PAN in small letters is enough, and the match is found in column 1 although the
    // check reads the names in column 0.
    p->search_box()->setText(QStringLiteral("abcpr"));
    EXPECT_EQ(column(p->table(), 0, true), QStringList{"Ravi Contractors"});
    // The next refresh lists every row again; the filter text holds for them.
    p->refresh();
    // The table still holds all three rows while one is visible: the filter hides rows and does
    // not remove them.
    EXPECT_EQ(held_rows(p->table()), 3);
    EXPECT_EQ(column(p->table(), 0, true), QStringList{"Ravi Contractors"});
    p->search_box()->clear();
    EXPECT_EQ(column(p->table(), 0, true).size(), 3);
}

// Both pages' exports read back: the workbook's sheet, headers and amounts as
// numbers, the PDF's heading and total; the period is the one shown, even
// after the dates were changed without Refresh.
TEST_F(TdsPagesTest, ExportsCarryTheRecordShown)
{
    exec(QStringLiteral("UPDATE companies SET name = 'Shree Traders' WHERE id = ?"), {company});
    // Made without refreshed(), because the output buttons have to be seen disabled before there
    // is a record.
    auto rep = make_page<TDSReportPage>();
    EXPECT_FALSE(rep->excel_button()->isEnabled());
    EXPECT_FALSE(rep->pdf_button()->isEnabled());
    EXPECT_FALSE(rep->print_button()->isEnabled());
    set_period(*rep, "2025-05-01", "2025-05-31");
    rep->refresh();
    // Moves the date fields to June after the refresh. The names and headings below must still say
    // May.
    set_period(*rep, "2025-06-01", "2025-06-30");
    EXPECT_EQ(QFileInfo(rep->default_export_name(QStringLiteral("xlsx"))).fileName(),
              QStringLiteral("Shree_Traders_TDS_Reports_2025-05-01_to_2025-05-31.xlsx"));
    const XlsxRead rep_book = export_xlsx(*rep, QStringLiteral("tds.xlsx"));
    const QString rep_pdf = export_pdf(*rep, QStringLiteral("tds.pdf")).text();

    // The sheet is called "TDS Report", while the page title in the file name above is "TDS
    // Reports".
    const XlsxSheetRead s = rep_book.sheet(QStringLiteral("TDS Report"));
    EXPECT_EQ(s.at("A2").text, QStringLiteral("TDS Report: 2025-05-01 to 2025-05-31"));
    EXPECT_EQ(s.row(4), (QStringList{"Rate %", "TDS Amount", "Voucher Count"}));
    // Headers are in row 4, so the two rates fill rows 5 and 6 and the total row 7. A rate is
    // stored as the plain number 1 or 10, not as a fraction or a text with a percent sign.
    const struct {
        const char* ref;
        double value;
    } numbers[] = {{"A5", 1}, {"B5", 310}, {"C5", 3}, {"A6", 10}, {"B6", 5000}, {"C6", 1}, {"B7", 5310}};
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.ref);
        EXPECT_TRUE(s.at(QString::fromLatin1(n.ref)).is_number);
        EXPECT_DOUBLE_EQ(s.at(QString::fromLatin1(n.ref)).number, n.value);
    }
    // The label of the total row takes the place of a rate, which is why A7 is missing from the
    // numbers above.
    EXPECT_EQ(s.at("A7").text, QStringLiteral("Total TDS"));
    EXPECT_TRUE(rep_pdf.contains(QStringLiteral("TDS Report: 2025-05-01 to 2025-05-31")));
    EXPECT_TRUE(rep_pdf.contains(QStringLiteral("5,310.00")));

    auto reg = refreshed<TDSRegisterPage>();
    // On screen this puts Dr Mehta before Ravi Contractors; the sheet read below still has Ravi
    // first, so the two orders can be told apart.
    click_header(reg->table(), 0); // the export keeps the engine's order
    set_period(*reg, "2025-05-20", "2025-05-21");
    EXPECT_EQ(QFileInfo(reg->default_export_name(QStringLiteral("pdf"))).fileName(),
              QStringLiteral("Shree_Traders_TDS_Register_2025-05-01_to_2025-05-31.pdf"));
    const XlsxRead reg_book = export_xlsx(*reg, QStringLiteral("reg.xlsx"));
    const QString reg_pdf = export_pdf(*reg, QStringLiteral("reg.pdf")).text();
    const XlsxSheetRead r = reg_book.sheet(QStringLiteral("TDS Register"));
    EXPECT_EQ(r.at("A2").text, QStringLiteral("TDS Register: 2025-05-01 to 2025-05-31"));
    EXPECT_EQ(r.row(4), (QStringList{"Party", "PAN", "Section", "Nature", "Rate %", "Gross Paid", "TDS", "Txns"}));
    // Three deductees in rows 5 to 7, in the order of the unsorted register, with the total
    // following directly in row 8.
    EXPECT_EQ((QStringList{r.at("A5").text, r.at("A6").text, r.at("A7").text}),
              (QStringList{"(unknown)", "Ravi Contractors", "Dr Mehta"}));
    EXPECT_TRUE(r.at("F6").is_number);
    EXPECT_DOUBLE_EQ(r.at("F6").number, 30000);
    EXPECT_DOUBLE_EQ(r.at("G6").number, 300);
    EXPECT_EQ(r.at("A8").text, QStringLiteral("Total"));
    // Paid is 0 + 30,000 + 50,000 and the tax beside it 10 + 300 + 5,000, the same sums as in the
    // strip on screen.
    EXPECT_DOUBLE_EQ(r.at("F8").number, 80000);
    EXPECT_DOUBLE_EQ(r.at("G8").number, 5310);
    EXPECT_TRUE(reg_pdf.contains(QStringLiteral("TDS Register: 2025-05-01 to 2025-05-31")));
    EXPECT_TRUE(reg_pdf.contains(QStringLiteral("80,000.00")));
    EXPECT_TRUE(reg_pdf.contains(QStringLiteral("5,310.00")));
}

TEST_F(TdsPagesTest, PrintOutShowsTheRowsAndPeriodShown)
{
    auto reg = refreshed<TDSRegisterPage>();
    // Narrows the view to one row before printing. The print-out follows the filter, so Ravi must
    // be missing from it.
    reg->search_box()->setText(QStringLiteral("mehta"));
    // The dates change after the refresh as well, so the print-out has to take its period from the
    // record and not from the fields.
    set_period(*reg, "2025-06-01", "2025-06-30");
    print_path = env.path(QStringLiteral("print.pdf"));
    reg->print_button()->click();
    EXPECT_EQ(preview_titles, QStringList{QStringLiteral("TDS Register")});
    const QString text = read_pdf(print_path).text();
    EXPECT_TRUE(text.contains(QStringLiteral("2025-05-01 to 2025-05-31")));
    EXPECT_TRUE(text.contains(QStringLiteral("Dr Mehta")));
    EXPECT_FALSE(text.contains(QStringLiteral("Ravi")));
}

// What each page of this half takes from the pattern: output only once a
// record is shown (a click before asks for no file), the filter box only
// where a table joins the filter, sorting only where the rows carry no order.
TEST_F(TdsPagesTest, EachPageFollowsThePattern)
{
    // Expected behaviour per page. The pages are made by functions so that one exists at a time,
    // built inside its own round of the loop. Schedule C joins the filter but does not sort,
    // because its rows follow the form.
    const struct {
        const char* title;
        std::function<std::unique_ptr<TaxReportPage>()> make;
        bool filtered;
        bool sortable;
    } pages[] = {
        {"TDS Reports", [&] { return std::unique_ptr<TaxReportPage>(make_page<TDSReportPage>()); }, false, false},
        {"TDS Register", [&] { return std::unique_ptr<TaxReportPage>(make_page<TDSRegisterPage>()); }, true, true},
        {"1099 Contractors", [&] { return std::unique_ptr<TaxReportPage>(make_page<Form1099Page>()); }, true, true},
        {"Schedule C", [&] { return std::unique_ptr<TaxReportPage>(make_page<ScheduleCPage>()); }, true, false},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<TaxReportPage> p = c.make();
        EXPECT_EQ(p->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(p->search_box()->isHidden(), !c.filtered);
        EXPECT_TRUE(p->status_label()->text().isEmpty());
        EXPECT_EQ(shown_rows(p->table()), 0);
        for (QPushButton* b : {p->excel_button(), p->pdf_button(), p->print_button()})
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        // An answer is ready in case a click gets through after all; the empty captions below then
        // show that no file was asked for.
        save_answer = env.path(QStringLiteral("early.xlsx"));
        p->excel_button()->click();
        p->pdf_button()->click();
        // Nothing in this loop exports a record, so the list has to stay empty through all four
        // pages, not just the first.
        EXPECT_TRUE(captions.isEmpty());

        set_period(*p, "2025-05-01", "2025-05-31");
        p->refresh();
        // The two US pages are refreshed on the same book as the TDS pages, and have to show a
        // record without a warning.
        EXPECT_TRUE(warnings().isEmpty());
        for (QPushButton* b : {p->excel_button(), p->pdf_button(), p->print_button()})
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        EXPECT_EQ(p->table()->isSortingEnabled(), c.sortable);
        // A page outside the filter hands over no table, one that joins it hands over exactly one.
        EXPECT_EQ(p->filter_targets().size(), c.filtered ? 1 : 0);
        EXPECT_EQ(p->shown_from(), QStringLiteral("2025-05-01"));
        EXPECT_EQ(p->shown_to(), QStringLiteral("2025-05-31"));
    }
}
