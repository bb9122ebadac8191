#pragma once
// The business-mileage trip log of the US edition: record a trip (date,
// miles, purpose, vehicle), list the trips of a period with their total, and
// delete a wrong one after asking. The miles feed the standard-mileage line
// of Schedule C; a trip posts nothing to the books.
//
// Adding and deleting need "edit_accounts" of the acting user: the buttons
// are disabled otherwise and the log refuses the write too. Delete acts only
// on the selected row, and only while the row filter shows it.

#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/reports/schedule_c.h"
#include "ui/kit/page.h"

#include <utility>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SmartDateEdit;
namespace record_table {
class RecordTable;
}

class MileagePage : public ScreenPage, public ActsForUser {
    Q_OBJECT
public:
    explicit MileagePage(const CompanySession& session, QWidget* parent = nullptr);

    // Lists the trips of the From–To period; the row filter is applied again
    // and no row stays selected. A failure keeps the rows shown and is
    // reported in a box.
    void refresh() override;
    bool loads_when_built() const override { return true; }
    void act_for(const Actor& actor) override;
    void apply_permissions() override;

    // The From and To dates as ISO texts.
    std::pair<QString, QString> period() const;

    // The button handlers; a refusal or failure of the log throws (the
    // buttons show it) and leaves the fields and the rows as they were.
    // Stores the entry bar's trip unless its miles are 0, then clears miles,
    // purpose and vehicle and lists again.
    void add_trip();
    // Asks, then deletes the trip of the selected row that the filter shows.
    void delete_trip();

    // The page's widgets, built once with the page.
    struct Parts {
        SmartDateEdit* trip_date_edit = nullptr;
        QDoubleSpinBox* miles_edit = nullptr;
        QLineEdit* purpose_edit = nullptr;
        QLineEdit* vehicle_edit = nullptr;
        SmartDateEdit* from_edit = nullptr;
        SmartDateEdit* to_edit = nullptr;
        QLineEdit* search_box = nullptr;
        record_table::RecordTable* table = nullptr;
        QLabel* status_label = nullptr;
        QPushButton* add_button = nullptr;
        QPushButton* refresh_button = nullptr;
        QPushButton* delete_button = nullptr;
    };
    const Parts& parts() const { return ui_; }

private:
    void build();
    bool may_write() const;

    CompanySession session_;
    MileageLog log_;

    Parts ui_;
};
