// What every tax report page shares, on two small pages of the test's own
// that list the rows the test hands them: the strip, the cells, sorting and
// the row filter across refreshes, and the output buttons and names that
// follow the record shown.

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/exporters/export_common.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/ui/reports/tax_pages_support.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

// One row of the sample pages: load() puts name in column 0 and amount in column 1, and adds the
// amounts up for the Total figure.
struct Listed {
    QString name;
    double amount = 0;
};

// A sortable, filtered list with a two-figure strip that starts at "—".
class ListedTaxPage : public TaxReportPage {
public:
    using TaxReportPage::TaxReportPage;
    // The ampersand and its blanks matter to the naming test: in a file name this title becomes
    // Sample_Tax_Duty with one underscore between Tax and Duty, while the print preview gets it
    // unchanged.
    QString title() const override { return QStringLiteral("Sample Tax & Duty"); }

    // Read in load(), so a test that changes these rows sees them on the page after the next
    // refresh(), not before.
    QVector<Listed> rows_to_show;
    // Stays set until the test clears it: each load() throws while it is true, not just the next
    // one.
    bool fail_next = false;
    // Counts the calls of export_write(), not files written. It is mutable because that method is
    // const.
    mutable int exports = 0;
    // Opens drop_record() to the tests, so that a shown record can be taken away without a
    // refresh.
    void forget() { drop_record(); }

protected:
    Shape shape() const override
    {
        Shape s;
        // The stretch column, the plain figure's colour and the first text are the shape's own.
        s.headers = {QStringLiteral("Name"), QStringLiteral("Amount")};
        // This does not switch sorting on when the page is built: the table reports it as off
        // until the first refresh has filled it.
        s.sortable = true;
        s.filtered = true;
        // The order here fixes the indexes load() uses: Rows is figure 0 and Total is figure 1.
        // Rows names no colour and so gets text_secondary, which the strip test expects.
        s.figures = {{QStringLiteral("Rows")}, {QStringLiteral("Total"), QStringLiteral("danger")}};
        return s;
    }
    // Fills the page in one pass: rows, then figures, then the status line, and last the period as
    // the record shown. A throw anywhere before show_record() leaves the page without a new
    // record.
    void load() override
    {
        // The throw stands before the first change to the page. Placed after show_rows() it would
        // leave new rows under the old figures and period, and FailedRefreshKeepsTheRecordShown
        // would fail.
        if (fail_next)
            throw UserError(QStringLiteral("The books could not be read."));
        // The dates are taken once, and the same pair goes to the status line and to
        // show_record(), so the two cannot name different periods.
        const auto [from, to] = period();
        const QVector<Listed> rows = rows_to_show;
        // Starting at zero, an empty list gives a formatted zero in the strip after a refresh, not
        // the dash that stands there before one.
        double total = 0;
        for (const Listed& r : rows)
            total += r.amount;
        // The chained calls fill the columns from left to right, so their order has to match
        // s.headers: the text is Name, the money is Amount.
        show_rows(record_table::RowsOf<Listed>(rows)
                      .text([](const Listed& r) { return r.name; })
                      .money([](const Listed& r) { return r.amount; }));
        set_figure(0, QString::number(rows.size()));
        set_figure(1, fmt_money(total));
        status()->setText(period_status(from, to));
        // From here on the output buttons work, and file names and print-outs use this pair of
        // dates, whatever the date fields are changed to later.
        show_record(from, to);
    }
    ExportWrite export_write() const override
    {
        // Counted when the page asks for the writer, so a test can tell that an export got this
        // far even though the writer returned below does nothing.
        ++exports;
        return [](const ReportExporter&, const QString&) {};
    }
};

// A fixed table without strip, sorting or row filter.
class FixedTaxPage : public ListedTaxPage {
public:
    using ListedTaxPage::ListedTaxPage;

protected:
    // Starts from the parent's shape, so the headers stay the same and the three switched parts
    // are the whole difference. The inherited load() still calls set_figure(0) and set_figure(1),
    // so set_figure() has to put up with an index that has no figure.
    Shape shape() const override
    {
        Shape s = ListedTaxPage::shape();
        s.sortable = false;
        s.filtered = false;
        s.figures.clear();
        return s;
    }
};

} // namespace

using TaxReportBaseTest = TaxPageTest;

// Checks the strip as built under the light palette, then switches to dark and refreshes. That
// order is needed: the last checks are about colours set at build time staying as they were.
TEST_F(TaxReportBaseTest, StripIsACardOfCaptionsOverValuesInTheColoursOfItsBuild)
{
    auto p = make_page<ListedTaxPage>();
    QFrame* strip = p->summary_strip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->objectName(), QStringLiteral("card"));
    auto* lay = qobject_cast<QHBoxLayout*>(strip->layout());
    // An ASSERT, because the next lines and the loop use lay: on a null pointer the test has to
    // stop here.
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->contentsMargins(), QMargins(18, 10, 18, 10));
    EXPECT_EQ(lay->spacing(), 32);
    // The strip sits below the table.
    p->show();
    // Positions are settled when the layout runs. activate() makes it run now, so the two top
    // edges can be compared without waiting for events.
    p->layout()->activate();
    EXPECT_GT(strip->geometry().top(), p->table()->geometry().top());
    // The first column takes the spare width.
    EXPECT_EQ(p->table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_NE(p->table()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);

    // Rows is expected in text_secondary although ListedTaxPage names no colour for it; Total has
    // the danger colour its shape asks for.
    const struct {
        const char* caption;
        const char* colour;
    } want[] = {{"Rows", "text_secondary"}, {"Total", "danger"}};
    // The loop reads figures 0 and 1 and the layout items of the same index, so a different count
    // has to end the test first.
    ASSERT_EQ(p->figure_count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Figure i is item i of the strip, a column of its own with the caption as item 0 and the
        // value as item 1. A spacer put in front of the figures would shift these indexes.
        auto* col = qobject_cast<QVBoxLayout*>(lay->itemAt(i)->layout());
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->spacing(), 2);
        auto* caption = qobject_cast<QLabel*>(col->itemAt(0)->widget());
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromLatin1(want[i].caption));
        // The whole stylesheet string is compared, so a changed blank or another order of the
        // properties fails here even if the label looks the same.
        EXPECT_EQ(caption->styleSheet(), "font-size:10px; color:" + theme::THEME_LIGHT().value("text_dim") + ";");
        EXPECT_EQ(col->itemAt(1)->widget(), p->figure(i));
        EXPECT_EQ(p->figure(i)->text(), QStringLiteral("\u2014"));
        EXPECT_EQ(p->figure(i)->styleSheet(), "font-size:14px; font-weight:bold; color:" +
                                                  theme::THEME_LIGHT().value(want[i].colour) + ";");
    }

    // A palette switch leaves the strip's colours; the texts still follow each refresh.
    theme::set_theme_mode(QStringLiteral("dark"));
    // One row of 12.5 has to turn the two dashes into a count of 1 and a total of 12.50, which
    // shows that the refresh reached the strip while the palette was dark.
    p->rows_to_show = {{QStringLiteral("Acme"), 12.5}};
    p->refresh();
    EXPECT_EQ(figures(*p), (QStringList{QStringLiteral("1"), money("\u00A4 12.50")}));
    // Both palettes are checked because the first line alone would pass if they had the same
    // danger colour; the second holds only where the colours differ.
    EXPECT_TRUE(p->figure(1)->styleSheet().contains(theme::THEME_LIGHT().value("danger")));
    EXPECT_FALSE(p->figure(1)->styleSheet().contains(theme::THEME_DARK().value("danger")));
    // A page without figures has no strip.
    EXPECT_EQ(make_page<FixedTaxPage>()->summary_strip(), nullptr);
}

// Works on a RecordTable directly, without a page. Texts and alignment are read first, while row r
// is still record r; the sorts come afterwards and move the rows.
TEST_F(TaxReportBaseTest, CellsShowTheirValueInTheirPlaceAndSortByValue)
{
    // The tax tables' columns: a rate, an amount (coloured), a count, a
    // name and a date, one record a row.
    struct Cells {
        double rate;
        double amount;
        qint64 count;
        QString name;
        QString date;
    };
    // The values are picked so that sorting by text would give another order. As text, a count of
    // 10 comes before 2, and 01-Aug-2025 comes before 08-May-2025, though May is the earliest date
    // here.
    const QVector<Cells> cells = {{18, 100, 10, QStringLiteral("Acme"), QStringLiteral("2025-12-01")},
                                  {9, 9, 2, QStringLiteral("Bose"), QStringLiteral("2025-05-08")},
                                  {0.1, 50, 3, QStringLiteral("Cyan"), QStringLiteral("2025-06-01")},
                                  {7.5, 60, 4, QStringLiteral("Dell"), QStringLiteral("2025-07-01")},
                                  {0, 70, 5, QStringLiteral("Eon"), QStringLiteral("2025-08-01")}};
    record_table::RecordTable t({"Rate", "Amount", "Count", "Name", "Date"});
    // Five calls for five headers, in the same order. The rate column takes its text from
    // exporters::rate_text, and the second function of the money column gives a look per record:
    // the row with 100 gets a colour, the others an empty one.
    t.show_rows(record_table::RowsOf<Cells>(cells)
                    .formatted([](const Cells& c) { return c.rate; }, exporters::rate_text)
                    .money([](const Cells& c) { return c.amount; },
                           [](const Cells& c) { return record_table::Look{c.amount == 100 ? "#C83A3A" : ""}; })
                    .count([](const Cells& c) { return c.count; })
                    .text([](const Cells& c) { return c.name; })
                    .date([](const Cells& c) { return c.date; }));
    const struct {
        double rate;
        const char* text;
    } rates[] = {{18, "18.0%"}, {9, "9.0%"}, {0.1, "0.1%"}, {7.5, "7.5%"}, {0, "0.0%"}};
    // Relies on the table being unsorted so far: entry r of rates belongs to entry r of cells.
    for (int r = 0; r < int(std::size(rates)); ++r) {
        SCOPED_TRACE(rates[r].text);
        EXPECT_EQ(cell_text(&t, r, 0), QString::fromLatin1(rates[r].text));
        EXPECT_EQ(cell_data(&t, r, 0, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    }
    EXPECT_EQ(cell_text(&t, 1, 1), money("\u00A4 9.00"));
    EXPECT_EQ(cell_data(&t, 1, 1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // QColor::name() gives its hex digits in lower case, hence the toUpper() before comparing.
    EXPECT_EQ(cell_colour(&t, 0, 1).name().toUpper(), QStringLiteral("#C83A3A"));
    // By value, where the texts would put "100.00" first.
    t.sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(cell_text(&t, 0, 1), money("\u00A4 9.00"));
    EXPECT_EQ(cell_text(&t, 4, 1), money("\u00A4 100.00"));
    // The counts are 10, 2, 3, 4, 5: by value 2 is first and 10 last, while as text 10 would come
    // first.
    t.sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(cell_text(&t, 0, 2), QStringLiteral("2"));
    EXPECT_EQ(cell_text(&t, 4, 2), QStringLiteral("10"));
    EXPECT_EQ(cell_data(&t, 0, 3, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    // Sorted by the date behind the cell: 8 May is first and 1 December last. By the text shown,
    // 01-Aug-2025 would be first and 08-May-2025 last.
    t.sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(cell_text(&t, 0, 4), date_format::format_iso(QStringLiteral("2025-05-08")));
    EXPECT_EQ(cell_text(&t, 4, 4), date_format::format_iso(QStringLiteral("2025-12-01")));
}

// Sorts once, then refreshes with other records and a different number of them. The chosen column
// and direction have to survive, and names have to stay with their amounts.
TEST_F(TaxReportBaseTest, SortedRowsStayWholeAcrossRefreshes)
{
    auto p = make_page<ListedTaxPage>();
    EXPECT_FALSE(p->table()->isSortingEnabled());
    p->rows_to_show = {{QStringLiteral("Acme"), 100}, {QStringLiteral("Bose"), 9}, {QStringLiteral("Cyan"), 10}};
    p->refresh();
    EXPECT_TRUE(p->table()->isSortingEnabled());
    EXPECT_TRUE(p->table()->horizontalHeader()->isSortIndicatorShown());
    // The engine's order until the user picks a column.
    EXPECT_EQ(column(p->table(), 0), (QStringList{"Acme", "Bose", "Cyan"}));
    // By value the amounts run 9, 10, 100, so Bose is first. As text 9.00 would be last.
    p->table()->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(column(p->table(), 0), (QStringList{"Bose", "Cyan", "Acme"}));

    // New records land whole in their rows, sorted again by amount.
    p->rows_to_show = {{QStringLiteral("Dell"), 55}, {QStringLiteral("Eon"), 7}, {QStringLiteral("Fig"), 1000},
                       {QStringLiteral("Gem"), 60}};
    // No second sortByColumn() call follows: the refresh itself has to bring the new rows into the
    // order chosen earlier.
    p->refresh();
    EXPECT_EQ(column(p->table(), 0), (QStringList{"Eon", "Dell", "Gem", "Fig"}));
    // Together with the names above this shows whole rows: Eon 7, Dell 55, Gem 60, Fig 1,000.
    // Names sorted without their amounts would pass the first check and fail this one.
    EXPECT_EQ(column(p->table(), 1), (QStringList{money("\u00A4 7.00"), money("\u00A4 55.00"),
                                                 money("\u00A4 60.00"), money("\u00A4 1,000.00")}));
    EXPECT_EQ(p->filter_targets(), QList<QTableView*>{p->table()});
}

TEST_F(TaxReportBaseTest, EveryRefreshAppliesTheFilterTextToTheNewRows)
{
    auto p = make_page<ListedTaxPage>();
    EXPECT_FALSE(p->search_box()->isHidden());
    p->rows_to_show = {{QStringLiteral("Acme Traders"), 1}, {QStringLiteral("Bose"), 2}};
    p->refresh();
    // The blanks around the text and its capitals must not count: "  ACME " has to find "Acme
    // Traders".
    p->search_box()->setText(QStringLiteral("  ACME "));
    EXPECT_EQ(column(p->table(), 0, true), QStringList{"Acme Traders"});

    // The match moves from row 0 to row 1, so a filter that merely remembered which row numbers to
    // hide would now show Cyan.
    p->rows_to_show = {{QStringLiteral("Cyan"), 3}, {QStringLiteral("acme works"), 4}, {QStringLiteral("Dell"), 5}};
    p->refresh();
    EXPECT_EQ(column(p->table(), 0, true), QStringList{"acme works"});
    // Amount cells match as they are shown.
    p->search_box()->setText(QStringLiteral("5.00"));
    EXPECT_EQ(column(p->table(), 0, true), QStringList{"Dell"});
    p->search_box()->clear();
    EXPECT_EQ(column(p->table(), 0, true), (QStringList{"Cyan", "acme works", "Dell"}));
}

TEST_F(TaxReportBaseTest, TableOutsideTheFilterHidesTheBoxAndKeepsItsOrder)
{
    auto p = make_page<FixedTaxPage>();
    EXPECT_TRUE(p->search_box()->isHidden());
    // Zed is put before Acme so that a sort by name would show as a swapped order.
    p->rows_to_show = {{QStringLiteral("Zed"), 1}, {QStringLiteral("Acme"), 2}};
    p->refresh();
    EXPECT_FALSE(p->table()->isSortingEnabled());
    EXPECT_TRUE(p->filter_targets().isEmpty());
    // The viewport is the part of a header view that takes mouse events, so the click goes there.
    // Five pixels right of the section's start lands inside column 0.
    QTest::mouseClick(p->table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(p->table()->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(column(p->table(), 0), (QStringList{"Zed", "Acme"}));
}

// Follows the buttons through four states: no record yet, a failed first refresh, a record shown,
// and the record dropped.
TEST_F(TaxReportBaseTest, OutputButtonsWorkOnlyWhileARecordIsShown)
{
    auto p = make_page<ListedTaxPage>();
    // A function, not a stored list, because the states are read anew after each step.
    auto enabled = [&] {
        return QVector<bool>{p->excel_button()->isEnabled(), p->pdf_button()->isEnabled(),
                             p->print_button()->isEnabled()};
    };
    const QVector<bool> off(3, false), on(3, true);
    EXPECT_EQ(enabled(), off);
    EXPECT_FALSE(p->has_record());
    // A refresh that fails before any record leaves them off.
    p->fail_next = true;
    p->refresh();
    EXPECT_EQ(enabled(), off);
    // The UserError thrown in load() does not leave refresh(): it arrives as one warning with the
    // same text.
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings()[0].text, QStringLiteral("The books could not be read."));

    // The flag has to be cleared by hand, or this refresh would fail like the one before it.
    p->fail_next = false;
    p->refresh();
    EXPECT_EQ(enabled(), on);
    save_answer = env.path(QStringLiteral("out.xlsx"));
    export_by(*p, p->excel_button());
    EXPECT_EQ(p->exports, 1);

    p->forget();
    EXPECT_EQ(enabled(), off);
    // QPushButton::click() does nothing on a disabled button, so neither click asks for a file:
    // exports and captions both stay at 1 from the export made above.
    p->excel_button()->click();
    p->pdf_button()->click();
    EXPECT_EQ(p->exports, 1);
    EXPECT_EQ(captions.size(), 1);
}

// The second refresh changes dates and rows and fails as well. Any part of the page that was
// updated in spite of the failure would show June, two rows or a total of 7.
TEST_F(TaxReportBaseTest, FailedRefreshKeepsTheRecordShown)
{
    auto p = make_page<ListedTaxPage>();
    set_period(*p, "2025-05-01", "2025-05-31");
    p->rows_to_show = {{QStringLiteral("Acme"), 12}};
    p->refresh();
    // Kept as a copy from before the failure, to be compared with the line on screen afterwards.
    const QString status = p->status_label()->text();
    EXPECT_EQ(status, QStringLiteral("Period: 01-May-2025  \u2192  31-May-2025"));

    set_period(*p, "2025-06-01", "2025-06-30");
    p->rows_to_show = {{QStringLiteral("Bose"), 3}, {QStringLiteral("Cyan"), 4}};
    p->fail_next = true;
    p->refresh();
    EXPECT_EQ(column(p->table(), 0), QStringList{"Acme"});
    EXPECT_EQ(figures(*p), (QStringList{QStringLiteral("1"), money("\u00A4 12.00")}));
    EXPECT_EQ(p->status_label()->text(), status);
    EXPECT_EQ(p->shown_from(), QStringLiteral("2025-05-01"));
    // The old record is still the one shown, so it can still be exported.
    EXPECT_TRUE(p->excel_button()->isEnabled());
}

// Dates changed on screen without Refresh do not reach the file name or the
// print-out: they carry the period of the rows shown.
TEST_F(TaxReportBaseTest, ExportNameAndPrintOutCarryThePeriodShown)
{
    // Done before the page is made, though the name is also picked up later: the end of this test
    // changes it again and the same page follows.
    exec(QStringLiteral("UPDATE companies SET name = 'Shree Traders' WHERE id = ?"), {company});
    auto p = make_page<ListedTaxPage>();
    set_period(*p, "2025-04-01", "2026-03-31");
    p->rows_to_show = {{QStringLiteral("Acme"), 12}};
    p->refresh();
    // Changes the date fields without a refresh. From here on May must not appear in any name or
    // print-out checked below.
    set_period(*p, "2025-05-01", "2025-05-31");

    const QString name = QFileInfo(p->default_export_name(QStringLiteral("xlsx"))).fileName();
    // Company, title and shown period are joined with underscores. Blanks turn into underscores,
    // and the " & " of the title leaves a single one.
    EXPECT_EQ(name, QStringLiteral("Shree_Traders_Sample_Tax_Duty_2025-04-01_to_2026-03-31.xlsx"));
    save_answer = env.path(QStringLiteral("x.pdf"));
    export_by(*p, p->pdf_button());
    ASSERT_EQ(suggested.size(), 1);
    EXPECT_TRUE(suggested[0].endsWith(QStringLiteral("_2025-04-01_to_2026-03-31.pdf"))) << suggested[0].toStdString();

    // The print-out writes its dates in ISO form, unlike the status line, which has 01-May-2025.
    // The search for the changed date therefore uses the ISO form too.
    const QString html = p->build_print_html();
    EXPECT_TRUE(html.contains(QStringLiteral("2025-04-01 to 2026-03-31")));
    EXPECT_FALSE(html.contains(QStringLiteral("2025-05-01")));
    // Has to be set before the click, since the print-out is read back from this path.
    print_path = env.path(QStringLiteral("print.pdf"));
    p->print_button()->click();
    EXPECT_EQ(preview_titles, QStringList{QStringLiteral("Sample Tax & Duty")});
    EXPECT_TRUE(read_pdf(print_path).text().contains(QStringLiteral("2025-04-01 to 2026-03-31")));

    // A company name of punctuation only gives the product's name.
    exec(QStringLiteral("UPDATE companies SET name = '&*!' WHERE id = ?"), {company});
    // The page was made and refreshed under the old company name, so this name is read when the
    // export name is asked for, while the period stays that of the record.
    EXPECT_TRUE(QFileInfo(p->default_export_name(QStringLiteral("pdf")))
                    .fileName()
                    .startsWith(QStringLiteral("AccTarsk_Sample_Tax_Duty_2025-04-01")));
}
