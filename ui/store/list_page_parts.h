#pragma once
// The frame the store's list pages share: title, a toolbar row of key chips
// with the filter box and the refresh chip, the table and the status line.
// Each chip's key is bound on the page, so only the page on show answers it.

#include "core/platform/database.h"
#include "ui/store/store_widgets.h"

#include <QVector>

class QDialog;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace record_table {
class RecordTable;
}

namespace store {

struct KeyAction {
    QString key;     // "F2"
    QString label;   // "F2  New"
    QString tooltip; // "F2 — Add a new item"
    std::function<void()> slot;
    bool changes_data = true;
};

struct ListPageParts {
    QVBoxLayout* root = nullptr;
    QLineEdit* search = nullptr;
    record_table::RecordTable* table = nullptr;
    QLabel* status = nullptr;
    // In the order of the actions, for the permission state.
    QVector<QPushButton*> chips;
    QVector<QShortcut*> keys;
};

// Builds the frame on `page`. `stretch_column` fills the table's width;
// a double-click on a row runs `on_double_click`.
ListPageParts build_list_page(StorePage* page, const QString& title, const QVector<KeyAction>& actions,
                              const QString& placeholder, const QStringList& headers, int stretch_column,
                              const std::function<void()>& on_double_click);

// Enables the chips and keys of the actions that change data when `allowed`.
void enable_changes(const ListPageParts& parts, const QVector<KeyAction>& actions, bool allowed);

class StoreEngine;

// A store page on that frame, with its filter box, table and status line
// under the names the pages and their tests use. What changes data needs
// "edit_accounts".
class StoreListPage : public StorePage {
    Q_OBJECT
public:
    StoreListPage(StoreEngine& store_engine, QWidget* parent);

    record_table::RecordTable* table() const { return table_view; }
    QLineEdit* search() const { return search_edit; }
    QLabel* status() const { return status_; }
    // The id the current row carries; none without a current row.
    std::optional<qint64> selected_id() const;
    // The record selected for an action titled `title` that changes data,
    // read afresh by `read`; none after saying why: no permission, nothing
    // selected (`pick_hint`), or gone since the list was filled (`gone`).
    template <class Read>
    auto selected_record(const QString& title, const QString& pick_hint, const QString& gone, Read read)
        -> decltype(read(qint64{}))
    {
        const std::optional<qint64> id = id_for_change(title, pick_hint);
        if (!id)
            return std::nullopt;
        auto record = read(*id);
        if (!record)
            say_gone(title, gone);
        return record;
    }
    // The selected id for a change titled `title`; none after saying why.
    std::optional<qint64> id_for_change(const QString& title, const QString& pick_hint);
    void say_gone(const QString& title, const QString& gone);

    StoreEngine& se;

protected:
    void apply_permissions() override;
    // Lays the frame with the page's `actions_` (see build_list_page).
    void build_list(const QString& title, const QString& placeholder, const QStringList& headers, int stretch_column,
                    const std::function<void()>& on_double_click);

    QLineEdit* search_edit = nullptr;
    record_table::RecordTable* table_view = nullptr;
    QLabel* status_ = nullptr;
    QVector<KeyAction> actions_;
    ListPageParts parts_;
};

// A value in printf's %g form: 12, 2.5, 1234.57, 1.23457e+06.
QString general_number(double value);

// A number box with two decimals over [min, max].
QDoubleSpinBox* number_box(double max, double min = 0.0);

} // namespace store
