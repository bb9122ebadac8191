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

namespace {


} // namespace

FacilityDialog::FacilityDialog(const FacilitiesService& service, const RecordRules& rules,
                               std::optional<qint64> facility_id, QWidget* parent)
    : RecordDialog(rules, facility_id, QStringLiteral("Facility"), parent), svc_(service)
{
    if (record_id())
        existing_ = svc_.get_facility(*record_id());

    QVBoxLayout* root = this->root();

    const FacilityRecord r = existing_.value_or(FacilityRecord{});
    name_ = register_ui::line_edit(this, r.name, QStringLiteral("e.g. Clubhouse, Party Hall, Tennis Court"));
    description_ = register_ui::line_edit(this, r.description, QStringLiteral("Short description (optional)"));
    capacity_ = new QSpinBox(this);
    capacity_->setRange(0, 100000);
    capacity_->setSpecialValueText(QStringLiteral("\u2014"));
    capacity_->setFixedHeight(INPUT_HEIGHT);
    capacity_->setValue(int(r.capacity.value_or(0)));
    booking_fee_ = facilities_ui::amount_box(this, r.booking_fee);
    deposit_ = facilities_ui::amount_box(this, r.deposit);
    max_hours_ = new QDoubleSpinBox(this);
    max_hours_->setRange(0, 24);
    max_hours_->setDecimals(1);
    max_hours_->setSingleStep(0.5);
    max_hours_->setSpecialValueText(QStringLiteral("\u2014 (no cap)"));
    max_hours_->setFixedHeight(INPUT_HEIGHT);
    max_hours_->setValue(r.max_hours.value_or(0.0));

    const bool window = !r.open_time.isEmpty() && !r.close_time.isEmpty();
    window_on_ = new QCheckBox(QStringLiteral("Restrict to"), this);
    window_on_->setChecked(window);
    open_time_ = facilities_ui::time_edit(this, facilities_ui::parse_time(window ? r.open_time : QString(), 9, 0));
    close_time_ = facilities_ui::time_edit(this, facilities_ui::parse_time(window ? r.close_time : QString(), 21, 0));
    auto* window_row = new QHBoxLayout;
    window_row->setSpacing(6);
    window_row->addWidget(window_on_);
    window_row->addWidget(open_time_);
    window_row->addWidget(new QLabel(QStringLiteral("to"), this));
    window_row->addWidget(close_time_);
    window_row->addStretch();
    toggle_window(window);
    guarded_connect(window_on_, &QCheckBox::toggled, this, &FacilityDialog::toggle_window);
    requires_approval_ = new QCheckBox(QStringLiteral("New bookings start as PENDING (need admin approval)"), this);
    requires_approval_->setChecked(r.requires_approval);

    add_form({{QStringLiteral("Name *"), name_},
              {QStringLiteral("Description"), description_},
              {QStringLiteral("Capacity (persons)"), capacity_},
              {QStringLiteral("Default booking fee"), booking_fee_},
              {QStringLiteral("Default deposit"), deposit_},
              {QStringLiteral("Max hours / booking"), max_hours_},
              {QStringLiteral("Daily window"), window_row},
              {QStringLiteral("Approval"), requires_approval_}});
    root->addWidget(register_ui::dialog_note(
        this, QStringLiteral("Fee / deposit are informational only \u2014 booking a facility does not post any "
                             "accounting voucher.")));

    add_buttons();
    loaded_ = current_values();
}

void FacilityDialog::toggle_window(bool on)
{
    open_time_->setEnabled(on);
    close_time_->setEnabled(on);
}

FacilityFields FacilityDialog::current_values() const
{
    FacilityFields v;
    v.name = name_->text().trimmed();
    v.description = description_->text().trimmed();
    if (capacity_->value() != 0)
        v.capacity = capacity_->value();
    v.booking_fee = booking_fee_->value();
    v.deposit = deposit_->value();
    if (max_hours_->value() != 0.0)
        v.max_hours = max_hours_->value();
    v.requires_approval = requires_approval_->isChecked();
    if (window_on_->isChecked()) {
        v.open_time = open_time_->time().toString(QStringLiteral("HH:mm"));
        v.close_time = close_time_->time().toString(QStringLiteral("HH:mm"));
    }
    return v;
}

QString FacilityDialog::record_summary() const { return name_->text().trimmed(); }

bool FacilityDialog::exists(qint64 id) const { return svc_.get_facility(id).has_value(); }

bool FacilityDialog::check_form()
{
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(capacity_), static_cast<QAbstractSpinBox*>(booking_fee_),
                                  static_cast<QAbstractSpinBox*>(deposit_), static_cast<QAbstractSpinBox*>(max_hours_)})
        box->interpretText();
    return true;
}

qint64 FacilityDialog::write_new() { return acting(svc_).add_facility(current_values()); }

void FacilityDialog::write_edit(qint64 id)
{
    const FacilityFields v = current_values();
    FacilityEdit e;
    // The name is always sent, so it is always checked.
    e.name = v.name;
    register_ui::set_if_changed(e.description, v.description, loaded_.description);
    register_ui::set_if_changed(e.capacity, v.capacity, loaded_.capacity);
    register_ui::set_if_changed(e.booking_fee, v.booking_fee, loaded_.booking_fee);
    register_ui::set_if_changed(e.deposit, v.deposit, loaded_.deposit);
    register_ui::set_if_changed(e.max_hours, v.max_hours, loaded_.max_hours);
    register_ui::set_if_changed(e.requires_approval, v.requires_approval, loaded_.requires_approval);
    // The window's two ends go together, so the pair is checked as it will be stored.
    if (v.open_time != loaded_.open_time || v.close_time != loaded_.close_time) {
        e.open_time = v.open_time;
        e.close_time = v.close_time;
    }
    acting(svc_).update_facility(id, e);
}
