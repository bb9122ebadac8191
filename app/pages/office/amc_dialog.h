#pragma once
// Adds one maintenance contract on an asset or edits one. Both dates are
// optional (no end date: an open-ended contract). The service checks; the
// form shows its refusal and stays open. An edit writes back only what the
// user changed, so a stored date that does not read as one stays as it is.

#include "app/services/office/assets_service.h"

#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class OptionalDateEdit;

class AmcDialog : public ServiceFormDialog<AssetsService, AmcRecord, AmcFields, AmcEdit> {
    Q_OBJECT
public:
    // No contract id (or 0) adds a contract, on default_asset_id when given.
    AmcDialog(const AssetsService& service, const RecordRules& rules, std::optional<qint64> amc_id = std::nullopt,
              std::optional<qint64> default_asset_id = std::nullopt, QWidget* parent = nullptr);

    QString record_summary() const override;

protected:
    bool check_form() override;
    Values current_values() const override;
    AmcEdit edit_of(const Values& now) const override;

private:
    void fill_assets(QComboBox* combo, std::optional<qint64> wanted);
};
