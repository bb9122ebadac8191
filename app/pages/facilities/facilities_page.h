#pragma once
// The Facilities Booking screen: the bookings tab (a calendar of busy days
// beside the chosen day's bookings) and the facilities tab (the master list
// of amenities), sharing one service. Fees are figures for the record only;
// nothing here posts a voucher.

#include "core/books/company_session.h"
#include "app/services/facilities/facilities_service.h"
#include "app/services/register/flats_service.h"
#include "app/pages/common/tabbed_page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QColor>
#include <QTime>

class BookingsTab;
class FacilitiesTab;

namespace facilities_ui {

// A stored "HH:MM" time, or def_h:def_m when it is empty or does not read.
QTime parse_time(const QString& hhmm, int def_h, int def_m);
// "CONFIRMED" reads "Confirmed".
QString status_label(const QString& status);
// The text colour of a booking status, from the live theme.
QColor status_colour(const QString& status);
// The forms' "HH:mm" time editor and their rupee amount box (0 to 1,00,00,000).
QTimeEdit* time_edit(QWidget* parent, const QTime& time);
QDoubleSpinBox* amount_box(QWidget* parent, double value);
// A month grid with grid lines and no week numbers, whose day cells keep
// plain padding (the application's roomy rule for list items would squeeze
// the numbers out) and show the chosen day in the accent colour. No border
// rule of its own, so the busy days' background still shows.
void style_calendar(QCalendarWidget* calendar);

} // namespace facilities_ui

class FacilitiesPage : public TabbedRegisterPage {
    Q_OBJECT
public:
    explicit FacilitiesPage(const CompanySession& session, QWidget* parent = nullptr);

    const FacilitiesService& service() const { return svc_; }
    const FlatsService& flats() const { return flats_; }
    FacilitiesTab* facilities_tab() const { return facilities_tab_; }
    BookingsTab* bookings_tab() const { return bookings_tab_; }

private:
    FacilitiesService svc_;
    FlatsService flats_;
    FacilitiesTab* facilities_tab_ = nullptr;
    BookingsTab* bookings_tab_ = nullptr;
};
