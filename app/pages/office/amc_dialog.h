#pragma once
// Adds one maintenance contract on an asset or edits one. Both dates are
// optional (no end date: an open-ended contract). The service checks; the
// form shows its refusal and stays open. An edit writes back only what the
// user changed, so a stored date that does not read as one stays as it is.

#include "app/services/office/assets_service.h"

#include <QDialog>

#include <optional>

class OptionalDateEdit;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class AmcDialog : public QDialog {
    Q_OBJECT
public:
    // No contract id (or 0) adds a contract, on default_asset_id when given.
    explicit AmcDialog(const AssetsService& service, std::optional<qint64> amc_id = std::nullopt,
                       std::optional<qint64> default_asset_id = std::nullopt, QWidget* parent = nullptr);

    // The contract saved: the edited one, or the new one after an add.
    std::optional<qint64> mid() const { return mid_; }
    const std::optional<AmcRecord>& existing() const { return existing_; }

    QLabel* header_label() const { return header_; }
    QComboBox* asset_combo() const { return asset_; }
    QLineEdit* vendor_edit() const { return vendor_name_; }
    QLineEdit* contact_edit() const { return vendor_contact_; }
    QLineEdit* ref_edit() const { return contract_ref_; }
    OptionalDateEdit* start_edit() const { return start_date_; }
    OptionalDateEdit* end_edit() const { return end_date_; }
    QDoubleSpinBox* cost_box() const { return amc_cost_; }
    QComboBox* coverage_combo() const { return coverage_; }
    QPlainTextEdit* notes_edit() const { return notes_; }
    QPushButton* save_button() const { return save_btn_; }
    // Whether the last successful Save added the record (rather than edited it).
    bool added() const { return added_; }

public Q_SLOTS:
    void save();

Q_SIGNALS:
    void saved();

private:
    using Values = AmcFields;
    void fill_assets(std::optional<qint64> wanted);
    Values current_values() const;
    void save_new(const Values& v);
    void save_edit(const Values& v);

    AssetsService svc_;
    std::optional<qint64> mid_;
    std::optional<AmcRecord> existing_;
    Values loaded_;

    QLabel* header_ = nullptr;
    QComboBox* asset_ = nullptr;
    QLineEdit* vendor_name_ = nullptr;
    QLineEdit* vendor_contact_ = nullptr;
    QLineEdit* contract_ref_ = nullptr;
    OptionalDateEdit* start_date_ = nullptr;
    OptionalDateEdit* end_date_ = nullptr;
    QDoubleSpinBox* amc_cost_ = nullptr;
    QComboBox* coverage_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    bool added_ = false;
};
