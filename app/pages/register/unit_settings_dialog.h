#pragma once
// The two society-wide settings that name and measure the units: flats or
// plots, and the area unit. Both are written on every Save.

#include "core/platform/actor.h"
#include "app/services/users/settings.h"
#include "app/pages/common/widgets_fwd.h"

#include "app/pages/common/save_dialog.h"

class UnitSettingsDialog : public SaveDialog {
    Q_OBJECT
public:
    explicit UnitSettingsDialog(const SettingsService& settings, const Actor& actor, QWidget* parent = nullptr);

    QComboBox* unit_type_combo() const { return unit_type_combo_; }
    QComboBox* area_unit_combo() const { return area_unit_combo_; }
private:
    void build_ui();
    void write() override;

    SettingsService settings_;
    QComboBox* unit_type_combo_ = nullptr;
    QComboBox* area_unit_combo_ = nullptr;
};
