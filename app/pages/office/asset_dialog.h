#pragma once
// Adds one asset to the register or edits one. The service checks; the form
// shows its refusal and stays open. An edit writes back only what the user
// changed, so a stored value the form cannot show as it is stays.

#include "app/services/office/assets_service.h"

#include "ui/kit/record_dialog.h"
#include "app/pages/common/widgets_fwd.h"
#include <QStringList>

#include <optional>

class OptionalDateEdit;

class AssetDialog : public RecordDialog {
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

    std::optional<qint64> aid() const { return record_id(); }
    QString record_summary() const override;
    const std::optional<AssetRecord>& existing() const { return existing_; }

    QLineEdit* name_edit() const { return name_; }
    QComboBox* category_combo() const { return category_; }
    QLineEdit* make_edit() const { return make_; }
    QLineEdit* model_edit() const { return model_; }
    QLineEdit* serial_edit() const { return serial_no_; }
    QLineEdit* location_edit() const { return location_; }
    OptionalDateEdit* purchase_date_edit() const { return purchase_date_; }
    QDoubleSpinBox* cost_box() const { return purchase_cost_; }
    OptionalDateEdit* warranty_edit() const { return warranty_until_; }
    QLineEdit* supplier_edit() const { return supplier_name_; }
    QComboBox* status_combo() const { return status_; }
    QPlainTextEdit* notes_edit() const { return notes_; }

protected:
    bool check_form() override;
    qint64 write_new() override;
    void write_edit(qint64 id) override;
    bool exists(qint64 id) const override;

private:
    using Values = AssetFields;
    Values current_values() const;

    AssetsService svc_;
    std::optional<AssetRecord> existing_;
    Values loaded_;

    QLineEdit* name_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* make_ = nullptr;
    QLineEdit* model_ = nullptr;
    QLineEdit* serial_no_ = nullptr;
    QLineEdit* location_ = nullptr;
    OptionalDateEdit* purchase_date_ = nullptr;
    QDoubleSpinBox* purchase_cost_ = nullptr;
    OptionalDateEdit* warranty_until_ = nullptr;
    QLineEdit* supplier_name_ = nullptr;
    QComboBox* status_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
};
