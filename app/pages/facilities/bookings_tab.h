#pragma once
// The Bookings tab of the Facilities Booking screen: a month calendar that
// highlights the days with a booking that is not cancelled, beside the
// chosen day's bookings (cancelled ones included). Cancelling keeps the row
// and frees its slot; deleting removes it.

#include <QWidget>

#include <functional>
#include <optional>

class BookingDialog;
struct BookingRecord;
class FacilitiesService;
class FacilitiesPage;
class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class BookingsTab : public QWidget {
    Q_OBJECT
public:
    enum Column { COL_FACILITY, COL_FLAT, COL_START, COL_END, COL_PURPOSE, COL_STATUS, COL_BOOKED_BY, COL_FEE,
                  COLUMN_COUNT };

    explicit BookingsTab(FacilitiesPage* page, QWidget* parent = nullptr);

    // Rebuilds the facility filter (every facility, active or not, keeping
    // the choice while it exists) and relists the day.
    void reload_facilities();
    // Relists the selected day.
    void refresh();
    // Redraws the busy days of the shown month.
    void highlight_calendar();
    // The calendar's selected day as "yyyy-MM-dd".
    QString selected_date_str() const;
    std::optional<qint64> selected_id() const;
    void update_permissions();

    QCalendarWidget* calendar() const { return calendar_; }
    QLabel* day_label() const { return day_label_; }
    QLineEdit* filter_edit() const { return filter_edit_; }
    QComboBox* facility_filter() const { return facility_filter_; }
    QPushButton* add_button() const { return add_btn_; }
    QPushButton* edit_button() const { return edit_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }
    QPushButton* delete_button() const { return del_btn_; }
    QTableWidget* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }

public Q_SLOTS:
    void on_add();
    void on_edit();
    void on_cancel();
    void on_delete();

private:
    void on_date_changed();
    void open_dialog(std::optional<qint64> booking_id);
    void after_save(const BookingDialog& dialog, bool is_add);
    // Cancel and Delete: the permission, then the selected booking as stored.
    void act_on_selected(const std::function<void(const FacilitiesService&, const BookingRecord&)>& act);
    void reload();

    FacilitiesPage* page_;
    QCalendarWidget* calendar_ = nullptr;
    QLabel* day_label_ = nullptr;
    QLineEdit* filter_edit_ = nullptr;
    QComboBox* facility_filter_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    QPushButton* del_btn_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
