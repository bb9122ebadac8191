/*
 * Presses the buttons painted in a table's last column, by mouse, key and label, and checks that
 * each press reaches the record behind its row. The fixture's callbacks look the bill up by its
 * index in the fixture's own list and log a line such as "Pay 3", which the first test compares.
 * Rows move with a sort, so they are looked up by key for each press. The second test checks
 * widget counts and column width.
 */
#include "tests/support/widget_test.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_table_actions.h"

#include <QHeaderView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using record_table::RecordTable;
using record_table::RowAction;
using record_table::RowActions;
using record_table::RowsOf;

struct Bill {
    qint64 id = 0;
    QString party;
    double amount = 0.0;
};

// The action callbacks capture this fixture, so it has to stay where it was built. bills and ran
// are declared before table and so outlive it.
struct RowActionsFixture {
    QVector<Bill> bills;
    QStringList ran; // "Pay 2"
    RecordTable table{{"Party", "Amount", ""}};
    RowActions* actions = nullptr;

    explicit RowActionsFixture(QVector<Bill> b) : bills(std::move(b))
    {
        // i is an index into bills, not a row on screen: sorted by amount downwards, Bala is on
        // row 0 but still has i = 1. bills therefore has to keep the order of the rows last shown.
        const auto id_of = [this](int i) { return bills[i].id; };
        // "Pay" on every row, refused for bill 2; "Note" only on bill 3.
        actions = new RowActions(
            &table, 2,
            {RowAction{"Pay", "Pay this bill",
                       [this, id_of](int i, const QPoint&) { ran << QStringLiteral("Pay %1").arg(id_of(i)); },
                       [id_of](int i) { return id_of(i) != 2; }},
             RowAction{"Note", {}, [this, id_of](int i, const QPoint&) { ran << QStringLiteral("Note %1").arg(id_of(i)); },
                       {}, [id_of](int i) { return id_of(i) == 3; }}});
        table.show_rows(RowsOf<Bill>(bills)
                            .text([](const Bill& x) { return x.party; })
                            .money([](const Bill& x) { return x.amount; })
                            .key([](const Bill& x) { return x.id; }));
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setSortingEnabled(true);
        table.verticalHeader()->setDefaultSectionSize(36);
        table.resize(500, 300);
    }
    int row_of(qint64 id) const { return table.records()->view_row_of_key(id); }
    void click(int row, const QString& label)
    {
        const QRect r = actions->button_rect(row, label);
        ASSERT_FALSE(r.isEmpty()) << label.toStdString();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, r.center());
    }
};

TEST(RowActions, AClickOrAKeyRunsTheActionOfItsOwnRecordAfterASortAndRefusedOnesDoNothing)
{
    RowActionsFixture f({{1, "Asha", 100}, {2, "Bala", 300}, {3, "Chen", 200}});
    show_and_wait(&f.table);
    f.table.sortByColumn(1, Qt::DescendingOrder); // Bala, Chen, Asha
    ASSERT_EQ(cell_text(&f.table, 0, 0), "Bala");

    // When the test in an action's fourth field fails, the button stays but is disabled (Pay on
    // bill 2); when the one in the fifth fails, the button is left out (Note on bill 1).
    EXPECT_EQ(f.actions->labels(f.row_of(3)), (QStringList{"Pay", "Note"}));
    EXPECT_EQ(f.actions->labels(f.row_of(1)), (QStringList{"Pay"}));
    EXPECT_FALSE(f.actions->enabled(f.row_of(2), "Pay"));
    EXPECT_TRUE(f.actions->enabled(f.row_of(1), "Pay"));
    // Each button sits whole in its cell, clear of its neighbour.
    const QRect cell = f.table.visualRect(f.table.model()->index(f.row_of(3), 2));
    const QRect pay = f.actions->button_rect(f.row_of(3), "Pay");
    const QRect note = f.actions->button_rect(f.row_of(3), "Note");
    EXPECT_TRUE(cell.contains(pay) && cell.contains(note));
    EXPECT_FALSE(pay.intersects(note));
    EXPECT_EQ(note.width(), f.actions->button_width("Note"));

    const int selected_before = int(f.table.selectionModel()->selectedRows().size());
    f.click(f.row_of(3), "Note");
    f.click(f.row_of(1), "Pay");
    f.click(f.row_of(2), "Pay"); // refused: nothing runs
    EXPECT_EQ(f.ran, (QStringList{"Note 3", "Pay 1"}));
    // A press on a button leaves the row selection alone.
    EXPECT_EQ(int(f.table.selectionModel()->selectedRows().size()), selected_before);

    // Space or Enter on the column's focused cell presses its one button.
    f.ran.clear();
    f.table.setFocus();
    // Bill 1 answers both keys, giving two "Pay 1" entries; bill 2 has its one button refused and
    // adds none. Bill 3 shows two buttons and is left out.
    for (qint64 id : {qint64(1), qint64(2)}) {
        f.table.setCurrentIndex(f.table.model()->index(f.row_of(id), 2));
        QTest::keyClick(&f.table, Qt::Key_Space);
        QTest::keyClick(&f.table, Qt::Key_Return);
    }
    EXPECT_EQ(f.ran, (QStringList{"Pay 1", "Pay 1"}));

    // The kit's press by label: the same record after another sort; refused
    // and missing actions report false.
    f.ran.clear();
    f.table.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_TRUE(record_table::press_row_action(&f.table, f.row_of(3), "Pay"));
    EXPECT_FALSE(record_table::press_row_action(&f.table, f.row_of(2), "Pay"));
    EXPECT_FALSE(record_table::press_row_action(&f.table, f.row_of(1), "Note"));
    EXPECT_EQ(f.ran, (QStringList{"Pay 3"}));
    // A disabled table runs nothing.
    f.table.setEnabled(false);
    // Pay on bill 1 ran earlier, so the disabled table is the one reason left for the refusal.
    EXPECT_FALSE(record_table::press_row_action(&f.table, f.row_of(1), "Pay"));
    EXPECT_FALSE(f.actions->enabled(f.row_of(1), "Pay"));
}

TEST(RowActions, ManyRowsMakeNoWidgetPerRowAndTheColumnFitsEveryButton)
{
    QVector<Bill> few = {{1, "Asha", 100}};
    RowActionsFixture f(few);
    show_and_wait(&f.table);
    drain_events();
    // Counted after the first show and paint, so that widgets made once for the whole table are in
    // the baseline.
    const qsizetype widgets = f.table.findChildren<QWidget*>().size();

    QVector<Bill> many;
    // Ids start at 10, so no row here shows Note; the width check below still asks for room for
    // both buttons.
    for (int i = 0; i < 5000; ++i)
        many.append({i + 10, QStringLiteral("Party %1").arg(i), double(i)});
    // Replaced before show_rows(), since the callbacks look up f.bills: with the old list of one
    // bill, index 1 would be out of range.
    f.bills = many;
    f.table.show_rows(RowsOf<Bill>(many)
                          .text([](const Bill& x) { return x.party; })
                          .money([](const Bill& x) { return x.amount; })
                          .key([](const Bill& x) { return x.id; }));
    f.table.viewport()->repaint();
    drain_events();
    EXPECT_EQ(f.table.findChildren<QWidget*>().size(), widgets);
    for (const QPushButton* b : f.table.findChildren<QPushButton*>())
        EXPECT_TRUE(b->isHidden());
    // The column holds both buttons of the widest row.
    EXPECT_GE(f.table.columnWidth(2), f.actions->button_width("Pay") + f.actions->button_width("Note"));

    // Put on a page whose sheet widens buttons, the painted ones are as wide
    // as a real one there, and the column grows to hold them.
    QWidget page;
    page.setStyleSheet(QStringLiteral("QPushButton { padding: 0px 40px; }"));
    f.table.setParent(&page);
    show_and_wait(&page);
    QPushButton probe(QStringLiteral("Note"), &page);
    probe.ensurePolished();
    EXPECT_EQ(f.actions->button_width("Note"), probe.sizeHint().width());
    EXPECT_GE(f.table.columnWidth(2), f.actions->button_width("Pay") + f.actions->button_width("Note"));
    // The table is a member of the fixture, and page is destroyed first. Left as its child, the
    // table would be deleted by page and then destroyed again with the fixture.
    f.table.setParent(nullptr);
}

} // namespace
