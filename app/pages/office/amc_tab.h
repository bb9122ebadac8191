#pragma once
// The AMC contracts tab of the Asset Register: every maintenance contract
// coloured by its status, an asset filter, and the renewal banner with the
// company-wide count of contracts expiring soon and of assets whose cover has
// lapsed.

#include <QWidget>

#include <optional>

class AmcDialog;
class AssetsPage;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class AmcTab : public QWidget {
    Q_OBJECT
public:
    enum Column { COL_ASSET, COL_VENDOR, COL_REF, COL_START, COL_END, COL_COVERAGE, COL_COST, COL_STATUS,
                  COLUMN_COUNT };

    explicit AmcTab(AssetsPage* page, QWidget* parent = nullptr);

    // Rebuilds the asset filter (keeping the chosen asset while it exists),
    // then the table.
    void reload_assets();
    // Reloads the table, the banner and the summary.
    void refresh();
    std::optional<qint64> selected_id() const;
    void update_permissions();

    QLabel* watch_label() const { return watch_; }
    QLineEdit* filter_edit() const { return filter_edit_; }
    QComboBox* asset_filter() const { return asset_filter_; }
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
    void after_save(const AmcDialog& dialog);
    void reload();
    void after_change();

    AssetsPage* page_;
    QLabel* watch_ = nullptr;
    QLineEdit* filter_edit_ = nullptr;
    QComboBox* asset_filter_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
