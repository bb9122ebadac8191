/*
 * Drives the table helpers through real Qt widgets and checks what a user would see: cell order,
 * hidden rows, column widths, hints and tooltips. The early tests fill a table under a guard from
 * populating(), make it sortable, then read the column back as text. Later ones put a table in a
 * shown window, let the event loop run and measure its columns, because the widths settle after
 * the fill and not during it. Tables on the stack or owned by a window take their items with them,
 * so items are created with a bare new.
 */
#include "tests/support/widget_test.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/record_table.h"

#include "core/platform/date_format.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace table_utils;

QStringList column_texts(const QTableWidget& t, int col)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << (t.item(r, col) ? t.item(r, col)->text() : QStringLiteral("<none>"));
    return out;
}

// Joins the texts for the failure message, so that a wrong order can be read at once.
std::string str(const QStringList& l) { return l.join(" | ").toStdString(); }

// Clicks the middle of the section, away from its edges, where a press would start a column
// resize. The event goes to the header's viewport, which receives the mouse input of a scroll
// area. The table must be shown first, or the section positions are not laid out yet.
void click_header(QTableWidget& t, int col)
{
    QHeaderView* h = t.horizontalHeader();
    const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

// Amount texts that sort wrongly as text: thousands separators, a minus sign,
// a blank, Dr/Cr suffixes (credit given as a negative value by the caller).
struct Amount {
    const char* text;
    // Empty for a cell that has no amount, which is different from an amount of zero until the two
    // are sorted.
    std::optional<double> value;
};
const Amount kAmounts[] = {
    {"€ 1,000.00", 1000.0},
    {"€ 200.00", 200.0},
    {"-€ 50.00", -50.0},
    {"", std::nullopt},
    {"1,500.00 Dr", 1500.0},
    {"500.00 Cr", -500.0},
    {"€ 10", 10},
    {"€ 2", 2},
};
// In values this reads -500, -50, none, 2, 10, 200, 1000, 1500. The blank counts as 0 and so falls
// between the negative and the positive amounts.
const QStringList kAscending = {"500.00 Cr", "-€ 50.00", "", "€ 2", "€ 10", "€ 200.00", "€ 1,000.00", "1,500.00 Dr"};

TEST(NumericTableItem, HeaderClicksSortByValue)
{
    QTableWidget t(0, 2);
    t.setHorizontalHeaderLabels({"Party", "Amount"});
    {
        // The guard's scope ends before make_sortable, so row r stays row r for both of its cells
        // while they are written.
        auto guard = populating(&t);
        t.setRowCount(int(std::size(kAmounts)));
        int r = 0;
        for (const Amount& a : kAmounts) {
            t.setItem(r, 0, new QTableWidgetItem(QString("party %1").arg(r)));
            t.setItem(r, 1, new NumericTableItem(QString::fromUtf8(a.text), a.value));
            ++r;
        }
    }
    make_sortable(&t);
    t.resize(500, 400);
    show_and_wait(&t);

    // The first click on a section sorts it ascending, and a second click on the same section
    // flips the order.
    click_header(t, 1);
    EXPECT_EQ(column_texts(t, 1), kAscending) << str(column_texts(t, 1));
    click_header(t, 1);
    // No two amounts have the same value, so the descending order is the exact mirror of the
    // ascending one and does not depend on how ties are broken. The largest, 1500, was filled as
    // row 4, hence "party 4" at the top.
    QStringList descending = kAscending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(column_texts(t, 1), descending) << str(column_texts(t, 1));
    // Whole rows move, not just the amount cells.
    EXPECT_EQ(t.item(0, 0)->text(), "party 4");
}

TEST(NumericTableItem, KeepsTextAndValueApart)
{
    NumericTableItem absent("—", std::nullopt);
    EXPECT_EQ(absent.text(), "—");
    // A missing value reads back as 0, whatever text stands in the cell.
    EXPECT_EQ(absent.data(SORT_ROLE).toDouble(), 0.0);
    // Qt::UserRole is 256, so this role lies 100 above it, in the range Qt leaves to applications.
    EXPECT_EQ(SORT_ROLE, 356);

    NumericTableItem item("€ 5.00", 5);
    // Changing the text leaves the sort value at 5. Code that changes an amount in place has to
    // update both, or the row sorts by the old figure.
    item.setText("€ 7.00");
    EXPECT_EQ(item.data(SORT_ROLE).toDouble(), 5.0);

    // A copy made by Qt (item prototypes) still sorts by value.
    std::unique_ptr<QTableWidgetItem> copy(item.clone());
    // The two orders disagree here, which makes the check sharp: as text "€ 7.00" comes after "€
    // 10.00", but by value 5 comes before 10.
    NumericTableItem ten("€ 10.00", 10);
    EXPECT_TRUE(*copy < ten);
    EXPECT_FALSE(ten < *copy);
}

TEST(NumericTableItem, PlainCellsCompareByText)
{
    // operator< is virtual and the left operand picks it, so ten < five and five < ten run through
    // different classes. Both have to give the same answer about a mixed pair, because a sort
    // needs a consistent order.
    const NumericTableItem ten("€ 10", 10);
    const QTableWidgetItem five("5");
    const QTableWidgetItem abc("abc");
    // Either side plain: display text order ("5" < "abc" < "€ 10").
    EXPECT_FALSE(ten < five);
    EXPECT_TRUE(five < ten);
    EXPECT_TRUE(abc < ten);
    EXPECT_FALSE(ten < abc);
}

TEST(DateTableItem, ShowsTheDisplayFormatAndSortsByIsoText)
{
    struct Cell {
        QString iso;
        QString shown;
    };
    const Cell cells[] = {
        {"2026-02-01", "01-Feb-2026"},
        {"2026-06-13T10:15:00", "13-Jun-2026"},
        {"", ""},
        {"2026-01-15", "15-Jan-2026"},
        {" not a date ", "not a date"},
        {"2026-06-13T09:00:00", "13-Jun-2026"},
    };
    QTableWidget t(int(std::size(cells)), 1);
    for (int r = 0; r < int(std::size(cells)); ++r) {
        auto* item = new DateTableItem(cells[r].iso);
        EXPECT_EQ(item->text(), cells[r].shown) << cells[r].iso.toStdString();
        t.setItem(r, 0, item);
    }
    // The sort key is the raw text, blanks included: " not a date " starts with a space, which
    // comes before the "2" of a year. Trimmed, it would start with "n" and land after the dates.
    t.sortItems(0, Qt::AscendingOrder);
    // By date, not by the shown text (which would put 01-Feb before 15-Jan);
    // one day's entries by time; the blank first; non-dates by their own text.
    EXPECT_EQ(column_texts(t, 0), (QStringList{"", "not a date", "15-Jan-2026", "01-Feb-2026", "13-Jun-2026", "13-Jun-2026"}))
        << str(column_texts(t, 0));
    // The last two rows show the same day, so their texts cannot tell them apart. The sort role
    // still carries the time and proves 09:00 comes before 10:15.
    EXPECT_EQ(t.item(4, 0)->data(SORT_ROLE).toString(), "2026-06-13T09:00:00");
    EXPECT_EQ(t.item(5, 0)->data(SORT_ROLE).toString(), "2026-06-13T10:15:00");
}

TEST(DateTableItem, FollowsTheUserDateFormat)
{
    date_format::set_format("dd/MM/yyyy");
    EXPECT_EQ(DateTableItem("2026-06-13").text(), "13/06/2026");
    // The format is shared by the whole process, and the test above expects this one. EXPECT
    // carries on after a failure, so the line is reached even when the check before it fails.
    date_format::set_format("dd-MMM-yyyy");
}

// Sorting should still be off when this runs. With it on, a row could move as soon as its text is
// set, and the next index would hit another row.
QTableWidget* filled(QTableWidget& t, const QStringList& texts)
{
    t.setColumnCount(1);
    t.setRowCount(int(texts.size()));
    for (int r = 0; r < texts.size(); ++r)
        t.setItem(r, 0, new QTableWidgetItem(texts[r]));
    return &t;
}

TEST(Populating, KeepsRowIndexesAndRestoresSorting)
{
    QTableWidget t;
    filled(t, {"b", "c", "a"});
    // The indicator is set before make_sortable, which then sorts by it straight away.
    t.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    make_sortable(&t);
    ASSERT_EQ(column_texts(t, 0), (QStringList{"a", "b", "c"}));
    {
        // Rows 3 and 4 are written while sorting is off and stay where they were put. When the
        // guard ends, sorting comes back on and "0" moves from row 4 to the top.
        auto guard = populating(&t);
        EXPECT_FALSE(t.isSortingEnabled());
        t.setRowCount(5);
        t.setItem(3, 0, new QTableWidgetItem("z"));
        t.setItem(4, 0, new QTableWidgetItem("0"));
        // Writing did not move anything.
        EXPECT_EQ(t.item(3, 0)->text(), "z");
        EXPECT_EQ(t.item(4, 0)->text(), "0");
    }
    EXPECT_TRUE(t.isSortingEnabled());
    EXPECT_EQ(column_texts(t, 0), (QStringList{"0", "a", "b", "c", "z"}));
}

TEST(Populating, LeavesAnUnsortedTableUnsorted)
{
    QTableWidget t;
    filled(t, {"b", "c", "a"});
    {
        // The guard puts back the state it found, which here is off. If it simply switched sorting
        // on at its end, this table would be reordered.
        auto guard = populating(&t);
        t.setItem(0, 0, new QTableWidgetItem("x"));
    }
    EXPECT_FALSE(t.isSortingEnabled());
    EXPECT_EQ(column_texts(t, 0), (QStringList{"x", "c", "a"}));
}

TEST(Populating, RestoresSortingWhenTheBlockThrows)
{
    QTableWidget t;
    filled(t, {"b", "a"});
    // The exception leaves the block through the guard's destructor, so the state is restored by
    // unwinding and the filling code needs no catch of its own.
    t.setSortingEnabled(true);
    EXPECT_THROW(
        {
            auto guard = populating(&t);
            throw std::runtime_error("fill failed");
        },
        std::runtime_error);
    EXPECT_TRUE(t.isSortingEnabled());
}

// Counts the cell measurements a table makes.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A view asks the delegate for this size when it fits a column to its contents, so the
        // count shows how many cells were measured.
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const.
    mutable int measured = 0;
};

// A shown report table measures its fitted columns after the fill, not again
// for every cell written (which made long reports take minutes); the columns
// still end up wide enough for their widest text.
TEST(Populating, MeasuresFittedColumnsOnlyAfterTheFill)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QTableWidget* t = make_report_table({"Ledger", "Group", "Amount"}, {0});
    // setItemDelegate does not take ownership, so the table is made the delegate's parent.
    auto* delegate = new CountingDelegate(t);
    t->setItemDelegate(delegate);
    // The layout hands the table to the window, which lives on the stack and deletes it at the end
    // of the test.
    layout->addWidget(t);
    window.resize(700, 400);
    show_and_wait(&window);
    const QString widest = QStringLiteral("Sundry creditors of the society, long name");
    const int rows = 60;

    for (int visit = 0; visit < 2; ++visit) {
        {
            auto guard = populating(t);
            // Reset after the guard is taken, so that measuring done by the previous visit, or on
            // the way into the guard, is not counted against the fill.
            delegate->measured = 0;
            t->setRowCount(rows);
            // The widest text goes into row 40, well below what a window 400 pixels high can show.
            // A fit that looked at the visible rows alone would leave the column too narrow.
            for (int r = 0; r < rows; ++r) {
                t->setItem(r, 0, report_item(QStringLiteral("Flat %1").arg(r)));
                t->setItem(r, 1, report_item(r == 40 ? widest : QStringLiteral("Debtors")));
                t->setItem(r, 2, report_number_item(QString::number(r * 10), r * 10));
            }
            EXPECT_EQ(delegate->measured, 0) << "visit " << visit;
        }
        // Once the pending events have run the columns must have been measured. On the second
        // visit the limit is 2 fitted columns times 60 rows, 120 measurements.
        QCoreApplication::processEvents();
        EXPECT_GT(delegate->measured, 0) << "visit " << visit;
        // A refill measures once: each cell of the two fitted columns. (The
        // first fill also lays the table out anew when its scroll bar comes.)
        if (visit > 0)
            EXPECT_LE(delegate->measured, 2 * rows) << "visit " << visit;
        EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
        EXPECT_TRUE(t->updatesEnabled());
        EXPECT_GE(t->columnWidth(1), t->fontMetrics().horizontalAdvance(widest)) << "visit " << visit;
    }
}

TEST(Populating, NestedGuardsEndInTheOuterState)
{
    QTableWidget t;
    t.setSortingEnabled(true);
    {
        auto outer = populating(&t);
        {
            // The inner guard finds sorting already off and leaves it off. Were it to switch
            // sorting on, the rest of the outer fill would have its rows moved under it.
            auto inner = populating(&t);
            EXPECT_FALSE(t.isSortingEnabled());
        }
        EXPECT_FALSE(t.isSortingEnabled());
    }
    EXPECT_TRUE(t.isSortingEnabled());
}

TEST(MakeSortable, SecondCallChangesNothing)
{
    QTableWidget t;
    filled(t, {"b", "c", "a"});
    // Switched off first, so that the last check shows make_sortable turning header clicks on and
    // not merely finding them on.
    t.horizontalHeader()->setSectionsClickable(false);
    t.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    make_sortable(&t);
    const QStringList once = column_texts(t, 0);
    make_sortable(&t);
    EXPECT_EQ(column_texts(t, 0), once);
    EXPECT_EQ(once, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(t.isSortingEnabled());
    EXPECT_TRUE(t.horizontalHeader()->isSortIndicatorShown());
    EXPECT_TRUE(t.horizontalHeader()->sectionsClickable());
}

TEST(MakeSortable, KeepsTheFilledOrderUntilAHeaderIsClicked)
{
    // Made with its columns (Qt's indicator: column 0 descending) and given
    // them later (Qt's indicator: past the last column).
    QTableWidget made_with(3, 1);
    QTableWidget given_later;
    for (QTableWidget* t : {&made_with, &given_later}) {
        filled(*t, {"b", "c", "a"});
        // Qt sorts by the current indicator the moment sorting is enabled. Left alone, column 0
        // descending would turn b, c, a into c, b, a here.
        make_sortable(t);
        EXPECT_EQ(column_texts(*t, 0), (QStringList{"b", "c", "a"}));
    }
    QTableWidget society(3, 1);
    filled(society, {"b", "c", "a"});
    style_table(&society);
    EXPECT_EQ(column_texts(society, 0), (QStringList{"b", "c", "a"}));

    // More columns later do not wake up a stale indicator.
    given_later.setColumnCount(3);
    {
        // The new column holds 3, 2, 1 from the top. Sorting by it ascending would give a, c, b in
        // column 0, so a woken indicator there would show up in the next check.
        auto guard = populating(&given_later);
        for (int r = 0; r < 3; ++r)
            given_later.setItem(r, 1, new QTableWidgetItem(QString::number(3 - r)));
    }
    EXPECT_EQ(column_texts(given_later, 0), (QStringList{"b", "c", "a"}));

    given_later.resize(300, 200);
    show_and_wait(&given_later);
    click_header(given_later, 0);
    EXPECT_EQ(column_texts(given_later, 0), (QStringList{"a", "b", "c"}));
}

TEST(MakeSortable, AnIndicatorSetByTheScreenIsKept)
{
    QTableWidget t(3, 2);
    for (int r = 0; r < 3; ++r) {
        t.setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        t.setItem(r, 1, new NumericTableItem(QString::number(r * 10), r * 10));
    }
    // This is not the indicator Qt starts with, so make_sortable sorts by it at once: the filled
    // order 0, 10, 20 becomes 20, 10, 0.
    t.horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    make_sortable(&t);
    EXPECT_EQ(column_texts(t, 1), (QStringList{"20", "10", "0"}));
}

// Rows: 0 petty cash, 1 bank, 2 text only in a hidden column, 3 only a cell
// widget, 4 no items at all.
class TextFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.setColumnCount(3);
        t.setRowCount(5);
        t.setItem(0, 0, new QTableWidgetItem("Petty cash"));
        t.setItem(0, 1, new NumericTableItem("€ 1,000.00", 1000));
        t.setItem(1, 0, new QTableWidgetItem("Bank"));
        t.setItem(1, 1, new QTableWidgetItem("HDFC current"));
        t.setItem(2, 0, new QTableWidgetItem("Office rent"));
        t.setItem(2, 2, new QTableWidgetItem("memo: landlord"));
        // The table takes ownership of the label, but the cell still has no item. The word "cash"
        // in it is therefore not found by the filter.
        t.setCellWidget(3, 0, new QLabel("cash"));
        t.setColumnHidden(2, true);
    }
    // Collects row numbers from the top down, so the result can be compared directly with an
    // ascending list.
    QList<int> visible_rows() const
    {
        QList<int> rows;
        for (int r = 0; r < t.rowCount(); ++r)
            if (!t.isRowHidden(r))
                rows << r;
        return rows;
    }
    QTableWidget t;
};

TEST_F(TextFilter, MatchesDisplayTextOfAnyColumnIgnoringCase)
{
    struct Case {
        QString filter;
        QList<int> visible;
    };
    // The blanks around a filter are dropped, but those inside it must match exactly. "e" finds
    // Petty cash, HDFC current and Office rent, and passes over rows 3 and 4, which have no item
    // text.
    const Case cases[] = {
        {"CASH", {0}},
        {" cash ", {0}},
        {"petty  cash", {}},  // inner blanks count
        {"hdfc", {1}},
        {"Current", {1}},
        {"landlord", {2}},  // hidden column still searched
        {"1,000", {0}},
        {"1000", {}},  // the sort value is never searched
        {"e", {0, 1, 2}},
        {"zzz", {}},
    };
    // The cases share one table, so each filter starts from the rows the last one hid. After
    // "petty  cash" has hidden them all, "hdfc" must bring row 1 back as well as keep the others
    // away.
    for (const Case& c : cases) {
        apply_text_filter(&t, c.filter);
        EXPECT_EQ(visible_rows(), c.visible) << "'" << c.filter.toStdString() << "'";
    }
}

TEST_F(TextFilter, EmptyOrBlankFilterShowsEveryRow)
{
    for (const QString& f : {QString(), QString(""), QString("   ")}) {
        apply_text_filter(&t, "zzz");
        // A row hidden by hand is shown again too. A screen that hides rows for its own reasons
        // has to hide them anew after a blank filter.
        t.setRowHidden(4, true);
        apply_text_filter(&t, f);
        EXPECT_EQ(visible_rows(), (QList<int>{0, 1, 2, 3, 4})) << "'" << f.toStdString() << "'";
    }
    QTableWidget empty;
    // A table with no rows and no columns must simply be accepted; there is nothing to compare
    // afterwards.
    apply_text_filter(&empty, "x");
}

TEST(StyleTable, SetsTheSocietyLook)
{
    QTableWidget t(2, 4);
    // Set before styling, to show that a column outside the stretch list keeps the mode its screen
    // chose.
    t.horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Columns 1 and 3 are to stretch. Column 9 does not exist in a table of four and has to be
    // skipped, since a header has no section to set there.
    style_table(&t, {1, 3, 9});
    EXPECT_FALSE(t.verticalHeader()->isVisible());
    EXPECT_TRUE(t.alternatingRowColors());
    EXPECT_EQ(t.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(t.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(t.isSortingEnabled());
    // The default height alone would not prove that the rows made before styling follow it, so row
    // 0 is checked as well.
    EXPECT_EQ(t.verticalHeader()->defaultSectionSize(), 30);
    EXPECT_EQ(t.rowHeight(0), 30);
    EXPECT_FALSE(t.styleSheet().isEmpty());
    const QHeaderView* h = t.horizontalHeader();
    EXPECT_EQ(h->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(h->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(h->sectionResizeMode(2), QHeaderView::Interactive);
    EXPECT_EQ(h->sectionResizeMode(3), QHeaderView::Stretch);

    QTableWidget other(1, 2);
    other.horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    // Without a list no column is stretched, and both modes stay as they were.
    style_table(&other);
    EXPECT_EQ(other.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(other.horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
}

TEST(StyleTable, CellsAreReadOnlyAndClicksSelectRows)
{
    QTableWidget t(2, 2);
    // Items made this way are editable by their own flags, so what keeps the editor shut is the
    // table's setting and not the cells.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            t.setItem(r, c, new QTableWidgetItem(QString("r%1c%2").arg(r).arg(c)));
    style_table(&t);
    t.resize(300, 200);
    show_and_wait(&t);
    QTableWidgetItem* target = t.item(1, 1);
    const QString before = target->text();
    QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, t.visualItemRect(target).center());
    // Typed keys that open no editor become a search in the view. No cell text begins with "z", so
    // the search finds nothing and the selected row stays selected.
    QTest::keyClicks(t.viewport(), "zz");
    EXPECT_TRUE(t.findChildren<QLineEdit*>().isEmpty());  // no editor opened
    EXPECT_EQ(target->text(), before);
    // One click inside a cell selects its whole row, which in a table of two columns is two items.
    EXPECT_EQ(t.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(t.selectedItems().size(), 2);
}

TEST(EmptyHint, ShowsWhileTheTableHasNoRowsAndCoversIt)
{
    QTableWidget table(0, 2);
    style_table(&table);
    EXPECT_EQ(empty_hint(&table), nullptr);
    set_empty_hint(&table, "No flats to show.");
    // The second call must reuse the label of the first. A new label each time would leave two
    // texts on top of each other, which the count of one label rules out.
    set_empty_hint(&table, "No members to show.");
    table.resize(400, 300);
    show_and_wait(&table);
    QLabel* hint = empty_hint(&table);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(table.viewport()->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(hint->text(), "No members to show.");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->geometry().center().y(), table.viewport()->rect().center().y());

    // Nobody calls the hint here: it follows the row count by itself, in both directions.
    table.setRowCount(3);
    EXPECT_FALSE(hint->isVisible());
    table.setRowCount(0);
    EXPECT_TRUE(hint->isVisible());
    table.resize(600, 500);
    // The label is given its new size by way of events, so they have to run before the heights are
    // compared.
    QApplication::processEvents();
    EXPECT_EQ(hint->height(), table.viewport()->height());
    // Clicks reach the table.
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// ---- The name column -------------------------------------------------------------------------------

class NameColumn : public ::testing::Test {
protected:
    // A report table of a name and six wide amounts, the name column fitted, in a window `width` wide.
    QTableWidget* table(int width, const QStringList& names)
    {
        // The layout belongs to the window, which can hold just one, so a test calls table() once.
        auto* layout = new QVBoxLayout(&window);
        QTableWidget* t = make_report_table({"Ledger", "A", "B", "C", "D", "E", "F"});
        fit_name_column(t, 0);
        layout->addWidget(t);
        window.resize(width, 400);
        show_and_wait(&window);
        {
            auto guard = populating(t);
            // The given names take the first rows and 400 filler rows follow. Even with no names
            // at all there is a row 380, and the vertical scroll bar is needed.
            t->setRowCount(int(names.size()) + 400);
            for (int r = 0; r < t->rowCount(); ++r) {
                t->setItem(r, 0, report_item(r < names.size() ? names[r] : QStringLiteral("Flat %1").arg(r)));
                for (int c = 1; c < 7; ++c)
                    t->setItem(r, c, report_number_item(QStringLiteral("1,23,45,678.90"), 12345678.9));
            }
        }
        // Several turns of the event loop, because the work done in one can post more for the
        // next, such as a scroll bar that narrows the viewport.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return t;
    }
    // The width taken by the columns after the name column.
    static int others(const QTableWidget* t)
    {
        int sum = 0;
        for (int c = 1; c < t->columnCount(); ++c)
            sum += t->columnWidth(c);
        return sum;
    }

    // Owns the table through its layout, so the pointer returned by table() is good until the
    // fixture ends.
    QWidget window;
};

// Names far down the list count too, and the wide amounts do not squeeze them: the table scrolls instead.
TEST_F(NameColumn, TakesTheWidthOfItsLongestNameWhateverTheOtherColumns)
{
    const QString name = QStringLiteral("Maintenance Charges Receivable from Members of Tower B Wing");
    QTableWidget* t = table(700, {});
    // Written after the fill and outside a guard, so a single changed cell has to be enough to
    // widen the column.
    t->item(380, 0)->setText(name);
    QCoreApplication::processEvents();
    EXPECT_GE(t->columnWidth(0), t->fontMetrics().horizontalAdvance(name));
    EXPECT_GE(t->columnWidth(0), t->sizeHintForIndex(t->model()->index(380, 0)).width());
    // More than the viewport can hold, so the table has to scroll sideways instead of taking width
    // from the names.
    EXPECT_GT(t->columnWidth(0) + others(t), t->viewport()->width());
}

// Widths measured before are of their font: in another font the names are
// measured again, and the one longest there sets the column (ten W's are the
// wider in a proportional font, eighteen i's in a fixed one).
TEST_F(NameColumn, MeasuresTheNamesAgainInAnotherFont)
{
    const QString wide = QStringLiteral("WWWWWWWWWW"), many = QStringLiteral("iiiiiiiiiiiiiiiiii");
    QTableWidget* t = table(700, {wide, many});
    t->setFont(QFont(QStringLiteral("DejaVu Sans")));
    QCoreApplication::processEvents();
    t->item(5, 0)->setText(QStringLiteral("Flat 5"));
    QCoreApplication::processEvents();
    // A precondition about the fonts, not about the table: if the first name is not the wider one
    // here, the later comparison would prove nothing.
    ASSERT_GT(t->fontMetrics().horizontalAdvance(wide), t->fontMetrics().horizontalAdvance(many));
    EXPECT_GE(t->columnWidth(0), t->sizeHintForIndex(t->model()->index(0, 0)).width());

    t->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    t->item(5, 0)->setText(QStringLiteral("Flat 5 again")); // a change of the rows
    QCoreApplication::processEvents();
    // The order is now reversed, 18 letters of one fixed width against 10. A fit that still went
    // by the widths of the former font would pick row 0 and cut row 1.
    ASSERT_LT(t->fontMetrics().horizontalAdvance(wide), t->fontMetrics().horizontalAdvance(many));
    EXPECT_GE(t->columnWidth(0), t->sizeHintForIndex(t->model()->index(1, 0)).width());
}

// With room to spare the name column takes it all, on a resize too.
TEST_F(NameColumn, FillsTheSpareWidth)
{
    QTableWidget* t = table(1600, {QStringLiteral("Cash")});
    EXPECT_EQ(t->columnWidth(0) + others(t), t->viewport()->width());
    window.resize(1800, 400);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // An exact sum means neither a gap at the right nor a need to scroll. The 200 pixels gained by
    // the window have gone to the name column.
    EXPECT_EQ(t->columnWidth(0) + others(t), t->viewport()->width());
}

// Past the cap a name is cut with "…" and shown whole as the tooltip.
TEST_F(NameColumn, AVeryLongNameStopsAtTheCapAndShowsWholeAsTooltip)
{
    // 155 characters, far more than fit into the 480 pixels at which the column stops.
    const QString name = QStringLiteral("Sinking fund ").repeated(12).trimmed();
    QTableWidget* t = table(700, {name, QStringLiteral("Cash")});
    EXPECT_EQ(t->columnWidth(0), 480);
    EXPECT_EQ(t->textElideMode(), Qt::ElideRight);
    // Sends the help event straight to the viewport, so the test need not hover and wait. The
    // local position finds the cell and the global one places the tip. The result is a null string
    // when no tip is showing.
    const auto tip_at = [t](int row) {
        const QPoint pos = t->visualRect(t->model()->index(row, 0)).center();
        QHelpEvent help(QEvent::ToolTip, pos, t->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(t->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short name is asked first. A tip does not vanish at once when it is dismissed, so the
    // long name's tip could still be showing and be read as the answer for "Cash".
    EXPECT_EQ(tip_at(1), QString()); // "Cash" is whole
    EXPECT_EQ(tip_at(0), name);
}

// The column is as wide as measuring every name makes it, though only the
// names that can be the widest are measured: kerned pairs, ligatures, other
// scripts, a row in its own font and names of one width each in turn decide.
struct WidestNameCase {
    const char* name;
    QStringList names;
    int bold_row; // -1: none
};

// Lets a failing case print its name instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const WidestNameCase& c) { return os << c.name; }

// NameColumn is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second fixture base.
class WidestName : public NameColumn, public ::testing::WithParamInterface<WidestNameCase> {
protected:
    // The width from every name measured in turn, as the fitter once did.
    static int measured_one_by_one(const QTableWidget* t)
    {
        // Starting at -1 lets even an empty text in row 0 win, so row is valid for any table that
        // has rows. Of equally wide names the first is kept.
        int widest = -1, row = -1;
        for (int r = 0; r < t->rowCount(); ++r) {
            const QModelIndex cell = t->model()->index(r, 0);
            // Valid just for an item with a font of its own; the other names are measured in the
            // table's font.
            const QVariant font = cell.data(Qt::FontRole);
            const QString text = cell.data().toString();
            const int w = font.isValid() ? QFontMetrics(font.value<QFont>()).horizontalAdvance(text)
                                         : t->fontMetrics().horizontalAdvance(text);
            if (w > widest) {
                widest = w;
                row = r;
            }
        }
        const int header = t->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Ledger")) + 24;
        // The cap of 480 applies to the content and not to the spare width added below. With a
        // viewport of 1580 and 600 for the others, the column gets 980; with 1200 for the others,
        // nothing is spare and the content decides.
        const int content = std::min(std::max(t->sizeHintForIndex(t->model()->index(row, 0)).width(), header), 480);
        // Room to spare goes to the names.
        return std::max({content, t->viewport()->width() - others(t), t->horizontalHeader()->minimumSectionSize()});
    }
};

TEST_P(WidestName, MatchesEveryNameMeasured)
{
    const WidestNameCase& c = GetParam();
    QTableWidget* t = table(700, c.names);
    if (c.bold_row >= 0) {
        // Starts from the table's font so that weight is the one difference. The bold name is a
        // letter shorter than the plain one, so counting letters would choose the wrong row.
        QFont bold = t->font();
        bold.setBold(true);
        t->item(c.bold_row, 0)->setFont(bold);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(t->columnWidth(0), measured_one_by_one(t));
    // Again after a refill with the names moved about.
    {
        auto guard = populating(t);
        // The last row is not rewritten: A, B, C becomes C, B, C. The first name drops out, so the
        // column must also be able to become narrower.
        for (int r = 0; r + 1 < int(c.names.size()); ++r)
            t->item(r, 0)->setText(c.names[c.names.size() - 1 - r]);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(t->columnWidth(0), measured_one_by_one(t));
}

// The first two names of the kerning case are built of the same two letters. Alternating them
// draws the pairs together, so adding up the widths of single letters would overrate that name.
const WidestNameCase WIDEST_NAME_CASES[] = {
    {"kerned_pairs_shorter_than_their_letters",
     {QStringLiteral("AVAVAVAVAVAVAVAVAVAVAV"), QStringLiteral("AAAAAAAAAAAVVVVVVVVVVV"), QStringLiteral("To Wa Ty Yo")},
     -1},
    {"ligatures", {QStringLiteral("office affiliation officer"), QStringLiteral("offset flu efficient fjord")}, -1},
    {"other_scripts",
     {QStringLiteral("\u0938\u094B\u0938\u093E\u0907\u091F\u0940 \u0930\u0916\u0930\u0916\u093E\u0935 \u0928\u093F\u0927\u093F"),
      QStringLiteral("Sinking Fund"), QStringLiteral("\u0645\u0635\u0627\u0631\u064A\u0641 \u0627\u0644\u0635\u064A\u0627\u0646\u0629")},
     -1},
    {"a_bold_group_row", {QStringLiteral("Current Liabilities"), QStringLiteral("Current Liabilitie")}, 1},
    {"one_width_many_names",
     {QStringLiteral("Flat 1010"), QStringLiteral("Flat 0101"), QStringLiteral("A-101"), QStringLiteral("A-110")}, -1},
    {"accented_and_symbols",
     {QStringLiteral("Caf\u00E9 \u00C6sir \u00D8resund & Co. (Pvt.) Ltd."), QStringLiteral("Electricity - Common Areas")},
     -1},
};

// The case's name becomes the end of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Names, WidestName, ::testing::ValuesIn(WIDEST_NAME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A book fitted to its first screen of small receipts still shows the large
// payment and the overdrawn balance further down in full.
TEST(FillAndFitOnce, AmountColumnsFitTheirWidestValuesBelowTheFirstScreen)
{
    struct Line {
        double dr = 0;
        double cr = 0;
        double balance = 0;
    };
    QVector<Line> lines;
    for (int i = 0; i < 300; ++i)
        lines.append({10.0 + i, 0.0, 100.0 * i});
    // This is row 300, after 300 lines with balances up to 29,900. Its credit and its negative
    // balance are the widest values of their columns.
    lines.append({0.0, 98765432.10, -123456789.05});
    record_table::RecordTable* table = make_report_view({"Dr", "Cr", "Balance"});
    // The view has no parent window, so the test owns it.
    const std::unique_ptr<QTableView> owner(table);
    table->resize(600, 400);
    fill_and_fit_once(table, [&] {
        table->show_rows(record_table::RowsOf<Line>(lines)
                             .money([](const Line& l) { return l.dr; }, nullptr, true)
                             .money([](const Line& l) { return l.cr; }, nullptr, true)
                             .money([](const Line& l) { return l.balance; }));
    });
    const QModelIndex last = table->model()->index(int(lines.size()) - 1, 0);
    // Column 0 is left out because the last line has no debit, so that cell says nothing about the
    // widest value.
    for (int col : {1, 2})
        EXPECT_GE(table->columnWidth(col), table->sizeHintForIndex(last.siblingAtColumn(col)).width()) << col;
}

TEST(ChipLabel, ReturnsTheTextUnchanged)
{
    // The texts include markup, an empty text and a missing colour: the markup comes back as plain
    // characters, and no colour changes the result.
    const std::pair<QString, QString> cases[] = {
        {"Paid", "#057A55"}, {"<b>Due</b>", "red"}, {"", ""}, {"Overdue", QString()},
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(chip_label(text, colour), text);
}

} // namespace
