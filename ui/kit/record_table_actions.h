#pragma once
// Buttons in the rows of a record table without a widget per row: one
// column whose cells are painted as push buttons (one or several, left to
// right), for the rows in view only. A click on a button, or Space / Enter
// on the column's focused cell, runs the action for that row's record; an
// action the record or the user may not have is painted disabled and does
// nothing. With several actions on the row the keys drop a menu of them.
//
//     auto* actions = new record_table::RowActions(table, 6, {
//         {QStringLiteral("Unmatch"), {}, [this](int i, const QPoint&) { unmatch(rows_[i]); },
//          [this](int) { return may_edit(); }},
//     });
//
// Each button is drawn by the style as a hidden button of the same style
// sheet would be (one such button per action, not per row), so it looks
// as a real one does in either theme. GUI thread only.

#include "ui/kit/record_table.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>

class QPushButton;

namespace record_table {

struct RowAction {
    QString label;
    QString tooltip;
    // Runs for the record pressed (its index in the records); `at` is the
    // button's bottom-left corner on screen, where a menu drops down.
    std::function<void(int source_row, const QPoint& at)> run;
    // May it run for this record now? None: always.
    std::function<bool(int source_row)> enabled = {};
    // Is it on this record's row at all? None: on every row.
    std::function<bool(int source_row)> shown = {};
    // A QPushButton style sheet for this one; empty: the column's.
    QString style = {};
};

class RowActions : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The actions of `column` of `table` (a column without cells of its
    // own): buttons `button_height` high, `spacing` apart, in the look
    // `style` gives a QPushButton (empty: the program's). The column is
    // widened to show every action whole.
    RowActions(RecordTable* table, int column, QVector<RowAction> actions, const QString& style = {},
               int spacing = 4, int button_height = 28);

    int column() const { return column_; }
    // The labels of the actions on a shown row, left to right.
    QStringList labels(int view_row) const;
    // Whether the action of that label on a shown row may run now.
    bool enabled(int view_row, const QString& label) const;
    // Runs it as a click on its button does: false when it is not on the
    // row or may not run.
    bool press(int view_row, const QString& label);
    // Where its button is painted, in the table's viewport; empty when the
    // row has no such action.
    QRect button_rect(int view_row, const QString& label) const;
    // The width of a caption's button as it is painted.
    int button_width(const QString& label) const;
    // What `enabled` reads changed (the acting user): paint again.
    void refresh();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        int action = -1;
        QRect rect;
    };
    QVector<Placed> place(const QRect& cell, int source_row) const;
    // The action under a viewport point of a cell; -1 for none.
    int action_at(const QModelIndex& index, const QPoint& at) const;
    bool allowed(int source_row, int action) const;
    void run(int source_row, int action, const QRect& button);
    void keyboard_press(const QModelIndex& index);
    void set_hover(const QModelIndex& index, int action);
    int width_of(int action) const;
    int needed_width() const;
    void fit_column();

    RecordTable* table_;
    // Kept so events that arrive while the table is being destroyed are told
    // apart without calling into it.
    QWidget* viewport_;
    int column_;
    QVector<RowAction> actions_;
    // One hidden button per action, with its caption: its style draws the
    // painted ones and gives their width.
    QVector<QPushButton*> looks_;
    int spacing_;
    int height_;
    QPersistentModelIndex hovered_;
    int hovered_action_ = -1;
    QPersistentModelIndex pressed_;
    int pressed_action_ = -1;
};

// The action column of a table; null without one.
RowActions* row_actions(const RecordTable* table);
// Presses the action labelled `label` on a shown row of the table, as a
// click on its button does: true when it ran.
bool press_row_action(RecordTable* table, int view_row, const QString& label);

} // namespace record_table
