/*
 * Reads and writes the person rows of one society, binding the service's company id into the
 * queries so that a person of another society reads as absent. Lists go through a kept copy and
 * are built in two passes, persons first and then their flat links, joined in memory by person id.
 * Writes check the permission, then normalise and check the texts, and only then touch the store,
 * so a refused value leaves nothing written. Adding and editing share one column table but differ
 * on empty text: an add stores NULL, while an edit keeps it as given. Change notices are raised
 * inside the write's transaction.
 */
#include "app/services/register/owners_service.h"

#include "app/services/common/record_fields.h"
#include "app/services/register/flats_service.h"
#include "core/platform/kept.h"
#include "app/services/register/record_columns.h"
#include "app/services/users/auth.h"
#include "core/platform/errors.h"
#include "core/platform/record_changes.h"

#include <stdexcept>
#include <utility>

namespace {

const QString OWNER_NAME_REQUIRED = QStringLiteral("Owner name is required.");
const QString OWNER_NOT_FOUND = QStringLiteral("Owner not found.");
const QString AADHAAR_FORMAT = QStringLiteral("Aadhaar must be given as its last 4 digits.");

using record_fields::null_if_empty;
// Tests isNull, not isEmpty, so an edit can tell "clear this column" (null QString) from "store
// empty text".
QVariant owner_text_or_null(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }
using record_fields::text_of;
// The modes are spelled out by hand, so a mode added to VALID_PAYMENT_MODES has to be added to
// this sentence too.
QString payment_mode_message()
{
    return QStringLiteral("preferred_payment_mode must be one of ('UPI', 'NACH', 'TRANSFER', 'CHEQUE', 'CASH')");
}

// Trimmed and in capitals; a null QString for no mode.
QString normalised_mode(const QString& given)
{
    // Trimming comes before the empty test, so " upi " gives "UPI" and a text of blanks counts as
    // no mode instead of being refused.
    const QString mode = given.trimmed().toUpper();
    if (mode.isEmpty())
        return {};
    if (!OwnersService::VALID_PAYMENT_MODES.contains(mode))
        throw UserError(payment_mode_message());
    return mode;
}

// The text columns shared by OwnerFields and OwnerEdit, in table order. The
// name, the payment mode and Aadhaar are handled on their own.
struct OwnerTextColumn {
    // `column` goes into the SQL as it stands, and on an edit it must also be in OWNER_EDITABLE or
    // update_owner throws. `add` and `edit` are member pointers, so one loop can serve each
    // struct.
    const char* column;
    QString OwnerFields::*add;
    std::optional<QString> OwnerEdit::*edit;
};

const OwnerTextColumn PLAIN_TEXT_COLUMNS[] = {
    {"primary_phone", &OwnerFields::primary_phone, &OwnerEdit::primary_phone},
    {"alternate_phone", &OwnerFields::alternate_phone, &OwnerEdit::alternate_phone},
    {"email", &OwnerFields::email, &OwnerEdit::email},
    {"pan", &OwnerFields::pan, &OwnerEdit::pan},
    {"kyc_id_type", &OwnerFields::kyc_id_type, &OwnerEdit::kyc_id_type},
    {"kyc_id_number", &OwnerFields::kyc_id_number, &OwnerEdit::kyc_id_number},
    {"photo_path", &OwnerFields::photo_path, &OwnerEdit::photo_path},
    {"correspondence_address", &OwnerFields::correspondence_address, &OwnerEdit::correspondence_address},
    {"emergency_name", &OwnerFields::emergency_name, &OwnerEdit::emergency_name},
    {"emergency_phone", &OwnerFields::emergency_phone, &OwnerEdit::emergency_phone},
    {"upi_id", &OwnerFields::upi_id, &OwnerEdit::upi_id},
    {"bank_account_no", &OwnerFields::bank_account_no, &OwnerEdit::bank_account_no},
    {"bank_ifsc", &OwnerFields::bank_ifsc, &OwnerEdit::bank_ifsc},
    {"bank_account_holder_name", &OwnerFields::bank_account_holder_name, &OwnerEdit::bank_account_holder_name},
    {"nach_mandate_ref", &OwnerFields::nach_mandate_ref, &OwnerEdit::nach_mandate_ref},
    {"notes", &OwnerFields::notes, &OwnerEdit::notes},
};

// Selected under the alias "o", so a query that uses this list must name the table "rwa_owners o".
const QString OWNER_COLUMNS = rwa_tables::owners().select_list(u"o");

void read_owner(const Row& r, OwnerRecord& o)
{
    rwa_tables::owners().read_into(r, o);
    // Set after read_into because a NULL here means resident; only a stored 0 makes the person a
    // non-resident.
    o.is_resident = r.is_null(u"is_resident") || r.integer(u"is_resident") != 0;
}

} // namespace

QString mask_identifier(const QString& text)
{
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            compact.append(c);
    // Counted without white space but returned with it: "12 34" has 4 characters and comes back as
    // it was, while "ABCDE1234F" becomes four dots and "234F". The number of dots is fixed, so it
    // tells nothing of the length.
    if (compact.size() <= 4)
        return text;
    return QStringLiteral("\u2022\u2022\u2022\u2022") + compact.right(4);
}

QString aadhaar_last4_of(const QString& text)
{
    // Hands back the text itself, which keeps null and empty apart for update_owner.
    if (text.isEmpty())
        return text;
    QString digits;
    for (const QChar c : text) {
        // Compared with the ASCII digits because QChar::isDigit would also accept digits of other
        // scripts.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        // Separators, and the X's of a number printed masked, are dropped.
        else if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('X') && c != QLatin1Char('x'))
            throw UserError(AADHAAR_FORMAT);
    }
    // Only a lower limit is checked: "XXXX XXXX 1234" gives "1234", "12345" gives "2345", and
    // "XX12" is refused with its two digits.
    if (digits.size() < 4)
        throw UserError(AADHAAR_FORMAT);
    return digits.right(4);
}

OwnerListRow OwnerListRow::masked() const
{
    // For display only: passing a masked row's values back through update_owner would store the
    // dots as the number.
    OwnerListRow out = *this;
    out.pan = mask_identifier(pan);
    out.kyc_id_number = mask_identifier(kyc_id_number);
    out.bank_account_no = mask_identifier(bank_account_no);
    return out;
}

QVector<OwnerListRow> OwnersService::list_owners(bool active_only) const
{
    // Every person of a township, asked for on each refresh of the members
    // and by the pickers: kept until the file changes.
    thread_local Kept<std::pair<qint64, bool>, QVector<OwnerListRow>> kept;
    // The key holds both inputs of the read; without the company id, two societies opened on one
    // thread could be handed each other's list.
    return kept.get(db_.connect(), {company_id_, active_only}, [&] { return read_owner_list(active_only); });
}

QVector<OwnerListRow> OwnersService::read_owner_list(bool active_only) const
{
    // The space that ends the active filter keeps it apart from ORDER BY. The id breaks ties, so
    // persons of the same name keep a steady order.
    RowReader owners(db_,
                     QStringLiteral("SELECT %1 FROM rwa_owners o WHERE o.company_id = ? %2"
                                    "ORDER BY o.name COLLATE BINARY, o.id")
                         .arg(OWNER_COLUMNS, active_only ? QStringLiteral("AND o.active = 1 ") : QString()),
                     {company_id_});
    const QStringList names = owners.columns();
    register_columns::RecordColumns<OwnerRecord> owner(
        rwa_tables::owners(), names,
        {QStringLiteral("kyc_id_type"), QStringLiteral("preferred_payment_mode"), QStringLiteral("created_at")});
    const int resident = register_columns::place_of(names, QStringLiteral("is_resident"));
    // The count below ignores active_only, so it is an upper bound: with 300 persons, 280 of them
    // active, room is made for 300 and 280 are filled.
    QVector<OwnerListRow> out;
    // Grown once, as the flats' list is.
    out.reserve(db_.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_owners WHERE company_id = ?"), {company_id_})
                    .scalar()
                    .toLongLong());
    while (owners.next()) {
        OwnerListRow& row = out.emplace_back();
        owner.read_into(owners, row);
        // As read_owner reads it.
        row.is_resident = owners.is_null(resident) || owners.integer(resident) != 0;
    }
    // The map points into `out`, so nothing may be added to or removed from `out` from here on; a
    // reallocation would leave the pointers dangling.
    QHash<qint64, OwnerListRow*> by_id;
    by_id.reserve(out.size());
    for (OwnerListRow& row : out)
        by_id.insert(row.id, &row);
    // Only links to active flats of this society count, each person's in the
    // order the links were made: one pass over every link, not two
    // sub-selects per person.
    RowReader links(db_,
                    QStringLiteral("SELECT fo.owner_id, f.flat_no, fo.role FROM rwa_flat_owners fo "
                                   "JOIN rwa_flats f ON f.id = fo.flat_id "
                                   "WHERE f.company_id = ? AND f.active = 1 ORDER BY fo.id"),
                    {company_id_});
    while (links.next()) {
        // Gives a null pointer for a person who is not in the list, such as an inactive one when
        // active_only is set.
        OwnerListRow* row = by_id.value(links.integer(0));
        if (!row)
            continue;
        // Counts links, not distinct flats: a person who is OWNER and TENANT of 101 gets 2 and
        // "101 (OWNER), 101 (TENANT)". A link without a role is counted but left out of the text.
        ++row->flat_count;
        const QString flat_no = links.text(1);
        const QString role = links.text(2);
        if (flat_no.isNull() || role.isNull())
            continue;
        if (!row->flats_csv.isEmpty())
            row->flats_csv += QStringLiteral(", ");
        row->flats_csv += flat_no + QStringLiteral(" (") + role + QLatin1Char(')');
    }
    return out;
}

std::optional<OwnerRecord> OwnersService::get_owner(qint64 owner_id) const
{
    // There is no filter on `active`, so a deactivated person is still found, as old links and
    // pointers may need.
    return record_by_id(
        QStringLiteral("SELECT %1 FROM rwa_owners o WHERE o.id = ? AND o.company_id = ?").arg(OWNER_COLUMNS), owner_id,
        record_fields::filled_by(read_owner));
}

QHash<qint64, OwnerRecord> OwnersService::get_owners(const QList<qint64>& owner_ids) const
{
    QHash<qint64, OwnerRecord> out;
    if (owner_ids.isEmpty())
        return out;
    // An id given twice still yields one row, and inactive persons are included.
    for (const Row& r : db_.execute(QStringLiteral("SELECT %1 FROM rwa_owners o WHERE o.company_id = ? "
                                                   "AND o.id IN (SELECT value FROM json_each(?))")
                                        .arg(OWNER_COLUMNS),
                                    {company_id_, FlatsService::json_ids(owner_ids)})
                            .rows()) {
        OwnerRecord o;
        read_owner(r, o);
        out.insert(o.id, std::move(o));
    }
    return out;
}

qint64 OwnersService::add_owner(const OwnerFields& f) const
{
    require_permission(actor_, QLatin1String(auth::EDIT_MEMBERS), QStringLiteral("change members"));
    const QString name = record_fields::required_text(f.name, OWNER_NAME_REQUIRED);
    const QString mode = normalised_mode(f.preferred_payment_mode);
    const QString aadhaar = aadhaar_last4_of(f.aadhaar_last4);

    // Values that were checked or converted above are listed by hand; the plain texts follow from
    // the table.
    record_fields::ColumnValues values{{"company_id", company_id_}, {"name", name},
                                       {"preferred_payment_mode", null_if_empty(mode)},
                                       {"is_resident", int(f.is_resident)}, {"aadhaar_last4", null_if_empty(aadhaar)}};
    for (const OwnerTextColumn& c : PLAIN_TEXT_COLUMNS)
        values.append({c.column, null_if_empty(f.*(c.add))});
    // Raised inside the insert's transaction, so it goes out only once that commits.
    return record_fields::insert_row(db_, "rwa_owners", values,
                                     [this](Transaction&) { RecordChanges::raise(db_, RecordKind::Members); });
}

void OwnersService::update_owner(qint64 owner_id, const OwnerEdit& e) const
{
    require_permission(actor_, QLatin1String(auth::EDIT_MEMBERS), QStringLiteral("change members"));
    // `sets` and `params` grow together, so the nth "?" always meets the nth value.
    QStringList sets;
    QVariantList params;
    const auto set = [&](const char* column, const QVariant& value) {
        const QString name = QLatin1String(column);
        // Column names of an update come from the editable set only.
        if (!OWNER_EDITABLE.contains(name))
            throw std::logic_error("not an editable owner column");
        sets.append(name + QStringLiteral(" = ?"));
        params.append(value);
    };

    if (e.name)
        set("name", record_fields::required_text(*e.name, OWNER_NAME_REQUIRED));
    // A blank mode comes back as a null QString and so clears the column, whereas an empty Aadhaar
    // text below stays empty text.
    if (e.preferred_payment_mode)
        set("preferred_payment_mode", owner_text_or_null(normalised_mode(*e.preferred_payment_mode)));
    if (e.aadhaar_last4)
        set("aadhaar_last4", owner_text_or_null(aadhaar_last4_of(*e.aadhaar_last4)));
    if (e.is_resident)
        set("is_resident", int(*e.is_resident));
    if (e.active)
        set("active", int(*e.active));
    for (const OwnerTextColumn& c : PLAIN_TEXT_COLUMNS)
        if (const std::optional<QString>& v = e.*(c.edit))
            set(c.column, owner_text_or_null(*v));

    // With no column to set, the UPDATE would be invalid SQL, so it is skipped; an unknown id is
    // still reported as it is for a real edit.
    if (sets.isEmpty()) {
        if (!get_owner(owner_id))
            throw UserError(OWNER_NOT_FOUND);
        return;
    }
    // The id and the company go last because the WHERE placeholders follow those of the SET list.
    params << owner_id << company_id_;
    Transaction tx(db_);
    const int changed = tx.execute(QStringLiteral("UPDATE rwa_owners SET %1 WHERE id = ? AND company_id = ?")
                                       .arg(sets.join(QStringLiteral(", "))),
                                   params)
                            .rowcount();
    // SQLite counts the rows matched, even when the new values equal the old, so 0 means that no
    // such person exists in this society.
    if (changed == 0)
        throw UserError(OWNER_NOT_FOUND);
    // Names and states show in the flats' lists too.
    RecordChanges::raise(db_, RecordKind::Members);
    // add_owner raises Members alone, since a new person has no link and so shows in no flat's row
    // yet.
    RecordChanges::raise(db_, RecordKind::Flats);
    tx.commit();
}

void OwnersService::deactivate_owner(qint64 owner_id) const
{
    require_permission(actor_, QLatin1String(auth::EDIT_MEMBERS), QStringLiteral("change members"));
    // Only `active` is set, so no other column is written, and an edit with `active` true brings
    // the person back.
    OwnerEdit e;
    e.active = false;
    update_owner(owner_id, e);
}
