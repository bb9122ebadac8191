#include "ui/kit/record_table_actions.h"

#include "ui/kit/slot_guard.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QToolTip>

namespace record_table {
namespace {

// Room left of the first button and right of the last.
constexpr int ROW_ACTIONS_MARGIN = 6;

} // namespace

RowActions::RowActions(RecordTable* table, int column, QVector<RowAction> actions, const QString& style, int spacing,
                       int button_height)
    : QStyledItemDelegate(table), table_(table), viewport_(table->viewport()), column_(column),
      actions_(std::move(actions)), spacing_(spacing), height_(button_height)
{
    for (const RowAction& a : std::as_const(actions_)) {
        auto* look = new QPushButton(table);
        look->setObjectName(QStringLiteral("row_action_look"));
        look->hide();
        look->setFocusPolicy(Qt::NoFocus);
        const QString sheet = a.style.isEmpty() ? style : a.style;
        if (!sheet.isEmpty())
            look->setStyleSheet(sheet);
        look->setText(a.label);
        // The sheets of the page it lands on change its size.
        look->installEventFilter(this);
        looks_.append(look);
    }
    table->setItemDelegateForColumn(column, this);
    table->setMouseTracking(true);
    table->viewport()->setMouseTracking(true);
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    fit_column();
}

int RowActions::width_of(int action) const
{
    // As a button of that caption lays itself out, with the sheets above it
    // as they are now (a hidden button's own size hint is not worked out
    // again when a page's sheet changes).
    QPushButton* look = looks_[action];
    look->ensurePolished();
    QStyleOptionButton opt;
    opt.initFrom(look);
    opt.text = look->text();
    const QSize text = look->fontMetrics().size(Qt::TextShowMnemonic, opt.text);
    return look->style()->sizeFromContents(QStyle::CT_PushButton, &opt, text, look).width();
}

int RowActions::button_width(const QString& label) const
{
    for (int i = 0; i < actions_.size(); ++i)
        if (actions_[i].label == label)
            return width_of(i);
    return 0;
}

int RowActions::needed_width() const
{
    int need = 2 * ROW_ACTIONS_MARGIN + 1; // and the grid line
    for (int i = 0; i < actions_.size(); ++i)
        need += width_of(i) + (i > 0 ? spacing_ : 0);
    return need;
}

void RowActions::fit_column()
{
    const int need = needed_width();
    if (table_->columnWidth(column_) < need)
        table_->setColumnWidth(column_, need);
}

QVector<RowActions::Placed> RowActions::place(const QRect& cell, int source_row) const
{
    QVector<Placed> out;
    if (source_row < 0)
        return out;
    const int h = std::min(height_, cell.height() - 2);
    const int y = cell.top() + (cell.height() - h) / 2;
    int x = cell.left() + ROW_ACTIONS_MARGIN;
    for (int i = 0; i < actions_.size(); ++i) {
        if (actions_[i].shown && !actions_[i].shown(source_row))
            continue;
        const int w = width_of(i);
        out.append({i, QRect(x, y, w, h)});
        x += w + spacing_;
    }
    return out;
}

int RowActions::action_at(const QModelIndex& index, const QPoint& at) const
{
    if (!index.isValid() || index.column() != column_)
        return -1;
    for (const Placed& p : place(table_->visualRect(index), table_->records()->source_row(index.row())))
        if (p.rect.contains(at))
            return p.action;
    return -1;
}

bool RowActions::allowed(int source_row, int action) const
{
    const RowAction& a = actions_[action];
    return table_->isEnabled() && a.run && (!a.enabled || a.enabled(source_row));
}

void RowActions::run(int source_row, int action, const QRect& button)
{
    // The action may refill the table: nothing of the old rows is read after.
    // A failure is reported over the table, as a guarded slot's is.
    try {
        actions_[action].run(source_row, table_->viewport()->mapToGlobal(button.bottomLeft()));
    } catch (...) {
        slot_guard::report(table_, std::current_exception());
    }
}

QStringList RowActions::labels(int view_row) const
{
    QStringList out;
    const int source = table_->records()->source_row(view_row);
    for (const Placed& p : place(QRect(0, 0, 10000, height_ + 2), source))
        out << actions_[p.action].label;
    return out;
}

QRect RowActions::button_rect(int view_row, const QString& label) const
{
    const QModelIndex index = table_->model()->index(view_row, column_);
    for (const Placed& p : place(table_->visualRect(index), table_->records()->source_row(view_row)))
        if (actions_[p.action].label == label)
            return p.rect;
    return {};
}

bool RowActions::enabled(int view_row, const QString& label) const
{
    const int source = table_->records()->source_row(view_row);
    for (const Placed& p : place(QRect(0, 0, 10000, height_ + 2), source))
        if (actions_[p.action].label == label)
            return allowed(source, p.action);
    return false;
}

bool RowActions::press(int view_row, const QString& label)
{
    const int source = table_->records()->source_row(view_row);
    for (const Placed& p : place(table_->visualRect(table_->model()->index(view_row, column_)), source)) {
        if (actions_[p.action].label != label)
            continue;
        if (!allowed(source, p.action))
            return false;
        run(source, p.action, p.rect);
        return true;
    }
    return false;
}

void RowActions::refresh() { table_->viewport()->update(); }

void RowActions::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cell's background and selection as any cell's, then the buttons.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* view = option.widget;
    QStyle* view_style = view ? view->style() : QApplication::style();
    view_style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

    const int source = table_->records()->source_row(index.row());
    const bool view_enabled = option.state & QStyle::State_Enabled;
    for (const Placed& p : place(option.rect, source)) {
        QPushButton* look = looks_[p.action];
        QStyleOptionButton b;
        b.initFrom(look);
        b.styleObject = nullptr; // no hover animation kept on the hidden button
        b.rect = p.rect;
        b.text = look->text();
        b.state = QStyle::State_Raised | (option.state & QStyle::State_Active);
        const bool may = view_enabled && allowed(source, p.action);
        if (may)
            b.state |= QStyle::State_Enabled;
        const bool hover = may && index == hovered_ && p.action == hovered_action_;
        if (hover)
            b.state |= QStyle::State_MouseOver;
        if (hover && index == pressed_ && p.action == pressed_action_)
            b.state |= QStyle::State_Sunken;
        painter->save();
        painter->setFont(look->font());
        b.fontMetrics = QFontMetrics(look->font());
        look->style()->drawControl(QStyle::CE_PushButton, &b, painter, look);
        painter->restore();
    }
}

QSize RowActions::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {std::max(base.width(), needed_width()), std::max(base.height(), height_ + 2)};
}

void RowActions::set_hover(const QModelIndex& index, int action)
{
    if (index == hovered_ && action == hovered_action_)
        return;
    const QModelIndex old = hovered_;
    hovered_ = action >= 0 ? QPersistentModelIndex(index) : QPersistentModelIndex();
    hovered_action_ = action;
    if (old.isValid())
        table_->viewport()->update(table_->visualRect(old));
    if (hovered_.isValid())
        table_->viewport()->update(table_->visualRect(hovered_));
}

bool RowActions::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint at = me->position().toPoint();
    const int source = table_->records()->source_row(index.row());
    int action = -1;
    QRect button;
    for (const Placed& p : place(option.rect, source))
        if (p.rect.contains(at))
            action = p.action, button = p.rect;
    if (action < 0 || me->button() != Qt::LeftButton) {
        pressed_ = QPersistentModelIndex();
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    // A press on a button is the button's, not the row's: the selection stays.
    if (type != QEvent::MouseButtonRelease) {
        pressed_ = index;
        pressed_action_ = action;
        table_->viewport()->update(option.rect);
        return true;
    }
    const bool click = index == pressed_ && action == pressed_action_;
    pressed_ = QPersistentModelIndex();
    table_->viewport()->update(option.rect);
    if (click && allowed(source, action))
        run(source, action, button);
    return true;
}

bool RowActions::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                           const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        const int action = action_at(index, event->pos());
        if (action >= 0 && !actions_[action].tooltip.isEmpty()) {
            QToolTip::showText(event->globalPos(), actions_[action].tooltip, view, option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void RowActions::keyboard_press(const QModelIndex& index)
{
    const int source = table_->records()->source_row(index.row());
    const QRect cell = table_->visualRect(index);
    const QVector<Placed> placed = place(cell, source);
    if (placed.size() == 1) {
        if (allowed(source, placed[0].action))
            run(source, placed[0].action, placed[0].rect);
        return;
    }
    if (placed.isEmpty())
        return;
    // Several buttons: the keys offer them all in a menu under the cell.
    auto* menu = new QMenu(table_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Placed& p : placed) {
        QAction* item = menu->addAction(actions_[p.action].label);
        item->setEnabled(allowed(source, p.action));
        const int action = p.action;
        const QRect rect = p.rect;
        connect(item, &QAction::triggered, this, [this, source, action, rect] {
            if (source < table_->records()->source_count() && allowed(source, action))
                run(source, action, rect);
        });
    }
    menu->popup(table_->viewport()->mapToGlobal(cell.bottomLeft()));
}

bool RowActions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport_) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = table_->indexAt(at);
            set_hover(index, action_at(index, at));
        } else if (event->type() == QEvent::Leave) {
            set_hover({}, -1);
        }
        return false;
    }
    const bool restyled = event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
                          (event->type() == QEvent::Show && watched == table_);
    if (restyled && (watched == table_ || looks_.contains(qobject_cast<QPushButton*>(watched)))) {
        fit_column();
        return false;
    }
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = table_->currentIndex();
        const bool press_key =
            key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (press_key && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && current.isValid() &&
            current.column() == column_) {
            keyboard_press(current);
            return true;
        }
    }
    return false;
}

RowActions* row_actions(const RecordTable* table)
{
    return table ? table->findChild<RowActions*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool press_row_action(RecordTable* table, int view_row, const QString& label)
{
    RowActions* actions = row_actions(table);
    return actions && actions->press(view_row, label);
}

} // namespace record_table
