/*
 * Turns a list of records, described by functions of a record's index, into a sorted, filtered and
 * partly editable table. Two index lists carry the work: `order_` holds each record in sort order,
 * and `shown_` is `order_` less what the filter drops, so a view row is a place in `shown_` and
 * its value is the record's index. Cells are worked out when the view asks, by mapping the row to
 * a record and calling the column's functions. A new sort therefore rebuilds `order_` first and
 * `shown_` second, while a new filter rebuilds only `shown_`. Edits travel the other way, from the
 * delegate through setData to the column's `set`, and the cells are then read again.
 */
#include "ui/kit/record_table.h"

#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace record_table {
namespace {

// Joins the cell texts of a row for the filter: no typed text holds it.
constexpr QChar RECORD_TABLE_CELL_BREAK = u'\x1f';

// NaN compares false with everything, which breaks the strict ordering std::stable_sort depends
// on, so it counts as zero. Sorting, the edit and sort roles and extreme_rows share this rule and
// so agree on the value.
double sortable_value(double v) { return std::isnan(v) ? 0.0 : v; }

// Sorts `order` (the places 0..count-1) by the column, stably. With
// `reversed`, also gives the other way: the same runs of equal keys in the
// opposite order, each run keeping the records' order.
void sort_by_column(const Column& c, int count, Qt::SortOrder direction, QVector<int>& order, QVector<int>* reversed)
{
    // Descending swaps the arguments of `less` rather than reversing the result, so equal keys
    // keep the records' order in both directions.
    const bool up = direction == Qt::AscendingOrder;
    const auto sorted = [&](const auto& keys, auto less) {
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return up ? less(keys[a], keys[b]) : less(keys[b], keys[a]); });
        if (!reversed)
            return;
        reversed->clear();
        reversed->reserve(order.size());
        // Walks back from the end, one run of equal keys at a time. With keys 5, 3, 5, 3 the
        // ascending order is 1, 3, 0, 2; the run 0, 2 is copied first, then 1, 3, giving 0, 2, 1,
        // 3. A plain reversal would give 2, 0, 3, 1 and turn the ties round.
        for (qsizetype end = order.size(); end > 0;) {
            qsizetype begin = end - 1;
            while (begin > 0 && !less(keys[order[begin - 1]], keys[order[begin]]) &&
                   !less(keys[order[begin]], keys[order[begin - 1]]))
                --begin;
            for (qsizetype i = begin; i < end; ++i)
                reversed->append(order[i]);
            end = begin;
        }
    };
    // Only the sorted column's keys are worked out, once each.
    if (c.kind == Kind::number && c.value) {
        // The keys are indexed by record, not by place, since the comparison receives record
        // indices out of `order`. Working them out beforehand keeps the column's function from
        // running again on each comparison.
        QVector<double> keys(count);
        for (int i = 0; i < count; ++i)
            keys[i] = sortable_value(c.value(i));
        sorted(keys, [](double a, double b) { return a < b; });
        return;
    }
    // A column without text, such as a tick column, has nothing to sort by: the records keep the
    // order they came in, whichever direction was asked.
    if (!c.text) {
        if (reversed)
            *reversed = order;
        return;
    }
    QVector<QString> keys(count);
    for (int i = 0; i < count; ++i)
        keys[i] = c.text(i);
    sorted(keys, [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
}

Qt::Alignment default_alignment(Kind kind) { return kind == Kind::number ? Qt::AlignRight : Qt::AlignLeft; }

// Rows as the view holds them, by record, across a change of order or
// filter: the selection and the current row stay on their records.
class KeepPersistentRows {
public:
    // Must be built before the order or the filter changes, because it translates view rows to
    // records through the model's present `shown_`.
    KeepPersistentRows(RecordTableModel* model, const QModelIndexList& held) : model_(model), held_(held)
    {
        for (const QModelIndex& i : held_)
            sources_.append(model_->source_row(i.row()));
    }
    // Call it once `shown_` has been rebuilt. The result matches `held_` entry for entry, as
    // changePersistentIndexList requires; a record now filtered out gets an invalid index, which
    // ends its selection.
    QModelIndexList moved() const
    {
        QModelIndexList out;
        for (int k = 0; k < held_.size(); ++k) {
            const int row = model_->view_row(sources_[k]);
            out.append(row < 0 ? QModelIndex() : model_->index(row, held_[k].column()));
        }
        return out;
    }

private:
    RecordTableModel* model_;
    QModelIndexList held_;
    // The record behind each entry of `held_`, at the same position.
    QVector<int> sources_;
};

// Opens the kit's amount field on an amount cell while it is edited; any
// other editable cell gets the usual line edit.
class RecordTableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Column* c = amount_column(index);
        if (!c)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* edit = new AmountEdit(parent);
        // The header names the currency; the cell's height is the row's.
        edit->setPrefix(QString());
        // Lifts the height limits the field may have as a form control, so that it can shrink or
        // grow to the cell.
        edit->setMinimumHeight(0);
        edit->setMaximumHeight(QWIDGETSIZE_MAX);
        edit->setFrame(false);
        // The cast holds because amount_column has already found a RecordTableModel behind this
        // index.
        const auto* model = static_cast<const RecordTableModel*>(index.model());
        // The cap is asked for the record, not the view row, each time an editor opens. It is kept
        // between zero and the field's own maximum: a cap of -40 becomes 0.
        if (c->amount_max)
            edit->setMaximum(std::clamp(round2(c->amount_max(model->source_row(index.row()))), 0.0,
                                        AmountEdit::MAXIMUM));
        return edit;
    }
    // The whole cell: the item padding of the style sheet would leave the
    // editor a sliver of it.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // This test must stay the same as the one in createEditor and setModelData: it alone tells
        // that the editor is an AmountEdit, which the static_cast relies on.
        if (amount_column(index))
            static_cast<AmountEdit*>(editor)->setValue(index.data(Qt::EditRole).toDouble());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (!amount_column(index)) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        auto* edit = static_cast<AmountEdit*>(editor);
        // Text still being typed is turned into a value first; otherwise value() could return the
        // amount from before the typing.
        edit->interpretText();
        model->setData(index, round2(edit->value()), Qt::EditRole);
    }

private:
    // Null for a column not edited as an amount, and also when the index belongs to another kind
    // of model, such as a proxy; the standard editor then takes over.
    static const Column* amount_column(const QModelIndex& index)
    {
        const auto* model = qobject_cast<const RecordTableModel*>(index.model());
        const Column* c = model ? model->column(index.column()) : nullptr;
        return c && c->amount ? c : nullptr;
    }
};

} // namespace

// The break keeps a needle from matching across two cells: "Ab" and "12" become "ab", the break,
// "12", so "b1" finds nothing. Lower-casing here pairs with the lower-casing in set_filter; both
// must change together. Empty cells at the start add no break.
QString filter_text(const QStringList& cells)
{
    QString all;
    for (const QString& cell : cells) {
        if (!all.isEmpty())
            all += RECORD_TABLE_CELL_BREAK;
        all += cell;
    }
    return all.toLower();
}

ColumnOrders column_orders(const Rows& rows)
{
    ColumnOrders out;
    for (const Column& c : rows.columns) {
        // Each column is sorted once, and the descending list is derived from the ascending one.
        // Both lists are appended for every column, even one without a sort key, so their
        // positions match the column numbers that rebuild_order looks up.
        QVector<int> up(rows.count);
        std::iota(up.begin(), up.end(), 0);
        QVector<int> down;
        sort_by_column(c, rows.count, Qt::AscendingOrder, up, &down);
        out.up.append(std::move(up));
        out.down.append(std::move(down));
    }
    return out;
}

QString colour_text(const QColor& colour)
{
    if (!colour.isValid())
        return {};
    return colour.name(colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

RecordTableModel::RecordTableModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(headers)
{
}

void RecordTableModel::set_headers(const QStringList& headers)
{
    // A reset makes the views drop their selection and current cell, so unchanged headers must not
    // cause one.
    if (headers == headers_)
        return;
    beginResetModel();
    headers_ = headers;
    endResetModel();
}

// The new rows must be in place before the lists are rebuilt, and the old filter texts gone, since
// a new list of the same length would otherwise be matched against them. A sort column the new
// rows lack falls back to the records' own order.
void RecordTableModel::show_rows(Rows rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    haystack_.clear();
    if (sort_column_ >= rows_.columns.size())
        sort_column_ = -1;
    rebuild_order();
    rebuild_shown();
    endResetModel();
}

// Empty rows have no columns, so this also drops the sort column; the filter text stays.
void RecordTableModel::clear() { show_rows(Rows{}); }

void RecordTableModel::cells_changed()
{
    haystack_.clear();
    // Without a shown row or a header there is no valid corner cell to name in the signal.
    if (!shown_.isEmpty() && !headers_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(shown_.size()) - 1, int(headers_.size()) - 1));
}

// The text is normalised before it is compared, so " Acme " after "acme" does nothing. The change
// is announced as a layout change, not a reset, which lets the views keep selection and current
// row. The steps depend on their order: announce, note the records held, rebuild, move the
// indexes, announce the end.
void RecordTableModel::set_filter(const QString& text)
{
    const QString needle = text.trimmed().toLower();
    if (needle == filter_)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const KeepPersistentRows keep(this, before);
    filter_ = needle;
    rebuild_shown();
    changePersistentIndexList(before, keep.moved());
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RecordTableModel::set_filter_columns(QVector<int> columns)
{
    if (columns == filter_columns_)
        return;
    filter_columns_ = std::move(columns);
    haystack_.clear();
    // The same text again, over the new columns.
    const QString text = filter_;
    // Clearing the stored text gets past set_filter's check for an unchanged filter. With no
    // filter set, set_filter returns at once, which is right since every row is shown whatever the
    // columns.
    filter_.clear();
    set_filter(text);
}

// Any column past the described ones means no sort. There is no early return for an unchanged
// column, so without prepared orders a repeated call reads the keys again and picks up values
// edited since. The same order of steps as in set_filter applies.
void RecordTableModel::sort(int column, Qt::SortOrder order)
{
    if (column >= int(rows_.columns.size()))
        column = -1;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const KeepPersistentRows keep(this, before);
    sort_column_ = column;
    sort_order_ = order;
    rebuild_order();
    rebuild_shown();
    changePersistentIndexList(before, keep.moved());
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RecordTableModel::rebuild_order()
{
    if (sort_column_ >= 0 && rows_.orders) {
        const QVector<QVector<int>>& made =
            sort_order_ == Qt::AscendingOrder ? rows_.orders->up : rows_.orders->down;
        // A prepared list is taken only when it has one entry per record: a list of 480 against
        // 500 records is passed over and the column is sorted here.
        if (sort_column_ < made.size() && made[sort_column_].size() == rows_.count) {
            order_ = made[sort_column_];
            return;
        }
    }
    // Sorting starts from 0, 1, 2 and so on, not from the previous order; a stable sort over the
    // old order would leave ties as the last sorted column had them.
    order_.resize(rows_.count);
    std::iota(order_.begin(), order_.end(), 0);
    if (sort_column_ >= 0)
        sort_by_column(rows_.columns[sort_column_], rows_.count, sort_order_, order_, nullptr);
}

// Filters `order_` in sequence, so the shown rows are sorted without a sort of their own. An empty
// needle never reaches row_matches.
void RecordTableModel::rebuild_shown()
{
    if (filter_.isEmpty()) {
        shown_ = order_;
        return;
    }
    shown_.clear();
    for (int source : std::as_const(order_))
        if (row_matches(source, filter_))
            shown_.append(source);
}

bool RecordTableModel::row_matches(int source, const QString& needle) const
{
    // Prepared texts cover all columns, so they serve only while the filter is not limited to some
    // of them.
    if (rows_.filter_texts && filter_columns_.isEmpty() && rows_.filter_texts->size() == rows_.count)
        return rows_.filter_texts->at(source).contains(needle);
    // The size doubles as the sign that the texts are made: clearing `haystack_` is enough to have
    // them rebuilt at the next match. The first row tested builds the texts of every record. A
    // blank row yields an empty text here and so drops out under any filter.
    if (haystack_.size() != rows_.count) {
        haystack_.resize(rows_.count);
        QStringList cells;
        for (int i = 0; i < rows_.count; ++i) {
            cells.clear();
            for (int c = 0; c < rows_.columns.size(); ++c)
                if (filter_columns_.isEmpty() || filter_columns_.contains(c))
                    cells << source_text(i, c);
            haystack_[i] = filter_text(cells);
        }
    }
    return haystack_[source].contains(needle);
}

int RecordTableModel::source_row(int view_row) const
{
    return view_row >= 0 && view_row < shown_.size() ? shown_[view_row] : -1;
}

// The inverse of source_row. With `shown_` as 4, 1, 3, record 1 is on row 1 and record 2 gives -1.
int RecordTableModel::view_row(int source_row) const
{
    if (source_row < 0)
        return -1;
    // Unsorted and with nothing filtered out, row and record index are the same, which saves the
    // search below.
    if (shown_.size() == rows_.count && sort_column_ < 0)
        return source_row < shown_.size() ? source_row : -1;
    const auto at = std::find(shown_.cbegin(), shown_.cend(), source_row);
    return at == shown_.cend() ? -1 : int(at - shown_.cbegin());
}

// Searches the shown rows from the top, so the first of several rows with equal keys wins. An
// invalid key matches nothing, which keeps rows without a key from being taken for one another.
int RecordTableModel::view_row_of_key(const QVariant& key) const
{
    if (!rows_.key || !key.isValid())
        return -1;
    for (int row = 0; row < shown_.size(); ++row)
        if (rows_.key(shown_[row]) == key)
            return row;
    return -1;
}

QString shown_text(const Rows& rows, int source, int column)
{
    // The range checks come first because `blank` reads the record at this index.
    if (source < 0 || source >= rows.count || column < 0 || column >= rows.columns.size() ||
        (rows.blank && rows.blank(source)))
        return {};
    const Column& c = rows.columns[column];
    // `shown` takes precedence over the text, which remains the sort key.
    if (c.shown)
        return c.shown(source);
    if (!c.text)
        return {};
    return c.kind == Kind::date ? date_format::format_iso(c.text(source)) : c.text(source);
}

Qt::Alignment shown_alignment(const Rows& rows, int column)
{
    if (column < 0 || column >= rows.columns.size())
        return {};
    const Column& c = rows.columns[column];
    return c.align.value_or(default_alignment(c.kind));
}

QString RecordTableModel::source_text(int source_row, int column) const
{
    return shown_text(rows_, source_row, column);
}

// Gives view rows, not record indices. Values 5, -20, 12, 12 give rows 2 and 1: strict comparisons
// keep the first of equal values. When all values are equal, high and low are the same row and it
// is returned once.
QVector<int> RecordTableModel::extreme_rows(int column) const
{
    if (column < 0 || column >= rows_.columns.size() || shown_.isEmpty())
        return {};
    const Column& c = rows_.columns[column];
    if (c.kind != Kind::number || !c.value)
        return {};
    int high = 0;
    int low = 0;
    double high_value = sortable_value(c.value(shown_[0]));
    double low_value = high_value;
    for (int row = 1; row < shown_.size(); ++row) {
        const double v = sortable_value(c.value(shown_[row]));
        if (v > high_value)
            high_value = v, high = row;
        if (v < low_value)
            low_value = v, low = row;
    }
    return high == low ? QVector<int>{high} : QVector<int>{high, low};
}

int RecordTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headers_.size());
}

// The cell's look is laid over the row's field by field: a bold red row whose cell sets only a
// background stays bold and red there. Bold can be added by a cell but not taken away.
Look RecordTableModel::look_of(int source, int column) const
{
    Look look;
    if (rows_.row_look)
        look = rows_.row_look(source);
    if (column < rows_.columns.size() && rows_.columns[column].look) {
        const Look own = rows_.columns[column].look(source);
        if (!own.colour.isEmpty())
            look.colour = own.colour;
        if (!own.background.isEmpty())
            look.background = own.background;
        if (!own.tooltip.isEmpty())
            look.tooltip = own.tooltip;
        look.bold = look.bold || own.bold;
    }
    return look;
}

QVariant RecordTableModel::cell(int source, int column, int role, const Look* look) const
{
    // The column count comes from the headers, so a cell may lie past the described columns; it
    // then has no text, alignment or sort value.
    const bool has_column = column < rows_.columns.size();
    switch (role) {
    case Qt::DisplayRole:
        return source_text(source, column);
    case Qt::TextAlignmentRole: {
        if (!has_column)
            return {};
        return int(shown_alignment(rows_, column) | Qt::AlignVCenter);
    }
    case Qt::EditRole: {
        if (!has_column)
            return {};
        const Column& c = rows_.columns[column];
        if (c.edit_value)
            return c.edit_value(source);
        if (c.kind == Kind::number && c.value)
            return sortable_value(c.value(source));
        return source_text(source, column);
    }
    case Qt::CheckStateRole: {
        // An invalid value, unlike Qt::Unchecked, tells the view to draw no check box at all.
        if (!has_column || !rows_.columns[column].checked)
            return {};
        return rows_.columns[column].checked(source) ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::UserRole:
        return rows_.key ? rows_.key(source) : QVariant();
    case table_utils::SORT_ROLE: {
        if (!has_column)
            return {};
        const Column& c = rows_.columns[column];
        if (c.kind == Kind::number && c.value)
            return sortable_value(c.value(source));
        // The sort text of a date is its ISO text, not the displayed one.
        return c.text ? c.text(source) : QString();
    }
    default:
        break;
    }
    // The roles answered above return before this point, so asking for text, key or sort value
    // never runs the look functions.
    const Look own = look ? *look : look_of(source, column);
    switch (role) {
    case Qt::ForegroundRole:
        return own.colour.isEmpty() ? QVariant() : QVariant(QBrush(QColor(own.colour)));
    case Qt::BackgroundRole:
        return own.background.isEmpty() ? QVariant() : QVariant(QBrush(QColor(own.background)));
    case Qt::FontRole: {
        if (!own.bold)
            return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    case Qt::ToolTipRole:
        return own.tooltip.isEmpty() ? QVariant() : QVariant(own.tooltip);
    default:
        return {};
    }
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    const int source = index.isValid() ? source_row(index.row()) : -1;
    if (source < 0 || blank(source))
        return {};
    return cell(source, index.column(), role, nullptr);
}

void RecordTableModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    const int source = index.isValid() ? source_row(index.row()) : -1;
    if (source < 0 || blank(source)) {
        // The caller may hand over a span that still holds another cell's values, so each entry
        // has to be cleared, not left alone.
        for (QModelRoleData& d : roleDataSpan)
            d.clearData();
        return;
    }
    // The delegate asks for a cell's roles together: its look once.
    const Look look = look_of(source, index.column());
    for (QModelRoleData& d : roleDataSpan)
        d.setData(cell(source, index.column(), d.role(), &look));
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    // Numbers the rows as displayed, so the numbers stay put when the records are sorted.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

// Depends on the column alone, given a valid index; moveCursor relies on that when it tests only
// the first row. A tick column is excluded because it is toggled, not opened in an editor.
bool RecordTableModel::edits(const QModelIndex& index) const
{
    const Column* c = index.isValid() ? column(index.column()) : nullptr;
    return c && !c->checked && (c->editable || c->set);
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Column* c = column(index.column());
    // Without a `set` the tick is displayed but cannot be toggled.
    const bool tick = c && c->checked && c->set;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (edits(index) ? Qt::ItemIsEditable : Qt::NoItemFlags) |
           (tick ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int source = index.isValid() ? source_row(index.row()) : -1;
    const Column* c = source >= 0 ? column(index.column()) : nullptr;
    if (!c || !c->set)
        return false;
    // A tick column takes only check states and the others only edited values, so `set` never
    // receives the wrong kind of value.
    if (c->checked ? role != Qt::CheckStateRole : role != Qt::EditRole)
        return false;
    // Called from the view's event handling: a screen's failure is reported
    // as a guarded slot's is, never let out into the event loop.
    try {
        if (c->checked)
            c->set(source, value.toInt() == Qt::Checked);
        else
            c->set(source, value);
    } catch (...) {
        slot_guard::report(QObject::parent(), std::current_exception());
        return false;
    }
    // The row stays where it is; its cells (and the filter's text) may
    // read the change.
    haystack_.clear();
    // The whole row is announced, since other columns may be computed from the edited value. The
    // order is not rebuilt, so the row does not jump away while the user is editing it.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

RecordTable::RecordTable(const QStringList& headers, QWidget* parent)
    : QTableView(parent), model_(new RecordTableModel(headers, this))
{
    setModel(model_);
    setItemDelegate(new RecordTableDelegate(this));
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The signal carries the record's index, which the screen can use on its own list however
        // the table is sorted or filtered.
        const int source = model_->source_row(index.row());
        if (source >= 0)
            Q_EMIT row_activated(source);
    });
}

void RecordTable::show_rows(Rows rows)
{
    // The key has to be read before the model gets its new rows. After the reset this index serves
    // only for its row and column numbers.
    const QModelIndex current = currentIndex();
    const QVariant key = current.isValid() ? current.data(Qt::UserRole) : QVariant();
    model_->show_rows(std::move(rows));
    if (!current.isValid())
        return;
    // With a key, a record that is gone or filtered out leaves no current row, rather than putting
    // a different record in its place.
    const int row = key.isValid() ? model_->view_row_of_key(key)
                                  : (current.row() < model_->rowCount() ? current.row() : -1);
    if (row >= 0)
        setCurrentIndex(model_->index(row, current.column()));
}

std::optional<int> RecordTable::current_source_row() const
{
    const QModelIndex i = currentIndex();
    const int source = i.isValid() ? model_->source_row(i.row()) : -1;
    return source >= 0 ? std::optional<int>(source) : std::nullopt;
}

QVariant RecordTable::current_key() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? model_->index(i.row(), 0).data(Qt::UserRole) : QVariant();
}

QString RecordTable::cell_text(int view_row, int column) const
{
    return model_->source_text(model_->source_row(view_row), column);
}

void RecordTable::edit_in_place()
{
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The triggers alone would leave Tab stopping on read-only cells; moveCursor checks this flag
    // before it skips them.
    edit_in_place_ = true;
}

QModelIndex RecordTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int columns = horizontalHeader()->count();
    bool any_edited = false;
    // Row 0 stands for all rows. In an empty table its index is invalid, nothing counts as
    // editable, and the standard movement applies.
    for (int c = 0; c < columns && !any_edited; ++c)
        any_edited = model_->edits(model_->index(0, c));
    if (!edit_in_place_ || !any_edited || (action != MoveNext && action != MovePrevious))
        return QTableView::moveCursor(action, modifiers);
    // Cells in the order they are seen: rows down, columns as laid out.
    // Past the last one the focus leaves the table.
    const QModelIndex current = currentIndex();
    const int rows = model_->rowCount();
    const int cells = rows * columns;
    const int step = action == MoveNext ? 1 : -1;
    // Cells are numbered along the rows by visual position. With three columns, row 1 at visual
    // place 2 is 5, and Tab tries 6, the first cell of row 2. Without a current cell the start
    // lies just outside, so the first step lands on the first or the last cell.
    const int from = current.isValid() ? current.row() * columns + horizontalHeader()->visualIndex(current.column())
                                       : (step > 0 ? -1 : cells);
    for (int place = from + step; place >= 0 && place < cells; place += step) {
        // Users can drag columns about, so the visual place is turned back into the model's column
        // before the model is asked.
        const int column = horizontalHeader()->logicalIndex(place % columns);
        if (isColumnHidden(column) || isRowHidden(place / columns))
            continue;
        const QModelIndex candidate = model_->index(place / columns, column);
        if (model_->edits(candidate))
            return candidate;
    }
    return {};
}

} // namespace record_table
