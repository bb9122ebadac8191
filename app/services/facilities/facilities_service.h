#pragma once
// The society's shared facilities (clubhouse, party hall, court, ...) with
// their daily opening window and hour cap (rwa_facilities), and the register
// of their bookings by date and time slot (rwa_facility_bookings) with the
// clash rule: a CONFIRMED booking is never stored over another booking of
// the same facility, date and time that is not cancelled. Fees and deposits
// are figures for the record only: nothing here touches the books.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A new facility. The name is trimmed and required; empty texts are stored
// as NULL; a window end left empty sets no limit on its side.
struct FacilityFields {
    QString name;
    QString description = {};
    std::optional<qint64> capacity = std::nullopt;
    double booking_fee = 0.0;
    double deposit = 0.0;
    std::optional<double> max_hours = std::nullopt;
    bool requires_approval = false;
    QString open_time = {};
    QString close_time = {};
};

// An edit: only the members that are set are written. The inner optionals
// carry "not stated" (NULL); an empty window end clears that end.
struct FacilityEdit {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<std::optional<qint64>> capacity = std::nullopt;
    std::optional<double> booking_fee = std::nullopt;
    std::optional<double> deposit = std::nullopt;
    std::optional<std::optional<double>> max_hours = std::nullopt;
    std::optional<bool> requires_approval = std::nullopt;
    std::optional<QString> open_time = std::nullopt;
    std::optional<QString> close_time = std::nullopt;
    std::optional<bool> active = std::nullopt;
};

// A new booking. Dates "YYYY-MM-DD", times "HH:MM"; an empty status is
// CONFIRMED; empty purpose, notes and booked-by are stored as NULL.
struct BookingFields {
    qint64 facility_id = 0;
    QString booking_date;
    QString start_time;
    QString end_time;
    std::optional<qint64> flat_id = std::nullopt;
    QString purpose = {};
    QString status = QStringLiteral("CONFIRMED");
    QString notes = {};
    QString booked_by = {};
    double fee_charged = 0.0;
    double deposit_collected = 0.0;
};

// An edit: only the members that are set are written. flat_id holding an
// empty inner optional takes the booking off its flat.
struct BookingEdit {
    std::optional<qint64> facility_id = std::nullopt;
    std::optional<std::optional<qint64>> flat_id = std::nullopt;
    std::optional<QString> booking_date = std::nullopt;
    std::optional<QString> start_time = std::nullopt;
    std::optional<QString> end_time = std::nullopt;
    std::optional<QString> purpose = std::nullopt;
    std::optional<QString> status = std::nullopt;
    std::optional<QString> notes = std::nullopt;
    std::optional<QString> booked_by = std::nullopt;
    std::optional<double> fee_charged = std::nullopt;
    std::optional<double> deposit_collected = std::nullopt;
};

namespace facilities {

inline const QString BOOKING_PENDING = QStringLiteral("PENDING");
inline const QString BOOKING_CONFIRMED = QStringLiteral("CONFIRMED");
inline const QString BOOKING_CANCELLED = QStringLiteral("CANCELLED");
inline const QStringList VALID_BOOKING_STATUS = {QStringLiteral("PENDING"), QStringLiteral("CONFIRMED"),
                                                 QStringLiteral("CANCELLED")};

// "HH:MM" as minutes since midnight, 0 to 1440 (24:00 is the end of the
// day); none for anything else. The minutes have no range of their own.
std::optional<int> to_minutes(const QString& hhmm);

// The daily window rule: each end that is set must read as a time, and
// the close must come after the open. Throws UserError.
void validate_window(const QString& open_time, const QString& close_time);

// The sentence refusing a CONFIRMED booking over the given bookings (not empty).
QString clash_message(const QVector<BookingRecord>& clashes);

} // namespace facilities

class FacilitiesService : public SocietyServiceBase<FacilitiesService> {
public:
    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_facilities" (UserError otherwise, nothing written).

    // ---- facilities
    // By name, byte order (capitals first).
    QVector<FacilityRecord> list_facilities(bool active_only = true) const;
    std::optional<FacilityRecord> get_facility(qint64 facility_id) const;
    qint64 add_facility(const FacilityFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "Facility not found."
    int update_facility(qint64 facility_id, const FacilityEdit& edit) const;
    void deactivate_facility(qint64 facility_id) const;
    void reactivate_facility(qint64 facility_id) const;
    // Refused while any booking, cancelled ones included, names the facility.
    void delete_facility(qint64 facility_id) const;

    // ---- bookings
    // Latest date first, then by start time; every status. Bounds inclusive.
    QVector<BookingRecord> list_bookings(std::optional<qint64> facility_id = std::nullopt,
                                         const QString& date_from = {}, const QString& date_to = {}) const;
    std::optional<BookingRecord> get_booking(qint64 booking_id) const;
    // Every booking of the day, cancelled ones included, by start time then facility.
    QVector<BookingRecord> bookings_on(const QString& booking_date) const;
    // The "YYYY-MM-DD" days of the month with a booking that is not cancelled.
    QSet<QString> dates_with_bookings(int year, int month) const;
    // The bookings of the facility and day, not cancelled, whose slot overlaps
    // start..end (touching ends do not). Empty when either time does not read.
    QVector<BookingRecord> find_conflicts(qint64 facility_id, const QString& booking_date, const QString& start_time,
                                          const QString& end_time,
                                          std::optional<qint64> exclude_booking_id = std::nullopt) const;
    // The slot checked against its facility; returns the facility.
    FacilityRecord validate_booking(qint64 facility_id, const QString& booking_date, const QString& start_time,
                                    const QString& end_time) const;
    BookingRecord add_booking(const BookingFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "Booking not
    // found." The slot is checked again only when the facility, date, times
    // or status change, so notes can always be edited.
    int update_booking(qint64 booking_id, const BookingEdit& edit) const;
    void cancel_booking(qint64 booking_id) const;
    void delete_booking(qint64 booking_id) const;

private:
    void require_can_edit() const;
    void check_flat(const std::optional<qint64>& flat_id) const;
};
