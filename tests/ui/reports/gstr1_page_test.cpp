// The GSTR-1 page on the month of taxed vouchers (see the fixture's table):
// one row per sales invoice and credit note, sorting and filtering across
// refreshes, the strip and the B2B/B2C counts.

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "tests/ui/reports/tax_pages_support.h"
#include "ui/reports/reports_page_gstr1.h"

using Gstr1PageTest = TaxPageTest;

namespace {
QString gstr1_shown_date(const char* iso) { return date_format::format_iso(QString::fromLatin1(iso)); }
} // namespace

TEST_F(Gstr1PageTest, DocumentsOfThePeriodWithStripAndCounts)
{
    post_tax_book();
    auto p = make_page<GSTR1Page>();
    EXPECT_EQ(figures(*p), QStringList(5, money("\u00A40.00")));
    EXPECT_FALSE(p->search_box()->isHidden());
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    const QTableView* t = p->table();
    const QString gstin = QStringLiteral("07AAACG1234F1Z5");
    const QStringList want[] = {
        {number_of(v_sale), gstr1_shown_date("2025-05-01"), "Flat A-101", gstin, "07", "B2B", money("\u00A4 1,000.00"),
         money("\u00A4 90.00"), money("\u00A4 90.00"), money("\u00A4 0.00")},
        {number_of(v_inter), gstr1_shown_date("2025-05-05"), "Acme Mumbai", "", "27", "B2C", money("\u00A4 2,000.00"),
         money("\u00A4 0.00"), money("\u00A4 0.00"), money("\u00A4 240.00")},
        {number_of(v_cash), gstr1_shown_date("2025-05-08"), "(cash / unregistered)", "", "", "B2C",
         money("\u00A4 300.00"), money("\u00A4 7.50"), money("\u00A4 7.50"), money("\u00A4 0.00")},
        // The credit note reverses: negative amounts in its own row.
        {number_of(v_cn), gstr1_shown_date("2025-05-10"), "Flat A-101", gstin, "07", "B2B", money("\u00A4 -100.00"),
         money("\u00A4 -9.00"), money("\u00A4 -9.00"), money("\u00A4 0.00")},
    };
    ASSERT_EQ(shown_rows(t), int(std::size(want)));
    for (int r = 0; r < shown_rows(t); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row_texts(t, r), want[r]);
        for (int c = 0; c < 10; ++c) {
            EXPECT_EQ(right_aligned(t, r, c), c >= GSTR1Page::TAXABLE_COL) << c;
            EXPECT_FALSE(cell_bold(t, r, c));
        }
    }
    // B2B 1000 - 100, B2C 2000 + 300; tax 180 - 18 + 240 + 15.
    EXPECT_EQ(figures(*p), (QStringList{money("\u00A4 900.00"), money("\u00A4 2,300.00"), money("\u00A4 3,200.00"),
                                        money("\u00A4 417.00"), money("\u00A4 0.00")}));
    EXPECT_EQ(p->status_label()->text(),
              QStringLiteral("Period: 2025-05-01  \u2192  2025-05-31  |  2 B2B + 2 B2C invoices"));

    // A From after the To is no period: a sentence says so and nothing is
    // shown, exported or printed as if it were an empty month.
    set_period(*p, "2025-05-31", "2025-05-01");
    p->refresh();
    EXPECT_EQ(shown_rows(t), 0);
    EXPECT_EQ(figures(*p), QStringList(5, money("\u00A40.00")));
    EXPECT_EQ(p->status_label()->text(),
              QStringLiteral("The From date is after the To date \u2014 set From on or before To to see this report."));
    EXPECT_FALSE(p->has_record());
    EXPECT_FALSE(p->excel_button()->isEnabled());
    // The same day at both ends is a period.
    set_period(*p, "2025-05-01", "2025-05-01");
    p->refresh();
    EXPECT_EQ(shown_rows(t), 1);
    EXPECT_TRUE(p->has_record());
}

// Sorted by Taxable (by value: text order would put 1,000 before 300), then
// June's sale of 400 joins at Refresh: every row keeps its own document.
TEST_F(Gstr1PageTest, SortByAmountSurvivesARefreshWithRowsWhole)
{
    post_tax_book();
    auto p = make_page<GSTR1Page>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    QTableView* t = p->table();
    EXPECT_TRUE(t->isSortingEnabled());
    t->sortByColumn(GSTR1Page::TAXABLE_COL, Qt::AscendingOrder);
    EXPECT_EQ(column(t, GSTR1Page::INVOICE), (QStringList{number_of(v_cn), number_of(v_cash), number_of(v_sale),
                                                          number_of(v_inter)}));

    set_period(*p, "2025-05-01", "2025-06-30");
    p->refresh();
    EXPECT_EQ(column(t, GSTR1Page::TAXABLE_COL),
              (QStringList{money("\u00A4 -100.00"), money("\u00A4 300.00"), money("\u00A4 400.00"),
                           money("\u00A4 1,000.00"), money("\u00A4 2,000.00")}));
    const Gstr1Report* d = p->data();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->invoices.size(), 5);
    for (const Gstr1Invoice& inv : d->invoices) {
        SCOPED_TRACE(inv.invoice_no.toStdString());
        const int r = row_of(t, GSTR1Page::INVOICE, inv.invoice_no);
        ASSERT_GE(r, 0);
        EXPECT_EQ(cell_text(t, r, GSTR1Page::DATE), date_format::format_iso(inv.invoice_date));
        EXPECT_EQ(cell_text(t, r, GSTR1Page::PARTY), inv.party);
        EXPECT_EQ(cell_text(t, r, GSTR1Page::TAXABLE_COL), fmt_money(inv.taxable));
        EXPECT_EQ(cell_text(t, r, GSTR1Page::CGST), fmt_money(inv.cgst));
    }
    // Dates sort as dates.
    t->sortByColumn(GSTR1Page::DATE, Qt::DescendingOrder);
    EXPECT_EQ(cell_text(t, 0, GSTR1Page::DATE), gstr1_shown_date("2025-06-01"));
}

TEST_F(Gstr1PageTest, RowFilterHoldsAcrossRefreshesAndMatchesShownDates)
{
    post_tax_book();
    auto p = make_page<GSTR1Page>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    const QTableView* t = p->table();
    p->search_box()->setText(QStringLiteral("FLAT a-101"));
    EXPECT_EQ(column(t, GSTR1Page::INVOICE, true), (QStringList{number_of(v_sale), number_of(v_cn)}));
    // June's sale to the flat is shown too; nothing else.
    set_period(*p, "2025-05-01", "2025-06-30");
    p->refresh();
    EXPECT_EQ(column(t, GSTR1Page::PARTY, true), QStringList(3, QStringLiteral("Flat A-101")));
    p->search_box()->setText(gstr1_shown_date("2025-05-08"));
    EXPECT_EQ(column(t, GSTR1Page::INVOICE, true), QStringList{number_of(v_cash)});
}

TEST_F(Gstr1PageTest, ExportsWriteEveryDocumentAndTheBucketTotals)
{
    post_tax_book();
    auto p = make_page<GSTR1Page>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    p->table()->sortByColumn(GSTR1Page::TAXABLE_COL, Qt::DescendingOrder);
    const XlsxRead x = export_xlsx(*p, QStringLiteral("g1.xlsx"));
    EXPECT_EQ(x.sheet_names, QStringList{QStringLiteral("GSTR-1")});
    const XlsxSheetRead& s = x.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("GSTR-1: 2025-05-01 to 2025-05-31"));
    EXPECT_EQ(s.row(4), (QStringList{"Invoice", "Date", "Party", "GSTIN", "POS", "Cat", "Taxable", "CGST", "SGST",
                                     "IGST"}));
    // The engine's order, whatever the sort on screen.
    EXPECT_EQ(s.at("A5").text, number_of(v_sale));
    EXPECT_TRUE(s.at("G5").is_number);
    EXPECT_EQ(s.at("G5").number, 1000.0);
    EXPECT_EQ(s.at("G8").number, -100.0);
    EXPECT_EQ(s.at("A10").text, QStringLiteral("B2B Total"));
    EXPECT_EQ(s.at("G10").number, 900.0);
    EXPECT_EQ(s.at("G11").number, 2300.0);

    const QString pdf = export_pdf(*p, QStringLiteral("g1.pdf")).text();
    EXPECT_TRUE(pdf.contains(QStringLiteral("GSTR-1: 2025-05-01 to 2025-05-31")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("B2C Total")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("2,300.00")));
}

// A month of more invoices than the table reads at a time: every row holds
// its own invoice of the register, in the engine's order, across the places
// where one read ends and the next begins; a sort and the filter reach the
// rows not yet shown, and the Excel file holds every invoice.
TEST_F(Gstr1PageTest, AMonthLongerThanAScreenfulShowsEveryInvoiceInItsPlace)
{
    post_tax_book();
    const auto e = engine();
    constexpr int EXTRA = 430;
    for (int k = 0; k < EXTRA; ++k)
        post_draft(e->build_sales(QStringLiteral("2025-05-%1").arg(1 + k % 28, 2, 10, QLatin1Char('0')),
                                  k % 3 ? debtor : cash, k % 2 ? sales : parking, 100 + (k * 37) % 900 + 0.25 * (k % 4),
                                  k % 2 ? 18 : 5));
    const QString from = QStringLiteral("2025-05-01"), to = QStringLiteral("2025-05-31");
    const Gstr1Report whole = GstReports(rpt()).gstr1(from, to);
    ASSERT_EQ(whole.invoices.size(), EXTRA + 4);
    QStringList numbers, parties, taxable;
    QVector<double> values;
    for (const Gstr1Invoice& i : whole.invoices) {
        numbers << i.invoice_no;
        parties << i.party;
        taxable << fmt_money(i.taxable);
        values << i.taxable;
    }

    auto p = make_page<GSTR1Page>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    QTableView* t = p->table();
    ASSERT_EQ(shown_rows(t), EXTRA + 4);
    // The last rows first, as a jump to the end would ask for them.
    EXPECT_EQ(cell_text(t, EXTRA + 3, GSTR1Page::INVOICE), numbers.last());
    EXPECT_EQ(column(t, GSTR1Page::INVOICE), numbers);
    EXPECT_EQ(column(t, GSTR1Page::PARTY), parties);
    EXPECT_EQ(column(t, GSTR1Page::TAXABLE_COL), taxable);
    EXPECT_EQ(figures(*p)[GSTR1Page::TAXABLE], fmt_money(whole.total_taxable));

    t->sortByColumn(GSTR1Page::TAXABLE_COL, Qt::AscendingOrder);
    std::sort(values.begin(), values.end());
    QStringList sorted;
    for (const double v : std::as_const(values))
        sorted << fmt_money(v);
    EXPECT_EQ(column(t, GSTR1Page::TAXABLE_COL), sorted);
    t->sortByColumn(-1, Qt::AscendingOrder);

    p->search_box()->setText(numbers.last());
    EXPECT_EQ(column(t, GSTR1Page::INVOICE, true), QStringList{numbers.last()});
    p->search_box()->clear();

    // A refresh shows the register afresh, a read at a time again.
    p->refresh();
    EXPECT_EQ(column(t, GSTR1Page::INVOICE), numbers);

    const XlsxRead x = export_xlsx(*p, QStringLiteral("long.xlsx"));
    const XlsxSheetRead& s = x.first();
    EXPECT_EQ(s.at("A5").text, numbers.first());
    EXPECT_EQ(s.at(QStringLiteral("A%1").arg(5 + EXTRA + 3)).text, numbers.last());
    EXPECT_EQ(s.at(QStringLiteral("A%1").arg(5 + EXTRA + 4)).text, QString());
}
