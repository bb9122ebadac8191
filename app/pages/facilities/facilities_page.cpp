/*
 * Assembles the facilities screen from its two tabs and supplies the helpers for times, amounts,
 * status colours and calendar styling that its forms and lists use. The page holds the facilities
 * and flats services, both made from the same session, and the bookings tab reaches them through
 * its page pointer.
 */
#include "app/pages/facilities/facilities_page.h"

#include "app/pages/facilities/bookings_tab.h"
#include "app/pages/facilities/facilities_tab.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/auth.h"
#include "core/books/account_tree.h"
#include "ui/kit/theme.h"

#include <QCalendarWidget>
#include <QDoubleSpinBox>
#include <QTimeEdit>
#include <QTabWidget>

namespace facilities_ui {

// Falls back to the given default when the text is empty or not a valid time: "18:30" gives 18:30,
// while "25:00" with defaults 10 and 0 gives 10:00.
QTime parse_time(const QString& hhmm, int def_h, int def_m)
{
    if (!hhmm.isEmpty()) {
        const QTime t = QTime::fromString(hhmm, QStringLiteral("HH:mm"));
        if (t.isValid())
            return t;
    }
    return QTime(def_h, def_m);
}

QString status_label(const QString& status) { return register_ui::title_case(status); }

QColor status_colour(const QString& status)
{
    // Takes the theme's colour, or the fixed one when the theme has no value for the key.
    const auto colour = [](const char* key, const char* fallback) {
        const QString value = theme::THEME().value(QString::fromLatin1(key));
        return QColor(value.isEmpty() ? QString::fromLatin1(fallback) : value);
    };
    const QString s = status.toUpper();
    if (s == facilities::BOOKING_CANCELLED)
        return colour("text_secondary", "#64748B");
    if (s == facilities::BOOKING_PENDING)
        return colour("warning", "#b8860b");
    // Reached by every status that is neither cancelled nor pending, unknown codes included.
    return colour("success", "#2e7d32");
}

QTimeEdit* time_edit(QWidget* parent, const QTime& time)
{
    auto* e = new QTimeEdit(time, parent);
    e->setDisplayFormat(QStringLiteral("HH:mm"));
    e->setFixedHeight(register_ui::INPUT_HEIGHT);
    e->setMinimumWidth(90);
    return e;
}

QDoubleSpinBox* amount_box(QWidget* parent, double value)
{
    QDoubleSpinBox* box = register_ui::rupee_box(parent, value);
    box->setRange(0, 10000000);
    // Set again after the range, because a spin box clamps a value to the limits in force at the
    // time. Here those are 0 and 10000000.
    box->setValue(value);
    return box;
}

void style_calendar(QCalendarWidget* calendar)
{
    // Clearing the padding and minimum height of the cells lets all the weeks fit where a caller
    // fixes the calendar's height, as the booking form does.
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setStyleSheet(QStringLiteral("QAbstractItemView { selection-background-color: %1; selection-color: %2; }"
                                           "QAbstractItemView::item { padding: 0; margin: 0; min-height: 0; }")
                                .arg(theme::THEME().value(QStringLiteral("accent")),
                                     theme::THEME().value(QStringLiteral("btn_primary_text"))));
}

} // namespace facilities_ui

FacilitiesPage::FacilitiesPage(const CompanySession& session, QWidget* parent)
    : TabbedRegisterPage(
          session, auth::EDIT_FACILITIES, QStringLiteral("Facilities Booking"),
          QStringLiteral("Shared society amenities and their booking register. The calendar highlights days with "
                         "bookings; clash detection blocks double-booking a facility for overlapping times."),
          parent),
      svc_(session), flats_(session)
{
    // The facilities tab is built first (the bookings tab lists its
    // facilities), but the screen opens on the bookings.
    facilities_tab_ = new FacilitiesTab(this);
    // This constructor already queries the service through the page, so svc_ has to be initialised
    // before the body runs.
    bookings_tab_ = new BookingsTab(this);
    tabs()->addTab(bookings_tab_, QStringLiteral("Bookings"));
    tabs()->addTab(facilities_tab_, QStringLiteral("Facilities"));
}
