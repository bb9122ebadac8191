#pragma once
// The society's vendor directory (rwa_vendors): suppliers and service
// companies with their contact, tax and bank details and an optional 1-5
// rating. A contact register only: nothing refers to a vendor and nothing
// here touches the books.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

// A new vendor. The name is trimmed and required; the other texts are
// stored exactly as given, NULL when empty. The rating goes through
// clean_rating (a null QVariant: no rating).
struct VendorFields {
    QString name;
    QString service_category = {};
    QString contact_person = {};
    QString phone = {};
    QString alternate_phone = {};
    QString email = {};
    QString address = {};
    QString gstin = {};
    QString pan = {};
    QString bank_account_no = {};
    QString bank_ifsc = {};
    QString bank_account_holder = {};
    QVariant rating = {};
    QString notes = {};
};

// An edit: only the members that are set are written, with the checks of an
// add. A rating set to a null QVariant (or empty text) clears it.
struct VendorEdit {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> service_category = std::nullopt;
    std::optional<QString> contact_person = std::nullopt;
    std::optional<QString> phone = std::nullopt;
    std::optional<QString> alternate_phone = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<QString> address = std::nullopt;
    std::optional<QString> gstin = std::nullopt;
    std::optional<QString> pan = std::nullopt;
    std::optional<QString> bank_account_no = std::nullopt;
    std::optional<QString> bank_ifsc = std::nullopt;
    std::optional<QString> bank_account_holder = std::nullopt;
    std::optional<QVariant> rating = std::nullopt;
    std::optional<QString> notes = std::nullopt;
    std::optional<bool> active = std::nullopt;
};

class VendorsService : public SocietyServiceBase<VendorsService> {
public:
    inline static const QStringList VENDOR_CATEGORIES = {
        QStringLiteral("Security"),     QStringLiteral("Housekeeping"), QStringLiteral("Plumbing"),
        QStringLiteral("Electrical"),   QStringLiteral("Lift/Elevator"), QStringLiteral("Generator/DG"),
        QStringLiteral("Gardening"),    QStringLiteral("Pest Control"), QStringLiteral("Water Supply"),
        QStringLiteral("IT/CCTV"),      QStringLiteral("Legal"),        QStringLiteral("Audit"),
        QStringLiteral("Other")};

    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_vendors" (UserError otherwise, nothing written).

    // A rating as given (number or text) as a whole number 1 to 5, or none
    // for a null value or empty text. Throws "Rating must be a whole number
    // from 1 to 5." or "Rating must be between 1 and 5.".
    static std::optional<int> clean_rating(const QVariant& value);

    // By name, byte order (capitals first); only vendors of exactly that
    // category when one is given. Bank account numbers come masked to their
    // last 4 characters: a list never shows them whole.
    QVector<VendorRecord> list_vendors(bool active_only = true, const QString& category = {}) const;
    // Every detail, the bank account number whole (for the edit form).
    std::optional<VendorRecord> get_vendor(qint64 vendor_id) const;
    qint64 add_vendor(const VendorFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "Vendor not found."
    int update_vendor(qint64 vendor_id, const VendorEdit& edit) const;
    void deactivate_vendor(qint64 vendor_id) const;
    void reactivate_vendor(qint64 vendor_id) const;
    // Rows deleted (0 for an id of no vendor of this society).
    int delete_vendor(qint64 vendor_id) const;

private:
    void require_can_edit() const;
};
