/*
 * Builds the form for one facility and turns its widgets back into values to store. The
 * constructor fills the widgets from the record in hand, then keeps a first reading of them in
 * loaded_. current_values() reads the same widgets later, and edit_of() sends the fields where the
 * two readings differ, plus the name. Since both readings pass through the widgets, a stored value
 * that they round, cut or replace by a default does not count as changed by the user.
 */
#include "app/pages/facilities/facility_dialog.h"

#include "app/pages/facilities/facilities_page.h"
#include "app/pages/common/register_common.h"
#include "ui/kit/slot_guard.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

using register_ui::INPUT_HEIGHT;

FacilityDialog::FacilityDialog(const FacilitiesService& service, const RecordRules& rules,
                               std::optional<qint64> facility_id, QWidget* parent)
    : ServiceFormDialog(service, &FacilitiesService::get_facility, rules, facility_id, QStringLiteral("Facility"),
                        parent)
{
    const FacilityRecord r = shown();
    auto* capacity = new QSpinBox(this);
    // The range has to be set before the value: a QSpinBox starts with a maximum of 99, so a
    // capacity of 250 would be cut to 99. Zero, the minimum, shows as the dash and stands for no
    // capacity.
    capacity->setRange(0, 100000);
    capacity->setSpecialValueText(QStringLiteral("\u2014"));
    capacity->setFixedHeight(INPUT_HEIGHT);
    capacity->setValue(int(r.capacity.value_or(0)));
    auto* max_hours = new QDoubleSpinBox(this);
    max_hours->setRange(0, 24);
    // One decimal rounds what is shown: a stored 2.34 hours reads 2.3 here and in loaded_, so it
    // is left as stored unless the user changes it.
    max_hours->setDecimals(1);
    max_hours->setSingleStep(0.5);
    max_hours->setSpecialValueText(QStringLiteral("\u2014 (no cap)"));
    max_hours->setFixedHeight(INPUT_HEIGHT);
    max_hours->setValue(r.max_hours.value_or(0.0));

    // With a single stored end the box starts clear and the editors show 09:00 and 21:00. Neither
    // end is written while the box stays clear.
    const bool window = !r.open_time.isEmpty() && !r.close_time.isEmpty();
    auto* window_on = new QCheckBox(QStringLiteral("Restrict to"), this);
    window_on->setChecked(window);
    auto* open_time = facilities_ui::time_edit(this, facilities_ui::parse_time(window ? r.open_time : QString(), 9, 0));
    auto* close_time =
        facilities_ui::time_edit(this, facilities_ui::parse_time(window ? r.close_time : QString(), 21, 0));
    // The window row enters the form as a layout without a key, so its widgets are registered by
    // hand. This has to come before toggle_window(), which finds the editors by these keys.
    fields().keep(QStringLiteral("window_on"), window_on);
    fields().keep(QStringLiteral("open_time"), open_time);
    fields().keep(QStringLiteral("close_time"), close_time);
    auto* window_row = new QHBoxLayout;
    window_row->setSpacing(6);
    window_row->addWidget(window_on);
    window_row->addWidget(open_time);
    window_row->addWidget(new QLabel(QStringLiteral("to"), this));
    window_row->addWidget(close_time);
    window_row->addStretch();
    // Called once by hand, because the box got its state before the signal was connected.
    toggle_window(window);
    guarded_connect(window_on, &QCheckBox::toggled, this, &FacilityDialog::toggle_window);
    auto* requires_approval =
        new QCheckBox(QStringLiteral("New bookings start as PENDING (need admin approval)"), this);
    requires_approval->setChecked(r.requires_approval);

    summarise_by(QStringLiteral("name"));
    saves_through(&FacilitiesService::add_facility, &FacilitiesService::update_facility);
    // A row with .own brings a finished widget, which current_values() reads by its key. The name
    // has no .edit because edit_of() sets it itself, while a changed description reaches the edit
    // through text_changes().
    build_form(
        {{.key = QStringLiteral("name"), .label = QStringLiteral("Name *"), .stored = &FacilityRecord::name,
          .value = &FacilityFields::name, .placeholder = QStringLiteral("e.g. Clubhouse, Party Hall, Tennis Court")},
         {.key = QStringLiteral("description"), .label = QStringLiteral("Description"),
          .stored = &FacilityRecord::description, .value = &FacilityFields::description,
          .edit = &FacilityEdit::description, .placeholder = QStringLiteral("Short description (optional)")},
         {.key = QStringLiteral("capacity"), .label = QStringLiteral("Capacity (persons)"), .own = capacity},
         {.key = QStringLiteral("booking_fee"), .label = QStringLiteral("Default booking fee"),
          .own = facilities_ui::amount_box(this, r.booking_fee)},
         {.key = QStringLiteral("deposit"), .label = QStringLiteral("Default deposit"),
          .own = facilities_ui::amount_box(this, r.deposit)},
         {.key = QStringLiteral("max_hours"), .label = QStringLiteral("Max hours / booking"), .own = max_hours},
         {.label = QStringLiteral("Daily window"), .layout = window_row},
         {.key = QStringLiteral("requires_approval"), .label = QStringLiteral("Approval"), .own = requires_approval}},
        QStringLiteral("Fee / deposit are informational only \u2014 booking a facility does not post any "
                       "accounting voucher."));
    // Must come after build_form(), since current_values() looks up the widgets of these rows by
    // key. A virtual call inside a constructor runs this class's own version, which is the one
    // needed.
    loaded_ = current_values();
}

// Only enables or disables the editors; their times stay, so ticking the box again brings back the
// same window.
void FacilityDialog::toggle_window(bool on)
{
    field<QTimeEdit>(QStringLiteral("open_time"))->setEnabled(on);
    field<QTimeEdit>(QStringLiteral("close_time"))->setEnabled(on);
}

FacilityDialog::Values FacilityDialog::current_values() const
{
    Values v;
    form_.read(v);
    const int capacity = field<QSpinBox>(QStringLiteral("capacity"))->value();
    // Zero leaves the optional empty, matching the dash on screen. The fee and the deposit have no
    // such state, so their 0 is passed on as 0.
    if (capacity != 0)
        v.capacity = capacity;
    v.booking_fee = field<QDoubleSpinBox>(QStringLiteral("booking_fee"))->value();
    v.deposit = field<QDoubleSpinBox>(QStringLiteral("deposit"))->value();
    const double max_hours = field<QDoubleSpinBox>(QStringLiteral("max_hours"))->value();
    if (max_hours != 0.0)
        v.max_hours = max_hours;
    v.requires_approval = field<QCheckBox>(QStringLiteral("requires_approval"))->isChecked();
    // With the box clear both ends stay empty, which is how a facility without a window is held.
    if (field<QCheckBox>(QStringLiteral("window_on"))->isChecked()) {
        v.open_time = field<QTimeEdit>(QStringLiteral("open_time"))->time().toString(QStringLiteral("HH:mm"));
        v.close_time = field<QTimeEdit>(QStringLiteral("close_time"))->time().toString(QStringLiteral("HH:mm"));
    }
    return v;
}

FacilityEdit FacilityDialog::edit_of(const Values& v) const
{
    FacilityEdit e = text_changes(v);
    // The name is always sent, so it is always checked.
    e.name = v.name;
    // Compared with the first reading, not the stored record: going from 50 to the dash is a
    // change to an empty capacity.
    register_ui::set_if_changed(e.capacity, v.capacity, loaded_.capacity);
    register_ui::set_if_changed(e.booking_fee, v.booking_fee, loaded_.booking_fee);
    register_ui::set_if_changed(e.deposit, v.deposit, loaded_.deposit);
    register_ui::set_if_changed(e.max_hours, v.max_hours, loaded_.max_hours);
    register_ui::set_if_changed(e.requires_approval, v.requires_approval, loaded_.requires_approval);
    // The window's two ends go together, so the pair is checked as it will be stored.
    if (v.open_time != loaded_.open_time || v.close_time != loaded_.close_time) {
        // Moving only the closing time from 21:00 to 22:00 sends the opening time as well;
        // clearing the box sends two empty ends.
        e.open_time = v.open_time;
        e.close_time = v.close_time;
    }
    return e;
}
