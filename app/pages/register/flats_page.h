#pragma once
// The society's register of units (flats or plots): every unit with its
// people, outstanding maintenance and status under four count tiles, a filter,
// and the actions that add, edit, deactivate and reactivate units.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/services/users/settings.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/permissioned_page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QStringList>

#include <memory>
#include <optional>

class FlatsPage : public PermissionedPage {
    Q_OBJECT
public:
    enum Column { COL_NO, COL_BLOCK, COL_TYPE, COL_AREA, COL_OWNER, COL_TENANT, COL_PAYER, COL_OUTSTANDING,
                  COL_STATUS, COLUMN_COUNT };

    explicit FlatsPage(const CompanySession& session, QWidget* parent = nullptr);
    // The constructor fills the table.
    bool loads_when_built() const override { return true; }


    // The nine header texts, with the unit noun, the area the schedule bills
    // by and the area unit read afresh.
    QStringList table_headers() const;
    // Whether the billing schedule bills by the built-up area (else carpet).
    bool billed_by_built_up() const;
    std::optional<qint64> selected_flat_id() const;
    // The record of the current row; null without one.
    const FlatListRow* selected_flat() const;

    QLabel* title_label() const { return header_.title; }
    QLabel* subtitle_label() const { return header_.subtitle; }
    QPushButton* show_inactive_button() const { return show_inactive_; }
    QPushButton* delete_button() const { return delete_btn_; }
    QPushButton* reactivate_button() const { return reactivate_btn_; }
    QPushButton* settings_button() const { return settings_btn_; }
    QPushButton* ledger_button() const { return ledger_btn_; }
    // Null when the tile row could not be built.
    bento::KPITile* total_tile() const { return kpi_total_; }
    bento::KPITile* occupied_tile() const { return kpi_occupied_; }
    bento::KPITile* dues_tile() const { return kpi_dues_; }
    bento::KPITile* inactive_tile() const { return kpi_inactive_; }

public Q_SLOTS:
    void on_add() override;
    void on_edit() override;
    void on_delete();
    void on_reactivate();
    void on_settings();
    void on_settings_saved();
    // The selected flat's statement: its ledger account, with what it owes.
    void on_ledger_account();

private:
    void build_ui();
    void relabel();
    void reload() override;
    void update_tiles(const QVector<FlatListRow>& rows, const QHash<qint64, FlatBalance>& balances, double owed);
    void update_permissions() override;
    QString no_selection_title() const;

    Database db_;
    qint64 company_id_;
    FlatsService flats_;
    OwnersService owners_;
    SettingsService settings_;
    // The flats the table shows, in the service's order.
    std::shared_ptr<const QVector<FlatListRow>> records_;

    page_frame::Header header_;
    bento::KPITile* kpi_total_ = nullptr;
    bento::KPITile* kpi_occupied_ = nullptr;
    bento::KPITile* kpi_dues_ = nullptr;
    bento::KPITile* kpi_inactive_ = nullptr;
    QPushButton* show_inactive_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QPushButton* reactivate_btn_ = nullptr;
    QPushButton* ledger_btn_ = nullptr;
    QPushButton* settings_btn_ = nullptr;
};
