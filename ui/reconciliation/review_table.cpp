#include "ui/reconciliation/review_table.h"

#include "core/platform/date_format.h"
#include "ui/kit/table_utils.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int BUTTON_ROLE = Qt::UserRole + 101;

} // namespace

ReviewTableModel::ReviewTableModel(QVector<ReviewColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

void ReviewTableModel::set_rows(QVector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ReviewTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ReviewTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ReviewTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    const ReviewColumn& c = columns_[index.column()];
    const Row& r = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        if (c.kind == ReviewColumn::Button || !c.text)
            return {};
        return c.kind == ReviewColumn::Date ? date_format::format_iso(c.text(r)) : c.text(r);
    case BUTTON_ROLE:
        return c.kind == ReviewColumn::Button && c.text ? c.text(r) : QString();
    case table_utils::SORT_ROLE:
        if (c.kind == ReviewColumn::Amount)
            return c.value ? c.value(r) : 0.0;
        if (c.kind == ReviewColumn::Button || !c.text)
            return QString();
        return c.text(r);
    case Qt::ToolTipRole:
        return c.kind == ReviewColumn::Button && !c.tooltip.isEmpty() ? QVariant(c.tooltip) : QVariant();
    case Qt::TextAlignmentRole:
        return c.kind == ReviewColumn::Amount ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                              : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ReviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_[section].header;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ReviewFilterModel::set_needle(const QString& needle, const QList<int>& columns)
{
    const QString n = needle.trimmed().toLower();
    if (n == needle_ && columns == columns_)
        return;
    needle_ = n;
    columns_ = columns;
    invalidateFilter();
}

bool ReviewFilterModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    if (needle_.isEmpty())
        return true;
    for (int c : columns_) {
        const QString t = sourceModel()->index(source_row, c, source_parent).data(Qt::DisplayRole).toString();
        if (t.contains(needle_, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool ReviewFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant a = left.data(table_utils::SORT_ROLE);
    const QVariant b = right.data(table_utils::SORT_ROLE);
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
        return a.toDouble() < b.toDouble();
    // ISO dates and texts in code-unit order.
    return a.toString() < b.toString();
}

QRect ReviewButtonDelegate::button_rect(const QRect& cell, const QString& text, const QFontMetrics& fm)
{
    const int w = fm.horizontalAdvance(text) + 24;
    const int h = std::min(28, cell.height() - 2);
    return {cell.left() + 6, cell.top() + (cell.height() - h) / 2, std::min(w, cell.width() - 12), h};
}

void ReviewButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(BUTTON_ROLE).toString();
    if (text.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's background and selection as usual, then the button.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, w);
    QStyleOptionButton b;
    b.rect = button_rect(option.rect, text, option.fontMetrics);
    b.text = text;
    b.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (option.state & QStyle::State_MouseOver && b.rect.contains(w ? w->mapFromGlobal(QCursor::pos()) : QPoint()))
        b.state |= QStyle::State_MouseOver;
    b.fontMetrics = option.fontMetrics;
    b.palette = option.palette;
    style->drawControl(QStyle::CE_PushButton, &b, painter, w);
}

bool ReviewButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    const QString text = index.data(BUTTON_ROLE).toString();
    if (!text.isEmpty() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton &&
            button_rect(option.rect, text, option.fontMetrics).contains(me->position().toPoint())) {
            Q_EMIT clicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

ReviewTable::ReviewTable(const QStringList& headers, const QList<int>& widths, QWidget* parent)
    : QTableView(parent), headers_(headers)
{
    QVector<ReviewColumn> plain;
    for (const QString& h : headers)
        plain.append(ReviewColumn{h, 0, ReviewColumn::Text, {}, {}, {}});
    model_ = new ReviewTableModel(plain, this);
    proxy_ = new ReviewFilterModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(table_utils::SORT_ROLE);
    proxy_->setDynamicSortFilter(true);
    setModel(proxy_);
    delegate_ = new ReviewButtonDelegate(this);
    setItemDelegateForColumn(int(headers.size()) - 1, delegate_);
    connect(delegate_, &ReviewButtonDelegate::clicked, this, [this](const QModelIndex& index) {
        const QRect cell = visualRect(index);
        const QRect b = ReviewButtonDelegate::button_rect(cell, index.data(BUTTON_ROLE).toString(), fontMetrics());
        const Row row = record(index.row());
        if (on_button)
            on_button(row, viewport()->mapToGlobal(b.bottomLeft()));
    });

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(32);
    setStyleSheet(QStringLiteral("QTableView::item { padding: 2px 8px; }QHeaderView::section { padding: 4px 8px; }"));
    QHeaderView* h = horizontalHeader();
    for (int i = 0; i < widths.size() && i < headers.size(); ++i) {
        if (widths[i] == 0) {
            h->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(i, QHeaderView::Interactive);
            setColumnWidth(i, widths[i]);
        }
    }
    // Service order until a header is clicked.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setSortIndicatorShown(true);
    h->setSectionsClickable(true);
    setSortingEnabled(true);
}

void ReviewTable::set_columns(QVector<ReviewColumn> columns)
{
    for (int i = 0; i < columns.size() && i < headers_.size(); ++i)
        columns[i].header = headers_[i];
    auto* fresh = new ReviewTableModel(std::move(columns), this);
    proxy_->setSourceModel(fresh);
    model_->deleteLater();
    model_ = fresh;
}

void ReviewTable::set_rows(QVector<Row> rows) { model_->set_rows(std::move(rows)); }

void ReviewTable::set_filter(const QString& text, const QList<int>& columns) { proxy_->set_needle(text, columns); }

int ReviewTable::rowCount() const { return proxy_->rowCount(); }

int ReviewTable::total_rows() const { return model_->rowCount(); }

const Row& ReviewTable::record(int view_row) const
{
    return model_->rows().at(proxy_->mapToSource(proxy_->index(view_row, 0)).row());
}

QString ReviewTable::text(int view_row, int column) const
{
    return proxy_->index(view_row, column).data(Qt::DisplayRole).toString();
}

QString ReviewTable::header_text(int column) const
{
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QList<int> ReviewTable::selected_rows() const
{
    QList<int> out;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        out.append(i.row());
    std::sort(out.begin(), out.end());
    return out;
}

void ReviewTable::select_rows(const QList<int>& view_rows)
{
    QItemSelection sel;
    const int last = proxy_->columnCount() - 1;
    // Neighbouring rows go in as one range, so selecting thousands stays cheap.
    QList<int> rows = view_rows;
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        sel.select(proxy_->index(rows[i], 0), proxy_->index(rows[j], last));
        i = j + 1;
    }
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ReviewTable::click_button(int view_row)
{
    Q_EMIT delegate_->clicked(proxy_->index(view_row, proxy_->columnCount() - 1));
}
