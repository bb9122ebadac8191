#pragma once
// Adds one unit (flat or plot) to the register or edits one: number and
// location, type and area, its primary owner and tenant, occupation and bill
// payer, and the property details. The services validate; the dialog shows
// their refusal and stays open.

#include "core/platform/actor.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/services/users/settings.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class OptionalDateEdit;

class FlatDialog : public QDialog {
    Q_OBJECT
public:
    // The entries of the type combo; the entry's text is what is stored.
    inline static const QStringList FLAT_TYPES = {
        QString(), QStringLiteral("Studio"), QStringLiteral("1BHK"), QStringLiteral("1RK"),
        QStringLiteral("2BHK"), QStringLiteral("3BHK"), QStringLiteral("4BHK"), QStringLiteral("Penthouse"),
        QStringLiteral("Duplex"), QStringLiteral("Shop")};
    // Areas and parking slots stored by other means may exceed what a form
    // would offer; the fields take them as they are.
    static constexpr double AREA_MAXIMUM = 999999999.99;
    static constexpr int PARKING_MAXIMUM = 9999;

    // No flat id (or 0) adds a unit. Without a settings service the dialog
    // builds one on the flats service's company.
    FlatDialog(const FlatsService& flats, const OwnersService& owners, std::optional<qint64> flat_id, const Actor& actor,
               QWidget* parent = nullptr, const SettingsService* settings = nullptr);

    bool is_edit() const { return flat_id_.has_value(); }
    const std::optional<FlatRecord>& existing() const { return existing_; }

    QLabel* header_label() const { return header_; }
    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* flat_no_edit() const { return flat_no_; }
    QLineEdit* block_edit() const { return block_; }
    QLineEdit* tower_edit() const { return tower_; }
    QLineEdit* floor_edit() const { return floor_; }
    QComboBox* flat_type_combo() const { return flat_type_; }
    QDoubleSpinBox* area_box() const { return area_; }
    QDoubleSpinBox* built_up_box() const { return built_up_; }
    QComboBox* primary_owner_combo() const { return primary_owner_; }
    QComboBox* primary_tenant_combo() const { return primary_tenant_; }
    QComboBox* occupation_combo() const { return occupation_; }
    QComboBox* bill_payer_combo() const { return bill_payer_; }
    QSpinBox* parking_box() const { return parking_; }
    QLineEdit* storage_edit() const { return storage_no_; }
    OptionalDateEdit* sale_deed_edit() const { return sale_deed_; }
    OptionalDateEdit* possession_edit() const { return possession_; }
    QLabel* ledger_note() const { return ledger_note_; }
    QPushButton* save_button() const { return save_btn_; }

public Q_SLOTS:
    void save();

Q_SIGNALS:
    void saved();

private:
    // What the form showed when it opened, to write back only what changed.
    struct Loaded {
        QString flat_no, block, tower, floor, flat_type, storage_no, occupation, bill_payer, sale_deed, possession;
        double area = 0, built_up = 0;
        int parking = 0;
        std::optional<qint64> owner, tenant;
    };

    QWidget* build_basic_tab(const FlatRecord& r);
    QWidget* build_people_tab(const FlatRecord& r);
    QWidget* build_property_tab(const FlatRecord& r);
    void fill_people_combo(QComboBox* combo, const QString& first_entry, const QVector<OwnerListRow>& people,
                           const std::optional<qint64>& current);
    void remember_loaded();
    void commit_pending_input();
    void save_new(std::optional<qint64> owner, std::optional<qint64> tenant);
    void save_edit(std::optional<qint64> owner, std::optional<qint64> tenant);

    FlatsService flats_;
    OwnersService owners_;
    SettingsService settings_;
    std::optional<qint64> flat_id_;
    QString noun_;
    bool is_plot_ = false;
    std::optional<FlatRecord> existing_;
    Loaded loaded_;

    QLabel* header_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLineEdit* flat_no_ = nullptr;
    QLineEdit* block_ = nullptr;
    QLineEdit* tower_ = nullptr;
    QLineEdit* floor_ = nullptr;
    QComboBox* flat_type_ = nullptr;
    QDoubleSpinBox* area_ = nullptr;
    QDoubleSpinBox* built_up_ = nullptr;
    QComboBox* primary_owner_ = nullptr;
    QComboBox* primary_tenant_ = nullptr;
    QComboBox* occupation_ = nullptr;
    QComboBox* bill_payer_ = nullptr;
    QSpinBox* parking_ = nullptr;
    QLineEdit* storage_no_ = nullptr;
    OptionalDateEdit* sale_deed_ = nullptr;
    OptionalDateEdit* possession_ = nullptr;
    QLabel* ledger_note_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    Actor actor_;
};
