/*
 * Builds the parts that pages share: margins, header, tiles, filter bar, table and summary line.
 * Each helper makes its widgets under the given parent and most append them to the root layout, so
 * the order of calls is the order on screen. Qt's parent ownership frees the widgets, and the
 * returned pointers are only borrowed.
 */
#include "app/pages/common/page_frame.h"

#include "ui/kit/bento_widgets.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

namespace page_frame {

// Installs the layout on the page, which must not have one yet.
QVBoxLayout* root_layout(QWidget* page, int spacing)
{
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(24, 16, 24, 24);
    root->setSpacing(spacing);
    return root;
}

Header add_header(QWidget* page, QVBoxLayout* root, const QString& title, const QString& subtitle)
{
    Header h;
    h.title = new QLabel(title, page);
    h.title->setObjectName(QStringLiteral("page_title"));
    h.subtitle = new QLabel(subtitle, page);
    h.subtitle->setObjectName(QStringLiteral("page_subtitle"));
    h.subtitle->setWordWrap(true);
    root->addWidget(h.title);
    root->addWidget(h.subtitle);
    return h;
}

// Gives all tiles or none: if making one throws, the result is empty and the page goes on without
// the row.
QVector<bento::KPITile*> add_tiles(QWidget* page, QVBoxLayout* root, const QVector<TileSpec>& tiles)
{
    auto* holder = new QWidget(page);
    QVector<bento::KPITile*> made;
    try {
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        for (const TileSpec& spec : tiles) {
            auto* tile = new bento::KPITile(spec.label, spec.value, QString(), spec.status, holder);
            tile->setMaximumHeight(96);
            row->addWidget(tile, 1);
            made.append(tile);
        }
        root->addWidget(holder);
    } catch (...) {
        // The holder owns the tiles, so deleting it frees them and the pointers gathered so far
        // must go too.
        made.clear();
        delete holder;
    }
    return made;
}

Bar::Bar(QWidget* page, QVBoxLayout* root)
{
    card_ = new QFrame(page);
    card_->setObjectName(QStringLiteral("card"));
    row_ = new QHBoxLayout(card_);
    row_->setContentsMargins(10, 6, 10, 6);
    row_->setSpacing(8);
    root->addWidget(card_);
}

QLineEdit* Bar::add_filter(const QString& placeholder)
{
    auto* edit = new QLineEdit(card_);
    edit->setFixedHeight(BAR_HEIGHT);
    edit->setClearButtonEnabled(true);
    edit->setMinimumWidth(200);
    edit->setPlaceholderText(placeholder);
    // The buttons and combos have no stretch, so the filter takes the spare width.
    row_->addWidget(edit, 3);
    return edit;
}

QPushButton* Bar::add_button(const QString& text)
{
    auto* b = new QPushButton(text, card_);
    b->setFixedHeight(BAR_HEIGHT);
    row_->addWidget(b);
    return b;
}

QComboBox* Bar::add_combo()
{
    auto* combo = new QComboBox(card_);
    combo->setFixedHeight(BAR_HEIGHT);
    row_->addWidget(combo);
    return combo;
}

QLabel* add_summary(QWidget* page, QVBoxLayout* root)
{
    auto* summary = new QLabel(page);
    summary->setStyleSheet(QStringLiteral("color:%1; font-size:11px; padding:4px;")
                               .arg(theme::THEME().value(QStringLiteral("text_secondary"))));
    root->addWidget(summary);
    return summary;
}

void set_widths(QTableView* table, std::initializer_list<std::pair<int, int>> widths)
{
    for (const auto& [col, width] : widths)
        table->setColumnWidth(col, width);
}

QLabel* add_table(QWidget* page, QVBoxLayout* root, QTableView* table, const std::function<void()>& open)
{
    // An empty function leaves double-clicks unconnected. The page is the context object, so the
    // connection ends with it.
    if (open)
        QObject::connect(table, &QTableView::doubleClicked, page, [open] { open(); });
    root->addWidget(table, 1);
    return add_summary(page, root);
}

// Sets frame to the new widget and returns the layout inside it. The caller still has to place the
// frame in a layout of its own.
QBoxLayout* framed_box(QFrame*& frame, QWidget* parent, const QString& name, Qt::Orientation orientation,
                       const QMargins& margins, int spacing)
{
    frame = new QFrame(parent);
    frame->setObjectName(name);
    auto* box = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, frame);
    box->setContentsMargins(margins);
    box->setSpacing(spacing);
    return box;
}

QTableWidgetItem* text_item(const QString& text)
{
    // Turns a null string into an empty one, so the item always holds a real string.
    return new QTableWidgetItem(text.isNull() ? QStringLiteral("") : text);
}

void add_tiles(QWidget* page, QVBoxLayout* root, const QVector<TileSpec>& tiles,
               std::initializer_list<bento::KPITile**> into)
{
    const QVector<bento::KPITile*> made = add_tiles(page, root, tiles);
    // Fills every slot or none. After a failed build the list is empty, so the slots keep their
    // earlier values, and callers should start them at nullptr. Three specs with two slots also
    // fill nothing, though the three tiles are on the page.
    if (made.size() != qsizetype(into.size()))
        return;
    qsizetype i = 0;
    for (bento::KPITile** slot : into)
        *slot = made[i++];
}

} // namespace page_frame
