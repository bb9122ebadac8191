#pragma once
// The society's register of flats (rwa_flats), each with a companion
// receivable ledger in "Sundry Debtors" named like the flat number; the links
// between flats and persons (rwa_flat_owners) with the flat's primary owner
// and tenant pointers and its bill payer; and the balance, dues and
// collection reports over the companion ledgers (dues_reports.h).
//
// Every read and write is scoped to the service's company: a flat, a person
// or a link of another society reads as absent. Services write no audit rows
// (the screens do); every write is one transaction. Flats are deactivated,
// never deleted; links are deleted.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "app/services/register/dues_reports.h"
#include "app/services/register/owners_service.h"
#include "core/books/account_tree.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A row of list_flats: the flat plus its ledger's name, the names its two
// pointers point at (null when empty; shown whether the person is active or
// not) and the number of its links of every role.
struct FlatListRow : FlatRecord {
    QString ledger_name;
    QString primary_owner_name;
    QString primary_tenant_name;
    int owner_count = 0;
};

// The optional details of a new flat. Empty texts are stored as NULL, an empty
// ownership type as "OWNED"; the parking count is cut to a whole number (no
// value gives 0). Dates are "YYYY-MM-DD".
struct FlatFields {
    QString block = {};
    QString tower = {};
    QString floor = {};
    QString flat_type = {};
    std::optional<double> area_sqft = std::nullopt;
    std::optional<double> built_up_area_sqft = std::nullopt;
    std::optional<double> parking_count = std::nullopt;
    QString storage_no = {};
    QString ownership_type = QStringLiteral("OWNED");
    QString occupation_status = QStringLiteral("OWNER_OCCUPIED");
    QString bill_payer = QStringLiteral("OWNER");
    QString sale_deed_date = {};
    QString possession_date = {};
    QString move_in_date = {};
    QString notes = {};
};

// An edit of a flat: only the members that are set are written (the columns
// of FlatsService::FLAT_EDITABLE). A text set to a null QString stores NULL,
// empty text stays empty text. A blank `flat_no` keeps the current number.
// Setting a pointer here moves only the pointer, not the links.
struct FlatEdit {
    std::optional<QString> flat_no = std::nullopt;
    std::optional<QString> block = std::nullopt;
    std::optional<QString> tower = std::nullopt;
    std::optional<QString> floor = std::nullopt;
    std::optional<QString> flat_type = std::nullopt;
    std::optional<std::optional<double>> area_sqft = std::nullopt;
    std::optional<std::optional<double>> built_up_area_sqft = std::nullopt;
    std::optional<double> parking_count = std::nullopt;
    std::optional<QString> storage_no = std::nullopt;
    std::optional<QString> ownership_type = std::nullopt;
    std::optional<QString> occupation_status = std::nullopt; // may be empty
    std::optional<QString> bill_payer = std::nullopt;        // may be empty (counts as OWNER)
    std::optional<QString> sale_deed_date = std::nullopt;
    std::optional<QString> possession_date = std::nullopt;
    std::optional<QString> move_in_date = std::nullopt;
    std::optional<QString> notes = std::nullopt;
    std::optional<std::optional<qint64>> primary_owner_id = std::nullopt;
    std::optional<std::optional<qint64>> primary_tenant_id = std::nullopt;
    std::optional<bool> active = std::nullopt;
};

// A new flat-person link. `role` is converted to capitals (empty means
// OWNER). The tenancy details are kept for TENANT links only.
struct LinkFields {
    QString role = QStringLiteral("OWNER");
    bool is_primary = false;
    QString since_date = {};
    QString tenancy_from = {};
    QString tenancy_to = {};
    QString police_verification_ref = {};
    QString police_verification_date = {};
    std::optional<double> monthly_rent = std::nullopt;
    std::optional<double> security_deposit = std::nullopt;
    QString lease_doc_path = {};
};

// An edit of a link (the columns of FlatsService::LINK_EDITABLE): only the
// members that are set are written; a text set to a null QString stores NULL.
struct LinkEdit {
    std::optional<QString> role = std::nullopt;
    std::optional<bool> is_primary = std::nullopt;
    std::optional<QString> since_date = std::nullopt;
    std::optional<QString> tenancy_from = std::nullopt;
    std::optional<QString> tenancy_to = std::nullopt;
    std::optional<QString> police_verification_ref = std::nullopt;
    std::optional<QString> police_verification_date = std::nullopt;
    std::optional<std::optional<double>> monthly_rent = std::nullopt;
    std::optional<std::optional<double>> security_deposit = std::nullopt;
    std::optional<QString> lease_doc_path = std::nullopt;
};

// A row of owners_for_flat: the link and its person.
struct FlatLink {
    qint64 link_id = 0;
    QString role;
    bool is_primary = false;
    QString since_date;
    QString tenancy_from;
    QString tenancy_to;
    QString police_verification_ref;
    QString police_verification_date;
    std::optional<double> monthly_rent;
    std::optional<double> security_deposit;
    QString lease_doc_path;
    QString family_relation; // family links only
    qint64 owner_id = 0;
    QString name;
    QString primary_phone;
    QString email;
    QString preferred_payment_mode;
    QString upi_id;
    bool is_resident = true;
};

class FlatsService : public SocietyServiceBase<FlatsService> {
public:
    inline static const QString SUNDRY_DEBTORS = QStringLiteral("Sundry Debtors");
    // A flat's occupation status and the roles of its links.
    inline static const QString OWNER_OCCUPIED = QStringLiteral("OWNER_OCCUPIED");
    inline static const QString RENTED = QStringLiteral("RENTED");
    inline static const QString VACANT = QStringLiteral("VACANT");
    inline static const QString ROLE_OWNER = QStringLiteral("OWNER");
    inline static const QString ROLE_TENANT = QStringLiteral("TENANT");
    inline static const QString ROLE_FAMILY = QStringLiteral("FAMILY");
    inline static const QStringList VALID_OCCUPATION = {QStringLiteral("OWNER_OCCUPIED"), QStringLiteral("RENTED"),
                                                        QStringLiteral("VACANT")};
    inline static const QStringList VALID_BILL_PAYER = {QStringLiteral("OWNER"), QStringLiteral("TENANT")};
    inline static const QStringList VALID_LINK_ROLES = {QStringLiteral("OWNER"), QStringLiteral("TENANT"),
                                                        QStringLiteral("FAMILY")};
    // The columns an edit may write (every member of FlatEdit / LinkEdit).
    inline static const QSet<QString> FLAT_EDITABLE = {
        QStringLiteral("flat_no"), QStringLiteral("block"), QStringLiteral("tower"), QStringLiteral("floor"),
        QStringLiteral("flat_type"), QStringLiteral("area_sqft"), QStringLiteral("built_up_area_sqft"),
        QStringLiteral("parking_count"), QStringLiteral("storage_no"), QStringLiteral("ownership_type"),
        QStringLiteral("occupation_status"), QStringLiteral("bill_payer"), QStringLiteral("sale_deed_date"),
        QStringLiteral("possession_date"), QStringLiteral("move_in_date"), QStringLiteral("notes"),
        QStringLiteral("primary_owner_id"), QStringLiteral("primary_tenant_id"), QStringLiteral("active")};
    inline static const QSet<QString> LINK_EDITABLE = {
        QStringLiteral("role"), QStringLiteral("is_primary"), QStringLiteral("since_date"),
        QStringLiteral("tenancy_from"), QStringLiteral("tenancy_to"), QStringLiteral("police_verification_ref"),
        QStringLiteral("police_verification_date"), QStringLiteral("monthly_rent"),
        QStringLiteral("security_deposit"), QStringLiteral("lease_doc_path")};

    // The session's chart is needed only by add_flat and by update_flat when
    // it renames; a session without one serves readers and reports.
    explicit FlatsService(const CompanySession& session);
    // Acting for a signed-in user (acting_for): flat writes then need
    // "edit_flats", link writes "edit_members" (UserError otherwise, nothing
    // written).

    // ---- flats
    // By flat number in byte order (A-10 before A-2; capitals first). One query.
    QVector<FlatListRow> list_flats(bool active_only = true) const;
    std::optional<FlatRecord> get_flat(qint64 flat_id) const;
    // The number of the flat whose companion ledger this is; nullopt when no
    // flat of the society points at it.
    std::optional<QString> flat_no_of_ledger(qint64 ledger_id) const;
    // Makes the books' ledger dialog refuse to rename a flat's ledger (the
    // flat's rename moves it). The society's window calls it once.
    static void guard_flat_ledgers();
    // Adds an active flat with its companion ledger and returns its id. A
    // ledger of the same name is taken over only when it is a debtor (in
    // "Sundry Debtors" or a group below it) and no flat uses it (it is
    // reactivated if inactive).
    // Throws UserError; nothing is written then.
    qint64 add_flat(const QString& flat_no, const FlatFields& fields = {});
    // Checks everything first, then renames the ledger (only while it carries
    // no voucher line) and writes the flat in one transaction. Throws
    // UserError ("Flat not found.", ...); a refused update changes nothing.
    void update_flat(qint64 flat_id, const FlatEdit& edit);
    void deactivate_flat(qint64 flat_id);
    // A flat with its people: add_flat, then the person as primary owner and
    // the other as primary tenant, in one transaction; nothing stays when a
    // step is refused.
    qint64 add_flat_with_people(const QString& flat_no, const FlatFields& fields, std::optional<qint64> owner,
                                std::optional<qint64> tenant);
    // update_flat, then, where set, a new primary owner and a new tenant
    // choice (an empty inner value moves the tenant out), in one transaction.
    void update_flat_with_people(qint64 flat_id, const FlatEdit& edit, std::optional<qint64> owner,
                                 std::optional<std::optional<qint64>> tenant);
    void reactivate_flat(qint64 flat_id);

    // ---- flat-person links
    // The flat's links whose person is of this society: primary first, then
    // by role, then by name.
    QVector<FlatLink> owners_for_flat(qint64 flat_id) const;
    // Links a person to a flat and returns the link's id. A primary OWNER or
    // TENANT link becomes the flat's pointer of its role; any TENANT link
    // marks the flat RENTED. A primary FAMILY link touches no pointer.
    qint64 assign_owner(qint64 flat_id, qint64 owner_id, const LinkFields& fields = {});
    // Writes the set members; a role or primary change moves the marks,
    // pointers and occupation status with it. An unknown link is left alone.
    void update_link(qint64 link_id, const LinkEdit& edit);
    // Deletes a link. When it was primary, the pointer of its role moves to
    // the remaining primary link of that role, or is emptied (and a flat that
    // lost its tenant becomes OWNER_OCCUPIED). An unknown link is left alone.
    void unassign_owner(qint64 link_id);
    // Makes the person the flat's primary owner (link and pointer).
    void set_primary_owner(qint64 flat_id, qint64 owner_id);
    // The same for the tenant; no person empties the tenant pointer only.
    void set_primary_tenant(qint64 flat_id, std::optional<qint64> owner_id);
    // Idempotent: one FAMILY link per person and flat; a non-empty relation
    // (first 32 characters) replaces the stored one.
    void add_family_member(qint64 flat_id, qint64 owner_id, const QString& relation = {});
    // `who` exactly OWNER or TENANT.
    void set_bill_payer(qint64 flat_id, const QString& who);
    // The person whose bill it is: the tenant pointer for a tenant-paid flat,
    // else the owner pointer; without one, the person of the primary owner
    // link. Nullopt when nobody is known or the flat is not this society's.
    std::optional<OwnerRecord> bill_payer_for_flat(qint64 flat_id) const;
    // The same for many flats at once (a few queries whatever their number):
    // flats without a known person are left out.
    QHash<qint64, OwnerRecord> bill_payers_for_flats(const QList<qint64>& flat_ids) const;

    // ---- balances and reports (read only; a few grouped queries for all flats)
    // What each flat owes, or its advance, on either billing basis
    // (FlatDuesService).
    // No list: every active flat with a ledger. A list: those flats of this
    // society that have a ledger, active or not; an empty list gives an empty
    // map without touching the store.
    // A list of ids as one JSON array parameter ("[3,7]"), read in SQL with
    // json_each, so any number of ids binds one parameter.
    static QString json_ids(const QList<qint64>& ids);
    QHash<qint64, FlatBalance> outstanding_balance_for_flats(
        const std::optional<QVector<qint64>>& flat_ids = std::nullopt) const;
    // Active flats owing more than 0.01, largest first (equal amounts by id).
    QVector<DuesRow> dues_outstanding_report() const;
    // Debits and credits to active flats' ledgers between the two ISO dates,
    // both included.
    CollectionSummary collection_summary(const QString& from_date, const QString& to_date) const;

private:
    // list_flats() without the kept list.
    QVector<FlatListRow> read_flat_list(bool active_only) const;
    // dues_outstanding_report() without the kept report.
    QVector<DuesRow> read_dues_outstanding() const;
    void set_primary_role(qint64 flat_id, qint64 owner_id, const QString& role);
    AccountTree& tree();
    void require_can(const char* permission) const;
};
