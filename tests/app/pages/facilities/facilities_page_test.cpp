// The Facilities Booking screen offscreen on a real company file: the
// facilities tab and its form, the bookings tab with its calendar and day
// list, the booking form driven through its modal loop (clash refusals,
// the approval setting, a deactivated flat kept), the audit entries, and
// what a role without "edit_facilities" may do.

#include "app/shell/main_window.h"
#include "app/pages/facilities/booking_dialog.h"
#include "app/pages/facilities/bookings_tab.h"
#include "app/pages/facilities/facilities_page.h"
#include "app/pages/facilities/facilities_tab.h"
#include "app/pages/facilities/facility_dialog.h"
#include "app/services/users/audit.h"
#include "app/pages/common/record_list.h"
#include "tests/app/pages/permission_matrix.h"
#include "ui/kit/theme.h"
#include "tests/app/acting_users.h"
#include "tests/support/widget_test.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>

using namespace pagetest;

namespace {

// The two forms of the day have to agree: widgets take the date, records hold the text. A fixed
// day keeps month grids and weekday names the same whenever the tests run.
const QDate DAY(2026, 3, 14);
const QString DAY_ISO = QStringLiteral("2026-03-14");

// Tests arrange and read back records through services that act for an administrator, while the
// page works for the user of the host. What a role may do is thus tested on the page alone, and
// the setup is never refused.
class FacilitiesPageTest : public SocietyPageTest {
protected:
    // A new service is made on each call. They all work on the same company database, so a later
    // call sees what the page has written.
    FacilitiesService svc() const { return FacilitiesService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // The forms' rules for a user (one who may change facilities by default).
    static RecordRules facility_rules(const Actor& actor = test_admin_actor())
    {
        // The noun is used in what the form tells the user; the permission is the one that guards
        // facilities and bookings alike.
        return society_rules(actor, auth::EDIT_FACILITIES, QStringLiteral("facility"));
    }
    static RecordRules booking_rules(const Actor& actor = test_admin_actor())
    {
        // Bookings have a rule set of their own but share the facilities permission, so one
        // refusal sentence covers both.
        return society_rules(actor, auth::EDIT_FACILITIES, QStringLiteral("booking"), QStringLiteral("booking"),
                             QStringLiteral("facility_booking"));
    }
    FlatsService flats() const { return FlatsService(test_session(*db, company)).acting_for(test_admin_actor()); }

    // The opening hours are separate arguments so that a test can store a facility with just one
    // end of its window.
    qint64 facility(const QString& name, double fee = 0, bool approval = false, const QString& open = {},
                    const QString& close = {}) const
    {
        FacilityFields f;
        f.name = name;
        f.booking_fee = fee;
        f.requires_approval = approval;
        f.open_time = open;
        f.close_time = close;
        return svc().add_facility(f);
    }
    // The defaults give a confirmed booking on DAY without a flat or a fee. The service's own
    // clash rule still applies, so overlapping setups use PENDING or CANCELLED for the second
    // booking.
    qint64 book(qint64 facility_id, const QString& start, const QString& end,
                const QString& status = QStringLiteral("CONFIRMED"), const QString& date = DAY_ISO,
                std::optional<qint64> flat = std::nullopt, double fee = 0) const
    {
        BookingFields b;
        b.facility_id = facility_id;
        b.booking_date = date;
        b.start_time = start;
        b.end_time = end;
        b.status = status;
        b.flat_id = flat;
        b.fee_charged = fee;
        return svc().add_booking(b).id;
    }
    // Opens the page for a role. The host owns the page, so the returned pointer is good until the
    // host is replaced or the fixture ends.
    FacilitiesPage* open_page(const QString& role = QLatin1String(auth::ROLE_SECRETARY))
    {
        host = host_as(role);
        // The actor is taken from the host, so the audit entries and the permission checks refer
        // to the role's user and not to the administrator of svc().
        auto* page = new FacilitiesPage(test_session(*db, company, host_actor(host.get())), host.get());
        page->resize(1200, 720);
        show_and_wait(host.get());
        return page;
    }
    // The bookings tab on DAY.
    BookingsTab* bookings(FacilitiesPage* page) const
    {
        // Choosing the day fills the day list. A page left on today's date would not show bookings
        // made for DAY.
        page->bookings_tab()->calendar()->setSelectedDate(DAY);
        return page->bookings_tab();
    }
    // Entries come newest first. Changes made through svc() leave none, so the counts in the tests
    // are those of the page and its forms.
    QList<AuditEntry> audit() const { return AuditLogService(test_session(*db, company)).list(); }
    // Finds a row by its first column, so tests need not rely on the sort order. The -1 is also
    // used to show that a row has gone.
    static int row_of(const QTableView* t, const QString& first_cell)
    {
        for (int r = 0; r < held_rows(t); ++r)
            if (held_text(t, r, 0) == first_cell)
                return r;
        return -1;
    }

    std::unique_ptr<TestSessionHost> host;
};

// ---- the facilities tab -----------------------------------------------------------

TEST_F(FacilitiesPageTest, TheFacilitiesTableShowsEachFacilityAndItsInactiveOnesOnRequest)
{
    FacilityFields hall;
    hall.name = QStringLiteral("Party Hall");
    hall.capacity = 120;
    hall.booking_fee = 1500;
    hall.deposit = 5000;
    hall.max_hours = 2.5;
    hall.open_time = QStringLiteral("06:00");
    hall.close_time = QStringLiteral("22:00");
    svc().add_facility(hall);
    // The gym has an opening time and no closing time, which is not a window.
    facility(QStringLiteral("Gym"), 2, false, QStringLiteral("06:00"));
    const qint64 old = facility(QStringLiteral("Old Court"), 10);
    // The court has no bookings and is deactivated directly; it stays in the database and is left
    // out of the table.
    svc().deactivate_facility(old);

    FacilitiesPage* page = open_page();
    EXPECT_EQ(page->tabs()->tabText(0), QStringLiteral("Bookings"));
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    FacilitiesTab* tab = page->facilities_tab();
    auto* t = tab->table();
    ASSERT_EQ(held_rows(t), 2);
    EXPECT_EQ(tab->summary_label()->text(), QStringLiteral("2 facilit(y/ies)"));
    // Rows are looked up by name, since the order of the table is not part of these checks.
    const int h = row_of(t, QStringLiteral("Party Hall"));
    EXPECT_EQ(held_text(t, h, FacilitiesTab::COL_CAPACITY), QStringLiteral("120"));
    EXPECT_EQ(held_text(t, h, FacilitiesTab::COL_FEE), in_currency(QStringLiteral("\u00A4 1,500.00")));
    EXPECT_EQ(held_text(t, h, FacilitiesTab::COL_DEPOSIT), in_currency(QStringLiteral("\u00A4 5,000.00")));
    EXPECT_EQ(held_text(t, h, FacilitiesTab::COL_MAX_HOURS), QStringLiteral("2.5"));
    EXPECT_EQ(held_text(t, h, FacilitiesTab::COL_WINDOW), QStringLiteral("06:00\u201322:00"));
    const int g = row_of(t, QStringLiteral("Gym"));
    // A limit that was never set is shown as a dash and not as 0, which would read as a real
    // limit.
    EXPECT_EQ(held_text(t, g, FacilitiesTab::COL_CAPACITY), QStringLiteral("\u2014"));
    EXPECT_EQ(held_text(t, g, FacilitiesTab::COL_MAX_HOURS), QStringLiteral("\u2014"));
    EXPECT_EQ(held_text(t, g, FacilitiesTab::COL_WINDOW), QStringLiteral("Any time")); // one end only

    // The filter ignores case and searches the text as shown. "Any time" stands in the window
    // column of the gym and the old court, but not of the hall with its hours.
    tab->filter_edit()->setText(QStringLiteral("any TIME"));
    tab->show_all_button()->setChecked(true);
    // Filtered rows are hidden and not removed, so the table holds three, and the summary counts
    // three as well.
    ASSERT_EQ(held_rows(t), 3);
    EXPECT_EQ(tab->summary_label()->text(), QStringLiteral("3 facilit(y/ies)"));
    EXPECT_EQ(held_text(t, row_of(t, QStringLiteral("Old Court")), FacilitiesTab::COL_ACTIVE), QStringLiteral("No"));
    // The filter typed before the inactive facilities were added still applies to the reloaded
    // rows.
    EXPECT_TRUE(!held_row_shown(t, row_of(t, QStringLiteral("Party Hall"))));
    EXPECT_FALSE(!held_row_shown(t, row_of(t, QStringLiteral("Old Court"))));

    // Fees sort by amount: 2 before 10 before 1,500.
    t->sortByColumn(FacilitiesTab::COL_FEE, Qt::AscendingOrder);
    // Sorting by the shown text would put 1,500.00 first and 2.00 last.
    EXPECT_EQ(held_text(t, 0, 0), QStringLiteral("Gym"));
    EXPECT_EQ(held_text(t, 2, 0), QStringLiteral("Party Hall"));
}

TEST_F(FacilitiesPageTest, AddingAFacilityThroughTheFormAuditsItAndFeedsTheBookingsTab)
{
    FacilitiesPage* page = open_page();
    // The script is prepared before on_add, because on_add stays in the form's modal loop until
    // the form closes.
    ModalScript modals;
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<FacilityDialog*>(w);
        EXPECT_EQ(d->header_label()->text(), QStringLiteral("+ New Facility"));
        // The times cannot be edited until the window is switched on.
        EXPECT_FALSE(d->field<QTimeEdit>(QStringLiteral("open_time"))->isEnabled());
        // The spaces around the name are there to be trimmed; the record below holds the bare
        // name.
        d->field<QLineEdit>(QStringLiteral("name"))->setText(QStringLiteral("  Clubhouse "));
        d->field<QCheckBox>(QStringLiteral("window_on"))->setChecked(true);
        d->field<QTimeEdit>(QStringLiteral("open_time"))->setTime(QTime(9, 0));
        // Opening and closing at 09:00 leaves no time between, so equal times are refused like
        // reversed ones.
        d->field<QTimeEdit>(QStringLiteral("close_time"))->setTime(QTime(9, 0));
        d->save(); // refused by the service, stays open
        // The same form is corrected and saved again, which shows that a refusal loses none of the
        // entries.
        d->field<QTimeEdit>(QStringLiteral("close_time"))->setTime(QTime(22, 0));
        d->save();
    });
    // The refusal opens on top of the form and has to be closed before the form's script can go
    // on.
    modals.on_message([](QWidget* w) { qobject_cast<QMessageBox*>(w)->accept(); });
    page->facilities_tab()->on_add();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("Cannot save"));
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("Close time must be after open time."));

    const QVector<FacilityRecord> all = svc().list_facilities();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, QStringLiteral("Clubhouse"));
    EXPECT_EQ(all[0].open_time, QStringLiteral("09:00"));
    EXPECT_EQ(all[0].close_time, QStringLiteral("22:00"));
    // Limits the user left alone are stored as absent and not as zero.
    EXPECT_FALSE(all[0].capacity);
    EXPECT_FALSE(all[0].max_hours);
    // The refused attempt is not audited: two saves, one entry.
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("add_facility"));
    EXPECT_EQ(audit()[0].entity_id, all[0].id);
    EXPECT_EQ(audit()[0].summary, QStringLiteral("Clubhouse"));
    EXPECT_EQ(held_rows(page->facilities_tab()->table()), 1);
    // Item 0 of the filter stands for all facilities, so the first real one is item 1. The
    // bookings tab picked it up without being reopened.
    EXPECT_EQ(page->bookings_tab()->facility_filter()->itemText(1), QStringLiteral("Clubhouse"));
}

TEST_F(FacilitiesPageTest, TheFacilityFormKeepsWhatTheUserDidNotTouch)
{
    // A lone opening time cannot be shown by the form, whose box stands for both ends together.
    // Saving another field must not wipe it.
    const qint64 gym = facility(QStringLiteral("Gym"), 0, false, QStringLiteral("06:00"));
    FacilityDialog d(svc(), facility_rules(), gym);
    EXPECT_EQ(d.header_label()->text(), QStringLiteral("\u270E Edit Facility"));
    // The box is off because the closing time is missing.
    EXPECT_FALSE(d.field<QCheckBox>(QStringLiteral("window_on"))->isChecked());
    d.field<QLineEdit>(QStringLiteral("description"))->setText(QStringLiteral("Basement"));
    d.save();
    const FacilityRecord f = *svc().get_facility(gym);
    EXPECT_EQ(f.description, QStringLiteral("Basement"));
    // The window box was off from the start and was not touched, so the save leaves the stored
    // time alone.
    EXPECT_EQ(f.open_time, QStringLiteral("06:00"));

    // Ticking the window off is a change, and clears it.
    FacilityEdit both;
    // The edit names just the closing time. The opening time stays at 06:00, which makes the
    // window complete and ticks the box in the next form.
    both.close_time = QStringLiteral("22:00");
    svc().update_facility(gym, both);
    FacilityDialog again(svc(), facility_rules(), gym);
    EXPECT_TRUE(again.field<QCheckBox>(QStringLiteral("window_on"))->isChecked());
    again.field<QCheckBox>(QStringLiteral("window_on"))->setChecked(false);
    again.save();
    // Both ends are cleared together, as the box covers the whole window.
    EXPECT_TRUE(svc().get_facility(gym)->open_time.isNull());
    EXPECT_TRUE(svc().get_facility(gym)->close_time.isNull());
}

TEST_F(FacilitiesPageTest, DeletingAFacilityWithBookingsDeactivatesItAndSaysSo)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    // A cancelled booking is still on record, so it is enough to keep the hall from being deleted.
    svc().cancel_booking(book(hall, QStringLiteral("10:00"), QStringLiteral("11:00")));
    const qint64 gym = facility(QStringLiteral("Gym"));
    FacilitiesPage* page = open_page();
    FacilitiesTab* tab = page->facilities_tab();
    QComboBox* filter = page->bookings_tab()->facility_filter();
    // The filter is set to the facility that is about to go, to see what becomes of the choice.
    filter->setCurrentIndex(filter->findText(QStringLiteral("Gym")));

    ModalScript modals;
    // The first question is declined, and nothing may change or be audited.
    modals.answer(QMessageBox::No);
    tab->table()->setCurrentIndex(tab->table()->model()->index(row_of(tab->table(), QStringLiteral("Hall")), 0));
    tab->on_delete();
    EXPECT_TRUE(svc().get_facility(hall)->active);
    EXPECT_TRUE(audit().isEmpty());

    modals.answer(QMessageBox::Yes);
    modals.answer(QMessageBox::Ok);
    // Declining left the row selected, so the second attempt needs no new selection. It asks again
    // and then explains the outcome.
    tab->on_delete();
    // Three boxes so far: the declined question, the accepted one and the notice.
    ASSERT_EQ(modals.messages().size(), 3);
    EXPECT_EQ(modals.messages()[2].title, QStringLiteral("Deactivated"));
    EXPECT_EQ(modals.messages()[2].text,
              QStringLiteral("'Hall' has bookings on record, so it was deactivated rather than deleted."));
    EXPECT_FALSE(svc().get_facility(hall)->active);
    // The hall still exists but is inactive, so the table no longer lists it.
    EXPECT_EQ(row_of(tab->table(), QStringLiteral("Hall")), -1);

    // The gym never had a booking, so it is deleted for good, and no notice follows the question.
    modals.answer(QMessageBox::Yes);
    tab->table()->setCurrentIndex(tab->table()->model()->index(row_of(tab->table(), QStringLiteral("Gym")), 0));
    tab->on_delete();
    // The lookup finds no record, unlike the hall's, which is still there and inactive.
    EXPECT_FALSE(svc().get_facility(gym));
    // The filter's facility is gone: back to every facility.
    EXPECT_EQ(filter->currentIndex(), 0);
    // The deactivated hall stays in the filter, so its past bookings can still be looked up.
    EXPECT_EQ(filter->findText(QStringLiteral("Hall")), 1);
    ASSERT_EQ(audit().size(), 2);
    EXPECT_EQ(audit()[0].action, QStringLiteral("delete_facility"));
    // The audit names what happened and not which button was pressed: the same action gave
    // "deactivate" for the hall and "delete" for the gym.
    EXPECT_EQ(audit()[1].action, QStringLiteral("deactivate_facility"));
    EXPECT_EQ(audit()[1].summary, QStringLiteral("Hall"));
    // The entry belongs to the signed-in secretary, although the service in this test acts for an
    // administrator.
    EXPECT_EQ(audit()[1].username, QStringLiteral("secretary_user"));
}

// ---- the bookings tab ---------------------------------------------------------------

TEST_F(FacilitiesPageTest, TheDayListCountsAndColoursBookingsAndTheCalendarMarksLiveDays)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const qint64 gym = facility(QStringLiteral("Gym"));
    const qint64 flat = flats().add_flat(QStringLiteral("A-101"));
    // The bookings are chosen to differ in one respect each. On DAY there is a confirmed, an
    // overlapping pending and a cancelled one; 20 March has just a cancelled booking; 1 April has
    // a live one in the next month.
    book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"), QStringLiteral("CONFIRMED"), DAY_ISO, flat, 10);
    book(hall, QStringLiteral("11:00"), QStringLiteral("13:00"), QStringLiteral("PENDING"), DAY_ISO, std::nullopt, 2);
    book(gym, QStringLiteral("07:00"), QStringLiteral("08:00"), QStringLiteral("CANCELLED"));
    book(gym, QStringLiteral("07:00"), QStringLiteral("08:00"), QStringLiteral("CANCELLED"), QStringLiteral("2026-03-20"));
    book(gym, QStringLiteral("07:00"), QStringLiteral("08:00"), QStringLiteral("CONFIRMED"), QStringLiteral("2026-04-01"));

    BookingsTab* tab = bookings(open_page());
    // The month is set explicitly, as the marks are worked out for the month on show.
    tab->calendar()->setCurrentPage(2026, 3);
    EXPECT_EQ(tab->day_label()->text(), QStringLiteral("Bookings on Saturday, 14 Mar 2026"));
    auto* t = tab->table();
    ASSERT_EQ(held_rows(t), 3);
    // Pending counts as active: one confirmed and one pending make two, and the cancelled one is
    // counted apart.
    EXPECT_EQ(tab->summary_label()->text(), QStringLiteral("3 booking(s)  \u00B7  2 active / 1 cancelled"));
    // A row is identified by its start and its facility together, so the lookup holds whatever the
    // order of the list.
    const auto row_at = [&](const QString& start, const QString& facility_name) {
        for (int r = 0; r < held_rows(t); ++r)
            if (held_text(t, r, BookingsTab::COL_START) == start &&
                held_text(t, r, BookingsTab::COL_FACILITY) == facility_name)
                return r;
        return -1;
    };
    const int confirmed = row_at(QStringLiteral("10:00"), QStringLiteral("Hall"));
    const int pending = row_at(QStringLiteral("11:00"), QStringLiteral("Hall"));
    const int cancelled = row_at(QStringLiteral("07:00"), QStringLiteral("Gym"));
    EXPECT_EQ(held_text(t, confirmed, BookingsTab::COL_FLAT), QStringLiteral("A-101"));
    // A booking without a flat shows a dash.
    EXPECT_EQ(held_text(t, pending, BookingsTab::COL_FLAT), QStringLiteral("\u2014"));
    EXPECT_EQ(held_text(t, pending, BookingsTab::COL_STATUS), QStringLiteral("Pending"));
    // The colours are compared with the theme's own values, so a change of theme does not break
    // the test.
    EXPECT_EQ(cell_colour(t, pending, BookingsTab::COL_STATUS), QColor(theme::THEME().value("warning")));
    EXPECT_EQ(cell_colour(t, confirmed, BookingsTab::COL_STATUS), QColor(theme::THEME().value("success")));
    EXPECT_EQ(cell_colour(t, cancelled, BookingsTab::COL_STATUS),
              QColor(theme::THEME().value("text_secondary")));
    EXPECT_EQ(held_text(t, cancelled, BookingsTab::COL_FEE), in_currency(QStringLiteral("\u00A4 0.00")));
    t->sortByColumn(BookingsTab::COL_FEE, Qt::AscendingOrder);
    // By amount the fees run 0, 2, 10, so the 10:00 booking comes last; as text 10 would come
    // before 2.
    EXPECT_EQ(held_text(t, 2, BookingsTab::COL_START), QStringLiteral("10:00"));

    // Busy days: live bookings of the shown month only.
    const auto busy = [&](int m, int d) { return tab->calendar()->dateTextFormat(QDate(2026, m, d)).fontWeight() == QFont::Bold; };
    EXPECT_TRUE(busy(3, 14));
    // The one booking on this day is cancelled, so the day is free.
    EXPECT_FALSE(busy(3, 20));
    EXPECT_FALSE(busy(4, 1)); // shown in March's grid, but of April

    // A facility chosen: only its bookings, counted; the text filter hides but does not count.
    tab->facility_filter()->setCurrentIndex(tab->facility_filter()->findText(QStringLiteral("Hall")));
    // Both bookings of the hall are live, and the gym's cancelled one has left the count.
    EXPECT_EQ(tab->summary_label()->text(), QStringLiteral("2 booking(s)  \u00B7  2 active / 0 cancelled"));
    // Typed in lower case to show that the search ignores case; it matches the flat of one of the
    // two bookings.
    tab->filter_edit()->setText(QStringLiteral("a-101"));
    EXPECT_EQ(tab->summary_label()->text(), QStringLiteral("2 booking(s)  \u00B7  2 active / 0 cancelled"));
    int shown = 0;
    // Rows hidden by the filter are still held by the table, so the visible ones are counted one
    // by one.
    for (int r = 0; r < held_rows(t); ++r)
        shown += !held_row_shown(t, r) ? 0 : 1;
    EXPECT_EQ(shown, 1);
}

TEST_F(FacilitiesPageTest, ANewBookingFollowsItsFacilityAndAConfirmedClashKeepsTheFormOpen)
{
    // The two facilities differ in fee and in the need for approval, so a switch between them
    // shows up in both fields.
    const qint64 court = facility(QStringLiteral("Court"), 300);
    facility(QStringLiteral("Hall"), 1500, true);
    // This booking takes 10:00 to 12:00 on DAY and is what the new one will run into.
    book(court, QStringLiteral("10:00"), QStringLiteral("12:00"));
    FacilitiesPage* page = open_page();
    BookingsTab* tab = bookings(page);

    ModalScript modals;
    modals.on_dialog([&](QWidget* w) {
        auto* d = qobject_cast<BookingDialog*>(w);
        EXPECT_EQ(d->header_label()->text(), QStringLiteral("+ New Booking"));
        // A new booking starts on the day chosen in the calendar.
        EXPECT_EQ(d->field<QCalendarWidget>(QStringLiteral("booking_date"))->selectedDate(), DAY);
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("facility_id"))->currentText(), QStringLiteral("Court"));
        // The fee is proposed from the facility and follows it when another one is picked.
        EXPECT_EQ(d->field<QDoubleSpinBox>(QStringLiteral("fee_charged"))->value(), 300.0);
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("status"))->currentData().toString(), QStringLiteral("CONFIRMED"));
        // The hall's bookings need approval: a new one starts PENDING.
        QComboBox* facility = d->field<QComboBox>(QStringLiteral("facility_id"));
        facility->setCurrentIndex(facility->findText(QStringLiteral("Hall")));
        EXPECT_EQ(d->field<QDoubleSpinBox>(QStringLiteral("fee_charged"))->value(), 1500.0);
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("status"))->currentData().toString(), QStringLiteral("PENDING"));
        // Switching back restores CONFIRMED, so a visit to the hall does not leave its pending
        // status behind.
        facility->setCurrentIndex(facility->findText(QStringLiteral("Court")));
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("status"))->currentData().toString(), QStringLiteral("CONFIRMED"));
        // 11:00 to 13:00 overlaps the existing booking from 11:00 to 12:00.
        d->field<QTimeEdit>(QStringLiteral("start_time"))->setTime(QTime(11, 0));
        d->field<QTimeEdit>(QStringLiteral("end_time"))->setTime(QTime(13, 0));
        d->field<QLineEdit>(QStringLiteral("purpose"))->setText(QStringLiteral("  Finals  "));
        d->save(); // clashes: refused, stays open
        // The form has no record yet, so the next save still adds a booking and does not update
        // one.
        EXPECT_FALSE(d->record_id());
        // Moving to another day ends the clash while the times stay the same.
        d->field<QCalendarWidget>(QStringLiteral("booking_date"))->setSelectedDate(QDate(2026, 4, 2));
        d->save();
    });
    modals.on_message([](QWidget* w) { qobject_cast<QMessageBox*>(w)->accept(); });
    tab->on_add();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("Cannot save booking"));
    // The bookings that are in the way are listed after the colon, so just the beginning is
    // compared.
    EXPECT_TRUE(modals.messages()[0].text.startsWith(
        QStringLiteral("This slot clashes with an existing booking for Court on 2026-03-14:")));

    const QVector<BookingRecord> all = svc().list_bookings(court);
    ASSERT_EQ(all.size(), 2);
    // The list has the later date first, so the new booking in April comes before the one in
    // March.
    const BookingRecord& made = all[0];
    EXPECT_EQ(made.booking_date, QStringLiteral("2026-04-02"));
    EXPECT_EQ(made.purpose, QStringLiteral("Finals"));
    EXPECT_EQ(made.fee_charged, 300.0);
    // The calendar follows the new booking to its month and day.
    EXPECT_EQ(tab->calendar()->selectedDate(), QDate(2026, 4, 2));
    EXPECT_EQ(tab->calendar()->monthShown(), 4);
    // The list now shows 2 April, where the new booking stands alone.
    EXPECT_EQ(held_rows(tab->table()), 1);
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("add_booking"));
    EXPECT_EQ(audit()[0].entity_type, QStringLiteral("facility_booking"));
    // The summary names the facility, the day and the hours, so the entry can be read without the
    // booking.
    EXPECT_EQ(audit()[0].summary, QStringLiteral("Court \u00B7 2026-04-02 11:00\u201313:00"));
}

TEST_F(FacilitiesPageTest, EditingABookingKeepsItsDeactivatedFlatAndFacility)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    facility(QStringLiteral("Gym"));
    const qint64 flat = flats().add_flat(QStringLiteral("C-303"));
    flats().add_flat(QStringLiteral("A-101"));
    // The fee of 500 differs from both facilities' own fee of 0, so a form that fetched the fee
    // again would be noticed.
    const qint64 id = book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"), QStringLiteral("CONFIRMED"), DAY_ISO,
                           flat, 500);
    // Flat and facility are deactivated after the booking was made, so the record points at two
    // inactive entries.
    flats().deactivate_flat(flat);
    svc().deactivate_facility(hall);

    BookingDialog d(svc(), flats(), booking_rules(), id);
    // The form adds the booking's own inactive entries to its lists and marks them. Without them
    // the boxes could not show the stored values, and a save would replace them.
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("facility_id"))->currentText(), QStringLiteral("Hall (inactive)"));
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("flat_id"))->currentText(), QStringLiteral("C-303 (inactive)"));
    // An edited booking's fee stays when another facility is picked.
    QComboBox* facility = d.field<QComboBox>(QStringLiteral("facility_id"));
    // The first entry is the gym; the inactive hall was added at the end, which is why the last
    // index brings it back.
    facility->setCurrentIndex(0);
    // The fee of an existing booking may have been agreed or paid, so a change of facility leaves
    // it alone, unlike in a new booking.
    EXPECT_EQ(d.field<QDoubleSpinBox>(QStringLiteral("fee_charged"))->value(), 500.0);
    facility->setCurrentIndex(facility->count() - 1);
    d.field<QPlainTextEdit>(QStringLiteral("notes"))->setPlainText(QStringLiteral("keys at the gate"));
    d.save();
    const BookingRecord b = *svc().get_booking(id);
    // A change to the notes saves without moving the booking to an active flat or facility.
    EXPECT_EQ(b.flat_id, flat);
    EXPECT_EQ(b.facility_id, hall);
    EXPECT_EQ(b.notes, QStringLiteral("keys at the gate"));
}

TEST_F(FacilitiesPageTest, TheNotesOfAnOverlappedConfirmedBookingCanBeEditedInTheForm)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const qint64 confirmed = book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"));
    // A pending request may overlap a confirmed booking, so the confirmed one already has a clash
    // on record when it is opened.
    book(hall, QStringLiteral("11:00"), QStringLiteral("13:00"), QStringLiteral("PENDING"));
    FacilitiesPage* page = open_page();
    BookingsTab* tab = bookings(page);
    auto* t = tab->table();
    // The confirmed booking is selected by its start time, not by its place in the list.
    for (int r = 0; r < held_rows(t); ++r)
        if (held_text(t, r, BookingsTab::COL_START) == QLatin1String("10:00"))
            t->setCurrentIndex(t->model()->index(r, 0));

    ModalScript modals;
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<BookingDialog*>(w);
        d->field<QPlainTextEdit>(QStringLiteral("notes"))->setPlainText(QStringLiteral("caterer at 9"));
        d->save();
    });
    tab->on_edit();
    // The slot was not changed, so the overlap that was already there must not block the save. A
    // clash message would make such a booking impossible to edit.
    EXPECT_TRUE(modals.messages().isEmpty());
    EXPECT_EQ(svc().get_booking(confirmed)->notes, QStringLiteral("caterer at 9"));
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("update_booking"));
    EXPECT_EQ(audit()[0].entity_id, confirmed);
}

TEST_F(FacilitiesPageTest, CancellingAsksOnceAndDeletingRemovesTheRow)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const qint64 id = book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"));
    FacilitiesPage* page = open_page();
    BookingsTab* tab = bookings(page);
    // The calendar is put on March so that the mark on DAY can be checked after the cancellation.
    tab->calendar()->setCurrentPage(2026, 3);
    tab->table()->setCurrentIndex(tab->table()->model()->index(0, 0));

    ModalScript modals;
    // The answer is queued before the action that asks for it.
    modals.answer(QMessageBox::Yes);
    tab->on_cancel();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("Cancel the 10:00\u201312:00 booking of Hall?\n\nThe slot frees "
                                                        "up; the record stays in the register."));
    // Cancelling changes the status and keeps the record; deleting, further down, removes it.
    EXPECT_EQ(svc().get_booking(id)->status, QStringLiteral("CANCELLED"));
    EXPECT_EQ(held_text(tab->table(), 0, BookingsTab::COL_STATUS), QStringLiteral("Cancelled"));
    // With its one booking cancelled the day is no longer marked, and the calendar was updated
    // without changing the month.
    EXPECT_NE(tab->calendar()->dateTextFormat(DAY).fontWeight(), QFont::Bold);

    // The list was rebuilt after the change, so the row is selected again.
    tab->table()->setCurrentIndex(tab->table()->model()->index(0, 0));
    // A second attempt brings a notice and no question, so OK is the answer here.
    modals.answer(QMessageBox::Ok);
    tab->on_cancel();
    ASSERT_EQ(modals.messages().size(), 2);
    EXPECT_EQ(modals.messages()[1].title, QStringLiteral("Already cancelled"));

    modals.answer(QMessageBox::Yes);
    tab->on_delete();
    // The lookup comes back empty, which tells a deletion from a cancellation.
    EXPECT_FALSE(svc().get_booking(id));
    EXPECT_EQ(held_rows(tab->table()), 0);
    // Three actions, two entries: the attempt on the booking that was already cancelled is not
    // audited.
    ASSERT_EQ(audit().size(), 2);
    EXPECT_EQ(audit()[0].action, QStringLiteral("delete_booking"));
    EXPECT_EQ(audit()[1].action, QStringLiteral("cancel_booking"));
    EXPECT_EQ(audit()[1].summary, QStringLiteral("Hall \u00B7 2026-03-14"));
}

TEST_F(FacilitiesPageTest, WithoutFacilitiesOrARowTheActionsSaySo)
{
    // The database has no facility and no booking, so none of the four actions has anything to
    // work on.
    BookingsTab* tab = bookings(open_page());
    ModalScript modals;
    tab->on_add();
    tab->on_edit();
    tab->on_cancel();
    tab->on_delete();
    // Boxes may still be waiting in the event queue, so events are processed before they are
    // counted.
    QApplication::processEvents();
    // Four actions give two boxes: one for adding without a facility, and a single one for the
    // three that need a row.
    ASSERT_EQ(modals.seen().size(), 2);
    EXPECT_EQ(modals.seen()[0].title, QStringLiteral("No facilities yet"));
    EXPECT_EQ(modals.seen()[1].title, QStringLiteral("No booking selected"));
}

TEST_F(FacilitiesPageTest, SavingABookingDeletedMeanwhileSaysItNoLongerExists)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const qint64 id = book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"));
    BookingDialog d(svc(), flats(), booking_rules(), id);
    // The form has already loaded the booking, so the deletion goes on behind its back.
    svc().delete_booking(id);
    ModalScript modals;
    // A field is changed so that there is something to save.
    d.field<QLineEdit>(QStringLiteral("purpose"))->setText(QStringLiteral("Party"));
    d.save();
    QApplication::processEvents();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("This booking no longer exists."));
    // The failed save must not bring the booking back as a new record.
    EXPECT_TRUE(svc().list_bookings().isEmpty());
}

// ---- roles without "edit_facilities" ---------------------------------------------------

QWidget* make_filled(const PageEnv& env)
{
    // The records are made by an administrator, since the role under test could not create them;
    // the page then works for the role itself.
    FacilitiesService svc = FacilitiesService(test_session(env.db, env.company_id)).acting_for(test_admin_actor());
    const qint64 hall = svc.add_facility({QStringLiteral("Hall")});
    // Booked for today, so that the bookings tab has a row to select without first being moved to
    // another day.
    svc.add_booking({hall, QDate::currentDate().toString(Qt::ISODate), QStringLiteral("10:00"), QStringLiteral("11:00")});
    auto* page = new FacilitiesPage(test_session(env.db, env.company_id, env.actor), env.host);
    // A row is made current on both tabs. Otherwise the delete and cancel actions could stop at
    // the missing selection and never reach the permission.
    page->facilities_tab()->table()->setCurrentIndex(page->facilities_tab()->table()->model()->index(0, 0));
    page->bookings_tab()->table()->setCurrentIndex(page->bookings_tab()->table()->model()->index(0, 0));
    return page;
}

// The cast is unchecked; it holds because make_filled builds the widget in every case of this
// table.
FacilitiesPage* as_page(QWidget* w) { return static_cast<FacilitiesPage*>(w); }

// Builds five actions for each of two roles, ten cases in all. A case holds the action's name, the
// permission, the role, the function that makes the page, the call to try and the buttons that
// belong to it.
std::vector<PermissionCase> facility_cases()
{
    const QString perm = QLatin1String(auth::EDIT_FACILITIES);
    std::vector<PermissionCase> out;
    for (const char* role : {auth::ROLE_TREASURER, auth::ROLE_AUDITOR}) {
        const QString r = QLatin1String(role);
        // The call goes straight to the handler and not through the button, so the handler's own
        // check is tested even where the button is disabled.
        out.push_back({"add_facility", perm, r, make_filled, [](QWidget* w) { as_page(w)->facilities_tab()->on_add(); },
                       [](QWidget* w) { return QList<QWidget*>{as_page(w)->facilities_tab()->add_button()}; }});
        out.push_back({"delete_facility", perm, r, make_filled,
                       [](QWidget* w) { as_page(w)->facilities_tab()->on_delete(); },
                       [](QWidget* w) { return QList<QWidget*>{as_page(w)->facilities_tab()->delete_button()}; }});
        out.push_back({"add_booking", perm, r, make_filled, [](QWidget* w) { as_page(w)->bookings_tab()->on_add(); },
                       [](QWidget* w) { return QList<QWidget*>{as_page(w)->bookings_tab()->add_button()}; }});
        out.push_back({"cancel_booking", perm, r, make_filled,
                       [](QWidget* w) { as_page(w)->bookings_tab()->on_cancel(); },
                       [](QWidget* w) { return QList<QWidget*>{as_page(w)->bookings_tab()->cancel_button()}; }});
        out.push_back({"delete_booking", perm, r, make_filled,
                       [](QWidget* w) { as_page(w)->bookings_tab()->on_delete(); },
                       [](QWidget* w) { return QList<QWidget*>{as_page(w)->bookings_tab()->delete_button()}; }});
    }
    return out;
}

// An empty class of its own gives these cases their own suite name.
class FacilitiesPermissions : public PermissionMatrixTest {};
TEST_P(FacilitiesPermissions, RefusedWithASentenceAndNothingWritten) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(ReadOnlyRoles, FacilitiesPermissions, ::testing::ValuesIn(facility_cases()),
                         permission_case_name);

TEST_F(FacilitiesPageTest, AReadOnlyRoleMayOpenTheFormsButNotSaveThem)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    // Both records are made before the fingerprint is taken, so the fingerprint covers the state
    // the forms open on.
    const qint64 id = book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"));
    host = host_as(QLatin1String(auth::ROLE_TREASURER));
    const QString before = db_fingerprint();
    // The service passed in acts for an administrator and would accept the change. The refusal
    // must therefore come from the rules, which carry the treasurer.
    auto* fd = new FacilityDialog(svc(), facility_rules(host_actor(host.get())), hall, host.get());
    auto* bd = new BookingDialog(svc(), flats(), booking_rules(host_actor(host.get())), id, std::nullopt, host.get());
    EXPECT_FALSE(fd->save_button()->isEnabled());
    EXPECT_FALSE(bd->save_button()->isEnabled());
    // The fields can still be filled in, so both forms hold a real change when the save is tried.
    fd->field<QLineEdit>(QStringLiteral("name"))->setText(QStringLiteral("Renamed"));
    bd->field<QPlainTextEdit>(QStringLiteral("notes"))->setPlainText(QStringLiteral("sneaky"));
    ModalScript modals;
    // Called directly, because the disabled button could not be clicked; the save has to check the
    // permission on its own.
    fd->save();
    bd->save();
    QApplication::processEvents();
    // One box for each form, and both use the same sentence, as the two share a permission.
    ASSERT_EQ(modals.messages().size(), 2);
    for (const SeenModal& m : modals.messages())
        EXPECT_EQ(m.text, QStringLiteral("You do not have permission to change facilities and bookings."));
    // Equal fingerprints show that neither save changed the database.
    EXPECT_EQ(db_fingerprint(), before);
}

} // namespace
