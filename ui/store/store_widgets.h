#pragma once
// What every store screen shares: the key chip of a toolbar, the read-only
// table cell, and the page base the store window drives.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidgetItem;
class QVBoxLayout;
namespace record_table {
class RecordTable;
}

namespace store {

// A compact button showing an action's key ("F2  New") or a symbol ("↻");
// clicked, it runs `slot` when one is given. Colours are taken from THEME now
// and kept. The key itself is bound by the page with a QShortcut.
QPushButton* chip_btn(const QString& label, const QString& tooltip = QString(),
                      const std::function<void()>& slot = {});

// A read-only cell showing text's plain form, left-aligned, or right-aligned
// for numbers. A right-aligned cell whose text reads as a number (thousands
// separators allowed) sorts by that number; the text shown is unchanged.
QTableWidgetItem* read_only_cell(const QVariant& text, bool right = false);

// A page's outer layout, at the store's margins with `spacing` between its
// parts, starting with the page's title when one is given; the title label;
// and a title row (the title, a stretch, then what the page adds) added to
// `root`.
QVBoxLayout* page_root(QWidget* page, int spacing, const QString& title = QString());
QLabel* page_title(const QString& text);
QHBoxLayout* title_row(QVBoxLayout* root, const QString& title);

// The id the table's current row carries as its key; none without a
// current row.
std::optional<qint64> current_id(const record_table::RecordTable* table);

// A sortable table of whole rows without row numbers: the first column
// takes the spare width, the others fit their texts (judged on the rows in
// view and a few dozen more), so dates and amounts are never cut.
record_table::RecordTable* fitted_table(const QStringList& headers);

// A page's status line: secondary text, 11 px, 4 px padding, shown as plain
// text (it may carry an error that quotes names from the data).
QLabel* new_status_line();

// Today for the store's date editors; tests fix it.
QDate store_today();
void set_store_clock(std::function<QDate()> clock); // empty: the real date again

// What the opener lets the store window's user do, and where its audit
// entries go.
struct StoreAccess {
    // Empty: everything is allowed on screen (the back end still checks).
    std::function<bool(const QString& permission)> can;
    // Called after a change has committed. Empty: nothing is recorded.
    std::function<void(const QWidget* page, const QString& action, const QString& entity_type,
                       std::optional<qint64> entity_id, const QString& summary)>
        audit;
};

// A store page: built once by the store window, refreshed each time it is
// shown. A page that changes data checks permissions in its handlers and sets
// its controls in apply_permissions.
class StorePage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Reloads the page from the store; may throw.
    virtual void refresh() {}

    // The window hands its access over once the page is built.
    void set_access(const StoreAccess& access);
    bool can(const QString& permission) const;
    void audit(const QString& action, const QString& entity_type, std::optional<qint64> entity_id = std::nullopt,
               const QString& summary = QString()) const;

    // The constructors' own first fill (and the refresh chip's): a failure
    // leaves the page as it is and shows its sentence in status_line (when
    // the page has one) and the log.
    void first_refresh();
    QLabel* status_label() const { return status_line; }

protected:
    // Enables or disables the controls that change data.
    virtual void apply_permissions() {}
    // Lays the page out; once, from open_page().
    virtual void build_page() {}
    // What each page's constructor does: lays the page out, sets the controls
    // by the permissions and fills it the first time.
    void open_page();

    // The page's status line, set by build_page.
    QLabel* status_line = nullptr;
    // Makes the status line, adds it to `root` and returns it.
    QLabel* add_status_line(QVBoxLayout* root);

private:
    StoreAccess access_;
};

// The store page that `w` is or lies on (dialogs find their page this way);
// none outside a store page.
const StorePage* store_page_of(const QWidget* w);

// True when the page of `w` lets its user do what `permission` governs;
// otherwise says so in an information box titled `title` and answers false.
bool allowed_or_say(QWidget* w, const QString& permission, const QString& title);

// The selected id for an action titled `title` that needs `permission`;
// none, after saying why, when the page of `w` does not allow it or nothing
// is selected (then `pick_hint` is shown).
std::optional<qint64> allowed_selection(QWidget* w, const QString& permission, const QString& title,
                                        const std::optional<qint64>& selected, const QString& pick_hint);

// A modal message box over `parent`, its text shown as plain text.
void store_message(QWidget* parent, int icon, const QString& title, const QString& text);
void store_info(QWidget* parent, const QString& title, const QString& text);
void store_warning(QWidget* parent, const QString& title, const QString& text);
void store_critical(QWidget* parent, const QString& title, const QString& text);

// Runs `action`; a failure shows its text in a critical box titled `title`.
// True when it ran through.
bool store_try(QWidget* parent, const QString& title, const std::function<void()>& action);

class StoreEngine;
class StoreSales;

// A store page that sells as well as reads the store.
class StoreSalesPage : public StorePage {
public:
    StoreSalesPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent)
        : StorePage(parent), ss(store_sales), se(store_engine)
    {
    }

    StoreSales& ss;
    StoreEngine& se;
};

} // namespace store
