#pragma once
// The society's member directory: every person of the register with contact,
// payment summary, linked flats and status under four count tiles, a filter,
// and the member and assign-flat dialogs.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/pages/common/permissioned_page.h"
#include "app/pages/common/widgets_fwd.h"

#include <memory>
#include <optional>

class SaveDialog;

class MembersPage : public PermissionedPage {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_PHONE, COL_EMAIL, COL_PAN, COL_PAYMENT, COL_FLATS, COL_STATUS, COLUMN_COUNT };

    struct Selected {
        qint64 id = 0;
        QString name;
    };

    explicit MembersPage(const CompanySession& session, QWidget* parent = nullptr);
    // The constructor fills the table.
    bool loads_when_built() const override { return true; }


    std::optional<Selected> selected_owner() const;
    // The record of the current row (numbers masked as shown); null without one.
    const OwnerListRow* selected_record() const;

    // "UPI · name@bank", "Transfer · ····1234", ... or empty.
    static QString payment_summary(const OwnerRecord& r);
    static QString status_text(const OwnerRecord& r);

    QPushButton* show_inactive_button() const { return show_inactive_; }
    QPushButton* assign_button() const { return assign_btn_; }
    QPushButton* unassign_button() const { return unassign_btn_; }
    QPushButton* deactivate_button() const { return deactivate_btn_; }
    QPushButton* reactivate_button() const { return reactivate_btn_; }
    bento::KPITile* members_tile() const { return kpi_members_; }
    bento::KPITile* owners_tile() const { return kpi_owners_; }
    bento::KPITile* tenants_tile() const { return kpi_tenants_; }
    bento::KPITile* unlinked_tile() const { return kpi_unlinked_; }

public Q_SLOTS:
    void on_add() override;
    void on_edit() override;
    void on_assign();
    void on_unassign();
    void on_deactivate();
    void on_reactivate();

private:
    // The selected member, or none after saying "Pick ... first" with hint.
    std::optional<Selected> selected_or_say(const QString& hint);
    // Runs a member's dialog; a save reloads the page.
    void run_dialog(SaveDialog& dialog);
    void build_ui();
    void reload() override;
    void update_tiles(const QVector<OwnerListRow>& rows);
    void update_permissions() override;

    OwnersService owners_;
    FlatsService flats_;
    // The members the table shows, masked, in the service's order.
    std::shared_ptr<const QVector<OwnerListRow>> records_;
    // The service's list they were masked from.
    QVector<OwnerListRow> listed_;

    bento::KPITile* kpi_members_ = nullptr;
    bento::KPITile* kpi_owners_ = nullptr;
    bento::KPITile* kpi_tenants_ = nullptr;
    bento::KPITile* kpi_unlinked_ = nullptr;
    QPushButton* show_inactive_ = nullptr;
    QPushButton* assign_btn_ = nullptr;
    QPushButton* unassign_btn_ = nullptr;
    QPushButton* deactivate_btn_ = nullptr;
    QPushButton* reactivate_btn_ = nullptr;
};
