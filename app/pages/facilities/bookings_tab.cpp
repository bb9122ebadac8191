/*
 * Joins a month calendar to a table of one day's bookings: picking a date relists the day, and
 * turning the page repaints the busy dates. The tab stores no bookings of its own. A date change
 * goes through on_date_changed() to refresh(), and reload() then asks the page's service for the
 * rows, filters them and fills the table. After a change to the register both views can be out of
 * date, so after_change() renews the two together. Services come through page_, a plain pointer,
 * so the page must outlive the tab.
 */
#include "app/pages/facilities/bookings_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/facilities/booking_dialog.h"
#include "app/pages/facilities/facilities_page.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/auth.h"
#include "core/country/money_text.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// The text form in which dates pass to and from the service: selected_date_str() writes it,
// highlight_calendar() and show_day_of() parse it.
const QString BOOKINGS_ISO = QStringLiteral("yyyy-MM-dd");

QString accent() { return theme::THEME().value(QStringLiteral("accent")); }

// Names a booking in the record of its cancellation and for the delete flow, as in "Hall ·
// 2025-03-14".
QString day_summary(const BookingRecord& b) { return b.facility_name + QStringLiteral(" \u00B7 ") + b.booking_date; }

} // namespace

BookingsTab::BookingsTab(FacilitiesPage* page, QWidget* parent)
    : SocietyListPage(society_rules(page->actor(), auth::EDIT_FACILITIES, QStringLiteral("booking"), QStringLiteral("booking"),
                                   QStringLiteral("facility_booking")),
                     parent),
      page_(page)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(10);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    calendar_ = new QCalendarWidget(this);
    facilities_ui::style_calendar(calendar_);
    calendar_->setFixedWidth(320);
    left->addWidget(calendar_);
    auto* legend = new QLabel(QStringLiteral("\u25CF Highlighted dates have bookings"), this);
    legend->setStyleSheet(QStringLiteral("color:%1; font-size:10px; padding:2px;").arg(accent()));
    left->addWidget(legend);
    left->addStretch();
    outer->addLayout(left);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    day_label_ = new QLabel(this);
    day_label_->setStyleSheet(QStringLiteral("font-size:13px; font-weight:bold; color:%1;").arg(accent()));
    right->addWidget(day_label_);
    page_frame::Bar bar = add_bar(right, QStringLiteral("\U0001F50D Filter by facility / flat / purpose\u2026"));
    facility_filter_ = add_filter_combo(bar);
    const record_list::Buttons b = record_list::add_buttons(bar, QStringLiteral("+ New Booking"), false);
    cancel_btn_ = bar.add_button(QStringLiteral("Cancel"));
    cancel_btn_->setToolTip(QStringLiteral("Cancel the selected booking; the record stays."));
    guarded_connect(cancel_btn_, &QPushButton::clicked, this, &BookingsTab::on_cancel);
    set_actions(b.add, b.edit, bar.add_button(QStringLiteral("Delete")), {cancel_btn_});

    // The columns follow enum Column, and reload() must supply its cells in this same order,
    // because its text() and money() calls name no column.
    make_table({{QStringLiteral("Facility"), 0, true},
                {QStringLiteral("Flat"), 80},
                {QStringLiteral("Start"), 60},
                {QStringLiteral("End"), 60},
                {QStringLiteral("Purpose"), 0, true},
                {QStringLiteral("Status"), 90},
                {QStringLiteral("Booked by"), 120},
                {QStringLiteral("Fee"), 110}},
               QStringLiteral("No bookings on this day."));
    // Deletion is handed over as parts: how to look the booking up, which field names it, how to
    // summarise it, the question to ask and the call that removes it.
    deletes_by(page_->service(), &FacilitiesService::get_booking, &BookingRecord::facility_name, day_summary,
               QStringLiteral("Delete booking"),
               QStringLiteral("Permanently delete this booking of %1? This can't be undone.\n\n(Use Cancel instead to "
                              "keep the record.)"),
               &FacilitiesService::delete_booking);
    right->addWidget(table(), 1);
    set_summary_label(page_frame::add_summary(this, right));
    outer->addLayout(right, 1);

    guarded_connect(calendar_, &QCalendarWidget::selectionChanged, this, &BookingsTab::on_date_changed);
    guarded_connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { highlight_calendar(); });

    // The first fill comes last in the constructor because it needs the filter, the day label and
    // the table in place.
    reload_facilities();
    highlight_calendar();
    on_date_changed();
}

void BookingsTab::reload_facilities()
{
    // Inactive facilities are included, since bookings made before the deactivation can still be
    // on the list. The booking form offers active ones instead.
    record_list::refill_records<FacilityRecord>(this, facility_filter_, QStringLiteral("All facilities"),
                                                [this] { return page_->service().list_facilities(false); });
}

void BookingsTab::highlight_calendar()
{
    run_or_report(this, [this] {
        // A null date clears the format of every date. Without this, a day whose last booking was
        // cancelled would stay highlighted.
        calendar_->setDateTextFormat(QDate(), QTextCharFormat());
        const QSet<QString> days =
            page_->service().dates_with_bookings(calendar_->yearShown(), calendar_->monthShown());
        QTextCharFormat busy;
        busy.setFontWeight(QFont::Bold);
        const QColor colour(accent());
        busy.setForeground(colour);
        // The theme's soft accent where it has one: the accent lightened that
        // far is plain white in both modes.
        const QString soft = theme::THEME().value(QStringLiteral("accent_soft"));
        busy.setBackground(soft.isEmpty() ? colour.lighter(185) : QColor(soft));
        for (const QString& day : days) {
            const QDate d = QDate::fromString(day, BOOKINGS_ISO);
            // An unreadable day has to be skipped: passed on as a null date, it would wipe the
            // highlights set so far.
            if (d.isValid())
                calendar_->setDateTextFormat(d, busy);
        }
    });
}

QString BookingsTab::selected_date_str() const { return calendar_->selectedDate().toString(BOOKINGS_ISO); }

void BookingsTab::on_date_changed()
{
    // A fixed English locale keeps the day and month names the same whatever the system language:
    // 2025-03-14 reads "Friday, 14 Mar 2025".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    day_label_->setText(QStringLiteral("Bookings on ") +
                        english.toString(calendar_->selectedDate(), QStringLiteral("dddd, dd MMM yyyy")));
    refresh();
}

void BookingsTab::reload()
{
    QVector<BookingRecord> rows = page_->service().bookings_on(selected_date_str());
    // With no single facility chosen, the day's rows stay whole. The filter runs before the count,
    // so the summary describes the filtered rows.
    if (const std::optional<qint64> facility = record_list::chosen_id(facility_filter_))
        rows.removeIf([&](const BookingRecord& b) { return b.facility_id != *facility; });
    // Whatever is not cancelled counts as active, pending bookings included: five rows with two
    // cancelled give "3 active / 2 cancelled".
    int active = 0;
    for (const BookingRecord& b : rows)
        if (b.status.toUpper() != facilities::BOOKING_CANCELLED)
            ++active;
    using B = BookingRecord;
    fill_rows(Rows<B>(rows)
                  .text([](const B& b) { return b.facility_name; })
                  .text([](const B& b) { return b.flat_id ? b.flat_no : QStringLiteral("\u2014"); })
                  .text([](const B& b) { return b.start_time; })
                  .text([](const B& b) { return b.end_time; })
                  .text([](const B& b) { return b.purpose; })
                  .text([](const B& b) { return facilities_ui::status_label(b.status); },
                        [](const B& b) {
                            return record_table::Look{record_table::colour_text(facilities_ui::status_colour(b.status))};
                        })
                  .text([](const B& b) { return b.booked_by; })
                  .money([](const B& b) { return b.fee_charged; }));
    show_rows(QStringLiteral("%1 booking(s)  \u00B7  %2 active / %3 cancelled")
                          .arg(rows.size())
                          .arg(active)
                          .arg(rows.size() - active));
}

void BookingsTab::on_add()
{
    if (!rules().require_write(this))
        return;
    bool any = false;
    // A failed lookup also leaves any false, so the method returns here; otherwise the user would
    // be told that there are no facilities when the list could not be read.
    if (!run_or_report(this, [&] { any = !page_->service().list_facilities(true).isEmpty(); }))
        return;
    if (!any) {
        tell_plain(this, QStringLiteral("No facilities yet"),
                   QStringLiteral("Add a facility on the Facilities tab before booking."));
        return;
    }
    // Building the dialog already queries facilities and flats, so a failure there has to be
    // reported too.
    run_or_report(this, [this] { open_editor(std::nullopt); });
}

void BookingsTab::open_editor(std::optional<qint64> id)
{
    // Only a new booking takes the selected day; an edited one opens on its stored date.
    BookingDialog dialog(page_->service(), page_->flats(), rules(), id,
                         id ? std::nullopt : std::optional<QDate>(calendar_->selectedDate()), this);
    // Capturing the local dialog by reference holds because the signal can come only while the
    // dialog exists.
    guarded_connect(&dialog, &BookingDialog::saved, this, [this, &dialog] {
        if (dialog.record_id())
            show_day_of(*dialog.record_id());
    });
    run_editor(dialog);
}

void BookingsTab::show_day_of(qint64 booking_id)
{
    // The saved date may differ from the selected one, so the record is read again. Selecting its
    // day relists through on_date_changed(), and a date in another month also turns the page,
    // which repaints the highlights.
    const std::optional<BookingRecord> b = page_->service().get_booking(booking_id);
    const QDate d = b ? QDate::fromString(b->booking_date, BOOKINGS_ISO) : QDate();
    if (d.isValid())
        calendar_->setSelectedDate(d);
}

void BookingsTab::after_change()
{
    // Cancelling a day's last active booking must also remove that day's highlight, so relisting
    // the rows is not enough.
    highlight_calendar();
    refresh();
}

void BookingsTab::on_cancel()
{
    act_on_selected([this](qint64 id) {
        const FacilitiesService& svc = page_->service();
        // Gone meanwhile: nothing to do.
        const std::optional<BookingRecord> b = svc.get_booking(id);
        if (!b)
            return;
        // Checked on the record just read, not on the table row, which may be older. Stopping here
        // avoids a pointless question and a second record of the same cancellation.
        if (b->status.toUpper() == facilities::BOOKING_CANCELLED) {
            tell_plain(this, QStringLiteral("Already cancelled"), QStringLiteral("This booking is already cancelled."));
            return;
        }
        // One arg() call with three strings fills the markers in a single pass, so a facility name
        // that contains "%1" is left as it is.
        if (!confirm_plain(this, QStringLiteral("Cancel booking"),
                           QStringLiteral("Cancel the %1\u2013%2 booking of %3?\n\nThe slot frees up; the record stays "
                                          "in the register.")
                               .arg(b->start_time, b->end_time, b->facility_name)))
            return;
        // The cancellation comes first: if it throws, no entry is recorded for something that did
        // not happen. The summary can use the record read earlier, as it needs only the facility
        // and the date.
        acting(svc).cancel_booking(id);
        rules().record(this, rules().action(QStringLiteral("cancel")), id, day_summary(*b));
        after_change();
    });
}
