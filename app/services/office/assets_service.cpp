#include "app/services/office/assets_service.h"

#include "app/services/common/record_fields.h"
#include "app/services/users/auth.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {

const QString ASSET_NAME_REQUIRED = QStringLiteral("Asset name is required.");
const QString ASSET_NOT_FOUND = QStringLiteral("Asset not found.");
const QString ASSET_HAS_CONTRACTS = QStringLiteral(
    "This asset has AMC contracts on record \u2014 deactivate it instead of deleting so the contract history stays "
    "intact.");
const QString AMC_NOT_FOUND = QStringLiteral("AMC contract not found.");
const QString AMC_NEEDS_ASSET = QStringLiteral("Select an asset for this AMC.");
const QString AMC_END_BEFORE_START = QStringLiteral("End date cannot be before the start date.");

// The columns an edit may write; nothing else ever reaches statement text.

using record_fields::null_if_empty;

// "('A', 'B', 'C')", as the refusal sentences list the allowed codes.
QString quoted_list(const QStringList& values)
{
    QStringList quoted;
    for (const QString& v : values)
        quoted << QLatin1Char('\'') + v + QLatin1Char('\'');
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString checked_asset_status(const QString& given)
{
    const QString status = given.isEmpty() ? QStringLiteral("ACTIVE") : given.toUpper();
    if (!AssetsService::VALID_ASSET_STATUS.contains(status))
        throw UserError(QStringLiteral("Invalid status '%1'; expected one of %2.")
                            .arg(status, quoted_list(AssetsService::VALID_ASSET_STATUS)));
    return status;
}

// The stored coverage: capitals, NULL for none.
QVariant checked_coverage(const QString& given)
{
    if (given.isEmpty())
        return {};
    if (!AssetsService::VALID_AMC_COVERAGE.contains(given.toUpper()))
        throw UserError(QStringLiteral("Invalid coverage '%1'; expected one of %2.")
                            .arg(given, quoted_list(AssetsService::VALID_AMC_COVERAGE)));
    return given.toUpper();
}

// A date as it is stored: "YYYY-MM-DD", or NULL for none. Anything that does
// not read as a date is refused with "<label> '<text>' is not a valid date."
QVariant checked_date(const QString& given, const QString& label)
{
    if (given.trimmed().isEmpty())
        return {};
    const QDate d = AssetsService::parse_date(given);
    if (!d.isValid())
        throw UserError(QStringLiteral("%1 '%2' is not a valid date.").arg(label, given));
    return d.toString(Qt::ISODate);
}

QVariant checked_cost(double cost, const QString& field)
{
    require_finite(cost, field);
    return round2(cost);
}

const QString ASSET_COLUMNS = rwa_tables::assets().select_list();

AssetRecord read_asset(const Row& r) { return rwa_tables::assets().read(r); }

const QString AMC_SELECT = QStringLiteral("SELECT %1, a.name AS asset_name, a.category AS asset_category "
                                          "FROM rwa_asset_amcs c LEFT JOIN rwa_assets a ON a.id = c.asset_id ")
                               .arg(rwa_tables::asset_amcs().select_list(u"c"));

AmcRecord read_amc(const Row& r)
{
    using R = AmcRecord;
    return rwa_tables::asset_amcs().read(r, {{u"asset_name", &R::asset_name}, {u"asset_category", &R::asset_category}});
}

QDate day_or_today(const QDate& as_of) { return as_of.isValid() ? as_of : date_format::local_today(); }

// A contract covers a day when it has started (or has no start) and has not
// ended (or has no end); both bounds count.
bool covers(const AmcRecord& c, const QDate& day)
{
    const QDate start = AssetsService::parse_date(c.start_date);
    const QDate end = AssetsService::parse_date(c.end_date);
    return (!start.isValid() || start <= day) && (!end.isValid() || end >= day);
}

// Latest end date first, no end date last; stable, so ties keep list order.
void sort_by_end_descending(QVector<AmcRecord>& v)
{
    std::stable_sort(v.begin(), v.end(), [](const AmcRecord& a, const AmcRecord& b) {
        return !a.end_date.isEmpty() && (b.end_date.isEmpty() || a.end_date > b.end_date);
    });
}

} // namespace

void AssetsService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_ASSETS), QStringLiteral("change assets"));
}

QDate AssetsService::parse_date(const QString& value)
{
    const QString text = value.trimmed().left(10);
    if (text.isEmpty())
        return {};
    static const QRegularExpression calendar[] = {
        QRegularExpression(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$")),
        QRegularExpression(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"))};
    static const QRegularExpression week[] = {
        QRegularExpression(QStringLiteral("^(\\d{4})-W(\\d{2})(?:-([1-7]))?$")),
        QRegularExpression(QStringLiteral("^(\\d{4})W(\\d{2})([1-7])?$"))};
    for (const QRegularExpression& re : calendar) {
        if (const auto m = re.match(text); m.hasMatch())
            return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    for (const QRegularExpression& re : week) {
        const auto m = re.match(text);
        if (!m.hasMatch())
            continue;
        const int year = m.captured(1).toInt();
        const int w = m.captured(2).toInt();
        const int day = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
        // Week 1 holds 4 January; a year has 53 weeks when 28 December is in week 53.
        if (w < 1 || w > QDate(year, 12, 28).weekNumber())
            return {};
        const QDate jan4(year, 1, 4);
        return jan4.addDays(-(jan4.dayOfWeek() - 1) + (w - 1) * 7 + (day - 1));
    }
    return {};
}

// ---- assets

QVector<AssetRecord> AssetsService::list_assets(bool active_only) const
{
    const QString sql = QStringLiteral("SELECT %1 FROM rwa_assets WHERE company_id=? %2 ORDER BY name COLLATE BINARY, id")
                            .arg(ASSET_COLUMNS, active_only ? QStringLiteral("AND active=1") : QString());
    return record_fields::records_of(db_.execute(sql, {company_id_}), read_asset);
}

std::optional<AssetRecord> AssetsService::get_asset(qint64 asset_id) const
{
    return record_by_id(QStringLiteral("SELECT %1 FROM rwa_assets WHERE id=? AND company_id=?").arg(ASSET_COLUMNS),
                        asset_id, read_asset);
}

qint64 AssetsService::add_asset(const AssetFields& f) const
{
    require_can_edit();
    const QString name = record_fields::required_text(f.name, ASSET_NAME_REQUIRED);
    const QString status = checked_asset_status(f.status);
    const QVariant purchase = checked_date(f.purchase_date, QStringLiteral("Purchase date"));
    const QVariant warranty = checked_date(f.warranty_until, QStringLiteral("Warranty date"));
    const QVariant cost = checked_cost(f.purchase_cost, QStringLiteral("Purchase cost"));
    return record_fields::insert_row(db_, "rwa_assets",
        {{"company_id", company_id_}, {"name", name}, {"category", null_if_empty(f.category)},
         {"make", null_if_empty(f.make)}, {"model", null_if_empty(f.model)}, {"serial_no", null_if_empty(f.serial_no)},
         {"location", null_if_empty(f.location)}, {"purchase_date", purchase}, {"purchase_cost", cost},
         {"warranty_until", warranty}, {"supplier_name", null_if_empty(f.supplier_name)}, {"status", status},
         {"notes", null_if_empty(f.notes)}});
}

int AssetsService::update_asset(qint64 asset_id, const AssetEdit& e) const
{
    require_can_edit();
    if (!get_asset(asset_id))
        throw UserError(ASSET_NOT_FOUND);

    record_fields::ColumnSets a;
    if (e.name)
        a.set("name", record_fields::required_text(*e.name, ASSET_NAME_REQUIRED));
    a.text("category", e.category);
    a.text("make", e.make);
    a.text("model", e.model);
    a.text("serial_no", e.serial_no);
    a.text("location", e.location);
    if (e.purchase_date)
        a.set("purchase_date", checked_date(*e.purchase_date, QStringLiteral("Purchase date")));
    if (e.purchase_cost)
        a.set("purchase_cost", checked_cost(*e.purchase_cost, QStringLiteral("Purchase cost")));
    if (e.warranty_until)
        a.set("warranty_until", checked_date(*e.warranty_until, QStringLiteral("Warranty date")));
    a.text("supplier_name", e.supplier_name);
    if (e.status)
        a.set("status", checked_asset_status(*e.status));
    a.text("notes", e.notes);
    a.flag("active", e.active);
    return record_fields::update_row(db_, "rwa_assets", a, asset_id, company_id_, ASSET_NOT_FOUND);
}

void AssetsService::deactivate_asset(qint64 asset_id) const
{
    record_fields::set_active(*this, &AssetsService::update_asset, asset_id, false);
}

void AssetsService::reactivate_asset(qint64 asset_id) const
{
    record_fields::set_active(*this, &AssetsService::update_asset, asset_id, true);
}

void AssetsService::delete_asset(qint64 asset_id) const
{
    require_can_edit();
    record_fields::delete_row(db_, "rwa_assets", asset_id, company_id_, "rwa_asset_amcs", "asset_id",
                              ASSET_HAS_CONTRACTS);
}

// ---- contracts

QVector<AmcRecord> AssetsService::list_amcs(std::optional<qint64> asset_id) const
{
    QString sql = AMC_SELECT + QStringLiteral("WHERE c.company_id=? ");
    QVariantList params{company_id_};
    if (asset_id) {
        sql += QStringLiteral("AND c.asset_id=? ");
        params << *asset_id;
    }
    sql += QStringLiteral("ORDER BY c.end_date IS NULL, c.end_date DESC, asset_name COLLATE BINARY, c.id");
    return record_fields::records_of(db_.execute(sql, params), read_amc);
}

std::optional<AmcRecord> AssetsService::get_amc(qint64 amc_id) const
{
    return record_by_id(AMC_SELECT + QStringLiteral("WHERE c.id=? AND c.company_id=?"), amc_id, read_amc);
}

void AssetsService::check_asset_for_amc(qint64 asset_id) const
{
    // Inactive assets of the society qualify; another society's never do.
    if (!get_asset(asset_id))
        throw UserError(AMC_NEEDS_ASSET);
}

qint64 AssetsService::add_amc(const AmcFields& f) const
{
    require_can_edit();
    check_asset_for_amc(f.asset_id);
    const QVariant start = checked_date(f.start_date, QStringLiteral("Start date"));
    const QVariant end = checked_date(f.end_date, QStringLiteral("End date"));
    if (!start.isNull() && !end.isNull() && end.toString() < start.toString())
        throw UserError(AMC_END_BEFORE_START);
    const QVariant coverage = checked_coverage(f.coverage);
    const QVariant cost = checked_cost(f.amc_cost, QStringLiteral("AMC cost"));
    return record_fields::insert_row(db_, "rwa_asset_amcs",
        {{"company_id", company_id_}, {"asset_id", f.asset_id}, {"vendor_name", null_if_empty(f.vendor_name)},
         {"vendor_contact", null_if_empty(f.vendor_contact)}, {"contract_ref", null_if_empty(f.contract_ref)},
         {"start_date", start}, {"end_date", end}, {"amc_cost", cost}, {"coverage", coverage},
         {"notes", null_if_empty(f.notes)}});
}

int AssetsService::update_amc(qint64 amc_id, const AmcEdit& e) const
{
    require_can_edit();
    const std::optional<AmcRecord> stored = get_amc(amc_id);
    if (!stored)
        throw UserError(AMC_NOT_FOUND);

    // What is edited is checked as on an add; a stored value that is not
    // edited stays as it is, and a stored date that does not read as one
    // takes no part in the order check.
    if (e.asset_id)
        check_asset_for_amc(*e.asset_id);
    const QVariant start = e.start_date ? checked_date(*e.start_date, QStringLiteral("Start date")) : QVariant();
    const QVariant end = e.end_date ? checked_date(*e.end_date, QStringLiteral("End date")) : QVariant();
    const QDate start_day = e.start_date ? parse_date(start.toString()) : parse_date(stored->start_date);
    const QDate end_day = e.end_date ? parse_date(end.toString()) : parse_date(stored->end_date);
    if (start_day.isValid() && end_day.isValid() && end_day < start_day)
        throw UserError(AMC_END_BEFORE_START);

    record_fields::ColumnSets a;
    if (e.asset_id)
        a.set("asset_id", *e.asset_id);
    a.text("vendor_name", e.vendor_name);
    a.text("vendor_contact", e.vendor_contact);
    a.text("contract_ref", e.contract_ref);
    if (e.start_date)
        a.set("start_date", start);
    if (e.end_date)
        a.set("end_date", end);
    if (e.amc_cost)
        a.set("amc_cost", checked_cost(*e.amc_cost, QStringLiteral("AMC cost")));
    if (e.coverage)
        a.set("coverage", checked_coverage(*e.coverage));
    a.text("notes", e.notes);
    return record_fields::update_row(db_, "rwa_asset_amcs", a, amc_id, company_id_, AMC_NOT_FOUND);
}

int AssetsService::delete_amc(qint64 amc_id) const
{
    require_can_edit();
    return record_fields::delete_row(db_, "rwa_asset_amcs", amc_id, company_id_);
}

QString AssetsService::amc_status(const AmcRecord& amc, const QDate& as_of)
{
    const QDate day = day_or_today(as_of);
    const QDate start = parse_date(amc.start_date);
    const QDate end = parse_date(amc.end_date);
    if (start.isValid() && start > day)
        return QStringLiteral("UPCOMING");
    if (!end.isValid())
        return QStringLiteral("ACTIVE");
    if (end < day)
        return QStringLiteral("EXPIRED");
    if (end <= day.addDays(EXPIRY_WINDOW_DAYS))
        return QStringLiteral("EXPIRING");
    return QStringLiteral("ACTIVE");
}

QVector<AmcRecord> AssetsService::expiring_amcs(int within_days, const QDate& as_of) const
{
    const QDate day = day_or_today(as_of);
    const QDate cutoff = day.addDays(within_days);
    QVector<AmcRecord> out;
    for (AmcRecord& c : list_amcs()) {
        const QDate end = parse_date(c.end_date);
        if (!end.isValid() || end > cutoff)
            continue;
        c.amc_status = amc_status(c, day);
        out.append(std::move(c));
    }
    // By the date itself: a stored end date may be written in another form.
    std::stable_sort(out.begin(), out.end(),
                     [](const AmcRecord& a, const AmcRecord& b) { return parse_date(a.end_date) < parse_date(b.end_date); });
    return out;
}

std::optional<AmcRecord> AssetsService::current_amc(qint64 asset_id, const QDate& as_of) const
{
    const QDate day = day_or_today(as_of);
    QVector<AmcRecord> all = list_amcs(asset_id);
    if (all.isEmpty())
        return std::nullopt;
    QVector<AmcRecord> covering;
    for (const AmcRecord& c : all)
        if (covers(c, day))
            covering.append(c);
    QVector<AmcRecord>& pick = covering.isEmpty() ? all : covering;
    sort_by_end_descending(pick);
    return pick.first();
}

RenewalCounts AssetsService::renewal_counts(const QDate& as_of) const
{
    const QDate day = day_or_today(as_of);
    const QVector<AmcRecord> all = list_amcs();
    RenewalCounts counts;
    for (const AmcRecord& c : expiring_amcs(EXPIRY_WINDOW_DAYS, day)) {
        if (c.amc_status == QLatin1String("EXPIRING")) {
            ++counts.expiring;
        } else if (c.amc_status == QLatin1String("EXPIRED")) {
            // Renewed: another contract on the asset covers the day, or runs
            // on past this one's end (open-ended, or ending later).
            const QDate end = parse_date(c.end_date);
            const bool renewed = std::any_of(all.begin(), all.end(), [&](const AmcRecord& other) {
                if (other.id == c.id || other.asset_id != c.asset_id)
                    return false;
                const QDate other_end = parse_date(other.end_date);
                return covers(other, day) || !other_end.isValid() || other_end > end;
            });
            if (!renewed)
                ++counts.expired;
        }
    }
    return counts;
}
