#pragma once
// The society's register of people (rwa_owners): owners, tenants and family
// members alike. What a person is to a flat is said by the flat-person links
// (FlatsService), never by the person record. Persons are deactivated, never
// deleted.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QSet>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A row of list_owners: the person plus two figures over their links to
// active flats of the society.
struct OwnerListRow : OwnerRecord {
    int flat_count = 0;
    // "101 (OWNER), B-2 (TENANT)" in the order the links were made; null when
    // the person has no link to an active flat.
    QString flats_csv;

    // A copy fit for a table: PAN, KYC number and bank account number masked
    // by mask_identifier.
    OwnerListRow masked() const;
};

// A new person. An empty text is stored as NULL; texts are stored as given
// except `name` (trimmed, required) and the payment mode (trimmed, capitals).
struct OwnerFields {
    QString name;
    QString primary_phone = {};
    QString alternate_phone = {};
    QString email = {};
    QString pan = {};
    QString aadhaar_last4 = {}; // a full number is cut to its last 4 digits
    QString kyc_id_type = {};
    QString kyc_id_number = {};
    QString photo_path = {};
    QString correspondence_address = {};
    bool is_resident = true;
    QString emergency_name = {};
    QString emergency_phone = {};
    QString preferred_payment_mode = {};
    QString upi_id = {};
    QString bank_account_no = {};
    QString bank_ifsc = {};
    QString bank_account_holder_name = {};
    QString nach_mandate_ref = {};
    QString notes = {};
};

// An edit: only the members that are set are written. A text set to a null
// QString stores NULL; empty text stays empty text (the name excepted).
struct OwnerEdit {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> primary_phone = std::nullopt;
    std::optional<QString> alternate_phone = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<QString> pan = std::nullopt;
    std::optional<QString> aadhaar_last4 = std::nullopt;
    std::optional<QString> kyc_id_type = std::nullopt;
    std::optional<QString> kyc_id_number = std::nullopt;
    std::optional<QString> photo_path = std::nullopt;
    std::optional<QString> correspondence_address = std::nullopt;
    std::optional<bool> is_resident = std::nullopt;
    std::optional<QString> emergency_name = std::nullopt;
    std::optional<QString> emergency_phone = std::nullopt;
    std::optional<QString> preferred_payment_mode = std::nullopt;
    std::optional<QString> upi_id = std::nullopt;
    std::optional<QString> bank_account_no = std::nullopt;
    std::optional<QString> bank_ifsc = std::nullopt;
    std::optional<QString> bank_account_holder_name = std::nullopt;
    std::optional<QString> nach_mandate_ref = std::nullopt;
    std::optional<QString> notes = std::nullopt;
    std::optional<bool> active = std::nullopt;
};

// How identity and account numbers are shown in lists and messages: "••••"
// followed by the last 4 characters (white space ignored). Texts of 4
// characters or fewer, and null or empty texts, come back unchanged.
QString mask_identifier(const QString& text);

// The stored form of an Aadhaar number: its last 4 digits (spaces, hyphens
// and the X's of a masked print-out are dropped). Throws UserError for other
// characters or fewer than 4 digits. Empty text comes back unchanged.
QString aadhaar_last4_of(const QString& text);

class OwnersService : public SocietyServiceBase<OwnersService> {
public:
    inline static const QString PAY_BY_UPI = QStringLiteral("UPI");
    inline static const QString PAY_BY_NACH = QStringLiteral("NACH");
    inline static const QStringList VALID_PAYMENT_MODES = {QStringLiteral("UPI"), QStringLiteral("NACH"),
                                                           QStringLiteral("TRANSFER"), QStringLiteral("CHEQUE"),
                                                           QStringLiteral("CASH")};
    // The columns an edit may write (every member of OwnerEdit).
    inline static const QSet<QString> OWNER_EDITABLE = {
        QStringLiteral("name"), QStringLiteral("primary_phone"), QStringLiteral("alternate_phone"),
        QStringLiteral("email"), QStringLiteral("pan"), QStringLiteral("aadhaar_last4"),
        QStringLiteral("kyc_id_type"), QStringLiteral("kyc_id_number"), QStringLiteral("photo_path"),
        QStringLiteral("correspondence_address"), QStringLiteral("is_resident"), QStringLiteral("emergency_name"),
        QStringLiteral("emergency_phone"), QStringLiteral("preferred_payment_mode"), QStringLiteral("upi_id"),
        QStringLiteral("bank_account_no"), QStringLiteral("bank_ifsc"), QStringLiteral("bank_account_holder_name"),
        QStringLiteral("nach_mandate_ref"), QStringLiteral("notes"), QStringLiteral("active")};

    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_members" (UserError otherwise, nothing written).

    // The society's persons by name (byte order: capitals first). One query.
    QVector<OwnerListRow> list_owners(bool active_only = true) const;
    // The person of that id in this society, or nullopt.
    std::optional<OwnerRecord> get_owner(qint64 owner_id) const;
    // The persons of those ids in this society, by id, in one query; ids of
    // no such person are left out.
    QHash<qint64, OwnerRecord> get_owners(const QList<qint64>& owner_ids) const;

    // Adds an active person and returns the id. Throws UserError "Owner name
    // is required.", the payment-mode sentence or the Aadhaar sentence;
    // nothing is written then.
    qint64 add_owner(const OwnerFields& fields) const;
    // Writes the set members. Throws UserError for a blank name, an unknown
    // payment mode, a malformed Aadhaar, or "Owner not found." when no person
    // of this society has the id; nothing is written then.
    void update_owner(qint64 owner_id, const OwnerEdit& edit) const;
    // The soft delete: links, flat pointers and data stay as they are.
    void deactivate_owner(qint64 owner_id) const;

private:
    // list_owners() without the kept list.
    QVector<OwnerListRow> read_owner_list(bool active_only) const;
};
