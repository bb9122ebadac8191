// The GSTR-2B reconciliation page: portal files written here (CSV and
// .xlsx) loaded through the page's button against April's purchases.

#include "core/country/money_text.h"
#include "tests/ui/reports/tax_pages_support.h"
#include "ui/reports/reports_page_gstr2b_recon.h"

#include <QFile>

#include <xlsxwriter.h>

namespace {

// Runs the reconciliation page from a portal file to its exports. The fixture posts the purchases,
// one list of PortalLine is written either as CSV or as a workbook, and load() hands the path to
// the page through its button. The tests then read back the table, the figure strip, the status
// line, the recorded messages and the exported files. The answer for the file dialog and the list
// of messages belong to the base fixture and are shared by the whole test, so a test that loads
// twice clears the messages in between.
const char* const POWER_GSTIN = "07AAACR5055K1Z5";
const char* const OTHER_GSTIN = "27AAAAA0000A1Z5";

// A portal row: GSTIN, invoice, taxable, IGST, CGST, SGST.
struct PortalLine {
    // Borrowed pointers: the rows in use are built from string literals and constants, which
    // outlive each list.
    const char* gstin;
    const char* invoice;
    // Rupee amounts. The tax of a row is the sum of the three heads: 0 + 90 + 90 = 180 for INV-1,
    // 54 + 0 + 0 = 54 for X-9.
    double taxable, igst, cgst, sgst;
};

// Both writers put their values in this column order, so a header moved here needs the same move
// in write_csv and write_xlsx. None may hold a comma, as the CSV header is joined without quoting.
const QStringList PORTAL_HEADERS = {"GSTIN of supplier", "Invoice number", "Invoice Date", "Taxable Value",
                                    "Integrated Tax", "Central Tax", "State/UT Tax"};

} // namespace

// April's purchases, all from Power Co (GSTIN set) but the last:
//   2025-04-02  INV-1  1000 @18  tax 180   (the 2B agrees)
//   2025-04-05  INV-2   500 @18  tax  90   (the 2B says 80: a mismatch)
//   2025-04-09  INV-3   200 @18  tax  36   (not in the 2B)
//   2025-04-20  CASH-1  100 @18  tax  18   (bought for cash: no supplier)
// and the 2B holds one more invoice, X-9 of another supplier.
class Gstr2bReconPageTest : public TaxPageTest {
protected:
    // The base goes first: the update and the purchases below use its database, engine and ledger
    // ids.
    void SetUp() override
    {
        TaxPageTest::SetUp();
        exec(QStringLiteral("UPDATE ledgers SET gstin = ? WHERE id = ?"), {QString::fromLatin1(POWER_GSTIN), creditor});
        buy("2025-04-02", creditor, 1000, "INV-1");
        buy("2025-04-05", creditor, 500, "INV-2");
        buy("2025-04-09", creditor, 200, "INV-3");
        buy("2025-04-20", cash, 100, "CASH-1");
    }
    // The rate is fixed at 18, so the base alone decides the tax: 500 gives 90. The reference is
    // what the page lists as the invoice number and compares with the portal's.
    void buy(const char* date, qint64 party, double base, const char* reference)
    {
        post_draft(engine()->build_purchase(QString::fromLatin1(date), party, purchase, base, 18, {},
                                            QString::fromLatin1(reference)));
    }

    // One row per outcome: INV-1 agrees at 90 + 90 = 180, INV-2 has 40 + 40 = 80 against 90 in the
    // books, and X-9 is unknown there. INV-3 and CASH-1 are left out on purpose, which makes them
    // the two rows found only in the books.
    static QVector<PortalLine> april_2b()
    {
        return {{POWER_GSTIN, "INV-1", 1000, 0, 90, 90},
                {POWER_GSTIN, "INV-2", 500, 0, 40, 40},
                {OTHER_GSTIN, "X-9", 300, 54, 0, 0}};
    }
    // Each line carries the date 01-04-2025, while the books have INV-1 on 2 April; the expected
    // match therefore holds only as long as a differing invoice date does not prevent one.
    QString write_csv(const QString& name, const QVector<PortalLine>& lines) const
    {
        QByteArray text = PORTAL_HEADERS.join(QLatin1Char(',')).toUtf8() + "\n";
        // The first arg() call fills %1 and %2 together; each later one fills the lowest marker
        // left, so the calls must stay in column order. Plain %n markers format numbers in the C
        // locale, which keeps a decimal comma from splitting a field.
        for (const PortalLine& l : lines)
            text += QStringLiteral("%1,%2,01-04-2025,%3,%4,%5,%6\n")
                        .arg(QLatin1String(l.gstin), QLatin1String(l.invoice))
                        .arg(l.taxable)
                        .arg(l.igst)
                        .arg(l.cgst)
                        .arg(l.sgst)
                        .toUtf8();
        return env.write_file(name, text);
    }
    // The portal's workbook: a cover sheet, then the B2B sheet.
    QString write_xlsx(const QString& name, const QVector<PortalLine>& lines) const
    {
        const QString path = env.path(name);
        lxw_workbook* wb = workbook_new(path.toUtf8().constData());
        // The cover comes first and has no header row, so a reader that looked only at the first
        // sheet would find no invoices.
        lxw_worksheet* cover = workbook_add_worksheet(wb, "Read me");
        worksheet_write_string(cover, 0, 0, "GSTR-2B", nullptr);
        lxw_worksheet* b2b = workbook_add_worksheet(wb, "B2B");
        // The header sits on row index 2, below two blank rows, so it has to be searched for and
        // not assumed to be at the top.
        for (int c = 0; c < PORTAL_HEADERS.size(); ++c)
            worksheet_write_string(b2b, 2, lxw_col_t(c), PORTAL_HEADERS[c].toUtf8().constData(), nullptr);
        for (int r = 0; r < lines.size(); ++r) {
            const PortalLine& l = lines[r];
            const lxw_row_t row = lxw_row_t(r + 3);
            worksheet_write_string(b2b, row, 0, l.gstin, nullptr);
            worksheet_write_string(b2b, row, 1, l.invoice, nullptr);
            worksheet_write_string(b2b, row, 2, "01-04-2025", nullptr);
            // Same order as the last four headers, as the loop writes entry a to column 3 + a.
            // These are number cells, whereas the CSV offers the same amounts as text.
            const double amounts[] = {l.taxable, l.igst, l.cgst, l.sgst};
            for (int a = 0; a < 4; ++a)
                worksheet_write_number(b2b, row, lxw_col_t(3 + a), amounts[a], nullptr);
        }
        // Closing is what writes the file and frees the workbook, so the path is of use only after
        // it. EXPECT is needed here because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

    // Loads `path` through the button as if chosen in the dialog.
    void load(GSTR2BReconPage& p, const QString& path)
    {
        // Set before the click, since the handler runs inside click() and takes its answer from
        // here. An empty path stands for a cancelled dialog.
        open_answer = path;
        p.load_button()->click();
    }
    // The period is set before any file is loaded because loading reconciles at once, for the
    // dates then in the bar.
    std::unique_ptr<GSTR2BReconPage> april_page()
    {
        auto p = make_page<GSTR2BReconPage>();
        set_period(*p, "2025-04-01", "2025-04-30");
        return p;
    }
    static QString april_status(const char* file)
    {
        // The counts add up to the five table rows: INV-1 matched, INV-2 mismatched, INV-3 and
        // CASH-1 only in the books, X-9 only in the 2B.
        return QString::fromLatin1(file) + QStringLiteral(
                   "  |  Period 2025-04-01 \u2192 2025-04-30  |  1 matched, 1 mismatch, 2 only-in-books, 1 only-in-2B");
    }
    // Row order is part of the result, so comparing two of these lists also checks the order on
    // screen.
    QVector<QStringList> table_rows(const GSTR2BReconPage& p) const
    {
        QVector<QStringList> out;
        for (int r = 0; r < shown_rows(p.table()); ++r)
            out << row_texts(p.table(), r);
        return out;
    }
    bool outputs_enabled(const GSTR2BReconPage& p) const
    {
        return p.excel_button()->isEnabled() && p.pdf_button()->isEnabled() && p.print_button()->isEnabled();
    }
    // Not the negation of outputs_enabled: this asks that all three buttons are off, so a mixed
    // state fails both helpers.
    bool outputs_disabled(const GSTR2BReconPage& p) const
    {
        return !p.excel_button()->isEnabled() && !p.pdf_button()->isEnabled() && !p.print_button()->isEnabled();
    }
};

TEST_F(Gstr2bReconPageTest, WithoutAFileItAsksForOneAndOffersNothingToExport)
{
    auto p = april_page();
    QPushButton* b = p->load_button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QStringLiteral("\U0001F4C2  Load GSTR-2B\u2026"));
    EXPECT_EQ(b->height(), 30);
    EXPECT_EQ(b->toolTip(), QStringLiteral("Download GSTR-2B (Excel/CSV) from the GST portal, then load it here."));
    // In the filter bar right after the To date.
    QLayout* bar = b->parentWidget()->layout();
    EXPECT_EQ(bar->indexOf(b), bar->indexOf(p->to_edit()) + 1);
    EXPECT_EQ(p->summary_strip()->layout()->spacing(), 28);

    // Five dashes, not zeros: a page without a file has reconciled nothing, which differs from a
    // result of nil.
    EXPECT_EQ(figures(*p), QStringList(5, QStringLiteral("\u2014")));
    p->refresh();
    EXPECT_EQ(shown_rows(p->table()), 0);
    EXPECT_EQ(figures(*p), QStringList(5, QStringLiteral("\u2014")));
    EXPECT_EQ(p->status_label()->text(), QString::fromUtf8(GSTR2BReconPage::NOT_LOADED));
    EXPECT_EQ(p->data(), nullptr);
    EXPECT_TRUE(outputs_disabled(*p));
    // Refreshing without a file is no error; the status line alone asks for one.
    EXPECT_TRUE(messages.isEmpty());

    // A cancelled dialog changes nothing.
    load(*p, QString());
    ASSERT_EQ(open_requests.size(), 1);
    EXPECT_EQ(open_requests[0], (QStringList{"Load GSTR-2B (downloaded from the GST portal)", "",
                                             "GSTR-2B (*.xlsx *.xls *.csv)"}));
    EXPECT_TRUE(p->loaded_name().isEmpty());
    EXPECT_EQ(p->status_label()->text(), QString::fromUtf8(GSTR2BReconPage::NOT_LOADED));
}

// The same statement as CSV and as the portal's workbook gives the same
// reconciliation, worked out by hand from the books above.
TEST_F(Gstr2bReconPageTest, CsvAndWorkbookReconcileTheSameWay)
{
    const struct {
        const char* file;
        bool workbook;
    } kinds[] = {{"april_b2b.csv", false}, {"april_b2b.xlsx", true}};
    // Each format gets a page of its own, so the second pass cannot succeed on rows left by the
    // first.
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.file);
        auto p = april_page();
        const QString name = QString::fromLatin1(k.file);
        load(*p, k.workbook ? write_xlsx(name, april_2b()) : write_csv(name, april_2b()));
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(p->loaded_name(), name);
        const QString g = QString::fromLatin1(POWER_GSTIN);
        // Diff is filled only where both sides exist, as in 90 - 80 = 10 for INV-2. A row known to
        // one side leaves the other side's cells and Diff blank, not zero.
        const QVector<QStringList> want = {
            {"\u2713 Matched", g, "INV-1", "Power Co", money("\u00A4 1,000.00"), money("\u00A4 1,000.00"),
             money("\u00A4 180.00"), money("\u00A4 180.00"), money("\u00A4 0.00")},
            {"\u2260 Mismatch", g, "INV-2", "Power Co", money("\u00A4 500.00"), money("\u00A4 500.00"),
             money("\u00A4 90.00"), money("\u00A4 80.00"), money("\u00A4 10.00")},
            {"\u26A0 In books, not in 2B", g, "INV-3", "Power Co", money("\u00A4 200.00"), "",
             money("\u00A4 36.00"), "", ""},
            // No supplier in the books: no GSTIN, no party.
            {"\u26A0 In books, not in 2B", "", "CASH-1", "", money("\u00A4 100.00"), "", money("\u00A4 18.00"), "",
             ""},
            {"\u2022 In 2B, not in books", QString::fromLatin1(OTHER_GSTIN), "X-9", "", "", money("\u00A4 300.00"),
             "", money("\u00A4 54.00"), ""},
        };
        EXPECT_EQ(table_rows(*p), want);
        // One colour per row in the order of the expected table; both rows found only in the books
        // share "danger".
        const char* status_colours[] = {"success", "warning", "danger", "danger", "text_secondary"};
        for (int r = 0; r < shown_rows(p->table()); ++r) {
            EXPECT_EQ(colour_of(p->table(), r, GSTR2BReconPage::STATUS), light(status_colours[r])) << r;
            // Walks the amount columns by number, so BOOK_TAXABLE to DIFF must stay contiguous in
            // the enum. Blank cells are let off the alignment check.
            for (int c = GSTR2BReconPage::BOOK_TAXABLE; c <= GSTR2BReconPage::DIFF; ++c)
                EXPECT_TRUE(cell_text(p->table(), r, c).isEmpty() || right_aligned(p->table(), r, c));
        }
        // At risk: INV-3's 36 and CASH-1's 18; matched: INV-1's 180.
        EXPECT_EQ(figures(*p), (QStringList{"1", "1", money("\u00A4 54.00"), "1", money("\u00A4 180.00")}));
        EXPECT_EQ(p->status_label()->text(), april_status(k.file));
        EXPECT_TRUE(outputs_enabled(*p));
    }
}

// A file that cannot be read, and one read without invoice rows, both leave
// the earlier file loaded: Refresh reconciles it again, for the new dates.
TEST_F(Gstr2bReconPageTest, UnreadableOrEmptyFileKeepsTheEarlierOne)
{
    const QString no_header = env.write_file(QStringLiteral("notes.csv"), "Supplier,Amount\nPower Co,100\n");
    const QString header_only =
        env.write_file(QStringLiteral("empty.csv"), PORTAL_HEADERS.join(QLatin1Char(',')).toUtf8() + "\n");
    const struct {
        QString path;
        QMessageBox::Icon icon;
        const char* title;
        // Left empty where the wording is not pinned, as for the missing file; the test then asks
        // only that some text is shown.
        QString text;
    } cases[] = {
        {no_header, QMessageBox::Critical, "Couldn't read 2B",
         QStringLiteral("Couldn't find a GSTR-2B header row. The file needs columns for GSTIN, Invoice Number and "
                        "Taxable Value (the portal's B2B sheet).")},
        {env.path(QStringLiteral("missing.csv")), QMessageBox::Critical, "Couldn't read 2B", QString()},
        {header_only, QMessageBox::Warning, "Empty 2B",
         QStringLiteral("No invoice rows were found in that file. Use the B2B sheet of the portal's GSTR-2B "
                        "export.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto p = april_page();
        load(*p, write_csv(QStringLiteral("b2b.csv"), april_2b()));
        // Taken before the second load, so that the comparison below shows that the failed file
        // changed neither table nor strip.
        const QVector<QStringList> shown = table_rows(*p);
        const QStringList strip = figures(*p);
        // Leaves only what the second load reports to be counted.
        messages.clear();

        load(*p, c.path);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].icon, c.icon);
        EXPECT_EQ(messages[0].title, QString::fromLatin1(c.title));
        if (!c.text.isEmpty())
            EXPECT_EQ(messages[0].text, c.text);
        else
            EXPECT_FALSE(messages[0].text.isEmpty());
        EXPECT_EQ(p->loaded_name(), QStringLiteral("b2b.csv"));
        EXPECT_EQ(p->portal_rows().size(), 3);
        EXPECT_EQ(table_rows(*p), shown);
        EXPECT_EQ(figures(*p), strip);
        EXPECT_EQ(p->status_label()->text(), april_status("b2b.csv"));

        // Refresh over April and May reconciles the first file's rows again.
        set_period(*p, "2025-04-01", "2025-05-31");
        p->refresh();
        // No purchase was posted in May, so the wider period still gives the same five rows.
        EXPECT_EQ(shown_rows(p->table()), 5);
        EXPECT_TRUE(p->status_label()->text().startsWith(
            QStringLiteral("b2b.csv  |  Period 2025-04-01 \u2192 2025-05-31  |  1 matched")));
        EXPECT_TRUE(outputs_enabled(*p));
    }
}

TEST_F(Gstr2bReconPageTest, FirstFileWithoutRowsLeavesNothingToReconcile)
{
    auto p = april_page();
    load(*p, env.write_file(QStringLiteral("empty.csv"), PORTAL_HEADERS.join(QLatin1Char(',')).toUtf8() + "\n"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("Empty 2B"));
    EXPECT_TRUE(p->loaded_name().isEmpty());
    // A rejected first file must leave the page as if none had been loaded, also when it is
    // refreshed.
    p->refresh();
    EXPECT_EQ(p->status_label()->text(), QString::fromUtf8(GSTR2BReconPage::NOT_LOADED));
    EXPECT_EQ(figures(*p), QStringList(5, QStringLiteral("\u2014")));
    EXPECT_TRUE(outputs_disabled(*p));
}

// Sorted by Book Tax (by value), then Refresh over a longer period: the
// rows stay whole and sorted; the filter text holds for the new rows.
TEST_F(Gstr2bReconPageTest, SortAndFilterHoldAcrossRefreshes)
{
    // Dated outside April, so it stays out of the first reconciliation and appears only once the
    // period is widened.
    buy("2025-05-03", creditor, 2000, "INV-4"); // tax 360, only in the books
    auto p = april_page();
    load(*p, write_csv(QStringLiteral("b2b.csv"), april_2b()));
    QTableView* t = p->table();
    // Descending gives 180, 90, 36, 18 and then X-9, whose Book Tax is blank. Compared as text, 90
    // would come before 180.
    t->sortByColumn(GSTR2BReconPage::BOOK_TAX, Qt::DescendingOrder);
    EXPECT_EQ(column(t, GSTR2BReconPage::INVOICE), (QStringList{"INV-1", "INV-2", "INV-3", "CASH-1", "X-9"}));
    // Matches the party name Power Co in another case; CASH-1 and X-9 have no party and drop out
    // of the visible rows.
    p->search_box()->setText(QStringLiteral("power"));
    EXPECT_EQ(column(t, GSTR2BReconPage::INVOICE, true), (QStringList{"INV-1", "INV-2", "INV-3"}));

    set_period(*p, "2025-04-01", "2025-05-31");
    p->refresh();
    EXPECT_EQ(column(t, GSTR2BReconPage::INVOICE), (QStringList{"INV-4", "INV-1", "INV-2", "INV-3", "CASH-1", "X-9"}));
    EXPECT_EQ(column(t, GSTR2BReconPage::INVOICE, true), (QStringList{"INV-4", "INV-1", "INV-2", "INV-3"}));
    const int r = row_of(t, GSTR2BReconPage::INVOICE, QStringLiteral("INV-4"));
    EXPECT_EQ(row_texts(t, r), (QStringList{"\u26A0 In books, not in 2B", QString::fromLatin1(POWER_GSTIN), "INV-4",
                                            "Power Co", money("\u00A4 2,000.00"), "", money("\u00A4 360.00"), "",
                                            ""}));
    // April's 36 + 18 = 54 plus INV-4's 360. X-9 does not count, as it is not in the books.
    EXPECT_EQ(p->figure(GSTR2BReconPage::RISK)->text(), money("\u00A4 414.00"));
}

TEST_F(Gstr2bReconPageTest, ExportsWriteTheReconciliationShown)
{
    auto p = april_page();
    load(*p, write_csv(QStringLiteral("b2b.csv"), april_2b()));
    // Changed without a refresh: the exports must still carry April, the period of the
    // reconciliation on screen.
    set_period(*p, "2025-06-01", "2025-06-30");
    const XlsxRead x = export_xlsx(*p, QStringLiteral("2b.xlsx"));
    EXPECT_EQ(x.sheet_names, QStringList{QStringLiteral("GSTR-2B Reconciliation")});
    const XlsxSheetRead& s = x.first();
    EXPECT_EQ(s.at("A2").text, QStringLiteral("GSTR-2B Reconciliation: 2025-04-01 to 2025-04-30"));
    EXPECT_EQ(s.row(4), (QStringList{"Status", "GSTIN", "Invoice", "Party", "Book Taxable", "2B Taxable", "Book Tax",
                                     "2B Tax", "Diff"}));
    // The export drops the sign that the page shows before the status. Data starts at row 5, so
    // INV-2 with its difference of 10 is on row 6 and X-9 on row 9.
    EXPECT_EQ(s.row(5), (QStringList{"Matched", POWER_GSTIN, "INV-1", "Power Co", "1000", "1000", "180", "180", "0"}));
    EXPECT_TRUE(s.at("G6").is_number);
    EXPECT_EQ(s.at("I6").number, 10.0);
    EXPECT_EQ(s.at("A9").text, QStringLiteral("In 2B, not in books"));

    const QString pdf = export_pdf(*p, QStringLiteral("2b.pdf")).text();
    EXPECT_TRUE(pdf.contains(QStringLiteral("GSTR-2B Reconciliation: 2025-04-01 to 2025-04-30")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("ITC at Risk")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("54.00")));
}
