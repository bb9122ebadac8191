#include "ui/kit/table_utils.h"

#include "core/platform/date_format.h"
#include "ui/kit/record_table.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace table_utils {
namespace {

// About a screenful and a half: a column wide enough for the rows in view
// and the next page of them.
constexpr int REPORT_FIT_ROWS = 50;

bool holds(const QVariant& v, QMetaType::Type type) { return v.metaType().id() == type; }

// By the two sort keys when both are of `type`, else as any item compares.
template <class Less>
bool keys_less(const QTableWidgetItem& mine, const QTableWidgetItem& theirs, QMetaType::Type type, Less less)
{
    const QVariant a = mine.data(SORT_ROLE);
    const QVariant b = theirs.data(SORT_ROLE);
    if (holds(a, type) && holds(b, type))
        return less(a, b);
    return mine.QTableWidgetItem::operator<(theirs);
}

// A copy of the item, sort key included, of its own class.
template <class Item>
QTableWidgetItem* copy_of(const Item& item, Item* blank)
{
    *static_cast<QTableWidgetItem*>(blank) = item;
    return blank;
}

// Enabling sorting sorts at once by the header's indicator. Qt starts it at
// column 0 descending (every list would open with its first column reversed)
// or, on a table given its columns after it was made, at a column past the
// end (which a later column change could make real). Such a table keeps the
// order it was filled in until the user clicks a header; an indicator the
// screen set itself is kept.
void start_unsorted(QTableView* table)
{
    QHeaderView* h = table->horizontalHeader();
    if (table->isSortingEnabled())
        return;
    const int section = h->sortIndicatorSection();
    const bool qt_default = section == 0 && h->sortIndicatorOrder() == Qt::DescendingOrder;
    if (qt_default || section >= h->count())
        h->setSortIndicator(-1, Qt::AscendingOrder);
}

int row_count_of(const QTableView* table) { return table->model() ? table->model()->rowCount() : 0; }

// Whether the table holds any record, shown or filtered out: the hint says
// what to do when there are none, not that the filter found nothing.
bool holds_records(const QTableView* table)
{
    if (const auto* records = qobject_cast<const record_table::RecordTable*>(table))
        return records->records()->source_count() > 0;
    return row_count_of(table) > 0;
}

const QString EMPTY_HINT_NAME = QStringLiteral("table_empty_hint");

// Covers the table's viewport and shows its text centred while the table has
// no rows; clicks go through to the table.
class EmptyHint : public QLabel {
public:
    explicit EmptyHint(QTableView* table) : QLabel(table->viewport()), table_(table), viewport_(table->viewport())
    {
        setObjectName(EMPTY_HINT_NAME);
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        viewport_->installEventFilter(this);
        QAbstractItemModel* model = table->model();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &EmptyHint::follow);
        connect(model, &QAbstractItemModel::modelReset, this, &EmptyHint::follow);
        follow();
    }

    void follow()
    {
        setGeometry(viewport_->rect().adjusted(12, 0, -12, 0));
        setVisible(!holds_records(table_));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the viewport's events come here; the table itself may already
        // be half torn down when the last of them arrive.
        if (watched == viewport_ && event->type() == QEvent::Resize)
            follow();
        return false;
    }

private:
    QTableView* table_;
    QWidget* viewport_;
};

} // namespace

void set_empty_hint(QTableView* table, const QString& text)
{
    if (!table)
        return;
    QLabel* hint = empty_hint(table);
    if (!hint)
        hint = new EmptyHint(table);
    hint->setText(text);
}

QLabel* empty_hint(const QTableView* table)
{
    return table ? table->viewport()->findChild<QLabel*>(EMPTY_HINT_NAME, Qt::FindDirectChildrenOnly) : nullptr;
}

NumericTableItem::NumericTableItem(const QString& text, std::optional<double> value)
    : QTableWidgetItem(text)
{
    // NaN would break the ordering the sort relies on; it counts as no value.
    const double v = value && !std::isnan(*value) ? *value : 0.0;
    setData(SORT_ROLE, v);
}

bool NumericTableItem::operator<(const QTableWidgetItem& other) const
{
    return keys_less(*this, other, QMetaType::Double,
                     [](const QVariant& a, const QVariant& b) { return a.toDouble() < b.toDouble(); });
}

QTableWidgetItem* NumericTableItem::clone() const
{
    return copy_of(*this, new NumericTableItem(QString(), std::nullopt));
}

DateTableItem::DateTableItem(const QString& iso)
    : QTableWidgetItem(date_format::format_iso(iso))
{
    setData(SORT_ROLE, iso.isNull() ? QStringLiteral("") : iso);
}

bool DateTableItem::operator<(const QTableWidgetItem& other) const
{
    // Plain code-unit order: ISO text then orders by date, then by time.
    return keys_less(*this, other, QMetaType::QString,
                     [](const QVariant& a, const QVariant& b) { return a.toString() < b.toString(); });
}

QTableWidgetItem* DateTableItem::clone() const { return copy_of(*this, new DateTableItem(QString())); }

void make_sortable(QTableView* table)
{
    // Enabling sorting again would sort every row again.
    if (!table || table->isSortingEnabled())
        return;
    start_unsorted(table);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSectionsClickable(true);
}

void make_sortable_later(QTableView* table)
{
    if (!table)
        return;
    table->setSortingEnabled(false);
    start_unsorted(table);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSectionsClickable(true);
}

PopulatingGuard::PopulatingGuard(QTableWidget* table)
    : table_(table), was_sorting_(table && table->isSortingEnabled())
{
    if (!table_)
        return;
    table_->setSortingEnabled(false);
    // Only what this guard turned off is turned on again: a table inside a
    // window that paints nothing yet follows that window.
    paused_painting_ = table_->updatesEnabled();
    if (paused_painting_)
        table_->setUpdatesEnabled(false);
    QHeaderView* h = table_->horizontalHeader();
    for (int col = 0; col < h->count(); ++col) {
        if (h->sectionResizeMode(col) != QHeaderView::ResizeToContents)
            continue;
        fitted_columns_.append(col);
        h->setSectionResizeMode(col, QHeaderView::Interactive);
    }
}

PopulatingGuard::~PopulatingGuard()
{
    if (!table_)
        return;
    QHeaderView* h = table_->horizontalHeader();
    for (int col : std::as_const(fitted_columns_))
        if (col < h->count())
            h->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    table_->setSortingEnabled(was_sorting_);
    if (paused_painting_)
        table_->setUpdatesEnabled(true);
}

void apply_text_filter(QTableView* view, const QString& text)
{
    if (auto* records = qobject_cast<record_table::RecordTable*>(view)) {
        records->records()->set_filter(text);
        return;
    }
    auto* table = qobject_cast<QTableWidget*>(view);
    if (!table)
        return;
    const QString needle = text.trimmed().toLower();
    const int rows = table->rowCount();
    const int cols = table->columnCount();
    for (int r = 0; r < rows; ++r) {
        if (needle.isEmpty()) {
            table->setRowHidden(r, false);
            continue;
        }
        bool match = false;
        for (int c = 0; c < cols && !match; ++c) {
            if (const QTableWidgetItem* item = table->item(r, c))
                match = item->text().toLower().contains(needle);
        }
        table->setRowHidden(r, !match);
    }
}

void style_table(QTableView* table, const QList<int>& stretch_cols)
{
    if (!table)
        return;
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    start_unsorted(table);
    table->setSortingEnabled(true);
    table->verticalHeader()->setDefaultSectionSize(30);
    // The application's item padding makes rows too tall for these lists.
    table->setStyleSheet(QStringLiteral(
        "QTableView::item { padding: 2px 8px; }QHeaderView::section { padding: 4px 8px; }"));
    for (int col : stretch_cols) {
        if (col >= 0 && col < table->horizontalHeader()->count())
            table->horizontalHeader()->setSectionResizeMode(col, QHeaderView::Stretch);
    }
}

void fit_columns(QTableView* table, const QList<int>& cols)
{
    QHeaderView* h = table->horizontalHeader();
    h->setResizeContentsPrecision(REPORT_FIT_ROWS);
    for (int col : cols) {
        if (col >= 0 && col < h->count())
            h->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    }
}

void style_report_view(QTableView* table, const QList<int>& stretch_cols)
{
    table->setAlternatingRowColors(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->setShowGrid(false);
    // Fitting a column to all of a long report's rows costs more than the
    // rows themselves; the rows in view and the next few dozen decide.
    table->horizontalHeader()->setResizeContentsPrecision(REPORT_FIT_ROWS);
    for (int col = 0; col < table->horizontalHeader()->count(); ++col)
        table->horizontalHeader()->setSectionResizeMode(
            col, stretch_cols.contains(col) ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    // Unsorted from the start, while the table is empty: Qt's default
    // indicator taken away once rows are in makes the header measure every
    // fitted column over them again.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

QTableWidget* make_report_table(const QStringList& headers, const QList<int>& stretch_cols)
{
    auto* table = new QTableWidget;
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    style_report_view(table, stretch_cols);
    return table;
}

record_table::RecordTable* make_report_view(const QStringList& headers, const QList<int>& stretch_cols,
                                            QWidget* parent)
{
    auto* table = new record_table::RecordTable(headers, parent);
    style_report_view(table, stretch_cols);
    return table;
}

void fill_and_fit_once(QTableView* table, const std::function<void()>& fill)
{
    QHeaderView* h = table->horizontalHeader();
    QList<int> fitted;
    for (int col = 0; col < h->count(); ++col) {
        if (h->sectionResizeMode(col) != QHeaderView::ResizeToContents)
            continue;
        fitted.append(col);
        h->setSectionResizeMode(col, QHeaderView::Interactive);
    }
    fill();
    const int rows = std::min(row_count_of(table), REPORT_FIT_ROWS);
    const auto* records = qobject_cast<const record_table::RecordTable*>(table);
    for (int col : std::as_const(fitted)) {
        int width = h->sectionSizeHint(col);
        for (int r = 0; r < rows; ++r)
            width = std::max(width, table->sizeHintForIndex(table->model()->index(r, col)).width());
        // An amount further down may be wider than any on the first screen.
        if (records)
            for (int r : records->records()->extreme_rows(col))
                width = std::max(width, table->sizeHintForIndex(table->model()->index(r, col)).width());
        h->resizeSection(col, width);
    }
}

namespace {

const QString NAME_FITTER = QStringLiteral("table_name_column_fitter");

// The width of a Latin text in a font from the advances of its characters
// and the kerning of each pair beside each other, each shaped once. Exact
// for a font that kerns by pairs but for rounding; ligatures and contextual
// forms move it by less than the slack.
class NameWidthEstimate {
public:
    explicit NameWidthEstimate(const QFont& font) : fm_(font) { advances_.fill(-1); }

    // What a text may be wider than its estimate, at most.
    static qreal slack(qreal estimate) { return 2.0 + estimate / 50; }

    // None for a text with a character beyond Latin (other scripts shape
    // by more than pairs) or a control character.
    std::optional<qreal> operator()(const QString& text)
    {
        qreal sum = 0;
        char16_t before = 0;
        for (const QChar qc : text) {
            const char16_t c = qc.unicode();
            if (c < 0x20 || c >= LATIN_END)
                return std::nullopt;
            sum += advance(c);
            if (before)
                sum += kerning(before, c);
            before = c;
        }
        return sum;
    }

private:
    static constexpr char16_t LATIN_END = 0x250;

    qreal advance(char16_t c)
    {
        qreal& a = advances_[c];
        if (a < 0)
            a = fm_.horizontalAdvance(QString(QChar(c)));
        return a;
    }

    qreal kerning(char16_t a, char16_t b)
    {
        const quint32 key = (quint32(a) << 16) | b;
        if (const auto it = pairs_.constFind(key); it != pairs_.constEnd())
            return *it;
        const QChar both[] = {QChar(a), QChar(b)};
        const qreal k = fm_.horizontalAdvance(QString(both, 2)) - advance(a) - advance(b);
        pairs_.insert(key, k);
        return k;
    }

    QFontMetricsF fm_;
    std::array<qreal, LATIN_END> advances_;
    QHash<quint32, qreal> pairs_;
};

class NameColumnFitter : public QObject {
public:
    NameColumnFitter(QTableView* table, int column, int cap)
        : QObject(table), table_(table), viewport_(table->viewport()), column_(column), cap_(cap)
    {
        setObjectName(NAME_FITTER);
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
        viewport_->installEventFilter(this);
        // Many cells change in one fill: one measurement after it.
        later_.setSingleShot(true);
        later_.setInterval(0);
        connect(&later_, &QTimer::timeout, this, &NameColumnFitter::refit);
        QAbstractItemModel* model = table->model();
        const auto changed = [this] {
            measured_ = false;
            if (!later_.isActive())
                later_.start();
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        // The fitted columns settle after the fill; the spare width follows them.
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int) {
            if (logical != column_)
                later_.start();
        });
        later_.start();
    }

    void refit()
    {
        QHeaderView* h = table_->horizontalHeader();
        if (column_ >= h->count())
            return;
        if (!measured_)
            measure();
        int others = 0;
        for (int c = 0; c < h->count(); ++c)
            if (c != column_ && !h->isSectionHidden(c))
                others += h->sectionSize(c);
        const int spare = table_->viewport()->width() - others;
        const int width = std::max({content_, spare, h->minimumSectionSize()});
        if (h->sectionSize(column_) != width)
            h->resizeSection(column_, width);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The stored viewport, not table_->viewport(): the viewport still sends
        // events while the table around it is being destroyed.
        if (watched != viewport_)
            return false;
        if (event->type() == QEvent::Resize)
            later_.start();
        if (event->type() == QEvent::ToolTip)
            return show_cut_text(static_cast<QHelpEvent*>(event));
        return false;
    }

private:
    // The widest cell by its text, then the view's own size for that cell
    // (margins, the item's font), so the whole column costs one text
    // measurement for the few names that can be the widest: every name is
    // first estimated from the advances of its characters and pairs, which
    // the font's kerning makes exact but for rounding, and only names whose
    // estimate comes within a safe margin of the widest measured are shaped.
    void measure()
    {
        const QFontMetrics fm(table_->font());
        if (!widths_metrics_ || !(*widths_metrics_ == fm)) {
            widths_.clear();
            estimate_.emplace(table_->font());
        }
        widths_metrics_ = fm;
        const QAbstractItemModel* model = table_->model();
        int widest_row = -1;
        int widest = -1;
        // The first row of the widest text wins, as a scan in row order finds it.
        const auto consider = [&](int w, int r) {
            if (w > widest || (w == widest && r < widest_row)) {
                widest = w;
                widest_row = r;
            }
        };
        QHash<QString, int> widths;
        const auto exact = [&](const QString& text) {
            if (const auto seen = widths.constFind(text); seen != widths.constEnd())
                return *seen;
            const auto kept = widths_.constFind(text);
            const int w = kept != widths_.constEnd() ? *kept : fm.horizontalAdvance(text);
            widths.insert(text, w);
            return w;
        };
        struct Guess {
            qreal width;
            int row;
            QString text;
        };
        std::vector<Guess> guesses;
        guesses.reserve(size_t(model->rowCount()));
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex cell = model->index(r, column_);
            QString text = cell.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const QVariant font = cell.data(Qt::FontRole);
            if (font.isValid()) {
                consider(QFontMetrics(font.value<QFont>()).horizontalAdvance(text), r);
            } else if (const auto kept = widths_.constFind(text); kept != widths_.constEnd()) {
                widths.insert(text, *kept);
                consider(*kept, r);
            } else if (const std::optional<qreal> guess = (*estimate_)(text)) {
                guesses.push_back({*guess, r, std::move(text)});
            } else {
                consider(exact(text), r);
            }
        }
        std::sort(guesses.begin(), guesses.end(), [](const Guess& a, const Guess& b) {
            return a.width != b.width ? a.width > b.width : a.row < b.row;
        });
        for (const Guess& g : guesses) {
            if (g.width + NameWidthEstimate::slack(g.width) < widest)
                break;
            consider(exact(g.text), g.row);
        }
        int content = 0;
        if (widest_row >= 0)
            content = table_->sizeHintForIndex(table_->model()->index(widest_row, column_)).width();
        const QString header = table_->model()->headerData(column_, Qt::Horizontal).toString();
        content = std::max(content, table_->horizontalHeader()->fontMetrics().horizontalAdvance(header) + 24);
        content_ = std::min(content, cap_);
        measured_ = true;
        widths_ = std::move(widths);
    }

    // A name cut short by the column shows whole as the tooltip, unless the
    // cell has a tooltip of its own.
    bool show_cut_text(QHelpEvent* event)
    {
        const QModelIndex index = table_->indexAt(event->pos());
        if (!index.isValid() || index.column() != column_ || index.data(Qt::ToolTipRole).isValid())
            return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (table_->sizeHintForIndex(index).width() <= table_->columnWidth(column_))
            return false;
        QToolTip::showText(event->globalPos(), text, table_->viewport(), table_->visualRect(index));
        return true;
    }

    QTableView* table_;
    QWidget* viewport_;
    int column_;
    int cap_;
    int content_ = 0;
    bool measured_ = false;
    QTimer later_;
    // The width of each text shaped by the last measurement, in the font it
    // was measured in: a refresh, a sort or a filter shows mostly the same
    // names, and shaping them again costs more than reading them.
    QHash<QString, int> widths_;
    std::optional<QFontMetrics> widths_metrics_;
    std::optional<NameWidthEstimate> estimate_;
};

} // namespace

void fit_name_column(QTableView* table, int column, int cap)
{
    if (!table || column < 0 || column >= table->horizontalHeader()->count())
        return;
    if (auto* old = table->findChild<QObject*>(NAME_FITTER, Qt::FindDirectChildrenOnly))
        delete old;
    new NameColumnFitter(table, column, cap);
}

namespace {
QTableWidgetItem* styled(QTableWidgetItem* item, bool right, const QString& colour, bool bold)
{
    item->setTextAlignment(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    if (!colour.isEmpty())
        item->setForeground(QColor(colour));
    if (bold) {
        QFont f;
        f.setBold(true);
        item->setFont(f);
    }
    return item;
}
} // namespace

QTableWidgetItem* report_item(const QString& text, bool right, const QString& colour, bool bold)
{
    return styled(new QTableWidgetItem(text), right, colour, bold);
}

QTableWidgetItem* report_number_item(const QString& text, double value, const QString& colour, bool bold)
{
    return styled(new NumericTableItem(text, value), true, colour, bold);
}

QString chip_label(const QString& text, const QString& /*colour*/) { return text; }

} // namespace table_utils
