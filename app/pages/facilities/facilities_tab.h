#pragma once
// The Facilities tab of the Facilities Booking screen: the master list of
// amenities with "Show inactive". Deleting a facility that has bookings on
// record deactivates it instead, so the booking history stays.

#include <QWidget>

#include <optional>

class FacilitiesPage;
class FacilityDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class FacilitiesTab : public QWidget {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_DESCRIPTION, COL_CAPACITY, COL_FEE, COL_DEPOSIT, COL_MAX_HOURS, COL_WINDOW,
                  COL_ACTIVE, COLUMN_COUNT };

    explicit FacilitiesTab(FacilitiesPage* page, QWidget* parent = nullptr);

    // Reloads the table and the summary.
    void refresh();
    std::optional<qint64> selected_id() const;
    void update_permissions();

    QLineEdit* filter_edit() const { return filter_edit_; }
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
    void open_dialog(std::optional<qint64> facility_id);
    void after_save(const FacilityDialog& dialog, bool is_add);
    void reload();

    FacilitiesPage* page_;
    QLineEdit* filter_edit_ = nullptr;
    QPushButton* show_all_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
