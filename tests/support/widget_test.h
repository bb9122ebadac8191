#pragma once
// Helpers for tests of real widgets on the offscreen platform.

#include "tests/support/eventually.h"
#include "tests/support/test_env.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_table_actions.h"
#include "ui/kit/stylesheet.h"
#include "ui/kit/theme.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDir>
#include <QBrush>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Readers of a table as it shows its rows, item tables and model views
// alike (row and column as shown, after sorting and the filter).
inline QVariant cell_data(const QTableView* t, int row, int col, int role = Qt::DisplayRole)
{
    return t->model()->index(row, col).data(role);
}
inline QString cell_text(const QTableView* t, int row, int col) { return cell_data(t, row, col).toString(); }
inline QColor cell_colour(const QTableView* t, int row, int col)
{
    return cell_data(t, row, col, Qt::ForegroundRole).value<QBrush>().color();
}
inline bool cell_bold(const QTableView* t, int row, int col)
{
    return cell_data(t, row, col, Qt::FontRole).value<QFont>().bold();
}
inline int shown_rows(const QTableView* t) { return t->model()->rowCount(); }

// The rows a table holds, those its row filter leaves out included: a
// RecordTable's records in the order of its sort, an item table's rows.
inline int held_rows(const QTableView* t)
{
    if (const auto* records = qobject_cast<const record_table::RecordTable*>(t))
        return records->records()->source_count();
    return t->model()->rowCount();
}
inline QString held_text(const QTableView* t, int row, int col)
{
    if (const auto* records = qobject_cast<const record_table::RecordTable*>(t))
        return records->records()->source_text(records->records()->sorted_source_row(row), col);
    return cell_text(t, row, col);
}
// Whether the row filter leaves a held row shown.
inline bool held_row_shown(const QTableView* t, int row)
{
    if (const auto* records = qobject_cast<const record_table::RecordTable*>(t))
        return records->records()->view_row(records->records()->sorted_source_row(row)) >= 0;
    return !t->isRowHidden(row);
}

// Edits a shown cell as the user does: opens its editor, puts the value in
// (a line edit's text, an amount field's value, a combo's entry by its data
// or else its text) and commits it as Enter does. False when the cell opens
// no editor of these kinds.
inline bool edit_cell(QTableView* t, int row, int col, const QVariant& value)
{
    const QModelIndex index = t->model()->index(row, col);
    t->setCurrentIndex(index);
    t->edit(index);
    QWidget* editor = t->indexWidget(index);
    if (!editor)
        return false;
    if (auto* amount = qobject_cast<QDoubleSpinBox*>(editor)) {
        amount->setValue(value.toDouble());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(value.toString());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int at = combo->findData(value);
        combo->setCurrentIndex(at >= 0 ? at : combo->findText(value.toString()));
    } else {
        return false;
    }
    QAbstractItemDelegate* delegate = t->itemDelegateForIndex(index);
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// Ticks or clears a shown tick cell as Space on it does.
inline void tick_cell(QTableView* t, int row, int col, bool on)
{
    const QModelIndex index = t->model()->index(row, col);
    if ((index.data(Qt::CheckStateRole).toInt() == Qt::Checked) == on)
        return;
    t->setCurrentIndex(index);
    QTest::keyClick(t, Qt::Key_Space);
}

// Switches the live theme as the window does: the mode, and the application
// sheet every widget hears of; events are handled before it returns.
inline void switch_theme(const QString& mode)
{
    theme::set_theme_mode(mode);
    qApp->setStyleSheet(theme::get_stylesheet());
    QApplication::processEvents();
}

// For a look at a screen: with ACCTARSK_SHOTS_DIR set, `w` shown in the
// light and the dark theme is saved there as <name>_light.png and
// <name>_dark.png (the widgets re-style themselves on the switch); the light
// theme and an empty application sheet stay afterwards. Nothing without it.
// `restyle` runs after each switch, for a screen that paints its colours once.
inline void save_theme_shots(QWidget* w, const QString& name, const std::function<void()>& restyle = {})
{
    const QString dir = qEnvironmentVariable("ACCTARSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        switch_theme(mode);
        if (restyle)
            restyle();
        QApplication::processEvents();
        w->grab().save(QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(name, mode)));
    }
    theme::set_theme_mode(QStringLiteral("light"));
    qApp->setStyleSheet(QString());
    QApplication::processEvents();
}

// Shows a widget and waits until it is exposed, so focus and key events work.
inline void show_and_wait(QWidget* w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    (void)QTest::qWaitForWindowExposed(w);
}

// Turns the mouse wheel over the middle of `w` by `notches` (positive: away
// from the user, so a page scrolls up), as the window system delivers it: a
// spontaneous event, which also moves the focus to a widget that takes it by
// the wheel.
inline void turn_wheel(QWidget* w, int notches)
{
    const QPointF local = QRectF(w->rect()).center();
    QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // sendEvent would clear the mark; notify keeps it, as QTest's own input does.
    qApp->notify(w, &event);
}

// Runs what the event loop has queued so far (posted events, deferred
// deletes, timers already due) without letting time pass: for a check that
// something did NOT follow an action handled on this thread.
inline void drain_events()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The program's style sheet on the application for a scope, so widgets take
// the sizes they have on screen.
class AppStyleSheet {
public:
    explicit AppStyleSheet(const QString& sheet) { qApp->setStyleSheet(sheet); }
    ~AppStyleSheet() { qApp->setStyleSheet(QString()); }
    AppStyleSheet(const AppStyleSheet&) = delete;
    AppStyleSheet& operator=(const AppStyleSheet&) = delete;
};

// Every button of the row cells in `column` is whole where the table laid it
// out: inside its cell, as wide as its caption needs, clear of its neighbours.
inline void expect_whole_row_buttons(QTableWidget* table, int column)
{
    QCoreApplication::processEvents();
    for (int row = 0; row < table->rowCount(); ++row) {
        QWidget* cell = table->cellWidget(row, column);
        ASSERT_NE(cell, nullptr) << "row " << row;
        QList<QRect> taken;
        for (QPushButton* b : cell->findChildren<QPushButton*>()) {
            if (b->isHidden())
                continue;
            const std::string what = "row " + std::to_string(row) + " \"" + b->text().toStdString() + "\"";
            EXPECT_GE(b->width(), b->sizeHint().width()) << what;
            EXPECT_TRUE(cell->rect().contains(b->geometry())) << what;
            for (const QRect& other : taken)
                EXPECT_FALSE(other.intersects(b->geometry())) << what;
            taken << b->geometry();
        }
    }
}

// The same of a record table's painted row buttons.
inline void expect_whole_row_buttons(record_table::RecordTable* table, int column)
{
    QCoreApplication::processEvents();
    record_table::RowActions* actions = record_table::row_actions(table);
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->column(), column);
    for (int row = 0; row < table->row_count(); ++row) {
        const QRect cell = table->visualRect(table->model()->index(row, column));
        QList<QRect> taken;
        for (const QString& label : actions->labels(row)) {
            const QRect b = actions->button_rect(row, label);
            const std::string what = "row " + std::to_string(row) + " \"" + label.toStdString() + "\"";
            EXPECT_GE(b.width(), actions->button_width(label)) << what;
            EXPECT_TRUE(cell.contains(b)) << what;
            for (const QRect& other : taken)
                EXPECT_FALSE(other.intersects(b)) << what;
            taken << b;
        }
    }
}
