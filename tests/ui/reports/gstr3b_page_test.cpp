// The GSTR-3B page on the month of taxed vouchers (see the fixture's table):
// five fixed sections per tax head (outward tax, the input tax credit
// available, reversed and net, the net payable), the strip and the taxable
// value.

#include "core/platform/date_format.h"
#include "tests/ui/reports/tax_pages_support.h"
#include "ui/reports/reports_page_gstr3b.h"

#include <QHeaderView>
#include <QTest>

using Gstr3bPageTest = TaxPageTest;

namespace {
struct Gstr3bCase {
    const char* from;
    const char* to;
    QStringList rows[5]; // texts after the section, "¤" for the currency
    QStringList strip;
};
} // namespace

// May: outward IGST 240, CGST and SGST 90 + 7.5 less the credit note's 9;
// ITC 45 less the debit note's 9 per head, none of it reversed (no exempt
// supply); taxable 3300 - 100.
// 12 to 15 May: the purchase and its debit note only, so the net is negative.
// An empty period and a From after the To show zeros.
TEST_F(Gstr3bPageTest, SectionsPerHeadTotalsAndStripForEachPeriod)
{
    post_tax_book();
    const QStringList zero4(4, QStringLiteral("\u00A4 0.00"));
    const Gstr3bCase cases[] = {
        {"2025-05-01",
         "2025-05-31",
         {{"\u00A4 240.00", "\u00A4 88.50", "\u00A4 88.50", "\u00A4 417.00"},
          {"\u00A4 0.00", "\u00A4 36.00", "\u00A4 36.00", "\u00A4 72.00"},
          zero4,
          {"\u00A4 0.00", "\u00A4 36.00", "\u00A4 36.00", "\u00A4 72.00"},
          {"\u00A4 240.00", "\u00A4 52.50", "\u00A4 52.50", "\u00A4 345.00"}},
         {"\u00A4 3,200.00", "\u00A4 0.00", "\u00A4 417.00", "\u00A4 72.00", "\u00A4 345.00"}},
        {"2025-05-12",
         "2025-05-15",
         {zero4,
          {"\u00A4 0.00", "\u00A4 36.00", "\u00A4 36.00", "\u00A4 72.00"},
          zero4,
          {"\u00A4 0.00", "\u00A4 36.00", "\u00A4 36.00", "\u00A4 72.00"},
          {"\u00A4 0.00", "\u00A4 -36.00", "\u00A4 -36.00", "\u00A4 -72.00"}},
         {"\u00A4 0.00", "\u00A4 0.00", "\u00A4 0.00", "\u00A4 72.00", "\u00A4 -72.00"}},
        {"2025-01-01", "2025-01-31", {zero4, zero4, zero4, zero4, zero4}, QStringList(5, QStringLiteral("\u00A4 0.00"))},
    };
    auto p = make_page<GSTR3BPage>();
    EXPECT_EQ(figures(*p), QStringList(5, money("\u00A40.00")));
    EXPECT_TRUE(p->search_box()->isHidden());
    const QString sections[] = {QStringLiteral("3.1  Outward tax"), QStringLiteral("4(A)  ITC available"),
                                QStringLiteral("4(B)  ITC reversed (rule 42)"), QStringLiteral("4(C)  Net eligible ITC"),
                                QStringLiteral("Net payable")};
    // The working rows of table 4 keep the table's own colour.
    const char* total_colours[] = {"danger", nullptr, nullptr, "success", "warning"};
    for (const Gstr3bCase& c : cases) {
        SCOPED_TRACE(c.from);
        set_period(*p, c.from, c.to);
        p->refresh();
        const QTableView* t = p->table();
        ASSERT_EQ(shown_rows(t), 5);
        for (int r = 0; r < 5; ++r) {
            SCOPED_TRACE(r);
            QStringList want{sections[r]};
            for (const QString& m : c.rows[r])
                want << in_currency(m);
            EXPECT_EQ(row_texts(t, r), want);
            EXPECT_FALSE(right_aligned(t, r, 0));
            EXPECT_FALSE(cell_bold(t, r, 0));
            for (int col = 1; col < 5; ++col)
                EXPECT_TRUE(right_aligned(t, r, col));
            if (total_colours[r])
                EXPECT_EQ(colour_of(t, r, 4), light(total_colours[r]));
            else
                EXPECT_EQ(cell_data(t, r, 4, Qt::ForegroundRole), QVariant());
        }
        QStringList strip;
        for (const QString& m : c.strip)
            strip << in_currency(m);
        EXPECT_EQ(figures(*p), strip);
        EXPECT_EQ(p->status_label()->text(), QStringLiteral("Period: %1  \u2192  %2  |  Outward taxable value: %3  |  "
                                                            "Nil-rated and exempt (3.1(c)): %4")
                                                 .arg(date_format::format_iso(QLatin1String(c.from)),
                                                      date_format::format_iso(QLatin1String(c.to)), strip[0], strip[1]));
    }
    // A From after the To is no period: the sentence, and no sections.
    set_period(*p, "2025-05-31", "2025-05-01");
    p->refresh();
    EXPECT_EQ(shown_rows(p->table()), 0);
    EXPECT_EQ(figures(*p), QStringList(5, money("\u00A40.00")));
    EXPECT_EQ(p->status_label()->text(), TaxReportPage::reversed_period_text());
}

TEST_F(Gstr3bPageTest, HeaderClickKeepsTheSectionOrder)
{
    post_tax_book();
    auto p = make_page<GSTR3BPage>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    QHeaderView* h = p->table()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(4) + 5, 5));
    EXPECT_EQ(column(p->table(), 0),
              (QStringList{"3.1  Outward tax", "4(A)  ITC available", "4(B)  ITC reversed (rule 42)",
                           "4(C)  Net eligible ITC", "Net payable"}));
}

// A theme switch recolours the Total cells at the next refresh; the strip keeps its colours.
TEST_F(Gstr3bPageTest, TotalsFollowThePaletteOfTheLastRefresh)
{
    post_tax_book();
    auto p = make_page<GSTR3BPage>();
    theme::set_theme_mode(QStringLiteral("dark"));
    p->refresh();
    EXPECT_EQ(colour_of(p->table(), 0, 4), theme::THEME_DARK().value("danger").toUpper());
    EXPECT_TRUE(p->figure(GSTR3BPage::OUTPUT)->styleSheet().contains(theme::THEME_LIGHT().value("danger")));
}

TEST_F(Gstr3bPageTest, ExportsWriteTheSectionsOfTheRecordShown)
{
    post_tax_book();
    auto p = make_page<GSTR3BPage>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    set_period(*p, "2025-06-01", "2025-06-30");
    const XlsxRead x = export_xlsx(*p, QStringLiteral("3b.xlsx"));
    EXPECT_EQ(x.sheet_names, QStringList{QStringLiteral("GSTR-3B")});
    const XlsxSheetRead& s = x.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("GSTR-3B: 2025-05-01 to 2025-05-31"));
    EXPECT_EQ(s.row(4), (QStringList{"Section", "IGST", "CGST", "SGST", "Total"}));
    EXPECT_EQ(s.row(5), (QStringList{"3.1 Outward tax", "240", "88.5", "88.5", "417"}));
    EXPECT_EQ(s.row(6), (QStringList{"4(A) ITC available", "0", "36", "36", "72"}));
    EXPECT_EQ(s.row(7), (QStringList{"4(B) ITC reversed (rule 42)", "0", "0", "0", "0"}));
    EXPECT_EQ(s.row(8), (QStringList{"4(C) Net eligible ITC", "0", "36", "36", "72"}));
    EXPECT_TRUE(s.at("E9").is_number);
    EXPECT_EQ(s.at("E9").number, 345.0);
    EXPECT_EQ(s.row(11), (QStringList{"Outward taxable value", "3200"}));

    const QString pdf = export_pdf(*p, QStringLiteral("3b.pdf")).text();
    EXPECT_TRUE(pdf.contains(QStringLiteral("GSTR-3B: 2025-05-01 to 2025-05-31")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("345.00")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("3,200.00")));
}
