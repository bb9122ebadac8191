#pragma once
// Sorting, filtering and styling helpers shared by every table of the
// engine and society screens.
//
// A table of many rows (a report, a register, a grid edited in place) is a
// RecordTable (ui/kit/record_table.h): its cells are made only for the rows
// in view. A small item table (a settings list) is a QTableWidget:
// style_table (society look) or make_sortable once the table exists;
// fill it inside a populating guard, amounts in NumericTableItem cells and
// dates in DateTableItem cells; call apply_text_filter whenever the filter
// text changes and again after each refill so the filter survives a reload.
// The helpers that take a QTableView serve both kinds.

#include <QList>
#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <functional>
#include <optional>

class QLabel;
class QTableView;
namespace record_table {
class RecordTable;
}

namespace table_utils {

// The role under which both cell kinds keep their sort value.
inline constexpr int SORT_ROLE = Qt::UserRole + 100;

// Shows formatted text (fmt_money, "12.5 %", "500.00 Dr") but sorts by
// the number behind it; no value sorts as 0. Text and value are independent.
class NumericTableItem : public QTableWidgetItem {
public:
    NumericTableItem(const QString& text, std::optional<double> value);
    bool operator<(const QTableWidgetItem& other) const override;
    QTableWidgetItem* clone() const override;
};

// Shows a stored ISO date in the user's display format and sorts by the ISO
// text itself (so a time part keeps entries of one day in time order).
// Empty text shows nothing and sorts before every date.
class DateTableItem : public QTableWidgetItem {
public:
    explicit DateTableItem(const QString& iso);
    bool operator<(const QTableWidgetItem& other) const override;
    QTableWidgetItem* clone() const override;
};

// Click-to-sort headers. Qt sorts at once by the header's current indicator;
// while that is still Qt's own starting value the table keeps the order it
// was filled in until a header is clicked. Set the indicator first
// (horizontalHeader()->setSortIndicator) for another starting order.
void make_sortable(QTableView* table);
// The same headers on a table that cannot sort its rows yet (they are read
// a window at a time): sorting off, so a click only moves the indicator,
// which the screen answers.
void make_sortable_later(QTableView* table);

// The one way to fill a table. Sorting off while it is filled, so row
// indexes stay put; painting off, and columns that fit their contents stop
// measuring (each new cell would otherwise measure whole columns again, which
// makes a fill of a few thousand rows take minutes). On leaving the scope
// (also by an exception) all is put back as it was found: the new rows are
// sorted once and the columns measured once.
class PopulatingGuard {
public:
    explicit PopulatingGuard(QTableWidget* table);
    ~PopulatingGuard();
    PopulatingGuard(const PopulatingGuard&) = delete;
    PopulatingGuard& operator=(const PopulatingGuard&) = delete;

private:
    QPointer<QTableWidget> table_;
    bool was_sorting_;
    bool paused_painting_ = false;
    QList<int> fitted_columns_;
};

// auto guard = populating(table); ... setRowCount / setItem ...
[[nodiscard]] inline PopulatingGuard populating(QTableWidget* table) { return PopulatingGuard(table); }

// Hides every row in which no item's display text contains text (trimmed,
// case ignored); empty or blank text shows every row. Cells without an item
// (or showing only a cell widget) never match; hidden columns do. A
// RecordTable keeps the filter in its model: the rows left out are not rows
// of the view.
void apply_text_filter(QTableView* table, const QString& text = QString());

// The society tables' look: no row numbers, alternating rows, read-only,
// whole-row selection, sorting on (starting as make_sortable does), 30px
// rows, dense cell padding, and the
// listed columns stretched to share the spare width.
void style_table(QTableView* table, const QList<int>& stretch_cols = {});

// The listed columns of a styled table fit their contents (measured on the
// rows in view and the next few dozen), so an amount or a header with its
// sort arrow is never cut to "…"; the others keep their widths.
void fit_columns(QTableView* table, const QList<int>& cols);

// One line in the middle of the table, shown while it has no rows, saying
// what to do (e.g. "No members yet. Click “+ Add Member” to add the first
// one."). Calling it again changes the text.
void set_empty_hint(QTableView* table, const QString& text);
// The table's hint label, or null when it has none.
QLabel* empty_hint(const QTableView* table);

// A report table: no rows, read-only, whole-row selection, alternating
// rows, no row numbers and no grid; the listed columns stretch, the others
// fit their contents (measured on the rows in view and the next few dozen). Sorting stays off (many reports carry meaning in their
// row order); a flat list calls make_sortable once it is filled.
QTableWidget* make_report_table(const QStringList& headers, const QList<int>& stretch_cols = {});
// That look given to a table made by the caller (a report's own kind of
// view); its model's columns are there already.
void style_report_view(QTableView* table, const QList<int>& stretch_cols = {});
// The same look for a report of many rows, as a RecordTable (made inside
// `parent` when given).
record_table::RecordTable* make_report_view(const QStringList& headers, const QList<int>& stretch_cols = {},
                                            QWidget* parent = nullptr);

// The name column of a table (a ledger, a party): as wide as its longest text
// up to `cap` pixels, wider when the other columns leave width to spare, so
// the names are never squeezed by the columns that fit their contents; the
// table scrolls sideways instead. A text cut at the cap shows "…" and its
// whole text as tooltip. Measured on every row, again after each change of
// the rows (once the event loop runs) and on each resize.
void fit_name_column(QTableView* table, int column, int cap = 480);

// For a table that shows all its rows at once (the page around it scrolls,
// not the table), where fitting a column would measure every row: runs
// `fill`, then sizes the columns that fit their contents once, to their
// header and the first screenful of rows (and, in a RecordTable, the rows
// with an amount column's largest and most negative values), and leaves
// them at that width.
void fill_and_fit_once(QTableView* table, const std::function<void()>& fill);

// One report cell: vertically centred, right- or left-aligned, coloured when
// a colour text is given, bold when asked.
QTableWidgetItem* report_item(const QString& text, bool right = false, const QString& colour = QString(),
                              bool bold = false);
// The same look for an amount or a count: shows text, sorts by value.
QTableWidgetItem* report_number_item(const QString& text, double value, const QString& colour = QString(),
                                     bool bold = false);

// Table cells show plain text: returns text unchanged; colour is ignored.
QString chip_label(const QString& text, const QString& colour = QString());

} // namespace table_utils
