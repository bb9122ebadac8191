#pragma once
// Makes one facility booking or edits one. The register checks the slot and
// the clash rule; the form shows its refusal and stays open. An edit writes
// back only what the user changed, so a booking keeps a deactivated
// facility or flat, or a time the editors cannot show, unless the user
// picks another.

#include "app/services/facilities/facilities_service.h"
#include "app/services/register/flats_service.h"

#include <QDate>
#include "ui/kit/record_dialog.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class BookingDialog : public RecordDialog {
    Q_OBJECT
public:
    // No booking id (or 0) makes a new booking on default_date (today when none).
    BookingDialog(const FacilitiesService& service, const FlatsService& flats, const RecordRules& rules,
                  std::optional<qint64> booking_id = std::nullopt, std::optional<QDate> default_date = std::nullopt,
                  QWidget* parent = nullptr);

    std::optional<qint64> bid() const { return record_id(); }
    QString record_summary() const override;
    const std::optional<BookingRecord>& existing() const { return existing_; }

    QComboBox* facility_combo() const { return facility_; }
    QComboBox* flat_combo() const { return flat_; }
    QCalendarWidget* date_calendar() const { return booking_date_; }
    QTimeEdit* start_edit() const { return start_time_; }
    QTimeEdit* end_edit() const { return end_time_; }
    QLineEdit* purpose_edit() const { return purpose_; }
    QComboBox* status_combo() const { return status_; }
    QLineEdit* booked_by_edit() const { return booked_by_; }
    QDoubleSpinBox* fee_box() const { return fee_charged_; }
    QDoubleSpinBox* deposit_box() const { return deposit_collected_; }
    QPlainTextEdit* notes_edit() const { return notes_; }

protected:
    bool check_form() override;
    qint64 write_new() override;
    void write_edit(qint64 id) override;
    bool exists(qint64 id) const override;

private:
    // What the form holds, as the register takes it.
    struct Values {
        std::optional<qint64> facility_id;
        std::optional<qint64> flat_id;
        QString booking_date;
        QString start_time;
        QString end_time;
        QString purpose;
        QString status;
        QString notes;
        QString booked_by;
        double fee_charged = 0.0;
        double deposit_collected = 0.0;
    };
    Values current_values() const;
    // A new booking takes the chosen facility's default fee and deposit, and
    // starts PENDING when the facility's bookings need approval.
    void prefill_from_facility();

    FacilitiesService svc_;
    FlatsService flats_;
    std::optional<BookingRecord> existing_;
    Values loaded_;

    QComboBox* facility_ = nullptr;
    QComboBox* flat_ = nullptr;
    QCalendarWidget* booking_date_ = nullptr;
    QTimeEdit* start_time_ = nullptr;
    QTimeEdit* end_time_ = nullptr;
    QLineEdit* purpose_ = nullptr;
    QComboBox* status_ = nullptr;
    QLineEdit* booked_by_ = nullptr;
    QDoubleSpinBox* fee_charged_ = nullptr;
    QDoubleSpinBox* deposit_collected_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
};
