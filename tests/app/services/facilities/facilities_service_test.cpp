// The facilities master and the booking register on a real company file
// holding two societies: the time reader, the window rule, the clash rule as
// a table of slots against bookings on record, the slot checks and their
// sentences, and what an edit checks again.

#include "app/services/facilities/facilities_service.h"
#include "core/platform/errors.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

#include <limits>
#include <vector>

namespace {

// Runs the facilities service against the fixture's database and checks both the values it returns
// and the exact sentences it refuses with. The helpers build a facility or a booking through the
// service itself, so test data passes the same rules as the calls under test. A refused call
// throws UserError, which refusal() turns into text for comparison. The register's state lives in
// the database, so a later call sees what an earlier one wrote, and the order of bookings within a
// test often decides its outcome. Two table-driven suites derive from this class for clashes and
// slot checks.
class FacilitiesServiceTest : public RegisterFixture {
protected:
    // Builds a new service on each call, so nothing is carried between calls except what reached
    // the database. Zero stands for the fixture's own society, cid; tests pass other to look from
    // the second one.
    FacilitiesService svc(qint64 company = 0) const { return FacilitiesService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }

    // Goes through add_facility, so a bad window or a duplicate name throws from here; tests that
    // expect this wrap the call in refusal(). Times left out are passed as null strings, meaning
    // no opening or closing limit.
    qint64 facility(const QString& name, const QString& open = {}, const QString& close = {},
                    std::optional<double> max_hours = std::nullopt, qint64 company = 0) const
    {
        FacilityFields f;
        f.name = name;
        f.open_time = open;
        f.close_time = close;
        f.max_hours = max_hours;
        return svc(company).add_facility(f);
    }
    // Leaves flat and booked_by unset, which is why clash sentences about these bookings say
    // "another booking". The slot rules apply here too: a setup booking that clashes throws and
    // ends the test.
    BookingRecord book(qint64 facility_id, const QString& start, const QString& end,
                       const QString& status = QStringLiteral("CONFIRMED"),
                       const QString& date = QStringLiteral("2025-06-15")) const
    {
        BookingFields b;
        b.facility_id = facility_id;
        b.booking_date = date;
        b.start_time = start;
        b.end_time = end;
        b.status = status;
        return svc().add_booking(b);
    }
    // 10:00 to 11:00 on 2025-06-15 for a flat.
    static BookingFields for_flat(qint64 facility_id, qint64 flat_id)
    {
        // The values are matched to the fields by position, and three of them are strings, so
        // reordering those members in BookingFields would still compile but swap date and times.
        BookingFields b{facility_id, QStringLiteral("2025-06-15"), QStringLiteral("10:00"), QStringLiteral("11:00")};
        b.flat_id = flat_id;
        return b;
    }
    // Reads the stored column directly, so a test can tell NULL from an empty text. The column
    // name is pasted into the SQL because a name cannot be bound; pass literals only. The id is
    // bound.
    QVariant booking_column(qint64 id, const char* column) const
    {
        return scalar(QStringLiteral("SELECT %1 FROM rwa_facility_bookings WHERE id=?").arg(QLatin1String(column)), {id});
    }
    // Only UserError is caught. Any other exception escapes and fails the test instead of passing
    // for a refusal.
    QString refusal(const std::function<void()>& f) const
    {
        try {
            f();
        } catch (const UserError& e) {
            return e.message();
        }
        // A marker no sentence equals, so a call that unexpectedly succeeds shows up plainly in a
        // failed comparison.
        return QStringLiteral("<accepted>");
    }
};

// ---- times and the window ----------------------------------------------------

TEST(FacilityTimes, ReadingHoursAndMinutes)
{
    using facilities::to_minutes;
    // 24 * 60 = 1440, the end of the day, is a valid time, which lets a slot run up to midnight.
    // One minute more is refused.
    EXPECT_EQ(to_minutes(QStringLiteral("24:00")), 1440);
    EXPECT_EQ(to_minutes(QStringLiteral("24:01")), std::nullopt);
    // Leading zeros are not needed: 9 * 60 + 5 = 545.
    EXPECT_EQ(to_minutes(QStringLiteral("9:5")), 545);
    EXPECT_EQ(to_minutes(QStringLiteral("  07:30  ")), 450);
    EXPECT_EQ(to_minutes(QStringLiteral("07:30:00")), std::nullopt);
    EXPECT_EQ(to_minutes(QStringLiteral("0930")), std::nullopt);
    EXPECT_EQ(to_minutes(QString()), std::nullopt);
    // Minutes above 59 are carried into the total, 10 * 60 + 75 = 675, the same as 11:15.
    EXPECT_EQ(to_minutes(QStringLiteral("10:75")), 675);
    EXPECT_EQ(to_minutes(QStringLiteral("ab:10")), std::nullopt);
    EXPECT_EQ(to_minutes(QStringLiteral("-1:00")), std::nullopt);
}

TEST_F(FacilitiesServiceTest, TheWindowRuleRefusesBeforeAnythingIsWritten)
{
    EXPECT_EQ(refusal([&] { facility(QStringLiteral("Hall"), QStringLiteral("09:00"), QStringLiteral("09:00")); }),
              QStringLiteral("Close time must be after open time."));
    // A window cannot run past midnight: 22:00 is minute 1320 and 06:00 is minute 360, so the
    // close counts as earlier.
    EXPECT_EQ(refusal([&] { facility(QStringLiteral("Hall"), QStringLiteral("22:00"), QStringLiteral("06:00")); }),
              QStringLiteral("Close time must be after open time."));
    // One time given alone is still parsed, even though there is no pair to compare.
    EXPECT_EQ(refusal([&] { facility(QStringLiteral("Hall"), QStringLiteral("9.30")); }),
              QStringLiteral("Open time '9.30' is not valid HH:MM."));
    EXPECT_EQ(refusal([&] { facility(QStringLiteral("Hall"), {}, QStringLiteral("25:00")); }),
              QStringLiteral("Close time '25:00' is not valid HH:MM."));
    // The four refusals above must leave no row behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_facilities")), 0);

    // Half a window is allowed; the missing end is stored as null and sets no limit.
    const qint64 id = facility(QStringLiteral("Hall"), QStringLiteral("09:00"));
    EXPECT_EQ(svc().get_facility(id)->open_time, QStringLiteral("09:00"));
    EXPECT_TRUE(svc().get_facility(id)->close_time.isNull());

    // The rule runs on the effective pair: clearing the open time leaves the close.
    FacilityEdit e;
    e.close_time = QStringLiteral("21:00");
    svc().update_facility(id, e);
    FacilityEdit clear;
    // A null string set in an edit clears the stored time, while a field never set leaves it
    // alone. That is how the close of 21:00 survives this edit.
    clear.open_time = QString();
    svc().update_facility(id, clear);
    EXPECT_TRUE(svc().get_facility(id)->open_time.isNull());
    EXPECT_EQ(svc().get_facility(id)->close_time, QStringLiteral("21:00"));
    FacilityEdit bad;
    // Only the open time is sent, yet it is compared with the stored close: 21:30 against 21:00 is
    // refused.
    bad.open_time = QStringLiteral("21:30");
    EXPECT_EQ(refusal([&] { svc().update_facility(id, bad); }), QStringLiteral("Close time must be after open time."));
}

// ---- the facilities master ------------------------------------------------------

TEST_F(FacilitiesServiceTest, NamesAreTrimmedAndUniqueWithinASocietyOnly)
{
    const qint64 gym = facility(QStringLiteral("  Gym  "));
    EXPECT_EQ(svc().get_facility(gym)->name, QStringLiteral("Gym"));
    // Deactivating does not release the name, so the next add of "Gym" is still refused.
    svc().deactivate_facility(gym);
    EXPECT_EQ(refusal([&] { facility(QStringLiteral("Gym")); }), QStringLiteral("A facility named 'Gym' already exists."));
    EXPECT_EQ(refusal([&] { facility(QStringLiteral("   ")); }), QStringLiteral("Facility name is required."));
    // Uniqueness is case-sensitive: "gym" is accepted beside "Gym".
    const qint64 lower = facility(QStringLiteral("gym"));
    EXPECT_NO_THROW(facility(QStringLiteral("Gym"), {}, {}, std::nullopt, other));

    // Byte order: capitals first; inactive ones only on request.
    facility(QStringLiteral("Tennis Court"));
    const auto names = [&](bool active_only) {
        QStringList out;
        for (const FacilityRecord& f : svc().list_facilities(active_only))
            out << f.name;
        return out;
    };
    // "T" sorts before "g" because capitals have lower byte values; a case-insensitive order would
    // put gym first. The deactivated Gym is left out.
    EXPECT_EQ(names(true), (QStringList{QStringLiteral("Tennis Court"), QStringLiteral("gym")}));
    EXPECT_EQ(names(false), (QStringList{QStringLiteral("Gym"), QStringLiteral("Tennis Court"), QStringLiteral("gym")}));

    FacilityEdit rename;
    // The name is trimmed before the uniqueness check, otherwise the blanks would let a second Gym
    // through.
    rename.name = QStringLiteral(" Gym ");
    EXPECT_EQ(refusal([&] { svc().update_facility(lower, rename); }),
              QStringLiteral("A facility named 'Gym' already exists."));
    FacilityEdit same;
    // A facility does not clash with its own name. The update still counts as one changed row.
    same.name = QStringLiteral("Gym");
    EXPECT_EQ(svc().update_facility(gym, same), 1);
    // A missing id is reported even when the edit is empty, whereas an empty edit of an existing
    // facility returns 0.
    EXPECT_EQ(refusal([&] { svc().update_facility(9999, FacilityEdit{}); }), QStringLiteral("Facility not found."));
    EXPECT_EQ(svc().update_facility(gym, FacilityEdit{}), 0);
    // The id exists, but in the first society, so the second gets an empty result.
    EXPECT_FALSE(svc(other).get_facility(gym));
}

TEST_F(FacilitiesServiceTest, AddStoresNullsForWhatIsNotStatedAndRoundsAmounts)
{
    FacilityFields f;
    f.name = QStringLiteral("Hall");
    f.booking_fee = 1500.004;
    // Zero is a stated value and must come back as 0.0, distinct from a cap that was never given.
    f.max_hours = 0.0;
    const qint64 id = svc().add_facility(f);
    const FacilityRecord r = *svc().get_facility(id);
    EXPECT_FALSE(r.capacity);
    EXPECT_EQ(r.booking_fee, 1500.0);
    EXPECT_EQ(r.deposit, 0.0);
    // Stops the test here if the cap is absent, since the next line dereferences it.
    ASSERT_TRUE(r.max_hours);
    EXPECT_EQ(*r.max_hours, 0.0);
    // Checked in the table, as the record's text alone may not show whether NULL or an empty
    // string was stored.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT description FROM rwa_facilities WHERE id=?"), {id}).isNull());
    EXPECT_TRUE(r.active);

    // The same fields are reused under a new name, so the deposit is the reason for the refusal
    // and not a duplicate name.
    f.name = QStringLiteral("Court");
    f.deposit = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(refusal([&] { svc().add_facility(f); }).startsWith(QStringLiteral("Deposit must be a finite number")));
}

TEST_F(FacilitiesServiceTest, DeleteIsRefusedWhileAnyBookingIsOnRecord)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const BookingRecord b = book(hall, QStringLiteral("10:00"), QStringLiteral("11:00"));
    // Cancelling keeps the row, and a cancelled booking blocks the delete just as a live one does.
    // Only removing the booking itself opens the way.
    svc().cancel_booking(b.id);
    EXPECT_EQ(refusal([&] { svc().delete_facility(hall); }),
              QStringLiteral("This facility has bookings on record \u2014 deactivate it instead of deleting so the "
                             "booking history stays intact."));
    svc().delete_booking(b.id);
    svc().delete_facility(hall);
    EXPECT_FALSE(svc().get_facility(hall));
    // Deleting a facility that is already gone is silently accepted.
    EXPECT_NO_THROW(svc().delete_facility(hall));
}

// ---- the clash rule ---------------------------------------------------------------

// On record: Hall 10:00-12:00 of the given status on 2025-06-15.
struct ClashCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    const char* on_record_status;
    const char* start;
    const char* end;
    const char* status;
    bool other_facility;
    const char* date;
    // True when the second booking must be accepted, false when it must be refused with the clash
    // sentence.
    bool stored;
};

class ClashRule : public FacilitiesServiceTest, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(ClashRule, AConfirmedBookingNeverOverlapsALiveOne)
{
    const ClashCase& c = GetParam();
    const qint64 hall = facility(QStringLiteral("Hall"));
    const qint64 court = facility(QStringLiteral("Court"));
    // Must be booked first: the cases test the newcomer against this record.
    const BookingRecord held = book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"),
                                    QLatin1String(c.on_record_status));
    const QString outcome = refusal([&] {
        book(c.other_facility ? court : hall, QLatin1String(c.start), QLatin1String(c.end), QLatin1String(c.status),
             QLatin1String(c.date));
    });
    if (c.stored) {
        EXPECT_EQ(outcome, QStringLiteral("<accepted>"));
        // Counts the register as well as the outcome: two rows if accepted, one if refused, so a
        // refusal cannot have written anything.
        EXPECT_EQ(svc().list_bookings().size(), 2);
    } else {
        // The status shown is that of the booking on record, not of the one being added. The list
        // names the held slot, 10:00 to 12:00, whatever slot was asked for.
        EXPECT_EQ(outcome, QStringLiteral("This slot clashes with an existing booking for Hall on 2025-06-15:\n\n"
                                          "  \u2022 10:00\u201312:00  (another booking, %1)\n\n"
                                          "Pick a different time, or cancel the conflicting booking first.")
                               .arg(held.status));
        EXPECT_EQ(svc().list_bookings().size(), 1);
    }
}

// Slots are half-open: 12:00 to 13:00 only touches 10:00 to 12:00 and is stored, while 09:00 to
// 10:01 shares one minute and is refused. The rule is one-sided on status: a PENDING newcomer may
// overlap a CONFIRMED booking, but a CONFIRMED newcomer is blocked by a PENDING one. CANCELLED
// never counts on either side.
INSTANTIATE_TEST_SUITE_P(
    Slots, ClashRule,
    ::testing::Values(
        ClashCase{"TouchingAfter", "CONFIRMED", "12:00", "13:00", "CONFIRMED", false, "2025-06-15", true},
        ClashCase{"TouchingBefore", "CONFIRMED", "09:00", "10:00", "CONFIRMED", false, "2025-06-15", true},
        ClashCase{"OverlapsTheEnd", "CONFIRMED", "11:00", "13:00", "CONFIRMED", false, "2025-06-15", false},
        ClashCase{"OverlapsTheStart", "CONFIRMED", "09:00", "10:01", "CONFIRMED", false, "2025-06-15", false},
        ClashCase{"Encloses", "CONFIRMED", "09:00", "12:30", "CONFIRMED", false, "2025-06-15", false},
        ClashCase{"Inside", "CONFIRMED", "10:30", "11:30", "CONFIRMED", false, "2025-06-15", false},
        ClashCase{"SameSlot", "CONFIRMED", "10:00", "12:00", "CONFIRMED", false, "2025-06-15", false},
        ClashCase{"PendingMayOverlap", "CONFIRMED", "11:00", "13:00", "PENDING", false, "2025-06-15", true},
        ClashCase{"CancelledMayOverlap", "CONFIRMED", "11:00", "13:00", "CANCELLED", false, "2025-06-15", true},
        ClashCase{"PendingOnRecordBlocks", "PENDING", "11:00", "12:00", "CONFIRMED", false, "2025-06-15", false},
        ClashCase{"CancelledOnRecordFrees", "CANCELLED", "10:00", "12:00", "CONFIRMED", false, "2025-06-15", true},
        ClashCase{"OtherFacility", "CONFIRMED", "11:00", "13:00", "CONFIRMED", true, "2025-06-15", true},
        ClashCase{"OtherDate", "CONFIRMED", "11:00", "13:00", "CONFIRMED", false, "2025-06-16", true},
        ClashCase{"LowerCasePendingMayOverlap", "CONFIRMED", "11:00", "13:00", "pending", false, "2025-06-15", true}),
    [](const ::testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.name); });

TEST_F(FacilitiesServiceTest, TheClashSentenceListsEveryClashWithItsHolder)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const qint64 flat = add_flat(QStringLiteral("A-101"));
    BookingFields a;
    a.facility_id = hall;
    a.booking_date = QStringLiteral("2025-06-15");
    a.start_time = QStringLiteral("10:00");
    a.end_time = QStringLiteral("11:00");
    a.flat_id = flat;
    // The first booking has both a flat and a name; the sentence shows the flat number.
    a.booked_by = QStringLiteral("Asha");
    svc().add_booking(a);
    a.start_time = QStringLiteral("11:00");
    a.end_time = QStringLiteral("12:00");
    // Without a flat the holder falls back to booked_by, so this booking appears as Asha.
    a.flat_id.reset();
    a.status = QStringLiteral("PENDING");
    svc().add_booking(a);
    // 10:30 to 11:30 overlaps both bookings by half an hour, so both must be listed, in start
    // order.
    const QString msg = refusal([&] { book(hall, QStringLiteral("10:30"), QStringLiteral("11:30")); });
    EXPECT_TRUE(msg.contains(QStringLiteral("  \u2022 10:00\u201311:00  (A-101, CONFIRMED)\n"
                                            "  \u2022 11:00\u201312:00  (Asha, PENDING)")))
        << msg.toStdString();
    // The heading appears once, however many clashes follow it.
    EXPECT_EQ(msg.count(QStringLiteral("This slot clashes")), 1);
}

TEST_F(FacilitiesServiceTest, ACancelledBookingFreesItsSlotButStaysInTheRegister)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const BookingRecord first = book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"));
    svc().cancel_booking(first.id);
    // The new booking takes the freed slot, which is what makes restoring the first one clash
    // below.
    EXPECT_NO_THROW(book(hall, QStringLiteral("10:00"), QStringLiteral("12:00")));
    EXPECT_EQ(svc().get_booking(first.id)->status, QStringLiteral("CANCELLED"));
    // The day's list includes cancelled bookings, so it holds both.
    EXPECT_EQ(svc().bookings_on(QStringLiteral("2025-06-15")).size(), 2);
    // Restoring it is checked like a new booking.
    BookingEdit restore;
    restore.status = QStringLiteral("CONFIRMED");
    EXPECT_TRUE(refusal([&] { svc().update_booking(first.id, restore); }).startsWith(QStringLiteral("This slot clashes")));
    // PENDING may overlap, so the same booking can come back in that status while the slot is
    // taken.
    restore.status = QStringLiteral("PENDING");
    EXPECT_EQ(svc().update_booking(first.id, restore), 1);
}

// ---- the slot checks ----------------------------------------------------------------

struct SlotCase {
    const char* name;
    const char* date;
    const char* start;
    const char* end;
    // Books against an id that does not exist instead of the Hall.
    bool to_missing_facility;
    const char* sentence; // empty: accepted
};

class SlotChecks : public FacilitiesServiceTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotChecks, RefusedWithTheirSentenceInOrder)
{
    const SlotCase& c = GetParam();
    // Hall: open 09:00 to 22:00, at most 2 hours a booking.
    const qint64 hall = facility(QStringLiteral("Hall"), QStringLiteral("09:00"), QStringLiteral("22:00"), 2.0);
    BookingFields b;
    // The Hall is the only facility in this test, so an id 100 higher matches nothing.
    b.facility_id = c.to_missing_facility ? hall + 100 : hall;
    b.booking_date = QLatin1String(c.date);
    b.start_time = QLatin1String(c.start);
    b.end_time = QLatin1String(c.end);
    const QString outcome = refusal([&] { svc().add_booking(b); });
    // An empty sentence is recognised by its first character being the terminator. The text is
    // decoded as UTF-8 because some sentences contain a long dash, which Latin-1 would garble.
    EXPECT_EQ(outcome, *c.sentence ? QString::fromUtf8(c.sentence) : QStringLiteral("<accepted>"));
}

// The first row has a bad start as well as no date, which fixes the order: the date is reported
// first. Limits are inclusive: 09:00, 22:00 and exactly two hours pass. For the last row, 10:00 to
// 12:01 is 121 minutes, and 121 / 60 gives the 2.01667 in the sentence.
INSTANTIATE_TEST_SUITE_P(
    Rules, SlotChecks,
    ::testing::Values(
        SlotCase{"EmptyDateFirst", "", "xx", "10:00", false, "Booking date is required."},
        SlotCase{"DateNotIso", "15/06/2025", "10:00", "11:00", false,
                 "Booking date '15/06/2025' is not a valid date (YYYY-MM-DD)."},
        SlotCase{"BadStart", "2025-06-15", "10-00", "11:00", false, "Start time '10-00' is not valid HH:MM."},
        SlotCase{"BadEnd", "2025-06-15", "10:00", "", false, "End time '' is not valid HH:MM."},
        SlotCase{"EqualEnds", "2025-06-15", "10:00", "10:00", false, "End time must be after start time."},
        SlotCase{"NoSuchFacility", "2025-06-15", "10:00", "11:00", true, "Select a facility for this booking."},
        SlotCase{"AtOpening", "2025-06-15", "09:00", "10:00", false, ""},
        SlotCase{"BeforeOpening", "2025-06-15", "08:59", "10:00", false,
                 "Hall opens at 09:00 \u2014 the slot cannot start before that."},
        SlotCase{"AtClosing", "2025-06-15", "21:00", "22:00", false, ""},
        SlotCase{"AfterClosing", "2025-06-15", "21:00", "22:01", false,
                 "Hall closes at 22:00 \u2014 the slot cannot end after that."},
        SlotCase{"ExactlyTheCap", "2025-06-15", "10:00", "12:00", false, ""},
        SlotCase{"OverTheCap", "2025-06-15", "10:00", "12:01", false,
                 "Hall allows at most 2.0 hour(s) per booking \u2014 this slot is 2.01667 hour(s)."}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST_F(FacilitiesServiceTest, WithoutAWindowOrCapTheWholeDayIsOpenAndInactiveFacilitiesBook)
{
    // A cap of 0.0 means no cap, as the 23-hour booking below shows.
    const qint64 gym = facility(QStringLiteral("Gym"), {}, {}, 0.0);
    svc().deactivate_facility(gym);
    EXPECT_NO_THROW(book(gym, QStringLiteral("23:00"), QStringLiteral("24:00")));
    // Ends at 23:00, exactly where the booking above starts, so the two touch without clashing.
    EXPECT_NO_THROW(book(gym, QStringLiteral("00:00"), QStringLiteral("23:00")));
}

TEST_F(FacilitiesServiceTest, StatusesAreUpperCasedAndAnUnknownOneIsRefused)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    EXPECT_EQ(book(hall, QStringLiteral("08:00"), QStringLiteral("09:00"), QStringLiteral("pending")).status,
              QStringLiteral("PENDING"));
    // A null status defaults to CONFIRMED.
    EXPECT_EQ(book(hall, QStringLiteral("09:00"), QStringLiteral("10:00"), QString()).status, QStringLiteral("CONFIRMED"));
    // Case is forgiven but blanks are not: unlike facility names, a status is not trimmed, and the
    // sentence quotes it with its leading space.
    EXPECT_EQ(refusal([&] { book(hall, QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral(" PENDING")); }),
              QStringLiteral("Invalid status ' PENDING'; expected one of ('PENDING', 'CONFIRMED', 'CANCELLED')."));
}

TEST_F(FacilitiesServiceTest, AddStoresEmptyTextsAsNullAndReturnsTheJoinedRecord)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const qint64 flat = add_flat(QStringLiteral("B-202"));
    BookingFields b = for_flat(hall, flat);
    // Rounded to two decimals, so 500.126 is stored as 500.13.
    b.fee_charged = 500.126;
    const BookingRecord r = svc().add_booking(b);
    EXPECT_EQ(r.facility_name, QStringLiteral("Hall"));
    EXPECT_EQ(r.flat_no, QStringLiteral("B-202"));
    EXPECT_EQ(r.fee_charged, 500.13);
    for (const char* column : {"purpose", "notes", "booked_by"})
        EXPECT_TRUE(booking_column(r.id, column).isNull()) << column;

    // A flat of another society is not one of this society's.
    b.flat_id = add_flat(QStringLiteral("X-1"), {}, other);
    // Moved off the first booking's slot so that a clash cannot be the reason for the refusals
    // that follow.
    b.start_time = QStringLiteral("12:00");
    b.end_time = QStringLiteral("13:00");
    EXPECT_EQ(refusal([&] { svc().add_booking(b); }), QStringLiteral("The chosen flat is not a flat of this society."));
    // The foreign flat has to go, or it could be refused before the fee is looked at.
    b.flat_id.reset();
    b.fee_charged = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(refusal([&] { svc().add_booking(b); }).startsWith(QStringLiteral("Fee charged must be a finite number")));
    EXPECT_EQ(svc().list_bookings().size(), 1);
}

// ---- what an edit checks again ---------------------------------------------------------

TEST_F(FacilitiesServiceTest, NotesOfAConfirmedBookingCanAlwaysBeEdited)
{
    // A CONFIRMED booking overlapped by a later PENDING one, and a facility
    // whose window and cap have since been narrowed past it.
    const qint64 hall = facility(QStringLiteral("Hall"));
    const BookingRecord confirmed = book(hall, QStringLiteral("10:00"), QStringLiteral("12:00"));
    // Must come second: PENDING may overlap a CONFIRMED booking, but the reverse order would be
    // refused.
    book(hall, QStringLiteral("11:00"), QStringLiteral("13:00"), QStringLiteral("PENDING"));
    FacilityEdit narrower;
    // The 10:00 to 12:00 booking now starts before opening and is twice the new cap of one hour.
    // An edit that checked the slot again would fail.
    narrower.open_time = QStringLiteral("11:00");
    narrower.max_hours = std::optional<double>(1.0);
    svc().update_facility(hall, narrower);

    BookingEdit notes;
    notes.notes = QStringLiteral("bring chairs");
    notes.fee_charged = 200.0;
    // Compared after upper-casing, so this is no change of status and does not trigger the slot
    // checks.
    notes.status = QStringLiteral("confirmed"); // the same status, sent again by a form
    notes.start_time = confirmed.start_time;    // likewise the same slot
    EXPECT_EQ(svc().update_booking(confirmed.id, notes), 1);
    EXPECT_EQ(svc().get_booking(confirmed.id)->notes, QStringLiteral("bring chairs"));

    // Moving it is checked: the window first, then the clash.
    BookingEdit moved;
    // 10:30 to 12:00 breaks the opening time, the one-hour cap and the clash rule at once; the
    // opening time is reported.
    moved.start_time = QStringLiteral("10:30");
    EXPECT_EQ(refusal([&] { svc().update_booking(confirmed.id, moved); }),
              QStringLiteral("Hall opens at 11:00 \u2014 the slot cannot start before that."));
    narrower.open_time = QString();
    // An explicitly empty value removes the cap, unlike a field left unset. Without this the
    // 90-minute slot would be stopped by the cap before reaching the clash check.
    narrower.max_hours = std::optional<double>();
    svc().update_facility(hall, narrower);
    EXPECT_TRUE(refusal([&] { svc().update_booking(confirmed.id, moved); })
                    .contains(QStringLiteral("  \u2022 11:00\u201313:00  (another booking, PENDING)")));
    // Not moved onto itself, and cancelling is never checked.
    BookingEdit same;
    // Sending the stored date again is not a move, so the edit passes despite the overlapping
    // PENDING booking.
    same.booking_date = confirmed.booking_date;
    EXPECT_EQ(svc().update_booking(confirmed.id, same), 1);
    BookingEdit cancel;
    cancel.status = QStringLiteral("cancelled");
    svc().update_booking(confirmed.id, cancel);
    EXPECT_EQ(svc().get_booking(confirmed.id)->status, QStringLiteral("CANCELLED"));
}

TEST_F(FacilitiesServiceTest, ABookingKeepsItsDeactivatedFlatThroughAnEdit)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const qint64 flat = add_flat(QStringLiteral("C-303"));
    BookingFields b = for_flat(hall, flat);
    const qint64 id = svc().add_booking(b).id;
    // Deactivated only after the booking was made, so the edit below meets a flat that is no
    // longer active.
    flats().deactivate_flat(flat);
    BookingEdit e;
    e.purpose = QStringLiteral("Meeting");
    // The edit sends the flat the booking already has, as a form would, and it must be accepted
    // although inactive.
    e.flat_id = std::optional<qint64>(flat);
    svc().update_booking(id, e);
    EXPECT_EQ(svc().get_booking(id)->flat_id, flat);
    // Taking it off its flat is an explicit change.
    e.flat_id = std::optional<qint64>();
    svc().update_booking(id, e);
    EXPECT_TRUE(booking_column(id, "flat_id").isNull());
}

TEST_F(FacilitiesServiceTest, AMissingBookingIsReportedOnEditAndIgnoredOnCancelAndDelete)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    const BookingRecord b = book(hall, QStringLiteral("10:00"), QStringLiteral("11:00"));
    EXPECT_EQ(refusal([&] { svc().update_booking(b.id + 5, BookingEdit{}); }), QStringLiteral("Booking not found."));
    // A booking of another society is reported as missing, in the same words as an id that does
    // not exist.
    EXPECT_EQ(refusal([&] { svc(other).update_booking(b.id, BookingEdit{}); }), QStringLiteral("Booking not found."));
    EXPECT_NO_THROW(svc().cancel_booking(b.id + 5));
    EXPECT_NO_THROW(svc(other).delete_booking(b.id));
    // Accepted without an error, but it must change nothing: the status is read back from the
    // owning society.
    svc(other).cancel_booking(b.id);
    EXPECT_EQ(svc().get_booking(b.id)->status, QStringLiteral("CONFIRMED"));
}

// ---- reading the register -----------------------------------------------------------------

TEST_F(FacilitiesServiceTest, BusyDaysOfAMonthCountLiveBookingsOnly)
{
    const qint64 hall = facility(QStringLiteral("Hall"));
    // Each slot lasts half an hour, with the end built from the start's hour: "08:00" gives
    // "08:30". Three bookings on one date must yield a single entry in the set.
    for (const char* start : {"08:00", "10:00", "12:00"})
        book(hall, QLatin1String(start), QStringLiteral("%1:30").arg(QLatin1String(start).left(2)),
             QStringLiteral("CONFIRMED"), QStringLiteral("2025-06-10"));
    book(hall, QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("CONFIRMED"), QStringLiteral("2025-06-30"));
    // The first day after the month, to show that June's range stops at the 30th.
    book(hall, QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("CONFIRMED"), QStringLiteral("2025-07-01"));
    // The only booking on its date, so the 20th would appear as busy if cancelled bookings were
    // counted.
    book(hall, QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("CANCELLED"), QStringLiteral("2025-06-20"));
    EXPECT_EQ(svc().dates_with_bookings(2025, 6), (QSet<QString>{QStringLiteral("2025-06-10"), QStringLiteral("2025-06-30")}));
    // A month that does not exist gives an empty set, not a refusal.
    EXPECT_TRUE(svc().dates_with_bookings(2025, 13).isEmpty());
    EXPECT_TRUE(svc(other).dates_with_bookings(2025, 6).isEmpty());

    // Latest date first, then by start; bounds inclusive.
    const QVector<BookingRecord> june = svc().list_bookings(hall, QStringLiteral("2025-06-10"), QStringLiteral("2025-06-30"));
    QStringList seen;
    for (const BookingRecord& b : june)
        seen << b.booking_date + QLatin1Char(' ') + b.start_time;
    // The cancelled booking of the 20th is listed here although it does not make the day busy.
    // Dates run downwards, but times within the 10th run upwards.
    EXPECT_EQ(seen, (QStringList{"2025-06-30 10:00", "2025-06-20 10:00", "2025-06-10 08:00", "2025-06-10 10:00",
                                 "2025-06-10 12:00"}));
    // An unknown facility id filters everything out; it is not ignored and raises no error.
    EXPECT_TRUE(svc().list_bookings(hall + 50).isEmpty());
}

} // namespace
