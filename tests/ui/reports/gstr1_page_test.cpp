// The GSTR-1 page on the month of taxed vouchers (see the fixture's table):
// one row per sales invoice and credit note, sorting and filtering across
// refreshes, the strip and the B2B/B2C counts.

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "tests/support/print_out.h"
#include "tests/ui/reports/tax_pages_support.h"
#include "ui/kit/work_progress.h"
#include "ui/reports/reports_page_gstr1.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {
QString gstr1_shown_date(const char* iso) { return date_format::format_iso(QString::fromLatin1(iso)); }
} // namespace

class Gstr1PageTest : public TaxPageTest {
protected:
    // `extra` sales of May beside the month's book: more invoices than the
    // table reads at a time, their amounts, parties and days repeating.
    void post_long_month(int extra)
    {
        const auto e = engine();
        for (int k = 0; k < extra; ++k)
            post_draft(e->build_sales(QStringLiteral("2025-05-%1").arg(1 + k % 28, 2, 10, QLatin1Char('0')),
                                      k % 3 ? debtor : cash, k % 2 ? sales : parking,
                                      100 + (k * 37) % 900 + 0.25 * (k % 4), k % 2 ? 18 : 5));
    }
};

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
        // A consumer whose state is on record nowhere is supplied in the company's.
        {number_of(v_cash), gstr1_shown_date("2025-05-08"), "(cash / unregistered)", "", "07", "B2C",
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
              QStringLiteral("Period: 01-May-2025  \u2192  31-May-2025  |  2 B2B + 2 B2C invoices"));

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
    constexpr int EXTRA = 430;
    post_long_month(EXTRA);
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

namespace {

// The register's rows as the page shows them, each a list of its cells.
QList<QStringList> gstr1_rows(const Gstr1Report& r)
{
    QList<QStringList> out;
    for (const Gstr1Invoice& i : r.invoices)
        out << QStringList{i.invoice_no,       date_format::format_iso(i.invoice_date),
                           i.party,            i.gstin,
                           i.pos,              i.category,
                           fmt_money(i.taxable), fmt_money(i.cgst),
                           fmt_money(i.sgst),  fmt_money(i.igst)};
    return out;
}

// The same rows sorted as the table sorts a column: amounts by value, the
// rest by their text (dates by the ISO day), ties in the register's order.
QList<QStringList> gstr1_sorted(const Gstr1Report& r, int column, Qt::SortOrder order)
{
    QVector<int> places(r.invoices.size());
    std::iota(places.begin(), places.end(), 0);
    const auto key = [&](int i) -> QVariant {
        const Gstr1Invoice& v = r.invoices[i];
        switch (column) {
        case GSTR1Page::INVOICE: return v.invoice_no;
        case GSTR1Page::DATE: return v.invoice_date;
        case GSTR1Page::PARTY: return v.party;
        case GSTR1Page::TAXABLE_COL: return v.taxable;
        case GSTR1Page::IGST: return v.igst;
        default: ADD_FAILURE() << "no key for column " << column; return {};
        }
    };
    std::stable_sort(places.begin(), places.end(), [&](int a, int b) {
        const QVariant x = key(order == Qt::AscendingOrder ? a : b), y = key(order == Qt::AscendingOrder ? b : a);
        return x.typeId() == QMetaType::Double ? x.toDouble() < y.toDouble()
                                               : QString::compare(x.toString(), y.toString()) < 0;
    });
    const QList<QStringList> rows = gstr1_rows(r);
    QList<QStringList> out;
    for (const int i : std::as_const(places))
        out << rows[i];
    return out;
}

QList<QStringList> gstr1_table(const QTableView* t)
{
    QList<QStringList> out;
    for (int r = 0; r < t->model()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->model()->columnCount(); ++c)
            row << cell_text(t, r, c);
        out << row;
    }
    return out;
}

} // namespace

// A register longer than a window: a header clicked, or a key typed in the
// filter, before every invoice is read does not sort or filter at the
// click (the table stays as it was, the strip says what it waits for); the
// invoices are read on the worker, and once in the table shows the whole
// register sorted or filtered, the record kept holding every invoice. A
// refresh meanwhile (after a sale) shows the new register, sorted, filtered
// and with its figures, once it is in, the old read's end shown nowhere.
TEST_F(Gstr1PageTest, ASortOrFilterAskedBeforeEveryInvoiceIsReadIsMadeOnceTheyAreIn)
{
    post_tax_book();
    post_long_month(430);
    const QString from = QStringLiteral("2025-05-01"), to = QStringLiteral("2025-05-31");
    const struct Case {
        const char* name;
        int column; // the header clicked; -1: none
        const char* typed; // typed in the filter
        bool refresh_meanwhile;
    } cases[] = {
        {"taxable", GSTR1Page::TAXABLE_COL, "", false},
        {"date, refreshed", GSTR1Page::DATE, "", true},
        {"party", GSTR1Page::PARTY, "", false},
        {"filter", -1, "FLAT a-1", false},
        {"filter, refreshed", -1, "flat a-101", true},
        {"invoice and filter, refreshed", GSTR1Page::INVOICE, "a-101", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Gstr1Report before = GstReports(rpt()).gstr1(from, to);
        auto p = make_page<GSTR1Page>();
        p->show();
        set_period(*p, "2025-05-01", "2025-05-31");
        p->refresh();
        QTableView* t = p->table();
        const QList<QStringList> in_order = gstr1_rows(before);
        ASSERT_EQ(shown_rows(t), in_order.size());
        EXPECT_FALSE(p->reading());
        if (c.column >= 0)
            click_header(t, c.column);
        if (*c.typed) {
            p->search_box()->setFocus();
            QTest::keyClicks(p->search_box(), QString::fromUtf8(c.typed));
        }
        // Nothing sorted or filtered yet: the read runs on the worker.
        EXPECT_TRUE(p->reading());
        EXPECT_TRUE(p->reading_progress()->isVisibleTo(p.get()));
        EXPECT_EQ(shown_rows(t), in_order.size());
        EXPECT_EQ(row_texts(t, 0), in_order.first());
        EXPECT_EQ(row_texts(t, 250), in_order[250]);
        const QStringList figures_before = figures(*p);

        Gstr1Report shown = before;
        if (c.refresh_meanwhile) {
            post_draft(engine()->build_sales(QStringLiteral("2025-05-20"), debtor, sales, 777.5, 18));
            p->refresh();
            shown = GstReports(rpt()).gstr1(from, to);
            ASSERT_EQ(shown.invoices.size(), before.invoices.size() + 1);
            // The register shown stays until the new one is in.
            EXPECT_TRUE(p->reading());
            EXPECT_EQ(row_texts(t, 0), in_order.first());
            EXPECT_EQ(figures(*p), figures_before);
        }
        ASSERT_EVENTUALLY(!p->reading());
        EXPECT_FALSE(p->reading_progress()->isVisibleTo(p.get()));
        const Qt::SortOrder order = t->horizontalHeader()->sortIndicatorOrder();
        QList<QStringList> want = c.column >= 0 ? gstr1_sorted(shown, c.column, order) : gstr1_rows(shown);
        if (*c.typed) {
            const QString needle = QString::fromUtf8(c.typed).trimmed();
            QList<QStringList> kept;
            for (const QStringList& row : std::as_const(want))
                if (std::any_of(row.begin(), row.end(),
                                [&](const QString& cell) { return cell.contains(needle, Qt::CaseInsensitive); }))
                    kept << row;
            want = kept;
            ASSERT_FALSE(want.isEmpty());
            ASSERT_LT(want.size(), shown.invoices.size());
        }
        EXPECT_EQ(gstr1_table(t), want);
        if (c.column >= 0)
            EXPECT_EQ(t->horizontalHeader()->sortIndicatorSection(), c.column);
        ASSERT_NE(p->data(), nullptr);
        EXPECT_EQ(p->data()->invoices.size(), shown.invoices.size());
        EXPECT_EQ(figures(*p)[GSTR1Page::TAXABLE], fmt_money(shown.total_taxable));
        // Sorted and filtered from memory from now on: a second sort at once.
        t->sortByColumn(GSTR1Page::TAXABLE_COL, Qt::DescendingOrder);
        EXPECT_FALSE(p->reading());
        p->search_box()->clear();
        EXPECT_EQ(gstr1_table(t), gstr1_sorted(shown, GSTR1Page::TAXABLE_COL, Qt::DescendingOrder));
    }
}

// A sorted table's refresh after a sale: the register shown stays, rows and
// figures, until the new one is read on the worker; then that one shows,
// sorted as before. A refresh in the report's order after it reads windows
// again, without waiting.
TEST_F(Gstr1PageTest, ARefreshOfASortedRegisterShowsTheNewOneWhenRead)
{
    post_tax_book();
    post_long_month(430);
    const QString from = QStringLiteral("2025-05-01"), to = QStringLiteral("2025-05-31");
    auto p = make_page<GSTR1Page>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    QTableView* t = p->table();
    t->sortByColumn(GSTR1Page::PARTY, Qt::DescendingOrder);
    ASSERT_EVENTUALLY(!p->reading());
    const Gstr1Report before = GstReports(rpt()).gstr1(from, to);
    const QList<QStringList> sorted_before = gstr1_sorted(before, GSTR1Page::PARTY, Qt::DescendingOrder);
    ASSERT_EQ(gstr1_table(t), sorted_before);
    const QStringList figures_before = figures(*p);

    post_draft(engine()->build_sales(QStringLiteral("2025-05-03"), cash, parking, 4321, 5));
    p->refresh();
    EXPECT_TRUE(p->reading());
    EXPECT_EQ(gstr1_table(t), sorted_before);
    EXPECT_EQ(figures(*p), figures_before);
    ASSERT_EVENTUALLY(!p->reading());
    const Gstr1Report after = GstReports(rpt()).gstr1(from, to);
    ASSERT_EQ(after.invoices.size(), before.invoices.size() + 1);
    EXPECT_EQ(gstr1_table(t), gstr1_sorted(after, GSTR1Page::PARTY, Qt::DescendingOrder));
    EXPECT_EQ(figures(*p)[GSTR1Page::TAXABLE], fmt_money(after.total_taxable));
    EXPECT_EQ(p->data()->invoices.size(), after.invoices.size());

    t->sortByColumn(-1, Qt::AscendingOrder);
    p->refresh();
    EXPECT_FALSE(p->reading());
    EXPECT_EQ(gstr1_table(t), gstr1_rows(after));
}

// A register of more invoices than a print-out made at once: made on the
// worker (the invoices read there while the table shows windows of them),
// with the text the table's own print-out has, in the register's order and
// sorted once every invoice is in.
TEST_F(Gstr1PageTest, APrintOutOfManyInvoicesIsMadeOnTheWorkerAsTheTableShowsThem)
{
    post_tax_book();
    post_long_month(430);
    auto p = make_page<GSTR1Page>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->refresh();
    QTableView* t = p->table();
    ASSERT_GT(shown_rows(t), ReportBase::PRINTED_HERE);
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "in the register's order");
        if (sorted) {
            t->sortByColumn(GSTR1Page::TAXABLE_COL, Qt::DescendingOrder);
            ASSERT_EVENTUALLY(!p->reading());
        }
        PrintTexts made(false);
        const QStringList& texts = made.texts;
        p->print_button()->click();
        EXPECT_TRUE(p->printing());
        ASSERT_EVENTUALLY(!p->printing() && !texts.isEmpty());
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts[0], p->build_print_html());
        EXPECT_GE(texts[0].count(QStringLiteral("<tr>")), shown_rows(t) + 1);
    }
}
