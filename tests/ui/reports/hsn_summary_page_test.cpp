// The HSN Summary page on the month of taxed vouchers (see the fixture's
// table): Maintenance Charges carry code 9983, Parking Charges none; no
// supply is exempt, so every Exempt cell is 0.

#include "core/platform/date_format.h"
#include "tests/ui/reports/tax_pages_support.h"
#include "ui/reports/reports_page_hsn_summary.h"

using HsnSummaryPageTest = TaxPageTest;

namespace {
// Each case gives a period and the table and strip that the page must show for it after a refresh.
// The table test takes one page through all cases in turn, while the later tests check that
// sorting, filter and exports follow the refreshed rows. The vouchers come from post_tax_book(),
// which each test calls before it refreshes the page.
struct HsnCase {
    const char* from;
    const char* to;
    QVector<QStringList> rows; // "¤" for the currency
    QStringList strip;
};
} // namespace

// May: 9983 takes 1000 - 100 + 1200, parking 800 + 300; the inter-state
// IGST 240 is shared 1200 : 800 -> 144 and 96. On 5 May only IGST: the
// row's Total Tax reads as its IGST. No sales in January.
TEST_F(HsnSummaryPageTest, CodesWithTheirTaxAndTheStripForEachPeriod)
{
    post_tax_book();
    const HsnCase cases[] = {
        {"2025-05-01",
         "2025-05-31",
         {{"(no HSN)", "\u00A4 1,100.00", "\u00A4 0.00", "\u00A4 7.50", "\u00A4 7.50", "\u00A4 96.00", "\u00A4 111.00"},
          {"9983", "\u00A4 2,100.00", "\u00A4 0.00", "\u00A4 81.00", "\u00A4 81.00", "\u00A4 144.00", "\u00A4 306.00"}},
         {"2", "\u00A4 3,200.00", "\u00A4 0.00", "\u00A4 417.00"}},
        {"2025-05-05",
         "2025-05-05",
         {{"(no HSN)", "\u00A4 800.00", "\u00A4 0.00", "\u00A4 0.00", "\u00A4 0.00", "\u00A4 96.00", "\u00A4 96.00"},
          {"9983", "\u00A4 1,200.00", "\u00A4 0.00", "\u00A4 0.00", "\u00A4 0.00", "\u00A4 144.00", "\u00A4 144.00"}},
         {"2", "\u00A4 2,000.00", "\u00A4 0.00", "\u00A4 240.00"}},
        {"2025-01-01", "2025-01-31", {}, {"0", "\u00A4 0.00", "\u00A4 0.00", "\u00A4 0.00"}},
    };
    auto p = make_page<HSNSummaryPage>();
    // Dashes until the first refresh; a refreshed period without sales shows zeros instead, as the
    // January case expects.
    EXPECT_EQ(figures(*p), QStringList(4, QStringLiteral("\u2014")));
    // The page is reused on purpose: every refresh has to replace the rows of the period before,
    // and January, coming last, must leave none.
    for (const HsnCase& c : cases) {
        SCOPED_TRACE(c.from);
        set_period(*p, c.from, c.to);
        p->refresh();
        const QTableView* t = p->table();
        // Stops the test on a wrong count, because the loop below indexes the expected rows by
        // table row.
        ASSERT_EQ(shown_rows(t), c.rows.size());
        for (int r = 0; r < shown_rows(t); ++r) {
            SCOPED_TRACE(r);
            QStringList want;
            for (const QString& cell : c.rows[r])
                want << in_currency(cell);
            EXPECT_EQ(row_texts(t, r), want);
            EXPECT_FALSE(right_aligned(t, r, 0));
            for (int col = 1; col < 7; ++col)
                EXPECT_TRUE(right_aligned(t, r, col));
            // Only Total Tax sets a colour of its own; the other cells give no foreground and so
            // keep the table's.
            for (int col = 0; col < 6; ++col)
                EXPECT_EQ(cell_data(t, r, col, Qt::ForegroundRole), QVariant()) << col;
            EXPECT_EQ(colour_of(t, r, 6), light("danger"));
        }
        QStringList strip;
        for (const QString& s : c.strip)
            strip << in_currency(s);
        // The strip holds the number of codes and the column totals. For May that is 2 codes,
        // 1,100 + 2,100 = 3,200 taxable and 111 + 306 = 417 tax.
        EXPECT_EQ(figures(*p), strip);
        EXPECT_EQ(p->status_label()->text(),
                  QStringLiteral("Period: %1  \u2192  %2  |  outward supplies grouped by HSN/SAC (set codes on "
                                 "sales ledgers)")
                      .arg(date_format::format_iso(QLatin1String(c.from)), date_format::format_iso(QLatin1String(c.to))));
    }
}

// Sorted by Total Tax, then June's sale of 400 @18 joins 9983 at Refresh.
TEST_F(HsnSummaryPageTest, SortAndFilterHoldAcrossRefreshesWithRowsWhole)
{
    post_tax_book();
    auto p = make_page<HSNSummaryPage>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    QTableView* t = p->table();
    // Turns the default order round: 9983 with 306 now stands above the row without a code, with
    // 111.
    t->sortByColumn(6, Qt::DescendingOrder);
    EXPECT_EQ(column(t, 0), (QStringList{"9983", "(no HSN)"}));
    set_period(*p, "2025-05-01", "2025-06-30");
    p->refresh();
    // June adds 400 taxable and 72 tax, split 36 and 36: taxable 2,100 + 400 = 2,500, CGST and
    // SGST 81 + 36 = 117 each, total 306 + 72 = 378. IGST stays at 144.
    EXPECT_EQ(row_texts(t, 0), (QStringList{"9983", money("\u00A4 2,500.00"), money("\u00A4 0.00"), money("\u00A4 117.00"),
                                            money("\u00A4 117.00"), money("\u00A4 144.00"), money("\u00A4 378.00")}));
    EXPECT_EQ(row_texts(t, 1), (QStringList{"(no HSN)", money("\u00A4 1,100.00"), money("\u00A4 0.00"),
                                            money("\u00A4 7.50"), money("\u00A4 7.50"), money("\u00A4 96.00"),
                                            money("\u00A4 111.00")}));

    // Typed in lower case to show that the filter ignores case.
    p->search_box()->setText(QStringLiteral("no hsn"));
    EXPECT_EQ(column(t, 0, true), QStringList{"(no HSN)"});
    // Going back to May rebuilds the rows while the filter text stays in the box; it must apply to
    // the new rows without being typed again.
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    EXPECT_EQ(column(t, 0, true), QStringList{"(no HSN)"});
}

TEST_F(HsnSummaryPageTest, ExportsWriteTheCodesAndTheirTotal)
{
    post_tax_book();
    auto p = make_page<HSNSummaryPage>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    const XlsxRead x = export_xlsx(*p, QStringLiteral("hsn.xlsx"));
    EXPECT_EQ(x.sheet_names, QStringList{QStringLiteral("HSN Summary")});
    const XlsxSheetRead& s = x.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("HSN Summary: 2025-05-01 to 2025-05-31"));
    EXPECT_EQ(s.row(4), (QStringList{"HSN/SAC", "Taxable", "Exempt", "CGST", "SGST", "IGST", "Total Tax"}));
    // A new page has no sorting applied, so the row without a code comes first here, and 9983
    // follows on row 6.
    EXPECT_EQ(s.row(5), (QStringList{"(no HSN)", "1100", "0", "7.5", "7.5", "96", "111"}));
    EXPECT_TRUE(s.at("G6").is_number);
    // Only Taxable, Exempt and Total Tax are summed: 1100 + 2100 = 3200 and 111 + 306 = 417. The
    // cells of the three tax heads stay blank.
    EXPECT_EQ(s.row(7), (QStringList{"Total", "3200", "0", "", "", "", "417"}));

    const QString pdf = export_pdf(*p, QStringLiteral("hsn.pdf")).text();
    EXPECT_TRUE(pdf.contains(QStringLiteral("HSN Summary: 2025-05-01 to 2025-05-31")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("417.00")));
}
