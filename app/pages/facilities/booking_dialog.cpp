/*
 * Lays out the booking form, ties its widgets to the booking's fields and turns the user's changes
 * into a BookingEdit. The constructor's order matters: the special widgets are made first,
 * form_.build() registers them by key, a new booking is prefilled from its facility, and loaded_
 * is taken last as the baseline. After that current_values() reads the form for check_form(), and
 * edit_of() compares such a reading with loaded_. Facility, flat, fee and deposit are read and
 * compared by hand; the other fields go through form_.
 */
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

// Turns the chosen entry into an id. An empty combo and an entry added without data both give
// nullopt, so "nothing chosen" is not confused with an id of 0.
std::optional<qint64> id_data(const QComboBox* combo)
{
    const QVariant v = combo->count() > 0 ? combo->currentData() : QVariant();
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

} // namespace

BookingDialog::BookingDialog(const FacilitiesService& service, const FlatsService& flats, const RecordRules& rules,
                             std::optional<qint64> booking_id, std::optional<QDate> default_date, QWidget* parent)
    : ServiceFormDialog(service, &FacilitiesService::get_booking, rules, booking_id, QStringLiteral("Booking"), parent),
      flats_(flats)
{
    set_warn_title(QStringLiteral("Cannot save booking"));
    setMinimumWidth(540);

    const BookingRecord e = shown();

    auto* facility = new QComboBox(this);
    facility->setFixedHeight(INPUT_HEIGHT);
    for (const FacilityRecord& f : svc_.list_facilities(true))
        facility->addItem(f.name, f.id);
    // The list above holds active facilities only. A booking whose facility was deactivated since
    // gets it added back, marked inactive; otherwise the form would show a different facility from
    // the booking's own.
    if (existing_ && !select_combo_data(facility, e.facility_id)) {
        if (const std::optional<FacilityRecord> f = svc_.get_facility(e.facility_id))
            select_combo_data_or_add(facility, f->id, f->name + QStringLiteral(" (inactive)"));
    }

    auto* flat = new QComboBox(this);
    flat->setFixedHeight(INPUT_HEIGHT);
    // Added without data, which id_data() reads as no flat.
    flat->addItem(QStringLiteral("(no flat)"));
    for (const FlatListRow& f : flats_.list_flats(true))
        flat->addItem(f.flat_no, f.id);
    // A flat deactivated since the booking was made stays the booking's flat.
    if (e.flat_id)
        select_combo_data_or_add(flat, *e.flat_id, e.flat_no + QStringLiteral(" (inactive)"));

    auto* booking_date = new QCalendarWidget(this);
    facilities_ui::style_calendar(booking_date);
    // Room for the navigation bar, the day names and six weeks.
    const QFontMetrics fm(booking_date->font());
    // Eight rows of font height plus 8 pixels: a height of 16 gives 192, while 15 gives 184 and
    // the floor of 190 applies.
    booking_date->setFixedHeight(std::max(190, 8 * (fm.height() + 8)));
    // Empty text parses to an invalid date, so a booking without a stored date falls through to
    // default_date, and without that to the calendar's own starting day.
    if (const QDate stored = QDate::fromString(e.booking_date, ISO); stored.isValid())
        booking_date->setSelectedDate(stored);
    else if (default_date && default_date->isValid())
        booking_date->setSelectedDate(*default_date);

    // An empty or unreadable stored time shows as 10:00 for the start and 12:00 for the end.
    auto* start_time = facilities_ui::time_edit(this, facilities_ui::parse_time(e.start_time, 10, 0));
    auto* end_time = facilities_ui::time_edit(this, facilities_ui::parse_time(e.end_time, 12, 0));
    // The Time row below is passed as a layout without a key, so its two editors are registered by
    // hand under the names that form_.bind() uses after the build.
    fields().keep(QStringLiteral("start_time"), start_time);
    fields().keep(QStringLiteral("end_time"), end_time);
    auto* times = new QHBoxLayout;
    times->setSpacing(6);
    times->addWidget(start_time);
    times->addWidget(new QLabel(QStringLiteral("to"), this));
    times->addWidget(end_time);
    times->addStretch();

    auto* status = new QComboBox(this);
    status->setFixedHeight(INPUT_HEIGHT);
    for (const QString& code : facilities::VALID_BOOKING_STATUS)
        status->addItem(facilities_ui::status_label(code), code);
    // An empty status counts as CONFIRMED. A stored code outside the valid list is added under its
    // raw text, so opening the form does not swap it for another status.
    const QString stored_status = e.status.isEmpty() ? facilities::BOOKING_CONFIRMED : e.status;
    select_combo_data_or_add(status, stored_status, stored_status);

    auto* fee_charged = facilities_ui::amount_box(this, e.fee_charged);
    auto* deposit_collected = facilities_ui::amount_box(this, e.deposit_collected);
    // Registered by key because prefill_from_facility() and current_values() look these two boxes
    // up by name.
    fields().keep(QStringLiteral("fee_charged"), fee_charged);
    fields().keep(QStringLiteral("deposit_collected"), deposit_collected);
    auto* charges = new QHBoxLayout;
    charges->setSpacing(6);
    charges->addWidget(new QLabel(QStringLiteral("Fee"), this));
    charges->addWidget(fee_charged);
    charges->addWidget(new QLabel(QStringLiteral("Deposit"), this));
    charges->addWidget(deposit_collected);

    using Record = BookingRecord;
    using Edit = BookingEdit;
    saves_through(&FacilitiesService::add_booking, &FacilitiesService::update_booking);
    // The facility and flat rows name no value or edit member, which is why current_values() and
    // edit_of() handle them separately.
    form_.build(
        this, fields(), e,
        {{.key = QStringLiteral("facility_id"), .label = QStringLiteral("Facility *"), .own = facility},
         {.key = QStringLiteral("flat_id"), .label = QStringLiteral("Booked for flat"), .own = flat},
         {.key = QStringLiteral("booking_date"), .label = QStringLiteral("Date *"), .value = &Values::booking_date,
          .edit = &Edit::booking_date, .own = booking_date},
         {.label = QStringLiteral("Time *"), .layout = times},
         {.key = QStringLiteral("purpose"), .label = QStringLiteral("Purpose"), .stored = &Record::purpose,
          .value = &Values::purpose, .edit = &Edit::purpose,
          .placeholder = QStringLiteral("e.g. Birthday party, Society meeting")},
         {.key = QStringLiteral("status"), .label = QStringLiteral("Status"), .value = &Values::status,
          .edit = &Edit::status, .own = status},
         {.key = QStringLiteral("booked_by"), .label = QStringLiteral("Booked by"), .stored = &Record::booked_by,
          .value = &Values::booked_by, .edit = &Edit::booked_by,
          .placeholder = QStringLiteral("Resident / committee member")},
         {.label = QStringLiteral("Charges"), .layout = charges},
         {.key = QStringLiteral("notes"), .label = QStringLiteral("Notes"), .stored = &Record::notes,
          .value = &Values::notes, .edit = &Edit::notes, .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("Notes (optional)")}});
    form_.bind(QStringLiteral("start_time"), &Values::start_time, &Edit::start_time);
    form_.bind(QStringLiteral("end_time"), &Values::end_time, &Edit::end_time);
    if (!existing_) {
        // Must follow the build, which registers the facility and status combos looked up by key.
        // The first call is made by hand, as the combo was filled before the connection existed.
        // When editing, neither runs, so a change of facility leaves the booking's fee, deposit
        // and status alone.
        prefill_from_facility();
        guarded_connect(facility, &QComboBox::currentIndexChanged, this, [this] { prefill_from_facility(); });
    }
    finish_form(QStringLiteral("Fee / deposit are recorded for reference only \u2014 no accounting voucher is posted."));
    // Taken once each widget has its opening value. Any earlier, the defaults and the prefilled
    // charges would look like changes made by the user.
    loaded_ = current_values();
}

void BookingDialog::prefill_from_facility()
{
    const std::optional<qint64> id = id_data(field<QComboBox>(QStringLiteral("facility_id")));
    if (!id)
        return;
    const std::optional<FacilityRecord> f = svc_.get_facility(*id);
    if (!f)
        return;
    // Each change of facility overwrites these fields, typed amounts included: with 450 entered by
    // hand, switching to a facility whose fee is 800 shows 800.
    field<QDoubleSpinBox>(QStringLiteral("fee_charged"))->setValue(f->booking_fee);
    field<QDoubleSpinBox>(QStringLiteral("deposit_collected"))->setValue(f->deposit);
    // As the facility's approval setting promises: its new bookings start PENDING.
    select_combo_data(field<QComboBox>(QStringLiteral("status")),
                      f->requires_approval ? facilities::BOOKING_PENDING : facilities::BOOKING_CONFIRMED);
}

BookingDialog::Values BookingDialog::current_values() const
{
    Values v;
    form_.read(v);
    // 0 stands for no facility, which check_form() tests for; the flat stays optional because a
    // booking may have none.
    v.facility_id = id_data(field<QComboBox>(QStringLiteral("facility_id"))).value_or(0);
    v.flat_id = id_data(field<QComboBox>(QStringLiteral("flat_id")));
    v.fee_charged = field<QDoubleSpinBox>(QStringLiteral("fee_charged"))->value();
    v.deposit_collected = field<QDoubleSpinBox>(QStringLiteral("deposit_collected"))->value();
    return v;
}

QString BookingDialog::record_summary() const
{
    // Reads the saved record, not the widgets, so unsaved edits do not appear. The result is empty
    // for a new booking or one deleted meanwhile; otherwise it reads like "Hall · 2025-03-14
    // 10:00–12:00".
    const std::optional<BookingRecord> b = record_id() ? svc_.get_booking(*record_id()) : std::nullopt;
    if (!b)
        return {};
    return b->facility_name + QStringLiteral(" \u00B7 ") + b->booking_date + QLatin1Char(' ') + b->start_time +
           QStringLiteral("\u2013") + b->end_time;
}

bool BookingDialog::check_form()
{
    ServiceFormDialog::check_form();
    // The combo is empty when a new booking finds no active facility.
    if (current_values().facility_id != 0)
        return true;
    QMessageBox::warning(this, QStringLiteral("Cannot save"), QStringLiteral("Select a facility for this booking."));
    return false;
}

BookingEdit BookingDialog::edit_of(const Values& v) const
{
    // text_changes() covers the fields bound through form_; the four below are compared with the
    // baseline. A fee that opened at 500 and still reads 500 is left out of the edit, while 650
    // goes in.
    BookingEdit e = text_changes(v);
    register_ui::set_if_changed(e.facility_id, v.facility_id, loaded_.facility_id);
    register_ui::set_if_changed(e.flat_id, v.flat_id, loaded_.flat_id);
    register_ui::set_if_changed(e.fee_charged, v.fee_charged, loaded_.fee_charged);
    register_ui::set_if_changed(e.deposit_collected, v.deposit_collected, loaded_.deposit_collected);
    return e;
}
