#pragma once
// Adds one facility or edits one. The service checks; the form shows its
// refusal and stays open. An edit writes back only what the user changed,
// so a stored value the form cannot show as it is (a window with one end,
// a time in another form) stays.

#include "app/services/facilities/facilities_service.h"

#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class FacilityDialog : public ServiceFormDialog<FacilitiesService, FacilityRecord, FacilityFields, FacilityEdit> {
    Q_OBJECT
public:
    // No facility id (or 0) adds a facility.
    FacilityDialog(const FacilitiesService& service, const RecordRules& rules,
                   std::optional<qint64> facility_id = std::nullopt, QWidget* parent = nullptr);

protected:
    Values current_values() const override;
    FacilityEdit edit_of(const Values& now) const override;

private:
    void toggle_window(bool on);
};
