/*
 * Fills the table of facilities and connects its buttons to the service the page owns. The
 * constructor builds the bar and the table, names the calls that remove a record and then loads
 * the rows. reload() reads the list afresh, and open_editor() runs the form for one facility.
 * After a change, after_change() also makes the bookings tab reload its facilities, so that tab
 * must exist before a user can edit here.
 */
#include "app/pages/facilities/facilities_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/facilities/bookings_tab.h"
#include "app/pages/facilities/facilities_page.h"
#include "app/pages/facilities/facility_dialog.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/auth.h"
#include "core/country/money_text.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using page_frame::DASH;

} // namespace

FacilitiesTab::FacilitiesTab(FacilitiesPage* page, QWidget* parent)
    : SocietyListPage(society_rules(page->actor(), auth::EDIT_FACILITIES, QStringLiteral("facility")), parent),
      page_(page)
{
    QVBoxLayout* root = add_tab_frame();
    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter facilities\u2026"));
    set_show_all(bar.add_button(QStringLiteral("Show inactive")));
    add_record_buttons(bar, QStringLiteral("+ New Facility"));
    add_listed_table(root,
                     {{QStringLiteral("Name"), 180},
                      {QStringLiteral("Description"), 0, true},
                      {QStringLiteral("Capacity"), 80},
                      {QStringLiteral("Fee"), 120},
                      {QStringLiteral("Deposit"), 120},
                      {QStringLiteral("Max hrs"), 80},
                      {QStringLiteral("Window"), 110},
                      {QStringLiteral("Active"), 60}},
                     QStringLiteral("No facilities yet. Click \u201c+ New Facility\u201d to add one."));
    // The booking check is a lambda, not an answer taken here, so bookings made after the tab was
    // built count too.
    deletes_or_deactivates(
        page_->service(), &FacilitiesService::get_facility, QStringLiteral("bookings"),
        [this](qint64 id) { return !page_->service().list_bookings(id).isEmpty(); },
        &FacilitiesService::delete_facility, &FacilitiesService::deactivate_facility);

    // Loads through refresh(), not after_change(): the page's bookings_tab() pointer starts null
    // and may still be null while this tab is being built.
    refresh();
}

void FacilitiesTab::reload()
{
    // The flag is the reverse of "Show inactive": with the button off, only active facilities are
    // asked for.
    const QVector<FacilityRecord> all = page_->service().list_facilities(!showing_all());
    using F = FacilityRecord;
    // Cells are added by position, so their order must match the headings in the constructor and
    // the Column enum.
    fill_rows(Rows<F>(all)
                  .text([](const F& f) { return f.name; })
                  .text([](const F& f) { return f.description; })
                  .number([](const F& f) { return f.capacity ? double(*f.capacity) : 0.0; },
                          [](const F& f) { return f.capacity ? QString::number(*f.capacity) : DASH; })
                  .money([](const F& f) { return f.booking_fee; })
                  .money([](const F& f) { return f.deposit; })
                  .number([](const F& f) { return f.max_hours.value_or(0.0); },
                          [](const F& f) { return f.max_hours ? QString::number(*f.max_hours, 'g', 6) : DASH; })
                  .text([](const F& f) {
                      // One stored end does not make a window: 09:00 with no closing time reads
                      // "Any time".
                      const bool window = !f.open_time.isEmpty() && !f.close_time.isEmpty();
                      return window ? f.open_time + QStringLiteral("\u2013") + f.close_time : QStringLiteral("Any time");
                  })
                  .text([](const F& f) { return f.active ? QStringLiteral("Yes") : QStringLiteral("No"); }));
    show_rows(QStringLiteral("%1 facilit(y/ies)").arg(all.size()));
}

void FacilitiesTab::open_editor(std::optional<qint64> id)
{
    // The dialog lives on the stack, so run_editor() must be finished with it before this method
    // returns.
    FacilityDialog dialog(page_->service(), rules(), id, this);
    run_editor(dialog);
}

void FacilitiesTab::after_change()
{
    refresh();
    page_->bookings_tab()->reload_facilities();
}
