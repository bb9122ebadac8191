#pragma once
// Tables that cost what is on screen: a view over a screen's own records,
// whose cells are worked out only when the view asks for them (the rows in
// view), never all at once. Reports and register lists with many rows use
// it instead of a QTableWidget filled row by row.
//
// A screen keeps its records (the report's rows, the service's list) and
// describes its columns as functions of one record:
//
//     table->show_rows(record_table::RowsOf(report.rows)
//                          .text([](const AgingRow& r) { return r.party; })
//                          .date([](const AgingRow& r) { return r.bill_date; })
//                          .money([](const AgingRow& r) { return r.pending; }));
//
// Amounts and counts sort by their value, dates by the ISO date, text as a
// QTableWidgetItem sorts it (case-sensitive code-unit order); the sort the
// user picked holds over later show_rows. The row filter keeps the rows in
// which some cell's text holds the filter text (trimmed, case ignored).
// Qt::UserRole of every cell of a row holds the row's key (its record id),
// table_utils::SORT_ROLE the cell's sort value, as on the kit's items.
//
// Cells can be edited in place without a widget per row: a tick column
// (`tick`), a column edited as its text (`edited`) or as an amount
// (`edited_amount`, through the kit's amount field, opened only while the
// cell is edited). Each hands the screen the record and the new value; the
// screen keeps the change (by the record's id) and the columns read it back.
// A table with such columns calls edit_in_place() once styled: a double
// click or typing starts editing, Tab moves on to the next editable cell.
// GUI thread only.

#include "core/country/money_text.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace record_table {

enum class Kind {
    text,   // sorts as text
    number, // sorts by value, right-aligned
    date,   // an ISO date shown in the user's format, sorts by the ISO text
};

// How a cell looks beyond its text: a colour name or "#rrggbb" for the text
// and the background (empty: the table's own), bold, a tooltip.
struct Look {
    QString colour;
    QString background;
    bool bold = false;
    QString tooltip;
};

// A colour as a Look takes it ("#rrggbb", "#aarrggbb" when see-through);
// empty for an invalid colour, so the table's own shows.
QString colour_text(const QColor& colour);

// The text the row filter looks for its needle in: a row's cell texts,
// joined and lower-cased. A screen with many records can make them
// beforehand (on a worker) for Rows::filter_texts.
QString filter_text(const QStringList& cells);

struct Column;

// Each column's records in sorted order both ways, as the table's sort
// puts them (ties in the records' order), worked out beforehand: a list of
// many records sorts on a worker and hands them to Rows::orders.
struct ColumnOrders {
    QVector<QVector<int>> up;
    QVector<QVector<int>> down;
};

// One column over the rows, each given by its index in the records.
struct Column {
    Kind kind = Kind::text;
    // text: the text; date: the ISO date; number: the text shown.
    std::function<QString(int)> text;
    // number: the value it sorts by.
    std::function<double(int)> value;
    // The cell's look; none: the row's look.
    std::function<Look(int)> look;
    // None: left for text and dates, right for numbers.
    std::optional<Qt::Alignment> align;
    // A date shown otherwise than in the user's date format (a local time);
    // it still sorts by the ISO text.
    std::function<QString(int)> shown = {};
    // Its cells open the view's editor (a delegate that saves the choice
    // itself); the others are read-only.
    bool editable = false;
    // Edited in place: takes the new value of a record's cell (Qt::EditRole,
    // or the tick as a bool); the cell is editable when it has one.
    std::function<void(int, const QVariant&)> set = {};
    // What the editor starts from; none: the text, or an amount's value.
    std::function<QVariant(int)> edit_value = {};
    // A tick column: whether the record is ticked.
    std::function<bool(int)> checked = {};
    // Edited as an amount, up to this much for the record (none: the amount
    // field's own maximum).
    bool amount = false;
    std::function<double(int)> amount_max = {};
};

// What a table shows: so many rows and their columns, with the row's key
// and whole-row look (total and heading lines). `keep` holds the records
// the functions read.
struct Rows {
    int count = 0;
    QVector<Column> columns;
    std::function<QVariant(int)> key;
    std::function<Look(int)> row_look;
    // A row whose record could not be read: it shows nothing. None: every
    // row has its record.
    std::function<bool(int)> blank;
    // Each record's filter_text over every column, made beforehand; none:
    // made from the cells on the first filter.
    std::shared_ptr<const QVector<QString>> filter_texts;
    // Every column's sorted orders, made beforehand; none (or not of these
    // records): sorted when asked.
    std::shared_ptr<const ColumnOrders> orders;
    std::shared_ptr<const void> keep;
};

// The records of `rows` in each column's order, both ways, as the table
// sorts them. Thread-safe when the column functions are (a worker's own
// Rows over records it reads).
ColumnOrders column_orders(const Rows& rows);

// What a table of `rows` shows in a cell of record `source` (its display
// text), and how a column's cells are aligned: for a copy of a table's rows
// printed off the GUI thread, as the table itself shows them.
QString shown_text(const Rows& rows, int source, int column);
Qt::Alignment shown_alignment(const Rows& rows, int column);

// Builds Rows over a list of records; each column function takes one record.
template <class R>
class RowsOf {
public:
    explicit RowsOf(QVector<R> records) : records_(std::make_shared<const QVector<R>>(std::move(records))) {}
    explicit RowsOf(std::shared_ptr<const QVector<R>> records) : records_(std::move(records)) {}

    // A text column. Every `look` is optional: a Look for every row, or a
    // function of the record giving its Look.
    template <class F, class L = std::nullptr_t>
    RowsOf& text(F f, L look = nullptr, std::optional<Qt::Alignment> align = std::nullopt)
    {
        return add(Kind::text, bind_text(f), {}, look, align);
    }
    // A date column of ISO dates.
    template <class F, class L = std::nullptr_t>
    RowsOf& date(F f, L look = nullptr)
    {
        return add(Kind::date, bind_text(f), {}, look, std::nullopt);
    }
    // A date (or time stamp) that sorts by its ISO text and shows as `shown`
    // gives it ("13-Jun-2026 10:15", "—").
    template <class F, class S, class L = std::nullptr_t>
    RowsOf& date_shown(F iso, S shown, L look = nullptr)
    {
        add(Kind::date, bind_text(iso), {}, look, std::nullopt);
        rows_.columns.last().shown = bind_text(shown);
        return *this;
    }
    // An amount: fmt_money of the value (blank for zero when asked).
    template <class F, class L = std::nullptr_t>
    RowsOf& money(F f, L look = nullptr, bool blank_zero = false)
    {
        const auto records = records_;
        auto text = [records, f, blank_zero](int i) {
            const double v = f(records->at(i));
            return blank_zero && v == 0.0 ? QString() : fmt_money(v);
        };
        return add(Kind::number, text, bind_value(f), look, std::nullopt);
    }
    // A number shown by its own text (a count, "18.0%", "500.00 Dr").
    template <class V, class T, class L = std::nullptr_t>
    RowsOf& number(V value, T shown, L look = nullptr)
    {
        return add(Kind::number, bind_text(shown), bind_value(value), look, std::nullopt);
    }
    // A number shown as fmt gives it from the value ("18.0%").
    template <class V, class Fmt, class L = std::nullptr_t>
    RowsOf& formatted(V value, Fmt fmt, L look = nullptr)
    {
        auto shown = [value, fmt](const R& r) { return QString(fmt(double(value(r)))); };
        return number(value, shown, look);
    }
    // A count shown as its digits.
    template <class V, class L = std::nullptr_t>
    RowsOf& count(V value, L look = nullptr)
    {
        auto shown = [value](const R& r) { return QString::number(qint64(value(r))); };
        return number(value, shown, look);
    }
    // The record's place in the list, from 1: it stays with its row when
    // the table is sorted.
    template <class L = std::nullptr_t>
    RowsOf& ordinal(L look = nullptr)
    {
        return add(Kind::number, [](int i) { return QString::number(i + 1); }, [](int i) { return double(i + 1); },
                   look, std::nullopt);
    }
    // The last column added opens the view's editor.
    RowsOf& editable()
    {
        if (!rows_.columns.isEmpty())
            rows_.columns.last().editable = true;
        return *this;
    }
    // A tick column: `checked(record)` its state; a click or Space calls
    // set(record, bool).
    template <class C, class S, class L = std::nullptr_t>
    RowsOf& tick(C checked, S set, L look = nullptr)
    {
        add(Kind::text, {}, {}, look, std::nullopt);
        const auto records = records_;
        take_edits(set, [](const QVariant& v) { return v.toBool(); })->checked = [records, checked](int i) {
            return bool(checked(records->at(i)));
        };
        return *this;
    }
    // The last column is edited as its text (a line edit, or the view's
    // delegate for the column): set(record, new value). `edit_value`, when
    // given, is what the editor starts from instead of the text.
    template <class S, class E = std::nullptr_t>
    RowsOf& edited(S set, E edit_value = nullptr)
    {
        Column* c = take_edits(set, [](const QVariant& v) { return v; });
        if (!c)
            return *this;
        const auto records = records_;
        if constexpr (!std::is_same_v<E, std::nullptr_t>)
            c->edit_value = [records, edit_value](int i) { return QVariant(edit_value(records->at(i))); };
        else
            c->edit_value = [text = c->text](int i) { return QVariant(text ? text(i) : QString()); };
        return *this;
    }
    // The last (amount) column is edited through the kit's amount field:
    // set(record, amount rounded to paise); `max(record)`, when given, caps it.
    template <class S, class M = std::nullptr_t>
    RowsOf& edited_amount(S set, M max = nullptr)
    {
        Column* c = take_edits(set, [](const QVariant& v) { return v.toDouble(); });
        if (!c)
            return *this;
        c->amount = true;
        const auto records = records_;
        if constexpr (!std::is_same_v<M, std::nullptr_t>)
            c->amount_max = [records, max](int i) { return double(max(records->at(i))); };
        return *this;
    }
    // The row's key (under Qt::UserRole): its record id.
    template <class F>
    RowsOf& key(F f)
    {
        const auto records = records_;
        rows_.key = [records, f](int i) { return QVariant::fromValue(f(records->at(i))); };
        return *this;
    }
    // The whole row's look (a cell's own look wins).
    template <class L>
    RowsOf& row_look(L look)
    {
        rows_.row_look = bind_look(look);
        return *this;
    }
    // The rows of the records for which f(record) is false show nothing
    // (records read as they are shown, that could not be read).
    template <class F>
    RowsOf& blank_unless(F f)
    {
        const auto records = records_;
        rows_.blank = [records, f](int i) { return !f(records->at(i)); };
        return *this;
    }

    // Each record's filter_text, in the records' order, made beforehand.
    RowsOf& filter_texts(std::shared_ptr<const QVector<QString>> texts)
    {
        rows_.filter_texts = std::move(texts);
        return *this;
    }
    // Every column's column_orders, made beforehand.
    RowsOf& orders(std::shared_ptr<const ColumnOrders> orders)
    {
        rows_.orders = std::move(orders);
        return *this;
    }

    const std::shared_ptr<const QVector<R>>& records() const { return records_; }

    operator Rows() const
    {
        Rows out = rows_;
        out.count = int(records_->size());
        out.keep = records_;
        return out;
    }

private:
    template <class F>
    std::function<QString(int)> bind_text(F f) const
    {
        const auto records = records_;
        return [records, f](int i) { return QString(f(records->at(i))); };
    }
    template <class F>
    std::function<double(int)> bind_value(F f) const
    {
        const auto records = records_;
        return [records, f](int i) { return double(f(records->at(i))); };
    }
    template <class L>
    std::function<Look(int)> bind_look(L look) const
    {
        if constexpr (std::is_same_v<L, std::nullptr_t>) {
            return {};
        } else if constexpr (std::is_same_v<L, Look>) {
            return [look](int) { return look; };
        } else {
            const auto records = records_;
            return [records, look](int i) { return Look(look(records->at(i))); };
        }
    }
    // The last column hands its edits to set(record, as(value)); null
    // without a column.
    template <class S, class As>
    Column* take_edits(S set, As as)
    {
        if (rows_.columns.isEmpty())
            return nullptr;
        const auto records = records_;
        Column& c = rows_.columns.last();
        c.set = [records, set, as](int i, const QVariant& v) { set(records->at(i), as(v)); };
        return &c;
    }
    template <class L>
    RowsOf& add(Kind kind, std::function<QString(int)> text, std::function<double(int)> value, L look,
                std::optional<Qt::Alignment> align)
    {
        rows_.columns.append(Column{kind, std::move(text), std::move(value), bind_look(look), align});
        return *this;
    }

    std::shared_ptr<const QVector<R>> records_;
    Rows rows_;
};

// The model behind a RecordTable: the rows in the order the sort gives,
// less those the filter leaves out.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordTableModel(const QStringList& headers, QObject* parent = nullptr);

    void set_headers(const QStringList& headers);
    // Shows new rows: the sort the user chose and the filter text still apply.
    void show_rows(Rows rows);
    void clear();
    // The records changed in place (the screen keeps them): every cell is
    // asked again; the order and the filter stay.
    void cells_changed();
    // Keeps only the rows holding `text` (trimmed, case ignored) in some
    // cell's text; empty shows every row.
    void set_filter(const QString& text);
    QString filter() const { return filter_; }
    // The filter reads only these columns' texts; none: every column.
    void set_filter_columns(QVector<int> columns);

    // The record index of a row as the table shows it; -1 for none.
    int source_row(int view_row) const;
    // The row the table shows a record on; -1 when filtered out.
    int view_row(int source_row) const;
    // The shown row of the record with this key; -1 for none.
    int view_row_of_key(const QVariant& key) const;
    // Every record, shown or not.
    int source_count() const { return rows_.count; }
    // The record at a place of the sorted order, the filter aside; -1 for none.
    int sorted_source_row(int place) const { return place >= 0 && place < order_.size() ? order_[place] : -1; }
    // What a cell shows, by record index (for exports and print-outs).
    QString source_text(int source_row, int column) const;
    // The rows shown, with the functions that make their cells.
    const Rows& rows() const { return rows_; }
    // The shown rows of a number column holding its largest and its most
    // negative value (the widest texts), none for other columns; for a
    // table that fits its columns to a few rows and must not cut amounts.
    QVector<int> extreme_rows(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit or a tick of a cell goes to its column's `set` with the record.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // A column's description; null past the columns.
    const Column* column(int column) const
    {
        return column >= 0 && column < rows_.columns.size() ? &rows_.columns[column] : nullptr;
    }
    // Whether a cell opens an editor (not a tick).
    bool edits(const QModelIndex& index) const;
    // column -1: the records' own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QVariant cell(int source, int column, int role, const Look* look) const;
    bool blank(int source) const { return rows_.blank && rows_.blank(source); }
    Look look_of(int source, int column) const;
    void rebuild_order();
    void rebuild_shown();
    bool row_matches(int source, const QString& needle) const;

    QStringList headers_;
    Rows rows_;
    QVector<int> order_; // every record, sorted
    QVector<int> shown_; // order_ less the filtered-out
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    QString filter_;
    QVector<int> filter_columns_;
    // Each row's cell texts, lower-cased and joined, made on the first filter.
    mutable QVector<QString> haystack_;
};

// The view: a QTableView over its own RecordTableModel.
class RecordTable : public QTableView {
    Q_OBJECT
public:
    explicit RecordTable(const QStringList& headers, QWidget* parent = nullptr);

    RecordTableModel* records() const { return model_; }
    // New rows; the current row stays on its record (by key; without keys,
    // on its place) while the record is still shown.
    void show_rows(Rows rows);
    void clear() { model_->clear(); }
    // Rows shown (after the filter).
    int row_count() const { return model_->rowCount(); }
    int column_count() const { return model_->columnCount(); }
    // The record index of the current row; none without one.
    std::optional<int> current_source_row() const;
    // The current row's key (Qt::UserRole); invalid without one.
    QVariant current_key() const;
    // The shown text of a cell, as the table shows it now.
    QString cell_text(int view_row, int column) const;
    // For a table with editable cells, after style_table: a double click,
    // a click on the selected cell or typing starts editing.
    void edit_in_place();

protected:
    // After edit_in_place(), Tab and Backtab go to the next (previous)
    // editable cell, past the last one out of the table.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

Q_SIGNALS:
    // A double click (or Enter) on a row: its record index.
    void row_activated(int source_row);

private:
    RecordTableModel* model_;
    bool edit_in_place_ = false;
};

} // namespace record_table

using record_table::RecordTable;
