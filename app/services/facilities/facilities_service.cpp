/*
 * Keeps one company's facilities and the register of their time-slot bookings, and refuses edits
 * that break the opening window, the hour cap or the clash rule. Adding and updating follow one
 * order: permission, checks and conversion of values, then a single row write through
 * record_fields, with last look-ups handed over as a callback that runs in the write's
 * transaction. The slot rules work on minutes from to_minutes, while dates are compared as text. A
 * booking depends on its facility row twice: for the window and cap when its slot is checked, and
 * for the name shown when it is read. Refusals are thrown as UserError, so callers must expect an
 * exception rather than a failure code.
 */
#include "app/services/facilities/facilities_service.h"

#include "app/services/users/auth.h"
#include "app/services/common/record_fields.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/books/voucher_types.h"

#include <QLocale>

using record_fields::ColumnSets;
using record_fields::id_value;
using record_fields::null_if_empty;

namespace {

const QString NAME_REQUIRED = QStringLiteral("Facility name is required.");
const QString FACILITY_NOT_FOUND = QStringLiteral("Facility not found.");
const QString FACILITY_HAS_BOOKINGS = QStringLiteral(
    "This facility has bookings on record \u2014 deactivate it instead of deleting so the booking history stays "
    "intact.");
const QString BOOKING_NOT_FOUND = QStringLiteral("Booking not found.");
const QString SELECT_FACILITY = QStringLiteral("Select a facility for this booking.");
const QString CONFIRMED = QStringLiteral("CONFIRMED");
const QString CANCELLED = QStringLiteral("CANCELLED");

// Comes from the same table description that read_facility reads with, so the columns selected and
// the fields filled cannot drift apart.
const QString FACILITY_COLUMNS = rwa_tables::facilities().select_list();

FacilityRecord read_facility(const Row& r) { return rwa_tables::facilities().read(r); }

// Left joins keep a booking in the result when it has no flat or its facility row is not found;
// the joined name is then NULL. The b prefix is needed because id exists in the joined tables too.
// The text ends in a blank so that callers can append their WHERE directly.
const QString BOOKING_SELECT =
    QStringLiteral("SELECT %1, f.name AS facility_name, fl.flat_no AS flat_no FROM rwa_facility_bookings b "
                   "LEFT JOIN rwa_facilities f ON f.id = b.facility_id LEFT JOIN rwa_flats fl ON fl.id = b.flat_id ")
        .arg(rwa_tables::facility_bookings().select_list(u"b"));

BookingRecord read_booking(const Row& r)
{
    using R = BookingRecord;
    // The two joined names are not columns of the bookings table, so they are mapped here by hand;
    // the keys must match the AS aliases in BOOKING_SELECT.
    return rwa_tables::facility_bookings().read(r, {{u"facility_name", &R::facility_name}, {u"flat_no", &R::flat_no}});
}

// An empty optional becomes an invalid QVariant, which stands for NULL, so "not stated" stays
// distinct from a stored 0.
QVariant optional_int(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

QVariant amount(double value, const QString& field)
{
    // Checked before rounding, because rounding cannot turn NaN or infinity into a usable figure.
    require_finite(value, field);
    return round2(value);
}

// Unlike the money amounts, the cap is not rounded. Empty means no cap, and validate_booking
// treats a stored 0 or less the same way.
QVariant hours_cap(const std::optional<double>& hours)
{
    if (!hours)
        return {};
    require_finite(*hours, QStringLiteral("Max hours"));
    return *hours;
}

// An empty or null status is CONFIRMED; otherwise upper-cased (blanks are
// not trimmed) and one of the three codes.
QString normalised_status(const QString& given)
{
    // Upper-casing first lets "pending" match PENDING, and what is returned is the form to store.
    const QString status = given.isEmpty() ? CONFIRMED : given.toUpper();
    if (!facilities::VALID_BOOKING_STATUS.contains(status))
        throw UserError(
            record_fields::one_of(QStringLiteral("Invalid status '%1'; expected one of").arg(status),
                                  facilities::VALID_BOOKING_STATUS) +
            QLatin1Char('.'));
    return status;
}

// A stored status as the rules read it; one written by other means and not
// among the codes still compares as itself.
QString stored_status(const QString& stored) { return stored.isEmpty() ? CONFIRMED : stored.toUpper(); }

// The cap with the fewest digits that identify it and at least one after
// the point: 2 reads "2.0", 1.5 "1.5".
QString cap_text(double cap)
{
    QString s = QString::number(cap, 'g', QLocale::FloatingPointShortest);
    // A value in exponent form, such as 1e+20, is left alone, since ".0" after the exponent would
    // no longer read as a number.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QStringLiteral(".0");
    return s;
}

} // namespace

namespace facilities {

std::optional<int> to_minutes(const QString& hhmm)
{
    if (hhmm.isEmpty())
        return std::nullopt;
    // Blanks are dropped around the whole text here and around each part below, so " 9 : 30 "
    // reads as 570. A text with seconds, such as "10:00:00", splits into three parts and is
    // refused.
    const QStringList parts = hhmm.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool ok_h = false;
    bool ok_m = false;
    // toInt reads base 10 by default, so "08" is 8 and leading zeros do no harm.
    const int h = parts[0].trimmed().toInt(&ok_h);
    const int m = parts[1].trimmed().toInt(&ok_m);
    if (!ok_h || !ok_m)
        return std::nullopt;
    // Worked out in 64 bits, because a large hour that still fits an int would overflow when
    // multiplied by 60, before the range test could refuse it.
    const qint64 total = qint64(h) * 60 + m;
    // Only the total is bounded: "10:75" gives 675, the same as "11:15", and "24:00" gives 1440,
    // while "24:01" is refused.
    if (total < 0 || total > 1440)
        return std::nullopt;
    return int(total);
}

void validate_window(const QString& open_time, const QString& close_time)
{
    std::optional<int> open;
    std::optional<int> close;
    // Emptiness is tested before parsing because to_minutes returns none both for an empty text
    // and for a bad one; here the first means no limit and the second is an error.
    if (!open_time.isEmpty()) {
        open = to_minutes(open_time);
        if (!open)
            throw UserError(QStringLiteral("Open time '%1' is not valid HH:MM.").arg(open_time));
    }
    if (!close_time.isEmpty()) {
        close = to_minutes(close_time);
        if (!close)
            throw UserError(QStringLiteral("Close time '%1' is not valid HH:MM.").arg(close_time));
    }
    // Compared only when both ends are set. Equal ends are refused, and a window cannot run past
    // midnight: 18:00 to 02:00 compares 120 with 1080 and throws.
    if (open && close && *close <= *open)
        throw UserError(QStringLiteral("Close time must be after open time."));
}

QString clash_message(const QVector<BookingRecord>& clashes)
{
    // front() needs a non-empty list, which the callers test first. The heading takes facility and
    // date from this first entry, which holds for the whole list because find_conflicts looks at
    // one facility and one day.
    const BookingRecord& first = clashes.front();
    const QString facility = first.facility_name.isEmpty() ? QStringLiteral("this facility") : first.facility_name;
    QStringList lines;
    for (const BookingRecord& b : clashes) {
        // The flat number is preferred, then the name the booking was made under, then a general
        // phrase, so a line never shows an empty holder.
        const QString holder = !b.flat_no.isEmpty()    ? b.flat_no
                               : !b.booked_by.isEmpty() ? b.booked_by
                                                        : QStringLiteral("another booking");
        // The four texts go in through one arg call, which replaces the markers in a single pass;
        // a "%1" typed into booked_by is therefore not taken for a marker, as it could be in
        // chained calls.
        lines << QStringLiteral("  \u2022 %1\u2013%2  (%3, %4)").arg(b.start_time, b.end_time, holder, b.status);
    }
    return QStringLiteral("This slot clashes with an existing booking for %1 on %2:\n\n").arg(facility, first.booking_date) +
           lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nPick a different time, or cancel the conflicting booking first.");
}

} // namespace facilities

// The writing methods call this before their first read, so a refused user learns nothing about
// whether the row exists. Deactivating and reactivating reach it through update_facility.
void FacilitiesService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_FACILITIES), QStringLiteral("change facilities and bookings"));
}

// ---- facilities

QVector<FacilityRecord> FacilitiesService::list_facilities(bool active_only) const
{
    // BINARY fixes the name order whatever collation the column has, and id settles ties so that
    // the order is repeatable.
    const QString sql =
        QStringLiteral("SELECT %1 FROM rwa_facilities WHERE company_id=? %2 ORDER BY name COLLATE BINARY, id")
            .arg(FACILITY_COLUMNS, active_only ? QStringLiteral("AND active=1") : QString());
    return record_fields::records_of(db_.execute(sql, {company_id_}), read_facility);
}

std::optional<FacilityRecord> FacilitiesService::get_facility(qint64 facility_id) const
{
    // The company is part of the condition, so an id belonging to another company reads as not
    // found rather than as a foreign row.
    return record_by_id(
        QStringLiteral("SELECT %1 FROM rwa_facilities WHERE id=? AND company_id=?").arg(FACILITY_COLUMNS),
        facility_id, read_facility);
}

qint64 FacilitiesService::add_facility(const FacilityFields& f) const
{
    require_can_edit();
    // The trimmed name is used for both the duplicate look-up and the insert; testing the raw text
    // would let " Hall" pass beside "Hall".
    const QString name = record_fields::required_text(f.name, NAME_REQUIRED);
    facilities::validate_window(f.open_time, f.close_time);
    const QVariant fee = amount(f.booking_fee, QStringLiteral("Booking fee"));
    const QVariant deposit = amount(f.deposit, QStringLiteral("Deposit"));
    const QVariant cap = hours_cap(f.max_hours);

    // The callback has to run before the row goes in, or the look-up would find the new row
    // itself. Throwing from it abandons the insert. The active flag is not among the values, so it
    // is left to the table's default.
    return record_fields::insert_row(db_, "rwa_facilities",
        {{"company_id", company_id_}, {"name", name}, {"description", null_if_empty(f.description)},
         {"capacity", optional_int(f.capacity)}, {"booking_fee", fee}, {"deposit", deposit}, {"max_hours", cap},
         {"requires_approval", int(f.requires_approval)}, {"open_time", null_if_empty(f.open_time)},
         {"close_time", null_if_empty(f.close_time)}},
        [&](Transaction& tx) {
            // Case-sensitive, active or not: a deactivated facility keeps its name.
            if (tx.execute(QStringLiteral("SELECT 1 FROM rwa_facilities WHERE company_id=? AND name=?"),
                           {company_id_, name})
                    .fetchone())
                throw UserError(QStringLiteral("A facility named '%1' already exists.").arg(name));
        });
}

int FacilitiesService::update_facility(qint64 facility_id, const FacilityEdit& e) const
{
    require_can_edit();
    // The stored row is needed for more than the existence test: it supplies the name to compare
    // with and the window end that the edit leaves out.
    const std::optional<FacilityRecord> stored = get_facility(facility_id);
    if (!stored)
        throw UserError(FACILITY_NOT_FOUND);

    std::optional<QString> name;
    if (e.name) {
        name = record_fields::required_text(*e.name, NAME_REQUIRED);
        // An unchanged name skips the look-up, and id<>? keeps the facility from clashing with its
        // own row.
        if (*name != stored->name &&
            db_.execute(QStringLiteral("SELECT 1 FROM rwa_facilities WHERE company_id=? AND name=? AND id<>?"),
                        {company_id_, *name, facility_id})
                .fetchone())
            throw UserError(QStringLiteral("A facility named '%1' already exists.").arg(*name));
    }
    // The window is judged as it will stand after the edit. With 08:00 to 22:00 stored, an edit
    // setting only the close to 07:00 compares 420 with 480 and throws. An edit holding an empty
    // text replaces the stored end, so that side loses its limit.
    facilities::validate_window(e.open_time.value_or(stored->open_time), e.close_time.value_or(stored->close_time));

    ColumnSets c;
    if (name)
        c.set("name", *name);
    c.text("description", e.description);
    // The outer optional decides whether the column is written, the inner one what goes in: an
    // outer value holding an empty inner one writes NULL. The cap below works the same way.
    if (e.capacity)
        c.set("capacity", optional_int(*e.capacity));
    if (e.booking_fee)
        c.set("booking_fee", amount(*e.booking_fee, QStringLiteral("Booking fee")));
    if (e.deposit)
        c.set("deposit", amount(*e.deposit, QStringLiteral("Deposit")));
    if (e.max_hours)
        c.set("max_hours", hours_cap(*e.max_hours));
    c.flag("requires_approval", e.requires_approval);
    c.text("open_time", e.open_time);
    c.text("close_time", e.close_time);
    c.flag("active", e.active);

    return record_fields::update_row(db_, "rwa_facilities", c, facility_id, company_id_, FACILITY_NOT_FOUND);
}

void FacilitiesService::deactivate_facility(qint64 facility_id) const
{
    // Going through update_facility brings its permission and existence checks along; the bookings
    // are not touched.
    record_fields::set_active(*this, &FacilitiesService::update_facility, facility_id, false);
}

// The name cannot have been taken meanwhile by way of add_facility or update_facility, because
// their duplicate look-ups count inactive facilities too.
void FacilitiesService::reactivate_facility(qint64 facility_id) const
{
    record_fields::set_active(*this, &FacilitiesService::update_facility, facility_id, true);
}

void FacilitiesService::delete_facility(qint64 facility_id) const
{
    require_can_edit();
    // The booking table and its column are named so that the delete can be refused with this
    // message while bookings still point at the facility; otherwise they would be left without
    // one.
    record_fields::delete_row(db_, "rwa_facilities", facility_id, company_id_, "rwa_facility_bookings", "facility_id",
                              FACILITY_HAS_BOOKINGS);
}

// ---- bookings

QVector<BookingRecord> FacilitiesService::list_bookings(std::optional<qint64> facility_id, const QString& date_from,
                                                        const QString& date_to) const
{
    QString sql = BOOKING_SELECT + QStringLiteral("WHERE b.company_id=? ");
    // Markers are bound by position, so each condition added below must append its value in the
    // same step.
    QVariantList params{company_id_};
    if (facility_id) {
        sql += QStringLiteral("AND b.facility_id=? ");
        params << *facility_id;
    }
    // Text comparison gives calendar order because stored dates have fixed-width parts, year
    // first: "2025-03-09" sorts before "2025-03-10". An empty bound adds no condition.
    if (!date_from.isEmpty()) {
        sql += QStringLiteral("AND b.booking_date>=? ");
        params << date_from;
    }
    if (!date_to.isEmpty()) {
        sql += QStringLiteral("AND b.booking_date<=? ");
        params << date_to;
    }
    sql += QStringLiteral("ORDER BY b.booking_date DESC, b.start_time ASC, b.id");
    return record_fields::records_of(db_.execute(sql, params), read_booking);
}

std::optional<BookingRecord> FacilitiesService::get_booking(qint64 booking_id) const
{
    return record_by_id(BOOKING_SELECT + QStringLiteral("WHERE b.id=? AND b.company_id=?"), booking_id, read_booking);
}

QVector<BookingRecord> FacilitiesService::bookings_on(const QString& booking_date) const
{
    // facility_name in the ordering is the alias from BOOKING_SELECT, not a column of the bookings
    // table, so renaming the alias breaks this query as well as read_booking.
    return record_fields::records_of(db_.execute(BOOKING_SELECT
                                                     + QStringLiteral("WHERE b.company_id=? AND b.booking_date=? "
                                                                      "ORDER BY b.start_time, facility_name, b.id"),
                                                 {company_id_, booking_date}),
                                     read_booking);
}

QSet<QString> FacilitiesService::dates_with_bookings(int year, int month) const
{
    // Zero-padded to match stored dates: year 2025 and month 3 give "2025-03-", eight characters.
    // Without the padding, "2025-3-" would match no stored day.
    const QString prefix = QStringLiteral("%1-%2-").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
    QSet<QString> out;
    // The prefix length is bound along with the prefix, so both sides of the comparison have the
    // same length. upper() leaves out a cancelled status stored in small letters too.
    for (const Row& r : db_.execute(QStringLiteral("SELECT DISTINCT booking_date FROM rwa_facility_bookings "
                                                   "WHERE company_id=? AND substr(booking_date, 1, ?)=? "
                                                   "AND upper(status)<>'CANCELLED'"),
                                    {company_id_, prefix.size(), prefix})
                            .rows())
        out.insert(r.text(u"booking_date"));
    return out;
}

QVector<BookingRecord> FacilitiesService::find_conflicts(qint64 facility_id, const QString& booking_date,
                                                         const QString& start_time, const QString& end_time,
                                                         std::optional<qint64> exclude_booking_id) const
{
    const std::optional<int> start = facilities::to_minutes(start_time);
    const std::optional<int> end = facilities::to_minutes(end_time);
    // An unreadable time gives no conflicts rather than an error, so an empty result alone does
    // not prove a slot free. The booking methods run validate_booking first, which refuses such
    // times.
    if (!start || !end)
        return {};
    QVector<BookingRecord> out;
    // SQL narrows only to facility, day and status. The overlap is tested in code because times
    // are stored as text, where "9:00" and "09:00" differ although both mean 540. PENDING bookings
    // are included and so block a CONFIRMED one.
    for (const Row& r : db_.execute(BOOKING_SELECT + QStringLiteral("WHERE b.company_id=? AND b.facility_id=? "
                                                                    "AND b.booking_date=? "
                                                                    "AND upper(b.status)<>'CANCELLED' ORDER BY b.id"),
                                    {company_id_, facility_id, booking_date})
                            .rows()) {
        BookingRecord b = read_booking(r);
        // A booking being moved must not clash with its own old slot: shifting 10:00-12:00 to
        // 11:00-13:00 would otherwise always be refused.
        if (exclude_booking_id && b.id == *exclude_booking_id)
            continue;
        // Against a wanted 10:00-12:00 (600 to 720), a stored 11:30-12:30 (690 to 750) clashes,
        // since 600 < 750 and 720 > 690. A stored 12:00-13:00 does not, since 720 > 720 is false.
        // A stored booking whose times do not read is passed over.
        const std::optional<int> s = facilities::to_minutes(b.start_time);
        const std::optional<int> e = facilities::to_minutes(b.end_time);
        // Half-open slots: one ending as the other starts does not clash.
        if (s && e && *start < *e && *end > *s)
            out.append(std::move(b));
    }
    return out;
}

// Checks the text fields before reading the facility, and reports only the first rule broken. It
// does not look for clashes; that is left to the callers, inside their write.
FacilityRecord FacilitiesService::validate_booking(qint64 facility_id, const QString& booking_date,
                                                   const QString& start_time, const QString& end_time) const
{
    if (booking_date.isEmpty())
        throw UserError(QStringLiteral("Booking date is required."));
    // Dates are compared as text, so only the one form is stored.
    if (!is_iso_date(booking_date))
        throw UserError(QStringLiteral("Booking date '%1' is not a valid date (YYYY-MM-DD).").arg(booking_date));
    const std::optional<int> start = facilities::to_minutes(start_time);
    if (!start)
        throw UserError(QStringLiteral("Start time '%1' is not valid HH:MM.").arg(start_time));
    const std::optional<int> end = facilities::to_minutes(end_time);
    if (!end)
        throw UserError(QStringLiteral("End time '%1' is not valid HH:MM.").arg(end_time));
    // A slot lies within one day: 22:00 to 01:00 compares 60 with 1320 and is refused, as is a
    // slot of no length.
    if (*end <= *start)
        throw UserError(QStringLiteral("End time must be after start time."));
    const std::optional<FacilityRecord> facility = get_facility(facility_id);
    // Covers the default id 0 of an unfilled form as well as an id from another company, hence a
    // message that asks for a choice.
    if (!facility)
        throw UserError(SELECT_FACILITY);
    // An unset opening time reads as none and sets no limit. A start exactly at opening passes, as
    // does an end exactly at closing in the next test.
    if (const std::optional<int> open = facilities::to_minutes(facility->open_time); open && *start < *open)
        throw UserError(QStringLiteral("%1 opens at %2 \u2014 the slot cannot start before that.")
                            .arg(facility->name, facility->open_time));
    if (const std::optional<int> close = facilities::to_minutes(facility->close_time); close && *end > *close)
        throw UserError(QStringLiteral("%1 closes at %2 \u2014 the slot cannot end after that.")
                            .arg(facility->name, facility->close_time));
    if (facility->max_hours && *facility->max_hours > 0) {
        // Dividing by 60.0 keeps the fraction: 90 minutes is 1.5 hours, where whole-number
        // division would give 1 and let the slot pass a cap of 1.
        const double hours = (*end - *start) / 60.0;
        // The small margin absorbs floating-point error when a slot exactly fills a fractional
        // cap. One minute is about 0.0167 hours, so the margin cannot let an extra minute through.
        if (hours > *facility->max_hours + 1e-9)
            throw UserError(QStringLiteral("%1 allows at most %2 hour(s) per booking \u2014 this slot is %3 hour(s).")
                                .arg(facility->name, cap_text(*facility->max_hours), QString::number(hours, 'g', 6)));
    }
    return *facility;
}

void FacilitiesService::check_flat(const std::optional<qint64>& flat_id) const
{
    // The flat id comes from the caller, so its owner is checked here; without this a booking
    // could point at, and show the number of, another society's flat.
    require_own_row("rwa_flats", flat_id, QStringLiteral("The chosen flat is not a flat of this society."));
}

BookingRecord FacilitiesService::add_booking(const BookingFields& f) const
{
    require_can_edit();
    const QString status = normalised_status(f.status);
    // Runs whatever the status, so a booking entered as CANCELLED or PENDING must also fit the
    // window and cap; update_booking skips this for cancelled ones.
    validate_booking(f.facility_id, f.booking_date, f.start_time, f.end_time);
    check_flat(f.flat_id);
    const QVariant fee = amount(f.fee_charged, QStringLiteral("Fee charged"));
    const QVariant deposit = amount(f.deposit_collected, QStringLiteral("Deposit collected"));

    // The clash look-up and the insert in one write transaction, so two
    // bookings of one slot cannot both pass the look-up.
    const qint64 id = record_fields::insert_row(db_, "rwa_facility_bookings",
        {{"company_id", company_id_}, {"facility_id", f.facility_id}, {"flat_id", id_value(f.flat_id)},
         {"booking_date", f.booking_date}, {"start_time", f.start_time}, {"end_time", f.end_time},
         {"purpose", null_if_empty(f.purpose)}, {"status", status}, {"notes", null_if_empty(f.notes)},
         {"booked_by", null_if_empty(f.booked_by)}, {"fee_charged", fee}, {"deposit_collected", deposit}},
        [&](Transaction&) {
            // Only a CONFIRMED booking has to find its slot free; a PENDING one may be stored over
            // others and meets the clash test when it is confirmed.
            if (status != CONFIRMED)
                return;
            const QVector<BookingRecord> clashes =
                find_conflicts(f.facility_id, f.booking_date, f.start_time, f.end_time);
            if (!clashes.isEmpty())
                throw UserError(facilities::clash_message(clashes));
        });
    // Read back rather than built from the input, so that the result carries the joined facility
    // name and flat number. The dereference relies on the row just inserted under this company.
    return *get_booking(id);
}

int FacilitiesService::update_booking(qint64 booking_id, const BookingEdit& e) const
{
    require_can_edit();
    const std::optional<BookingRecord> stored = get_booking(booking_id);
    if (!stored)
        throw UserError(BOOKING_NOT_FOUND);

    // The rules need a whole slot, so members left out of the edit are filled from the stored row;
    // the result is what the booking will be after the write.
    const qint64 facility_id = e.facility_id.value_or(stored->facility_id);
    const QString date = e.booking_date.value_or(stored->booking_date);
    const QString start = e.start_time.value_or(stored->start_time);
    const QString end = e.end_time.value_or(stored->end_time);
    // Brought to the same form as the new status, so that setting CONFIRMED on a row stored as
    // "confirmed" or with an empty status does not count as a change.
    const QString was = stored_status(stored->status);
    const QString status = e.status ? normalised_status(*e.status) : was;
    if (e.flat_id)
        check_flat(*e.flat_id);

    // Only gathers the columns; nothing is written before update_row, so a throw from the slot
    // check below leaves the row as it was.
    ColumnSets c;
    if (e.facility_id)
        c.set("facility_id", *e.facility_id);
    if (e.flat_id)
        c.set("flat_id", id_value(*e.flat_id));
    if (e.booking_date)
        c.set("booking_date", *e.booking_date);
    if (e.start_time)
        c.set("start_time", *e.start_time);
    if (e.end_time)
        c.set("end_time", *e.end_time);
    c.text("purpose", e.purpose);
    // The normalised status is written, not the caller's text.
    if (e.status)
        c.set("status", status);
    c.text("notes", e.notes);
    c.text("booked_by", e.booked_by);
    if (e.fee_charged)
        c.set("fee_charged", amount(*e.fee_charged, QStringLiteral("Fee charged")));
    if (e.deposit_collected)
        c.set("deposit_collected", amount(*e.deposit_collected, QStringLiteral("Deposit collected")));

    // Only a moved slot or a changed status is checked again: a booking that
    // stays where it is keeps its place even if the facility's window or cap
    // changed since, so its notes or fee can always be edited.
    const bool slot_changed = facility_id != stored->facility_id || date != stored->booking_date ||
                              start != stored->start_time || end != stored->end_time || status != was;
    // Cancelling is allowed even if the slot no longer fits the facility's rules. Going back from
    // CANCELLED to CONFIRMED counts as a change, so the window, cap and clash tests apply again.
    if (slot_changed && status != CANCELLED)
        validate_booking(facility_id, date, start, end);

    return record_fields::update_row(db_, "rwa_facility_bookings", c, booking_id, company_id_, BOOKING_NOT_FOUND,
                                     [&](Transaction&) {
                                         // Confirming a PENDING booking gets past this test
                                         // although its times are unchanged, because the status
                                         // differs; that is when its slot is first tested for
                                         // clashes.
                                         if (!slot_changed || status != CONFIRMED)
                                             return;
                                         // Uses the merged slot and leaves out this booking, whose
                                         // old row is still in the table.
                                         const QVector<BookingRecord> clashes =
                                             find_conflicts(facility_id, date, start, end, booking_id);
                                         if (!clashes.isEmpty())
                                             throw UserError(facilities::clash_message(clashes));
                                     });
}

void FacilitiesService::cancel_booking(qint64 booking_id) const
{
    require_can_edit();
    Transaction tx(db_);
    // A direct update without the slot checks. An id that matches no row changes nothing and
    // raises no error here. The row stays in the register, but its slot is free again because
    // find_conflicts skips cancelled bookings.
    tx.execute(QStringLiteral("UPDATE rwa_facility_bookings SET status='CANCELLED' WHERE id=? AND company_id=?"),
               {booking_id, company_id_});
    tx.commit();
}

void FacilitiesService::delete_booking(qint64 booking_id) const
{
    require_can_edit();
    // No dependent table is named, unlike in delete_facility. Removing a facility's last booking
    // also lifts the bar on deleting that facility, which cancelling does not.
    record_fields::delete_row(db_, "rwa_facility_bookings", booking_id, company_id_);
}
