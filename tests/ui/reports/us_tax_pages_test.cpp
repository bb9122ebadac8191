// The 1099 Contractors and Schedule C pages under the US profile, on a
// company of their own. Figures worked out by hand, year 2025:
//   contractors paid  Bright Design LLC (1099-MISC) 1,200.00
//                     Ace Plumbing (no form: 1099-NEC) 450.00 + 300.00 = 750.00
//                     Casey Tutor (1099-NEC) 599.99; 5,000.00 in 2026 left out
//   -> 2 reportable at $600, total paid 2,549.99
//   Schedule C        Design Fees 10,000.00 received; Ads (line 8) 1,200.00,
//                     Office Supplies (line 18) 300.00, Sundries (no line) 45.50;
//                     trips 100 + 20.4 = 120.4 miles (120 shown); at $0.700
//                     84.28 on line 9, expenses 1,629.78, net profit 8,370.22.

#include "core/country/country.h"
#include "core/platform/date_format.h"
#include "core/reports/schedule_c.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/ui/reports/tax_pages_support.h"
#include "ui/reports/reports_page_form_1099.h"
#include "ui/kit/stylesheet.h"
#include "ui/reports/reports_page_schedule_c.h"

#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

namespace {

// Fixture for the US pages. It posts nothing by itself: each test calls post_contractors() or
// post_schedule_c_book() if it needs figures.
class UsTaxPagesTest : public TaxPageTest {
protected:
    void SetUp() override
    {
        TaxPageTest::SetUp();
        country::set_active(QStringLiteral("US"));
        // From here on company is the new one, which replaces the company of the base fixture in
        // every later posting. Its books start on 1 January.
        company = new_company(QStringLiteral("Lone Star Studio"), QString(), QStringLiteral("01-01"));
        // The ids from the base set-up belong to the other company, so both ledgers are looked up
        // again. Without this, pay() would credit a bank ledger of the wrong books.
        cash = id_of(QStringLiteral("Cash"));
        bank = id_of(QStringLiteral("Bank OD Account"));
    }

    // Adds a ledger flagged as a contractor, with the 1099 form kept in the TDS section field.
    // Without a form the page shows the payee under 1099-NEC.
    qint64 contractor(const QString& name, const std::optional<QString>& form)
    {
        LedgerFields f;
        f.is_tds_applicable = true;
        f.tds_section = form;
        return AccountTree(*db, company).add_ledger(name, QStringLiteral("Sundry Creditors"), f);
    }
    // The line is given as a key such as "advertising", not as the number 8 that the page shows.
    // An expense without a key ends up in the uncategorised row.
    qint64 expense(const QString& name, const std::optional<QString>& line)
    {
        LedgerFields f;
        f.schedule_c_line = line;
        return AccountTree(*db, company).add_ledger(name, QStringLiteral("Indirect Expenses"), f);
    }
    // Debits the payee and credits the bank with the same amount, so the voucher balances.
    void pay(const char* iso, qint64 payee, double amount) const
    {
        post(QStringLiteral("PAYMENT"), QString::fromLatin1(iso), {dr(payee, amount), cr(bank, amount)});
    }
    void post_contractors()
    {
        const qint64 ace = contractor(QStringLiteral("Ace Plumbing"), std::nullopt);
        const qint64 bright = contractor(QStringLiteral("Bright Design LLC"), QStringLiteral("1099-MISC"));
        const qint64 casey = contractor(QStringLiteral("Casey Tutor"), QStringLiteral("1099-NEC"));
        // Both payments are below 600 and together make 750, so Ace is reportable only if the
        // year's payments are added up first.
        pay("2025-02-10", ace, 450);
        pay("2025-03-15", ace, 300);
        pay("2025-04-01", bright, 1200);
        // One cent below the threshold, to show that the comparison is made on the exact amount
        // and not on a rounded 600.
        pay("2025-05-05", casey, 599.99);
        // Lies outside 2025. Counted by mistake, it would lift Casey over the threshold and to the
        // top of the list.
        pay("2026-01-02", casey, 5000);
    }
    void post_schedule_c_book()
    {
        AccountTree tree(*db, company);
        const qint64 client = tree.add_ledger(QStringLiteral("Client Co"), QStringLiteral("Sundry Debtors"));
        const qint64 fees = tree.add_ledger(QStringLiteral("Design Fees"), QStringLiteral("Sales Accounts"));
        // The first ledger is debited and the second credited: the client owes 10,000 and the fees
        // are income. The expenses below are debited against the bank in the same way.
        jv(QStringLiteral("2025-02-01"), client, fees, 10000);
        jv(QStringLiteral("2025-03-01"), expense(QStringLiteral("Ads"), QStringLiteral("advertising")), bank, 1200);
        jv(QStringLiteral("2025-04-01"), expense(QStringLiteral("Office Supplies"), QStringLiteral("office")), bank,
           300);
        // No Schedule C line, so this amount has to show up in the last row and still count
        // towards the total expenses.
        jv(QStringLiteral("2025-05-01"), expense(QStringLiteral("Sundries"), std::nullopt), bank, 45.5);
        const MileageLog trips{CompanySession(*db, company, {}, {}, Actor::books_owner())};
        trips.add(QStringLiteral("2025-06-01"), 100, QStringLiteral("client site"));
        // The fraction matters: the status line shows 120 miles, but the cost is worked out from
        // 120.4.
        trips.add(QStringLiteral("2025-06-02"), 20.4);
    }

    // Gives the caller a page that shows the whole of 2025 unless told otherwise; the dates are
    // set before the refresh that reads them.
    template <class P>
    std::unique_ptr<P> year_page(const char* from = "2025-01-01", const char* to = "2025-12-31")
    {
        auto p = make_page<P>();
        set_period(*p, from, to);
        p->refresh();
        return p;
    }
    // The status line as the user reads it.
    static QString shown_status(const ReportBase& p)
    {
        // Schedule C colours its net profit and therefore sets rich text. Plain lines are returned
        // as they are, since passing them through the HTML parser could change blanks.
        if (p.status_label()->textFormat() != Qt::RichText)
            return p.status_label()->text();
        QTextDocument doc;
        doc.setHtml(p.status_label()->text());
        return doc.toPlainText();
    }
};

} // namespace

// The contractors are posted in the order Ace, Bright, Casey, so a list by date or name would not
// pass: the expected order is by total, 1,200 before 750 before 599.99.
TEST_F(UsTaxPagesTest, Form1099ListsContractorsLargestFirstAgainstTheThreshold)
{
    post_contractors();
    auto p = make_page<Form1099Page>();
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("page_title"))->text(), QStringLiteral("1099 Contractors"));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
              QStringLiteral("Payments to flagged contractors \u2014 Form 1099-NEC (\u2265 $600 reportable)"));
    EXPECT_EQ(headers(p->table()), (QStringList{"#", "Contractor", "Form", "Total Paid", "Reportable"}));
    EXPECT_EQ(p->table()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(p->summary_strip(), nullptr);

    set_period(*p, "2025-01-01", "2025-12-31");
    p->refresh();
    QTableView* t = p->table();
    ASSERT_EQ(shown_rows(t), 3);
    EXPECT_EQ(row_texts(t, 0), (QStringList{"1", "Bright Design LLC", "1099-MISC", "$ 1,200.00", "\u2713 Yes"}));
    EXPECT_EQ(row_texts(t, 1), (QStringList{"2", "Ace Plumbing", "1099-NEC", "$ 750.00", "\u2713 Yes"}));
    // Still listed, but with a dash instead of the tick, because 599.99 is below 600.
    EXPECT_EQ(row_texts(t, 2), (QStringList{"3", "Casey Tutor", "1099-NEC", "$ 599.99", "\u2014"}));
    EXPECT_EQ(colour_of(t, 0, 4), light("success"));
    EXPECT_EQ(colour_of(t, 2, 4), light("text_secondary"));
    // The running number and the amount are on the right; the name, the form and the mark are not.
    const bool right_wanted[] = {true, false, false, true, false};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(bool(cell_data(t, 0, c, Qt::TextAlignmentRole).toInt() & Qt::AlignRight), right_wanted[c]) << c;
    // Two contractors are reportable, yet the total covers all three: 1,200.00 + 750.00 + 599.99 =
    // 2,549.99.
    EXPECT_EQ(p->status_label()->text(), QStringLiteral("Period: 01-Jan-2025  \u2192  31-Dec-2025  |  2 reportable "
                                                        "(\u2265 $600)  |  Total paid: $ 2,549.99"));

    // A year without payments.
    set_period(*p, "2024-01-01", "2024-12-31");
    p->refresh();
    // The view fetched before the first refresh is still the page's table; a refresh replaces its
    // rows.
    EXPECT_EQ(shown_rows(t), 0);
    EXPECT_EQ(p->status_label()->text(), QStringLiteral("Period: 01-Jan-2024  \u2192  31-Dec-2024  |  0 reportable "
                                                        "(\u2265 $600)  |  Total paid: $ 0.00"));
}

// Both forms cover a calendar year: the pages open on 1 January even where
// the company keeps its books from 1 April.
TEST_F(UsTaxPagesTest, FormsOpenOnTheFirstOfJanuary)
{
    // Set before the pages are made, because the opening dates are chosen while a page is built.
    exec(QStringLiteral("UPDATE companies SET fy_start = '04-01' WHERE id = ?"), {company});
    // The year comes from the same local date that the pages are measured against, so the test
    // holds in any year.
    const QDate first_of_january(date_format::local_today().year(), 1, 1);
    EXPECT_EQ(make_page<Form1099Page>()->from_edit()->date(), first_of_january);
    EXPECT_EQ(make_page<ScheduleCPage>()->from_edit()->date(), first_of_january);
    EXPECT_EQ(make_page<Form1099Page>()->to_edit()->date(), date_format::local_today());
}

TEST_F(UsTaxPagesTest, Form1099SortsByValueAndFiltersAcrossRefreshes)
{
    post_contractors();
    auto p = year_page<Form1099Page>();
    QTableView* t = p->table();
    EXPECT_TRUE(t->isSortingEnabled());
    click_header(t, 3); // ascending by amount: 599.99, 750, 1,200
    EXPECT_EQ(column(t, 1), (QStringList{"Casey Tutor", "Ace Plumbing", "Bright Design LLC"}));
    // Matches the Form column whatever the capitals, and so hides Bright, whose form is 1099-MISC.
    p->search_box()->setText(QStringLiteral("1099-nec"));
    EXPECT_EQ(column(t, 1, true), (QStringList{"Casey Tutor", "Ace Plumbing"}));
    // Sort and filter both have to come through this refresh. Bright is then the hidden third row
    // and still carries number 1: the number belongs to the record and not to its place on screen.
    p->refresh();
    EXPECT_EQ(column(t, 1, true), (QStringList{"Casey Tutor", "Ace Plumbing"}));
    // Every row whole after the refresh.
    EXPECT_EQ(row_texts(t, 2), (QStringList{"1", "Bright Design LLC", "1099-MISC", "$ 1,200.00", "\u2713 Yes"}));
}

// Sorted on screen, exported in the engine's order and numbering; Excel gets
// numbers, the PDF currency text; the period is the one shown.
TEST_F(UsTaxPagesTest, Form1099ExportsListTheEnginesOrder)
{
    post_contractors();
    exec(QStringLiteral("UPDATE companies SET name = 'Lone Star Studio' WHERE id = ?"), {company});
    auto p = year_page<Form1099Page>();
    // The first click gives Ace, Bright, Casey and the second turns that round. Neither is the
    // exported order, which is Bright, Ace, Casey.
    click_header(p->table(), 1);
    click_header(p->table(), 1); // descending names: Casey first
    // The fields now say 2026, while the record shown is still 2025.
    set_period(*p, "2026-01-01", "2026-12-31");
    EXPECT_EQ(QFileInfo(p->default_export_name(QStringLiteral("xlsx"))).fileName(),
              QStringLiteral("Lone_Star_Studio_1099_Contractors_2025-01-01_to_2025-12-31.xlsx"));
    const XlsxRead wb = export_xlsx(*p, QStringLiteral("1099.xlsx"));
    const QString pdf = export_pdf(*p, QStringLiteral("1099.pdf")).text();

    EXPECT_EQ(wb.sheet_names, QStringList{"1099 Contractors"});
    const XlsxSheetRead& s = wb.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("1099 Contractors: 2025-01-01 to 2025-12-31"));
    EXPECT_EQ(s.row(4), (QStringList{"#", "Contractor", "Form", "Total Paid", "Reportable"}));
    // The sheet has 1200 as a bare number and a plain Yes, where the screen shows a currency
    // amount and a tick. In Casey's row the dash of the screen becomes No.
    EXPECT_EQ(s.row(5), (QStringList{"1", "Bright Design LLC", "1099-MISC", "1200", "Yes"}));
    EXPECT_EQ(s.row(6), (QStringList{"2", "Ace Plumbing", "1099-NEC", "750", "Yes"}));
    EXPECT_EQ(s.row(7), (QStringList{"3", "Casey Tutor", "1099-NEC", "599.99", "No"}));
    EXPECT_TRUE(s.at("A5").is_number);
    EXPECT_TRUE(s.at("D7").is_number);
    EXPECT_DOUBLE_EQ(s.at("D7").number, 599.99);
    const double widths[] = {5, 32, 12, 16, 12};
    // Sheet columns are counted from 1, hence c + 1. The widths may differ by up to one unit.
    for (int c = 0; c < 5; ++c)
        EXPECT_NEAR(s.widths.value(c + 1), widths[c], 1) << c;

    EXPECT_TRUE(pdf.contains(QStringLiteral("1099 Contractors: 2025-01-01 to 2025-12-31")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("$ 1,200.00")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("No")));
    // Casey was first on screen, so Bright coming earlier in the PDF shows that the sort was not
    // carried over.
    EXPECT_LT(pdf.indexOf(QStringLiteral("Bright")), pdf.indexOf(QStringLiteral("Casey")));
}

TEST_F(UsTaxPagesTest, ScheduleCListsLinesInFormOrderWithTheUncategorisedRow)
{
    post_schedule_c_book();
    auto p = make_page<ScheduleCPage>();
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
              QStringLiteral("Form 1040 Schedule C \u2014 gross receipts and expenses by line (reporting aid)"));
    EXPECT_EQ(headers(p->table()), (QStringList{"Line", "Category", "Amount"}));
    EXPECT_EQ(p->table()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    QDoubleSpinBox* rate = p->rate_edit();
    EXPECT_EQ(rate->decimals(), 3);
    EXPECT_EQ(rate->maximum(), 5.0);
    EXPECT_EQ(rate->singleStep(), 0.005);
    EXPECT_EQ(rate->value(), schedule_c::DEFAULT_MILEAGE_RATE);
    // The rate sits in the date bar after the dates, before the filter box.
    QHBoxLayout* bar = nullptr;
    // The object name "card" is not enough to find the date bar, since a summary strip carries it
    // too. The frame that contains the rate box is the one wanted.
    for (QFrame* f : p->findChildren<QFrame*>(QStringLiteral("card")))
        if (f->isAncestorOf(rate))
            bar = qobject_cast<QHBoxLayout*>(f->layout());
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(bar->indexOf(p->to_edit()), bar->indexOf(rate));
    EXPECT_LT(bar->indexOf(rate), bar->indexOf(p->search_box()));
    // The item just before the rate box has to be its caption.
    EXPECT_EQ(qobject_cast<QLabel*>(bar->itemAt(bar->indexOf(rate) - 1)->widget())->text(),
              QStringLiteral("Mileage $/mi"));

    set_period(*p, "2025-01-01", "2025-12-31");
    p->refresh();
    QTableView* t = p->table();
    ASSERT_EQ(shown_rows(t), 4);
    // The line numbers run 8, 9, 18 as numbers do; sorted as texts, 18 would come first.
    EXPECT_EQ(row_texts(t, 0), (QStringList{"8", "Advertising", "$ 1,200.00"}));
    // No ledger stands behind this row: it is 120.4 miles at 0.700, which makes 84.28.
    EXPECT_EQ(row_texts(t, 1), (QStringList{"9", "Car and truck expenses", "$ 84.28"}));
    EXPECT_EQ(row_texts(t, 2), (QStringList{"18", "Office expense", "$ 300.00"}));
    // Expenses without a line have a dash for the number and come after all the numbered lines.
    EXPECT_EQ(row_texts(t, 3), (QStringList{"\u2014", "Uncategorised expenses", "$ 45.50"}));
    EXPECT_TRUE(cell_data(t, 0, 2, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_FALSE(cell_data(t, 0, 1, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // 10,000.00 - 1,629.78 = 8,370.22. The miles are shown rounded, but the product is not made
    // from the rounded figure: 120 x 0.700 would be 84.00.
    EXPECT_EQ(shown_status(*p), QStringLiteral("Gross receipts $ 10,000.00  |  Total expenses $ 1,629.78  |  "
                                               "Net profit $ 8,370.22  |  Mileage 120 mi \u00D7 $0.700 = $ 84.28"));
    // Reads the raw text of the label, because shown_status() drops the markup that holds the
    // colour.
    EXPECT_TRUE(p->status_label()->text().contains("color:" + theme::THEME_LIGHT().value("success") +
                                                   ";font-weight:bold"));

    // The rows keep the form's order whatever header is clicked.
    click_header(t, 2);
    EXPECT_FALSE(t->isSortingEnabled());
    // By amount the rows would begin with the uncategorised 45.50 and end with Advertising, so a
    // sort would be noticed.
    EXPECT_EQ(column(t, 0), (QStringList{"8", "9", "18", "\u2014"}));
}

// Under the application's stylesheet the rate box is wide enough for
// "0.700" and its arrows: at 80 px its last digit was cut off.
TEST_F(UsTaxPagesTest, ScheduleCRateShowsItsThreeDecimalsWhole)
{
    // Applies to the whole application and is set before the page is made, so that the rate box is
    // built and measured under it.
    qApp->setStyleSheet(theme::get_stylesheet());
    auto p = make_page<ScheduleCPage>();
    // The box gets its real width from the layout, which needs the page to be shown.
    p->show();
    QDoubleSpinBox* rate = p->rate_edit();
    EXPECT_EQ(rate->text(), QStringLiteral("0.700"));
    EXPECT_GE(rate->width(), rate->sizeHint().width());
    EXPECT_GE(rate->width(), 80);
    // Puts the shared application back for the tests that follow. The checks above are EXPECTs, so
    // a failing one does not skip this line; an ASSERT would.
    qApp->setStyleSheet(QString());
}

// Runs several rates and periods through one page, then checks that a changed rate waits for
// Refresh.
TEST_F(UsTaxPagesTest, ScheduleCRateNetProfitAndEmptyPeriods)
{
    post_schedule_c_book();
    auto p = year_page<ScheduleCPage>();
    const struct {
        const char* what;
        const char* from;
        const char* to;
        double rate;
        QStringList lines;
        const char* status;
        const char* net_colour;
    } cases[] = {
        {"half a dollar a mile", "2025-01-01", "2025-12-31", 0.5, {"8", "9", "18", "\u2014"},
         "Gross receipts $ 10,000.00  |  Total expenses $ 1,605.70  |  Net profit $ 8,394.30  |  "
         "Mileage 120 mi \u00D7 $0.500 = $ 60.20",
         "success"},
        {"rate 0: no car line", "2025-01-01", "2025-12-31", 0, {"8", "18", "\u2014"},
         "Gross receipts $ 10,000.00  |  Total expenses $ 1,545.50  |  Net profit $ 8,454.50  |  "
         "Mileage 120 mi \u00D7 $0.000 = $ 0.00",
         "success"},
        {"a loss", "2025-03-01", "2025-03-31", 0.7, {"8"},
         "Gross receipts $ 0.00  |  Total expenses $ 1,200.00  |  Net profit $ -1,200.00  |  "
         "Mileage 0 mi \u00D7 $0.700 = $ 0.00",
         "danger"},
        {"nothing at all", "2024-01-01", "2024-12-31", 0.7, {},
         "Gross receipts $ 0.00  |  Total expenses $ 0.00  |  Net profit $ 0.00  |  "
         "Mileage 0 mi \u00D7 $0.700 = $ 0.00",
         "success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_period(*p, c.from, c.to);
        // Set before the refresh, which reads the rate together with the dates.
        p->rate_edit()->setValue(c.rate);
        p->refresh();
        EXPECT_EQ(column(p->table(), 0), c.lines);
        EXPECT_EQ(shown_status(*p), QString::fromUtf8(c.status));
        EXPECT_TRUE(p->status_label()->text().contains("color:" + theme::THEME_LIGHT().value(c.net_colour) +
                                                       ";font-weight:bold"));
    }
    // A new rate alone changes nothing until Refresh, and stays for the window's life.
    set_period(*p, "2025-01-01", "2025-12-31");
    // The rate is still 0.7 from the last case, so this brings back the 84.28 that the next check
    // starts from.
    p->refresh();
    // The new rate is in the box but not in the figures: the status line has to keep 0.700 until
    // the button is clicked.
    p->rate_edit()->setValue(1);
    EXPECT_TRUE(shown_status(*p).endsWith(QStringLiteral("\u00D7 $0.700 = $ 84.28")));
    p->refresh_button()->click();
    // 120.4 miles at 1.000 cost 120.40, while the miles are still shown as 120.
    EXPECT_TRUE(shown_status(*p).endsWith(QStringLiteral("120 mi \u00D7 $1.000 = $ 120.40")));
    EXPECT_EQ(p->rate_edit()->value(), 1.0);
}

TEST_F(UsTaxPagesTest, ScheduleCFilterHoldsAcrossRefreshes)
{
    post_schedule_c_book();
    auto p = year_page<ScheduleCPage>();
    EXPECT_FALSE(p->search_box()->isHidden());
    // Leaves out Advertising alone: the other three categories contain the word, in small letters
    // and partly in the plural.
    p->search_box()->setText(QStringLiteral("EXPENSE"));
    EXPECT_EQ(column(p->table(), 1, true),
              (QStringList{"Car and truck expenses", "Office expense", "Uncategorised expenses"}));
    // At rate 0 the refresh no longer lists the car line, so one of the three matches goes and the
    // filter has to work on a shorter list.
    p->rate_edit()->setValue(0);
    p->refresh();
    EXPECT_EQ(column(p->table(), 1, true), (QStringList{"Office expense", "Uncategorised expenses"}));
}

TEST_F(UsTaxPagesTest, ScheduleCExportsTheLinesThenTheTotals)
{
    post_schedule_c_book();
    auto p = make_page<ScheduleCPage>();
    EXPECT_FALSE(p->excel_button()->isEnabled());
    set_period(*p, "2025-01-01", "2025-12-31");
    p->refresh();
    // Narrows the fields to March without a refresh. March alone would export a loss of 1,200, so
    // the figures below also show which period was used.
    set_period(*p, "2025-03-01", "2025-03-31");
    EXPECT_EQ(QFileInfo(p->default_export_name(QStringLiteral("pdf"))).fileName(),
              QStringLiteral("Lone_Star_Studio_Schedule_C_2025-01-01_to_2025-12-31.pdf"));
    const XlsxRead wb = export_xlsx(*p, QStringLiteral("c.xlsx"));
    const QString pdf = export_pdf(*p, QStringLiteral("c.pdf")).text();

    EXPECT_EQ(wb.sheet_names, QStringList{"Schedule C"});
    const XlsxSheetRead& s = wb.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("Schedule C: 2025-01-01 to 2025-12-31"));
    EXPECT_EQ(s.row(4), (QStringList{"Line", "Category", "Amount"}));
    // The lines come in the order of the screen, then three totals with an empty line number:
    // expenses, receipts and their difference.
    const struct {
        const char* line;
        const char* label;
        double amount;
    } rows[] = {{"8", "Advertising", 1200},
                {"9", "Car and truck expenses", 84.28},
                {"18", "Office expense", 300},
                {"\u2014", "Uncategorised expenses", 45.5},
                {"", "Total expenses", 1629.78},
                {"", "Gross receipts", 10000},
                {"", "Net profit / (loss)", 8370.22}};
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        // Headers are in row 4, so entry i is in row 5 + i.
        const int r = 5 + i;
        EXPECT_EQ(s.at(QStringLiteral("A%1").arg(r)).text, QString::fromUtf8(rows[i].line));
        EXPECT_EQ(s.at(QStringLiteral("B%1").arg(r)).text, QString::fromUtf8(rows[i].label));
        EXPECT_TRUE(s.at(QStringLiteral("C%1").arg(r)).is_number);
        EXPECT_DOUBLE_EQ(s.at(QStringLiteral("C%1").arg(r)).number, rows[i].amount);
    }
    // Seven entries from row 5 on end in row 11, so nothing may follow the net profit, not even
    // the mileage.
    EXPECT_EQ(s.last_row, 11);
    const double widths[] = {8, 40, 16};
    // The widths are looked up by column number counted from 1, with one unit of tolerance.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(s.widths.value(c + 1), widths[c], 1) << c;

    EXPECT_TRUE(pdf.contains(QStringLiteral("Schedule C: 2025-01-01 to 2025-12-31")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Net profit / (loss)")));
    // The PDF has the amount as currency text, where the sheet has the number 8370.22.
    EXPECT_TRUE(pdf.contains(QStringLiteral("$ 8,370.22")));
    // Mileage figures stay off the exports.
    EXPECT_FALSE(pdf.contains(QStringLiteral("mi \u00D7")));
}
