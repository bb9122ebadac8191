#pragma once
// Adds one asset to the register or edits one. The service checks; the form
// shows its refusal and stays open. An edit writes back only what the user
// changed, so a stored value the form cannot show as it is stays.

#include "app/services/office/assets_service.h"

#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"
#include <QStringList>

#include <optional>

class OptionalDateEdit;

class AssetDialog : public ServiceFormDialog<AssetsService, AssetRecord, AssetFields, AssetEdit> {
    Q_OBJECT
public:
    inline static const QStringList ASSET_CATEGORIES = {
        QStringLiteral("Lift / Elevator"), QStringLiteral("DG Set / Generator"), QStringLiteral("Water Pump"),
        QStringLiteral("Fire Equipment"),  QStringLiteral("CCTV"),               QStringLiteral("STP"),
        QStringLiteral("Transformer"),     QStringLiteral("Gym Equipment"),      QStringLiteral("Solar"),
        QStringLiteral("Intercom"),        QStringLiteral("Other")};

    // No asset id (or 0) adds an asset.
    AssetDialog(const AssetsService& service, const RecordRules& rules, std::optional<qint64> asset_id = std::nullopt,
                QWidget* parent = nullptr);

protected:
    Values current_values() const override;
    AssetEdit edit_of(const Values& now) const override;
};
