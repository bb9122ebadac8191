#include "app/services/office/vendors_service.h"

#include "app/services/common/record_fields.h"
#include "app/services/users/auth.h"
#include "app/services/register/owners_service.h"
#include "core/platform/errors.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

const QString VENDOR_NAME_REQUIRED = QStringLiteral("Vendor name is required.");
const QString VENDOR_NOT_FOUND = QStringLiteral("Vendor not found.");
const QString RATING_NOT_WHOLE = QStringLiteral("Rating must be a whole number from 1 to 5.");
const QString RATING_OUT_OF_RANGE = QStringLiteral("Rating must be between 1 and 5.");

using record_fields::null_if_empty;

// The plain text columns, shared by the new-vendor fields and the edit.
struct VendorTextColumn {
    const char* column;
    QString VendorFields::*add;
    std::optional<QString> VendorEdit::*edit;
};

const VendorTextColumn TEXT_COLUMNS[] = {
    {"service_category", &VendorFields::service_category, &VendorEdit::service_category},
    {"contact_person", &VendorFields::contact_person, &VendorEdit::contact_person},
    {"phone", &VendorFields::phone, &VendorEdit::phone},
    {"alternate_phone", &VendorFields::alternate_phone, &VendorEdit::alternate_phone},
    {"email", &VendorFields::email, &VendorEdit::email},
    {"address", &VendorFields::address, &VendorEdit::address},
    {"gstin", &VendorFields::gstin, &VendorEdit::gstin},
    {"pan", &VendorFields::pan, &VendorEdit::pan},
    {"bank_account_no", &VendorFields::bank_account_no, &VendorEdit::bank_account_no},
    {"bank_ifsc", &VendorFields::bank_ifsc, &VendorEdit::bank_ifsc},
    {"bank_account_holder", &VendorFields::bank_account_holder, &VendorEdit::bank_account_holder},
    {"notes", &VendorFields::notes, &VendorEdit::notes},
};

const QString VENDOR_COLUMNS = rwa_tables::vendors().select_list();

VendorRecord read_vendor(const Row& r)
{
    VendorRecord v = rwa_tables::vendors().read(r);
    if (!r.is_null(u"rating")) {
        // A rating stored by other means in another form still reads as a number.
        bool ok = false;
        const qlonglong n = r[u"rating"].toLongLong(&ok);
        if (ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            v.rating = int(n);
    }
    return v;
}

QVariant rating_value(const QVariant& given)
{
    const std::optional<int> r = VendorsService::clean_rating(given);
    return r ? QVariant(*r) : QVariant();
}

} // namespace

void VendorsService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_VENDORS), QStringLiteral("change vendors"));
}

std::optional<int> VendorsService::clean_rating(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    qlonglong n = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        n = value.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw UserError(RATING_NOT_WHOLE);
        // The fraction goes, towards zero; anything far outside 1-5 is out of range.
        if (std::fabs(d) >= 1e9)
            throw UserError(RATING_OUT_OF_RANGE);
        n = qlonglong(std::trunc(d));
        break;
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isEmpty())
            return std::nullopt;
        static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        if (!whole.match(text).hasMatch())
            throw UserError(RATING_NOT_WHOLE);
        bool ok = false;
        n = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw UserError(RATING_OUT_OF_RANGE);
        break;
    }
    default:
        throw UserError(RATING_NOT_WHOLE);
    }
    if (n < 1 || n > 5)
        throw UserError(RATING_OUT_OF_RANGE);
    return int(n);
}

QVector<VendorRecord> VendorsService::list_vendors(bool active_only, const QString& category) const
{
    QString sql = QStringLiteral("SELECT %1 FROM rwa_vendors WHERE company_id=? ").arg(VENDOR_COLUMNS);
    QVariantList params{company_id_};
    if (active_only)
        sql += QStringLiteral("AND active=1 ");
    if (!category.isEmpty()) {
        sql += QStringLiteral("AND service_category=? ");
        params << category;
    }
    sql += QStringLiteral("ORDER BY name COLLATE BINARY, id");
    return record_fields::records_of(db_.execute(sql, params), [](const Row& r) {
        VendorRecord v = read_vendor(r);
        v.bank_account_no = mask_identifier(v.bank_account_no);
        return v;
    });
}

std::optional<VendorRecord> VendorsService::get_vendor(qint64 vendor_id) const
{
    return record_by_id(QStringLiteral("SELECT %1 FROM rwa_vendors WHERE id=? AND company_id=?").arg(VENDOR_COLUMNS),
                        vendor_id, read_vendor);
}

qint64 VendorsService::add_vendor(const VendorFields& f) const
{
    require_can_edit();
    const QString name = record_fields::required_text(f.name, VENDOR_NAME_REQUIRED);
    const QVariant rating = rating_value(f.rating);

    record_fields::ColumnValues values{{"company_id", company_id_}, {"name", name}, {"rating", rating}};
    for (const VendorTextColumn& c : TEXT_COLUMNS)
        values.append({c.column, null_if_empty(f.*(c.add))});
    return record_fields::insert_row(db_, "rwa_vendors", values);
}

int VendorsService::update_vendor(qint64 vendor_id, const VendorEdit& e) const
{
    require_can_edit();
    if (!get_vendor(vendor_id))
        throw UserError(VENDOR_NOT_FOUND);

    // Column names come from the constants above only; values are bound.
    record_fields::ColumnSets c;
    if (e.name)
        c.set("name", record_fields::required_text(*e.name, VENDOR_NAME_REQUIRED));
    if (e.rating)
        c.set("rating", rating_value(*e.rating));
    for (const VendorTextColumn& t : TEXT_COLUMNS)
        c.text(t.column, e.*(t.edit));
    c.flag("active", e.active);
    return record_fields::update_row(db_, "rwa_vendors", c, vendor_id, company_id_, VENDOR_NOT_FOUND);
}

void VendorsService::deactivate_vendor(qint64 vendor_id) const
{
    record_fields::set_active(*this, &VendorsService::update_vendor, vendor_id, false);
}

void VendorsService::reactivate_vendor(qint64 vendor_id) const
{
    record_fields::set_active(*this, &VendorsService::update_vendor, vendor_id, true);
}

int VendorsService::delete_vendor(qint64 vendor_id) const
{
    require_can_edit();
    return record_fields::delete_row(db_, "rwa_vendors", vendor_id, company_id_);
}
