#pragma once
// The society's asset register (rwa_assets) and the maintenance contracts
// (AMCs) held on its assets (rwa_asset_amcs), with the contract status rule,
// the renewal watch list and the contract in force for an asset. Costs are
// figures for the record only: nothing here touches the books.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A new asset. Empty texts are stored as NULL; the name is trimmed and
// required; an empty status means "ACTIVE".
struct AssetFields {
    QString name;
    QString category = {};
    QString make = {};
    QString model = {};
    QString serial_no = {};
    QString location = {};
    QString purchase_date = {};
    double purchase_cost = 0.0;
    QString warranty_until = {};
    QString supplier_name = {};
    QString status = {};
    QString notes = {};
};

// An edit: only the members that are set are written, with the checks of an
// add (an empty text stores NULL, an empty status "ACTIVE").
struct AssetEdit {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> category = std::nullopt;
    std::optional<QString> make = std::nullopt;
    std::optional<QString> model = std::nullopt;
    std::optional<QString> serial_no = std::nullopt;
    std::optional<QString> location = std::nullopt;
    std::optional<QString> purchase_date = std::nullopt;
    std::optional<double> purchase_cost = std::nullopt;
    std::optional<QString> warranty_until = std::nullopt;
    std::optional<QString> supplier_name = std::nullopt;
    std::optional<QString> status = std::nullopt;
    std::optional<QString> notes = std::nullopt;
    std::optional<bool> active = std::nullopt;
};

// A new contract. Both dates are optional (no start: running already; no
// end: open-ended) and stored as "YYYY-MM-DD"; the coverage in capitals.
struct AmcFields {
    qint64 asset_id = 0;
    QString vendor_name = {};
    QString vendor_contact = {};
    QString contract_ref = {};
    QString start_date = {};
    QString end_date = {};
    double amc_cost = 0.0;
    QString coverage = {};
    QString notes = {};
};

// An edit: only the members that are set are checked and written, so a
// stored value the user did not touch (even a date that does not read as
// one) stays as it is.
struct AmcEdit {
    std::optional<qint64> asset_id = std::nullopt;
    std::optional<QString> vendor_name = std::nullopt;
    std::optional<QString> vendor_contact = std::nullopt;
    std::optional<QString> contract_ref = std::nullopt;
    std::optional<QString> start_date = std::nullopt;
    std::optional<QString> end_date = std::nullopt;
    std::optional<double> amc_cost = std::nullopt;
    std::optional<QString> coverage = std::nullopt;
    std::optional<QString> notes = std::nullopt;
};

// The renewal banner's two figures.
struct RenewalCounts {
    // Contracts in force whose end date lies within the expiry window.
    int expiring = 0;
    // Ended contracts of assets that have no contract covering the day and
    // none ending later (a renewed asset is not reported).
    int expired = 0;
};

class AssetsService : public SocietyServiceBase<AssetsService> {
public:
    inline static const QString ASSET_ACTIVE = QStringLiteral("ACTIVE");
    // What amc_status says of a contract on a day.
    inline static const QString AMC_UPCOMING = QStringLiteral("UPCOMING");
    inline static const QString AMC_ACTIVE = QStringLiteral("ACTIVE");
    inline static const QString AMC_EXPIRING = QStringLiteral("EXPIRING");
    inline static const QString AMC_EXPIRED = QStringLiteral("EXPIRED");
    inline static const QStringList VALID_ASSET_STATUS = {QStringLiteral("ACTIVE"), QStringLiteral("UNDER_REPAIR"),
                                                          QStringLiteral("RETIRED")};
    inline static const QStringList VALID_AMC_COVERAGE = {
        QStringLiteral("COMPREHENSIVE"), QStringLiteral("NON_COMPREHENSIVE"), QStringLiteral("LABOUR_ONLY")};
    inline static const QStringList VALID_AMC_STATUS = {QStringLiteral("UPCOMING"), QStringLiteral("ACTIVE"),
                                                        QStringLiteral("EXPIRING"), QStringLiteral("EXPIRED")};
    static constexpr int EXPIRY_WINDOW_DAYS = 30;

    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_assets" (UserError otherwise, nothing written).

    // A stored date read leniently: the first 10 characters of the trimmed
    // text as an ISO 8601 date (YYYY-MM-DD, YYYYMMDD or a week date); an
    // invalid QDate for anything else.
    static QDate parse_date(const QString& value);

    // ---- assets
    // By name, byte order (capitals first).
    QVector<AssetRecord> list_assets(bool active_only = true) const;
    std::optional<AssetRecord> get_asset(qint64 asset_id) const;
    qint64 add_asset(const AssetFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "Asset not found."
    int update_asset(qint64 asset_id, const AssetEdit& edit) const;
    void deactivate_asset(qint64 asset_id) const;
    void reactivate_asset(qint64 asset_id) const;
    // Refused while contracts are on record for the asset.
    void delete_asset(qint64 asset_id) const;

    // ---- contracts
    // Latest end date first (open-ended after all dated ones), then asset name.
    QVector<AmcRecord> list_amcs(std::optional<qint64> asset_id = std::nullopt) const;
    std::optional<AmcRecord> get_amc(qint64 amc_id) const;
    qint64 add_amc(const AmcFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "AMC contract not found."
    int update_amc(qint64 amc_id, const AmcEdit& edit) const;
    // Rows deleted (0 for an id of no contract of this society).
    int delete_amc(qint64 amc_id) const;

    // "UPCOMING", "ACTIVE", "EXPIRING" or "EXPIRED" on as_of (today when invalid).
    static QString amc_status(const AmcRecord& amc, const QDate& as_of = {});
    // Every contract ending on or before as_of + within_days (ended ones
    // included), with its status, earliest end first.
    QVector<AmcRecord> expiring_amcs(int within_days = EXPIRY_WINDOW_DAYS, const QDate& as_of = {}) const;
    // The contract covering as_of with the latest end date, else the asset's
    // latest contract, else none.
    std::optional<AmcRecord> current_amc(qint64 asset_id, const QDate& as_of = {}) const;
    // The banner's figures on as_of (today when invalid).
    RenewalCounts renewal_counts(const QDate& as_of = {}) const;

private:
    void require_can_edit() const;
    void check_asset_for_amc(qint64 asset_id) const;
};
