#pragma once
// The frame the society's list pages share: a title and subtitle, an optional
// row of count tiles, a card bar with the filter and the actions, the table
// and a summary line under it.

#include "app/pages/common/widgets_fwd.h"

#include <QMargins>
#include <QString>
#include <QVector>

#include <functional>
#include <initializer_list>
#include <utility>

class QBoxLayout;
class QTableView;
class QTableWidgetItem;
class QVBoxLayout;
class QWidget;
namespace bento {
class KPITile;
}

namespace page_frame {

// The height of the bar's filter and buttons.
inline constexpr int BAR_HEIGHT = 30;

// The page's outer layout, with the margins every list page uses.
QVBoxLayout* root_layout(QWidget* page, int spacing = 10);

struct Header {
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
};
Header add_header(QWidget* page, QVBoxLayout* root, const QString& title, const QString& subtitle);

struct TileSpec {
    QString label;
    QString value;
    QString status; // "", "good", "warn", ...
};
// One tile per spec, in a row; empty when the row could not be built (a page
// without tiles still works, and a half-built row is never shown).
QVector<bento::KPITile*> add_tiles(QWidget* page, QVBoxLayout* root, const QVector<TileSpec>& tiles);
// The same, each tile kept in its pointer in order; the pointers stay null
// when the row could not be built.
void add_tiles(QWidget* page, QVBoxLayout* root, const QVector<TileSpec>& tiles,
               std::initializer_list<bento::KPITile**> into);

// A card with a horizontal row: a filter first, then buttons.
class Bar {
public:
    Bar(QWidget* page, QVBoxLayout* root);
    QLineEdit* add_filter(const QString& placeholder);
    QPushButton* add_button(const QString& text);
    // A filter choice beside the text filter, at its natural width.
    QComboBox* add_combo();
    QFrame* card() const { return card_; }
    QHBoxLayout* row() const { return row_; }

private:
    QFrame* card_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};

// A frame named for the style sheet, holding a row (Qt::Horizontal) or a
// column with its own margins and spacing; returns that layout.
QBoxLayout* framed_box(QFrame*& frame, QWidget* parent, const QString& name, Qt::Orientation orientation,
                       const QMargins& margins, int spacing);

// The small grey line under the table.
QLabel* add_summary(QWidget* page, QVBoxLayout* root);

// Starting widths of the listed columns, e.g. {{COL_CREATED, 120}}: wide
// enough for a date; the user may still drag them.
void set_widths(QTableView* table, std::initializer_list<std::pair<int, int>> widths);

// Places the page's table (stretching) and the summary line under it; a
// double-click on a row calls `open` when given. Returns the summary line.
QLabel* add_table(QWidget* page, QVBoxLayout* root, QTableView* table, const std::function<void()>& open = {});

// A plain table cell; a null text becomes an empty one.
QTableWidgetItem* text_item(const QString& text);

// What a cell shows for nothing.
inline const QString DASH = QStringLiteral("\u2014");
// The text, or the dash when it is empty.
inline QString or_dash(const QString& text) { return text.isEmpty() ? DASH : text; }

} // namespace page_frame
