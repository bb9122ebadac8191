// The Bank Book's fitted columns: as wide as the size hints of the header,
// the first screenful of cells and the period's widest amounts make them,
// for every kind of content, in both themes, on a first fill and a refill.

#include "core/books/account_tree.h"
#include "core/country/money_text.h"
#include "core/reports/reports_books.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/kit/record_table.h"
#include "ui/kit/stylesheet.h"
#include "ui/reports/reports_page_books.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <tuple>

namespace {

// One bank ledger of the book and the lines posted to it.
struct BookContent {
    const char* bank;
    const char* party; // the other side of each line
    const char* narration;
    const char* reference;
    int lines;
    double amount;       // of the first line; each later one a little more
    int big_at;          // the line (from 0) of a far larger amount, -1 for none
    bool payments_first; // the balance goes below zero first
};

const BookContent BOOK_CONTENTS[] = {
    {"SB", "Dues", "Rent", "", 3, 5, -1, false},
    {"State Bank of India Housing Society Maintenance Collection Account No 000123456789",
     "Shri Ramakrishna Venkatasubramanian Flat C-1104 Tower Seven (Owner)",
     "Maintenance for April to June with arrears, late fee and the sinking fund share", "NEFT/UTR/SBIN0001234567890",
     4, 1234567.89, -1, false},
    {"बैंक खाता", "श्री गणेश हाउसिंग सोसाइटी", "रखरखाव शुल्क अप्रैल", "चेक 001", 3, 2500, -1, true},
    {"Quiet Bank", "Dues", "", "", 0, 0, -1, false},
    {"Busy Bank", "Lift Services", "AMC", "R", 70, 10, 60, true},
    {"Odd Bank", "Power Co", "Paid by cheque \nline two", " lead", 2, 99.5, -1, false},
    {"Wide Bank", "Power Co",
     "A narration longer than the whole table is wide, which a size hint could wrap into lines of words "
     "within the table's width instead of one line running past every other column of the book, again and "
     "again until it does",
     "", 2, 7, -1, false},
};

} // namespace

class BookColumnWidthsTest : public ReportPageTest {
protected:
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        theme::set_theme_mode(QStringLiteral("light"));
        ReportPageTest::TearDown();
    }

    void post_contents()
    {
        AccountTree tree(*db, company);
        LedgerFields bank_fields;
        bank_fields.is_bank = true;
        for (const BookContent& b : BOOK_CONTENTS) {
            const qint64 bank_ledger =
                tree.add_ledger(QString::fromUtf8(b.bank), QStringLiteral("Bank Accounts"), bank_fields);
            const QString party_name = QString::fromUtf8(b.party);
            const QVariant known = scalar(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"),
                                          {company, party_name});
            const qint64 party =
                known.isNull() ? tree.add_ledger(party_name, QStringLiteral("Sundry Debtors")) : known.toLongLong();
            for (int i = 0; i < b.lines; ++i) {
                const double amount = i == b.big_at ? 98765432.10 : b.amount + i;
                const bool pay = b.payments_first ? i < b.lines / 2 + 1 : i % 3 == 2;
                VoucherDraft d = draft(pay ? voucher_type::PAYMENT : voucher_type::RECEIPT,
                                       QStringLiteral("2025-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                                       pay ? QVector<VoucherLine>{dr(party, amount), cr(bank_ledger, amount)}
                                           : QVector<VoucherLine>{dr(bank_ledger, amount), cr(party, amount)});
                d.narration = QString::fromUtf8(b.narration);
                d.reference = QString::fromUtf8(b.reference);
                // One reference on many lines of a supplier: posted anyway, as
                // the user answers when the books name the first.
                if (const std::optional<SameBill> same = engine()->same_bill_booked(d))
                    d.same_bill_accepted = same->voucher_id;
                engine()->post(d);
            }
            // Outside the period: the quiet bank shows no line.
            jv(QStringLiteral("2025-08-01"), bank_ledger, party, 1);
        }
    }

    // The widths each fitted column gets from the size hints of its header
    // and its first 50 cells, the amounts widened to the period's widest.
    static QVector<int> hinted_widths(const record_table::RecordTable* t, const BookOutline& book)
    {
        QHeaderView* h = t->horizontalHeader();
        const int measured = std::min(t->row_count(), 50);
        const QFontMetrics fm = t->fontMetrics();
        QVector<int> out;
        for (int c = 0; c < t->column_count(); ++c) {
            if (h->sectionResizeMode(c) == QHeaderView::Stretch) {
                out << -1;
                continue;
            }
            int width = h->sectionSizeHint(c);
            int margin = -1;
            for (int r = 0; r < measured; ++r) {
                const int w = t->sizeHintForIndex(t->model()->index(r, c)).width();
                width = std::max(width, w);
                const QString text = t->cell_text(r, c);
                if (margin < 0 || !text.isEmpty())
                    margin = w - fm.horizontalAdvance(text);
            }
            const double widest = c == 8 ? -book.widest_balance : c == 6 || c == 7 ? book.widest_line : 0.0;
            if (margin >= 0 && widest != 0.0)
                width = std::max(width, margin + fm.horizontalAdvance(fmt_money(widest)));
            out << width;
        }
        return out;
    }

    static QVector<int> shown_widths(const record_table::RecordTable* t)
    {
        QVector<int> out;
        for (int c = 0; c < t->column_count(); ++c)
            out << (t->horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch
                        ? -1
                        : t->horizontalHeader()->sectionSize(c));
        return out;
    }

    // A Bank Book of the first quarter in the theme `mode`, not refreshed yet.
    std::unique_ptr<BankBookPage> quarter_page_in(const char* mode)
    {
        theme::set_theme_mode(QString::fromLatin1(mode));
        qApp->setStyleSheet(theme::get_stylesheet());
        auto bb = make_page<BankBookPage>();
        set_period(*bb, "2025-04-01", "2025-06-30");
        return bb;
    }

    // Every section's fitted widths against its size hints, measured before
    // anything else moves the tables.
    void expect_hinted(BankBookPage& page, const char* step)
    {
        const LedgerBookOutline outline =
            LedgerBooks(rpt()).ledger_book_outline(QStringLiteral("2025-04-01"), QStringLiteral("2025-06-30"),
                                                   QStringLiteral("is_bank"));
        const QList<record_table::RecordTable*> tables = page.book_tables();
        ASSERT_EQ(tables.size(), outline.books.size());
        for (qsizetype i = 0; i < tables.size(); ++i) {
            SCOPED_TRACE(testing::Message() << step << ", " << outline.books[i].ledger.toStdString());
            EXPECT_EQ(shown_widths(tables[i]), hinted_widths(tables[i], outline.books[i]));
        }
    }
};

// As the window shows a page: shown first, filled next, and styled only
// when the events run. The widths are those of the styled cells: a table
// measured before the sheet reached it cuts its dates and amounts short.
TEST_F(BookColumnWidthsTest, APageShownBeforeItsFirstFillFitsItsStyledCells)
{
    post_contents();
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        auto bb = quarter_page_in(mode);
        bb->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bb.get()));
        bb->refresh();
        QCoreApplication::processEvents();
        expect_hinted(*bb, "first fill, shown");
    }
}

TEST_F(BookColumnWidthsTest, FittedColumnsAreAsWideAsTheirSizeHintsInBothThemes)
{
    post_contents();
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        auto bb = quarter_page_in(mode);
        bb->refresh();
        expect_hinted(*bb, "first fill");
        // The cards laid out in the shown page: the refill measures the
        // same cards at their own width.
        bb->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bb.get()));
        QCoreApplication::processEvents();
        bb->refresh();
        expect_hinted(*bb, "refill");
    }
}

// What a book table's header and scroll bars are laid out as: the bars'
// ranges and whether they show, where the header and the rows sit.
using BookTableFrame = std::tuple<bool, int, bool, QRect, QRect>;

BookTableFrame book_table_frame(const record_table::RecordTable* t)
{
    return {t->horizontalScrollBar()->isVisible(), t->horizontalScrollBar()->maximum(),
            t->verticalScrollBar()->isVisible(), t->horizontalHeader()->geometry(), t->viewport()->geometry()};
}

// As the window shows a page and fills it: what the first turn of the event
// loop paints is already the page's final frame, for a book with no lines,
// short ones, one wider than the table and one of many lines.
TEST_F(BookColumnWidthsTest, ABookShownFirstIsLaidOutAtItsFirstTurn)
{
    post_contents();
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        auto bb = quarter_page_in(mode);
        bb->resize(1366, 768);
        bb->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bb.get()));
        bb->refresh();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QList<record_table::RecordTable*> tables = bb->book_tables();
        // The chart's own bank ledgers besides those posted to.
        ASSERT_GT(tables.size(), qsizetype(std::size(BOOK_CONTENTS)));
        QVector<BookTableFrame> first;
        for (const record_table::RecordTable* t : tables)
            first << book_table_frame(t);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        int barred = 0;
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const record_table::RecordTable* t = tables[i];
            barred += t->horizontalScrollBar()->isVisible();
            SCOPED_TRACE(t->property(ReportBase::PRINT_HEADING).toString().toStdString());
            EXPECT_EQ(first[i], book_table_frame(t));
            // The header on top of the rows, as tall as it asks.
            EXPECT_EQ(t->horizontalHeader()->height(), t->horizontalHeader()->sizeHint().height());
            EXPECT_EQ(t->viewport()->geometry().top(), t->horizontalHeader()->geometry().bottom() + 1);
            // A bar only where the columns are wider than the table.
            EXPECT_EQ(t->horizontalScrollBar()->isVisible(), t->horizontalHeader()->length() > t->viewport()->width());
            EXPECT_FALSE(t->verticalScrollBar()->isVisible());
        }
        // The wide narration's book scrolls sideways.
        EXPECT_GE(barred, 1);
    }
}
