#include "app/pages/facilities/booking_dialog.h"

#include "app/pages/facilities/facilities_page.h"
#include "app/pages/common/register_common.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/error_box.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using register_ui::INPUT_HEIGHT;

namespace {

const QString ISO = QStringLiteral("yyyy-MM-dd");
const QString HHMM = QStringLiteral("HH:mm");

std::optional<qint64> id_data(const QComboBox* combo)
{
    const QVariant v = combo->count() > 0 ? combo->currentData() : QVariant();
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

} // namespace

BookingDialog::BookingDialog(const FacilitiesService& service, const FlatsService& flats, const RecordRules& rules,
                             std::optional<qint64> booking_id, std::optional<QDate> default_date, QWidget* parent)
    : RecordDialog(rules, booking_id, QStringLiteral("Booking"), parent), svc_(service), flats_(flats)
{
    set_warn_title(QStringLiteral("Cannot save booking"));
    if (record_id())
        existing_ = svc_.get_booking(*record_id());
    setMinimumWidth(540);

    QVBoxLayout* root = this->root();

    const BookingRecord e = existing_.value_or(BookingRecord{});

    facility_ = new QComboBox(this);
    facility_->setFixedHeight(INPUT_HEIGHT);
    for (const FacilityRecord& f : svc_.list_facilities(true))
        facility_->addItem(f.name, f.id);
    if (existing_ && !select_combo_data(facility_, e.facility_id)) {
        if (const std::optional<FacilityRecord> f = svc_.get_facility(e.facility_id))
            select_combo_data_or_add(facility_, f->id, f->name + QStringLiteral(" (inactive)"));
    }

    flat_ = new QComboBox(this);
    flat_->setFixedHeight(INPUT_HEIGHT);
    flat_->addItem(QStringLiteral("(no flat)"));
    for (const FlatListRow& f : flats_.list_flats(true))
        flat_->addItem(f.flat_no, f.id);
    // A flat deactivated since the booking was made stays the booking's flat.
    if (e.flat_id)
        select_combo_data_or_add(flat_, *e.flat_id, e.flat_no + QStringLiteral(" (inactive)"));

    booking_date_ = new QCalendarWidget(this);
    facilities_ui::style_calendar(booking_date_);
    // Room for the navigation bar, the day names and six weeks.
    const QFontMetrics fm(booking_date_->font());
    booking_date_->setFixedHeight(std::max(190, 8 * (fm.height() + 8)));
    if (const QDate stored = QDate::fromString(e.booking_date, ISO); stored.isValid())
        booking_date_->setSelectedDate(stored);
    else if (default_date && default_date->isValid())
        booking_date_->setSelectedDate(*default_date);

    start_time_ = facilities_ui::time_edit(this, facilities_ui::parse_time(e.start_time, 10, 0));
    end_time_ = facilities_ui::time_edit(this, facilities_ui::parse_time(e.end_time, 12, 0));
    auto* times = new QHBoxLayout;
    times->setSpacing(6);
    times->addWidget(start_time_);
    times->addWidget(new QLabel(QStringLiteral("to"), this));
    times->addWidget(end_time_);
    times->addStretch();

    purpose_ = register_ui::line_edit(this, e.purpose, QStringLiteral("e.g. Birthday party, Society meeting"));
    status_ = new QComboBox(this);
    status_->setFixedHeight(INPUT_HEIGHT);
    for (const QString& code : facilities::VALID_BOOKING_STATUS)
        status_->addItem(facilities_ui::status_label(code), code);
    const QString status = e.status.isEmpty() ? facilities::BOOKING_CONFIRMED : e.status;
    select_combo_data_or_add(status_, status, status);
    booked_by_ = register_ui::line_edit(this, e.booked_by, QStringLiteral("Resident / committee member"));

    fee_charged_ = facilities_ui::amount_box(this, e.fee_charged);
    deposit_collected_ = facilities_ui::amount_box(this, e.deposit_collected);
    auto* charges = new QHBoxLayout;
    charges->setSpacing(6);
    charges->addWidget(new QLabel(QStringLiteral("Fee"), this));
    charges->addWidget(fee_charged_);
    charges->addWidget(new QLabel(QStringLiteral("Deposit"), this));
    charges->addWidget(deposit_collected_);

    if (!existing_) {
        prefill_from_facility();
        guarded_connect(facility_, &QComboBox::currentIndexChanged, this, [this] { prefill_from_facility(); });
    }

    notes_ = new QPlainTextEdit(e.notes, this);
    notes_->setPlaceholderText(QStringLiteral("Notes (optional)"));
    notes_->setFixedHeight(56);

    add_form({{QStringLiteral("Facility *"), facility_},
              {QStringLiteral("Booked for flat"), flat_},
              {QStringLiteral("Date *"), booking_date_},
              {QStringLiteral("Time *"), times},
              {QStringLiteral("Purpose"), purpose_},
              {QStringLiteral("Status"), status_},
              {QStringLiteral("Booked by"), booked_by_},
              {QStringLiteral("Charges"), charges},
              {QStringLiteral("Notes"), notes_}});
    root->addWidget(register_ui::dialog_note(
        this,
        QStringLiteral("Fee / deposit are recorded for reference only \u2014 no accounting voucher is posted.")));

    add_buttons();
    loaded_ = current_values();
}

void BookingDialog::prefill_from_facility()
{
    const std::optional<qint64> id = id_data(facility_);
    if (!id)
        return;
    const std::optional<FacilityRecord> f = svc_.get_facility(*id);
    if (!f)
        return;
    fee_charged_->setValue(f->booking_fee);
    deposit_collected_->setValue(f->deposit);
    // As the facility's approval setting promises: its new bookings start PENDING.
    select_combo_data(status_, f->requires_approval ? facilities::BOOKING_PENDING : facilities::BOOKING_CONFIRMED);
}

BookingDialog::Values BookingDialog::current_values() const
{
    Values v;
    v.facility_id = id_data(facility_);
    v.flat_id = id_data(flat_);
    v.booking_date = booking_date_->selectedDate().toString(ISO);
    v.start_time = start_time_->time().toString(HHMM);
    v.end_time = end_time_->time().toString(HHMM);
    v.purpose = purpose_->text().trimmed();
    v.status = status_->currentData().toString();
    v.notes = notes_->toPlainText().trimmed();
    v.booked_by = booked_by_->text().trimmed();
    v.fee_charged = fee_charged_->value();
    v.deposit_collected = deposit_collected_->value();
    return v;
}

QString BookingDialog::record_summary() const
{
    const std::optional<BookingRecord> b = record_id() ? svc_.get_booking(*record_id()) : std::nullopt;
    if (!b)
        return {};
    return b->facility_name + QStringLiteral(" \u00B7 ") + b->booking_date + QLatin1Char(' ') + b->start_time +
           QStringLiteral("\u2013") + b->end_time;
}

bool BookingDialog::exists(qint64 id) const { return svc_.get_booking(id).has_value(); }

bool BookingDialog::check_form()
{
    fee_charged_->interpretText();
    deposit_collected_->interpretText();
    if (current_values().facility_id)
        return true;
    QMessageBox::warning(this, QStringLiteral("Cannot save"), QStringLiteral("Select a facility for this booking."));
    return false;
}

qint64 BookingDialog::write_new()
{
    const Values v = current_values();
    BookingFields f;
    f.facility_id = *v.facility_id;
    f.flat_id = v.flat_id;
    f.booking_date = v.booking_date;
    f.start_time = v.start_time;
    f.end_time = v.end_time;
    f.purpose = v.purpose;
    f.status = v.status;
    f.notes = v.notes;
    f.booked_by = v.booked_by;
    f.fee_charged = v.fee_charged;
    f.deposit_collected = v.deposit_collected;
    return acting(svc_).add_booking(f).id;
}

void BookingDialog::write_edit(qint64 id)
{
    const Values v = current_values();
    BookingEdit e;
    register_ui::set_if_changed(e.facility_id, *v.facility_id, loaded_.facility_id.value_or(0));
    register_ui::set_if_changed(e.flat_id, v.flat_id, loaded_.flat_id);
    register_ui::set_if_changed(e.booking_date, v.booking_date, loaded_.booking_date);
    register_ui::set_if_changed(e.start_time, v.start_time, loaded_.start_time);
    register_ui::set_if_changed(e.end_time, v.end_time, loaded_.end_time);
    register_ui::set_if_changed(e.purpose, v.purpose, loaded_.purpose);
    register_ui::set_if_changed(e.status, v.status, loaded_.status);
    register_ui::set_if_changed(e.notes, v.notes, loaded_.notes);
    register_ui::set_if_changed(e.booked_by, v.booked_by, loaded_.booked_by);
    register_ui::set_if_changed(e.fee_charged, v.fee_charged, loaded_.fee_charged);
    register_ui::set_if_changed(e.deposit_collected, v.deposit_collected, loaded_.deposit_collected);
    acting(svc_).update_booking(id, e);
}
