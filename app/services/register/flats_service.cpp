/*
 * Keeps a society's flats, each with a companion ledger named after its number, and the people
 * linked to them. Who belongs to a flat is held twice: as links in rwa_flat_owners, one per person
 * and role, and as two pointers on the flat to its primary owner and primary tenant. The link
 * operations therefore write link, pointer and, for tenants, occupation status inside one
 * transaction. Writers check the permission first, then the input, then write and raise the record
 * changes before they commit. Adding a flat, or renaming one that has a ledger, also changes the
 * chart and needs the session's AccountTree.
 */
#include "app/services/register/flats_service.h"

#include "app/models/rwa_schema.h"
#include "app/services/common/record_fields.h"
#include "core/platform/kept.h"
#include "app/services/register/record_columns.h"
#include "app/services/users/auth.h"
#include "core/books/ledger_owners.h"
#include "core/books/party_groups.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/record_changes.h"

#include <QDate>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

const QString OWNER = QStringLiteral("OWNER");
const QString TENANT = QStringLiteral("TENANT");
const QString FAMILY = QStringLiteral("FAMILY");
const QString RENTED = QStringLiteral("RENTED");
const QString OWNER_OCCUPIED = QStringLiteral("OWNER_OCCUPIED");

const QString FLAT_REQUIRED = QStringLiteral("Flat number is required.");
const QString FLAT_NOT_FOUND = QStringLiteral("Flat not found.");
const QString PERSON_NOT_FOUND = QStringLiteral("Person not found.");
const QString DUPLICATE_LINK = QStringLiteral("This person is already assigned to this flat in that role.");
const QString RENAME_REFUSED = QStringLiteral(
    "Cannot rename a flat whose ledger already has transactions — would change historical references. "
    "Create a new flat and deactivate the old one instead.");
const QString PARKING_INVALID = QStringLiteral("Parking count must be a whole number of 0 or more.");

// add_family_member() cuts a longer relation to this many characters instead of refusing it.
constexpr int FAMILY_RELATION_MAX = 32;

// "('A', 'B')", the way the allowed values are listed in messages.
QString listed(const QStringList& values)
{
    QStringList quoted;
    for (const QString& v : values)
        quoted << QLatin1Char('\'') + v + QLatin1Char('\'');
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString flat_exists_message(const QString& flat_no) { return QStringLiteral("Flat '%1' already exists.").arg(flat_no); }

// The role arrives here from checked_role() already trimmed and in capitals, so the message shows
// that form: " nominee " is reported as 'NOMINEE'.
QString role_message(const QString& role)
{
    return QStringLiteral("Invalid role '%1'; expected one of %2").arg(role, listed(FlatsService::VALID_LINK_ROLES));
}

using record_fields::null_if_empty;
// Used for edits: a null string writes NULL, while an empty but non-null one is written as empty
// text.
QVariant null_if_null(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }
QVariant nullable(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
// Both "no person" and the id 0 become NULL, so an edit can clear a pointer with either.
QVariant nullable_id(const std::optional<qint64>& v) { return v && *v != 0 ? QVariant(*v) : QVariant(); }

using record_fields::text_of;
// An empty reference, stored as NULL or 0, reads as none.
std::optional<qint64> id_of(const Row& r, QStringView column)
{
    const QVariant& v = r[column];
    const qint64 id = v.isNull() ? 0 : v.toLongLong();
    return id != 0 ? std::optional<qint64>(id) : std::nullopt;
}

// Dates are stored as ISO text only.
void check_date(const QString& value, const char* label)
{
    // Empty text passes, as "no date given". The length is tested apart from the parse because
    // Qt's ISO reading also takes a date followed by a time: "2024-02-03T10:00" would parse but is
    // refused here. "2024-02-30" has the right length and fails the parse.
    if (value.isEmpty())
        return;
    if (value.size() != 10 || !QDate::fromString(value, Qt::ISODate).isValid())
        throw UserError(QStringLiteral("%1 must be a date written as YYYY-MM-DD.").arg(QLatin1String(label)));
}
void check_date(const std::optional<QString>& value, const char* label)
{
    // An edit that does not mention the date has nothing to check.
    if (value)
        check_date(*value, label);
}

// Areas, rents and deposits: NaN or infinity never reaches the file.
void check_finite(const std::optional<double>& value, const char* label)
{
    if (value)
        require_finite(*value, QLatin1String(label));
}
void check_finite(const std::optional<std::optional<double>>& value, const char* label)
{
    // The outer optional says whether the edit mentions the field, the inner one whether it has a
    // value. A mentioned field without a value clears the column, so there is no number to check.
    if (value)
        check_finite(*value, label);
}

// The parking count as stored: none given counts as 0, and a fraction is cut off, so 2.7 becomes
// 2. The largest count taken is 1,000,000.
qint64 whole_parking(std::optional<double> value)
{
    if (!value)
        return 0;
    // The range is tested before the conversion because turning NaN, infinity or a number too
    // large for the integer type into an integer is undefined behaviour. -0.5 is refused too,
    // although cutting its fraction would give 0.
    if (!std::isfinite(*value) || *value < 0 || *value > 1e6)
        throw UserError(PARKING_INVALID);
    return qint64(std::trunc(*value));
}

// The flat's pointer column of a link role; family links have none.
const char* pointer_column(const QString& role)
{
    // The result goes straight into the text of an UPDATE, so it comes from these literals alone.
    // A caller whose role may be FAMILY must test for null before passing it to set_pointer().
    if (role == OWNER)
        return "primary_owner_id";
    if (role == TENANT)
        return "primary_tenant_id";
    return nullptr;
}

// Collects "column = ?" assignments of an update whose column names may only
// come from the given editable set.
class Assignments {
public:
    explicit Assignments(const QSet<QString>& editable) : editable_(editable) {}
    void set(const char* column, const QVariant& value)
    {
        // Column names are joined into the SQL text while values are bound. A name outside the
        // editable set is a mistake in the calling code, not in what a user typed, hence
        // logic_error instead of UserError.
        const QString name = QLatin1String(column);
        if (!editable_.contains(name))
            throw std::logic_error("not an editable column");
        // The two lists grow together, so the nth "?" in sql() belongs to the nth value in
        // params(). Callers add the values of their WHERE clause after these.
        sets_.append(name + QStringLiteral(" = ?"));
        params_.append(value);
    }
    bool empty() const { return sets_.isEmpty(); }
    QString sql() const { return sets_.join(QStringLiteral(", ")); }
    QVariantList params() const { return params_; }

private:
    // A reference, not a copy: the set handed to the constructor must outlive this object.
    const QSet<QString>& editable_;
    QStringList sets_;
    QVariantList params_;
};

// The columns are written for the alias f, so a statement that uses this list must name rwa_flats
// as f.
const QString FLAT_COLUMNS = rwa_tables::flats().select_list(u"f");

void read_flat(const Row& r, FlatRecord& f) { rwa_tables::flats().read_into(r, f); }

} // namespace

FlatsService::FlatsService(const CompanySession& session) : SocietyServiceBase(session) {}

void FlatsService::require_can(const char* permission) const
{
    // The phrase completes the refusal shown to the user. Any permission other than EDIT_FLATS
    // reads as "change members", so a further permission would need its own phrase here.
    const QString p = QLatin1String(permission);
    require_permission(actor_, p,
                       p == QLatin1String(auth::EDIT_FLATS) ? QStringLiteral("change flats")
                                                            : QStringLiteral("change members"));
}

AccountTree& FlatsService::tree()
{
    // Adding and renaming flats touch the chart: the caller must hand the
    // company's tree in.
    if (!session_.tree)
        throw std::logic_error("FlatsService needs the company's AccountTree to add or rename flats");
    // A tree of another company would put this flat's ledger into that company's chart, so a
    // mismatch stops the operation before anything is written.
    if (session_.tree->company_id() != company_id_)
        throw std::logic_error("FlatsService was handed another company's AccountTree");
    return *session_.tree;
}

// ---- flats ---------------------------------------------------------------

QVector<FlatListRow> FlatsService::list_flats(bool active_only) const
{
    // Every flat of a township, asked for by each screen that lists or picks
    // flats and on each refresh: kept until the file changes.
    thread_local Kept<std::pair<qint64, bool>, QVector<FlatListRow>> kept;
    // The kept lists are shared by all FlatsService objects of a thread, so the key must carry the
    // company as well as the flag; without either, one caller would be handed another's list.
    return kept.get(db_.connect(), {company_id_, active_only}, [&] { return read_flat_list(active_only); });
}

// Reads the list afresh in a single statement. The joins are outer joins, so a flat without a
// ledger, an owner or a tenant still appears, with those names missing. Each join also compares
// the company, so a pointer to a person of another company yields no name.
QVector<FlatListRow> FlatsService::read_flat_list(bool active_only) const
{
    // owner_count takes in links of every role, tenants and family included, and is 0 for a flat
    // without links. Flat numbers sort as plain text, so "A-10" comes before "A-2". The optional
    // filter ends in a space because ORDER BY follows it directly.
    const QString sql =
        QStringLiteral(
            "SELECT %1, l.name AS ledger_name, po.name AS primary_owner_name, pt.name AS primary_tenant_name, "
            " COALESCE(links.n, 0) AS owner_count "
            "FROM rwa_flats f LEFT JOIN ledgers l ON l.id = f.ledger_id AND l.company_id = f.company_id "
            "LEFT JOIN rwa_owners po ON po.id = f.primary_owner_id AND po.company_id = f.company_id "
            "LEFT JOIN rwa_owners pt ON pt.id = f.primary_tenant_id AND pt.company_id = f.company_id "
            // Every flat's links counted in one pass, not a sub-select per flat.
            "LEFT JOIN (SELECT fo.flat_id, COUNT(*) AS n FROM rwa_flat_owners fo "
            "  JOIN rwa_owners o ON o.id = fo.owner_id WHERE o.company_id = ?1 GROUP BY fo.flat_id) links "
            "  ON links.flat_id = f.id "
            "WHERE f.company_id = ?1 %2"
            "ORDER BY f.flat_no COLLATE BINARY")
            .arg(FLAT_COLUMNS, active_only ? QStringLiteral("AND f.active = 1 ") : QString());
    RowReader rows(db_, sql, {company_id_});
    const QStringList names = rows.columns();
    register_columns::RecordColumns<FlatRecord> flat(
        rwa_tables::flats(), names,
        {QStringLiteral("block"), QStringLiteral("tower"), QStringLiteral("floor"), QStringLiteral("flat_type"),
         QStringLiteral("ownership_type"), QStringLiteral("occupation_status"), QStringLiteral("bill_payer"),
         QStringLiteral("created_at")});
    // The places of the joined columns are looked up once, before the loop, so that reading a row
    // needs no search by name.
    const int ledger = register_columns::place_of(names, QStringLiteral("ledger_name"));
    const int owner = register_columns::place_of(names, QStringLiteral("primary_owner_name"));
    const int tenant = register_columns::place_of(names, QStringLiteral("primary_tenant_name"));
    const int count = register_columns::place_of(names, QStringLiteral("owner_count"));
    // The size reserved below counts inactive flats as well, so with active_only it is more than
    // enough. It only sets aside room; the list's length comes from the rows read.
    QVector<FlatListRow> out;
    // Grown once: a list of ten thousand records moved at every doubling
    // costs a good part of the read.
    out.reserve(db_.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_flats WHERE company_id = ?"), {company_id_})
                    .scalar()
                    .toLongLong());
    while (rows.next()) {
        // The row is built in its place in the list and filled there. The reference holds only
        // until the next row is added, as that may move the list.
        FlatListRow& row = out.emplace_back();
        flat.read_into(rows, row);
        row.ledger_name = rows.text(ledger);
        row.primary_owner_name = rows.text(owner);
        row.primary_tenant_name = rows.text(tenant);
        row.owner_count = int(rows.integer(count));
    }
    return out;
}

// Finds inactive flats too, which reactivate_flat() depends on, since update_flat() loads the flat
// through here. A flat of another company reads as not found.
std::optional<FlatRecord> FlatsService::get_flat(qint64 flat_id) const
{
    return record_by_id(
        QStringLiteral("SELECT %1 FROM rwa_flats f WHERE f.id = ? AND f.company_id = ?").arg(FLAT_COLUMNS), flat_id,
        record_fields::filled_by(read_flat));
}

namespace {

// Inactive flats are counted, so a deactivated flat keeps its number reserved. except_id leaves
// out the flat being renamed, which would otherwise clash with itself; add_flat() passes 0 because
// the new flat has no row yet.
bool number_taken(const Database& db, qint64 company_id, const QString& flat_no, qint64 except_id)
{
    return db.execute(QStringLiteral("SELECT 1 FROM rwa_flats WHERE company_id = ? AND flat_no = ? AND id <> ?"),
                      {company_id, flat_no, except_id})
        .fetchone()
        .has_value();
}

bool person_exists(const Database& db, qint64 company_id, qint64 owner_id)
{
    return db.execute(QStringLiteral("SELECT 1 FROM rwa_owners WHERE id = ? AND company_id = ?"),
                      {owner_id, company_id})
        .fetchone()
        .has_value();
}

} // namespace

// Should several flats share the ledger, the one with the lowest id names it. Inactive flats count
// as well.
std::optional<QString> FlatsService::flat_no_of_ledger(qint64 ledger_id) const
{
    const auto r = db_.execute(QStringLiteral("SELECT flat_no FROM rwa_flats WHERE company_id = ? AND ledger_id = ? "
                                              "ORDER BY id LIMIT 1"),
                               {company_id_, ledger_id})
                       .fetchone();
    return r ? std::optional<QString>(r->text(u"flat_no")) : std::nullopt;
}

void FlatsService::guard_flat_ledgers()
{
    // The lookup captures nothing and builds a service for each question from the database and
    // company it is given. That session carries no AccountTree, which is enough because only
    // flat_no_of_ledger() is called.
    ledger_owners::set_lookup(QStringLiteral("flats"),
                              [](const Database& db, qint64 company_id, qint64 ledger_id) -> std::optional<QString> {
                                  // A file that is not a society's is answered before any flat is
                                  // queried.
                                  if (!is_society_file(db))
                                      return std::nullopt;
                                  const auto flat =
                                      FlatsService(CompanySession(db, company_id)).flat_no_of_ledger(ledger_id);
                                  if (!flat)
                                      return std::nullopt;
                                  return QStringLiteral("This ledger belongs to flat %1; rename the flat instead.")
                                      .arg(*flat);
                              });
}

qint64 FlatsService::add_flat_with_people(const QString& flat_no, const FlatFields& fields,
                                          std::optional<qint64> owner, std::optional<qint64> tenant)
{
    // The unit and its people stand or fall together.
    Transaction tx(db_);
    // add_flat() opens a transaction of its own inside this one. The outer one is what ties the
    // steps together: if the owner or tenant is refused, the flat and its new ledger must not stay
    // behind.
    const qint64 id = add_flat(flat_no, fields);
    if (owner)
        set_primary_owner(id, *owner);
    // Comes after add_flat() on purpose: linking a tenant sets the occupation status to RENTED. A
    // flat entered as OWNER_OCCUPIED together with a tenant is therefore stored as RENTED.
    if (tenant)
        set_primary_tenant(id, tenant);
    tx.commit();
    return id;
}

// For the tenant, an empty outer optional leaves things as they are and an empty inner one clears
// the tenant pointer. The owner can be replaced here but not cleared.
void FlatsService::update_flat_with_people(qint64 flat_id, const FlatEdit& edit, std::optional<qint64> owner,
                                           std::optional<std::optional<qint64>> tenant)
{
    Transaction tx(db_);
    // The edit is written first, so a tenant newly linked below has the last word on the
    // occupation status. A tenant who already has a link does not change it, and the edit's status
    // stands.
    update_flat(flat_id, edit);
    if (owner)
        set_primary_owner(flat_id, *owner);
    if (tenant)
        set_primary_tenant(flat_id, *tenant);
    tx.commit();
}

// Creates the flat and its ledger together. The ledger takes the trimmed flat number as its name;
// a debtor ledger of that name that no flat uses is taken over instead of adding a second one.
qint64 FlatsService::add_flat(const QString& flat_no, const FlatFields& f)
{
    require_can(auth::EDIT_FLATS);
    const QString no = flat_no.trimmed();
    if (no.isEmpty())
        throw UserError(FLAT_REQUIRED);
    if (!VALID_OCCUPATION.contains(f.occupation_status))
        throw UserError(QStringLiteral("Invalid occupation_status '%1'; expected one of %2.")
                            .arg(f.occupation_status, listed(VALID_OCCUPATION)));
    if (!VALID_BILL_PAYER.contains(f.bill_payer))
        throw UserError(QStringLiteral("Invalid bill_payer '%1'; expected one of %2.")
                            .arg(f.bill_payer, listed(VALID_BILL_PAYER)));
    const qint64 parking = whole_parking(f.parking_count);
    check_finite(f.area_sqft, "Area");
    check_finite(f.built_up_area_sqft, "Built-up area");
    check_date(f.sale_deed_date, "Sale deed date");
    check_date(f.possession_date, "Possession date");
    check_date(f.move_in_date, "Move-in date");
    // Asked ahead of the write to give a clear message in the usual case. Another connection can
    // still take the number before the insert, which is why the unique violation is handled below
    // as well.
    if (number_taken(db_, company_id_, no, 0))
        throw UserError(flat_exists_message(no));
    // Fetched before the transaction, so that a session without a usable tree fails before
    // anything is written.
    AccountTree& chart = tree();

    try {
        Transaction tx(db_);
        qint64 ledger_id = 0;
        const auto existing = tx.execute(QStringLiteral("SELECT l.id, l.active FROM ledgers l "
                                                        "WHERE l.company_id = ? AND l.name = ?"),
                                         {company_id_, no})
                                  .fetchone();
        if (existing) {
            // Take over a ledger of that name only where bill-wise and the
            // dues reports will see it, and only if no flat uses it already.
            if (party_groups::party_root(db_, company_id_, existing->integer(u"id")) != party_groups::DEBTORS)
                throw UserError(QStringLiteral("A ledger named '%1' already exists outside %2. Rename that ledger "
                                               "or choose another flat number.")
                                    .arg(no, SUNDRY_DEBTORS));
            ledger_id = existing->integer(u"id");
            // Asks for any flat on this ledger, active or not. Sharing one would mix two flats'
            // charges and receipts in a single balance.
            const QVariant user = tx.execute(QStringLiteral("SELECT flat_no FROM rwa_flats WHERE company_id = ? "
                                                            "AND ledger_id = ? ORDER BY id LIMIT 1"),
                                             {company_id_, ledger_id})
                                      .scalar();
            if (!user.isNull())
                throw UserError(
                    QStringLiteral("The ledger '%1' already belongs to flat '%2'.").arg(no, user.toString()));
            // A ledger taken over may have been switched off earlier. It is made active again,
            // since the new flat is to be billed through it.
            if (existing->integer(u"active") == 0) {
                LedgerUpdate reactivate;
                reactivate.active = true;
                chart.update_ledger(ledger_id, reactivate);
            }
        } else {
            // Placed under the debtors group, the same place a ledger that is taken over must
            // already be in.
            ledger_id = chart.add_ledger(no, SUNDRY_DEBTORS);
        }
        const qint64 id =
            tx.execute(QStringLiteral("INSERT INTO rwa_flats (company_id, flat_no, block, tower, floor, flat_type, "
                                      "area_sqft, built_up_area_sqft, parking_count, storage_no, ownership_type, "
                                      "occupation_status, bill_payer, sale_deed_date, possession_date, "
                                      "move_in_date, notes, ledger_id) "
                                      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {company_id_, no, null_if_empty(f.block), null_if_empty(f.tower), null_if_empty(f.floor),
                        null_if_empty(f.flat_type), nullable(f.area_sqft), nullable(f.built_up_area_sqft), parking,
                        null_if_empty(f.storage_no),
                        f.ownership_type.isEmpty() ? QStringLiteral("OWNED") : f.ownership_type,
                        f.occupation_status, f.bill_payer, null_if_empty(f.sale_deed_date),
                        null_if_empty(f.possession_date), null_if_empty(f.move_in_date), null_if_empty(f.notes),
                        ledger_id})
                .lastrowid();
        RecordChanges::raise(db_, RecordKind::Flats);
        tx.commit();
        return id;
    } catch (const SqliteError& e) {
        // Another connection took the number since the check.
        if (e.is_unique_violation())
            throw UserError(flat_exists_message(no));
        throw;
    }
}

// Applies only the fields the edit mentions. The stored flat is loaded first because the rename
// rules compare with its present number and need its ledger.
void FlatsService::update_flat(qint64 flat_id, const FlatEdit& e)
{
    require_can(auth::EDIT_FLATS);
    const auto flat = get_flat(flat_id);
    if (!flat)
        throw UserError(FLAT_NOT_FOUND);

    // Every check comes before the first write.
    if (e.occupation_status && !e.occupation_status->isEmpty() && !VALID_OCCUPATION.contains(*e.occupation_status))
        throw UserError(QStringLiteral("Invalid occupation_status '%1'").arg(*e.occupation_status));
    if (e.bill_payer && !e.bill_payer->isEmpty() && !VALID_BILL_PAYER.contains(*e.bill_payer))
        throw UserError(QStringLiteral("Invalid bill_payer '%1'").arg(*e.bill_payer));
    // The 0 is only a filler for an edit that does not mention parking; the column is written
    // further down only when it does.
    const qint64 parking = e.parking_count ? whole_parking(e.parking_count) : 0;
    check_finite(e.area_sqft, "Area");
    check_finite(e.built_up_area_sqft, "Built-up area");
    check_date(e.sale_deed_date, "Sale deed date");
    check_date(e.possession_date, "Possession date");
    check_date(e.move_in_date, "Move-in date");
    // A pointer may only name a person of this society.
    for (const std::optional<std::optional<qint64>>& pointer : {e.primary_owner_id, e.primary_tenant_id}) {
        // Folds "not mentioned" and "cleared" into "no person to look up". An id of 0 is let
        // through as well, since it is written as NULL later.
        const std::optional<qint64> person = pointer ? *pointer : std::nullopt;
        if (person && *person != 0 && !person_exists(db_, company_id_, *person))
            throw UserError(PERSON_NOT_FOUND);
    }

    // A blank number means no rename: with "A-101" stored, an edit to "  " ends up as "A-101"
    // again and renames stays false.
    QString new_no = e.flat_no ? e.flat_no->trimmed() : QString();
    if (new_no.isEmpty())
        new_no = flat->flat_no;
    const bool renames = new_no != flat->flat_no;
    if (renames) {
        if (number_taken(db_, company_id_, new_no, flat_id))
            throw UserError(flat_exists_message(new_no));
        // Bills and receipts name the flat: once its ledger carries a line,
        // even of a cancelled voucher, the number is fixed.
        if (flat->ledger_id
            && db_.execute(QStringLiteral("SELECT 1 FROM voucher_lines WHERE ledger_id = ? LIMIT 1"),
                           {*flat->ledger_id})
                   .fetchone())
            throw UserError(RENAME_REFUSED);
        // Called only for its checks: a rename has to change the ledger too, so a missing or
        // foreign tree must show before the transaction starts. A flat without a ledger can be
        // renamed without one.
        if (flat->ledger_id)
            tree();
    }

    Assignments a(FLAT_EDITABLE);
    if (e.flat_no) a.set("flat_no", new_no);
    if (e.block) a.set("block", null_if_null(*e.block));
    if (e.tower) a.set("tower", null_if_null(*e.tower));
    if (e.floor) a.set("floor", null_if_null(*e.floor));
    if (e.flat_type) a.set("flat_type", null_if_null(*e.flat_type));
    if (e.area_sqft) a.set("area_sqft", nullable(*e.area_sqft));
    if (e.built_up_area_sqft) a.set("built_up_area_sqft", nullable(*e.built_up_area_sqft));
    if (e.parking_count) a.set("parking_count", parking);
    if (e.storage_no) a.set("storage_no", null_if_null(*e.storage_no));
    if (e.ownership_type) a.set("ownership_type", null_if_null(*e.ownership_type));
    if (e.occupation_status) a.set("occupation_status", null_if_null(*e.occupation_status));
    if (e.bill_payer) a.set("bill_payer", null_if_null(*e.bill_payer));
    if (e.sale_deed_date) a.set("sale_deed_date", null_if_null(*e.sale_deed_date));
    if (e.possession_date) a.set("possession_date", null_if_null(*e.possession_date));
    if (e.move_in_date) a.set("move_in_date", null_if_null(*e.move_in_date));
    if (e.notes) a.set("notes", null_if_null(*e.notes));
    // These two lines write the pointer alone and leave rwa_flat_owners untouched. To name a
    // person as primary in both places, use set_primary_owner() or set_primary_tenant().
    if (e.primary_owner_id) a.set("primary_owner_id", nullable_id(*e.primary_owner_id));
    if (e.primary_tenant_id) a.set("primary_tenant_id", nullable_id(*e.primary_tenant_id));
    if (e.active) a.set("active", int(*e.active));
    // An edit that mentions nothing ends here, without a write and without telling any screen to
    // refresh.
    if (a.empty())
        return;

    try {
        Transaction tx(db_);
        // The ledger is renamed in the same transaction as the flat, so that flat "A-101" cannot
        // become "A-102" while its ledger still says "A-101".
        if (renames && flat->ledger_id) {
            LedgerUpdate rename;
            rename.name = new_no;
            tree().update_ledger(*flat->ledger_id, rename);
        }
        // The order must follow the statement: first the values of the assignments, then the
        // flat's id and the company for the WHERE clause.
        QVariantList params = a.params();
        params << flat_id << company_id_;
        tx.execute(QStringLiteral("UPDATE rwa_flats SET %1 WHERE id = ? AND company_id = ?").arg(a.sql()), params);
        RecordChanges::raise(db_, RecordKind::Flats);
        RecordChanges::raise(db_, RecordKind::Members);
        tx.commit();
    } catch (const SqliteError& err) {
        if (err.is_unique_violation())
            throw UserError(flat_exists_message(new_no));
        throw;
    }
}

// Only the active flag changes; the ledger, the links and the number stay. The flat drops out of
// the figures that cover every active flat, such as FlatDuesService::totals(), while its own dues
// can still be asked for by id.
void FlatsService::deactivate_flat(qint64 flat_id)
{
    FlatEdit e;
    e.active = false;
    update_flat(flat_id, e);
}

// No other flat can have been given the number meanwhile, because number_taken() counts inactive
// flats too.
void FlatsService::reactivate_flat(qint64 flat_id)
{
    FlatEdit e;
    e.active = true;
    update_flat(flat_id, e);
}

// ---- flat-person links ---------------------------------------------------

namespace {

// A link of this society: its flat and its person both belong to the company.
struct LinkKey {
    qint64 id = 0;
    qint64 flat_id = 0;
    qint64 owner_id = 0;
    QString role;
    bool is_primary = false;
};

// A link is tied to a company only through its flat and its person, so both are joined and both
// must match. update_link() and unassign_owner() treat an empty result as nothing to do and return
// without an error.
std::optional<LinkKey> scoped_link(const Database& db, qint64 company_id, qint64 link_id)
{
    const auto r = db.execute(QStringLiteral("SELECT fo.id, fo.flat_id, fo.owner_id, fo.role, fo.is_primary "
                                             "FROM rwa_flat_owners fo "
                                             "JOIN rwa_flats f ON f.id = fo.flat_id AND f.company_id = ?1 "
                                             "JOIN rwa_owners o ON o.id = fo.owner_id AND o.company_id = ?1 "
                                             "WHERE fo.id = ?2"),
                              {company_id, link_id})
                       .fetchone();
    if (!r)
        return std::nullopt;
    return LinkKey{r->integer(u"id"), r->integer(u"flat_id"), r->integer(u"owner_id"), r->text(u"role"),
                   r->integer(u"is_primary") != 0};
}

// Does not look at the company. Callers must first have checked the flat and the person, or hold a
// link that came from scoped_link().
std::optional<qint64> link_of(const Database& db, qint64 flat_id, qint64 owner_id, const QString& role)
{
    const QVariant id = db.execute(QStringLiteral("SELECT id FROM rwa_flat_owners "
                                                  "WHERE flat_id = ? AND owner_id = ? AND role = ?"),
                                   {flat_id, owner_id, role})
                            .scalar();
    return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
}

// Clears the primary mark on the flat's other links of this role, so that at most one keeps it.
// The default of 0 spares none; update_link() passes the link it is about to mark. Links that are
// already unmarked are not rewritten.
void unmark_role(Transaction& tx, qint64 flat_id, const QString& role, qint64 except_link = 0)
{
    tx.execute(QStringLiteral("UPDATE rwa_flat_owners SET is_primary = 0 "
                              "WHERE flat_id = ? AND role = ? AND id <> ? AND is_primary <> 0"),
               {flat_id, role, except_link});
}

// `column` is joined into the statement and must be a non-null result of pointer_column(). No
// person, or the id 0, clears the pointer.
void set_pointer(Transaction& tx, qint64 company_id, qint64 flat_id, const char* column,
                 const std::optional<qint64>& person)
{
    tx.execute(QStringLiteral("UPDATE rwa_flats SET %1 = ? WHERE id = ? AND company_id = ?")
                   .arg(QLatin1String(column)),
               {nullable_id(person), flat_id, company_id});
}

// After a primary link of `role` went away: the pointer follows the remaining
// primary link of that role, if any. Returns whom it now names.
std::optional<qint64> repoint(Transaction& tx, qint64 company_id, qint64 flat_id, const QString& role)
{
    // Must run after the link has been deleted or changed, or the query would find that same link
    // again. As unmark_role() leaves one primary per role, there is usually none left and the
    // pointer becomes NULL.
    const QVariant next = tx.execute(QStringLiteral("SELECT fo.owner_id FROM rwa_flat_owners fo "
                                                    "JOIN rwa_owners o ON o.id = fo.owner_id AND o.company_id = ? "
                                                    "WHERE fo.flat_id = ? AND fo.role = ? AND fo.is_primary <> 0 "
                                                    "ORDER BY fo.id LIMIT 1"),
                                     {company_id, flat_id, role})
                              .scalar();
    const std::optional<qint64> person =
        next.isNull() ? std::nullopt : std::optional<qint64>(next.toLongLong());
    // pointer_column() is not tested here: callers make sure beforehand that the role is one with
    // a pointer.
    set_pointer(tx, company_id, flat_id, pointer_column(role), person);
    return person;
}

void set_occupation(Transaction& tx, qint64 company_id, qint64 flat_id, const QString& status)
{
    tx.execute(QStringLiteral("UPDATE rwa_flats SET occupation_status = ? WHERE id = ? AND company_id = ?"),
               {status, flat_id, company_id});
}

// The role as stored: trimmed, in capitals, one of the link roles.
QString checked_role(const QString& given)
{
    const QString role = given.trimmed().toUpper();
    if (!FlatsService::VALID_LINK_ROLES.contains(role))
        throw UserError(role_message(role));
    return role;
}

} // namespace

// Gives one entry per link, so a person who is both owner and tenant of the flat appears twice.
// Primary links come first, then roles in alphabetical order: FAMILY, OWNER, TENANT. A flat of
// another company gives an empty list.
QVector<FlatLink> FlatsService::owners_for_flat(qint64 flat_id) const
{
    const QString sql = QStringLiteral(
        "SELECT fo.id AS link_id, fo.role, fo.is_primary, fo.since_date, fo.tenancy_from, fo.tenancy_to, "
        "       fo.police_verification_ref, fo.police_verification_date, fo.monthly_rent, fo.security_deposit, "
        "       fo.lease_doc_path, fo.family_relation, o.id AS owner_id, o.name, o.primary_phone, o.email, "
        "       o.preferred_payment_mode, o.upi_id, o.is_resident "
        "FROM rwa_flat_owners fo "
        "JOIN rwa_flats f ON f.id = fo.flat_id AND f.company_id = ?1 "
        "JOIN rwa_owners o ON o.id = fo.owner_id AND o.company_id = ?1 "
        "WHERE fo.flat_id = ?2 "
        "ORDER BY fo.is_primary DESC, fo.role, o.name, fo.id");
    QVector<FlatLink> out;
    for (const Row& r : db_.execute(sql, {company_id_, flat_id}).rows()) {
        using L = FlatLink;
        FlatLink l;
        record_fields::read_columns(r, l, {{u"link_id", &L::link_id}, {u"role", &L::role},
            {u"is_primary", &L::is_primary}, {u"since_date", &L::since_date}, {u"tenancy_from", &L::tenancy_from},
            {u"tenancy_to", &L::tenancy_to}, {u"police_verification_ref", &L::police_verification_ref},
            {u"police_verification_date", &L::police_verification_date}, {u"monthly_rent", &L::monthly_rent},
            {u"security_deposit", &L::security_deposit}, {u"lease_doc_path", &L::lease_doc_path},
            {u"family_relation", &L::family_relation}, {u"owner_id", &L::owner_id}, {u"name", &L::name},
            {u"primary_phone", &L::primary_phone}, {u"email", &L::email},
            {u"preferred_payment_mode", &L::preferred_payment_mode}, {u"upi_id", &L::upi_id}});
        // Read apart from the other columns because NULL has a meaning of its own here: a person
        // with nothing recorded counts as resident.
        l.is_resident = r.is_null(u"is_resident") || r.integer(u"is_resident") != 0;
        out.append(std::move(l));
    }
    return out;
}

qint64 FlatsService::assign_owner(qint64 flat_id, qint64 owner_id, const LinkFields& f)
{
    require_can(auth::EDIT_MEMBERS);
    // A blank role means OWNER; anything else must be one of the link roles.
    const QString role = checked_role(f.role.trimmed().isEmpty() ? OWNER : f.role);
    const bool tenant = role == TENANT;
    check_date(f.since_date, "Since date");
    check_finite(f.monthly_rent, "Monthly rent");
    check_finite(f.security_deposit, "Security deposit");
    // For other roles these dates are dropped at the insert, so a bad one does not stop the
    // assignment.
    if (tenant) {
        check_date(f.tenancy_from, "Tenancy start date");
        check_date(f.tenancy_to, "Tenancy end date");
        check_date(f.police_verification_date, "Police verification date");
    }
    require_own_flat(flat_id);
    require_own_row("rwa_owners", owner_id, PERSON_NOT_FOUND);
    // The role is part of the comparison: the same person may hold one link as OWNER and another
    // as TENANT of a flat, but not two as OWNER.
    if (link_of(db_, flat_id, owner_id, role))
        throw UserError(DUPLICATE_LINK);

    try {
        Transaction tx(db_);
        // The former primary loses its mark before the new link is added. Done afterwards without
        // naming the new link, it would clear that one too.
        if (f.is_primary)
            unmark_role(tx, flat_id, role);
        // Tenancy details belong to tenants only.
        const auto tenancy_text = [&](const QString& v) { return tenant ? null_if_empty(v) : QVariant(); };
        const auto tenancy_amount = [&](const std::optional<double>& v) { return tenant ? nullable(v) : QVariant(); };
        const qint64 id =
            tx.execute(QStringLiteral("INSERT INTO rwa_flat_owners (flat_id, owner_id, role, is_primary, since_date, "
                                      "tenancy_from, tenancy_to, police_verification_ref, police_verification_date, "
                                      "monthly_rent, security_deposit, lease_doc_path) "
                                      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {flat_id, owner_id, role, int(f.is_primary), null_if_empty(f.since_date),
                        tenancy_text(f.tenancy_from), tenancy_text(f.tenancy_to),
                        tenancy_text(f.police_verification_ref), tenancy_text(f.police_verification_date),
                        tenancy_amount(f.monthly_rent), tenancy_amount(f.security_deposit),
                        tenancy_text(f.lease_doc_path)})
                .lastrowid();
        // A FAMILY link may carry the primary mark, but has no pointer column, so the flat itself
        // is left alone.
        if (f.is_primary)
            if (const char* column = pointer_column(role))
                set_pointer(tx, company_id_, flat_id, column, owner_id);
        // Any tenant link marks the flat as rented, whether or not it is the primary one.
        if (tenant)
            set_occupation(tx, company_id_, flat_id, RENTED);
        RecordChanges::raise(db_, RecordKind::Flats);
        RecordChanges::raise(db_, RecordKind::Members);
        tx.commit();
        return id;
    } catch (const SqliteError& e) {
        if (e.is_unique_violation())
            throw UserError(DUPLICATE_LINK);
        throw;
    }
}

// Changes a link and brings the flat's pointers and occupation status in line with it. Changing
// the role can affect two roles at once: the one the link leaves and the one it joins.
void FlatsService::update_link(qint64 link_id, const LinkEdit& e)
{
    require_can(auth::EDIT_MEMBERS);
    const auto link = scoped_link(db_, company_id_, link_id);
    if (!link)
        return;
    const QString role = e.role ? checked_role(*e.role) : link->role;
    check_date(e.since_date, "Since date");
    check_date(e.tenancy_from, "Tenancy start date");
    check_date(e.tenancy_to, "Tenancy end date");
    check_date(e.police_verification_date, "Police verification date");
    check_finite(e.monthly_rent, "Monthly rent");
    check_finite(e.security_deposit, "Security deposit");

    Assignments a(LINK_EDITABLE);
    if (e.role) a.set("role", role);
    if (e.is_primary) a.set("is_primary", int(*e.is_primary));
    if (e.since_date) a.set("since_date", null_if_null(*e.since_date));
    if (e.tenancy_from) a.set("tenancy_from", null_if_null(*e.tenancy_from));
    if (e.tenancy_to) a.set("tenancy_to", null_if_null(*e.tenancy_to));
    if (e.police_verification_ref) a.set("police_verification_ref", null_if_null(*e.police_verification_ref));
    if (e.police_verification_date) a.set("police_verification_date", null_if_null(*e.police_verification_date));
    if (e.monthly_rent) a.set("monthly_rent", nullable(*e.monthly_rent));
    if (e.security_deposit) a.set("security_deposit", nullable(*e.security_deposit));
    if (e.lease_doc_path) a.set("lease_doc_path", null_if_null(*e.lease_doc_path));
    if (a.empty())
        return;

    // Naming the role the link already has is no change. Without this test the lookup below would
    // find the link itself and report it as a duplicate.
    const bool role_changed = role != link->role;
    if (role_changed && link_of(db_, link->flat_id, link->owner_id, role))
        throw UserError(DUPLICATE_LINK);
    const bool primary = e.is_primary ? *e.is_primary : link->is_primary;
    // Example: a primary TENANT link is changed to OWNER and is_primary is not mentioned. primary
    // stays true and role_changed is true, so the link gains the mark among owners and loses it
    // among tenants. Setting is_primary on a link that already has it, with the same role, makes
    // both flags false.
    const bool gains_primary = primary && (role_changed || !link->is_primary);
    const bool loses_primary = link->is_primary && (role_changed || !primary);

    try {
        Transaction tx(db_);
        // Clears the mark within the new role and spares this link, whose own mark is written by
        // the update below.
        if (gains_primary)
            unmark_role(tx, link->flat_id, role, link_id);
        QVariantList params = a.params();
        params << link_id;
        tx.execute(QStringLiteral("UPDATE rwa_flat_owners SET %1 WHERE id = ?").arg(a.sql()), params);

        // Stays empty when no other primary link of the old role is left; the occupation rule
        // below relies on that. repoint() comes after the update so that it no longer sees this
        // link under its old role and mark.
        std::optional<qint64> old_role_pointer;
        if (loses_primary && pointer_column(link->role))
            old_role_pointer = repoint(tx, company_id_, link->flat_id, link->role);
        if (gains_primary)
            if (const char* column = pointer_column(role))
                set_pointer(tx, company_id_, link->flat_id, column, link->owner_id);
        // In the example above, with no other primary tenant, primary_tenant_id becomes NULL,
        // primary_owner_id names this person and the flat turns OWNER_OCCUPIED. Merely losing the
        // primary mark, with the role unchanged, leaves the status alone.
        if (role_changed) {
            if (role == TENANT)
                set_occupation(tx, company_id_, link->flat_id, RENTED);
            else if (link->role == TENANT && link->is_primary && !old_role_pointer)
                set_occupation(tx, company_id_, link->flat_id, OWNER_OCCUPIED);
        }
        RecordChanges::raise(db_, RecordKind::Flats);
        RecordChanges::raise(db_, RecordKind::Members);
        tx.commit();
    } catch (const SqliteError& err) {
        if (err.is_unique_violation())
            throw UserError(DUPLICATE_LINK);
        throw;
    }
}

void FlatsService::unassign_owner(qint64 link_id)
{
    require_can(auth::EDIT_MEMBERS);
    const auto link = scoped_link(db_, company_id_, link_id);
    if (!link)
        return;
    Transaction tx(db_);
    // The delete comes before repoint(), which would otherwise pick this link again as the
    // remaining primary.
    tx.execute(QStringLiteral("DELETE FROM rwa_flat_owners WHERE id = ?"), {link_id});
    if (link->is_primary && pointer_column(link->role)) {
        const auto next = repoint(tx, company_id_, link->flat_id, link->role);
        // The flat goes back to owner-occupied only when its primary tenant leaves and no other
        // primary tenant takes over. Removing a tenant link that was not primary changes neither
        // pointer nor status.
        if (link->role == TENANT && !next)
            set_occupation(tx, company_id_, link->flat_id, OWNER_OCCUPIED);
    }
    RecordChanges::raise(db_, RecordKind::Flats);
    RecordChanges::raise(db_, RecordKind::Members);
    tx.commit();
}

// Makes the person the primary of the role, adding the link if there is none. The role must be
// OWNER or TENANT, because the result of pointer_column() is used below without a test for null.
// Unlike assign_owner(), this asks for the permission to change flats.
void FlatsService::set_primary_role(qint64 flat_id, qint64 owner_id, const QString& role)
{
    require_can(auth::EDIT_FLATS);
    require_own_flat(flat_id);
    require_own_row("rwa_owners", owner_id, PERSON_NOT_FOUND);
    Transaction tx(db_);
    const auto existing = link_of(db_, flat_id, owner_id, role);
    // Clears every mark of the role, an existing link's own included; the next step sets the one
    // that counts.
    unmark_role(tx, flat_id, role);
    if (existing) {
        // An existing link keeps its dates, rent and other details; only the mark changes, and the
        // occupation status is not touched.
        tx.execute(QStringLiteral("UPDATE rwa_flat_owners SET is_primary = 1 WHERE id = ?"), {*existing});
    } else {
        tx.execute(QStringLiteral("INSERT INTO rwa_flat_owners (flat_id, owner_id, role, is_primary) "
                                  "VALUES (?,?,?,1)"),
                   {flat_id, owner_id, role});
        // A tenant newly linked lives there now.
        if (role == TENANT)
            set_occupation(tx, company_id_, flat_id, RENTED);
    }
    set_pointer(tx, company_id_, flat_id, pointer_column(role), owner_id);
    RecordChanges::raise(db_, RecordKind::Flats);
    RecordChanges::raise(db_, RecordKind::Members);
    tx.commit();
}

void FlatsService::set_primary_owner(qint64 flat_id, qint64 owner_id) { set_primary_role(flat_id, owner_id, OWNER); }

void FlatsService::set_primary_tenant(qint64 flat_id, std::optional<qint64> owner_id)
{
    // Checked here for the branch that clears the pointer; with a person given, set_primary_role()
    // asks again.
    require_can(auth::EDIT_FLATS);
    if (owner_id) {
        set_primary_role(flat_id, *owner_id, TENANT);
        return;
    }
    // A tenant moving out: only the pointer goes; the links stay as records.
    require_own_flat(flat_id);
    Transaction tx(db_);
    // The occupation status stays as it was. A flat whose tenant pays is billed to its primary
    // owner link from here on, as bill_payers_for_flats() finds no tenant pointer.
    set_pointer(tx, company_id_, flat_id, pointer_column(TENANT), std::nullopt);
    RecordChanges::raise(db_, RecordKind::Flats);
    RecordChanges::raise(db_, RecordKind::Members);
    tx.commit();
}

void FlatsService::add_family_member(qint64 flat_id, qint64 owner_id, const QString& relation)
{
    require_can(auth::EDIT_MEMBERS);
    require_own_flat(flat_id);
    require_own_row("rwa_owners", owner_id, PERSON_NOT_FOUND);
    const QString rel = relation.trimmed().left(FAMILY_RELATION_MAX);
    const auto existing = link_of(db_, flat_id, owner_id, FAMILY);
    // Adding someone again without a relation must not wipe the one on record, so the call ends
    // without a write.
    if (existing && rel.isEmpty())
        return;
    Transaction tx(db_);
    // Adding a person twice updates the relation instead of failing as a duplicate. For a new link
    // a missing relation is stored as empty text, because binding a null string would store NULL.
    if (existing)
        tx.execute(QStringLiteral("UPDATE rwa_flat_owners SET family_relation = ? WHERE id = ?"), {rel, *existing});
    else
        tx.execute(QStringLiteral("INSERT INTO rwa_flat_owners (flat_id, owner_id, role, is_primary, family_relation) "
                                  "VALUES (?,?,?,0,?)"),
                   {flat_id, owner_id, FAMILY, rel.isNull() ? QStringLiteral("") : rel});
    RecordChanges::raise(db_, RecordKind::Flats);
    RecordChanges::raise(db_, RecordKind::Members);
    tx.commit();
}

void FlatsService::set_bill_payer(qint64 flat_id, const QString& who)
{
    require_can(auth::EDIT_FLATS);
    // Tested here as well because update_flat() lets an empty value pass unchecked; a call whose
    // sole purpose is to name the payer has to name a valid one.
    if (!VALID_BILL_PAYER.contains(who))
        throw UserError(QStringLiteral("bill_payer must be one of %1").arg(listed(VALID_BILL_PAYER)));
    FlatEdit e;
    e.bill_payer = who;
    update_flat(flat_id, e);
}

// Goes through the query for many flats, so that a single bill and a whole billing run follow the
// same rule. Empty when nobody can be found to bill.
std::optional<OwnerRecord> FlatsService::bill_payer_for_flat(qint64 flat_id) const
{
    const QHash<qint64, OwnerRecord> payers = bill_payers_for_flats({flat_id});
    const auto it = payers.constFind(flat_id);
    return it == payers.constEnd() ? std::nullopt : std::optional<OwnerRecord>(*it);
}

// Flats for which no person is found are simply absent from the result, so callers must look an id
// up and not assume an entry.
QHash<qint64, OwnerRecord> FlatsService::bill_payers_for_flats(const QList<qint64>& flat_ids) const
{
    QHash<qint64, OwnerRecord> out;
    if (flat_ids.isEmpty())
        return out;
    // Each flat's person in one pass: its pointer, else (no pointer, for a
    // tenant-paid flat too) the person of its primary owner link.
    QHash<qint64, qint64> person_of;
    // The ids travel as one JSON text in a single parameter, so a long list does not run into
    // SQLite's limit on bound parameters. The sub-select looks for the primary OWNER link,
    // whichever role pays.
    for (const Row& r : db_.execute(QStringLiteral("SELECT f.id, f.bill_payer, f.primary_owner_id, f.primary_tenant_id, "
                                                   " (SELECT fo.owner_id FROM rwa_flat_owners fo "
                                                   "   JOIN rwa_owners o ON o.id = fo.owner_id AND o.company_id = ?1 "
                                                   "   WHERE fo.flat_id = f.id AND fo.role = ?3 AND fo.is_primary <> 0 "
                                                   "   ORDER BY fo.id LIMIT 1) AS linked "
                                                   "FROM rwa_flats f WHERE f.company_id = ?1 "
                                                   "AND f.id IN (SELECT value FROM json_each(?2))"),
                                    {company_id_, json_ids(flat_ids), OWNER})
                            .rows()) {
        // Only TENANT, in any letter case, makes the tenant pay; an empty or missing value means
        // the owner.
        const bool tenant_pays = text_of(r, u"bill_payer").toUpper() == TENANT;
        std::optional<qint64> person = id_of(r, tenant_pays ? u"primary_tenant_id" : u"primary_owner_id");
        // Example: flat 12 is paid by its tenant but has no tenant pointer, and its primary owner
        // link names person 7, so 7 gets the bill. With no such link either, the flat is skipped.
        if (!person) {
            if (r[u"linked"].isNull())
                continue;
            person = r[u"linked"].toLongLong();
        }
        person_of.insert(r.integer(u"id"), *person);
    }
    // The people are fetched together instead of one query per flat. An owner of several flats
    // appears in this list once for each of them.
    const QHash<qint64, OwnerRecord> people = OwnersService(session_).get_owners(person_of.values());
    // A pointer may name someone get_owners() does not return; that flat is then left out of the
    // result.
    for (auto it = person_of.constBegin(); it != person_of.constEnd(); ++it)
        if (const auto person = people.constFind(*it); person != people.constEnd())
            out.insert(it.key(), *person);
    return out;
}
