#pragma once
// Links one member to one flat with a role (owner, tenant, family), optionally
// as the flat's primary contact in that role, with the tenancy details of a
// tenant; and the reverse: removes one of the member's links.

#include "core/platform/actor.h"
#include "app/services/register/flats_service.h"
#include "app/pages/common/widgets_fwd.h"

#include "app/pages/common/save_dialog.h"
#include <QList>

class OptionalDateEdit;

class AssignFlatDialog : public SaveDialog {
    Q_OBJECT
public:
    AssignFlatDialog(const FlatsService& flats, qint64 owner_id, const QString& owner_name, const Actor& actor,
                     QWidget* parent = nullptr);

    QComboBox* flat_combo() const { return flat_combo_; }
    QComboBox* role_combo() const { return role_; }
    QCheckBox* primary_check() const { return is_primary_; }
    OptionalDateEdit* tenancy_from_edit() const { return tenancy_from_; }
    OptionalDateEdit* tenancy_to_edit() const { return tenancy_to_; }
    QLineEdit* police_ref_edit() const { return police_ref_; }
    OptionalDateEdit* police_date_edit() const { return police_date_; }
    QDoubleSpinBox* rent_box() const { return monthly_rent_; }
    QDoubleSpinBox* deposit_box() const { return deposit_; }
    // The six inputs shown for a tenant only, in form order.
    const QList<QWidget*>& tenancy_widgets() const { return tenancy_widgets_; }
    // The label of a form row, or null.
    QWidget* label_for(QWidget* field) const;

public Q_SLOTS:
    void on_role_change();

private:
    bool before_write() override;
    void write() override;
    // Ticks "Primary billing contact" when the chosen flat has no primary link
    // in the chosen role (owner or tenant), until the user sets it.
    void suggest_primary();

    FlatsService flats_;
    qint64 owner_id_;
    QString owner_name_;
    bool primary_chosen_ = false;
    QFormLayout* form_ = nullptr;
    QComboBox* flat_combo_ = nullptr;
    QComboBox* role_ = nullptr;
    QCheckBox* is_primary_ = nullptr;
    OptionalDateEdit* tenancy_from_ = nullptr;
    OptionalDateEdit* tenancy_to_ = nullptr;
    QLineEdit* police_ref_ = nullptr;
    OptionalDateEdit* police_date_ = nullptr;
    QDoubleSpinBox* monthly_rent_ = nullptr;
    QDoubleSpinBox* deposit_ = nullptr;
    QList<QWidget*> tenancy_widgets_;
};

// One of a member's links to an active flat, as offered for removal.
struct MemberLink {
    qint64 link_id = 0;
    qint64 flat_id = 0;
    QString flat_no;
    QString role;
    bool is_primary = false;
};

// The member's links to active flats, in flat-number order. `flats_csv` (from
// the member list) names the flats to look at, so only those are read.
QVector<MemberLink> links_of_member(const FlatsService& flats, qint64 owner_id, const QString& flats_csv);

class UnassignFlatDialog : public SaveDialog {
    Q_OBJECT
public:
    UnassignFlatDialog(const FlatsService& flats, qint64 owner_id, const QString& owner_name,
                       const QVector<MemberLink>& links, const Actor& actor, QWidget* parent = nullptr);

    QComboBox* link_combo() const { return link_combo_; }
private:
    bool before_write() override;
    void write() override;

    FlatsService flats_;
    qint64 owner_id_;
    QString owner_name_;
    QVector<MemberLink> links_;
    QComboBox* link_combo_ = nullptr;
};
