#pragma once
// Makes one facility booking or edits one. The register checks the slot and
// the clash rule; the form shows its refusal and stays open. An edit writes
// back only what the user changed, so a booking keeps a deactivated
// facility or flat, or a time the editors cannot show, unless the user
// picks another.

#include "app/services/facilities/facilities_service.h"
#include "app/services/register/flats_service.h"

#include <QDate>
#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class BookingDialog : public ServiceFormDialog<FacilitiesService, BookingRecord, BookingFields, BookingEdit> {
    Q_OBJECT
public:
    // No booking id (or 0) makes a new booking on default_date (today when none).
    BookingDialog(const FacilitiesService& service, const FlatsService& flats, const RecordRules& rules,
                  std::optional<qint64> booking_id = std::nullopt, std::optional<QDate> default_date = std::nullopt,
                  QWidget* parent = nullptr);

    QString record_summary() const override;

protected:
    bool check_form() override;
    Values current_values() const override;
    BookingEdit edit_of(const Values& now) const override;

private:
    // A new booking takes the chosen facility's default fee and deposit, and
    // starts PENDING when the facility's bookings need approval.
    void prefill_from_facility();

    FlatsService flats_;
};
