#pragma once
// The Facilities tab of the Facilities Booking screen: the master list of
// amenities with "Show inactive". Deleting a facility that has bookings on
// record deactivates it instead, so the booking history stays.

#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class FacilitiesPage;
class FacilityDialog;

class FacilitiesTab : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_DESCRIPTION, COL_CAPACITY, COL_FEE, COL_DEPOSIT, COL_MAX_HOURS, COL_WINDOW,
                  COL_ACTIVE, COLUMN_COUNT };

    explicit FacilitiesTab(FacilitiesPage* page, QWidget* parent = nullptr);

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;
    void after_change() override;

private:
    FacilitiesPage* page_;
};
