#pragma once
// A review table of the reconciliation pages: a read-only view over the rows
// an engine list returned, with a button in its last column. Rows live in a
// model and cells are made only when painted, so a refill of tens of
// thousands of lines costs a model reset instead of a widget per cell.
// Header clicks sort by each cell's value (dates by ISO text, amounts by
// number); a text filter over chosen columns hides the rows that miss it.

#include "core/platform/database.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

// What one column shows and sorts by.
struct ReviewColumn {
    enum Kind { Text, Date, Amount, Button };
    QString header;
    int width = 0; // 0 stretches
    Kind kind = Text;
    // Display text; for a date the ISO text (shown in the user's format).
    std::function<QString(const Row&)> text;
    // Sort value of an amount.
    std::function<double(const Row&)> value;
    QString tooltip; // of a button
};

class ReviewTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReviewTableModel(QVector<ReviewColumn> columns, QObject* parent = nullptr);

    void set_rows(QVector<Row> rows);
    const QVector<Row>& rows() const { return rows_; }
    const QVector<ReviewColumn>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<ReviewColumn> columns_;
    QVector<Row> rows_;
};

// Keeps the rows whose filter columns contain the needle (case ignored).
class ReviewFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void set_needle(const QString& needle, const QList<int>& columns);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString needle_;
    QList<int> columns_;
};

// Paints the last column's button and reports a click on it.
class ReviewButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The button's rectangle inside a cell: 6 px in from the left, 28 px high.
    static QRect button_rect(const QRect& cell, const QString& text, const QFontMetrics& fm);

Q_SIGNALS:
    void clicked(const QModelIndex& index);
};

class ReviewTable : public QTableView {
    Q_OBJECT
public:
    // Headers and widths as the review step gives them (0 stretches).
    ReviewTable(const QStringList& headers, const QList<int>& widths, QWidget* parent = nullptr);

    // What each column shows; the last one's button text is `button`.
    void set_columns(QVector<ReviewColumn> columns);
    // Replaces every row; a sort the user chose applies to the new rows.
    void set_rows(QVector<Row> rows);
    // The filter over the given columns (trimmed, case ignored; empty shows all).
    void set_filter(const QString& text, const QList<int>& columns);

    // Rows as shown (sorted and filtered) and all rows held.
    int rowCount() const;
    int total_rows() const;
    // The record behind a shown row.
    const Row& record(int view_row) const;
    // A shown cell's text as painted (dates in the display format).
    QString text(int view_row, int column) const;
    QString header_text(int column) const;
    // Shown rows selected, ascending in display order.
    QList<int> selected_rows() const;
    // Selects the given shown rows in one change.
    void select_rows(const QList<int>& view_rows);
    // Acts as a click on the button of a shown row.
    void click_button(int view_row);

    // Called with the record of the row whose button was pressed, and the
    // button's place on screen (for a menu).
    std::function<void(const Row&, const QPoint&)> on_button;

    ReviewTableModel* source() const { return model_; }
    ReviewFilterModel* proxy() const { return proxy_; }

private:
    QStringList headers_;
    ReviewTableModel* model_ = nullptr;
    ReviewFilterModel* proxy_ = nullptr;
    ReviewButtonDelegate* delegate_ = nullptr;
};
