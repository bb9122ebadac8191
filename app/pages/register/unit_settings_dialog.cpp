/*
 * Lets the user choose the society's unit type and area unit from two combo boxes. build_ui()
 * fills them with a label to show and a code to store, then selects the codes now in force. On
 * saving, write() reads the old codes, stores the chosen ones and records an audit entry if either
 * differs.
 */
#include "app/pages/register/unit_settings_dialog.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UnitSettingsDialog::UnitSettingsDialog(const SettingsService& settings, const Actor& actor, QWidget* parent)
    : SaveDialog(actor, auth::EDIT_SETTINGS, parent), settings_(settings)
{
    // Gives page_audit() in write() the session it needs, as that call passes only this dialog and
    // the actor.
    set_audit_context(this, settings_.session());
    setWindowTitle(QStringLiteral("Society Settings"));
    setMinimumWidth(360);
    build_ui();
}

void UnitSettingsDialog::build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);

    auto* info = new QLabel(QStringLiteral("These settings change the labels used across the app for this society. "
                                           "Existing data is preserved \u2014 only labels and units change.\n\n"
                                           "Note: the sidebar entry name updates on next app restart."),
                            this);
    info->setWordWrap(true);
    // The colour is written into the style text once, so an open dialog keeps it if the theme
    // changes.
    info->setStyleSheet(
        QStringLiteral("color:%1; font-size:11px;").arg(theme::THEME().value(QStringLiteral("text_secondary"))));
    root->addWidget(info);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    unit_type_combo_ = new QComboBox(this);
    unit_type_combo_->addItem(QStringLiteral("Flats (apartments / units)"), QStringLiteral("FLAT"));
    unit_type_combo_->addItem(QStringLiteral("Plots (plot owners association)"), QStringLiteral("PLOT"));
    // The items must be in place first, because the stored code is looked up among their data.
    select_combo_data_or_first(unit_type_combo_, settings_.unit_type());
    area_unit_combo_ = new QComboBox(this);
    // The list of codes sets the order. A code without a label is shown as itself, so a new unit
    // is still selectable before it has a label.
    for (const QString& code : SettingsService::AREA_UNITS)
        area_unit_combo_->addItem(SettingsService::AREA_UNIT_LABELS.value(code, code), code);
    select_combo_data_or_first(area_unit_combo_, settings_.area_unit());
    form->addRow(QStringLiteral("Unit type"), unit_type_combo_);
    form->addRow(QStringLiteral("Area unit"), area_unit_combo_);
    root->addLayout(form);

    add_save_buttons(root);
}

void UnitSettingsDialog::write()
{
    // Both old codes must be read before the setters run, or there would be nothing left to
    // compare with and the audit entry would lose its "before" side.
    const QString unit_before = settings_.unit_type();
    const QString area_before = settings_.area_unit();
    // Takes the item's data, not its text, so a label can be reworded without touching stored
    // settings.
    const QString unit_type = unit_type_combo_->currentData().toString();
    const QString area_unit = area_unit_combo_->currentData().toString();
    acting(actor_, settings_).set_unit_type(unit_type);
    acting(actor_, settings_).set_area_unit(area_unit);
    // One entry covers both settings: going from FLAT to PLOT with the area unit untouched still
    // lists both, with the same area code before and after.
    if (unit_before != unit_type || area_before != area_unit)
        page_audit(this, actor_, QStringLiteral("update_settings"), QStringLiteral("settings"), std::nullopt,
                   QStringLiteral("Unit type %1, area unit %2").arg(unit_type, area_unit),
                   AuditSnapshot{{QStringLiteral("society.unit_type"), unit_before},
                                 {QStringLiteral("society.area_unit"), area_before}},
                   AuditSnapshot{{QStringLiteral("society.unit_type"), unit_type},
                                 {QStringLiteral("society.area_unit"), area_unit}});
}
