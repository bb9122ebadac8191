#include "tests/support/widget_test.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "tests/support/eventually.h"
#include "tests/ui/kit/box_closer.h"
#include "ui/kit/amount_edit.h"

#include <QAbstractSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

namespace {

using record_table::RecordTable;
using record_table::RowsOf;

struct Entry {
    qint64 id = 0;
    QString party;
    QString date;
    double amount = 0.0;
};

QStringList shown_column(const RecordTable& t, int col)
{
    QStringList out;
    for (int r = 0; r < t.row_count(); ++r)
        out << t.model()->index(r, col).data().toString();
    return out;
}

std::string joined(const QStringList& l) { return l.join(" | ").toStdString(); }

void click_header(RecordTable& t, int col)
{
    QHeaderView* h = t.horizontalHeader();
    const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

RowsOf<Entry> entry_rows(QVector<Entry> entries)
{
    return std::move(RowsOf<Entry>(std::move(entries))
                         .text([](const Entry& e) { return e.party; })
                         .date([](const Entry& e) { return e.date; })
                         .money([](const Entry& e) { return e.amount; })
                         .key([](const Entry& e) { return e.id; }));
}

// The rows a big table's cells were asked for, by column function.
struct AskedRows {
    QSet<int> text;
    int values = 0;
};

TEST(RecordTable, WorksOutCellsOnlyForTheRowsInView)
{
    constexpr int kRows = 100'000;
    QVector<Entry> entries(kRows);
    for (int i = 0; i < kRows; ++i)
        entries[i] = {i + 1, QStringLiteral("Party %1").arg(i % 977), QStringLiteral("2026-04-01"), (i * 37 % 1000) + 0.5};
    auto asked = std::make_shared<AskedRows>();
    RecordTable* t = table_utils::make_report_view({"Party", "Amount"}, {0});
    std::unique_ptr<RecordTable> owner(t);
    t->show_rows(RowsOf<Entry>(entries)
                     .text([asked](const Entry& e) {
                         asked->text.insert(int(e.id - 1));
                         return e.party;
                     })
                     .money([asked](const Entry& e) {
                         ++asked->values;
                         return e.amount;
                     }));
    table_utils::make_sortable(t);
    t->resize(600, 400);
    show_and_wait(t);
    drain_events();
    EXPECT_EQ(t->row_count(), kRows);
    // The rows in view and the few dozen the fitted column measures.
    EXPECT_LT(asked->text.size(), 200) << asked->text.size() << " rows worked out";

    t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    drain_events();
    EXPECT_LT(asked->text.size(), 400);
    EXPECT_TRUE(asked->text.contains(kRows - 1));

    // Sorting by the amounts reads each amount once and no party text.
    asked->text.clear();
    asked->values = 0;
    click_header(*t, 1);
    drain_events();
    EXPECT_LT(asked->values, 2 * kRows);
    EXPECT_LT(asked->text.size(), 400);
    EXPECT_LE(t->model()->index(0, 1).data(table_utils::SORT_ROLE).toDouble(),
              t->model()->index(1, 1).data(table_utils::SORT_ROLE).toDouble());
}

TEST(RecordTable, HeaderClicksSortByValueDateOrText)
{
    // Amounts that sort wrongly as text, dates that sort wrongly as shown,
    // parties in code-unit order as item tables sort them.
    const QVector<Entry> entries = {
        {1, "beta", "2026-02-01", 1000.0}, {2, "Alpha", "2026-06-13", 200.0}, {3, "alpha", "2026-01-15", -50.0},
        {4, "gamma", "", 0.0},           {5, "Beta", "2025-12-31", 10.0},  {6, "delta", "2026-01-15", 2.0},
    };
    RecordTable t({"Party", "Date", "Amount"});
    t.show_rows(entry_rows(entries));
    table_utils::make_sortable(&t);
    t.resize(600, 400);
    show_and_wait(&t);
    // Filled order until a header is clicked.
    EXPECT_EQ(shown_column(t, 0), (QStringList{"beta", "Alpha", "alpha", "gamma", "Beta", "delta"}));

    struct Case {
        int column;
        QStringList ascending; // of column 0
    };
    const Case cases[] = {
        {2, {"alpha", "gamma", "delta", "Beta", "Alpha", "beta"}},
        {1, {"gamma", "Beta", "alpha", "delta", "beta", "Alpha"}},
        {0, {"Alpha", "Beta", "alpha", "beta", "delta", "gamma"}},
    };
    for (const Case& c : cases) {
        click_header(t, c.column);
        if (t.horizontalHeader()->sortIndicatorOrder() != Qt::AscendingOrder)
            click_header(t, c.column);
        EXPECT_EQ(shown_column(t, 0), c.ascending) << "column " << c.column << ": " << joined(shown_column(t, 0));
        click_header(t, c.column);
        QStringList descending = c.ascending;
        // Ties keep their order either way.
        if (c.column == 1)
            descending = {"Alpha", "beta", "alpha", "delta", "Beta", "gamma"};
        else
            std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(shown_column(t, 0), descending) << "column " << c.column << ": " << joined(shown_column(t, 0));
    }
    // Whole rows move: the key, the shown date and the amount text with them.
    EXPECT_EQ(t.model()->index(0, 0).data(Qt::UserRole).toLongLong(), 4);
    EXPECT_EQ(t.model()->index(0, 1).data().toString(), "");
    EXPECT_EQ(t.model()->index(0, 2).data().toString(), fmt_money(0.0));
    EXPECT_EQ(t.model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
}

// Orders worked out beforehand (on a worker, for a long list) put every
// column's rows where the table's own sort puts them, both ways: runs of
// equal texts, dates and amounts (a lost amount sorting as zero, minus zero
// beside zero) keep the records' order either way. Orders made for other
// records are left alone.
TEST(RecordTable, OrdersMadeBeforehandSortAsTheTableDoes)
{
    const double lost = std::numeric_limits<double>::quiet_NaN();
    const QVector<Entry> entries = {
        {1, "Flat B", "2026-01-15", 10.0}, {2, "Flat A", "", 0.0},          {3, "Flat B", "2026-01-15", -0.0},
        {4, "flat a", "2026-02-01", 10.0}, {5, "Flat A", "2025-12-31", lost}, {6, "Flat B", "2026-02-01", 10.0},
        {7, "", "", -5.0},                 {8, "Flat C", "2026-01-15", 0.0},
    };
    const record_table::Rows rows = entry_rows(entries);
    const auto made = std::make_shared<const record_table::ColumnOrders>(record_table::column_orders(rows));
    RecordTable own({"Party", "Date", "Amount"});
    own.show_rows(rows);
    RecordTable beforehand({"Party", "Date", "Amount"});
    beforehand.show_rows(entry_rows(entries).orders(made));
    RecordTable other({"Party", "Date", "Amount"});
    other.show_rows(entry_rows(entries.mid(0, 5)).orders(made));
    RecordTable other_own({"Party", "Date", "Amount"});
    other_own.show_rows(entry_rows(entries.mid(0, 5)));
    const auto ids = [](const RecordTable& t) {
        QStringList out;
        for (int r = 0; r < t.row_count(); ++r)
            out << t.model()->index(r, 0).data(Qt::UserRole).toString();
        return out;
    };
    for (int column = 0; column < 3; ++column)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE("column " + std::to_string(column) + (order == Qt::AscendingOrder ? " up" : " down"));
            own.sortByColumn(column, order);
            beforehand.sortByColumn(column, order);
            other.sortByColumn(column, order);
            other_own.sortByColumn(column, order);
            QStringList made_ids;
            for (int i : (order == Qt::AscendingOrder ? made->up : made->down)[column])
                made_ids << QString::number(entries[i].id);
            EXPECT_EQ(made_ids, ids(own)) << joined(made_ids) << " / " << joined(ids(own));
            EXPECT_EQ(ids(beforehand), ids(own));
            EXPECT_EQ(ids(other), ids(other_own));
        }
}

TEST(RecordTable, TheSortAndTheFilterHoldOverNewRowsAndSelectionFollowsItsRecord)
{
    QVector<Entry> entries = {{1, "Ravi", "2026-01-01", 300}, {2, "Meera", "2026-01-02", 100},
                              {3, "Ravindra", "2026-01-03", 200}, {4, "Asha", "2026-01-04", 400}};
    RecordTable t({"Party", "Date", "Amount"});
    table_utils::style_table(&t);
    t.show_rows(entry_rows(entries));
    t.resize(600, 400);
    show_and_wait(&t);
    t.sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(shown_column(t, 0), (QStringList{"Meera", "Ravindra", "Ravi", "Asha"}));

    t.selectRow(2); // Ravi
    ASSERT_EQ(t.current_source_row(), 0);
    table_utils::apply_text_filter(&t, "  RAVI ");
    EXPECT_EQ(shown_column(t, 0), (QStringList{"Ravindra", "Ravi"}));
    EXPECT_EQ(t.current_key().toLongLong(), 1);
    EXPECT_EQ(t.currentIndex().row(), 1);
    // A cell's amount text counts, as do shown dates.
    table_utils::apply_text_filter(&t, fmt_money(400));
    EXPECT_EQ(shown_column(t, 0), (QStringList{"Asha"}));
    table_utils::apply_text_filter(&t, "02-Jan");
    EXPECT_EQ(shown_column(t, 0), (QStringList{"Meera"}));

    table_utils::apply_text_filter(&t, "ravi");
    t.selectRow(1); // Ravi
    entries.append({5, "Ravi Kumar", "2026-01-05", 50});
    t.show_rows(entry_rows(entries));
    EXPECT_EQ(shown_column(t, 0), (QStringList{"Ravi Kumar", "Ravindra", "Ravi"}));
    // The current row stays on its record over new rows.
    EXPECT_EQ(t.current_key().toLongLong(), 1);
    EXPECT_EQ(t.currentIndex().row(), 2);
    EXPECT_EQ(t.selectionModel()->selectedRows().size(), 1);
    table_utils::apply_text_filter(&t, " ");
    EXPECT_EQ(t.row_count(), 5);
    EXPECT_EQ(t.records()->source_count(), 5);
}

TEST(RecordTable, ADoubleClickNamesTheRecordOfTheRowAndTheHintShowsWhileEmpty)
{
    const QVector<Entry> entries = {{7, "Ravi", "2026-01-01", 300}, {8, "Meera", "2026-01-02", 100}};
    RecordTable t({"Party", "Date", "Amount"});
    table_utils::style_table(&t);
    table_utils::set_empty_hint(&t, "No entries yet.");
    t.resize(600, 400);
    show_and_wait(&t);
    QLabel* hint = table_utils::empty_hint(&t);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());

    t.show_rows(entry_rows(entries));
    EXPECT_FALSE(hint->isVisible());
    t.sortByColumn(0, Qt::AscendingOrder);
    std::optional<int> activated;
    QObject::connect(&t, &RecordTable::row_activated, [&](int source) { activated = source; });
    const QPoint at = t.visualRect(t.model()->index(0, 0)).center();
    // The view opens only a double-click on the cell last pressed.
    QTest::mousePress(t.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(t.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(activated, 1); // Meera, second record
    EXPECT_TRUE(t.findChildren<QLineEdit*>().isEmpty());

    t.clear();
    EXPECT_TRUE(hint->isVisible());
}

// What the screen was told of each edit: the record's id and the value.
struct EditSeen {
    qint64 id = 0;
    QVariant value;
    bool operator==(const EditSeen& o) const { return id == o.id && value == o.value; }
};

// The editors open in a table's viewport (an amount field's own line edit
// is part of it).
int open_editors(const RecordTable& t)
{
    int n = int(t.viewport()->findChildren<QAbstractSpinBox*>().size());
    for (const QLineEdit* line : t.viewport()->findChildren<QLineEdit*>())
        n += qobject_cast<const QAbstractSpinBox*>(line->parent()) ? 0 : 1;
    return n;
}

TEST(RecordTable, EditsAndTicksReachTheRecordOfTheRowAfterASortWithNoWidgetPerRow)
{
    // The screen keeps its edits by id; the columns read them back.
    struct Edits {
        QHash<qint64, bool> ticked;
        QHash<qint64, double> amount;
        QHash<qint64, QString> party;
        QVector<EditSeen> seen;
    };
    auto edits = std::make_shared<Edits>();
    QVector<Entry> entries;
    for (int i = 0; i < 500; ++i)
        entries.append({i + 1, QStringLiteral("Party %1").arg(i + 1), QStringLiteral("2026-04-01"), double(i)});
    RecordTable t({"\u2713", "Party", "Amount"});
    table_utils::style_table(&t, {1});
    t.edit_in_place();
    t.show_rows(RowsOf<Entry>(entries)
                    .tick([edits](const Entry& e) { return edits->ticked.value(e.id); },
                          [edits](const Entry& e, bool on) {
                              edits->ticked[e.id] = on;
                              edits->seen.append({e.id, on});
                          })
                    .text([edits](const Entry& e) { return edits->party.value(e.id, e.party); })
                    .edited([edits](const Entry& e, const QVariant& v) {
                        edits->party[e.id] = v.toString();
                        edits->seen.append({e.id, v});
                    })
                    .money([edits](const Entry& e) { return edits->amount.value(e.id, e.amount); })
                    .edited_amount(
                        [edits](const Entry& e, double v) {
                            edits->amount[e.id] = v;
                            edits->seen.append({e.id, v});
                        },
                        [](const Entry& e) { return e.id == 499 ? 1000.0 : AmountEdit::MAXIMUM; })
                    .key([](const Entry& e) { return e.id; }));
    t.resize(600, 400);
    show_and_wait(&t);
    t.sortByColumn(2, Qt::DescendingOrder); // ids 500, 499, 498, ...
    drain_events();
    EXPECT_EQ(open_editors(t), 0);
    for (int r = 0; r < t.row_count(); ++r)
        for (int c = 0; c < t.column_count(); ++c)
            ASSERT_EQ(t.indexWidget(t.model()->index(r, c)), nullptr) << r << "," << c;

    // Space on the tick of the first row ticks record 500, and only it.
    tick_cell(&t, 0, 0, true);
    EXPECT_EQ(edits->seen, (QVector<EditSeen>{{500, true}}));
    EXPECT_EQ(cell_data(&t, 0, 0, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(cell_data(&t, 1, 0, Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Typing on an amount opens the amount field there (one editor in all),
    // with its typing rules and its cap for the record; Enter keeps it.
    t.setCurrentIndex(t.model()->index(1, 2));
    QTest::keyClick(&t, Qt::Key_7);
    EXPECT_EQ(open_editors(t), 1);
    auto* field = qobject_cast<AmountEdit*>(t.indexWidget(t.model()->index(1, 2)));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->maximum(), 1000.0);
    // The keys that follow reach the field, which has the focus now.
    QTest::keyClicks(field, QStringLiteral("50.5"));
    QTest::keyClick(field, Qt::Key_Enter);
    drain_events();
    EXPECT_EQ(edits->seen.constLast(), (EditSeen{499, 750.5}));
    EXPECT_EQ(t.cell_text(1, 2), fmt_money(750.5));
    EXPECT_EQ(open_editors(t), 0);

    // Tab keeps the amount and moves on to the next editable cell (the next
    // row's party), editing it.
    t.setCurrentIndex(t.model()->index(2, 2));
    t.edit(t.model()->index(2, 2));
    field = qobject_cast<AmountEdit*>(t.indexWidget(t.model()->index(2, 2)));
    ASSERT_NE(field, nullptr);
    field->setValue(1250.25);
    QTest::keyClick(field, Qt::Key_Tab);
    drain_events();
    EXPECT_EQ(edits->seen.constLast(), (EditSeen{498, 1250.25}));
    EXPECT_EQ(t.currentIndex(), t.model()->index(3, 1));
    auto* line = qobject_cast<QLineEdit*>(t.indexWidget(t.model()->index(3, 1)));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "Party 497");
    line->setText(QStringLiteral("Renamed"));
    QTest::keyClick(line, Qt::Key_Return);
    drain_events();
    EXPECT_EQ(edits->seen.constLast(), (EditSeen{497, QStringLiteral("Renamed")}));
    EXPECT_EQ(t.cell_text(3, 1), "Renamed");
    EXPECT_EQ(t.records()->view_row_of_key(497), 3) << "an edit leaves the row where it is";
    EXPECT_EQ(edits->seen.size(), 4);

    // The test helpers reach the same cells.
    ASSERT_TRUE(edit_cell(&t, 4, 2, 77.0));
    tick_cell(&t, 4, 0, true);
    EXPECT_EQ(edits->seen.mid(4), (QVector<EditSeen>{{496, 77.0}, {496, true}}));
    drain_events();
    EXPECT_EQ(open_editors(t), 0);
}

} // namespace

// A screen's edit that throws is refused in a box, as a guarded slot's
// failure is, and never unwinds into the view's event handling.
TEST(RecordTable, AnEditTheScreenRefusesIsShownAndNothingEscapes)
{
    const QVector<Entry> entries = {{1, QStringLiteral("Party 1"), QStringLiteral("2026-04-01"), 10.0}};
    QWidget page;
    auto* t = new RecordTable({"\u2713", "Party"}, &page);
    t->edit_in_place();
    t->show_rows(RowsOf<Entry>(entries)
                     .tick([](const Entry&) { return false; },
                           [](const Entry&, bool) { throw UserError(QStringLiteral("This flat is closed.")); })
                     .text([](const Entry& e) { return e.party; })
                     .key([](const Entry& e) { return e.id; }));
    page.resize(400, 200);
    show_and_wait(&page);
    BoxCloser boxes;
    int escapes = 0;
    try {
        tick_cell(t, 0, 0, true);
        ASSERT_EVENTUALLY(!boxes.seen.isEmpty());
    } catch (...) {
        ++escapes;
    }
    EXPECT_EQ(escapes, 0);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].text, "This flat is closed.");
    EXPECT_EQ(cell_data(t, 0, 0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
}
