// BillingRunService: the schedule, billing periods and per-flat overrides.

#include "app/services/billing/auto_billing.h"

#include "app/services/billing/billing_common.h"
#include "app/services/common/record_fields.h"
#include "core/country/country.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QMap>

#include <cmath>

using namespace billing_detail;
using namespace auto_billing;

// ------------------------------------------------------------------ periods

std::pair<int, int> auto_billing::parse_period(const QString& period)
{
    // Exactly two parts are needed, so 2024-04-01 is refused. Spaces around the numbers and a
    // missing leading zero are accepted: 2024-4 gives 2024 and 4.
    const QStringList parts = period.split(QLatin1Char('-'));
    bool ok_y = false, ok_m = false;
    const int year = parts.size() == 2 ? parts[0].trimmed().toInt(&ok_y) : 0;
    const int month = parts.size() == 2 ? parts[1].trimmed().toInt(&ok_m) : 0;
    if (!ok_y || !ok_m)
        throw UserError(QStringLiteral("Bad period: '%1' (expected YYYY-MM)").arg(period));
    if (month < 1 || month > 12)
        throw UserError(QStringLiteral("Bad period month: '%1'").arg(period));
    return {year, month};
}

// The fixed width matters beyond looks: periods are compared as strings elsewhere, and zero
// padding makes text order equal to calendar order for four-digit years.
QString auto_billing::fmt_period(int year, int month)
{
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

QString auto_billing::add_months(const QString& period, int n)
{
    const auto [y, m] = parse_period(period);
    // Counts months from year 0 with January as 0, so that adding is plain arithmetic. For 2024-11
    // plus 3 the index is 24288 + 10 + 3 = 24301, which gives year 2025 and month 24301 - 24300 +
    // 1 = 2.
    const qint64 index = qint64(y) * 12 + (m - 1) + n;
    // Integer division in C++ rounds toward zero, so a negative index needs its own formula to
    // round down. Index -1 gives year -1 and month 12; otherwise the month would fall outside 1 to
    // 12.
    const qint64 year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const qint64 month = index - year * 12 + 1;
    return fmt_period(int(year), int(month));
}

QString auto_billing::period_of_date(const QDate& d) { return fmt_period(d.year(), d.month()); }

namespace {

// Lets callers ask whether stored text is a usable period without handling the exception
// themselves.
bool parses(const QString& period)
{
    try {
        parse_period(period);
        return true;
    } catch (const UserError&) {
        return false;
    }
}

// Rewrites accepted text in the padded form, so 2024-4 becomes 2024-04. Without this, comparing
// periods as strings or looking them up in a set would miss matches.
QString normalised(const QString& period)
{
    const auto [y, m] = parse_period(period);
    return fmt_period(y, m);
}

// Builds a date in the month and pulls a day that is too large back to the month's last one: day
// 31 in February 2024 gives the 29th.
QDate billing_date(int year, int month, int day)
{
    // A period can parse and still have no date, such as 0000-05, because QDate has no year 0.
    const QDate first(year, month, 1);
    if (!first.isValid())
        throw UserError(QStringLiteral("The period %1 has no calendar date.").arg(fmt_period(year, month)));
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

// Decides whether a value switches a flag on. Text counts by whether it is empty, not by what it
// says; other types count by being non-zero.
bool truthy(const QVariant& v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString)
        return !v.toString().isEmpty();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return v.toDouble() != 0.0;
}

// Reads a schedule row and settles what NULL means for each column. The rate per area and the
// default amount stay optional so that unset can be told from zero; the tax rate, late fee figures
// and flags fall back to zero or off.
BillingSchedule schedule_of(const Row& r)
{
    BillingSchedule s;
    s.id = r.integer(u"id");
    s.company_id = r.integer(u"company_id");
    s.name = text_of(r[u"name"]);
    s.enabled = whole_of(r[u"enabled"]).value_or(0) != 0;
    s.frequency = text_of(r[u"frequency"]);
    s.day_of_month = int(whole_of(r[u"day_of_month"]).value_or(1));
    s.rate_per_sqft = number_of(r[u"rate_per_sqft"]);
    s.area_basis = text_of(r[u"area_basis"]);
    s.default_amount = number_of(r[u"default_amount"]);
    s.default_narration = text_of(r[u"default_narration"]);
    s.gst_rate = number_of(r[u"gst_rate"]).value_or(0.0);
    // A stored 0 and a NULL both mean no template.
    const qint64 tpl = whole_of(r[u"template_id"]).value_or(0);
    s.template_id = tpl ? std::optional<qint64>(tpl) : std::nullopt;
    s.anchor_period = text_of(r[u"anchor_period"]);
    s.last_run_period = text_of(r[u"last_run_period"]);
    s.last_run_at = text_of(r[u"last_run_at"]);
    s.late_fee_enabled = whole_of(r[u"late_fee_enabled"]).value_or(0) != 0;
    s.late_fee_type = text_of(r[u"late_fee_type"]);
    s.late_fee_value = number_of(r[u"late_fee_value"]).value_or(0.0);
    // A negative grace period reads as none.
    s.late_fee_grace_days = int(std::max<qint64>(0, whole_of(r[u"late_fee_grace_days"]).value_or(0)));
    s.late_fee_min_dues = number_of(r[u"late_fee_min_dues"]).value_or(0.0);
    s.late_fee_narration = text_of(r[u"late_fee_narration"]);
    s.billing_basis = text_of(r[u"billing_basis"]);
    s.waiver_requires_approval = whole_of(r[u"waiver_requires_approval"]).value_or(0) != 0;
    s.waiver_cap_amount = number_of(r[u"waiver_cap_amount"]).value_or(0.0);
    s.gst_exempt_enabled = whole_of(r[u"gst_exempt_enabled"]).value_or(0) != 0;
    // Without a stored threshold the built-in one applies, not zero, which would leave no positive
    // charge exempt.
    s.gst_exempt_threshold = number_of(r[u"gst_exempt_threshold"]).value_or(RWA_GST_EXEMPT_THRESHOLD);
    s.created_at = text_of(r[u"created_at"]);
    return s;
}

// Columns that hold numbers and must be finite when saved. save_schedule stores NULL for an empty
// one, except for the exemption threshold, which has its own branch.
const QSet<QString> AMOUNT_FIELDS = {QStringLiteral("rate_per_sqft"), QStringLiteral("default_amount"),
                                     QStringLiteral("gst_rate"), QStringLiteral("late_fee_value"),
                                     QStringLiteral("late_fee_min_dues"), QStringLiteral("waiver_cap_amount"),
                                     QStringLiteral("gst_exempt_threshold")};

} // namespace

BillingRunService::BillingRunService(const CompanySession& session)
    : SocietyServiceBase(session), billing(session.db, session.company_id)
{
}

// Keeping the day within 1 to 28 gives a date that exists in every month. A stored 0 counts as 1,
// and 31 becomes 28.
int BillingSchedule::billing_day() const { return std::clamp(day_of_month == 0 ? 1 : day_of_month, 1, 28); }

// ----------------------------------------------------------------- schedule

BillingSchedule BillingRunService::get_schedule() const
{
    // The row with the lowest id is the company's schedule. The other queries for a single
    // schedule column use the same order, so they read the same row.
    const QString select =
        QStringLiteral("SELECT * FROM rwa_billing_schedules WHERE company_id = ? ORDER BY id LIMIT 1");
    // The usual case ends here without opening a transaction; the row is created only on first
    // use.
    if (auto r = db_.execute(select, {company_id_}).fetchone())
        return schedule_of(*r);
    Transaction tx(db_);
    // Another thread may have made it meanwhile.
    if (auto r = tx.execute(select, {company_id_}).fetchone())
        return schedule_of(*r);
    // A new Indian schedule starts with the housing-society exemption on.
    const bool india = country::active_profile().code == QLatin1String("IN");
    // The new schedule starts disabled, so due_periods offers nothing until someone turns it on.
    // Its anchor is the current month, which keeps earlier months from being offered.
    tx.execute(QStringLiteral("INSERT INTO rwa_billing_schedules (company_id, name, enabled, frequency, day_of_month, "
                              "default_amount, default_narration, gst_rate, area_basis, anchor_period, "
                              "gst_exempt_enabled, gst_exempt_threshold) "
                              "VALUES (?, 'Maintenance billing', 0, 'MONTHLY', 1, 0, 'Maintenance charges', 0, "
                              "'BUILTUP', ?, ?, ?)"),
               {company_id_, period_of_date(date_format::local_today()), int(india), RWA_GST_EXEMPT_THRESHOLD});
    tx.commit();
    // Read back from the table so that the caller also gets the id and the column defaults the
    // insert did not set.
    return schedule_of(*db_.execute(select, {company_id_}).fetchone());
}

// Fetches the one column when a schedule exists. When there is none, get_schedule creates it and
// its rate is returned.
double BillingRunService::schedule_gst_rate() const
{
    if (const auto r = db_.execute(QStringLiteral("SELECT gst_rate FROM rwa_billing_schedules WHERE company_id = ? "
                                                 "ORDER BY id LIMIT 1"),
                                  {company_id_})
                           .fetchone())
        return number_of((*r)[0]).value_or(0.0);
    return get_schedule().gst_rate;
}

// Updates just the fields passed in. Everything is checked and converted before the transaction
// opens, so one bad value leaves the whole schedule unchanged.
void BillingRunService::save_schedule(const ScheduleItems& fields) const
{
    require_permission(actor_, edit_permission(), QStringLiteral("change the billing schedule"));
    // Fetching the schedule first also creates it if needed, so the UPDATE below has a row to hit.
    const qint64 id = get_schedule().id;

    const QList<QPair<QString, const QStringList*>> lists = {
        {QStringLiteral("frequency"), &VALID_FREQUENCIES},
        {QStringLiteral("area_basis"), &VALID_AREA_BASIS},
        {QStringLiteral("late_fee_type"), &VALID_LATE_FEE_TYPES},
        {QStringLiteral("billing_basis"), &VALID_BILLING_BASIS}};
    // Checks the fields that take one of a fixed list of words. A null passes, as it clears the
    // field.
    for (const auto& [field, allowed] : lists)
        for (const auto& [name, value] : fields)
            if (name == field && !value.isNull() && !allowed->contains(value.toString()))
                throw UserError(QStringLiteral("%1 must be one of %2").arg(field, record_fields::quoted_list(*allowed)));

    // Kept beside the map because the map sorts by name; this list holds the order in which the
    // fields first came.
    QStringList order;
    QMap<QString, QVariant> values;
    for (const auto& [name, value] : fields) {
        // The column name goes straight into the SQL text below, so this filter is what limits it
        // to known columns. Other names are dropped without an error.
        if (!SCHEDULE_EDITABLE.contains(name))
            continue;
        QVariant v = value;
        if (name == QLatin1String("enabled") || name == QLatin1String("late_fee_enabled")
            || name == QLatin1String("waiver_requires_approval") || name == QLatin1String("gst_exempt_enabled")) {
            v = truthy(value) ? 1 : 0;
        } else if (name == QLatin1String("day_of_month")) {
            // Fractions are cut off before the range is applied: 15.9 is stored as 15 and 0.5
            // becomes 0, hence 1. This is the same rule as in billing_day, so the stored and the
            // effective day agree.
            const auto d = finite_or_none(value, QStringLiteral("The billing day"));
            const qint64 day = d ? qint64(std::trunc(*d)) : 1;
            v = std::clamp<qint64>(day == 0 ? 1 : day, 1, 28);
        } else if (name == QLatin1String("late_fee_grace_days")) {
            // A negative number of days is stored as 0, and so is an empty value.
            const auto d = finite_or_none(value, QStringLiteral("The grace period"));
            v = std::max<qint64>(0, d ? qint64(std::trunc(*d)) : 0);
        } else if (name == QLatin1String("gst_exempt_threshold")) {
            // An empty value restores the built-in threshold, while 0 is a valid setting and is
            // kept as 0.
            const auto d = finite_or_none(value, QStringLiteral("The GST exemption threshold"));
            if (d && *d < 0)
                throw UserError(QStringLiteral("The GST exemption threshold cannot be negative."));
            v = d.value_or(RWA_GST_EXEMPT_THRESHOLD);
        } else if (AMOUNT_FIELDS.contains(name)) {
            // An empty amount is stored as NULL, which schedule_of keeps as unset for the rate and
            // the default amount.
            const auto d = finite_or_none(value, name);
            v = d ? QVariant(*d) : QVariant();
        } else if (name == QLatin1String("anchor_period")) {
            // Saved in padded form, so 2024-4 goes in as 2024-04.
            const QString text = value.toString().trimmed();
            if (!value.isNull() && parses(text))
                v = normalised(text);
        }
        // A field given twice appears once in the UPDATE, and its last value wins.
        if (!values.contains(name))
            order << name;
        values[name] = v;
    }
    // With no columns to set, the statement below would not be valid SQL.
    if (order.isEmpty())
        return;
    QStringList sets;
    QVariantList params;
    for (const QString& name : order) {
        sets << name + QStringLiteral(" = ?"); // names come from SCHEDULE_EDITABLE only
        params << values[name];
    }
    // The id and company are bound last because their placeholders stand in the WHERE clause,
    // after all the SET ones.
    params << id << company_id_;
    Transaction tx(db_);
    tx.execute(QStringLiteral("UPDATE rwa_billing_schedules SET %1 WHERE id = ? AND company_id = ?")
                   .arg(sets.join(QStringLiteral(", "))),
               params);
    tx.commit();
}

// The length of a billing period and the step from one to the next. Any frequency other than
// QUARTERLY counts as monthly.
int BillingRunService::period_months(const BillingSchedule& schedule)
{
    return schedule.frequency == QLatin1String("QUARTERLY") ? 3 : 1;
}

// The periods that need no further automatic run. A run logged with any other status does not
// count, and a row without a kind is taken as a billing run.
QSet<QString> BillingRunService::done_billing_periods() const
{
    QSet<QString> done;
    for (const Row& r : db_.execute(QStringLiteral("SELECT DISTINCT period FROM rwa_billing_runs WHERE company_id = ? "
                                                  "AND status = 'OK' AND COALESCE(kind, 'BILLING') = 'BILLING'"),
                                   {company_id_})
                            .rows())
        done.insert(r[0].toString());
    return done;
}

// The first period the automatic walk looks at: the later of the anchor and the period after the
// last one run. With anchor 2024-04 and last run 2024-05 on a monthly schedule it is 2024-06. An
// anchor that is missing or unreadable gives an empty result, which callers take as nothing to
// walk.
QString BillingRunService::walk_start(const BillingSchedule& s) const
{
    const QString anchor = s.anchor_period.trimmed();
    if (anchor.isEmpty() || !parses(anchor))
        return {};
    QString start = normalised(anchor);
    const QString last = s.last_run_period.trimmed();
    if (!last.isEmpty() && parses(last)) {
        const QString next = add_months(last, period_months(s));
        // Moving the anchor past the last run wins, while moving it back does not reopen periods
        // behind the cursor.
        if (next > start)
            start = next;
    }
    return start;
}

// Lists the periods whose billing day has come and that have no successful run, oldest first. A
// disabled schedule has none.
QStringList BillingRunService::due_periods(std::optional<QDate> today) const
{
    const QDate day = today.value_or(date_format::local_today());
    const BillingSchedule s = get_schedule();
    if (!s.enabled)
        return {};
    QString period = walk_start(s);
    if (period.isEmpty())
        return {};
    const int step = period_months(s);
    const QSet<QString> done = done_billing_periods();
    const QString current = period_of_date(day);
    QStringList out;
    // The bound keeps an anchor far in the past from making an endless list; later periods come
    // into reach as the cursor moves on.
    for (int i = 0; i < MAX_SCAN_PERIODS; ++i) {
        // The text comparison works because both sides are in padded form.
        if (period > current)
            break;
        const auto [y, m] = parse_period(period);
        // The billing day itself counts as due. With day 5 and today 2024-06-04, June is left out
        // but an unbilled May is listed. A finished period is stepped over and does not end the
        // walk, so gaps behind it are still found.
        if (billing_date(y, m, s.billing_day()) <= day && !done.contains(period))
            out << period;
        period = add_months(period, step);
    }
    return out;
}

std::pair<QString, QString> BillingRunService::period_dates(const QString& period) const
{
    return period_dates(get_schedule(), period);
}

// First and last day the period covers. For quarterly billing 2024-01 runs from 2024-01-01 to
// 2024-03-31: the end month is step - 1 = 2 months on. These strings are stored on the invoices
// and matched by the dedup query, so their format must stay the same.
std::pair<QString, QString> BillingRunService::period_dates(const BillingSchedule& schedule, const QString& period)
{
    const int step = period_months(schedule);
    const auto [y, m] = parse_period(period);
    const QDate from = billing_date(y, m, 1);
    const auto [ey, em] = parse_period(add_months(period, step - 1));
    const QDate end_first = billing_date(ey, em, 1);
    return {from.toString(Qt::ISODate), QDate(ey, em, end_first.daysInMonth()).toString(Qt::ISODate)};
}

// The billing day in the first month of the period, also when the period covers a quarter.
QString BillingRunService::invoice_date_for(const QString& period) const
{
    const BillingSchedule s = get_schedule();
    const auto [y, m] = parse_period(period);
    return billing_date(y, m, s.billing_day()).toString(Qt::ISODate);
}

QString BillingRunService::snap_to_grid(const QString& period) const { return snap_to_grid(get_schedule(), period); }

// Moves a month back to the start of the billing period that contains it, counting whole steps
// from the anchor. Monthly billing and an unusable anchor leave the month as it is, apart from
// padding.
QString BillingRunService::snap_to_grid(const BillingSchedule& s, const QString& period)
{
    const QString p = normalised(period);
    const int step = period_months(s);
    const QString anchor = s.anchor_period.trimmed();
    if (step == 1 || anchor.isEmpty() || !parses(anchor))
        return p;
    const auto [py, pm] = parse_period(p);
    const auto [ay, am] = parse_period(anchor);
    const int diff = (py * 12 + pm) - (ay * 12 + am);
    // Rounds down on both sides of the anchor. With a quarterly anchor of 2024-04, 2024-09 is 5
    // months on, so k is 1 and the result 2024-07; 2024-02 is 2 months before, so k is -(4 / 3) =
    // -1 and the result 2024-01.
    const int k = diff >= 0 ? diff / step : -((-diff + step - 1) / step);
    return add_months(normalised(anchor), k * step);
}

// -------------------------------------------------------- per-flat overrides

namespace {

// The amount stays optional: NULL lets the schedule decide, while a stored 0 is an amount of its
// own.
FlatBilling override_of(const Row& r)
{
    FlatBilling o;
    o.id = r.integer(u"id");
    o.flat_id = r.integer(u"flat_id");
    o.amount = number_of(r[u"amount"]);
    const qint64 tpl = whole_of(r[u"template_id"]).value_or(0);
    o.template_id = tpl ? std::optional<qint64>(tpl) : std::nullopt;
    o.narration = text_of(r[u"narration"]);
    o.exclude = whole_of(r[u"exclude"]).value_or(0) != 0;
    return o;
}

} // namespace

FlatBilling BillingRunService::get_flat_billing(qint64 flat_id) const
{
    if (auto r = db_.execute(QStringLiteral("SELECT * FROM rwa_flat_billing WHERE company_id = ? AND flat_id = ?"),
                            {company_id_, flat_id})
                     .fetchone())
        return override_of(*r);
    // No row is a normal state. The empty override carries the flat id, so it can be used like a
    // stored one.
    FlatBilling none;
    none.flat_id = flat_id;
    return none;
}

// The overrides of the whole company keyed by flat id, for callers that go through many flats.
// Flats without a row are absent from the result.
QHash<qint64, FlatBilling> BillingRunService::all_flat_billing() const
{
    QHash<qint64, FlatBilling> out;
    for (const Row& r :
         db_.execute(QStringLiteral("SELECT * FROM rwa_flat_billing WHERE company_id = ?"), {company_id_}).rows()) {
        const FlatBilling o = override_of(r);
        out.insert(o.flat_id, o);
    }
    return out;
}

// Replaces the flat's whole override. A field left empty in the input is cleared in the table, so
// a caller changing one value must pass the others too.
void BillingRunService::save_flat_billing(qint64 flat_id, const FlatBillingFields& f) const
{
    require_permission(actor_, edit_permission(), QStringLiteral("change billing rates"));
    if (f.amount)
        require_amount(*f.amount, QStringLiteral("The flat's amount"));
    Transaction tx(db_);
    // Confirms that the flat belongs to this company before writing, in the same transaction as
    // the write.
    if (!tx.execute(QStringLiteral("SELECT 1 FROM rwa_flats WHERE id = ? AND company_id = ?"), {flat_id, company_id_})
             .fetchone())
        throw UserError(QStringLiteral("Flat not found."));
    // There is one row per flat: the conflict on flat_id turns a second save into an update.
    tx.execute(QStringLiteral("INSERT INTO rwa_flat_billing (company_id, flat_id, amount, template_id, narration, "
                              "exclude) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(flat_id) DO UPDATE SET "
                              "amount = excluded.amount, template_id = excluded.template_id, "
                              "narration = excluded.narration, exclude = excluded.exclude"),
               {company_id_, flat_id, f.amount ? QVariant(*f.amount) : QVariant(),
                f.template_id ? QVariant(*f.template_id) : QVariant(),
                f.narration.isEmpty() ? QVariant() : QVariant(f.narration), int(f.exclude)});
    tx.commit();
}

// Reads the basis without creating a schedule, unlike get_schedule. A blank value means built-up.
QString BillingRunService::billing_area_basis() const
{
    const QVariant v = db_.execute(QStringLiteral("SELECT area_basis FROM rwa_billing_schedules WHERE company_id = ? "
                                                 "ORDER BY id LIMIT 1"),
                                  {company_id_})
                           .scalar();
    const QString basis = text_of(v).trimmed().toUpper();
    return basis.isEmpty() ? AREA_BUILTUP : basis;
}

// Picks the area the schedule bills by: built-up when the basis says so or is blank, otherwise the
// flat's other area. There is no switch to the second area when the first is missing.
std::optional<double> BillingRunService::billing_area(const FlatRecord& flat, const BillingSchedule& schedule)
{
    const QString basis = schedule.area_basis.isEmpty() ? AREA_BUILTUP : schedule.area_basis.toUpper();
    const std::optional<double> area = basis == AREA_BUILTUP ? flat.built_up_area_sqft : flat.area_sqft;
    // A zero or non-finite area counts as missing, so it cannot produce a bill of zero or a
    // meaningless amount.
    if (area && *area != 0.0 && std::isfinite(*area))
        return area;
    return std::nullopt;
}

bool BillingRunService::lacks_billing_area(const FlatRecord& flat, const BillingSchedule& schedule,
                                            const FlatBilling& o)
{
    // Missing area matters only when the amount would come from it: the flat has no amount of its
    // own and the schedule has a rate. A schedule with just a default amount does not need the
    // area.
    return !o.amount && schedule.rate_per_sqft && *schedule.rate_per_sqft != 0.0 && !billing_area(flat, schedule);
}

bool BillingRunService::gst_exempt(const BillingSchedule& schedule, double amount, int months)
{
    // With a threshold of 7500 and 3 months, a charge of 22500.00 compares 2250000 with 750000 * 3
    // = 2250000 and is exempt; 22500.01 is not. Whole paise avoid the inexact comparison of
    // doubles, and a month count below 1 is treated as 1.
    if (!schedule.gst_exempt_enabled)
        return false;
    // The period's charge against the threshold for as many months, in
    // paise: a charge of exactly the threshold a month is exempt.
    return llround(round2(amount) * 100) <= llround(round2(schedule.gst_exempt_threshold) * 100) * std::max(1, months);
}

// The rate for a charge judged on its own, with no regard to what else the member was charged that
// month.
double BillingRunService::gst_rate_for(const BillingSchedule& schedule, double amount, int months)
{
    return gst_exempt(schedule, amount, months) ? 0.0 : schedule.gst_rate;
}

// The first source that applies decides: the flat's own amount, then rate times area, then the
// schedule's default. A rate of 2.5 on 1000 gives 2500.00. A flat's own 0 is final and does not
// fall through to the default.
double BillingRunService::resolve_amount(const FlatRecord& flat, const BillingSchedule& schedule,
                                          const FlatBilling& o) const
{
    if (o.amount)
        return round2(*o.amount);
    // A rate without a usable area falls through to the default amount. pick_flats uses
    // lacks_billing_area to hold such flats back until that is confirmed.
    if (schedule.rate_per_sqft && *schedule.rate_per_sqft != 0.0)
        if (const std::optional<double> area = billing_area(flat, schedule))
            return round2(*schedule.rate_per_sqft * *area);
    return round2(schedule.default_amount.value_or(0.0));
}

// Looks up the flat's override with a query of its own; in a loop over flats, pass the override in
// as pick_flats does.
double BillingRunService::resolve_amount(const FlatRecord& flat, const BillingSchedule& schedule) const
{
    return resolve_amount(flat, schedule, get_flat_billing(flat.id));
}

QString BillingRunService::resolve_narration(const FlatRecord& flat, const BillingSchedule& schedule,
                                              const QString& period) const
{
    return resolve_narration(schedule, get_flat_billing(flat.id), period);
}

QString BillingRunService::resolve_narration(const BillingSchedule& schedule, const FlatBilling& o,
                                             const QString& period)
{
    // The flat's own text comes before the schedule's, and the fixed wording is used only when
    // both are empty, so a bill has some description.
    const QString base = !o.narration.isEmpty()                ? o.narration
                         : !schedule.default_narration.isEmpty() ? schedule.default_narration
                                                                 : QStringLiteral("Maintenance charges");
    // The period is appended to a flat's own text as well, giving for example Maintenance charges
    // — 2024-04.
    return base + QStringLiteral(" \u2014 ") + period;
}
