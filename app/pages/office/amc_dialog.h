#pragma once
// Adds one maintenance contract on an asset or edits one. Both dates are
// optional (no end date: an open-ended contract). The service checks; the
// form shows its refusal and stays open. An edit writes back only what the
// user changed, so a stored date that does not read as one stays as it is.

#include "app/services/office/assets_service.h"

#include "ui/kit/record_dialog.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class OptionalDateEdit;

class AmcDialog : public RecordDialog {
    Q_OBJECT
public:
    // No contract id (or 0) adds a contract, on default_asset_id when given.
    AmcDialog(const AssetsService& service, const RecordRules& rules, std::optional<qint64> amc_id = std::nullopt,
              std::optional<qint64> default_asset_id = std::nullopt, QWidget* parent = nullptr);

    std::optional<qint64> mid() const { return record_id(); }
    QString record_summary() const override;
    const std::optional<AmcRecord>& existing() const { return existing_; }

    QComboBox* asset_combo() const { return asset_; }
    QLineEdit* vendor_edit() const { return vendor_name_; }
    QLineEdit* contact_edit() const { return vendor_contact_; }
    QLineEdit* ref_edit() const { return contract_ref_; }
    OptionalDateEdit* start_edit() const { return start_date_; }
    OptionalDateEdit* end_edit() const { return end_date_; }
    QDoubleSpinBox* cost_box() const { return amc_cost_; }
    QComboBox* coverage_combo() const { return coverage_; }
    QPlainTextEdit* notes_edit() const { return notes_; }

protected:
    bool check_form() override;
    qint64 write_new() override;
    void write_edit(qint64 id) override;
    bool exists(qint64 id) const override;

private:
    using Values = AmcFields;
    void fill_assets(std::optional<qint64> wanted);
    Values current_values() const;

    AssetsService svc_;
    std::optional<AmcRecord> existing_;
    Values loaded_;

    QComboBox* asset_ = nullptr;
    QLineEdit* vendor_name_ = nullptr;
    QLineEdit* vendor_contact_ = nullptr;
    QLineEdit* contract_ref_ = nullptr;
    OptionalDateEdit* start_date_ = nullptr;
    OptionalDateEdit* end_date_ = nullptr;
    QDoubleSpinBox* amc_cost_ = nullptr;
    QComboBox* coverage_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
};
