#pragma once
// The Assets tab of the Asset Register: the assets with the state of each
// one's current contract, a category filter and "Show inactive". Deleting an
// asset that has contracts on record deactivates it instead.

#include <QWidget>

#include <optional>

class AssetDialog;
class AssetsPage;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class AssetsTab : public QWidget {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_CATEGORY, COL_MAKE_MODEL, COL_LOCATION, COL_STATUS, COL_AMC, COL_COST, COL_ACTIVE,
                  COLUMN_COUNT };

    explicit AssetsTab(AssetsPage* page, QWidget* parent = nullptr);

    // Rebuilds the category filter from the categories in use, then the table.
    void reload_categories();
    // Reloads the table for the chosen category and "Show inactive".
    void refresh();
    std::optional<qint64> selected_id() const;
    void update_permissions();

    QLineEdit* filter_edit() const { return filter_edit_; }
    QComboBox* category_filter() const { return category_filter_; }
    QPushButton* show_all_button() const { return show_all_; }
    QPushButton* add_button() const { return add_btn_; }
    QPushButton* edit_button() const { return edit_btn_; }
    QPushButton* delete_button() const { return delete_btn_; }
    QTableWidget* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }

public Q_SLOTS:
    void on_add();
    void on_edit();
    void on_delete();

private:
    void after_save(const AssetDialog& dialog);
    void reload();

    AssetsPage* page_;
    QLineEdit* filter_edit_ = nullptr;
    QComboBox* category_filter_ = nullptr;
    QPushButton* show_all_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
