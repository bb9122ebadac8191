#pragma once
// Adds one facility or edits one. The service checks; the form shows its
// refusal and stays open. An edit writes back only what the user changed,
// so a stored value the form cannot show as it is (a window with one end,
// a time in another form) stays.

#include "app/services/facilities/facilities_service.h"

#include "ui/kit/record_dialog.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class FacilityDialog : public RecordDialog {
    Q_OBJECT
public:
    // No facility id (or 0) adds a facility.
    FacilityDialog(const FacilitiesService& service, const RecordRules& rules,
                   std::optional<qint64> facility_id = std::nullopt, QWidget* parent = nullptr);

    std::optional<qint64> fid() const { return record_id(); }
    QString record_summary() const override;
    const std::optional<FacilityRecord>& existing() const { return existing_; }

    QLineEdit* name_edit() const { return name_; }
    QLineEdit* description_edit() const { return description_; }
    QSpinBox* capacity_box() const { return capacity_; }
    QDoubleSpinBox* fee_box() const { return booking_fee_; }
    QDoubleSpinBox* deposit_box() const { return deposit_; }
    QDoubleSpinBox* max_hours_box() const { return max_hours_; }
    QCheckBox* window_check() const { return window_on_; }
    QTimeEdit* open_edit() const { return open_time_; }
    QTimeEdit* close_edit() const { return close_time_; }
    QCheckBox* approval_check() const { return requires_approval_; }

protected:
    bool check_form() override;
    qint64 write_new() override;
    void write_edit(qint64 id) override;
    bool exists(qint64 id) const override;

private:
    FacilityFields current_values() const;
    void toggle_window(bool on);

    FacilitiesService svc_;
    std::optional<FacilityRecord> existing_;
    FacilityFields loaded_;

    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
    QSpinBox* capacity_ = nullptr;
    QDoubleSpinBox* booking_fee_ = nullptr;
    QDoubleSpinBox* deposit_ = nullptr;
    QDoubleSpinBox* max_hours_ = nullptr;
    QCheckBox* window_on_ = nullptr;
    QTimeEdit* open_time_ = nullptr;
    QTimeEdit* close_time_ = nullptr;
    QCheckBox* requires_approval_ = nullptr;
};
