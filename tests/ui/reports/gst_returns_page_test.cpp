// The GST Returns page on the month of taxed vouchers (see the fixture's
// table): one row per tax type and rate, the strip of totals and bases.

#include "tests/ui/reports/tax_pages_support.h"
#include "ui/reports/reports_page_gst_returns.h"

#include <QHeaderView>
#include <QTest>

using GstReturnsPageTest = TaxPageTest;

// May: sales CGST/SGST 90 @9 and 7.5 @2.5, IGST 240 @12; the credit note's
// 9 + 9 and the purchase's 45 + 45 are input; the debit note's 9 + 9 output.
TEST_F(GstReturnsPageTest, RowsPerTypeAndRateWithTheirNetInItsColour)
{
    post_tax_book();
    auto p = make_page<GSTSummaryPage>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    const QTableView* t = p->table();
    const struct {
        const char* type;
        const char* rate;
        const char* output;
        const char* input;
        const char* net;
        const char* net_colour;
    } want[] = {
        {"CGST", "2.5%", "\u00A4 7.50", "\u00A4 0.00", "\u00A4 7.50", "danger"},
        {"CGST", "9.0%", "\u00A4 99.00", "\u00A4 54.00", "\u00A4 45.00", "danger"},
        {"IGST", "12.0%", "\u00A4 240.00", "\u00A4 0.00", "\u00A4 240.00", "danger"},
        {"SGST", "2.5%", "\u00A4 7.50", "\u00A4 0.00", "\u00A4 7.50", "danger"},
        {"SGST", "9.0%", "\u00A4 99.00", "\u00A4 54.00", "\u00A4 45.00", "danger"},
    };
    ASSERT_EQ(shown_rows(t), int(std::size(want)));
    for (int r = 0; r < shown_rows(t); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row_texts(t, r), (QStringList{want[r].type, want[r].rate, money(want[r].output),
                                                money(want[r].input), money(want[r].net)}));
        EXPECT_FALSE(right_aligned(t, r, 0));
        for (int c = 1; c < 5; ++c)
            EXPECT_TRUE(right_aligned(t, r, c)) << c;
        EXPECT_EQ(colour_of(t, r, 2), light("danger"));
        EXPECT_EQ(colour_of(t, r, 3), light("success"));
        EXPECT_EQ(colour_of(t, r, 4), light(want[r].net_colour));
    }
    // Output 453, input 108, bases net of the notes: 3300 - 100 and 500 - 100.
    EXPECT_EQ(figures(*p), (QStringList{money("\u00A4 453.00"), money("\u00A4 108.00"), money("\u00A4 345.00"),
                                        money("\u00A4 3,200.00"), money("\u00A4 0.00"), money("\u00A4 400.00")}));
    EXPECT_EQ(p->status_label()->text(), QStringLiteral("Period: 01-May-2025  \u2192  31-May-2025"));

    // A header click leaves the engine's order.
    QTest::mouseClick(t->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(t->horizontalHeader()->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(column(t, 1), (QStringList{"2.5%", "9.0%", "12.0%", "2.5%", "9.0%"}));
}

// More credit than output, and exactly as much: the net is not above 0, so
// it shows in the credit colour, the negative amount as it is.
TEST_F(GstReturnsPageTest, NetNotAboveZeroShowsInTheCreditColour)
{
    post_tax_book();
    post_draft(engine()->build_purchase(QStringLiteral("2025-06-01"), creditor, purchase, 400, 18));
    auto p = make_page<GSTSummaryPage>();
    const struct {
        const char* from;
        const char* to;
        const char* net;
        const char* strip_net;
    } cases[] = {
        // The debit note's 9 against the purchase's 45, per head.
        {"2025-05-12", "2025-05-15", "\u00A4 -36.00", "\u00A4 -72.00"},
        // The June sale's 36 against the June purchase's 36.
        {"2025-06-01", "2025-06-01", "\u00A4 0.00", "\u00A4 0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        set_period(*p, c.from, c.to);
        p->refresh();
        const QTableView* t = p->table();
        ASSERT_EQ(shown_rows(t), 2); // CGST and SGST @9
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(cell_text(t, r, 4), money(c.net));
            EXPECT_EQ(colour_of(t, r, 4), light("success"));
        }
        EXPECT_EQ(p->figure(GSTSummaryPage::NET)->text(), money(c.strip_net));
    }
}

// Before a refresh the strip reads "₹0.00" (no blank); an empty period
// reads the formatted zero; one whose From is after its To is no period: the
// status line says so and the strip goes back to its first text.
TEST_F(GstReturnsPageTest, EmptyPeriodShowsZerosAndOnlyThePeriod)
{
    post_tax_book();
    auto p = make_page<GSTSummaryPage>();
    EXPECT_EQ(figures(*p), QStringList(6, money("\u00A40.00")));
    EXPECT_TRUE(p->status_label()->text().isEmpty());
    EXPECT_TRUE(p->search_box()->isHidden());
    const struct {
        const char* from;
        const char* to;
        const char* figure;
        QString status;
    } cases[] = {{"2025-01-01", "2025-01-31", "\u00A4 0.00", QStringLiteral("Period: 01-Jan-2025  \u2192  31-Jan-2025")},
                 {"2025-05-31", "2025-05-01", "\u00A40.00", TaxReportPage::reversed_period_text()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        set_period(*p, c.from, c.to);
        p->refresh();
        EXPECT_EQ(shown_rows(p->table()), 0);
        EXPECT_EQ(figures(*p), QStringList(6, money(c.figure)));
        EXPECT_EQ(p->status_label()->text(), c.status);
    }
}

// The files carry the period refreshed, not the dates changed since.
TEST_F(GstReturnsPageTest, ExportsWriteTheRecordShown)
{
    post_tax_book();
    exec(QStringLiteral("UPDATE companies SET name = 'Shree Traders' WHERE id = ?"), {company});
    auto p = make_page<GSTSummaryPage>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    set_period(*p, "2025-04-01", "2026-03-31");
    EXPECT_EQ(QFileInfo(p->default_export_name(QStringLiteral("xlsx"))).fileName(),
              QStringLiteral("Shree_Traders_GST_Returns_2025-05-01_to_2025-05-31.xlsx"));

    const XlsxRead x = export_xlsx(*p, QStringLiteral("gst.xlsx"));
    EXPECT_EQ(x.sheet_names, QStringList{QStringLiteral("GST Summary")});
    const XlsxSheetRead& s = x.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("GST Summary: 2025-05-01 to 2025-05-31"));
    EXPECT_EQ(s.row(4), (QStringList{"Tax Type", "Rate %", "Output Tax", "Input Tax (ITC)"}));
    EXPECT_EQ(s.row(6), (QStringList{"CGST", "9", "99", "54"}));
    EXPECT_TRUE(s.at("C6").is_number);
    EXPECT_EQ(s.at("C6").number, 99.0);
    EXPECT_EQ(s.row(10), (QStringList{"Total", "", "453", "108"}));
    EXPECT_EQ(s.at("D11").number, 345.0);

    const PdfRead pdf = export_pdf(*p, QStringLiteral("gst.pdf"));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("GST Summary: 2025-05-01 to 2025-05-31")));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("453.00")));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("Shree Traders")));

    // The print-out holds the table under the period shown; the strip and
    // the status line stay on screen.
    const QString html = p->build_print_html();
    EXPECT_TRUE(html.contains(QStringLiteral("2025-05-01 to 2025-05-31")));
    EXPECT_TRUE(html.contains(money("\u00A4 240.00").toHtmlEscaped()));
    EXPECT_FALSE(html.contains(QStringLiteral("Net GST Payable")));
    EXPECT_FALSE(html.contains(QStringLiteral("Period:")));
}
