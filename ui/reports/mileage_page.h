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
    MileagePage(const Database& db, qint64 company_id, const Actor& actor, QWidget* parent = nullptr);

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

    SmartDateEdit* trip_date_edit() const { return date_; }
    QDoubleSpinBox* miles_edit() const { return miles_; }
    QLineEdit* purpose_edit() const { return purpose_; }
    QLineEdit* vehicle_edit() const { return vehicle_; }
    SmartDateEdit* from_edit() const { return from_; }
    SmartDateEdit* to_edit() const { return to_; }
    QLineEdit* search_box() const { return search_; }
    record_table::RecordTable* table() const { return table_; }
    QLabel* status_label() const { return status_; }
    QPushButton* add_button() const { return add_btn_; }
    QPushButton* refresh_button() const { return refresh_btn_; }
    QPushButton* delete_button() const { return delete_btn_; }

private:
    void build();
    bool may_write() const;

    Database db_;
    qint64 company_id_;
    Actor actor_;
    MileageLog log_;

    SmartDateEdit* date_ = nullptr;
    QDoubleSpinBox* miles_ = nullptr;
    QLineEdit* purpose_ = nullptr;
    QLineEdit* vehicle_ = nullptr;
    SmartDateEdit* from_ = nullptr;
    SmartDateEdit* to_ = nullptr;
    QLineEdit* search_ = nullptr;
    record_table::RecordTable* table_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* refresh_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
};
