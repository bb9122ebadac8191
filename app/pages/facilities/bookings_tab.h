#pragma once
// The Bookings tab of the Facilities Booking screen: a month calendar that
// highlights the days with a booking that is not cancelled, beside the
// chosen day's bookings (cancelled ones included). Cancelling keeps the row
// and frees its slot; deleting removes it.

#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <functional>
#include <optional>

class BookingDialog;
struct BookingRecord;
class FacilitiesService;
class FacilitiesPage;

class BookingsTab : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_FACILITY, COL_FLAT, COL_START, COL_END, COL_PURPOSE, COL_STATUS, COL_BOOKED_BY, COL_FEE,
                  COLUMN_COUNT };

    explicit BookingsTab(FacilitiesPage* page, QWidget* parent = nullptr);

    // Rebuilds the facility filter (every facility, active or not, keeping
    // the choice while it exists) and relists the day.
    void reload_facilities();
    // Redraws the busy days of the shown month.
    void highlight_calendar();
    // The calendar's selected day as "yyyy-MM-dd".
    QString selected_date_str() const;

    QCalendarWidget* calendar() const { return calendar_; }
    QLabel* day_label() const { return day_label_; }
    QComboBox* facility_filter() const { return facility_filter_; }
    QPushButton* cancel_button() const { return cancel_btn_; }

public Q_SLOTS:
    void on_add() override;
    void on_cancel();

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;
    void after_change() override;

private:
    void on_date_changed();
    // Shows the day of the booking just saved.
    void show_day_of(qint64 booking_id);

    FacilitiesPage* page_;
    QCalendarWidget* calendar_ = nullptr;
    QLabel* day_label_ = nullptr;
    QComboBox* facility_filter_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
};
